// The cursors of a sampler's Draw: each keeps the sampler's state in locals of the
// caller's loop, so that the loop keeps it in registers, and writes it back when it
// ends. One for each way a row is drawn, each drawing exactly what the sampler's fill
// draws. The library's own; not for users.
#pragma once

#include <cstddef>
#include <cstdint>

#include "skewgen/internal/drawn_ahead.h"
#include "skewgen/internal/run_guide_view.h"

namespace skewgen::internal {

__extension__ using DrawProduct = unsigned __int128;

// Slots first .. last of a row all hold `value`: a run that a skew block wrote.
struct SlotRun {
  int64_t first = 0;
  int64_t last = 0;
  int64_t value = 0;
};

// How a skew's row is drawn one value at a time, and the figures of that draw, as the
// library works them out for each Draw: the row's kind and what its fill reads.
struct DrawPlan {
  enum class Kind : uint8_t {
    kShortRow,   // several slots from each random value, from a table of values
    kDrawTable,  // one slot from each random value, from a table in draw order
    kLongRow,    // one slot from each random value, worked out; a run looked up seldom
    kReady,      // drawn by the library's fill, kValues at a time, then handed out: a
                 // long row whose draws lie under a run too often for a branch to
                 // foretell, whose fill looks runs up in batches
  };
  Kind kind = Kind::kReady;
  const int64_t* table = nullptr;  // the values of a short row's slots, or the draw table
  uint64_t slots = 0;              // the row's length
  uint64_t reject_below = 0;       // of a batch where the row is short; else 2^64 mod slots
  uint64_t batch_power = 0;        // a short row's slots^batch
  uint64_t batch = 0;              // a short row's slots a random value
  uint64_t times = 0;              // a long row's repeats
  uint64_t bound = 0;
  uint64_t base_limit = 0;  // a long row's slot may lie under a run only up to these
  uint64_t r_limit = 0;
  const SlotRun* runs = nullptr;  // a long row's runs, and their guide; null where none
  RunGuideView guide{};
};

// What every cursor hands out first: the values its sampler drew ahead, from a place
// kept in a local, written back when the cursor ends.
class ReadyValues {
 public:
  ReadyValues(const ReadyValues&) = delete;
  ReadyValues& operator=(const ReadyValues&) = delete;

 protected:
  explicit ReadyValues(DrawnAhead* ahead) : ahead_(ahead), end_(ahead->end()), at_(ahead->at()) {}
  ~ReadyValues() { ahead_->set_at(at_); }

  // True with *value the next ready value, or false where none is left.
  [[gnu::always_inline]] bool TakeReady(int64_t* value) {
    if (at_ == 0) [[likely]]
      return false;
    *value = end_[at_++];
    return true;
  }

  DrawnAhead* ahead_;
  const int64_t* end_;
  int64_t at_;
};

// A cursor over an engine copied into it, written back when it ends.
template <class URBG>
class EngineDraws : public ReadyValues {
 protected:
  EngineDraws(URBG* engine, DrawnAhead* ahead)
      : ReadyValues(ahead), home_(engine), engine_(*engine) {}
  ~EngineDraws() { *home_ = engine_; }

  URBG* home_;
  URBG engine_;
};

// A short row: as the fill's DrawShort, one slot at a time, the batch's low half and
// the slots left of it in locals.
template <class URBG>
class ShortRowDraws : public EngineDraws<URBG> {
 public:
  ShortRowDraws(URBG* engine, PendingSlots* pending, DrawnAhead* ahead, const DrawPlan& plan)
      : EngineDraws<URBG>(engine, ahead),
        pending_(pending),
        table_(plan.table),
        slots_(plan.slots),
        batch_power_(plan.batch_power),
        reject_below_(plan.reject_below),
        batch_(plan.batch),
        low_(pending->low),
        left_(pending->left) {}
  ShortRowDraws(const ShortRowDraws&) = delete;
  ShortRowDraws& operator=(const ShortRowDraws&) = delete;
  ~ShortRowDraws() {
    pending_->low = low_;
    pending_->left = static_cast<uint8_t>(left_);
  }

  // Returns the stream's next value.
  [[gnu::always_inline]] int64_t Next() {
    int64_t value = 0;
    if (this->TakeReady(&value)) [[unlikely]]
      return value;
    if (left_ == 0) {
      uint64_t x = 0;
      do {
        x = static_cast<uint64_t>(this->engine_());
      } while (x * batch_power_ < reject_below_);
      low_ = x;
      left_ = batch_;
    }
    const DrawProduct product = static_cast<DrawProduct>(low_) * slots_;
    low_ = static_cast<uint64_t>(product);
    --left_;
    return table_[static_cast<uint64_t>(product >> 64)];
  }

