/*
 * Builds small PNG, JPEG and GIF files in memory with the test helpers, decodes them and compares
 * the pixels, the metadata or the typed error with expected values. The whole-image decode is
 * checked against literal values and then becomes the reference for the row-by-row decode, which
 * must deliver the same rows or fail with the same error. The row inflater beneath is held against
 * zlib itself in the same way. Another group of tests feeds headers that claim far more pixels
 * than their bytes can describe, and checks that they are refused early and cheaply. Pseudo-random
 * input comes from fixed seeds, so a failure repeats from run to run.
 */
#include "image/decode.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fixtures.h"
#include "image/detail/decoders.h"
#include "image/encode.h"

namespace qv::image {
namespace {

using test::ByteVec;

// The samples in spec are packed as the PNG stores them, at its own depth, while rgba is the
// complete expected output at four bytes a pixel.
struct PngCase {
  const char* name;
  test::PngSpec spec;
  ColorType color_type;
  ByteVec rgba;
};

// Each row of the table pins one conversion to 8-bit RGBA. Low depths are scaled to the full
// range, so the 1-bit samples 1, 0, 1 become 255, 0, 255. 16-bit samples keep their high byte
// here, so 0x1234 becomes 0x12. A grey tRNS entry is a 16-bit key: {0, 20} makes the sample 20
// transparent and leaves 10 opaque. For a palette, tRNS lists alphas by index, and indexes past
// its end stay at 255.
TEST(DecodePng, EveryColourTypeAndDepthBecomesRgba8) {
  const PngCase cases[] = {
      {"grey 8",
       test::png_spec(2, 1, 8, 0, {0, 200}),
       ColorType::Gray,
       {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey 1",
       test::png_spec(3, 1, 1, 0, {0b10100000}),
       ColorType::Gray,
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey 16",
       test::png_spec(1, 1, 16, 0, {0x12, 0x34}),
       ColorType::Gray,
       {0x12, 0x12, 0x12, 255}},
      {"grey tRNS",
       test::png_spec(2, 1, 8, 0, {10, 20}, {}, {0, 20}),
       ColorType::Gray,
       {10, 10, 10, 255, 20, 20, 20, 0}},
      {"grey alpha",
       test::png_spec(1, 1, 8, 4, {50, 128}),
       ColorType::GrayAlpha,
       {50, 50, 50, 128}},
      {"rgb 8",
       test::png_spec(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}),
       ColorType::Rgb,
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgb 16",
       test::png_spec(1, 1, 16, 2, {0xff, 0, 0x80, 0, 0, 0xff}),
       ColorType::Rgb,
       {255, 128, 0, 255}},
      {"palette tRNS",
       test::png_spec(3, 1, 8, 3, {0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 128}),
       ColorType::Indexed,
       {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255}},
      {"palette 2-bit",
       test::png_spec(4, 1, 2, 3, {0b00011011}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}),
       ColorType::Indexed,
       {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}},
      {"rgba 8", test::png_spec(1, 1, 8, 6, {9, 8, 7, 6}), ColorType::Rgba, {9, 8, 7, 6}},
      {"rgba 16",
       test::png_spec(1, 1, 16, 6, {0xff, 0xff, 0, 0, 0x80, 0, 0x40, 0}),
       ColorType::Rgba,
       {255, 0, 128, 64}},
      {"rgb interlaced",
       test::png_spec(3, 3, 8, 2, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4,
                                   4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8},
                      {}, {}, true),
       ColorType::Rgb,
       {0, 0,   0, 255, 1, 1,   1, 255, 2, 2,   2, 255, 3, 3,   3, 255, 4, 4,
        4, 255, 5, 5,   5, 255, 6, 6,   6, 255, 7, 7,   7, 255, 8, 8,   8, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_image(test::png_file(c.spec));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->format, ImageFormat::Png);
    // Colour type and bit depth describe the file, not the output: a 1-bit grey image still
    // reports Gray and 1 although its pixels are now RGBA with eight bits a channel.
    EXPECT_EQ(decoded->color_type, c.color_type);
    EXPECT_EQ(decoded->bit_depth, c.spec.bit_depth);
    EXPECT_EQ(decoded->rgba.width, c.spec.width);
    EXPECT_EQ(decoded->rgba.height, c.spec.height);
    EXPECT_EQ(decoded->rgba.pixels, c.rgba);
    // The jpeg member is engaged for JPEG input only, so it must stay empty for a PNG.
    EXPECT_FALSE(decoded->jpeg);
  }
}

// The index counts pixels, not bytes: pixel 127 is compared at bytes 508 to 511. Nothing here
// checks the range, so the caller must pass an index inside the image.
void expect_near_pixel(const RgbaImage& img, std::size_t index, const ByteVec& rgba,
                       int tolerance) {
  for (std::size_t ch = 0; ch < 4; ++ch)
    EXPECT_NEAR(img.pixels[index * 4 + ch], rgba[ch], tolerance) << "channel " << ch;
}

// The images are of one flat colour, so chroma subsampling has no edges to blur and the 4:2:0 and
// progressive cases can expect the same pixel as went in. Colour conversion and quantisation still
// round, hence the tolerance of 3 instead of an exact match.
TEST(DecodeJpeg, GreyAndColourFiles) {
  struct Case {
    const char* name;
    int pixel_format;
    int subsampling;
    ByteVec pixel;
    bool progressive;
    ColorType color_type;
    JpegColorSpace color_space;
    std::uint8_t components;
    ByteVec rgba;
  } cases[] = {
      {"grey",
       TJPF_GRAY,
       TJSAMP_GRAY,
       {100},
       false,
       ColorType::Gray,
       JpegColorSpace::Gray,
       1,
       {100, 100, 100, 255}},
      {"ycc 4:4:4",
       TJPF_RGB,
       TJSAMP_444,
       {200, 30, 60},
       false,
       ColorType::Rgb,
       JpegColorSpace::YCbCr,
       3,
       {200, 30, 60, 255}},
      {"ycc 4:2:0",
       TJPF_RGB,
       TJSAMP_420,
       {20, 180, 90},
       false,
       ColorType::Rgb,
       JpegColorSpace::YCbCr,
       3,
       {20, 180, 90, 255}},
      {"progressive",
       TJPF_RGB,
       TJSAMP_420,
       {20, 180, 90},
       true,
       ColorType::Rgb,
       JpegColorSpace::YCbCr,
       3,
       {20, 180, 90, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVec pixels;
    // The pattern is one byte long for grey and three for RGB, so the same loop fills a buffer of
    // the right size for either pixel format.
    for (int i = 0; i < 16 * 8; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
    auto decoded =
        decode_image(test::jpeg_file(16, 8, c.pixel_format, c.subsampling, pixels, c.progressive));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->format, ImageFormat::Jpeg);
    EXPECT_EQ(decoded->color_type, c.color_type);
    EXPECT_EQ(decoded->rgba.width, 16u);
    EXPECT_EQ(decoded->rgba.height, 8u);
    ASSERT_TRUE(decoded->jpeg);
    EXPECT_EQ(decoded->jpeg->color_space, c.color_space);
    EXPECT_EQ(decoded->jpeg->components, c.components);
    EXPECT_EQ(decoded->jpeg->progressive, c.progressive);
    EXPECT_FALSE(decoded->jpeg->adobe_inverted);
    // The first and the last pixel are probed, so an output that stops short or loses its place
    // shows up at index 127.
    expect_near_pixel(decoded->rgba, 0, c.rgba, 3);
    expect_near_pixel(decoded->rgba, 16 * 8 - 1, c.rgba, 3);
  }
}

// Four-component files: the encoder writes YCCK with an Adobe marker. With
// samples C = M = Y = 127 the stored YCC triple is (128, 128, 128), so the
// same file read as plain CMYK (transform 0, or no Adobe marker at all) gives
// known values: it shows which inversion the conversion applied.
TEST(DecodeJpeg, FourComponentFilesFollowTheAdobeMarker) {
  // Black is 200 here so that the two conventions land far apart: 127 * 200 / 255 is about 100,
  // while 128 * 55 / 255 is about 27. A tolerance of 3 cannot confuse them. Since C, M and Y are
  // equal, one expected value serves red, green and blue.
  ByteVec ycck = test::jpeg_flat(16, 16, TJPF_CMYK, TJSAMP_444, {127, 127, 127, 200});
  struct Case {
    const char* name;
    ByteVec bytes;
    JpegColorSpace color_space;
    bool inverted;
    int red;  // C * K / 255 when inverted, (255 - C)(255 - K) / 255 otherwise
  } cases[] = {
      {"ycck as written", ycck, JpegColorSpace::Ycck, true, 100},
      {"adobe transform 0", test::jpeg_replace_app_markers(ycck, {test::jpeg_adobe_segment(0)}),
       JpegColorSpace::Cmyk, true, 100},
      {"no adobe marker", test::jpeg_replace_app_markers(ycck, {}), JpegColorSpace::Cmyk, false,
       27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_image(c.bytes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->color_type, ColorType::Cmyk);
    ASSERT_TRUE(decoded->jpeg);
    EXPECT_EQ(decoded->jpeg->components, 4);
    EXPECT_EQ(decoded->jpeg->color_space, c.color_space);
    EXPECT_EQ(decoded->jpeg->adobe_inverted, c.inverted);
    expect_near_pixel(decoded->rgba, 0,
                      {static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.red),
                       static_cast<std::uint8_t>(c.red), 255},
                      3);
  }
  // Full magenta ink in the inverted convention: 0 means full ink.
  auto magenta = decode_image(test::jpeg_flat(8, 8, TJPF_CMYK, TJSAMP_444, {255, 0, 255, 255}));
  ASSERT_TRUE(magenta);
  // K is 255, which is no black ink in this convention, so each channel equals its own ink sample:
  // red 255, green 0, blue 255.
  expect_near_pixel(magenta->rgba, 0, {255, 0, 255, 255}, 4);
}

// The output has the size of the logical screen, not of the frame, and pixels the frame does not
// cover are transparent black. In the offset case a 2 x 1 frame at (1, 1) on a 3 x 2 screen leaves
// the whole first row and the start of the second empty, giving T T T, then T G B. Interlaced rows
// are expected in top-to-bottom order, and a local palette wins over the global one.
TEST(DecodeGif, FirstFrameOnTheLogicalScreen) {
  const ByteVec palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  const ByteVec R = {255, 0, 0, 255}, G = {0, 255, 0, 255}, B = {0, 0, 255, 255},
                W = {255, 255, 255, 255}, T = {0, 0, 0, 0};
  // Joins four-byte pixels into one buffer, so that the expected images below can be written as a
  // row of colour letters.
  auto cat = [](std::initializer_list<ByteVec> px) {
    ByteVec out;
    for (const auto& p : px) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* name;
    test::GifSpec spec;
    ByteVec rgba;
  } cases[] = {
      {"transparent index",
       {2, 2, palette, {test::gif_frame(0, 0, 2, 2, {0, 1, 2, 3}, 3)}},
       cat({R, G, B, T})},
      {"offset frame",
       {3, 2, palette, {test::gif_frame(1, 1, 2, 1, {1, 2})}},
       cat({T, T, T, T, G, B})},
      {"interlaced rows",
       {1, 10, palette, {test::gif_frame(0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}, -1, true)}},
       cat({R, G, B, W, R, G, B, W, R, G})},
      {"only the first frame",
       {2, 1, palette, {test::gif_frame(0, 0, 2, 1, {0, 0}), test::gif_frame(0, 0, 2, 1, {1, 1})}},
       cat({R, R})},
      {"local palette",
       {1, 1, palette, {test::gif_frame(0, 0, 1, 1, {0}, -1, false, {1, 2, 3, 4, 5, 6})}},
       {1, 2, 3, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_image(test::gif_file(c.spec));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->format, ImageFormat::Gif);
    EXPECT_EQ(decoded->color_type, ColorType::Indexed);
    EXPECT_EQ(decoded->rgba.width, static_cast<std::uint32_t>(c.spec.screen_width));
    EXPECT_EQ(decoded->rgba.height, static_cast<std::uint32_t>(c.spec.screen_height));
    EXPECT_EQ(decoded->rgba.pixels, c.rgba);
  }
}

// Overwrites the size in the first baseline frame header (FF C0) and leaves the compressed data as
// it was, so the header lies about it. Counted from the marker, the height is at bytes 5 and 6 and
// the width at 7 and 8, high byte first: 16000 is stored as 3E 80. The search starts after the
// two-byte start marker. A progressive file uses another marker and comes back unchanged.
ByteVec with_jpeg_size(ByteVec jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      jpeg[i + 5] = height >> 8;
      jpeg[i + 6] = height & 0xff;
      jpeg[i + 7] = width >> 8;
      jpeg[i + 8] = width & 0xff;
      break;
    }
  }
  return jpeg;
}

// Separates the kinds of refusal. A size over the cap is TooLarge: 100000 x 100000 is 10^10 pixels
// against a default of 2^28. A size within the cap that the data cannot fill, or a zero width, is
// Malformed. The caller's cap of 15 is one less than the 16 pixels of the 4 x 4 image, which pins
// the boundary from above.
TEST(DecodeImage, LyingAndForeignHeadersAreRefused) {
  ByteVec small_png = test::png_file(test::png_spec(4, 4, 8, 0, ByteVec(16, 7)));
  ByteVec jpeg = test::jpeg_flat(8, 8, TJPF_GRAY, TJSAMP_GRAY, {50});
  test::GifSpec huge_screen{65535, 65535, {0, 0, 0, 1, 1, 1}, {test::gif_frame(0, 0, 1, 1, {0})}};
  ByteVec huge_frame =
      test::gif_file({1, 1, {0, 0, 0, 1, 1, 1}, {test::gif_frame(0, 0, 1, 1, {0})}});
  // Frame width and height live in bytes 4..7 of the image descriptor.
  for (std::size_t i = 0; i + 9 < huge_frame.size(); ++i)
    if (huge_frame[i] == 0x2c) {
      // Here i stands on the 0x2c separator, one byte before the descriptor fields, so the sizes
      // sit at i + 5 to i + 8. Both become 65535 while the screen stays 1 x 1, so only a check on
      // the frame's own size can refuse this file.
      for (int k = 5; k <= 8; ++k) huge_frame[i + k] = 0xff;
      break;
    }
  // The limits are part of each case; an empty initialiser means the default cap.
  struct Case {
    const char* name;
    ByteVec bytes;
    DecodeLimits limits;
    DecodeErrorKind kind;
  } cases[] = {
      {"png beyond the pixel cap",
       test::png_with_header(100000, 100000, 8, 6, {0x78, 0x9c, 3, 0}),
       {},
       DecodeErrorKind::TooLarge},
      {"png too short for its size",
       test::png_with_header(20000, 10000, 8, 0, {0x78, 0x9c, 3, 0}),
       {},
       DecodeErrorKind::Malformed},
      {"png of zero width",
       test::png_with_header(0, 4, 8, 0, {0x78, 0x9c, 3, 0}),
       {},
       DecodeErrorKind::Malformed},
      {"png over a caller's cap", small_png, {15}, DecodeErrorKind::TooLarge},
      {"jpeg beyond the pixel cap",
       with_jpeg_size(jpeg, 65535, 65535),
       {},
       DecodeErrorKind::TooLarge},
      {"gif screen beyond the cap", test::gif_file(huge_screen), {}, DecodeErrorKind::TooLarge},
      {"gif frame beyond the cap", huge_frame, {}, DecodeErrorKind::TooLarge},
      {"no signature", ByteVec{'h', 'e', 'l', 'l', 'o'}, {}, DecodeErrorKind::UnknownFormat},
      {"empty", ByteVec{}, {}, DecodeErrorKind::UnknownFormat},
      {"webp has no decoder",
       ByteVec{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'},
       {},
       DecodeErrorKind::Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_image(c.bytes, c.limits);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, c.kind) << decoded.error().message;
    EXPECT_FALSE(decoded.error().message.empty());
  }
  // There are no image data at all here, yet the answer is about the size: the cap is checked
  // before the data are looked at for plausibility.
  auto capped = decode_image(test::png_with_header(100000, 100000, 8, 6, {}));
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message,
            "PNG: image of 100000 x 100000 pixels exceeds the limit of 268435456 pixels");
  // Within the cap, but a few bytes of DEFLATE cannot hold 2e8 pixels: refused
  // before the 800 MB output buffer would be made.
  auto short_data = decode_image(test::png_with_header(20000, 10000, 8, 6, {0x78, 0x9c, 3, 0}));
  ASSERT_FALSE(short_data);
  EXPECT_EQ(short_data.error().message, "PNG: image data too short for the stated size");
}

// With an explicit format the signature no longer selects the decoder. A PNG passed as JPEG is
// therefore refused as Malformed by the JPEG decoder and not quietly decoded as the PNG it is.
TEST(DecodeImage, AGivenFormatIsTrusted) {
  ByteVec jpeg = test::jpeg_flat(8, 8, TJPF_GRAY, TJSAMP_GRAY, {50});
  ByteVec png = test::png_file(test::png_spec(1, 1, 8, 0, {1}));
  ByteVec gif = test::gif_file({1, 1, {0, 0, 0, 1, 1, 1}, {test::gif_frame(0, 0, 1, 1, {0})}});
  EXPECT_TRUE(decode_image_as(jpeg, ImageFormat::Jpeg));
  for (auto [bytes, format] :
       {std::pair{jpeg, ImageFormat::Png}, std::pair{png, ImageFormat::Jpeg},
        std::pair{png, ImageFormat::Gif}, std::pair{gif, ImageFormat::Png}}) {
    auto decoded = decode_image_as(bytes, format);
    ASSERT_FALSE(decoded) << format_name(format);
    EXPECT_EQ(decoded.error().kind, DecodeErrorKind::Malformed);
  }
  // Bmp is a known format without a decoder, so the answer is Unsupported whatever the bytes are.
  auto bmp = decode_image_as(png, ImageFormat::Bmp);
  ASSERT_FALSE(bmp);
  EXPECT_EQ(bmp.error().kind, DecodeErrorKind::Unsupported);
}

// Every prefix of a valid file is decoded (under the sanitizers this is the
// crash check); those that end inside the headers or the image data fail.
TEST(DecodeImage, TruncatedFilesFailWithoutCrashing) {
  ByteVec png = test::png_file(test::png_spec(5, 3, 8, 6, ByteVec(60, 77)));
  ByteVec gif =
      test::gif_file({5, 3, {0, 0, 0, 9, 9, 9}, {test::gif_frame(0, 0, 5, 3, ByteVec(15, 1))}});
  ByteVec jpeg = test::jpeg_flat(16, 16, TJPF_RGB, TJSAMP_420, {10, 20, 30});
  // Offset of the first start-of-scan marker (FF DA), or the file size if there is none.
  auto scan_start = [](const ByteVec& j) {
    for (std::size_t i = 2; i + 1 < j.size(); ++i)
      if (j[i] == 0xff && j[i + 1] == 0xda) return i;
    return j.size();
  };
  // Neither IEND nor the CRC of the last IDAT is needed once the zlib stream
  // (with its own checksum) is complete.
  std::size_t png_data_end = png.size() - 12 - 4;
  std::size_t gif_data_end = gif.size() - 2;  // the block terminator and trailer
  for (std::size_t n = 0; n < png.size(); ++n) {
    auto decoded = decode_image(std::span(png).first(n));
    // Longer prefixes are still decoded, but either result is accepted, since only the trailing
    // bytes are absent.
    if (n < png_data_end) {
      EXPECT_FALSE(decoded) << "png prefix " << n;
    }
  }
  for (std::size_t n = 0; n < gif.size(); ++n) {
    auto decoded = decode_image(std::span(gif).first(n));
    if (n < gif_data_end) {
      EXPECT_FALSE(decoded) << "gif prefix " << n;
    }
  }
  std::size_t sos = scan_start(jpeg);
  for (std::size_t n = 0; n < jpeg.size(); ++n) {
    auto decoded = decode_image(std::span(jpeg).first(n));
    // A prefix of sos bytes ends just before the scan marker, so it holds no image data and must
    // fail. Past that point the result is left open, because a JPEG decoder may fill in the
    // missing part of a scan.
    if (n <= sos) {
      EXPECT_FALSE(decoded) << "jpeg prefix " << n;
    }
  }
}

// Peak resident memory growth of the process while `run` runs, in KiB: the
// kernel's high-water mark is reset first. Nothing where it cannot be reset.
template <class F>
std::optional<long> peak_growth_kib(F run) {
  // Reads one number from a status line such as "VmRSS:   1234 kB": stol skips the blanks after
  // the colon and stops at the unit. The result is -1 when the line is not there, which the caller
  // turns into no measurement.
  const auto field = [](std::string_view name) -> long {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(name)) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
  };
  {
    // The inner block matters: the stream is buffered, and its destructor hands the 5 to the
    // kernel before the first reading below is taken.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset) return std::nullopt;
  }
  // The baseline is the memory resident now, so what the process already holds is not counted as
  // growth.
  const long before = field("VmRSS:");
  run();
  const long peak = field("VmHWM:");
  if (before < 0 || peak < 0) return std::nullopt;
  return peak - before;
}

