#include "randomgenerator/row_texts.h"

#include <algorithm>
#include <cassert>
#include <exception>

using skewgen::CorpusRow;

namespace {

// A long row keeps the texts of the base values below this bound (24 KiB); the
// texts of larger values are written as they are drawn.
constexpr int64_t kBaseTexts = 1024;

// The bytes of a narrow cell, which holds a text and its suffix.
constexpr size_t kNarrowCell = sizeof(uint64_t);

}  // namespace

bool RowTexts::Make(const CorpusRow& row) {
  if (made_) return true;
  try {
    if (DrawsLong(row)) {
      kept_texts_.reserve(kBaseTexts + row.runs().size());
      for (int64_t j = 0; j < kBaseTexts; ++j) kept_texts_.push_back(MakeValueText(j));
      for (const CorpusRow::Run& run : row.runs()) kept_texts_.push_back(MakeValueText(run.value));
      made_ = true;
      return true;
    }
    const auto slots = static_cast<uint64_t>(row.length());
    text_table_.resize(slots);
    if (!row.DrawsFromTable()) {
      // A longer row's texts in the order of a single slot's draw.
      in_draw_order_ = true;
      for (uint64_t t = 0; t < slots; ++t) {
        text_table_[t] = MakeValueText(row.Value(row.DrawTableSlot(static_cast<int64_t>(t))));
      }
    } else {
      // The base texts along the row, then the runs over them.
      const auto bound = static_cast<uint64_t>(row.bound());
      for (uint64_t j = 0; j < bound && j < slots; ++j) WriteValueText(j, &text_table_[j]);
      for (uint64_t p = bound; p < slots; ++p) text_table_[p] = text_table_[p - bound];
      for (const CorpusRow::Run& run : row.runs()) {
        std::fill(text_table_.begin() + run.first, text_table_.begin() + run.last + 1,
                  MakeValueText(run.value));
      }
    }
  } catch (const std::exception&) {  // bad_alloc, or length_error
    Clear();
    return false;
  }
  made_ = true;
  // Narrow cells where every text allows them; the wide table then goes.
  if (!text_table_.empty() &&
      std::all_of(text_table_.begin(), text_table_.end(),
                  [](const ValueText& text) { return ListBytes(text) <= kNarrowCell; })) {
    try {
      narrow_table_.resize(text_table_.size());
      narrow_sizes_.resize(text_table_.size());
    } catch (const std::exception&) {  // the wide table serves
      narrow_table_.clear();
      narrow_sizes_.clear();
      return true;
    }
    for (size_t p = 0; p < text_table_.size(); ++p) {
      std::memcpy(&narrow_table_[p], text_table_[p].digits, kNarrowCell);
      narrow_sizes_[p] = static_cast<uint8_t>(ListBytes(text_table_[p]));
    }
    std::vector<ValueText>().swap(text_table_);
  }
  return true;
}

void RowTexts::Clear() {
  made_ = false;
  in_draw_order_ = false;
  text_table_.clear();
  narrow_table_.clear();
  narrow_sizes_.clear();
  kept_texts_.clear();
}

char* RowTexts::Draw(const CorpusRow& row, skewgen::Engine* engine,
                     skewgen::internal::PendingSlots* pending, char* out, size_t count) const {
  assert(made_ && row.length() >= 1);
  if (HasNarrowCells()) return DrawNarrow(row, engine, pending, out, count);
  if (in_draw_order_) {
    // One product and one copy a slot; a local engine, which no text written can
    // alias.
    skewgen::Engine source = *engine;
    if (!narrow_table_.empty()) {
      const uint64_t* const cells = narrow_table_.data();
      const uint8_t* const sizes = narrow_sizes_.data();
      out = row.DrawSingleSlots(&source, out, count, [cells, sizes](char* into, uint64_t t) {
        std::memcpy(into, &cells[t], sizeof(uint64_t));
        return into + sizes[t];
      });
    } else {
      const ValueText* const table = text_table_.data();
      out = row.DrawSingleSlots(&source, out, count, [table](char* into, uint64_t t) {
        return CopyValueText(table[t], into);
      });
    }
    *engine = source;
    return out;
  }
  if (row.DrawsFromTable()) {
    const ValueText* const table = text_table_.data();
    skewgen::Engine source = *engine;
    out = row.DrawTableSlots(&source, pending, out, count, [table](char* into, uint64_t slot) {
      return CopyValueText(table[slot], into);
    });
    *engine = source;
    return out;
  }
  // One width of arithmetic for the whole draw: every base value fits in 32 bits, or
  // not.
  return static_cast<uint64_t>(row.bound()) - 1 <= UINT32_MAX
             ? (row.LooksAlways() ? DrawLong<uint32_t, true>(row, engine, out, count)
                                  : DrawLong<uint32_t, false>(row, engine, out, count))
             : (row.LooksAlways() ? DrawLong<uint64_t, true>(row, engine, out, count)
                                  : DrawLong<uint64_t, false>(row, engine, out, count));
}

template <class Unsigned, bool kAlwaysLook>
[[gnu::noinline]] char* RowTexts::DrawLong(const CorpusRow& row, skewgen::Engine* engine, char* out,
                                           size_t count) const {
  const ValueText* const kept_texts = kept_texts_.data();
  constexpr auto base_texts = static_cast<uint64_t>(kBaseTexts);
  // Laid out for a long row's common case, a base value past the kept texts, whose
  // text is worked out; the hints only place the code. The row's runs are looked up
  // where a run is found, as the draw looks them up itself.
  row.DrawLongLooking<kAlwaysLook>(
      engine, count, [&](size_t, const CorpusRow::Run* run, uint64_t base) {
        if (run != nullptr) [[unlikely]] {
          out = CopyValueText(kept_texts[base_texts + static_cast<size_t>(run - row.runs().data())],
                              out);
        } else if (base < base_texts) [[unlikely]] {
          out = CopyValueText(kept_texts[base], out);
        } else {
          out = WriteValueTextAs(static_cast<Unsigned>(base), out);
        }
      });
  return out;
}
