// Reads the integer literals of the command line: an optional sign, a base prefix
// (0x, 0o, 0b or a bare leading 0) and underscores between digits, in 64 bits.
#pragma once

#include <cstdint>
#include <string_view>

enum class IntParseResult { kOk, kSyntax, kRange };

// Unsigned literals take no sign. On anything but kOk, *value is left as it was.
IntParseResult ParseUnsigned(std::string_view text, uint64_t* value);

// Signed literals take one leading '+' or '-' and must lie in -2^63 .. 2^63-1.
IntParseResult ParseSigned(std::string_view text, int64_t* value);

// "parse error" or "value out of range", as the option errors say it.
std::string_view IntParseResultText(IntParseResult result);