// Repeatable noise from a linear congruential generator. The top byte is taken because the low
// bits of such a generator, which works modulo 2^32, repeat after very few steps. The seed is
// fixed, so equal lengths give equal bytes and a shorter result is a prefix of a longer one.
ByteVec garbage(std::size_t n) {
  ByteVec out(n);
  std::uint32_t state = 0x9e3779b9u;
  for (auto& b : out) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

// Files of a few bytes whose headers claim 2^28 pixels (a whole GiB of
// output): refused without paying for the stated size.
TEST(DecodeImage, TinyFilesClaimingHugeSizesAreRefusedCheaply) {
  // A valid zlib header followed by noise, so the stream starts well and fails only once it is
  // inflated. The 33 KiB are chosen to fit the claim: 16384 rows of 2049 bytes need 33570816
  // bytes, and at DEFLATE's limit of about 1032 to 1 the noise could stand for 34873344.
  ByteVec png_data = {0x78, 0x9c};
  const ByteVec noise = garbage(33 * 1024);
  png_data.insert(png_data.end(), noise.begin(), noise.end());
  const ByteVec one_block = test::jpeg_flat(8, 8, TJPF_GRAY, TJSAMP_GRAY, {50});
  // The claimed sizes stay at or under the default cap of 2^28 pixels (16000 x 16000 is 256000000,
  // 16384 x 16384 is exactly 2^28), so the expected kind is Malformed and not TooLarge. An empty
  // message means that the text is not compared.
  struct Case {
    const char* name;
    ByteVec bytes;
    std::string message;
  } cases[] = {
      {"jpeg of one block", with_jpeg_size(one_block, 16000, 16000),
       "JPEG: image data too short for the stated size"},
      {"gif with a huge screen",
       test::gif_file({16000, 16000, {0, 0, 0, 1, 1, 1}, {test::gif_frame(0, 0, 1, 1, {0})}}),
       "GIF: image data too short for the stated size"},
      // Enough bytes for the compression ratio check, but they do not decode.
      {"png of garbage", test::png_with_header(16384, 16384, 1, 0, png_data), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.bytes.size(), 40u * 1024);
    // The result lives outside the measured lambda, so it is still there to inspect afterwards and
    // freeing it is not part of the measurement.
    std::optional<util::Result<DecodedImage, DecodeError>> decoded;
    const auto growth = peak_growth_kib([&] { decoded.emplace(decode_image(c.bytes)); });
    // Two layers are tested: the optional must have been filled by the lambda, and the result
    // inside it must be an error.
    ASSERT_TRUE(decoded);
    ASSERT_FALSE(*decoded);
    EXPECT_EQ((*decoded).error().kind, DecodeErrorKind::Malformed);
    if (!c.message.empty()) {
      EXPECT_EQ((*decoded).error().message, c.message);
    }
    // The bound of 16 MiB is far below the GiB that the pixels would take. Where the peak cannot
    // be measured only this check is dropped.
    if (growth) {
      EXPECT_LT(*growth, 16 * 1024) << "KiB";
    }
  }
}

// Large files that do hold their data decode as before; the plausibility
// checks only refuse what the data cannot describe.
TEST(DecodeImage, LargeValidImagesStillDecode) {
  const ByteVec red = {255, 0, 0, 255};
  ByteVec rows(std::size_t{3000} * 2000, 0);
  // i % 3000 is the column, so the left half of every row is 40 and the right half 200. The PNG
  // probes use this: index 3000 * 1999 + 2999 is the last pixel and gives 200, and 3000 * 1234 +
  // 10 lies in column 10 and gives 40.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i % 3000 < 1500 ? 40 : 200);
  struct Case {
    const char* name;
    ByteVec bytes;
    std::uint32_t width, height;
    std::size_t probe;  // a pixel index
    ByteVec rgba;       // its value
  } cases[] = {
      // Flat: each block costs the entropy coder only a few bits.
      {"flat jpeg", test::jpeg_flat(4096, 4096, TJPF_GRAY, TJSAMP_GRAY, {90}), 4096, 4096, 4096 * 4095 + 17,
       {90, 90, 90, 255}},
      {"png", test::png_file(test::png_spec(3000, 2000, 8, 0, rows)), 3000, 2000, 3000 * 1999 + 2999,
       {200, 200, 200, 255}},
      {"interlaced png", test::png_file(test::png_spec(3000, 2000, 8, 0, rows, {}, {}, true)), 3000, 2000,
       3000 * 1234 + 10, {40, 40, 40, 255}},
      {"gif", test::gif_file({2000, 2000, {255, 0, 0, 0, 0, 255}, {test::gif_frame(0, 0, 2000, 2000,
                                                                                    ByteVec(4000000, 0))}}),
       2000, 2000, 1999999, red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_image(c.bytes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->rgba.width, c.width);
    EXPECT_EQ(decoded->rgba.height, c.height);
    // A fatal check, because the slice below would run past the end of a shorter buffer.
    ASSERT_EQ(decoded->rgba.pixels.size(), std::size_t{c.width} * c.height * 4);
    const ByteVec px(decoded->rgba.pixels.begin() + static_cast<std::ptrdiff_t>(c.probe * 4),
                     decoded->rgba.pixels.begin() + static_cast<std::ptrdiff_t>(c.probe * 4 + 4));
    EXPECT_EQ(px, c.rgba);
  }
  // A JPEG cut off long before the data its size needs is refused, one
  // with a little damage still decodes, its missing part grey.
  const ByteVec noisy = test::jpeg_file(1024, 1024, TJPF_GRAY, TJSAMP_GRAY, garbage(1024 * 1024));
  EXPECT_TRUE(decode_image(std::span(noisy).first(noisy.size() - 1000)));
  // 1024 x 1024 pixels are 16384 blocks of 8 x 8, while 400 bytes are only 3200 bits, less than
  // one bit a block even before the headers are taken off.
  const auto cut = decode_image(std::span(noisy).first(400));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "JPEG: image data too short for the stated size");
}


// What a row receiver collects: every start, and the rows since the last.
struct Collected {
  int starts = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> ys;
  ByteVec pixels;
};

// Runs the row decoder with default limits and copies what it delivers into out. A start drops the
// rows gathered so far, so if the decoder starts over, only the last pass is compared; the starts
// counter keeps the number of passes. The width is stored at the start, because each row is then
// checked against width * 4 bytes.
util::Status<DecodeError> decode_rows(const ByteVec& bytes, Collected& out, const RowOptions& options = {}) {
  const RowReceiver receiver{[&](std::uint32_t w, std::uint32_t h) {
                               ++out.starts;
                               out.width = w;
                               out.height = h;
                               out.ys.clear();
                               out.pixels.clear();
                             },
                             [&](std::uint32_t y, std::span<const std::uint8_t> row) {
                               EXPECT_EQ(row.size(), std::size_t{out.width} * 4);
                               out.ys.push_back(y);
                               out.pixels.insert(out.pixels.end(), row.begin(), row.end());
                             }};
  return decode_image_rows(bytes, receiver, {}, options);
}

// The rows, or the error, of the whole-image decode.
void expect_same_as_whole(const ByteVec& bytes, const char* what, const RowOptions& options = {}) {
  SCOPED_TRACE(what);
  const auto whole = decode_image(bytes);
  Collected got;
  const auto rows = decode_rows(bytes, got, options);
  // The message is built only when the check fails, and then exactly one side holds an error: if
  // the whole decode succeeded, it is the rows that failed.
  ASSERT_EQ(bool(rows), bool(whole)) << (whole ? rows.error().message : whole.error().message);
  if (!whole) {
    EXPECT_EQ(rows.error(), whole.error());
    return;
  }
  // More than one start is allowed, since out holds the rows of the last one only.
  EXPECT_GE(got.starts, 1);
  EXPECT_EQ(got.width, whole->rgba.width);
  EXPECT_EQ(got.height, whole->rgba.height);
  ASSERT_EQ(got.ys.size(), whole->rgba.height);
  // Together with the row count this proves that the rows come from top to bottom, with none
  // repeated or left out.
  for (std::uint32_t y = 0; y < got.ys.size(); ++y) ASSERT_EQ(got.ys[y], y);
  EXPECT_TRUE(got.pixels == whole->rgba.pixels);
}

// Noise over gradients, so that the encoder's adaptive filter choice meets
// every filter type.
RgbaImage busy_image(std::uint32_t w, std::uint32_t h, bool opaque) {
  RgbaImage img{w, h, ByteVec(std::size_t{w} * h * 4)};
  const ByteVec noise = garbage(img.pixels.size());
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    const std::size_t px = i / 4, x = px % w, y = px / w;
    // The slope down the image grows with the channel: channel 0 does not change with y at all,
    // channel 3 gains 3 a row. Values wrap at 256.
    const std::uint8_t smooth = static_cast<std::uint8_t>(x * 3 + y * (i % 4));
    // Bands of four rows alternate: rows 0 to 3 have noise in their low four bits, rows 4 to 7 are
    // smooth, and so on. The different bands favour different filters.
    img.pixels[i] = (y / 4) % 2 ? smooth : static_cast<std::uint8_t>(smooth ^ (noise[i] & 0x0f));
    if (opaque && i % 4 == 3) img.pixels[i] = 255;
  }
  return img;
}

