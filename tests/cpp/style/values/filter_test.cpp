/*
 * Checks how CSS filter text becomes a PaintFilterSpec, and how related compositing properties are
 * read. The parser is tested first, through a helper that fixes the font sizes, followed by drop
 * shadows and length conversion, which it is also possible to call directly. Next come the writers
 * that store a parsed spec together with its source text in a DeclaredStyle. The remaining tables
 * cover will-change, mask, blend mode, isolation and opacity, where text that cannot be read
 * yields a "not set" value or leaves the record unchanged.
 */
#include "style/values/filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::style {
namespace {

const Pt k12 = Pt::from_milli(12000);

// Both font sizes are 12pt here, so em and rem give equal results; a test that must tell them
// apart calls parse_filter_list itself with two different sizes.
std::optional<PaintFilterSpec> filter(std::string_view text) { return parse_filter_list(text, k12, k12); }

// A CSS pixel is three quarters of a point, so px(2) is 1.5pt.
Pt px(float v) { return Pt::from_f32(v * 0.75f); }

TEST(FilterList, FoldsTheColourFunctions) {
  struct Case {
    const char* text;
    // A pointer to member lets one loop check a different field of the spec in each row.
    float PaintFilterSpec::*field;
    float expected;
  };
  // Repeated functions fold into one number per field. saturate multiplies, 2 × 3 = 6, and
  // grayscale works through the same field: 25% leaves 0.75, times 2 is 1.5. Two invert(0.5) give
  // 1 - 0.5 × 0.5 = 0.75. Out-of-range input is clamped, so brightness(-1) becomes 0 and sepia(2)
  // becomes 1. Empty parentheses mean 1 for sepia but 0 for hue-rotate.
  const Case cases[] = {
      {"saturate(2) saturate(3)", &PaintFilterSpec::saturate, 6.0f},
      {"grayscale(1)", &PaintFilterSpec::saturate, 0.0f},
      {"grayscale(25%) saturate(2)", &PaintFilterSpec::saturate, 1.5f},
      {"saturate(50%)", &PaintFilterSpec::saturate, 0.5f},
      {"SATURATE(2)", &PaintFilterSpec::saturate, 2.0f},
      {"brightness(-1)", &PaintFilterSpec::brightness, 0.0f},
      {"contrast(150%)", &PaintFilterSpec::contrast, 1.5f},
      {"opacity(150%)", &PaintFilterSpec::opacity, 1.0f},
      {"opacity(0.5) opacity(0.5)", &PaintFilterSpec::opacity, 0.25f},
      {"invert(0.5) invert(0.5)", &PaintFilterSpec::invert, 0.75f},
      {"sepia()", &PaintFilterSpec::sepia, 1.0f},
      {"sepia(2)", &PaintFilterSpec::sepia, 1.0f},
      {"hue-rotate()", &PaintFilterSpec::hue_rotate, 0.0f},
  };
  for (const Case& c : cases) {
    const auto spec = filter(c.text);
    // ASSERT leaves the test on failure, so the dereference below never reads an empty optional.
    ASSERT_TRUE(spec.has_value()) << c.text;
    EXPECT_FLOAT_EQ((*spec).*c.field, c.expected) << c.text;
  }
  // Angles are stored in radians: 90 degrees and a quarter turn are both half of pi, about 1.5708.
  EXPECT_NEAR(filter("hue-rotate(90deg)")->hue_rotate, 1.5708f, 1e-4f);
  EXPECT_NEAR(filter("hue-rotate(0.25turn)")->hue_rotate, 1.5708f, 1e-4f);
}

TEST(FilterList, NoneIsTheIdentityAndBlankIsUnreadable) {
  // Comparing with a default-constructed spec ties the field defaults to "no filtering"; changing
  // a default would break this meaning of none.
  EXPECT_EQ(filter(" NONE "), PaintFilterSpec{});
  EXPECT_FALSE(filter("").has_value());
  EXPECT_FALSE(filter("   ").has_value());
}

TEST(FilterList, UnreadableValuesAsAWhole) {
  // One bad function discards the whole list, as "saturate(2) inherit" shows. The folded result
  // must be finite too: 1e30 × 1e30 exceeds the float limit of about 3.4e38, and so does the sum
  // of four angles of 1e38, although each is finite alone.
  for (const char* text : {"hue-rotate(90)", "saturate(abc)", "saturate(inf)", "saturate(nan)", "opacity(nan%)",
                           "url(x)", "inherit", "saturate(2) inherit", "blur(-1px)", "blur(10%)", "blur(1px",
                           "drop-shadow()", "saturate(1e30) saturate(1e30)",
                           "hue-rotate(1e38rad) hue-rotate(1e38rad) hue-rotate(1e38rad) hue-rotate(1e38rad)"}) {
    EXPECT_FALSE(filter(text).has_value()) << text;
  }
}

TEST(FilterList, BlurRadiiAddUp) {
  // 2px + 4px = 6px, which is 4.5pt or 4500 thousandths.
  EXPECT_EQ(filter("blur(2px) blur(4px)")->blur_radius, Pt::from_milli(4500));
  EXPECT_EQ(filter("blur(1em)")->blur_radius, k12);
  // A root size of 20pt against an element size of 12pt proves that rem uses the third argument.
  EXPECT_EQ(parse_filter_list("blur(1rem)", k12, Pt::from_milli(20000))->blur_radius, Pt::from_milli(20000));
  EXPECT_EQ(filter("blur()")->blur_radius, Pt());
  // 1em is 12pt and 2px is 1.5pt, together 13.5pt.
  EXPECT_EQ(filter("blur(calc(1em + 2px))")->blur_radius, Pt::from_milli(13500));
}

TEST(DropShadow, Forms) {
  // With two lengths the blur is zero, and with no colour written the shadow follows the current
  // colour at full opacity.
  const auto plain = filter("drop-shadow(1px 2px)");
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->drop_shadows.size(), 1u);
  const FilterDropShadowSpec& s = plain->drop_shadows[0];
  EXPECT_EQ(s.offset_x, px(1));
  EXPECT_EQ(s.offset_y, px(2));
  EXPECT_EQ(s.blur_radius, Pt());
  EXPECT_TRUE(s.color_is_current_color);
  EXPECT_EQ(s.opacity, 1.0f);

