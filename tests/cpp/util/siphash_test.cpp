/*
 * Checks SipHash-1-3 against known outputs, and checks that a message written in two pieces hashes
 * like the whole.
 */
#include "util/siphash.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::util {
namespace {

// Packs bytes with the first one lowest, so {0x01, 0x02} gives 0x0201. Eight bytes are the limit,
// since a shift by 64 is undefined.
std::uint64_t le64(std::initializer_list<std::uint8_t> b) {
  std::uint64_t v = 0;
  int i = 0;
  for (auto x : b) v |= std::uint64_t{x} << (8 * i++);
  return v;
}

// Reference vectors of SipHash-1-3 with the key 00 01 .. 0f over the messages
// 00 01 .. (n-1), as published with the reference implementation.
TEST(SipHash13, ReferenceVectors) {
  // Key bytes 00 to 07 read lowest first give k0, and 08 to 0f give k1.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  std::vector<std::uint8_t> msg;
  EXPECT_EQ(siphash13(std::span(msg), k0, k1), le64({0xdc, 0xc4, 0x0f, 0x05, 0x58, 0x01, 0xac, 0xab}));
  msg.push_back(0);
  EXPECT_EQ(siphash13(std::span(msg), k0, k1), le64({0x93, 0xca, 0x57, 0x7d, 0xf3, 0x9b, 0xf4, 0xc9}));
}

TEST(SipHash13, IncrementalEqualsOneShot) {
  std::string data;
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>(i * 7));
  // The cuts 0, 9, 18 and so on shift by one within an eight-byte block, so partial blocks must
  // carry over between writes.
  for (std::size_t cut = 0; cut <= data.size(); cut += 9) {
    SipHasher13 h;
    h.write(std::string_view(data).substr(0, cut));
    h.write(std::string_view(data).substr(cut));
    EXPECT_EQ(h.finish(), siphash13(data));
  }
  EXPECT_NE(siphash13("a"), siphash13("b"));
  EXPECT_NE(siphash13(std::string_view("\0", 1)), siphash13(""));
}

}  // namespace
}  // namespace qv::util
