// The refusal an operation of the generator's records returns next to its result:
// one fixed message, or none for success. Operations report refusals this way rather
// than by throwing. These are the program's own, apart from the library's
// skewgen::Error, which a code decides: a record's refusal never reaches the
// library's API, nor the library's code a record.
#pragma once

#include <string_view>

struct [[nodiscard]] Error {
  std::string_view message;  // a fixed text; empty means success

  explicit operator bool() const { return !message.empty(); }
};
