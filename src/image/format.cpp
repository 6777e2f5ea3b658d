/*
 * Guesses an image format by comparing the start of a buffer with a table of fixed byte strings,
 * taking the first entry that fits. WebP and PNM are tested after the table, because one needs two
 * separate matches and the other a range of digits. A second function turns the result into text
 * for messages.
 */
#include "image/format.h"

#include <array>

namespace qv::image {
namespace {

// Bytes compared from `offset`; bytes before the offset are not looked at.
struct Signature {
  ImageFormat format;
  std::size_t offset;
  std::string_view bytes;
};

using namespace std::string_view_literals;

// The sv suffix keeps embedded zero bytes: built from a plain C string, the ICO entry would have
// length 0 and match every input. Order decides when two entries fit, so "BM" followed by
// "ftypavif" at offset 4 is reported as BMP.
constexpr std::array kSignatures = {
    Signature{ImageFormat::Png, 0, "\x89PNG\r\n\x1a\n"sv},
    Signature{ImageFormat::Jpeg, 0, "\xff\xd8\xff"sv},
    Signature{ImageFormat::Gif, 0, "GIF89a"sv},
    Signature{ImageFormat::Gif, 0, "GIF87a"sv},
    Signature{ImageFormat::Tiff, 0, "MM\x00\x2a"sv},
    Signature{ImageFormat::Tiff, 0, "II\x2a\x00"sv},
    Signature{ImageFormat::Dds, 0, "DDS "sv},
    Signature{ImageFormat::Bmp, 0, "BM"sv},
    Signature{ImageFormat::Ico, 0, "\x00\x00\x01\x00"sv},
    Signature{ImageFormat::RadianceHdr, 0, "#?RADIANCE"sv},
    Signature{ImageFormat::Avif, 4, "ftypavif"sv},
    Signature{ImageFormat::OpenExr, 0, "\x76\x2f\x31\x01"sv},
    Signature{ImageFormat::Qoi, 0, "qoif"sv},
    Signature{ImageFormat::Farbfeld, 0, "farbfeld"sv},
};

bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view sig) {
  // The offset is tested first so that the unsigned subtraction cannot wrap. With 11 bytes and the
  // AVIF entry, 11 - 4 = 7 is less than 8, so there is no match.
  if (bytes.size() < offset || bytes.size() - offset < sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i)
    if (bytes[offset + i] != static_cast<std::uint8_t>(sig[i])) return false;
  return true;
}

}  // namespace

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes) {
  for (const auto& s : kSignatures)
    if (has_at(bytes, s.offset, s.bytes)) return s.format;
  // WebP is "RIFF", a four-byte size, then "WEBP".
  if (has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP")) return ImageFormat::WebP;
  // PNM: "P1" to "P7".
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')
    return ImageFormat::Pnm;
  return std::nullopt;
}

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Dds: return "DDS";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::RadianceHdr: return "Radiance HDR";
    case ImageFormat::Avif: return "AVIF";
    case ImageFormat::OpenExr: return "OpenEXR";
    case ImageFormat::Qoi: return "QOI";
    case ImageFormat::Pnm: return "PNM";
    case ImageFormat::Farbfeld: return "farbfeld";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

}  // namespace qv::image
