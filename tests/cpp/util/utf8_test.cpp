/*
 * Checks decoding, validation, repair, encoding and trimming of UTF-8. A bad sequence decodes to
 * U+FFFD with length 1, so a caller that advances by the length skips one byte and tries again at
 * the next.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace qv::util {
namespace {

TEST(Utf8, DecodesValidAndReplacesEachBadByte) {
  struct Case {
    std::string_view bytes;
    char32_t code;
    std::size_t length;
  };
  // The length tells a real U+FFFD, three bytes long, from a failure. The overlong pair c0 af
  // would spell '/' (0x2f), which has a one-byte form.
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xc3\xa9", U'\u00e9', 2},
      {"\xe2\x82\xac", U'\u20ac', 3},
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},      // a real replacement character
      {"\xc0\xaf", 0xFFFD, 1},          // overlong
      {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // beyond U+10FFFF
      {"\xe2\x82", 0xFFFD, 1},          // truncated
      {"\x80", 0xFFFD, 1},              // stray continuation
  };
  for (const Case& c : cases) {
    const Utf8Char d = decode_utf8(c.bytes, 0);
    EXPECT_EQ(d.code, c.code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, LossyAndValidity) {
  EXPECT_TRUE(is_valid_utf8("plain \xc3\xa9"));
  EXPECT_FALSE(is_valid_utf8("bad \xe2\x82"));
  // The cut-off sequence has two bytes and each gives its own replacement character, while the z
  // after them is kept.
  EXPECT_EQ(utf8_lossy("a\xe2\x82z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
  std::string out;
  // The four code points need one, two, three and four bytes in turn.
  for (char32_t cp : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) append_utf8(out, cp);
  EXPECT_EQ(out, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  a b \t\n", "a b"},
      {"\xc2\xa0x\xe3\x80\x80", "x"},        // no-break space, ideographic space
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // zero-width space is not white space
      {" \xff ", "\xff"},                    // an invalid byte stays
      {"   ", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(trim_unicode_white_space(in), out) << testing::PrintToString(in);
  // Only the front is trimmed, so the last space stays.
  EXPECT_EQ(trim_unicode_white_space_front(" \xc2\xa0x "), "x ");
}

}  // namespace
}  // namespace qv::util
