/*
 * Turns encoded image bytes into RGBA, either as one whole image or row by row through a receiver.
 * The entry points without a format sniff it first and then call their `_as` counterpart, which
 * picks the decoder. Row output has two paths: PNG goes to its own row decoder, while other
 * formats are decoded whole and replayed by `send_rows`. The `detail` helpers build the shared
 * error messages and enforce the pixel limit.
 */
#include "image/decode.h"

#include <algorithm>
#include <charconv>

#include "image/detail/decoders.h"

namespace qv::image {
namespace detail {

// Whatever a caller sets as the limit, never size a buffer beyond this
// (16 GiB of RGBA): it keeps every later byte count inside 64 bits.
constexpr std::uint64_t kHardMaxPixels = std::uint64_t{1} << 32;

namespace {

void append_number(std::string& out, std::uint64_t v) {
  char buf[24];
  // 24 chars hold the longest 64-bit value (20 digits), so the conversion cannot fail. `to_chars`
  // writes no terminator, hence the append up to `r.ptr`.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// Requires `image.pixels` to hold at least width * height * 4 bytes, since `subspan` does not
// promise a bounds check.
void send_rows(const RgbaImage& image, const RowReceiver& receiver) {
  receiver.start(image.width, image.height);
  // Widened before multiplying: in 32 bits, a width of 2^30 times 4 would wrap to 0.
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y)
    receiver.row(y, std::span<const std::uint8_t>(image.pixels).subspan(y * row_bytes, row_bytes));
}

DecodeError malformed(std::string_view format, std::string_view what) {
  std::string message(format);
  message += ": ";
  message += what;
  return DecodeError{DecodeErrorKind::Malformed, std::move(message)};
}

std::optional<DecodeError> check_pixel_count(std::string_view format, std::uint64_t width,
                                             std::uint64_t height, const DecodeLimits& limits) {
  // An empty image counts as Malformed, not TooLarge, and is rejected whatever the limit.
  if (width == 0 || height == 0) return malformed(format, "image has a zero width or height");
  std::uint64_t limit = std::min(limits.max_pixels, kHardMaxPixels);
  // width and height each fit in 32 bits, so the product cannot wrap.
  if (width > 0xffffffffu || height > 0xffffffffu || width * height > limit) {
    std::string message(format);
    message += ": image of ";
    append_number(message, width);
    message += " x ";
    append_number(message, height);
    message += " pixels exceeds the limit of ";
    append_number(message, limit);
    message += " pixels";
    return DecodeError{DecodeErrorKind::TooLarge, std::move(message)};
  }
  return std::nullopt;
}

}  // namespace detail

DecodeLimits decode_limits_for_input(std::size_t input_bytes, const DecodeLimits& base) {
  const std::uint64_t bytes = input_bytes;
  // Dividing first keeps the product from overflowing: above 2^26 input bytes (2^32 / 64) the hard
  // maximum is used directly.
  const std::uint64_t proportional =
      bytes > detail::kHardMaxPixels / kMaxPixelsPerInputByte ? detail::kHardMaxPixels : bytes * kMaxPixelsPerInputByte;
  DecodeLimits out = base;
  // The floor is applied before `base`, so a smaller `base.max_pixels` still wins. With the
  // default base, 100,000 bytes give 6,400,000, raised to 16,777,216; 1,000,000 bytes give
  // 64,000,000; 10,000,000 bytes give 640,000,000, cut to 268,435,456.
  out.max_pixels = std::min(base.max_pixels, std::max(proportional, kPixelsAlwaysAllowed));
  return out;
}

namespace {

DecodeError unknown_format() { return DecodeError{DecodeErrorKind::UnknownFormat, "unrecognised image format"}; }

}  // namespace

util::Result<DecodedImage, DecodeError> decode_image(std::span<const std::uint8_t> bytes,
                                                     const DecodeLimits& limits) {
  auto format = sniff_format(bytes);
  if (!format) return util::unexpected(unknown_format());
  return decode_image_as(bytes, *format, limits);
}

util::Result<DecodedImage, DecodeError> decode_image_as(std::span<const std::uint8_t> bytes,
                                                        ImageFormat format,
                                                        const DecodeLimits& limits) {
  switch (format) {
    case ImageFormat::Png: return detail::decode_png(bytes, limits);
    case ImageFormat::Jpeg: return detail::decode_jpeg(bytes, limits);
    case ImageFormat::Gif: return detail::decode_gif(bytes, limits);
    // Reached by a format that has a name but no decoder here; it becomes an Unsupported error
    // below.
    default: break;
  }
  std::string message(format_name(format));
  message += ": no decoder for this format";
  return util::unexpected(DecodeError{DecodeErrorKind::Unsupported, std::move(message)});
}

util::Status<DecodeError> decode_image_rows(std::span<const std::uint8_t> bytes, const RowReceiver& receiver,
                                            const DecodeLimits& limits, const RowOptions& options) {
  auto format = sniff_format(bytes);
  if (!format) return util::unexpected(unknown_format());
  return decode_image_rows_as(bytes, *format, receiver, limits, options);
}

util::Status<DecodeError> decode_image_rows_as(std::span<const std::uint8_t> bytes, ImageFormat format,
                                               const RowReceiver& receiver, const DecodeLimits& limits,
                                               const RowOptions& options) {
  // Only this path uses `options`; the other formats ignore them.
  if (format == ImageFormat::Png) return detail::decode_png_rows(bytes, limits, receiver, options);
  auto decoded = decode_image_as(bytes, format, limits);
  // Returns before the receiver is touched, so a failed decode on this path never calls `start`.
  if (!decoded) return util::unexpected(std::move(decoded.error()));
  detail::send_rows(decoded->rgba, receiver);
  return util::Ok{};
}

}  // namespace qv::image
