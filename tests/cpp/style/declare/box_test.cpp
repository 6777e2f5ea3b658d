// Sizes, overflow, positioning, insets, borders and outlines.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "apply_fixture.h"

namespace qv::style {
namespace {

using test::declare;
using test::declare_into;
using test::kEps;
using CK = StyleColor::Kind;
using LK = Length::Kind;

// Lengths are compared exactly in these tests, so expected values go through the same from_f32
// conversion. Expectations for px are the px figure times 0.75.
Length pt(float v) { return Length::points(Pt::from_f32(v)); }

// The kind is asserted first so that the channels of a symbolic colour are not compared. Many
// calls here pass whole numbers, and one without an alpha insists on 1.
void expect_rgb(const StyleColor& c, float r, float g, float b, float a = 1.0f) {
  ASSERT_EQ(c.kind, CK::Rgb);
  EXPECT_NEAR(c.color.r, r, kEps);
  EXPECT_NEAR(c.color.g, g, kEps);
  EXPECT_NEAR(c.color.b, b, kEps);
  EXPECT_NEAR(c.color.a, a, 0.002f);  // an 8-bit alpha may be read
}

// The order is top, right, bottom, left, the same as the indexes of border_width.lengths and
// border_style, where 3 is the left side.
std::array<StyleColor, 4> physical_colors(const DeclaredStyle& d) {
  return {d.border_top_color, d.border_right_color, d.border_bottom_color, d.border_left_color};
}

// A width that cannot be converted is ignored, so 100pt survives 12cqw, min-content and
// fit-content(). auto is a real value and does replace it.
TEST(DeclareSizes, WidthKeepsAnEarlierValueOnFailure) {
  struct Case {
    const char* css;
    Length width;
  } cases[] = {
      {"width: 100pt; width: 12cqw", pt(100)},
      {"width: 100pt; width: min-content", pt(100)},
      {"width: 100pt; width: fit-content(10px)", pt(100)},
      {"width: 100pt; width: auto", Length::auto_()},
      {"width: 50%", Length::percent(0.5f)},
      {"width: 2em", Length::em(2.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(declare(c.css).width, c.width);
  }
  DeclaredStyle d = DeclaredStyle::empty();
  // Pending text and a raised flag stand in for an earlier unresolved height. A concrete 10px must
  // store 7.5 pt and clear both, or the old state would compete with it.
  set_height_pending(d, "var(--h)");
  d.revert_flags[revert_flag::kHeight] = 1;
  declare_into(d, "height: 10px");
  EXPECT_EQ(d.height, pt(7.5f));
  EXPECT_FALSE(d.height_raw.has_value());
  EXPECT_EQ(d.revert_flags[revert_flag::kHeight], 0);
}

// Unlike width, these fields lose their earlier value when a later one fails: 10pt followed by
// 12cqw leaves min-width not set, not at 10pt. Sharing one setter between the two groups would
// break one of these tests.
TEST(DeclareSizes, MinMaxAndLogicalSizesClearOnFailure) {
  struct Case {
    const char* css;
    // A pointer to member lets one table cover many fields. Note that none on a maximum is
    // expected as auto, not as a missing value.
    Length DeclaredStyle::*field;
    Length expected;
  } cases[] = {
      {"min-width: 10pt; min-width: 12cqw", &DeclaredStyle::min_width, Length::not_set()},
      {"min-width: 10pt; min-width: min-content", &DeclaredStyle::min_width, Length::not_set()},
      {"min-height: auto", &DeclaredStyle::min_height, Length::auto_()},
      {"max-width: none", &DeclaredStyle::max_width, Length::auto_()},
      {"max-height: 3pt", &DeclaredStyle::max_height, pt(3)},
      {"inline-size: 4pt", &DeclaredStyle::inline_size, pt(4)},
      {"block-size: 4pt; block-size: 1cqh", &DeclaredStyle::block_size, Length::not_set()},
      {"min-inline-size: 1rem", &DeclaredStyle::min_inline_size, Length::rem(1.0f)},
      {"min-block-size: 25%", &DeclaredStyle::min_block_size, Length::percent(0.25f)},
      {"max-inline-size: none", &DeclaredStyle::max_inline_size, Length::auto_()},
      {"max-block-size: 1pt", &DeclaredStyle::max_block_size, pt(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    // The member access c.field binds before .*, so this reads the chosen field of the temporary
    // style, which lives until the comparison has finished.
    EXPECT_EQ(declare(c.css).*c.field, c.expected);
  }
  // Logical sizes never write a physical one.
  const DeclaredStyle d = declare("inline-size: 4pt; max-block-size: 2pt");
  // These are the physical fields that inline-size and max-block-size would correspond to in
  // horizontal writing, so they are the ones a premature mapping would fill.
  EXPECT_FALSE(d.width.is_set());
  EXPECT_FALSE(d.max_height.is_set());
}

TEST(DeclareBoxKeywords, SizingOverflowAndPosition) {
  EXPECT_EQ(declare("box-sizing: border-box").box_sizing.code, 1);
  EXPECT_EQ(declare("box-sizing: content-box").box_sizing.code, 0);
  EXPECT_EQ(declare("text-overflow: ellipsis").text_overflow.code, 1);
  EXPECT_EQ(declare("text-overflow: clip").text_overflow.code, 0);
  // An axis is 0 for visible and 1 for hidden, clip, scroll or auto; 2 marks an axis the
  // declaration did not mention. "visible hidden" stays {0, 1}: no axis is adjusted to suit the
  // other here.
  struct Overflow {
    const char* css;
    std::uint8_t x, y;
  } overflows[] = {{"overflow: clip auto", 1, 1}, {"overflow: visible hidden", 0, 1},
                   {"overflow: scroll", 1, 1},    {"overflow-x: hidden", 1, 2},
                   {"overflow-y: visible", 2, 0}};
  for (const Overflow& o : overflows) {
    SCOPED_TRACE(o.css);
    const DeclaredStyle d = declare(o.css);
    EXPECT_EQ(d.overflow_x, o.x);
    EXPECT_EQ(d.overflow_y, o.y);
  }
  // sticky shares code 1 with relative, so the two cannot be told apart from the stored code.
  struct Pos {
    const char* value;
    std::uint8_t code;
  } positions[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}, {"fixed", 3}, {"sticky", 1}};
  for (const Pos& p : positions) {
    SCOPED_TRACE(p.value);
    DeclaredStyle d = DeclaredStyle::empty();
    d.revert_flags[revert_flag::kPosition] = 1;
    declare_into(d, std::string("position: ") + p.value);
    EXPECT_EQ(d.position.code, p.code);
    EXPECT_EQ(d.revert_flags[revert_flag::kPosition], 0);
  }
}

TEST(DeclareInsets, PhysicalSidesSkipWhatDoesNotConvert) {
  DeclaredStyle d = DeclaredStyle::empty();
  // Side 0 is the top. Its pending text must go once inset supplies 1pt, or the resolved and
  // unresolved values would both stand.
  set_side_text(d, 0, "var(--i)");
  d.revert_flags[revert_flag::kRight] = 1;
  declare_into(d, "right: 9pt; inset: 1pt 2cqw 3pt 4pt");
  EXPECT_EQ(d.inset_top, pt(1));
  // The 2cqw in inset fails for the right side alone, which keeps 9pt while the other three sides
  // take their new values.
  EXPECT_EQ(d.inset_right, pt(9));
  EXPECT_EQ(d.inset_bottom, pt(3));
  EXPECT_EQ(d.inset_left, pt(4));
  EXPECT_FALSE(d.inset_top_raw || d.inset_right_raw || d.inset_bottom_raw || d.inset_left_raw);
  EXPECT_EQ(d.revert_flags[revert_flag::kRight], 0);

  DeclaredStyle e = declare("top: 2pt; top: 5cqw; left: auto");
  EXPECT_EQ(e.inset_top, pt(2));
  EXPECT_EQ(e.inset_left, Length::auto_());
}

TEST(DeclareInsets, LogicalSidesClearOnFailure) {
  DeclaredStyle d = declare("inset-inline-start: 3pt");
  d.revert_flags[revert_flag::kInsetInlineStart] = 1;
  declare_into(d, "inset-inline-start: 2cqw");
  // Logical insets clear where the physical ones keep: 3pt is lost when 2cqw fails. The revert
  // flag is dropped too, although nothing was stored.
  EXPECT_FALSE(d.inset_inline_start.is_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kInsetInlineStart], 0);

  // inset-block takes start then end, and a single value such as auto fills both ends. The
  // physical sides stay unset because the logical ones have fields of their own.
  const DeclaredStyle pair = declare("inset-block: 1pt 2pt; inset-inline: auto");
  EXPECT_EQ(pair.inset_block_start, pt(1));
  EXPECT_EQ(pair.inset_block_end, pt(2));
  EXPECT_EQ(pair.inset_inline_start, Length::auto_());
  EXPECT_EQ(pair.inset_inline_end, Length::auto_());
  EXPECT_FALSE(pair.inset_top.is_set());
  EXPECT_FALSE(pair.inset_left.is_set());
}

// Two-value border spacing is kept only as a pair, so one axis in an
// unconvertible unit cannot lend its neighbour's size to both.
TEST(DeclareBorderSpacing, OneOrTwoConvertibleLengths) {
  struct Case {
    const char* css;
    bool set;
    Length h, v;
  } cases[] = {
      {"border-spacing: 2px", true, pt(1.5f), pt(1.5f)},
      {"border-spacing: 2px 4px", true, pt(1.5f), pt(3)},
      {"border-spacing: 2cqw 4px", false, {}, {}},
      {"border-spacing: 2px 4cqw", false, {}, {}},
      {"border-spacing: 1cqw", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = declare(c.css);
    ASSERT_EQ(d.border_spacing.is_set(), c.set);
    // Rows that expect no spacing carry only placeholder lengths, so they stop after the is_set
    // check.
    if (!c.set) continue;
    EXPECT_EQ(d.border_spacing.horizontal, c.h);
    EXPECT_EQ(d.border_spacing.vertical, c.v);
  }
  // A half-convertible pair leaves the earlier spacing alone, so both axes still hold 3pt and the
  // valid 4px is not taken over.
  const DeclaredStyle kept = declare("border-spacing: 3pt; border-spacing: 2cqw 4px");
  EXPECT_EQ(kept.border_spacing.vertical, pt(3));
}

TEST(DeclareBorderColors, LonghandsAndTheFourValueForm) {
  const DeclaredStyle d = declare("border-color: red green blue black");
  expect_rgb(d.border_top_color, 1, 0, 0);
  // The CSS keyword green is (0, 128, 0), not full green, hence 128/255.
  expect_rgb(d.border_right_color, 0, 128.0f / 255.0f, 0);
  expect_rgb(d.border_bottom_color, 0, 0, 1);
  expect_rgb(d.border_left_color, 0, 0, 0);
  // With the four sides written separately, the field for the whole border stays NotSet so that it
  // cannot contradict them.
  EXPECT_EQ(d.border_color.kind, CK::NotSet);

  const DeclaredStyle logical = declare("border-inline-start-color: red; border-block-end-color: rgba(0,0,255,.5)");
  expect_rgb(logical.border_inline_start_color, 1, 0, 0);
  expect_rgb(logical.border_block_end_color, 0, 0, 1, 0.5f);
  EXPECT_EQ(logical.border_left_color.kind, CK::NotSet);
}

// currentcolor is stored as such: the cascade gives the side the element's
// colour, which is what the author asked for.
TEST(DeclareBorderColors, CurrentColorIsStored) {
  // The colour arrives by a longhand after red, by a side shorthand and by the whole-border
  // shorthand. Each must store the symbolic kind and clear the flag.
  for (const char* css : {"border-top-color: red; border-top-color: currentcolor", "border-top: 1px solid currentColor",
                          "border: 2px dashed currentcolor"}) {
    SCOPED_TRACE(css);
    DeclaredStyle d = DeclaredStyle::empty();
    d.revert_flags[revert_flag::kBorderTopColor] = 1;
    declare_into(d, css);
    EXPECT_EQ(d.border_top_color.kind, CK::CurrentColor);
    EXPECT_EQ(d.revert_flags[revert_flag::kBorderTopColor], 0);
  }
  const DeclaredStyle whole = declare("border: 2px dashed currentcolor");
  EXPECT_EQ(whole.border_color.kind, CK::CurrentColor);
  for (const Length& w : whole.border_width.lengths) EXPECT_EQ(w, pt(1.5f));
  for (const std::uint8_t s : whole.border_style) EXPECT_EQ(s, static_cast<std::uint8_t>(LineStyle::Dashed));
}

TEST(DeclareBorderColors, WholeBorderColourIsHandedToTheOtherSides) {
  // border first records red for the whole border. Once the top differs, the other three sides
  // must hold red themselves and the whole-border field must go back to NotSet, or red would still
  // claim the top as well.
  const DeclaredStyle d = declare("border: 1px solid red; border-top-color: blue");
  expect_rgb(d.border_top_color, 0, 0, 1);
  for (const StyleColor& c : {d.border_right_color, d.border_bottom_color, d.border_left_color}) expect_rgb(c, 1, 0, 0);
  EXPECT_EQ(d.border_color.kind, CK::NotSet);

  const DeclaredStyle e = declare("border-color: red; border-left: 1px solid blue");
  expect_rgb(e.border_top_color, 1, 0, 0);
  expect_rgb(e.border_right_color, 1, 0, 0);
  expect_rgb(e.border_bottom_color, 1, 0, 0);
  expect_rgb(e.border_left_color, 0, 0, 1);
  EXPECT_EQ(e.border_width.lengths[3], pt(0.75f));
  EXPECT_EQ(e.border_style[3], static_cast<std::uint8_t>(LineStyle::Solid));
  // border-left sets width, style and colour at index 3 only. The top got a colour from
  // border-color but no style, and it must not pick one up from the left.
  EXPECT_EQ(e.border_style[0], border_style_code::kNotSet);
}

TEST(DeclareBorder, ShorthandPartsFailAlone) {
  const DeclaredStyle em = declare("border: 2cqw solid red");
  // The width 2cqw does not convert, yet the colour and style in the same shorthand are still
  // stored.
  for (const Length& w : em.border_width.lengths) EXPECT_FALSE(w.is_set());
  expect_rgb(em.border_color, 1, 0, 0);
  for (const StyleColor& c : physical_colors(em)) expect_rgb(c, 1, 0, 0);
  // Solid is code 0, so zero here is a declared style. A side nobody wrote is compared with
  // border_style_code::kNotSet instead.
  for (const std::uint8_t s : em.border_style) EXPECT_EQ(s, 0);

  const DeclaredStyle clear = declare("border: 1px solid rgb(0 0 255 / 0)");
  expect_rgb(clear.border_color, 0, 0, 1, 0);  // invisible, not white
  // Borders keep a colour with alpha 0 as it is, while a background with alpha 0 becomes Initial.
  for (const StyleColor& c : physical_colors(clear)) expect_rgb(c, 0, 0, 1, 0);

  // The logical sides are not written by border.
  const DeclaredStyle logical = declare("border: thick double red");
  EXPECT_EQ(logical.border_inline_start_style, border_style_code::kNotSet);
  EXPECT_FALSE(logical.border_block_start_width.is_set());
  EXPECT_EQ(logical.border_width.lengths[0], pt(3.75f));

  const DeclaredStyle side = declare("border-inline-start: 2pt dotted blue");
  EXPECT_EQ(side.border_inline_start_width, pt(2));
  EXPECT_EQ(side.border_inline_start_style, static_cast<std::uint8_t>(LineStyle::Dotted));
  expect_rgb(side.border_inline_start_color, 0, 0, 1);
  // A logical side shorthand fills only its own fields and leaves the left side's style not set,
  // even though inline-start is often the left.
  EXPECT_EQ(side.border_style[3], border_style_code::kNotSet);
}

TEST(DeclareBorderWidths, KeywordsAbsoluteAndFontRelativeUnits) {
  const DeclaredStyle d = declare("border-width: thin medium thick 2px");
  // The keywords stand for 1px, 3px and 5px, which gives 0.75, 2.25 and 3.75 pt.
  EXPECT_EQ(d.border_width.lengths[0], pt(0.75f));
  EXPECT_EQ(d.border_width.lengths[1], pt(2.25f));
  EXPECT_EQ(d.border_width.lengths[2], pt(3.75f));
  EXPECT_EQ(d.border_width.lengths[3], pt(1.5f));

  struct Case {
    const char* css;
    // Only the top width is compared. A calc() of absolute units folds to one length (1px + 1px is
    // 1.5 pt), while 1em + 2px stays a mix of 1.5 pt and 1 em. 1mm is about 3.78px, or 2.83 pt.
    Length top;
  } cases[] = {
      // em, rem and calc() stay relative: the box resolves them.
      {"border-top-width: 4pt; border-top-width: 1em", Length::em(1)},
      {"border-top-width: .2rem", Length::rem(0.2f)},
      {"border: .25em solid red", Length::em(0.25f)},
      {"border-top: .5em dotted", Length::em(0.5f)},
      {"border-top-width: 4pt; border-top-width: calc(1px + 1px)", pt(1.5f)},
      {"border-top-width: calc(1em + 2px)", Length::calc(LengthMix{Pt::from_f32(1.5f), 0, 1, 0})},
      {"border-top-width: 1in", pt(72)},
      {"border-top-width: 0", pt(0)},
      {"border-width: 1mm 2cqw", Length::points(Pt::from_f32(3.7795277f * 0.75f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle e = declare(c.css);
    EXPECT_EQ(e.border_width.lengths[0], c.top);
  }
  // The sides fail one by one: the top took 1mm above, while the right stays unset because 2cqw
  // does not convert.
  EXPECT_FALSE(declare("border-width: 1mm 2cqw").border_width.lengths[1].is_set());

  DeclaredStyle pending = DeclaredStyle::empty();
  // The pending width sits on a logical side, which has its own raw field. Storing 3px must drop
  // it there too.
  set_border_width_side_pending(pending, BoxSide::BlockEnd, RawSideText{"--w", 2.0f});
  declare_into(pending, "border-block-end-width: 3px");
  EXPECT_EQ(pending.border_block_end_width, pt(2.25f));
  EXPECT_FALSE(pending.border_block_end_width_raw.has_value());
}

TEST(DeclareBorderStyles, KeywordCodesPerSide) {
  const DeclaredStyle d = declare("border-style: none hidden groove outset");
  // Codes are stored in side order: none is 8, hidden 9, groove 4 and outset 7. none and hidden
  // have codes of their own, so a declared absence is not mistaken for an undeclared side.
  EXPECT_EQ(d.border_style, (std::array<std::uint8_t, 4>{8, 9, 4, 7}));
  const DeclaredStyle e = declare("border-style: inset ridge");
  // Two values spread as top and bottom, then right and left, so inset (6) and ridge (5)
  // alternate.
  EXPECT_EQ(e.border_style, (std::array<std::uint8_t, 4>{6, 5, 6, 5}));
  const DeclaredStyle f = declare("border-left-style: dashed; border-block-start-style: double");
  EXPECT_EQ(f.border_style[3], 2);
  EXPECT_EQ(f.border_block_start_style, 3);
}

TEST(DeclareBorderRadius, OnlyTheShorthandWrites) {
  EXPECT_FALSE(declare("border-top-left-radius: 5px").border_radius.horizontal[0].is_set());
  const DeclaredStyle d = declare("border-radius: 5px");
  for (const Length& r : d.border_radius.horizontal) EXPECT_EQ(r, pt(3.75f));
  for (const Length& r : d.border_radius.vertical) EXPECT_EQ(r, pt(3.75f));
  const DeclaredStyle e = declare("border-radius: 4pt 8pt / 2pt");
  // Before the slash, 4pt 8pt gives the second corner 8pt horizontally. After it, the single 2pt
  // serves every corner vertically.
  EXPECT_EQ(e.border_radius.horizontal[1], pt(8));
  EXPECT_EQ(e.border_radius.vertical[1], pt(2));
}

TEST(DeclareOutline, LonghandsAndShorthand) {
  const DeclaredStyle none = declare("outline: none");
  EXPECT_EQ(none.outline_visible, 0);
  EXPECT_EQ(none.outline_style, border_style_code::kNone);
  // none only hides the outline. The parts the shorthand leaves out fall back to their initial
  // values, a medium width (3px, 2.25 pt) and currentcolor.
  EXPECT_EQ(none.outline_width, pt(2.25f));
  EXPECT_EQ(none.outline_color.kind, CK::CurrentColor);

  const DeclaredStyle autos = declare("outline-style: auto");
  EXPECT_EQ(autos.outline_visible, 1);
  // auto shares style code 0 with solid, so outline_visible is what shows that an outline is
  // drawn.
  EXPECT_EQ(autos.outline_style, 0);
  const DeclaredStyle dashed = declare("outline-style: dashed");
  EXPECT_EQ(dashed.outline_visible, 1);
  EXPECT_EQ(dashed.outline_style, 2);

  DeclaredStyle d = DeclaredStyle::empty();
  for (std::size_t f : {revert_flag::kOutlineWidth, revert_flag::kOutlineColor, revert_flag::kOutlineStyle}) {
    d.revert_flags[f] = 1;
  }
  declare_into(d, "outline: 2cqw dotted rgba(255, 0, 0, .2)");
  EXPECT_FALSE(d.outline_width.is_set());
  // The failed width leaves its revert flag raised, since nothing replaced what the flag stands
  // for. The colour and style were stored, so theirs are cleared.
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineWidth], 1);
  expect_rgb(d.outline_color, 1, 0, 0, 0.2f);
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineColor], 0);
  EXPECT_EQ(d.outline_style, 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kOutlineStyle], 0);
  EXPECT_EQ(declare("outline-width: thin").outline_width, pt(0.75f));
}

}  // namespace
}  // namespace qv::style
