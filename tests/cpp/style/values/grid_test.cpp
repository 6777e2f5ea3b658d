/*
 * Checks the text readers for grid templates and grid lines. For a template the result is a number
 * of tracks, found by splitting the list into tokens and walking into repeat() up to a fixed
 * depth, with sums and products that saturate. For a line it is a positive 32-bit number or
 * nothing. The tests work from the outer readers to the token splitter between them, since the
 * counts depend on where it cuts.
 */
#include "style/values/grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qv::style {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(ParseGridTemplateTracks, Table) {
  // Bracketed line names are not tracks, and counting stops at a slash. "repeat(2, [x] 1fr 2fr)
  // 50px" is 2 * 2 + 1 = 5. A repeat() with a count of 0, a negative count or no tracks inside
  // counts as one track. Near the limit, 2^63 * 2 would wrap to 0 and is clamped, while (2^63 - 1)
  // * 2 = 2^64 - 2 still fits.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"100px 100px 100px", 3},
      {"repeat(3, 1fr)", 3},
      {"[a] 1fr [b] 2fr [c]", 2},
      {"[a b] 1fr [c\td] 2fr", 2},
      {"repeat(2, [x] 1fr 2fr) 50px", 5},
      {"repeat(auto-fill, 100px)", 1},
      {"repeat(auto-fit, minmax(10px, 1fr)) 1fr", 2},
      {"repeat(0, 1fr)", 1},
      {"repeat(3)", 1},
      {"repeat(3, )", 1},
      {"repeat(3, [a] [b])", 1},
      {"repeat(+2, 1fr)", 2},
      {"repeat(-2, 1fr)", 1},
      {"repeat( 2 , minmax(1px, 2px) fit-content(3px) )", 4},
      {"minmax(100px, 1fr) auto", 2},
      {"REPEAT(2, 1FR)", 2},
      {"1fr 1fr / auto", 2},
      {"none", std::nullopt},
      {"NONE", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"[a] [b]", std::nullopt},
      {"/ 1fr", std::nullopt},
      // too long for 64 bits: not a number, so the repeat() is one track
      {"repeat(99999999999999999999, 1fr)", 1},
      {"repeat(18446744073709551615, 1fr)", kMax},
      {"repeat(18446744073709551615, 1fr 1fr)", kMax},
      {"repeat(18446744073709551615, 1fr) 1fr", kMax},
      {"repeat(9223372036854775808, 1fr 1fr)", kMax},
      {"repeat(9223372036854775807, 1fr 1fr)", 18446744073709551614u},
      {"repeat(4294967296, repeat(4294967296, 1fr))", kMax},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_grid_template_tracks(text), expected) << text;
}

// Wraps the inner text so that each level doubles the count: two levels around "1fr" give
// "repeat(2, repeat(2, 1fr))", which is 4 tracks.
std::string nested_repeats(int levels, const std::string& inner) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "repeat(2, ";
  text += inner;
  text.append(static_cast<std::size_t>(levels), ')');
  return text;
}

TEST(CountGridTracks, NestingDepthIsBounded) {
  // The innermost list of nine nested repeats lies at depth 9 and counts
  // nothing, so the innermost repeat() is one track: 2^8, not 2^9.
  EXPECT_EQ(parse_grid_template_tracks(nested_repeats(8, "1fr")), 256u);
  EXPECT_EQ(parse_grid_template_tracks(nested_repeats(9, "1fr")), 256u);
  EXPECT_EQ(parse_grid_template_tracks(nested_repeats(10, "1fr")), 256u);
  EXPECT_EQ(parse_grid_template_tracks(nested_repeats(7, "1fr")), 128u);
  // The second argument is the depth at which the text lies; 8 is the last one that is counted.
  EXPECT_EQ(count_grid_tracks("1fr", 8), 1u);
  EXPECT_EQ(count_grid_tracks("1fr", 9), 0u);
  // Taken literally, a start of -100 would leave room for all twelve levels and give 4096. The 256
  // shows that a negative depth counts as 0, so a caller cannot widen the bound.
  EXPECT_EQ(count_grid_tracks(nested_repeats(12, "1fr"), -100), 256u);
  // A deep text is no deeper to walk than the bound.
  EXPECT_EQ(parse_grid_template_tracks(nested_repeats(5000, "1fr")).has_value(), true);
}

TEST(SplitGridTokens, BracketsAndParenthesesHoldWhiteSpace) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_grid_tokens("  [a  b] minmax(1px, 2px)\t1fr "), (V{"[a  b]", "minmax(1px, 2px)", "1fr"}));
  EXPECT_EQ(split_grid_tokens("a) b] c"), (V{"a)", "b]", "c"}));  // stray closers stay at depth 0
  // The two bracket kinds share one depth: "]" closes one level while the other opener is still
  // pending, so the space before "c" does not split.
  EXPECT_EQ(split_grid_tokens("[a (b] c"), (V{"[a (b] c"}));
  // The literal is cut in two because a hex escape takes as many hex digits as follow, and the "2"
  // would become part of it.
  EXPECT_EQ(split_grid_tokens("1fr\xe2\x80\x83" "2fr"), (V{"1fr", "2fr"}));  // em space
  EXPECT_EQ(split_grid_tokens(""), V{});
}

TEST(ParseGridLine, Table) {
  // Only the first token before a slash counts, and it must be an integer from 1 to 2147483647.
  // Larger numbers give nothing rather than a clamped line.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"2", 2},
      {"+3", 3},
      {"2 span", 2},
      {"3 / 5", 3},
      {"2147483647", 2147483647},
      {"auto", std::nullopt},
      {"AUTO / 2", std::nullopt},
      {"span 2", std::nullopt},
      {"-1", std::nullopt},
      {"0", std::nullopt},
      {"1.5", std::nullopt},
      {"header", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"/ 3", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_grid_line(text), expected) << text;
}

TEST(ParseGridLinePair, Table) {
  using Pair = std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>;
  // The sides are read independently, so one may be missing while the other holds; parts after the
  // second are ignored.
  const std::pair<const char*, Pair> cases[] = {
      {"1 / 2 / 3 / 4", {1, 2}},
      {"2", {2, std::nullopt}},
      {"/ 4", {std::nullopt, 4}},
      {"auto / 3", {std::nullopt, 3}},
      {"3 / auto", {3, std::nullopt}},
      {"3 /", {3, std::nullopt}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_grid_line_pair(text), expected) << text;
}

}  // namespace
}  // namespace qv::style
