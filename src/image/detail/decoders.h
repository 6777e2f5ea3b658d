#pragma once
// The per-format decoders behind decode_image_as, and the size checks they
// share.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "image/decode.h"

namespace qv::image::detail {

// Refuses a zero size, and a pixel count above the limit, before the caller
// allocates. The returned message names the format.
std::optional<DecodeError> check_pixel_count(std::string_view format, std::uint64_t width,
                                             std::uint64_t height, const DecodeLimits& limits);

DecodeError malformed(std::string_view format, std::string_view what);

// Hands a whole decoded image to `receiver`, one start and every row.
void send_rows(const RgbaImage& image, const RowReceiver& receiver);

util::Result<DecodedImage, DecodeError> decode_png(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits);
util::Status<DecodeError> decode_png_rows(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                          const RowReceiver& receiver, const RowOptions& options);
// Inflates one zlib stream (RFC 1950 around RFC 1951) held whole in
// `stream`, handing over its output in rows of `row_bytes` (at most 1 MiB),
// each valid during the call; a false from `on_row` stops it with false.
// False for a broken stream, a preset dictionary, output that is not exactly
// `rows` rows, or anything but the four bytes of the Adler-32 after the
// data; the Adler-32 itself is not compared (callers check chunk CRCs).
bool inflate_rows(std::span<const std::uint8_t> stream, std::size_t row_bytes, std::uint64_t rows,
                  const std::function<bool(const std::uint8_t* row)>& on_row);

util::Result<DecodedImage, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                    const DecodeLimits& limits);
util::Result<DecodedImage, DecodeError> decode_gif(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits);

}  // namespace qv::image::detail
