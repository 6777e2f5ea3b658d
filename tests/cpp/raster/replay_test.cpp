/*
 * Drives the replay of canvas commands with small hand-made pages and checks single pixels whose
 * colour tells the right result from a wrong one. Most tests render through render_one; the last
 * goes to detail::Replay on a bare cairo surface, because it wants cairo's own status rather than
 * pixels. Coordinates in rectangles and paths count down from the top of the page, as the probed
 * pixels do, while the matrix commands act in a bottom-up space.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "raster_support.h"

namespace qv::raster::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

Command move(double x, double y) { return cmd::MoveTo{pt(x), pt(y)}; }
Command line(double x, double y) { return cmd::LineTo{pt(x), pt(y)}; }

std::vector<Command> with(std::vector<Command> a, const std::vector<Command>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RasterReplay, TransformsApplyBeforeTheCurrentOne) {
  // Translate(100, 0) then Scale(2, 2): bottom-up (0..10, 0..10) lands at
  // (100..120, 0..20); the other order would put it at 200..220.
  Image page = render_one(300, 100, {cmd::Translate{pt(100), pt(0)}, cmd::Scale{2, 2}, rect(0, 90, 10, 10)});
  EXPECT_EQ(page.at(110, 90), black());
  EXPECT_EQ(page.at(210, 90), white());
  EXPECT_EQ(page.at(5, 95), white());

  // Rotate(pi/2) turns the bottom-up x axis onto the y axis.
  Image rotated = render_one(100, 100, {cmd::Translate{pt(50), pt(50)}, cmd::Rotate{std::numbers::pi_v<float> / 2},
                                        rect(0, 96, 30, 4)});
  // The bar is 30 long and 4 high at the bottom-up origin; turned and moved, it covers x 46..50
  // and rows 20..50. Pixel (65, 48) is where it would lie without the rotation.
  EXPECT_EQ(rotated.at(48, 35), black());
  EXPECT_EQ(rotated.at(65, 48), white());

  // ConcatMatrix in PDF order: x' = a x + c y + e.
  Image concat = render_one(100, 100, {cmd::ConcatMatrix{1, 0, 0, 1, pt(40), pt(0)}, rect(0, 90, 10, 10)});
  EXPECT_EQ(concat.at(45, 95), black());
  EXPECT_EQ(concat.at(5, 95), white());
}

TEST(RasterReplay, ClipsIntersectAndRestore) {
  const std::vector<Command> paint_all{rect(0, 0, 100, 100)};
  struct Case {
    const char* name;
    std::vector<Command> commands;
    std::vector<std::pair<int, int>> black_at, white_at;
  };
  // Each case ends by painting the whole page, so black shows what the clip left open. In the
  // nested case only 30..60 on both axes survives; the negative size runs from 60 back to 20.
  // After Scale(0, 0) the later matrices bring nothing back, and the page stays white.
  const Case cases[] = {
      {"nested",
       with({cmd::ClipRect{pt(0), pt(0), pt(60), pt(60)}, cmd::ClipRect{pt(30), pt(30), pt(60), pt(60)}}, paint_all),
       {{45, 45}},
       {{15, 15}, {75, 75}, {45, 15}}},
      // A negative size covers the same area as the PDF's re does.
      {"negative size", with({cmd::ClipRect{pt(60), pt(60), pt(-40), pt(-40)}}, paint_all), {{40, 40}},
       {{70, 70}, {10, 10}}},
      {"zero width", with({cmd::ClipRect{pt(10), pt(10), pt(0), pt(50)}}, paint_all), {}, {{10, 30}, {50, 50}}},
      {"restore", with({cmd::SaveState{}, cmd::ClipRect{pt(0), pt(0), pt(10), pt(10)}, cmd::RestoreState{}}, paint_all),
       {{50, 50}},
       {}},
      {"extra restore", with({cmd::RestoreState{}, cmd::RestoreState{}}, paint_all), {{50, 50}}, {}},
      // A degenerate pending path clips everything, as W n does.
      {"lone move", with({move(10, 10), cmd::ClipPath{}}, paint_all), {}, {{10, 10}, {50, 50}}},
      {"no pending path", with({cmd::ClipPath{}}, paint_all), {{50, 50}}, {}},
      {"path", with({move(0, 0), line(50, 0), line(50, 50), line(0, 50), cmd::ClosePath{}, cmd::ClipPath{true}}, paint_all),
       {{25, 25}},
       {{75, 75}}},
      {"singular matrix", with({cmd::Scale{0, 0}, cmd::ClipRect{pt(0), pt(0), pt(50), pt(50)}, cmd::Scale{1, 1}},
                               {cmd::ConcatMatrix{}, rect(0, 0, 100, 100)}),
       {},
       {{25, 25}}},
  };
  for (const Case& c : cases) {
    Image page = render_one(100, 100, c.commands);
    for (auto [x, y] : c.black_at) EXPECT_EQ(page.at(x, y), black()) << c.name << " " << x << "," << y;
    for (auto [x, y] : c.white_at) EXPECT_EQ(page.at(x, y), white()) << c.name << " " << x << "," << y;
  }
}

TEST(RasterReplay, PathsNeedAPendingSegment) {
  // Marked content and Meta between segments change nothing.
  Image tagged = render_one(100, 100, {move(0, 0), cmd::BeginTag{.role = "P"}, line(100, 0), cmd::Meta{"a", "b"},
                                       line(100, 100), cmd::EndTag{}, cmd::Fill{}});
  // Counted from the top, the triangle (0, 0), (100, 0), (100, 100) holds the points whose x
  // exceeds y, so (90, 10) is inside and (10, 90) outside.
  EXPECT_EQ(tagged.at(90, 10), black());
  EXPECT_EQ(tagged.at(10, 90), white());
  // Fill without a path, and a lone move, paint nothing; the consumed move
  // does not come back for the next fill.
  Image nothing = render_one(100, 100, {cmd::Fill{}, move(10, 10), cmd::Fill{}, line(90, 90), cmd::Fill{}});
  EXPECT_EQ(nothing.at(50, 50), white());
}

TEST(RasterReplay, StrokeDashesAndWidths) {
  // Setup comes first, so a matrix in it moves the line as well. With width 2 the line at y = 50
  // covers rows 49 and 50.
  const auto stroked = [](std::vector<Command> setup) {
    setup.push_back(move(0, 50));
    setup.push_back(line(100, 50));
    setup.push_back(cmd::Stroke{});
    return render_one(100, 100, setup);
  };
  Image dashed = stroked({cmd::SetLineWidth{pt(2)}, cmd::SetDash{{pt(5)}, pt(0)}});
  // The single length 5 serves for both dash and gap: ink on 0..5, none on 5..10, ink again on
  // 10..15.
  EXPECT_EQ(dashed.at(2, 49), black());
  EXPECT_EQ(dashed.at(7, 49), white());
  EXPECT_EQ(dashed.at(12, 49), black());
  Image zeros = stroked({cmd::SetLineWidth{pt(2)}, cmd::SetDash{{pt(0), pt(0)}, pt(0)}});
  EXPECT_EQ(zeros.at(7, 49), black());

  // Width 0 and negative widths draw one device pixel, at any dpi.
  for (double width : {0.0, -3.0}) {
    // At 144 dpi, y = 50.25 pt is device 100.5, the centre of row 100, so a stroke one pixel wide
    // fills that row alone; on a pixel boundary it would smear over two grey rows.
    Image thin = render_one(100, 100,
                            {cmd::SetLineWidth{pt(width)}, move(0, 50.25), line(100, 50.25), cmd::Stroke{}}, 144);
    EXPECT_EQ(thin.at(50, 100), black()) << width;
    EXPECT_EQ(thin.at(50, 98), white()) << width;
    EXPECT_EQ(thin.at(50, 102), white()) << width;
  }
  // Caps: 7 is butt, 2 projects by half the width.
  Image butt = stroked({cmd::SetLineWidth{pt(10)}, cmd::SetLineCap{7}, cmd::ConcatMatrix{1, 0, 0, 1, pt(10), pt(0)}});
  EXPECT_EQ(butt.at(7, 50), white());
  Image square = stroked({cmd::SetLineWidth{pt(10)}, cmd::SetLineCap{2}, cmd::ConcatMatrix{1, 0, 0, 1, pt(10), pt(0)}});
  EXPECT_EQ(square.at(7, 50), black());
}

TEST(RasterReplay, ColoursAndOpacitiesAreLimited) {
  Image clamped = render_one(10, 10, {fill_color(1.2f, -1, 0.5f), rect(0, 0, 10, 10)});
  const Rgba p = clamped.at(5, 5);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
  EXPECT_NEAR(p.b, 128, 1);
  // One NaN component makes the whole colour black; replacing just the red by 0 would have shown
  // cyan.
  Image nan = render_one(10, 10, {fill_color(kNaN, 1, 1), rect(0, 0, 10, 10)});
  EXPECT_EQ(nan.at(5, 5), black());
  // SetOpacity(1.5, -0.2) keeps fills opaque and strokes invisible.
  Image op = render_one(100, 100, {cmd::SetOpacity{1.5f, -0.2f}, rect(0, 0, 50, 100), cmd::SetLineWidth{pt(10)},
                                   move(75, 0), line(75, 100), cmd::Stroke{}});
  EXPECT_EQ(op.at(25, 50), black());
  EXPECT_EQ(op.at(75, 50), white());
}

// Replays straight onto a surface and reports cairo's status afterwards:
// nothing may leave the context in its sticky error state.
cairo_status_t replay_status(const std::vector<Command>& commands) {
  detail::CallContext call;
  call.width_px = call.height_px = 50;
  detail::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 50));
  cairo_t* cr = cairo_create(surface.get());
  detail::RasterState state;
  {
    // The inner scope ends the Replay before the status is read and cr is destroyed. The matrix
    // flips y, sending bottom-up y to row 50 - y.
    detail::Replay replay(call, cr, 50, 50, detail::Affine{1, 0, 0, -1, 0, 50}, state);
    replay.run(commands);
  }
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  return status;
}

TEST(RasterReplay, UnusableValuesAreSkippedWithoutCairoErrors) {
  // These follow every setup, so a bad value is tested with later painting. The image of zero size
  // and the gradient without stops, both ends at one point, are themselves degenerate input.
  const std::vector<Command> paint{rect(0, 0, 10, 10), move(0, 0), line(50, 50), cmd::Stroke{},
                                   cmd::DrawImage{pt(0), pt(0), pt(0), pt(0), solid_png_data_uri(1, 1, 0, 0, 0)},
                                   cmd::ShadingFill{canvas::shading::Axial{0, 0, 0, 0, {}}}};
  // cairo itself would refuse several of these: a singular matrix, a dash list that is negative or
  // all zero, and a restore without a save each put a context into an error that later calls
  // cannot clear.
  const std::vector<std::vector<Command>> setups{
      {cmd::Scale{0, 0}},
      {cmd::Scale{kNaN, 1}},
      {cmd::Scale{kInf, kInf}},
      {cmd::Rotate{kInf}},
      {cmd::ConcatMatrix{1e30f, 1e30f, 1e30f, 1e30f, pt(0), pt(0)}},
      {cmd::SetDash{{pt(0)}, pt(0)}},
      {cmd::SetDash{{pt(-5), pt(-5)}, pt(3)}},
      {cmd::SetLineWidth{pt(0)}, cmd::SetDash{{pt(1)}, pt(1)}, cmd::Scale{1e-30f, 1e-30f}},
      {cmd::SetMiterLimit{pt(-1)}},
      {cmd::SaveState{}, cmd::SaveState{}, cmd::ClipRect{pt(0), pt(0), pt(-1), pt(0)}},
      {cmd::RestoreState{}, cmd::RestoreState{}},
  };
  for (std::size_t i = 0; i < setups.size(); ++i) {
    EXPECT_EQ(replay_status(with(setups[i], paint)), CAIRO_STATUS_SUCCESS) << "setup " << i;
  }
}

}  // namespace
}  // namespace qv::raster::test
