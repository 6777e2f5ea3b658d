/*
 * Checks how clip-path text becomes a ClipPathValue: a keyword, a bare reference box, or a shape
 * together with its box. Nearly every test is a table that goes through check(), which parses each
 * text and compares the whole value. Path data and mixed calls are examined piece by piece
 * instead. Texts are written in CSS pixels and expected values in points, so 10px appears as 7.5.
 * Invalid text must give the unset kind.
 */
#include "style/values/clip_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::style {
namespace {

// Takes points directly, so the caller converts by hand: 10px in a text is pts(7.5f) here.
Length pts(float p) { return Length::points(Pt::from_f32(p)); }
Length pct(float f) { return Length::percent(f); }
ShapeRadius radius(Length l) { return ShapeRadius::of_length(l); }
LengthQuad quad(Length l) { return LengthQuad{l, l, l, l}; }

// border-box is the default because it is the box expected when the text names none.
ClipPathValue with_box(ClipPathShape shape, GeometryBox box = GeometryBox::BorderBox) {
  return ClipPathValue::of_shape(std::move(shape), box);
}
ClipPathValue circle(Length cx, Length cy, ShapeRadius r, GeometryBox box = GeometryBox::BorderBox) {
  return with_box(ClipPathShape{ClipPathShape::Circle{cx, cy, r}}, box);
}
// An empty round means that no radii were given, which is not the same as radii of zero.
ClipPathValue inset(Length t, Length r, Length b, Length l, std::optional<CornerRadii> round = {}) {
  return with_box(ClipPathShape{ClipPathShape::Inset{InsetRect{t, r, b, l, round}}});
}
// Expected result for text that cannot be read.
const ClipPathValue kInvalid = ClipPathValue::of(ClipPathValue::kNotSet);

struct Case {
  const char* text;
  ClipPathValue expected;
};

// Uses EXPECT so that one failing row does not hide the rest, and prints the kind to show which
// shape was read instead.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const ClipPathValue got = parse_clip_path(c.text);
    EXPECT_EQ(got, c.expected) << c.text << " (kind " << got.kind << ")";
  }
}

TEST(ParseClipPath, KeywordsAndReferenceBoxes) {
  const ClipPathValue circle10 = circle(pct(0.5f), pct(0.5f), radius(pts(7.5f)));
  const ClipPathValue circle10_content =
      circle(pct(0.5f), pct(0.5f), radius(pts(7.5f)), GeometryBox::ContentBox);
  // The box may stand before or after the shape, but two boxes are refused. Unknown words beside a
  // valid shape are ignored, so "circle(10px) view-box" falls back to the default box, while
  // view-box alone gives nothing. unset reads as initial, because clip-path is not inherited.
  check({
      {"NONE", ClipPathValue::of(ClipPathValue::kNone)},
      {" inherit ", ClipPathValue::of(ClipPathValue::kInherit)},
      {"initial", ClipPathValue::of(ClipPathValue::kInitial)},
      {"unset", ClipPathValue::of(ClipPathValue::kInitial)},
      {"revert", kInvalid},
      {"", kInvalid},
      {"   ", kInvalid},
      {"url(#c)", kInvalid},
      {"padding-box", with_box(ClipPathShape{ClipPathShape::BoxOnly{}}, GeometryBox::PaddingBox)},
      {"Half-Border-Box", with_box(ClipPathShape{ClipPathShape::BoxOnly{}}, GeometryBox::HalfBorderBox)},
      {"margin-box content-box", kInvalid},
      {"circle(10px)", circle10},
      {"circle(10px) content-box", circle10_content},
      {"content-box circle(10px)", circle10_content},
      {"circle(10px) padding-box content-box", kInvalid},
      {"circle(10px) view-box", circle10},  // view-box is shape text, not a box
      {"view-box", kInvalid},
      {"fill-box", kInvalid},
      {"CIRCLE(10PX)", circle10},
      {"circle(10px) junk", circle10},
      {"junk circle(10px)", circle10},
  });
}

