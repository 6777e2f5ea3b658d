#pragma once
// Helpers of the PDF rasteriser tests: PDF bytes to decoded pages, pixel
// probes, and comparison with an independent rasteriser.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/rgba_image.h"
#include "raster/pdf_raster.h"
#include "raw_pdf.h"

namespace qv::raster::pdftest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& p);

struct Page {
  image::RgbaImage rgba;
  Rgb at(int x, int y) const;
  int width() const { return static_cast<int>(rgba.width); }
  int height() const { return static_cast<int>(rgba.height); }
};

Page decode_page(const std::vector<std::uint8_t>& png);
// All pages of PDF text; a failure ends the test.
std::vector<Page> render_pdf(std::string_view pdf, std::uint32_t dpi = 72, const font::FontRegistry* fonts = nullptr);
// The error message of a failing file.
std::string render_error(std::string_view pdf, std::uint32_t dpi = 72);

// pdftoppm's pages of the file at `dpi`, or nothing when it is missing.
std::optional<std::vector<Page>> reference_pages(std::string_view pdf, std::uint32_t dpi);

struct Difference {
  double mean = 0;         // mean absolute channel difference
  double worst_block = 0;  // the largest mean difference of a 16 x 16 block
};
Difference compare(const Page& a, const Page& b);

}  // namespace qv::raster::pdftest
