// Fuzzes the draw engine through the generator's records: skew blocks applied one at
// a time with addMultiIntSkew, both to the generator and to a row written out here
// slot by slot, with chunks drawn between them. Every slot, the skew index, the
// record of applied values, every refusal, the slot counts and every drawn text are
// checked against the written-out row.
//
// Input, read front to back (see byte_reader.h): a shape byte and the bound and
// repetitions it asks for, then operations until the input ends, each a kind byte
// and its fields: a skew call (value, percentage) or a chunk (seed on the first,
// width).
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/byte_reader.h"
#include "lib/skew/corpus_row.h"
#include "randomgenerator/randomgenerator_tuppleint.h"

namespace {

using skewgen::CorpusRow;
using skewgen::kShortRowSlots;

constexpr int kMaxOperations = 32;

[[noreturn]] void Fail(const char* what, int64_t got, int64_t want) {
  std::fprintf(stderr, "corpus_row_fuzzer: %s: got %" PRId64 ", want %" PRId64 "\n", what, got,
               want);
  __builtin_trap();
}

void Check(bool ok, const char* what, int64_t got = 0, int64_t want = 0) {
  if (!ok) Fail(what, got, want);
}

// How many slots hold each value: base values in a table, others in a map, which
// keeps the count of a long row cheap to build.
class SlotCounts {
 public:
  SlotCounts(int64_t bound, int64_t repeats) : base_(static_cast<size_t>(bound), repeats) {}

  int64_t operator[](int64_t value) const {
    if (IsBase(value)) return base_[static_cast<size_t>(value)];
    const auto found = others_.find(value);
    return found == others_.end() ? 0 : found->second;
  }

  void Add(int64_t value, int64_t delta) {
    if (IsBase(value)) {
      base_[static_cast<size_t>(value)] += delta;
    } else if ((others_[value] += delta) == 0) {
      others_.erase(value);
    }
  }

  // Calls visit(value, count) for every value some slot holds, in ascending order.
  template <class Visit>
  void ForEach(Visit visit) const {
    auto other = others_.begin();
    for (; other != others_.end() && other->first < 0; ++other) visit(other->first, other->second);
    for (size_t v = 0; v < base_.size(); ++v) {
      if (base_[v] > 0) visit(static_cast<int64_t>(v), base_[v]);
    }
    for (; other != others_.end(); ++other) visit(other->first, other->second);
  }

 private:
  bool IsBase(int64_t value) const {
    return value >= 0 && static_cast<uint64_t>(value) < base_.size();
  }

  std::vector<int64_t> base_;
  std::map<int64_t, int64_t> others_;
};

// The row written out slot by slot: the base fill, then each block written over it
// as addMultiIntSkew describes it.
struct PlainRow {
  std::vector<int64_t> slots;
  SlotCounts counts;
  int64_t lastSkewIndex = 0;
  SkewMap applied;

  PlainRow(int64_t bound, int64_t repeats) : counts(bound, repeats) {
    for (int64_t i = 0; i < repeats; ++i) {
      for (int64_t j = 0; j < bound; ++j) slots.push_back(j);
    }
  }

  int64_t length() const { return static_cast<int64_t>(slots.size()); }

