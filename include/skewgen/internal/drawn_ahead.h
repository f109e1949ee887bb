// The parts of a sampler's state that its inline Next reads: the slots of a batch
// still to come, and the values drawn ahead of the stream. The library's own; not
// for users.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace skewgen::internal {
// The batch of slots drawn from one random value but not all handed out yet: part
// of a sampler's state, the library's own. Its next slot is the high half of low x
// the row's length, and low moves on to the low half.
struct PendingSlots {
  uint64_t low = 0;
  uint8_t left = 0;  // the slots of the batch still to come
};

// Values a sampler drew ahead of its stream, which its Next hands out in order at the
// cost of a load and a store, so that a loop of Next costs about what a fill of as
// many values does: part of a sampler, the library's own.
class DrawnAhead {
 public:
  static constexpr size_t kValues = 32;

  // Returns true with *value the next value, or false where none is ready.
  bool Take(int64_t* value) {
    const int64_t at = at_;
    if (at == 0) [[unlikely]]
      return false;
    at_ = at + 1;
    *value = values_[static_cast<size_t>(static_cast<int64_t>(kValues) + at)];
    return true;
  }

  // Moves the ready values into the start of `out`, as many as it holds, and returns
  // how many.
  size_t TakeInto(std::span<int64_t> out) {
    const size_t ready = std::min(static_cast<size_t>(-at_), out.size());
    std::copy_n(values_.end() + at_, ready, out.begin());
    at_ += static_cast<int64_t>(ready);
    return ready;
  }

  // For a cursor that hands the ready values out itself, keeping the place in a
  // register: the ready values are end()[at() .. -1], none where at() is 0.
  const int64_t* end() const { return values_.data() + kValues; }
  int64_t at() const { return at_; }
  // Where the cursor left off. REQUIRES: -kValues < at <= 0, end()[at .. -1] ready.
  void set_at(int64_t at) { at_ = at; }

  // Room for kValues values that follow the ready ones in the stream.
  // REQUIRES: none is ready.
  std::span<int64_t, kValues> Room() { return values_; }

  // Once Room's values are drawn: returns the first and makes the rest ready.
  int64_t TakeFirstOfRoom() {
    at_ = 1 - static_cast<int64_t>(kValues);
    return values_[0];
  }

 private:
  // values_[kValues + at_ .. kValues - 1] are ready, none where at_ is 0: counting up
  // to 0 puts a value one address off the sampler's.
  int64_t at_ = 0;
  std::array<int64_t, kValues> values_{};
};
}  // namespace skewgen::internal
