/*
 * Paints the background layers of a container, from the last in the list to the first. For each
 * layer it finds the natural size of the image or drawing, derives the tile size and position from
 * the origin box, and repeats the tile inside the clip box. Raster sizes go through the
 * container's size table when it has one, so a source is not measured again for each layer or
 * repaint. The per-layer style lists are read by layer index and may be shorter than the list of
 * paints.
 */
#include <algorithm>
#include <cmath>

#include "assets/resolution.h"
#include "layout/container/container.h"
#include "layout/container/detail/background_layers.h"
#include "layout/container/detail/box_math.h"
#include "paint/background.h"
#include "paint/box_path.h"
#include "svg/document.h"
#include "svg/emit.h"

namespace qv::layout::detail {

using canvas::BackgroundPaint;
using style::Length;

namespace {

// Short lists repeat: with two entries, layer 2 takes entry 0 again. The empty test also keeps the
// modulo from dividing by zero.
template <class T>
T entry_or(const std::vector<T>& list, std::size_t i, T fallback) {
  return list.empty() ? fallback : list[i % list.size()];
}

bool sizes_auto(const Length& l) { return !is_given_limit(l); }

// One pixel is 0.75 pt, so 100 px become 75000 milli, or 75 pt.
Pt px_to_pt(std::uint32_t px) { return Pt::from_milli(__int128{px} * 750); }

Pt scaled(Pt extent, float factor) { return max0(Pt::from_f32(extent.to_f32() * factor)); }

struct Tile {
  Pt width, height;
};

// Gives the size of one tile within a positioning area of aw by ah. Without a natural size, cover,
// contain and a fully automatic size all fill the area.
Tile tile_size(const ContainerFlowable& c, const style::BackgroundSize& size, const std::optional<IntrinsicSize>& in,
               Pt aw, Pt ah) {
  using Kind = style::BackgroundSize::Kind;
  const auto r = [&](const Length& l, Pt base) { return l.resolve(base, c.font_size, c.root_font_size); };
  if (size.kind == Kind::Cover || size.kind == Kind::Contain) {
    if (in && aw > Pt() && ah > Pt() && in->width > Pt() && in->height > Pt()) {
      const float qx = aw.to_f32() / in->width.to_f32();
      const float qy = ah.to_f32() / in->height.to_f32();
      float scale = qy;
      // For an area of 200 by 100 and an image of 100 by 100, qx is 2 and qy is 1: cover gives 200
      // by 200, contain 100 by 100. std::max and std::min return their first argument when it is
      // NaN, so the test keeps qy in that case.
      if (!std::isnan(qx)) scale = size.kind == Kind::Cover ? std::max(qx, qy) : std::min(qx, qy);
      return Tile{scaled(in->width, scale), scaled(in->height, scale)};
    }
    return Tile{max0(aw), max0(ah)};
  }
  const bool w_auto = sizes_auto(size.width);
  const bool h_auto = sizes_auto(size.height);
  if (w_auto && h_auto) {
    if (in) return Tile{in->width, in->height};
    return Tile{max0(aw), max0(ah)};
  }
  // One given side sets the other through the ratio: a height of 50 with a ratio of 2 gives a
  // width of 100. Without a usable ratio the natural width is taken, or else the area's.
  if (w_auto) {
    const Pt th = max0(r(size.height, ah));
    Pt tw;
    if (in && in->ratio_usable) {
      tw = scaled(th, in->ratio);
    } else {
      tw = in ? in->width : aw;
    }
    return Tile{max0(tw), th};
  }
  if (h_auto) {
    const Pt tw = max0(r(size.width, aw));
    Pt th;
    if (in && in->ratio_usable) {
      th = max0(Pt::from_f32(tw.to_f32() / in->ratio));
    } else {
      th = in ? in->height : ah;
    }
    return Tile{tw, max0(th)};
  }
  return Tile{max0(r(size.width, aw)), max0(r(size.height, ah))};
}

// The natural size of a drawing: its root's width and height (points).
std::optional<IntrinsicSize> svg_size(std::string_view text) {
  const svg::SvgIntrinsicSize natural = svg::svg_intrinsic_size(text);
  // Written as a negated "greater than" so that NaN is refused along with zero and negative sizes.
  if (!natural.width || !natural.height || !(*natural.width > 0.0f) || !(*natural.height > 0.0f)) return std::nullopt;
  IntrinsicSize out;
  out.width = Pt::from_f32(*natural.width);
  out.height = Pt::from_f32(*natural.height);
  // Checked again on the converted values, because the ratio divides by the converted height.
  out.ratio_usable = out.width > Pt() && out.height > Pt();
  if (out.ratio_usable) out.ratio = out.width.to_f32() / out.height.to_f32();
  return out;
}

// The SVG text of a source that is no raster image: the one the story took,
// else (a box built without a story) read now.
std::shared_ptr<const std::string> drawing_text(const ContainerFlowable& c, std::string_view source) {
  // When the container has a drawings table, a source missing from it gives null and is not read
  // here.
  if (const BackgroundDrawings* drawings = c.background_drawings()) {
    const auto it = drawings->find(source);
    return it == drawings->end() ? nullptr : it->second;
  }
  std::optional<std::string> text = assets::describe_image_source(nullptr, source).svg_text;
  return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
}

void paint_layer(const ContainerFlowable& c, canvas::Canvas& canvas, const BackgroundBoxes& b, std::size_t i,
                 const BackgroundPaint& paint) {
  std::optional<IntrinsicSize> in;
  // A source that is no raster image may be a drawing, painted as vectors
  // in each tile.
  std::shared_ptr<const std::string> svg_text;
  if (const auto* image = std::get_if<canvas::background::Image>(&paint.v)) {
    in = background_image_size(c, image->source);
    // The raster size is tried first, and only a source without one is looked up as a drawing. If
    // neither gives a size, `in` stays empty and tile_size falls back to the area.
    if (!in) {
      svg_text = drawing_text(c, image->source);
      if (svg_text) in = svg_size(*svg_text);
    }
  }

  const std::uint8_t origin = entry_or<std::uint8_t>(c.box().background_origins, i, style::background_box::kPaddingBox);
  const std::uint8_t clip = entry_or<std::uint8_t>(c.box().background_clips, i, style::background_box::kBorderBox);
  // The origin box is what sizes and positions refer to; the clip box only limits where paint may
  // land. They can differ, so a tile may start outside the visible part.
  const paint::BoxRect area = paint::compute_clip_box(origin, b.bx, b.by, b.bw, b.bh, b.borders, b.padding_top,
                                                      b.padding_left, b.content_width, b.content_height);
  const paint::BoxRect box = paint::compute_clip_box(clip, b.bx, b.by, b.bw, b.bh, b.borders, b.padding_top,
                                                     b.padding_left, b.content_width, b.content_height);

  Tile t = tile_size(c, entry_or(c.box().background_sizes, i, style::BackgroundSize{}), in, area.width, area.height);
  const style::PositionComponent start{style::PositionComponent::Anchor::Start, Length::zero()};
  const style::BackgroundPosition pos =
      entry_or(c.box().background_positions, i, style::BackgroundPosition{start, start});
  const Pt ox = paint::resolve_background_position_axis(c.font_size, c.root_font_size, pos.x, area.width, t.width);
  const Pt oy = paint::resolve_background_position_axis(c.font_size, c.root_font_size, pos.y, area.height, t.height);
  if (!(t.width > Pt()) || !(t.height > Pt())) return;

  const style::BackgroundRepeat repeat = entry_or(c.box().background_repeats, i, style::BackgroundRepeat{});
  const paint::TilePositions xs =
      paint::background_tile_positions(repeat.x, ox.to_f32(), max0(area.width).to_f32(), t.width.to_f32());
  const paint::TilePositions ys =
      paint::background_tile_positions(repeat.y, oy.to_f32(), max0(area.height).to_f32(), t.height.to_f32());
  if (xs.positions.empty() || ys.positions.empty()) return;
  // The repeat step returns a tile size along with its positions. Both must be used together, and
  // the drawing below is parsed at this final size.
  t.width = Pt::from_f32(xs.tile_size);
  t.height = Pt::from_f32(ys.tile_size);

  // Taken before the clip and blend mode are set, so that both stay confined to this layer.
  canvas::ScopedSave save(canvas);
  if (b.min_radius <= Pt() || clip != style::background_box::kBorderBox) {
    canvas.clip_rect(box.x, box.y, box.width, box.height);
  } else {
    paint::clip_rounded_rect(canvas, box.x, box.y, box.width, box.height, b.min_radius);
  }
  const canvas::BlendMode blend = entry_or(c.box().background_blend_modes, i, canvas::BlendMode::Normal);
  if (blend != canvas::BlendMode::Normal) canvas.set_blend_mode(blend);
  // Rows first, within the per-layer tile budget.
  const paint::TileGrid grid = paint::limit_tile_grid(xs.positions.size(), ys.positions.size());
  std::optional<svg::SvgDocument> drawing;
  // Parsed once per layer and emitted again for every tile.
  if (svg_text) drawing = svg::SvgDocument::parse(*svg_text, t.width, t.height);
  for (std::size_t row = 0; row < grid.rows; ++row) {
    const Pt ty = area.y.add(Pt::from_f32(ys.positions[row]));
    for (std::size_t col = 0; col < grid.columns; ++col) {
      const Pt tx = area.x.add(Pt::from_f32(xs.positions[col]));
      if (drawing) {
        // Clips intersect, so each tile needs its own save: without it, the second tile would be
        // cut to the first one's rectangle.
        canvas::ScopedSave tile(canvas);
        canvas.clip_rect(tx, ty, t.width, t.height);
        svg::emit_svg_commands(drawing->items(), canvas, tx, ty);
      } else {
        paint::paint_background(canvas, tx, ty, t.width, t.height, paint);
      }
    }
  }
}

}  // namespace

// Returns the natural size of a raster source in points, or nullopt when it has none or a side is
// zero. A failed measurement is stored as well, as an entry with an empty size, so the source is
// not read again.
std::optional<IntrinsicSize> background_image_size(const ContainerFlowable& c, std::string_view source) {
  // The outer optional: whether the table knows the source at all.
  std::optional<std::optional<image::ImageSize>> known;
  BackgroundImageSizes* sizes = c.image_sizes();
  if (sizes != nullptr) {
    auto found = sizes->with([&](auto& table) -> std::optional<std::optional<image::ImageSize>> {
      const auto it = table.find(source);
      if (it == table.end()) return std::nullopt;
      return it->second;
    });
    if (found && *found) known = **found;
  }
  std::optional<image::ImageSize> px;
  if (known) {
    px = *known;
  } else {
    px = assets::describe_raster_image_size(nullptr, source);  // reads no more than the size needs
    // The table is not held during the read above, so another caller may have added the source
    // meanwhile; emplace then leaves that entry as it is.
    if (sizes != nullptr) sizes->with([&](auto& table) { table.emplace(std::string(source), px); });
  }
  if (!px || px->width == 0 || px->height == 0) return std::nullopt;
  IntrinsicSize out;
  out.width = px_to_pt(px->width);
  out.height = px_to_pt(px->height);
  out.ratio_usable = out.width > Pt() && out.height > Pt();
  if (out.ratio_usable) out.ratio = out.width.to_f32() / out.height.to_f32();
  return out;
}

// The single background_paint counts only when the list is empty, and it uses the first entry of
// each style list.
void paint_background_layers(const ContainerFlowable& c, canvas::Canvas& canvas, const BackgroundBoxes& b) {
  if (c.box().background_paints.empty()) {
    if (c.box().background_paint) paint_layer(c, canvas, b, 0, *c.box().background_paint);
    return;
  }
  // Counts down so that layer 0 is painted last and lies on top. Testing before the decrement lets
  // the unsigned index end at 0: three layers run as 2, 1, 0.
  for (std::size_t i = c.box().background_paints.size(); i-- > 0;)
    paint_layer(c, canvas, b, i, c.box().background_paints[i]);
}

}  // namespace qv::layout::detail
