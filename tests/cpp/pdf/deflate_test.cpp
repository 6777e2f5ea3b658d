/*
 * Checks the zlib compressor from its parts up to whole streams. Input is split into chunks, each
 * chunk is turned into literal and match tokens that become one block, and the checksums of
 * separate pieces are combined into one. Results are inflated again, compared across thread
 * counts, and held against a simple reference encoder and stored digests. The output must be the
 * same byte for byte, not merely inflate to the same data, so a change of matching rules fails
 * here even when the stream stays valid.
 */
#include "pdf/deflate/zlib_compress.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "util/siphash.h"
#include "zlib_support.h"

namespace qv::pdf::deflate {
namespace {

using testing::count_deflate_blocks;
using testing::inflate_zlib;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> compress_with_threads(std::span<const std::uint8_t> data, int threads) {
  // The arena limits how many threads the compressor may use. The call returns only when the work
  // is done, so the captured result is complete.
  tbb::task_arena arena(threads);
  std::vector<std::uint8_t> out;
  arena.execute([&] { out = zlib_compress(data); });
  return out;
}

// Each stream is a two-byte header, the blocks, and the checksum with its high byte first. For
// "abc" the low half is 1 + 97 + 98 + 99 = 295 = 0x127, and the high half is 98 + 196 + 295 = 589
// = 0x24d. Empty input still has one final block holding only its end code.
TEST(ZlibCompress, ExactBytesOfSmallInputs) {
  struct Case {
    std::string input;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"", {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"abc", {0x78, 0x01, 0x4b, 0x4c, 0x4a, 0x06, 0x00, 0x02, 0x4d, 0x01, 0x27}},
      {"abcabcabc", {0x78, 0x01, 0x4b, 0x4c, 0x4a, 0x86, 0x20, 0x00, 0x11, 0x3d, 0x03, 0x73}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zlib_compress(c.input), c.expected) << "input '" << c.input << "'";
  }
}

// A match may overlap the bytes it produces: after "abc", length 6 at distance 3 repeats the three
// letters twice. The 300 equal bytes split into 1 + 258 + 41.
TEST(Lz77, TokenListsOfKnownInputs) {
  const auto lit = [](char c) { return Lz77Token{0, static_cast<std::uint8_t>(c), 0, 0}; };
  const auto match = [](std::uint16_t len, std::uint16_t dist) { return Lz77Token{1, 0, len, dist}; };
  struct Case {
    std::string input;
    std::vector<Lz77Token> expected;
  };
  const Case cases[] = {
      {"abcabcabc", {lit('a'), lit('b'), lit('c'), match(6, 3)}},
      // Equal bytes: one literal, a full-length match, then the rest.
      {std::string(300, 'x'), {lit('x'), match(258, 1), match(41, 1)}},
      // Fewer than three bytes left starts no match, although "ab" repeats.
      {"abcab", {lit('a'), lit('b'), lit('c'), lit('a'), lit('b')}},
      // The nearer of two equally long matches wins.
      {"abcXabcYabc", {lit('a'), lit('b'), lit('c'), lit('X'), match(3, 4), lit('Y'), match(3, 4)}},
  };
  for (const Case& c : cases) {
    const auto data = bytes_of(c.input);
    EXPECT_EQ(lz77_tokenize_chunk(data, {0, data.size()}), c.expected) << c.input.substr(0, 20);
  }
  // A range is half open, so {1, 1} holds no bytes and gives no tokens.
  EXPECT_TRUE(lz77_tokenize_chunk(bytes_of("abc"), {1, 1}).empty());
}

TEST(Lz77, ThreeHundredEqualBytesInflate) {
  const std::vector<std::uint8_t> data(300, 'x');
  const auto z = zlib_compress(data);
  // Distance 1 with length 258 makes the decoder read bytes it has only just written.
  EXPECT_EQ(inflate_zlib(z), data);
}

TEST(SplitChunks, Ranges) {
  using R = std::vector<ChunkRange>;
  // Empty input gives one empty range and not an empty list, which matches the single block that
  // an empty stream needs.
  EXPECT_EQ(split_chunks(0, 4), (R{{0, 0}}));
  EXPECT_EQ(split_chunks(3, 4), (R{{0, 3}}));
  EXPECT_EQ(split_chunks(8, 4), (R{{0, 4}, {4, 8}}));
  EXPECT_EQ(split_chunks(9, 4), (R{{0, 4}, {4, 8}, {8, 9}}));
}

TEST(ZlibCompress, OneBlockPerChunk) {
  // One byte over the chunk size leaves a second chunk of a single byte, too short for any match,
  // so its only token is a literal.
  const auto data = testing::text_bytes(kLz77ChunkSize + 1, 7);
  const std::span<const std::uint8_t> all(data);
  const auto exact = zlib_compress(all.first(kLz77ChunkSize));
  const auto plus_one = zlib_compress(all);
  EXPECT_EQ(count_deflate_blocks(exact), 1);
  EXPECT_EQ(count_deflate_blocks(plus_one), 2);
  const auto ranges = split_chunks(data.size(), kLz77ChunkSize);
  ASSERT_EQ(ranges.size(), 2u);
  const auto tail = lz77_tokenize_chunk(data, ranges[1]);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].kind, 0);
  EXPECT_EQ(inflate_zlib(plus_one), data);
}

