/*
 * Compares two pointer-sized containers, a string and a vector, with std::string and std::vector
 * of the same content. For both, a copy owns its own storage and a move leaves the source empty
 * and ready to be assigned again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/thin_vector.h"
#include "util/tiny_string.h"

namespace qv::util {
namespace {

using namespace std::string_view_literals;

TEST(TinyString, KeepsEveryTextOnBothSidesOfThePlaceInTheWord) {
  static_assert(sizeof(TinyString) == sizeof(void*));
  // Around the seven bytes held in place, with zero bytes and high bytes
  // that must not be read as the form marker or the end of the text.
  const std::vector<std::string> texts = {
      "",        "P",       "Figure",  "Caption",   "TBodyXY!",  std::string("a\0b", 3),
      "\xff\xfe\x01", std::string(7, '\0'), std::string(8, '\0'), std::string(300, 'x'),
      "data:image/gif;base64,R0lGODlhAQABAAAAACw="};
  // "Caption" has seven bytes and "TBodyXY!" eight, so they fall on either side of the in-place
  // limit. The std::string entries built with a count keep their zero bytes, where a plain literal
  // would end at the first one.
  for (const std::string& text : texts) {
    const TinyString s(text);
    EXPECT_EQ(s.view(), text) << text.size();
    EXPECT_EQ(s.size(), text.size());
    EXPECT_EQ(s.empty(), text.empty());
    EXPECT_EQ(std::string(s), text);

    TinyString copy = s;
    EXPECT_EQ(copy, s);
    // For an empty text the test leaves open whether the two objects share a pointer.
    if (!text.empty()) {
      EXPECT_NE(copy.data(), s.data()) << "copies are deep";
    }
    TinyString moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
    // The target was moved from just above, so this also shows that such a text can be filled
    // again.
    copy = moved;
    EXPECT_EQ(copy.view(), text);
    // Replacing the source of the last assignment must not reach the copy made from it.
    moved = TinyString("replaced by a text longer than the word");
    EXPECT_EQ(copy.view(), text);
    // An assignment that released its old buffer before reading the source would lose the text
    // here.
    copy = copy;  // NOLINT: self-assignment keeps the text
    EXPECT_EQ(copy.view(), text);
  }
}

TEST(TinyString, ComparesWithEveryTextTypeByContent) {
  const TinyString role("TD");
  const TinyString long_id("svg:0123456789abcdef");
  EXPECT_TRUE(role == "TD");
  EXPECT_TRUE("TD" == role);
  EXPECT_TRUE(role == std::string("TD"));
  EXPECT_TRUE(role == "TD"sv);
  // The sv literal counts the written zero, so it has three bytes. A comparison that stopped at
  // the first zero would wrongly find it equal.
  EXPECT_FALSE(role == "TD\0"sv);
  EXPECT_FALSE(role == "T");
  EXPECT_TRUE(long_id == TinyString(std::string("svg:0123456789abcdef")));
  EXPECT_FALSE(long_id == TinyString("svg:0123456789abcdeF"));
  EXPECT_LT(TinyString("TD"), TinyString("TH"));
  // 'T' (0x54) sorts before 's' (0x73), and the order must hold between a text kept in place and
  // one too long for that.
  EXPECT_LT(TinyString("Table"), TinyString("svg:0123456789abcdef"));
  EXPECT_LT(TinyString(""), TinyString("a"));
}

TEST(ThinVector, HoldsNothingWhenEmptyAndGrowsKeepingItsValues) {
  static_assert(sizeof(ThinVector<std::uint16_t>) == sizeof(void*));
  ThinVector<std::uint16_t> ids;
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(ids.capacity(), 0u);
  EXPECT_EQ(ids.begin(), ids.end());
  std::vector<std::uint16_t> expected;
  for (std::uint16_t i = 0; i < 1000; ++i) {
    // The largest value is 999 * 65 = 64935, which still fits in 16 bits, so the cast loses
    // nothing.
    ids.push_back(static_cast<std::uint16_t>(i * 65u));
    expected.push_back(static_cast<std::uint16_t>(i * 65u));
  }
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(ids.back(), expected.back());

  // Appending an element of the array itself while it grows.
  ThinVector<std::pair<int, int>> pairs{{1, 2}};
  // The argument refers into the array's own storage, so growth must read the element before the
  // old block goes. One pair plus 40 copies plus the emplaced one makes 42, and index 40 is the
  // last copy.
  for (int i = 0; i < 40; ++i) pairs.push_back(pairs.front());
  pairs.emplace_back(7, 8);
  EXPECT_EQ(pairs.size(), 42u);
  EXPECT_EQ(pairs[40], (std::pair<int, int>{1, 2}));
  EXPECT_EQ(pairs.back(), (std::pair<int, int>{7, 8}));
}

TEST(ThinVector, CopiesAreDeepAndMovesLeaveNothing) {
  ThinVector<std::uint16_t> a{3, 65535, 0};
  ThinVector<std::uint16_t> b = a;
  b[0] = 4;
  EXPECT_EQ(a, (std::vector<std::uint16_t>{3, 65535, 0}));
  EXPECT_EQ(b, (std::vector<std::uint16_t>{4, 65535, 0}));
  EXPECT_FALSE(a == b);
  ThinVector<std::uint16_t> c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT: a moved-from array is empty
  EXPECT_EQ(c.size(), 3u);
  b = c;
  EXPECT_EQ(b, c);
  // The assignment above gave b its own elements, so clearing c must leave all three in place.
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(b.size(), 3u);
  const ThinVector<std::uint16_t> from_vector = std::vector<std::uint16_t>{9, 8};
  EXPECT_EQ(from_vector, (ThinVector<std::uint16_t>{9, 8}));
  // A shared prefix is not enough, as the sizes 2 and 1 differ.
  EXPECT_FALSE(from_vector == (ThinVector<std::uint16_t>{9}));
}

}  // namespace
}  // namespace qv::util
