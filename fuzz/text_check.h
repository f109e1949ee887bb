// The check of a fuzz target whose findings are texts: what went wrong and the text
// it concerns go to standard error, then a trap, which the fuzzer reports as a crash
// and keeps the input of.
#pragma once

#include <cstdio>
#include <string_view>

[[noreturn]] inline void FailWithText(std::string_view target, std::string_view what,
                                      std::string_view detail) {
  std::fprintf(stderr, "%.*s: %.*s\n---\n%.*s\n---\n", static_cast<int>(target.size()),
               target.data(), static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  __builtin_trap();
}
