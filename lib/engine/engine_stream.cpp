// The engine's state as text, written and read by the stream operators. A unit of its
// own: the program links the library's units from an archive, so that it takes in
// neither these nor the streams' start-up work of the C++ library, which it never uses.
#include <array>
#include <charconv>
#include <istream>
#include <ostream>
#include <streambuf>

#include "skewgen/skewgen.h"

namespace skewgen {

namespace {

// The classic locale's white space, which separates the words whatever the stream's
// locale.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the four words from `in`, skipping white space before each: an optional
// plus sign, then decimal digits. Adds to `bits` eofbit where the text ended, and
// failbit where a word is missing, malformed, negative or beyond 64 bits. Reading
// the characters by hand keeps the stream's flags and locale out of it: nothing of
// the stream is changed that an exception could leave changed.
std::array<uint64_t, 4> ReadWords(std::streambuf& buffer, std::ios_base::iostate& bits) {
  using Traits = std::streambuf::traits_type;
  constexpr int kEnd = Traits::eof();
  std::array<uint64_t, 4> state{};
  for (uint64_t& word : state) {
    int c = buffer.sgetc();
    while (c != kEnd && IsSpace(c)) c = buffer.snextc();
    // As std::mt19937_64 reads a word, a plus sign may lead; a minus sign, which it
    // takes as the word's negation modulo 2^64, fails here, as no word is negative.
    if (c == '+') c = buffer.snextc();
    bool digits = false;
    bool overflow = false;
    while (c != kEnd && c >= '0' && c <= '9') {
      const auto digit = static_cast<uint64_t>(c - '0');
      overflow = overflow || word > (UINT64_MAX - digit) / 10;
      word = word * 10 + digit;
      digits = true;
      c = buffer.snextc();
    }
    if (c == kEnd) bits |= std::ios_base::eofbit;
    if (!digits || overflow) {
      bits |= std::ios_base::failbit;
      break;
    }
  }
  return state;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Engine& engine) {
  // Written by hand, so that neither the stream's flags nor its locale change it. The
  // width is not applied, but spent as formatted output spends it.
  std::array<char, size_t{4} * 21> text{};  // four words of up to 20 digits, and spaces
  char* end = text.data();
  for (const uint64_t word : engine.state_) {
    if (end != text.data()) *end++ = ' ';
    end = std::to_chars(end, text.data() + text.size(), word).ptr;
  }
  out.width(0);
  return out.write(text.data(), end - text.data());
}

std::istream& operator>>(std::istream& in, Engine& engine) {
  const std::istream::sentry sentry(in, /*noskipws=*/true);  // flushes the tied stream
  if (!sentry) return in;
  std::ios_base::iostate bits = std::ios_base::goodbit;
  std::array<uint64_t, 4> state{};
  try {
    state = ReadWords(*in.rdbuf(), bits);
  } catch (...) {
    // As the standard's formatted input does where the buffer throws: badbit, and the
    // exception passed on where the stream's mask asks for badbit.
    try {
      in.setstate(std::ios_base::badbit);
    } catch (const std::ios_base::failure&) {
    }
    if ((in.exceptions() & std::ios_base::badbit) != 0) throw;
    return in;
  }
  if ((bits & std::ios_base::failbit) == 0 && state == std::array<uint64_t, 4>{}) {
    bits |= std::ios_base::failbit;
  }
  if ((bits & std::ios_base::failbit) == 0) engine.state_ = state;
  in.setstate(bits);
  return in;
}

}  // namespace skewgen
