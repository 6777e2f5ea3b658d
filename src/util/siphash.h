#pragma once
// SipHash-1-3 with both keys 0: the system's content hash for merging equal
// resources (images, forms, graphics states). Not a security boundary: a match
// is always confirmed by comparing the bytes themselves.

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::util {

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0 = 0,
                        std::uint64_t k1 = 0);
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

// Incremental form: write() pieces, then finish(); equals siphash13 of the
// concatenation.
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  unsigned tail_len_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace qv::util
