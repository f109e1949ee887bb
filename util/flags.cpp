/*
 * Ties option names to integer variables, fills those variables from arguments and words the
 * errors and the usage listing. BindFlag captures the default by reading the variable, so it has
 * to run before parsing changes it. ParseFlags walks the arguments once, storing values as it
 * goes, and returns at the first error or help request.
 */
#include "util/flags.h"

#include <algorithm>
#include <vector>

#include "util/decimal.h"
#include "util/parse_int.h"
#include "util/quote.h"

namespace {

// The flag called `name`, or nullptr.
IntFlag* FindFlag(std::span<IntFlag> flags, std::string_view name) {
  // A linear search; with duplicate names the first flag wins.
  const auto it = std::ranges::find(flags, name, &IntFlag::name);
  return it == flags.end() ? nullptr : &*it;
}

// Parses `text` into the flag's field, which a failure leaves as it was.
IntParseResult SetFlag(std::string_view text, IntFlag* flag) {
  // The pointer type held by the variant picks the parser, so "-1" is a syntax error for an
  // unsigned flag.
  const IntParseResult result = std::holds_alternative<int64_t*>(flag->field)
                                    ? ParseSigned(text, std::get<int64_t*>(flag->field))
                                    : ParseUnsigned(text, std::get<uint64_t*>(flag->field));
  if (result == IntParseResult::kOk) flag->text = text;
  return result;
}

FlagParseResult Fail(std::string message) { return {FlagParseOutcome::kError, std::move(message)}; }

}  // namespace

IntFlag BindFlag(IntFlag::Field field, std::string_view name, std::string_view help) {
  IntFlag flag{.name = name, .help = help, .field = field, .default_text = {}};
  // The generic lambda sees the pointer's real type, which selects the signed or unsigned
  // AppendDecimal. It reads through the pointer, so the variable must already hold its default.
  std::visit([&flag](const auto* value) { AppendDecimal(*value, &flag.default_text); }, field);
  return flag;
}

FlagParseResult ParseFlags(std::span<IntFlag> flags, std::span<const char* const> args) {
  // Clears texts left by an earlier parse; the fields themselves are not reset to their defaults.
  for (IntFlag& flag : flags) flag.text = {};

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The size test comes first so that arg[0] and arg[1] exist; it also stops at an empty
    // argument.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options and is consumed
    }
    std::string_view name = arg.substr(dashes);
    // The name has at least one character here, since a lone "-" and "--" have already left the
    // loop.
    if (name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + std::string(arg));

    std::string_view text;
    bool has_text = false;
    // Only the first '=' splits, so "-zeta=a=b" has the value "a=b". The flag has_text tells
    // "-zeta=", an empty value, from "-zeta", which takes the next argument.
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
      text = name.substr(equals + 1);
      name = name.substr(0, equals);
      has_text = true;
    }

    IntFlag* const flag = FindFlag(flags, name);
    if (flag == nullptr) {
      // Checked after the lookup, so a defined flag named h or help takes precedence.
      if (name == "help" || name == "h") return {FlagParseOutcome::kHelp, {}};
      return Fail("flag provided but not defined: -" + std::string(name));
    }
    if (!has_text) {
      // The next argument is the value whatever it looks like, "-5" included.
      if (i + 1 == args.size()) return Fail("flag needs an argument: -" + std::string(name));
      text = args[++i];
    }
    const IntParseResult result = SetFlag(text, flag);
    if (result != IntParseResult::kOk) {
      return Fail(InvalidValueMessage(name, text, IntParseResultText(result)));
    }
  }
  return {};
}

std::string InvalidValueMessage(std::string_view name, std::string_view text,
                                std::string_view reason) {
  std::string message = "invalid value ";
  message.append(Quote(text));
  message.append(" for flag -");
  message.append(name);
  message.append(": ");
  message.append(reason);
  return message;
}

std::string UsageText(std::span<const IntFlag> flags, std::string_view program) {
  // Sorting pointers leaves the caller's flags in their own order.
  std::vector<const IntFlag*> sorted;
  sorted.reserve(flags.size());
  for (const IntFlag& flag : flags) sorted.push_back(&flag);
  std::ranges::sort(sorted, {}, &IntFlag::name);

  std::string out = "Usage of ";
  out.append(program);
  out.append(":\n");
  for (const IntFlag* flag : sorted) {
    out.append("  -");
    out.append(flag->name);
    out.append(std::holds_alternative<uint64_t*>(flag->field) ? " uint\n    \t" : " int\n    \t");
    out.append(flag->help);
    out.append(" (default ");
    out.append(flag->default_text);
    out.append(")\n");
  }
  return out;
}
