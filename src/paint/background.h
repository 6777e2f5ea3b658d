#pragma once
// Background layers: one layer painted into one tile, the boxes that the
// origin and clip keywords name, tile positions along one axis, and the
// caps that keep a layer's tile grid bounded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/canvas.h"
#include "style/record/values.h"

namespace qv::paint {

using canvas::BackgroundPaint;
using canvas::Canvas;
using canvas::Pt;

// Repeat codes per axis and box keyword codes, as the style holds them.
namespace background_repeat {
inline constexpr std::uint8_t kRepeat = 0;
inline constexpr std::uint8_t kNoRepeat = 1;
inline constexpr std::uint8_t kSpace = 2;
inline constexpr std::uint8_t kRound = 3;
}  // namespace background_repeat

inline constexpr float kMinTileLength = 0.01f;
// Tiles per axis, in every repeat mode.
inline constexpr std::size_t kMaxTilesPerAxis = 10001;
// Tiles of one layer: the caller paints rows first and stops here.
inline constexpr std::size_t kMaxTilesPerLayer = 65536;

struct TilePositions {
  std::vector<float> positions;  // tile starts from the start of the area
  float tile_size = 0.0f;
};

struct BoxRect {
  Pt x, y, width, height;
  friend bool operator==(const BoxRect&, const BoxRect&) = default;
};

// One layer into the tile (x, y, width, height): an image as DrawImage, a
// linear or radial gradient as a clipped ShadingFill, a conic one as a fan
// of flat wedges inside a clip. Gradients with fewer than two stops draw
// nothing.
void paint_background(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const BackgroundPaint& paint);

// The border, padding or content box of a border box (border widths top,
// right, bottom, left); sizes floored at 0.
BoxRect compute_clip_box(std::uint8_t keyword, Pt x, Pt y, Pt width, Pt height, const std::array<Pt, 4>& border,
                         Pt padding_top, Pt padding_left, Pt content_width, Pt content_height);

// The tile's start along one axis relative to the area's start.
Pt resolve_background_position_axis(Pt font_size, Pt root_font_size, const style::PositionComponent& axis, Pt area,
                                    Pt tile);
// An offset; a percentage is of (area − tile).
Pt resolve_background_offset(Pt font_size, Pt root_font_size, const style::Length& offset, Pt area, Pt tile);

// Tile starts along one axis for a repeat mode (at most kMaxTilesPerAxis),
// and the tile length that mode uses.
TilePositions background_tile_positions(std::uint8_t mode, float offset, float area, float tile);

// How many of a layer's columns and rows to paint: whole rows first, so
// that columns × rows stays within kMaxTilesPerLayer.
struct TileGrid {
  std::size_t columns = 0;
  std::size_t rows = 0;
};
TileGrid limit_tile_grid(std::size_t columns, std::size_t rows);

}  // namespace qv::paint
