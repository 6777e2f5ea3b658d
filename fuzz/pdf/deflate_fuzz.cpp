// Round trip: whatever we compress, zlib must inflate back to the same bytes.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "pdf/deflate/zlib_compress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> z = qv::pdf::deflate::zlib_compress(std::span<const std::uint8_t>(data, size));
  std::vector<std::uint8_t> back(size + 1);
  uLongf len = back.size();
  const int rc = uncompress(back.data(), &len, z.data(), z.size());
  if (rc != Z_OK || len != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
  return 0;
}
