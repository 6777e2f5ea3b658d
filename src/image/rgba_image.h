#pragma once
// A pixel buffer of 8-bit RGBA: four bytes per pixel (red, green, blue,
// alpha), alpha not premultiplied, rows top to bottom without padding.

#include <cstdint>
#include <vector>

namespace qv::image {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace qv::image
