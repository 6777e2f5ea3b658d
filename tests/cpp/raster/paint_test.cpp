#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "image/encode.h"
#include "raster_support.h"
#include "util/base64.h"
#include "test_paths.h"

namespace qv::raster::test {
namespace {

using canvas::BlendMode;
using canvas::ShadingStop;
namespace shading = canvas::shading;

void expect_near(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what << " " << got;
  EXPECT_NEAR(got.g, want.g, tolerance) << what << " " << got;
  EXPECT_NEAR(got.b, want.b, tolerance) << what << " " << got;
  EXPECT_NEAR(got.a, want.a, tolerance) << what << " " << got;
}

TEST(RasterPaint, PlusLighterAndPlusDarker) {
  // Two 50 % greys added onto black give white.
  Image lighter = render_one(10, 10, {fill_color(0, 0, 0), rect(0, 0, 10, 10), cmd::SetBlendMode{BlendMode::PlusLighter},
                                      fill_color(0.5f, 0.5f, 0.5f), rect(0, 0, 10, 10), rect(0, 0, 10, 10)});
  EXPECT_EQ(lighter.at(5, 5), white());

  const std::vector<Command> base{fill_color(0.2f, 0.4f, 0.6f), rect(0, 0, 30, 10),
                                  cmd::SetBlendMode{BlendMode::PlusDarker}};
  std::vector<Command> darker = base;
  darker.insert(darker.end(), {fill_color(0, 0, 0), rect(0, 0, 10, 10), fill_color(1, 1, 1), rect(10, 0, 10, 10),
                               cmd::SetOpacity{0, 0}, fill_color(0, 0, 0), rect(20, 0, 10, 10)});
  Image d = render_one(30, 10, darker);
  const Rgba colour = {51, 102, 153, 255};
  EXPECT_EQ(d.at(5, 5), black());                 // black darkens to black
  expect_near(d.at(15, 5), colour, 1, "white");   // white leaves the colour
  expect_near(d.at(25, 5), colour, 1, "clear");   // a transparent layer leaves it too
}

TEST(RasterPaint, AxialAndRadialShadings) {
  const std::vector<ShadingStop> red_blue{{0, {1, 0, 0}}, {1, {0, 0, 1}}};
  Image axial = render_one(100, 200, {cmd::ShadingFill{shading::Axial{0, 0, 0, 100, red_blue}}});
  expect_near(axial.at(50, 0), {255, 0, 0, 255}, 3, "top");
  expect_near(axial.at(50, 150), {0, 0, 255, 255}, 0, "below the end");
  expect_near(axial.at(50, 50), {128, 0, 128, 255}, 3, "middle");

  // Both circles count: inside r0 the start colour continues.
  Image radial = render_one(100, 100, {cmd::ShadingFill{shading::Radial{50, 50, 20, 50, 50, 40, red_blue}}});
  expect_near(radial.at(60, 50), {255, 0, 0, 255}, 3, "inside r0");
  expect_near(radial.at(80, 50), {128, 0, 128, 255}, 8, "between");
  expect_near(radial.at(95, 50), {0, 0, 255, 255}, 0, "outside r1");

  const std::vector<ShadingStop> red_red{{0, {1, 0, 0}}, {1, {1, 0, 0}}};
  Image half = render_one(10, 10, {cmd::SetOpacity{0.5f, 1}, cmd::ShadingFill{shading::Axial{0, 0, 0, 10, red_red}}});
  expect_near(half.at(5, 5), {255, 128, 128, 255}, 1, "half opacity");
  Image no_stops = render_one(10, 10, {cmd::ShadingFill{shading::Axial{0, 0, 10, 0, {}}}});
  EXPECT_EQ(no_stops.at(5, 5), black());
  // A clip bounds the shading.
  Image clipped = render_one(100, 100, {cmd::ClipRect{pt(0), pt(0), pt(10), pt(10)},
                                        cmd::ShadingFill{shading::Axial{0, 0, 0, 100, red_blue}}});
  EXPECT_EQ(clipped.at(50, 50), white());
}

TEST(RasterPaint, ImagesFromDataUrisAndFiles) {
  // Two pixels, red and blue, stretched to 2 pt per pixel and 50 pt tall.
  image::RgbaImage two;
  two.width = 2;
  two.height = 1;
  two.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
  const std::string uri = "data:image/png;base64," + util::base64_encode(*image::encode_png(two));
  Image page = render_one(200, 60, {cmd::DrawImage{pt(0), pt(0), pt(200), pt(50), uri}});
  EXPECT_EQ(page.at(50, 25), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(page.at(150, 25), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(page.at(50, 55), white());

  Image half = render_one(10, 10, {cmd::SetOpacity{0.5f, 1}, cmd::DrawImage{pt(0), pt(0), pt(10), pt(10), uri}});
  expect_near(half.at(2, 5), {255, 128, 128, 255}, 2, "image opacity");

  // A file path is read as a regular file; a data URI is never a path, even
  // when its Base64 is corrupt and a file of that name exists.
  const std::filesystem::path dir = std::filesystem::path(QV_BINARY_DIR) / "raster-image-test";
  std::filesystem::create_directories(dir);
  const auto png = *image::encode_png(two);
  const auto write = [&](const std::filesystem::path& p) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  };
  write(dir / "two.png");
  const std::string corrupt = "data:image/png;base64,@@@";
  write(std::filesystem::current_path() / corrupt);

  struct Case {
    std::string id;
    bool drawn;
  };
  const Case cases[] = {
      {(dir / "two.png").string(), true},
      {corrupt, false},
      {"data:,abc", false},                 // no format in three letters
      {"/dev/zero", false},                 // a device is never read
      {dir.string(), false},                // nor a directory
      {(dir / "missing.png").string(), false},
  };
  for (const Case& c : cases) {
    Image p = render_one(20, 10, {cmd::DrawImage{pt(0), pt(0), pt(20), pt(10), c.id}});
    EXPECT_EQ(p.at(2, 5) == (Rgba{255, 0, 0, 255}), c.drawn) << c.id;
  }
  std::filesystem::remove(std::filesystem::current_path() / corrupt);
  std::filesystem::remove_all(dir);
}

TEST(RasterPaint, ImageCacheEvictsLeastRecentlyUsed) {
  const auto surface = [](int w) {
    return detail::SharedSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, 1), cairo_surface_destroy);
  };
  // Each entry costs its pixels plus a small fixed amount.
  detail::ImageCache cache(3 * (400 + 64 + 1));
  cache.insert("a", surface(100));
  cache.insert("b", surface(100));
  cache.insert("c", surface(100));
  ASSERT_TRUE(cache.find("a"));  // a is now the most recent
  cache.insert("d", surface(100));
  EXPECT_TRUE(cache.find("a"));
  EXPECT_FALSE(cache.find("b"));
  EXPECT_TRUE(cache.find("c"));
  EXPECT_TRUE(cache.find("d"));
  // Something larger than the whole budget is not kept at all.
  cache.insert("huge", surface(10000));
  EXPECT_FALSE(cache.find("huge"));
  EXPECT_LE(cache.bytes(), 3u * 465u);

  // An evicted image is decoded again when drawn again.
  detail::CallContext call;
  call.width_px = call.height_px = 10;
  call.images = detail::ImageCache(1000);
  const std::string red = solid_png_data_uri(12, 12, 255, 0, 0), blue = solid_png_data_uri(12, 12, 0, 0, 255);
  std::vector<Command> page;
  for (int i = 0; i < 2; ++i) {
    page.push_back(cmd::DrawImage{pt(0), pt(0), pt(10), pt(10), red});
    page.push_back(cmd::DrawImage{pt(0), pt(0), pt(10), pt(10), blue});
  }
  ASSERT_TRUE(detail::render_page(call, page, 10, 10, detail::Affine{1, 0, 0, -1, 0, 10}));
  EXPECT_EQ(call.images.decodes(), 4u);
}

}  // namespace
}  // namespace qv::raster::test
