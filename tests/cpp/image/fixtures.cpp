/*
 * Builds PNG, JPEG and GIF files in memory for the image tests. PNG files are assembled chunk by
 * chunk: rows are gathered with their filter bytes, compressed, then wrapped with length and CRC.
 * JPEG and GIF data comes from the TurboJPEG and giflib encoders, and the JPEG helpers can then
 * swap application markers without touching the compressed scan. Encoder failures are thrown as
 * std::runtime_error, so a test does not go on with a broken fixture.
 */
#include "fixtures.h"

#include <gif_lib.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

namespace qv::image::test {
namespace {

void put_be32(ByteVec& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

ByteVec zlib_compress(const ByteVec& raw) {
  // compressBound gives the worst case for the allocation; compress2 then overwrites len with the
  // size really used, which the resize below cuts to.
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  ByteVec out(len);
  if (compress2(out.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(len);
  return out;
}

std::size_t bits_per_pixel(const PngSpec& s) {
  // Samples per pixel, indexed by colour type. The zeros stand at 1 and 5, which PNG does not
  // define, and an index above 6 is outside the table. RGB (2) at depth 16 gives 3 * 16 = 48 bits.
  static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  return static_cast<std::size_t>(channels[s.color_type]) * s.bit_depth;
}

// Filtered (type 0) rows of the pixels selected by an Adam7 pass, or of the
// whole image.
void append_rows(const PngSpec& s, std::size_t x0, std::size_t y0, std::size_t dx, std::size_t dy,
                 ByteVec& raw) {
  std::size_t bpp = bits_per_pixel(s);
  // Picking single columns out of a row works on whole bytes, so pixels smaller than a byte are
  // accepted only when full rows are copied.
  if (bpp % 8 != 0 && (dx != 1 || x0 != 0))
    throw std::runtime_error("interlaced fixtures need whole-byte pixels");
  // Rows start on a byte boundary: 5 pixels of 4 bits are 20 bits and take (20 + 7) / 8 = 3 bytes.
  std::size_t stride = (s.width * bpp + 7) / 8;
  for (std::size_t y = y0; y < s.height; y += dy) {
    // A pass without columns contributes nothing, not even filter bytes. With width 4, the second
    // Adam7 pass starts at column 4 and is skipped.
    if (x0 >= s.width) return;
    raw.push_back(0);
    // Also taken by the last Adam7 pass, which holds complete odd rows.
    if (dx == 1) {
      raw.insert(raw.end(), s.samples.begin() + y * stride, s.samples.begin() + (y + 1) * stride);
      continue;
    }
    for (std::size_t x = x0; x < s.width; x += dx)
      for (std::size_t b = 0; b < bpp / 8; ++b)
        raw.push_back(s.samples[y * stride + x * bpp / 8 + b]);
  }
}

ByteVec ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
             bool interlaced) {
  ByteVec d;
  put_be32(d, w);
  put_be32(d, h);
  // The two zeros are the compression and filter methods, for which PNG defines no other value.
  d.insert(d.end(), {depth, type, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  return d;
}

const ByteVec kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void append(ByteVec& out, const ByteVec& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// The length field counts the data alone, while the CRC runs over type and data; that is why both
// are joined in one buffer first. An empty IEND comes to 12 bytes.
ByteVec png_chunk(std::string_view type, const ByteVec& data) {
  ByteVec out;
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  ByteVec body(type.begin(), type.end());
  append(body, data);
  append(out, body);
  put_be32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

ByteVec png_file(const PngSpec& s) {
  ByteVec raw;
  if (s.interlaced) {
    // Each entry is first column, first row, column step and row step, in the order in which a
    // decoder expects the passes.
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPass) append_rows(s, p[0], p[1], p[2], p[3], raw);
  } else {
    append_rows(s, 0, 0, 1, 1, raw);
  }
  ByteVec out = kSignature;
  append(out, png_chunk("IHDR", ihdr(s.width, s.height, s.bit_depth, s.color_type, s.interlaced)));
  // PNG requires PLTE before tRNS and both before IDAT, so these appends must keep their order.
  if (!s.palette.empty()) append(out, png_chunk("PLTE", s.palette));
  if (!s.trns.empty()) append(out, png_chunk("tRNS", s.trns));
  append(out, png_chunk("IDAT", zlib_compress(raw)));
  append(out, png_chunk("IEND", {}));
  return out;
}

ByteVec png_with_header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                        std::uint8_t color_type, const ByteVec& idat_payload) {
  // The payload goes in as given, neither compressed nor compared with the dimensions, so the
  // header may claim a size that the data does not have.
  ByteVec out = kSignature;
  append(out, png_chunk("IHDR", ihdr(width, height, bit_depth, color_type, false)));
  append(out, png_chunk("IDAT", idat_payload));
  append(out, png_chunk("IEND", {}));
  return out;
}

ByteVec jpeg_file(int width, int height, int pixel_format, int subsampling, const ByteVec& pixels,
                  bool progressive) {
  tjhandle h = tjInitCompress();
  // With a null buffer and no TJFLAG_NOREALLOC, TurboJPEG allocates the output itself, so it has
  // to be released with tjFree. The pitch of 0 below means tightly packed rows.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
  int rc = tjCompress2(h, pixels.data(), width, 0, height, pixel_format, &buf, &size, subsampling,
                       95, flags);
  // The message is copied while the handle still exists; the throw waits until buffer and handle
  // are released.
  std::string err = rc ? tjGetErrorStr2(h) : "";
  ByteVec out;
  if (rc == 0) out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  if (rc != 0) throw std::runtime_error("tjCompress2: " + err);
  return out;
}

ByteVec jpeg_flat(int width, int height, int pixel_format, int subsampling, const ByteVec& pixel) {
  ByteVec pixels;
  for (int i = 0; i < width * height; ++i) append(pixels, pixel);
  return jpeg_file(width, height, pixel_format, subsampling, pixels);
}

ByteVec jpeg_replace_app_markers(const ByteVec& jpeg, const std::vector<ByteVec>& segments) {
  ByteVec out = {0xff, 0xd8};
  for (const auto& s : segments) append(out, s);
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    std::uint8_t marker = jpeg[pos + 1];
    // The stored length includes its own two bytes but not the marker, so a segment spans 2 + len
    // bytes: a JFIF segment with length 16 advances pos by 18.
    std::size_t len = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
    // Compressed data follows the start-of-scan segment and cannot be walked by lengths, so
    // everything from here on is copied unchanged. The input must be well formed, since the walk
    // does not check it.
    if (marker == 0xda) break;
    if (!(marker >= 0xe0 && marker <= 0xef))
      out.insert(out.end(), jpeg.begin() + pos, jpeg.begin() + pos + 2 + len);
    pos += 2 + len;
  }
  out.insert(out.end(), jpeg.begin() + pos, jpeg.end());
  return out;
}

ByteVec jpeg_adobe_segment(std::uint8_t transform) {
  // Length 14 is the two length bytes plus 12 of payload, whose last byte is the colour transform:
  // 0 for none, 1 for YCbCr, 2 for YCCK.
  return {0xff, 0xee, 0x00, 0x0e, 'A',  'd',  'o',  'b',
          'e',  0x00, 0x64, 0x00, 0x00, 0x00, 0x00, transform};
}

ByteVec jpeg_jfif_segment() {
  return {0xff, 0xe0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
          0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
}

namespace {

// giflib's output callback. UserData is the vector given to EGifOpen, which must stay alive until
// the file is closed; returning len reports a complete write.
int write_gif(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<ByteVec*>(gif->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

ColorMapObject* make_map(const ByteVec& rgb) {
  if (rgb.empty()) return nullptr;
  // giflib makes a map only for a power-of-two number of colours and returns null otherwise.
  int count = static_cast<int>(rgb.size() / 3);
  std::vector<GifColorType> colors(count);
  for (int i = 0; i < count; ++i) colors[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  return GifMakeMapObject(count, colors.data());
}

}  // namespace

ByteVec gif_file(const GifSpec& spec) {
  ByteVec out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, write_gif, &err);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // Has to precede the screen descriptor, because the version stamp is written with it; graphic
  // control extensions belong to GIF89a.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = make_map(spec.global_palette);
  bool ok = EGifPutScreenDesc(gif, spec.screen_width, spec.screen_height, 8, 0, global) == GIF_OK;
  for (const auto& f : spec.frames) {
    if (f.transparent >= 0) {
      // Flag bit 0 marks the index as transparent, the next two bytes are a zero delay, and the
      // last is the index.
      GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
    }
    ColorMapObject* local = make_map(f.local_palette);
    ok = ok &&
         EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    // Interlaced frames are written in pass order, as the format stores them.
    std::vector<int> rows;
    if (f.interlaced) {
      // Height 5 gives the order 0, 4, 2, 1, 3.
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.height; y += step[p]) rows.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      ByteVec line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      ok = ok && EGifPutLine(gif, line.data(), f.width) == GIF_OK;
    }
  }
  GifFreeMapObject(global);
  // The close call stands left of && so that it runs even after an earlier failure and frees the
  // encoder.
  ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("GIF encoding failed");
  return out;
}

}  // namespace qv::image::test
