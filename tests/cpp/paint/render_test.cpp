// Painted boxes through the PDF writer, checked by independent readers:
// qpdf --check on every file and poppler's rasteriser at 72 dpi.

#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "paint/background.h"
#include "paint/border.h"
#include "paint/rounded_border.h"
#include "paint/shadow.h"
#include "paint_support.h"
#include "pdf/document.h"
#include "reader_support.h"

namespace qv::paint {
namespace {

using namespace testing;
using pdf::testing::Raster;
using pdf::testing::Rgb;

// Writes the canvas's page, checks the file and renders it.
Raster render(canvas::Canvas& c) {
  // finish is called on the moved canvas, so a test records everything first, renders once and
  // doesn't draw on that canvas again.
  auto bytes = pdf::write_pdf(std::move(c).finish(), nullptr, {});
  EXPECT_TRUE(bytes);
  // EXPECT_TRUE lets the function run on, so this return keeps the empty result from being
  // dereferenced below.
  if (!bytes) return {};
  const std::string pdf = pdf::testing::as_string(*bytes);
  EXPECT_QPDF_CLEAN(pdf);
  auto raster = pdf::testing::rendered_page(pdf);
  EXPECT_TRUE(raster.has_value());
  // A failed rendering yields an empty raster. This is why the tests assert a positive width
  // before they read pixels.
  return raster.value_or(Raster{});
}

// At 72 dpi one pixel is one point, so the tests use layout coordinates directly as pixel
// positions, counted from the top left.
canvas::Canvas white_page() { return canvas::Canvas(pt(200), pt(150)); }

// The top edge covers y 20 to 26, so row 23 runs along the middle of the dots. The scan from 30 to
// 169 stays 10 points or more away from both ends, and its 140 samples have to hold more than 20
// dark and 20 light ones.
TEST(Render, DottedBorderHasGaps) {
  canvas::Canvas c = white_page();
  paint_border_edge(c, BorderSide::Top, pt(20), pt(20), pt(160), pt(100), {pt(6), pt(6), pt(6), pt(6)},
                    Color{0, 0, 0}, border_style::kDotted);
  const Raster r = render(c);
  ASSERT_GT(r.width, 0);
  int dark = 0, light = 0;
  for (int x = 30; x < 170; ++x) {
    const Rgb p = r.at(x, 23);
    (p.r < 100 ? dark : light) += 1;
  }
  EXPECT_GT(dark, 20);
  EXPECT_GT(light, 20);
}

// With a border of 10, the outer half of the top is y 20 to 25 and that of the right edge is x 175
// to 180. The samples at 22 and 177 lie inside those halves, and their other coordinates keep
// clear of the 12-point corner arcs.
TEST(Render, RoundedGrooveKeepsOneShadePerEdge) {
  canvas::Canvas c = white_page();
  const Color base{0.2f, 0.4f, 0.8f};
  paint_rounded_border(c, pt(20), pt(20), pt(160), pt(100), pt(10), base, border_style::kGroove,
                       CornerRadii::uniform(pt(12)));
  const Raster r = render(c);
  ASSERT_GT(r.width, 0);
  // The outer half of the top is the dark shade from one end to the other,
  // the outer half of the right edge the light shade from top to bottom.
  const Rgb top_left = r.at(45, 22), top_right = r.at(155, 22);
  const Rgb right_top = r.at(177, 45), right_bottom = r.at(177, 95);
  EXPECT_TRUE(top_left.near(top_right, 8)) << top_left << " " << top_right;
  EXPECT_TRUE(right_top.near(right_bottom, 8)) << right_top << " " << right_bottom;
  EXPECT_LT(top_left.b, right_top.b - 40) << top_left << " " << right_top;
}

// The box spans x 40 to 140 and its shadow x 50 to 150. Pixel (90, 70) is in both and must stay
// white, since the box paints no background that could hide a shadow below it. Pixel (145, 70) is
// in the shadow alone, where black at half opacity over white gives 128.
TEST(Render, ShadowStaysOutsideAnEmptyBox) {
  canvas::Canvas c = white_page();
  style::ShadowSpec s;
  s.offset_x = style::Length::points(pt(10));
  s.offset_y = style::Length::points(pt(10));
  s.color = Color{0, 0, 0};
  s.alpha = 0.5f;
  paint_box_shadow(c, std::nullopt, pt(12), pt(12), pt(40), pt(30), pt(100), pt(80), Pt(), s);
  const Raster r = render(c);
  ASSERT_GT(r.width, 0);
  EXPECT_TRUE(r.at(90, 70).near(Rgb{255, 255, 255}, 2)) << r.at(90, 70);
  const Rgb side = r.at(145, 70);
  EXPECT_TRUE(side.near(Rgb{128, 128, 128}, 12)) << side;
}

// An angle of 90 runs left to right, so colour changes with x and two samples in the same column
// must match.
TEST(Render, HorizontalGradientRunsRedToBlue) {
  canvas::Canvas c = white_page();
  paint_background(c, pt(0), pt(0), pt(200), pt(150),
                   canvas::background::LinearGradient{90, {{0, Color{1, 0, 0}}, {1, Color{0, 0, 1}}}});
  const Raster r = render(c);
  ASSERT_GT(r.width, 0);
  EXPECT_TRUE(r.at(2, 75).near(Rgb{255, 0, 0}, 12)) << r.at(2, 75);
  EXPECT_TRUE(r.at(197, 75).near(Rgb{0, 0, 255}, 12)) << r.at(197, 75);
  EXPECT_TRUE(r.at(100, 10).near(r.at(100, 140), 3));
}

TEST(Render, InsetSpreadIsABandOfItsWidth) {
  canvas::Canvas c = white_page();
  {
    // The guard refers to c, so the inner braces end its life before render moves the canvas away.
    canvas::ScopedSave save(c);
    c.clip_rect(pt(50), pt(40), pt(100), pt(60));
    paint_inset_box_shadow(c, pt(50), pt(40), pt(100), pt(60), Pt(), Pt(), pt(3), Pt(), 1.0f, Color{0, 0, 0});
  }
  const Raster r = render(c);
  ASSERT_GT(r.width, 0);
  // A spread of 3 without blur or offset darkens pixels 50, 51 and 52 and leaves 53 white. The
  // same holds downwards from 40, so a band that is one pixel too wide or too narrow fails.
  for (int x : {50, 51, 52}) EXPECT_LT(r.at(x, 70).r, 60) << x;
  EXPECT_GT(r.at(53, 70).r, 200);
  for (int y : {40, 41, 42}) EXPECT_LT(r.at(100, y).r, 60) << y;
  EXPECT_GT(r.at(100, 43).r, 200);
}

// No colours are checked here. The point is that extreme offsets, blurs, radii, a NaN alpha and a
// negative width still give a file that passes the checks in render.
TEST(Render, ConicAndHostileValuesStayValid) {
  canvas::Canvas c = white_page();
  paint_background(c, pt(10), pt(10), pt(100), pt(100),
                   canvas::background::ConicGradient{0, 0.5f, 0.5f, {{0, Color{1, 0, 0}}, {1, Color{0, 0, 1}}}});
  style::ShadowSpec s;
  s.offset_x = style::Length::points(pt(1e6));
  s.blur_radius = style::Length::points(pt(1e6));
  s.alpha = NAN;
  paint_box_shadow(c, std::nullopt, pt(12), pt(12), pt(0), pt(0), pt(10), pt(10), pt(1073741824.0), s);
  // A NaN alpha paints no shadow, so the call is repeated with alpha 1 to take the huge lengths
  // through the drawing code.
  s.alpha = 1.0f;
  paint_box_shadow(c, std::nullopt, pt(12), pt(12), pt(0), pt(0), pt(10), pt(10), pt(1073741824.0), s);
  paint_inset_box_shadow(c, pt(0), pt(0), pt(-5), pt(10), pt(1e6), Pt(), pt(1e6), pt(1e6), 1.0f, Color{});
  const Raster r = render(c);
  ASSERT_GT(r.width, 0);
}

}  // namespace
}  // namespace qv::paint
