#pragma once
// Test helpers around zlib, the independent inflater for what we write.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace qv::pdf::testing {

// Inflates a complete zlib stream; nullopt when zlib rejects it or bytes
// follow the end of the stream.
inline std::optional<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> data) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buf(1 << 16);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = buf.data();
    s.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), buf.data(), buf.data() + (buf.size() - s.avail_out));
    if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0) break;  // truncated
  }
  const bool ok = rc == Z_STREAM_END && s.avail_in == 0;
  inflateEnd(&s);
  if (!ok) return std::nullopt;
  return out;
}

inline std::optional<std::string> inflate_to_string(std::string_view data) {
  auto r = inflate_zlib(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  if (!r) return std::nullopt;
  return std::string(r->begin(), r->end());
}

// Number of DEFLATE blocks in a zlib stream, counted with zlib's Z_BLOCK
// stops after each end-of-block code (the first stop is the end of the zlib
// header); -1 when the stream does not inflate.
inline int count_deflate_blocks(std::span<const std::uint8_t> data) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) return -1;
  std::vector<std::uint8_t> buf(1 << 20);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  int blocks = 0;
  bool header_done = false;
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = buf.data();
    s.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&s, Z_BLOCK);
    if (rc == Z_OK && (s.data_type & 128) != 0) {
      if (header_done) ++blocks;
      header_done = true;
    }
    if (rc == Z_BUF_ERROR) break;
  }
  inflateEnd(&s);
  return rc == Z_STREAM_END ? blocks : -1;
}

inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Text-like data: words of a small vocabulary, in a seeded random order.
inline std::vector<std::uint8_t> text_bytes(std::size_t n, std::uint64_t seed) {
  static const char* const kWords[] = {"the ",  "page ",   "stream ", "of ",    "q\n",   "Q\n",
                                       "1 0 0 1 ", "re\nf\n", "BT\n",   "/F1 12 Tf\n", "(Hello) Tj\n",
                                       "ET\n",  "0.5 g\n", "layout ", "table ", "cell ",  "flex ",
                                       "72 758 Td\n", "and ",   "with "};
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> v;
  v.reserve(n + 16);
  while (v.size() < n) {
    const std::string w = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
    v.insert(v.end(), w.begin(), w.end());
  }
  v.resize(n);
  return v;
}

}  // namespace qv::pdf::testing
