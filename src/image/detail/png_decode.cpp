#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "image/detail/bytes.h"
#include "image/detail/decoders.h"

namespace qv::image::detail {
namespace {

constexpr std::string_view kPng = "PNG";

// Memory the library may spend on ancillary chunks (text, ICC profiles and
// the like) for one file.
constexpr std::size_t kChunkCacheLimit = std::size_t{64} << 20;

// DEFLATE cannot expand one input byte into more than 1032 output bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

std::uint64_t channels(std::uint8_t color_type) {
  switch (color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_INDEXED: return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 4;
  }
}

ColorType color_type_of(std::uint8_t color_type) {
  switch (color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return ColorType::Gray;
    case SPNG_COLOR_TYPE_TRUECOLOR: return ColorType::Rgb;
    case SPNG_COLOR_TYPE_INDEXED: return ColorType::Indexed;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return ColorType::GrayAlpha;
    default: return ColorType::Rgba;
  }
}

// Total length of the IDAT chunks that the file actually holds (a length
// field that runs past the end counts only the bytes present).
std::uint64_t idat_bytes(Bytes b) {
  std::uint64_t total = 0;
  std::size_t pos = 8;
  while (has_range(b, pos, 8)) {
    std::uint64_t len = *be32_at(b, pos);
    bool idat = text_at(b, pos + 4, "IDAT");
    bool iend = text_at(b, pos + 4, "IEND");
    std::uint64_t avail = b.size() - (pos + 8);
    if (idat) total += std::min(len, avail);
    if (iend || len + 4 > avail) break;
    pos += 12 + static_cast<std::size_t>(len);
  }
  return total;
}

DecodeError spng_failure(int rc) { return malformed(kPng, spng_strerror(rc)); }

// A context positioned for progressive RGBA8 decoding, once the header has
// passed the pixel cap and the plausibility of its data length.
struct Prepared {
  std::unique_ptr<spng_ctx, CtxFree> ctx;
  spng_ihdr ihdr{};
  std::size_t size = 0;  // bytes of RGBA8 output
};

util::Result<Prepared, DecodeError> prepare(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  if (!text_at(bytes, 0, "\x89PNG\r\n\x1a\n"))
    return util::unexpected(malformed(kPng, "missing PNG signature"));
  Prepared p;
  p.ctx.reset(spng_ctx_new(0));
  spng_ctx* ctx = p.ctx.get();
  if (!ctx) return util::unexpected(malformed(kPng, "out of memory"));
  spng_set_chunk_limits(ctx, 0x7fffffff, kChunkCacheLimit);
  if (int rc = spng_set_png_buffer(ctx, bytes.data(), bytes.size()))
    return util::unexpected(spng_failure(rc));

  spng_ihdr& ihdr = p.ihdr;
  if (int rc = spng_get_ihdr(ctx, &ihdr)) return util::unexpected(spng_failure(rc));
  if (auto err = check_pixel_count(kPng, ihdr.width, ihdr.height, limits))
    return util::unexpected(*err);

  // A file far too short for its stated size is refused before the output
  // buffer exists: the filtered rows need at least this many bytes.
  std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  std::uint64_t min_raw = (pixels * channels(ihdr.color_type) * ihdr.bit_depth + 7) / 8;
  if (min_raw / kMaxInflateRatio > idat_bytes(bytes) + 64)
    return util::unexpected(malformed(kPng, "image data too short for the stated size"));

  if (int rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &p.size))
    return util::unexpected(spng_failure(rc));
  if (p.size != pixels * 4) return util::unexpected(malformed(kPng, "unexpected decoded size"));
  if (int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
    return util::unexpected(spng_failure(rc));
  return p;
}

}  // namespace

util::Result<DecodedImage, DecodeError> decode_png(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits) {
  auto prepared = prepare(bytes, limits);
  if (!prepared) return util::unexpected(std::move(prepared.error()));
  spng_ctx* ctx = prepared->ctx.get();
  const spng_ihdr& ihdr = prepared->ihdr;
  const std::size_t size = prepared->size;

  DecodedImage out;
  out.format = ImageFormat::Png;
  out.color_type = color_type_of(ihdr.color_type);
  out.bit_depth = ihdr.bit_depth;
  out.rgba.width = ihdr.width;
  out.rgba.height = ihdr.height;

  // Row by row: the output grows only as far as rows have decoded (an
  // interlaced pass writes every 8th, 4th or 2nd row and leaves the others
  // for later passes), so data that stops decoding early never costs the
  // whole stated size. The first row is decoded before anything is
  // allocated for the image.
  const std::size_t row_bytes = std::size_t{ihdr.width} * 4;
  std::vector<std::uint8_t> first(row_bytes, 0);
  std::vector<std::uint8_t>& px = out.rgba.pixels;
  for (bool first_row = true;; first_row = false) {
    spng_row_info row{};
    int rc = spng_get_row_info(ctx, &row);
    if (rc == SPNG_EOI) break;
    if (rc != 0) return util::unexpected(spng_failure(rc));
    if (row.row_num >= ihdr.height) return util::unexpected(malformed(kPng, "row outside the image"));
    std::uint8_t* target = first.data();
    if (!first_row) {
      const std::size_t needed = (std::size_t{row.row_num} + 1) * row_bytes;
      if (px.size() < needed) px.resize(needed, 0);
      target = px.data() + std::size_t{row.row_num} * row_bytes;
    }
    rc = spng_decode_row(ctx, target, row_bytes);
    if (first_row && (rc == 0 || rc == SPNG_EOI)) {
      px.reserve(size);
      px.resize((std::size_t{row.row_num} + 1) * row_bytes, 0);
      std::copy(first.begin(), first.end(), px.begin() + static_cast<std::ptrdiff_t>(std::size_t{row.row_num} * row_bytes));
    }
    if (rc == SPNG_EOI) break;
    if (rc != 0) return util::unexpected(spng_failure(rc));
  }
  px.resize(size, 0);
  return out;
}

namespace {

constexpr std::size_t kMaxRowBytes = std::size_t{1} << 20;
// Output is inflated this many rows at a time before the rows are handed over.
constexpr std::size_t kBurstBytes = 256 * 1024;

struct InflateStream {
  z_stream z{};
  bool ready = false;
  ~InflateStream() {
    if (ready) inflateEnd(&z);
  }
};

}  // namespace

bool inflate_rows(std::span<const std::uint8_t> stream, std::size_t row_bytes, std::uint64_t rows,
                  const std::function<bool(const std::uint8_t* row)>& on_row) {
  if (row_bytes == 0 || row_bytes > kMaxRowBytes || rows == 0) return false;
  // The zlib header is read here so that the stream can be inflated raw:
  // the Adler-32 after it is then left unread, on purpose.
  if (stream.size() < 6) return false;
  const unsigned cmf = stream[0], flg = stream[1];
  if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20)) return false;
  InflateStream s;
  if (inflateInit2(&s.z, -15) != Z_OK) return false;
  s.ready = true;
  s.z.next_in = const_cast<Bytef*>(stream.data() + 2);
  s.z.avail_in = static_cast<uInt>(stream.size() - 2);
  const std::size_t per_burst = std::max<std::size_t>(1, kBurstBytes / row_bytes);
  std::vector<std::uint8_t> out(per_burst * row_bytes);
  std::uint64_t done = 0;
  for (;;) {
    const std::uint64_t want = std::min<std::uint64_t>(per_burst, rows - done);
    s.z.next_out = out.data();
    s.z.avail_out = static_cast<uInt>(want * row_bytes);
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return false;
    const std::size_t produced = static_cast<std::size_t>(s.z.next_out - out.data());
    if (produced % row_bytes != 0 && rc == Z_STREAM_END) return false;
    if (produced < want * row_bytes && rc != Z_STREAM_END) return false;  // the input ran out
    for (std::size_t r = 0; r < produced / row_bytes; ++r)
      if (!on_row(out.data() + r * row_bytes)) return false;
    done += produced / row_bytes;
    if (rc == Z_STREAM_END) break;
    if (done == rows) {
      // Every row is in: the stream must end here, with nothing more to give.
      std::uint8_t extra = 0;
      s.z.next_out = &extra;
      s.z.avail_out = 1;
      if (inflate(&s.z, Z_NO_FLUSH) != Z_STREAM_END || s.z.avail_out != 1) return false;
      break;
    }
  }
  // Exactly the stated rows, then only the four bytes of the checksum.
  return done == rows && s.z.avail_in == 4;
}

