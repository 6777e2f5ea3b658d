/*
 * Each reader asks has_range about its full width, then builds the value from single bytes with
 * shifts, so neither host byte order nor alignment affects it. The PNG chunk walks dereference
 * these results directly, relying on a range check made earlier.
 */
#pragma once
// Bounds-checked reads of fixed-width integers from a byte span. Every read
// returns nullopt past the end instead of touching memory it does not own.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::image::detail {

using Bytes = std::span<const std::uint8_t>;

inline bool has_range(Bytes b, std::size_t offset, std::size_t size) {
  // The subtraction cannot wrap because the first test runs before it, whereas offset + size could
  // overflow. With 10 bytes, offset 8 and size 4 fail, since 4 > 2.
  return offset <= b.size() && size <= b.size() - offset;
}

inline std::optional<std::uint8_t> u8_at(Bytes b, std::size_t offset) {
  if (!has_range(b, offset, 1)) return std::nullopt;
  return b[offset];
}

inline std::optional<std::uint16_t> be16_at(Bytes b, std::size_t offset) {
  if (!has_range(b, offset, 2)) return std::nullopt;
  return static_cast<std::uint16_t>((b[offset] << 8) | b[offset + 1]);
}

inline std::optional<std::uint16_t> le16_at(Bytes b, std::size_t offset) {
  if (!has_range(b, offset, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

inline std::optional<std::uint32_t> le24_at(Bytes b, std::size_t offset) {
  if (!has_range(b, offset, 3)) return std::nullopt;
  // Bytes 01 02 03 give 0x030201; the top eight bits stay zero.
  return std::uint32_t{b[offset]} | (std::uint32_t{b[offset + 1]} << 8) |
         (std::uint32_t{b[offset + 2]} << 16);
}

inline std::optional<std::uint32_t> be32_at(Bytes b, std::size_t offset) {
  if (!has_range(b, offset, 4)) return std::nullopt;
  // Widening before the shift keeps it unsigned; a promoted int would go negative from 0x80 up.
  return (std::uint32_t{b[offset]} << 24) | (std::uint32_t{b[offset + 1]} << 16) |
         (std::uint32_t{b[offset + 2]} << 8) | std::uint32_t{b[offset + 3]};
}

inline std::optional<std::uint32_t> le32_at(Bytes b, std::size_t offset) {
  if (!has_range(b, offset, 4)) return std::nullopt;
  return std::uint32_t{b[offset]} | (std::uint32_t{b[offset + 1]} << 8) |
         (std::uint32_t{b[offset + 2]} << 16) | (std::uint32_t{b[offset + 3]} << 24);
}

inline bool text_at(Bytes b, std::size_t offset, std::string_view text) {
  if (!has_range(b, offset, text.size())) return false;
  // Where char is signed, the PNG signature's 0x89 would compare as -119 against 137 without the
  // cast.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (b[offset + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

}  // namespace qv::image::detail
