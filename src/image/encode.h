#pragma once
// PNG encoding of RGBA buffers.

#include <cstdint>
#include <functional>
#include <span>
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
// whose length is not width * height * 4. Throws std::bad_alloc when memory
// runs out.
util::Result<std::vector<std::uint8_t>, EncodeError> encode_png(const RgbaImage& image);

// Fills `row` (width * 4 bytes) with the straight-alpha RGBA pixels of row y.
// Rows are asked for once each, top row first.
using PngRowWriter = std::function<void(std::uint32_t y, std::span<std::uint8_t> row)>;

// The same file as encode_png of the image whose rows `write_row` gives, for
// callers that hold their pixels in another layout. Fails for an empty or
// oversized image as encode_png does. Runs on the calling thread; each
// thread keeps one compressor (some hundred KiB) for its next call.
util::Result<std::vector<std::uint8_t>, EncodeError> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                                                     const PngRowWriter& write_row);

}  // namespace qv::image