  // The alpha of the colour ends up in the separate opacity field.
  const auto translucent = parse_drop_shadow("1px 2px 3px rgba(0,0,0,0.5)", k12, k12);
  ASSERT_TRUE(translucent.has_value());
  EXPECT_FLOAT_EQ(translucent->opacity, 0.5f);
  EXPECT_FALSE(translucent->color_is_current_color);
  EXPECT_EQ(translucent->blur_radius, px(3));

  // The colour may stand before the lengths, and a bare 0 is accepted as a length.
  const auto colour_first = parse_drop_shadow("red 1em 0", k12, k12);
  ASSERT_TRUE(colour_first.has_value());
  EXPECT_EQ(colour_first->offset_x, k12);
  EXPECT_EQ(colour_first->color, (Color{1.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(parse_drop_shadow("1px 1px currentColor", k12, k12)->color_is_current_color);

  // A shadow takes two or three lengths and at most one colour, with currentcolor counted as a
  // colour. A fourth length, inset, a negative blur, a percentage or var() refuses the entry.
  for (const char* text : {"1px 2px inset", "1px", "1px 2px 3px 4px", "1px 2px var(--c)", "1px 2px red blue",
                           "1px 2px currentcolor red", "1px 2px -3px", "10% 2px"}) {
    EXPECT_FALSE(parse_drop_shadow(text, k12, k12).has_value()) << text;
  }

  // Entries stay in text order.
  const auto two = filter("drop-shadow(1px 1px red) blur(1px) drop-shadow(2px 2px blue)");
  // The blur between the two shadows does not break up the list. The size is asserted first
  // because index 1 is read next.
  ASSERT_EQ(two->drop_shadows.size(), 2u);
  EXPECT_EQ(two->drop_shadows[1].offset_x, px(2));
}

TEST(FilterLengthToPt, KindsAndNonFiniteProducts) {
  EXPECT_EQ(filter_length_to_pt(Length::em(2.0f), k12, k12), Pt::from_milli(24000));
  // A length of a usable kind whose product is not finite becomes zero; a percentage, auto, or a
  // calc with a percentage part gives no value instead.
  EXPECT_EQ(filter_length_to_pt(Length::em(std::nanf("")), k12, k12), Pt());
  EXPECT_FALSE(filter_length_to_pt(Length::percent(0.5f), k12, k12).has_value());
  EXPECT_FALSE(filter_length_to_pt(Length::auto_(), k12, k12).has_value());
  LengthMix with_percent;
  with_percent.percent = 0.5f;
  EXPECT_FALSE(filter_length_to_pt(Length::calc(with_percent), k12, k12).has_value());
}

TEST(FilterValueSupported, Keywords) {
  // The support check accepts revert-layer as well as a readable list, yet refuses inherit and
  // text that still contains var().
  EXPECT_TRUE(filter_value_supported("revert-layer"));
  EXPECT_TRUE(filter_value_supported("none"));
  EXPECT_TRUE(filter_value_supported("blur(2px) sepia()"));
  EXPECT_FALSE(filter_value_supported("inherit"));
  EXPECT_FALSE(filter_value_supported("blur(var(--r))"));
}

TEST(FilterWriters, StoreTheSpecAndKeepTheText) {
  DeclaredStyle d;
  d.revert_flags[revert_flag::kFilter] = 1;
  // The spec is computed, but the kept text is the source with only its outer spaces removed; its
  // capitals stay.
  apply_filter_text(d, "  Blur(1em) ");
  ASSERT_TRUE(d.paint_filter.has_value());
  EXPECT_EQ(d.paint_filter->blur_radius, k12);
  EXPECT_EQ(d.paint_filter_raw, "Blur(1em)");
  EXPECT_EQ(d.revert_flags[revert_flag::kFilter], 0);

  apply_filter_text(d, "blur(var(--r))");  // unreadable: nothing changes, the text is not kept
  EXPECT_EQ(d.paint_filter_raw, "Blur(1em)");

  // The backdrop filter has its own spec and text fields, separate from those written above.
  apply_backdrop_filter_text(d, "none");
  EXPECT_EQ(d.backdrop_filter, PaintFilterSpec{});
  EXPECT_EQ(d.backdrop_filter_raw, "none");
}

TEST(BackdropRootFlags, WillChange) {
  struct Case {
    const char* text;
    std::uint8_t expected;  // kFlagNotSet: nothing changed
  };
  // One matching name in the list is enough for 1, and a readable list without one gives 0. An
  // empty item, as in "filter," or "a,,b", makes the whole text have no effect.
  const Case cases[] = {
      {"opacity, transform", 1}, {"transform", 0},  {"filter,", kFlagNotSet}, {"a,,b", kFlagNotSet},
      {"var(--x)", kFlagNotSet}, {"", kFlagNotSet}, {"auto", 0},               {" Mix-Blend-Mode ", 1},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    apply_will_change_text(d, c.text);
    EXPECT_EQ(d.will_change_backdrop_root, c.expected) << c.text;
  }
}

TEST(BackdropRootFlags, Mask) {
  struct Case {
    const char* text;
    std::uint8_t expected;
  };
  // One image layer is enough for 1, even after a none layer. inherit also gives 1, while initial
  // gives 0. A trailing comma or var() leaves the flag not set.
  const Case cases[] = {
      {"none, none", 0}, {"none, url(a.png)", 1}, {"none repeat", 0},      {"inherit", 1},
      {"initial", 0},    {"auto", 0},             {"none,", kFlagNotSet}, {"url(var(--m))", kFlagNotSet},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    apply_mask_text(d, c.text);
    EXPECT_EQ(d.mask_backdrop_root, c.expected) << c.text;
  }
}

TEST(CompositingKeywords, BlendModeIsolationOpacity) {
  EXPECT_EQ(parse_blend_mode("Plus-Lighter"), 16);
  EXPECT_EQ(parse_blend_mode("normal"), 0);
  EXPECT_EQ(parse_blend_mode("plus-darker"), 17);
  EXPECT_EQ(parse_blend_mode("hard light"), kBlendModeNotSet);
  EXPECT_EQ(parse_blend_mode("inherit"), kBlendModeNotSet);

  EXPECT_EQ(parse_isolation("REVERT"), IsolationValue::Initial);
  EXPECT_EQ(parse_isolation("isolate"), IsolationValue::Isolate);
  EXPECT_EQ(parse_isolation("inherit"), IsolationValue::Inherit);
  EXPECT_EQ(parse_isolation(""), IsolationValue::NotSet);

  struct Case {
    const char* text;
    OpacityValue expected;
  };
  // Numbers are clamped to 0..1 and percentages divided by 100. Keyword kinds still carry 1.0 as
  // their number, which the comparison includes. Unreadable or non-finite text equals a default
  // OpacityValue.
  const Case cases[] = {
      {"50%", {OpacityValue::Kind::Number, 0.5f}},
      {"none", {OpacityValue::Kind::Number, 1.0f}},
      {"1.5", {OpacityValue::Kind::Number, 1.0f}},
      {"-1", {OpacityValue::Kind::Number, 0.0f}},
      {"Inherit", {OpacityValue::Kind::Inherit, 1.0f}},
      {"revert-layer", {OpacityValue::Kind::Initial, 1.0f}},
      {"abc", {}},
      {"nan", {}},
      {"-inf", {}},
      {"infinity%", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_opacity_value(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qv::style
