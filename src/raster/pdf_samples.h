#pragma once
// Raw image samples of existing PDF files to PNG files: colours through the
// image's colour space, a soft mask as alpha, and stencil masks painted in
// a colour.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "canvas/geometry.h"
#include "pdfread/reader.h"

namespace qv::raster {

// Images whose W x H x 4 passes this are not converted.
inline constexpr std::uint64_t kMaxPdfImageBytes = std::uint64_t{1} << 28;

// The error for an image whose stated Width x Height passes
// kMaxPdfImageBytes once converted, naming its size and the limit; nothing
// for other images. Checked before the samples are decoded.
std::optional<std::string> oversized_image_error(pdfread::PdfDocument& doc, const pdfread::PdfObject& dict);

// The k-bit value (k 1..8) at `bit`, most significant bit first; advances.
std::optional<std::uint32_t> read_packed_sample(std::span<const std::uint8_t> data, std::uint64_t& bit, unsigned k);
std::vector<std::uint8_t> resample_alpha_nearest(std::span<const std::uint8_t> plane, std::uint32_t sw,
                                                 std::uint32_t sh, std::uint32_t dw, std::uint32_t dh);
std::optional<std::vector<std::uint8_t>> decode_soft_mask(pdfread::PdfDocument& doc, const pdfread::PdfObject& smask,
                                                          std::uint32_t width, std::uint32_t height);
// A PNG file of the samples, or none (unsupported parameters or space,
// too few bytes, a palette index past the palette).
std::optional<std::vector<std::uint8_t>> decode_image_samples(pdfread::PdfDocument& doc,
                                                              const pdfread::PdfObject& dict,
                                                              std::span<const std::uint8_t> data);
// An ImageMask stencil: the painted samples (0, or 1 under /Decode [1 0])
// in `color`, the others transparent.
std::optional<std::vector<std::uint8_t>> decode_stencil_mask(pdfread::PdfDocument& doc,
                                                             const pdfread::PdfObject& dict,
                                                             std::span<const std::uint8_t> data, canvas::Color color);

}  // namespace qv::raster
