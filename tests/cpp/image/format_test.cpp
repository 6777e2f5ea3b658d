/*
 * Runs the format sniffer over a table of leading bytes, each paired with the format it must
 * report or with no format at all. The near misses cut a signature short, change one of its
 * characters or drop the bytes before it, so a sniffer that matches too loosely fails.
 */
#include "image/format.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::image {
namespace {

// Only a view: the string must outlive the returned span.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SniffFormat, SignatureTable) {
  using namespace std::string_literals;
  // The s suffix keeps the length of each literal, so signatures with zero bytes, such as TIFF and
  // ICO, are not cut at the first one.
  const std::pair<std::string, std::optional<ImageFormat>> cases[] = {
      {"\x89PNG\r\n\x1a\nrest"s, ImageFormat::Png},
      {"\xff\xd8\xff\xe0"s, ImageFormat::Jpeg},
      {"GIF89a"s, ImageFormat::Gif},
      {"GIF87a..."s, ImageFormat::Gif},
      {"RIFF\x10\0\0\0WEBPVP8 "s, ImageFormat::WebP},
      {"MM\0\x2a"s, ImageFormat::Tiff},
      {"II\x2a\0"s, ImageFormat::Tiff},
      {"DDS |"s, ImageFormat::Dds},
      {"BM"s, ImageFormat::Bmp},
      {"\0\0\1\0"s, ImageFormat::Ico},
      {"#?RADIANCE\n"s, ImageFormat::RadianceHdr},
      {"\0\0\0\x1c"
       "ftypavif"s,
       ImageFormat::Avif},
      {"\x76\x2f\x31\x01"s, ImageFormat::OpenExr},
      {"qoif"s, ImageFormat::Qoi},
      {"P1"s, ImageFormat::Pnm},
      {"P7 332"s, ImageFormat::Pnm},
      {"farbfeld"s, ImageFormat::Farbfeld},
      // Near misses.
      {""s, std::nullopt},
      {"\x89PNG\r\n\x1a"s, std::nullopt},
      {"\xff\xd8"s, std::nullopt},
      {"GIF88a"s, std::nullopt},
      {"RIFF\0\0\0\0WAVE"s, std::nullopt},
      {"P8"s, std::nullopt},
      {"P0"s, std::nullopt},
      {"ftypavif"s, std::nullopt},
      {"<svg"s, std::nullopt},
  };
  for (const auto& [bytes, expected] : cases)
    EXPECT_EQ(sniff_format(bytes_of(bytes)), expected) << bytes;
}

}  // namespace
}  // namespace qv::image
