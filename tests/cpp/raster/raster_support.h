/*
 * Turns lists of canvas commands into rendered pages that tests can probe pixel by pixel. Commands
 * go into a Document, through the PNG rasteriser and back through the image decoder, so a probe
 * sees what a reader of the PNG would. Failures on the way are recorded as non-fatal gtest
 * expectations, and the helpers then return fewer or empty pages.
 */
#pragma once
// Helpers of the rasteriser tests: documents from command lists, pages as
// pixels, and probes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "image/decode.h"
#include "raster/detail/replay.h"
#include "raster/raster.h"

namespace qv::raster::test {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;

// Rounds to the nearest thousandth, half away from zero, because the cast truncates: 50.25 gives
// 50250.5 and so 50250, -3 gives -3000.5 and so -3000. Adding +0.5 to a negative value would yield
// -2999.
inline Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kLiberationDir = "/usr/share/fonts/truetype/liberation2";

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// A decoded page (straight RGBA, as the PNG holds it).
struct Image {
  image::RgbaImage rgba;
  Rgba at(int x, int y) const {
    // Four bytes per pixel in row order: on a page 100 wide, (7, 49) starts at byte 19628. Both
    // coordinates must lie on the page.
    const std::size_t i = (static_cast<std::size_t>(y) * rgba.width + x) * 4;
    return {rgba.pixels[i], rgba.pixels[i + 1], rgba.pixels[i + 2], rgba.pixels[i + 3]};
  }
  int width() const { return static_cast<int>(rgba.width); }
  int height() const { return static_cast<int>(rgba.height); }
};

inline canvas::Document document(double w, double h, std::vector<std::vector<Command>> pages) {
  canvas::Document d;
  d.page_size = {pt(w), pt(h)};
  for (auto& p : pages) d.pages.push_back({std::move(p)});
  return d;
}

inline std::vector<Image> render(const canvas::Document& d, std::uint32_t dpi = 72,
                                 const font::FontRegistry* fonts = nullptr, bool shape = true) {
  auto pngs = rasterize_document_png_pages(d, fonts, dpi, shape);
  // EXPECT, not ASSERT, since gtest's fatal assertions need a void function; the early return
  // below keeps the failed result from being dereferenced.
  EXPECT_TRUE(pngs.has_value()) << (pngs ? "" : pngs.error().display());
  std::vector<Image> out;
  if (!pngs) return out;
  for (const auto& png : *pngs) {
    auto decoded = image::decode_image(png);
    EXPECT_TRUE(decoded.has_value());
    // A page that fails to decode is left out, which shifts the indices of those after it.
    if (decoded) out.push_back({decoded->rgba});
  }
  return out;
}

// One page of w x h points at 72 dpi.
inline Image render_one(double w, double h, std::vector<Command> commands, std::uint32_t dpi = 72,
                        const font::FontRegistry* fonts = nullptr) {
  auto pages = render(document(w, h, {std::move(commands)}), dpi, fonts);
  return pages.empty() ? Image{} : pages.front();
}

// A page through the replay directly, with cairo's status checked after it.
struct DirectPage {
  detail::CallContext call;
  detail::SurfacePtr surface;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
};

inline Rgba white() { return {255, 255, 255, 255}; }
inline Rgba black() { return {0, 0, 0, 255}; }

inline Command rect(double x, double y, double w, double h) { return cmd::DrawRect{pt(x), pt(y), pt(w), pt(h)}; }
inline Command fill_color(float r, float g, float b) { return cmd::SetFillColor{{r, g, b}}; }

// A PNG data URI of a solid w x h image.
std::string solid_png_data_uri(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

}  // namespace qv::raster::test
