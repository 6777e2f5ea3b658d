#pragma once
// Small image files built at test time: PNG by hand over zlib (so headers
// can lie on purpose), JPEG with the TurboJPEG encoder, GIF with giflib's
// encoder.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::image::test {

using ByteVec = std::vector<std::uint8_t>;

ByteVec png_chunk(std::string_view type, const ByteVec& data);

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;
  ByteVec samples;  // packed rows without filter bytes, (width*bpp+7)/8 bytes per row
  ByteVec palette;  // PLTE data when non-empty
  ByteVec trns;     // tRNS data when non-empty
};

// A complete PNG; every row (of every Adam7 pass) uses filter type 0.
ByteVec png_file(const PngSpec& spec);
// IHDR of any size followed by the given IDAT payload, with valid CRCs.
ByteVec png_with_header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                        std::uint8_t color_type, const ByteVec& idat_payload);

// TurboJPEG pixel format and subsampling constants are passed through.
ByteVec jpeg_file(int width, int height, int pixel_format, int subsampling, const ByteVec& pixels,
                  bool progressive = false);
// A flat-colour image of one pixel value repeated.
ByteVec jpeg_flat(int width, int height, int pixel_format, int subsampling, const ByteVec& pixel);

// The segments of a JPEG before its first scan without any APPn marker, with
// `segments` (complete marker segments) inserted after SOI.
ByteVec jpeg_replace_app_markers(const ByteVec& jpeg, const std::vector<ByteVec>& segments);
ByteVec jpeg_adobe_segment(std::uint8_t transform);
ByteVec jpeg_jfif_segment();

struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  int transparent = -1;   // graphic control extension when >= 0
  ByteVec indices;        // width*height, rows top to bottom
  ByteVec local_palette;  // RGB triples; empty means none
};

struct GifSpec {
  int screen_width = 1, screen_height = 1;
  ByteVec global_palette;  // RGB triples, power-of-two count; empty means none
  std::vector<GifFrame> frames;
};

ByteVec gif_file(const GifSpec& spec);

inline PngSpec png_spec(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                        std::uint8_t color_type, ByteVec samples, ByteVec palette = {},
                        ByteVec trns = {}, bool interlaced = false) {
  PngSpec s;
  s.width = width;
  s.height = height;
  s.bit_depth = bit_depth;
  s.color_type = color_type;
  s.interlaced = interlaced;
  s.samples = std::move(samples);
  s.palette = std::move(palette);
  s.trns = std::move(trns);
  return s;
}

inline GifFrame gif_frame(int left, int top, int width, int height, ByteVec indices,
                          int transparent = -1, bool interlaced = false,
                          ByteVec local_palette = {}) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.interlaced = interlaced;
  f.transparent = transparent;
  f.indices = std::move(indices);
  f.local_palette = std::move(local_palette);
  return f;
}

}  // namespace qv::image::test
