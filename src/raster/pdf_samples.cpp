/*
 * Converts the raw samples of PDF images to PNG files by way of an RGBA buffer. The image's
 * dictionary is first checked against the data size and a pixel limit; the loops then read packed
 * samples row by row, turn them into colours and set alpha from a soft mask or a stencil's bits.
 * Parameters that fail a check give an empty result instead of an error message, except for the
 * separate test that words the oversize error. A bit position passed by reference carries the
 * reading place from sample to sample.
 */
#include "raster/pdf_samples.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "image/encode.h"
#include "pdfread/color_space.h"
#include "pdfread/fonts.h"

namespace qv::raster {

using pdfread::DeviceColorKind;
using pdfread::PdfColorSpace;
using pdfread::PdfDocument;
using pdfread::PdfObject;
using pdfread::PdfObjectKind;

namespace {

// Stands for a product too large for 64 bits. It exceeds every limit it is compared with, so an
// overflow reads as too big instead of wrapping to a small number.
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// Two sides of 4294967295 still multiply within 64 bits, but that product times 4 saturates. The
// test for zero guards the division.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

// n is the number of samples per pixel and stays 1 for spaces that aren't device spaces. Each row
// starts on a byte boundary, so row_bytes includes the padding bits.
struct ImageParams {
  std::uint32_t width = 0, height = 0;
  unsigned bpc = 8;
  PdfColorSpace space = PdfColorSpace::device(DeviceColorKind::Gray);
  unsigned n = 1;
  std::uint64_t row_bytes = 0;
};

// Accepts only integer objects from 0 to 4294967295, so the cast can't lose bits. Zero passes.
std::optional<std::uint32_t> dimension(PdfDocument& doc, const PdfObject& dict, std::string_view key) {
  auto v = doc.get(dict, key);
  if (!v || !v->is(PdfObjectKind::Integer) || v->integer() < 0 || v->integer() > 4294967295LL) return std::nullopt;
  return static_cast<std::uint32_t>(v->integer());
}

// The loops that follow rely on these checks: data_size must be the length of the very bytes they
// will read.
std::optional<ImageParams> image_params(PdfDocument& doc, const PdfObject& dict, std::uint64_t data_size,
                                        bool stencil) {
  ImageParams p;
  auto w = dimension(doc, dict, "Width");
  auto h = dimension(doc, dict, "Height");
  if (!w || !h) return std::nullopt;
  p.width = *w;
  p.height = *h;
  // A stencil has 1 bit per sample whatever its dictionary says. Its ColorSpace is ignored too,
  // leaving one gray component.
  if (stencil) {
    p.bpc = 1;
  } else if (auto b = doc.get(dict, "BitsPerComponent"); b && b->is_number()) {
    // A fractional number is rounded, NaN becomes 0 and is refused, and so is 16, since samples
    // here are at most 8 bits. A missing or non-numeric entry keeps the default of 8.
    const float f = b->number();
    const double r = std::isnan(f) ? 0.0 : std::clamp(std::round(static_cast<double>(f)), 0.0, 255.0);
    if (r < 1 || r > 8) return std::nullopt;
    p.bpc = static_cast<unsigned>(r);
  }
  if (!stencil) {
    if (auto cs = doc.get(dict, "ColorSpace")) {
      auto parsed = pdfread::parse_pdf_color_space(doc, *cs);
      if (!parsed) return std::nullopt;
      p.space = std::move(*parsed);
    }
  }
  if (const auto* d = p.space.as_device()) p.n = pdfread::component_count(d->kind);
  // Rounds up to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, and (30 + 7) / 8 = 4
  // bytes.
  p.row_bytes = (mul(mul(p.width, p.n), p.bpc) + 7) / 8;
  if (mul(p.width, p.n) == kSaturated) return std::nullopt;
  if (mul(p.height, p.row_bytes) > data_size) return std::nullopt;
  // Measures the RGBA output, not the input: 8192 x 8192 x 4 is exactly 2^28 and still passes.
  // Without it a small 1-bit image could ask for a huge buffer.
  if (mul(mul(p.width, p.height), 4) > kMaxPdfImageBytes) return std::nullopt;
  return p;
}

// Stretches a sample to the full byte range: the 2-bit value 2 becomes 2 * 255 / 3 = 170, and the
// largest value becomes 255. bpc must be at least 1, or the divisor is zero.
std::uint8_t scaled(std::uint32_t v, unsigned bpc) {
  return static_cast<std::uint8_t>(v * 255u / ((1u << bpc) - 1u));
}

// One pixel's colour, reading its samples.
std::optional<pdfread::Rgb8> pixel_colour(const ImageParams& p, std::span<const std::uint8_t> data,
                                          std::uint64_t& bit) {
  // Device components lie next to each other, so n samples are read for each pixel; the other
  // spaces read one. `bit` is left at the next pixel.
  if (const auto* d = std::get_if<PdfColorSpace::Device>(&p.space.v)) {
    std::uint8_t s[4] = {0, 0, 0, 0};
    for (unsigned j = 0; j < p.n; ++j) {
      auto v = read_packed_sample(data, bit, p.bpc);
      if (!v) return std::nullopt;
      s[j] = scaled(*v, p.bpc);
    }
    return pdfread::device_color_to_rgb8(d->kind, std::span<const std::uint8_t>(s, p.n));
  }
  auto v = read_packed_sample(data, bit, p.bpc);
  if (!v) return std::nullopt;
  if (const auto* ix = std::get_if<PdfColorSpace::Indexed>(&p.space.v)) {
    const std::uint64_t m = pdfread::component_count(ix->base);
    // The sample is used unscaled as an index. With a three-component base, index 5 reads palette
    // bytes 15 to 17, so the palette must hold at least 18.
    const std::uint64_t at = *v * m;
    if (at + m > ix->palette.size()) return std::nullopt;
    return pdfread::device_color_to_rgb8(ix->base, std::span<const std::uint8_t>(ix->palette.data() + at, m));
  }
  // Whatever is neither Device nor Indexed is taken as Separation; std::get throws for another
  // alternative. The table is looked up by the scaled sample, so a 1-bit 1 picks entry 255.
  const auto& sep = std::get<PdfColorSpace::Separation>(p.space.v);
  return sep.table[scaled(*v, p.bpc)];
}

std::optional<std::vector<std::uint8_t>> encode(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px) {
  image::RgbaImage img;
  img.width = w;
  img.height = h;
  img.pixels = std::move(px);
  auto png = image::encode_png(img);
  if (!png) return std::nullopt;
  return std::move(*png);
}

}  // namespace

// Uses the same product and limit as image_params. A missing or invalid dimension yields no
// message here.
std::optional<std::string> oversized_image_error(PdfDocument& doc, const PdfObject& dict) {
  auto w = dimension(doc, dict, "Width");
  auto h = dimension(doc, dict, "Height");
  if (!w || !h || mul(mul(*w, *h), 4) <= kMaxPdfImageBytes) return std::nullopt;
  return "pdf raster error: image xobject of " + std::to_string(*w) + " x " + std::to_string(*h) +
         " pixels exceeds the limit of " + std::to_string(kMaxPdfImageBytes / 4) + " pixels";
}

// On failure `bit` stays where it was; on success it moves by k.
std::optional<std::uint32_t> read_packed_sample(std::span<const std::uint8_t> data, std::uint64_t& bit, unsigned k) {
  if (k == 0 || k > 8) return std::nullopt;
  // The left side is the number of bytes the read needs: 4 bits from position 6 need (6 + 4 + 7) /
  // 8 = 2.
  if ((bit + k + 7) / 8 > data.size()) return std::nullopt;
  std::uint32_t v = 0;
  // A whole byte on a byte boundary is taken directly, with the same result as the loop below.
  if (k == 8 && (bit & 7) == 0) {
    v = data[bit >> 3];
    bit += 8;
    return v;
  }
  // In the byte 10110100, 3 bits from position 2 are 1, 1, 0, which gives 6.
  for (unsigned i = 0; i < k; ++i, ++bit) v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

std::vector<std::uint8_t> resample_alpha_nearest(std::span<const std::uint8_t> plane, std::uint32_t sw,
                                                 std::uint32_t sh, std::uint32_t dw, std::uint32_t dh) {
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return {};
  std::vector<std::uint8_t> out(std::size_t{dw} * dh, 255);
  for (std::uint64_t i = 0; i < dh; ++i) {
    // Scaling 2 rows up to 4 reads source rows 0, 0, 1, 1. The counters are 64-bit so that the
    // products don't overflow. Positions past the end of a short plane keep 255, which is opaque.
    const std::uint64_t r = std::min<std::uint64_t>(sh - 1, i * sh / dh);
    for (std::uint64_t j = 0; j < dw; ++j) {
      const std::uint64_t c = std::min<std::uint64_t>(sw - 1, j * sw / dw);
      const std::uint64_t at = r * sw + c;
      if (at < plane.size()) out[i * dw + j] = plane[at];
    }
  }
  return out;
}

// Yields one alpha byte per pixel of the image being masked, not of the mask. An empty result
// tells the caller that the mask is unusable.
std::optional<std::vector<std::uint8_t>> decode_soft_mask(PdfDocument& doc, const PdfObject& smask,
                                                          std::uint32_t width, std::uint32_t height) {
  auto m = pdfread::resolve_pdf_object(doc, smask);
  if (!m || !m->is(PdfObjectKind::Stream)) return std::nullopt;
  auto data = doc.decoded_stream(*m);
  if (!data) return std::nullopt;
  auto p = image_params(doc, *m, data->size(), false);
  if (!p) return std::nullopt;
  if (mul(p->width, p->height) > kMaxPdfImageBytes) return std::nullopt;
  std::vector<std::uint8_t> plane(std::size_t{p->width} * p->height, 255);
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < p->height; ++y) {
    // Set anew for each row, which skips the padding bits at the end of the row before.
    std::uint64_t bit = y * p->row_bytes * 8;
    for (std::uint32_t x = 0; x < p->width; ++x, ++i) {
      std::uint8_t a = 255;
      const auto* d = p->space.as_device();
      if (d && d->kind == DeviceColorKind::Gray) {
        auto v = read_packed_sample(*data, bit, p->bpc);
        if (!v) return std::nullopt;
        a = scaled(*v, p->bpc);
      } else if (d && d->kind == DeviceColorKind::Rgb) {
        // A coloured mask is reduced to the plain average of its channels: (255, 0, 0) gives 255 /
        // 3 = 85.
        unsigned sum = 0;
        for (int j = 0; j < 3; ++j) {
          auto v = read_packed_sample(*data, bit, p->bpc);
          if (!v) return std::nullopt;
          sum += scaled(*v, p->bpc);
        }
        a = static_cast<std::uint8_t>(sum / 3);
      } else {
        auto rgb = pixel_colour(*p, *data, bit);
        if (!rgb) return std::nullopt;
        a = static_cast<std::uint8_t>((unsigned{(*rgb)[0]} + (*rgb)[1] + (*rgb)[2]) / 3);
      }
      plane[i] = a;
    }
  }
  // The mask may have its own size, so it is stretched or shrunk to cover the whole image.
  if (p->width != width || p->height != height) {
    if (mul(width, height) > kMaxPdfImageBytes) return std::nullopt;
    return resample_alpha_nearest(plane, p->width, p->height, width, height);
  }
  return plane;
}

std::optional<std::vector<std::uint8_t>> decode_image_samples(PdfDocument& doc, const PdfObject& dict,
                                                              std::span<const std::uint8_t> data) {
  auto p = image_params(doc, dict, data.size(), false);
  if (!p) return std::nullopt;
  std::vector<std::uint8_t> px(std::size_t{p->width} * p->height * 4);
  std::size_t o = 0;
  for (std::uint32_t y = 0; y < p->height; ++y) {
    std::uint64_t bit = y * p->row_bytes * 8;
    for (std::uint32_t x = 0; x < p->width; ++x, o += 4) {
      auto rgb = pixel_colour(*p, data, bit);
      if (!rgb) return std::nullopt;
      px[o] = (*rgb)[0];
      px[o + 1] = (*rgb)[1];
      px[o + 2] = (*rgb)[2];
      px[o + 3] = 255;
    }
  }
  // A mask that can't be decoded is ignored: the image is still returned, with the opaque alpha
  // set above.
  if (auto sm = doc.get(dict, "SMask")) {
    if (auto plane = decode_soft_mask(doc, *sm, p->width, p->height)) {
      const std::size_t n = std::min<std::size_t>(plane->size(), std::size_t{p->width} * p->height);
      for (std::size_t i = 0; i < n; ++i) px[i * 4 + 3] = (*plane)[i];
    }
  }
  return encode(p->width, p->height, std::move(px));
}

// The picture comes only from alpha: each pixel has the same colour, and the bit decides between
// 255 and 0.
std::optional<std::vector<std::uint8_t>> decode_stencil_mask(PdfDocument& doc, const PdfObject& dict,
                                                             std::span<const std::uint8_t> data, canvas::Color color) {
  auto p = image_params(doc, dict, data.size(), true);
  if (!p) return std::nullopt;
  // Painted where the sample is 0; /Decode [1 0] paints the ones instead.
  std::uint32_t painted = 0;
  if (auto d = doc.get(dict, "Decode"); d && d->is(PdfObjectKind::Array)) {
    auto items = doc.array_items(*d);
    if (!items.empty() && items[0].is_number() && items[0].number() == 1.0f) painted = 1;
  }
  auto byte = [](float v) {
    // NaN is handled apart because std::clamp would pass it through. A component of 0.5 is 127.5
    // and rounds to 128.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
  };
  const std::uint8_t r = byte(color.r), g = byte(color.g), b = byte(color.b);
  std::vector<std::uint8_t> px(std::size_t{p->width} * p->height * 4);
  std::size_t o = 0;
  for (std::uint32_t y = 0; y < p->height; ++y) {
    std::uint64_t bit = y * p->row_bytes * 8;
    for (std::uint32_t x = 0; x < p->width; ++x, o += 4) {
      auto v = read_packed_sample(data, bit, 1);
      if (!v) return std::nullopt;
      px[o] = r;
      px[o + 1] = g;
      px[o + 2] = b;
      px[o + 3] = *v == painted ? 255 : 0;
    }
  }
  return encode(p->width, p->height, std::move(px));
}

}  // namespace qv::raster
