/*
 * Checks the command sequences recorded for rounded border lines, double borders, shaded bands and
 * outlines. The tests paint on a fresh page, turn the recording into Lines and compare it whole or
 * in slices. Expected outlines mostly come from path_of, which runs push_box_path itself, so what
 * is tested is the position, size and radii handed to the path and not its curve points. Slice
 * offsets depend on the number of state commands before a path and on a rounded path being ten
 * commands long.
 */
#include "paint/rounded_border.h"

#include <gtest/gtest.h>

#include "paint/border.h"
#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;
namespace bs = border_style;

const Color kInk{0.1f, 0.2f, 0.3f};

// Takes all eight radii separately. Tests pass differing values so that a swapped or skipped
// radius shows up.
CornerRadii r8(double a, double b, double c, double d, double e, double f, double g, double h) {
  return CornerRadii{pt(a), pt(b), pt(c), pt(d), pt(e), pt(f), pt(g), pt(h)};
}

// Gives ten entries for a rounded box (a move, four lines, four curves and a close) and five for a
// square one. The slices below rely on these lengths.
Lines path_of(double x, double y, double w, double h, const CornerRadii& r) {
  canvas::Canvas c = page();
  push_box_path(c, pt(x), pt(y), pt(w), pt(h), r);
  return describe(c);
}

Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A stroke is centred on its path, so the path lies half the border width inside the box: width 4
// turns (10, 20, 100, 50) into (12, 22, 96, 46) and radius 8 into 6.
TEST(RoundedBorderLine, StrokesTheCentreLine) {
  canvas::Canvas c = page();
  stroke_rounded_border_line(c, pt(10), pt(20), pt(100), pt(50), pt(4), kInk, bs::kSolid, CornerRadii::uniform(pt(8)));
  Lines want = {"save", "stroke 0.1 0.2 0.3", "width 4", "dash"};
  want = concat(want, path_of(12, 22, 96, 46, CornerRadii::uniform(pt(6))));
  want.push_back("S");
  want.push_back("restore");
  EXPECT_EQ(describe(c), want);

  canvas::Canvas dotted = page();
  stroke_rounded_border_line(dotted, pt(10), pt(20), pt(100), pt(50), pt(3.001), kInk, bs::kDotted,
                             r8(1, 2, 3, 4, 5, 6, 7, 8));
  const Lines d = describe(dotted);
  EXPECT_EQ(d[3], "cap 1");
  // A dot is a dash of a hundredth of the width, made round by the cap, followed by a gap of twice
  // the width: 3.001 gives 0.03 and 6.002.
  EXPECT_EQ(d[4], "dash 0.03 6.002");
  // Five state commands come first. Half of 3.001 counts as 1.5 for the origin and radii, while
  // the size loses the full 3.001. Radius 1 stops at zero.
  EXPECT_EQ(Lines(d.begin() + 5, d.begin() + 15),
            path_of(11.5, 21.5, 96.999, 46.999, r8(0, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5)));

  canvas::Canvas dashed = page();
  stroke_rounded_border_line(dashed, pt(10), pt(20), pt(100), pt(50), pt(4), kInk, bs::kDashed,
                             CornerRadii::uniform(pt(1)));
  const Lines s = describe(dashed);
  EXPECT_EQ(Lines(s.begin() + 5, s.end()),
            (Lines{"M 12 22", "L 108 22", "L 108 68", "L 12 68", "Z", "S", "restore"}));

  // A box as wide as its border has a centre line of width zero and records nothing, not even a
  // save. With 0.001 more it is drawn, and the radius is cut to fit, so the path starts at the
  // corner (12, 22).
  canvas::Canvas gone = page();
  stroke_rounded_border_line(gone, pt(10), pt(20), pt(4), pt(50), pt(4), kInk, bs::kSolid, CornerRadii::uniform(pt(8)));
  EXPECT_TRUE(gone.commands().empty());
  canvas::Canvas sliver = page();
  stroke_rounded_border_line(sliver, pt(10), pt(20), pt(4.001), pt(50), pt(4), kInk, bs::kSolid,
                             CornerRadii::uniform(pt(8)));
  EXPECT_EQ(describe(sliver)[4], "M 12 22");
}

