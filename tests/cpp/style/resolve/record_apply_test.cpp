/*
 * Exercises cascade_from, which folds one declared record into a computed style. Tests go through
 * a fixture that holds a parent style, the property registrations and an element: they adjust
 * those, fill a DeclaredStyle, apply it to a child of the parent and compare the resulting fields.
 * Several tests apply more records to the same target, because what an earlier record left behind
 * decides what a later one must replace, clear or keep. Values written as var() text stay pending
 * in raw fields or box references, and a few tests then run the separate resolving step that
 * settles them once the records are in.
 */
#include "style/resolve/record_apply.h"

#include <gtest/gtest.h>

#include <cmath>

#include "style/cascade/custom_properties.h"
#include "style/resolve/box_deferred.h"
#include "style/resolve/deferred.h"

namespace qv::style {
namespace {

// Takes thousandths of a point, so milli(7000) is 7 pt and milli(-750) is minus three quarters of
// a point.
Pt milli(std::int64_t m) { return Pt::from_milli(m); }
Length pts(std::int64_t m) { return Length::points(milli(m)); }
constexpr Color kRed{1.0f, 0.0f, 0.0f};
constexpr Color kGreen{0.0f, 1.0f, 0.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f};

// A parent of 10 pt under a root of 16 pt, and an element without
// attributes unless a test gives it some.
class CascadeFrom : public ::testing::Test {
 protected:
  // The two sizes differ, so a result shows which base was used: 1 em of the parent is 10 pt,
  // while 1 rem is 16 pt.
  CascadeFrom() {
    parent.font_size = milli(10000);
    parent.root_font_size = milli(16000);
  }

  // Reads the parent at the moment of the call, so a test must change the parent first and create
  // the child afterwards.
  ComputedStyle child() const { return ComputedStyle::child_of(parent); }

  // The inherited font size, line height and root size are passed from the parent's current
  // fields, so a change to the parent between two calls affects the second one. The target is
  // changed in place and keeps what earlier records gave it.
  void apply(ComputedStyle& target, const DeclaredStyle& d) const {
    cascade_from(target, d, registered, parent, parent.font_size, parent.line_height, parent.root_font_size,
                 element, milli(0), milli(0));
  }
  // Starts from a fresh child each time, so nothing carries over between two calls. Tests about
  // successive records use apply on one target instead.
  ComputedStyle applied(const DeclaredStyle& d) const {
    ComputedStyle t = child();
    apply(t, d);
    return t;
  }

