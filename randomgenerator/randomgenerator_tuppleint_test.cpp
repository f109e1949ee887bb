#include "randomgenerator/randomgenerator_tuppleint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "encode.h"

namespace {

// A generator with its corpus built but no skew applied yet.
BufferHandlerIntSkew Filled(int64_t valmax, int64_t precision) {
  BufferHandlerIntSkew generator;
  generator.lastInt = valmax;
  EXPECT_FALSE(generator.initHandlerTuppleInt(precision));
  return generator;
}

std::vector<std::string> RowTexts(const BufferHandler& handler) {
  std::vector<std::string> texts;
  const CorpusRow& row = handler.corpusValue.at(0);
  for (int64_t i = 0; i < row.length; ++i) texts.push_back(std::to_string(row.Value(i)));
  return texts;
}

std::map<std::string, int> SlotCounts(const BufferHandler& handler) {
  std::map<std::string, int> counts;
  for (const std::string& text : RowTexts(handler)) ++counts[text];
  return counts;
}

TEST(InitHandlerTuppleIntTest, RepeatsTheBaseSequence) {
  const BufferHandlerIntSkew generator = Filled(3, 4);
  EXPECT_EQ(generator.decimalCount, 4u);
  EXPECT_EQ(RowTexts(generator),
            (std::vector<std::string>{"0", "1", "2", "0", "1", "2", "0", "1", "2", "0", "1", "2"}));
  // A bound of 11 has texts of two widths and a length that is no power of two.
  const BufferHandlerIntSkew eleven = Filled(11, 13);
  const std::vector<std::string> texts = RowTexts(eleven);
  ASSERT_EQ(texts.size(), 143u);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], std::to_string(i % 11)) << i;
}

TEST(InitHandlerTuppleIntTest, Refusals) {
  BufferHandlerIntSkew generator = Filled(3, 4);
  EXPECT_EQ(generator.initHandlerTuppleInt(4).message, kNotSetProperly);
  EXPECT_EQ(generator.corpusValue.at(0).length, 12);

  for (const int64_t decimalcount : {0, -1}) {
    BufferHandlerIntSkew empty;
    empty.lastInt = 3;
    EXPECT_EQ(empty.initHandlerTuppleInt(decimalcount).message, kNotSetProperly);
    EXPECT_TRUE(empty.corpusValue.empty());
  }
  BufferHandlerIntSkew negative;
  negative.lastInt = -1;
  EXPECT_EQ(negative.initHandlerTuppleInt(3).message, kNotSetProperly);

  // A row counts its slots in 64 signed bits.
  BufferHandlerIntSkew huge;
  huge.lastInt = 922337203685477581;
  EXPECT_EQ(huge.initHandlerTuppleInt(10).message, kCorpusTooLarge);
  EXPECT_TRUE(huge.corpusValue.empty());
  BufferHandlerIntSkew largest;
  largest.lastInt = 922337203685477580;
  EXPECT_FALSE(largest.initHandlerTuppleInt(10));
  EXPECT_EQ(largest.corpusValue.at(0).length, 9223372036854775800);
  EXPECT_EQ(largest.corpusValue[0].Value(9223372036854775799), 922337203685477579);
}

TEST(AddMultiIntSkewMapTest, DefaultSkew) {
  BufferHandlerIntSkew generator = Filled(20, 20);
  EXPECT_FALSE(generator.addMultiIntSkewMap(encode(22111100, 20, 20)));
  // 10 writes slots 0..22, 15 writes 22..49.
  EXPECT_EQ(generator.lastSkewIndex, 49);
  const std::vector<std::string> texts = RowTexts(generator);
  EXPECT_EQ(texts[21], "10");
  EXPECT_EQ(texts[22], "15");
  EXPECT_EQ(texts[49], "15");
  EXPECT_EQ(texts[50], "10");

  std::map<std::string, int> counts = SlotCounts(generator);
  EXPECT_EQ(counts["10"], 40);
  EXPECT_EQ(counts["15"], 46);
  for (const char* v : {"0", "5", "9"}) EXPECT_EQ(counts[v], 17) << v;
  for (const char* v : {"11", "14", "16", "19"}) EXPECT_EQ(counts[v], 18) << v;
  EXPECT_EQ(generator.corpusSkew->size(), 2u);
}

