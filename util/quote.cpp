#include "util/quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "util/printable_table.inc"

namespace {

bool IsPrintable(uint32_t code) {
  if (code < 0x80) return code >= 0x20 && code < 0x7f;
  // Find the last range starting at or before `code`.
  const PrintableRange* end = std::end(kPrintableRanges);
  const PrintableRange* it =
      std::upper_bound(std::begin(kPrintableRanges), end, code,
                       [](uint32_t c, const PrintableRange& r) { return c < r.first; });
  if (it == std::begin(kPrintableRanges)) return false;
  return code <= (it - 1)->last;
}

// Appends the `digits` lowest hexadecimal digits of `value`, in lower case.
void AppendHex(uint32_t value, int digits, std::string* out) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xf]);
  }
}

// Decodes one strictly valid UTF-8 sequence at the start of `s` (which must begin
// with a byte >= 0x80). Returns its length, or 0 if the first byte does not start a
// valid sequence.
size_t DecodeUtf8(std::string_view s, uint32_t* code) {
  const auto lead = static_cast<unsigned char>(s[0]);
  size_t len;
  // The allowed range of the second byte rules out overlong forms,
  // surrogates and code points above U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    len = 2;
    *code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    len = 3;
    *code = lead & 0x0f;
    if (lead == 0xe0) {
      lo = 0xa0;
    } else if (lead == 0xed) {
      hi = 0x9f;
    }
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    len = 4;
    *code = lead & 0x07;
    if (lead == 0xf0) {
      lo = 0x90;
    } else if (lead == 0xf4) {
      hi = 0x8f;
    }
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < lo || c > hi) return 0;
    lo = 0x80;
    hi = 0xbf;
    *code = (*code << 6) | (c & 0x3f);
  }
  return len;
}

}  // namespace

std::string Quote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\a':
          out += "\\a";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\v':
          out += "\\v";
          continue;
      }
      if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        AppendHex(c, 2, &out);
      } else {
        out.push_back(static_cast<char>(c));
      }
      continue;
    }

    uint32_t code;
    const size_t len = DecodeUtf8(value.substr(i), &code);
    if (len == 0) {
      // Escape only this byte; the next one may start a valid sequence.
      out += "\\x";
      AppendHex(c, 2, &out);
      ++i;
    } else if (IsPrintable(code)) {
      out.append(value.substr(i, len));
      i += len;
    } else {
      if (code < 0x10000) {
        out += "\\u";
        AppendHex(code, 4, &out);
      } else {
        out += "\\U";
        AppendHex(code, 8, &out);
      }
      i += len;
    }
  }
  out.push_back('"');
  return out;
}
