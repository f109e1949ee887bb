// The engine's state as text, written and read by the stream operators. A unit of its
// own: the program links the library's units from an archive, so that it takes in
// neither these nor the streams' start-up work of the C++ library, which it never uses.
#include <array>
#include <charconv>
#include <istream>
#include <ostream>

#include "skewgen/skewgen.h"

namespace skewgen {

std::ostream& operator<<(std::ostream& out, const Engine& engine) {
  // Written by hand, so that neither the stream's flags nor its locale change it.
  std::array<char, size_t{4} * 21> text{};  // four words of up to 20 digits, and spaces
  char* end = text.data();
  for (const uint64_t word : engine.state_) {
    if (end != text.data()) *end++ = ' ';
    end = std::to_chars(end, text.data() + text.size(), word).ptr;
  }
  return out.write(text.data(), end - text.data());
}

std::istream& operator>>(std::istream& in, Engine& engine) {
  const std::ios_base::fmtflags flags = in.flags(std::ios_base::dec | std::ios_base::skipws);
  std::array<uint64_t, 4> state{};
  for (uint64_t& word : state) in >> word;
  in.flags(flags);
  if (!in) return in;
  if (state == std::array<uint64_t, 4>{}) {
    in.setstate(std::ios_base::failbit);
  } else {
    engine.state_ = state;
  }
  return in;
}

}  // namespace skewgen
