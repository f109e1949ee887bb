// The command-line option parser: 64-bit integer options written -name=value,
// -name value or with two dashes, with its error messages and usage listing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// An option bound to the variable that its value goes into.
struct IntFlag {
  using Field = std::variant<int64_t*, uint64_t*>;

  std::string_view name;
  std::string_view help;
  Field field;                 // signed or unsigned, as the option's values are
  std::string default_text;    // the field's value when the flag was made, in decimal
  std::string_view text = {};  // the last value text given, empty when none was
};

// A flag that fills the variable `field` points at, an int64_t or a uint64_t, with
// that variable's value now for its default.
IntFlag BindFlag(IntFlag::Field field, std::string_view name, std::string_view help);

enum class FlagParseOutcome { kParsed, kHelp, kError };

struct FlagParseResult {
  FlagParseOutcome outcome = FlagParseOutcome::kParsed;
  std::string message;  // for kError: the one-line message, without its line end
};

// Reads `args` (the arguments after the program name) up to the first one that is
// not an option, a lone "-", or "--", setting the field and the text of each flag
// given. The texts point into `args`. After an error or a help request the fields
// may hold some of the values read before it.
FlagParseResult ParseFlags(std::span<IntFlag> flags, std::span<const char* const> args);

// "invalid value "<text>" for flag -<name>: <reason>", the text quoted; also for
// values that parse but that the program refuses.
std::string InvalidValueMessage(std::string_view name, std::string_view text,
                                std::string_view reason);

// "Usage of <program>:" and two lines per flag, in alphabetical order of name.
std::string UsageText(std::span<const IntFlag> flags, std::string_view program);