  // Returns the refusal addMultiIntSkew(value, percent) is to give; where there is
  // none, writes the block and sets *first and *last to its slots.
  std::string_view Apply(int64_t value, double percent, int64_t* first, int64_t* last) {
    if (applied.contains(value)) return kValueAlreadySet;
    const int64_t s = lastSkewIndex;
    // k as a whole double; the row is short enough for length - s to be exact. Any
    // k beyond the row's end is refused and any k of 0 or less writes one slot, so
    // how NaN and the infinities turn into an integer changes nothing, as long as
    // NaN does not count as beyond the end.
    const double k = std::round(static_cast<double>(length()) * percent);
    if (k > static_cast<double>(length() - s)) return kOverrange;
    *first = s;
    *last = k > 0 ? std::min(s + static_cast<int64_t>(k), length() - 1) : s;
    for (int64_t p = *first; p <= *last; ++p) {
      int64_t& slot = slots[static_cast<size_t>(p)];
      counts.Add(slot, -1);
      slot = value;
      counts.Add(value, 1);
    }
    lastSkewIndex = *last;
    applied[value] = percent;
    return {};
  }
};

struct Shape {
  int64_t bound = 1;
  int64_t repeats = 1;
};

Shape DecodeShape(ByteReader* input) {
  switch (input->Byte() % 4) {
    case 0:  // short rows of few values, repeated often
      return {1 + input->Byte() % 64, 1 + input->Byte() % 16};
    case 1:  // one repetition of about the longest table row, either side of it
      return {kShortRowSlots - 6 + input->Byte() % 11, 1};
    case 2: {  // longer rows, with base values past the texts a row keeps
      const int64_t bound = 1 + input->U16() % 3000;
      return {bound, 1 + input->Byte() % 4};
    }
    default: {  // lengths about the longest table row, made of repetitions
      const int64_t bound = 1 + input->Byte() % 16;
      return {bound, std::max<int64_t>(1, (kShortRowSlots - 8 + input->Byte() % 17) / bound)};
    }
  }
}

int64_t DecodeValue(ByteReader* input, int64_t bound, const std::vector<int64_t>& tried) {
  switch (input->Byte() % 8) {
    case 0:
      return input->U16() % bound;
    case 1:  // the bound and just past it
      return bound + input->Byte() % 3;
    case 2:
      return -1 - input->Byte() % 10;
    case 3:  // one given before, applied or not
      return tried.empty() ? 0 : tried[input->Byte() % tried.size()];
    case 4:
      return input->I64();
    case 5:
      return input->Byte() % 2 == 0 ? std::numeric_limits<int64_t>::min()
                                    : std::numeric_limits<int64_t>::max();
    case 6:
      return bound - 1;
    default:
      return input->U32();
  }
}

// `s` is where the next block starts: some percentages are measured from it.
double DecodePercent(ByteReader* input, int64_t length, int64_t s) {
  const auto l = static_cast<double>(length);
  switch (input->Byte() % 13) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return -static_cast<double>(1 + input->Byte()) / l;
    case 3:
      return std::numeric_limits<double>::quiet_NaN();
    case 4:
      return std::numeric_limits<double>::infinity();
    case 5:
      return -std::numeric_limits<double>::infinity();
    case 6:
      return input->Byte() % 2 == 0 ? DBL_MAX : -DBL_MAX;
    case 7:
      return input->Double();
    case 8:  // a whole k, up to one past the row
      return static_cast<double>(input->U16() % (length + 2)) / l;
    case 9:  // a k that is a half, rounded away from zero
      return (static_cast<double>(input->U16() % (length + 1)) + 0.5) / l;
    case 10:  // up to the row's end, one past it and two past it
      return static_cast<double>(length - s + input->Byte() % 3) / l;
    case 11: {  // a hair either side of the row's end
      const double end = static_cast<double>(length - s) / l;
      return std::nextafter(end, input->Byte() % 2 == 0 ? 0.0 : 2.0);
    }
    default:
      return input->Byte() % 2 == 0 ? DBL_MIN : std::numeric_limits<double>::denorm_min();
  }
}

size_t DecodeWidth(ByteReader* input) {
  const uint8_t width = input->Byte();
  return width < 200 ? width % 40 : input->U16() % 2048;
}