TEST(ParseClipPath, InsetSidesAndRoundRadii) {
  // The four names stand for 1px to 4px, which are 0.75, 1.5, 2.25 and 3 points.
  const Length a = pts(0.75f), b = pts(1.5f), c = pts(2.25f), d = pts(3);
  // Sides expand as margins do: three values give top, right and left, bottom. Negative insets
  // pass, but auto is refused. After round one list serves both axes, and a slash splits them into
  // horizontal and vertical. A missing list on either side of round, or a second slash, makes the
  // whole value invalid.
  check({
      {"inset(10px)", inset(pts(7.5f), pts(7.5f), pts(7.5f), pts(7.5f))},
      {"inset(1px 2px)", inset(a, b, a, b)},
      {"inset(1px 2px 3px)", inset(a, b, c, b)},
      {"inset(1px 2px 3px 4px)", inset(a, b, c, d)},
      {"inset(1px 2px 3px 4px 5px)", kInvalid},
      {"inset()", kInvalid},
      {"inset(auto)", kInvalid},
      {"inset(-5px)", inset(pts(-3.75f), pts(-3.75f), pts(-3.75f), pts(-3.75f))},  // kept for the painter
      {"inset(10px round 5px)",
       inset(pts(7.5f), pts(7.5f), pts(7.5f), pts(7.5f), CornerRadii{quad(pts(3.75f)), quad(pts(3.75f))})},
      {"inset(10px ROUND 5px / 2px)",
       inset(pts(7.5f), pts(7.5f), pts(7.5f), pts(7.5f), CornerRadii{quad(pts(3.75f)), quad(pts(1.5f))})},
      // corner lists expand as border-radius: TL, TR, BR, BL
      {"inset(0 round 1px 2px / 1px 2px 3px)",
       inset(Length::zero(), Length::zero(), Length::zero(), Length::zero(),
             CornerRadii{{a, b, a, b}, {a, b, c, b}})},
      {"inset(0 round 1px 2px 3px 4px)",
       inset(Length::zero(), Length::zero(), Length::zero(), Length::zero(),
             CornerRadii{{a, b, c, d}, {a, b, c, d}})},
      {"inset(10px round)", kInvalid},
      {"inset(round 5px)", kInvalid},
      {"inset(10px round 1px / 2px / 3px)", kInvalid},
      {"inset(10px round 1px 2px 3px 4px 5px)", kInvalid},
      {"inset(10px round / 2px)", kInvalid},
      {"inset(10px round left)", kInvalid},
  });
}

TEST(ParseClipPath, CircleAndEllipse) {
  auto ellipse = [](Length cx, Length cy, ShapeRadius rx, ShapeRadius ry) {
    return with_box(ClipPathShape{ClipPathShape::Ellipse{cx, cy, rx, ry}});
  };
  // 50% is the default for both centre coordinates, and for the radius when none is given.
  const Length half = pct(0.5f);
  // An offset from the right or bottom edge becomes 100% minus the offset: "right 5px" is a calc
  // of -3.75 points plus a fraction of 1. An at with nothing after it leaves the shape centred,
  // but an unknown word after it refuses the value. One radius serves both axes of an ellipse,
  // whereas a circle refuses a second one. Negative radii are kept as written.
  check({
      {"circle()", circle(half, half, radius(half))},
      {"circle(closest-side at left top)", circle(pct(0), pct(0), ShapeRadius::of(ShapeRadius::kClosestSide))},
      {"circle(FARTHEST-CORNER)", circle(half, half, ShapeRadius::of(ShapeRadius::kFarthestCorner))},
      {"circle(at right 5px bottom 10px)",
       circle(Length::calc({Pt::from_f32(-3.75f), 1, 0, 0}), Length::calc({Pt::from_f32(-7.5f), 1, 0, 0}),
              radius(half))},
      {"circle(10px at)", circle(half, half, radius(pts(7.5f)))},
      {"circle(-10px)", circle(half, half, radius(pts(-7.5f)))},
      {"circle(10px 20px)", kInvalid},
      {"circle(10px at nowhere)", kInvalid},
      {"circle(wide)", kInvalid},
      {"ellipse(10px)", ellipse(half, half, radius(pts(7.5f)), radius(pts(7.5f)))},
      {"ellipse()", ellipse(half, half, radius(half), radius(half))},
      {"ellipse(closest-side 20%)", ellipse(half, half, ShapeRadius::of(ShapeRadius::kClosestSide), radius(pct(0.2f)))},
      {"ellipse(10px 20px at right 5px bottom 10px)",
       ellipse(Length::calc({Pt::from_f32(-3.75f), 1, 0, 0}), Length::calc({Pt::from_f32(-7.5f), 1, 0, 0}),
               radius(pts(7.5f)), radius(pts(15)))},
      {"ellipse(1px 2px 3px)", kInvalid},
  });
}

