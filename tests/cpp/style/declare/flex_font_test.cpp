// Flex, alignment, gaps, grid placement, margins, paddings and fonts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply_fixture.h"

namespace qv::style {
namespace {

using test::declare;
using test::declare_into;
using test::kEps;

// Applies short CSS declaration lists to a style record and checks the fields they leave for flex,
// alignment, gaps, grid placement, margins, paddings, fonts and vertical alignment. A test either
// gets a record from declare, or prepares one by hand and passes it to declare_into, which shows
// what a later declaration does to values, pending texts and revert flags that already stand
// there. Many tests walk a table of CSS text and expected fields, with the text put in the trace
// so that a failure names its row. Expected lengths are in points, so a px figure in the CSS
// appears multiplied by 0.75: 10px is pt(7.5f).
Length pt(float v) { return Length::points(Pt::from_f32(v)); }

// Copies the texts out of their shared strings so a family list can be compared with plain
// strings, order included. The state of the value is not looked at, so a value without items gives
// an empty vector whatever its state.
std::vector<std::string> names(const FontFamilyValue& f) {
  std::vector<std::string> out;
  for (const SharedString& s : f.items) out.push_back(*s);
  return out;
}

TEST(DeclareFlex, DirectionWrapAndFlow) {
  // Both fields are given in each row, so a longhand row also proves that the other field stays at
  // 4. The record keeps no reversal: row-reverse gives 0 like row, and wrap-reverse gives 1 like
  // wrap. A flex-flow that leaves one part out writes 0 for it.
  struct Case {
    const char* css;
    std::uint8_t direction, wrap;
  };
  // Codes 2 and 3 stand for inherit and initial; 4 is not set.
  const Case cases[] = {
      {"flex-flow: row wrap", 0, 1},          {"flex-flow: column", 1, 0},
      {"flex-flow: wrap-reverse", 0, 1},      {"flex-direction: row-reverse", 0, 4},
      {"flex-direction: column-reverse", 1, 4}, {"flex-wrap: wrap-reverse", 4, 1},
      {"flex-wrap: nowrap", 4, 0},            {"flex-direction: inherit", 2, 4},
      {"flex-flow: inherit", 2, 2},           {"flex-wrap: unset", 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    // Each row gets a record of its own, so a field left not set by one row cannot hold a code
    // from the row before.
    const DeclaredStyle d = declare(c.css);
    EXPECT_EQ(d.flex_direction.code, c.direction);
    EXPECT_EQ(d.flex_wrap.code, c.wrap);
  }
}

// An unusable basis is treated differently by the shorthand and the longhand: flex leaves the
// earlier basis alone, while flex-basis drops it.
TEST(DeclareFlex, GrowShrinkAndBasis) {
  DeclaredStyle d = declare("flex-basis: 10pt");
  // Planted in the field directly, because declaring flex-basis with var() would also have dropped
  // the 10pt that the next step needs.
  d.flex_basis_raw = "var(--b)";
  // 5cqw does not convert to a stored length. Grow and shrink are still written, and both the old
  // 10pt and the pending text survive.
  declare_into(d, "flex: 2 1 5cqw");
  EXPECT_EQ(d.flex_grow, 2.0f);
  EXPECT_EQ(d.flex_shrink, 1.0f);
  EXPECT_EQ(d.flex_basis, pt(10));
  EXPECT_TRUE(d.flex_basis_raw.has_value());
  // A basis that converts replaces the length and clears the pending text with it.
  declare_into(d, "flex: 1 0 3pt");
  EXPECT_EQ(d.flex_basis, pt(3));
  EXPECT_FALSE(d.flex_basis_raw.has_value());
  // The same unit in the longhand leaves the basis not set, so the 3pt from the step before is
  // gone.
  declare_into(d, "flex-basis: 5cqw");
  EXPECT_FALSE(d.flex_basis.is_set());

  // The keyword stands for 0 0 auto, so all three fields are written; the basis must be an
  // explicit auto, not merely not set.
  const DeclaredStyle none = declare("flex: none");
  EXPECT_EQ(none.flex_grow, 0.0f);
  EXPECT_EQ(none.flex_shrink, 0.0f);
  EXPECT_EQ(none.flex_basis, Length::auto_());
  const DeclaredStyle each = declare("flex-grow: 3; flex-shrink: 0.5; flex-basis: auto; order: -2");
  EXPECT_EQ(each.flex_grow, 3.0f);
  EXPECT_EQ(each.flex_shrink, 0.5f);
  EXPECT_EQ(each.flex_basis, Length::auto_());
  EXPECT_EQ(each.order, -2);
}

// Many CSS keywords share a code: right is stored like a start value, safe and unsafe are dropped,
// and last baseline becomes 0. Codes are numbered per field, so an end keyword is 1 in
// justify_content and align_items but 2 in align_self. In place-content the first value goes to
// align_content and the second to justify_content; place-self: end start stores the first one.
TEST(DeclareAlignment, KeywordsFoldOntoTheRecordCodes) {
  struct Case {
    const char* css;
    // Plain int rather than the byte the record uses, so that -1 can mark a field the row does not
    // touch.
    int justify, align_content, align_items, align_self;
  };
  // -1: the field stays not set.
  const Case cases[] = {
      {"justify-content: space-evenly", 5, -1, -1, -1},
      {"justify-content: right", 0, -1, -1, -1},
      {"justify-content: safe center", 2, -1, -1, -1},
      {"justify-content: flex-end", 1, -1, -1, -1},
      {"align-content: last baseline", -1, 0, -1, -1},
      {"align-content: space-around", -1, 4, -1, -1},
      {"align-items: self-end", -1, -1, 1, -1},
      {"align-items: stretch", -1, -1, 3, -1},
      {"align-self: baseline", -1, -1, -1, 1},
      {"align-self: normal", -1, -1, -1, 0},
      {"align-self: unsafe end", -1, -1, -1, 2},
      {"place-items: center", -1, -1, 2, -1},
      {"place-self: end start", -1, -1, -1, 2},
      {"place-content: center space-between", 3, 2, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = declare(c.css);
    // Turns -1 into the field's own not-set code, which differs between fields and so has to be
    // passed in with each check.
    auto code = [](int expected, std::uint8_t not_set) { return expected < 0 ? not_set : expected; };
    EXPECT_EQ(d.justify_content.code, code(c.justify, DeclaredStyle::KeepsWide<JustifyContent>::kNotSet));
    // align_content is checked against the not-set code of JustifyContent, as both content fields
    // use that set of codes.
    EXPECT_EQ(d.align_content.code, code(c.align_content, DeclaredStyle::KeepsWide<JustifyContent>::kNotSet));
    EXPECT_EQ(d.align_items.code, code(c.align_items, DeclaredStyle::KeepsWide<AlignItems>::kNotSet));
    // For align_self the not-set code is the literal 5.
    EXPECT_EQ(d.align_self.code, code(c.align_self, 5));
  }
}

// Rows and columns share one field, so the later longhand wins: 10px and then 20px leaves 15pt.
// Within the gap shorthand the first value is taken, so 10px 20px gives 7.5pt. A length that does
// not convert, such as 3cqw, leaves the earlier 4pt in place, unlike a flex-basis longhand.
TEST(DeclareGap, OneGapForRowsAndColumns) {
  struct Case {
    const char* css;
    Length gap;
  } cases[] = {
      {"row-gap: 10px; column-gap: 20px", pt(15)},
      {"gap: 10px 20px", pt(7.5f)},
      {"gap: normal", pt(0)},
      {"gap: 4pt; row-gap: 3cqw", pt(4)},
      {"column-gap: 10%", Length::percent(0.1f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(declare(c.css).gap, c.gap);
  }
  DeclaredStyle d = DeclaredStyle::empty();
  // A pending text planted by hand must go once either longhand stores a length, otherwise the
  // record would hold two answers for the same gap.
  d.gap_raw = "var(--g)";
  declare_into(d, "row-gap: 2pt");
  EXPECT_FALSE(d.gap_raw.has_value());
}

TEST(DeclareGrid, TrackCountsAndStartLines) {
  // Just the number of tracks is kept: repeat(3, 1fr) counts as three and the 100px track makes
  // four.
  EXPECT_EQ(declare("grid-template-columns: repeat(3, 1fr) 100px").grid_columns, 4u);
  // none clears the count of 2 stored before it instead of storing zero.
  EXPECT_FALSE(declare("grid-template-columns: 1fr 1fr; grid-template-columns: none").grid_columns.has_value());
  // Line names in brackets are not tracks, so two sizes give 2.
  EXPECT_EQ(declare("grid-template-rows: [a] 10px [b] auto").grid_rows, 2u);

  EXPECT_EQ(declare("grid-row: 2 / 4").grid_row_start, 2u);
  // A span names no line, so it clears the 3 from the earlier declaration. auto does the same for
  // the column below.
  EXPECT_FALSE(declare("grid-row: 3; grid-row: span 2").grid_row_start.has_value());
  EXPECT_EQ(declare("grid-column-start: 7").grid_column_start, 7u);
  EXPECT_FALSE(declare("grid-column: 2; grid-column-start: auto").grid_column_start.has_value());
  EXPECT_EQ(declare("grid-row-start: 1").grid_row_start, 1u);

  // The first two parts of grid-area are the row start and the column start.
  const DeclaredStyle area = declare("grid-area: 2 / 3");
  EXPECT_EQ(area.grid_row_start, 2u);
  EXPECT_EQ(area.grid_column_start, 3u);
  // With one part given, the row start becomes 5 and the earlier column start 4 is left as it was.
  const DeclaredStyle one = declare("grid-column-start: 4; grid-area: 5");
  EXPECT_EQ(one.grid_row_start, 5u);
  EXPECT_EQ(one.grid_column_start, 4u);
}

TEST(DeclareMargins, SidesFlagsAndFailure) {
  DeclaredStyle d = DeclaredStyle::empty();
  // Marks the four physical margins as reverted. The loop relies on their flags lying side by side
  // from kMarginTop on.
  for (std::size_t i = 0; i < 4; ++i) d.revert_flags[revert_flag::kMarginTop + i] = 1;
  declare_into(d, "margin: 1pt auto");
  // The quad runs top, right, bottom, left, so the two values of the shorthand alternate.
  EXPECT_EQ(d.margin.lengths, (LengthQuad{pt(1), Length::auto_(), pt(1), Length::auto_()}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d.revert_flags[revert_flag::kMarginTop + i], 0);
  declare_into(d, "margin-top: 3cqw");
  // A side that does not convert loses its earlier 1pt and becomes not set; the other sides keep
  // what the shorthand gave them.
  EXPECT_FALSE(d.margin.lengths[0].is_set());
  EXPECT_EQ(d.margin.lengths[1], Length::auto_());

  const DeclaredStyle pad = declare("padding-inline: 2pt 4pt; padding-block-end: 1em");
  EXPECT_EQ(pad.padding_inline_start, pt(2));
  EXPECT_EQ(pad.padding_inline_end, pt(4));
  EXPECT_EQ(pad.padding_block_end, Length::em(1.0f));
  // Logical paddings live in fields of their own, and the physical quad stays untouched until
  // something else combines them.
  for (const Length& l : pad.padding.lengths) EXPECT_FALSE(l.is_set());

  const DeclaredStyle sides = declare("padding: 1pt 2pt 3pt 4pt; margin-left: 5pt; margin-block: 6pt");
  EXPECT_EQ(sides.padding.lengths, (LengthQuad{pt(1), pt(2), pt(3), pt(4)}));
  // Index 3 is the left side.
  EXPECT_EQ(sides.margin.lengths[3], pt(5));
  // A single margin-block value is written to both block ends.
  EXPECT_EQ(sides.margin_block_start, pt(6));
  EXPECT_EQ(sides.margin_block_end, pt(6));
  EXPECT_FALSE(sides.margin_inline_start.is_set());
}

// A later margin must win over an earlier one that waits for var(): the
// stored length drops the side's pending reference.
TEST(DeclareMargins, StoredSideDropsAnEarlierPendingReference) {
  // Both kinds of storage are covered: the physical sides keep pending texts in an array, the
  // logical ones in a separate field for each side.
  DeclaredStyle d = DeclaredStyle::empty();
  d.margin.raw[0] = RawSideText{"--m", 1.0f};
  d.padding_inline_start_raw = RawSideText{"--p", 1.0f};
  declare_into(d, "margin-top: 2pt; padding-inline-start: 1pt");
  EXPECT_FALSE(d.margin.raw[0].has_value());
  EXPECT_EQ(d.margin.lengths[0], pt(2));
  EXPECT_FALSE(d.padding_inline_start_raw.has_value());
}

TEST(DeclareFonts, SizeKeywordsAndLengths) {
  struct Case {
    const char* css;
    // Thousandths of a point: medium is 12000, which is 12pt or 16px, and 12px is 9000.
    std::int64_t milli;
  } sizes[] = {{"font-size: xx-small", 6750}, {"font-size: x-small", 7500}, {"font-size: small", 9750},
               {"font-size: medium", 12000},  {"font-size: large", 13500},  {"font-size: x-large", 18000},
               {"font-size: xx-large", 24000}, {"font-size: xxx-large", 30000}, {"font-size: 12px", 9000}};
  for (const Case& c : sizes) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = declare(c.css);
    // The size has a meaning for an absolute value, so a wrong kind ends the test before the size
    // is compared.
    ASSERT_EQ(d.font_size.kind, FontSizeValue::Kind::Absolute);
    EXPECT_EQ(d.font_size.size, Pt::from_milli(c.milli));
  }
  // smaller and larger depend on the parent's size, so the record keeps a factor instead of a
  // length. The factor for larger needs 33 bits, hence the field must be wider than 32.
  const DeclaredStyle smaller = declare("font-size: smaller");
  EXPECT_EQ(smaller.font_size.kind, FontSizeValue::Kind::Scale);
  EXPECT_EQ(smaller.font_size.factor, 0xCCCCCCCD);
  EXPECT_EQ(declare("font-size: larger").font_size.factor, 0x133333333);
  // A viewport unit cannot become an absolute size here. It is kept as a sum and replaces the
  // earlier 10pt.
  EXPECT_EQ(declare("font-size: 10pt; font-size: 3vmax").font_size.kind, FontSizeValue::Kind::Sum);
}

TEST(DeclareFonts, LineHeightStyleAndWeight) {
  // A bare number stays a number and is not turned into a length, since it multiplies the font
  // size of whichever element uses it.
  const DeclaredStyle lh = declare("line-height: 1.5");
  EXPECT_EQ(lh.line_height.kind, LineHeight::Kind::Number);
  EXPECT_EQ(lh.line_height.number, 1.5f);
  EXPECT_EQ(declare("line-height: normal").line_height.kind, LineHeight::Kind::Normal);
  EXPECT_EQ(declare("line-height: 12pt").line_height.kind, LineHeight::Kind::Length);

  struct Style {
    const char* css;
    FontStyleValue::Kind kind;
    // Hundredths of a degree, whatever the unit in the CSS: 0.25turn is 90 degrees and gives 9000,
    // and 0.1rad is about 5.73 degrees and rounds to 573. oblique without an angle takes 14
    // degrees.
    std::int16_t angle;
  } styles[] = {
      {"font-style: oblique 10deg", FontStyleValue::Kind::Oblique, 1000},
      {"font-style: oblique 0.25turn", FontStyleValue::Kind::Oblique, 9000},
      {"font-style: oblique -100grad", FontStyleValue::Kind::Oblique, -9000},
      {"font-style: oblique 0.1rad", FontStyleValue::Kind::Oblique, 573},
      {"font-style: oblique", FontStyleValue::Kind::Oblique, 1400},
      {"font-style: italic", FontStyleValue::Kind::Italic, 0},
  };
  for (const Style& s : styles) {
    SCOPED_TRACE(s.css);
    const DeclaredStyle d = declare(s.css);
    EXPECT_EQ(d.font_style.kind, s.kind);
    // The angle is compared for oblique rows; the 0 in the italic row merely fills the column.
    if (s.kind == FontStyleValue::Kind::Oblique) {
      EXPECT_EQ(d.font_style.angle, s.angle);
    }
  }

  // bolder is relative to the parent, so it is kept as a kind of its own and not resolved to a
  // number.
  EXPECT_EQ(declare("font-weight: bolder").font_weight.kind, FontWeightValue::Kind::Bolder);
  const DeclaredStyle bold = declare("font-weight: bold");
  EXPECT_EQ(bold.font_weight.kind, FontWeightValue::Kind::Absolute);
  EXPECT_EQ(bold.font_weight.weight, 700);
  EXPECT_EQ(declare("font-weight: 350").font_weight.weight, 350);
}

TEST(DeclareFonts, FamilyList) {
  const DeclaredStyle d = declare("font-family: \"Open Sans\", serif, monospace");
  ASSERT_EQ(d.font_family.state, FontFamilyValue::State::List);
  // A quoted family keeps its name, while the generic names are replaced by concrete fonts: serif
  // by Times-Roman and monospace by Courier.
  EXPECT_EQ(names(d.font_family), (std::vector<std::string>{"Open Sans", "Times-Roman", "Courier"}));
}

TEST(DeclareFonts, ShorthandWritesEveryPartAndDropsPendingTexts) {
  DeclaredStyle d = DeclaredStyle::empty();
  const std::string marker = "__quirevane_font_shorthand__:var(--f)";
  // The same text goes into all five longhand fields, the state of a font shorthand that waits for
  // its var().
  d.font_size_raw = d.line_height_raw = d.font_family_raw = d.font_weight_raw = d.font_style_raw = marker;
  declare_into(d, "font: italic bold 12px/1.4 serif");
  EXPECT_EQ(d.font_size.kind, FontSizeValue::Kind::Absolute);
  EXPECT_EQ(d.font_size.size, Pt::from_milli(9000));
  EXPECT_EQ(d.line_height.kind, LineHeight::Kind::Number);
  EXPECT_NEAR(d.line_height.number, 1.4f, kEps);
  EXPECT_EQ(d.font_style.kind, FontStyleValue::Kind::Italic);
  EXPECT_EQ(d.font_weight.weight, 700);
  EXPECT_EQ(names(d.font_family), (std::vector<std::string>{"Times-Roman"}));
  // Any one text left behind makes the whole condition true and fails the test, without telling
  // which field it was.
  EXPECT_FALSE(d.font_size_raw || d.line_height_raw || d.font_family_raw || d.font_weight_raw || d.font_style_raw);

  // The parts left out take their initial values; a size that does not
  // convert is skipped alone.
  DeclaredStyle e = declare("font-size: 20pt; font: 5vw Arial");
  // 5vw is stored as a sum and takes the place of the 20pt; the parts missing from the shorthand
  // fall back to normal, and the weight to 400.
  EXPECT_EQ(e.font_size.kind, FontSizeValue::Kind::Sum);
  EXPECT_EQ(e.line_height.kind, LineHeight::Kind::Normal);
  EXPECT_EQ(e.font_style.kind, FontStyleValue::Kind::Normal);
  EXPECT_EQ(e.font_weight.weight, 400);
}

// Lengths and percentages share code 0, so this table does not tell 3pt from 20%; the keywords
// have codes of their own.
TEST(DeclareVerticalAlign, KeywordsAndLengths) {
  struct Case {
    const char* css;
    std::uint8_t code;
  } cases[] = {{"vertical-align: 3pt", 0}, {"vertical-align: 20%", 0}, {"vertical-align: text-top", 3},
               {"vertical-align: sub", 1}, {"vertical-align: bottom", 7}, {"vertical-align: middle", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    DeclaredStyle d = DeclaredStyle::empty();
    // Each row starts with a pending text and a raised flag, so that both the length route and the
    // keyword route are shown to clear them.
    d.vertical_align_raw = "var(--v)";
    d.revert_flags[revert_flag::kVerticalAlign] = 1;
    declare_into(d, c.css);
    EXPECT_EQ(d.vertical_align.code, c.code);
    EXPECT_FALSE(d.vertical_align_raw.has_value());
    EXPECT_EQ(d.revert_flags[revert_flag::kVerticalAlign], 0);
  }
}

}  // namespace
}  // namespace qv::style
