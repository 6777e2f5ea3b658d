#include "pdf/deflate/zlib_compress.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "zlib_support.h"

namespace qv::pdf::deflate {
namespace {

using testing::count_deflate_blocks;
using testing::inflate_zlib;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> compress_with_threads(std::span<const std::uint8_t> data, int threads) {
  tbb::task_arena arena(threads);
  std::vector<std::uint8_t> out;
  arena.execute([&] { out = zlib_compress(data); });
  return out;
}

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
  EXPECT_TRUE(lz77_tokenize_chunk(bytes_of("abc"), {1, 1}).empty());
}

TEST(Lz77, ThreeHundredEqualBytesInflate) {
  const std::vector<std::uint8_t> data(300, 'x');
  const auto z = zlib_compress(data);
  EXPECT_EQ(inflate_zlib(z), data);
}

TEST(SplitChunks, Ranges) {
  using R = std::vector<ChunkRange>;
  EXPECT_EQ(split_chunks(0, 4), (R{{0, 0}}));
  EXPECT_EQ(split_chunks(3, 4), (R{{0, 3}}));
  EXPECT_EQ(split_chunks(8, 4), (R{{0, 4}, {4, 8}}));
  EXPECT_EQ(split_chunks(9, 4), (R{{0, 4}, {4, 8}, {8, 9}}));
}

TEST(ZlibCompress, OneBlockPerChunk) {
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
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = "quire"[i % 5];
  const auto ranges = split_chunks(data.size(), kLz77ChunkSize);
  const auto second = lz77_tokenize_chunk(data, ranges[1]);
  ASSERT_GE(second.size(), 6u);
  // Five literals start the chunk again before the first match.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(second[i].kind, 0) << i;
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
  EXPECT_EQ(pos, kLz77ChunkSize);
}

TEST(Adler32, ChunkedChecksumEqualsOnePass) {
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
    EXPECT_EQ(one, eight);
    EXPECT_EQ(inflate_zlib(one), data);
    EXPECT_LE(one.size(), 2 * data.size() + 66);
  }
}

}  // namespace
}  // namespace qv::pdf::deflate
