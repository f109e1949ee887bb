// The refusal an operation returns next to its result: one fixed message, or none
// for success. Nothing in the program throws; callers look at this instead.
#pragma once

#include <string_view>

struct Error {
  std::string_view message;  // a fixed text; empty means success

  explicit operator bool() const { return !message.empty(); }
};
