#pragma once
// The 14 standard PDF fonts, which are never embedded: the names they answer
// to, the characters their strings carry (the PDF writer sets them in
// WinAnsiEncoding, and a character without a WinAnsi byte prints as "?"),
// and their advance widths. The widths come from a table generated once from
// metric-compatible AFM files (scripts/gen_standard_font_widths.py); nothing
// is read from disk.

#include <cstdint>
#include <optional>
#include <string_view>

#include "canvas/geometry.h"

namespace qv::font {

enum class StandardFont : std::uint8_t {
  Courier, CourierBold, CourierOblique, CourierBoldOblique,
  Helvetica, HelveticaBold, HelveticaOblique, HelveticaBoldOblique,
  TimesRoman, TimesBold, TimesItalic, TimesBoldItalic,
  Symbol, ZapfDingbats,
};

// The standard font a name means (compared as normalize_font_key does:
// trimmed, quotes stripped, ASCII case ignored), or nothing.
std::optional<StandardFont> standard_font(std::string_view name);

// The byte a character becomes in a WinAnsi string, or nothing when
// WinAnsiEncoding has no place for it. Characters below U+0080 are their own
// byte.
std::optional<std::uint8_t> winansi_byte(char32_t c);

// The advance of one character in thousandths of an em, as the PDF writer
// draws it: through its WinAnsi byte, "?" for a character without one, and
// "<=" / ">=" for U+2264 / U+2265 (which the writer spells out).
std::int32_t standard_advance(StandardFont font, char32_t c);

// The width of a text at a size: the advances summed, without kerning (the
// strings are set without kerning), rounded to a thousandth of a point.
canvas::Pt standard_text_width(StandardFont font, canvas::Pt size, std::string_view text);

}  // namespace qv::font
