#include "a11y/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "a11y/detail/number_format.h"

namespace qv::a11y {
namespace {

TEST(Text, WhiteSpaceIsTheUnicodeProperty) {
  // NBSP, ideographic space and line separator are white space; a zero-width
  // space is not.
  EXPECT_EQ(trim("\xC2\xA0 a b\xE3\x80\x80\n"), "a b");
  EXPECT_EQ(normalize_whitespace("  a\t\n b\xE2\x80\xA8" "c  "), "a b c");
  EXPECT_EQ(normalize_whitespace("\xE2\x80\x8B"), "\xE2\x80\x8B");
  EXPECT_EQ(normalize_whitespace(" \t "), "");
  EXPECT_TRUE(is_blank("\xC2\xA0\r\n"));
  EXPECT_FALSE(is_blank("\xE2\x80\x8B"));
}

TEST(Text, AsciiLowerLeavesOtherLettersAlone) {
  EXPECT_EQ(ascii_lower("ABC \xC3\x89 \xEF\xBC\xA1"), "abc \xC3\x89 \xEF\xBC\xA1");
  EXPECT_TRUE(ascii_iequals("Transactional", "transactional"));
  EXPECT_FALSE(ascii_iequals("cav ", "cav"));
}

TEST(Text, TokenSetUsesFullLowerCaseAndAsciiWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"Sales, by REGION!", {"by", "region", "sales"}},
      {"region by sales sales", {"by", "region", "sales"}},
      {"--- ... !!!", {}},
      {"", {}},
      {"abc2024 x-y", {"abc2024", "x", "y"}},
      // Letters outside ASCII end a word.
      {"caf\xC3\xA9 na\xC3\xAFve", {"caf", "na", "ve"}},
      // The Kelvin sign lower-cases to an ASCII k; a dotted capital I to an i
      // followed by a combining dot, which ends the word.
      {"\xE2\x84\xAA" "elvin", {"kelvin"}},
      {"\xC4\xB0stanbul", {"i", "stanbul"}},
  };
  for (const Case& c : cases) EXPECT_EQ(token_set(c.text), c.words) << c.text;
}

TEST(Text, CharCountCountsCodePoints) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
}

TEST(Text, QuotedForm) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  const Case cases[] = {
      {"main", "\"main\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"it's", "\"it's\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {"\x01\x7F", "\"\\u{1}\\u{7f}\""},
      {"e\xCC\x81", "\"e\\u{301}\""},                    // combining acute: Grapheme_Extend
      {"a\xE2\x80\x8B" "b", "\"a\\u{200b}b\""},          // zero-width space: a format character
      {"a\xC2\xA0" "b", "\"a\\u{a0}b\""},                // no-break space: a space other than ' '
      {"a b", "\"a b\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"\xEE\x80\x80", "\"\\u{e000}\""},                 // private use
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_form(c.text), c.quoted) << c.text;
  EXPECT_EQ(quoted_form(std::string("a\0b", 3)), "\"a\\0b\"");
}

TEST(NumberFormat, EvidenceNumbers) {
  EXPECT_EQ(detail::shortest(0.8), "0.8");
  EXPECT_EQ(detail::shortest(1.0), "1");
  EXPECT_EQ(detail::fixed3(0.5), "0.500");
  EXPECT_EQ(detail::fixed3(0.0), "0.000");
  EXPECT_EQ(detail::fixed3(2.0 / 3.0), "0.667");
  EXPECT_EQ(detail::decimal(0), "0");
  EXPECT_EQ(detail::decimal_signed(-12), "-12");
  // Halves away from zero.
  EXPECT_DOUBLE_EQ(detail::round2(94.996), 95.0);
  EXPECT_DOUBLE_EQ(detail::round2(0.125), 0.13);
  EXPECT_DOUBLE_EQ(detail::round2(-0.125), -0.13);
}

}  // namespace
}  // namespace qv::a11y
