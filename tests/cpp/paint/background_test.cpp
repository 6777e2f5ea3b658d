/*
 * Checks how background layers are drawn and the arithmetic that places them: clip boxes, position
 * axes, tile positions and the limit on a tile grid. Drawing tests go through `layer`, which
 * paints on a fresh canvas and returns the commands as text, so both their order and their rounded
 * numbers are compared. Tile tests go through `positions`, which turns the offsets and the final
 * tile size into the same kind of text list. Extreme and non-finite inputs are included to show
 * that the amount of work stays bounded.
 */
#include "paint/background.h"

#include <gtest/gtest.h>

#include <cmath>

#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;
namespace bg = canvas::background;
using canvas::Color;
using canvas::ShadingStop;

const Color kRed{1, 0, 0};
const Color kBlue{0, 0, 1};
const std::vector<ShadingStop> kRedBlue{{0.0f, kRed}, {1.0f, kBlue}};

Lines layer(const BackgroundPaint& p, double x, double y, double w, double h) {
  canvas::Canvas c = page();
  paint_background(c, pt(x), pt(y), pt(w), pt(h), p);
  return describe(c);
}

TEST(PaintBackground, ImagesAndShadings) {
  EXPECT_EQ(layer(bg::Image{"data:x"}, 3, 4, 0, 0), (Lines{"image 3 4 0 0 data:x"}));
  // A gradient with a single stop paints nothing, not even a save or a clip.
  EXPECT_TRUE(layer(bg::LinearGradient{90, {{0, kRed}}}, 0, 0, 200, 100).empty());
  // At 90 degrees the axis runs left to right through the middle of the box, from 0 50 to 200 50.
  // The shading is the third command, which is why the following checks read index 2.
  EXPECT_EQ(layer(bg::LinearGradient{90, kRedBlue}, 0, 0, 200, 100),
            (Lines{"save", "cliprect 0 0 200 100", "axial 0 50 200 50", "restore"}));
  EXPECT_EQ(layer(bg::LinearGradient{180, kRedBlue}, 0, 0, 200, 100)[2], "axial 100 0 100 100");
  // The radius reaches the farthest corner: from the centre 100 50 that is sqrt(100² + 50²) =
  // 111.803.
  EXPECT_EQ(layer(bg::RadialGradient{0.5f, 0.5f, kRedBlue}, 0, 0, 200, 100)[2], "radial 100 50 0 100 50 111.803");
  // Centre fractions are clamped to 0 through 1, so -1 and 2 give the corner 0 100. The farthest
  // corner is then 200 0, at sqrt(200² + 100²) = 223.607.
  EXPECT_EQ(layer(bg::RadialGradient{-1.0f, 2.0f, kRedBlue}, 0, 0, 200, 100)[2], "radial 0 100 0 0 100 223.607");
  EXPECT_TRUE(layer(bg::RadialGradient{0.5f, 0.5f, kRedBlue}, 0, 0, 0, 100).empty());
}

TEST(PaintBackground, ConicWedges) {
  const Lines c = layer(bg::ConicGradient{0, 0.5f, 0.5f, kRedBlue}, 0, 0, 200, 100);
  // save, clip, then per wedge: fill colour, five path commands; restore.
  ASSERT_EQ(c.size(), 2u + 354u * 6u + 1u);
  // The colour fits the middle of the wedge, not its start: 0.5 / 354 is about 0.0014, which gives
  // 0.999 and 0.001 where the start would give pure red.
  EXPECT_EQ(c[2], "fill 0.999 0 0.001");
  EXPECT_EQ(c[3], "M 100 50");
  // Counted from the end, one restore and the six commands of the last wedge, so this is that
  // wedge's fill colour.
  EXPECT_EQ(c[c.size() - 7], "fill 0.001 0 0.999");
  const auto wedges = [](double w, double h) {
    return (layer(bg::ConicGradient{0, 0.5f, 0.5f, kRedBlue}, 0, 0, w, h).size() - 3) / 6;
  };
  EXPECT_EQ(wedges(10, 10), 128u);
  // The same count as for the vast box at the end of this test, so 720 is where the number of
  // wedges stops growing.
  EXPECT_EQ(wedges(1000, 1000), 720u);
  // Every wedge at or before the first stop takes its colour.
  const Lines late = layer(bg::ConicGradient{0, 0.5f, 0.5f, {{0.3f, kRed}, {1.0f, kBlue}}}, 0, 0, 200, 100);
  EXPECT_EQ(late[2], "fill 1 0 0");
  // Hostile geometry stays bounded.
  EXPECT_EQ(layer(bg::ConicGradient{NAN, 0.5f, 0.5f, kRedBlue}, 0, 0, 1e9, 1e9).size(), 3u + 720u * 6u);
}

