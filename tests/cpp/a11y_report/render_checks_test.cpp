#include "a11y/report/render_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "image/decode.h"
#include "image/encode.h"

namespace qv::a11y {
namespace {

std::vector<std::uint8_t> rgba_of_greys(const std::vector<std::uint8_t>& greys) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t g : greys) out.insert(out.end(), {g, g, g, 255});
  return out;
}

TEST(RelativeLuminance, Endpoints) {
  EXPECT_EQ(relative_luminance(255, 255, 255), 1.0);
  EXPECT_EQ(relative_luminance(0, 0, 0), 0.0);
  EXPECT_NEAR(relative_luminance(119, 119, 119), 0.1845, 5e-5);
  // Below the linearisation threshold the curve is linear.
  EXPECT_DOUBLE_EQ(relative_luminance(10, 10, 10), 10 / 255.0 / 12.92);
}

TEST(ContrastEstimate, EmptyImageHasNoOpaquePixels) {
  const ContrastSeed seed = estimate_contrast_rgba(0, 0, {});
  EXPECT_EQ(seed.verdict, "manual_needed");
  EXPECT_EQ(seed.confidence, "low");
  EXPECT_EQ(seed.opaque_pixel_count, 0u);
  EXPECT_FALSE(seed.foreground_luminance.has_value());
  EXPECT_FALSE(seed.estimated_contrast_ratio.has_value());
}

TEST(ContrastEstimate, PercentileIndices) {
  // n = 100 sorted: greys 0..39 (ink), 57 x 250, one 252, two 255. The
  // background is index round(99 * 0.98) = 97, the 252; the ink threshold
  // is 0.02 under it, above every grey 250. The foreground is ink index
  // round(39 * 0.05) = 2, the grey 2.
  std::vector<std::uint8_t> greys;
  for (int g = 0; g < 40; ++g) greys.push_back(static_cast<std::uint8_t>(g));
  greys.insert(greys.end(), 57, 250);
  greys.push_back(252);
  greys.insert(greys.end(), 2, 255);
  std::reverse(greys.begin(), greys.end());  // order of the pixels does not matter
  const ContrastSeed seed = estimate_contrast_rgba(10, 10, rgba_of_greys(greys));
  EXPECT_EQ(seed.opaque_pixel_count, 100u);
  EXPECT_EQ(seed.ink_pixel_count, 40u);
  EXPECT_EQ(seed.background_luminance, relative_luminance(252, 252, 252));
  ASSERT_TRUE(seed.foreground_luminance.has_value());
  EXPECT_EQ(*seed.foreground_luminance, relative_luminance(2, 2, 2));
}

// The histogram gives what sorting every pixel's luminance gives.
TEST(ContrastEstimate, MatchesSortingEveryPixel) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const std::uint32_t w = 1 + rng() % 60;
    const std::uint32_t h = 1 + rng() % 60;
    const int palette_size = 1 + static_cast<int>(rng() % 12);
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (int i = 0; i < palette_size; ++i) {
      palette.push_back({static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                         static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : 255)});
    }
    palette.push_back({255, 255, 255, 255});
    std::vector<std::uint8_t> rgba;
    std::vector<double> lums;
    for (std::uint32_t i = 0; i < w * h; ++i) {
      const auto& c = rng() % 4 == 0 ? palette[rng() % palette.size()] : palette.back();
      rgba.insert(rgba.end(), c.begin(), c.end());
      if (c[3] != 0) lums.push_back(relative_luminance(c[0], c[1], c[2]));
    }
    const ContrastSeed seed = estimate_contrast_rgba(w, h, rgba);
    ASSERT_EQ(seed.opaque_pixel_count, lums.size());
    if (lums.empty()) continue;
    std::sort(lums.begin(), lums.end());
    const auto n = lums.size();
    const auto r = std::min<std::size_t>(static_cast<std::size_t>(std::round((n - 1) * 0.98)), n - 1);
    const double background = lums[r];
    EXPECT_EQ(seed.background_luminance, background);
    const double threshold = ink_threshold(background);
    std::vector<double> ink;
    for (double l : lums) {
      if (l < threshold) ink.push_back(l);
    }
    EXPECT_EQ(seed.ink_pixel_count, ink.size());
    if (seed.foreground_luminance) {
      const auto k = ink.size();
      const auto s = std::min<std::size_t>(static_cast<std::size_t>(std::round((k - 1) * 0.05)), k - 1);
      EXPECT_EQ(*seed.foreground_luminance, ink[s]);
    }
  }
}

