#pragma once
// A face for drawing glyphs: parsed once from font bytes (face 0), it gives
// glyph outlines in font units, plain character-to-glyph lookup, advances,
// and shaping of a run with a direction the caller chooses. The page
// rasteriser draws text through it; nothing of the parsing or shaping
// libraries shows here.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::font {

// Receives one glyph outline in font units, y up. Quadratic segments arrive
// already raised to cubics; every contour starts with move_to and ends with
// close.
class OutlineSink {
 public:
  virtual ~OutlineSink() = default;
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void cubic_to(float x1, float y1, float x2, float y2, float x, float y) = 0;
  virtual void close() = 0;
};

enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };

// One output glyph of the shaper, positions in font units of the shaper's
// face.
struct RunGlyph {
  std::uint32_t glyph = 0;
  std::int32_t x_advance = 0;
  std::int32_t y_advance = 0;
  std::int32_t x_offset = 0;
  std::int32_t y_offset = 0;
  friend bool operator==(const RunGlyph&, const RunGlyph&) = default;
};

struct ShapedRun {
  std::vector<RunGlyph> glyphs;   // in the shaper's (visual) order
  std::uint32_t units_per_em = 1;  // the shaper's, never 0
};

namespace detail {
struct RasterFaceImpl;
}

class RasterFace {
 public:
  // Face 0 of the bytes, or nothing when the font parser rejects them. The
  // bytes are borrowed and must outlive the face. A face is used by one
  // thread at a time.
  static std::optional<RasterFace> parse(std::span<const std::uint8_t> data);

  RasterFace(RasterFace&&) noexcept;
  RasterFace& operator=(RasterFace&&) noexcept;
  ~RasterFace();

  // unitsPerEm as the face declares it (0 is possible).
  std::uint16_t units_per_em() const;
  // The horizontal advance in font units; nothing for a glyph the face does
  // not have.
  std::optional<std::uint16_t> glyph_advance(std::uint16_t glyph) const;
  // The glyph of a character from the face's Unicode character map; 0 when
  // it has none (or no such map).
  std::uint16_t glyph_for_char(char32_t c) const;
  // Delivers the outline of a glyph; false, with nothing delivered, when the
  // face has no outline for it (a space, an id out of range, a bitmap).
  bool decompose_outline(std::uint16_t glyph, OutlineSink& sink) const;
  // The whole text shaped as one run in the given direction, script and
  // language guessed from the text, no features requested. Nothing when
  // the shaper cannot make a face of the bytes or the text is too long to
  // shape (kMaxShapedTextBytes).
  std::optional<ShapedRun> shape(std::string_view text, TextDirection direction) const;

 private:
  explicit RasterFace(std::unique_ptr<detail::RasterFaceImpl> impl);
  std::unique_ptr<detail::RasterFaceImpl> impl_;
};

}  // namespace qv::font
