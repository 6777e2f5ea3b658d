// Reads the input as a PDF file and draws every page at 10 dpi, with a
// registry that answers the base fonts most files name without embedding.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "font/font_registry.h"
#include "raster/pdf_raster.h"

namespace {

const qv::font::FontRegistry& registry() {
  static const auto fonts = [] {
    auto r = std::make_unique<qv::font::FontRegistry>();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* name : {"Helvetica", "Times-Roman", "Courier"}) {
      (void)r->register_bytes(bytes, name, qv::font::FontSourceKind::Bytes);
    }
    return r;
  }();
  return *fonts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)qv::raster::rasterize_pdf_bytes_png_pages(bytes, 10, &registry(), true);
  return 0;
}