TEST(ParseClipPath, XywhAndRect) {
  auto xywh = [](Length x, Length y, Length w, Length h, std::optional<CornerRadii> r) {
    return with_box(ClipPathShape{ClipPathShape::Xywh{x, y, w, h, r}});
  };
  auto rect = [](Length t, Length r, Length b, Length l, std::optional<CornerRadii> round = {}) {
    return with_box(ClipPathShape{ClipPathShape::Rect{t, r, b, l, round}});
  };
  const Length z = Length::zero();
  const Length a = Length::auto_();
  // rect() takes auto for a side, but xywh() does not take it for a size. rect() may be written
  // with commas or spaces, and either way needs exactly four values. For both shapes the radii
  // after round follow the four values.
  check({
      {"xywh(0 0 100% 50% round 4px)", xywh(z, z, pct(1), pct(0.5f), CornerRadii{quad(pts(3)), quad(pts(3))})},
      {"xywh(1px 2px 3px 4px)", xywh(pts(0.75f), pts(1.5f), pts(2.25f), pts(3), std::nullopt)},
      {"xywh(0 0 auto 10px)", kInvalid},
      {"xywh(0 0 10px)", kInvalid},
      {"rect(0 auto 10px auto)", rect(z, a, pts(7.5f), a)},
      {"rect(0, 10px, 10px, 0)", rect(z, pts(7.5f), pts(7.5f), z)},
      {"rect(0,AUTO,10px,auto)", rect(z, a, pts(7.5f), a)},
      {"rect(0 1px 2px 3px round 4px)",
       rect(z, pts(0.75f), pts(1.5f), pts(2.25f), CornerRadii{quad(pts(3)), quad(pts(3))})},
      {"rect(0 1px 2px)", kInvalid},
      {"rect(0, 1px, 2px)", kInvalid},
      {"rect(0 1px 2px wide)", kInvalid},
  });
}

TEST(ParseClipPath, PolygonPointsAndFillRule) {
  // The last flag records whether a fill rule was written, so an explicit nonzero can be told from
  // the default one.
  auto polygon = [](std::vector<std::pair<Length, Length>> points, bool evenodd, bool given) {
    return with_box(ClipPathShape{ClipPathShape::Polygon{std::move(points), evenodd, given}});
  };
  const Length z = Length::zero();
  const std::vector<std::pair<Length, Length>> triangle = {{z, z}, {pct(1), z}, {pct(0.5f), pct(1)}};
  // At least three points are needed, and the fill rule does not count as one: "evenodd, 0 0, 100%
  // 0" has only two. The fill rule needs its own comma. Each point is exactly two lengths, so
  // position keywords such as left top are refused.
  check({
      {"polygon(0 0, 100% 0, 50% 100%)", polygon(triangle, false, false)},
      {"polygon(evenodd, 0 0, 100% 0, 50% 100%)", polygon(triangle, true, true)},
      {"polygon(NONZERO, 0 0, 100% 0, 50% 100%)", polygon(triangle, false, true)},
      {"polygon(0 0, 100% 0)", kInvalid},
      {"polygon(evenodd, 0 0, 100% 0)", kInvalid},
      {"polygon(evenodd 0 0, 1px 1px, 2px 2px)", kInvalid},
      {"polygon(0 0, 1px, 2px 2px)", kInvalid},
      {"polygon(0 0 0, 1px 1px, 2px 2px)", kInvalid},
      {"polygon(0 0, left top, 2px 2px)", kInvalid},
      {"polygon()", kInvalid},
  });
}

