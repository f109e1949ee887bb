// The refusal an operation returns next to its result: one fixed message, or none
// for success. Operations report refusals this way rather than by throwing.
#pragma once

#include <string_view>

struct [[nodiscard]] Error {
  std::string_view message;  // a fixed text; empty means success

  explicit operator bool() const { return !message.empty(); }
};
