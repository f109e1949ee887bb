// Decimal text of 64-bit integers, appended to a string: the one integer-to-text
// conversion of the messages, the usage listing and the timing report.
#pragma once

#include <cstdint>
#include <string>

// Appends `value` in decimal: no leading zeros, no plus sign, '-' when negative.
void AppendDecimal(int64_t value, std::string* out);
void AppendDecimal(uint64_t value, std::string* out);

// The same text as a string of its own.
std::string DecimalText(int64_t value);