TEST(ContrastEstimate, InkThreshold) {
  EXPECT_DOUBLE_EQ(ink_threshold(0.9), 0.85);
  EXPECT_DOUBLE_EQ(ink_threshold(0.9001), 0.9001 - 0.02);
  EXPECT_DOUBLE_EQ(ink_threshold(1.0), 0.98);
  EXPECT_DOUBLE_EQ(ink_threshold(0.2), 0.15);
}

TEST(ContrastEstimate, RatioVerdictsCompareUnrounded) {
  struct Case {
    double ratio;
    const char* verdict;
    const char* message;
  };
  const Case cases[] = {
      {4.5, "pass", "Render-based contrast seed estimate is 4.50:1 (>= 4.5:1)."},
      {4.4999, "warn", "Render-based contrast seed estimate is 4.50:1 (< 4.5:1); manual confirmation required."},
      {4.478, "warn", "Render-based contrast seed estimate is 4.48:1 (< 4.5:1); manual confirmation required."},
      {21.0, "pass", "Render-based contrast seed estimate is 21.00:1 (>= 4.5:1)."},
  };
  for (const Case& c : cases) {
    ContrastSeed seed;
    apply_contrast_ratio(seed, 0.1, c.ratio);
    EXPECT_EQ(seed.verdict, c.verdict) << c.ratio;
    EXPECT_EQ(seed.confidence, "medium");
    EXPECT_EQ(seed.message, c.message);
    EXPECT_EQ(seed.estimated_contrast_ratio, c.ratio);
  }
}

TEST(ContrastFile, MissingFileNamesTheOpenFailure) {
  const auto missing = estimate_render_contrast("/nonexistent/dir/x.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to open render preview PNG: No such file or directory (os error 2)");
}

// A page of anti-aliased strokes in a few greys and colours over white, with
// a transparent margin and half-transparent pixels.
image::RgbaImage stroked_page(std::uint32_t w, std::uint32_t h) {
  image::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      if (x < 6) p[3] = 0;
      if (x == 6) p[3] = 128;
      if (y % 12 < 3 && x % 17 < 9) {
        const auto v = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 256 : 20 + (x % 3) * 40);
        p[0] = v;
        p[1] = static_cast<std::uint8_t>(v + (y % 2) * 3);
        p[2] = v;
      }
    }
  }
  return img;
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + "qv_render_checks_" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The checks read files row by row; they must see what a whole decode sees,
// both where the decoder reads the file itself (as our previews are written)
// and where it leaves it to the library (bytes after IEND, IEND missing).
TEST(PreviewFiles, RowByRowReadingMatchesTheWholeImage) {
  std::vector<std::uint8_t> plain = image::encode_png(stroked_page(301, 203)).value();
  std::vector<std::uint8_t> trailing = plain;
  trailing.insert(trailing.end(), {1, 2, 3});
  const std::vector<std::uint8_t> no_iend(plain.begin(), plain.end() - 12);
  image::RgbaImage opaque_page = stroked_page(240, 320);
  for (std::size_t i = 3; i < opaque_page.pixels.size(); i += 4) opaque_page.pixels[i] = 255;
  const std::vector<std::uint8_t> opaque = image::encode_png(opaque_page).value();
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& bytes;
  } cases[] = {{"plain.png", plain}, {"trailing.png", trailing}, {"no_iend.png", no_iend}, {"opaque.png", opaque}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file(c.name, c.bytes);
    const auto whole = image::decode_image(c.bytes);
    ASSERT_TRUE(whole) << whole.error().message;
    const image::RgbaImage& rgba = whole->rgba;
    const auto seed = estimate_render_contrast(path);
    ASSERT_TRUE(seed) << seed.error();
    EXPECT_EQ(*seed, estimate_contrast_rgba(rgba.width, rgba.height, rgba.pixels));
    EXPECT_EQ(seed->verdict, "pass");
    const auto grey = load_preview_png(path);
    ASSERT_TRUE(grey) << grey.error();
    EXPECT_EQ(*grey, grey_from_rgba(rgba.width, rgba.height, rgba.pixels));
  }
  // Damage the whole decode refuses fails the same way.
  std::vector<std::uint8_t> damaged = plain;
  damaged[damaged.size() / 2] ^= 0x10;
  const auto refused = image::decode_image(damaged);
  ASSERT_FALSE(refused);
  const auto seed = estimate_render_contrast(write_file("damaged.png", damaged));
  ASSERT_FALSE(seed);
  EXPECT_EQ(seed.error(), "failed to decode render preview image: " + refused.error().message);
}