TEST(DecodeImageRows, SameRowsAndErrorsAsTheWholeDecode) {
  // 9 x 7 RGB pixels are 189 bytes. Steps of 7 modulo 256 repeat only after 256 values, so all of
  // these bytes differ and a misplaced row, pixel or channel cannot go unnoticed.
  ByteVec ramp(std::size_t{9} * 7 * 3);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i * 7);
  const struct {
    const char* name;
    ByteVec bytes;
  } cases[] = {
      {"grey 8", test::png_file(test::png_spec(3, 2, 8, 0, {0, 90, 200, 1, 2, 3}))},
      {"grey 1", test::png_file(test::png_spec(3, 2, 1, 0, {0b10100000, 0b01000000}))},
      {"grey 16", test::png_file(test::png_spec(1, 2, 16, 0, {0x12, 0x34, 0xfe, 0x01}))},
      {"grey tRNS", test::png_file(test::png_spec(2, 1, 8, 0, {10, 20}, {}, {0, 20}))},
      {"grey alpha", test::png_file(test::png_spec(2, 1, 8, 4, {50, 128, 7, 0}))},
      {"rgb 16", test::png_file(test::png_spec(1, 1, 16, 2, {0xff, 0, 0x80, 0, 0, 0xff}))},
      {"palette tRNS",
       test::png_file(test::png_spec(3, 1, 8, 3, {0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 128}))},
      {"rgba 16", test::png_file(test::png_spec(1, 1, 16, 6, {0xff, 0xff, 0, 0, 0x80, 0, 0x40, 0}))},
      {"rgb interlaced", test::png_file(test::png_spec(9, 7, 8, 2, ramp, {}, {}, true))},
      {"rgb", test::png_file(test::png_spec(9, 7, 8, 2, ramp))},
      {"rgba, every filter", encode_png(busy_image(67, 41, false)).value()},
      {"opaque rgba, every filter", encode_png(busy_image(64, 40, true)).value()},
      {"jpeg", test::jpeg_flat(16, 8, TJPF_RGB, TJSAMP_420, {10, 20, 30})},
      {"gif", test::gif_file({3, 2, {0, 0, 0, 9, 9, 9}, {test::gif_frame(1, 0, 2, 2, {1, 0, 1, 1})}})},
      {"unknown", ByteVec{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
  };
  RowOptions unchecked;
  unchecked.verify_zlib_checksum = false;
  // The same comparisons run with and without the checksum, because waiving it must change nothing
  // for these files.
  for (const RowOptions& options : {RowOptions{}, unchecked}) {
    SCOPED_TRACE(options.verify_zlib_checksum ? "adler-32 checked" : "adler-32 not checked");
    for (const auto& c : cases) expect_same_as_whole(c.bytes, c.name, options);

    // Every prefix, and damage anywhere: the streamed rows fail exactly where
    // the whole decode does, and agree where it succeeds.
    const ByteVec png = encode_png(busy_image(23, 9, false)).value();
    // Each prefix is copied into a buffer of its own length, so a read past the cut also leaves
    // the vector's contents.
    for (std::size_t n = 0; n < png.size(); ++n) {
      const std::string what = "prefix " + std::to_string(n);
      expect_same_as_whole(ByteVec(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n)), what.c_str(),
                           options);
    }
    // Damage starts after the eight signature bytes, so the file is still taken for a PNG. A flip
    // inside the Adler-32 has to fail even when that sum is waived, because the CRC of the chunk
    // around it no longer matches.
    for (std::size_t at = 8; at < png.size(); ++at) {
      ByteVec damaged = png;
      damaged[at] ^= 0x5a;
      const std::string what = "byte " + std::to_string(at) + " flipped";
      expect_same_as_whole(damaged, what.c_str(), options);
    }
  }
}

