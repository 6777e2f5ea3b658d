/*
 * Checks the helpers that turn style values and attribute texts into border colours, packed border
 * styles, key and value pairs, and the boxes of replaced elements. Most tests run a table of cases
 * through one function and compare exact results, with lengths held as whole thousandths of a
 * point. The size tests come in two steps: first the sizes read from a style attribute, then the
 * SVG box that weighs such sizes against the width, height and viewBox attributes and the computed
 * style.
 */
#include "html/story/services.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "html/story/replaced_size.h"
#include "style/record/computed_style.h"

namespace qv::html {
namespace {

using canvas::Pt;

// The 12 pt font size is the base for em lengths below: a computed height of 2em comes to 24 pt.
style::ComputedStyle base_style() { return style::ComputedStyle::root(Pt::from_milli(12000)); }

// Rounds to the nearest thousandth, halves away from zero. The cast alone would cut the fraction
// off, so a product that lands just under 28346 would become 28345 and the exact comparisons would
// fail.
Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }

// A side's own colour beats border_color, which beats the default. The left side is the last of
// the four entries, and it keeps its colour when border_color is set afterwards.
TEST(StoryServices, BorderSideColors) {
  const canvas::Color def{0.1f, 0.2f, 0.3f};
  const canvas::Color all{1.0f, 0.0f, 0.0f};
  const canvas::Color left{0.0f, 1.0f, 0.0f};
  style::ComputedStyle s = base_style();
  EXPECT_EQ(resolve_border_side_colors(s, def), (std::array<canvas::Color, 4>{def, def, def, def}));
  s.border_left_color = left;
  EXPECT_EQ(resolve_border_side_colors(s, def), (std::array<canvas::Color, 4>{def, def, def, left}));
  s.border_color = all;
  EXPECT_EQ(resolve_border_side_colors(s, def), (std::array<canvas::Color, 4>{all, all, all, left}));
}

// Each side takes one byte, the first side in the lowest. None (8) and hidden (9) pack as 0, so
// {2, 8, 9, 7} gives 0x07000002, and four times none equals four times style 0.
TEST(StoryServices, PackBorderStyles) {
  style::ComputedStyle s = base_style();
  s.border_style = {2, 8, 9, 7};  // dashed, none, hidden, outset
  EXPECT_EQ(pack_border_styles(s), 0x07000002u);
  s.border_style = {0, 1, 3, 6};
  EXPECT_EQ(pack_border_styles(s), 0x06030100u);
  s.border_style = {8, 8, 8, 8};
  EXPECT_EQ(pack_border_styles(s), 0u);
}

TEST(StoryServices, ReversedPieces) {
  EXPECT_TRUE(reversed_pieces({}).empty());
  const std::vector<std::string> pieces{"1", "22", "333"};
  EXPECT_EQ(reversed_pieces(pieces), (std::vector<std::string>{"333", "22", "1"}));
}

TEST(StoryServices, KeyValueLists) {
  // Entries split at semicolons and then at their first equals sign, so "a=b=c" has the value
  // "b=c". An entry without an equals sign or with an empty key is dropped, an empty value is
  // kept, and repeated keys stay in order. Trimming covers Unicode spaces too.
  struct Case {
    std::string text;
    KeyValuePairs expected;
  };
  const Case cases[] = {
      {"a=1; b = two ;;=x;c; d=", {{"a", "1"}, {"b", "two"}, {"d", ""}}},
      {"", {}},
      {";;;", {}},
      {"k=v;k=w", {{"k", "v"}, {"k", "w"}}},
      {"a=b=c;", {{"a", "b=c"}}},
      {"\u00A0key\u3000=\u2003value\u00A0", {{"key", "value"}}},
      {"qv.owner.tag = x ; component=card", {{"qv.owner.tag", "x"}, {"component", "card"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_key_value_list(c.text), c.expected) << "[" << c.text << "]";
  EXPECT_EQ(collect_declared_pairs("x=1"), (KeyValuePairs{{"x", "1"}}));
}

// --- Style-attribute sizes ----------------------------------------------

TEST(ReplacedSize, InlineStyleSize) {
  // Absolute units convert to points: 10px is 7.5 and 4Q, one millimetre, is 2.835. Percent, em,
  // calc and auto give no size. The cascade picks the winner first, so a later 3em hides an
  // earlier 10px and leaves nothing.
  struct Case {
    std::optional<std::string> style;
    std::optional<Pt> width, height;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"width: 2in; height: 72pt", pt(144), pt(72)},
      {"width: 50%", std::nullopt, std::nullopt},
      {"width: 2em", std::nullopt, std::nullopt},
      {"width: 10px; width: 3em", std::nullopt, std::nullopt},
      {"width: 10px !important; width: 20px", pt(7.5), std::nullopt},
      {"width: 20px; width: 10px !important", pt(7.5), std::nullopt},
      {"WIDTH: 1cm; height: 10mm", pt(28.346), pt(28.346)},
      {"width: 4Q; height: 1pc", pt(2.835), pt(12)},
      {"width: calc(10px + 1px)", std::nullopt, std::nullopt},
      {"width: auto; height: 0", std::nullopt, Pt()},
      {"color: red; height: 40px", std::nullopt, pt(30)},
      {"width: 8px;;", pt(6), std::nullopt},
      {"  ", std::nullopt, std::nullopt},
      // A text the parser cannot take whole counts as nothing.
      {"width: 10px; }", std::nullopt, std::nullopt},
      {"width 10px; height: 10px", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const InlineStyleSize got =
        inline_style_size(c.style ? std::optional<std::string_view>(*c.style) : std::nullopt);
    EXPECT_EQ(got.width, c.width) << c.style.value_or("<none>");
    EXPECT_EQ(got.height, c.height) << c.style.value_or("<none>");
  }
}

struct SvgCase {
  std::optional<std::string> width, height, view_box;
  double expect_w, expect_h;
};

// The view borrows the characters of the string it is given, so that string must outlive the call
// that uses the view.
std::optional<std::string_view> opt(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

TEST(ReplacedSize, InlineSvgBoxFromAttributes) {
  const std::optional<std::string> none;
  // Without usable input the box is 300 by 150 px, or 225 by 112.5 pt. A valid viewBox supplies
  // its own size, or the ratio for a missing side: width 200 with "0 0 400 200" gives 150 by 75
  // pt. Sides below 1 pt rise to 1.
  const SvgCase cases[] = {
      {none, none, none, 225, 112.5},
      {none, none, "0 0 400 200", 300, 150},
      {"200", none, "0 0 400 200", 150, 75},
      {none, "100", "0 0 400 200", 150, 75},
      {none, none, "0,0,100", 225, 112.5},
      {none, none, "0 0 -5 10", 225, 112.5},
      {none, none, "0 0 10 0", 225, 112.5},
      {none, none, "a 0 10 10", 225, 112.5},
      {none, none, "0 0 inf 10", 225, 112.5},
      {none, none, " 0, 0 ,40\t20 junk", 30, 15},
      {"100", none, none, 75, 112.5},
      {"100px", none, none, 75, 112.5},
      {"100pxpx", none, none, 75, 112.5},
      {" 100 px", none, none, 75, 112.5},
      {"100PX", none, none, 225, 112.5},
      {"100px ", none, none, 225, 112.5},
      {none, "40", none, 225, 30},
      {"-5", none, none, 1, 112.5},
      {"0", "0", none, 1, 1},
      // A NaN side is 0 pt, raised to the minimum.
      {"+1e2", "nan", none, 75, 1},
  };
  const style::ComputedStyle s = base_style();
  for (const SvgCase& c : cases) {
    const canvas::Size got =
        inline_svg_box_size(std::nullopt, std::nullopt, opt(c.width), opt(c.height), opt(c.view_box), s);
    EXPECT_EQ(got.width, pt(c.expect_w)) << c.width.value_or("-") << " " << c.height.value_or("-") << " "
                                         << c.view_box.value_or("-");
    EXPECT_EQ(got.height, pt(c.expect_h)) << c.width.value_or("-") << " " << c.height.value_or("-") << " "
                                          << c.view_box.value_or("-");
  }
}

TEST(ReplacedSize, InlineSvgBoxPrecedence) {
  style::ComputedStyle s = base_style();
  // The style attribute beats the width attribute.
  canvas::Size got = inline_svg_box_size(pt(30), std::nullopt, "100", std::nullopt, "0 0 2 1", s);
  EXPECT_EQ(got.width, pt(30));
  // The viewBox is twice as wide as it is high, so 30 pt of width gives 15 pt of height.
  EXPECT_EQ(got.height, pt(15));
  // Computed sizes resolve against the default box.
  s.width = style::Length::percent(0.5f);
  got = inline_svg_box_size(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, s);
  // Half of the default width of 225 pt. The height below is the default 112.5 pt, equal by
  // coincidence.
  EXPECT_EQ(got.width, pt(112.5));
  EXPECT_EQ(got.height, pt(112.5));
  s.height = style::Length::em(2.0f);  // 24 pt at a 12 pt font
  got = inline_svg_box_size(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, s);
  EXPECT_EQ(got.height, pt(24));
  // A computed size of zero counts as absent; the ratio then decides.
  s.width = style::Length::zero();
  got = inline_svg_box_size(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "0 0 400 200", s);
  // The 2em height set above still holds at 24 pt, and the 2:1 viewBox doubles it for the width.
  EXPECT_EQ(got.width, pt(48));
  EXPECT_EQ(got.height, pt(24));
  // The attribute beats the computed width.
  got = inline_svg_box_size(std::nullopt, std::nullopt, "8", std::nullopt, std::nullopt, s);
  EXPECT_EQ(got.width, pt(6));
}

}  // namespace
}  // namespace qv::html
