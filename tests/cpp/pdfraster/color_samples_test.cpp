/*
 * Checks how colour spaces are parsed and how raw image samples become pixels. A fixture builds a
 * small PDF around one object, loads it and hands over both document and object, since an object
 * may refer to others. Colour space tests compare the parsed value directly. Sample tests decode
 * to PNG and read that PNG back, so the assertions see final RGBA bytes. Unsupported or
 * inconsistent input has to give an empty result.
 */
#include <gtest/gtest.h>

#include "image/decode.h"
#include "pdfread/color_space.h"
#include "pdfread/reader.h"
#include "raster/pdf_samples.h"
#include "raw_pdf.h"

namespace qv::raster {
namespace {

using pdfread::DeviceColorKind;
using pdfread::PdfColorSpace;
using pdfread::PdfDocument;
using pdfread::Rgb8;
using qv::testing::raw_pdf;
using qv::testing::stream_object;

// A document whose object 2 is under test, with helper objects from 3 on.
struct Fixture {
  PdfDocument doc;
  pdfread::PdfObject subject;
};

// Objects 1, 2 and 9 are overwritten, so helpers passed in extra must use other numbers. EXPECT is
// used because gtest's ASSERT macros cannot stand in a function that returns a value.
Fixture fixture(const std::string& subject, std::map<int, std::string> extra = {}) {
  extra[1] = "<< /Type /Catalog /Pages 9 0 R >>";
  extra[9] = "<< /Type /Pages /Kids [] /Count 0 >>";
  extra[2] = subject;
  auto doc = PdfDocument::load(qv::testing::bytes_of(raw_pdf(extra)));
  EXPECT_TRUE(doc.has_value());
  auto obj = doc->lookup({2, 0});
  EXPECT_TRUE(obj.has_value());
  return {std::move(*doc), *obj};
}

std::optional<PdfColorSpace> space_of(const std::string& object, std::map<int, std::string> extra = {}) {
  Fixture f = fixture(object, std::move(extra));
  return pdfread::parse_pdf_color_space(f.doc, f.subject);
}

// Writes a PDF hex string, so {1, 2} gives <0102>. Values must lie in 0 to 255: the buffer has
// room for two digits and the terminator.
std::string hex(const std::vector<int>& bytes) {
  std::string s = "<";
  char b[4];
  for (int v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s + ">";
}

const PdfColorSpace kRgb = PdfColorSpace::device(DeviceColorKind::Rgb);
const PdfColorSpace kGray = PdfColorSpace::device(DeviceColorKind::Gray);

TEST(PdfColorSpaces, DeviceIccAndIndexedSpaces) {
  const std::map<int, std::string> icc = {
      {3, stream_object("/N 3", "profile")},
      {4, stream_object("/N 2 /Alternate /DeviceGray", "x")},
      {5, stream_object("/N 2", "x")},
      {6, stream_object("", "x")},
  };
  // ICCBased spaces are resolved from the stream dictionary: /N 3 gives RGB although the data is
  // no real profile, /N 2 falls back to /Alternate, and without one the space is unsupported. The
  // Indexed case keeps the 6 palette bytes it has although 255 is given as the highest index.
  struct Case {
    const char* object;
    std::optional<PdfColorSpace> expected;
  } cases[] = {
      {"/DeviceRGB", kRgb},
      {"[/DeviceRGB]", kRgb},
      {"/RGB", std::nullopt},
      {"/DeviceRgb", std::nullopt},
      {"/Lab", std::nullopt},
      {"[/ICCBased 3 0 R]", kRgb},
      {"[/ICCBased 4 0 R]", kGray},
      {"[/ICCBased 5 0 R]", std::nullopt},
      {"[/ICCBased 6 0 R]", std::nullopt},
      {"[/Indexed /DeviceRGB 255 <010203040506>]",
       PdfColorSpace{PdfColorSpace::Indexed{{1, 2, 3, 4, 5, 6}, DeviceColorKind::Rgb}}},
      {"[/Indexed [/Indexed /DeviceRGB 1 <000000>] 1 <00>]", std::nullopt},
      {"[/Indexed /DeviceRGB 1]", std::nullopt},
      // A base that refers to its own array ends, unsupported.
      {"[/Indexed 2 0 R 1 <00>]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(space_of(c.object, icc), c.expected) << c.object;
}

// The table has one colour for each tint byte, so i runs from 0 to 255. The result refers into s,
// which must outlive it; std::get throws if s is not a Separation.
const Rgb8& entry(const PdfColorSpace& s, int i) {
  return std::get<PdfColorSpace::Separation>(s.v).table[static_cast<std::size_t>(i)];
}

TEST(PdfColorSpaces, SeparationTables) {
  auto cmyk = space_of("[/Separation /S /DeviceCMYK << /FunctionType 2 /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>]");
  ASSERT_TRUE(cmyk.has_value());
  EXPECT_EQ(entry(*cmyk, 0), (Rgb8{255, 255, 255}));
  EXPECT_EQ(entry(*cmyk, 255), (Rgb8{255, 0, 255}));
  // Pinned one below 255 - 128 = 127, so a change in rounding shows up here.
  EXPECT_EQ(entry(*cmyk, 128), (Rgb8{255, 126, 255}));

  auto flat = space_of("[/Separation /S /DeviceGray << /FunctionType 2 /N 0 >>]");
  ASSERT_TRUE(flat.has_value());
  // /N 0 acts as the small exponent 0.001: tint 0 stays black, where a true power of 0 would give
  // 1 and hence white. Entry 1 comes to about 253.6 and is cut to 253.
  EXPECT_EQ(entry(*flat, 0), (Rgb8{0, 0, 0}));
  EXPECT_EQ(entry(*flat, 1)[0], 253);  // (1/255)^0.001 is just below 0.995

  const std::map<int, std::string> sampled = {
      {3, stream_object("/FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1]", "\x00\xff")},
      {4, stream_object("/FunctionType 0 /Size [1] /BitsPerSample 8 /Domain [0 1] /Range [0 1]", "\x00\xff")},
      {5, stream_object("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }")},
  };
  // A literal that starts with a NUL becomes an empty std::string, so object 3 is written again
  // with the length given explicitly to keep both sample bytes.
  std::map<int, std::string> with_nul = sampled;
  with_nul[3] = "<< /FunctionType 0 /Size [2] /BitsPerSample 8 /Domain [0 1] /Range [0 1] /Length 2 >>\nstream\n" +
                std::string("\x00\xff", 2) + "\nendstream";
  auto ramp = space_of("[/Separation /S /DeviceGray 3 0 R]", with_nul);
  ASSERT_TRUE(ramp.has_value());
  // Two samples, 0 and 255, are joined by a straight line, so tint i comes out as grey i.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(entry(*ramp, i), (Rgb8{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)})) << i;
  EXPECT_FALSE(space_of("[/Separation /S /DeviceGray 4 0 R]", with_nul).has_value());
  EXPECT_FALSE(space_of("[/Separation /S /DeviceGray 5 0 R]", with_nul).has_value());
  EXPECT_FALSE(space_of("[/Separation /S /DeviceGray << /FunctionType 3 /Functions [] >>]").has_value());
}

TEST(PdfColorSpaces, DeviceColoursToRgb) {
  const std::uint8_t white[] = {0, 0, 0, 0}, black[] = {0, 0, 0, 255}, three[] = {1, 2, 3};
  EXPECT_EQ(pdfread::device_color_to_rgb8(DeviceColorKind::Cmyk, white), (Rgb8{255, 255, 255}));
  EXPECT_EQ(pdfread::device_color_to_rgb8(DeviceColorKind::Cmyk, black), (Rgb8{0, 0, 0}));
  // Too few components are refused, while the Gray call below reads the first byte and ignores the
  // rest.
  EXPECT_FALSE(pdfread::device_color_to_rgb8(DeviceColorKind::Cmyk, three).has_value());
  EXPECT_EQ(pdfread::device_color_to_rgb8(DeviceColorKind::Gray, three), (Rgb8{1, 1, 1}));
}

// ---- samples ----

struct Decoded {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  // Pixels lie row by row with four bytes each: in an image 2 wide, (1, 1) starts at (1 * 2 + 1) *
  // 4 = 12. The coordinates are not checked. The bytes widen to int so that failures print as
  // numbers.
  std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * w + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// The stream has no filter, so the same data serves as the stream and as the decoded bytes passed
// beside the object. An empty result means the decoder refused the image.
std::optional<Decoded> samples(const std::string& dict, const std::string& data, std::map<int, std::string> extra = {}) {
  Fixture f = fixture(stream_object(dict, data), std::move(extra));
  auto bytes = qv::testing::bytes_of(data);
  auto png = decode_image_samples(f.doc, f.subject, bytes);
  if (!png) return std::nullopt;
  auto img = image::decode_image(*png);
  EXPECT_TRUE(img.has_value());
  return Decoded{img->rgba.width, img->rgba.height, img->rgba.pixels};
}

// Builds data from numbers so that zero bytes survive, which a plain string literal would cut off.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(PdfImageSamples, BitDepthsAndSpaces) {
  auto rgb = samples("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                     bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ASSERT_TRUE(rgb.has_value());
  EXPECT_EQ(rgb->at(0, 0), (std::array<int, 4>{1, 2, 3, 255}));
  EXPECT_EQ(rgb->at(1, 1), (std::array<int, 4>{10, 11, 12, 255}));

  // 10 one-bit pixels use 2 bytes a row; the padding bits are ignored.
  auto bits = samples("/Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", bytes({0x80, 0x7f, 0x00, 0x40}));
  ASSERT_TRUE(bits.has_value());
  EXPECT_EQ(bits->at(0, 0)[0], 255);
  EXPECT_EQ(bits->at(1, 0)[0], 0);
  // Pixel 9 is the second bit of the row's second byte. 0x7f is 0111 1111, so pixel 8 is black and
  // pixel 9 white.
  EXPECT_EQ(bits->at(9, 0)[0], 255);
  EXPECT_EQ(bits->at(9, 1)[0], 255);
  EXPECT_EQ(bits->at(8, 1)[0], 0);

  // /ImageMask is not treated as a stencil on this path and the depth defaults to 8, so the byte
  // 0x40 is grey 64.
  auto no_space = samples("/Width 1 /Height 1 /ImageMask true", bytes({0x40}));
  ASSERT_TRUE(no_space.has_value());
  EXPECT_EQ(no_space->at(0, 0), (std::array<int, 4>{64, 64, 64, 255}));

  auto four = samples("/Width 2 /Height 1 /BitsPerComponent 4", bytes({0xF1}));
  ASSERT_TRUE(four.has_value());
  EXPECT_EQ(four->at(0, 0)[0], 255);
  // Samples are scaled to the full range: 1 of 15 gives 17. For three bits, 0x60 starts with 011,
  // and 3 * 255 / 7 gives 109; for two bits the steps are 85.
  EXPECT_EQ(four->at(1, 0)[0], 17);
  auto three = samples("/Width 1 /Height 1 /BitsPerComponent 3", bytes({0x60}));
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->at(0, 0)[0], 109);
  auto two = samples("/Width 4 /Height 1 /BitsPerComponent 2", bytes({0x1B}));
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ((std::array<int, 4>{two->at(0, 0)[0], two->at(1, 0)[0], two->at(2, 0)[0], two->at(3, 0)[0]}),
            (std::array<int, 4>{0, 85, 170, 255}));

  EXPECT_FALSE(samples("/Width 1 /Height 1 /BitsPerComponent 16", bytes({1, 2})).has_value());
  // Two by two RGB pixels need 12 bytes, so 11 are refused instead of being padded.
  EXPECT_FALSE(samples("/Width 2 /Height 2 /ColorSpace /DeviceRGB", std::string(11, 'x')).has_value());
  EXPECT_FALSE(samples("/Width 1 /Height 1 /ColorSpace /Lab", "x").has_value());

  auto cmyk = samples("/Width 2 /Height 1 /ColorSpace /DeviceCMYK", bytes({0, 0, 0, 255, 255, 0, 0, 0}));
  ASSERT_TRUE(cmyk.has_value());
  EXPECT_EQ(cmyk->at(0, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(cmyk->at(1, 0), (std::array<int, 4>{0, 255, 255, 255}));

  // Sixteen entries of three bytes, each byte equal to its position. The sample 0x30 has index 3
  // in its high half, which picks bytes 9, 10 and 11.
  std::vector<int> palette48(48);
  for (int i = 0; i < 48; ++i) palette48[static_cast<std::size_t>(i)] = i;
  auto indexed = samples("/Width 1 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 " +
                             hex(palette48) + "]",
                         bytes({0x30}));
  ASSERT_TRUE(indexed.has_value());
  EXPECT_EQ(indexed->at(0, 0), (std::array<int, 4>{9, 10, 11, 255}));
  // The palette has 12 entries and the sample asks for index 15, so the whole image is refused.
  EXPECT_FALSE(samples("/Width 1 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 11 " +
                           hex(std::vector<int>(36, 0)) + "]",
                       bytes({0xF0}))
                   .has_value());
}

TEST(PdfImageSamples, SoftMasks) {
  const std::map<int, std::string> masks = {
      {3, stream_object("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", bytes({10, 20, 30, 40}))},
      {4, stream_object("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", bytes({200, 100, 0}))},
  };
  // The 2 by 2 mask is stretched over 4 by 4 pixels, so each mask sample covers a 2 by 2 block:
  // (2, 1) falls on mask pixel (1, 0), which is 20.
  auto big = samples("/Width 4 /Height 4 /SMask 3 0 R", std::string(16, '\x7f'), masks);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->at(1, 1)[3], 10);
  EXPECT_EQ(big->at(2, 1)[3], 20);
  EXPECT_EQ(big->at(3, 3)[3], 40);
  auto rgb_mask = samples("/Width 1 /Height 1 /SMask 4 0 R", "x", masks);
  ASSERT_TRUE(rgb_mask.has_value());
  EXPECT_EQ(rgb_mask->at(0, 0)[3], 100);
  // Object 30 does not exist; the image is still decoded and stays opaque.
  auto missing = samples("/Width 1 /Height 1 /SMask 30 0 R", "x", masks);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->at(0, 0)[3], 255);

  const std::uint8_t row[] = {1, 2, 3};
  // Target column x reads source column x * 3 / 4 rounded down: 0, 0, 1, 2.
  EXPECT_EQ(resample_alpha_nearest(row, 3, 1, 4, 1), (std::vector<std::uint8_t>{1, 1, 2, 3}));
  EXPECT_TRUE(resample_alpha_nearest(row, 3, 1, 0, 1).empty());
}

TEST(PdfImageSamples, StencilMasksPaintInTheFillColour) {
  Fixture f = fixture(stream_object("/Width 2 /Height 1 /ImageMask true", bytes({0x40})));
  const auto data = qv::testing::bytes_of(bytes({0x40}));
  auto png = decode_stencil_mask(f.doc, f.subject, data, {1, 0, 0});
  ASSERT_TRUE(png.has_value());
  auto img = image::decode_image(*png);
  ASSERT_TRUE(img.has_value());
  const auto& p = img->rgba.pixels;
  // 0x40 starts with the bits 0 and 1. A 0 bit paints, so the first pixel is opaque red and the
  // second, whose alpha is p[7], is clear. /Decode [1 0] below swaps the two.
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[7]}), (std::vector<int>{255, 0, 0, 255, 0}));
  Fixture inverted = fixture(stream_object("/Width 2 /Height 1 /ImageMask true /Decode [1 0]", bytes({0x40})));
  auto png2 = decode_stencil_mask(inverted.doc, inverted.subject, data, {0, 0, 1});
  ASSERT_TRUE(png2.has_value());
  auto img2 = image::decode_image(*png2);
  ASSERT_TRUE(img2.has_value());
  EXPECT_EQ(img2->rgba.pixels[3], 0);
  EXPECT_EQ(img2->rgba.pixels[7], 255);
}

TEST(PdfImageSamples, HugeDimensionsAreRefusedBeforeAllocating) {
  // The pixel count times three no longer fits in 64 bits, so the size arithmetic must not wrap to
  // a small number that one byte would satisfy.
  EXPECT_FALSE(samples("/Width 4294967295 /Height 4294967295 /ColorSpace /DeviceRGB", "x").has_value());
  // Here nothing overflows: a row takes 12500 bytes and the image 1.25 billion, far more than the
  // 1 MiB supplied.
  EXPECT_FALSE(samples("/Width 100000 /Height 100000 /BitsPerComponent 1", std::string(1 << 20, '\0')).has_value());
}

}  // namespace
}  // namespace qv::raster
