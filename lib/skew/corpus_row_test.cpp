#include "lib/skew/corpus_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "tests/test_support.h"

namespace {

using skewgen::CorpusRow;
using skewgen::Engine;
using skewgen::internal::PendingSlots;

__extension__ using Wide = unsigned __int128;

TEST(CorpusLengthTest, FitsSixtyFourSignedBits) {
  EXPECT_EQ(skewgen::CorpusLength(20, 20), 400);
  EXPECT_EQ(skewgen::CorpusLength(0, 20), 0);
  EXPECT_EQ(skewgen::CorpusLength(461168601842738790, 20), 9223372036854775800);
  EXPECT_EQ(skewgen::CorpusLength(461168601842738791, 20), std::nullopt);
  EXPECT_EQ(skewgen::CorpusLength(9223372036854775807, 299), std::nullopt);
  EXPECT_EQ(skewgen::CorpusLength(-1, 20), std::nullopt);
}

// The row written out slot by slot, the plain way: the base fill, then each block
// written over it, as the generator's operations describe them.
struct PlainRow {
  std::vector<int64_t> slots;
  int64_t lastSkewIndex = 0;
  std::set<int64_t> applied;

  PlainRow(int64_t bound, int64_t repeats) {
    for (int64_t i = 0; i < repeats; ++i) {
      for (int64_t j = 0; j < bound; ++j) slots.push_back(j);
    }
  }

  void Apply(int64_t value, double percent) {
    const auto length = static_cast<int64_t>(slots.size());
    if (applied.contains(value)) return;
    const auto k = static_cast<int64_t>(std::round(static_cast<double>(length) * percent));
    if (length < lastSkewIndex + k) return;
    const int64_t s = lastSkewIndex;
    int64_t j = 0;
    for (; s + j < length; ++j) {
      slots[static_cast<size_t>(s + j)] = value;
      if (j >= k || s + j == length - 1) break;
    }
    lastSkewIndex = s + (s < length ? j : 0);
    applied.insert(value);
  }

