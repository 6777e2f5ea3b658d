/*
 * Places text as glyphs for drawing and supports the text trace. Font bytes are parsed into a
 * face, and the text then goes through the shaper or, if that is off or yields nothing, through a
 * character-by-character layout. Both paths move a pen, scale font units to the requested size and
 * leave out glyph 0. The remaining functions read the trace switch from the environment and cut
 * text down to a short printable sample.
 */
#include "raster/text.h"

#include <cstdlib>

#include "font/raster_face.h"
#include "raster/detail/text_layout.h"
#include "util/utf8.h"

namespace qv::raster {

namespace {

bool is_rtl_char(char32_t cp) {
  return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
         (cp >= 0x1EE00 && cp <= 0x1EEFF);
}

}  // namespace

namespace detail {

// Callers divide by this, so a face that states 0 units is treated as having 1.
float units_per_em_or_one(const font::RasterFace& face) {
  const std::uint16_t upem = face.units_per_em();
  return upem == 0 ? 1.0f : static_cast<float>(upem);
}

std::vector<GlyphPlacement> layout_unshaped(const font::RasterFace& face, std::string_view text, float size, float x,
                                            float y) {
  std::vector<GlyphPlacement> out;
  const float upem = units_per_em_or_one(face);
  const float scale = size / upem;
  float pen = 0.0f;
  for (std::size_t pos = 0; pos < text.size();) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += c.length;
    const std::uint16_t g = face.glyph_for_char(c.code);
    // No glyph is placed, but the pen still moves, leaving a visible gap.
    if (g == 0) {
      pen += size * 0.5f;
      continue;
    }
    out.push_back({x + pen, y, scale, g});
    const auto advance = face.glyph_advance(g);
    const float a = advance ? static_cast<float>(*advance) / upem * size : 0.0f;
    // At size 12 with 1000 units per em, an advance of 500 moves the pen by 6. A zero or negative
    // advance counts as missing, so glyphs don't pile up on one spot.
    pen += a > 0.0f ? a : size * 0.5f;
  }
  return out;
}

std::vector<GlyphPlacement> shape_text(const font::RasterFace& face, std::string_view text, float size, float x,
                                       float y, bool shape) {
  if (!shape) return layout_unshaped(face, text, size, x, y);
  // One right-to-left character sets the direction for the whole text; the text is not split into
  // runs by direction.
  bool rtl = false;
  for (std::size_t pos = 0; pos < text.size() && !rtl;) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    pos += c.length;
    rtl = is_rtl_char(c.code);
  }
  const auto run = face.shape(text, rtl ? font::TextDirection::RightToLeft : font::TextDirection::LeftToRight);
  if (!run || run->glyphs.empty()) return layout_unshaped(face, text, size, x, y);
  const float upem = static_cast<float>(run->units_per_em == 0 ? 1 : run->units_per_em);
  const float scale = size / upem;
  std::vector<GlyphPlacement> out;
  float px = 0.0f, py = 0.0f;
  for (const font::RunGlyph& g : run->glyphs) {
    const auto id = static_cast<std::uint16_t>(g.glyph & 0xFFFF);
    // Glyph 0 is not placed, yet its advances below still count, so later glyphs keep their
    // positions.
    if (id != 0) {
      out.push_back({x + px + static_cast<float>(g.x_offset) / upem * size,
                     y + py + static_cast<float>(g.y_offset) / upem * size, scale, id});
    }
    // Offsets shift a single glyph, while advances add up for the ones after it.
    px += static_cast<float>(g.x_advance) / upem * size;
    py += static_cast<float>(g.y_advance) / upem * size;
  }
  return out;
}

}  // namespace detail

// Parses the font on every call; a caller that already has a face can use the detail function
// instead.
std::vector<GlyphPlacement> raster_shape_text(std::span<const std::uint8_t> bytes, std::string_view text, float size,
                                              float x, float y, bool shape) {
  const auto face = font::RasterFace::parse(bytes);
  if (!face) return {};
  return detail::shape_text(*face, text, size, x, y, shape);
}

std::vector<GlyphPlacement> layout_text_unshaped(std::span<const std::uint8_t> bytes, std::string_view text,
                                                 float size, float x, float y) {
  const auto face = font::RasterFace::parse(bytes);
  if (!face) return {};
  return detail::layout_unshaped(*face, text, size, x, y);
}

bool raster_text_trace_switch(const char* value) {
  if (value == nullptr) return false;
  const std::string_view v(value);
  if (!util::is_valid_utf8(v) || v.empty() || v == "0") return false;
  // Only a five-byte value can spell "false", so "FALSE" is off while "1" and "no" switch tracing
  // on.
  if (v.size() == 5) {
    std::string lower(v);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "false") return false;
  }
  return true;
}

bool raster_text_trace_enabled() { return raster_text_trace_switch(std::getenv("QUIREVANE_RASTER_DEBUG_TEXT")); }

std::string sample_text(std::string_view text) {
  std::string out;
  std::size_t count = 0;
  std::size_t pos = 0;
  // The limit counts decoded characters, not bytes, so a multi-byte character is never cut in
  // half.
  for (; pos < text.size() && count < 48; ++count) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (c.code <= 0x1F || (c.code >= 0x7F && c.code <= 0x9F)) {
      out.push_back(' ');
    } else if (c.code == 0xFFFD && c.length == 1) {
      // A replacement character of length 1 marks a byte that didn't decode, as a real U+FFFD
      // takes three bytes. Writing it out keeps the sample valid UTF-8.
      util::append_utf8(out, 0xFFFD);
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  // Text left over means that the count ended the loop; exactly 48 characters get no dots.
  if (pos < text.size()) out += "...";
  return out;
}

}  // namespace qv::raster
