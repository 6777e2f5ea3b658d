#pragma once
// Text layout for raster text: glyph placements from font bytes, shaped or
// plain, and the switch and sampling of the standard-error trace.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::raster {

// One glyph to draw: origin in points (y up), the scale from font units to
// points, and a glyph id that is never 0.
struct GlyphPlacement {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 0.0f;
  std::uint16_t glyph = 0;
  friend bool operator==(const GlyphPlacement&, const GlyphPlacement&) = default;
};

// Shaped (right to left when any character is Hebrew, Arabic or of their
// presentation forms), or laid out unshaped when `shape` is off or the
// shaper fails. Empty when the bytes are no font.
std::vector<GlyphPlacement> raster_shape_text(std::span<const std::uint8_t> face, std::string_view text,
                                              float size, float x, float y, bool shape);

// Character by character from the character map: a missing character, or
// one without an advance, moves the pen by half the size.
std::vector<GlyphPlacement> layout_text_unshaped(std::span<const std::uint8_t> face, std::string_view text,
                                                 float size, float x, float y);

// The value of QUIREVANE_RASTER_DEBUG_TEXT switches tracing on unless it is
// absent, not UTF-8, empty, "0" or "false" in any ASCII case.
bool raster_text_trace_switch(const char* value);
// Reads the environment now.
bool raster_text_trace_enabled();

// The first 48 characters with control characters as spaces, "..." added
// when the text is longer.
std::string sample_text(std::string_view text);

}  // namespace qv::raster
