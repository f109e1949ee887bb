#include "tuppleformater/tupplewriter.h"

void FormatTupple(std::span<const std::string_view> input, std::string* line) {
  line->clear();
  for (size_t i = 0; i < input.size(); ++i) {
    if (i > 0) line->push_back(',');
    line->append(input[i]);
    line->append(".0");
  }
}
