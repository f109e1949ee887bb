// The command-line option parser: 64-bit integer options written -name=value,
// -name value or with two dashes, with its error messages and usage listing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct IntFlag {
  std::string_view name;
  std::string_view help;
  bool is_unsigned = false;
  uint64_t default_bits = 0;  // the default; a signed one as its two's-complement bits
};

// What the command line set a flag to.
struct FlagValue {
  uint64_t bits = 0;      // in the same form as IntFlag::default_bits
  std::string_view text;  // the last value text given, empty when none was
};

enum class FlagParseOutcome { kParsed, kHelp, kError };

struct FlagParseResult {
  FlagParseOutcome outcome = FlagParseOutcome::kParsed;
  std::string message;  // for kError: the one-line message, without its line end
};

// Sets (*values)[i] to flags[i]'s default, then reads `args` (the arguments after
// the program name) up to the first one that is not an option, a lone "-", or "--".
FlagParseResult ParseFlags(const std::vector<IntFlag>& flags, std::span<const char* const> args,
                           std::vector<FlagValue>* values);

// "invalid value "<text>" for flag -<name>: <reason>", the text quoted; also for
// values that parse but that the program refuses.
std::string InvalidValueMessage(std::string_view name, std::string_view text,
                                std::string_view reason);

// "Usage of <program>:" and two lines per flag, in alphabetical order of name.
std::string UsageText(const std::vector<IntFlag>& flags, std::string_view program);

inline int64_t SignedValue(const FlagValue& value) { return static_cast<int64_t>(value.bits); }
