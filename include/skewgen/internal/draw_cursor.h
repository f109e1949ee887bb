// The cursors of a sampler's Draw: each keeps the sampler's state in locals of the
// caller's loop, so that the loop keeps it in registers, and writes it back when it
// ends. One for each way a skew's row is drawn, each drawing exactly what the
// sampler's fill draws, and one that hands out a key sampler's fill. The library's
// own; not for users.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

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
    kLooking,    // the same, a run looked up always
  };
  Kind kind = Kind::kLooking;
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
      // Keeps the tests apart: the compiler would otherwise make them one and may put
      // r's first, which passes too often to be foretold where the base's seldom does.
      asm volatile("" : "+r"(r));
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

// A long row whose draws lie under a run too often for a branch to foretell: every
// slot is looked up in the runs' guide, which gives the first run that ends at or
// after it, and a select picks that run's value where it covers the slot, else the
// base value.
//
// Each look-up waits for two reads, of its cell and of the cell's run, so the cursor
// keeps kOnTheirWay slots drawn ahead of the one it hands out, in a ring: a slot's
// cell is asked for when it is drawn, its run half a ring later, and its value is
// handed out a ring after it was drawn, so that the reads of many slots are on
// their way at once, as the fill's batches have them. The ring fills once the values
// drawn ahead are handed out. When the cursor ends, the slots of the ring up to the
// next of every kValues-th are worked out and left drawn ahead, and the engine goes
// back to where it stood before it drew that slot, so that the others are drawn
// again, the same, by whatever comes next.
template <class URBG>
class LookingDraws : public EngineDraws<URBG> {
 public:
  static constexpr size_t kOnTheirWay = 128;

  LookingDraws(URBG* engine, DrawnAhead* ahead, const DrawPlan& plan)
      : EngineDraws<URBG>(engine, ahead),
        runs_(plan.runs),
        guide_(plan.guide),
        reject_below_(plan.reject_below),
        times_(plan.times),
        bound_(plan.bound),
        kept_(Copies(*engine, std::make_index_sequence<kOnTheirWay / kStep>())) {}
  LookingDraws(const LookingDraws&) = delete;
  LookingDraws& operator=(const LookingDraws&) = delete;
  ~LookingDraws() {
    if (!started_) return;
    // The next slot at which the engine was kept, at or after the oldest.
    const size_t back = (head_ + kStep - 1) / kStep * kStep;
    const size_t count = back - head_;
    int64_t* const into = this->ahead_->Room().data() + DrawnAhead::kValues - count;
    for (size_t k = 0; k < count; ++k) into[k] = ValueOf(ring_[head_ + k]);
    this->at_ = -static_cast<int64_t>(count);
    this->engine_ = kept_[back % kOnTheirWay / kStep];
  }

  // Returns the stream's next value.
  [[gnu::always_inline]] int64_t Next() {
    int64_t value = 0;
    if (this->TakeReady(&value)) [[unlikely]]
      return value;
    if (!started_) [[unlikely]]
      Start();
    const size_t head = head_;
    value = ValueOf(ring_[head]);
    AskForRun(&ring_[(head + kHalf) % kOnTheirWay]);
    Draw(head);
    head_ = (head + 1) % kOnTheirWay;
    return value;
  }

 private:
  static constexpr size_t kHalf = kOnTheirWay / 2;
  // The engine is kept before every kStep-th slot is drawn: no more slots come before
  // one than the sampler can keep drawn ahead, all of them with their runs asked for.
  static constexpr size_t kStep = DrawnAhead::kValues;
  static_assert(kOnTheirWay % kStep == 0 && kHalf >= kStep);

  // A slot on its way: its base value, and its cell or, once asked for, its run.
  struct Pending {
    int64_t slot;
    uint64_t base;
    const void* read;
  };

  // `engine` once for each of the slots that the engine is kept before.
  template <size_t... kIndex>
  static std::array<URBG, sizeof...(kIndex)> Copies(const URBG& engine,
                                                    std::index_sequence<kIndex...> /*indexes*/) {
    return {((void)kIndex, engine)...};
  }

  // Fills the ring: the first half's runs asked for, the second half's cells.
  void Start() {
    for (size_t k = 0; k < kOnTheirWay; ++k) Draw(k);
    for (size_t k = 0; k < kHalf; ++k) AskForRun(&ring_[k]);
    head_ = 0;
    started_ = true;
  }

  // Draws the next slot into ring_[at], and asks for its cell.
  [[gnu::always_inline]] void Draw(size_t at) {
    if (at % kStep == 0) [[unlikely]]
      kept_[at / kStep] = this->engine_;
    for (;;) {
      const DrawProduct product =
          static_cast<DrawProduct>(static_cast<uint64_t>(this->engine_())) * bound_;
      const DrawProduct scaled = static_cast<DrawProduct>(static_cast<uint64_t>(product)) * times_;
      if (static_cast<uint64_t>(scaled) >= reject_below_) {
        const auto base = static_cast<uint64_t>(product >> 64);
        const auto slot = static_cast<int64_t>(static_cast<uint64_t>(scaled >> 64) * bound_ + base);
        const uint32_t* const cell = guide_.Cell(guide_.Clamp(slot));
        __builtin_prefetch(cell);
        ring_[at] = {slot, base, cell};
        return;
      }
    }
  }

  // Reads the cell of *pending and asks for its run.
  [[gnu::always_inline]] void AskForRun(Pending* pending) const {
    const SlotRun* const run = runs_ + *static_cast<const uint32_t*>(pending->read);
    __builtin_prefetch(run);
    __builtin_prefetch(&run[1].last);
    pending->read = run;
  }

  // The value of `pending`, its run asked for.
  [[gnu::always_inline]] int64_t ValueOf(const Pending& pending) const {
    const SlotRun* const found =
        RunGuideView::Settle(static_cast<const SlotRun*>(pending.read), guide_.Clamp(pending.slot));
    return PickIfNotAbove(static_cast<uint64_t>(pending.slot - found->first),
                          static_cast<uint64_t>(found->last - found->first), found->value,
                          static_cast<int64_t>(pending.base));
  }

  const SlotRun* runs_;
  RunGuideView guide_;
  uint64_t reject_below_;
  uint64_t times_;
  uint64_t bound_;
  size_t head_ = 0;  // the oldest slot of the ring, handed out next
  bool started_ = false;
  Pending ring_[kOnTheirWay];
  std::array<URBG, kOnTheirWay / kStep> kept_;  // before each kStep-th slot's draw
};

// Values that a sampler's fill draws kValues at a time, by refill(), which returns
// the first and leaves the rest ready: a key sampler's, whose draws cost enough that
// a call a few dozen values costs little beside them.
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