TEST(ClipBox, Keywords) {
  const std::array<Pt, 4> two{pt(2), pt(2), pt(2), pt(2)};
  // Keyword 1 takes the border widths off each side: 100 - 2 - 2 = 96 and 50 - 2 - 2 = 46.
  EXPECT_EQ(compute_clip_box(1, Pt(), Pt(), pt(100), pt(50), two, Pt(), Pt(), Pt(), Pt()),
            (BoxRect{pt(2), pt(2), pt(96), pt(46)}));
  const std::array<Pt, 4> wide{pt(2), pt(60), pt(2), pt(60)};
  // Borders of 60 and 60 exceed the width of 100, and the result stops at zero instead of going
  // negative.
  EXPECT_EQ(compute_clip_box(1, Pt(), Pt(), pt(100), pt(50), wide, Pt(), Pt(), Pt(), Pt()).width, Pt());
  // Keyword 2 adds the 4 and 3 to the border widths, giving the origin 6 5, and takes the size
  // from the last two arguments, where -1 becomes zero.
  EXPECT_EQ(compute_clip_box(2, Pt(), Pt(), pt(100), pt(50), two, pt(3), pt(4), pt(10), pt(-1)),
            (BoxRect{pt(6), pt(5), pt(10), Pt()}));
  EXPECT_EQ(compute_clip_box(0, pt(1), pt(1), pt(-5), pt(5), two, Pt(), Pt(), Pt(), Pt()),
            (BoxRect{pt(1), pt(1), Pt(), pt(5)}));
}

TEST(BackgroundPosition, Axes) {
  using A = style::PositionComponent::Anchor;
  // Percentages are a share of the area left over by the tile: 0.25 * (200 - 50) = 37.5. A tile
  // larger than its area gives a negative offset, 0.5 * (100 - 300) = -100. An end anchor measures
  // inwards, 200 - 50 - 10 = 140, and 2em uses the 12pt size, not the 16pt one.
  struct Case {
    A anchor;
    style::Length offset;
    double area, tile, want;
  } cases[] = {
      {A::Center, style::Length::zero(), 200, 50, 75},
      {A::End, style::Length::points(pt(10)), 200, 50, 140},
      {A::Start, style::Length::percent(0.25f), 200, 50, 37.5},
      {A::Start, style::Length::percent(1.0f), 200, 50, 150},
      {A::Start, style::Length::percent(0.5f), 100, 300, -100},
      {A::Start, style::Length::em(2), 100, 30, 24},
      {A::Start, style::Length::auto_(), 100, 30, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_background_position_axis(pt(12), pt(16), {c.anchor, c.offset}, pt(c.area), pt(c.tile)),
              pt(c.want));
  }
}

// The tile size is appended last as "size n", so one comparison covers both the positions and any
// resizing.
std::vector<std::string> positions(std::uint8_t mode, float offset, float area, float tile) {
  const TilePositions t = background_tile_positions(mode, offset, area, tile);
  std::vector<std::string> out;
  for (float p : t.positions) out.push_back(fnum(p));
  out.push_back("size " + fnum(t.tile_size));
  return out;
}