TEST(ParseClipPath, PathDataQuotingAndFillRule) {
  using K = ClipPathSegment::Kind;
  const ClipPathValue v = parse_clip_path("path('M 0 0 L 10 0 Z')");
  // 6 is the kind of path(). It is asserted before std::get, which would throw if another shape
  // were held.
  ASSERT_EQ(v.kind, 6u);
  const auto& path = std::get<ClipPathShape::Path>(v.shape->v);
  // The text is kept without its quotes and in its original numbers, while the segments hold the
  // same path converted to points: 10 becomes 7.5.
  EXPECT_EQ(path.data, "M 0 0 L 10 0 Z");
  ASSERT_EQ(path.segments.size(), 3u);
  EXPECT_EQ(path.segments[0].kind, K::MoveTo);
  EXPECT_EQ(path.segments[1].kind, K::LineTo);
  EXPECT_EQ(path.segments[1].coords[0], Pt::from_f32(7.5f));
  EXPECT_EQ(path.segments[1].coords[1], Pt());
  EXPECT_EQ(path.segments[2].kind, K::ClosePath);
  EXPECT_FALSE(path.evenodd);
  EXPECT_FALSE(path.fill_rule_given);

  struct PathCase {
    const char* text;
    bool valid;
    const char* data;
    bool evenodd;
    bool given;
  };
  // The data may be quoted with either mark or not quoted at all, and the comma after the fill
  // rule is optional. An escaped quote inside the string loses its backslash. Text after the
  // closing quote, empty data and a fill rule without data are refused.
  const PathCase cases[] = {
      {"path(evenodd, 'M0 0 L1 1')", true, "M0 0 L1 1", true, true},
      {"path(evenodd 'M0 0 L1 1')", true, "M0 0 L1 1", true, true},
      {"path(NonZero,\"M0 0 L1 1\")", true, "M0 0 L1 1", false, true},
      {"path(M 0 0 L 10 10)", true, "M 0 0 L 10 10", false, false},
      {"path('M 0 0 \\' L 1 1')", true, "M 0 0 ' L 1 1", false, false},
      {"path(  'M0 0 L1 1'  ) padding-box", true, "M0 0 L1 1", false, false},
      {"path('M 0 0' x)", false, "", false, false},
      {"path('')", false, "", false, false},
      {"path()", false, "", false, false},
      {"path(evenodd)", false, "", false, false},
      // "evenodd-x" continues the word, so it is no fill rule
      {"path(evenodd-x 'M0 0')", false, "", false, false},
  };
  for (const PathCase& c : cases) {
    const ClipPathValue got = parse_clip_path(c.text);
    // A refused text has no shape to look into, so the loop moves on before the shape is read.
    if (!c.valid) {
      EXPECT_EQ(got.kind, ClipPathValue::kNotSet) << c.text;
      continue;
    }
    ASSERT_EQ(got.kind, 6u) << c.text;
    const auto& p = std::get<ClipPathShape::Path>(got.shape->v);
    EXPECT_EQ(p.data, c.data) << c.text;
    EXPECT_EQ(p.evenodd, c.evenodd) << c.text;
    EXPECT_EQ(p.fill_rule_given, c.given) << c.text;
    EXPECT_FALSE(p.segments.empty()) << c.text;
  }
}

TEST(ParseClipPath, PathCurvesAreInPointsAndHugeCoordinatesSaturate) {
  const ClipPathValue v = parse_clip_path("path('M 4 8 C 4 4 8 4 8 8 L 3e38 -3e38')");
  ASSERT_EQ(v.kind, 6u);
  const auto& segs = std::get<ClipPathShape::Path>(v.shape->v).segments;
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[1].kind, ClipPathSegment::Kind::CurveTo);
  // Both control points and then the end point, each as x and y: 4 becomes 3 and 8 becomes 6
  // points.
  const std::array<Pt, 6> curve = {Pt::from_f32(3), Pt::from_f32(3), Pt::from_f32(6),
                                   Pt::from_f32(3), Pt::from_f32(6), Pt::from_f32(6)};
  EXPECT_EQ(segs[1].coords, curve);
  EXPECT_EQ(segs[2].kind, ClipPathSegment::Kind::LineTo);
  // The huge coordinates must keep their sign and stay large instead of wrapping around. The exact
  // limit is left open, so the check only asks for more than a million points either way.
  EXPECT_GT(segs[2].coords[0], Pt::from_f32(1e6f));
  EXPECT_LT(segs[2].coords[1], Pt::from_f32(-1e6f));
}

TEST(ParseClipPath, KindsAreTriedInAFixedOrder) {
  // Both calls are valid: inset() comes before circle().
  EXPECT_EQ(parse_clip_path("circle(10px) inset(1px)").kind, 0u);
  // A failing inset() passes on to the next kind.
  EXPECT_EQ(parse_clip_path("inset(x) circle(10px)").kind, 1u);
  // The order of kinds decides, not the order in the text: polygon() is kind 5 and shape() kind 7,
  // so polygon() wins although it is written second.
  EXPECT_EQ(parse_clip_path("shape(from 0 0, close) polygon(0 0, 1px 0, 1px 1px)").kind, 5u);
  EXPECT_EQ(parse_clip_path("shape(from 0 0, close)").kind, 7u);
}

TEST(ClipPathValueSupported, Table) {
  // revert-layer counts as supported, trimmed and in any letter case, while plain revert does not.
  // The call must also be closed, so "circle(" fails where "circle()" passes.
  const std::pair<const char*, bool> cases[] = {
      {"revert-layer", true}, {" REVERT-LAYER ", true}, {"url(#c)", false}, {"none", true},
      {"inherit", true},      {"padding-box", true},    {"circle()", true}, {"circle(", false},
      {"revert", false},      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(clip_path_value_supported(text), expected) << text;
}

}  // namespace
}  // namespace qv::style
