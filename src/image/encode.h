#pragma once
// PNG encoding of RGBA buffers.

#include <cstdint>
#include <string>
#include <vector>

#include "image/rgba_image.h"
#include "util/result.h"

namespace qv::image {

struct EncodeError {
  std::string message;
  bool operator==(const EncodeError&) const = default;
};

// A complete PNG file (8-bit RGBA, not interlaced). Equal images give equal
// bytes. Fails for an empty image, a size PNG cannot hold, or a pixel buffer
// whose length is not width * height * 4.
util::Result<std::vector<std::uint8_t>, EncodeError> encode_png(const RgbaImage& image);

}  // namespace qv::image
