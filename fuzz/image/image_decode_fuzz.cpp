// Feeds arbitrary bytes to the format sniffer, the header probes, the
// decoders and, for small results, a PNG encode/decode round trip.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "image/decode.h"
#include "image/encode.h"
#include "image/format.h"
#include "image/probe.h"

namespace {

// Low enough that the fuzzer's memory limit is never the finding.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 22;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::image;
  std::span<const std::uint8_t> bytes(data, size);
  auto format = sniff_format(bytes);
  auto probed = probe_size(bytes);
  if (probed) check(probed->width > 0 && probed->height > 0);
  auto jpeg = probe_jpeg(bytes);

  auto decoded = decode_image(bytes, DecodeLimits{kFuzzMaxPixels});

  // The row path, with the zlib checksum waived as the render checks read
  // previews: rows in range, and the same pixels wherever the whole decode
  // succeeds.
  RgbaImage rows;
  RowReceiver receiver;
  receiver.start = [&](std::uint32_t w, std::uint32_t h) {
    rows.width = w;
    rows.height = h;
    rows.pixels.assign(std::size_t{w} * h * 4, 0);
  };
  receiver.row = [&](std::uint32_t y, std::span<const std::uint8_t> row) {
    check(y < rows.height && row.size() == std::size_t{rows.width} * 4);
    std::copy(row.begin(), row.end(), rows.pixels.begin() + static_cast<std::ptrdiff_t>(row.size() * y));
  };
  RowOptions waived;
  waived.verify_zlib_checksum = false;
  auto by_rows = decode_image_rows(bytes, receiver, DecodeLimits{kFuzzMaxPixels}, waived);
  if (decoded) check(by_rows.has_value() && rows == decoded->rgba);

  if (!decoded) return 0;
  check(format.has_value() && decoded->format == *format);
  const RgbaImage& img = decoded->rgba;
  check(img.width > 0 && img.height > 0);
  check(std::uint64_t{img.width} * img.height <= kFuzzMaxPixels);
  check(img.pixels.size() == std::size_t{img.width} * img.height * 4);
  if (decoded->format == ImageFormat::Jpeg) check(jpeg && decoded->jpeg == jpeg);
  if (decoded->format != ImageFormat::Gif)
    check(probed && probed->width == img.width && probed->height == img.height);

  if (std::uint64_t{img.width} * img.height <= 4096) {
    auto png = encode_png(img);
    check(png.has_value());
    auto back = decode_image(*png);
    check(back.has_value() && back->rgba == img);
  }
  return 0;
}
