/*
 * Checks how ComputedStyle::text_style turns a computed style into the TextStyle used for a run of
 * text. Font names and line height are derived, visibility is reduced to a flag, and the other
 * fields tested are carried over as they stand. The tests set fields on a root style, call
 * text_style and inspect the result, which is a snapshot: after a field changes it has to be
 * called again. The last test also covers lifetime, since a TextStyle must outlive the style it
 * came from.
 */
#include "style/record/text_style.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "style/record/computed_style.h"

namespace qv::style {
namespace {

Pt pt(std::int64_t milli) { return Pt::from_milli(milli); }

TEST(TextStyleDefault, Values) {
  const TextStyle t = TextStyle::default_style();
  EXPECT_EQ(*t.font_name, "Helvetica");
  EXPECT_TRUE(t.fallback_font_names.empty());
  EXPECT_EQ(t.font_size, pt(12000));
  // The default matches what a normal line height gives at this size: 12 * 6/5 = 14.4 pt.
  EXPECT_EQ(t.line_height, pt(14400));
  EXPECT_TRUE(t.line_height_normal);
  EXPECT_EQ(t.root_font_size, pt(12000));
  EXPECT_EQ(t.font_weight, 400);
  EXPECT_EQ(t.text_decoration_thickness.tag, DecorationThickness::kAuto);
  EXPECT_EQ(t.text_underline_offset.tag, UnderlineOffset::kAuto);
  EXPECT_EQ(t.text_underline_position, TextUnderlinePosition::auto_());
  EXPECT_EQ(t.text_indent, Length::zero());
  EXPECT_EQ(t.tab_size, TabSize::of_spaces(8.0f));
  EXPECT_EQ(t.hyphens, Hyphens::Manual);
  EXPECT_TRUE(t.visible);
}

TEST(TextStyleDerivation, FontNames) {
  ComputedStyle s = ComputedStyle::root(pt(12000));
  // An empty family list must still yield a usable name, because font_name is dereferenced without
  // a null check here.
  s.font_family.clear();
  TextStyle t = s.text_style();
  EXPECT_EQ(*t.font_name, "Helvetica");
  EXPECT_TRUE(t.fallback_font_names.empty());

  // The first family becomes font_name and the rest become fallbacks in order, so the first is not
  // repeated in the fallback list.
  s.font_family = {make_shared_string("Times-Roman"), make_shared_string("Helvetica")};
  t = s.text_style();
  EXPECT_EQ(t.font_name, s.font_family[0]);  // shared, not copied
  ASSERT_EQ(t.fallback_font_names.size(), 1u);
  EXPECT_EQ(*t.fallback_font_names[0], "Helvetica");
}

TEST(TextStyleDerivation, NormalLineHeightIsSixFifthsOnTheGrid) {
  struct Case {
    std::int64_t font_milli;
    std::int64_t want_milli;
  };
  // Values are in thousandths of a point and round to the nearest: 1 gives 1.2 and so 1, 3 gives
  // 3.6 and so 4, and -3 mirrors that to -4.
  const Case cases[] = {{12000, 14400}, {10000, 12000}, {11000, 13200}, {10500, 12600},
                        {1, 1},         {3, 4},         {-3, -4},       {0, 0}};
  // Inherit and Initial left unresolved on a style behave like Normal, including the
  // line_height_normal flag.
  for (const LineHeight::Kind k : {LineHeight::Kind::Normal, LineHeight::Kind::Inherit, LineHeight::Kind::Initial}) {
    for (const Case& c : cases) {
      ComputedStyle s = ComputedStyle::root(pt(c.font_milli));
      s.line_height.kind = k;
      const TextStyle t = s.text_style();
      EXPECT_EQ(t.line_height, pt(c.want_milli)) << c.font_milli;
      EXPECT_TRUE(t.line_height_normal);
    }
  }
}

TEST(TextStyleDerivation, OtherLineHeightKinds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LengthTerms viewport_only;
  // text_style is given no viewport size, so terms made only of viewport units come to zero.
  viewport_only.vw = kFactorOne;
  viewport_only.vmax = kFactorOne;
  LengthTerms em_rem;
  em_rem.em = kFactorOne;
  em_rem.rem = kFactorOne / 2;
  struct Case {
    const char* what;
    LineHeight lh;
    Pt want;
  };
  // Plain numbers are floats, and a non-finite product gives zero: 3e38 * 12 exceeds float range.
  // Multiples are fixed-point Factors and saturate at the Pt limits instead. The separate 20 pt
  // root size shows which size each term uses: 1 em + 0.5 rem is 12 + 10 = 22 pt.
  const Case cases[] = {
      {"number 1.5", LineHeight::of_number(1.5f), pt(18000)},
      {"number NaN", LineHeight::of_number(nan), Pt()},
      {"number inf", LineHeight::of_number(inf), Pt()},
      {"number overflowing", LineHeight::of_number(3e38f), Pt()},
      {"length negative", LineHeight::of_length(pt(-5000)), pt(-5000)},
      {"multiple 1.25", LineHeight::of_multiple(5 * (kFactorOne / 4)), pt(15000)},
      {"multiple huge", LineHeight::of_multiple(std::numeric_limits<Factor>::max()),
       Pt::from_raw(std::numeric_limits<std::int64_t>::max())},
      {"multiple huge negative", LineHeight::of_multiple(std::numeric_limits<Factor>::min()),
       Pt::from_raw(std::numeric_limits<std::int64_t>::min())},
      {"terms viewport only", LineHeight::of_terms(viewport_only), Pt()},
      {"terms em + rem", LineHeight::of_terms(em_rem), pt(22000)},
  };
  for (const Case& c : cases) {
    ComputedStyle s = ComputedStyle::root(pt(12000));
    s.root_font_size = pt(20000);
    s.line_height = c.lh;
    const TextStyle t = s.text_style();
    EXPECT_EQ(t.line_height, c.want) << c.what;
    // The flag stays false even where the height comes out as zero, so it depends on the kind and
    // not on the result.
    EXPECT_FALSE(t.line_height_normal) << c.what;
  }
}

TEST(TextStyleDerivation, CopiesTheRunFields) {
  // Values such as weight 700, a 16 pt root size and automatic hyphens differ from those of
  // default_style, so a field that text_style forgets to copy shows up as a mismatch.
  ComputedStyle s = ComputedStyle::root(pt(12000));
  s.root_font_size = pt(16000);
  s.letter_spacing = pt(500);
  s.font_weight = 700;
  s.font_style = FontStyleValue{FontStyleValue::Kind::Oblique, 1000};
  s.color = Color{0.5f, 0, 0};
  s.text_decoration = TextDecorationLine::lines(true, false, true);
  s.text_decoration_color = Color{0, 0.5f, 0};
  // Relative lengths pass through unresolved: the result must still hold 0.1 em, not a point size
  // worked out from the font.
  s.text_decoration_thickness = DecorationThickness::of_length(Length::em(0.1f));
  s.text_underline_offset = UnderlineOffset::of_length(Length::rem(0.2f));
  s.tab_size = TabSize::of_length(Length::points(pt(36000)));
  s.text_indent = Length::percent(0.1f);
  s.text_indent_hanging = true;
  s.word_break = WordBreak::BreakAll;
  s.line_break = LineBreak::Strict;
  s.text_justify = TextJustify::InterCharacter;
  s.hyphens = Hyphens::Auto;
  s.hyphenate_character = "-";
  s.writing_mode = WritingMode::VerticalRl;
  s.text_overflow = TextOverflow::Ellipsis;
  s.text_shadow.push_back(ShadowSpec{});
  s.text_shadow[0].color_text = "currentcolor";
  const TextStyle t = s.text_style();
  EXPECT_EQ(t.root_font_size, pt(16000));
  EXPECT_EQ(t.letter_spacing, pt(500));
  EXPECT_EQ(t.font_weight, 700);
  EXPECT_EQ(t.font_style, s.font_style);
  EXPECT_EQ(t.color, s.color);
  EXPECT_EQ(t.text_decoration, s.text_decoration);
  EXPECT_EQ(t.text_decoration_color, s.text_decoration_color);
  EXPECT_EQ(t.text_decoration_thickness, s.text_decoration_thickness);
  EXPECT_EQ(t.text_underline_offset, s.text_underline_offset);
  EXPECT_EQ(t.tab_size, s.tab_size);
  EXPECT_EQ(t.text_indent, s.text_indent);
  EXPECT_TRUE(t.text_indent_hanging);
  EXPECT_EQ(t.word_break, WordBreak::BreakAll);
  EXPECT_EQ(t.line_break, LineBreak::Strict);
  EXPECT_EQ(t.text_justify, TextJustify::InterCharacter);
  EXPECT_EQ(t.hyphens, Hyphens::Auto);
  EXPECT_EQ(t.hyphenate_character, "-");
  EXPECT_EQ(t.writing_mode, WritingMode::VerticalRl);
  EXPECT_EQ(t.text_overflow, TextOverflow::Ellipsis);
  EXPECT_EQ(t.text_shadow, s.text_shadow);
}

TEST(TextStyleDerivation, VisibilityAndCopies) {
  ComputedStyle s = ComputedStyle::root(pt(12000));
  // Collapse counts as not visible for text, the same as Hidden.
  for (const Visibility v : {Visibility::Hidden, Visibility::Collapse}) {
    s.visibility = v;
    EXPECT_FALSE(s.text_style().visible);
  }
  s.visibility = Visibility::Visible;
  EXPECT_TRUE(s.text_style().visible);

  auto src = std::make_unique<ComputedStyle>(ComputedStyle::root(pt(12000)));
  src->font_family = {make_shared_string("Georgia"), make_shared_string("Courier")};
  // Held by pointer so that each owner can be destroyed at a chosen moment.
  auto first = std::make_unique<TextStyle>(src->text_style());
  // The source style goes before the clone is taken, so the names must be kept alive by the
  // TextStyle itself.
  src.reset();
  const TextStyle copy = first->clone();
  // The clone is now the last holder in this test, and its main and fallback names must both still
  // be readable.
  first.reset();
  EXPECT_EQ(*copy.font_name, "Georgia");
  EXPECT_EQ(*copy.fallback_font_names.at(0), "Courier");
}

}  // namespace
}  // namespace qv::style
