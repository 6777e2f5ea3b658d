#pragma once
// Decoding of PNG, JPEG and GIF files into 8-bit RGBA. Every decoder fails
// with a DecodeError instead of crashing, and refuses an image whose stated
// size exceeds the pixel limit before it allocates anything for the pixels.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "image/format.h"
#include "image/probe.h"
#include "image/rgba_image.h"
#include "util/result.h"

namespace qv::image {

// 2^28 pixels: 1 GiB of RGBA output.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 28;

struct DecodeLimits {
  std::uint64_t max_pixels = kDefaultMaxPixels;
};

// Pixels a file may ask for per byte of its data, and the count every file
// may have whatever its size (4096 x 4096).
inline constexpr std::uint64_t kMaxPixelsPerInputByte = 64;
inline constexpr std::uint64_t kPixelsAlwaysAllowed = std::uint64_t{1} << 24;

// The limits for decoding `input_bytes` of a document's image: the pixel
// cap in proportion to the data (kMaxPixelsPerInputByte, at least
// kPixelsAlwaysAllowed), within `base`. Well-compressed blank data cannot
// ask for a gigabyte of pixels from a megabyte of file; photographs and
// screenshots hold far fewer pixels per byte.
DecodeLimits decode_limits_for_input(std::size_t input_bytes, const DecodeLimits& base = {});

// The colour model of the samples stored in the file, before conversion.
enum class ColorType : std::uint8_t { Gray, GrayAlpha, Rgb, Rgba, Indexed, Cmyk };

struct DecodedImage {
  RgbaImage rgba;
  ImageFormat format = ImageFormat::Png;
  ColorType color_type = ColorType::Rgb;
  std::uint8_t bit_depth = 8;    // bits per stored sample (PNG 1..16, GIF palette bits)
  std::optional<JpegInfo> jpeg;  // JPEG files only
};

enum class DecodeErrorKind : std::uint8_t {
  UnknownFormat,  // no known signature
  Unsupported,    // a recognised format that has no decoder here, or a variant of one
  TooLarge,       // the stated size exceeds DecodeLimits::max_pixels
  Malformed,      // the decoder rejected the data
};

struct DecodeError {
  DecodeErrorKind kind = DecodeErrorKind::Malformed;
  std::string message;
  bool operator==(const DecodeError&) const = default;
};

// Guesses the format from the leading bytes and decodes.
util::Result<DecodedImage, DecodeError> decode_image(std::span<const std::uint8_t> bytes,
                                                     const DecodeLimits& limits = {});

// Decodes as the given format whatever the bytes look like (for callers that
// trust a media type); bytes of another format fail as Malformed.
//
// PNG: 16-bit samples are reduced to 8 bits, tRNS becomes alpha, gamma is not
// applied. JPEG: grey and YCbCr convert as usual; CMYK and YCCK convert with
// the naive formula (red = (1 - C)(1 - K)), reading Adobe-marked data as
// inverted; damage the library can recover from (for example data cut short
// inside the scan) decodes with the missing part grey. GIF: the first frame,
// placed on a transparent canvas of the logical screen size.
util::Result<DecodedImage, DecodeError> decode_image_as(std::span<const std::uint8_t> bytes,
                                                        ImageFormat format,
                                                        const DecodeLimits& limits = {});

// Receives an image row by row, for callers that reduce the pixels as they
// arrive instead of keeping the whole RGBA buffer.
struct RowReceiver {
  // The size, before the first row. It is called again if decoding starts
  // over from the first row; whatever arrived before is then void.
  std::function<void(std::uint32_t width, std::uint32_t height)> start;
  // Row y as width * 4 bytes of RGBA, valid during the call only.
  std::function<void(std::uint32_t y, std::span<const std::uint8_t> rgba)> row;
};

struct RowOptions {
  // PNG: check the image data against its zlib (Adler-32) checksum. False
  // lets a file whose every chunk, up to IEND, has a correct CRC-32 skip it
  // (the checksum's four bytes must still be there); any other file is
  // checked as usual.
  bool verify_zlib_checksum = true;
};

// The pixels, errors and limits of decode_image and decode_image_as, handed
// to `receiver`: on success every row 0 .. height - 1 has arrived, in order,
// since the last start. A PNG that is not interlaced streams without an
// image buffer; other files are decoded whole first. On failure the rows
// received mean nothing.
util::Status<DecodeError> decode_image_rows(std::span<const std::uint8_t> bytes, const RowReceiver& receiver,
                                            const DecodeLimits& limits = {}, const RowOptions& options = {});
util::Status<DecodeError> decode_image_rows_as(std::span<const std::uint8_t> bytes, ImageFormat format,
                                               const RowReceiver& receiver, const DecodeLimits& limits = {},
                                               const RowOptions& options = {});

}  // namespace qv::image
