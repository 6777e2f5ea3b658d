#pragma once
// The result of shaping one run of text with a registered font
// (FontRegistry::shape_run): the output glyphs in the shaper's order, with
// positions in font units.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::font {

// Longer texts are never shaped: the shaper's time grows with the square of
// a run of marks on one base, so one unbounded string could stall a render.
// Such texts are measured and drawn glyph by glyph from the character map; a
// line of text is far shorter than this.
inline constexpr std::size_t kMaxShapedTextBytes = 8192;

struct ShapedGlyph {
  std::uint32_t glyph = 0;    // glyph id; 0 is the font's missing glyph
  std::uint32_t cluster = 0;  // byte offset into the text where the glyph's cluster starts
  std::int32_t x_advance = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  // The glyph's own horizontal advance from the font's metrics, before any
  // shaping adjustment; 0 when the font has no horizontal metrics table or
  // no such glyph.
  std::int32_t glyph_advance = 0;
  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

struct ShapedText {
  std::vector<ShapedGlyph> glyphs;
  // The shaper's units per em of the font, never 0; all positions above are
  // in these units.
  std::uint32_t units_per_em = 1;
  friend bool operator==(const ShapedText&, const ShapedText&) = default;
};

}  // namespace qv::font
