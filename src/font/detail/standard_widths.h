#pragma once
// The generated width table of the standard fonts (standard_widths_table.cpp).

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::font::detail {

inline constexpr std::size_t kStandardFontCount = 14;

// Advances of the byte codes 32..255, thousandths of an em; 0 where the font
// has no glyph for the code.
using StandardWidthRow = std::array<std::uint16_t, 224>;

extern const std::array<StandardWidthRow, kStandardFontCount> kStandardWidths;

}  // namespace qv::font::detail