namespace {

std::uint32_t crc32_of(Bytes data) {
  return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace

namespace {

// The image data of a file in the plain layout the row path reads itself:
// 8-bit grey, grey and alpha, RGB or RGBA without interlacing, IHDR followed
// only by IDAT chunks and IEND at the very end, every CRC correct. Anything
// else (ancillary chunks, palettes, tRNS, other depths) goes through the
// library.
struct PlainPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 0;
  std::vector<std::uint8_t> stream;  // the IDAT data, joined
};

bool chunk_crc_ok(Bytes b, std::size_t pos, std::uint32_t len) {
  const std::uint32_t crc = *be32_at(b, pos + 8 + len);
  return crc32_of(b.subspan(pos + 4, std::size_t{len} + 4)) == crc;
}

std::optional<PlainPng> plain_png(Bytes b) {
  if (!text_at(b, 0, "\x89PNG\r\n\x1a\n") || !text_at(b, 12, "IHDR") || be32_at(b, 8) != 13u ||
      !has_range(b, 8, 25) || !chunk_crc_ok(b, 8, 13))
    return std::nullopt;
  PlainPng png;
  png.width = *be32_at(b, 16);
  png.height = *be32_at(b, 20);
  const std::uint8_t depth = b[24], color = b[25];
  if (depth != 8 || b[26] != 0 || b[27] != 0 || b[28] != 0) return std::nullopt;
  switch (color) {
    case SPNG_COLOR_TYPE_GRAYSCALE: png.channels = 1; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: png.channels = 2; break;
    case SPNG_COLOR_TYPE_TRUECOLOR: png.channels = 3; break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: png.channels = 4; break;
    default: return std::nullopt;
  }
  std::size_t total = 0;
  std::size_t pos = 33;
  for (bool seen_idat = false;;) {
    if (!has_range(b, pos, 12)) return std::nullopt;
    const std::uint32_t len = *be32_at(b, pos);
    if (len > 0x7fffffffu || !has_range(b, pos, std::size_t{len} + 12) || !chunk_crc_ok(b, pos, len))
      return std::nullopt;
    if (text_at(b, pos + 4, "IEND")) {
      if (len != 0 || !seen_idat || pos + 12 != b.size()) return std::nullopt;
      break;
    }
    if (!text_at(b, pos + 4, "IDAT") || len == 0) return std::nullopt;
    seen_idat = true;
    total += len;
    pos += std::size_t{len} + 12;
  }
  png.stream.reserve(total);
  for (pos = 33; !text_at(b, pos + 4, "IEND");) {
    const std::uint32_t len = *be32_at(b, pos);
    png.stream.insert(png.stream.end(), b.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                      b.begin() + static_cast<std::ptrdiff_t>(pos + 8 + len));
    pos += std::size_t{len} + 12;
  }
  return png;
}

// Reverses the filter of one row of `n` bytes with `bpp` bytes per pixel
// into `out`; `prev` is the previous row, unfiltered (zeros above the first).
bool unfilter(std::uint8_t type, const std::uint8_t* __restrict raw, const std::uint8_t* __restrict prev,
              std::uint8_t* __restrict out, std::size_t n, std::size_t bpp) {
  const std::size_t head = std::min(bpp, n);
  switch (type) {
    case 0: std::memcpy(out, raw, n); return true;
    case 1:
      std::memcpy(out, raw, head);
      for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(raw[i] + out[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(raw[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(raw[i] + (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(raw[i] + ((out[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(raw[i] + prev[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        const int a = out[i - bpp], b = prev[i], c = prev[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = static_cast<std::uint8_t>(raw[i] + pred);
      }
      return true;
    default: return false;
  }
}

// Decodes a plain file straight to rows; false leaves the file to the
// library (the receiver may have started by then).
bool plain_rows(const PlainPng& png, const RowReceiver& receiver) {
  const std::size_t n = std::size_t{png.width} * png.channels;
  if (n + 1 > kMaxRowBytes) return false;
  const std::size_t bpp = png.channels;
  std::vector<std::uint8_t> rows(2 * n, 0);
  std::uint8_t* prev = rows.data();
  std::uint8_t* cur = rows.data() + n;
  std::vector<std::uint8_t> rgba(png.channels == 4 ? 0 : std::size_t{png.width} * 4);
  std::uint32_t y = 0;
  const std::function<bool(const std::uint8_t*)> on_row = [&](const std::uint8_t* raw) {
    if (!unfilter(raw[0], raw + 1, prev, cur, n, bpp)) return false;
    std::span<const std::uint8_t> row(cur, n);
    if (png.channels != 4) {
      std::uint8_t* d = rgba.data();
      for (std::uint32_t x = 0; x < png.width; ++x, d += 4) {
        const std::uint8_t* s = cur + std::size_t{x} * bpp;
        if (png.channels >= 3) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        } else {
          d[0] = d[1] = d[2] = s[0];
          d[3] = png.channels == 2 ? s[1] : 255;
        }
      }
      row = rgba;
    }
    if (y == 0) receiver.start(png.width, png.height);
    receiver.row(y++, row);
    std::swap(prev, cur);
    return true;
  };
  return inflate_rows(png.stream, n + 1, png.height, on_row);
}

}  // namespace

util::Status<DecodeError> decode_png_rows(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                          const RowReceiver& receiver, const RowOptions& options) {
  auto prepared = prepare(bytes, limits);
  if (!prepared) return util::unexpected(std::move(prepared.error()));
  spng_ctx* ctx = prepared->ctx.get();
  const spng_ihdr& ihdr = prepared->ihdr;
  // Adam7 passes revisit rows, so those files need the whole buffer.
  auto whole = [&]() -> util::Status<DecodeError> {
    auto decoded = decode_png(bytes, limits);
    if (!decoded) return util::unexpected(std::move(decoded.error()));
    send_rows(decoded->rgba, receiver);
    return util::Ok{};
  };
  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) return whole();
  // Our own reading checks every chunk's CRC-32, so it may skip the
  // Adler-32. The library reads no CRC past the end of the zlib stream (that
  // of the last IDAT), so it keeps the Adler-32 for whatever falls back.
  if (!options.verify_zlib_checksum) {
    if (auto plain = plain_png(bytes); plain && plain_rows(*plain, receiver)) return util::Ok{};
  }

  // Rows the data never reaches stay zero, as in decode_png's buffer. The
  // receiver starts only once the first row has decoded.
  const std::size_t row_bytes = std::size_t{ihdr.width} * 4;
  std::vector<std::uint8_t> buffer(row_bytes, 0);
  std::uint32_t next = 0;
  for (;;) {
    spng_row_info row{};
    int rc = spng_get_row_info(ctx, &row);
    if (rc == SPNG_EOI) break;
    if (rc != 0) return util::unexpected(spng_failure(rc));
    if (row.row_num >= ihdr.height) return util::unexpected(malformed(kPng, "row outside the image"));
    if (row.row_num != next) return whole();
    rc = spng_decode_row(ctx, buffer.data(), row_bytes);
    if (rc != 0 && rc != SPNG_EOI) return util::unexpected(spng_failure(rc));
    if (next == 0) receiver.start(ihdr.width, ihdr.height);
    receiver.row(next++, buffer);
    if (rc == SPNG_EOI) break;
  }
  if (next < ihdr.height) {
    if (next == 0) receiver.start(ihdr.width, ihdr.height);
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    for (; next < ihdr.height; ++next) receiver.row(next, buffer);
  }
  return util::Ok{};
}

}  // namespace qv::image::detail
