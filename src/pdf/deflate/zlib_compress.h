#pragma once
// Our own DEFLATE encoder for /FlateDecode streams: zlib framing around fixed
// Huffman blocks, one block per 128 KiB chunk. Inputs of one chunk are
// compressed on the calling thread; larger ones have their LZ77 search and
// Adler-32 checksum run on the worker pool. The output depends only on the
// input, never on the number of threads. Each thread that compresses keeps
// its match tables and block buffers (a few hundred KiB) for its next call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::pdf::deflate {

inline constexpr std::size_t kLz77ChunkSize = 131072;
inline constexpr std::size_t kAdlerChunkSize = 1048576;

// Byte offsets into the input: start inclusive, end exclusive.
struct ChunkRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const ChunkRange&) const = default;
};

// kind 0 = literal (literal holds the byte), 1 = match (length 3..258,
// distance 1..32768).
struct Lz77Token {
  std::uint8_t kind = 0;
  std::uint8_t literal = 0;
  std::uint16_t length = 0;
  std::uint16_t distance = 0;
  bool operator==(const Lz77Token&) const = default;
};

// The two Adler-32 sums of one chunk alone (a from 1, b from 0).
struct AdlerChunk {
  std::uint64_t length = 0;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  bool operator==(const AdlerChunk&) const = default;
};

// Consecutive ranges of size s covering [0, n); n = 0 gives the single range
// (0, 0) and a multiple of s gives no empty range at the end. s must be > 0.
std::vector<ChunkRange> split_chunks(std::size_t n, std::size_t s);

// Greedy, chunk-local LZ77: no match reaches before range.start.
std::vector<Lz77Token> lz77_tokenize_chunk(std::span<const std::uint8_t> input, ChunkRange range);

AdlerChunk adler32_chunk(std::span<const std::uint8_t> input, ChunkRange range);

// Adler-32 of the concatenation of the chunks, in order (1 for no bytes).
std::uint32_t combine_adler32(std::span<const AdlerChunk> chunks);

// The complete zlib stream (RFC 1950 around RFC 1951 data). Runs its parallel
// phases in the calling thread's task arena (inline when that arena has one
// thread); never fails.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> input);
std::vector<std::uint8_t> zlib_compress(std::string_view input);

}  // namespace qv::pdf::deflate
