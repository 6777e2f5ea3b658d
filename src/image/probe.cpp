#include "image/probe.h"

#include <limits>

#include "image/detail/bytes.h"
#include "image/format.h"

namespace qv::image {
namespace {

using detail::be16_at;
using detail::be32_at;
using detail::Bytes;
using detail::le16_at;
using detail::le24_at;
using detail::le32_at;
using detail::text_at;
using detail::u8_at;

constexpr std::uint32_t kPngMaxDimension = 0x7fffffffu;

std::optional<ImageSize> nonzero(std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0) return std::nullopt;
  return ImageSize{w, h};
}

std::optional<ImageSize> probe_png(Bytes b) {
  // Signature, then IHDR must be the first chunk and is 13 bytes long.
  auto len = be32_at(b, 8);
  auto w = be32_at(b, 16);
  auto h = be32_at(b, 20);
  if (!len || *len != 13 || !text_at(b, 12, "IHDR") || !w || !h) return std::nullopt;
  if (*w > kPngMaxDimension || *h > kPngMaxDimension) return std::nullopt;
  return nonzero(*w, *h);
}

std::optional<ImageSize> probe_gif(Bytes b) {
  auto w = le16_at(b, 6);
  auto h = le16_at(b, 8);
  if (!w || !h) return std::nullopt;
  return nonzero(*w, *h);
}

std::optional<ImageSize> probe_webp(Bytes b) {
  // The first chunk follows the 12-byte RIFF header.
  if (text_at(b, 12, "VP8 ")) {
    // Lossy: 3-byte frame tag (bit 0 clear on key frames), start code, then
    // 14-bit width and height with 2 scale bits each.
    auto tag = u8_at(b, 20);
    if (!tag || (*tag & 1) != 0 || !text_at(b, 23, "\x9d\x01\x2a")) return std::nullopt;
    auto w = le16_at(b, 26);
    auto h = le16_at(b, 28);
    if (!w || !h) return std::nullopt;
    return nonzero(*w & 0x3fffu, *h & 0x3fffu);
  }
  if (text_at(b, 12, "VP8L")) {
    // Lossless: signature byte 0x2f, then width-1 and height-1 in 14 bits each.
    auto sig = u8_at(b, 20);
    auto bits = le32_at(b, 21);
    if (!sig || *sig != 0x2f || !bits) return std::nullopt;
    return nonzero((*bits & 0x3fffu) + 1, ((*bits >> 14) & 0x3fffu) + 1);
  }
  if (text_at(b, 12, "VP8X")) {
    // Extended: flags and reserved bytes, then canvas width-1 and height-1 in
    // 24 bits each.
    auto w = le24_at(b, 24);
    auto h = le24_at(b, 27);
    if (!w || !h) return std::nullopt;
    return nonzero(*w + 1, *h + 1);
  }
  return std::nullopt;
}

std::optional<ImageSize> probe_bmp(Bytes b) {
  auto header = le32_at(b, 14);
  if (!header) return std::nullopt;
  if (*header == 12) {
    // OS/2 1.x core header: unsigned 16-bit sizes.
    auto w = le16_at(b, 18);
    auto h = le16_at(b, 20);
    if (!w || !h) return std::nullopt;
    return nonzero(*w, *h);
  }
  if (*header < 16) return std::nullopt;
  auto w = le32_at(b, 18);
  auto h = le32_at(b, 22);
  if (!w || !h) return std::nullopt;
  // Signed sizes; a negative height marks rows stored top-down.
  auto sw = static_cast<std::int32_t>(*w);
  auto sh = static_cast<std::int32_t>(*h);
  if (sw <= 0 || sh == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  std::uint32_t height = sh < 0 ? static_cast<std::uint32_t>(-sh) : static_cast<std::uint32_t>(sh);
  return nonzero(static_cast<std::uint32_t>(sw), height);
}

bool is_sof(std::uint8_t m) {
  // C4 (DHT), C8 (JPG) and CC (DAC) share the range but are not frames.
  return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
}

}  // namespace

std::optional<JpegInfo> probe_jpeg(std::span<const std::uint8_t> b) {
  if (!text_at(b, 0, "\xff\xd8")) return std::nullopt;
  JpegInfo info;
  bool have_frame = false;
  bool jfif = false;
  std::uint8_t ids[3] = {0, 0, 0};
  std::size_t pos = 2;
  for (;;) {
    // Like common decoders, skip stray bytes and stuffed 0xFF00 pairs before
    // a marker, and any run of 0xFF fill bytes.
    std::uint8_t marker = 0;
    for (;;) {
      while (pos < b.size() && b[pos] != 0xff) ++pos;
      while (pos < b.size() && b[pos] == 0xff) ++pos;
      if (pos >= b.size()) return std::nullopt;
      marker = b[pos++];
      if (marker != 0) break;
    }
    if (marker == 0xd8 || marker == 0xd9) return std::nullopt;           // second SOI, or EOI
    if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;  // no length
    auto len = be16_at(b, pos);
    if (!len || *len < 2 || !detail::has_range(b, pos, *len)) return std::nullopt;
    Bytes seg = b.subspan(pos + 2, *len - 2u);
    pos += *len;
    if (marker == 0xda) break;  // first scan: the header part is over
    if (is_sof(marker)) {
      if (have_frame || seg.size() < 6) return std::nullopt;
      std::uint8_t n = seg[5];
      if (n == 0 || seg.size() < 6u + 3u * n) return std::nullopt;
      info.bits_per_sample = seg[0];
      info.height = *be16_at(seg, 1);
      info.width = *be16_at(seg, 3);
      info.components = n;
      info.progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
      for (std::size_t i = 0; i < 3 && i < n; ++i) ids[i] = seg[6 + 3 * i];
      have_frame = true;
    } else if (marker == 0xe0) {
      if (seg.size() >= 14 && text_at(seg, 0, std::string_view("JFIF\0", 5))) jfif = true;
    } else if (marker == 0xee) {
      if (seg.size() >= 12 && text_at(seg, 0, "Adobe")) info.adobe_transform = seg[11];
    }
  }
  // A zero height would be given later by a DNL marker, which we do not read.
  if (!have_frame || info.width == 0 || info.height == 0) return std::nullopt;

  const auto& adobe = info.adobe_transform;
  switch (info.components) {
    case 1: info.color_space = JpegColorSpace::Gray; break;
    case 3:
      if (jfif)
        info.color_space = JpegColorSpace::YCbCr;
      else if (adobe)
        info.color_space = *adobe == 0 ? JpegColorSpace::Rgb : JpegColorSpace::YCbCr;
      else if (ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B')
        info.color_space = JpegColorSpace::Rgb;
      else
        info.color_space = JpegColorSpace::YCbCr;
      break;
    case 4:
      if (adobe)
        info.color_space = *adobe == 0 ? JpegColorSpace::Cmyk : JpegColorSpace::Ycck;
      else
        info.color_space = JpegColorSpace::Cmyk;
      info.adobe_inverted = adobe.has_value();
      break;
    default: info.color_space = JpegColorSpace::Unknown; break;
  }
  return info;
}

std::optional<ImageSize> probe_size(std::span<const std::uint8_t> bytes) {
  auto format = sniff_format(bytes);
  if (!format) return std::nullopt;
  switch (*format) {
    case ImageFormat::Png: return probe_png(bytes);
    case ImageFormat::Jpeg: {
      auto info = probe_jpeg(bytes);
      if (!info) return std::nullopt;
      return ImageSize{info->width, info->height};
    }
    case ImageFormat::Gif: return probe_gif(bytes);
    case ImageFormat::WebP: return probe_webp(bytes);
    case ImageFormat::Bmp: return probe_bmp(bytes);
    default: return std::nullopt;
  }
}

}  // namespace qv::image
