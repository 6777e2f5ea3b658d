#include "pdf/deflate/zlib_compress.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qv::pdf::deflate {
namespace {

constexpr std::uint32_t kAdlerMod = 65521;
constexpr std::size_t kHashSize = 32768;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxDistance = 32768;
constexpr int kMaxChainCandidates = 64;

// A code ready for the LSB-first bit stream: the Huffman part already
// bit-reversed, extra bits (if any) placed above it.
struct Code {
  std::uint32_t bits = 0;
  std::uint8_t count = 0;
};

constexpr std::uint32_t reverse_bits(std::uint32_t code, unsigned len) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < len; ++i) {
    r = (r << 1) | ((code >> i) & 1u);
  }
  return r;
}

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Fixed Huffman code of a literal/length symbol (RFC 1951, 3.2.6).
constexpr Code fixed_litlen(unsigned sym) {
  if (sym < 144) return {reverse_bits(0x30 + sym, 8), 8};
  if (sym < 256) return {reverse_bits(0x190 + (sym - 144), 9), 9};
  if (sym < 280) return {reverse_bits(sym - 256, 7), 7};
  return {reverse_bits(0xC0 + (sym - 280), 8), 8};
}

struct Tables {
  std::array<Code, 256> literal{};
  std::array<Code, kMaxMatch + 1> length{};  // index = match length
  std::array<std::uint8_t, 512> dist_index{};  // see distance_index()
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned v = 0; v < 256; ++v) t.literal[v] = fixed_litlen(v);
  for (unsigned len = kMinMatch; len <= kMaxMatch; ++len) {
    unsigned i = 0;
    if (len == 258) {
      i = 28;
    } else {
      while (i + 1 < 28 && kLengthBase[i + 1] <= len) ++i;
    }
    const Code c = fixed_litlen(257 + i);
    const std::uint32_t extra = len - kLengthBase[i];
    t.length[len] = {c.bits | (extra << c.count), static_cast<std::uint8_t>(c.count + kLengthExtra[i])};
  }
  // Distances 1..256 by (d - 1); larger ones by 256 + ((d - 1) >> 7).
  for (unsigned d = 1; d <= 32768; ++d) {
    unsigned i = 0;
    while (i + 1 < 30 && kDistBase[i + 1] <= d) ++i;
    const unsigned slot = d <= 256 ? d - 1 : 256 + ((d - 1) >> 7);
    t.dist_index[slot] = static_cast<std::uint8_t>(i);
  }
  return t;
}

const Tables& tables() {
  static const Tables t = make_tables();
  return t;
}

inline unsigned distance_index(const Tables& t, unsigned d) {
  return t.dist_index[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)];
}

inline std::uint32_t hash3(const std::uint8_t* p) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  return (v * 506832829u) >> 17;
}

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

// Length of the common prefix of a and b, at most limit bytes.
inline std::size_t common_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    const std::uint64_t diff = x ^ y;
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return n + static_cast<std::size_t>(std::countr_zero(diff) / 8);
      } else {
        return n + static_cast<std::size_t>(std::countl_zero(diff) / 8);
      }
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// LSB-first bit packer over a buffer that was reserved up front.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::uint32_t bits, unsigned count) {
    acc_ |= static_cast<std::uint64_t>(bits) << fill_;
    fill_ += count;
    if (fill_ >= 32) {
      const std::uint32_t word = static_cast<std::uint32_t>(acc_);
      out_.push_back(static_cast<std::uint8_t>(word));
      out_.push_back(static_cast<std::uint8_t>(word >> 8));
      out_.push_back(static_cast<std::uint8_t>(word >> 16));
      out_.push_back(static_cast<std::uint8_t>(word >> 24));
      acc_ >>= 32;
      fill_ -= 32;
    }
  }

  // Completes a partial last byte with zero bits.
  void flush() {
    while (fill_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(acc_));
      acc_ >>= 8;
      fill_ = fill_ >= 8 ? fill_ - 8 : 0;
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  unsigned fill_ = 0;
};

void encode_block(BitWriter& w, const std::vector<Lz77Token>& tokens, bool final_block) {
  const Tables& t = tables();
  w.put(final_block ? 3u : 2u, 3);
  for (const Lz77Token& tok : tokens) {
    if (tok.kind == 0) {
      const Code c = t.literal[tok.literal];
      w.put(c.bits, c.count);
      continue;
    }
    const Code lc = t.length[tok.length];
    w.put(lc.bits, lc.count);
    const unsigned di = distance_index(t, tok.distance);
    const std::uint32_t extra = tok.distance - kDistBase[di];
    w.put(reverse_bits(di, 5) | (extra << 5), 5u + kDistExtra[di]);
  }
  w.put(0, 7);  // end of block, symbol 256
}

template <typename Fn>
void parallel_indexed(std::size_t n, Fn&& fn) {
  if (n == 1) {
    fn(0);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                    });
}

}  // namespace

std::vector<ChunkRange> split_chunks(std::size_t n, std::size_t s) {
  std::vector<ChunkRange> ranges;
  if (n == 0 || s == 0) {
    ranges.push_back({0, n});
    return ranges;
  }
  ranges.reserve(n / s + 1);
  for (std::size_t start = 0; start < n; start += std::min(s, n - start)) {
    ranges.push_back({start, start + std::min(s, n - start)});
  }
  return ranges;
}

