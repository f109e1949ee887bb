// The tuple line: the values of one chunk, each written as its text and ".0",
// separated by commas, with no spaces and no quoting ("10.0,3.0,15.0").
#pragma once

#include <string_view>

#include "tuppleformater/valuetext.h"

// Returns the tuple line of `input`: its texts as the list holds them, each with
// ".0," after it, less the last comma, in whose place the caller may write the line
// end. The line is the list's own bytes, valid until the list next changes; a list
// of no values makes the empty line.
// Inline: a line is made in its caller's loop.
inline std::string_view FormatTupple(const ValueTextList& input) {
  // Every text brought its ".0,"; the last comma goes.
  const std::string_view texts = input.bytes();
  return texts.empty() ? texts : texts.substr(0, texts.size() - 1);
}

// Returns the tuple line of `list` and its line end, written in place of the last
// comma: the list's own bytes, valid until the list next changes. Requires
// list->size() >= 1.
// Inline: a line is made in its caller's loop.
inline std::string_view EndTuppleLine(ValueTextList* list) {
  const size_t length = FormatTupple(*list).size();
  char* const line = list->data();
  line[length] = '\n';
  return {line, length + 1};
}
