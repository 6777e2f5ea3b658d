#include "pdf/deflate/zlib_compress.h"
#include "util/thread_blocks.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace qv::pdf::deflate {
namespace {

constexpr std::uint32_t kAdlerMod = 65521;
constexpr std::size_t kHashSize = 32768;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMinMatch = 3;
constexpr std::uint32_t kMaxDistance = 32768;
constexpr int kMaxChainCandidates = 64;

// Inputs of one chunk are compressed on the calling thread, larger ones on the
// pool: measured with 256 KiB and 512 KiB of content streams, two chunks on
// two workers already beat one thread doing both, so the pool pays from the
// second chunk on.
constexpr std::size_t kInlineLimit = kLz77ChunkSize;

// Most bytes one chunk's block can take: every byte costs at most 9 bits (a
// literal takes 8 or 9; a match of length L at most 25 bits below length 11
// and 31 above, never more than 9 L), plus the block header and end code,
// plus room for the 8-byte stores of the bit writer.
constexpr std::size_t block_bound(std::size_t len) { return (9 * len + 10 + 7) / 8 + 8; }

// ---------------------------------------------------------------------------
// Fixed Huffman codes, ready for the LSB-first bit stream: the Huffman part
// bit-reversed, extra bits placed above it.

struct Code {
  std::uint32_t bits = 0;
  std::uint32_t count = 0;
};

constexpr std::uint32_t reverse_bits(std::uint32_t code, unsigned len) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < len; ++i) r = (r << 1) | ((code >> i) & 1u);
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

constexpr Code fixed_litlen(unsigned sym) {
  if (sym < 144) return {reverse_bits(0x30 + sym, 8), 8};
  if (sym < 256) return {reverse_bits(0x190 + (sym - 144), 9), 9};
  if (sym < 280) return {reverse_bits(sym - 256, 7), 7};
  return {reverse_bits(0xC0 + (sym - 280), 8), 8};
}

struct Tables {
  std::array<Code, 256> literal{};
  std::array<Code, kMaxMatch + 1> length{};  // by match length: symbol code and extra bits
  // Distances 1..256 by (d - 1), larger ones by 256 + ((d - 1) >> 7): the
  // distance symbol's reversed 5-bit code, its base and its extra-bit count.
  std::array<std::uint8_t, 512> dist_slot{};
  std::array<std::uint8_t, 30> dist_code{};
};

constexpr Tables make_tables() {
  Tables t{};
  for (unsigned v = 0; v < 256; ++v) t.literal[v] = fixed_litlen(v);
  for (unsigned len = kMinMatch; len <= kMaxMatch; ++len) {
    unsigned i = 28;
    if (len != 258) {
      i = 0;
      while (i + 1 < 28 && kLengthBase[i + 1] <= len) ++i;
    }
    const Code c = fixed_litlen(257 + i);
    t.length[len] = {c.bits | ((len - kLengthBase[i]) << c.count), c.count + kLengthExtra[i]};
  }
  for (unsigned slot = 0; slot < 512; ++slot) {
    const unsigned d = slot < 256 ? slot + 1 : ((slot - 256) << 7) + 1;
    unsigned i = 0;
    while (i + 1 < 30 && kDistBase[i + 1] <= d) ++i;
    t.dist_slot[slot] = static_cast<std::uint8_t>(i);
  }
  for (unsigned i = 0; i < 30; ++i) t.dist_code[i] = static_cast<std::uint8_t>(reverse_bits(i, 5));
  return t;
}

constexpr Tables kTables = make_tables();

inline Code distance_code(std::uint32_t d) {
  const unsigned i = kTables.dist_slot[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)];
  return {kTables.dist_code[i] | ((d - kDistBase[i]) << 5), 5u + kDistExtra[i]};
}

// ---------------------------------------------------------------------------
// Byte access.

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  return v;
}

