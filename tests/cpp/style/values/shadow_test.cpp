/*
 * Checks the parsers for box-shadow and text-shadow lists and the writer for text-shadow. Both
 * parsers give a list of ShadowSpec entries, or nothing if one entry is bad, and box-shadow
 * accepts a spread and inset on top. Colours that depend on the element are kept as text next to
 * the parsed colour. The writer stores a parsed list, a wide keyword or, for text with var(), the
 * raw text, and must clear whichever form was there before.
 */
#include "style/values/shadow.h"

#include <gtest/gtest.h>

#include <string>

#include "style/values/length.h"

namespace qv::style {
namespace {

// Expected lengths are in points, at three quarters of a CSS pixel: 2px is 1.5.
Length pt(float p) { return Length::points(Pt::from_f32(p)); }

TEST(ShadowList, NoneAndInvalidLists) {
  EXPECT_EQ(parse_box_shadow_list(" NONE "), ShadowList{});
  EXPECT_EQ(parse_text_shadow_list("none"), ShadowList{});
  // Both parsers refuse all of these: none beside another entry, fewer than two or more than four
  // lengths, a negative blur, percentages even inside calc(), two colours, and a repeated or
  // contradictory inset. One bad entry, as in "1px 2px red, 3px", spoils the list.
  const char* invalid[] = {
      "none, 1px 1px",       "",                      "  ",                    "1px",
      "1px 2px -3px",        "1px 2px 10%",           "1px calc(10% + 2px)",   "1px 2px red blue",
      "1px 2px red currentcolor", "inset outset 1px 2px", "inset inset 1px 2px", "1px 2px red, 3px",
      "1px 2px 3px 4px 5px", "1px 2px bogus",         "1px auto",              "1px 2px -1em",
  };
  for (const char* text : invalid) {
    EXPECT_EQ(parse_box_shadow_list(text), std::nullopt) << text;
    EXPECT_EQ(parse_text_shadow_list(text), std::nullopt) << text;
  }
}

TEST(ShadowList, OrderFreeParts) {
  const auto a = parse_text_shadow_list("2px red 3px");
  const auto b = parse_text_shadow_list("red 2px 3px");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 1u);
  // The colour may stand between the lengths; only the order of the lengths among themselves
  // counts.
  EXPECT_EQ(*a, *b);
  const ShadowSpec& s = a->front();
  EXPECT_EQ(s.offset_x, pt(1.5f));
  EXPECT_EQ(s.offset_y, pt(2.25f));
  EXPECT_EQ(s.blur_radius, Length::zero());
  EXPECT_EQ(s.color, (Color{1, 0, 0}));
  EXPECT_FALSE(s.color_text.has_value());

  // Lengths need not be next to each other; the first is always x.
  const auto split = parse_box_shadow_list("1px inset 2px rgba(0,0,0,0.25) 3px");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->front().offset_x, pt(0.75f));
  // The third length is the blur wherever it stands: 3px gives 2.25.
  EXPECT_EQ(split->front().blur_radius, pt(2.25f));
  EXPECT_TRUE(split->front().inset);
  EXPECT_EQ(split->front().alpha, 0.25f);
}

TEST(ShadowList, BoxOnlyFeatures) {
  const auto box = parse_box_shadow_list("1px 2px 3px 4px inset");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->front().spread, pt(3));
  EXPECT_TRUE(box->front().inset);
  EXPECT_EQ(parse_text_shadow_list("1px 2px 3px 4px inset"), std::nullopt);
  // Spread and inset are each refused on their own, not just together.
  EXPECT_EQ(parse_text_shadow_list("1px 2px 3px 4px"), std::nullopt);
  EXPECT_EQ(parse_text_shadow_list("1px 2px inset"), std::nullopt);

  const auto negative_spread = parse_box_shadow_list("1px 2px 3px -4px OUTSET");
  ASSERT_TRUE(negative_spread);
  // A blur may not be negative but a spread may: -4px gives -3.
  EXPECT_EQ(negative_spread->front().spread, pt(-3));
  EXPECT_FALSE(negative_spread->front().inset);
}

TEST(ShadowList, ColourTexts) {
  const auto plain = parse_text_shadow_list("1px 2px");
  const auto current = parse_text_shadow_list("1px 2px currentColor");
  ASSERT_TRUE(plain && current);
  // Leaving the colour out equals writing currentColor. The keyword is stored in lower case, with
  // opaque black in the colour field.
  EXPECT_EQ(*plain, *current);
  EXPECT_EQ(plain->front().color_text, "currentcolor");
  EXPECT_EQ(plain->front().color, (Color{0, 0, 0}));
  EXPECT_EQ(plain->front().alpha, 1.0f);

  // A var() colour keeps the author's text: custom property names are case-sensitive.
  const auto var = parse_box_shadow_list("1px 2px VAR(--Shadow-Color)");
  ASSERT_TRUE(var);
  EXPECT_EQ(var->front().color_text, "VAR(--Shadow-Color)");

  const auto calc = parse_text_shadow_list("1px calc(1em + 2px)");
  ASSERT_TRUE(calc);
  // Mixed units cannot be reduced to points here, so the em part is kept apart.
  EXPECT_EQ(calc->front().offset_y.kind, Length::Kind::Calc);
  EXPECT_EQ(calc->front().offset_y.mix.em, 1.0f);

  const auto two = parse_box_shadow_list("1px 1px red, inset 0 0 2px blue");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].color, (Color{0, 0, 1}));
  EXPECT_TRUE((*two)[1].inset);
}

TEST(TextShadowWriter, KeywordsListsAndRawText) {
  // Each step starts from the state the last one left, so the order of these calls matters.
  DeclaredStyle d;
  apply_text_shadow_text(d, "Revert");
  EXPECT_EQ(d.text_shadow, TextShadowValue::inherit());
  apply_text_shadow_text(d, "initial");
  EXPECT_EQ(d.text_shadow, TextShadowValue::initial());
  apply_text_shadow_text(d, "var(--S)");
  EXPECT_FALSE(d.text_shadow.is_set());
  EXPECT_EQ(d.text_shadow_raw, "var(--S)");
  apply_text_shadow_text(d, "1px");  // no var(): nothing changes
  EXPECT_EQ(d.text_shadow_raw, "var(--S)");
  // A var() standing for a length: taken as the colour, the entry lacks a
  // length, and the whole text waits.
  apply_text_shadow_text(d, "1px var(--y) red");
  EXPECT_EQ(d.text_shadow_raw, "1px var(--y) red");
  apply_text_shadow_text(d, "revert-layer");
  EXPECT_FALSE(d.text_shadow.is_set());
  EXPECT_FALSE(d.text_shadow_raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kTextShadow], 1);
  apply_text_shadow_text(d, "none");
  // none is a set value holding an empty list, which differs from a style with no text-shadow.
  EXPECT_EQ(d.text_shadow, TextShadowValue::list({}));
  EXPECT_EQ(d.revert_flags[revert_flag::kTextShadow], 0);
}

}  // namespace
}  // namespace qv::style
