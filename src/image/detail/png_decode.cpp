#include <spng.h>

#include <algorithm>
#include <memory>

#include "image/detail/bytes.h"
#include "image/detail/decoders.h"

namespace qv::image::detail {
namespace {

constexpr std::string_view kPng = "PNG";

// Memory the library may spend on ancillary chunks (text, ICC profiles and
// the like) for one file.
constexpr std::size_t kChunkCacheLimit = std::size_t{64} << 20;

// DEFLATE cannot expand one input byte into more than 1032 output bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

std::uint64_t channels(std::uint8_t color_type) {
  switch (color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_INDEXED: return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 4;
  }
}

ColorType color_type_of(std::uint8_t color_type) {
  switch (color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return ColorType::Gray;
    case SPNG_COLOR_TYPE_TRUECOLOR: return ColorType::Rgb;
    case SPNG_COLOR_TYPE_INDEXED: return ColorType::Indexed;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return ColorType::GrayAlpha;
    default: return ColorType::Rgba;
  }
}

// Total length of the IDAT chunks that the file actually holds (a length
// field that runs past the end counts only the bytes present).
std::uint64_t idat_bytes(Bytes b) {
  std::uint64_t total = 0;
  std::size_t pos = 8;
  while (has_range(b, pos, 8)) {
    std::uint64_t len = *be32_at(b, pos);
    bool idat = text_at(b, pos + 4, "IDAT");
    bool iend = text_at(b, pos + 4, "IEND");
    std::uint64_t avail = b.size() - (pos + 8);
    if (idat) total += std::min(len, avail);
    if (iend || len + 4 > avail) break;
    pos += 12 + static_cast<std::size_t>(len);
  }
  return total;
}

DecodeError spng_failure(int rc) { return malformed(kPng, spng_strerror(rc)); }

}  // namespace

util::Result<DecodedImage, DecodeError> decode_png(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits) {
  if (!text_at(bytes, 0, "\x89PNG\r\n\x1a\n"))
    return util::unexpected(malformed(kPng, "missing PNG signature"));
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(0));
  if (!ctx) return util::unexpected(malformed(kPng, "out of memory"));
  spng_set_chunk_limits(ctx.get(), 0x7fffffff, kChunkCacheLimit);
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
    return util::unexpected(spng_failure(rc));

  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return util::unexpected(spng_failure(rc));
  if (auto err = check_pixel_count(kPng, ihdr.width, ihdr.height, limits))
    return util::unexpected(*err);

  // A file far too short for its stated size is refused before the output
  // buffer exists: the filtered rows need at least this many bytes.
  std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  std::uint64_t min_raw = (pixels * channels(ihdr.color_type) * ihdr.bit_depth + 7) / 8;
  if (min_raw / kMaxInflateRatio > idat_bytes(bytes) + 64)
    return util::unexpected(malformed(kPng, "image data too short for the stated size"));

  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size))
    return util::unexpected(spng_failure(rc));
  if (size != pixels * 4) return util::unexpected(malformed(kPng, "unexpected decoded size"));

  DecodedImage out;
  out.format = ImageFormat::Png;
  out.color_type = color_type_of(ihdr.color_type);
  out.bit_depth = ihdr.bit_depth;
  out.rgba.width = ihdr.width;
  out.rgba.height = ihdr.height;
  if (int rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                                 SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
    return util::unexpected(spng_failure(rc));

  // Row by row: the output grows only as far as rows have decoded (an
  // interlaced pass writes every 8th, 4th or 2nd row and leaves the others
  // for later passes), so data that stops decoding early never costs the
  // whole stated size. The first row is decoded before anything is
  // allocated for the image.
  const std::size_t row_bytes = std::size_t{ihdr.width} * 4;
  std::vector<std::uint8_t> first(row_bytes, 0);
  std::vector<std::uint8_t>& px = out.rgba.pixels;
  for (bool first_row = true;; first_row = false) {
    spng_row_info row{};
    int rc = spng_get_row_info(ctx.get(), &row);
    if (rc == SPNG_EOI) break;
    if (rc != 0) return util::unexpected(spng_failure(rc));
    if (row.row_num >= ihdr.height) return util::unexpected(malformed(kPng, "row outside the image"));
    std::uint8_t* target = first.data();
    if (!first_row) {
      const std::size_t needed = (std::size_t{row.row_num} + 1) * row_bytes;
      if (px.size() < needed) px.resize(needed, 0);
      target = px.data() + std::size_t{row.row_num} * row_bytes;
    }
    rc = spng_decode_row(ctx.get(), target, row_bytes);
    if (first_row && (rc == 0 || rc == SPNG_EOI)) {
      px.reserve(size);
      px.resize((std::size_t{row.row_num} + 1) * row_bytes, 0);
      std::copy(first.begin(), first.end(), px.begin() + static_cast<std::ptrdiff_t>(std::size_t{row.row_num} * row_bytes));
    }
    if (rc == SPNG_EOI) break;
    if (rc != 0) return util::unexpected(spng_failure(rc));
  }
  px.resize(size, 0);
  return out;
}

}  // namespace qv::image::detail
