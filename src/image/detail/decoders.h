#pragma once
// The per-format decoders behind decode_image_as, and the size checks they
// share.

#include <cstdint>
#include <optional>
#include <string_view>

#include "image/decode.h"

namespace qv::image::detail {

// Refuses a zero size, and a pixel count above the limit, before the caller
// allocates. The returned message names the format.
std::optional<DecodeError> check_pixel_count(std::string_view format, std::uint64_t width,
                                             std::uint64_t height, const DecodeLimits& limits);

DecodeError malformed(std::string_view format, std::string_view what);

util::Result<DecodedImage, DecodeError> decode_png(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits);
util::Result<DecodedImage, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                    const DecodeLimits& limits);
util::Result<DecodedImage, DecodeError> decode_gif(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits);

}  // namespace qv::image::detail
