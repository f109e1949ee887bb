#include "randomgenerator/randomgenerator_tuppleint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <utility>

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
  const skewgen::CorpusRow& row = handler.corpusValue.at(0);
  for (int64_t i = 0; i < row.length(); ++i) texts.push_back(std::to_string(row.Value(i)));
  return texts;
}

// The texts of a chunk, each of which the chunk keeps with ".0," after it.
std::vector<std::string_view> Texts(const ValueTextList& chunk) {
  std::vector<std::string_view> texts;
  std::string_view rest = chunk.bytes();
  for (size_t end = rest.find(".0,"); end != std::string_view::npos; end = rest.find(".0,")) {
    texts.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 3);
  }
  EXPECT_EQ(rest, "");
  EXPECT_EQ(texts.size(), chunk.size());
  return texts;
}

std::map<std::string, int> SlotCounts(const BufferHandler& handler) {
  std::map<std::string, int> counts;
  for (const std::string& text : RowTexts(handler)) ++counts[text];
  return counts;
}

// The records' refusals are fixed texts, byte for byte; none is the library's Error,
// and an Error is success exactly when its message is empty.
TEST(GeneratorErrorTest, FixedTexts) {
  const std::pair<std::string_view, std::string_view> texts[] = {
      {kNotSetProperly, "BufferHandlerInt not set properly"},
      {kSkewNotSetProperly, "BufferHandlerIntSkew not set properly"},
      {kValueAlreadySet, "value already set"},
      {kOverrange, "overrange of the skew index"},
      {kCorpusTooLarge, "corpus of precision x bound slots is larger than 9223372036854775807"},
  };
  for (const auto& [constant, text] : texts) {
    EXPECT_EQ(constant, text);
    EXPECT_TRUE(Error{constant}) << text;
  }
  EXPECT_FALSE(Error{});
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
  EXPECT_EQ(generator.corpusValue.at(0).length(), 12);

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
  EXPECT_EQ(largest.corpusValue.at(0).length(), 9223372036854775800);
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
  ValueTextList chunk;
  EXPECT_FALSE(generator.GetChunkTuppleInt(3, &chunk));
  EXPECT_EQ(Texts(chunk).size(), 3u);
  EXPECT_EQ(generator.callCount, 3u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(generator.GetChunkTuppleInt(7, &chunk));
    for (const std::string_view text : Texts(chunk)) {
      EXPECT_TRUE(text == "-9" || (text.size() == 1 && text[0] >= '0' && text[0] <= '4')) << text;
    }
  }
  EXPECT_EQ(generator.callCount, 703u);
  EXPECT_FALSE(generator.GetChunkTuppleInt(0, &chunk));
  EXPECT_EQ(chunk.bytes(), "");
  EXPECT_EQ(generator.callCount, 703u);
}

TEST(GetChunkTuppleIntTest, Refusals) {
  ValueTextList chunk;
  ASSERT_TRUE(chunk.Reserve(1));
  chunk.Append(MakeValueText(7));
  BufferHandlerIntSkew no_source = Filled(5, 2);
  EXPECT_EQ(no_source.GetChunkTuppleInt(2, &chunk).message, kNotSetProperly);
  EXPECT_EQ(chunk.bytes(), "");

  // With precision 0 the constructor still returns, without a corpus.
  BufferHandlerIntSkew no_corpus = Constructor(5, 0, {}).first;
  EXPECT_TRUE(no_corpus.corpusValue.empty());
  EXPECT_EQ(no_corpus.GetChunkTuppleInt(2, &chunk).message, kNotSetProperly);
  EXPECT_EQ(no_corpus.callCount, 0u);

  // A chunk larger than memory can hold, or than 64 bits can count the bytes of, is
  // refused, not thrown, on a short row and on a long one, and draws nothing.
  for (const int64_t bound : {20, 1000000}) {
    for (const int64_t width : {INT64_MAX, INT64_MAX / 23}) {
      BufferHandlerIntSkew generator = Constructor(bound, 20, {}).first;
      EXPECT_EQ(generator.MakeChunkBuffers(width, &chunk).message, kNotSetProperly);
      EXPECT_EQ(generator.GetChunkTuppleInt(width, &chunk).message, kNotSetProperly);
      EXPECT_EQ(chunk.bytes(), "");
      EXPECT_EQ(chunk.capacity(), 0u);
      EXPECT_EQ(generator.callCount, 0u);
    }
  }
  EXPECT_EQ(BufferHandlerInt::ChunkBytes(INT64_MAX), std::nullopt);
  EXPECT_EQ(BufferHandlerInt::ChunkBytes(3), 70u);
}

