/*
 * Tests the road by which an SVG becomes an embedded PNG: whether a drawing needs it, whether its
 * size and content are within bounds, and what the pixels look like. Most drawing tests go through
 * raster(), which undoes the data URI, the base64 and the PNG so that pixel() can read single
 * colours. Refusals come back as an empty result, with a reason text where the caller asks for
 * one. The last test opens the rasteriser library directly and checks the message for a library
 * that is absent or is a different one.
 */
#include "svg/raster_fallback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "image/decode.h"
#include "image/encode.h"
#include "svg/detail/rsvg_library.h"
#include "util/base64.h"
#include "test_paths.h"

// Fontconfig, loaded by the rasteriser's text layout, keeps its process-wide
// configuration until exit; that is not a leak of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  // The leak checker finds this function by its exact name, hence the C linkage, and nothing here
  // calls it, hence the used attribute. The pattern matches leaks whose call stack passes through
  // that library.
  return "leak:libfontconfig.so\n";
}

namespace qv::svg {
namespace {

using canvas::Pt;

// Element names are matched without their prefix but with their case: s:marker counts, Text does
// not. The mere presence of a filter attribute counts, even with the value none. On an image a
// rotation or a matrix counts, the identity matrix included, while translate and scale do not; a
// skewed rect does not either. Markup that is cut short asks for no fallback.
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
      {"<!DOCTYPE svg><svg><text>x</text></svg>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_needs_raster_fallback(c.svg), c.expected) << c.svg;
}

// Returns nothing when the rasteriser refuses, which a caller may expect. A wrong prefix, bad
// base64 or an undecodable PNG also marks the test as failed, since no refusal explains those.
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

// Pixels lie row by row, four bytes each. The row offset is computed in size_t, so that it cannot
// wrap at 32 bits; x and y must lie inside the image.
std::array<int, 4> pixel(const image::RgbaImage& im, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * im.width + x) * 4;
  return {im.pixels[i], im.pixels[i + 1], im.pixels[i + 2], im.pixels[i + 3]};
}

TEST(RasterFallbackTest, SizeAndStretch) {
  const std::string half =
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
      "<rect width='50' height='100' fill='#ff0000' fill-opacity='0.5'/></svg>";
  // Sizes become whole pixels, at least one: 100.4 gives 100 and 0.2 gives 1.
  const auto small = raster(half, 100.4f, 0.2f);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 100u);
  EXPECT_EQ(small->height, 1u);
  // Stretched on each axis, not letterboxed; alpha not premultiplied.
  const auto wide = raster(half, 200, 50);
  ASSERT_TRUE(wide);
  // The red half ends at x 100 of 200. Its alpha is 0.5 * 255, rounded to 128, and red stays 255;
  // premultiplied it would be about 128 as well.
  EXPECT_EQ(pixel(*wide, 90, 25), (std::array<int, 4>{255, 0, 0, 128}));
  EXPECT_EQ(pixel(*wide, 110, 25)[3], 0);
  // Fitted with its proportions kept, the square drawing would cover x 75 to 125 only, and this
  // corner would be empty.
  EXPECT_EQ(pixel(*wide, 5, 2), (std::array<int, 4>{255, 0, 0, 128}));
}