// The pair check folds rows into the 240 x 320 preview as they arrive; it
// must give what comparing the whole images gives, when shrinking, when
// stretching, at the preview's own size and at odd sizes.
TEST(PreviewFiles, PairFoldsRowsAsTheWholeImageComparisonDoes) {
  const image::RgbaImage render = stroked_page(240, 320);
  const std::string render_path = write_file("pair_render.png", image::encode_png(render).value());
  const GreyImage render_grey = grey_from_rgba(render.width, render.height, render.pixels);
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{240, 320}, {1203, 1707}, {97, 41},
                                                           {241, 7},   {5, 2000},    {1, 1}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    // A header band over an otherwise sparse page.
    image::RgbaImage page = stroked_page(w, h);
    for (std::uint32_t y = h / 2; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = &page.pixels[(std::size_t{y} * w + x) * 4];
        p[0] = p[1] = p[2] = 255;
      }
    }
    const std::string path = write_file("pair_source.png", image::encode_png(page).value());
    const auto folded = sparse_page_visual_pair(path, render_path);
    ASSERT_TRUE(folded) << folded.error();
    EXPECT_EQ(*folded, compare_sparse_page_pair(grey_from_rgba(w, h, page.pixels), render_grey));
  }
}

// A uniform black 1-bit grey PNG of side x side, written by hand: it compresses to
// a few hundred kilobytes however many pixels it claims.
std::vector<std::uint8_t> blank_bilevel_png(std::uint32_t side) {
  const std::vector<std::uint8_t> row((side + 7) / 8 + 1, 0);
  std::vector<std::uint8_t> idat(compressBound(row.size()) * 2 + (std::size_t{side} * row.size()) / 500 + 1024);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  z.next_out = idat.data();
  z.avail_out = static_cast<uInt>(idat.size());
  for (std::uint32_t y = 0; y < side; ++y) {
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    EXPECT_EQ(deflate(&z, Z_NO_FLUSH), Z_OK);
  }
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  idat.resize(z.total_out);
  deflateEnd(&z);
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto chunk = [&](const char* kind, const std::vector<std::uint8_t>& data) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(data.size() >> s));
    std::vector<std::uint8_t> body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
  };
  std::vector<std::uint8_t> ihdr;
  for (int i = 0; i < 2; ++i) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(side >> s));
  }
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return out;
}

// Pixels in proportion to the file: a uniform page claiming 400 million
// pixels in a few hundred kilobytes is refused, its rows never held.
TEST(PreviewFiles, PairRefusesMorePixelsThanTheFileCanHold) {
  const std::vector<std::uint8_t> png = blank_bilevel_png(20000);
  ASSERT_LT(png.size(), std::size_t{1} << 20);
  const std::string big = write_file("pair_blank.png", png);
  const std::string small = write_file("pair_small.png", blank_bilevel_png(2000));
  const auto refused = sparse_page_visual_pair(big, small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("failed to decode preview image: ", 0), 0u) << refused.error();
  // Within the bound the same kind of page is compared.
  const auto blank = sparse_page_visual_pair(small, small);
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(blank->verdict, "not_applicable");
}

// The integer luma, on every red and green level with the blue extremes
// and a few between, against the plain division.
TEST(GreyImage, IntegerLumaIsExact) {
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> expected;
  for (int b : {0, 1, 77, 128, 254, 255}) {
    for (int g = 0; g < 256; ++g) {
      for (int r = 0; r < 256; ++r) {
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(r ^ g)});
        expected.push_back(static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000));
      }
    }
  }
  const GreyImage grey = grey_from_rgba(256, static_cast<std::uint32_t>(expected.size() / 256), rgba);
  EXPECT_TRUE(grey.pixels == expected);
}

GreyImage blank(std::uint32_t w, std::uint32_t h) { return {w, h, std::vector<std::uint8_t>(std::size_t{w} * h, 255)}; }

void fill(GreyImage& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::uint8_t v) {
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) img.pixels[std::size_t{y} * img.width + x] = v;
  }
}