// Both lines are a third of the border wide and lie against its outer and inner edge. For width 6
// their centres are 1 and 5 inside the box, which gives radii 7 and 3 from 8. They share one save
// and restore.
TEST(RoundedDoubleBorder, TwoInsetLines) {
  canvas::Canvas c = page();
  stroke_rounded_double_border(c, pt(10), pt(20), pt(100), pt(50), pt(6), kInk, CornerRadii::uniform(pt(8)));
  Lines want = {"save", "stroke 0.1 0.2 0.3", "width 2", "dash"};
  want = concat(want, path_of(11, 21, 98, 48, CornerRadii::uniform(pt(7))));
  want.push_back("S");
  want = concat(want, path_of(15, 25, 90, 40, CornerRadii::uniform(pt(3))));
  want.push_back("S");
  want.push_back("restore");
  EXPECT_EQ(describe(c), want);

  canvas::Canvas third = page();
  stroke_rounded_double_border(third, pt(10), pt(20), pt(100), pt(50), pt(3.001), kInk, r8(1, 2, 3, 4, 5, 6, 7, 8));
  const Lines t = describe(third);
  EXPECT_EQ(t[2], "dash");  // width 1 is already current
  EXPECT_EQ(Lines(t.begin() + 3, t.begin() + 13), path_of(10.5, 20.5, 99, 49, r8(0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5)));
  // The inner line is inset by 3.001 - 0.5 = 2.501, so the size shrinks by 5.002 and the first two
  // radii end at zero.
  EXPECT_EQ(Lines(t.begin() + 14, t.begin() + 24),
            path_of(12.501, 22.501, 94.998, 44.998, r8(0, 0, 0.499, 1.499, 2.499, 3.499, 4.499, 5.499)));

  // Here the outer line would already have width 1.5 - 2, so both paths are dropped, but the state
  // commands around them remain. A width of 0.001 is different: its third rounds to zero and
  // nothing is recorded.
  canvas::Canvas narrow = page();
  stroke_rounded_double_border(narrow, pt(10), pt(20), pt(1.5), pt(50), pt(6), kInk, CornerRadii::uniform(pt(8)));
  EXPECT_EQ(describe(narrow), (Lines{"save", "stroke 0.1 0.2 0.3", "width 2", "dash", "restore"}));
  canvas::Canvas tiny = page();
  stroke_rounded_double_border(tiny, pt(10), pt(20), pt(100), pt(50), pt(0.001), kInk, CornerRadii::uniform(pt(8)));
  EXPECT_TRUE(tiny.commands().empty());
}

// Mended: the two colours of a shaded band divide on 45° lines through the
// top-right and bottom-left corners (c1 top and left, c2 bottom and right),
// not into a left and a right half.
TEST(RoundedBand, SplitsOnTheDiagonalsThroughTwoCorners) {
  canvas::Canvas c = page();
  const Color dark = dark_shade(Color{0.5f, 0.6f, 0.7f});
  const Color light = light_shade(Color{0.5f, 0.6f, 0.7f});
  paint_rounded_border(c, pt(10), pt(20), pt(100), pt(50), pt(4), Color{0.5f, 0.6f, 0.7f}, bs::kInset,
                       CornerRadii::uniform(pt(8)));
  // The same full path is stroked twice, once per colour, and the clip decides which part shows.
  // The clip frame lies 8 points outside the box, from (2, 12) to (118, 78). Its diagonals go 33
  // across and 33 up or down to the middle height 45, meeting the segment from 35 to 85 that both
  // polygons share.
  const Lines path = path_of(12, 22, 96, 46, CornerRadii::uniform(pt(6)));
  Lines want = {"save", "M 2 12", "L 118 12", "L 85 45", "L 35 45", "L 2 78", "Z", "clip", "stroke " + colour(dark),
                "width 4", "dash"};
  want = concat(want, path);
  want.insert(want.end(), {"S", "restore"});
  want.insert(want.end(), {"save", "M 118 12", "L 118 78", "L 2 78", "L 35 45", "L 85 45", "Z", "clip",
                           "stroke " + colour(light), "width 4", "dash"});
  want = concat(want, path);
  want.insert(want.end(), {"S", "restore"});
  EXPECT_EQ(describe(c), want);
  // The dark shade keeps 55% of a channel, 0.5 becoming 0.275. The light one goes 45% of the way
  // to 1, 0.5 becoming 0.725.
  EXPECT_EQ(colour(dark), "0.275 0.33 0.385");
  EXPECT_EQ(colour(light), "0.725 0.78 0.835");
}