TEST(AddMultiIntSkewMapTest, SmallBound) {
  BufferHandlerIntSkew generator = Filled(5, 20);
  EXPECT_FALSE(generator.addMultiIntSkewMap(encode(22111100, 5, 20)));
  const std::map<std::string, int> counts = SlotCounts(generator);
  EXPECT_EQ(counts,
            (std::map<std::string, int>{{"0", 38}, {"1", 15}, {"2", 15}, {"3", 16}, {"4", 16}}));
}

TEST(AddMultiIntSkewMapTest, OverrangeLeavesTheRow) {
  BufferHandlerIntSkew generator = Filled(1, 10);
  EXPECT_EQ(generator.addMultiIntSkewMap({{0, 1.11}}).message, kOverrange);
  EXPECT_EQ(SlotCounts(generator), (std::map<std::string, int>{{"0", 10}}));
  EXPECT_EQ(generator.lastSkewIndex, 0);
  EXPECT_FALSE(generator.corpusSkew->contains(0));
}

TEST(AddMultiIntSkewMapTest, AppliesInOrderOfShareAndSkipsZeroAndNaN) {
  BufferHandlerIntSkew generator = Filled(10, 10);  // L = 100
  // Ascending share: 7 (k=3) first at 0..3, then 8 and 9 (k=5 each, either order), then -9.
  const SkewMap skewmap = {{-9, 0.1}, {8, 0.05}, {7, 0.03}, {9, 0.05}, {4, 0.0}};
  EXPECT_FALSE(generator.addMultiIntSkewMap(skewmap));
  const std::vector<std::string> texts = RowTexts(generator);
  EXPECT_EQ(texts[0], "7");
  EXPECT_EQ(texts[2], "7");
  EXPECT_TRUE((texts[3] == "8" && texts[8] == "9") || (texts[3] == "9" && texts[8] == "8"));
  EXPECT_EQ(texts[13], "-9");
  EXPECT_EQ(texts[23], "-9");
  EXPECT_EQ(texts[24], "4");
  EXPECT_EQ(generator.lastSkewIndex, 23);
  EXPECT_EQ(generator.corpusSkew->size(), 4u);
  EXPECT_FALSE(generator.corpusSkew->contains(4));

  // NaN equals no share, so its key collects nothing.
  BufferHandlerIntSkew with_nan = Filled(10, 10);
  EXPECT_FALSE(with_nan.addMultiIntSkewMap({{5, NAN}, {6, 0.02}}));
  EXPECT_EQ(*with_nan.corpusSkew, (SkewMap{{6, 0.02}}));
}

TEST(AddMultiIntSkewTest, BlocksAndTheirLimits) {
  BufferHandlerIntSkew generator = Filled(10, 1);   // L = 10
  EXPECT_FALSE(generator.addMultiIntSkew(3, 0.0));  // k = 0 still writes slot 0
  EXPECT_EQ(generator.lastSkewIndex, 0);
  EXPECT_EQ(generator.addMultiIntSkew(3, 0.2).message, kValueAlreadySet);
  EXPECT_EQ(generator.lastSkewIndex, 0);

  EXPECT_FALSE(generator.addMultiIntSkew(4, -0.5));  // negative k also writes one slot
  EXPECT_EQ(generator.lastSkewIndex, 0);
  EXPECT_FALSE(generator.addMultiIntSkew(5, 0.6));  // slots 0..6
  EXPECT_EQ(generator.lastSkewIndex, 6);
  EXPECT_EQ(generator.addMultiIntSkew(6, 0.5).message, kOverrange);  // 6 + 5 > 10
  // Ending exactly one past the row's end passes, and is cut at the last slot.
  EXPECT_FALSE(generator.addMultiIntSkew(-1, 0.4));
  EXPECT_EQ(generator.lastSkewIndex, 9);
  EXPECT_EQ(RowTexts(generator),
            (std::vector<std::string>{"5", "5", "5", "5", "5", "5", "-1", "-1", "-1", "-1"}));
}

