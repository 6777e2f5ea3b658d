#include <turbojpeg.h>

#include <memory>
#include <optional>

#include "image/detail/decoders.h"

namespace qv::image::detail {
namespace {

constexpr std::string_view kJpeg = "JPEG";

struct HandleFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::uint8_t mul255(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// CMYK samples to RGB in place. Adobe-marked files store 255 - ink.
void cmyk_to_rgba(std::vector<std::uint8_t>& px, bool inverted) {
  for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
    unsigned c = px[i], m = px[i + 1], y = px[i + 2], k = px[i + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    px[i] = mul255(c, k);
    px[i + 1] = mul255(m, k);
    px[i + 2] = mul255(y, k);
    px[i + 3] = 255;
  }
}

// Where the entropy-coded data of the first scan starts: after the SOS
// segment, found by walking the marker segments from SOI. Nothing when a
// segment runs past the end first.
std::optional<std::size_t> first_scan_data(std::span<const std::uint8_t> b) {
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (b[pos] != 0xff) {
      ++pos;  // stray byte, skipped as the header walk does
      continue;
    }
    const std::uint8_t marker = b[pos + 1];
    if (marker == 0xff || marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      pos += marker == 0xff ? 1 : 2;  // fill byte, or a marker without a segment
      continue;
    }
    const std::size_t length = (std::size_t{b[pos + 2]} << 8) | b[pos + 3];
    if (length < 2 || length > b.size() - pos - 2) return std::nullopt;
    pos += 2 + length;
    if (marker == 0xda) return pos;
  }
  return std::nullopt;
}

// Every 8 x 8 block of the full-resolution channel costs the entropy coder
// at least one bit (its DC difference), so scan data shorter than this
// cannot fill the frame: the rest would be made up by the library, taking
// time and memory for the whole stated size. Up to this many blocks (a
// 512 x 512 image) damage is recovered from regardless.
constexpr std::uint64_t kBlocksAlwaysDecoded = 4096;

bool scan_data_can_fill(std::span<const std::uint8_t> bytes, const JpegInfo& info) {
  const std::uint64_t blocks = ((std::uint64_t{info.width} + 7) / 8) * ((std::uint64_t{info.height} + 7) / 8);
  if (blocks <= kBlocksAlwaysDecoded) return true;
  const auto scan = first_scan_data(bytes);
  if (!scan) return false;
  return (std::uint64_t{bytes.size()} - *scan) * 8 >= blocks;
}

}  // namespace

util::Result<DecodedImage, DecodeError> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                    const DecodeLimits& limits) {
  auto info = probe_jpeg(bytes);
  if (!info)
    return util::unexpected(malformed(kJpeg, "no valid frame header before the first scan"));
  if (auto err = check_pixel_count(kJpeg, info->width, info->height, limits))
    return util::unexpected(*err);
  if (info->color_space == JpegColorSpace::Unknown)
    return util::unexpected(
        DecodeError{DecodeErrorKind::Unsupported, "JPEG: unsupported number of components"});
  if (!scan_data_can_fill(bytes, *info))
    return util::unexpected(malformed(kJpeg, "image data too short for the stated size"));

  std::unique_ptr<void, HandleFree> handle(tjInitDecompress());
  if (!handle) return util::unexpected(malformed(kJpeg, "cannot create a decoder"));
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                          &width, &height, &subsamp, &colorspace) != 0)
    return util::unexpected(malformed(kJpeg, tjGetErrorStr2(handle.get())));
  // Our marker walk sized the check above; the library must agree with it
  // before we size its output buffer.
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) != info->width ||
      static_cast<std::uint32_t>(height) != info->height)
    return util::unexpected(malformed(kJpeg, "inconsistent frame header"));

  bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  DecodedImage out;
  out.format = ImageFormat::Jpeg;
  out.bit_depth = info->bits_per_sample;
  out.color_type = colorspace == TJCS_GRAY ? ColorType::Gray
                   : cmyk                  ? ColorType::Cmyk
                                           : ColorType::Rgb;
  out.rgba.width = info->width;
  out.rgba.height = info->height;
  out.rgba.pixels.assign(std::size_t{info->width} * info->height * 4, 0);
  // LIMITSCANS refuses progressive files with an absurd number of scans,
  // which otherwise cost quadratic time.
  int rc = tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                         out.rgba.pixels.data(), width, width * 4, height,
                         cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_LIMITSCANS);
  // A warning means the library recovered from damaged data and produced an
  // image; only a fatal error loses it.
  if (rc != 0 && tjGetErrorCode(handle.get()) != TJERR_WARNING)
    return util::unexpected(malformed(kJpeg, tjGetErrorStr2(handle.get())));
  if (cmyk) cmyk_to_rgba(out.rgba.pixels, info->adobe_inverted);
  out.jpeg = *info;
  return out;
}

}  // namespace qv::image::detail