  ComputedStyle parent = ComputedStyle::root(milli(16000));
  PropertyRegistrations registered;
  MatchElement element;
};

// --- Computing steps -----------------------------------------------------------

TEST_F(CascadeFrom, EmptyRecordChangesNothingButTheFinalCorrections) {
  // Both fields start out of range to show that the corrections run even when nothing is declared:
  // 0 orphans become 1, and a zero font size becomes the root's 16 pt. The whole-style comparison
  // then shows that no other compared field moved.
  ComputedStyle t = child();
  t.orphans = 0;
  t.font_size = milli(0);
  ComputedStyle expected = t;
  expected.orphans = 1;
  expected.font_size = parent.root_font_size;
  apply(t, DeclaredStyle::empty());
  EXPECT_EQ(t, expected);
}

TEST_F(CascadeFrom, FontSize) {
  using K = FontSizeValue::Kind;
  struct Case {
    const char* name;
    FontSizeValue value;
    Pt parent_size;
    Pt expected;
  };
  // The raw value of 10 pt is even, so adding one unit makes it odd and halving it leaves a
  // remainder to drop.
  const Pt odd = Pt::from_raw(milli(10000).raw() + 1);
  const Case cases[] = {
      // 1.2 is a binary fraction just below 1.2: the product is the raw value
      // below 12 pt, which is 12 pt to the thousandth.
      {"factor 1.2", {K::Scale, {}, kFactorLarger, {}}, milli(10000), Pt::from_raw(0xBFFFFFFFE)},
      // 0.5 of an odd raw value: the half unit is dropped (toward -inf).
      {"factor floors", {K::Scale, {}, kFactorOne / 2, {}}, odd, Pt::from_raw(odd.raw() / 2)},
      {"factor saturates", {K::Scale, {}, Factor{1} << 62, {}}, milli(10000),
       Pt::from_raw(std::numeric_limits<std::int64_t>::max())},
      {"absolute", {K::Absolute, milli(7000), 0, {}}, milli(10000), milli(7000)},
      {"negative takes the parent's", {K::Absolute, milli(-7000), 0, {}}, milli(10000), milli(10000)},
      {"zero takes the root's", {K::Absolute, milli(0), 0, {}}, milli(10000), milli(16000)},
      {"inherit", {K::Inherit, {}, 0, {}}, milli(10000), milli(10000)},
      {"initial is the root size", {K::Initial, {}, 0, {}}, milli(10000), milli(16000)},
      {"em sum of the parent", {K::Sum, {}, 0, LengthTerms{milli(1000), kFactorOne * 2, 0, 0, 0, 0, 0}},
       milli(10000), milli(21000)},
  };
  // The parent's size is set before child() because it is the base for factors, em terms and
  // inherit. For the sum, 1 pt plus 2 em of 10 pt gives 21 pt. The old pending text is planted so
  // that each case also proves that a plain value clears it.
  for (const Case& c : cases) {
    parent.font_size = c.parent_size;
    DeclaredStyle d;
    d.font_size = c.value;
    ComputedStyle t = child();
    t.font_size_raw = "var(--old)";
    apply(t, d);
    EXPECT_EQ(t.font_size, c.expected) << c.name;
    EXPECT_FALSE(t.font_size_raw) << c.name;
  }
  // The raw value is two units short of 12 pt, so the conversion to thousandths has to round;
  // cutting off would give 11999.
  EXPECT_EQ(Pt::from_raw(0xBFFFFFFFE).to_milli(), 12000);
}

// A pending text cannot be computed yet, so the field falls back to the parent's value and not to
// what the target held: 20 pt becomes the parent's 10 pt, and the 30 pt line height becomes the
// factor 1.5. The text is stored beside it. A later plain record must set the value and drop the
// text, or the old reference would still be waiting.
TEST_F(CascadeFrom, PendingFontSizeAndLineHeightStartFromTheParent) {
  parent.line_height = LineHeight::of_number(1.5f);
  DeclaredStyle pending;
  pending.font_size_raw = "var(--fs)";
  pending.line_height_raw = "var(--lh)";
  ComputedStyle t = child();
  t.font_size = milli(20000);
  t.line_height = LineHeight::of_length(milli(30000));
  apply(t, pending);
  EXPECT_EQ(t.font_size, milli(10000));
  EXPECT_EQ(t.font_size_raw, "var(--fs)");
  EXPECT_EQ(t.line_height, LineHeight::of_number(1.5f));
  EXPECT_EQ(t.line_height_raw, "var(--lh)");

  DeclaredStyle plain;
  plain.font_size = FontSizeValue{FontSizeValue::Kind::Absolute, milli(9000), 0, {}};
  plain.line_height = LineHeight::normal();
  apply(t, plain);
  EXPECT_EQ(t.font_size, milli(9000));
  EXPECT_FALSE(t.font_size_raw);
  EXPECT_EQ(t.line_height.kind, LineHeight::Kind::Normal);
  EXPECT_FALSE(t.line_height_raw);
}

TEST_F(CascadeFrom, LineHeightStates) {
  parent.line_height = LineHeight::of_number(1.5f);
  const std::pair<LineHeight, LineHeight> cases[] = {
      {LineHeight{LineHeight::Kind::Inherit, 0, {}, 0, {}}, LineHeight::of_number(1.5f)},
      {LineHeight{LineHeight::Kind::Initial, 0, {}, 0, {}}, LineHeight::normal()},
      {LineHeight::normal(), LineHeight::normal()},
      {LineHeight::of_multiple(kFactorOne * 2), LineHeight::of_multiple(kFactorOne * 2)},
  };
  // Inherit and Initial are replaced by a real value here, the parent's 1.5 and normal, while a
  // multiple passes through unchanged and is not turned into a length.
  for (const auto& [declared, expected] : cases) {
    DeclaredStyle d;
    d.line_height = declared;
    EXPECT_EQ(applied(d).line_height, expected) << static_cast<int>(declared.kind);
  }
}

// The colour has to be computed before the background, since currentcolor in the background means
// the colour set by the same record. The decoration colour follows the new colour too.
TEST_F(CascadeFrom, ColourBackgroundAndTheDecorationColour) {
  parent.color = kBlue;
  parent.background = kGreen;
  DeclaredStyle d;
  d.color = StyleColor::rgb(kRed);
  d.background = StyleColor::of(StyleColor::Kind::CurrentColor);
  ComputedStyle t = applied(d);
  EXPECT_EQ(t.color, kRed);
  EXPECT_EQ(t.background, kRed);  // the colour this record just set
  EXPECT_EQ(t.text_decoration_color, kRed);

  DeclaredStyle current;
  // The style already holds red from the first record. Declaring currentcolor for the colour
  // itself keeps that red and does not fetch the parent's blue, yet it still counts as a plain
  // value and clears the pending text. The background does inherit, and gets the parent's green.
  current.color = StyleColor::of(StyleColor::Kind::CurrentColor);
  current.background = StyleColor::of(StyleColor::Kind::Inherit);
  t.color_raw = "var(--c)";
  apply(t, current);
  EXPECT_EQ(t.color, kRed);
  EXPECT_FALSE(t.color_raw);
  EXPECT_EQ(t.background, kGreen);

  // An initial background is empty, not a colour. When a record carries both a value and a pending
  // text for the background, the text survives, so the value does not cancel it.
  DeclaredStyle initial;
  initial.color = StyleColor::of(StyleColor::Kind::Initial);
  initial.background = StyleColor::of(StyleColor::Kind::Initial);
  initial.background_raw = "var(--bg)";
  apply(t, initial);
  EXPECT_EQ(t.color, Color{});
  EXPECT_FALSE(t.background);
  EXPECT_EQ(t.background_raw, "var(--bg)");
}

TEST_F(CascadeFrom, BolderAndLighter) {
  struct Case {
    std::uint16_t parent;
    std::uint16_t bolder;
    std::uint16_t lighter;
  };
  // The weights sit on both sides of each step. Going bolder, a parent of 349 gives 400, 350 gives
  // 700 and 550 gives 900. Going lighter, 549 gives 100, 550 gives 400 and 750 gives 700.
  const Case cases[] = {{100, 400, 100}, {349, 400, 100}, {350, 700, 100}, {549, 700, 100},
                        {550, 900, 400}, {749, 900, 400}, {750, 900, 700}, {1000, 900, 700}};
  for (const Case& c : cases) {
    parent.font_weight = c.parent;
    DeclaredStyle d;
    d.font_weight.kind = FontWeightValue::Kind::Bolder;
    EXPECT_EQ(applied(d).font_weight, c.bolder) << c.parent;
    d.font_weight.kind = FontWeightValue::Kind::Lighter;
    EXPECT_EQ(applied(d).font_weight, c.lighter) << c.parent;
  }
}

TEST_F(CascadeFrom, SpacingResolvesAgainstTheNewFontSize) {
  parent.letter_spacing = milli(2500);
  struct Case {
    const char* name;
    Length value;
    Pt expected;
  };
  // Spacing is stored as an absolute size, so relative values are worked out at once. With a 10 pt
  // font, 20 percent is 2 pt and the calc is 1 pt plus one font size, 11 pt; half a rem of the 16
  // pt root is 8 pt. A factor that is infinite or not a number gives 0, which keeps it out of
  // later arithmetic.
  const Case cases[] = {
      {"0.1em of 10pt", Length::em(0.1f), milli(1000)},
      {"infinite factor", Length::em(INFINITY), milli(0)},
      {"nan factor", Length::em(NAN), milli(0)},
      {"normal", pts(0), milli(0)},
      {"percent", Length::percent(0.2f), milli(2000)},
      {"rem of 16pt", Length::rem(0.5f), milli(8000)},
      {"inherit", Length::inherit(), milli(2500)},
      {"initial", Length::initial(), milli(0)},
      {"calc", Length::calc(LengthMix{milli(1000), 0.0f, 1.0f, 0.0f}), milli(11000)},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.font_size = FontSizeValue{FontSizeValue::Kind::Absolute, milli(10000), 0, {}};
    d.letter_spacing = c.value;
    d.word_spacing = c.value;
    parent.word_spacing = milli(2500);
    const ComputedStyle t = applied(d);
    EXPECT_EQ(t.letter_spacing, c.expected) << c.name;
    EXPECT_EQ(t.word_spacing, c.expected) << c.name;
  }
}

TEST_F(CascadeFrom, OrphansAndWidows) {
  DeclaredStyle d;
  // Counts below one are raised to one, so both 0 and -4 end as 1. The initial value is 2, and the
  // 0 stored beside Initial is ignored.
  d.orphans = LineCountValue{LineCountValue::Kind::Count, 0};
  d.widows = LineCountValue{LineCountValue::Kind::Count, 3};
  ComputedStyle t = applied(d);
  EXPECT_EQ(t.orphans, 1u);
  EXPECT_EQ(t.widows, 3u);
  d.orphans = LineCountValue{LineCountValue::Kind::Initial, 0};
  d.widows = LineCountValue{LineCountValue::Kind::Count, -4};
  t = applied(d);
  EXPECT_EQ(t.orphans, 2u);
  EXPECT_EQ(t.widows, 1u);
}

// --- Field rules -----------------------------------------------------------------

TEST_F(CascadeFrom, BackgroundLayersBeatTheSinglePaint) {
  DeclaredStyle d;
  d.background_paint = BackgroundPaint{canvas::background::Image{"a.png"}};
  d.background_layers = std::vector<BackgroundPaint>{BackgroundPaint{canvas::background::Image{"b.png"}},
                                                     BackgroundPaint{canvas::background::Image{"c.png"}}};
  const ComputedStyle t = applied(d);
  ASSERT_EQ(t.background_layers.size(), 2u);
  // The single paint mirrors the first layer, b.png, so code that reads just one paint agrees with
  // the layer list and the declared a.png is lost.
  EXPECT_EQ(t.background_paint, d.background_layers->front());
}

TEST_F(CascadeFrom, FontFamilyStates) {
  const SharedString serif = make_shared_string("Times-Roman");
  parent.font_family = {serif};
  parent.font_name = serif;
  DeclaredStyle d;
  // An empty list declares no usable family, so the target keeps its own Courier and does not fall
  // back to the parent's font. Inherit and initial do replace it, the latter with a list of one
  // name.
  d.font_family = FontFamilyValue::list({});
  ComputedStyle t = child();
  t.font_name = make_shared_string("Courier");
  t.font_family = {t.font_name};
  const ComputedStyle before = t;
  apply(t, d);
  EXPECT_EQ(t.font_name, before.font_name);
  EXPECT_EQ(t.font_family, before.font_family);

  d.font_family = FontFamilyValue::inherit();
  apply(t, d);
  EXPECT_EQ(t.font_name, serif);
  d.font_family = FontFamilyValue::initial();
  apply(t, d);
  EXPECT_EQ(*t.font_name, "Helvetica");
  ASSERT_EQ(t.font_family.size(), 1u);
}

// The result order is rotate, scale, then the transform list, whatever order the records came in.
// This needs the separate lists to be remembered in the style, since a scale arriving later must
// be placed between two parts that are already composed.
TEST_F(CascadeFrom, TransformsComposeInAFixedOrder) {
  const Transform rotate{Transform::Rotate{1.0f}};
  const Transform scale{Transform::Scale{2.0f, 2.0f}};
  const Transform skew{Transform::Skew{0.5f, 0.0f}};
  DeclaredStyle d;
  d.transform_list = TransformListValue::list({skew});
  d.rotate = TransformListValue::list({rotate});
  ComputedStyle t = applied(d);
  EXPECT_EQ(t.transform, (TransformList{rotate, skew}));

  // A later record adds a scale; the earlier lists stay and the order holds.
  DeclaredStyle later;
  later.scale = TransformListValue::list({scale});
  apply(t, later);
  EXPECT_EQ(t.transform, (TransformList{rotate, scale, skew}));
  // The record still holds its scale, so applying it again shows that a list replaces its
  // predecessor and is not appended a second time. The initial rotate removes just that part.
  later.rotate = TransformListValue::initial();
  apply(t, later);
  EXPECT_EQ(t.transform, (TransformList{scale, skew}));
}

TEST_F(CascadeFrom, DecorationThicknessAndTabSize) {
  const Length neg = pts(-750);
  // A negative or not-a-number thickness becomes auto, while zero is a valid length and stays. A
  // relative length is kept as 0.1 em and not computed here, but its sign is still checked.
  const std::pair<DecorationThickness, DecorationThickness> thickness[] = {
      {DecorationThickness::of_length(neg), DecorationThickness::of(DecorationThickness::kAuto)},
      {DecorationThickness::of_length(pts(0)), DecorationThickness::of_length(pts(0))},
      {DecorationThickness::of_length(Length::em(-0.1f)), DecorationThickness::of(DecorationThickness::kAuto)},
      {DecorationThickness::of_length(Length::em(NAN)), DecorationThickness::of(DecorationThickness::kAuto)},
      {DecorationThickness::of_length(Length::em(0.1f)), DecorationThickness::of_length(Length::em(0.1f))},
      {DecorationThickness::of(DecorationThickness::kFromFont), DecorationThickness::of(DecorationThickness::kFromFont)},
      {DecorationThickness::of(DecorationThickness::kInitial), DecorationThickness::of(DecorationThickness::kAuto)},
  };
  for (const auto& [declared, expected] : thickness) {
    DeclaredStyle d;
    d.text_decoration_thickness = declared;
    EXPECT_EQ(applied(d).text_decoration_thickness, expected) << declared.tag;
  }

  parent.tab_size = TabSize::of_length(pts(30000));
  // A negative number of spaces is clamped to 0, whereas an infinite or not-a-number count gives
  // way to the initial 8. Inherit copies the parent's length of 30 pt.
  const std::pair<TabSize, TabSize> tabs[] = {
      {TabSize::of_spaces(4.0f), TabSize::of_spaces(4.0f)},
      {TabSize::of_spaces(-2.0f), TabSize::of_spaces(0.0f)},
      {TabSize::of_spaces(INFINITY), TabSize::of_spaces(8.0f)},
      {TabSize::of_spaces(NAN), TabSize::of_spaces(8.0f)},
      {TabSize::of_length(pts(12000)), TabSize::of_length(pts(12000))},
      {TabSize{TabSize::kInherit, {}, 0.0f}, TabSize::of_length(pts(30000))},
      {TabSize{TabSize::kInitial, {}, 0.0f}, TabSize::of_spaces(8.0f)},
  };
  for (const auto& [declared, expected] : tabs) {
    DeclaredStyle d;
    d.tab_size = declared;
    EXPECT_EQ(applied(d).tab_size, expected) << declared.tag << " " << declared.spaces;
  }
}

// In vertical writing the inline size is the height and the block size is the width. The logical
// value must be applied after the physical one: height is declared as 5 pt and inline size as 7
// pt, and 7 pt wins. It also clears the height's old pending text, and the initial block size
// replaces the earlier 1 pt width with auto.
TEST_F(CascadeFrom, LogicalSizesMapByWritingModeAndWin) {
  DeclaredStyle d;
  d.writing_mode = DeclaredStyle::KeepsWide<WritingMode>::of(WritingMode::VerticalRl);
  d.height = pts(5000);
  d.inline_size = pts(7000);
  d.block_size = Length::initial();
  ComputedStyle t = child();
  t.height_raw = "var(--h)";
  t.width = pts(1000);
  apply(t, d);
  EXPECT_EQ(t.height, pts(7000));
  EXPECT_FALSE(t.height_raw);
  EXPECT_EQ(t.width, Length::auto_());

  // In horizontal writing the inline size is the width; a logical pending
  // text goes to the mapped slot.
  DeclaredStyle h;
  h.min_inline_size_raw = "var(--m)";
  h.max_block_size = Length::inherit();
  parent.max_height = pts(9000);
  t = applied(h);
  EXPECT_EQ(t.min_width_raw, "var(--m)");
  EXPECT_EQ(t.max_height, pts(9000));
}

TEST_F(CascadeFrom, LogicalBorderStylesAndSides) {
  const std::uint8_t dotted = static_cast<std::uint8_t>(LineStyle::Dotted);
  struct Case {
    Direction dir;
    WritingMode wm;
    std::size_t quad;
  };
  // The index counts top, right, bottom, left from 0. Inline-start is therefore the right side (1)
  // in right-to-left text, the top (0) in vertical writing and the left (3) in plain left-to-right
  // text. Direction and writing mode come from the same record, so they must be settled before the
  // sides are mapped.
  const Case cases[] = {{Direction::Rtl, WritingMode::HorizontalTb, 1},
                        {Direction::Ltr, WritingMode::VerticalRl, 0},
                        {Direction::Ltr, WritingMode::HorizontalTb, 3}};
  for (const Case& c : cases) {
    DeclaredStyle d;
    d.direction = DeclaredStyle::KeepsWide<Direction>::of(c.dir);
    d.writing_mode = DeclaredStyle::KeepsWide<WritingMode>::of(c.wm);
    d.border_inline_start_style = dotted;
    d.margin_inline_start = pts(3750);
    const ComputedStyle t = applied(d);
    // Checking the other three sides as well catches a value that was written to the wrong side or
    // to more than one.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(t.border_style[i], i == c.quad ? dotted : border_style_code::kNone) << i;
      EXPECT_EQ(t.margin[i], i == c.quad ? pts(3750) : pts(0)) << i;
    }
  }
}

TEST_F(CascadeFrom, BorderColourStates) {
  parent.color = kBlue;
  DeclaredStyle d;
  // The border's currentcolor is the red set by this record, not the parent's blue, and the single
  // colour is copied to the sides as well.
  d.color = StyleColor::rgb(kRed);
  d.border_color = StyleColor::of(StyleColor::Kind::CurrentColor);
  ComputedStyle t = applied(d);
  EXPECT_EQ(t.border_color, kRed);
  EXPECT_EQ(t.border_left_color, kRed);

  // inherit: the parent's side, else its border colour, else its colour.
  DeclaredStyle sides;
  sides.border_top_color = StyleColor::of(StyleColor::Kind::Inherit);
  sides.border_inline_end_color = StyleColor::of(StyleColor::Kind::Inherit);
  t = applied(sides);
  // The parent has no border colours yet, so the search ends at its text colour. Once a border
  // colour and a right side are set, the top finds green and the right finds its own red.
  EXPECT_EQ(t.border_top_color, kBlue);
  parent.border_color = kGreen;
  parent.border_right_color = kRed;
  t = applied(sides);
  EXPECT_EQ(t.border_top_color, kGreen);
  EXPECT_EQ(t.border_right_color, kRed);  // inline-end in ltr

  DeclaredStyle whole;
  whole.border_color = StyleColor::of(StyleColor::Kind::Inherit);
  t = applied(whole);
  EXPECT_EQ(t.border_color, kGreen);
  EXPECT_EQ(t.border_bottom_color, kGreen);
}

// A pending shorthand hands its text to each side while keeping its own copy. A plain side must
// drop just its own text: resolving then turns the left side red through the reference, but leaves
// the top at the later blue. If the top kept its text, the earlier shorthand would win over it.
TEST_F(CascadeFrom, PlainBorderSideAfterAPendingShorthandStays) {
  DeclaredStyle first;
  first.custom_raw["--b"] = "red";
  first.custom_colors["--b"] = kRed;
  first.custom_alphas["--b"] = 1.0f;
  first.border_color_raw = "var(--b)";
  DeclaredStyle second;
  second.border_top_color = StyleColor::rgb(kBlue);
  ComputedStyle t = child();
  apply(t, first);
  EXPECT_EQ(t.border_top_color_raw, "var(--b)");
  apply(t, second);
  EXPECT_FALSE(t.border_top_color_raw);
  EXPECT_EQ(t.border_color_raw, "var(--b)");

  resolve_deferred_properties(t);
  EXPECT_EQ(t.border_top_color, kBlue);
  EXPECT_EQ(t.border_left_color, kRed);
}

TEST_F(CascadeFrom, FiltersEffectsAndOverflow) {
  DeclaredStyle d;
  d.color = StyleColor::rgb(kRed);
  // A brightness of 1 changes nothing, so no paint filter is stored. The shadow's currentcolor is
  // replaced by the record's red and its marker is cleared, so no later step needs to look the
  // colour up again.
  d.paint_filter_raw = "brightness(1)";
  d.backdrop_filter_raw = "drop-shadow(1px 1px 2px currentcolor)";
  ComputedStyle t = applied(d);
  EXPECT_FALSE(t.paint_filter);
  ASSERT_TRUE(t.backdrop_filter);
  ASSERT_EQ(t.backdrop_filter->drop_shadows.size(), 1u);
  EXPECT_EQ(t.backdrop_filter->drop_shadows[0].color, kRed);
  EXPECT_FALSE(t.backdrop_filter->drop_shadows[0].color_is_current_color);

  // Opacity is clamped to the range 0 to 1, and a value that is not a number counts as fully
  // opaque.
  const std::pair<float, float> opacities[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {NAN, 1.0f}};
  for (const auto& [declared, expected] : opacities) {
    DeclaredStyle o;
    o.opacity = OpacityValue{OpacityValue::Kind::Number, declared};
    EXPECT_EQ(applied(o).opacity, expected) << declared;
  }

  // Inside this test the struct hides the enumeration of the same name, which is why the
  // enumeration is written with its full namespace.
  struct Overflow {
    std::uint8_t x, y, inl, block;
    WritingMode wm;
    std::uint8_t ex, ey;
    qv::style::Overflow overflow;
  };
  constexpr std::uint8_t N = kByteNotSet;
  // In these rows, a code of 1 on either axis makes the combined value Hidden, and an axis that is
  // not set stays at the child's 0. The inline value goes to x in horizontal writing and to y in
  // vertical writing; the block value goes to x when writing is vertical.
  const Overflow cases[] = {
      {1, 0, N, N, WritingMode::HorizontalTb, 1, 0, qv::style::Overflow::Hidden},
      {N, 1, N, N, WritingMode::HorizontalTb, 0, 1, qv::style::Overflow::Hidden},
      {N, 0, N, N, WritingMode::HorizontalTb, 0, 0, qv::style::Overflow::Visible},
      {N, N, 1, N, WritingMode::HorizontalTb, 1, 0, qv::style::Overflow::Hidden},
      {N, N, 1, N, WritingMode::VerticalRl, 0, 1, qv::style::Overflow::Hidden},
      {N, N, N, 1, WritingMode::VerticalLr, 1, 0, qv::style::Overflow::Hidden},
  };
  for (const Overflow& c : cases) {
    DeclaredStyle o;
    o.writing_mode = DeclaredStyle::KeepsWide<WritingMode>::of(c.wm);
    o.overflow_x = c.x;
    o.overflow_y = c.y;
    o.overflow_inline = c.inl;
    o.overflow_block = c.block;
    const ComputedStyle r = applied(o);
    EXPECT_EQ(r.overflow_x, c.ex);
    EXPECT_EQ(r.overflow_y, c.ey);
    EXPECT_EQ(r.overflow, c.overflow);
  }

  DeclaredStyle grid;
  // Zero columns means no column count, so it removes the earlier 5 and does not store a 0. Flex
  // factors that are negative or not a number become 0.
  grid.grid_columns = 0;
  grid.grid_rows = 3;
  grid.flex_grow = NAN;
  grid.flex_shrink = -1.0f;
  ComputedStyle g = child();
  g.grid_columns = 5;
  apply(g, grid);
  EXPECT_FALSE(g.grid_columns);
  EXPECT_EQ(g.grid_rows, 3u);
  EXPECT_EQ(g.flex_grow, 0.0f);
  EXPECT_EQ(g.flex_shrink, 0.0f);
}

// The inset lengths are kept in a field of their own next to the shape. The three clip fields have
// to change together: declaring none must also remove the inset record and return the box to the
// border box, or details of the old shape would remain.
TEST_F(CascadeFrom, ClipPathKeepsItsInsetRecord) {
  InsetRect rect{pts(1000), pts(2000), pts(3000), pts(4000), std::nullopt};
  DeclaredStyle d;
  d.clip_path = ClipPathValue::of_shape(ClipPathShape{ClipPathShape::Inset{rect}}, GeometryBox::PaddingBox);
  ComputedStyle t = applied(d);
  EXPECT_EQ(t.clip_path_box, GeometryBox::PaddingBox);
  EXPECT_EQ(t.clip_path_inset, rect);
  DeclaredStyle none;
  none.clip_path = ClipPathValue::of(ClipPathValue::kNone);
  apply(t, none);
  EXPECT_FALSE(t.clip_path);
  EXPECT_FALSE(t.clip_path_inset);
  EXPECT_EQ(t.clip_path_box, GeometryBox::BorderBox);
}

// --- Content, counters and custom properties ----------------------------------

TEST_F(CascadeFrom, GeneratedContent) {
  const AttributeView attrs[] = {{"title", "Hello"}};
  element.attributes = attrs;
  using I = ContentItem;
  const I counter{I::Counter{"c", ListStyle{}}};
  struct Case {
    const char* name;
    std::vector<QuotePair> quotes;
    std::vector<I> items;
    std::string text;
    std::size_t item_count;
  };
  // Neighbouring texts are joined, so "<", the attribute's "Hello" and ">" become one item, and a
  // missing attribute adds nothing. A counter stays an item of its own and splits the text around
  // it into three items, while the plain text skips it and reads "()". Both opening quotes use the
  // first pair and the no-close item adds no text, giving "<<<<>>".
  const Case cases[] = {
      {"attr found", default_quotes(), {I{I::Text{"<"}}, I{I::Attr{"title"}}, I{I::Text{">"}}}, "<Hello>", 1},
      {"attr missing", default_quotes(), {I{I::Text{"a"}}, I{I::Attr{"alt"}}, I{I::Text{"b"}}}, "ab", 1},
      {"counter only", default_quotes(), {counter}, "", 1},
      {"text around a counter", default_quotes(), {I{I::Text{"("}}, counter, I{I::Text{")"}}}, "()", 3},
      {"no quote pairs", {}, {I{I::OpenQuote{}}, I{I::Text{"q"}}, I{I::CloseQuote{}}}, "q", 1},
      {"quotes do not nest",
       {QuotePair{"<<", ">>"}, QuotePair{"<", ">"}},
       {I{I::OpenQuote{}}, I{I::OpenQuote{}}, I{I::NoCloseQuote{}}, I{I::CloseQuote{}}},
       "<<<<>>",
       1},
  };
  for (const Case& c : cases) {
    DeclaredStyle d;
    // The quotes are declared in the same record as the content, so they have to be applied before
    // the items are turned into text.
    d.quotes = QuotesValue::list(c.quotes);
    d.content = ContentValue{ContentValue::Kind::Items, {}, c.items};
    const ComputedStyle t = applied(d);
    ASSERT_TRUE(t.content_text) << c.name;
    EXPECT_EQ(*t.content_text, c.text) << c.name;
    ASSERT_TRUE(t.content_items) << c.name;
    EXPECT_EQ(t.content_items->size(), c.item_count) << c.name;
  }

  // Inheriting from a parent without content clears the element's own "x". When the parent has
  // just a text and no items, the items are built from that text, so the two fields still agree.
  DeclaredStyle inherit;
  inherit.content = ContentValue{ContentValue::Kind::Inherit, {}, {}};
  ComputedStyle t = child();
  t.content_text = "x";
  apply(t, inherit);
  EXPECT_FALSE(t.content_text);
  EXPECT_FALSE(t.content_items);
  parent.content_text = "from parent";
  t = applied(inherit);
  EXPECT_EQ(t.content_text, "from parent");
  ASSERT_TRUE(t.content_items);
  EXPECT_EQ(*t.content_items, (std::vector<I>{I{I::Text{"from parent"}}}));
}

// A name has one current definition. A new one must remove the entries of other types left by
// earlier records, or the name would read as a length and a colour at once.
TEST_F(CascadeFrom, CustomPropertiesMergeByName) {
  ComputedStyle t = child();
  DeclaredStyle length;
  length.custom_raw["--x"] = "4px";
  length.custom_lengths["--x"] = pts(3000);
  apply(t, length);
  DeclaredStyle color;
  color.custom_raw["--x"] = "red";
  color.custom_colors["--x"] = kRed;
  color.custom_alphas["--x"] = 1.0f;
  apply(t, color);
  EXPECT_FALSE(t.custom_lengths.contains("--x"));
  EXPECT_EQ(t.custom_colors.at("--x"), kRed);
  EXPECT_EQ(t.custom_raw.at("--x"), "red");

  // An alpha alone leaves the colour entry.
  DeclaredStyle alpha;
  alpha.custom_alphas["--x"] = 0.5f;
  apply(t, alpha);
  EXPECT_EQ(t.custom_colors.at("--x"), kRed);
  EXPECT_EQ(t.custom_alphas.at("--x"), 0.5f);

  DeclaredStyle text;
  text.custom_raw["--x"] = "Bold";
  text.custom_texts["--x"] = "Bold";
  apply(t, text);
  EXPECT_FALSE(t.custom_colors.contains("--x"));
  EXPECT_FALSE(t.custom_alphas.contains("--x"));
  EXPECT_EQ(t.custom_texts.at("--x"), "Bold");
}

TEST_F(CascadeFrom, RegisteredPropertyWithABadValueTakesItsInitial) {
  // The value "red" does not fit the length syntax. With an initial value the name takes that
  // instead, both as the text "2pt" and as a computed 2 pt. Without one the name is removed
  // completely, including the 7pt that the target held before this record.
  registered["--size"] = PropertyRegistration{"\"<length>\"", false, std::string("2pt")};
  registered["--bare"] = PropertyRegistration{"\"<length>\"", false, std::nullopt};
  DeclaredStyle d;
  for (const char* name : {"--size", "--bare"}) {
    d.custom_raw[name] = "red";
    d.custom_colors[name] = kRed;
    d.custom_alphas[name] = 1.0f;
  }
  ComputedStyle t = child();
  set_custom_property(t, "--bare", "7pt");
  apply(t, d);
  EXPECT_EQ(t.custom_lengths.at("--size"), pts(2000));
  EXPECT_FALSE(t.custom_colors.contains("--size"));
  EXPECT_EQ(t.custom_raw.at("--size"), "2pt");
  EXPECT_FALSE(t.custom_raw.contains("--bare"));
  EXPECT_FALSE(t.custom_colors.contains("--bare"));
  EXPECT_FALSE(t.custom_lengths.contains("--bare"));
}

TEST_F(CascadeFrom, BoxShorthandsSeeTheCustomPropertiesOfTheSameRecord) {
  DeclaredStyle d;
  d.custom_raw["--gap"] = "8pt";
  d.custom_lengths["--gap"] = pts(8000);
  // The number beside the text is a factor applied to the resolved length: the margins get 8 pt
  // times 1, and the padding gets 8 pt times 0.5, which is 4 pt.
  for (auto& side : d.margin.raw) side = RawSideText{"var(--gap)", 1.0f};
  d.padding_block_start_raw = RawSideText{"var(--gap)", 0.5f};
  d.border_width.raw[0] = RawSideText{"var(--unknown)", 1.0f};
  d.border_width.lengths[1] = pts(1000);
  ComputedStyle t = applied(d);
  // The references wait for the element's final custom properties.
  EXPECT_TRUE(t.box_refs);
  resolve_pending_box_refs(t, parent);
  EXPECT_FALSE(t.box_refs);
  EXPECT_EQ(t.margin, (LengthQuad{pts(8000), pts(8000), pts(8000), pts(8000)}));
  EXPECT_EQ(t.padding[0], pts(4000));
  // Unresolved: the initial width, settled by the border finishing.
  EXPECT_EQ(t.border_width[0], Length::initial());
  EXPECT_EQ(t.border_width[1], pts(1000));
}

// A later record's definition reaches an earlier record's reference, and a
// later record's length drops it (the later declaration wins).
TEST_F(CascadeFrom, BoxReferencesResolveAgainstTheFinalCustomProperties) {
  // A bare name works as a reference just like var(). The top margin would come to 2 times 5 pt,
  // but the third record's 1 pt removes that reference. The unknown name in the padding uses its
  // fallback of 6 pt.
  DeclaredStyle first;
  first.margin.raw[3] = RawSideText{"--m", 1.0f};
  first.margin.raw[0] = RawSideText{"--m", 2.0f};
  first.padding.raw[3] = RawSideText{"var(--nope, 6pt)", 1.0f};
  DeclaredStyle second;
  second.custom_raw["--m"] = "5pt";
  second.custom_lengths["--m"] = pts(5000);
  DeclaredStyle third;
  third.margin.lengths[0] = pts(1000);
  ComputedStyle t = child();
  apply(t, first);
  apply(t, second);
  apply(t, third);
  // Resolving has to come after the last record. Done right after the first one, it would run
  // before the second record had defined the name that the left margin refers to.
  resolve_pending_box_refs(t, parent);
  EXPECT_EQ(t.margin[3], pts(5000));
  EXPECT_EQ(t.margin[0], pts(1000));
  EXPECT_EQ(t.padding[3], pts(6000));
}

}  // namespace
}  // namespace qv::style
