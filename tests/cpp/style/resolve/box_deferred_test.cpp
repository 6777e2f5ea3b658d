/*
 * Exercises the step that settles box sides whose value depends on the parent, on the writing
 * direction or on a var() reference. logical_side turns the slots inline-start, inline-end,
 * block-start and block-end into a physical side, and the logical group functions write through
 * that mapping. Quads are ordered top, right, bottom, left, so a mapped side is also an index into
 * them. A later call overwrites what an earlier one stored, so physical values have to go in
 * before logical ones.
 */
#include "style/resolve/box_deferred.h"

#include <gtest/gtest.h>

#include "style/cascade/custom_properties.h"

namespace qv::style {
namespace {

Length pts(std::int64_t milli) { return Length::points(Pt::from_milli(milli)); }
const Length kUnset = Length::not_set();

TEST(LogicalSides, MappingByDirectionAndWritingMode) {
  using D = Direction;
  using W = WritingMode;
  using S = PhysicalSide;
  struct Case {
    D dir;
    W wm;
    S inline_start, inline_end, block_start, block_end;
  };
  const Case cases[] = {
      {D::Ltr, W::HorizontalTb, S::Left, S::Right, S::Top, S::Bottom},
      {D::Rtl, W::HorizontalTb, S::Right, S::Left, S::Top, S::Bottom},
      {D::Ltr, W::VerticalRl, S::Top, S::Bottom, S::Right, S::Left},
      {D::Rtl, W::VerticalRl, S::Bottom, S::Top, S::Right, S::Left},
      {D::Ltr, W::VerticalLr, S::Top, S::Bottom, S::Left, S::Right},
      {D::Rtl, W::VerticalLr, S::Bottom, S::Top, S::Left, S::Right},
      {D::Ltr, W::SidewaysRl, S::Top, S::Bottom, S::Right, S::Left},
      {D::Ltr, W::SidewaysLr, S::Top, S::Bottom, S::Left, S::Right},
  };
  for (const Case& c : cases) {
    // Packs both enums into one number for the failure message, with the writing mode in the tens
    // and the direction in the units.
    SCOPED_TRACE(static_cast<int>(c.wm) * 10 + static_cast<int>(c.dir));
    EXPECT_EQ(logical_side(0, c.dir, c.wm), c.inline_start);
    EXPECT_EQ(logical_side(1, c.dir, c.wm), c.inline_end);
    EXPECT_EQ(logical_side(2, c.dir, c.wm), c.block_start);
    EXPECT_EQ(logical_side(3, c.dir, c.wm), c.block_end);
  }
}

TEST(ResolveLengthGroup, InheritInitialAndLogicalSidesWin) {
  const LengthQuad parent{pts(10000), pts(1000), pts(2000), pts(3000)};
  LengthQuad group{pts(7000), pts(7000), pts(7000), pts(7000)};
  // Each slot takes another path: top inherits the parent's 10pt, right falls to the initial 0,
  // bottom is unset and keeps its 7pt, and left stores 2em as it is, not turned into points.
  resolve_length_group(group, {Length::inherit(), Length::initial(), kUnset, Length::em(2.0f)}, parent);
  EXPECT_EQ(group, (LengthQuad{pts(10000), pts(0), pts(7000), Length::em(2.0f)}));

  // margin-top 10px and margin-block-start 20px in one record: the logical
  // side is applied after the physical one.
  LengthQuad margin{pts(0), pts(0), pts(0), pts(0)};
  resolve_length_group(margin, {pts(7500), kUnset, kUnset, kUnset}, parent);
  resolve_length_group_b(margin, parent, {kUnset, kUnset, pts(15000), kUnset}, WritingMode::HorizontalTb,
                         Direction::Ltr);
  EXPECT_EQ(margin[0], pts(15000));

  // margin-inline-start 5px lands on the side the mode selects.
  struct Case {
    WritingMode wm;
    Direction dir;
    std::size_t quad;
  };
  // inline-start maps to left (3), right (1), top (0) and bottom (2) in turn. The inner loop also
  // checks that the other three sides stay at zero.
  const Case cases[] = {{WritingMode::HorizontalTb, Direction::Ltr, 3},
                        {WritingMode::HorizontalTb, Direction::Rtl, 1},
                        {WritingMode::VerticalRl, Direction::Ltr, 0},
                        {WritingMode::VerticalLr, Direction::Rtl, 2}};
  for (const Case& c : cases) {
    LengthQuad g{pts(0), pts(0), pts(0), pts(0)};
    resolve_length_group_b(g, parent, {pts(3750), kUnset, kUnset, kUnset}, c.wm, c.dir);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(g[i], i == c.quad ? pts(3750) : pts(0)) << i;
  }
}

TEST(ResolveSideRefs, ScaledByTheirFactorAndUnresolvedLeaves) {
  ComputedStyle vars = ComputedStyle::root(Pt::from_milli(12000));
  set_custom_property(vars, "--gap", "4px");
  set_custom_property(vars, "--part", "10%");
  const LengthQuad parent{pts(1000), pts(1000), pts(1000), pts(1000)};

  std::array<DeclaredStyle::OptSide, 4> refs;
  // 4px is 3pt, so a factor of 2 gives 6pt; 10% at a factor of 0.5 gives 5%. refs[3] stays empty
  // and must leave the 9pt in place.
  refs[0] = RawSideText{"var(--gap)", 2.0f};
  refs[1] = RawSideText{"var(--part)", 0.5f};
  refs[2] = RawSideText{"var(--missing)", 1.0f};
  LengthQuad group{pts(9000), pts(9000), pts(9000), pts(9000)};
  resolve_box_shorthand_vars(group, refs, parent, vars);
  EXPECT_EQ(group[0], pts(6000));
  EXPECT_EQ(group[1], Length::percent(0.05f));
  // Unresolved: invalid at computed-value time, so the initial value.
  EXPECT_EQ(group[2], pts(0));
  EXPECT_EQ(group[3], pts(9000));

  // A logical reference goes onto its mapped side: block-start in
  // vertical-rl is the right side.
  const DeclaredStyle::OptSide none;
  const DeclaredStyle::OptSide start = RawSideText{"var(--gap)", 1.0f};
  // The four pointers follow the logical slot order, so the third place is block-start. The 3pt
  // replaces the 5% that the call above left in slot 1.
  resolve_logical_side_refs(group, parent, {&none, &none, &start, &none}, WritingMode::VerticalRl, Direction::Ltr,
                            vars);
  EXPECT_EQ(group[1], pts(3000));

  // The group may be the style's own.
  set_custom_property(vars, "--m", "8pt");
  std::array<DeclaredStyle::OptSide, 4> own;
  own[3] = RawSideText{"var(--m)", 1.0f};
  // vars is both the target and the source of the custom properties here, so the resolver must
  // cope with a quad that is part of the style it reads.
  resolve_box_shorthand_vars(vars.margin, own, parent, vars);
  EXPECT_EQ(vars.margin[3], pts(8000));
}

TEST(InsetAndBorderSides, StatesAgainstTheParent) {
  ComputedStyle parent = ComputedStyle::root(Pt::from_milli(12000));
  parent.inset_left = pts(5000);
  parent.color = Color{0.0f, 0.0f, 1.0f};
  ComputedStyle s = ComputedStyle::child_of(parent);
  // Red differs from the parent's blue, so the checks below can tell an inherited colour from the
  // style's own.
  s.color = Color{1.0f, 0.0f, 0.0f};

  s.inset_top_raw = "var(--t)";
  // The initial inset is auto, not zero as for the length groups above. Storing a value also drops
  // the pending var() text of that side.
  set_inset_side(s, PhysicalSide::Top, Length::initial(), parent);
  EXPECT_EQ(s.inset_top, Length::auto_());
  EXPECT_FALSE(s.inset_top_raw);
  set_inset_side(s, PhysicalSide::Left, Length::inherit(), parent);
  EXPECT_EQ(s.inset_left, pts(5000));

  // inherit: the parent's side, else its border_color, else its colour.
  set_border_side_value(s, PhysicalSide::Left, StyleColor::of(StyleColor::Kind::Inherit), parent);
  EXPECT_EQ(s.border_left_color, parent.color);
  parent.border_color = Color{0.0f, 1.0f, 0.0f};
  set_border_side_value(s, PhysicalSide::Left, StyleColor::of(StyleColor::Kind::Inherit), parent);
  EXPECT_EQ(s.border_left_color, parent.border_color);
  parent.border_left_color = Color{0.5f, 0.5f, 0.5f};
  set_border_side_value(s, PhysicalSide::Left, StyleColor::of(StyleColor::Kind::Inherit), parent);
  EXPECT_EQ(s.border_left_color, parent.border_left_color);

  set_border_side_value(s, PhysicalSide::Bottom, StyleColor::of(StyleColor::Kind::CurrentColor), parent);
  EXPECT_EQ(s.border_bottom_color, s.color);
  set_border_side_value(s, PhysicalSide::Top, StyleColor::of(StyleColor::Kind::Initial), parent);
  EXPECT_EQ(s.border_top_color, Color{});
  // A default StyleColor leaves the side without a colour, unlike Initial, which stores Color{}.
  set_border_side_value(s, PhysicalSide::Right, StyleColor{}, parent);
  EXPECT_FALSE(s.border_right_color);

  set_border_side_text(s, PhysicalSide::Right, "var(--c)");
  EXPECT_EQ(s.border_right_color_raw, "var(--c)");
}

}  // namespace
}  // namespace qv::style
