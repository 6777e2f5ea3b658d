/*
 * Searches one table in both directions, character to byte and byte to character, by a linear scan
 * that stops at the first match.
 */
#include "pdf/detail/winansi.h"

#include "font/standard_fonts.h"

namespace qv::pdf::detail {

std::optional<std::uint8_t> winansi_extra_byte(char32_t c) {
  for (const auto& [cp, byte] : font::kWinAnsiHigh) {
    if (cp == c) return byte;
  }
  return std::nullopt;
}

char32_t winansi_high_code_point(std::uint8_t byte) {
  for (const auto& [cp, b] : font::kWinAnsiHigh) {
    if (b == byte) return cp;
  }
  return 0;
}

}  // namespace qv::pdf::detail
