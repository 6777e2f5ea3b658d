#include "pdf/detail/registry_lookup.h"

// Seam: the font registry's face data (names, metrics, character maps and the
// shaper) is not linked into the writer yet, so the registry holds no font the
// writer can see. Every registered-font path below answers "not held", which
// makes every font a standard Type1 font and makes the profiles that require
// embedded fonts refuse text.

namespace qv::pdf::detail {

std::optional<RegisteredFontInfo> lookup_registered_font(const font::FontRegistry*, std::string_view) {
  return std::nullopt;
}

Status write_embedded_font_objects(PdfWriter&, const PdfFontEntry& entry) {
  return util::unexpected(util::IoError{util::IoErrorKind::NotFound, "font not found in registry: " + entry.name});
}

std::uint16_t registered_glyph_index(const font::FontRegistry*, std::string_view, char32_t) { return 0; }

std::optional<ShapedRun> encode_shaped_text(const PdfWriter&, const PdfFontEntry&, std::string_view) {
  return std::nullopt;
}

}  // namespace qv::pdf::detail
