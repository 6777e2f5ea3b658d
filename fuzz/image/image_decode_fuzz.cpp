// Feeds arbitrary bytes to the format sniffer, the header probes, the
// decoders and, for small results, a PNG encode/decode round trip.
#include <cstdint>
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
