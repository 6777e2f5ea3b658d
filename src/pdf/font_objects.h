#pragma once
// The objects of an embedded font: the font file, its descriptor, and the
// simple (WinAnsi) or composite (Type0, Identity-H) font dictionaries with
// their widths and ToUnicode map. Fonts are embedded whole.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "font/font_registry.h"
#include "pdf/pdf_writer.h"

namespace qv::pdf {

// Glyph id to the text the glyph stands for, in glyph order.
using GlyphTextMap = std::map<std::uint16_t, std::string>;

// The stream of the whole font file, /Length1 its size (and /Subtype
// /OpenType for CFF outlines), never compressed.
Status write_font_file_stream(PdfWriter& writer, std::uint64_t n, std::span<const std::uint8_t> bytes,
                              bool is_cff);

// "<< /Type /FontDescriptor ... >>" pointing at the font file object.
std::string write_font_descriptor(const font::RegisteredFont& font, std::uint64_t file_object);

// The simple font dictionary with 224 widths for the codes 32 to 255, laid
// out as WinAnsiEncoding assigns them (as they are for a symbolic font).
std::string write_simple_font_dict(const font::RegisteredFont& font, std::uint64_t descriptor_object);

// "/W [g [w] ...]" with every glyph's advance in thousandths of an em,
// rounded half up; the font's missing width only where the advance cannot be
// read. Empty for no glyphs.
std::string build_cid_widths(const GlyphTextMap& glyphs, const font::FontRegistry* registry,
                             std::string_view font_name);

// The ToUnicode CMap: bfchar blocks of at most 100 entries, UTF-16
// destinations. Glyphs recorded without a text of their own get no entry.
std::string build_to_unicode_cmap(const GlyphTextMap& glyphs);

// Writes the three (simple) or five (composite) objects of an entry.
Status write_embedded_font_objects(PdfWriter& writer, const PdfFontEntry& entry, const font::RegisteredFont& font);

}  // namespace qv::pdf
