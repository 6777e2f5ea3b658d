/*
 * Checks the path-data parser and the arc converter by comparing the segments they return with
 * expected ones. Path strings go through parse_svg_path_data(), and show() flattens the result
 * into one line, so that a table row holds an input and its drawing side by side. The output has
 * absolute coordinates and just moves, lines, cubic curves and closes, so relative, shorthand and
 * quadratic commands appear already resolved. Arcs are compared by single coordinates within a
 * tolerance, or against another spelling of the same arc.
 */
#include "svg/path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::svg {
namespace {

using S = SvgPathSegment;

std::string show(const std::vector<S>& segs) {
  std::string out;
  for (const S& s : segs) {
    // Indexed by the numeric value of the segment kind, so the letters must stay in the order of
    // the enumerators.
    static const char* names[] = {"M", "L", "C", "Z"};
    out += names[static_cast<int>(s.kind)];
    for (int i = 0; i < 2 * s.point_count(); ++i) {
      char buf[32];
      // %g keeps six significant digits, so 20/3 reads 6.66667 in the tables below.
      std::snprintf(buf, sizeof buf, " %g", static_cast<double>(s.p[static_cast<std::size_t>(i)]));
      out += buf;
    }
    out += ";";
  }
  return out;
}

struct Case {
  const char* d;
  const char* expected;
};

// Pairs after a move become lines: m10 20 30 40 ends at 10+30, 20+40. A quadratic is raised to a
// cubic by moving two thirds of the way to its control point, so Q10 0 10 10 from the origin gives
// 6.66667 0 and 10 3.33333. S mirrors the previous second control point about the current point: 3
// 4 about 5 6 is 7 8. After a line there is nothing to mirror and the current point serves.
TEST(PathData, Commands) {
  const Case cases[] = {
      {"M10 20 L30 40", "M 10 20;L 30 40;"},
      {"m10 20 30 40", "M 10 20;L 40 60;"},
      {"M0 0 H10 V10 h-5 Z l 1 1", "M 0 0;L 10 0;L 10 10;L 5 10;Z;L 1 1;"},
      {"M0 0 Q10 0 10 10", "M 0 0;C 6.66667 0 10 3.33333 10 10;"},
      {"M0 0 C 1 2 3 4 5 6 S 20 20 30 30", "M 0 0;C 1 2 3 4 5 6;C 7 8 20 20 30 30;"},
      {"M0 0 L 1 1 S 20 20 30 30", "M 0 0;L 1 1;C 1 1 20 20 30 30;"},
      {"M0,0,,10,10", "M 0 0;L 10 10;"},
      {"M10-5", "M 10 -5;"},
      {"M1.5.5", "M 1.5 0.5;"},
      {"M 1e1 2E-1", "M 10 0.2;"},
      {"M 1 1 c 1 1 2 2 3 3 s 1 1 2 2", "M 1 1;C 2 2 3 3 4 4;C 5 5 5 5 6 6;"},
      {"M 0 0 q 10 0 10 10 t 0 10", "M 0 0;C 6.66667 0 10 3.33333 10 10;C 10 16.6667 10 20 10 20;"},
      {"M 0 0 T 10 10", "M 0 0;C 0 0 3.33333 3.33333 10 10;"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_svg_path_data(c.d)), c.expected) << c.d;
}

// An incomplete parameter set is dropped and parsing resumes at the next command, as in C 1 2 3 L
// 4 5. An unknown letter is passed over, but numbers with no command to take them end the path,
// and so does a word such as nan where a number is due: the valid L 2 2 after it is lost. What was
// read before the stop is kept.
TEST(PathData, StopsWhereNoProgressIsPossible) {
  const Case cases[] = {
      {"M0 0 L10 10 #", "M 0 0;L 10 10;"},
      {"M0 0 Z 5 5", "M 0 0;Z;"},
      {"10 20", ""},
      {"", ""},
      {"M0 0 X L10 10", "M 0 0;L 10 10;"},
      {"M0 0 X 5", "M 0 0;"},
      {"M0 0 L 5", "M 0 0;"},
      {"M0 0 C 1 2 3 L 4 5", "M 0 0;L 4 5;"},
      {"M 5 5 L 1e 3 3", "M 5 5;L 3 3;"},
      // Words and numbers beyond the float range are not numbers.
      {"M 1 1 L nan 5 L 2 2", "M 1 1;"},
      {"M 1 1 L 1e39 5", "M 1 1;"},
      {"M inf 0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_svg_path_data(c.d)), c.expected) << c.d;
}

// A drawing command or a close that comes first gets a move to 0 0 put before it. An unknown
// letter does not, so X M 3 3 starts with its own move.
TEST(PathData, DataWithoutAMoveStartsAtTheOrigin) {
  const Case cases[] = {
      {"L 10 10", "M 0 0;L 10 10;"},
      {"Z", "M 0 0;Z;"},
      {"c 1 1 2 2 3 3", "M 0 0;C 1 1 2 2 3 3;"},
      {"X M 3 3", "M 3 3;"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parse_svg_path_data(c.d)), c.expected) << c.d;
}

TEST(PathData, ArcFlagsAreSingleCharacters) {
  // radii 5 5, rotation 0, large 1, sweep 1, end (50, 50): the radii grow.
  const auto a = parse_svg_path_data("M0 0 A5 5 0 1150 50");
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a.back().kind, SvgSegmentKind::CurveTo);
  // A curve stores two control points and then its end, so p[4] and p[5] are the end point.
  EXPECT_NEAR(a.back().p[4], 50.0f, 1e-3f);
  EXPECT_NEAR(a.back().p[5], 50.0f, 1e-3f);
  // A missing parameter drops the whole set.
  EXPECT_EQ(show(parse_svg_path_data("M0 0 A 5 5 0 1 1 7 L 1 1")), "M 0 0;L 1 1;");
  // Flags written as other numbers count above one half; a leading 0 or 1
  // is a flag by itself.
  EXPECT_EQ(parse_svg_path_data("M0 0 A 5 5 0 .7 -.2 10 0"), parse_svg_path_data("M0 0 A 5 5 0 1 0 10 0"));
  EXPECT_EQ(parse_svg_path_data("M0 0 A 5 5 0 0.7 10 0"), parse_svg_path_data("M0 0 A 5 5 0 0 1 10 0"));
  // After an arc the next S reflects the arc's last control point.
  const auto s = parse_svg_path_data("M0 0 A 5 5 0 0 1 10 0 S 20 0 20 0");
  // The S adds one curve at the back, which leaves the arc's last curve just before it; p[2] and
  // p[3] are that curve's second control point.
  const S& arc_last = s[s.size() - 2];
  EXPECT_NEAR(s.back().p[0], 2 * 10.0f - arc_last.p[2], 1e-4f);
  EXPECT_NEAR(s.back().p[1], 2 * 0.0f - arc_last.p[3], 1e-4f);
}

// The limit counts the implied move too: L 1 1 alone would give two segments, and a limit of 1
// leaves one.
TEST(PathData, SegmentLimit) {
  EXPECT_EQ(parse_svg_path_data("M0 0 1 1 2 2 3 3", 2).size(), 2u);
  EXPECT_EQ(parse_svg_path_data("L 1 1", 1).size(), 1u);
  EXPECT_TRUE(parse_svg_path_data("M0 0", 0).empty());
}

// A zero or non-finite radius, equal end points or a non-finite end each give one line instead of
// curves.
TEST(ArcToCubics, DegenerateArcsAreLines) {
  struct ArcCase {
    float x0, y0, rx, ry, x, y;
  };
  const float inf = INFINITY, nan = NAN;
  const ArcCase cases[] = {
      {0, 0, 0, 5, 10, 0},      {0, 0, 5, 0, 10, 0},   {3, 4, 5, 5, 3, 4},
      {0, 0, nan, 5, 10, 0},    {0, 0, inf, 5, 10, 0}, {0, 0, 5, 5, nan, 0},
  };
  for (const ArcCase& c : cases) {
    const auto out = arc_to_cubics(c.x0, c.y0, c.rx, c.ry, 0, false, true, c.x, c.y);
    ASSERT_EQ(out.size(), 1u) << c.rx << " " << c.ry;
    EXPECT_EQ(out[0].kind, SvgSegmentKind::LineTo);
  }
}

// Squaring 3e38 overflows a float, and so does the distance of 6e38 between the end points of the
// second arc.
TEST(ArcToCubics, HugeRadiiStayFinite) {
  for (const auto& out : {arc_to_cubics(0, 0, 3e38f, 3e38f, 0, false, true, 1e38f, -1e38f),
                          arc_to_cubics(-3e38f, 0, 1, 1, 45, true, false, 3e38f, 0)}) {
    ASSERT_FALSE(out.empty());
    for (const S& s : out)
      for (float v : s.p) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(ArcToCubics, HalfCircleThroughTheTop) {
  // Radii 1 grow to 5 (lambda 25); the centre is (5, 0) and the sweep pi.
  const auto out = arc_to_cubics(0, 0, 1, 1, 0, false, true, 10, 0);
  // Half a turn is cut into quarters, the first ending at the top of the circle; y grows
  // downwards, so the top is at -5.
  ASSERT_EQ(out.size(), 2u);
  for (const S& s : out) EXPECT_EQ(s.kind, SvgSegmentKind::CurveTo);
  EXPECT_NEAR(out[0].p[4], 5.0f, 1e-4f);
  EXPECT_NEAR(out[0].p[5], -5.0f, 1e-4f);
  EXPECT_NEAR(out[1].p[4], 10.0f, 1e-4f);
  EXPECT_NEAR(out[1].p[5], 0.0f, 1e-4f);
  // The first control point leaves the start point straight up.
  EXPECT_NEAR(out[0].p[0], 0.0f, 1e-4f);
  // A quarter curve's control arm is about 0.55 of the radius, here some 2.76 upwards.
  EXPECT_LT(out[0].p[1], -2.0f);
}

// The chord of 10 by 10 spans 90 degrees on a circle of radius 10. The small arc is one curve, the
// large one of 270 degrees is three, and the sweep flag changes the side but not the count.
TEST(ArcToCubics, SweepAndLargeArcChooseTheQuarter) {
  struct FlagCase {
    bool large, sweep;
    std::size_t curves;
  };
  // A circle of radius 10 centred so that (0,0) -> (10,10) is a quarter.
  const FlagCase cases[] = {
      {false, true, 1}, {false, false, 1}, {true, true, 3}, {true, false, 3}};
  for (const FlagCase& c : cases) {
    const auto out = arc_to_cubics(0, 0, 10, 10, 0, c.large, c.sweep, 10, 10);
    EXPECT_EQ(out.size(), c.curves) << c.large << c.sweep;
    EXPECT_NEAR(out.back().p[4], 10.0f, 1e-3f);
    EXPECT_NEAR(out.back().p[5], 10.0f, 1e-3f);
  }
}

// Half the chord, turned into the ellipse's axes, is about 7.7 by 1.6. That lies well inside radii
// 20 and 10, so here the end point is reached without growing them.
TEST(ArcToCubics, RotationKeepsTheEndPoints) {
  const auto out = arc_to_cubics(0, 0, 20, 10, 30, false, true, 15, 5);
  ASSERT_FALSE(out.empty());
  EXPECT_NEAR(out.back().p[4], 15.0f, 1e-3f);
  EXPECT_NEAR(out.back().p[5], 5.0f, 1e-3f);
  for (const S& s : out)
    for (float v : s.p) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace qv::svg