inline void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// The three bytes at p as b0 b1 b2, the first one most significant.
inline std::uint32_t three_bytes(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

inline std::uint32_t hash3(std::uint32_t v) { return (v * 506832829u) >> 17; }

// Length of the common prefix of a and b, at most limit bytes.
inline std::size_t common_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + 8 <= limit) {
    const std::uint64_t diff = load64(a + n) ^ load64(b + n);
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

// ---------------------------------------------------------------------------
// Match finder tables, kept per thread and reused chunk after chunk.
//
// head holds tagged positions: tag = base + position, and the chunk being
// tokenized owns the tags from base upwards, so a smaller tag is an entry left
// by an earlier chunk and reads as empty. Moving base past the chunk replaces
// the reset of the whole table.
//
// prev is a ring over the window: prev[p % 32768] is the step back from p to
// the previous position with the same hash, 0 for none or for one beyond the
// window. The walk reads it only for candidates less than 32768 bytes back,
// whose slot no newer position has taken; from a candidate exactly 32768 back
// every step leaves the window, so the walk stops whatever that slot holds.
struct MatchTables {
  std::array<std::uint32_t, kHashSize> head{};
  std::array<std::uint16_t, kMaxDistance> prev{};
  std::uint32_t base = 1;
  // Room for one chunk's block and the stream header, reused so that no call
  // touches fresh memory for its blocks.
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(2 + block_bound(kLz77ChunkSize));
};

MatchTables& thread_tables() {
  // Per-thread scratch, never shared: about 340 KiB per thread that compresses.
  thread_local std::unique_ptr<MatchTables> tables;
  if (!tables) tables = std::make_unique<MatchTables>();
  return *tables;
}

// The calling thread's buffers for blocks waiting to be joined, `live` slots of
// one chunk's block each; kept between calls (a few MiB at most).
std::vector<std::uint8_t>& join_buffers(std::size_t live) {
  thread_local std::vector<std::uint8_t> pool;
  const std::size_t want = live * block_bound(kLz77ChunkSize);
  if (pool.size() < want) pool.resize(want);
  return pool;
}

// Hands out the tags for a chunk of len bytes.
std::uint32_t begin_chunk(MatchTables& t, std::size_t len) {
  if (t.base > 0xFFFFFFFFu - len - 1) {
    t.head.fill(0);
    t.base = 1;
  }
  const std::uint32_t base = t.base;
  t.base += static_cast<std::uint32_t>(len);
  return base;
}

// Greedy LZ77 over one chunk (positions relative to d, len bytes), handing
// every token to the sink in order. The match rules are fixed: the hash of the
// three bytes at each position, positions inserted before their own search,
// at most 64 chain entries examined from near to far, the walk ending at the
// first entry beyond the window, a candidate replacing the best only when
// longer, 258 ending the search.
template <typename Sink>
void tokenize(const std::uint8_t* d, std::size_t len, MatchTables& t, Sink& sink) {
  if (len == 0) return;
  const std::uint32_t base = begin_chunk(t, len);
  std::uint32_t* const head = t.head.data();
  std::uint16_t* const prev = t.prev.data();
  constexpr std::size_t kRing = kMaxDistance - 1;
  // Positions before this one have a fourth byte to load with the three.
  const std::size_t wide_end = len >= 4 ? len - 3 : 0;

  // The first three bytes at p, b0 b1 b2 (b0 most significant), for the hash.
  const auto key_at = [&](std::size_t p) -> std::uint32_t {
    if (p < wide_end) {
      const std::uint32_t v = load32(d + p);
      return (std::endian::native == std::endian::little ? __builtin_bswap32(v) : v) >> 8;
    }
    return three_bytes(d + p);
  };

  // Inserts p (p + 3 <= len) and gives its step back, 0 for none.
  const auto insert = [&](std::size_t p) -> std::uint32_t {
    const std::uint32_t h = hash3(key_at(p));
    const std::uint32_t tag = base + static_cast<std::uint32_t>(p);
    const std::uint32_t step = tag - head[h];
    head[h] = tag;
    // A step longer than p reaches an earlier chunk's entry (or none).
    const std::uint32_t kept =
        step <= std::min<std::uint32_t>(static_cast<std::uint32_t>(p), kMaxDistance) ? step : 0;
    prev[p & kRing] = static_cast<std::uint16_t>(kept);
    return kept;
  };

  std::size_t i = 0;
  const std::size_t last_start = len >= kMinMatch ? len - kMinMatch : 0;  // last position that may match
  while (i < len) {
    if (i > last_start || len < kMinMatch) {
      sink.literal(d[i]);
      ++i;
      continue;
    }
    std::uint32_t step = insert(i);
    if (step == 0) {
      sink.literal(d[i]);
      ++i;
      continue;
    }
    const std::size_t limit = std::min(kMaxMatch, len - i);
    const std::uint8_t* const cur = d + i;
    // The three bytes at cur in load order, compared under a mask.
    const std::uint32_t cur3 = i < wide_end ? load32(cur) & 0x00FFFFFFu : 0;
    std::size_t best_len = 0;
    std::uint32_t best_dist = 0;
    std::uint32_t tail = 0;  // the four bytes at cur + best_len - 3
    std::uint32_t dist = 0;
    for (int examined = 0; examined < kMaxChainCandidates && step != 0; ++examined) {
      dist += step;
      if (dist > kMaxDistance) break;
      const std::uint8_t* const cand = cur - dist;
      // A candidate wins only when longer than the best so far, so the four
      // bytes ending at best_len decide most of them at once (the candidate's
      // four bytes at 0 always lie before cur).
      const bool may_win = best_len == 0 ? (i < wide_end ? (load32(cand) & 0x00FFFFFFu) == cur3
                                                         : three_bytes(cand) == three_bytes(cur))
                                         : load32(cand + best_len - 3) == tail;
      if (may_win) {
        const std::size_t m = common_prefix(cand, cur, limit);
        if (m > best_len && m >= kMinMatch) {
          best_len = m;
          best_dist = dist;
          if (m == limit) break;  // nothing later can be longer
          tail = load32(cur + best_len - 3);
        }
      }
      step = prev[(i - dist) & kRing];
    }
    if (best_len >= kMinMatch) {
      sink.match(static_cast<std::uint32_t>(best_len), best_dist);
      const std::size_t stop = std::min(i + best_len, last_start + 1);
      for (std::size_t p = i + 1; p < stop; ++p) insert(p);
      i += best_len;
    } else {
      sink.literal(d[i]);
      ++i;
    }
  }
}

struct TokenSink {
  std::vector<Lz77Token>& tokens;
  void literal(std::uint8_t v) { tokens.push_back({0, v, 0, 0}); }
  void match(std::uint32_t len, std::uint32_t dist) {
    tokens.push_back({1, 0, static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)});
  }
};