TEST(RoundedBorder, GrooveBandsAndDegenerateWidths) {
  canvas::Canvas c = page();
  paint_rounded_border(c, pt(10), pt(20), pt(100), pt(50), pt(3.001), kInk, bs::kGroove, CornerRadii::uniform(pt(8)));
  const Lines g = describe(c);
  // Two bands of two clipped strokes of 23 commands each.
  ASSERT_EQ(g.size(), 92u);
  // Eleven commands precede a band's path: save, six for the polygon, clip, and three of stroke
  // state. The outer band is 1.5 wide, so its centre is 0.75 inside the box. The second band
  // starts at entry 46, and its centre is 3.001 - 0.75 = 2.251 inside.
  EXPECT_EQ(Lines(g.begin() + 11, g.begin() + 21), path_of(10.75, 20.75, 98.5, 48.5, CornerRadii::uniform(pt(7.25))));
  EXPECT_EQ(Lines(g.begin() + 57, g.begin() + 67),
            path_of(12.251, 22.251, 95.498, 45.498, CornerRadii::uniform(pt(5.749))));
  EXPECT_EQ(g[9], "width 1.5");
  // Nothing is recorded when half the width rounds to zero, when the border is wider than the box
  // leaves room for, or for solid and double, which this function doesn't paint.
  for (auto [b, style] : {std::pair{0.001, bs::kGroove}, std::pair{60.0, bs::kInset}, std::pair{4.0, bs::kSolid},
                          std::pair{4.0, bs::kDouble}}) {
    canvas::Canvas none = page();
    paint_rounded_border(none, pt(10), pt(20), pt(100), pt(50), pt(b), kInk, style, CornerRadii::uniform(pt(8)));
    EXPECT_TRUE(none.commands().empty()) << b;
  }
}

const Color kRed{1, 0, 0};

// With the default width 4 and offset 2, the outline's outer edge is 6 points outside the box: (4,
// 14), 112 by 62.
Lines outline(std::uint8_t style, double w = 4, double o = 2, const CornerRadii& r = {}, Color c = kRed) {
  canvas::Canvas cv = page();
  paint_outline(cv, pt(10), pt(20), pt(100), pt(50), pt(w), pt(o), style, c, r);
  return describe(cv);
}

TEST(Outline, SquareBoxes) {
  // Top and bottom span the full width and the sides fit between them, 62 - 8 = 54 high, so the
  // corners aren't filled twice.
  EXPECT_EQ(outline(bs::kSolid), (Lines{"fill 1 0 0", "rect 4 14 112 4", "rect 4 72 112 4", "rect 4 18 4 54",
                                        "rect 112 18 4 54"}));
  canvas::Canvas rr = page();
  push_rounded_rect_path(rr, pt(6), pt(16), pt(108), pt(58), pt(4));
  Lines dotted = {"save", "stroke 1 0 0", "width 4", "cap 1", "dash 0.04 8"};
  dotted = concat(dotted, describe(rr));
  dotted.insert(dotted.end(), {"S", "restore"});
  EXPECT_EQ(outline(bs::kDotted), dotted);
  const Lines dashed = outline(bs::kDashed);
  EXPECT_EQ(dashed[3], "cap 2");
  EXPECT_EQ(dashed[4], "dash 12 8");
  const Lines dbl = outline(bs::kDouble);
  EXPECT_EQ(dbl[2], "width 1.333");
  EXPECT_EQ(dbl[3], "dash");
  // Both lines start at x = 10 because their radii are the distance back to the box's own corner:
  // 4.666 + 5.334 and 7.334 + 2.666.
  EXPECT_EQ(dbl[4], "M 10 14.666");  // (4.666, 14.666) with radius 5.334
  EXPECT_EQ(dbl[15], "M 10 17.334");  // (7.334, 17.334) with radius 2.666
}

