/*
 * Builds a uniformly coloured image in memory, encodes it as PNG and wraps the bytes in a base64
 * data URI, so tests need no image file.
 */
#include "raster_support.h"

#include "image/encode.h"
#include "util/base64.h"

namespace qv::raster::test {

std::string solid_png_data_uri(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  image::RgbaImage img;
  img.width = static_cast<std::uint32_t>(w);
  img.height = static_cast<std::uint32_t>(h);
  for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, a});
  auto png = image::encode_png(img);
  return "data:image/png;base64," + util::base64_encode(*png);
}

}  // namespace qv::raster::test