// A wrong Adler-32 under correct CRCs: refused unless the caller waives
// the checksum.
TEST(DecodeImageRows, TheAdlerIsWaivedOnlyOnRequest) {
  const ByteVec png = encode_png(busy_image(40, 30, true)).value();
  const auto whole = decode_image(png);
  ASSERT_TRUE(whole);
  RowOptions unchecked;
  unchecked.verify_zlib_checksum = false;
  // The checksum's first byte changed, and the CRC of its IDAT chunk made
  // right again.
  const std::size_t adler_at = png.size() - 12 - 4 - 4;
  // Finds the last IDAT by walking the chunks from byte 8, after the signature. A chunk takes 12
  // bytes for length, type and CRC plus its data, whose length is big-endian: IHDR holds 13 bytes,
  // so the next chunk begins at 8 + 25 = 33.
  const std::size_t chunk_at = [&] {
    std::size_t pos = 8, last = 0;
    while (pos + 8 <= png.size()) {
      if (std::string_view(reinterpret_cast<const char*>(png.data() + pos + 4), 4) == "IDAT") last = pos;
      pos += 12 + ((std::size_t{png[pos]} << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3]);
    }
    return last;
  }();
  ByteVec bad_adler = png;
  // The offset counts back from the end of the file: 12 bytes of IEND, 4 of the IDAT's CRC and the
  // 4 of the Adler-32 itself. This relies on the last IDAT standing directly before IEND and
  // holding the whole checksum.
  bad_adler[adler_at] ^= 1;
  const std::size_t crc_at = png.size() - 12 - 4;
  // A chunk's CRC covers its type and data but not its length field, so the sum starts 4 bytes
  // into the chunk and ends where the stored CRC begins.
  const std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, bad_adler.data() + chunk_at + 4, static_cast<uInt>(crc_at - chunk_at - 4)));
  // PNG stores the CRC high byte first, so the shifts run 24, 16, 8, 0.
  for (std::size_t i = 0; i < 4; ++i) bad_adler[crc_at + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_FALSE(decode_image(bad_adler));
  Collected checked_rows, unchecked_rows;
  EXPECT_FALSE(decode_rows(bad_adler, checked_rows));
  // Fatal, so that rows from a failed decode are not compared below.
  ASSERT_TRUE(decode_rows(bad_adler, unchecked_rows, unchecked));
  EXPECT_TRUE(unchecked_rows.pixels == whole->rgba.pixels);
}

