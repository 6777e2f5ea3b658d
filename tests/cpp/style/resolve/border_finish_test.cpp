/*
 * Checks how zero_hidden_border_widths clears widths that cannot show and then folds equal side
 * colours into border_color. The cases start from bordered(), which gives the four sides one style
 * and 2pt widths, then change a few fields and run the pass. Widths must be cleared before colours
 * are compared, since a side of zero width has no say in the colour.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "style/resolve/record_apply.h"

namespace qv::style {
namespace {

// Takes thousandths of a point, so pts(2000) is 2pt.
Length pts(std::int64_t milli) { return Length::points(Pt::from_milli(milli)); }
constexpr Color kRed{1.0f, 0.0f, 0.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f};

ComputedStyle bordered(std::uint8_t style_code) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  s.border_style = {style_code, style_code, style_code, style_code};
  s.border_width = {pts(2000), pts(2000), pts(2000), pts(2000)};
  return s;
}

TEST(ZeroHiddenBorderWidths, NoneAndHiddenSidesAndInvisibleOutlines) {
  const std::uint8_t solid = static_cast<std::uint8_t>(LineStyle::Solid);
  const std::pair<std::uint8_t, Length> cases[] = {
      {border_style_code::kNone, pts(0)},
      {border_style_code::kHidden, pts(0)},
      {solid, pts(2000)},
  };
  for (const auto& [code, width] : cases) {
    ComputedStyle s = bordered(code);
    zero_hidden_border_widths(s);
    for (const Length& w : s.border_width) EXPECT_EQ(w, width) << int(code);
  }

  // The outline starts out not visible, so its 3pt width is cleared. It has to be set again before
  // the second run, because the first has already written zero into the style.
  ComputedStyle s = bordered(solid);
  s.outline_width = pts(3000);
  zero_hidden_border_widths(s);
  EXPECT_EQ(s.outline_width, pts(0));
  s.outline_width = pts(3000);
  s.outline_visible = true;
  zero_hidden_border_widths(s);
  EXPECT_EQ(s.outline_width, pts(3000));
}

TEST(ZeroHiddenBorderWidths, UniformSideColourBecomesTheBorderColour) {
  const std::uint8_t solid = static_cast<std::uint8_t>(LineStyle::Solid);
  struct Case {
    const char* name;
    LengthQuad widths;
    std::array<std::optional<Color>, 4> colors;  // t r b l
    std::optional<Color> expected;
  };
  const Length z = pts(0);
  const Length one = pts(1000);
  // Only sides with a width vote, and their colours must be present and equal. In "auto counts as
  // zero" the red right and left sides drop out, which leaves blue and blue. 0.5em votes while
  // 1e-8em does not. NaN differs from itself, so two NaN colours never match.
  const Case cases[] = {
      {"four red", {one, one, one, one}, {kRed, kRed, kRed, kRed}, kRed},
      {"zero sides ignored", {one, z, one, z}, {kBlue, std::nullopt, kBlue, std::nullopt}, kBlue},
      {"auto counts as zero", {one, Length::auto_(), one, Length::auto_()}, {kBlue, kRed, kBlue, kRed}, kBlue},
      {"one side without colour", {one, z, one, z}, {kBlue, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
      {"two colours", {one, one, z, z}, {kBlue, kRed, std::nullopt, std::nullopt}, std::nullopt},
      {"all zero", {z, z, z, z}, {kRed, kRed, kRed, kRed}, std::nullopt},
      {"em width counts", {Length::em(0.5f), z, z, z}, {kRed, std::nullopt, std::nullopt, std::nullopt}, kRed},
      {"tiny em is zero", {Length::em(1e-8f), one, z, z}, {std::nullopt, kRed, std::nullopt, std::nullopt}, kRed},
      {"nan colour never equal",
       {one, one, z, z},
       {Color{NAN, 0, 0}, Color{NAN, 0, 0}, std::nullopt, std::nullopt},
       std::nullopt},
  };
  for (const Case& c : cases) {
    ComputedStyle s = bordered(solid);
    s.border_width = c.widths;
    s.border_top_color = c.colors[0];
    s.border_right_color = c.colors[1];
    s.border_bottom_color = c.colors[2];
    s.border_left_color = c.colors[3];
    zero_hidden_border_widths(s);
    EXPECT_EQ(s.border_color, c.expected) << c.name;
  }

  // A set border_color is never replaced.
  ComputedStyle s = bordered(solid);
  s.border_color = kBlue;
  s.border_top_color = s.border_right_color = s.border_bottom_color = s.border_left_color = kRed;
  zero_hidden_border_widths(s);
  EXPECT_EQ(s.border_color, kBlue);

  // Sides styled none take no part once zeroed.
  s = bordered(solid);
  // Index 1 is the right side, the one left without a colour. Were its 2pt width still counted,
  // the missing colour would keep border_color empty.
  s.border_style[1] = border_style_code::kNone;
  s.border_top_color = s.border_bottom_color = s.border_left_color = kRed;
  zero_hidden_border_widths(s);
  EXPECT_EQ(s.border_color, kRed);
}

}  // namespace
}  // namespace qv::style
