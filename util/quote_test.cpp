#include "util/quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Encodes a code point as UTF-8, without any validity checks.
std::string Utf8(uint32_t code) {
  std::string s;
  if (code < 0x80) {
    s += static_cast<char>(code);
  } else if (code < 0x800) {
    s += static_cast<char>(0xc0 | (code >> 6));
    s += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    s += static_cast<char>(0xe0 | (code >> 12));
    s += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    s += static_cast<char>(0xf0 | (code >> 18));
    s += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    s += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    s += static_cast<char>(0x80 | (code & 0x3f));
  }
  return s;
}

struct QuoteCase {
  std::string input;
  std::string expected;
};

void ExpectQuotes(const std::vector<QuoteCase>& cases) {
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(Quote(c.input), c.expected) << "input bytes: " << c.input.size();
  }
}

TEST(QuoteTest, Ascii) {
  ExpectQuotes({
      {"", "\"\""},
      {"plain text 123", "\"plain text 123\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"a\tb", "\"a\\tb\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\0x", 2), "\"\\x00x\""},
      {"\x01\x1b\x1f", "\"\\x01\\x1b\\x1f\""},
      {"\x7f", "\"\\x7f\""},
      {" ~", "\" ~\""},
  });
}

TEST(QuoteTest, CodePoints) {
  ExpectQuotes({
      // Printable, kept as the original bytes.
      {"\xc3\xa9", "\"\xc3\xa9\""},                  // é
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600 emoji
      {"e\xcc\x81", "\"e\xcc\x81\""},                // combining mark
      {Utf8(0x4e00) + Utf8(0x9fff), "\"" + Utf8(0x4e00) + Utf8(0x9fff) + "\""},
      {Utf8(0xac00) + Utf8(0xd7a3), "\"" + Utf8(0xac00) + Utf8(0xd7a3) + "\""},
      {Utf8(0x20000), "\"" + Utf8(0x20000) + "\""},  // CJK Extension B
      {Utf8(0x10000), "\"" + Utf8(0x10000) + "\""},  // first of plane 1
      // Non-printable in the basic plane.
      {Utf8(0x80), "\"\\u0080\""},  // C1 control
      {Utf8(0x85), "\"\\u0085\""},
      {Utf8(0xa0), "\"\\u00a0\""},   // no-break space
      {Utf8(0xad), "\"\\u00ad\""},   // soft hyphen (Cf)
      {Utf8(0x378), "\"\\u0378\""},  // unassigned
      {Utf8(0x200b), "\"\\u200b\""},
      {Utf8(0x2028), "\"\\u2028\""},  // line separator
      {Utf8(0x3000), "\"\\u3000\""},  // ideographic space
      {Utf8(0xd7ff), "\"\\ud7ff\""},  // unassigned, just below surrogates
      {Utf8(0xe000), "\"\\ue000\""},  // private use
      {Utf8(0xfeff), "\"\\ufeff\""},
      {Utf8(0xffff), "\"\\uffff\""},
      // Non-printable above the basic plane.
      {Utf8(0xe0001), "\"\\U000e0001\""},
      {Utf8(0xe0080), "\"\\U000e0080\""},
      {Utf8(0xf0000), "\"\\U000f0000\""},
      {Utf8(0x10fffd), "\"\\U0010fffd\""},
      {Utf8(0x10ffff), "\"\\U0010ffff\""},
      // Escapes mixed with kept text.
      {"x\xe2\x80\x8by\xc3\xa9", "\"x\\u200by\xc3\xa9\""},
  });
}

TEST(QuoteTest, InvalidUtf8) {
  ExpectQuotes({
      {"\xff", "\"\\xff\""},
      {"\xfe\xc0\xc1\xf5\xf8", "\"\\xfe\\xc0\\xc1\\xf5\\xf8\""},
      {"\x80", "\"\\x80\""},                             // lone continuation
      {"\xc0\x80", "\"\\xc0\\x80\""},                    // overlong NUL
      {"\xc1\xbf", "\"\\xc1\\xbf\""},                    // overlong 2 bytes
      {"\xe0\x9f\xbf", "\"\\xe0\\x9f\\xbf\""},           // overlong 3 bytes
      {"\xf0\x8f\xbf\xbf", "\"\\xf0\\x8f\\xbf\\xbf\""},  // overlong 4 bytes
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},           // U+D800
      {"\xed\xbf\xbf", "\"\\xed\\xbf\\xbf\""},           // U+DFFF
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},  // U+110000
      {"\xe2\x82", "\"\\xe2\\x82\""},                    // truncated at end
      {"\xf0\x9f\x98", "\"\\xf0\\x9f\\x98\""},
      // Decoding resumes right after each bad byte.
      {"\xe2\x82"
       "a",
       "\"\\xe2\\x82a\""},
      {"\xff\xc3\xa9", "\"\\xff\xc3\xa9\""},
      {"\xf0\x9f\xc3\xa9", "\"\\xf0\\x9f\xc3\xa9\""},
      {"\xc3\xc3\xa9", "\"\\xc3\xc3\xa9\""},
      {"\xe2\x80\xe2\x80\x8b", "\"\\xe2\\x80\\u200b\""},
      {"\xed\xa0\x80\xc3\xa9\"", "\"\\xed\\xa0\\x80\xc3\xa9\\\"\""},
  });
}

// Every scalar value must come out either as its own bytes or as the escape
// that names it; this covers the decoder at every sequence length.
TEST(QuoteTest, EveryScalarValueRoundTrips) {
  for (uint32_t code = 0x80; code <= 0x10ffff; ++code) {
    if (code >= 0xd800 && code <= 0xdfff) continue;
    const std::string got = Quote(Utf8(code));
    if (got == "\"" + Utf8(code) + "\"") continue;
    char escape[16];
    if (code < 0x10000) {
      std::snprintf(escape, sizeof escape, "\"\\u%04x\"", code);
    } else {
      std::snprintf(escape, sizeof escape, "\"\\U%08x\"", code);
    }
    ASSERT_EQ(got, escape) << "code point " << code;
  }
}

// The table must agree with the character database it was generated from.
TEST(QuoteTest, PrintableMatchesUnicodeData) {
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  if (!data) GTEST_SKIP() << "UnicodeData.txt not installed";

  std::vector<bool> printable(0x110000, false);
  uint32_t range_first = 0;
  std::string line;
  while (std::getline(data, line)) {
    const size_t semi1 = line.find(';');
    const size_t semi2 = line.find(';', semi1 + 1);
    ASSERT_NE(semi2, std::string::npos);
    const uint32_t code = std::stoul(line.substr(0, semi1), nullptr, 16);
    const std::string name = line.substr(semi1 + 1, semi2 - semi1 - 1);
    const char cls = line[semi2 + 1];
    const bool is_printable = cls == 'L' || cls == 'M' || cls == 'N' || cls == 'P' || cls == 'S';
    if (name.ends_with(", First>")) {
      range_first = code;
      continue;
    }
    const uint32_t first = name.ends_with(", Last>") ? range_first : code;
    for (uint32_t c = first; c <= code; ++c) printable[c] = is_printable;
  }
  printable[0x20] = true;

  for (uint32_t code = 0x20; code <= 0x10ffff; ++code) {
    if ((code >= 0xd800 && code <= 0xdfff) || code == '"' || code == '\\' || code == 0x7f) continue;
    const bool kept = Quote(Utf8(code)) == "\"" + Utf8(code) + "\"";
    ASSERT_EQ(kept, printable[code]) << "code point " << code;
  }
}

}  // namespace
