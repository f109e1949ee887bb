// Fuzzes the integer reader two ways: values written in every accepted form must
// read back exactly, and raw text must get the result a plain reading of it gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "util/parse_int.h"

namespace {

[[noreturn]] void Fail(std::string_view what, std::string_view text) {
  std::fprintf(stderr, "parse_int_fuzzer: %.*s: \"%.*s\"\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(text.size()), text.data());
  __builtin_trap();
}

void Check(bool ok, std::string_view what, std::string_view text) {
  if (!ok) Fail(what, text);
}

// The forms a literal can take; the bare leading zero is octal.
enum class Form { kBinary, kOctal, kBareOctal, kDecimal, kHex };

unsigned BaseOf(Form form) {
  switch (form) {
    case Form::kBinary:
      return 2;
    case Form::kOctal:
    case Form::kBareOctal:
      return 8;
    case Form::kDecimal:
      return 10;
    case Form::kHex:
      return 16;
  }
  return 10;
}

// `magnitude` in `form`, its letters and prefix in cases picked by the input, one
// underscore or none in each gap between digits and after an explicit prefix.
std::string Format(uint64_t magnitude, Form form, FuzzedDataProvider* input) {
  const unsigned base = BaseOf(form);
  std::string digits;
  do {
    const auto d = static_cast<unsigned>(magnitude % base);
    const bool upper = input->ConsumeBool();
    digits.insert(digits.begin(),
                  static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10));
    magnitude /= base;
  } while (magnitude != 0);
  // Leading zeros change nothing once the base is set by a prefix.
  if (form != Form::kDecimal) digits.insert(0, input->ConsumeIntegralInRange<size_t>(0, 3), '0');

  std::string text;
  switch (form) {
    case Form::kBinary:
      text = input->ConsumeBool() ? "0b" : "0B";
      break;
    case Form::kOctal:
      text = input->ConsumeBool() ? "0o" : "0O";
      break;
    case Form::kBareOctal:
      text = "0";
      break;
    case Form::kDecimal:
      break;
    case Form::kHex:
      text = input->ConsumeBool() ? "0x" : "0X";
      break;
  }
  // After a bare zero, which is a digit as well as the prefix, an underscore is fine too.
  if (!text.empty() && input->ConsumeBool()) text.push_back('_');
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && input->ConsumeBool()) text.push_back('_');
    text.push_back(digits[i]);
  }
  return text;
}

// One more digit on a literal: either the value it now stands for, or out of range.
struct Extended {
  std::string text;
  bool in_range = false;
  uint64_t value = 0;
};

Extended AppendDigit(const std::string& text, uint64_t value, Form form,
                     FuzzedDataProvider* input) {
  const unsigned base = BaseOf(form);
  const auto d = input->ConsumeIntegralInRange<unsigned>(0, base - 1);
  Extended result;
  result.text = text + static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
  result.in_range = !__builtin_mul_overflow(value, uint64_t{base}, &result.value) &&
                    !__builtin_add_overflow(result.value, uint64_t{d}, &result.value);
  return result;
}

void CheckRoundTrip(FuzzedDataProvider* input) {
  const auto form = static_cast<Form>(input->ConsumeIntegralInRange<int>(0, 4));
  const bool is_signed = input->ConsumeBool();
  const auto bits = input->ConsumeIntegral<uint64_t>();

  if (!is_signed) {
    const std::string text = Format(bits, form, input);
    uint64_t value = ~bits;
    Check(ParseUnsigned(text, &value) == IntParseResult::kOk && value == bits,
          "unsigned literal does not read back", text);

    // A digit after a decimal "0" would make it a bare-zero octal literal.
    if (form == Form::kDecimal && bits == 0) return;
    const Extended longer = AppendDigit(text, bits, form, input);
    value = 0;
    const IntParseResult result = ParseUnsigned(longer.text, &value);
    if (longer.in_range) {
      Check(result == IntParseResult::kOk && value == longer.value,
            "unsigned literal with one more digit does not read back", longer.text);
    } else {
      Check(result == IntParseResult::kRange && value == 0, "overflow not reported", longer.text);
    }
    return;
  }

  const auto number = static_cast<int64_t>(bits);
  const bool negative = number < 0 || (number == 0 && input->ConsumeBool());
  // Unsigned negation wraps, so the magnitude of -2^63 comes out right.
  const uint64_t magnitude = number < 0 ? 0 - bits : bits;
  std::string text = Format(magnitude, form, input);
  if (negative) {
    text.insert(0, 1, '-');
  } else if (input->ConsumeBool()) {
    text.insert(0, 1, '+');
  }
  int64_t value = ~number;
  Check(ParseSigned(text, &value) == IntParseResult::kOk && value == number,
        "signed literal does not read back", text);
}

