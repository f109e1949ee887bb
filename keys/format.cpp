/*
 * Turns keys into the bytes of an output format: a head where there is one, either a line of
 * column names or an npy header, then the keys as decimal text or 8-byte little-endian integers.
 * The two key formatters write through a bare pointer into room the caller provides, and return
 * the position after their last byte, where the next call can go on.
 */
#include "keys/format.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <cstring>

namespace skewgen_keys {

std::string_view FormatName(Format format) {
  switch (format) {
    case Format::kCsv:
      return "csv";
    case Format::kTsv:
      return "tsv";
    case Format::kRaw:
      return "raw";
    case Format::kNpy:
      return "npy";
  }
  return "";
}

bool IsText(Format format) { return format == Format::kCsv || format == Format::kTsv; }

std::string HeaderLine(Format format, uint64_t columns) {
  assert(columns >= 1);
  if (columns == 1) return "key\n";
  const char separator = format == Format::kTsv ? '\t' : ',';
  std::string line;
  for (uint64_t c = 1; c <= columns; ++c) {
    line.append("key");
    line.append(std::to_string(c));
    line.push_back(c == columns ? '\n' : separator);
  }
  return line;
}

std::string NpyHeader(uint64_t rows, uint64_t columns) {
  std::string dict = "{'descr': '<i8', 'fortran_order': False, 'shape': (";
  dict.append(std::to_string(rows));
  // One column gives a one-dimensional shape, and a Python tuple of one needs its comma: (5,) but
  // (5, 3).
  dict.append(columns == 1 ? "," : ", " + std::to_string(columns));
  dict.append("), }");
  // The magic, the version and the dictionary's 16-bit length take 10 bytes.
  constexpr size_t kPrefix = 10;
  // Rounds the whole header, newline included, up to a multiple of 64: a 60-byte dictionary makes
  // 71, so 128, with 57 spaces.
  const size_t padded = (kPrefix + dict.size() + 1 + 63) / 64 * 64;
  dict.append(padded - kPrefix - dict.size() - 1, ' ');
  dict.push_back('\n');
  std::string header = "\x93NUMPY";
  header.push_back('\x01');
  header.push_back('\x00');
  // The length, low byte first, counts the padding and the newline.
  header.push_back(static_cast<char>(dict.size() & 0xff));
  header.push_back(static_cast<char>(dict.size() >> 8));
  return header + dict;
}

std::string DataHead(Format format, bool header, uint64_t rows, uint64_t columns) {
  if (format == Format::kNpy) return NpyHeader(rows, columns);
  if (header && IsText(format)) return HeaderLine(format, columns);
  return "";
}

// `column` is the first key's place in its row, so a call may start mid-row: at column 2 of 3, the
// first key ends its line.
char* FormatText(std::span<const int64_t> keys, uint64_t column, uint64_t columns, char separator,
                 char* out) {
  assert(column < columns);
  // The keys left in the current row, counted down so that the test is against 0.
  uint64_t left = columns - column;
  for (const int64_t key : keys) {
    out = std::to_chars(out, out + kMaxTextKeyBytes, key).ptr;
    if (--left == 0) {
      *out++ = '\n';
      left = columns;
    } else {
      *out++ = separator;
    }
  }
  return out;
}

char* FormatBinary(std::span<const int64_t> keys, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, keys.data(), keys.size_bytes());
    return out + keys.size_bytes();
  } else {
    for (const int64_t key : keys) {
      auto bits = static_cast<uint64_t>(key);
      for (int i = 0; i < 8; ++i, bits >>= 8) *out++ = static_cast<char>(bits & 0xff);
    }
    return out;
  }
}

}  // namespace skewgen_keys