TEST(Outline, ShadedFrames) {
  // The frame is two nested rings of half the width with swapped shades. A fill colour appears
  // only when it changes, so the inner top follows the outer right without one.
  const Lines g = outline(bs::kGroove, 4, 2, {}, Color{0.5f, 0.6f, 0.7f});
  EXPECT_EQ(g, (Lines{"save", "fill 0.275 0.33 0.385", "rect 4 14 112 2", "fill 0.725 0.78 0.835", "rect 4 74 112 2",
                      "fill 0.275 0.33 0.385", "rect 4 16 2 58", "fill 0.725 0.78 0.835", "rect 114 16 2 58",
                      "rect 6 16 108 2", "fill 0.275 0.33 0.385", "rect 6 72 108 2", "fill 0.725 0.78 0.835",
                      "rect 6 18 2 54", "fill 0.275 0.33 0.385", "rect 112 18 2 54", "restore"}));
  const Lines g3 = outline(bs::kGroove, 3.001, 1);
  // The outer ring takes 1.5 and the inner one the remaining 1.501, so together they make up the
  // full 3.001.
  EXPECT_EQ(g3[9], "rect 7.499 17.499 105.002 1.501");
  const Lines inset = outline(bs::kInset, 4, 2, {}, Color{0.5f, 0.6f, 0.7f});
  EXPECT_EQ(inset[2], "rect 4 14 112 4");
  EXPECT_EQ(inset[1], "fill 0.275 0.33 0.385");
}

TEST(Outline, RoundedBoxes) {
  const CornerRadii r = r8(3, 3, 4, 4, 5, 5, 6, 6);
  Lines solid = {"save", "dash", "stroke 1 0 0", "width 4"};
  // Radii grow by the offset plus half the width, 3 + 2 + 2 = 7, to follow the centre line.
  solid = concat(solid, path_of(6, 16, 108, 58, r8(7, 7, 8, 8, 9, 9, 10, 10)));
  solid.insert(solid.end(), {"S", "restore"});
  EXPECT_EQ(outline(bs::kSolid, 4, 2, r), solid);
  canvas::Canvas groove = page();
  paint_rounded_border(groove, pt(4), pt(14), pt(112), pt(62), pt(4), kRed, bs::kGroove,
                       r8(9, 9, 10, 10, 11, 11, 12, 12));
  EXPECT_EQ(outline(bs::kGroove, 4, 2, r), describe(groove));
  // One radius above zero is enough to choose the rounded form, and then the zero radii grow too,
  // from 0 to 4.
  const Lines one = outline(bs::kSolid, 4, 2, r8(0, 0, 0, 0, 0, 0, 0, 5));
  EXPECT_EQ(Lines(one.begin() + 4, one.begin() + 14), path_of(6, 16, 108, 58, r8(4, 4, 4, 4, 4, 4, 4, 9)));
  // A negative offset can use up the radius: 1 - 3 + 1 is below zero, so the corners are square.
  const Lines flat = outline(bs::kSolid, 2, -3, CornerRadii::uniform(pt(1)));
  EXPECT_EQ(Lines(flat.begin() + 4, flat.end()),
            (Lines{"M 12 22", "L 108 22", "L 108 68", "L 12 68", "Z", "S", "restore"}));
}

TEST(Outline, NegativeOffsets) {
  // The outer box is 48 wide but 50 - 60 + 8 = -2 high. Top and bottom are still drawn, with the
  // bottom bar above the top one at 46 - 2 - 4 = 40, and the sides drop out. At -60 the width is
  // negative as well, so just the colour remains.
  EXPECT_EQ(outline(bs::kSolid, 4, -30), (Lines{"fill 1 0 0", "rect 36 46 48 4", "rect 36 40 48 4"}));
  EXPECT_EQ(outline(bs::kSolid, 4, -60), (Lines{"fill 1 0 0"}));
  const Lines dashed = outline(bs::kDashed, 4, -3);
  EXPECT_EQ(Lines(dashed.begin() + 5, dashed.end()),
            (Lines{"M 11 21", "L 109 21", "L 109 69", "L 11 69", "Z", "S", "restore"}));
  // The centre line's height is 50 - 54 + 4 = 0, which ends the stroked form before it records
  // anything.
  EXPECT_TRUE(outline(bs::kDashed, 4, -27).empty());
  EXPECT_TRUE(outline(bs::kDouble, 0.001, 2).empty());
  EXPECT_EQ(outline(bs::kDouble, 4, -40), (Lines{"save", "stroke 1 0 0", "width 1.333", "dash", "restore"}));
}

}  // namespace
}  // namespace qv::paint
