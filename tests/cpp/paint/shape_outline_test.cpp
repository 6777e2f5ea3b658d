/*
 * Checks the path commands that shapes turn into, by drawing on a fresh canvas and comparing the
 * text form of what was recorded. Most inputs are built by hand, while the shape() helper goes the
 * whole way from text through the parser to the listed commands. Relative lengths are resolved
 * against the reference box and the two font sizes below, and the results are shifted by the box's
 * corner into page coordinates. Where a push function returns a flag, false goes with a canvas
 * that is still empty.
 */
#include "paint/shape_outline.h"

#include <gtest/gtest.h>

#include "paint_support.h"
#include "style/values/shape_function.h"

namespace qv::paint {
namespace {

using namespace testing;
using style::Length;

// The two sizes differ so that em and rem cannot be mixed up unnoticed: 1em is 10pt and 1rem is
// 20pt.
const Pt kFont = pt(10);
const Pt kRoot = pt(20);

// Each quarter is one cubic with handles of about 0.5523 times the radius: the first control point
// lies at y = 150 + 55.228 = 205.228. The walk starts at the right and goes through the bottom,
// left and top.
TEST(EllipsePath, SixCommandsThroughTheExtremes) {
  canvas::Canvas c = page();
  push_ellipse_path(c, pt(200), pt(150), pt(100), pt(100));
  EXPECT_EQ(describe(c), (Lines{"M 300 150", "C 300 205.228 255.228 250 200 250", "C 144.772 250 100 205.228 100 150",
                                "C 100 94.772 144.772 50 200 50", "C 255.228 50 300 94.772 300 150", "Z"}));
  // A zero radius flattens the outline but keeps all six commands.
  canvas::Canvas flat = page();
  push_ellipse_path(flat, pt(5), pt(5), Pt(), pt(3));
  EXPECT_EQ(flat.commands().size(), 6u);
}

// The box starts at (10, 20) and measures 100 by 50, so half the width gives x = 10 + 50 = 60. 1em
// and 1rem give (10 + 10, 20 + 20), and auto counts as zero, which puts the third point at x = 10.
TEST(PolygonPath, PointsResolveInTheBox) {
  canvas::Canvas c = page();
  const std::vector<std::pair<Length, Length>> points = {
      {Length::percent(0.5f), Length::percent(0)},
      {Length::em(1), Length::rem(1)},
      {Length::auto_(), Length::points(pt(7))},
  };
  EXPECT_TRUE(push_polygon_path(kFont, kRoot, c, points, pt(10), pt(20), pt(100), pt(50)));
  EXPECT_EQ(describe(c), (Lines{"M 60 20", "L 20 40", "L 10 27", "Z"}));
  canvas::Canvas one = page();
  EXPECT_TRUE(push_polygon_path(kFont, kRoot, one, std::span(points).first(1), Pt(), Pt(), pt(10), pt(10)));
  EXPECT_EQ(describe(one), (Lines{"M 5 0", "Z"}));
  canvas::Canvas none = page();
  EXPECT_FALSE(push_polygon_path(kFont, kRoot, none, {}, Pt(), Pt(), pt(10), pt(10)));
  EXPECT_TRUE(none.commands().empty());
}

// All six coordinates are written, as x, y pairs; a kind that uses fewer keeps zeros in the rest.
style::ClipPathSegment seg(style::ClipPathSegment::Kind k, std::array<double, 6> v = {}) {
  style::ClipPathSegment s;
  s.kind = k;
  for (int i = 0; i < 6; ++i) s.coords[i] = pt(v[i]);
  return s;
}

TEST(PathData, ShiftedByTheBoxCorner) {
  using K = style::ClipPathSegment::Kind;
  canvas::Canvas c = page();
  const std::vector<style::ClipPathSegment> segments = {seg(K::MoveTo, {1, 2}), seg(K::CurveTo, {1, 2, 3, 4, 5, 6}),
                                                        seg(K::LineTo, {7, 8})};
  // The corner is added to each pair without scaling: (3, 4) becomes (103, 204). An open path
  // stays open, so no Z follows.
  EXPECT_TRUE(push_path_data(c, segments, pt(100), pt(200)));
  EXPECT_EQ(describe(c), (Lines{"M 101 202", "C 101 202 103 204 105 206", "L 107 208"}));
  // Mended: a list that starts drawing gets a current point first.
  canvas::Canvas line_first = page();
  // The added move goes to the box corner itself, (100, 200), which is the origin of the segments'
  // own coordinates.
  EXPECT_TRUE(push_path_data(line_first, std::vector{seg(K::LineTo, {7, 8}), seg(K::ClosePath)}, pt(100), pt(200)));
  EXPECT_EQ(describe(line_first), (Lines{"M 100 200", "L 107 208", "Z"}));
  canvas::Canvas empty = page();
  // An empty list must not receive that added move either.
  EXPECT_FALSE(push_path_data(empty, {}, pt(1), pt(1)));
  EXPECT_TRUE(empty.commands().empty());
}

Lines shape(const char* text, double w = 100, double h = 200) {
  const auto value = style::parse_shape_function(text);
  EXPECT_TRUE(value.has_value()) << text;
  // Without this return a text that fails to parse would be dereferenced below; the failure is
  // already recorded.
  if (!value) return {};
  canvas::Canvas c = page();
  EXPECT_TRUE(push_shape_path(*value, kFont, kRoot, c, pt(1000), pt(2000), pt(w), pt(h)));
  return describe(c);
}

// A single control point makes a quadratic, written as a cubic with handles two thirds of the way
// to it: from (0, 0) to (60, 60) with (60, 0) they are (40, 0) and (60, 20). Percentages take the
// width for hline and the height for vline, so 50% is 100. After close, a relative line starts
// from the subpath's first point: 10 + 5 gives 1015.
TEST(ShapePath, WalksTheCommands) {
  struct Case {
    const char* text;
    Lines want;
  } cases[] = {
      {"shape(from 0 0, close)", {"M 1000 2000", "Z"}},
      {"shape(from 0 0, curve to 60pt 60pt with 60pt 0pt)", {"M 1000 2000", "C 1040 2000 1060 2020 1060 2060"}},
      {"shape(from 0 0, curve to 60pt 60pt with 60pt 0pt / 60pt 30pt)",
       {"M 1000 2000", "C 1060 2000 1060 2030 1060 2060"}},
      {"shape(from 0 0, smooth to 30pt 0pt)", {"M 1000 2000", "C 1000 2000 1010 2000 1030 2000"}},
      {"shape(from 0 0, hline by 10%, vline to 50%)", {"M 1000 2000", "L 1010 2000", "L 1010 2100"}},
      {"shape(from 10pt 10pt, line to 20pt 20pt, close, line by 5pt 0pt)",
       {"M 1010 2010", "L 1020 2020", "Z", "L 1015 2010"}},
      {"shape(from 0 0, move to 5pt 5pt, line by 1pt 1pt)", {"M 1000 2000", "M 1005 2005", "L 1006 2006"}},
      {"shape(from 0 0, arc to 10pt 0pt of 0pt)", {"M 1000 2000", "L 1010 2000"}},
      // The control point is measured from the end: (15, −5).
      {"shape(from 0 0, curve by 10pt 0pt with 5pt -5pt from end)", {"M 1000 2000", "C 1010 1996.667 1013.333 1996.667 1010 2000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(c.text), c.want) << c.text;
}

TEST(ShapePath, SmoothReflectsThePreviousControlPoint) {
  const Lines s = shape("shape(from 0 0, curve to 20pt 0pt with 10pt 10pt / 15pt 10pt, smooth to 40pt 0pt, "
                        "smooth to 60pt 0pt)");
  // The checks below index the list, so a wrong count has to stop the test here.
  ASSERT_EQ(s.size(), 4u);
  // Reflection of (15, 10) through (20, 0) is (25, −10); then a quadratic.
  EXPECT_EQ(s[2], "C 1023.333 1993.333 1030 1993.333 1040 2000");
  // The second smooth reflects (25, −10) through (40, 0): (55, 10).
  EXPECT_EQ(s[3], "C 1050 2006.667 1056.667 2006.667 1060 2000");
}

TEST(ShapePath, ArcsEndExactlyAtTheirPoint) {
  const Lines cw = shape("shape(from 0pt 0pt, arc to 20pt 0pt of 10pt cw)");
  const Lines ccw = shape("shape(from 0pt 0pt, arc to 20pt 0pt of 10pt ccw)");
  ASSERT_GE(cw.size(), 3u);
  // The last nine characters are the end point, which must carry no rounding left over from the
  // trigonometry.
  EXPECT_EQ(cw.back().substr(cw.back().size() - 9), "1020 2000");
  // Clockwise on the page (y down) passes above the chord, counter-clockwise below.
  EXPECT_NE(cw[1].find(" 199"), std::string::npos) << cw[1];
  // A y above the chord is less than 2000 and starts with 199; one below it starts with 200.
  EXPECT_NE(ccw[1].find(" 200"), std::string::npos) << ccw[1];
  // A radius of 1 cannot span a chord of 100, yet the arc must still arrive at (100, 0), since the
  // relative line continues from there.
  const Lines small = shape("shape(from 0pt 0pt, arc to 100pt 0pt of 1pt, line by 0pt 5pt)");
  EXPECT_EQ(small.back(), "L 1100 2005");
  const Lines negative = shape("shape(from 0pt 0pt, arc to 20pt 0pt of 10pt cw)");
  EXPECT_EQ(negative, cw);
}

TEST(ShapePath, EmptyCommandListDrawsNothing) {
  style::ClipPathShape::Shape s;
  canvas::Canvas c = page();
  EXPECT_FALSE(push_shape_path(s, kFont, kRoot, c, Pt(), Pt(), pt(10), pt(10)));
  EXPECT_TRUE(c.commands().empty());
}

}  // namespace
}  // namespace qv::paint
