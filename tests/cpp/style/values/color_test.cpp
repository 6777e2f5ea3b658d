/*
 * Checks how colour text, single colour components and parsed CSS colours turn into channels from
 * 0 to 1 or into stored style colours. Text goes through parse_color and is compared with literal
 * channels or, for some odd spellings, with the route through the CSS parser and
 * color_from_css_rgba. The component and hex readers are also called directly. The last tests
 * write into a DeclaredStyle and look at the side effects: a stored colour must also clear the raw
 * text and revert flag kept for the same field.
 */
#include "style/values/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "css/parser.h"

namespace qv::style {
namespace {

// The ASSERT leaves only this helper when there is no colour, so the dereferences below stay valid
// and the caller's loop goes on to its next case. The text is streamed into each check because
// many cases share these lines.
void expect_rgba(const std::optional<Rgba>& got, Rgba want, const char* text) {
  ASSERT_TRUE(got.has_value()) << text;
  EXPECT_NEAR(got->r, want.r, 1e-6) << text;
  EXPECT_NEAR(got->g, want.g, 1e-6) << text;
  EXPECT_NEAR(got->b, want.b, 1e-6) << text;
  EXPECT_NEAR(got->a, want.a, 1e-6) << text;
}

// The route parse_color is measured against: CSS parser first, then conversion. It gives nullopt
// both when the parser refuses the text and when the parsed colour has no channels of its own.
std::optional<Rgba> typed(const char* text) {
  const auto c = css::values::parse_color_text(text);
  if (!c) return std::nullopt;
  return color_from_css_rgba(*c);
}

css::TokenList tokens(std::string_view text) {
  return css::build_token_list(css::parse_component_values(text));
}

TEST(ParseColor, FastPathsAndFallback) {
  struct Case {
    const char* text;
    Rgba expected;
  };
  // Values out of range are clamped, so 300 gives 1, -20 gives 0 and alpha 2 gives 1. A bare hsl()
  // number counts as a percentage. For hsl(30 50% 50%) the chroma is 0.5 and the lowest channel
  // 0.25, which makes 0.75, 0.5, 0.25. When the hwb() white and black shares pass 100% together,
  // they are scaled to a grey: 60 / (60 + 60) = 0.5. Transparent is white with alpha 0, not black.
  const Case cases[] = {
      {"rgb(255, 0, 0)", {1, 0, 0, 1}},
      {"rgb(100% 50% 0 / 25%)", {1, 0.5f, 0, 0.25f}},
      {"rgba(0, 0, 0)", {0, 0, 0, 1}},
      {"rgb(0, 0, 0, 50%)", {0, 0, 0, 0.5f}},
      {"RGB(300, -20, 0, 2)", {1, 0, 0, 1}},
      {"rgb(none 0 0)", {0, 0, 0, 1}},
      {"rgb(0 0 0 / none)", {0, 0, 0, 1}},
      {"rgb(50%% 0 0)", {0.5f, 0, 0, 1}},
      {"hsl(120 100% 50%)", {0, 1, 0, 1}},
      {"hsl(120, 100, 50)", {0, 1, 0, 1}},
      {"hsl(0.5turn 100% 50%)", {0, 1, 1, 1}},
      {"hsl(-120deg 100% 50%)", {0, 0, 1, 1}},
      {"hsl(30 50% 50%)", {0.75f, 0.5f, 0.25f, 1}},
      {"hsla(0 0% 40% / 0.5)", {0.4f, 0.4f, 0.4f, 0.5f}},
      {"hwb(0 60% 60%)", {0.5f, 0.5f, 0.5f, 1}},
      {"hwb(120 0% 0% / 50%)", {0, 1, 0, 0.5f}},
      {"transparent", {1, 1, 1, 0}},
      {"Black", {0, 0, 0, 1}},
      {"fff", {1, 1, 1, 1}},
      {"#FFF", {1, 1, 1, 1}},
      {"ffffff", {1, 1, 1, 1}},
      {"c0ffee", {0xc0 / 255.0f, 1, 0xee / 255.0f, 1}},
      {"#ff000080", {1, 0, 0, 128 / 255.0f}},  // read by the CSS parser
      {"red,", {1, 0, 0, 1}},
      {"red,,,", {1, 0, 0, 1}},
  };
  for (const Case& c : cases) expect_rgba(parse_color(c.text), c.expected, c.text);
}

TEST(ParseColor, OwnReaderGivesUpToTheTypedReader) {
  // Mixed separators, commas in hwb() and relative colours. The test does not say which of these
  // are colours, only that both routes agree.
  for (const char* text : {"rgb(1 2, 3)", "rgb(1, 2, 3 / 0.5)", "hwb(0, 0%, 0%)", "rgb(from red r g b)"}) {
    const auto got = parse_color(text);
    const auto want = typed(text);
    // Must stay an ASSERT: the next line dereferences want after testing got alone.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) expect_rgba(got, *want, text);
  }
}

TEST(ParseColor, NoColour) {
  // currentcolor and var() are valid CSS but have no channels until they are resolved, so they are
  // refused here just like malformed text.
  for (const char* text : {"", " , , ", "currentcolor", "var(--x)", "rgb(1, 2)", "#12345g", "notacolor"}) {
    EXPECT_FALSE(parse_color(text).has_value()) << text;
  }
}

TEST(ParseColor, NonFiniteNumbersNeverReachAChannel) {
  // 1e39 is above the largest float, about 3.4e38. 1e38 still fits, but as turns it becomes 3.6e40
  // degrees, so the overflow appears only in the unit conversion.
  for (const char* text : {"rgb(nan, 0, 0)", "rgb(0 0 0 / nan)", "rgb(0 0 0 / 1e39)", "hsl(1e38turn 100% 50%)",
                           "hsl(inf 100% 50%)", "hwb(0 nan 0)", "rgb(0 0 0 / -inf)"}) {
    const auto c = parse_color(text);
    // Refusing the text is as good as clamping it; the test only rules out a colour with a bad
    // channel.
    if (!c) continue;
    for (const float v : {c->r, c->g, c->b, c->a}) {
      // Written as two comparisons joined by && because NaN fails both, so this catches NaN as
      // well as values out of range.
      EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << text << " gave " << v;
    }
  }
  EXPECT_FALSE(parse_alpha("nan").has_value());
  EXPECT_FALSE(parse_rgb_channel("inf").has_value());
  EXPECT_FALSE(parse_gradient_angle("1e38turn").has_value());
}

TEST(ColorComponents, Readers) {
  // A missing alpha means opaque, while a missing colour channel means 0.
  EXPECT_EQ(parse_alpha("none"), 1.0f);
  EXPECT_EQ(parse_rgb_channel("none"), 0.0f);
  // A bare number is on the percent scale here: 50 / 100 = 0.5.
  EXPECT_EQ(parse_number_or_percent("50"), 0.5f);
  EXPECT_EQ(parse_number_or_percent("150%"), 1.0f);
  EXPECT_FALSE(parse_rgb_channel("abc%").has_value());
  // 1.5708 is pi / 2 rounded, which gives slightly more than 90 degrees, hence the wider
  // tolerance.
  EXPECT_NEAR(*parse_gradient_angle("1.5708rad"), 90.0f, 1e-3);
  // A gradient angle needs its unit, unlike a hue, where a bare 30 is read as degrees.
  EXPECT_FALSE(parse_gradient_angle("45").has_value());
  // A full circle is 400 grad, so 100 * 360 / 400 = 90.
  EXPECT_FLOAT_EQ(*parse_gradient_angle("100grad"), 90.0f);
  EXPECT_FLOAT_EQ(*parse_gradient_angle("0.25turn"), 90.0f);
  EXPECT_FLOAT_EQ(*parse_gradient_angle("45 DEG"), 45.0f);
  EXPECT_EQ(parse_hue("30"), 30.0f);
  EXPECT_EQ(parse_hue("none"), 0.0f);
  EXPECT_EQ(split_color_args("1 2 3 / 50%"), (std::optional<std::pair<std::string, std::string>>{{"1 2 3", "50%"}}));
  // Only a slash outside brackets separates the alpha; the ones inside calc() and [a/b] belong to
  // the components.
  EXPECT_EQ(split_color_args("calc(1 / 2) 3 [a/b] / 1")->first, "calc(1 / 2) 3 [a/b]");
  EXPECT_FALSE(split_color_args("1 2 3 /").has_value());
}

// This reader takes three or six digits and has no place for alpha, so the four and eight digit
// forms are refused, although parse_color does read #ff000080.
TEST(ParseHexColor, Forms) {
  EXPECT_EQ(parse_hex_color(" #fff "), (Color{1, 1, 1}));
  // 0x80 is 128, so the channel is 128 / 255 and not exactly one half.
  EXPECT_EQ(parse_hex_color("#FF8000"), (Color{1, 128 / 255.0f, 0}));
  EXPECT_FALSE(parse_hex_color("#ff800080").has_value());
  EXPECT_FALSE(parse_hex_color("#f80a").has_value());
  EXPECT_FALSE(parse_hex_color("  ").has_value());
  EXPECT_FALSE(parse_hex_color("#12345g").has_value());
  EXPECT_FALSE(parse_hex_color("##fff").has_value());
}

// Mended: a translucent colour keeps its alpha (it was blended over white,
// which paints a white pill over a dark box).
TEST(ColorFromCss, KeepsAlphaAndKinds) {
  using css::values::CssColor;
  const StyleColor half = color_from_css(CssColor::rgba(255, 0, 0, 128));
  ASSERT_EQ(half.kind, StyleColor::Kind::Rgb);
  EXPECT_EQ(half.color, (Color{1, 0, 0, 128 / 255.0f}));
  // Transparent black is still a set colour; it must not be mistaken for NotSet.
  EXPECT_EQ(color_from_css(CssColor::rgba(0, 0, 0, 0)), StyleColor::rgb(Color{0, 0, 0, 0}));
  EXPECT_EQ(color_from_css(CssColor::rgba(0, 0, 0, 255)), StyleColor::rgb(Color{0, 0, 0, 1}));
  EXPECT_EQ(color_from_css(CssColor::current_color()).kind, StyleColor::Kind::CurrentColor);
  // A system colour carries only a keyword, so there are no channels to convert: one function
  // answers NotSet, the other nullopt.
  CssColor system;
  system.kind = css::values::ColorKind::System;
  system.keyword = "canvas";
  EXPECT_EQ(color_from_css(system).kind, StyleColor::Kind::NotSet);
  EXPECT_FALSE(color_from_css_rgba(system).has_value());
  const auto rgba = color_from_css_rgba(CssColor::rgba(0, 0, 255, 51));
  ASSERT_TRUE(rgba);
  // 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(rgba->a, 0.2f);
  EXPECT_EQ(rgba->b, 1.0f);
}

// Runs the three keyword writers on the same tokens. unset and the revert keywords differ by field
// because color is an inherited property, while background and border colours are not.
TEST(ColorKeywordWriters, PerFieldKinds) {
  using K = StyleColor::Kind;
  struct Case {
    const char* text;
    K color, background, border;
  };
  const Case cases[] = {
      {"inherit", K::Inherit, K::Inherit, K::Inherit},
      {"initial", K::Initial, K::Initial, K::Initial},
      {"unset", K::Inherit, K::Initial, K::Initial},
      {"revert", K::Inherit, K::Initial, K::Initial},
      {"REVERT-LAYER", K::Inherit, K::Initial, K::Initial},
      {"CurrentColor", K::CurrentColor, K::CurrentColor, K::CurrentColor},
      {"red", K::NotSet, K::NotSet, K::NotSet},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    // Filled in beforehand so that each case shows whether the writer cleared them or left them
    // alone.
    d.color_raw = "var(--c)";
    d.revert_flags[revert_flag::kColor] = 1;
    apply_color_keyword_tokens_a(tokens(c.text), d);
    apply_color_keyword_tokens_b(tokens(c.text), d);
    apply_color_keyword_tokens_c(tokens(c.text), d, BoxSide::Left);
    EXPECT_EQ(d.color.kind, c.color) << c.text;
    EXPECT_EQ(d.background.kind, c.background) << c.text;
    EXPECT_EQ(d.border_left_color.kind, c.border) << c.text;
    // red is a colour but not one of these keywords, so the writers must leave the raw text and
    // the flag as they were.
    const bool stored = c.color != K::NotSet;
    EXPECT_EQ(d.color_raw.has_value(), !stored) << c.text;
    EXPECT_EQ(d.revert_flags[revert_flag::kColor], stored ? 0 : 1) << c.text;
  }
}

// Replacing one side of a border set as a whole must not lose the other three. The whole colour is
// copied to the four sides and cleared, and only then is the chosen side overwritten.
TEST(SetBoxSide, ExpandsTheWholeBorderColourFirst) {
  const StyleColor red = StyleColor::rgb(Color{1, 0, 0});
  DeclaredStyle d;
  d.border_color = red;
  d.border_color_raw.reset();
  // Leftovers of an earlier top colour; if they survived the write, they would contradict the new
  // value.
  d.border_top_color_raw = "var(--t)";
  d.revert_flags[revert_flag::kBorderTopColor] = 1;
  set_box_side(d, BoxSide::Top, StyleColor::of(StyleColor::Kind::CurrentColor));
  EXPECT_EQ(d.border_color.kind, StyleColor::Kind::NotSet);
  EXPECT_EQ(d.border_top_color.kind, StyleColor::Kind::CurrentColor);
  EXPECT_FALSE(d.border_top_color_raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kBorderTopColor], 0);
  EXPECT_EQ(d.border_right_color, red);
  EXPECT_EQ(d.border_bottom_color, red);
  EXPECT_EQ(d.border_left_color, red);

  // With BoxSide::All the whole colour stays set next to the physical sides, and the logical
  // inline side is not touched.
  DeclaredStyle all;
  all.border_left_color_raw = "var(--l)";
  set_box_side(all, BoxSide::All, red);
  EXPECT_EQ(all.border_color, red);
  EXPECT_EQ(all.border_left_color, red);
  EXPECT_FALSE(all.border_left_color_raw.has_value());
  EXPECT_EQ(all.border_inline_start_color.kind, StyleColor::Kind::NotSet);
}

}  // namespace
}  // namespace qv::style
