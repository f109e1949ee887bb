// Reads the numbers of skewgen-keys' options: whole numbers written as 1000000,
// 1_000_000 or 1e6, a shard as I/K, and finite or not decimal fractions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skewgen_keys {

enum class WholeError { kNone, kSyntax, kNotWhole, kRange };

struct WholeResult {
  uint64_t value = 0;
  WholeError error = WholeError::kNone;
};

// Reads a whole number from 0 to `max`: decimal digits with single underscores
// between them, an optional fraction and an optional exponent (e or E, a sign, digits),
// so long as the number is whole: "1e6" and "2.5e1" are, "1.5e0" is not. Nothing
// before or after: no sign, no spaces.
WholeResult ParseWhole(std::string_view text, uint64_t max);

// What the error says, for a message: "not a whole number", and so on; `max` for the
// range's.
std::string WholeErrorText(WholeError error, uint64_t max);

// Reads a double as std::from_chars does, the whole text and nothing else.
std::optional<double> ParseDouble(std::string_view text);

struct Shard {
  uint64_t index = 0;
  uint64_t count = 1;
};

// Reads "I/K" with whole numbers I below K; *why says what is wrong otherwise.
std::optional<Shard> ParseShard(std::string_view text, std::string* why);

// `text` between double quotes, with quotes, backslashes and every byte outside
// printable ASCII escaped, so that a message stays on one line whatever was typed.
std::string Quoted(std::string_view text);

// `text` with its control bytes (line ends, tabs, DEL...) escaped as \xNN, so that a
// message that quotes arguments as typed stays on one line.
std::string OneLine(std::string_view text);

}  // namespace skewgen_keys
