/*
 * Pins two CSS colour writers: rgb_css_text, which prints channels as whole numbers from 0 to 255
 * with the shortest alpha, and fmt_shadow_css, which puts the shadow's lengths before a hex or
 * rgba colour.
 */
#include "style/resolve/color_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::style {
namespace {

TEST(RgbCssText, ShortestFloatsWithoutExponents) {
  struct Case {
    Rgba color;
    const char* text;
  };
  // Channels are clamped to 0..1, then scaled and rounded: 0.5 × 255 = 127.5 gives 128, and an
  // alpha of 1.5 prints as 1.
  const Case cases[] = {
      {Rgba{1, 0.5f, 0, 1}, "rgb(255 128 0 / 1)"},
      {Rgba{0, 0, 0, 0.5f}, "rgb(0 0 0 / 0.5)"},
      {Rgba{1.2f, -0.1f, 0.5f, 1.5f}, "rgb(255 0 128 / 1)"},
      {Rgba{0, 0, 0, 1.0f / 3.0f}, "rgb(0 0 0 / 0.33333334)"},
      {Rgba{0, 0, 0, 1e-7f}, "rgb(0 0 0 / 0.0000001)"},
  };
  for (const Case& c : cases) EXPECT_EQ(rgb_css_text(c.color), c.text);
}

TEST(FmtShadowCss, HexWhenOpaqueElseRgba) {
  auto shadow = [](Color c, float alpha) {
    ShadowSpec s;
    s.offset_x = Length::points(Pt::from_milli(2000));
    s.offset_y = Length::points(Pt::from_milli(3000));
    s.spread = Length::points(Pt::from_milli(9000));  // takes no part
    s.color = c;
    s.alpha = alpha;
    return s;
  };
  // The third length is zero because the helper leaves it unset.
  const std::string lengths = Length::points(Pt::from_milli(2000)).fmt_css() + " " +
                              Length::points(Pt::from_milli(3000)).fmt_css() + " " + Length::zero().fmt_css() + " ";
  EXPECT_EQ(fmt_shadow_css(shadow(Color{0, 0, 0}, 1.0f)), lengths + "#000000");
  EXPECT_EQ(fmt_shadow_css(shadow(Color{1, 0, 0}, 0.5f)), lengths + "rgba(255, 0, 0, 0.500)");
  EXPECT_EQ(fmt_shadow_css(shadow(Color{0.5f, 0, 0}, 0.5f)), lengths + "rgba(128, 0, 0, 0.500)");
  // The switch to hex is at alpha 0.999: 0.9989 stays rgba, though three decimals round it to
  // 0.999.
  EXPECT_EQ(fmt_shadow_css(shadow(Color{0, 0, 0}, 0.9989f)), lengths + "rgba(0, 0, 0, 0.999)");
  EXPECT_EQ(fmt_shadow_css(shadow(Color{0, 0, 0}, 0.999f)), lengths + "#000000");
  EXPECT_EQ(fmt_shadow_css(shadow(Color{1.5f, -1, 0}, 1.0f)), lengths + "#ff0000");
  EXPECT_EQ(fmt_shadow_css(shadow(Color{1.5f, -1, 0}, 0.25f)), lengths + "rgba(255, 0, 0, 0.250)");
}

}  // namespace
}  // namespace qv::style
