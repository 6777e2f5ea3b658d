#pragma once
// Shaped text of a composite font: one positioned TJ line per run, with the
// text each glyph stands for.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "font/font_registry.h"

namespace qv::pdf::detail {

using GlyphTextMap = std::map<std::uint16_t, std::string>;

struct ShapedRun {
  std::string op;           // "[...] TJ\n", clusters the glyphs cannot spell in /ActualText spans
  GlyphTextMap run_glyphs;   // the glyphs of the run and their certain texts
  GlyphTextMap run_guesses;  // glyphs with no certain text of their own: a stand-in
};

// Shapes the whole text as one run with the shaping font the registry keeps
// for `font` (script, direction and language guessed, the font's default
// features; long texts in pieces). Nothing when no glyph of the font is
// drawn, or when the registry does not shape the text (a run of combining
// marks too long to shape): the caller then draws it character by character.
std::optional<ShapedRun> encode_shaped_text(const font::FontRegistry& registry, const font::RegisteredFont& font,
                                            std::string_view text);

// Records the text of a glyph unless the glyph has one already. An empty
// text (a glyph that stands for no character of its own) gives way to the
// first real one.
void add_glyph_text(GlyphTextMap& map, std::uint16_t glyph, std::string_view text);

// The same for a font's map that tells certain texts from guesses (`guessed`
// holds the glyphs whose text is a stand-in): a certain text replaces a
// guess, a guess only fills a glyph that has no text yet.
void add_glyph_text(GlyphTextMap& map, std::set<std::uint16_t>& guessed, std::uint16_t glyph, std::string_view text,
                    bool guess);
bool glyph_text_would_change(const GlyphTextMap& map, const std::set<std::uint16_t>& guessed, std::uint16_t glyph,
                             std::string_view text, bool guess);

}  // namespace qv::pdf::detail