TEST(Lz77, NoMatchReachesBeforeItsChunk) {
  // A short period repeats across the border of the first chunk.
  std::vector<std::uint8_t> data(kLz77ChunkSize * 2);
  // The five letters are all different, so a chunk that begins anywhere in the period sees no
  // repeat before its sixth byte.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = "quire"[i % 5];
  const auto ranges = split_chunks(data.size(), kLz77ChunkSize);
  const auto second = lz77_tokenize_chunk(data, ranges[1]);
  ASSERT_GE(second.size(), 6u);
  // Five literals start the chunk again before the first match.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(second[i].kind, 0) << i;
  // Counts the bytes produced since the chunk began. A distance greater than this would reach into
  // the chunk before, and chunks are tokenized independently of each other.
  std::size_t pos = 0;
  for (const Lz77Token& t : second) {
    if (t.kind == 1) {
      EXPECT_LE(t.distance, pos);
      EXPECT_GE(t.length, 3);
      EXPECT_LE(t.length, 258);
      pos += t.length;
    } else {
      ++pos;
    }
  }
  // The token lengths must add up to the whole chunk, with nothing lost or produced twice.
  EXPECT_EQ(pos, kLz77ChunkSize);
}

TEST(Adler32, ChunkedChecksumEqualsOnePass) {
  // The extra 12345 bytes make the last chunk shorter than the others, so the combination has to
  // use each chunk's own length.
  const auto data = testing::random_bytes(3 * kAdlerChunkSize + 12345, 11);
  const auto ranges = split_chunks(data.size(), kAdlerChunkSize);
  std::vector<AdlerChunk> sums;
  for (const ChunkRange& r : ranges) sums.push_back(adler32_chunk(data, r));
  const uLong whole = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
  EXPECT_EQ(combine_adler32(sums), whole);
  // Odd lengths and empty chunks.
  const ChunkRange odd{17, 17 + 70001};
  const AdlerChunk c = adler32_chunk(data, odd);
  const uLong direct = adler32(adler32(0, nullptr, 0), data.data() + odd.start, 70001);
  EXPECT_EQ((std::uint64_t{c.b} << 16) | c.a, direct);
  // An empty range has the start values of the checksum, a = 1 and b = 0. Placed between two real
  // parts, as below, it must not change the result.
  EXPECT_EQ(adler32_chunk(data, {5, 5}), (AdlerChunk{0, 1, 0}));
  const AdlerChunk parts[] = {adler32_chunk(data, {0, 10}), {0, 1, 0}, adler32_chunk(data, {10, 20})};
  EXPECT_EQ(combine_adler32(parts), adler32(adler32(0, nullptr, 0), data.data(), 20));
}

