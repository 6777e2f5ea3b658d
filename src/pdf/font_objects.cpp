/*
 * Builds the objects that embed one font in the PDF: the font file, its descriptor, and the
 * dictionaries that let text use it. write_embedded_font_objects drives the rest and numbers the
 * objects consecutively from the entry's first one. A simple font takes three objects and is
 * addressed by single-byte codes. A composite font takes five and is addressed by glyph number, so
 * the glyphs collected with their texts give both the width array and the ToUnicode map. The
 * builders return strings, and only the functions given the writer put anything into the file.
 */
#include "pdf/font_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/detail/registry_lookup.h"
#include "pdf/detail/text_util.h"
#include "pdf/detail/winansi.h"
#include "pdf/fonts.h"

namespace qv::pdf {
namespace {

void append_hex4(std::string& out, std::uint16_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
}

// Font units to thousandths of an em as the registry's width tables scale
// them: single precision, half away from zero, limited to 16 bits.
std::uint16_t scale_width(std::uint16_t advance, std::uint16_t units_per_em) {
  // An advance of 1229 in a font of 2048 units per em gives 600.1, so 600. A zero unit count is
  // read as 1 to keep the division defined.
  const float factor = 1000.0f / static_cast<float>(units_per_em == 0 ? 1 : units_per_em);
  const float r = std::round(static_cast<float>(advance) * factor);
  if (!(r > 0.0f)) return 0;
  if (r >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(r);
}

// A ToUnicode destination is limited to 512 bytes: 256 UTF-16 units.
constexpr std::size_t kMaxDestinationUnits = 256;

}  // namespace

// /Length1 is the size of the font file before any stream encoding. The OpenType subtype goes with
// the /FontFile3 key that the descriptor picks for the same is_cff flag, so the two must change
// together.
Status write_font_file_stream(PdfWriter& w, std::uint64_t n, std::span<const std::uint8_t> bytes, bool is_cff) {
  std::string extra = "/Length1 " + std::to_string(bytes.size());
  if (is_cff) extra += " /Subtype /OpenType";
  return w.write_stream_object(n, extra, bytes);
}

std::string write_font_descriptor(const font::RegisteredFont& font, std::uint64_t file_object) {
  const font::FontMetrics& m = font.metrics();
  // Exactly one of symbolic (4) and nonsymbolic (32) is set, as the format demands; fixed pitch
  // adds 1, so a nonsymbolic monospaced font gets 33.
  const int flags = (m.is_symbolic ? 4 : 32) + (m.is_fixed_pitch ? 1 : 0);
  std::string s = "<< /Type /FontDescriptor /FontName /" + sanitize_pdf_font_name(font.name) +
                  " /Flags " + std::to_string(flags) + " /FontBBox [";
  for (std::size_t i = 0; i < m.bbox.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += std::to_string(m.bbox[i]);
  }
  s += "] /ItalicAngle " + std::to_string(m.italic_angle) + " /Ascent " + std::to_string(m.ascender) +
       " /Descent " + std::to_string(m.descender) + " /CapHeight " + std::to_string(m.cap_height) + " /StemV " +
       std::to_string(m.stem_v) + " /MissingWidth " + std::to_string(m.missing_width) + " /" +
       (font.is_cff ? "FontFile3" : "FontFile2") + " " + object_ref(file_object) + " >>";
  return s;
}

std::string write_simple_font_dict(const font::RegisteredFont& font, std::uint64_t descriptor_object) {
  const font::FontMetrics& m = font.metrics();
  // Index 0 is code 32 and index 223 is code 255. This is a copy, so the changes below do not
  // reach the font's own metrics.
  std::array<std::uint16_t, 224> widths = m.widths;
  if (!m.is_symbolic) {
    // The codes 128 to 159 carry the WinAnsi characters, not the C1 controls
    // the Latin-1 table measured.
    const std::optional<detail::ParsedFont> parsed = detail::ParsedFont::open(font);
    for (unsigned code = 0x80; code <= 0x9F; ++code) {
      // The width stays 0 for an unassigned code, for a character the font lacks and for a font
      // that cannot be parsed, replacing the Latin-1 value in each case.
      std::uint16_t w = 0;
      const char32_t c = detail::winansi_high_code_point(static_cast<std::uint8_t>(code));
      if (c != 0 && parsed) {
        const std::uint16_t glyph = parsed->glyph_index(c);
        if (glyph != 0) {
          if (const auto advance = parsed->advance(glyph)) w = scale_width(*advance, parsed->units_per_em());
        }
      }
      // Code 0x80 is 128 and lands at index 96.
      widths[code - 32] = w;
    }
  }
  std::string s = std::string("<< /Type /Font /Subtype /") + (font.is_cff ? "Type1" : "TrueType") + " /BaseFont /" +
                  sanitize_pdf_font_name(font.name) + " /FirstChar " + std::to_string(m.first_char) +
                  " /LastChar " + std::to_string(m.last_char) + " /Widths [";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += std::to_string(widths[i]);
  }
  s += "] /FontDescriptor " + object_ref(descriptor_object);
  // A symbolic font gets no /Encoding, so its codes go through the encoding built into the font,
  // and its widths above are left as measured.
  if (!m.is_symbolic) s += " /Encoding /WinAnsiEncoding";
  s += " >>";
  return s;
}

// Only the glyph numbers matter here, not their texts. A glyph gets the font's missing width when
// the font is not registered, cannot be parsed or has no advance for it.
std::string build_cid_widths(const GlyphTextMap& glyphs, const font::FontRegistry* registry,
                             std::string_view font_name) {
  if (glyphs.empty()) return std::string();
  const font::RegisteredFont* font = detail::find_registered_font(registry, font_name);
  const std::uint16_t missing = font != nullptr ? font->metrics().missing_width : 0;
  const std::optional<detail::ParsedFont> parsed = font != nullptr ? detail::ParsedFont::open(*font) : std::nullopt;
  const std::uint32_t u = parsed && parsed->units_per_em() != 0 ? parsed->units_per_em() : 1;
  std::string s = "/W [";
  bool first = true;
  for (const auto& [glyph, text] : glyphs) {
    std::uint32_t w = missing;
    // A glyph with no advance (a combining mark) keeps its 0: the shaped
    // positions of the glyphs after it assume exactly that.
    if (const auto advance = parsed ? parsed->advance(glyph) : std::nullopt) {
      // Integer rounding with halves going up: 1229 of 2048 units gives (1229000 + 1024) / 2048 =
      // 600. The largest 16-bit advance times 1000 still fits in 32 bits.
      w = std::min<std::uint32_t>((std::uint32_t{*advance} * 1000u + u / 2) / u, 65535u);
    }
    if (!first) s.push_back(' ');
    first = false;
    // Each glyph has an array of its own, as in 36 [600], so gaps between glyph numbers need no
    // filling.
    s += std::to_string(glyph) + " [" + std::to_string(w) + "]";
  }
  s += "]";
  return s;
}

std::string build_to_unicode_cmap(const GlyphTextMap& glyphs) {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  std::vector<std::pair<std::uint16_t, std::string>> entries;
  for (const auto& [glyph, text] : glyphs) {
    // A glyph without text gets no mapping here, though it keeps its width in /W.
    if (text.empty()) continue;
    std::string dst;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = detail::next_code_point(text, i);
      const std::size_t need = c >= 0x10000 ? 2 : 1;
      // Checked before the character is added, so a surrogate pair is never split: with 255 units
      // used, a character needing two ends the text at 255.
      if (units + need > kMaxDestinationUnits) break;
      units += need;
      detail::append_utf16_hex(dst, c);
    }
    entries.emplace_back(glyph, std::move(dst));
  }
  // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50. No
  // entries means no block.
  for (std::size_t at = 0; at < entries.size(); at += 100) {
    const std::size_t end = std::min(entries.size(), at + 100);
    s += std::to_string(end - at) + " beginbfchar\n";
    for (std::size_t i = at; i < end; ++i) {
      s.push_back('<');
      append_hex4(s, entries[i].first);
      s += "> <" + entries[i].second + ">\n";
    }
    s += "endbfchar\n";
  }
  s +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return s;
}

