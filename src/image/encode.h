#pragma once
// PNG encoding of RGBA buffers.

#include <cstdint>
#include <functional>
#include <memory>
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

// The working memory of encode_png_rows (about twice the image's bytes),
// kept by a caller that encodes one image after another so that each image
// does not map and fault in fresh pages. Used by one call at a time.
struct PngScratch {
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    // At least `size` bytes, reallocated only to grow.
    std::uint8_t* get(std::size_t size);
  };
  Buffer raw;
  Buffer compressed;
};

// The same file as encode_png of the image whose rows `write_row` gives, for
// callers that hold their pixels in another layout. Fails for an empty or
// oversized image as encode_png does. Runs on the calling thread; each
// thread keeps one compressor (some hundred KiB) for its next call. With
// `scratch` the working memory is taken from it (and left in it).
util::Result<std::vector<std::uint8_t>, EncodeError> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                                                     const PngRowWriter& write_row,
                                                                     PngScratch* scratch = nullptr);

}  // namespace qv::image
