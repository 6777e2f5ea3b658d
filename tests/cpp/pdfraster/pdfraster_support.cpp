/*
 * Turns PDF text into decoded pages that tests can probe, and measures how far two pages differ.
 * render_pdf and render_error run the same rasteriser call, the first expecting success and the
 * second failure; a broken expectation is recorded without stopping, and the caller still gets a
 * value. reference_pages yields the same Page type from pdftoppm, so that compare can set both
 * side by side.
 */
#include "pdfraster_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "image/decode.h"

namespace qv::raster::pdftest {

std::ostream& operator<<(std::ostream& os, const Rgb& p) { return os << "(" << p.r << "," << p.g << "," << p.b << ")"; }

// Pixels lie row by row, four bytes each, and alpha is left out. Nothing checks the range, so x
// and y must lie inside the page.
Rgb Page::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * rgba.width + static_cast<std::size_t>(x)) * 4;
  return {rgba.pixels[i], rgba.pixels[i + 1], rgba.pixels[i + 2]};
}

Page decode_page(const std::vector<std::uint8_t>& png) {
  auto d = image::decode_image(png);
  EXPECT_TRUE(d.has_value());
  Page p;
  if (d) p.rgba = std::move(d->rgba);
  return p;
}

std::vector<Page> render_pdf(std::string_view pdf, std::uint32_t dpi, const font::FontRegistry* fonts) {
  const auto bytes = qv::testing::bytes_of(pdf);
  auto r = rasterize_pdf_bytes_png_pages(bytes, dpi, fonts, true);
  // EXPECT is used because ASSERT cannot return from a function with a result. On failure the list
  // stays empty, and the caller's ASSERT on the page count ends the test.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  std::vector<Page> out;
  if (r) {
    for (const auto& png : *r) out.push_back(decode_page(png));
  }
  return out;
}

std::string render_error(std::string_view pdf, std::uint32_t dpi) {
  const auto bytes = qv::testing::bytes_of(pdf);
  auto r = rasterize_pdf_bytes_png_pages(bytes, dpi, nullptr, true);
  EXPECT_FALSE(r.has_value());
  // An unexpected success gives an empty string, so the caller's message comparison fails too.
  return r ? std::string() : r.error().message();
}

std::optional<std::vector<Page>> reference_pages(std::string_view pdf, std::uint32_t dpi) {
  if (!qv::testing::have_tool("pdftoppm")) return std::nullopt;
  const auto file = qv::testing::write_temp("ref", pdf);
  const std::string stem = file.string() + "_out";
  const std::string command =
      "pdftoppm -r " + std::to_string(dpi) + " -png '" + file.string() + "' '" + stem + "' >/dev/null 2>&1 && echo ok";
  if (!qv::testing::run_command(command)) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind(std::filesystem::path(stem).filename().string(), 0) == 0) files.push_back(e.path());
  }
  // Directory order is unspecified; pdftoppm pads page numbers to equal width, so sorting by name
  // gives page order.
  std::sort(files.begin(), files.end());
  std::vector<Page> out;
  for (const auto& f : files) {
    const std::string s = qv::testing::read_all(f);
    out.push_back(decode_page(std::vector<std::uint8_t>(s.begin(), s.end())));
    std::filesystem::remove(f);
  }
  std::filesystem::remove(file);
  return out;
}

Difference compare(const Page& a, const Page& b) {
  Difference d;
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  // An empty page counts as the greatest possible difference. Otherwise only the area common to
  // both is compared, so differing sizes do not show in the result.
  if (w == 0 || h == 0) return {255, 255};
  double total = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb p = a.at(x, y), q = b.at(x, y);
      total += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  }
  d.mean = total / (3.0 * w * h);
  // Only whole blocks count: on a page 20 wide, the last 4 columns affect the mean but not
  // worst_block.
  for (int by = 0; by + 16 <= h; by += 16) {
    for (int bx = 0; bx + 16 <= w; bx += 16) {
      double block = 0;
      for (int y = by; y < by + 16; ++y) {
        for (int x = bx; x < bx + 16; ++x) {
          const Rgb p = a.at(x, y), q = b.at(x, y);
          block += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
      }
      d.worst_block = std::max(d.worst_block, block / (3.0 * 256));
    }
  }
  return d;
}

}  // namespace qv::raster::pdftest