// The entry must have reserved enough consecutive numbers: n for the file, n + 1 for the
// descriptor, n + 2 for the simple or CID font, and for a composite font also n + 3 for the
// ToUnicode map and n + 4 for the Type0 font that text selects.
Status write_embedded_font_objects(PdfWriter& w, const PdfFontEntry& entry, const font::RegisteredFont& font) {
  const std::uint64_t n = entry.first_object;
  const std::string base = sanitize_pdf_font_name(font.name);
  if (Status st = write_font_file_stream(w, n, font.data, font.is_cff); !st) return st;
  if (Status st = w.write_object(n + 1, write_font_descriptor(font, n)); !st) return st;
  if (entry.kind == PdfFontKind::Simple) return w.write_object(n + 2, write_simple_font_dict(font, n + 1));

  GlyphTextMap glyphs = entry.glyph_text;
  if (glyphs.empty()) {
    // A font that drew nothing still gets a valid width array and map.
    if (const auto parsed = detail::ParsedFont::open(font)) {
      // Glyph 0 is the font's missing-character glyph, so it does not count as a space.
      if (const std::uint16_t space = parsed->glyph_index(U' '); space != 0) glyphs.emplace(space, " ");
    }
  }
  // Identity-H together with the identity glyph map makes each two-byte code in the text the glyph
  // number itself. The widths and the ToUnicode map are keyed by glyph for that reason.
  const std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
                          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                          object_ref(n + 1) + " " + build_cid_widths(glyphs, w.font_registry.get(), entry.name) +
                          " /CIDToGIDMap /Identity >>";
  if (Status st = w.write_object(n + 2, cid); !st) return st;
  if (Status st = w.write_stream_object(n + 3, "", build_to_unicode_cmap(glyphs)); !st) return st;
  return w.write_object(n + 4, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base +
                                   " /Encoding /Identity-H /DescendantFonts [" + object_ref(n + 2) +
                                   "] /ToUnicode " + object_ref(n + 3) + " >>");
}

}  // namespace qv::pdf