TEST(OccupancyGrid, OnePercentOfACellAndGrey245) {
  struct Case {
    std::uint32_t pixels;
    std::uint8_t value;
    bool occupied;
  };
  const Case cases[] = {{4, 0, true}, {3, 0, false}, {4, 244, true}, {4, 245, false}, {400, 245, false}};
  for (const Case& c : cases) {
    GreyImage img = blank(240, 320);
    // Cell (row band 2, column band 5) covers rows 40..60 and columns 100..120.
    for (std::uint32_t i = 0; i < c.pixels; ++i) img.pixels[(40 + i / 20) * 240 + 100 + i % 20] = c.value;
    const std::vector<bool> grid = compute_occupancy_grid(img);
    ASSERT_EQ(grid.size(), 192u);
    EXPECT_EQ(grid[2 * 12 + 5], c.occupied) << c.pixels << " of " << int(c.value);
    EXPECT_EQ(std::count(grid.begin(), grid.end(), true), c.occupied ? 1 : 0);
  }
}

TEST(OccupancyGrid, SmallAndEmptyImages) {
  EXPECT_TRUE(compute_occupancy_grid(GreyImage{}).empty());
  EXPECT_TRUE(compute_occupancy_grid(GreyImage{0, 10, {}}).empty());
  // Smaller than the grid: bands share rows and columns, none is empty.
  GreyImage tiny = blank(3, 2);
  tiny.pixels[0] = 0;
  const std::vector<bool> grid = compute_occupancy_grid(tiny);
  ASSERT_EQ(grid.size(), 192u);
  // Pixel (0, 0) lies in the first row bands (0..7 all start at row 0) and
  // the first column bands (0..3 all start at column 0).
  EXPECT_TRUE(grid[0]);
  EXPECT_TRUE(grid[7 * 12 + 3]);
  EXPECT_FALSE(grid[8 * 12]);
  EXPECT_FALSE(grid[4]);
}

TEST(Resample, KeepsUniformImagesAndStretches) {
  GreyImage grey{480, 640, std::vector<std::uint8_t>(480 * 640, 200)};
  const GreyImage out = resample_grey(grey, 240, 320);
  EXPECT_EQ(out.width, 240u);
  EXPECT_EQ(out.height, 320u);
  EXPECT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [](std::uint8_t v) { return v == 200; }));
  // Upsampling a 2 x 1 image: the left and right ends keep their values.
  const GreyImage up = resample_grey(GreyImage{2, 1, {0, 255}}, 8, 2);
  EXPECT_EQ(up.pixels.front(), 0);
  EXPECT_EQ(up.pixels[7], 255);
  EXPECT_TRUE(std::is_sorted(up.pixels.begin(), up.pixels.begin() + 8));
}

TEST(SparsePair, ZeroSizedImagesReadAsBlank) {
  const GreyImage empty{};
  const GreyImage also_empty{0, 7, {}};
  const SparsePagePair out = compare_sparse_page_pair(empty, also_empty);
  EXPECT_EQ(out.source_ink_ratio, 0.0);
  EXPECT_EQ(out.header_omission_ratio, 0.0);
  EXPECT_EQ(out.verdict, "not_applicable");
  EXPECT_EQ(out.message, "Sparse-page source does not contain a prominent header cluster to compare.");
}

TEST(SparsePair, HeaderBandIsFiftyEightRows) {
  // Ink in rows 58..60 only: inside the third row band of header cells, but
  // outside the header band of the ink ratios.
  GreyImage source = blank(240, 320);
  fill(source, 0, 58, 240, 60, 0);
  const SparsePagePair out = compare_sparse_page_pair(source, blank(240, 320));
  EXPECT_EQ(out.source_header_ink_ratio, 0.0);
  EXPECT_EQ(out.source_header_occupied_cells, 12u);
  EXPECT_EQ(out.missing_header_cell_count, 12u);
  EXPECT_EQ(out.verdict, "fail");
}

TEST(SparsePair, FewHeaderCellsDecideByRatio) {
  // Two header cells with at least 1% header ink: M cannot reach 4.
  GreyImage source = blank(240, 320);
  fill(source, 0, 0, 40, 20, 0);
  GreyImage half = blank(240, 320);
  fill(half, 0, 0, 20, 20, 0);
  const SparsePagePair missing_one = compare_sparse_page_pair(source, half);
  EXPECT_EQ(missing_one.source_header_occupied_cells, 2u);
  EXPECT_EQ(missing_one.missing_header_cell_count, 1u);
  EXPECT_EQ(missing_one.verdict, "warn");
  EXPECT_EQ(missing_one.message, "Sparse-page header drift detected: 1 of 2 source header cells are missing in the render.");
  const SparsePagePair missing_both = compare_sparse_page_pair(source, blank(240, 320));
  EXPECT_EQ(missing_both.verdict, "warn");
  EXPECT_EQ(compare_sparse_page_pair(source, source).verdict, "pass");
}

}  // namespace
}  // namespace qv::a11y