// LSB-first bit packer into a buffer with room for block_bound() bytes. At
// most 7 bits wait in the accumulator between codes; every code is at most 31
// bits, so each one is one shift, one 8-byte store and one advance.
class BitWriter {
 public:
  // Continues after the low `fill` bits of *out, which are kept.
  BitWriter(std::uint8_t* out, std::uint32_t fill)
      : out_(out), acc_(fill == 0 ? 0 : *out & ((1u << fill) - 1u)), fill_(fill) {}

  void put(std::uint32_t bits, std::uint32_t count) {
    acc_ |= static_cast<std::uint64_t>(bits) << fill_;
    fill_ += count;
    store64(out_, acc_);
    out_ += fill_ >> 3;
    acc_ >>= fill_ & ~7u;
    fill_ &= 7;
  }

  void literal(std::uint8_t v) {
    const Code c = kTables.literal[v];
    put(c.bits, c.count);
  }

  void match(std::uint32_t len, std::uint32_t dist) {
    const Code l = kTables.length[len];
    const Code d = distance_code(dist);
    put(l.bits | (d.bits << l.count), l.count + d.count);
  }

  std::uint8_t* pos() const { return out_; }
  std::uint32_t fill() const { return fill_; }

 private:
  std::uint8_t* out_;
  std::uint64_t acc_;
  std::uint32_t fill_;
};

// Writes one fixed-Huffman block for d[0, len) after the low `fill` bits of
// *out; returns the bits from the start of *out to the end of the block.
std::size_t encode_chunk(MatchTables& t, const std::uint8_t* d, std::size_t len, bool final_block,
                         std::uint8_t* out, std::uint32_t fill) {
  BitWriter w(out, fill);
  w.put(final_block ? 3u : 2u, 3);
  tokenize(d, len, t, w);
  w.put(0, 7);  // end of block, symbol 256
  return static_cast<std::size_t>(w.pos() - out) * 8 + w.fill();
}

