/*
 * Checks the PNG encoder from two sides: first against zlib and a hand-written chunk walk that
 * share no code with the project's decoder, then by round trips through that decoder. The small
 * fixed image feeds the chunk walk, while generated images of several shapes feed the round trips
 * and are also encoded through the row callback, which must give the same bytes. The last test
 * passes sizes and buffers that must be refused before a row is requested.
 */
#include "image/encode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "image/decode.h"

namespace qv::image {
namespace {

// Reads four bytes with the most significant first, as PNG stores integers. The caller must make
// sure that at + 3 is inside the buffer. Widening before the shift keeps a byte of 0x80 or more
// from overflowing a signed int.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

RgbaImage sample_image() {
  RgbaImage img{3, 2, {}};
  // 3 x 2 pixels of 4 bytes make 24 values; the largest is 23 * 11 = 253, so none wraps and all
  // differ.
  for (std::uint8_t i = 0; i < 24; ++i) img.pixels.push_back(static_cast<std::uint8_t>(i * 11));
  return img;
}

// Reads the file with zlib alone: every chunk's CRC, IHDR, and the inflated
// IDAT size; a file only our own decoder accepts would not pass.
TEST(EncodePng, WritesAFileOtherReadersAccept) {
  RgbaImage img = sample_image();
  auto png = encode_png(img);
  ASSERT_TRUE(png) << png.error().message;
  const auto& b = *png;
  ASSERT_GE(b.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  std::vector<std::uint8_t> idat;
  std::string order;
  // Twelve bytes are the smallest chunk: length, type and CRC, four each, with no data.
  for (std::size_t pos = 8; pos + 12 <= b.size();) {
    std::uint32_t len = be32(b, pos);
    ASSERT_LE(pos + 12 + len, b.size());
    std::string type(b.begin() + pos + 4, b.begin() + pos + 8);
    // The CRC covers the type and the data but not the length field, hence the start at pos + 4
    // and the len + 4 bytes.
    EXPECT_EQ(crc32(0, b.data() + pos + 4, len + 4), be32(b, pos + 8 + len)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(be32(b, pos + 8), 3u);
      EXPECT_EQ(be32(b, pos + 12), 2u);
      EXPECT_EQ(b[pos + 16], 8);  // bit depth
      EXPECT_EQ(b[pos + 17], 6);  // RGBA
    }
    if (type == "IDAT") idat.insert(idat.end(), b.begin() + pos + 8, b.begin() + pos + 8 + len);
    order += type + " ";
    pos += 12 + len;
  }
  EXPECT_TRUE(order.starts_with("IHDR ")) << order;
  EXPECT_TRUE(order.ends_with("IEND ")) << order;
  // Two rows of one filter byte and 12 pixel bytes make 26. The spare byte lets a stream that is
  // one byte too long inflate and then fail the length comparison.
  std::vector<std::uint8_t> raw(2 * (1 + 3 * 4) + 1);
  uLongf raw_len = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
  EXPECT_EQ(raw_len, 2u * (1 + 3 * 4));

  auto back = decode_image(b);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->rgba, img);
  EXPECT_EQ(back->color_type, ColorType::Rgba);
  EXPECT_EQ(encode_png(img).value(), b);  // equal images, equal bytes
}

// Rows that differ from their upper neighbour in every way the filter sees:
// repeats, steps, wrap-around of the byte difference, transparent pixels.
TEST(EncodePng, EveryShapeDecodesToItsPixels) {
  struct Case {
    std::uint32_t width, height;
  };
  for (const Case c : {Case{1, 1}, Case{1, 9}, Case{9, 1}, Case{17, 13}, Case{640, 300}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    RgbaImage img{c.width, c.height, {}};
    std::uint32_t seed = c.width * 7919u + c.height;
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        seed = seed * 1103515245u + 12345u;
        // Row 0 is never a repeat row (the first is row 3), so reading width * 4 bytes back always
        // finds a pixel.
        const bool repeat_row = y % 5 == 3;  // equal to the row above
        const std::uint8_t v = static_cast<std::uint8_t>(seed >> 16);
        for (int k = 0; k < 4; ++k) {
          img.pixels.push_back(repeat_row ? img.pixels[img.pixels.size() - c.width * 4]
                                          : static_cast<std::uint8_t>(k == 3 && x % 3 == 0 ? 0 : v + 85 * k));
        }
      }
    }
    auto png = encode_png(img);
    ASSERT_TRUE(png) << png.error().message;
    auto back = decode_image_as(*png, ImageFormat::Png);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->rgba, img);
    const std::size_t row = std::size_t{c.width} * 4;
    auto rows = encode_png_rows(c.width, c.height, [&](std::uint32_t y, std::span<std::uint8_t> out) {
      ASSERT_EQ(out.size(), row);
      std::copy_n(img.pixels.begin() + static_cast<std::ptrdiff_t>(y * row), row, out.begin());
    });
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, *png);
  }
}

TEST(EncodePng, RefusesInconsistentImages) {
  RgbaImage short_buffer = sample_image();
  short_buffer.pixels.pop_back();
  for (const RgbaImage& bad :
       {RgbaImage{}, RgbaImage{0, 5, {}}, short_buffer, RgbaImage{0x80000000u, 1, {}}}) {
    auto png = encode_png(bad);
    ASSERT_FALSE(png);
    EXPECT_TRUE(png.error().message.starts_with("PNG encoding: "));
  }
  // Fails the test if called, so a refusal has to come before the first row is requested.
  const auto no_rows = [](std::uint32_t, std::span<std::uint8_t>) { FAIL() << "no row is asked for"; };
  EXPECT_FALSE(encode_png_rows(0, 3, no_rows));
  EXPECT_FALSE(encode_png_rows(3, 0, no_rows));
  EXPECT_FALSE(encode_png_rows(0x80000000u, 1, no_rows));
  // Each side alone is within PNG's limit of 2^31 - 1, but the pixels together would need almost
  // 2^64 bytes.
  EXPECT_FALSE(encode_png_rows(0x7fffffffu, 0x7fffffffu, no_rows));
}

}  // namespace
}  // namespace qv::image
