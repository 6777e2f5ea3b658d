#pragma once
// The result of shaping one run of text with a registered font
// (FontRegistry::shape_run): the output glyphs in the shaper's order, with
// positions in font units.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::font {

// Longer texts are shaped in pieces of about this many bytes, each cut where
// the shaper reports that a cut changes no glyph, so that text of any length
// is shaped in linear time and measures as it would in one run.
inline constexpr std::size_t kMaxShapedTextBytes = 8192;

// The shaper's time grows with the square of a run of combining marks on
// one base. A text holding a longer run than this is not shaped at all: it
// is measured and drawn glyph by glyph from the character map.
inline constexpr std::size_t kMaxCombiningMarkRun = 256;

// True when the text holds more than kMaxCombiningMarkRun combining marks
// (general categories Mn, Mc and Me) in a row.
bool has_unshapable_mark_run(std::string_view text);

// What a registry's shaping did so far, summed over all threads.
struct ShapingCounts {
  std::uint64_t shaper_runs = 0;     // runs handed to the shaper, one per piece
  std::uint64_t shaped_pieces = 0;   // of those, pieces of texts longer than kMaxShapedTextBytes
  std::uint64_t mark_run_texts = 0;  // texts left unshaped for a run of marks
  friend bool operator==(const ShapingCounts&, const ShapingCounts&) = default;
};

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