// The reading of a literal, worked out from its characters alone.
struct Reading {
  IntParseResult result = IntParseResult::kSyntax;
  uint64_t value = 0;
};

bool IsDigitOf(char c, unsigned base) {
  unsigned d = 99;
  if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') d = static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') d = static_cast<unsigned>(c - 'A') + 10;
  return d < base;
}

unsigned DigitOf(char c) {
  if (c <= '9') return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>((c | 0x20) - 'a') + 10;
}

Reading ReadUnsigned(std::string_view text) {
  if (text.empty()) return {};
  unsigned base = 10;
  size_t prefix = 0;
  if (text[0] == '0') {
    // "0x" alone is not a prefix and a digit: the zero makes it octal, 'x' fails.
    const char second = text.size() >= 3 ? text[1] : '\0';
    if (second == 'x' || second == 'X') {
      base = 16;
      prefix = 2;
    } else if (second == 'o' || second == 'O') {
      base = 8;
      prefix = 2;
    } else if (second == 'b' || second == 'B') {
      base = 2;
      prefix = 2;
    } else {
      base = 8;
      prefix = 1;
    }
  }
  const std::string_view body = text.substr(prefix);

  // Digits count up to the first character that is neither a digit nor an
  // underscore; a value that overflows before that point is out of range.
  uint64_t value = 0;
  bool overflow = false;
  size_t i = 0;
  for (; i < body.size() && (body[i] == '_' || IsDigitOf(body[i], base)); ++i) {
    if (body[i] == '_' || overflow) continue;
    overflow = __builtin_mul_overflow(value, uint64_t{base}, &value) ||
               __builtin_add_overflow(value, uint64_t{DigitOf(body[i])}, &value);
  }
  if (overflow) return {IntParseResult::kRange, 0};
  if (i != body.size()) return {};

  // Underscores only singly, with a digit or the prefix before and a digit after.
  const bool prefixed = prefix > 0;
  if (body.empty() && !prefixed) return {};
  if (!body.empty() && (body.back() == '_' || (!prefixed && body.front() == '_'))) return {};
  if (body.find("__") != std::string_view::npos) return {};
  return {IntParseResult::kOk, value};
}

Reading ReadSigned(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  Reading reading = ReadUnsigned(text);
  if (reading.result != IntParseResult::kOk) return reading;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative ? reading.value > kLimit : reading.value >= kLimit) {
    return {IntParseResult::kRange, 0};
  }
  if (negative) reading.value = 0 - reading.value;
  return reading;
}

void CheckRawText(std::string_view text) {
  constexpr uint64_t kUntouched = 0x5a5a5a5a5a5a5a5a;

  uint64_t unsigned_value = kUntouched;
  const IntParseResult unsigned_result = ParseUnsigned(text, &unsigned_value);
  const Reading unsigned_reading = ReadUnsigned(text);
  Check(unsigned_result == unsigned_reading.result, "ParseUnsigned gives the wrong result", text);
  Check(unsigned_result == IntParseResult::kOk ? unsigned_value == unsigned_reading.value
                                               : unsigned_value == kUntouched,
        "ParseUnsigned gives the wrong value", text);

  auto signed_value = static_cast<int64_t>(kUntouched);
  const IntParseResult signed_result = ParseSigned(text, &signed_value);
  const Reading signed_reading = ReadSigned(text);
  Check(signed_result == signed_reading.result, "ParseSigned gives the wrong result", text);
  Check(signed_result == IntParseResult::kOk
            ? static_cast<uint64_t>(signed_value) == signed_reading.value
            : static_cast<uint64_t>(signed_value) == kUntouched,
        "ParseSigned gives the wrong value", text);

  // Without a sign the two readers agree wherever the value fits both.
  if (unsigned_result == IntParseResult::kOk) {
    if (unsigned_value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      Check(signed_result == IntParseResult::kOk &&
                static_cast<uint64_t>(signed_value) == unsigned_value,
            "ParseSigned and ParseUnsigned disagree", text);
    } else {
      Check(signed_result == IntParseResult::kRange, "ParseSigned takes an unsigned value", text);
    }
  } else if (text.empty() || (text[0] != '+' && text[0] != '-')) {
    Check(signed_result == unsigned_result, "ParseSigned and ParseUnsigned disagree", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRawText(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzedDataProvider input(data, size);
  CheckRoundTrip(&input);
  return 0;
}
