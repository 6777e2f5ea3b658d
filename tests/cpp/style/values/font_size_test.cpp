/*
 * Checks how CSS text for font size and line height becomes typed values, and the fixed-point
 * factor those values carry. The table tests hand a string to a parser and compare the result with
 * a value built by hand, so the small builders set out which kind and payload is expected. The
 * conversion test at the start and the saturation tests further down pin the arithmetic at its
 * limits: rounding, range, overflow and very long sums.
 */
#include "style/values/font_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::style {
namespace {

using FK = FontSizeValue::Kind;
using LK = LineHeightValue::Kind;

// A Factor has 32 fraction bits, so 1.0 is 2^32 and the smallest step is 2^-32. The halves and
// multiples of kOne in the expected values rest on that.
constexpr Factor kOne = kFactorOne;
constexpr Factor kMax = std::numeric_limits<Factor>::max();
constexpr Factor kMin = std::numeric_limits<Factor>::min();

// The fields not set here, as in the three builders below, keep their defaults.
FontSizeValue absolute(float p) {
  FontSizeValue v;
  v.kind = FK::Absolute;
  v.size = Pt::from_f32(p);
  return v;
}
FontSizeValue scale(Factor f) {
  FontSizeValue v;
  v.kind = FK::Scale;
  v.factor = f;
  return v;
}
FontSizeValue sum(LengthSum s) {
  FontSizeValue v;
  v.kind = FK::Sum;
  v.terms = s;
  return v;
}
FontSizeValue of(FK k) {
  FontSizeValue v;
  v.kind = k;
  return v;
}

TEST(FactorFromF32, ExactRounding) {
  EXPECT_EQ(factor_from_f32(1.0f), kOne);
  // 1.2f is 0x99999A * 2^-23, and 32 fraction bits make that 0x99999A << 9 = 0x133333400. The
  // float converts exactly, its own error included.
  EXPECT_EQ(factor_from_f32(1.2f), Factor{0x133333400});
  EXPECT_EQ(factor_from_f32(-0.5f), -(kOne / 2));
  EXPECT_EQ(factor_from_f32(std::ldexp(1.0f, -33)), 0);     // exactly half: to even
  EXPECT_EQ(factor_from_f32(3 * std::ldexp(1.0f, -33)), 2);  // 1.5: to even
  EXPECT_EQ(factor_from_f32(-3 * std::ldexp(1.0f, -33)), -2);
  // 2^31 with 32 fraction bits would be 2^63, one more than a signed 64-bit word holds. The
  // negative bound is refused as well, which keeps the range symmetric.
  EXPECT_FALSE(factor_from_f32(2147483648.0f).has_value());
  EXPECT_FALSE(factor_from_f32(-2147483648.0f).has_value());
  EXPECT_FALSE(factor_from_f32(std::numeric_limits<float>::infinity()).has_value());
  EXPECT_FALSE(factor_from_f32(std::numeric_limits<float>::quiet_NaN()).has_value());
  EXPECT_EQ(factor_from_f32(2147483520.0f), Factor{2147483520} << 32);  // largest float below 2^31
}

TEST(ParseFontSize, Table) {
  struct Case {
    const char* text;
    FontSizeValue expected;
  };
  LengthSum rem2;
  rem2.rem = 2 * kOne;
  LengthSum vw10;
  vw10.vw = *factor_from_f32(0.1f);
  // 20px at 0.75 pt per pixel is the 15 pt subtracted here.
  LengthSum em1_minus15;
  em1_minus15.em = kOne;
  em1_minus15.pt = Pt::from_f32(-15);
  // A percentage counts against the font size like an em, so 1em + 50% folds to 1.5em.
  LengthSum em15;
  em15.em = kOne + kOne / 2;
  LengthSum rem2_pt45;
  rem2_pt45.rem = 2 * kOne;
  rem2_pt45.pt = Pt::from_f32(4.5f);
  // A single em or percentage gives a Scale, while rem, viewport units and a calc() that keeps a
  // relative part give a Sum. A calc() holding nothing but em is still a Sum. An overflowing px
  // literal becomes 0 pt, whereas an overflowing relative one is no value.
  const Case cases[] = {
      {"medium", absolute(12)},
      {"MEDIUM", absolute(12)},
      {"  medium\t", absolute(12)},
      {"xxx-large", absolute(30)},
      {"xx-small", absolute(6.75f)},
      {"larger", scale(kFactorLarger)},
      {"smaller", scale(kFactorSmaller)},
      {"1.2em", scale(0x133333400)},
      {"0", absolute(0)},
      {"+0", absolute(0)},
      {"12", of(FK::NotSet)},
      {"auto", of(FK::NotSet)},
      {"-2px", of(FK::NotSet)},
      {"-1em", of(FK::NotSet)},
      {"-10%", of(FK::NotSet)},
      {"calc(1em - 20px)", sum(em1_minus15)},
      {"16px", absolute(12)},
      {"1in", absolute(72)},
      {"2rem", sum(rem2)},
      {"50%", scale(kOne / 2)},
      {"10vw", sum(vw10)},
      {"2ex", of(FK::NotSet)},
      {"calc(1em + 50%)", sum(em15)},
      {"calc(2 * (1rem + 3px))", sum(rem2_pt45)},
      {"min(1em, 10px)", of(FK::NotSet)},
      {"calc(3)", of(FK::NotSet)},
      {"inherit", of(FK::Inherit)},
      {"revert-layer", of(FK::Inherit)},
      {"unset", of(FK::Inherit)},
      {"initial", of(FK::Initial)},
      {"", of(FK::NotSet)},
      // No factor for 2^31 or more, nor for an overflowing literal.
      {"3000000000em", of(FK::NotSet)},
      {"1e39em", of(FK::NotSet)},
      {"1e39%", of(FK::NotSet)},
      {"1e39vw", of(FK::NotSet)},
      {"calc(1e39 * 1em)", of(FK::NotSet)},
      {"1e39px", absolute(0)},
  };
  for (const Case& c : cases) {
    const FontSizeValue got = parse_font_size(c.text);
    EXPECT_EQ(got, c.expected) << c.text << " gave kind " << static_cast<int>(got.kind) << " factor "
                               << got.factor << " size " << got.size.to_f32();
  }
  // Both are Scale values, so they differ in the factor alone: the keyword's constant is not the
  // converted float 1.2f.
  EXPECT_NE(parse_font_size("larger"), parse_font_size("1.2em"));
}

TEST(LengthSumFromCalc, WordsSaturate) {
  // Each literal fits a Factor, but their sum of 4e9 lies above 2^31, so the fold clamps to the
  // largest word instead of wrapping to a negative one.
  const FontSizeValue up = parse_font_size("calc(2000000000em + 2000000000em)");
  ASSERT_EQ(up.kind, FK::Sum);
  EXPECT_EQ(up.terms.em, kMax);
  const FontSizeValue down = parse_font_size("calc(-2000000000rem - 2000000000rem)");
  ASSERT_EQ(down.kind, FK::Sum);
  EXPECT_EQ(down.terms.rem, kMin);
  // 2000000000vw is a factor of 2e7, which fits; times 400 it is 8e9, so here the multiplication
  // has to saturate.
  const FontSizeValue times = parse_font_size("calc(2000000000vw * 400)");
  ASSERT_EQ(times.kind, FK::Sum);
  EXPECT_EQ(times.terms.vw, kMax);
}

TEST(LengthSumFromCalc, LongSumsFoldInOrder) {
  std::string text = "calc(1pt";
  // The closing parenthesis is left off so that the same text can grow further below. The even i
  // from 2 to 998 add 499 points to the first one, which makes 500; the odd ones add em.
  for (int i = 1; i < 1000; ++i) text += i % 2 == 0 ? " + 1pt" : " + 1em";
  const FontSizeValue sum = parse_font_size(text + ")");
  ASSERT_EQ(sum.kind, FK::Sum);
  EXPECT_EQ(sum.terms.pt, Pt::from_f32(500));
  // Past the term cap of the reader: not a font size, and no crash.
  for (int i = 1000; i < 50000; ++i) text += " + 1pt";
  EXPECT_NE(parse_font_size(text + ")").kind, FK::Sum);
}

TEST(LengthSumFromDimension, Units) {
  using css::LengthUnit;
  EXPECT_EQ(length_sum_from_dimension(LengthUnit::Pc, 1)->pt, Pt::from_f32(12));
  // Viewport units are stored as a fraction of the page side, so 50vmax is 0.5.
  EXPECT_EQ(length_sum_from_dimension(LengthUnit::Vmax, 50)->vmax, kOne / 2);
  EXPECT_FALSE(length_sum_from_dimension(LengthUnit::Ch, 1).has_value());
  EXPECT_FALSE(length_sum_from_dimension(LengthUnit::Vh, std::numeric_limits<float>::quiet_NaN()).has_value());
}

TEST(ParseLineHeight, Table) {
  struct Case {
    const char* text;
    LineHeightValue expected;
  };
  // A default-constructed value stands for text that did not read.
  LineHeightValue not_set;
  LineHeightValue inherit;
  inherit.kind = LK::Inherit;
  LineHeightValue initial;
  initial.kind = LK::Initial;
  LengthSum rem1;
  rem1.rem = kOne;
  // Unlike a font size, a line height takes a bare number, kept apart from the multiple that em
  // and percentages give. Negative, non-finite and overflowing numbers are refused. In lengths,
  // 18px is 13.5 pt and the 2px inside calc() is 1.5 pt.
  const Case cases[] = {
      {"1.5", LineHeightValue::of_number(1.5f)},
      {"0", LineHeightValue::of_number(0)},
      {"+2", LineHeightValue::of_number(2)},
      {"-1", not_set},
      {"nan", not_set},
      {"inf", not_set},
      {"1e39", not_set},
      {"150%", LineHeightValue::of_multiple(kOne + kOne / 2)},
      {"1.5em", LineHeightValue::of_multiple(kOne + kOne / 2)},
      {"-1.5em", not_set},
      {"18px", LineHeightValue::of_length(Pt::from_f32(13.5f))},
      {"-18px", not_set},
      {"1rem", LineHeightValue::of_terms(rem1)},
      {"Normal", LineHeightValue::normal()},
      {"initial", initial},
      {"revert-layer", inherit},
      {"2ex", not_set},
      {"calc(1em + 2px)", LineHeightValue::of_terms(LengthSum{Pt::from_f32(1.5f), kOne, 0, 0, 0, 0, 0})},
      {"1e39em", not_set},
      {"", not_set},
  };
  for (const Case& c : cases) {
    const LineHeightValue got = parse_line_height(c.text);
    EXPECT_EQ(got, c.expected) << c.text << " gave kind " << static_cast<int>(got.kind);
  }
}

}  // namespace
}  // namespace qv::style
