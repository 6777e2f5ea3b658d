/*
 * Resolves font names to handles for glyph lookup: one leaves the character map to the registry,
 * the other parses the font's bytes and answers from its own face.
 */
#include "pdf/detail/registry_lookup.h"

#include <utility>

namespace qv::pdf::detail {

const font::RegisteredFont* find_registered_font(const font::FontRegistry* registry, std::string_view name) {
  return registry == nullptr ? nullptr : registry->get(name);
}

std::optional<FontGlyphs> FontGlyphs::open(const font::FontRegistry* registry, std::string_view name) {
  const font::RegisteredFont* font = find_registered_font(registry, name);
  if (font == nullptr) return std::nullopt;
  // Dereferencing registry is sound here, since a null one yields no font and has already
  // returned.
  return FontGlyphs(*registry, *font);
}

std::optional<ParsedFont> ParsedFont::open(const font::RegisteredFont& font) {
  auto face = font::FontFace::parse(font.data);
  if (!face) return std::nullopt;
  // Must come before the move below empties face; glyph_index reuses this choice on each call.
  const font::UnicodeCmapChoice cmap = font::select_unicode_cmap(*face);
  return ParsedFont(font, std::move(*face), cmap);
}

std::uint16_t ParsedFont::glyph_index(char32_t c) const {
  return font::cmap_glyph_index(face_, static_cast<std::uint32_t>(c), cmap_).value_or(0);
}

}  // namespace qv::pdf::detail
