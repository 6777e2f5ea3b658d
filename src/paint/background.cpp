/*
 * Paints one background layer into one tile, and works out where a layer's tiles go.
 * paint_background picks a painter by the kind of layer: an image is appended with its own
 * rectangle, while a gradient saves the canvas state, clips to the tile and paints inside that
 * clip until the save goes out of scope. The box, offset, tile and grid functions never touch a
 * canvas and depend only on their arguments. Nothing is kept between calls.
 */
#include "paint/background.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "canvas/gradient.h"
#include "paint/detail/arith.h"

namespace qv::paint {

using canvas::Color;
using canvas::ShadingStop;
namespace bg = canvas::background;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

float clamp_unit(float v) { return detail::clamp01(v); }

// Distance from (cx, cy) to the farthest corner of the box, at least 1.
float farthest_corner(float cx, float cy, float xf, float yf, float wf, float hf) {
  // Checking all four corners works for a centre anywhere, inside the box or out. A NaN distance
  // loses the comparison in std::max and is ignored; an infinite one makes the result 1.
  float r = 0.0f;
  const float corners[4][2] = {{xf + wf, yf + hf}, {xf, yf + hf}, {xf + wf, yf}, {xf, yf}};
  for (const auto& c : corners) {
    const float dx = c[0] - cx;
    const float dy = c[1] - cy;
    r = std::max(r, std::sqrt(dx * dx + dy * dy));
  }
  return std::isfinite(r) ? std::max(r, 1.0f) : 1.0f;
}

// The stops as the shading draws them: lengths resolved against the
// gradient line, repeated when the gradient repeats, and made to
// interpolate in premultiplied colour. An opaque ramp of fractions stays
// as it was read.
std::vector<ShadingStop> painted_stops(const std::vector<ShadingStop>& stops,
                                       const std::vector<bg::StopPosition>& positions, bool repeating,
                                       float line_length) {
  // Without positions the stops are already fractions of the line, so line_length matters only
  // when positions are given.
  if (positions.empty() && !repeating) return canvas::premultiplied_stops(canvas::stops_within_line(stops));
  std::vector<ShadingStop> out = positions.empty() ? stops : canvas::stops_for_line(stops, positions, line_length);
  out = repeating ? canvas::repeated_stops(out) : canvas::stops_within_line(out);
  return canvas::premultiplied_stops(out);
}

void paint_linear(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const bg::LinearGradient& g) {
  if (g.stops.size() < 2) return;
  const float xf = x.to_f32(), yf = y.to_f32(), wf = width.to_f32(), hf = height.to_f32();
  const float theta = g.angle_deg * kDegToRad;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  // l is half the gradient line. For a 200 by 100 tile at 90 degrees it is (0 + 200) * 0.5 = 100,
  // so the line spans the full width.
  const float l = (std::fabs(c * hf) + std::fabs(s * wf)) * 0.5f;
  const float cx = xf + wf * 0.5f;
  const float cy = yf + hf * 0.5f;
  // With y down, angle 0 runs from bottom to top and 90 from left to right. The stops get the
  // whole line, 2 * l, because their lengths are measured from its start.
  canvas::shading::Axial axial{cx - l * s, cy + l * c, cx + l * s, cy - l * c,
                               painted_stops(g.stops, g.positions, g.repeating, 2.0f * l)};
  // The shading command carries no rectangle, so the clip is what confines it to the tile; the
  // save keeps that clip from later drawing.
  canvas::ScopedSave save(canvas);
  canvas.clip_rect(x, y, width, height);
  canvas.append(canvas::cmd::ShadingFill{canvas::Shading(std::move(axial))});
}

void paint_radial(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const bg::RadialGradient& g) {
  if (g.stops.size() < 2) return;
  const float xf = x.to_f32(), yf = y.to_f32();
  // A negative size becomes 0 and then paints nothing.
  const float wf = std::max(width.to_f32(), 0.0f), hf = std::max(height.to_f32(), 0.0f);
  if (wf == 0.0f || hf == 0.0f) return;
  // Despite the name, the centre is a fraction from 0 to 1: 0.25 in a tile 200 wide at x = 10
  // gives 60. Clamping keeps it inside the tile.
  const float cx = xf + clamp_unit(g.center_x_pct) * wf;
  const float cy = yf + clamp_unit(g.center_y_pct) * hf;
  const float r = farthest_corner(cx, cy, xf, yf, wf, hf);
  // Both circles share the centre and the inner radius is 0, so the ramp starts at the centre and
  // its line length is r.
  canvas::shading::Radial radial{cx, cy, 0.0f, cx, cy, r, painted_stops(g.stops, g.positions, g.repeating, r)};
  canvas::ScopedSave save(canvas);
  canvas.clip_rect(x, y, width, height);
  canvas.append(canvas::cmd::ShadingFill{canvas::Shading(std::move(radial))});
}

void paint_conic(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const bg::ConicGradient& g) {
  if (g.stops.size() < 2) return;
  const float xf = x.to_f32(), yf = y.to_f32();
  const float wf = std::max(width.to_f32(), 0.0f), hf = std::max(height.to_f32(), 0.0f);
  if (wf == 0.0f || hf == 0.0f) return;
  const float cx = xf + clamp_unit(g.center_x_pct) * wf;
  const float cy = yf + clamp_unit(g.center_y_pct) * hf;
  // The extra point is there because each wedge ends in a straight chord, which dips inside the
  // circle through the farthest corner.
  const float r = farthest_corner(cx, cy, xf, yf, wf, hf) + 1.0f;
  // Clamped as a float, so a huge radius cannot overflow the conversion.
  const float wedges = std::clamp(std::round(kTwoPi * r * 0.5f), 128.0f, 720.0f);
  // About one wedge per two points of circumference: r = 101 gives 317, r = 20 is raised to 128,
  // and anything above about 229 stays at 720.
  const int n = static_cast<int>(wedges);
  // Opaque wedges overlap a little so that no seam shows between them;
  // translucent ones would paint the overlap twice.
  const bool translucent = canvas::has_translucent_stop(g.stops);
  // Each side of a wedge is widened by 40 % of its angle: with 360 wedges, by 0.4 degrees.
  const float ov = translucent ? 0.0f : (360.0f / static_cast<float>(n)) * 0.4f;
  const float start = std::isfinite(g.start_angle_deg) ? g.start_angle_deg : 0.0f;
  const Pt px = Pt::from_f32(cx);
  const Pt py = Pt::from_f32(cy);
  canvas::ScopedSave save(canvas);
  canvas.clip_rect(x, y, width, height);
  for (int i = 0; i < n; ++i) {
    // Each wedge takes the ramp colour at its middle. The start angle turns only the geometry
    // below, so the first stop always begins at that angle.
    const float t0 = static_cast<float>(i) / static_cast<float>(n);
    const float t1 = static_cast<float>(i + 1) / static_cast<float>(n);
    const float t = clamp_unit((t0 + t1) * 0.5f);
    // The colour setter paints the wedge with the colour's alpha.
    canvas.set_fill_color(canvas::ramp_color_at(g.stops, t));
    const float a0 = (t0 * 360.0f + start - ov) * kDegToRad;
    const float a1 = (t1 * 360.0f + start + ov) * kDegToRad;
    canvas.move_to(px, py);
    // Sine for x and minus cosine for y put angle 0 at the top and turn clockwise, as y points
    // down.
    canvas.line_to(Pt::from_f32(cx + std::sin(a0) * r), Pt::from_f32(cy - std::cos(a0) * r));
    canvas.line_to(Pt::from_f32(cx + std::sin(a1) * r), Pt::from_f32(cy - std::cos(a1) * r));
    canvas.close_path();
    canvas.fill();
  }
}

}  // namespace