 private:
  PendingSlots* pending_;
  const int64_t* table_;
  uint64_t slots_;
  uint64_t batch_power_;
  uint64_t reject_below_;
  uint64_t batch_;
  uint64_t low_;
  uint64_t left_;
};

// A row of a draw table: one product, turned down below 2^64 mod length, and a read.
template <class URBG>
class DrawTableDraws : public EngineDraws<URBG> {
 public:
  DrawTableDraws(URBG* engine, DrawnAhead* ahead, const DrawPlan& plan)
      : EngineDraws<URBG>(engine, ahead),
        table_(plan.table),
        slots_(plan.slots),
        reject_below_(plan.reject_below) {}
  DrawTableDraws(const DrawTableDraws&) = delete;
  DrawTableDraws& operator=(const DrawTableDraws&) = delete;
  ~DrawTableDraws() = default;

  // Returns the stream's next value.
  [[gnu::always_inline]] int64_t Next() {
    int64_t value = 0;
    if (this->TakeReady(&value)) [[unlikely]]
      return value;
    DrawProduct product = 0;
    do {
      product = static_cast<DrawProduct>(static_cast<uint64_t>(this->engine_())) * slots_;
    } while (static_cast<uint64_t>(product) < reject_below_);
    return table_[static_cast<uint64_t>(product >> 64)];
  }

 private:
  const int64_t* table_;
  uint64_t slots_;
  uint64_t reject_below_;
};

// A long row whose draws seldom lie under a run: x * bound = base * 2^64 + r, turned
// down where the low half of r * repeats is below 2^64 mod length, and a run looked
// up only where base and r are within the limits, in line, so that the loop holds no
// call. The base's test first: it alone turns most draws away.
template <class URBG>
class LongRowDraws : public EngineDraws<URBG> {
 public:
  LongRowDraws(URBG* engine, DrawnAhead* ahead, const DrawPlan& plan)
      : EngineDraws<URBG>(engine, ahead),
        plan_(&plan),
        reject_below_(plan.reject_below),
        times_(plan.times),
        bound_(plan.bound),
        base_limit_(plan.base_limit),
        r_limit_(plan.r_limit) {}
  LongRowDraws(const LongRowDraws&) = delete;
  LongRowDraws& operator=(const LongRowDraws&) = delete;
  ~LongRowDraws() = default;

  // Returns the stream's next value.
  [[gnu::always_inline]] int64_t Next() {
    int64_t value = 0;
    if (this->TakeReady(&value)) [[unlikely]]
      return value;
    uint64_t r = 0;
    uint64_t base = 0;
    for (;;) {
      const DrawProduct product =
          static_cast<DrawProduct>(static_cast<uint64_t>(this->engine_())) * bound_;
      r = static_cast<uint64_t>(product);
      if (r * times_ >= reject_below_) {
        base = static_cast<uint64_t>(product >> 64);
        break;
      }
    }
    if (__builtin_expect_with_probability(static_cast<long>(base <= base_limit_), 1, 0.01) != 0) {
      if (__builtin_expect_with_probability(static_cast<long>(r <= r_limit_), 1, 0.9) != 0) {
        return LookUp(base, r);
      }
    }
    return static_cast<int64_t>(base);
  }

 private:
  // The value of the slot of base and r: its run's, or its base value.
  [[gnu::always_inline]] int64_t LookUp(uint64_t base, uint64_t r) const {
    const auto repetition = static_cast<uint64_t>((static_cast<DrawProduct>(r) * times_) >> 64);
    const auto slot = static_cast<int64_t>(repetition * bound_ + base);
    const SlotRun* const runs = plan_->runs;
    if (runs == nullptr) return static_cast<int64_t>(base);
    const auto* const run = plan_->guide.Find<SlotRun, /*kSelect=*/false>(runs, slot);
    return run->first <= slot && slot <= run->last ? run->value : static_cast<int64_t>(base);
  }

  const DrawPlan* plan_;
  uint64_t reject_below_;
  uint64_t times_;
  uint64_t bound_;
  uint64_t base_limit_;
  uint64_t r_limit_;
};

// Values a sampler's fill draws kValues at a time, by refill(), which returns the
// first and leaves the rest ready: for draws that cost enough that a call a few
// dozen values costs little beside them.
template <class Refill>
class ReadyDraws : public ReadyValues {
 public:
  ReadyDraws(DrawnAhead* ahead, Refill refill) : ReadyValues(ahead), refill_(refill) {}
  ReadyDraws(const ReadyDraws&) = delete;
  ReadyDraws& operator=(const ReadyDraws&) = delete;
  ~ReadyDraws() = default;

  // Returns the stream's next value.
  [[gnu::always_inline]] int64_t Next() {
    if (at_ == 0) [[unlikely]] {
      const int64_t first = refill_();
      at_ = ahead_->at();
      return first;
    }
    return end_[at_++];
  }

 private:
  Refill refill_;
};

}  // namespace skewgen::internal
