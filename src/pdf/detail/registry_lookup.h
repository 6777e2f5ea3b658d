#pragma once
// The one place where the PDF writer asks the font registry about a font.

#include <optional>
#include <string>
#include <string_view>

#include "pdf/pdf_writer.h"

namespace qv::pdf::detail {

struct RegisteredFontInfo {
  std::string name;  // the registered font's primary name
  bool is_cff = false;
};

// The registered font that `name` finds (by any of its names), or nothing.
std::optional<RegisteredFontInfo> lookup_registered_font(const font::FontRegistry* registry,
                                                         std::string_view name);

// Writes the objects of an embedded (simple or composite) font entry.
Status write_embedded_font_objects(PdfWriter& writer, const PdfFontEntry& entry);

// The glyph id of a character in a registered font, 0 when none.
std::uint16_t registered_glyph_index(const font::FontRegistry* registry, std::string_view font_name,
                                     char32_t c);

// One shaped TJ line of a composite font, with the glyphs it used; nothing
// when the run cannot be shaped.
struct ShapedRun {
  std::string op;
  std::map<std::uint16_t, std::string> run_glyphs;
};
std::optional<ShapedRun> encode_shaped_text(const PdfWriter& writer, const PdfFontEntry& entry,
                                            std::string_view text);

}  // namespace qv::pdf::detail
