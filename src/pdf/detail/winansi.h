#pragma once
// The WinAnsi code points beyond Latin-1: the 27 characters that
// WinAnsiEncoding places in the bytes 0x80 to 0x9F, looked up in the font
// layer's table (font::kWinAnsiHigh).

#include <cstdint>
#include <optional>

namespace qv::pdf::detail {

// The byte of a character WinAnsi carries above U+00FF, or nothing.
std::optional<std::uint8_t> winansi_extra_byte(char32_t c);

// The character WinAnsiEncoding assigns to a byte from 0x80 to 0x9F; 0 for
// the five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) and for bytes
// outside that range.
char32_t winansi_high_code_point(std::uint8_t byte);

}  // namespace qv::pdf::detail