bool SamePercent(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// corpusSkew holds exactly the values applied, with their percentages as given.
void CheckApplied(const BufferHandlerIntSkew& generator, const PlainRow& plain) {
  Check(generator.corpusSkew.has_value(), "no corpusSkew after addMultiIntSkew");
  const SkewMap& applied = *generator.corpusSkew;
  Check(applied.size() == plain.applied.size(), "corpusSkew size",
        static_cast<int64_t>(applied.size()), static_cast<int64_t>(plain.applied.size()));
  for (const auto& [value, percent] : plain.applied) {
    const auto found = applied.find(value);
    Check(found != applied.end(), "value missing from corpusSkew", value, value);
    Check(SamePercent(found->second, percent), "percentage in corpusSkew", value, value);
  }
}

void ApplyOne(ByteReader* input, BufferHandlerIntSkew* generator, PlainRow* plain,
              std::vector<int64_t>* tried) {
  const int64_t value = DecodeValue(input, generator->lastInt, *tried);
  const double percent = DecodePercent(input, plain->length(), plain->lastSkewIndex);
  tried->push_back(value);

  int64_t first = 0;
  int64_t last = -1;
  const std::string_view expected = plain->Apply(value, percent, &first, &last);
  const Error error = generator->addMultiIntSkew(value, percent);
  if (error.message != expected) {
    std::fprintf(stderr, "corpus_row_fuzzer: addMultiIntSkew(%" PRId64 ", %a) gave \"%.*s\"\n",
                 value, percent, static_cast<int>(error.message.size()), error.message.data());
    Fail("wrong refusal", generator->lastSkewIndex, plain->lastSkewIndex);
  }
  Check(generator->lastSkewIndex == plain->lastSkewIndex, "lastSkewIndex", generator->lastSkewIndex,
        plain->lastSkewIndex);
  CheckApplied(*generator, *plain);

  // The block, and the slot after it, which it must not have touched.
  const CorpusRow& row = generator->corpusValue[0];
  for (int64_t p = first; p <= last; ++p) Check(row.Value(p) == value, "slot in block", p, value);
  if (last >= 0 && last + 1 < plain->length()) {
    Check(row.Value(last + 1) == plain->slots[static_cast<size_t>(last + 1)], "slot after block",
          row.Value(last + 1), plain->slots[static_cast<size_t>(last + 1)]);
  }
}

// The values of the chunks, drawn again from a copy of the row with an engine of the
// same seed: the texts must be the texts of those values.
struct Mirror {
  std::optional<CorpusRow> row;  // empty when the generator's row changed since
  std::optional<skewgen::Engine> engine;
  skewgen::internal::PendingSlots pending;
};

void DrawOne(ByteReader* input, BufferHandlerIntSkew* generator, const PlainRow& plain,
             Mirror* mirror) {
  ValueTextList chunk;
  if (!generator->source) {
    Check(chunk.Reserve(1), "room for one text");
    chunk.Append(MakeValueText(7));
    Check(generator->GetChunkTuppleInt(1, &chunk).message == kNotSetProperly,
          "a chunk drawn without a source");
    Check(chunk.bytes().empty() && generator->callCount == 0, "a refused chunk left entries",
          static_cast<int64_t>(chunk.size()), 0);
    const uint64_t seed = input->U64();
    generator->source.emplace(seed);
    mirror->engine.emplace(seed);
  }
  const size_t width = DecodeWidth(input);
  const auto chunksize = static_cast<int64_t>(width);
  Check(!generator->MakeChunkBuffers(chunksize, &chunk), "MakeChunkBuffers refused", chunksize, 0);
  const uint64_t before = generator->callCount;
  Check(!generator->GetChunkTuppleInt(chunksize, &chunk), "GetChunkTuppleInt refused", chunksize,
        0);
  Check(chunk.size() == width, "chunk size", static_cast<int64_t>(chunk.size()), chunksize);
  Check(generator->callCount == before + width, "callCount",
        static_cast<int64_t>(generator->callCount), static_cast<int64_t>(before + width));

  if (!mirror->row) {
    mirror->row = generator->corpusValue[0];
    Check(mirror->row->MakeValueBuffers(), "MakeValueBuffers refused");
  }
  std::vector<int64_t> values(width);
  mirror->row->DrawValues(&*mirror->engine, &mirror->pending, values.data(), width);

  // The chunk holds each text with the ".0," a tuple line takes after it.
  std::string_view rest = chunk.bytes();
  for (size_t i = 0; i < width; ++i) {
    const size_t suffix = rest.find(kValueTextSuffix);
    Check(suffix != std::string_view::npos, "drawn text without its suffix",
          static_cast<int64_t>(i), static_cast<int64_t>(width));
    const std::string_view text = rest.substr(0, suffix);
    rest.remove_prefix(suffix + kValueTextSuffix.size());
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    Check(ec == std::errc() && end == text.data() + text.size() && std::to_string(value) == text,
          "drawn text is no value text", static_cast<int64_t>(i), static_cast<int64_t>(width));
    Check(plain.counts[value] > 0, "drawn value no slot holds", value, value);
    Check(value == values[i], "text and value drawn differ", value, values[i]);
  }
  Check(rest.empty(), "bytes after the chunk's last text", static_cast<int64_t>(rest.size()), 0);
}

void CheckRow(const BufferHandlerIntSkew& generator, const PlainRow& plain,
              const std::vector<int64_t>& tried) {
  const CorpusRow& row = generator.corpusValue[0];
  Check(row.length() == plain.length(), "row length", row.length(), plain.length());
  for (int64_t p = 0; p < plain.length(); ++p) {
    Check(row.Value(p) == plain.slots[static_cast<size_t>(p)], "slot", p,
          plain.slots[static_cast<size_t>(p)]);
  }
  int64_t least = std::numeric_limits<int64_t>::max();
  int64_t most = std::numeric_limits<int64_t>::min();
  plain.counts.ForEach([&](int64_t value, int64_t count) {
    Check(row.Slots(value) == count, "Slots of a value present", row.Slots(value), count);
    least = std::min(least, value);
    most = std::max(most, value);
  });
  std::vector<int64_t> absent = {-1, generator.lastInt, generator.lastInt + 1,
                                 std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max()};
  absent.insert(absent.end(), tried.begin(), tried.end());
  for (const int64_t value : absent) {
    if (plain.counts[value] == 0) {
      Check(row.Slots(value) == 0, "Slots of a value absent", row.Slots(value), 0);
    }
  }
  const auto [row_least, row_most] = row.ValueRange();
  Check(row_least == least, "ValueRange's least", row_least, least);
  Check(row_most == most, "ValueRange's most", row_most, most);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const Shape shape = DecodeShape(&input);
  BufferHandlerIntSkew generator;
  generator.lastInt = shape.bound;
  Check(!generator.initHandlerTuppleInt(shape.repeats), "initHandlerTuppleInt refused", shape.bound,
        shape.repeats);
  PlainRow plain(shape.bound, shape.repeats);
  Mirror mirror;
  std::vector<int64_t> tried;

  for (int op = 0; op < kMaxOperations && !input.empty(); ++op) {
    if (input.Byte() % 4 == 3) {
      DrawOne(&input, &generator, plain, &mirror);
    } else {
      ApplyOne(&input, &generator, &plain, &tried);
      mirror.row.reset();
    }
  }
  CheckRow(generator, plain, tried);
  return 0;
}