// A file of a few KiB that claims 2^28 pixels fails before the receiver
// starts, so a receiver sized by the header never allocates.
TEST(DecodeImageRows, HugeClaimsFailBeforeTheReceiverStarts) {
  ByteVec png_data = {0x78, 0x9c};
  const ByteVec noise = garbage(33 * 1024);
  png_data.insert(png_data.end(), noise.begin(), noise.end());
  // The first file claims exactly 2^28 pixels, which the cap still admits, so it has to fail on
  // its data before a start is reported. The second is over the cap and fails on its header.
  const ByteVec cases[] = {test::png_with_header(16384, 16384, 1, 0, png_data),
                           test::png_with_header(100000, 100000, 8, 6, png_data)};
  for (const ByteVec& bytes : cases) {
    Collected got;
    const auto rows = decode_rows(bytes, got);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error(), decode_image(bytes).error());
    EXPECT_EQ(got.starts, 0);
  }
}


// Produces a complete zlib stream, header and Adler-32 included, as window bits of 15 ask for.
// Level and strategy decide which kinds of DEFLATE block and match the inflater will meet.
ByteVec zlib_compress(const ByteVec& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
  // The output has room for the worst case, so a single call with Z_FINISH must reach the end of
  // the stream; anything less fails the expectation below.
  ByteVec out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's own reading, without the Adler-32 as the row inflater: the
// output, or nothing where zlib refuses the stream or leaves bytes over.
std::optional<ByteVec> zlib_inflate(const ByteVec& stream, std::size_t expected) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  // This must follow inflateInit, as it changes a setting in the state which that call creates.
  inflateValidate(&z, 0);
  // One byte more than expected makes an overlong stream visible: if 10 bytes are expected and 11
  // come out, 11 are returned and the caller's comparison fails. A stream that is longer still
  // does not reach its end in this buffer, and the result is nothing.
  ByteVec out(expected + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  // Bytes left in the input mean that something follows the checksum, which counts as a refusal.
  const bool ok = rc == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  if (!ok) return std::nullopt;
  return out;
}

// Rows may already have been collected when the inflater fails; they are dropped, so the caller
// sees either the full output or nothing.
std::optional<ByteVec> inflate_rows_of(const ByteVec& stream, std::size_t row_bytes, std::uint64_t rows) {
  ByteVec out;
  const bool ok = detail::inflate_rows(stream, row_bytes, rows, [&](const std::uint8_t* row) {
    out.insert(out.end(), row, row + row_bytes);
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

// The row inflater against a whole-buffer inflate: every level and
// strategy, data with short and long matches and none, rows of several
// widths, exact row counts; then damaged streams, which it may refuse more
// often (a short last row) but never accept or read differently.
TEST(InflateRows, AgreesWithZlib) {
  ByteVec text;
  for (int i = 0; text.size() < 300000; ++i) {
    const std::string word = "row " + std::to_string(i % 977) + (i % 5 ? " ink " : " paper ");
    text.insert(text.end(), word.begin(), word.end());
  }
  // Long stretches of 255 give the longest matches, and a byte that may differ at every 997th
  // place breaks them at points that do not line up with the rows of 5000.
  ByteVec runs(200000, 255);
  for (std::size_t i = 0; i < runs.size(); i += 997) runs[i] = static_cast<std::uint8_t>(i);
  const struct {
    const char* name;
    ByteVec data;
    std::size_t row_bytes;
  } inputs[] = {
      {"text", ByteVec(text.begin(), text.begin() + 4961 * 60), 4961},
      {"runs", runs, 5000},
      {"noise", garbage(21000), 7},
      {"one byte", ByteVec{42}, 1},
  };
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  std::vector<ByteVec> streams;
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.name);
    // The inflater deals in whole rows, so an input that did not divide evenly would make the
    // exact row counts below meaningless.
    ASSERT_EQ(in.data.size() % in.row_bytes, 0u);
    const std::uint64_t rows = in.data.size() / in.row_bytes;
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : strategies) {
        // Level and strategy share one number: level 6 with Z_RLE, which is 3, shows as 63.
        SCOPED_TRACE(level * 10 + strategy);
        const ByteVec z = zlib_compress(in.data, level, strategy);
        const auto out = inflate_rows_of(z, in.row_bytes, rows);
        ASSERT_TRUE(out);
        EXPECT_TRUE(*out == in.data);
        // Exactly so many rows, and nothing after the checksum.
        EXPECT_FALSE(inflate_rows_of(z, in.row_bytes, rows + 1));
        // The one-byte input has a single row, and asking for zero rows is left out of the test.
        if (rows > 1) {
          EXPECT_FALSE(inflate_rows_of(z, in.row_bytes, rows - 1));
        }
        ByteVec longer = z;
        longer.push_back(0);
        EXPECT_FALSE(inflate_rows_of(longer, in.row_bytes, rows));
        // Dropping the last byte cuts into the Adler-32. Its value is not compared, but its four
        // bytes must be present.
        EXPECT_FALSE(inflate_rows_of(ByteVec(z.begin(), z.end() - 1), in.row_bytes, rows));
        // Only the streams of the noise and the single byte are small enough, which makes 2 inputs
        // * 4 levels * 5 strategies = 40 streams, each damaged 150 times below.
        if (in.data.size() < 100000) streams.push_back(z);
      }
    }
  }
  std::uint32_t state = 12345;
  for (const ByteVec& z : streams) {
    // The undamaged stream is known to inflate, so the optional can be dereferenced directly; 1 <<
    // 20 is ample for at most 21000 bytes.
    const std::size_t size = zlib_inflate(z, 1 << 20)->size();
    for (int k = 0; k < 150; ++k) {
      ByteVec damaged = z;
      state = state * 1664525u + 1013904223u;
      // The position skips the two-byte zlib header and comes from the upper bits of the state,
      // while the lowest three bits choose which single bit to flip.
      const std::size_t at = 2 + (state >> 8) % (damaged.size() - 2);
      damaged[at] ^= static_cast<std::uint8_t>(1u << (state % 8));
      // Every third stream is also cut off right after the flipped byte, which mixes truncation
      // with damage.
      if (k % 3 == 0) damaged.resize(at + 1);
      // Rows of one byte let the output end anywhere, so only the total length has to match.
      const auto ours = inflate_rows_of(damaged, 1, size);
      if (!ours) continue;
      const auto theirs = zlib_inflate(damaged, size);
      ASSERT_TRUE(theirs) << "accepted what zlib refuses, byte " << at;
      EXPECT_TRUE(*ours == *theirs) << "byte " << at;
    }
  }
}

}  // namespace
}  // namespace qv::image