std::vector<Lz77Token> lz77_tokenize_chunk(std::span<const std::uint8_t> input, ChunkRange range) {
  const std::size_t end = std::min(range.end, input.size());
  std::vector<Lz77Token> tokens;
  if (range.start >= end) return tokens;
  const std::uint8_t* d = input.data() + range.start;
  const std::size_t len = end - range.start;

  std::vector<std::int32_t> head(kHashSize, -1);
  std::vector<std::int32_t> chain(len, -1);
  tokens.reserve(len / 2);

  auto insert = [&](std::size_t p) {
    const std::uint32_t h = hash3(d + p);
    chain[p] = head[h];
    head[h] = static_cast<std::int32_t>(p);
  };

  std::size_t i = 0;
  while (i < len) {
    if (i + kMinMatch > len) {
      tokens.push_back({0, d[i], 0, 0});
      ++i;
      continue;
    }
    insert(i);
    const std::size_t limit = std::min(kMaxMatch, len - i);
    std::size_t best_len = 0;
    std::size_t best_dist = 0;
    std::int32_t cand = chain[i];
    for (int examined = 0; examined < kMaxChainCandidates && cand >= 0; ++examined) {
      const std::size_t c = static_cast<std::size_t>(cand);
      const std::size_t dist = i - c;
      if (dist > kMaxDistance) break;
      // A candidate can only win if it is longer than the best so far, so the
      // four bytes ending at best_len decide quickly; equal lengths never replace (the
      // chain runs from near to far).
      const bool may_win = best_len == 0 ? (d[c] == d[i] && d[c + 1] == d[i + 1] && d[c + 2] == d[i + 2])
                                         : load32(d + c + best_len - 3) == load32(d + i + best_len - 3);
      if (may_win) {
        const std::size_t m = common_prefix(d + c, d + i, limit);
        if (m >= kMinMatch && m > best_len) {
          best_len = m;
          best_dist = dist;
          if (m == limit) break;  // nothing later can be longer
        }
      }
      cand = chain[c];
    }
    if (best_len >= kMinMatch) {
      tokens.push_back({1, 0, static_cast<std::uint16_t>(best_len), static_cast<std::uint16_t>(best_dist)});
      for (std::size_t p = i + 1; p < i + best_len && p + kMinMatch <= len; ++p) insert(p);
      i += best_len;
    } else {
      tokens.push_back({0, d[i], 0, 0});
      ++i;
    }
  }
  return tokens;
}

AdlerChunk adler32_chunk(std::span<const std::uint8_t> input, ChunkRange range) {
  const std::size_t end = std::min(range.end, input.size());
  AdlerChunk out;
  if (range.start >= end) {
    out.length = 0;
    return out;
  }
  out.length = end - range.start;
  // 5552 is the largest run for which b cannot overflow 32 bits before the
  // reduction; the result equals the byte-by-byte recurrence.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  const std::uint8_t* p = input.data() + range.start;
  std::size_t left = out.length;
  while (left > 0) {
    std::size_t n = std::min(left, kRun);
    left -= n;
    while (n >= 2) {
      a += p[0];
      b += a;
      a += p[1];
      b += a;
      p += 2;
      n -= 2;
    }
    if (n == 1) {
      a += *p++;
      b += a;
    }
    a %= kAdlerMod;
    b %= kAdlerMod;
  }
  out.a = a;
  out.b = b;
  return out;
}

std::uint32_t combine_adler32(std::span<const AdlerChunk> chunks) {
  if (chunks.empty()) return 1;
  std::uint64_t a = chunks[0].a % kAdlerMod;
  std::uint64_t b = chunks[0].b % kAdlerMod;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    const AdlerChunk& c = chunks[i];
    if (c.length == 0) continue;
    const std::uint64_t r = c.length % kAdlerMod;
    const std::uint64_t a_old = a;
    a = (a + c.a + (kAdlerMod - 1)) % kAdlerMod;
    b = ((a_old + (kAdlerMod - 1)) * r + b + c.b) % kAdlerMod;
  }
  return static_cast<std::uint32_t>((b << 16) | a);
}

std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> input) {
  const std::size_t n = input.size();

  const std::vector<ChunkRange> lz_ranges = split_chunks(n, kLz77ChunkSize);
  std::vector<std::vector<Lz77Token>> tokens(lz_ranges.size());
  parallel_indexed(lz_ranges.size(), [&](std::size_t i) { tokens[i] = lz77_tokenize_chunk(input, lz_ranges[i]); });

  const std::vector<ChunkRange> ad_ranges = split_chunks(n, kAdlerChunkSize);
  std::vector<AdlerChunk> sums(ad_ranges.size());
  parallel_indexed(ad_ranges.size(), [&](std::size_t i) { sums[i] = adler32_chunk(input, ad_ranges[i]); });
  const std::uint32_t checksum = combine_adler32(sums);

  std::vector<std::uint8_t> out;
  out.reserve(2 * n + 66);
  out.push_back(0x78);
  out.push_back(0x01);
  BitWriter w(out);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    encode_block(w, tokens[i], i + 1 == tokens.size());
    std::vector<Lz77Token>().swap(tokens[i]);
  }
  w.flush();
  out.push_back(static_cast<std::uint8_t>(checksum >> 24));
  out.push_back(static_cast<std::uint8_t>(checksum >> 16));
  out.push_back(static_cast<std::uint8_t>(checksum >> 8));
  out.push_back(static_cast<std::uint8_t>(checksum));
  return out;
}

std::vector<std::uint8_t> zlib_compress(std::string_view input) {
  return zlib_compress(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

}  // namespace qv::pdf::deflate
