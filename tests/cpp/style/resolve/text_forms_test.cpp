/*
 * Checks the exact text that the style formatters print, from single numbers up to lengths, quads,
 * transforms, filters and shadows. Tables pair a value with its expected string, and the helpers
 * pt and P build the point values. The larger forms contain the smaller ones, so a change in
 * number rounding also shows in the later tables.
 */
#include "style/resolve/text_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv::style {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rounds to whole thousandths of a point, so a binary product just under 595280 does not lose a
// thousandth. Finer values need Pt::from_raw.
Pt pt(double points) { return Pt::from_milli(static_cast<std::int64_t>(std::llround(points * 1000))); }
Length P(double points) { return Length::points(pt(points)); }

// Rounding starts from the float's exact value: 0.1875 lies midway between 0.187 and 0.188 and
// goes to the even 8, while 0.0625 goes to 0.062. The sign survives rounding to zero; a NaN loses
// its sign and an infinity keeps it.
TEST(NumberForm, CorrectlyRoundedWithTiesToEvenAndSignedZero) {
  struct Case {
    float value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {1.0625f, 3, "1.062"},  // exact tie: even digit
      {0.0625f, 3, "0.062"},
      {0.1875f, 3, "0.188"},
      {1.0f / 3.0f, 3, "0.333"},
      {-1.5f, 3, "-1.500"},
      {-0.0f, 3, "-0.000"},
      {-0.0001f, 3, "-0.000"},
      {127.5f, 0, "128"},
      {126.5f, 0, "126"},
      {0.4f, 0, "0"},
      {1.5707964f, 6, "1.570796"},
      {14.0f, 2, "14.00"},
      {1e20f, 3, "100000002004087734272.000"},  // never an exponent
      {kNaN, 3, "NaN"},
      {-kNaN, 0, "NaN"},
      {kInf, 3, "inf"},
      {-kInf, 6, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_number(c.value, c.digits), c.text) << c.value;
}

TEST(NumberForm, PointsGoThroughTheNearestFloat) {
  struct Case {
    Pt value;
    const char* text;
  };
  // One raw unit is 2^-32 pt, so 2^28 units are 0.0625 pt, a tie that prints as 0.062. The raw
  // value -1 vanishes in three digits but keeps its minus sign.
  const Case cases[] = {
      {pt(12), "12.000"},
      {pt(595.28), "595.280"},
      {Pt::from_raw(std::int64_t{1} << 28), "0.062"},  // 1/16 pt
      {Pt::from_raw(std::int64_t{3} << 28), "0.188"},  // 3/16 pt
      {pt(-1.5), "-1.500"},
      {Pt::from_raw(-1), "-0.000"},
      {Pt(), "0.000"},
      // 2^24 + 1 pt is no float: the nearest one (ties to even) is printed.
      {Pt::from_raw((std::int64_t{1} << 24 | 1) << 32), "16777216.000"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_points(out, c.value);
    EXPECT_EQ(out, c.text) << c.value.raw();
  }
}

// Channels are clamped to 0..1, then scaled by 255 and rounded: 0.5 gives 127.5, then 128, hex 80;
// 0.998 gives 254.49, then 254, hex fe.
TEST(HexColor, ClampsRoundsHalfAwayAndZeroesNaN) {
  EXPECT_EQ(fmt_hex_color(Color{0.0f, 0.0f, 0.0f}), "#000000");
  EXPECT_EQ(fmt_hex_color(Color{0.5f, 1.7f, kNaN}), "#80ff00");
  EXPECT_EQ(fmt_hex_color(Color{-0.2f, 1.0f, 0.2f}), "#00ff33");
  EXPECT_EQ(fmt_hex_color(Color{kInf, -kInf, 0.998f}), "#ff00fe");
}

TEST(LengthText, EveryKind) {
  struct Case {
    Length length;
    const char* text;
  };
  // A percentage is held as a fraction, so 0.5 prints as 50.000%. A calc() prints all four terms,
  // even zeros, and keeps the plus before a negative one.
  const Case cases[] = {
      {Length::auto_(), "auto"},
      {P(12), "12.000pt"},
      {P(-0.25), "-0.250pt"},
      {Length::percent(0.5f), "50.000%"},
      {Length::em(1.0625f), "1.062em"},
      {Length::rem(2.0f), "2.000rem"},
      {Length::em(kNaN), "NaNem"},
      {Length::calc(LengthMix{pt(10), 0.5f, 0.0f, 0.0f}), "calc(10.000pt + 50.000% + 0.000em + 0.000rem)"},
      {Length::calc(LengthMix{pt(-1), 0.0f, -0.5f, 1.0f}), "calc(-1.000pt + 0.000% + -0.500em + 1.000rem)"},
      {Length::inherit(), "inherit"},
      {Length::initial(), "initial"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.length.fmt_css(), c.text);
}

// The short form may drop the fourth value if it equals the second, then the third if it equals
// the first, then the second if it equals the first. In 1 2 1 3 the fourth differs from the
// second, so the repeated 1 must stay.
TEST(LengthQuadText, PlainAlwaysFourShortByShorthandRules) {
  struct Case {
    LengthQuad quad;
    const char* short_text;
  };
  const Length nan = Length::em(kNaN);
  const Case cases[] = {
      {{P(5), P(5), P(5), P(5)}, "5.000pt"},
      {{P(1), P(2), P(1), P(2)}, "1.000pt 2.000pt"},
      {{P(1), P(2), P(3), P(2)}, "1.000pt 2.000pt 3.000pt"},
      {{P(1), P(2), P(3), P(4)}, "1.000pt 2.000pt 3.000pt 4.000pt"},
      {{P(1), P(2), P(1), P(3)}, "1.000pt 2.000pt 1.000pt 3.000pt"},
      {{P(0), Length::percent(0), P(0), Length::percent(0)}, "0.000pt 0.000%"},
      {{nan, nan, nan, nan}, "NaNem NaNem NaNem NaNem"},  // NaN equals nothing
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_length_quad_short(c.quad), c.short_text);
  EXPECT_EQ(fmt_length_quad({P(5), P(5), P(5), P(5)}), "5.000pt 5.000pt 5.000pt 5.000pt");
  EXPECT_EQ(fmt_length_quad({P(1), Length::auto_(), Length::em(2), Length::percent(0.1f)}),
            "1.000pt auto 2.000em 10.000%");
}

// Each half is shortened on its own, so two values may stand before the slash and four after it.
TEST(CornerRadiiText, SlashOnlyWhenTheHalvesDiffer) {
  const LengthQuad four{P(4), P(4), P(4), P(4)};
  EXPECT_EQ(fmt_corner_radii(CornerRadii{four, four}), "4.000pt");
  EXPECT_EQ(fmt_corner_radii(CornerRadii{four, {P(2), P(2), P(2), P(2)}}), "4.000pt / 2.000pt");
  EXPECT_EQ(fmt_corner_radii(CornerRadii{{P(1), P(2), P(1), P(2)}, {P(1), P(2), P(1), P(3)}}),
            "1.000pt 2.000pt / 1.000pt 2.000pt 1.000pt 3.000pt");
  // The halves are compared as values, not as text: NaN differs from itself, so the slash
  // separates two identical strings.
  const Length nan = Length::percent(kNaN);
  const LengthQuad nans{nan, nan, nan, nan};
  EXPECT_EQ(fmt_corner_radii(CornerRadii{nans, nans}), "NaN% NaN% NaN% NaN% / NaN% NaN% NaN% NaN%");
}

TEST(PositionComponentText, KeywordsOffsetsAndCentre) {
  using A = PositionComponent::Anchor;
  struct Case {
    PositionComponent c;
    const char* text;
  };
  // An offset from Start prints alone, one from End follows its keyword, and Center ignores its 7
  // pt. The zero test uses the stored value: one raw unit below zero is no keyword, although it
  // prints as -0.000pt.
  const Case cases[] = {
      {{A::Start, P(0)}, "left"},
      {{A::End, P(0)}, "right"},
      {{A::End, P(10)}, "right 10.000pt"},
      {{A::Center, P(7)}, "center"},
      {{A::Start, P(5)}, "5.000pt"},
      {{A::Start, Length::percent(0)}, "0.000%"},  // only a point zero is a keyword
      {{A::End, Length::percent(0.25f)}, "right 25.000%"},
      {{A::Start, Length::points(Pt::from_raw(-1))}, "-0.000pt"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_position_component(c.c, "left", "right"), c.text);
  EXPECT_EQ(fmt_position_component({A::Start, P(0)}, "top", "bottom"), "top");
  EXPECT_EQ(fmt_position_component({A::End, P(1)}, "top", "bottom"), "bottom 1.000pt");
}

TEST(TransformText, EveryStep) {
  struct Case {
    Transform step;
    const char* text;
  };
  // Factors and angles get six digits, lengths and the matrix's two offsets three. Angles stay in
  // radians here, while the hue rotation of a filter prints in degrees.
  const Case cases[] = {
      {{Transform::Translate{P(10), Length::percent(0.5f)}}, "translate(10.000pt, 50.000%)"},
      {{Transform::Scale{2.0f, 0.5f}}, "scale(2.000000, 0.500000)"},
      {{Transform::Rotate{1.5707964f}}, "rotate(1.570796rad)"},
      {{Transform::Skew{0.1f, -0.2f}}, "skew(0.100000rad, -0.200000rad)"},
      {{Transform::Matrix{1.0f, 0.0f, -0.0f, 1.0f, pt(10), Pt()}},
       "matrix(1.000000, 0.000000, -0.000000, 1.000000, 10.000pt, 0.000pt)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_transform(c.step), c.text);

  const std::vector<Transform> steps{cases[0].step, cases[2].step};
  EXPECT_EQ(collect_transform_texts(steps),
            (std::vector<std::string>{"translate(10.000pt, 50.000%)", "rotate(1.570796rad)"}));
  EXPECT_TRUE(collect_transform_texts({}).empty());
}

TEST(FilterText, ThresholdsAndNone) {
  struct Case {
    const char* name;
    PaintFilterSpec filter;
    const char* text;
  };
  // Starts from a neutral spec, so a row departs from "none" only through the fields its function
  // sets.
  auto with = [](auto set) {
    PaintFilterSpec f;
    set(f);
    return f;
  };
  // Blur is judged by its stored value, so a single raw unit is printed even though it reads
  // 0.000pt. Amounts must leave their neutral value by more than a threshold; NaN does not count
  // as leaving it, infinity does.
  const Case cases[] = {
      {"neutral", PaintFilterSpec{}, "none"},
      {"negative blur", with([](auto& f) { f.blur_radius = pt(-2); }), "none"},
      {"one raw unit of blur", with([](auto& f) { f.blur_radius = Pt::from_raw(1); }), "blur(0.000pt)"},
      {"brightness within threshold", with([](auto& f) { f.brightness = 1.0000005f; }), "none"},
      {"NaN amount", with([](auto& f) { f.contrast = kNaN; }), "none"},
      {"hue rotate pi", with([](auto& f) { f.hue_rotate = 3.14159265f; }), "hue-rotate(180.000deg)"},
      {"blur before sepia", with([](auto& f) {
         f.sepia = 1.0f;
         f.blur_radius = pt(2);
       }),
       "blur(2.000pt) sepia(1.000)"},
      {"infinite saturate", with([](auto& f) { f.saturate = kInf; }), "saturate(inf)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_filter(c.filter), c.text) << c.name;
}

// The fields are set out of order, yet the text keeps the formatter's sequence, with the shadows
// in list order after the blur.
TEST(FilterText, FixedOrderAndDropShadowClamps) {
  PaintFilterSpec f;
  f.saturate = 3.0f;
  f.opacity = 0.5f;
  f.hue_rotate = 1.5707964f;
  f.sepia = 0.25f;
  f.invert = 1.0f;
  f.contrast = 0.5f;
  f.brightness = 2.0f;
  f.drop_shadows.push_back({pt(1), pt(2), pt(3), Color{1.2f, -0.1f, 0.5f}, 1.5f, true});
  // A NaN channel prints as NaN here, whereas the hex form turns it into 00. The last flag differs
  // between the two shadows and leaves no mark in the text.
  f.drop_shadows.push_back({pt(-1), Pt(), Pt(), Color{0.0f, kNaN, 1.0f}, -1.0f, false});
  f.blur_radius = pt(1);
  EXPECT_EQ(fmt_filter(f),
            "blur(1.000pt) drop-shadow(1.000pt 2.000pt 3.000pt rgba(255,0,128,1.000)) "
            "drop-shadow(-1.000pt 0.000pt 0.000pt rgba(0,NaN,255,0.000)) brightness(2.000) "
            "contrast(0.500) invert(1.000) sepia(0.250) hue-rotate(90.000deg) opacity(0.500) "
            "saturate(3.000)");
}

// The hex form cannot show alpha, so it is kept for nearly full opacity: 0.999 still gives hex,
// 0.5 gives rgba().
TEST(TextShadowText, HexWhenOpaqueElseRgba) {
  ShadowSpec s;
  s.offset_x = P(1);
  s.offset_y = Length::em(-0.5f);
  s.blur_radius = P(3);
  s.color = Color{1.0f, 0.0f, 0.5f};
  // The function appends, so an entry already in the list must survive the calls.
  std::vector<std::string> texts{"kept"};
  s.alpha = 1.0f;
  collect_text_shadow_texts(std::vector<ShadowSpec>{s}, texts);
  s.alpha = 0.999f;
  collect_text_shadow_texts(std::vector<ShadowSpec>{s}, texts);
  s.alpha = 0.5f;
  s.color = Color{1.5f, -1.0f, 0.5f};
  s.color_text = "var(--c)";  // an unresolved text does not change the printed colour
  collect_text_shadow_texts(std::vector<ShadowSpec>{s}, texts);
  // A NaN alpha does not pass as opaque and therefore stays visible in the rgba() form.
  s.alpha = kNaN;
  collect_text_shadow_texts(std::vector<ShadowSpec>{s}, texts);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "kept",
                       "1.000pt -0.500em 3.000pt #ff0080",
                       "1.000pt -0.500em 3.000pt #ff0080",
                       "1.000pt -0.500em 3.000pt rgba(255, 0, 128, 0.500)",
                       "1.000pt -0.500em 3.000pt rgba(255, 0, 128, NaN)",
                   }));
}

}  // namespace
}  // namespace qv::style
