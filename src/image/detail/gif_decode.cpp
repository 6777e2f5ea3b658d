#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/detail/decoders.h"

namespace qv::image::detail {
namespace {

constexpr std::string_view kGif = "GIF";

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int read_bytes(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<Reader*>(gif->UserData);
  if (len <= 0) return 0;
  std::size_t n = std::min(static_cast<std::size_t>(len), r->bytes.size() - r->pos);
  if (n > 0) std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

DecodeError gif_failure(int code) {
  const char* text = GifErrorString(code);
  return malformed(kGif, text ? text : "decoding failed");
}

// Row order of an interlaced frame: four passes over every 8th, 8th, 4th and
// 2nd row.
std::vector<std::uint32_t> interlaced_rows(std::uint32_t height) {
  static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  for (int pass = 0; pass < 4; ++pass)
    for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  return rows;
}

// LZW codes are at least 3 bits wide and none stands for more than 4096
// pixels, so one byte of image data describes at most 8 / 3 * 4096 pixels.
constexpr std::uint64_t kMaxPixelsPerDataByte = 10923;
// Canvases and frames up to this size (4 MiB of RGBA) are never refused for
// want of data.
constexpr std::uint64_t kPixelsAlwaysDecoded = std::uint64_t{1} << 20;

// Whether `data_bytes` of the file can describe `pixels`; the canvas counts
// as well as the frame, since it is allocated whole.
bool data_can_describe(std::uint64_t pixels, std::uint64_t data_bytes) {
  return pixels <= kPixelsAlwaysDecoded || pixels / kMaxPixelsPerDataByte <= data_bytes;
}

}  // namespace

util::Result<DecodedImage, DecodeError> decode_gif(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits) {
  if (bytes.size() < 6 ||
      (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0))
    return util::unexpected(malformed(kGif, "missing GIF signature"));
  Reader reader{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, read_bytes, &error));
  if (!gif) return util::unexpected(gif_failure(error));

  int transparent = -1;  // palette index of the first frame's transparent colour
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
      return util::unexpected(gif_failure(gif->Error));
    if (record == TERMINATE_RECORD_TYPE)
      return util::unexpected(malformed(kGif, "no image in the file"));
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
        return util::unexpected(gif_failure(gif->Error));
      // Graphic control: packed flags, delay (2 bytes), transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent = (block[1] & 1) ? block[4] : -1;
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
          return util::unexpected(gif_failure(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE)
      return util::unexpected(malformed(kGif, "unexpected record"));
    break;
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return util::unexpected(gif_failure(gif->Error));

  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
    return util::unexpected(malformed(kGif, "bad frame geometry"));
  const ColorMapObject* palette = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!palette || !palette->Colors || palette->ColorCount <= 0)
    return util::unexpected(malformed(kGif, "no colour table"));

  // The canvas is the logical screen; a file that leaves it zero gets the
  // frame's extent instead.
  std::uint64_t fw = static_cast<std::uint64_t>(frame.Width);
  std::uint64_t fh = static_cast<std::uint64_t>(frame.Height);
  std::uint64_t cw = gif->SWidth > 0 ? gif->SWidth : frame.Left + fw;
  std::uint64_t ch = gif->SHeight > 0 ? gif->SHeight : frame.Top + fh;
  if (auto err = check_pixel_count(kGif, cw, ch, limits)) return util::unexpected(*err);
  if (auto err = check_pixel_count(kGif, fw, fh, limits)) return util::unexpected(*err);
  const std::uint64_t data_bytes = bytes.size() - std::min(reader.pos, bytes.size());
  if (!data_can_describe(cw * ch, data_bytes) || !data_can_describe(fw * fh, data_bytes))
    return util::unexpected(malformed(kGif, "image data too short for the stated size"));

  // The first line is decoded before the canvas exists, so that data which
  // does not decode at all costs no canvas.
  std::vector<GifPixelType> line(fw);
  if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
    return util::unexpected(gif_failure(gif->Error));

  DecodedImage out;
  out.format = ImageFormat::Gif;
  out.color_type = ColorType::Indexed;
  out.bit_depth = static_cast<std::uint8_t>(palette->BitsPerPixel);
  out.rgba.width = static_cast<std::uint32_t>(cw);
  out.rgba.height = static_cast<std::uint32_t>(ch);
  out.rgba.pixels.assign(cw * ch * 4, 0);

  std::vector<std::uint32_t> order;
  if (frame.Interlace) order = interlaced_rows(static_cast<std::uint32_t>(fh));
  for (std::uint64_t i = 0; i < fh; ++i) {
    if (i > 0 && DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
      return util::unexpected(gif_failure(gif->Error));
    std::uint64_t y = frame.Top + (frame.Interlace ? order[i] : i);
    if (y >= ch) continue;
    for (std::uint64_t x = 0; x < fw; ++x) {
      std::uint64_t cx = frame.Left + x;
      if (cx >= cw) break;
      int index = line[x];
      // Indices past the colour table stay transparent, like the
      // transparent colour itself.
      if (index == transparent || index >= palette->ColorCount) continue;
      std::uint8_t* p = &out.rgba.pixels[(y * cw + cx) * 4];
      p[0] = palette->Colors[index].Red;
      p[1] = palette->Colors[index].Green;
      p[2] = palette->Colors[index].Blue;
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace qv::image::detail
