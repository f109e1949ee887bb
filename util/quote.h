// Quoting of arbitrary bytes for messages, so that control characters,
// invisible characters and invalid UTF-8 show up as readable escapes.
#pragma once

#include <string>
#include <string_view>

// Returns `value` in double quotes. '"' and '\\' get a backslash; bytes of invalid
// UTF-8 become \xNN each; control characters use \a \b \f \n \r \t \v or \xNN; other
// non-printable code points become \uNNNN or \UNNNNNNNN. Printable characters
// (letters, marks, numbers, punctuation, symbols and the ASCII space) are kept as
// their original bytes.
std::string Quote(std::string_view value);
