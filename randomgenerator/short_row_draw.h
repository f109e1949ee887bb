// The draws of a short row: several slots from each 64-bit random value, every slot
// exactly as likely as any other, and the slots of a batch a call did not use kept
// for the next.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "skewgen/skewgen.h"

namespace skewgen::internal {

__extension__ using DrawProduct = unsigned __int128;

// The n >= 1 slots of one random value x: the first the high half of x times the
// length, each next one the high half of the previous low half times the length;
// put(i, slot) takes each. Returns the last low half, which the caller checks
// against its rejection bound. The loop carries the whole product, which keeps the
// chain of multiplications in registers; carrying the low half alone made the
// compiler spill it to the stack.
template <class Put>
[[gnu::always_inline]] inline uint64_t DrawBatch(uint64_t x, uint64_t slots, size_t n, Put put) {
  DrawProduct product = static_cast<DrawProduct>(x) * slots;
  for (size_t i = 0;;) {
    put(i, static_cast<uint64_t>(product >> 64));
    if (++i == n) break;
    product = static_cast<DrawProduct>(static_cast<uint64_t>(product)) * slots;
  }
  return static_cast<uint64_t>(product);
}

// A short row. Lemire's multiply-shift: the high half of draw x length is a slot,
// uniform once the products whose low half falls below 2^64 mod length are drawn
// again. A batch of n slots from one random value is one such draw from
// 0 .. length^n - 1, read digit by digit in base length, so turning down a final low
// half below 2^64 mod length^n keeps every slot exactly uniform and independent of
// the others.
//
// put(out, slot) writes the slot's entry of the table at `out` and returns where the
// next entry goes. Slots left over from the last call's batch come first; then whole
// batches, each written again from its start where its random value is turned down;
// then one more batch, of which what this call does not use waits in *pending.
// Returns the end of the last entry. The engine is copied into a local: entries
// written as bytes may alias anything, and would otherwise send its state through
// memory on every draw.
template <class Out, class Put>
[[gnu::always_inline]] inline Out DrawShort(Engine* engine, PendingSlots* pending, uint64_t slots, size_t batch,
              uint64_t reject_below, Out out, size_t count, Put put) {
  const size_t waited = std::min<size_t>(count, pending->end - pending->begin);
  if (waited > 0) {
    const uint16_t* const first = pending->slots.data() + pending->begin;
    for (size_t i = 0; i < waited; ++i) out = put(out, first[i]);
    pending->begin = static_cast<uint8_t>(pending->begin + waited);
    count -= waited;
  }
  Engine source = *engine;
  for (; count >= batch; count -= batch) {
    const Out start = out;
    while (DrawBatch(source(), slots, batch, [&](size_t, uint64_t slot) { out = put(out, slot); }) <
           reject_below) {
      out = start;
    }
  }
  if (count > 0) {
    // The slots this call uses go out as they are drawn, the rest into *pending.
    uint16_t* const waiting = pending->slots.data();
    const Out start = out;
    while (DrawBatch(source(), slots, batch, [&](size_t i, uint64_t slot) {
             if (i < count) {
               out = put(out, slot);
             } else {
               waiting[i] = static_cast<uint16_t>(slot);
             }
           }) < reject_below) {
      out = start;
    }
    pending->begin = static_cast<uint8_t>(count);
    pending->end = static_cast<uint8_t>(batch);
  }
  *engine = source;
  return out;
}

}  // namespace skewgen::internal