  std::map<int64_t, int64_t> Counts() const {
    std::map<int64_t, int64_t> counts;
    for (const int64_t value : slots) ++counts[value];
    return counts;
  }
};

struct Block {
  int64_t value;
  double percent;
};

struct RowCase {
  int64_t bound;
  int64_t repeats;
  std::vector<Block> blocks;  // applied one by one, in this order
};

// A row of `keys` blocks of falling shares, the i-th total / (i x H(keys)), in the
// ascending order in which they are applied, on values spread over the base range.
RowCase FallingBlocks(int64_t bound, int64_t repeats, int64_t keys, double total) {
  RowCase c{bound, repeats, {}};
  double harmonic = 0;
  for (int64_t i = 1; i <= keys; ++i) harmonic += 1.0 / static_cast<double>(i);
  for (int64_t i = keys; i >= 1; --i) {
    c.blocks.push_back({i * 7919 % bound, total / (static_cast<double>(i) * harmonic)});
  }
  return c;
}

const RowCase kRowCases[] = {
    {20, 20, {{10, 1.11 / 20}, {15, 1.33 / 20}}},  // the default skew
    {5, 20, {{0, 0.222}}},
    {1, 10, {{0, 1.11}}},  // refused: overrange
    {10, 1, {{3, 0.0}, {4, -0.5}, {5, 0.6}, {6, 0.5}, {-1, 0.4}}},
    {10, 10, {{7, 0.03}, {8, 0.05}, {9, 0.05}, {-9, 0.1}}},
    {7, 3, {{2, 0.0}, {-3, 0.0}, {4, 0.1}}},           // k = 0 blocks in a row
    {3, 4, {{1, 1.0}}},                                // ends one past the row
    {1000, 13, {{-7, 0.001}, {999, 0.01}, {5, 0.2}}},  // longer than a table
    {1, 1, {{0, 0.0}, {1, 0.0}}},
    {100, 100, {{42, 0.0}, {43, 0.00005}, {44, 0.99}}},
    {6000, 17, {{-5, 0.01}, {5999, 0.02}, {17, 0.3}}},  // 102 000 slots: worked out
    {5000, 3, {{-2, 0.1}, {7, 0.05}}},                  // worked out, runs in the first repetition
    {skewgen::kShortRowSlots, 1, {{7, 0.5}}},           // the longest table row
    {skewgen::kShortRowSlots + 1, 1, {{7, 0.5}}},       // the shortest worked out
    {2048, 2, {{-3, 0.25}}},                            // bases past the kept texts
    {50, 30, {{60, 0.9}, {61, 0.06}}},                  // the base only at the end
    {4, 5, {{9, 0.5}, {8, 0.4}, {7, 0.05}}},            // blocks cover every base
    {30, 4, {{-77, 0.05}, {123456789012, 0.1}}},        // a table of texts past 8 bytes
    {205, 20, {{15, 0.0222}, {10, 0.0333}}},            // past the table, runs in one repetition
    {300, 20, {{3, 0.1}, {299, 0.2}}},                  // a draw table under many draws
    FallingBlocks(1000, 70, 50, 0.5),                   // just past a draw table
    FallingBlocks(10000, 20, 1000, 0.5),                // the guide, always looked in
    FallingBlocks(10000, 20, 1000, 0.05),               // the guide, where runs may lie
    FallingBlocks(50000, 20, 10, 0.5),                  // few long runs, always looked in
    FallingBlocks(100000, 20, 5000, 0.5),               // always looked in, in batches
};

CorpusRow Applied(const RowCase& c, PlainRow* plain, int64_t* lastSkewIndex) {
  CorpusRow row = *CorpusRow::Make(c.bound, c.repeats);
  for (const Block& block : c.blocks) {
    if (!plain->applied.contains(block.value)) {
      static_cast<void>(skewgen::ApplySkewBlock(&row, lastSkewIndex, block.value, block.percent));
    }
    plain->Apply(block.value, block.percent);
  }
  return row;
}

std::string Name(const RowCase& c) {
  return std::to_string(c.bound) + "x" + std::to_string(c.repeats);
}

// Slot by slot, and in its ground truth, the computed row is the plain row.
TEST(CorpusRowTest, ComputedRowMatchesThePlainRow) {
  for (const RowCase& c : kRowCases) {
    PlainRow plain(c.bound, c.repeats);
    int64_t lastSkewIndex = 0;
    const CorpusRow row = Applied(c, &plain, &lastSkewIndex);
    EXPECT_EQ(lastSkewIndex, plain.lastSkewIndex) << Name(c);
    ASSERT_EQ(row.length(), static_cast<int64_t>(plain.slots.size()));
    for (int64_t p = 0; p < row.length(); ++p) {
      ASSERT_EQ(row.Value(p), plain.slots[static_cast<size_t>(p)])
          << "slot " << p << " of " << Name(c);
    }
    const std::map<int64_t, int64_t> counts = plain.Counts();
    for (int64_t value = -10; value < c.bound + 10; ++value) {
      const auto found = counts.find(value);
      EXPECT_EQ(row.Slots(value), found == counts.end() ? 0 : found->second)
          << "value " << value << " of " << Name(c);
    }
    for (const auto& [value, count] : counts) EXPECT_EQ(row.Slots(value), count) << Name(c);
    EXPECT_EQ(row.ValueRange(), std::make_pair(counts.begin()->first, counts.rbegin()->first))
        << Name(c);
  }
}

// Draws slots the way the engine is meant to. A long row: a random value x makes
// base and r from x * bound = base * 2^64 + r, then rep and low from r * repeats =
// rep * 2^64 + low; x is drawn again where low falls below 2^64 mod length, and the
// slot is rep * bound + base. A short row takes its slots in batches of n: the high
// half of x * length^n, with x drawn again where the low half falls below 2^64 mod
// length^n, read as n digits in base length, most significant first, with n as
// large as 8 and length^n < 2^64 allow; slots of a batch that a draw does not use
// come first in the next.
class ReferenceDraws {
 public:
  ReferenceDraws(uint64_t seed, uint64_t bound, uint64_t repeats)
      : engine_(seed),
        bound_(bound),
        repeats_(repeats),
        length_(static_cast<Wide>(bound) * repeats) {
    if (length_ <= static_cast<uint64_t>(skewgen::kShortRowSlots)) {
      Wide power = length_;
      while (batch_ < 8 && power * length_ < (static_cast<Wide>(1) << 64)) {
        power *= length_;
        ++batch_;
      }
    }
  }