// Appends `bits` bits of src (LSB first, starting at bit 0) at bit `fill` of
// *dst, whose bits below `fill` are kept; dst has room for the result plus 8
// bytes. Returns the new partial-byte fill; *dst moves to that partial byte.
std::uint32_t append_bits(std::uint8_t*& dst, std::uint32_t fill, const std::uint8_t* src, std::size_t bits) {
  std::size_t whole = bits / 8;
  const std::uint32_t rest = static_cast<std::uint32_t>(bits % 8);
  std::uint8_t* out = dst;
  if (fill == 0) {
    std::memcpy(out, src, whole + (rest != 0 ? 1 : 0));
    dst = out + whole;
    return rest;
  }
  std::uint64_t acc = *out & ((1u << fill) - 1u);
  // Seven source bytes at a time: 56 new bits over at most 7 waiting ones.
  while (whole >= 8) {
    acc |= (load64(src) & 0x00FFFFFFFFFFFFFFull) << fill;
    store64(out, acc);
    out += 7;
    src += 7;
    whole -= 7;
    acc >>= 56;
  }
  std::size_t left = whole * 8 + rest;
  while (left > 0) {
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(left, 8));
    acc |= static_cast<std::uint64_t>(*src++ & ((1u << take) - 1u)) << fill;
    fill += take;
    left -= take;
    if (fill >= 8) {
      *out++ = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      fill -= 8;
    }
  }
  *out = static_cast<std::uint8_t>(acc);
  dst = out;
  return fill;
}

// ---------------------------------------------------------------------------
// Adler-32 over one run of at most kAdlerRun bytes, 16 bytes per step in
// independent lanes (the compiler turns the lane loops into vector code).
// Over a run of m steps, byte k of step j adds (16 (m - j) - k) times itself
// to b: the lane sums give the k part, the running prefix of the lane sums
// the 16 (m - j) part.
constexpr std::size_t kAdlerRun = 5552 / 16 * 16;

void adler_run(const std::uint8_t* p, std::size_t n, std::uint32_t& a, std::uint32_t& b) {
  std::uint64_t sa = a;
  std::uint64_t sb = b;
  const std::size_t steps = n / 16;
  if (steps > 0) {
    std::uint32_t lane[16] = {};
    std::uint32_t prefix[16] = {};
    for (std::size_t j = 0; j < steps; ++j, p += 16) {
      for (int k = 0; k < 16; ++k) prefix[k] += lane[k];
      for (int k = 0; k < 16; ++k) lane[k] += p[k];
    }
    // prefix[k] now holds the sum over steps j of the lane sum before step j.
    std::uint64_t bytes = 0;
    std::uint64_t weighted = 0;
    for (int k = 0; k < 16; ++k) {
      bytes += lane[k];
      weighted += 16 * (std::uint64_t{prefix[k]} + lane[k]) - static_cast<std::uint64_t>(k) * lane[k];
    }
    sb += 16 * steps * sa + weighted;
    sa += bytes;
  }
  for (std::size_t k = 0; k < n % 16; ++k) {
    sa += p[k];
    sb += sa;
  }
  a = static_cast<std::uint32_t>(sa % kAdlerMod);
  b = static_cast<std::uint32_t>(sb % kAdlerMod);
}

template <typename Fn>
void parallel_indexed(std::size_t n, Fn&& fn) {
  if (n == 1) {
    fn(0);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      util::claim_thread_local_blocks();
                      for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                    });
}

