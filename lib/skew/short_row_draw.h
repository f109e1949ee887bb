// The draws of a short row: several slots from each 64-bit random value, every slot
// exactly as likely as any other, and what a call did not use of its last batch kept
// for the next.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "skewgen/skewgen.h"

namespace skewgen::internal {

// The 64 x 64 -> 128-bit products the draws are made of.
__extension__ using Product = unsigned __int128;

// A short row. Lemire's multiply-shift: the high half of draw x length is a slot,
// uniform once the products whose low half falls below 2^64 mod length are drawn
// again. A batch of n slots from one random value x is one such draw from
// 0 .. length^n - 1, read digit by digit in base length: the first slot the high
// half of x times the length, each next one the high half of the previous low half
// times the length. The last low half is x * length^n mod 2^64, so turning down the
// x whose x * length^n mod 2^64 falls below 2^64 mod length^n keeps every slot
// exactly uniform and independent of the others, and tells which x to turn down
// before any of its slots is worked out.
//
// put(out, slot) writes the slot's entry of the table at `out` and returns where the
// next entry goes. The slots of the batch that the last call left come first, then
// those of new batches; what this call does not use of its last batch waits in
// *pending. Returns the end of the last entry. `batch_power` is length^batch, and
// `reject_below` 2^64 mod length^batch.
//
// `engine` is any engine of full-range 64-bit values (FullRange64Engine): the
// library's, or a test's of chosen words. It is used where it is. A tuple line's draw passes the
// generator's own, read and written once a batch, so that its state does not take the registers the
// slots need; a long fill passes a local copy, which no entry written can alias, and
// which so stays in registers.
template <class URBG, class Out, class Put>
[[gnu::always_inline]] inline Out DrawShort(URBG* engine, PendingSlots* pending, uint64_t slots,
                                            size_t batch, uint64_t batch_power,
                                            uint64_t reject_below, Out out, size_t count, Put put) {
  uint64_t low = pending->low;
  size_t left = pending->left;
  for (;;) {
    const size_t n = std::min(left, count);
    if (n > 0) {
      // The loop carries the whole product, which keeps the chain of
      // multiplications in registers.
      Product product = static_cast<Product>(low) * slots;
      for (size_t i = 0;;) {
        out = put(out, static_cast<uint64_t>(product >> 64));
        if (++i == n) break;
        product = static_cast<Product>(static_cast<uint64_t>(product)) * slots;
      }
      low = static_cast<uint64_t>(product);
      left -= n;
      count -= n;
    }
    if (count == 0) break;
    uint64_t x = 0;
    do {
      x = static_cast<uint64_t>((*engine)());
    } while (x * batch_power < reject_below);
    low = x;
    left = batch;
  }
  pending->low = low;
  pending->left = static_cast<uint8_t>(left);
  return out;
}

}  // namespace skewgen::internal
