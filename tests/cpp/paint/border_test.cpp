/*
 * Checks the commands recorded for a single border edge in each style, and the smaller helpers
 * that set a dash or fill an edge. `edge` paints one side of a fixed box, at 10 20 and 100 by 50,
 * on a fresh canvas and returns the commands as text. Expected numbers therefore follow from that
 * box, the side's width and the style. Widths down to a thousandth of a point show how a band is
 * split when it hardly can be.
 */
#include "paint/border.h"

#include <gtest/gtest.h>

#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;
namespace bs = border_style;

const Color kBlue{0.2f, 0.4f, 0.8f};
// Four different widths, in the order top, right, bottom, left, so an edge that took another
// side's width would show in the numbers.
const SideWidths kWidths{pt(3), pt(4), pt(5), pt(6)};

Lines edge(BorderSide side, std::uint8_t style, const SideWidths& widths = kWidths) {
  canvas::Canvas c = page();
  paint_border_edge(c, side, pt(10), pt(20), pt(100), pt(50), widths, kBlue, style);
  return describe(c);
}

TEST(BorderEdge, SolidBandsFollowEachEdge) {
  // Each band lies inside the box, against its own edge: the right one starts at 10 + 100 - 4 =
  // 106, the bottom one at 20 + 50 - 5 = 65.
  EXPECT_EQ(edge(BorderSide::Top, bs::kSolid), (Lines{"fill 0.2 0.4 0.8", "rect 10 20 100 3"}));
  EXPECT_EQ(edge(BorderSide::Right, bs::kSolid), (Lines{"fill 0.2 0.4 0.8", "rect 106 20 4 50"}));
  EXPECT_EQ(edge(BorderSide::Bottom, bs::kSolid), (Lines{"fill 0.2 0.4 0.8", "rect 10 65 100 5"}));
  EXPECT_EQ(edge(BorderSide::Left, bs::kSolid), (Lines{"fill 0.2 0.4 0.8", "rect 10 20 6 50"}));
}

TEST(BorderEdge, DottedAndDashedStrokeTheCentreLine) {
  // The stroke runs along the middle of the band, 20 + 3 / 2 = 21.5. Dots are dashes of a
  // hundredth of the width with round caps, repeated after a gap of twice the width.
  EXPECT_EQ(edge(BorderSide::Top, bs::kDotted),
            (Lines{"save", "stroke 0.2 0.4 0.8", "width 3", "cap 1", "dash 0.03 6", "M 10 21.5", "L 110 21.5", "S",
                   "restore"}));
  // Dashes are three widths long with gaps of two, 12 and 8 for a width of 4.
  EXPECT_EQ(edge(BorderSide::Right, bs::kDashed),
            (Lines{"save", "stroke 0.2 0.4 0.8", "width 4", "cap 2", "dash 12 8", "M 108 20", "L 108 70", "S",
                   "restore"}));
  const Lines left = edge(BorderSide::Left, bs::kDashed);
  EXPECT_EQ(left[5], "M 13 20");
  EXPECT_EQ(left[6], "L 13 70");
}

TEST(BorderEdge, DoubleAndGrooveSplitTheBand) {
  // Each line takes a third of the band and the second ends at its far side. On the right edge, 4
  // / 3 = 1.333 and the second line starts at 106 + 4 - 1.333 = 108.667.
  EXPECT_EQ(edge(BorderSide::Top, bs::kDouble), (Lines{"fill 0.2 0.4 0.8", "rect 10 20 100 1", "rect 10 22 100 1"}));
  EXPECT_EQ(edge(BorderSide::Right, bs::kDouble),
            (Lines{"fill 0.2 0.4 0.8", "rect 106 20 1.333 50", "rect 108.667 20 1.333 50"}));
  EXPECT_EQ(edge(BorderSide::Bottom, bs::kDouble),
            (Lines{"fill 0.2 0.4 0.8", "rect 10 65 100 1.667", "rect 10 68.333 100 1.667"}));
  // The dark shade is 0.55 of each channel, 0.2 becoming 0.11; the light one moves 0.45 of the way
  // to white, 0.2 becoming 0.56.
  EXPECT_EQ(edge(BorderSide::Top, bs::kGroove),
            (Lines{"fill 0.11 0.22 0.44", "rect 10 20 100 1.5", "fill 0.56 0.67 0.89", "rect 10 21.5 100 1.5"}));
  // On the right edge the outer half, at 108, is the light one and is drawn first, the reverse of
  // the top edge.
  EXPECT_EQ(edge(BorderSide::Right, bs::kGroove),
            (Lines{"fill 0.56 0.67 0.89", "rect 108 20 2 50", "fill 0.11 0.22 0.44", "rect 106 20 2 50"}));
  EXPECT_EQ(edge(BorderSide::Top, bs::kRidge),
            (Lines{"fill 0.56 0.67 0.89", "rect 10 20 100 1.5", "fill 0.11 0.22 0.44", "rect 10 21.5 100 1.5"}));
}