TEST(AddMultiIntSkewTest, ManyValuesOutsideTheBound) {
  BufferHandlerIntSkew generator = Filled(2, 50);  // L = 100
  for (int64_t value = 100; value < 150; ++value) {
    EXPECT_FALSE(generator.addMultiIntSkew(value, 0.01)) << value;  // k = 1
  }
  const std::vector<std::string> texts = RowTexts(generator);
  for (int64_t value = 100; value < 149; ++value) {
    EXPECT_EQ(texts[static_cast<size_t>(value - 100)], std::to_string(value));
  }
  EXPECT_EQ(texts[49], "149");
  EXPECT_EQ(texts[50], "149");
  EXPECT_EQ(texts[51], "1");
}

TEST(AddMultiIntSkewTest, NeedsACorpus) {
  BufferHandlerIntSkew generator;
  EXPECT_EQ(generator.addMultiIntSkew(1, 0.1).message, kSkewNotSetProperly);
  EXPECT_EQ(generator.addMultiIntSkewMap({{1, 0.1}}).message, kSkewNotSetProperly);
}

TEST(GetChunkTuppleIntTest, DrawsFromTheRow) {
  BufferHandlerIntSkew generator = Constructor(5, 20, {{-9, 0.5}}).first;
  std::vector<const ValueText*> chunk;
  EXPECT_FALSE(generator.GetChunkTuppleInt(3, &chunk));
  EXPECT_EQ(chunk.size(), 3u);
  EXPECT_EQ(generator.callCount, 3u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(generator.GetChunkTuppleInt(7, &chunk));
    for (const ValueText* value : chunk) {
      const std::string_view text = value->view();
      EXPECT_TRUE(text == "-9" || (text.size() == 1 && text[0] >= '0' && text[0] <= '4')) << text;
    }
  }
  EXPECT_EQ(generator.callCount, 703u);
  EXPECT_FALSE(generator.GetChunkTuppleInt(0, &chunk));
  EXPECT_TRUE(chunk.empty());
  EXPECT_EQ(generator.callCount, 703u);
}

TEST(GetChunkTuppleIntTest, Refusals) {
  const ValueText seven = MakeValueText(7);
  std::vector<const ValueText*> chunk = {&seven};
  BufferHandlerIntSkew no_source = Filled(5, 2);
  EXPECT_EQ(no_source.GetChunkTuppleInt(2, &chunk).message, kNotSetProperly);
  EXPECT_TRUE(chunk.empty());

  // With precision 0 the constructor still returns, without a corpus.
  BufferHandlerIntSkew no_corpus = Constructor(5, 0, {}).first;
  EXPECT_TRUE(no_corpus.corpusValue.empty());
  EXPECT_EQ(no_corpus.GetChunkTuppleInt(2, &chunk).message, kNotSetProperly);
  EXPECT_EQ(no_corpus.callCount, 0u);
}

TEST(ConstructorTest, OverrangeSkewIsSwallowed) {
  BufferHandlerIntSkew generator = Constructor(1, 10, encode(22111100, 1, 10)).first;
  std::vector<const ValueText*> chunk;
  EXPECT_FALSE(generator.GetChunkTuppleInt(20, &chunk));
  for (const ValueText* value : chunk) EXPECT_EQ(value->view(), "0");
}

TEST(CorpusLengthTest, FitsSixtyFourSignedBits) {
  EXPECT_EQ(CorpusLength(20, 20), 400);
  EXPECT_EQ(CorpusLength(0, 20), 0);
  EXPECT_EQ(CorpusLength(461168601842738790, 20), 9223372036854775800);
  EXPECT_EQ(CorpusLength(461168601842738791, 20), std::nullopt);
  EXPECT_EQ(CorpusLength(9223372036854775807, 299), std::nullopt);
  EXPECT_EQ(CorpusLength(-1, 20), std::nullopt);
}

__extension__ using Wide = unsigned __int128;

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
};

struct Skew {
  int64_t value;
  double percent;
};

