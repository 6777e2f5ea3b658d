#pragma once
// Image sizes and JPEG frame facts read from file headers alone, without
// decoding any pixel data.

#include <cstdint>
#include <optional>
#include <span>

namespace qv::image {

struct ImageSize {
  std::uint32_t width = 0;   // pixels
  std::uint32_t height = 0;  // pixels
  bool operator==(const ImageSize&) const = default;
};

// The pixel size stated by the header of a PNG, JPEG, GIF, WebP or BMP file.
// nullopt for other formats, for a header that is cut short or inconsistent,
// and for a zero width or height. A GIF gives its logical screen size; a WebP
// with an extended header gives its canvas size.
std::optional<ImageSize> probe_size(std::span<const std::uint8_t> bytes);

// Colour space of the samples stored in a JPEG, decided from the component
// count and the JFIF and Adobe markers.
enum class JpegColorSpace : std::uint8_t { Gray, YCbCr, Rgb, Cmyk, Ycck, Unknown };

struct JpegInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t components = 0;       // 1, 3 or 4 in practice
  std::uint8_t bits_per_sample = 0;  // the frame's sample precision
  bool progressive = false;
  JpegColorSpace color_space = JpegColorSpace::Unknown;
  // The transform byte of an Adobe APP14 marker, when the file has one.
  std::optional<std::uint8_t> adobe_transform;
  // Four-component data written with an Adobe marker stores inverted values
  // (0 is full ink); a PDF reader needs /Decode [1 0 1 0 1 0 1 0] for it.
  bool adobe_inverted = false;
  bool operator==(const JpegInfo&) const = default;
};

// Walks the markers from SOI up to the first scan. nullopt when the bytes are
// not a JPEG, when a marker segment runs past the end, or when no frame header
// (SOFn) with a non-zero size comes before the first scan.
std::optional<JpegInfo> probe_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace qv::image
