#include "svg/raster_fallback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "image/decode.h"
#include "image/encode.h"
#include "util/base64.h"

// Fontconfig, loaded by the rasteriser's text layout, keeps its process-wide
// configuration until exit; that is not a leak of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace qv::svg {
namespace {

using canvas::Pt;

TEST(RasterFallbackTest, Triggers) {
  struct Case {
    const char* svg;
    bool expected;
  };
  const Case cases[] = {
      {"<svg><text>x</text></svg>", true},
      {"<svg><g><tspan>x</tspan></g></svg>", false},
      {"<svg><rect filter='none' width='1' height='1'/></svg>", true},
      {"<svg><g mask='url(#m)'/></svg>", true},
      {"<svg><foreignObject/></svg>", true},
      {"<svg><s:marker xmlns:s='x'/></svg>", true},
      {"<svg><Text/></svg>", false},
      {"<svg><image transform='rotate(30)'/></svg>", true},
      {"<svg><image transform='Matrix(1 0 0 1 0 0)'/></svg>", true},
      {"<svg><image transform='translate(1 2) scale(2)'/></svg>", false},
      {"<svg><rect transform='skewX(20)'/></svg>", false},
      {"<svg><text>", false},
      {"<!DOCTYPE svg><svg><text>x</text></svg>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_needs_raster_fallback(c.svg), c.expected) << c.svg;
}

std::optional<image::RgbaImage> raster(const std::string& svg, float w, float h) {
  auto uri = rasterize_svg_to_png_data_uri(svg, Pt::from_f32(w), Pt::from_f32(h));
  if (!uri) return std::nullopt;
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(uri->substr(0, prefix.size()), prefix);
  auto bytes = util::base64_decode(std::string_view(*uri).substr(prefix.size()));
  EXPECT_TRUE(bytes);
  if (!bytes) return std::nullopt;
  auto img = image::decode_image(*bytes);
  EXPECT_TRUE(img);
  if (!img) return std::nullopt;
  return img->rgba;
}

std::array<int, 4> pixel(const image::RgbaImage& im, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * im.width + x) * 4;
  return {im.pixels[i], im.pixels[i + 1], im.pixels[i + 2], im.pixels[i + 3]};
}

TEST(RasterFallbackTest, SizeAndStretch) {
  const std::string half =
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
      "<rect width='50' height='100' fill='#ff0000' fill-opacity='0.5'/></svg>";
  const auto small = raster(half, 100.4f, 0.2f);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 100u);
  EXPECT_EQ(small->height, 1u);
  // Stretched on each axis, not letterboxed; alpha not premultiplied.
  const auto wide = raster(half, 200, 50);
  ASSERT_TRUE(wide);
  EXPECT_EQ(pixel(*wide, 90, 25), (std::array<int, 4>{255, 0, 0, 128}));
  EXPECT_EQ(pixel(*wide, 110, 25)[3], 0);
  EXPECT_EQ(pixel(*wide, 5, 2), (std::array<int, 4>{255, 0, 0, 128}));
}

TEST(RasterFallbackTest, RefusedInputs) {
  const char* ok = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  EXPECT_FALSE(rasterize_svg_to_png_data_uri("<svg><text>", Pt::from_f32(10), Pt::from_f32(10)));
  EXPECT_FALSE(rasterize_svg_to_png_data_uri(
      "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
      "<svg xmlns='http://www.w3.org/2000/svg'><text>&b;</text></svg>",
      Pt::from_f32(10), Pt::from_f32(10)));
  EXPECT_FALSE(rasterize_svg_to_png_data_uri(ok, Pt::from_f32(40000), Pt::from_f32(10)));
  EXPECT_FALSE(rasterize_svg_to_png_data_uri(ok, Pt::from_f32(30000), Pt::from_f32(30000)));
  EXPECT_TRUE(rasterize_svg_to_png_data_uri(ok, Pt::from_f32(-5), Pt::from_f32(0)));
}

TEST(RasterFallbackTest, LocalFilesAreNotRead) {
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / "svg_test_files";
  std::filesystem::create_directories(dir);
  const auto png_path = dir / ("red_" + std::to_string(getpid()) + ".png");
  image::RgbaImage red{4, 4, std::vector<std::uint8_t>(64, 255)};
  for (std::size_t i = 0; i < 64; i += 4) red.pixels[i + 1] = red.pixels[i + 2] = 0;
  const auto png = image::encode_png(red).value();
  {
    std::ofstream out(png_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const std::string data_uri = "data:image/png;base64," + util::base64_encode(std::span<const std::uint8_t>(png));
  for (const std::string& href : {png_path.string(), "file://" + png_path.string(), png_path.filename().string()}) {
    const auto img = raster("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><image href='" + href +
                                "' width='10' height='10'/><text>x</text></svg>",
                            10, 10);
    ASSERT_TRUE(img) << href;
    EXPECT_EQ(pixel(*img, 5, 5)[3], 0) << href;
  }
  const auto inline_img = raster("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><image href='" +
                                     data_uri + "' width='10' height='10' preserveAspectRatio='none'/></svg>",
                                 10, 10);
  ASSERT_TRUE(inline_img);
  EXPECT_EQ(pixel(*inline_img, 5, 5), (std::array<int, 4>{255, 0, 0, 255}));
  std::filesystem::remove(png_path);
}

}  // namespace
}  // namespace qv::svg
