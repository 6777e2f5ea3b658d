#pragma once
// The 14 standard PDF fonts, which are never embedded: the names they answer
// to, the characters their strings carry (the PDF writer sets them in
// WinAnsiEncoding, and a character without a WinAnsi byte prints as "?"),
// and their advance widths. The widths come from a table generated once from
// metric-compatible AFM files (scripts/gen_standard_font_widths.py); nothing
// is read from disk.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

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

// The 27 characters WinAnsiEncoding places in the bytes 0x80 to 0x9F, with
// their bytes, in byte order; the five other bytes of that range (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) are unassigned. The one table of them: the PDF
// writer's encoding and widths read it too.
inline constexpr std::array<std::pair<char32_t, std::uint8_t>, 27> kWinAnsiHigh = {{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
}};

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

// The generic class a family name stands for when no font of that name is
// registered: the alias table desktop font configuration keeps (Arial,
// Helvetica Neue, Arimo, ... are sans; Times New Roman, Georgia, Tinos,
// ... serif; Courier New, Consolas, Menlo, Cousine, ... monospace),
// compared as normalize_font_key does. Nothing for any other name.
enum class FontClass : std::uint8_t { Sans, Serif, Mono };
std::optional<FontClass> font_class_of_family(std::string_view name);

// The standard family of a class: "Helvetica", "Times-Roman", "Courier".
std::string_view standard_family_name(FontClass font_class);

// The class, weight (400 or 700) and slant of the twelve text faces of the
// standard fonts; nothing for Symbol and ZapfDingbats.
struct StandardFaceStyle {
  FontClass font_class = FontClass::Sans;
  bool bold = false;
  bool italic = false;
};
std::optional<StandardFaceStyle> standard_face_style(StandardFont font);

// The registered families that stand in for a standard face of a class when
// every font must be embedded, in the order they are tried: the metric twin
// first (Liberation), then the other metric-compatible family (Arimo,
// Tinos, Cousine), then the common wide-coverage families (DejaVu, Noto,
// FreeFont).
std::span<const std::string_view> standard_stand_in_families(FontClass font_class);

}  // namespace qv::font
