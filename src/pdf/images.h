#pragma once
// Image XObjects: an image source drawn by DrawImage (a data URI or a file
// path) becomes one image resource "Im<n>" per document, written at first
// use and named on every later use. JPEG data passes through unchanged;
// everything else is decoded and written as Flate-compressed 8-bit RGB, with
// an 8-bit soft mask when any pixel is not opaque.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/resources.h"

namespace qv::pdf {

struct SoftMask {
  std::vector<std::uint8_t> data;
  std::string filter = "/FlateDecode";
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bits_per_component = 8;
  bool operator==(const SoftMask&) const = default;
};

struct EncodedImage {
  std::vector<std::uint8_t> data;
  std::string filter;  // "/DCTDecode" or "/FlateDecode"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bits_per_component = 8;
  std::string color_space;  // "/DeviceRGB", "/DeviceGray" or "/DeviceCMYK"
  // "[1 0 1 0 1 0 1 0]" for CMYK JPEG data stored inverted (Adobe marker).
  std::optional<std::string> decode;
  std::optional<SoftMask> soft_mask;
  bool operator==(const EncodedImage&) const = default;
};

// The image behind a source, or nothing when it is missing. A source that
// begins with "data:" is only ever a data URI (one without a comma, or with
// Base64 that does not decode, is missing); anything else is a file path,
// read only when it names a regular file of at most 256 MiB.
std::optional<EncodedImage> load_image_resource(std::string_view source);

// Nothing when the decoders reject the bytes. A media type decides the JPEG
// pass-through when given ("png" never, "jpeg" or "jpg" yes), else the
// format guess does; either way only bytes that decode as an 8-bit JPEG are
// passed through.
std::optional<EncodedImage> encode_image_xobject(std::span<const std::uint8_t> bytes,
                                                 std::optional<std::string_view> media_type = std::nullopt);

// Whether the image behind a source would be written with a soft mask: it
// decodes and some pixel is not fully opaque. A missing image is not.
bool image_is_translucent(std::string_view source);

// SipHash-1-3 (keys 0) of the data length (8 bytes little endian) and data,
// then the same for the soft mask when there is one.
std::uint64_t image_content_hash(const EncodedImage& image);

// The extra dictionary entries of the two stream objects.
std::string soft_mask_dictionary(const SoftMask& mask);
std::string image_dictionary(const EncodedImage& image, std::optional<std::uint64_t> soft_mask_object);

// The resource name of the image, or nothing when it is missing (the content
// stream then writes only the fill colour); a failed write is returned.
// Images with equal content share one object when reuse_xobjects is on:
// equal hashes are confirmed by comparing the data. A missing source is
// logged ("pdf.image.missing") on every draw but loaded once per document;
// the writer's image_names keeps it under a value that begins with a zero
// byte.
NameResult ensure_image(PdfWriter& writer, std::string_view resource_id);
// What ensure_image would answer for a page of that document without
// changing the writer: the name, or nothing for a source already missing in
// that document; none when the image would have to be loaded first, or when
// the draw of a missing source would write to the debug log.
std::optional<std::optional<std::string>> known_image_name(const PdfWriter& writer, std::string_view resource_id,
                                                           std::uint64_t document_index);

}  // namespace qv::pdf