void paint_background(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const BackgroundPaint& paint) {
  std::visit(
      [&](const auto& layer) {
        using T = std::decay_t<decltype(layer)>;
        if constexpr (std::is_same_v<T, bg::Image>) {
          canvas.append(canvas::cmd::DrawImage{x, y, width, height, layer.source});
        } else if constexpr (std::is_same_v<T, bg::LinearGradient>) {
          paint_linear(canvas, x, y, width, height, layer);
        } else if constexpr (std::is_same_v<T, bg::RadialGradient>) {
          paint_radial(canvas, x, y, width, height, layer);
        } else {
          paint_conic(canvas, x, y, width, height, layer);
        }
      },
      paint.v);
}

BoxRect compute_clip_box(std::uint8_t keyword, Pt x, Pt y, Pt width, Pt height, const std::array<Pt, 4>& border,
                         Pt padding_top, Pt padding_left, Pt content_width, Pt content_height) {
  using detail::floor0;
  // Border box 100 wide with side borders 2 and 3: the padding box is 95 wide. The content size is
  // taken as passed, so only the top and left padding are needed, to place its corner. An unknown
  // keyword gives the border box.
  const Pt top = border[0], right = border[1], bottom = border[2], left = border[3];
  switch (keyword) {
    case style::background_box::kPaddingBox:
      return {x.add(left), y.add(top), floor0(width.sub(left).sub(right)), floor0(height.sub(top).sub(bottom))};
    case style::background_box::kContentBox:
      return {x.add(left).add(padding_left), y.add(top).add(padding_top), floor0(content_width),
              floor0(content_height)};
    default:
      return {x, y, floor0(width), floor0(height)};
  }
}