TEST(TilePositions, Modes) {
  namespace br = background_repeat;
  // Repeat steps back from 30 to the last tile starting at or before 0, then forward while inside
  // the area: -10, 30, 70. An offset of -90 has the same phase and gives the same list.
  EXPECT_EQ(positions(br::kRepeat, 30, 100, 40), (Lines{"-10", "30", "70", "size 40"}));
  EXPECT_EQ(positions(br::kRepeat, -90, 100, 40), (Lines{"-10", "30", "70", "size 40"}));
  // Three whole tiles fit and leave 10, split over two gaps of 5, so the offset of 7 is ignored.
  // When only one tile fits, as in the next check, the offset is used.
  EXPECT_EQ(positions(br::kSpace, 7, 100, 30), (Lines{"0", "35", "70", "size 30"}));
  EXPECT_EQ(positions(br::kSpace, 7, 50, 30), (Lines{"7", "size 30"}));
  // Round fits a whole number of tiles, 100 / 30 becoming 3, and resizes them to 33.333. There is
  // at least one, so a tile of 300 shrinks to 100.
  EXPECT_EQ(positions(br::kRound, 7, 100, 30), (Lines{"0", "33.333", "66.667", "size 33.333"}));
  EXPECT_EQ(positions(br::kRound, 7, 100, 300), (Lines{"0", "size 100"}));
  EXPECT_EQ(positions(br::kNoRepeat, 7, 100, 30), (Lines{"7", "size 30"}));
  EXPECT_EQ(positions(br::kRepeat, 0, 0, 30), (Lines{"size 30"}));
  EXPECT_EQ(positions(br::kRepeat, 0, 100, 0), (Lines{"size 0.01"}));
  // The tile size is raised to 0.01, which would still need 20000 tiles to cover 200, so the limit
  // per axis applies.
  const TilePositions tiny = background_tile_positions(br::kRepeat, 0, 200, 0.001f);
  EXPECT_EQ(tiny.tile_size, 0.01f);
  EXPECT_EQ(tiny.positions.size(), kMaxTilesPerAxis);
}

// Mended: a far offset with a tiny tile no longer steps one tile at a time
// (which never ends once the float spacing exceeds the tile), and space and
// round are capped like repeat.
TEST(TilePositions, HostileValuesEndAtOnce) {
  namespace br = background_repeat;
  // At 262144 neighbouring floats lie 1/32 apart, more than the 0.01 tile, so stepping tile by
  // tile could not be relied on to advance.
  for (float offset : {1e6f, -1e6f, 262144.0f, 3e38f, NAN, INFINITY}) {
    const TilePositions t = background_tile_positions(br::kRepeat, offset, 500, 0.01f);
    ASSERT_EQ(t.positions.size(), kMaxTilesPerAxis) << offset;
    EXPECT_LE(t.positions.front(), 0.0f);
    // The first tile must start less than one tile before the area, with a small allowance for
    // float rounding.
    EXPECT_GT(t.positions.front(), -0.01f - 1e-6f);
  }
  for (std::uint8_t mode : {br::kSpace, br::kRound}) {
    EXPECT_EQ(background_tile_positions(mode, 0, 1e9f, 0.01f).positions.size(), kMaxTilesPerAxis);
  }
  EXPECT_EQ(background_tile_positions(br::kRound, 0, 1e9f, 0.01f).tile_size, 1e9f / 10001.0f);
  const TileGrid g = limit_tile_grid(kMaxTilesPerAxis, kMaxTilesPerAxis);
  EXPECT_EQ(g.columns, kMaxTilesPerAxis);
  // The columns are kept and the rows give way, so that the product stays within the limit per
  // layer.
  EXPECT_EQ(g.rows, kMaxTilesPerLayer / kMaxTilesPerAxis);
  EXPECT_LE(g.columns * g.rows, kMaxTilesPerLayer);
  EXPECT_EQ(limit_tile_grid(3, 4).rows, 4u);
  EXPECT_EQ(limit_tile_grid(0, 4).rows, 0u);
  EXPECT_EQ(limit_tile_grid(100000, 1).columns, kMaxTilesPerLayer);
}

}  // namespace
}  // namespace qv::paint