struct RowCase {
  int64_t bound;
  int64_t repeats;
  std::vector<Skew> skews;  // applied one by one, in this order
};

const RowCase kRowCases[] = {
    {20, 20, {{10, 1.11 / 20}, {15, 1.33 / 20}}},  // the default skew
    {5, 20, {{0, 0.222}}},
    {1, 10, {{0, 1.11}}},  // refused: overrange
    {10, 1, {{3, 0.0}, {3, 0.2}, {4, -0.5}, {5, 0.6}, {6, 0.5}, {-1, 0.4}}},
    {10, 10, {{7, 0.03}, {8, 0.05}, {9, 0.05}, {-9, 0.1}}},
    {7, 3, {{2, 0.0}, {-3, 0.0}, {4, 0.1}}},           // k = 0 blocks in a row
    {3, 4, {{1, 1.0}}},                                // ends one past the row
    {1000, 13, {{-7, 0.001}, {999, 0.01}, {5, 0.2}}},  // longer than a table
    {1, 1, {{0, 0.0}, {1, 0.0}}},
    {100, 100, {{42, 0.0}, {43, 0.00005}, {44, 0.99}}},
    {6000, 17, {{-5, 0.01}, {5999, 0.02}, {17, 0.3}}},  // 102 000 slots: worked out
    {kShortRowSlots, 1, {{7, 0.5}}},                    // the longest row drawn from a table
    {kShortRowSlots + 1, 1, {{7, 0.5}}},                // the shortest that works slots out
    {2048, 2, {{-3, 0.25}}},                            // a table with bases past the kept texts
};

BufferHandlerIntSkew Applied(const RowCase& c, PlainRow* plain) {
  BufferHandlerIntSkew generator = Filled(c.bound, c.repeats);
  for (const Skew& skew : c.skews) {
    static_cast<void>(generator.addMultiIntSkew(skew.value, skew.percent));
    plain->Apply(skew.value, skew.percent);
  }
  return generator;
}

TEST(CorpusRowTest, ComputedRowMatchesThePlainRow) {
  for (const RowCase& c : kRowCases) {
    PlainRow plain(c.bound, c.repeats);
    const BufferHandlerIntSkew generator = Applied(c, &plain);
    EXPECT_EQ(generator.lastSkewIndex, plain.lastSkewIndex) << c.bound << "x" << c.repeats;
    const CorpusRow& row = generator.corpusValue.at(0);
    ASSERT_EQ(row.length, static_cast<int64_t>(plain.slots.size()));
    for (int64_t p = 0; p < row.length; ++p) {
      ASSERT_EQ(row.Value(p), plain.slots[static_cast<size_t>(p)])
          << "slot " << p << " of " << c.bound << "x" << c.repeats;
    }
  }
}

// Draws slots the way the generator is specified to: a slot is the high half of a
// random value times the length, and a value whose low half falls below 2^64 mod
// length is drawn again. A short row takes its slots in batches of n: one such draw
// from 0 .. length^n - 1, read as n digits in base length, most significant first,
// with n as large as 8 and length^n < 2^64 allow, or what is left of the chunk.
class ReferenceDraws {
 public:
  ReferenceDraws(int64_t seed, uint64_t length) : source_(seed), length_(length) {
    if (length <= static_cast<uint64_t>(kShortRowSlots)) {
      Wide power = length_;
      while (batch_ < 8 && power * length_ < (static_cast<Wide>(1) << 64)) {
        power *= length_;
        ++batch_;
      }
    }
  }

  std::vector<size_t> Chunk(size_t width) {
    std::vector<size_t> slots;
    while (slots.size() < width) {
      const int n = static_cast<int>(std::min<size_t>(batch_, width - slots.size()));
      Wide power = 1;
      for (int i = 0; i < n; ++i) power *= length_;
      const Wide reject_below = (static_cast<Wide>(1) << 64) % power;
      Wide product = 0;
      do {
        product = static_cast<Wide>(source_.Next()) * power;
      } while (static_cast<uint64_t>(product) < reject_below);
      std::vector<size_t> digits;
      for (Wide number = product >> 64; static_cast<int>(digits.size()) < n; number /= length_) {
        digits.insert(digits.begin(), static_cast<size_t>(number % length_));
      }
      slots.insert(slots.end(), digits.begin(), digits.end());
    }
    return slots;
  }

