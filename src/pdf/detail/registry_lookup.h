#pragma once
// The one place where the PDF writer asks the font registry about a font:
// lookup by name, glyph ids through the character map the registry keeps,
// and a parsed face for glyph advances.

#include <cstdint>
#include <optional>
#include <string_view>

#include "font/font_face.h"
#include "font/font_metrics.h"
#include "font/font_registry.h"

namespace qv::pdf::detail {

// The registered font that `name` finds (by any of its names), or null; null
// without a registry.
const font::RegisteredFont* find_registered_font(const font::FontRegistry* registry, std::string_view name);

// Glyph ids of a registered font through the character map its registry
// made at registration, so a lookup parses nothing. Lives no longer than the
// registry; may be used from any thread.
class FontGlyphs {
 public:
  static std::optional<FontGlyphs> open(const font::FontRegistry* registry, std::string_view name);

  // The glyph of a character through the font's chosen character map; 0
  // when none.
  std::uint16_t glyph_index(char32_t c) const { return registry_->glyph_index(*font_, c).value_or(0); }

 private:
  FontGlyphs(const font::FontRegistry& registry, const font::RegisteredFont& font)
      : registry_(&registry), font_(&font) {}

  const font::FontRegistry* registry_;
  const font::RegisteredFont* font_;
};

// A registered font with face 0 of its file parsed and its character map
// chosen. Borrows the font's bytes: lives no longer than the registry, and is
// used by one thread.
class ParsedFont {
 public:
  static std::optional<ParsedFont> open(const font::RegisteredFont& font);

  const font::RegisteredFont& font() const { return *font_; }
  const font::FontFace& face() const { return face_; }
  // The glyph of a character through the chosen character map; 0 when none.
  std::uint16_t glyph_index(char32_t c) const;
  // The advance of a glyph in font units; nothing for a glyph the face lacks.
  std::optional<std::uint16_t> advance(std::uint16_t glyph) const { return face_.glyph_advance(glyph); }
  std::uint16_t units_per_em() const { return face_.units_per_em(); }

 private:
  ParsedFont(const font::RegisteredFont& font, font::FontFace face, font::UnicodeCmapChoice cmap)
      : font_(&font), face_(std::move(face)), cmap_(cmap) {}

  const font::RegisteredFont* font_;
  font::FontFace face_;
  font::UnicodeCmapChoice cmap_;
};

}  // namespace qv::pdf::detail
