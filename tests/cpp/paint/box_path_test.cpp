/*
 * Checks the outlines used to fill, stroke and clip boxes with rounded corners. Each test records
 * on a fresh canvas and compares the path as text, in drawing order from the top left corner
 * clockwise. Two shapes are covered: a rectangle with one radius, which is limited to half the
 * shorter side, and a box with eight radii, which are scaled down together when they overlap.
 * Without a usable radius both fall back to a plain rectangle, and the tests fix which command
 * that becomes for each use.
 */
#include "paint/box_path.h"

#include <gtest/gtest.h>

#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;

// The radii come in pairs, horizontal then vertical, starting at the top left corner.
CornerRadii radii8(double a, double b, double c, double d, double e, double f, double g, double h) {
  return CornerRadii{pt(a), pt(b), pt(c), pt(d), pt(e), pt(f), pt(g), pt(h)};
}

TEST(RoundedRectPath, WorkedRadii) {
  canvas::Canvas c = page();
  push_rounded_rect_path(c, pt(10), pt(20), pt(100), pt(50), pt(8));
  // Each corner is one Bézier curve whose control points lie about 0.5523 of the radius along the
  // edges: 8 * 0.5523 = 4.418, hence 102 + 4.418 = 106.418.
  EXPECT_EQ(describe(c),
            (Lines{"M 18 20", "L 102 20", "C 106.418 20 110 23.582 110 28", "L 110 62",
                   "C 110 66.418 106.418 70 102 70", "L 18 70", "C 13.582 70 10 66.418 10 62", "L 10 28",
                   "C 10 23.582 13.582 20 18 20", "Z"}));
  canvas::Canvas big = page();
  push_rounded_rect_path(big, pt(10), pt(20), pt(100), pt(50), pt(40));
  const Lines b = describe(big);
  ASSERT_EQ(b.size(), 10u);
  // A radius of 40 is cut to 25, half the height of 50. The side between two corners then has no
  // length but is still recorded, so the path keeps its ten commands.
  EXPECT_EQ(b[2], "C 98.807 20 110 31.193 110 45");
  EXPECT_EQ(b[3], "L 110 45");
  canvas::Canvas small = page();
  push_rounded_rect_path(small, pt(0), pt(0), pt(10), pt(10), pt(1));
  EXPECT_EQ(describe(small)[2], "C 9.552 0 10 0.448 10 1");
  // The half of 100.001 in single precision is 50.
  canvas::Canvas odd = page();
  push_rounded_rect_path(odd, pt(0), pt(0), pt(100.001), pt(200), pt(60));
  EXPECT_EQ(describe(odd)[0], "M 50 0");
}

TEST(RoundedRectPath, NonPositiveRadiusFillsButNeverClipsWithoutAPath) {
  for (double r : {0.0, -3.0}) {
    canvas::Canvas c = page();
    push_rounded_rect_path(c, pt(10), pt(20), pt(100), pt(50), pt(r));
    // The fallback when filling is a rectangle command, which paints by itself; when clipping it
    // must be a clip rectangle, or the box would be drawn instead of limiting what follows.
    EXPECT_EQ(describe(c), (Lines{"rect 10 20 100 50"}));
    canvas::Canvas clip = page();
    clip_rounded_rect(clip, pt(10), pt(20), pt(100), pt(50), pt(r));
    EXPECT_EQ(describe(clip), (Lines{"cliprect 10 20 100 50"}));
  }
  // A circle of radius 0 clips everything away.
  canvas::Canvas zero = page();
  clip_rounded_rect(zero, pt(50), pt(50), pt(0), pt(0), pt(0));
  EXPECT_EQ(describe(zero), (Lines{"cliprect 50 50 0 0"}));
  canvas::Canvas round = page();
  clip_rounded_rect(round, pt(10), pt(20), pt(100), pt(50), pt(8));
  // Ten path commands and the clip that uses them.
  EXPECT_EQ(round.commands().size(), 11u);
  EXPECT_EQ(describe(round).back(), "clip");
}

TEST(RoundedRectPath, StrokeAndFill) {
  canvas::Canvas plain = page();
  stroke_rounded_rect(plain, pt(10), pt(20), pt(100), pt(50), pt(0));
  // A stroke cannot use the rectangle command, which would fill the box, so the square outline is
  // spelled out as lines and closed.
  EXPECT_EQ(describe(plain), (Lines{"M 10 20", "L 110 20", "L 110 70", "L 10 70", "Z", "S"}));
  canvas::Canvas round = page();
  stroke_rounded_rect(round, pt(10), pt(20), pt(100), pt(50), pt(8));
  EXPECT_EQ(round.commands().size(), 11u);
  EXPECT_EQ(describe(round).back(), "S");
  canvas::Canvas fill = page();
  fill_rounded_path(fill, pt(10), pt(20), pt(100), pt(50), radii8(3, 3, 4, 4, 5, 5, 6, 6));
  const Lines f = describe(fill);
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[0], "M 13 20");
  EXPECT_EQ(f[9], "Z");
  EXPECT_EQ(f[10], "F");
  // Mended: the rectangle fallback is already filled; no Fill without a path.
  canvas::Canvas square = page();
  fill_rounded_path(square, pt(10), pt(20), pt(100), pt(50), CornerRadii{});
  EXPECT_EQ(describe(square), (Lines{"rect 10 20 100 50"}));
}

