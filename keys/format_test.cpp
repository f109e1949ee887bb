#include "keys/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skewgen_keys {
namespace {

std::string Text(const std::vector<int64_t>& keys, uint64_t column, uint64_t columns,
                 char separator) {
  std::string out(keys.size() * kMaxTextKeyBytes, '\0');
  char* const end = FormatText(keys, column, columns, separator, out.data());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

TEST(FormatTextTest, EndsRowsByTheKeysColumn) {
  EXPECT_EQ(Text({1, 22, 333, 4, 5, 6}, 0, 3, ','), "1,22,333\n4,5,6\n");
  EXPECT_EQ(Text({1, 22, 333, 4}, 2, 3, '\t'), "1\n22\t333\t4\n");
  EXPECT_EQ(Text({0, -1, INT64_MIN, INT64_MAX}, 0, 1, ','),
            "0\n-1\n-9223372036854775808\n9223372036854775807\n");
  EXPECT_EQ(Text({}, 0, 2, ','), "");
  // The widest key takes exactly the room promised for it.
  const std::vector<int64_t> widest(5, INT64_MIN);
  EXPECT_EQ(Text(widest, 0, 2, ',').size(), 5 * kMaxTextKeyBytes);
}

TEST(FormatBinaryTest, WritesLittleEndianInt64) {
  const std::vector<int64_t> keys = {1, -2, 0x0102030405060708};
  std::string out(24, '\0');
  EXPECT_EQ(FormatBinary(keys, out.data()), out.data() + 24);
  EXPECT_EQ(out, std::string("\x01\0\0\0\0\0\0\0"
                             "\xfe\xff\xff\xff\xff\xff\xff\xff"
                             "\x08\x07\x06\x05\x04\x03\x02\x01",
                             24));
}

TEST(HeaderLineTest, NamesTheColumns) {
  EXPECT_EQ(HeaderLine(Format::kCsv, 1), "key\n");
  EXPECT_EQ(HeaderLine(Format::kCsv, 3), "key1,key2,key3\n");
  EXPECT_EQ(HeaderLine(Format::kTsv, 2), "key1\tkey2\n");
}

TEST(NpyHeaderTest, IsTheHeaderNumpyWritesForSmallShapes) {
  // As numpy.save writes it for an int64 array of the same shape.
  EXPECT_EQ(NpyHeader(3, 2), std::string("\x93NUMPY\x01\x00v\x00", 10) +
                                 "{'descr': '<i8', 'fortran_order': False, 'shape': (3, 2), }" +
                                 std::string(58, ' ') + "\n");
  EXPECT_EQ(NpyHeader(5, 1), std::string("\x93NUMPY\x01\x00v\x00", 10) +
                                 "{'descr': '<i8', 'fortran_order': False, 'shape': (5,), }" +
                                 std::string(60, ' ') + "\n");
  for (const uint64_t rows : {uint64_t{0}, uint64_t{1}, uint64_t{INT64_MAX}}) {
    for (const uint64_t columns : {1, 10, 1000000}) {
      const std::string header = NpyHeader(rows, columns);
      EXPECT_EQ(header.size() % 64, 0U);
      EXPECT_EQ(header.back(), '\n');
      const size_t length = static_cast<unsigned char>(header[8]) +
                            256 * static_cast<size_t>(static_cast<unsigned char>(header[9]));
      EXPECT_EQ(length + 10, header.size());
    }
  }
}

TEST(DataHeadTest, IsTheHeaderOfTheFormat) {
  EXPECT_EQ(DataHead(Format::kCsv, false, 5, 2), "");
  EXPECT_EQ(DataHead(Format::kCsv, true, 5, 2), "key1,key2\n");
  EXPECT_EQ(DataHead(Format::kTsv, true, 5, 1), "key\n");
  EXPECT_EQ(DataHead(Format::kRaw, false, 5, 2), "");
  EXPECT_EQ(DataHead(Format::kNpy, false, 5, 2), NpyHeader(5, 2));
}

}  // namespace
}  // namespace skewgen_keys