 private:
  RandomSource source_;
  Wide length_;
  int batch_ = 1;
};

// Each draw, worked out here with plain 128-bit arithmetic from the same source,
// names a slot of the plain row; the generator must give that slot's text.
TEST(CorpusRowTest, DrawsTheSlotTheReductionNames) {
  for (const RowCase& c : kRowCases) {
    PlainRow plain(c.bound, c.repeats);
    BufferHandlerIntSkew generator = Applied(c, &plain);
    generator.source.emplace(12345);
    ReferenceDraws reference(12345, plain.slots.size());

    // Chunks of the widths a run uses, then one long one.
    std::vector<const ValueText*> chunk;
    for (const int64_t width : {10, 10, 3, 1, 7, 5000}) {
      ASSERT_FALSE(generator.GetChunkTuppleInt(width, &chunk));
      const std::vector<size_t> slots = reference.Chunk(chunk.size());
      for (size_t i = 0; i < chunk.size(); ++i) {
        ASSERT_EQ(chunk[i]->view(), std::to_string(plain.slots[slots[i]]))
            << c.bound << "x" << c.repeats << ", chunk of " << width << ", value " << i;
      }
    }
  }
}

// At L = 6x10^18, a draw reduced modulo L would land in the first 2^64 - 3L slots
// with probability 4/2^64 each rather than 1/L: 9.7 % of the draws instead of 7.4 %.
TEST(CorpusRowTest, DrawsAreUniformOverAHugeRow) {
  // One repetition, so that each value names its slot.
  BufferHandlerIntSkew generator = Filled(6000000000000000000, 1);
  generator.source.emplace(22111100);
  std::vector<const ValueText*> chunk;
  ASSERT_FALSE(generator.GetChunkTuppleInt(100000, &chunk));
  constexpr int64_t kFavoured = 446744073709551616;  // 2^64 - 3L
  // The draws are those of the reduction with its rejection step, which at this
  // length turns down one product in forty.
  const std::vector<size_t> slots = ReferenceDraws(22111100, 6000000000000000000).Chunk(100000);
  int below = 0;
  for (size_t i = 0; i < chunk.size(); ++i) {
    const int64_t slot = std::stoll(std::string(chunk[i]->view()));
    ASSERT_EQ(slot, static_cast<int64_t>(slots[i]));
    if (slot < kFavoured) ++below;
  }
  // Expected 7446 with a standard deviation of 83; the biased reduction gives 9687.
  EXPECT_NEAR(below, 7446, 700);
}

TEST(ConstructorTest, RunsStartedTogetherDrawApart) {
  // The same clock seed mixed with different values gives different streams.
  RandomSource plain(1000);
  RandomSource zero(1000);
  RandomSource a(1000);
  RandomSource b(1000);
  zero.Mix(0);
  a.Mix(41);
  b.Mix(42);
  const uint64_t first_draws[] = {plain.Next(), zero.Next(), a.Next(), b.Next()};
  EXPECT_EQ(std::set<uint64_t>(std::begin(first_draws), std::end(first_draws)).size(), 4u);

  // Two generators made within the same instant still draw apart.
  BufferHandlerIntSkew first = Constructor(int64_t{1} << 40, 10, {}).first;
  BufferHandlerIntSkew second = Constructor(int64_t{1} << 40, 10, {}).first;
  std::vector<const ValueText*> one;
  std::vector<const ValueText*> two;
  ASSERT_FALSE(first.GetChunkTuppleInt(4, &one));
  ASSERT_FALSE(second.GetChunkTuppleInt(4, &two));
  std::vector<std::string_view> one_texts;
  std::vector<std::string_view> two_texts;
  for (size_t i = 0; i < 4; ++i) {
    one_texts.push_back(one[i]->view());
    two_texts.push_back(two[i]->view());
  }
  EXPECT_NE(one_texts, two_texts);
}

}  // namespace