TEST(ZlibCompress, LargeInputsRoundTripForAnyThreadCount) {
  constexpr std::size_t kSize = 3 * 1024 * 1024;
  const std::vector<std::uint8_t> inputs[] = {testing::random_bytes(kSize, 1),
                                             testing::text_bytes(kSize, 2)};
  for (const auto& data : inputs) {
    const auto one = compress_with_threads(data, 1);
    const auto eight = compress_with_threads(data, 8);
    // Chunks may finish in any order on eight threads, so equal bytes show that they are joined by
    // position.
    EXPECT_EQ(one, eight);
    EXPECT_EQ(inflate_zlib(one), data);
    // Noise hardly shrinks and may grow, and this keeps the growth within a fixed bound.
    EXPECT_LE(one.size(), 2 * data.size() + 66);
  }
}


// ---------------------------------------------------------------------------
// Same bytes as the first encoder. `reference_compress` is a plain copy of the
// first encoder's loop (byte-by-byte matching over a hash chain, token list,
// then bit packing); the fast encoder must agree with it on every input, and
// the golden digests below were taken from the first encoder's output.

namespace reference {

// Three bytes make 24 bits, and after the multiplication the shift keeps the top 15 of 32, so the
// result is below 32768, the size of the head table. Different triples can share a value; the byte
// comparison in tokenize sorts them out.
std::uint32_t hash3(const std::uint8_t* p) {
  const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  return (v * 506832829u) >> 17;
}

// The pointer is the start of one chunk and positions count from there, so no match can reach into
// an earlier chunk. For each hash, head holds the latest position and chain the one before it,
// with -1 for none.
std::vector<Lz77Token> tokenize(const std::uint8_t* d, std::size_t len) {
  std::vector<std::int32_t> head(32768, -1);
  std::vector<std::int32_t> chain(len, -1);
  std::vector<Lz77Token> tokens;
  const auto insert = [&](std::size_t p) {
    const std::uint32_t h = hash3(d + p);
    chain[p] = head[h];
    head[h] = static_cast<std::int32_t>(p);
  };
  std::size_t i = 0;
  while (i < len) {
    // With fewer than three bytes left the hash would read past the end, so the rest goes out as
    // literals.
    if (i + 3 > len) {
      tokens.push_back({0, d[i], 0, 0});
      ++i;
      continue;
    }
    // The position is inserted before the search, which leaves the nearest earlier one with the
    // same hash in chain[i].
    insert(i);
    const std::size_t limit = std::min<std::size_t>(258, len - i);
    std::size_t best_len = 0;
    std::size_t best_dist = 0;
    std::int32_t cand = chain[i];
    // The limit of 64 decides which match is found in long chains, so it affects the output bytes
    // as well as the speed. Candidates that turn out not to match count too.
    for (int examined = 0; examined < 64 && cand >= 0; ++examined) {
      const std::size_t c = static_cast<std::size_t>(cand);
      // Candidates only get farther away along the chain, so the first one outside the window ends
      // the search.
      if (i - c > 32768) break;
      std::size_t m = 0;
      while (m < limit && d[c + m] == d[i + m]) ++m;
      // The strict comparison keeps the earlier find when lengths are equal, and the chain runs
      // from near to far, so the smaller distance wins.
      if (m >= 3 && m > best_len) {
        best_len = m;
        best_dist = i - c;
        if (m == limit) break;
      }
      cand = chain[c];
    }
    if (best_len >= 3) {
      tokens.push_back({1, 0, static_cast<std::uint16_t>(best_len), static_cast<std::uint16_t>(best_dist)});
      // Positions inside the match are entered too, so that later text can refer to them; the last
      // two of the chunk have no full triple and are left out.
      for (std::size_t p = i + 1; p < i + best_len && p + 3 <= len; ++p) insert(p);
      i += best_len;
    } else {
      tokens.push_back({0, d[i], 0, 0});
      ++i;
    }
  }
  return tokens;
}

// Collects bits from the lowest bit of each byte upwards. For "abc" the block header puts in 1, 1,
// 0 and the code of 'a', 10010001, follows from its top bit; the first eight bits 1 1 0 1 0 0 1 0
// make the byte 0x4b.
struct Bits {
  std::vector<std::uint8_t> out;
  std::uint64_t acc = 0;
  unsigned fill = 0;
  // Huffman codes go most significant bit first.
  void huff(std::uint32_t code, unsigned n) {
    for (unsigned k = n; k-- > 0;) raw((code >> k) & 1u, 1);
  }
  void raw(std::uint32_t v, unsigned n) {
    acc |= std::uint64_t{v} << fill;
    fill += n;
    // Full bytes leave at once, so fewer than eight bits wait between calls and the 64-bit store
    // has ample room for the next value.
    while (fill >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      fill -= 8;
    }
  }
};

// Writes a literal or length symbol with the fixed code, whose code length depends on the range of
// the symbol. For example, 'a' is 97 and gives 0x30 + 97 = 0x91 in 8 bits.
void litlen(Bits& b, unsigned sym) {
  if (sym < 144) b.huff(0x30 + sym, 8);
  else if (sym < 256) b.huff(0x190 + sym - 144, 9);
  else if (sym < 280) b.huff(sym - 256, 7);
  else b.huff(0xC0 + sym - 280, 8);
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) {
  static const unsigned kLenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned kLenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const unsigned kDistBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                       33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  Bits b;
  b.out = {0x78, 0x01};
  const std::size_t n = in.size();
  // Rounds up to whole chunks of 128 KiB; empty input still counts as one, because a stream needs
  // a final block.
  const std::size_t chunks = n == 0 ? 1 : (n + 131071) / 131072;
  for (std::size_t k = 0; k < chunks; ++k) {
    const std::size_t start = k * 131072;
    const std::size_t len = std::min<std::size_t>(131072, n - start);
    // The lowest bit marks the last block and the next two hold type 1, the fixed code: 2 for a
    // block with more to follow, 3 for the last.
    b.raw(k + 1 == chunks ? 3 : 2, 3);
    for (const Lz77Token& t : tokenize(in.data() + start, len)) {
      if (t.kind == 0) {
        litlen(b, t.literal);
        continue;
      }
      // Length 258 has a symbol of its own without extra bits. The search stops one entry earlier,
      // since the base 227 with five extra bits could also express 258 and would give different
      // bytes.
      unsigned li = 28;
      if (t.length != 258) {
        li = 0;
        while (li + 1 < 28 && kLenBase[li + 1] <= t.length) ++li;
      }
      litlen(b, 257 + li);
      // Length 41 falls under base 35 at index 16, so symbol 273 is followed by 41 - 35 = 6 in
      // three bits.
      b.raw(t.length - kLenBase[li], kLenExtra[li]);
      unsigned di = 0;
      while (di + 1 < 30 && kDistBase[di + 1] <= t.distance) ++di;
      b.huff(di, 5);
      // From index 4 on, each pair of distance codes has one more extra bit. Distance 32768 has
      // index 29 and base 24577, so 29 / 2 - 1 = 13 bits hold 8191, the largest value that fits.
      b.raw(t.distance - kDistBase[di], di < 4 ? 0 : di / 2 - 1);
    }
    // Symbol 256 ends the block; its code is seven zero bits.
    b.huff(0, 7);
  }
  // Only the end of the whole stream is filled up to a byte. Blocks follow each other at whatever
  // bit the last one ended on.
  if (b.fill > 0) b.raw(0, 8 - b.fill);
  const uLong sum = adler32_z(adler32(0, nullptr, 0), in.data(), in.size());
  for (int s = 24; s >= 0; s -= 8) b.out.push_back(static_cast<std::uint8_t>(sum >> s));
  return b.out;
}

}  // namespace reference