TEST(BorderEdge, InsetAndOutsetShadeBySide) {
  struct Case {
    BorderSide side;
    std::uint8_t style;
    const char* fill;
  } cases[] = {
      {BorderSide::Top, bs::kInset, "fill 0.11 0.22 0.44"},     {BorderSide::Left, bs::kInset, "fill 0.11 0.22 0.44"},
      {BorderSide::Right, bs::kInset, "fill 0.56 0.67 0.89"},   {BorderSide::Bottom, bs::kInset, "fill 0.56 0.67 0.89"},
      {BorderSide::Top, bs::kOutset, "fill 0.56 0.67 0.89"},    {BorderSide::Bottom, bs::kOutset, "fill 0.11 0.22 0.44"},
  };
  // `at(0)` throws if nothing was painted, so an empty result fails the test instead of reading
  // past the end.
  for (const Case& c : cases) EXPECT_EQ(edge(c.side, c.style).at(0), c.fill);
}

TEST(BorderEdge, TinyAndEmptyWidths) {
  // Runs through the style codes 0 to 7: a zero or negative width must record nothing, not even a
  // colour.
  for (std::uint8_t style = 0; style <= 7; ++style) {
    EXPECT_TRUE(edge(BorderSide::Top, style, {pt(0), pt(0), pt(0), pt(0)}).empty());
    EXPECT_TRUE(edge(BorderSide::Top, style, {pt(-2), pt(0), pt(0), pt(0)}).empty());
  }
  const SideWidths w1{pt(0.001), pt(0), pt(0), pt(0)};
  const SideWidths w2{pt(0.002), pt(0), pt(0), pt(0)};
  const SideWidths w3{pt(0.003), pt(0), pt(0), pt(0)};
  // Lengths are whole thousandths, so a width of 0.001 cannot give two lines and nothing is drawn;
  // 0.002 is the first width that can.
  EXPECT_TRUE(edge(BorderSide::Top, bs::kDouble, w1).empty());
  EXPECT_EQ(edge(BorderSide::Top, bs::kDouble, w2),
            (Lines{"fill 0.2 0.4 0.8", "rect 10 20 100 0.001", "rect 10 20.001 100 0.001"}));
  EXPECT_TRUE(edge(BorderSide::Top, bs::kGroove, w1).empty());
  const Lines groove = edge(BorderSide::Top, bs::kGroove, w3);
  // An odd width gives its spare thousandth to the outer half, so 0.002 and 0.001 still add up to
  // the full 0.003.
  EXPECT_EQ(groove[1], "rect 10 20 100 0.002");
  EXPECT_EQ(groove[3], "rect 10 20.002 100 0.001");
  const Lines dotted = edge(BorderSide::Top, bs::kDotted, w1);
  // A hundredth of this width would be far below a thousandth, so the dash is held at 0.01. The
  // last check, 2.5 / 100 = 0.025, lies above that floor.
  EXPECT_EQ(dotted[4], "dash 0.01 0.002");
  EXPECT_EQ(dotted[5], "M 10 20");
  EXPECT_EQ(edge(BorderSide::Top, bs::kDotted, {pt(2.5), pt(0), pt(0), pt(0)})[4], "dash 0.025 5");
}

TEST(BorderDash, AppendsOnlyWhatChanges) {
  canvas::Canvas c = page();
  apply_border_dash(c, bs::kSolid, pt(2));
  // A solid style clears the dash pattern and leaves the line cap alone.
  EXPECT_EQ(describe(c), (Lines{"dash"}));
  c.set_line_cap(1);
  canvas::Canvas d = page();
  d.set_line_cap(1);
  apply_border_dash(d, bs::kDotted, pt(2));
  // The single "cap 1" comes from the setup call; the helper sees that the cap is already round
  // and adds only the dash.
  EXPECT_EQ(describe(d), (Lines{"cap 1", "dash 0.02 4"}));
  canvas::Canvas e = page();
  e.set_fill_color(kBlue);
  fill_border_edge(e, BorderSide::Top, pt(0), pt(0), pt(10), pt(10), pt(1), kBlue);
  // The colour was set beforehand, so the helper adds just the rectangle and no second fill
  // command.
  EXPECT_EQ(describe(e), (Lines{"fill 0.2 0.4 0.8", "rect 0 0 10 1"}));
}

}  // namespace
}  // namespace qv::paint