TEST(BoxPath, OverlappingRadiiScaleTogether) {
  canvas::Canvas c = page();
  push_box_path(c, pt(0), pt(0), pt(100), pt(50), CornerRadii::uniform(pt(40)));
  // Two radii of 40 need 80 on a side of 50, so all eight are scaled by 50 / 80 to 25, although 80
  // would have fitted the width of 100.
  EXPECT_EQ(describe(c),
            (Lines{"M 25 0", "L 75 0", "C 88.807 0 100 11.193 100 25", "L 100 25", "C 100 38.807 88.807 50 75 50",
                   "L 25 50", "C 11.193 50 0 38.807 0 25", "L 0 25", "C 0 11.193 11.193 0 25 0", "Z"}));
  const CornerRadii fitted = fit_corner_radii(pt(100), pt(50), CornerRadii::uniform(pt(40)));
  EXPECT_EQ(fitted, CornerRadii::uniform(pt(25)));
  // Nothing overlaps here, yet the radius passes through single precision, where values near
  // 100000 lie 1/128 apart: 100000.3 becomes 100000.297.
  EXPECT_EQ(fit_corner_radii(pt(1e6), pt(1e6), CornerRadii::uniform(pt(100000.3))).top_left_x, pt(100000.297));
}

TEST(BoxPath, SquareCornersAndEmptyBoxes) {
  canvas::Canvas one = page();
  push_box_path(one, pt(10), pt(20), pt(100), pt(50), radii8(10, 0, 0, 0, 0, 0, 0, 0));
  // A corner with a horizontal but no vertical radius is drawn as a line, not a curve. The path
  // still starts 10 further in, at 20 20, and the closing command covers the stretch left open.
  EXPECT_EQ(describe(one), (Lines{"M 20 20", "L 110 20", "L 110 20", "L 110 70", "L 110 70", "L 10 70", "L 10 70",
                                  "L 10 20", "L 10 20", "Z"}));
  // Negative radii count as zero, so both sets give the plain rectangle.
  for (const CornerRadii& r : {CornerRadii{}, CornerRadii::uniform(pt(-4))}) {
    canvas::Canvas c = page();
    push_box_path(c, pt(1), pt(2), pt(30), pt(40), r);
    EXPECT_EQ(describe(c), (Lines{"rect 1 2 30 40"}));
    canvas::Canvas clip = page();
    apply_clip_path(clip, pt(1), pt(2), pt(30), pt(40), r);
    EXPECT_EQ(describe(clip), (Lines{"cliprect 1 2 30 40"}));
  }
  canvas::Canvas thin = page();
  apply_clip_path(thin, pt(0), pt(0), pt(0), pt(50), CornerRadii::uniform(pt(30)));
  // A box without width leaves no room for any radius, so the clip is an empty rectangle, which
  // hides everything, and not a missing clip.
  EXPECT_EQ(describe(thin), (Lines{"cliprect 0 0 0 50"}));
  // Hostile radii saturate and stay inside the box.
  canvas::Canvas huge = page();
  push_box_path(huge, pt(0), pt(0), pt(100), pt(50), CornerRadii::uniform(pt(1073741824.0)));
  // The same start as with a radius of 40: however large the radii, they are fitted to 25 by the
  // height.
  EXPECT_EQ(describe(huge)[0], "M 25 0");
}

TEST(ClipToRoundedBox, ResolvesWrittenRadii) {
  canvas::Canvas absent = page();
  clip_to_rounded_box(pt(12), pt(12), absent, pt(0), pt(0), pt(200), pt(100), std::nullopt);
  // Without radii the box still clips, with its square outline.
  EXPECT_EQ(describe(absent), (Lines{"cliprect 0 0 200 100"}));
  style::CornerRadii zero;
  zero.horizontal.fill(style::Length::zero());
  // An auto length resolves to zero here, just as the written zeros do.
  zero.vertical.fill(style::Length::auto_());
  canvas::Canvas zeros = page();
  clip_to_rounded_box(pt(12), pt(12), zeros, pt(0), pt(0), pt(200), pt(100), zero);
  EXPECT_EQ(describe(zeros), (Lines{"cliprect 0 0 200 100"}));
  style::CornerRadii half;
  half.horizontal.fill(style::Length::percent(0.5f));
  // Percentages are taken per axis, half of 200 across and half of 100 down, so the radii are 100
  // and 50 and the box becomes an ellipse. The curve's control points follow: 100 + 55.228 =
  // 155.228 and 50 - 27.614 = 22.386.
  half.vertical.fill(style::Length::percent(0.5f));
  canvas::Canvas ellipse = page();
  clip_to_rounded_box(pt(12), pt(12), ellipse, pt(0), pt(0), pt(200), pt(100), half);
  const Lines e = describe(ellipse);
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[0], "M 100 0");
  EXPECT_EQ(e[2], "C 155.228 0 200 22.386 200 50");
  EXPECT_EQ(e[10], "clip");
}

}  // namespace
}  // namespace qv::paint