// A fixed generator, so that the inputs (and their digests) never depend on the
// standard library.
struct SplitMix {
  std::uint64_t s;
  std::uint64_t next() {
    // The state moves on by a fixed odd step and the rest only mixes a copy of it, so a seed
    // always gives the same sequence.
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

std::vector<std::uint8_t> noise(std::size_t n, std::uint64_t seed) {
  SplitMix r{seed};
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(r.next() >> 56);
  return v;
}

// Content-stream-like text: drawing operators with varying numbers.
std::vector<std::uint8_t> drawing(std::size_t n, std::uint64_t seed) {
  // The list's order and spelling are part of the input behind the stored digests; any change here
  // changes them.
  static const char* const kOps[] = {"q\n", "Q\n", " re\nf\n", "BT\n/F1 12 Tf\n", " Td\n(Row ", ") Tj\nET\n",
                                     " g\n", " w\n", " m\n", " l\nS\n", " 0 0 1 ", " cm\n"};
  SplitMix r{seed};
  std::string s;
  s.reserve(n + 64);
  while (s.size() < n) {
    const std::uint64_t x = r.next();
    s += kOps[x % std::size(kOps)];
    // Gives a number from 0 to 599.999, cut to six characters: 123.456 becomes "123.45" and 5.25
    // becomes "5.2500".
    s += std::to_string((x >> 8) % 600000 / 1000.0).substr(0, 6);
  }
  // The text is cut to the exact size, perhaps in the middle of an operator, so that cases can sit
  // one byte either side of a chunk border.
  s.resize(n);
  return {s.begin(), s.end()};
}

// Runs, text, noise and binary records in turn, as in a PDF with fonts and images.
std::vector<std::uint8_t> mixed(std::size_t n, std::uint64_t seed) {
  SplitMix r{seed};
  std::vector<std::uint8_t> v;
  v.reserve(n + (1 << 20));
  while (v.size() < n) {
    const std::uint64_t x = r.next();
    // Parts are 1000 to 300999 bytes long, so in a large input the change from one kind to the
    // next falls at varying places within a chunk.
    const std::size_t len = 1000 + (x >> 20) % 300000;
    std::vector<std::uint8_t> part;
    switch (x % 4) {
      case 0: part = drawing(len, x); break;
      case 1: part = noise(len, x); break;
      case 2: part.assign(len, static_cast<std::uint8_t>(x >> 40)); break;
      default:
        part = noise(len, x);
        // Makes records of four bytes, three small values from 0 to 15 and then 255, which give
        // many short matches at multiples of four.
        for (std::size_t i = 0; i < len; ++i) part[i] = i % 4 == 3 ? 255 : part[i] & 0x0F;
        break;
    }
    v.insert(v.end(), part.begin(), part.end());
  }
  v.resize(n);
  return v;
}

struct TableInput {
  const char* name;
  // The input is made only when its case runs, so the large ones are not all held in memory at the
  // same time.
  std::vector<std::uint8_t> (*make)();
  std::uint64_t digest;  // of the first encoder's output
  std::size_t size;      // of that output
};

std::uint64_t digest_of(std::span<const std::uint8_t> z) { return util::siphash13(z); }

std::vector<std::uint8_t> all_bytes() {
  std::vector<std::uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

// The same 32 KiB of noise twice: the second copy is one long match at the
// largest distance the window allows.
std::vector<std::uint8_t> twice(std::size_t block) {
  // A block one byte larger than 32768 puts the copy just outside the window. The table shows the
  // effect: 34984 bytes for the first size and 69130 for the second.
  const auto once = noise(block, 5);
  std::vector<std::uint8_t> v = once;
  v.insert(v.end(), once.begin(), once.end());
  return v;
}

// Many earlier occurrences of the same three bytes, the longest match lying
// past the 64 candidates examined.
std::vector<std::uint8_t> long_chains() {
  std::vector<std::uint8_t> v;
  SplitMix r{9};
  for (int k = 0; k < 4000; ++k) {
    // Every seventh round has the longer head, and the noise byte after each head usually ends a
    // match there.
    const char* head = k % 7 == 0 ? "abcdefgh" : "abc";
    v.insert(v.end(), head, head + std::strlen(head));
    v.push_back(static_cast<std::uint8_t>(r.next() >> 56));
  }
  return v;
}

constexpr std::size_t kKi = 1024;
constexpr std::size_t kMi = 1024 * 1024;

// The run of 258 gives a literal and a match of 257, which needs five extra bits: 3 + 8 + 8 + 5 +
// 5 + 7 = 36 bits, or 5 bytes. The run of 259 has a match of 258 without extra bits, 31 bits or 4
// bytes. With 6 bytes of header and checksum that makes 11 and 10, so the longer run is smaller.
const TableInput kTable[] = {
    {"empty", [] { return std::vector<std::uint8_t>{}; }, 0x890cc162420fc5f9ull, 8},
    {"one byte", [] { return std::vector<std::uint8_t>{'q'}; }, 0xcebfa3212ae1bce8ull, 9},
    {"all 256 values", all_bytes, 0x253af39a13cd260dull, 278},
    {"random 3 MiB", [] { return noise(3 * kMi + 7, 1); }, 0x42c3236c26901f80ull, 3316872},
    {"zeros 3 MiB", [] { return std::vector<std::uint8_t>(3 * kMi, 0); }, 0xa64e2326314b07c8ull, 19908},
    {"period 5", [] { std::vector<std::uint8_t> v(kMi); for (std::size_t i = 0; i < v.size(); ++i) v[i] = "quire"[i % 5]; return v; }, 0xc2e590db9b87b003ull, 7181},
    {"run 258", [] { return std::vector<std::uint8_t>(258, 'x'); }, 0xdd13cd9cce5691c1ull, 11},
    {"run 259", [] { return std::vector<std::uint8_t>(259, 'x'); }, 0x4487d7ac8101c33full, 10},
    {"drawing 128 KiB - 1", [] { return drawing(128 * kKi - 1, 2); }, 0x07f816639015c64full, 63245},
    {"drawing 128 KiB", [] { return drawing(128 * kKi, 2); }, 0xefd55d1057cc548dull, 63245},
    {"drawing 128 KiB + 1", [] { return drawing(128 * kKi + 1, 2); }, 0x44fefb15e2beb6b8ull, 63248},
    {"drawing 1 MiB - 1", [] { return drawing(kMi - 1, 3); }, 0x7f393bcf08d4b87full, 505490},
    {"drawing 1 MiB", [] { return drawing(kMi, 3); }, 0x5d9aa9e0d9b47a17ull, 505490},
    {"drawing 1 MiB + 1", [] { return drawing(kMi + 1, 3); }, 0xd4c03b79a214b962ull, 505492},
    {"distance 32768", [] { return twice(32768); }, 0x685f88f68b29e80bull, 34984},
    {"distance 32769", [] { return twice(32769); }, 0x0e84a0e7e55ef377ull, 69130},
    {"long chains", long_chains, 0xd65839bf3f805137ull, 10132},
    {"mixed 50 MiB", [] { return mixed(50 * kMi, 4); }, 0xec197cc7da73bddaull, 31132895},
};

TEST(ZlibCompress, SameBytesAsTheFirstEncoder) {
  for (const TableInput& t : kTable) {
    const auto data = t.make();
    const auto z = zlib_compress(data);
    // The digest catches any changed byte, the size shows how far off a result is, and inflating
    // it tells a different stream from a broken one.
    EXPECT_EQ(digest_of(z), t.digest) << t.name;
    EXPECT_EQ(z.size(), t.size) << t.name;
    EXPECT_EQ(inflate_zlib(z), data) << t.name;
    // One thread joins the blocks in place, more threads through the pool.
    EXPECT_EQ(compress_with_threads(data, 1), z) << t.name;
    // The plain loop runs on all inputs up to 4 MiB; the 50 MiB one relies on its digest, the
    // round trip and the single-thread run.
    if (data.size() <= 4 * kMi) {
      EXPECT_EQ(compress_with_threads(data, 3), z) << t.name;
      EXPECT_EQ(z, reference::compress(data)) << t.name;
    }
  }
}

TEST(ZlibCompress, AgreesWithTheFirstLoopOnVariedInputs) {
  // Short inputs of every shape, cut at many lengths around the edges where a
  // fast path could differ: few bytes left, 8-byte strides, 258-byte caps.
  SplitMix r{77};
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = r.next() % 2000;
    std::vector<std::uint8_t> data;
    switch (round % 5) {
      case 0: data = noise(n, round); break;
      case 1: data = drawing(n, round); break;
      case 2: data.assign(n, 'z'); break;
      // Keeping two bits leaves only four byte values, so short repeats are everywhere and many
      // candidates compete.
      case 3: data = noise(n, round); for (auto& b : data) b &= 3; break;
      default: data = mixed(n, round); break;
    }
    // The first difference ends the test, and since the generator is fixed, the round and size
    // printed here are enough to rebuild the failing input.
    ASSERT_EQ(zlib_compress(data), reference::compress(data)) << "round " << round << " size " << n;
  }
}

}  // namespace
}  // namespace qv::pdf::deflate
