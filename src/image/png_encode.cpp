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
// libdeflate's level 1 is the fastest and, on pages of text on white, about
// as small as level 2. Such pages compress best unfiltered (their few tones
// repeat, and matches reach the rows above); photos and gradients need the
// Up filter, without which they grow by a third or more. Each image takes
// one filter for all its rows: rows that change filter lose the matches
// into the rows above.
constexpr int kCompressionLevel = 1;
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
// The filter choice samples every 8th row against the row above: an image
// in which small steps (1 to 8 in a byte) make up more than 1 in 32 of the
// sampled bytes is a photo or a gradient.
constexpr std::uint32_t kSampleEvery = 8;
constexpr int kSmallStep = 8;
constexpr std::uint64_t kSmallStepShare = 32;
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

std::uint8_t* PngScratch::Buffer::get(std::size_t size) {
  if (size > capacity) {
    bytes.reset();
    capacity = 0;
    bytes.reset(new (std::nothrow) std::uint8_t[size]);
    // Running out of memory is the caller's MemoryError, not a fault of the image.
    if (!bytes) throw std::bad_alloc();
    capacity = size;
  }
  return bytes.get();
}

util::Result<std::vector<std::uint8_t>, EncodeError> encode_png_rows(std::uint32_t width, std::uint32_t height,
                                                                     const PngRowWriter& write_row,
                                                                     PngScratch* scratch) {
  if (width == 0 || height == 0) return failure("image is empty");
  if (width > 0x7fffffffu || height > 0x7fffffffu) return failure("image is too large");
  const std::size_t row_bytes = std::size_t{width} * 4;
  const std::size_t line = row_bytes + 1;  // the filter byte, then the row
  if (height > (SIZE_MAX / 4) / line) return failure("image is too large");
  const std::size_t raw_len = line * height;

  PngScratch own;
  PngScratch& buffers = scratch != nullptr ? *scratch : own;
  std::uint8_t* raw = buffers.raw.get(raw_len);
  // Rows go in as they are (filter None), sampled for the filter choice.
  std::uint64_t sampled = 0, small_steps = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* at = raw + std::size_t{y} * line;
    at[0] = kFilterNone;
    write_row(y, std::span<std::uint8_t>(at + 1, row_bytes));
    if (y % kSampleEvery == 0 && y > 0) {
      const std::uint8_t* up = at + 1 - line;
      std::uint64_t small = 0;
      for (std::size_t x = 0; x < row_bytes; ++x) {
        const int d = int{at[1 + x]} - int{up[x]};
        small += (d != 0 && d >= -kSmallStep && d <= kSmallStep) ? 1 : 0;
      }
      small_steps += small;
      sampled += row_bytes;
    }
  }
  if (small_steps * kSmallStepShare > sampled) {
    // Up, from the bottom row so that each row still has its plain row above.
    for (std::uint32_t y = height; y-- > 1;) {
      std::uint8_t* at = raw + std::size_t{y} * line;
      const std::uint8_t* up = at - line;
      at[0] = kFilterUp;
      for (std::size_t x = 1; x <= row_bytes; ++x) at[x] = static_cast<std::uint8_t>(at[x] - up[x]);
    }
    raw[0] = kFilterUp;
  }

  libdeflate_compressor* compressor = thread_compressor();
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw_len);
  // Only the bytes written are touched, so the bound costs address space,
  // not memory.
  std::uint8_t* zdata = buffers.compressed.get(bound);
  const std::size_t zlen = libdeflate_zlib_compress(compressor, raw, raw_len, zdata, bound);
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
    put_chunk(out, "IDAT", zdata + at, std::min(kMaxChunkData, zlen - at));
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
