#pragma once
// Bounds-checked big-endian reads over raw table bytes. A read that would
// pass the end of the span yields 0: short or truncated tables behave as if
// padded with zeros, which is how every table reader of this folder treats
// them.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::font::detail {

using Bytes = std::span<const std::uint8_t>;

inline std::uint8_t be_u8(Bytes b, std::size_t off) {
  return off < b.size() ? b[off] : 0;
}

inline std::uint16_t be_u16(Bytes b, std::size_t off) {
  if (off > b.size() || b.size() - off < 2) return 0;
  return static_cast<std::uint16_t>((b[off] << 8) | b[off + 1]);
}

inline std::int16_t be_i16(Bytes b, std::size_t off) {
  return static_cast<std::int16_t>(be_u16(b, off));
}

inline std::uint32_t be_u32(Bytes b, std::size_t off) {
  if (off > b.size() || b.size() - off < 4) return 0;
  return (std::uint32_t{b[off]} << 24) | (std::uint32_t{b[off + 1]} << 16) |
         (std::uint32_t{b[off + 2]} << 8) | std::uint32_t{b[off + 3]};
}

inline std::int32_t be_i32(Bytes b, std::size_t off) {
  return static_cast<std::int32_t>(be_u32(b, off));
}

// True when [off, off + len) lies inside the span.
inline bool in_bounds(Bytes b, std::size_t off, std::size_t len) {
  return off <= b.size() && len <= b.size() - off;
}

}  // namespace qv::font::detail
