/*
 * Tests reading image dimensions and JPEG colour information from headers, without decoding
 * pixels. Inputs are either fixtures from real encoders or byte strings written out by hand, so
 * that single header fields can be set to edge values. The JPEG tests start from encoder output
 * and then replace or damage its marker segments, which shows what the probe concludes from each
 * marker and when it gives up.
 */
#include "image/probe.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>

#include "fixtures.h"

namespace qv::image {
namespace {

using namespace std::string_literals;
using test::ByteVec;

// Copies by length, so zero bytes inside the string survive.
ByteVec bytes_of(const std::string& s) { return ByteVec(s.begin(), s.end()); }

TEST(ProbeSize, ReadsHeadersOfEachFormat) {
  // The handmade WebP and BMP sizes are little-endian: \x40\x01 is 0x0140 = 320. VP8X stores each
  // side minus one in 24 bits, so \xff\x03\0 is 1023 and means 1024. In the top-down BMP,
  // \xf0\xff\xff\xff is -16 and must come back as 16. The refused VP8 entry differs from the
  // accepted one in the low bit of its frame tag, which marks a frame that is not a key frame and
  // so carries no size.
  const std::pair<ByteVec, std::optional<ImageSize>> cases[] = {
      {test::png_with_header(640, 480, 8, 2, {}), ImageSize{640, 480}},
      {test::jpeg_flat(24, 9, TJPF_RGB, TJSAMP_420, {1, 2, 3}), ImageSize{24, 9}},
      {test::gif_file({300, 2, {0, 0, 0, 1, 1, 1}, {test::gif_frame(0, 0, 1, 1, {0})}}),
       ImageSize{300, 2}},
      {bytes_of("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\x10\0\0\x9d\x01\x2a\x40\x01\xf0\x00"s),
       ImageSize{320, 240}},
      // Lossless: 14-bit width-1 = 99 and height-1 = 49.
      {bytes_of("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f\x63\x40\x0c\x00"s), ImageSize{100, 50}},
      {bytes_of("RIFF\0\0\0\0WEBPVP8X\0\0\0\0\x10\0\0\0\xff\x03\0\x01\0\0"s), ImageSize{1024, 2}},
      {bytes_of("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0\x20\0\0\0\x10\0\0\0"s), ImageSize{32, 16}},
      // Negative height: rows stored top-down.
      {bytes_of("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0\x20\0\0\0\xf0\xff\xff\xff"s),
       ImageSize{32, 16}},
      {bytes_of("BM\0\0\0\0\0\0\0\0\0\0\0\0\x0c\0\0\0\x07\0\x05\0"s), ImageSize{7, 5}},
      // Refused: cut short, zero or negative sizes, no prober for the format.
      {bytes_of("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02"s), std::nullopt},
      {test::png_with_header(0, 480, 8, 2, {}), std::nullopt},
      {test::png_with_header(0x80000000u, 1, 8, 2, {}), std::nullopt},
      {bytes_of("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28\0\0\0\xf0\xff\xff\xff\x10\0\0\0"s), std::nullopt},
      {bytes_of("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\x11\0\0\x9d\x01\x2a\x40\x01\xf0\x00"s), std::nullopt},
      {bytes_of("GIF89a\0\0\x10\0"s), std::nullopt},
      {bytes_of("GIF89a\x10\0"s), std::nullopt},
      {bytes_of("II\x2a\0\x08\0\0\0"s), std::nullopt},
      {bytes_of("\xff\xd8\xff\xc0\0\x11\x08\0\0\0\x10\x03"s), std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(probe_size(cases[i].first), cases[i].second) << "case " << i;
}

TEST(ProbeJpeg, ColourSpaceFromComponentsAndMarkers) {
  // One encoder file for each component count: three, one and four. The cases below vary only the
  // application markers around them, so any difference in the result comes from those markers.
  ByteVec ycc = test::jpeg_flat(8, 8, TJPF_RGB, TJSAMP_444, {1, 2, 3});
  ByteVec grey = test::jpeg_flat(8, 8, TJPF_GRAY, TJSAMP_GRAY, {1});
  ByteVec ycck = test::jpeg_flat(8, 8, TJPF_CMYK, TJSAMP_444, {1, 2, 3, 4});
  using test::jpeg_adobe_segment;
  using test::jpeg_jfif_segment;
  using test::jpeg_replace_app_markers;
  struct Case {
    const char* name;
    ByteVec bytes;
    JpegColorSpace space;
    // Holds the transform byte of the Adobe segment, and nullopt when the file has none; 0 is a
    // real value and must stay distinct from absence.
    std::optional<std::uint8_t> transform;
    // Expected only for four-component files that carry an Adobe segment: the same CMYK data
    // without the segment counts as not inverted.
    bool inverted;
  } cases[] = {
      {"jfif colour", ycc, JpegColorSpace::YCbCr, std::nullopt, false},
      {"grey", grey, JpegColorSpace::Gray, std::nullopt, false},
      {"adobe rgb", jpeg_replace_app_markers(ycc, {jpeg_adobe_segment(0)}), JpegColorSpace::Rgb, 0,
       false},
      {"adobe ycc", jpeg_replace_app_markers(ycc, {jpeg_adobe_segment(1)}), JpegColorSpace::YCbCr,
       1, false},
      {"jfif wins over adobe",
       jpeg_replace_app_markers(ycc, {jpeg_jfif_segment(), jpeg_adobe_segment(0)}),
       JpegColorSpace::YCbCr, 0, false},
      {"no markers, numbered ids", jpeg_replace_app_markers(ycc, {}), JpegColorSpace::YCbCr,
       std::nullopt, false},
      {"ycck", ycck, JpegColorSpace::Ycck, 2, true},
      {"adobe cmyk", jpeg_replace_app_markers(ycck, {jpeg_adobe_segment(0)}), JpegColorSpace::Cmyk,
       0, true},
      {"bare cmyk", jpeg_replace_app_markers(ycck, {}), JpegColorSpace::Cmyk, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = probe_jpeg(c.bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 8u);
    EXPECT_EQ(info->height, 8u);
    EXPECT_EQ(info->bits_per_sample, 8);
    EXPECT_EQ(info->color_space, c.space);
    EXPECT_EQ(info->adobe_transform, c.transform);
    EXPECT_EQ(info->adobe_inverted, c.inverted);
  }
}

TEST(ProbeJpeg, MarkerWalkStopsAtDamage) {
  ByteVec good = test::jpeg_flat(8, 8, TJPF_GRAY, TJSAMP_GRAY, {1});
  // Copied before the search, so an index found in good is valid in second_sof too.
  ByteVec second_sof = good;
  // Duplicate the frame header: two SOF markers are not a valid file.
  for (std::size_t i = 2; i + 4 < good.size(); ++i)
    if (good[i] == 0xff && good[i + 1] == 0xc0) {
      // The length counts its own two bytes, so the copied frame header is 2 + len bytes with its
      // marker. A single grey component gives 8 + 3 = 11, thus 13 bytes.
      std::size_t len = (good[i + 2] << 8) | good[i + 3];
      second_sof.insert(second_sof.begin() + i, good.begin() + i, good.begin() + i + 2 + len);
      break;
    }
  ByteVec overlong = good;
  overlong[4] = 0xff;  // the first segment's length now runs past the end
  overlong[5] = 0xff;
  // Length 1 is impossible, since the field itself takes two bytes.
  ByteVec short_length = good;
  short_length[4] = 0;
  short_length[5] = 1;
  // The last entry is a start marker followed directly by an end marker, so no frame header is
  // ever met.
  for (const ByteVec& bad : {second_sof, overlong, short_length, ByteVec{0xff, 0xd8, 0xff, 0xd9}})
    EXPECT_FALSE(probe_jpeg(bad));
  // The undamaged file must still pass; otherwise the refusals above would prove nothing about the
  // edits.
  EXPECT_TRUE(probe_jpeg(good));
}

}  // namespace
}  // namespace qv::image