TEST(RasterFallbackTest, RefusedInputs) {
  const char* ok = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
  EXPECT_FALSE(rasterize_svg_to_png_data_uri("<svg><text>", Pt::from_f32(10), Pt::from_f32(10)));
  // A DOCTYPE is skipped: its nested entities are never expanded, and the
  // rest draws.
  EXPECT_TRUE(rasterize_svg_to_png_data_uri(
      "<!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
      "<svg xmlns='http://www.w3.org/2000/svg'><text>&b;</text></svg>",
      Pt::from_f32(10), Pt::from_f32(10)));
  // 40000 x 10 is few pixels, so this refusal is about the length of a side; 30000 x 30000 is 900
  // million pixels.
  EXPECT_FALSE(rasterize_svg_to_png_data_uri(ok, Pt::from_f32(40000), Pt::from_f32(10)));
  EXPECT_FALSE(rasterize_svg_to_png_data_uri(ok, Pt::from_f32(30000), Pt::from_f32(30000)));
  // A negative or zero size is not refused: an image still comes back.
  EXPECT_TRUE(rasterize_svg_to_png_data_uri(ok, Pt::from_f32(-5), Pt::from_f32(0)));
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

std::string svg_of(const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='100' "
         "height='100'>" + body + "</svg>";
}

// The rasteriser is handed only drawings within its bounds; the reason names
// the bound. Counts include the copies that <use> makes.
TEST(RasterFallbackTest, Bounds) {
  struct Case {
    std::string svg;
    // Width and height of the target in points, the same for both.
    float side;
    const char* reason;  // nullptr: accepted
  };
  // Each group draws the one before it ten times: a holds 10 rects, b draws 100, c 1000, d 10000
  // and e 100000. The markup itself has only some fifty elements, so the bound is met only by
  // counting the copies.
  const std::string fan = "<g id='a'>" + repeat("<rect width='1' height='1'/>", 10) + "</g>" +
                          "<g id='b'>" + repeat("<use href='#a'/>", 10) + "</g>" +
                          "<g id='c'>" + repeat("<use href='#b'/>", 10) + "</g>" +
                          "<g id='d'>" + repeat("<use href='#c'/>", 10) + "</g>" +
                          "<g id='e'>" + repeat("<use href='#d'/>", 10) + "</g>";
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<g>";
  for (int i = 0; i < 300; ++i) deep += "</g>";
  // Many rows come in pairs, one at a bound and one just past it. 25 texts of 400 characters make
  // exactly 10000, and 26 make 10400; one text and 25 uses of it make 10400 as well. 2048 x 2048
  // is exactly 4194304 pixels. Scales multiply from parent to child, so 400 inside 400 magnifies
  // 160000 times and is refused, while two siblings at 300 do not add up and pass.
  const Case cases[] = {
      {svg_of("<text>" + std::string(500, 'x') + "</text>"), 100, nullptr},
      {svg_of("<text>" + std::string(501, 'x') + "</text>"), 100, "one of its texts has 501 characters"},
      // Code points, not bytes.
      {svg_of("<text>" + repeat("\u00e9", 500) + "</text>"), 100, nullptr},
      {svg_of(repeat("<text>" + std::string(400, 'x') + "</text>", 25)), 100, nullptr},
      {svg_of(repeat("<text>" + std::string(400, 'x') + "</text>", 26)), 100, "10400 characters of text"},
      {svg_of("<text id='t'>" + std::string(400, 'x') + "</text>" + repeat("<use href='#t'/>", 25)), 100,
       "10400 characters of text"},
      // Text that is never laid out does not count.
      {svg_of("<desc>" + std::string(20000, 'x') + "</desc><text>x</text>"), 100, nullptr},
      {svg_of(fan + "<text>x</text>"), 100, "elements, more than 20000"},
      {svg_of(deep + "<text>x</text>"), 100, "nest more than 256 deep"},
      {svg_of("<use id='u' href='#u'/><text>x</text>"), 100, nullptr},  // a cycle draws nothing more
      {svg_of(repeat("<rect width='1' height='1' filter='url(#f)'/>", 16)), 1024, nullptr},
      {svg_of(repeat("<rect width='1' height='1' filter='url(#f)'/>", 17)), 1024, "17 filtered or masked"},
      {svg_of("<style>rect { filter: url(#f) }</style>" + repeat("<rect width='1' height='1'/>", 20)), 1024,
       "filtered or masked"},
      {svg_of("<text>x</text>"), 2048, nullptr},
      {svg_of("<text>x</text>"), 2049, "pixels, more than 4194304"},
      // Numbers and magnifications the rasteriser's text layout can take.
      {svg_of("<text y='100' font-size='1e9'>Hi</text>"), 100, "holds the number 1e+09"},
      {svg_of("<text y='100' font-size='999999'>Hi</text>"), 100, "magnify it"},
      {svg_of("<text y='100' font-size='1000'>Hi</text>"), 100, nullptr},
      {svg_of("<text y='100' style='fill:red;font-size:2000000px'>Hi</text>"), 100, "holds the number"},
      {svg_of("<g transform='scale(400)'><g transform='scale(400)'><text>x</text></g></g>"), 100, "magnify it"},
      {svg_of("<g transform='scale(300)'><text>x</text></g><g transform='scale(300)'><text>y</text></g>"), 100,
       nullptr},
      {svg_of("<g transform='translate(900000 0)'><text>x</text></g>"), 100, nullptr},
      {svg_of("<text x='1e12'>x</text>"), 100, "holds the number"},
      {svg_of("<path d='M0 0L1e300 0'/><text>x</text>"), 100, "holds the number"},
      // Hex colours and ids are no numbers.
      {svg_of("<text fill='#1e9999' id='a1e999'>x</text><use href='#a1e999'/>"), 100, nullptr},
      {svg_of("<style>text { font: 900000px serif }</style><text>x</text>"), 100, "magnify it"},
  };
  for (const Case& c : cases) {
    const auto why = svg_raster_fallback_refusal(c.svg, Pt::from_f32(c.side), Pt::from_f32(c.side));
    if (c.reason == nullptr) {
      EXPECT_FALSE(why) << c.svg.substr(0, 120) << ": " << why.value_or("");
    } else {
      ASSERT_TRUE(why) << c.svg.substr(0, 120);
      // Only a part of the reason is compared, so the rest of the sentence may change freely.
      EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
    }
  }
}

// The library writes nothing: the reason goes back for the caller's
// warning.
TEST(RasterFallbackTest, ADrawingPastABoundIsLeftOutWithItsReason) {
  // Capturing lasts until GetCapturedStderr() at the end. Only EXPECT checks stand between the
  // two, since an ASSERT that returned early would leave stderr redirected for the tests after it.
  testing::internal::CaptureStderr();
  std::string why;
  // This one text breaks both the bound per text and the bound on the total; the total is the one
  // reported.
  const auto uri = rasterize_svg_to_png_data_uri(svg_of("<text>" + std::string(100000, 'x') + "</text>"),
                                                 Pt::from_f32(100), Pt::from_f32(100), &why);
  EXPECT_FALSE(uri);
  EXPECT_EQ(why, "it has 100000 characters of text, more than 10000");
  // Within the bounds: drawn, and no reason.
  why.clear();
  EXPECT_TRUE(rasterize_svg_to_png_data_uri(svg_of("<text y='50'>label</text>"), Pt::from_f32(100),
                                            Pt::from_f32(100), &why));
  EXPECT_EQ(why, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Embedded images are held to the engine's image budgets before the
// rasteriser decodes them: pixels in proportion to their bytes.
TEST(RasterFallbackTest, EmbeddedImagesKeepTheImageBudgets) {
  // Builds an opaque white PNG as a data URI. value() throws if encoding fails, so a broken
  // encoder is not mistaken for a refusal.
  const auto png_of = [](std::uint32_t w, std::uint32_t h) {
    image::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
    const auto png = image::encode_png(img).value();
    return "data:image/png;base64," + util::base64_encode(std::span<const std::uint8_t>(png));
  };
  const std::string small = svg_of("<text>x</text><image width='10' height='10' href='" + png_of(64, 64) + "'/>");
  EXPECT_FALSE(svg_raster_fallback_refusal(small, Pt::from_f32(100), Pt::from_f32(100)));
  // 4096 x 4096 of one colour compresses to little: more pixels than its
  // bytes may hold.
  const std::string big = svg_of("<text>x</text><image width='10' height='10' href='" + png_of(4100, 4100) + "'/>");
  // The image is drawn at 10 x 10 on a target of 100 x 100, so the refusal can only come from the
  // embedded image's own dimensions.
  const auto why = svg_raster_fallback_refusal(big, Pt::from_f32(100), Pt::from_f32(100));
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("an embedded image of 4100 x 4100 pixels"), std::string::npos) << *why;
}

// A real red image is put on disk, so that an empty pixel means the file was not read and not that
// it was missing. The same bytes as a data URI must then draw red, which shows that the image
// itself is usable.
TEST(RasterFallbackTest, LocalFilesAreNotRead) {
  const auto dir = std::filesystem::path(QV_BINARY_DIR) / "svg_test_files";
  std::filesystem::create_directories(dir);
  // The process id keeps test processes that run at the same time from sharing or deleting one
  // another's file.
  const auto png_path = dir / ("red_" + std::to_string(getpid()) + ".png");
  image::RgbaImage red{4, 4, std::vector<std::uint8_t>(64, 255)};
  // Clearing green and blue in each group of four bytes leaves opaque red.
  for (std::size_t i = 0; i < 64; i += 4) red.pixels[i + 1] = red.pixels[i + 2] = 0;
  const auto png = image::encode_png(red).value();
  {
    // The inner block closes the stream, so the bytes are on disk before the rasteriser could look
    // for them.
    std::ofstream out(png_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const std::string data_uri = "data:image/png;base64," + util::base64_encode(std::span<const std::uint8_t>(png));
  // Three spellings of one file: the full path, a file URL and the bare name.
  for (const std::string& href : {png_path.string(), "file://" + png_path.string(), png_path.filename().string()}) {
    const auto img = raster("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><image href='" + href +
                                "' width='10' height='10'/><text>x</text></svg>",
                            10, 10);
    // A local reference does not refuse the drawing: the image is left out and the rest is
    // rendered. The text has no y, so its baseline is the top edge and it does not cover the pixel
    // checked.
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

// A library passes only if it loads and has the functions needed. libz is a real library that
// loads, which separates a missing function from a missing file.
TEST(RasterFallbackTest, TheRasteriserLibraryOpensOrSaysWhichItIs) {
  struct Case {
    const char* name;
    const char* reason;  // null when it opens
  };
  const Case cases[] = {
      {detail::kRsvgLibraryName, nullptr},
      {"libqv-absent-rasteriser.so.0", "libqv-absent-rasteriser.so.0 could not be loaded ("},
      // Opens, but is another library.
      {"libz.so.1", "libz.so.1 has no function rsvg_handle_new_from_data"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto lib = detail::open_rsvg_library(c.name, why);
    if (c.reason == nullptr) {
      ASSERT_TRUE(lib) << why;
      EXPECT_TRUE(lib->handle_new_from_data && lib->handle_get_intrinsic_size_in_pixels &&
                  lib->handle_get_intrinsic_dimensions && lib->handle_render_document && lib->object_unref &&
                  lib->error_free);
    } else {
      EXPECT_FALSE(lib) << c.name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // the loader's own words after the bracket differ between systems.
      EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    }
  }
}

}  // namespace
}  // namespace qv::svg
