#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <memory>

#include "image/encode.h"

namespace qv::image {
namespace {

// Fast settings measured on rendered pages (text, rules, photos, gradients):
// libdeflate's level 2 over the Up filter encodes a 150 dpi A4 page several
// times faster than zlib with adaptive filters, and mostly smaller; pages of
// text on white compress no better with any other filter. Levels 3 and 4
// save under 1 % of the size for a fifth more time on dense text; level 1
// is slower than 2 on pages that are mostly white.
constexpr int kCompressionLevel = 2;
constexpr std::uint8_t kFilterUp = 2;
// Longest IDAT chunk written; PNG allows 2^31 - 1 bytes.
constexpr std::size_t kMaxChunkData = std::size_t{1} << 30;

util::Unexpected<EncodeError> failure(std::string_view what) {
  std::string message("PNG encoding: ");
  message += what;
  return util::unexpected(EncodeError{std::move(message)});
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One per thread, kept for the thread's next image; one that could not be
// allocated is tried again next time.
libdeflate_compressor* thread_compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) throw std::bad_alloc();
  return compressor.get();
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t len) {
  put_be32(out, static_cast<std::uint32_t>(len));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (len > 0) out.insert(out.end(), data, data + len);
  put_be32(out, libdeflate_crc32(0, out.data() + start, len + 4));
}

}  // namespace

util::Result<std::vector<std::uint8_t>, EncodeError> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                                                     const PngRowWriter& write_row) {
  if (width == 0 || height == 0) return failure("image is empty");
  if (width > 0x7fffffffu || height > 0x7fffffffu) return failure("image is too large");
  const std::size_t row_bytes = std::size_t{width} * 4;
  const std::size_t line = row_bytes + 1;  // the filter byte, then the row
  if (height > (SIZE_MAX / 4) / line) return failure("image is too large");
  const std::size_t raw_len = line * height;

  // Each row is asked for into a scratch row and written out as its
  // difference to the row above, which the other scratch row still holds.
  std::unique_ptr<std::uint8_t[]> raw(new (std::nothrow) std::uint8_t[raw_len]);
  std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[2 * row_bytes]);
  // Running out of memory is the caller's MemoryError, not a fault of the image.
  if (!raw || !rows) throw std::bad_alloc();
  std::uint8_t* cur = rows.get();
  std::uint8_t* up = rows.get() + row_bytes;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* at = raw.get() + std::size_t{y} * line;
    at[0] = kFilterUp;
    write_row(y, std::span<std::uint8_t>(cur, row_bytes));
    if (y == 0) {
      std::memcpy(at + 1, cur, row_bytes);
    } else {
      for (std::size_t x = 0; x < row_bytes; ++x) at[1 + x] = static_cast<std::uint8_t>(cur[x] - up[x]);
    }
    std::swap(cur, up);
  }
  rows.reset();

  libdeflate_compressor* compressor = thread_compressor();
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw_len);
  // Only the bytes written are touched, so the bound costs address space,
  // not memory.
  std::unique_ptr<std::uint8_t[]> zdata(new (std::nothrow) std::uint8_t[bound]);
  if (!zdata) throw std::bad_alloc();
  const std::size_t zlen = libdeflate_zlib_compress(compressor, raw.get(), raw_len, zdata.get(), bound);
  raw.reset();
  if (zlen == 0) return failure("compression failed");

  std::array<std::uint8_t, 13> ihdr{};
  for (int i = 0; i < 4; ++i) {
    ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    ihdr[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // colour type: RGBA
  // compression 0, filter method 0, no interlace

  std::vector<std::uint8_t> out;
  const std::size_t chunks = (zlen + kMaxChunkData - 1) / kMaxChunkData;
  out.reserve(8 + (12 + ihdr.size()) + chunks * 12 + zlen + 12);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
  for (std::size_t at = 0; at < zlen; at += kMaxChunkData) {
    put_chunk(out, "IDAT", zdata.get() + at, std::min(kMaxChunkData, zlen - at));
  }
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

util::Result<std::vector<std::uint8_t>, EncodeError> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return failure("image is empty");
  if (image.width > 0x7fffffffu || image.height > 0x7fffffffu) return failure("image is too large");
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  if (image.pixels.size() != expected) return failure("pixel buffer does not match the image size");
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  return encode_png_rows(image.width, image.height, [&](std::uint32_t y, std::span<std::uint8_t> row) {
    std::memcpy(row.data(), image.pixels.data() + std::size_t{y} * row_bytes, row_bytes);
  });
}

}  // namespace qv::image
