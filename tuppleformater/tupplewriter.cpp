#include "tuppleformater/tupplewriter.h"

std::string_view FormatTupple(const ValueTextList& input) {
  // Every text brought its ".0,"; the last comma goes.
  const std::string_view texts = input.bytes();
  return texts.empty() ? texts : texts.substr(0, texts.size() - 1);
}