Pt resolve_background_offset(Pt fs, Pt rfs, const style::Length& offset, Pt area, Pt tile) {
  // A tile larger than the area makes the percentage base negative: area 100 and tile 150 at 100 %
  // give -50, which lines up the far edges.
  return offset.resolve(area.sub(tile), fs, rfs);
}

Pt resolve_background_position_axis(Pt fs, Pt rfs, const style::PositionComponent& axis, Pt area, Pt tile) {
  const Pt free = area.sub(tile);
  switch (axis.anchor) {
    case style::PositionComponent::Anchor::Start:
      return resolve_background_offset(fs, rfs, axis.offset, area, tile);
    case style::PositionComponent::Anchor::Center:
      // Centre ignores the axis offset.
      return detail::half(free);
    case style::PositionComponent::Anchor::End:
      // The offset counts inward from the far edge: area 100, tile 30 and offset 10 give 70 - 10 =
      // 60, leaving 10 after the tile.
      return free.sub(resolve_background_offset(fs, rfs, axis.offset, area, tile));
  }
  return Pt();
}

TilePositions background_tile_positions(std::uint8_t mode, float offset, float area, float tile) {
  TilePositions out;
  const float t = std::max(tile, kMinTileLength);
  out.tile_size = t;
  // Written as negated comparisons so that NaN is rejected too. The raw tile is tested, so a zero
  // tile yields no positions even though t was raised to the minimum.
  if (!(area > 0.0f) || !(tile > 0.0f) || !std::isfinite(area) || !std::isfinite(t)) return out;
  if (!std::isfinite(offset)) offset = 0.0f;
  constexpr float kCap = static_cast<float>(kMaxTilesPerAxis);
  switch (mode) {
    case background_repeat::kRepeat: {
      // The first start in (−t, 0], found in one step in double precision
      // (stepping a float by t stalls once t falls below its spacing).
      const double td = t;
      // Offset 30 with tile 40 leaves e = 30, then -10, so an area of 100 gets starts -10, 30 and
      // 70. An exact multiple leaves 0 and is not shifted.
      double e = static_cast<double>(offset) - std::floor(static_cast<double>(offset) / td) * td;
      if (e > 0.0) e -= td;
      float pos = std::clamp(static_cast<float>(e), -t, 0.0f);
      // The cap can end the row before the area is covered: 0.01 tiles stop after about 100
      // points.
      while (pos < area && out.positions.size() < kMaxTilesPerAxis) {
        out.positions.push_back(pos);
        pos = pos + t;
      }
      return out;
    }
    case background_repeat::kSpace: {
      // Area 100 and tile 30 fit k = 3 whole tiles; the 10 left over is shared by two gaps, so the
      // step is 35 and the starts are 0, 35 and 70. The offset is used only when fewer than two
      // fit, which also keeps k - 1 from being 0.
      const float k = std::min(std::floor(area / t), kCap);
      if (k >= 2.0f) {
        const float step = (area - k * t) / (k - 1.0f) + t;
        const int count = static_cast<int>(k);
        for (int i = 0; i < count; ++i) out.positions.push_back(static_cast<float>(i) * step);
        return out;
      }
      out.positions.push_back(offset);
      return out;
    }
    case background_repeat::kRound: {
      // Area 100 and tile 30 round to 3 tiles of 33.33, returned as tile_size, which the caller
      // must use in place of its own length. At least one tile is kept, so a tile of 300 shrinks
      // to 100. The offset plays no part.
      const float k = std::clamp(std::round(area / t), 1.0f, kCap);
      const float t2 = area / k;
      const int count = static_cast<int>(k);
      for (int i = 0; i < count; ++i) out.positions.push_back(static_cast<float>(i) * t2);
      out.tile_size = t2;
      return out;
    }
    // No-repeat and unknown codes place a single tile at the offset, even if that lies outside the
    // area.
    default:
      out.positions.push_back(offset);
      return out;
  }
}

TileGrid limit_tile_grid(std::size_t columns, std::size_t rows) {
  if (columns == 0 || rows == 0) return {};
  // Columns are capped first so that the division below gives at least one row. 300 by 300 becomes
  // 300 by 218, or 65400 tiles.
  columns = std::min(columns, kMaxTilesPerLayer);
  rows = std::min(rows, kMaxTilesPerLayer / columns);
  return {columns, rows};
}

}  // namespace qv::paint
