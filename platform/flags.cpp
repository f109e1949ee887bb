/*
 * Reads the leading integer options of an argument list into a vector parallel to the flag table,
 * and builds the bad-value and usage texts. ParseFlags first fills in the defaults, then finds
 * each option by name and has SetFlag convert its text to the 64-bit pattern that signed and
 * unsigned flags share; AppendDefault turns such a pattern back into digits. The first error or
 * help request ends parsing, and values set before it stay set.
 */
#include "platform/flags.h"

#include <algorithm>

#include "platform/decimal.h"
#include "platform/parse_int.h"
#include "platform/quote.h"

namespace {

// The index of the flag called `name`, or flags.size().
size_t FindFlag(const std::vector<IntFlag>& flags, std::string_view name) {
  size_t i = 0;
  while (i < flags.size() && flags[i].name != name) ++i;
  return i;
}

IntParseResult SetFlag(const IntFlag& flag, std::string_view text, FlagValue* value) {
  IntParseResult result;
  if (flag.is_unsigned) {
    result = ParseUnsigned(text, &value->bits);
  } else {
    int64_t number = 0;
    result = ParseSigned(text, &number);
    if (result == IntParseResult::kOk) value->bits = static_cast<uint64_t>(number);
  }
  // Set only on success, so a flag that was not given keeps the empty text ParseFlags put there.
  if (result == IntParseResult::kOk) value->text = text;
  return result;
}

FlagParseResult Fail(std::string message) { return {FlagParseOutcome::kError, std::move(message)}; }

void AppendDefault(const IntFlag& flag, std::string* out) {
  if (flag.is_unsigned) {
    AppendDecimal(flag.default_bits, out);
  } else {
    // The cast restores the sign: without it a default of -1 would print as 18446744073709551615.
    AppendDecimal(static_cast<int64_t>(flag.default_bits), out);
  }
}

}  // namespace

FlagParseResult ParseFlags(const std::vector<IntFlag>& flags, std::span<const char* const> args,
                           std::vector<FlagValue>* values) {
  values->clear();
  for (const IntFlag& flag : flags) values->push_back({flag.default_bits, {}});

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone dash, or a word that does not start with one, ends the options; the size test also
    // makes arg[1] readable below.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options and is consumed
    }
    std::string_view name = arg.substr(dashes);
    // A bare -- has left the loop by now, so name has a first character to test. Refuses ---n and
    // -=5.
    if (name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + std::string(arg));

    std::string_view value;
    bool has_value = false;
    // Splits at the first equals sign. has_value tells -n=, whose value is empty, from -n, which
    // takes the next argument.
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      has_value = true;
    }

    const size_t index = FindFlag(flags, name);
    if (index == flags.size()) {
      // Reached only when the table has no such flag, so one defined as h or help takes
      // precedence.
      if (name == "help" || name == "h") return {FlagParseOutcome::kHelp, {}};
      return Fail("flag provided but not defined: -" + std::string(name));
    }
    if (!has_value) {
      // The next argument is the value whatever it looks like, "-5" included.
      if (i + 1 == args.size()) return Fail("flag needs an argument: -" + std::string(name));
      value = args[++i];
    }
    const IntParseResult result = SetFlag(flags[index], value, &(*values)[index]);
    if (result != IntParseResult::kOk) {
      return Fail(InvalidValueMessage(name, value, IntParseResultText(result)));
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

std::string UsageText(const std::vector<IntFlag>& flags, std::string_view program) {
  std::vector<const IntFlag*> sorted;
  sorted.reserve(flags.size());
  for (const IntFlag& flag : flags) sorted.push_back(&flag);
  std::sort(sorted.begin(), sorted.end(),
            [](const IntFlag* a, const IntFlag* b) { return a->name < b->name; });

  std::string out = "Usage of ";
  out.append(program);
  out.append(":\n");
  for (const IntFlag* flag : sorted) {
    out.append("  -");
    out.append(flag->name);
    out.append(flag->is_unsigned ? " uint\n    \t" : " int\n    \t");
    out.append(flag->help);
    out.append(" (default ");
    AppendDefault(*flag, &out);
    out.append(")\n");
  }
  return out;
}
