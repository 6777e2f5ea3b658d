#pragma once
// Image format recognition from the leading bytes of a file. This is the one
// signature table of the system: every reader that guesses a format from
// content asks here.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::image {

enum class ImageFormat : std::uint8_t {
  Png,
  Jpeg,
  Gif,
  WebP,
  Tiff,
  Dds,
  Bmp,
  Ico,
  RadianceHdr,
  Avif,
  OpenExr,
  Qoi,
  Pnm,
  Farbfeld,
};

// The format whose signature the bytes begin with, or nullopt. Only the
// signature is looked at; a match says nothing about the rest of the file.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes);

// A short English name ("PNG", "JPEG", ...) for messages.
std::string_view format_name(ImageFormat format);

}  // namespace qv::image