namespace qv::image {
namespace {

// A blank 1-bit grey PNG of 8000 x 8000 (64 Mpx, 256 MB as RGBA) compresses
// to a few kilobytes; under the limits for its size it is refused before any
// pixel buffer exists, while an ordinary image decodes as before.
TEST(DecodeLimitsForInput, PixelCapFollowsTheData) {
  const std::uint32_t side = 8000;
  // Each row is one filter byte, 0 for no filter, and 8000 / 8 = 1000 bytes of pixels. That makes
  // 8008000 zero bytes, which compress extremely well.
  std::vector<std::uint8_t> raw(std::size_t{side} * (side / 8 + 1), 0);
  // On input this is the capacity of the buffer, and compress2 replaces it with the length used,
  // so packed is shortened afterwards.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  ASSERT_EQ(compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  packed.resize(packed_size);
  const ByteVec bomb = test::png_with_header(side, side, 1, 0, packed);
  // Checks the premise of the test: at 64 pixels a byte, fewer than 100000 bytes earn under
  // 6400000 pixels, so the fixed minimum decides the cap for this file.
  ASSERT_LT(bomb.size(), std::size_t{100000});

  // The cap grows by 64 pixels for each input byte, with a floor for small inputs and the caller's
  // base as the ceiling. At 1 << 20 bytes that is 64 << 20, or 67108864. At 1 << 30 the product
  // would be 2^36, so the default applies. The ceiling also beats the floor, which is why a base
  // of 1000 stays 1000.
  struct Case {
    std::size_t input_bytes;
    std::uint64_t base;
    std::uint64_t expected;
  } cases[] = {
      {0, kDefaultMaxPixels, kPixelsAlwaysAllowed},
      {1000, kDefaultMaxPixels, kPixelsAlwaysAllowed},
      {1 << 20, kDefaultMaxPixels, std::uint64_t{64} << 20},  // a megabyte asks for 64 Mpx at most
      {std::size_t{1} << 30, kDefaultMaxPixels, kDefaultMaxPixels},
      {1 << 20, 1000, 1000},  // a caller's lower cap stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_limits_for_input(c.input_bytes, DecodeLimits{c.base}).max_pixels, c.expected) << c.input_bytes;
  }

  // 8000 x 8000 is 64000000 pixels, under the default cap of 268435456 but over the 16777216
  // allowed to a file this small. It is the derived limit that refuses it, as the number in the
  // message shows.
  auto refused = decode_image(bomb, decode_limits_for_input(bomb.size()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DecodeErrorKind::TooLarge);
  EXPECT_EQ(refused.error().message, "PNG: image of 8000 x 8000 pixels exceeds the limit of 16777216 pixels");

  const ByteVec small = test::png_file(test::png_spec(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}));
  // The floor keeps tiny files usable: these few bytes are far from any ratio limit, and two
  // pixels lie well below the minimum cap.
  auto decoded = decode_image(small, decode_limits_for_input(small.size()));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->rgba.width, 2u);
}

}  // namespace
}  // namespace qv::image
