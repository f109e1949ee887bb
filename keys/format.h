// The bytes of skewgen-keys' formats: the text of keys in CSV or TSV rows, keys as
// little-endian int64, and what comes before the first key (a header line of column
// names, numpy's .npy header). A key's bytes depend only on the key and its index in
// the data set, so any run of keys can be formatted apart from the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace skewgen_keys {

enum class Format { kCsv, kTsv, kRaw, kNpy };

// "csv", "tsv", "raw", "npy".
std::string_view FormatName(Format format);

bool IsText(Format format);

// The most bytes one key takes in `format`: "-9223372036854775808" and a separator
// in text, 8 bytes in binary.
inline constexpr size_t kMaxTextKeyBytes = 21;
constexpr size_t MaxKeyBytes(Format format) {
  return format == Format::kCsv || format == Format::kTsv ? kMaxTextKeyBytes : 8;
}

// The column names of a header line: "key" for one column, else key1 .. keyK.
// REQUIRES: columns >= 1.
std::string HeaderLine(Format format, uint64_t columns);

// numpy's .npy header, format version 1.0, for `rows` rows of `columns` little-endian
// int64 in C order: shape (rows,) for one column, else (rows, columns); padded with
// spaces to a multiple of 64 bytes and ended by a newline.
std::string NpyHeader(uint64_t rows, uint64_t columns);

// What comes before the first key of the data set: the header line where `header`
// asks for one (text formats), the .npy header (npy), else nothing.
std::string DataHead(Format format, bool header, uint64_t rows, uint64_t columns);

// Writes the text of `keys` into out, each followed by the separator (',' or '\t')
// or, where it ends its row, a newline; keys[0] is in column `column` (0-based) of
// its row. Returns the end of what it wrote.
// REQUIRES: column < columns, out has room for kMaxTextKeyBytes a key.
char* FormatText(std::span<const int64_t> keys, uint64_t column, uint64_t columns, char separator,
                 char* out);

// Writes `keys` as little-endian int64 into out. Returns the end of what it wrote.
char* FormatBinary(std::span<const int64_t> keys, char* out);

}  // namespace skewgen_keys
