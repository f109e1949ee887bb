// Reads a fuzz input front to back as little-endian fields, and zeros once it runs
// out, so that every input decodes and a seed file is easy to write by hand.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return next_ >= size_; }

  uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }

  uint64_t Bytes(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t{Byte()} << (8 * i);
    return value;
  }

  uint16_t U16() { return static_cast<uint16_t>(Bytes(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Bytes(4)); }
  uint64_t U64() { return Bytes(8); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  double Double() { return std::bit_cast<double>(U64()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};