TEST(ConstructorTest, OverrangeSkewIsSwallowed) {
  BufferHandlerIntSkew generator = Constructor(1, 10, encode(22111100, 1, 10)).first;
  ValueTextList chunk;
  EXPECT_FALSE(generator.GetChunkTuppleInt(20, &chunk));
  for (const std::string_view text : Texts(chunk)) EXPECT_EQ(text, "0");
}

TEST(ConstructorTest, RunsStartedTogetherDrawApart) {
  // Two generators made within the same instant still draw apart.
  BufferHandlerIntSkew first = Constructor(int64_t{1} << 40, 10, {}).first;
  BufferHandlerIntSkew second = Constructor(int64_t{1} << 40, 10, {}).first;
  ValueTextList one;
  ValueTextList two;
  ASSERT_FALSE(first.GetChunkTuppleInt(4, &one));
  ASSERT_FALSE(second.GetChunkTuppleInt(4, &two));
  EXPECT_NE(Texts(one), Texts(two));
}

// The chunks are drawn by the library's engine: with the same seed, their texts are
// those of a sampler's values, however the chunks cut the stream, on a short row
// whose texts fit narrow cells and on one whose do not, and on long rows. A chunk
// wider than the last goes the other way through GetChunkTuppleInt, which makes
// room first, and the stream carries on across it.
TEST(GetChunkTuppleIntTest, DrawsTheSamplersStream) {
  const struct {
    int64_t bound;
    SkewMap skewmap;
  } cases[] = {
      {20, encode(22111100, 20, 20)},
      {20, {{123456789012, 0.25}}},
      {3000, encode(22111100, 3000, 20)},
      {1000000000, encode(22111100, 1000000000, 20)},
  };
  for (const auto& [bound, skewmap] : cases) {
    BufferHandlerIntSkew generator = Constructor(bound, 20, skewmap).first;
    generator.source.emplace(77);
    std::optional<skewgen::Skew> skew = skewgen::MakeSkewFromMap(skewmap, bound, 20).skew;
    ASSERT_TRUE(skew);
    skewgen::Sampler sampler(*skew, 77);
    ValueTextList chunk;
    for (const int64_t width : {10, 3, 1, 7, 100, 5}) {
      ASSERT_FALSE(generator.GetChunkTuppleInt(width, &chunk));
      for (const std::string_view text : Texts(chunk)) {
        ASSERT_EQ(text, std::to_string(sampler.Next())) << bound << ", width " << width;
      }
    }
  }
}

// A skew applied after chunks were drawn changes the texts drawn: the texts made for
// the row before it, narrow cells that cannot hold the new value's, are not drawn
// from again.
TEST(GetChunkTuppleIntTest, DrawsTheRowAsItIsNow) {
  BufferHandlerIntSkew generator = Constructor(20, 20, {}).first;
  ValueTextList chunk;
  ASSERT_FALSE(generator.GetChunkTuppleInt(10, &chunk));
  ASSERT_FALSE(generator.addMultiIntSkew(123456789012, 0.5));
  generator.source.emplace(77);
  skewgen::Sampler sampler(*skewgen::MakeSkewFromMap({{123456789012, 0.5}}, 20, 20).skew, 77);
  for (int i = 0; i < 10; ++i) {
    ASSERT_FALSE(generator.GetChunkTuppleInt(10, &chunk));
    for (const std::string_view text : Texts(chunk))
      ASSERT_EQ(text, std::to_string(sampler.Next()));
  }
}

}  // namespace
