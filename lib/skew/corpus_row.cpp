#include "lib/skew/corpus_row.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "lib/skew/short_row_draw.h"
#include "lib/util/radix_sort.h"

namespace skewgen {
namespace {

using internal::Product;

// How many slots of a short row one 64-bit random value makes: the most, up to 8,
// whose product of lengths stays below 2^64.
size_t ShortRowBatch(uint64_t length) {
  size_t batch = 1;
  uint64_t power = length;
  while (batch < 8 && power <= UINT64_MAX / length) {
    power *= length;
    ++batch;
  }
  return batch;
}

// A whole number as a signed 64-bit one: NaN gives 0, and values below the 64-bit
// range saturate. Requires rounded < 2^63.
int64_t ToInt64(double rounded) {
  assert(!(rounded >= 9223372036854775808.0));
  if (std::isnan(rounded)) return 0;
  if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

// Where more than this share of a long row's draws may lie under a run, they always
// look for one, by a select (see DrawLong); measured over maps of 10 to 10^6 hot
// keys, a look that costs a mispredicted branch one draw in 20 is as cheap, and one
// that costs it every other draw dearer, but for the largest maps.
constexpr double kAlwaysLookShare = 0.3;

// A draw that always looks does so in batches where the guide and the runs take more
// than this; measured over maps of 10 to 10^6 hot keys, batches cost more where all
// the reads are near, and much less where they are not.
constexpr size_t kBatchLookBytes = size_t{64} << 10;

}  // namespace

std::optional<int64_t> CorpusLength(int64_t bound, int64_t repeats) {
  int64_t length = 0;
  if (bound < 0 || repeats < 0 || __builtin_mul_overflow(bound, repeats, &length)) {
    return std::nullopt;
  }
  return length;
}

std::optional<CorpusRow> CorpusRow::Make(int64_t bound, int64_t repeats) {
  assert(repeats >= 1);
  const std::optional<int64_t> length = CorpusLength(bound, repeats);
  if (!length) return std::nullopt;
  CorpusRow row;
  row.length_ = *length;
  row.bound_ = bound;
  row.repeats_ = static_cast<uint64_t>(repeats);
  internal::DrawFacts& facts = row.one_.facts;
  facts.slots = static_cast<uint64_t>(row.length_);
  facts.bound = static_cast<uint64_t>(bound);
  facts.precision = row.repeats_;
  // No run yet: a slot of any base value may lie under one (see DrawLong).
  facts.run_base_limit = UINT64_MAX;
  if (row.length_ > 0) {
    const auto slots = static_cast<uint64_t>(row.length_);
    row.batch_ = row.DrawsFromTable() ? ShortRowBatch(slots) : 1;
    facts.reject_below = (0 - slots) % slots;  // 2^64 mod length
    uint64_t power = 1;
    for (size_t n = 0; n < row.batch_; ++n) power *= slots;
    row.batch_power_ = power;
    row.batch_reject_below_ = (0 - power) % power;  // 2^64 mod length^batch
  }
  return row;
}

const CorpusRow::Run* CorpusRow::LookUp(int64_t position) const { return RunAt(position); }

int64_t CorpusRow::Value(int64_t position) const {
  assert(position >= 0 && position < length_);
  const Run* run = RunAt(position);
  return run != nullptr ? run->value : position % bound_;
}

template <class Visit>
void CorpusRow::ForEachBaseStretch(Visit visit) const {
  int64_t next = 0;  // the first slot not yet visited or covered
  for (const Run& run : runs_) {
    if (run.first > next) visit(next, run.first - 1);
    next = run.last + 1;
  }
  if (next < length_) visit(next, length_ - 1);
}

int64_t CorpusRow::Slots(int64_t value) const {
  int64_t count = 0;
  const auto base_slots = [&](int64_t first, int64_t last) {
    count += BaseSlots(first, last, value);
  };
  if (value >= 0 && value < bound_) ForEachBaseStretch(base_slots);
  for (const Run& run : runs_) {
    if (run.value == value) count += run.last - run.first + 1;
  }
  return count;
}

std::pair<int64_t, int64_t> CorpusRow::ValueRange() const {
  assert(length_ >= 1);
  int64_t least = std::numeric_limits<int64_t>::max();
  int64_t most = std::numeric_limits<int64_t>::min();
  for (const Run& run : runs_) {
    least = std::min(least, run.value);
    most = std::max(most, run.value);
  }
  ForEachBaseStretch([&](int64_t first, int64_t last) {
    // A stretch of a whole repetition or more, or one that runs past a repetition's
    // end, holds every base value.
    const bool every = last - first + 1 >= bound_ || first % bound_ > last % bound_;
    least = std::min(least, every ? 0 : first % bound_);
    most = std::max(most, every ? bound_ - 1 : last % bound_);
  });
  return {least, most};
}

void CorpusRow::Overwrite(int64_t first, int64_t last, int64_t value) {
  assert(first >= 0 && first <= last && last < length_);
  if (runs_.empty() || runs_.back().last <= last) {
    // A block laid at or past the runs' end, as skew blocks are: it covers whole
    // runs at the end and cuts at most the one before them, so the runs stay sorted
    // with no rebuild.
    while (!runs_.empty() && runs_.back().first >= first) runs_.pop_back();
    if (!runs_.empty() && runs_.back().last >= first) runs_.back().last = first - 1;
    runs_.push_back({first, last, value});
  } else {
    // Runs that the block covers go; runs it cuts keep what lies outside it.
    std::vector<Run> kept;
    kept.reserve(runs_.size() + 2);
    for (const Run& run : runs_) {
      if (run.last < first || run.first > last) {
        kept.push_back(run);
        continue;
      }
      if (run.first < first) kept.push_back({run.first, first - 1, run.value});
      if (run.last > last) kept.push_back({last + 1, run.last, run.value});
    }
    kept.push_back({first, last, value});
    std::sort(kept.begin(), kept.end(),
              [](const Run& a, const Run& b) { return a.first < b.first; });
    runs_ = std::move(kept);
  }
  // The largest r (see DrawLong) whose slot may lie in the runs' last repetition or
  // before: r * repeats < (last_rep + 1) * 2^64. Blocks laid one after another
  // mostly end in the repetition the one before ended in.
  internal::DrawFacts& facts = one_.facts;
  const int64_t end = runs_.back().last;
  if (end < run_r_first_ || end >= run_r_end_) {
    const int64_t last_rep = end / bound_;
    run_r_first_ = last_rep * bound_;
    run_r_end_ = run_r_first_ + bound_;
    const Product reps = static_cast<Product>(last_rep) + 1;
    const Product limit = ((reps << 64) + repeats_ - 1) / repeats_ - 1;
    facts.run_r_limit = limit > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(limit);
  }
  // And the largest base value whose slot may lie under a run: any, where the runs
  // end past the first repetition.
  facts.run_base_limit = end < bound_ ? static_cast<uint64_t>(end) : UINT64_MAX;
  value_table_.clear();
  guide_ = {};
  look_ = Look::kWhereRunsMayLie;
  batch_looks_ = false;
  runs_end_to_end_ = false;
  one_.table.clear();
  one_.facts.draw_table = nullptr;
}

bool CorpusRow::MakeValueBuffers() {
  if (length_ == 0) return true;
  // A row of a table of values, or of a draw table, looks up no run in a draw.
  if (length_ > kDrawTableSlots && !MakeRunGuide()) return false;
  try {
    if (DrawsFromTable() && value_table_.empty()) {
      value_table_.resize(static_cast<size_t>(length_));
      for (int64_t p = 0; p < length_; ++p) value_table_[static_cast<size_t>(p)] = Value(p);
    }
    std::vector<int64_t>& table = one_.table;
    if (length_ <= kDrawTableSlots && table.empty()) {
      // Entry base x repeats + rep is slot rep x bound + base: the base values, each
      // repeats times, then the runs' slots over them.
      table.resize(static_cast<size_t>(length_));
      const auto times = static_cast<int64_t>(repeats_);
      size_t t = 0;
      for (int64_t base = 0; base < bound_; ++base) {
        for (int64_t rep = 0; rep < times; ++rep) table[t++] = base;
      }
      for (const Run& run : runs_) {
        for (int64_t p = run.first; p <= run.last; ++p) {
          table[static_cast<size_t>(p % bound_ * times + p / bound_)] = run.value;
        }
      }
    }
  } catch (const std::exception&) {  // bad_alloc, or length_error
    value_table_.clear();
    one_.table.clear();
    one_.Point();
    return false;
  }
  one_.Point();
  return true;
}

bool CorpusRow::MakeRunGuide() {
  if (runs_.empty() || !guide_.empty()) return true;
  try {
    runs_.shrink_to_fit();
    guide_.Build(std::span<const Run>(runs_));
  } catch (const std::exception&) {  // bad_alloc
    guide_ = {};
    return false;
  }
  // The share of draws that the test of DrawLong sends to look for a run: those of
  // a base value up to the runs' end (all, where they end past the first
  // repetition) and of r up to the facts' run_r_limit. Past kAlwaysLookShare a draw
  // had better always look.
  const int64_t skew_last = runs_.back().last;
  const double base_share =
      skew_last < bound_ ? static_cast<double>(skew_last + 1) / static_cast<double>(bound_) : 1.0;
  const double r_share = static_cast<double>(one_.facts.run_r_limit) / 18446744073709551616.0;
  look_ = base_share * r_share > kAlwaysLookShare ? Look::kAlways : Look::kWhereRunsMayLie;
  batch_looks_ = guide_.bytes() + runs_.size() * sizeof(Run) > kBatchLookBytes;
  runs_end_to_end_ = runs_.front().first == 0;
  for (size_t j = 1; j < runs_.size() && runs_end_to_end_; ++j) {
    runs_end_to_end_ = runs_[j].first == runs_[j - 1].last + 1;
  }
  return true;
}

// The two fills apart, so that neither draw's loop shapes how the other keeps its
// figures in registers.
[[gnu::noinline]] void CorpusRow::DrawShortValues(Engine* engine, internal::PendingSlots* pending,
                                                  int64_t* out, size_t count) const {
  // A fill of any length keeps the engine in registers: a local copy that no write
  // can reach.
  const int64_t* const table = value_table_.data();
  Engine source = *engine;
  DrawTableSlots(&source, pending, out, count, [table](int64_t* into, uint64_t slot) {
    *into = table[slot];
    return into + 1;
  });
  *engine = source;
}

void CorpusRow::DrawLongValues(Engine* engine, int64_t* out, size_t count) const {
  if (!one_.table.empty()) {
    DrawTableValues(engine, out, count);
  } else if (look_ == Look::kAlways) {
    DrawLongValuesAs<Look::kAlways>(engine, out, count);
  } else {
    DrawLongValuesAs<Look::kWhereRunsMayLie>(engine, out, count);
  }
}

[[gnu::noinline]] void CorpusRow::DrawTableValues(Engine* engine, int64_t* out,
                                                  size_t count) const {
  const int64_t* const table = one_.table.data();
  DrawSingleSlots(engine, out, count, [table](int64_t* into, uint64_t t) {
    *into = table[t];
    return into + 1;
  });
}

template <CorpusRow::Look kLook>
[[gnu::noinline]] void CorpusRow::DrawLongValuesAs(Engine* engine, int64_t* out,
                                                   size_t count) const {
  // Indexed rather than a cursor: the loop's count then serves as the index, which
  // leaves a register for the row's figures.
  DrawLongAs<kLook>(engine, count,
                    [out](size_t i, const Run*, uint64_t, int64_t value) { out[i] = value; });
}

void CorpusRow::DrawValues(Engine* engine, internal::PendingSlots* pending, int64_t* out,
                           size_t count) const {
  assert(length_ >= 1 && (!DrawsFromTable() || !value_table_.empty()));
  if (DrawsFromTable()) {
    DrawShortValues(engine, pending, out, count);
  } else {
    DrawLongValues(engine, out, count);
  }
}

void CorpusRow::PlanDraws(internal::DrawPlan* plan) const {
  assert(length_ >= 1 && (!DrawsFromTable() || !value_table_.empty()));
  using Kind = internal::DrawPlan::Kind;
  *plan = {};
  plan->slots = static_cast<uint64_t>(length_);
  plan->bound = static_cast<uint64_t>(bound_);
  plan->times = repeats_;
  if (DrawsFromTable()) {
    plan->kind = Kind::kShortRow;
    plan->table = value_table_.data();
    plan->reject_below = batch_reject_below_;
    plan->batch_power = batch_power_;
    plan->batch = batch_;
  } else if (!one_.table.empty()) {
    plan->kind = Kind::kDrawTable;
    plan->table = one_.table.data();
    plan->reject_below = one_.facts.reject_below;
  } else if (look_ == Look::kWhereRunsMayLie) {
    plan->kind = Kind::kLongRow;
    plan->reject_below = one_.facts.reject_below;
    plan->base_limit = one_.facts.run_base_limit;
    plan->r_limit = one_.facts.run_r_limit;
    // A long row of runs has their guide (MakeValueBuffers); one of none looks up none.
    assert(runs_.empty() || !guide_.empty());
    if (!guide_.empty()) {
      plan->runs = runs_.data();
      plan->guide = guide_.view();
    }
  } else {
    plan->kind = Kind::kLooking;
    plan->reject_below = one_.facts.reject_below;
    plan->runs = runs_.data();
    plan->guide = guide_.view();
  }
}

bool CorpusRow::DrawFrom(uint64_t random, int64_t* value) const {
  assert(length_ >= 1);
  // A slot as a long row draws it, whatever the row's length: one product and a
  // read where there is a draw table, and a look for a run only where the slot may
  // lie under one.
  uint64_t base = 0;
  uint64_t r = 0;
  switch (internal::DrawQuickPart(one_.facts, random, value, &base, &r)) {
    case internal::QuickDraw::kDrawn:
      return true;
    case internal::QuickDraw::kTurnedDown:
      return false;
    case internal::QuickDraw::kLookUp:
      break;
  }
  const SlotDraw draw = {one_.facts.reject_below, repeats_, static_cast<uint64_t>(bound_)};
  const Run* run = RunAt(draw.SlotOf(base, r));
  *value = run != nullptr ? run->value : static_cast<int64_t>(base);
  return true;
}

bool CorpusRow::SameSlots(const CorpusRow& other) const {
  if (length_ != other.length_ || bound_ != other.bound_) return false;
  // Walks both rows stretch by stretch, where a stretch is part of a run of either
  // row or of the slots between them that keep their base values.
  const std::vector<Run>& a = runs_;
  const std::vector<Run>& b = other.runs_;
  size_t i = 0;
  size_t j = 0;
  int64_t position = 0;
  while (i < a.size() || j < b.size()) {
    // Where this stretch ends in each row, and the value it holds there, if one.
    const bool in_a = i < a.size() && a[i].first <= position;
    const bool in_b = j < b.size() && b[j].first <= position;
    const int64_t end_a = in_a ? a[i].last : (i < a.size() ? a[i].first - 1 : length_ - 1);
    const int64_t end_b = in_b ? b[j].last : (j < b.size() ? b[j].first - 1 : length_ - 1);
    const int64_t end = std::min(end_a, end_b);
    if (in_a && in_b) {
      if (a[i].value != b[j].value) return false;
    } else if (in_a != in_b) {
      // One run's value against the base values p mod bound of [position, end].
      const int64_t value = in_a ? a[i].value : b[j].value;
      const bool same = bound_ == 1 ? value == 0 : (position == end && position % bound_ == value);
      if (!same) return false;
    }
    position = end + 1;
    if (i < a.size() && a[i].last < position) ++i;
    if (j < b.size() && b[j].last < position) ++j;
  }
  return true;
}

std::vector<int64_t> SkewApplicationOrder(const SkewMap& map) {
  std::vector<int64_t> keys;
  for (const SkewEntry& entry : SkewApplicationEntries(map)) keys.push_back(entry.value);
  return keys;
}

std::vector<SkewEntry> SkewApplicationEntries(const SkewMap& map) {
  std::vector<SkewedValue> ordered = SkewMapEntries(map);
  OrderSkewEntries(&ordered);
  std::vector<SkewEntry> entries;
  entries.reserve(ordered.size());
  for (const SkewedValue& entry : ordered) {
    entries.push_back({entry.value, entry.percent, static_cast<uint32_t>(entry.slots)});
  }
  return entries;
}

std::vector<SkewedValue> SkewMapEntries(const SkewMap& map) {
  std::vector<SkewedValue> entries;
  entries.reserve(map.size());
  for (const auto& [value, percent] : map) entries.push_back({value, percent, 0});
  return entries;
}

void OrderSkewEntries(std::vector<SkewedValue>* entries) {
  std::vector<SkewedValue>& list = *entries;
  assert(list.size() < UINT32_MAX);
  // The entries by percentage, NaN first, and by key among equal percentages, so
  // that the order is the same whatever order the map holds them in: sorted by key,
  // then stably by percentage, each as an unsigned key in the same order.
  std::vector<SkewedValue> scratch;
  util::RadixSortBy(&list, &scratch, [](const SkewedValue& entry) {
    return static_cast<uint64_t>(entry.value) ^ (uint64_t{1} << 63);
  });
  for (size_t i = 0; i < list.size(); ++i) list[i].slots = static_cast<int64_t>(i);
  util::RadixSortBy(&list, &scratch, [](const SkewedValue& entry) {
    // NaN below every number; -0.0 as 0.0, which it equals; a number's bits with
    // the sign bit set for a positive one and all of them flipped for a negative.
    if (std::isnan(entry.percent)) return uint64_t{0};
    const auto bits = std::bit_cast<uint64_t>(entry.percent == 0.0 ? 0.0 : entry.percent);
    return bits >> 63 != 0 ? ~bits : bits | uint64_t{1} << 63;
  });
  scratch = {};

  // Each percentage that differs from the one before collects its keys once.
  // Starting from 0.0 leaves keys with a zero percentage out, and NaN equals no key,
  // so it collects nothing (but differs from what follows it).
  size_t kept = 0;
  double previousvfloat = 0.0;
  for (size_t i = 0; i < list.size();) {
    const double p = list[i].percent;
    size_t end = i + 1;
    while (end < list.size() && list[end].percent == p) ++end;
    if (p != previousvfloat && !std::isnan(p)) {
      // Nothing moves before the first entry left out.
      if (kept != i) std::copy(list.data() + i, list.data() + end, list.data() + kept);
      kept += end - i;
    }
    previousvfloat = p;
    i = end;
  }
  list.resize(kept);
}

SkewBlock ApplySkewBlock(CorpusRow* row, int64_t* lastSkewIndex, int64_t value, double percent) {
  const int64_t length = row->length();
  // Halves away from zero. A k of 2^63 or more is more slots than any row has, an
  // infinite share's included.
  const double rounded = std::round(static_cast<double>(length) * percent);
  if (rounded >= 9223372036854775808.0) return SkewBlock::kOverrange;
  const int64_t k = ToInt64(rounded);
  const int64_t s = *lastSkewIndex;
  // Written as a difference, since lastSkewIndex + k may not fit in 64 bits.
  if (k > length - s) return SkewBlock::kOverrange;
  if (length > 0) {
    // The block is slots s .. s+k, cut at the row's end; k <= 0 still writes slot s.
    const int64_t last = s + std::min(std::max<int64_t>(k, 0), length - 1 - s);
    row->Overwrite(s, last, value);
    *lastSkewIndex = last;
  }
  return SkewBlock::kApplied;
}

}  // namespace skewgen
