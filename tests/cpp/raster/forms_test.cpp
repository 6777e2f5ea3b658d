/*
 * Renders short command lists to small images and probes single pixels to pin down how reusable
 * forms behave: grouping, scaling, starting state, recursion, filters and the pixel budget for
 * layers. A form is first defined under a name, and a later draw command looks that name up, so
 * the definition has to come earlier in the list. Most tests go through render_one; the budget
 * test calls render_page with its own call context, and the blur test works directly on a pixel
 * buffer.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "raster/detail/filters.h"
#include "raster_support.h"

namespace qv::raster::test {
namespace {

using canvas::PaintFilterSpec;

// The two black rectangles share x 40 to 60, the strip where painting twice and painting once give
// different greys.
std::vector<Command> overlapping_rects() { return {fill_color(0, 0, 0), rect(0, 0, 60, 10), rect(40, 0, 60, 10)}; }

// Black at half opacity over white gives 128, and a second coat gives 64. A plain form applies the
// opacity to each rectangle, so the strip gets both coats; an isolated form is composed first and
// faded once.
TEST(RasterForms, PlainAndIsolatedGroupsAtHalfOpacity) {
  const std::vector<Command> plain{cmd::DefineForm{"f", pt(100), pt(10), overlapping_rects()},
                                   cmd::SetOpacity{0.5f, 0.5f}, cmd::DrawForm{pt(0), pt(0), pt(100), pt(10), "f"}};
  Image p = render_one(100, 10, plain);
  EXPECT_NEAR(p.at(20, 5).r, 128, 1);
  EXPECT_NEAR(p.at(50, 5).r, 64, 1);  // overlaps show
  const std::vector<Command> isolated{cmd::DefineIsolatedForm{"f", pt(100), pt(10), overlapping_rects()},
                                      cmd::SetOpacity{0.5f, 0.5f}, cmd::DrawForm{pt(0), pt(0), pt(100), pt(10), "f"}};
  Image i = render_one(100, 10, isolated);
  EXPECT_NEAR(i.at(20, 5).r, 128, 1);
  EXPECT_NEAR(i.at(50, 5).r, 128, 1);  // flattened first
}

TEST(RasterForms, PlacementScalingAndDefinitions) {
  const std::vector<Command> content{fill_color(0, 0, 0), rect(0, 0, 50, 10)};
  struct Case {
    const char* name;
    std::vector<Command> commands;
    int black_x, white_x;
  };
  // The scale is drawn width over defined width: 200 / 100 moves the black edge from 50 to 100,
  // between the two probes. With a defined width of 0 the edge stays at 50. In the redefined case
  // the later body wins. An undefined name draws nothing and the commands after it still run,
  // which the 1 pt rectangle at x 0 shows.
  const Case cases[] = {
      {"twice as wide",
       {cmd::DefineForm{"f", pt(100), pt(10), content}, cmd::DrawForm{pt(0), pt(0), pt(200), pt(10), "f"}}, 90, 110},
      {"width 0 is unscaled",
       {cmd::DefineForm{"f", pt(0), pt(10), content}, cmd::DrawForm{pt(0), pt(0), pt(200), pt(10), "f"}}, 40, 60},
      {"redefined",
       {cmd::DefineForm{"f", pt(100), pt(10), {}}, cmd::DefineForm{"f", pt(100), pt(10), content},
        cmd::DrawForm{pt(0), pt(0), pt(100), pt(10), "f"}},
       40, 60},
      {"undefined", {cmd::DrawForm{pt(0), pt(0), pt(100), pt(10), "nothing"}, rect(0, 0, 1, 10)}, 0, 40},
  };
  for (const Case& c : cases) {
    Image page = render_one(200, 10, c.commands);
    EXPECT_EQ(page.at(c.black_x, 5), black()) << c.name;
    EXPECT_EQ(page.at(c.white_x, 5), white()) << c.name;
  }
  // A form's clip does not leak out of it.
  Image leak = render_one(100, 10, {cmd::DefineForm{"c", pt(100), pt(10), {cmd::ClipRect{pt(0), pt(0), pt(1), pt(1)}}},
                                    cmd::DrawForm{pt(0), pt(0), pt(100), pt(10), "c"}, rect(0, 0, 100, 10)});
  // The form's clip leaves only a 1 pt square, so this pixel would stay white if the clip outlived
  // the form.
  EXPECT_EQ(leak.at(50, 5), black());
}

TEST(RasterForms, BodiesStartFromThePageState) {
  // The page sets red, wide dashed strokes; a form that assumes black,
  // 1 pt solid lines draws with those, in every kind of group.
  // The line covers pixel row 5 exactly at 72 dpi.
  const std::vector<Command> body{rect(0, 0, 20, 10), cmd::MoveTo{pt(30), pt(5.5)}, cmd::LineTo{pt(90), pt(5.5)},
                                  cmd::Stroke{}};
  const std::vector<Command> page_state{fill_color(1, 0, 0), cmd::SetStrokeColor{{1, 0, 0}},
                                        cmd::SetLineWidth{pt(8)}, cmd::SetDash{{pt(2), pt(2)}, pt(0)},
                                        cmd::SetLineCap{1}};
  const Command plain = cmd::DrawForm{pt(0), pt(0), pt(100), pt(10), "f"};
  const Command filtered = cmd::DrawFilteredForm{pt(0), pt(0), pt(100), pt(10), "f", PaintFilterSpec{}};
  // Plain and isolated differ in the definition, plain and filtered in the draw command. The
  // filtered case uses a default filter, so only the route through the filter is tested.
  const struct {
    const char* name;
    Command define;
    Command draw;
  } kinds[] = {
      {"plain", cmd::DefineForm{"f", pt(100), pt(10), body}, plain},
      {"isolated", cmd::DefineIsolatedForm{"f", pt(100), pt(10), body}, plain},
      {"filtered", cmd::DefineForm{"f", pt(100), pt(10), body}, filtered},
  };
  for (const auto& k : kinds) {
    std::vector<Command> page = page_state;
    page.push_back(k.define);
    page.push_back(k.draw);
    Image p = render_one(100, 10, page);
    EXPECT_EQ(p.at(10, 5), black()) << k.name;
    // The page's dash, 2 pt on and 2 pt off from x 30, would have a gap from 40 to 42.
    EXPECT_EQ(p.at(41, 5), black()) << k.name;  // solid: no gap at 41
    // At the page's width of 8 pt the line would reach from y 1.5 to 9.5 and touch this row.
    EXPECT_EQ(p.at(60, 1), white()) << k.name;  // 1 pt wide: nothing 4 pt off the line
  }
}

TEST(RasterForms, CyclesAndDeepChainsEnd) {
  // a draws b, b draws a and a rectangle; a chain of 200 forms each drawing
  // the next. Both finish; each form's own drawing happens.
  std::vector<Command> page{
      cmd::DefineForm{"a", pt(10), pt(10), {cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "b"}}},
      cmd::DefineIsolatedForm{"b", pt(10), pt(10),
                              {rect(0, 0, 5, 5), cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "a"}}},
      cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "a"}};
  // The last link, chain199, names chain200, which is never defined, so the chain ends in a draw
  // of an unknown form.
  for (int i = 0; i < 200; ++i) {
    page.push_back(cmd::DefineForm{"chain" + std::to_string(i), pt(10), pt(10),
                                   {cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "chain" + std::to_string(i + 1)}}});
  }
  page.push_back(cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "chain0"});
  page.push_back(cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "self"});
  Image p = render_one(10, 10, page);
  // Black here comes from b's rectangle, which is reached only through a.
  EXPECT_EQ(p.at(2, 2), black());
  EXPECT_EQ(p.at(8, 8), white());
}

TEST(RasterForms, FilteredFormsAndShadows) {
  PaintFilterSpec half;
  half.opacity = 0.5f;
  const Command form = cmd::DefineForm{"f", pt(50), pt(50), {fill_color(0, 0, 0), rect(10, 10, 10, 10)}};
  Image h = render_one(50, 50, {form, cmd::DrawFilteredForm{pt(0), pt(0), pt(50), pt(50), "f", half}});
  EXPECT_NEAR(h.at(15, 15).r, 128, 1);

  // A (2, 3) pt shadow at 144 dpi moves by (4, 6) pixels: the rectangle
  // covers pixels 20..39, its red shadow 24..43 across and 26..45 down.
  PaintFilterSpec shadowed;
  shadowed.drop_shadows.push_back({pt(2), pt(3), pt(0), {1, 0, 0}, 1.0f, false});
  Image s = render_one(50, 50, {form, cmd::DrawFilteredForm{pt(0), pt(0), pt(50), pt(50), "f", shadowed}}, 144);
  // Shape and shadow overlap here; the shape is painted on top.
  EXPECT_EQ(s.at(30, 30), black());
  EXPECT_EQ(s.at(43, 45), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(s.at(44, 45), white());
  EXPECT_EQ(s.at(43, 46), white());
  EXPECT_EQ(s.at(23, 44), white());
  EXPECT_EQ(s.at(24, 44), (Rgba{255, 0, 0, 255}));

  // A blurred shadow spreads past the shape and fades.
  shadowed.drop_shadows[0].blur_radius = pt(3);
  Image blurred = render_one(50, 50, {form, cmd::DrawFilteredForm{pt(0), pt(0), pt(50), pt(50), "f", shadowed}}, 144);
  // Four pixels right of the hard shadow's last column, 43. Green is 255 on the white page and 0
  // in the red shadow, so a value strictly between them shows partial cover.
  const Rgba edge = blurred.at(47, 36);
  EXPECT_GT(edge.g, 0);
  EXPECT_LT(edge.g, 255);
  EXPECT_GT(edge.r, edge.g);
}

TEST(RasterForms, HueRotationInRadians) {
  const Command form = cmd::DefineForm{"f", pt(10), pt(10), {fill_color(1, 0, 0), rect(0, 0, 10, 10)}};
  PaintFilterSpec pi;
  // Half a turn. Read as degrees, 3.14 would hardly change the red. The rotated red channel falls
  // below zero and is clamped to 0, while green and blue become 0.426 * 255, about 109.
  pi.hue_rotate = std::numbers::pi_v<float>;
  Image rotated = render_one(10, 10, {form, cmd::DrawFilteredForm{pt(0), pt(0), pt(10), pt(10), "f", pi}});
  const Rgba c = rotated.at(5, 5);
  EXPECT_EQ(c.r, 0);
  EXPECT_NEAR(c.g, 109, 1);
  EXPECT_NEAR(c.b, 109, 1);
  Image none = render_one(10, 10, {form, cmd::DrawFilteredForm{pt(0), pt(0), pt(10), pt(10), "f", {}}});
  EXPECT_EQ(none.at(5, 5), (Rgba{255, 0, 0, 255}));
}

TEST(RasterForms, BackdropFilterStaysInsideItsRegion) {
  PaintFilterSpec invert;
  invert.invert = 1.0f;
  // No form is needed: the filter works on what the page already holds, here white, which inverts
  // to black. The box covers pixels 10 to 29, so 30 is already outside.
  Image page = render_one(50, 50, {cmd::ApplyBackdropFilter{pt(10), pt(10), pt(20), pt(20), pt(0), invert}});
  EXPECT_EQ(page.at(20, 20), black());
  EXPECT_EQ(page.at(10, 10), black());
  EXPECT_EQ(page.at(9, 20), white());
  EXPECT_EQ(page.at(30, 20), white());
  EXPECT_EQ(page.at(20, 30), white());

  // A radius beyond half the box rounds with half the shorter side.
  Image round = render_one(50, 50, {cmd::ApplyBackdropFilter{pt(10), pt(10), pt(20), pt(20), pt(100), invert}});
  // The radius of 100 is cut to 10, which turns the box into a circle around (20, 20) and leaves
  // its corners untouched.
  EXPECT_EQ(round.at(10, 10), white());
  EXPECT_EQ(round.at(20, 20), black());
  EXPECT_EQ(round.at(20, 11), black());

  // Neutral filters (a zero blur among them) and empty boxes do nothing.
  PaintFilterSpec blur0;
  blur0.blur_radius = pt(0);
  Image neutral = render_one(50, 50, {cmd::ApplyBackdropFilter{pt(10), pt(10), pt(20), pt(20), pt(0), blur0},
                                      cmd::ApplyBackdropFilter{pt(10), pt(10), pt(0), pt(20), pt(0), invert}});
  EXPECT_EQ(neutral.at(20, 20), white());
  // The clip narrows the region.
  Image clipped = render_one(50, 50, {cmd::ClipRect{pt(0), pt(0), pt(15), pt(50)},
                                      cmd::ApplyBackdropFilter{pt(10), pt(10), pt(20), pt(20), pt(0), invert}});
  EXPECT_EQ(clipped.at(12, 20), black());
  EXPECT_EQ(clipped.at(20, 20), white());
}

TEST(RasterForms, LayersOverThePixelBudgetAreSkipped) {
  detail::CallContext call;
  call.width_px = call.height_px = 10;
  // A 10 by 10 layer takes 100 pixels and only 50 are left.
  call.live_pixels = kMaxLivePixels - 50;  // less than one more layer fits
  const std::vector<Command> page{
      cmd::DefineIsolatedForm{"i", pt(10), pt(10), {rect(0, 0, 5, 10)}},
      cmd::DefineForm{"p", pt(10), pt(10), {rect(5, 0, 5, 10)}},
      cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "i"},
      cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "p"},
  };
  auto surface = detail::render_page(call, page, 10, 10, detail::Affine{1, 0, 0, -1, 0, 10});
  // Running out of budget drops the form but does not fail the page.
  ASSERT_TRUE(surface);
  // Cairo requires a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(surface.get());
  const auto* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Rows are stepped by the stride, as Cairo may pad them. Each pixel is one native-endian 32-bit
  // word with alpha in the top byte.
  const auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4); };
  EXPECT_EQ(pixel(2, 5), 0xFFFFFFFFu);  // the isolated form needed a layer
  EXPECT_EQ(pixel(7, 5), 0xFF000000u);  // the plain one did not
}

TEST(RasterBlur, FlatImagesStayFlatAndWorkIsLinear) {
  const int w = 64, h = 48;
  // The largest sigma dwarfs the 64 by 48 image. A blur that mixed in transparent pixels from
  // beyond the border would change the flat colour near the edges.
  for (float sigma : {0.5f, 3.0f, 40.0f, 1.0e9f}) {
    // Four different bytes, so a mix-up between channels would show.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0x80402010u);
    detail::gaussian_blur(px, w, h, sigma);
    for (std::uint32_t p : px) ASSERT_EQ(p, 0x80402010u) << sigma;
  }
  // A single pixel spreads symmetrically; sigma <= 0.05 changes nothing.
  std::vector<std::uint32_t> dot(static_cast<std::size_t>(w) * h, 0);
  dot[24 * w + 32] = 0xFFFFFFFFu;
  auto same = dot;
  detail::gaussian_blur(same, w, h, 0.05f);
  EXPECT_EQ(same, dot);
  detail::gaussian_blur(dot, w, h, 2.0f);
  // Compares pixels two to the left and right of the dot, then two above and below it.
  EXPECT_EQ(dot[24 * w + 30], dot[24 * w + 34]);
  EXPECT_EQ(dot[22 * w + 32], dot[26 * w + 32]);
  // The shift by 24 isolates alpha, which must fall with distance but still be above zero two
  // pixels out.
  EXPECT_GT(dot[24 * w + 32] >> 24, dot[24 * w + 30] >> 24);
  EXPECT_GT(dot[24 * w + 30] >> 24, 0u);
}

}  // namespace
}  // namespace qv::raster::test