void put_checksum(std::vector<std::uint8_t>& out, std::uint32_t checksum) {
  out.push_back(static_cast<std::uint8_t>(checksum >> 24));
  out.push_back(static_cast<std::uint8_t>(checksum >> 16));
  out.push_back(static_cast<std::uint8_t>(checksum >> 8));
  out.push_back(static_cast<std::uint8_t>(checksum));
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
  const std::size_t len = end - range.start;
  tokens.reserve(len / 2);
  TokenSink sink{tokens};
  tokenize(input.data() + range.start, len, thread_tables(), sink);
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
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  const std::uint8_t* p = input.data() + range.start;
  for (std::size_t left = out.length; left > 0;) {
    const std::size_t n = std::min(left, kAdlerRun);
    adler_run(p, n, a, b);
    p += n;
    left -= n;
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
  const std::uint8_t* const data = input.data();
  const bool inline_run = n <= kInlineLimit || tbb::this_task_arena::max_concurrency() == 1;

  const auto checksum = [&] {
    const std::vector<ChunkRange> ranges = split_chunks(n, kAdlerChunkSize);
    std::vector<AdlerChunk> sums(ranges.size());
    const auto one = [&](std::size_t i) { sums[i] = adler32_chunk(input, ranges[i]); };
    if (inline_run) {
      for (std::size_t i = 0; i < ranges.size(); ++i) one(i);
    } else {
      parallel_indexed(ranges.size(), one);
    }
    return combine_adler32(sums);
  };

  std::vector<std::uint8_t> out;
  if (n <= kInlineLimit) {
    // One block, built in the thread's warm buffer and copied once into a
    // result of its final size.
    MatchTables& t = thread_tables();
    std::uint8_t* const block = t.block.data();
    block[0] = 0x78;
    block[1] = 0x01;
    const std::size_t bytes = 2 + (encode_chunk(t, data, n, true, block + 2, 0) + 7) / 8;
    out.reserve(bytes + 4);
    out.assign(block, block + bytes);
  } else {
    const std::vector<ChunkRange> ranges = split_chunks(n, kLz77ChunkSize);
    const std::size_t chunks = ranges.size();
    // Untouched reserved pages cost nothing; the output grows block by block
    // inside the reservation.
    out.reserve(2 * n + 66);
    out.push_back(0x78);
    out.push_back(0x01);
    std::size_t at = out.size();  // byte holding the next bit
    std::uint32_t fill = 0;
    if (inline_run) {
      MatchTables& t = thread_tables();
      for (std::size_t k = 0; k < chunks; ++k) {
        const ChunkRange r = ranges[k];
        out.resize(at + block_bound(r.end - r.start));
        const std::size_t bits = encode_chunk(t, data + r.start, r.end - r.start, k + 1 == chunks, out.data() + at, fill);
        at += bits / 8;
        fill = static_cast<std::uint32_t>(bits % 8);
      }
    } else {
      // Blocks are built on the pool, each from bit 0 of a buffer of its own,
      // and joined in chunk order at their bit positions as they come. A
      // buffer returns to use once its block is joined, so a few of them
      // serve any input length.
      const std::size_t live = std::min<std::size_t>(
          chunks, 2 * static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())));
      std::vector<std::uint8_t>& pool = join_buffers(live);
      const std::size_t slot = block_bound(kLz77ChunkSize);
      struct Piece {
        std::size_t k = 0;
        std::size_t bits = 0;
      };
      std::size_t next = 0;
      tbb::parallel_pipeline(
          live,
          tbb::make_filter<void, Piece>(tbb::filter_mode::serial_in_order,
                                        [&](tbb::flow_control& fc) -> Piece {
                                          if (next == chunks) {
                                            fc.stop();
                                            return {};
                                          }
                                          return {next++, 0};
                                        }) &
              tbb::make_filter<Piece, Piece>(tbb::filter_mode::parallel,
                                             [&](Piece p) {
                                               util::claim_thread_local_blocks();
                                               const ChunkRange r = ranges[p.k];
                                               p.bits = encode_chunk(thread_tables(), data + r.start, r.end - r.start,
                                                                     p.k + 1 == chunks, pool.data() + (p.k % live) * slot, 0);
                                               return p;
                                             }) &
              tbb::make_filter<Piece, void>(tbb::filter_mode::serial_in_order, [&](Piece p) {
                util::claim_thread_local_blocks();
                out.resize(at + (p.bits + 7) / 8 + 9);
                std::uint8_t* dst = out.data() + at;
                fill = append_bits(dst, fill, pool.data() + (p.k % live) * slot, p.bits);
                at = static_cast<std::size_t>(dst - out.data());
              }));
    }
    out.resize(at + (fill != 0 ? 1 : 0));
  }
  put_checksum(out, n == 0 ? 1 : checksum());
  return out;
}

std::vector<std::uint8_t> zlib_compress(std::string_view input) {
  return zlib_compress(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

}  // namespace qv::pdf::deflate