  size_t Next() {
    const Wide two64 = static_cast<Wide>(1) << 64;
    if (length_ > static_cast<uint64_t>(skewgen::kShortRowSlots)) {
      for (;;) {
        const Wide first = static_cast<Wide>(engine_()) * bound_;
        const Wide second = static_cast<Wide>(static_cast<uint64_t>(first)) * repeats_;
        if (static_cast<uint64_t>(second) < two64 % length_) continue;
        return static_cast<size_t>((second >> 64) * bound_ + (first >> 64));
      }
    }
    if (queue_.empty()) {
      Wide power = 1;
      for (int i = 0; i < batch_; ++i) power *= length_;
      const Wide reject_below = two64 % power;
      Wide product = 0;
      do {
        product = static_cast<Wide>(engine_()) * power;
      } while (static_cast<uint64_t>(product) < reject_below);
      for (Wide number = product >> 64; static_cast<int>(queue_.size()) < batch_;
           number /= length_) {
        queue_.insert(queue_.begin(), static_cast<size_t>(number % length_));
      }
    }
    const size_t slot = queue_.front();
    queue_.erase(queue_.begin());
    return slot;
  }

 private:
  Engine engine_;
  Wide bound_;
  Wide repeats_;
  Wide length_;
  int batch_ = 1;
  std::vector<size_t> queue_;
};

// Each draw, worked out here with plain 128-bit arithmetic from the same engine,
// names a slot of the plain row; the row must give that slot's value, however the
// stream is cut into draws.
TEST(CorpusRowTest, DrawsTheSlotTheReductionNames) {
  for (const RowCase& c : kRowCases) {
    PlainRow plain(c.bound, c.repeats);
    int64_t lastSkewIndex = 0;
    CorpusRow row = Applied(c, &plain, &lastSkewIndex);
    ASSERT_TRUE(row.MakeValueBuffers());
    ReferenceDraws reference(12345, static_cast<uint64_t>(c.bound),
                             static_cast<uint64_t>(c.repeats));
    Engine engine(12345);
    PendingSlots pending;
    for (const size_t width : {10, 10, 3, 1, 7, 5000, 2, 9}) {
      std::vector<int64_t> values(width);
      row.DrawValues(&engine, &pending, values.data(), width);
      for (size_t i = 0; i < width; ++i) {
        ASSERT_EQ(values[i], plain.slots[reference.Next()])
            << Name(c) << ", draw of " << width << ", value " << i;
      }
    }
  }
}

// One random value at a time: DrawFrom, and the quick part that the public header
// draws in line from the row's draw facts, name the slot of the word or turn it down
// exactly where the reduction does; the facts follow the row through its blocks,
// with its draw table made or not, and a copy's point into its own table.
TEST(CorpusRowTest, DrawFromAndItsFactsNameTheSlotOfTheWord) {
  const Wide two64 = static_cast<Wide>(1) << 64;
  for (const RowCase& c : kRowCases) {
    PlainRow plain(c.bound, c.repeats);
    int64_t lastSkewIndex = 0;
    CorpusRow row = Applied(c, &plain, &lastSkewIndex);
    const auto bound = static_cast<uint64_t>(c.bound);
    const auto repeats = static_cast<uint64_t>(c.repeats);
    const auto limit = static_cast<uint64_t>(two64 % (static_cast<Wide>(bound) * repeats));
    std::mt19937_64 random(static_cast<uint64_t>(c.bound));
    for (const char* state : {"as written", "with its buffers", "copied"}) {
      const CorpusRow* drawn = &row;
      std::optional<CorpusRow> copy;
      if (state[0] == 'w') {
        ASSERT_TRUE(row.MakeValueBuffers());
      }
      if (state[0] == 'c') {
        copy = row;
        drawn = &*copy;
        const int64_t* const table = row.draw_facts().draw_table;
        EXPECT_TRUE(table == nullptr || copy->draw_facts().draw_table != table) << Name(c);
        EXPECT_EQ(copy->draw_facts().draw_table == nullptr, table == nullptr) << Name(c);
      }
      for (int n = 0; n < 2000; ++n) {
        const uint64_t word = n == 0 ? 0 : random();
        const Wide first = static_cast<Wide>(word) * bound;
        const Wide second = static_cast<Wide>(static_cast<uint64_t>(first)) * repeats;
        const bool turned_down = static_cast<uint64_t>(second) < limit;
        const auto slot = static_cast<size_t>((second >> 64) * bound + (first >> 64));
        int64_t value = -1;
        ASSERT_EQ(drawn->DrawFrom(word, &value), !turned_down) << Name(c) << ", " << state;
        if (!turned_down) {
          ASSERT_EQ(value, plain.slots[slot]) << Name(c) << ", " << state;
        }
        int64_t quick = -1;
        if (skewgen::internal::DrawQuickly(drawn->draw_facts(), word, &quick)) {
          ASSERT_FALSE(turned_down) << Name(c) << ", " << state;
          ASSERT_EQ(quick, plain.slots[slot]) << Name(c) << ", " << state << ", word " << word;
        }
      }
    }
  }
}

// Runs that Overwrite lays anywhere, each draw against a plain row of the same
// writes: runs with gaps from past slot 0 and runs end to end from slot 0 as skew
// blocks lay them, runs of one slot side by side beside long ones, writes that cut
// runs in two, and draws past the runs; in rows whose draws always look, in batches
// and not, over guides of even cells and of blocks, and in one whose draws look where
// runs may lie.
TEST(CorpusRowTest, DrawsOverAnyRunsMatchAPlainRow) {
  struct Shape {
    int64_t bound;
    int64_t repeats;
    size_t runs;
    int64_t shortest;
    int64_t longest;
    int64_t gap;      // at most, between runs; none for runs end to end from slot 0
    bool short_runs;  // pairs of one-slot runs, and writes that cut runs in two
    double reach;     // the share of the row before the runs' end, about
    bool looks_always;
    bool even_cells;
  };
  const Shape shapes[] = {
      {100000, 10, 20000, 1, 40, 20, true, 0.6, true, false},       // in batches
      {100000, 10, 300, 1, 3000, 2000, true, 0.9, true, false},     // not in batches
      {100000, 10, 300, 1500, 3000, 2000, false, 0.9, true, true},  //
      {100000, 10, 300, 1, 3000, 0, true, 0.5, true, false},        // end to end
      {100000, 10, 300, 1500, 3000, 0, false, 0.5, true, true},     //
      {100000, 10, 20000, 1, 40, 0, true, 0.4, true, false},        // in batches
      {50000, 10, 3000, 1, 9, 3, true, 0.05, false, true},
  };
  std::mt19937_64 random(17);
  for (const Shape& shape : shapes) {
    CorpusRow row = *CorpusRow::Make(shape.bound, shape.repeats);
    std::vector<int64_t> plain(static_cast<size_t>(row.length()));
    for (size_t p = 0; p < plain.size(); ++p) plain[p] = static_cast<int64_t>(p) % shape.bound;
    const auto write = [&](int64_t first, int64_t last, int64_t value) {
      row.Overwrite(first, last, value);
      for (int64_t p = first; p <= last; ++p) plain[static_cast<size_t>(p)] = value;
    };
    const auto end = static_cast<int64_t>(shape.reach * static_cast<double>(row.length()));
    int64_t next = shape.gap == 0 ? 0 : 1000;
    for (size_t i = 0; i < shape.runs && next < end; ++i) {
      // Every eighth a pair of one-slot runs before a long one.
      if (shape.short_runs && i % 8 == 0) {
        write(next, next, -1);
        write(next + 1, next + 1, -2);
        next += 2;
      }
      const int64_t length =
          shape.shortest + static_cast<int64_t>(random() % static_cast<uint64_t>(
                                                               shape.longest - shape.shortest + 1));
      write(next, next + length - 1, static_cast<int64_t>(random() % 1000000));
      next += length + static_cast<int64_t>(random() % static_cast<uint64_t>(shape.gap + 1));
    }
    for (int i = 0; i < (shape.short_runs ? 50 : 0); ++i) {  // writes that cut runs in two
      const auto first = static_cast<int64_t>(random() % static_cast<uint64_t>(next));
      write(first, first + static_cast<int64_t>(random() % 5), 7);
    }
    ASSERT_TRUE(row.MakeValueBuffers());
    ASSERT_EQ(row.LooksAlways(), shape.looks_always) << shape.runs << " runs";
    skewgen::internal::RunGuide guide;
    guide.Build(row.runs());
    ASSERT_EQ(guide.view().cell_shift >= 0, shape.even_cells) << shape.runs << " runs";
    ReferenceDraws reference(99, static_cast<uint64_t>(shape.bound),
                             static_cast<uint64_t>(shape.repeats));
    Engine engine(99);
    PendingSlots pending;
    for (const size_t width : {1, 31, 33, 100000, 5}) {
      std::vector<int64_t> values(width);
      row.DrawValues(&engine, &pending, values.data(), width);
      for (size_t i = 0; i < width; ++i) {
        const size_t slot = reference.Next();
        ASSERT_EQ(values[i], plain[slot]) << shape.runs << " runs, slot " << slot;
        if (i % 97 == 0) {
          ASSERT_EQ(row.Value(static_cast<int64_t>(slot)), plain[slot]);
        }
      }
    }
    // A sampler's Draw: by a cursor that looks a run up in line where the draws seldom
    // look, and by one that keeps slots on their way where they always look. A cursor
    // draws the slots that the fill does, and leaves the stream where the next one,
    // ended and started again in pieces of any size, goes on.
    skewgen::internal::DrawPlan plan;
    row.PlanDraws(&plan);
    using Kind = skewgen::internal::DrawPlan::Kind;
    const Kind kind = shape.looks_always ? Kind::kLooking : Kind::kLongRow;
    ASSERT_EQ(plan.kind, kind) << shape.runs << " runs";
    ReferenceDraws slots(98, static_cast<uint64_t>(shape.bound),
                         static_cast<uint64_t>(shape.repeats));
    Engine cursor_engine(98);
    skewgen::internal::DrawnAhead ahead;
    const auto check = [&](auto& draws, size_t count) {
      for (size_t i = 0; i < count; ++i) {
        const size_t slot = slots.Next();
        ASSERT_EQ(draws.Next(), plain[slot]) << shape.runs << " runs, slot " << slot;
      }
    };
    for (const size_t piece : {1, 31, 32, 33, 0, 200, 5, 128, 129, 100000}) {
      if (kind == Kind::kLongRow) {
        skewgen::internal::LongRowDraws<Engine> draws(&cursor_engine, &ahead, plan);
        check(draws, piece);
      } else {
        skewgen::internal::LookingDraws<Engine> draws(&cursor_engine, &ahead, plan);
        check(draws, piece);
      }
    }
  }
}

// The inverse of an odd number modulo 2^64, by Newton's iteration.
uint64_t InverseModTwo64(uint64_t odd) {
  uint64_t inverse = odd;  // right in the lowest 3 bits
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// The word x whose product with `odd` has low half `low`.
uint64_t WordWithLowHalf(uint64_t odd, uint64_t low) { return low * InverseModTwo64(odd); }

// The slot that a long row of bound x repeats slots draws from `word`: rep * bound +
// base, from word * bound = base * 2^64 + r and r * repeats = rep * 2^64 + low.
int64_t LongRowSlot(uint64_t word, int64_t bound, int64_t repeats) {
  const Wide first = static_cast<Wide>(word) * static_cast<uint64_t>(bound);
  const Wide second =
      static_cast<Wide>(static_cast<uint64_t>(first)) * static_cast<uint64_t>(repeats);
  return static_cast<int64_t>((second >> 64) * static_cast<uint64_t>(bound) + (first >> 64));
}

// A draw turns down exactly the random values whose low half of x * length (of a
// long row) or x * length^batch (of a short row's batch) falls below 2^64 mod that
// product: one just below the limit costs a word more, one at it is taken. Rows of
// odd lengths, so that every low half has its word.
TEST(CorpusRowTest, DrawsTurnDownExactlyTheWordsBelowTheLimit) {
  const Wide two64 = static_cast<Wide>(1) << 64;
  // A long row.
  for (const auto& [bound, repeats] : {std::pair<int64_t, int64_t>{5001, 3}, {999999999, 7}}) {
    const CorpusRow row = *CorpusRow::Make(bound, repeats);
    ASSERT_FALSE(row.DrawsFromTable());
    const auto length = static_cast<uint64_t>(bound * repeats);
    const auto limit = static_cast<uint64_t>(two64 % length);
    ASSERT_GT(limit, 0u);
    const uint64_t taken = WordWithLowHalf(length, limit);
    const int64_t slot = LongRowSlot(taken, bound, repeats);
    for (const uint64_t turned_down :
         {WordWithLowHalf(length, limit - 1), WordWithLowHalf(length, 0)}) {
      SequenceEngine engine({turned_down, taken});
      int64_t drawn = -1;
      row.DrawLong(&engine, 1, [&](size_t, const CorpusRow::Run* run, uint64_t base) {
        EXPECT_EQ(run, nullptr);
        drawn = static_cast<int64_t>(base);
      });
      EXPECT_EQ(engine.used(), 2u) << bound;
      EXPECT_EQ(drawn, slot % bound) << bound;
      // The one random value at a time of Skew::DrawFrom has the same limit.
      int64_t value = -1;
      EXPECT_FALSE(row.DrawFrom(turned_down, &value)) << bound;
      EXPECT_TRUE(row.DrawFrom(taken, &value)) << bound;
      EXPECT_EQ(value, slot % bound) << bound;
    }
  }

  // A short row's batch: the high half of x * length^batch, read as its digits in
  // base length, most significant first.
  for (const int64_t length : {15, 4095}) {
    const CorpusRow row = *CorpusRow::Make(length, 1);
    ASSERT_TRUE(row.DrawsFromTable());
    size_t batch = 0;
    Wide power = 1;
    while (batch < 8 && power * static_cast<uint64_t>(length) < two64) {
      power *= static_cast<uint64_t>(length);
      ++batch;
    }
    const auto limit = static_cast<uint64_t>(two64 % power);
    ASSERT_GT(limit, 0u);
    const uint64_t taken = WordWithLowHalf(static_cast<uint64_t>(power), limit);
    std::vector<uint64_t> expected(batch);
    Wide number = (static_cast<Wide>(taken) * power) >> 64;
    for (size_t i = batch; i-- > 0; number /= static_cast<uint64_t>(length)) {
      expected[i] = static_cast<uint64_t>(number % static_cast<uint64_t>(length));
    }
    SequenceEngine engine({WordWithLowHalf(static_cast<uint64_t>(power), limit - 1), taken});
    PendingSlots pending;
    std::vector<uint64_t> slots(batch);
    row.DrawTableSlots(&engine, &pending, slots.data(), batch, [](uint64_t* into, uint64_t slot) {
      *into = slot;
      return into + 1;
    });
    EXPECT_EQ(engine.used(), 2u) << length;
    EXPECT_EQ(slots, expected) << length;
  }
}

// A draw that always looks turns words down by the same limit, from the one product
// r * repeats that also gives the repetition: the word at the limit is taken, its
// slot's run or base value given, with no second word asked for; one just below it
// costs a word more. The row's runs end past its first repetition, so that its
// draws always look.
TEST(CorpusRowTest, ADrawThatAlwaysLooksTakesTheWordAtTheLimit) {
  const Wide two64 = static_cast<Wide>(1) << 64;
  const int64_t bound = 999999999;
  const int64_t repeats = 7;
  const int64_t run_last = 4000000000;
  CorpusRow row = *CorpusRow::Make(bound, repeats);
  row.Overwrite(0, run_last, -1);
  ASSERT_TRUE(row.MakeValueBuffers());
  ASSERT_TRUE(row.LooksAlways());
  const auto length = static_cast<uint64_t>(bound * repeats);
  const auto limit = static_cast<uint64_t>(two64 % length);
  ASSERT_GT(limit, 0u);
  const uint64_t taken = WordWithLowHalf(length, limit);
  const int64_t slot = LongRowSlot(taken, bound, repeats);
  const std::vector<uint64_t> cases[] = {{taken}, {WordWithLowHalf(length, limit - 1), taken}};
  for (const std::vector<uint64_t>& words : cases) {
    SequenceEngine engine(words);
    int64_t drawn = 0;
    row.DrawLong(&engine, 1, [&](size_t, const CorpusRow::Run* run, uint64_t base) {
      drawn = run != nullptr ? run->value : static_cast<int64_t>(base);
    });
    EXPECT_EQ(engine.used(), words.size());
    EXPECT_EQ(drawn, slot <= run_last ? -1 : slot % bound) << "slot " << slot;
  }
}

// One random value at a time, as the distribution object draws: the slot the
// reduction names, or a refusal exactly where the reduction draws again.
TEST(CorpusRowTest, DrawFromNamesTheSlotOrRefuses) {
  const CorpusRow row = *CorpusRow::Make(3, 1);  // 2^64 mod 3 = 1: only 0 is turned down
  int64_t value = -1;
  EXPECT_FALSE(row.DrawFrom(0, &value));
  EXPECT_TRUE(row.DrawFrom(1, &value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(row.DrawFrom(UINT64_MAX, &value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(row.DrawFrom(uint64_t{1} << 63, &value));
  EXPECT_EQ(value, 1);
}

// At L = 6x10^18, a draw reduced modulo L would land in the first 2^64 - 3L slots
// with probability 4/2^64 each rather than 1/L: 9.7 % of the draws instead of 7.4 %.
TEST(CorpusRowTest, DrawsAreUniformOverAHugeRow) {
  // One repetition, so that each value names its slot.
  CorpusRow row = *CorpusRow::Make(6000000000000000000, 1);
  ASSERT_TRUE(row.MakeValueBuffers());
  Engine engine(22111100);
  PendingSlots pending;
  std::vector<int64_t> values(100000);
  row.DrawValues(&engine, &pending, values.data(), values.size());
  constexpr int64_t kFavoured = 446744073709551616;  // 2^64 - 3L
  // The draws are those of the reduction with its rejection step, which at this
  // length turns down one product in forty.
  ReferenceDraws reference(22111100, 6000000000000000000, 1);
  double below = 0;
  for (const int64_t slot : values) {
    ASSERT_EQ(slot, static_cast<int64_t>(reference.Next()));
    if (slot < kFavoured) ++below;
  }
  // Expected 7446 with a standard deviation of 83; the biased reduction gives 9687.
  const double draws = 100000;
  const double favoured = draws * static_cast<double>(kFavoured) / 6e18;
  EXPECT_LT(ChiSquare({below, draws - below}, {favoured, draws - favoured}), ChiSquareLimit(1))
      << below;
}

// A k of 2^63 or more cannot be held, and is more than any row's slots: at the
// longest row, a share of 1 (double(L) x 1 = 2^63) and an infinite one run past the
// end, while one just below them fits.
TEST(ApplySkewBlockTest, SharesBeyondSixtyFourBitsOverrun) {
  for (const double percent : {1.0, std::numeric_limits<double>::infinity(), 1e300}) {
    CorpusRow row = *CorpusRow::Make(INT64_MAX, 1);
    int64_t lastSkewIndex = 0;
    EXPECT_EQ(skewgen::ApplySkewBlock(&row, &lastSkewIndex, 5, percent),
              skewgen::SkewBlock::kOverrange)
        << percent;
    EXPECT_EQ(row.Slots(5), 1) << percent;  // its base slot alone
  }
  CorpusRow row = *CorpusRow::Make(INT64_MAX, 1);
  int64_t lastSkewIndex = 0;
  EXPECT_EQ(skewgen::ApplySkewBlock(&row, &lastSkewIndex, -5, 0.5), skewgen::SkewBlock::kApplied);
  EXPECT_EQ(row.Slots(-5), int64_t{1} << 62 | 1);  // k = 2^62, slots 0 .. 2^62
  EXPECT_EQ(lastSkewIndex, int64_t{1} << 62);
}

TEST(SkewApplicationOrderTest, AscendingShareWithoutZero) {
  const std::vector<int64_t> order =
      skewgen::SkewApplicationOrder({{-9, 0.1}, {8, 0.05}, {7, 0.03}, {9, 0.05}, {4, 0.0}});
  ASSERT_EQ(order.size(), 4u);
  // Keys of equal share in ascending order, whatever order the map holds them in.
  EXPECT_EQ(order, (std::vector<int64_t>{7, 8, 9, -9}));
  // A NaN share collects nothing, but as the share before 0 it lets 0 collect its keys.
  EXPECT_EQ(skewgen::SkewApplicationOrder({{5, NAN}, {4, 0.0}, {6, 0.5}}),
            (std::vector<int64_t>{4, 6}));
}

// The order of a map's entries, as a comparison sort has it, against the one the
// entries come in: shares of every kind (NaN, both zeros, negatives, infinities,
// many equal ones), keys of every sign, and maps large enough for several passes.
TEST(SkewApplicationOrderTest, EntriesInTheOrderOfAComparisonSort) {
  std::mt19937_64 random(3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double shares[] = {nan,  -nan,   0.0,  -0.0, 0.5,    -0.25,   inf,
                           -inf, 1e-300, 0.05, 0.05, 5e-324, -5e-324, 0.3};
  for (const size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{100}, size_t{5000}}) {
    skewgen::SkewMap map;
    while (map.size() < size) {
      const uint64_t bits = random();
      const int64_t key =
          bits % 3 == 0 ? static_cast<int64_t>(bits) : static_cast<int64_t>(bits % 2000) - 1000;
      const double share = bits % 5 == 0 ? static_cast<double>(random() % 1000) / 997.0
                                         : shares[random() % std::size(shares)];
      map.emplace(key, share);
    }
    map.emplace(INT64_MIN, 0.05);
    map.emplace(INT64_MAX, 0.05);
    // The rule, the plain way: NaN first, then ascending share, then ascending key;
    // a share that differs from the one before collects its keys.
    std::vector<std::pair<double, int64_t>> sorted;
    for (const auto& [key, share] : map) sorted.emplace_back(share, key);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      if (std::isnan(a.first) || std::isnan(b.first)) {
        return std::isnan(a.first) && (!std::isnan(b.first) || a.second < b.second);
      }
      return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<int64_t> expected;
    double previous = 0.0;
    for (size_t i = 0; i < sorted.size(); ++i) {
      const double p = sorted[i].first;
      if (!std::isnan(p) && p != previous) expected.push_back(sorted[i].second);
      if (i + 1 == sorted.size() || !(sorted[i + 1].first == p)) previous = p;
    }
    std::vector<int64_t> keys;
    for (const auto& [key, share] : map) keys.push_back(key);
    std::sort(keys.begin(), keys.end());

    const std::vector<skewgen::SkewEntry> entries = skewgen::SkewApplicationEntries(map);
    ASSERT_EQ(entries.size(), expected.size()) << size;
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(entries[i].value, expected[i]) << i << " of " << size;
      ASSERT_EQ(std::bit_cast<uint64_t>(entries[i].percent),
                std::bit_cast<uint64_t>(map.at(entries[i].value)));
      ASSERT_EQ(keys[entries[i].rank], entries[i].value);
    }
    EXPECT_EQ(skewgen::SkewApplicationOrder(map), expected);
  }
}

}  // namespace
