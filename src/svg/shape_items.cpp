/*
 * Turns a parsed outline plus its inherited style into one finished item. push_svg_shape drops
 * shapes with nothing to paint, maps and rounds the points, then scales the stroke and measures
 * the mapped points for a gradient. The measuring has to follow the mapping, because shading_for
 * places the gradient over a box in the drawing's points. The caller's style stays untouched,
 * since the changes go to the item's own copy.
 */
#include "svg/shape_items.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/geometry.h"

namespace qv::svg {

namespace {

// Square root of the absolute determinant, so unequal axes give their geometric mean: scales of 2
// and 8 give 4. A mirrored transform still gives a positive factor, and NaN becomes 0.
float scale_of(const SvgTransform& m) {
  const float s = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  return std::isnan(s) ? 0.0f : s;
}

struct Box {
  float minx, miny, w, h;
  float x(const SvgGradientCoord& c) const { return minx + w * c.value; }
  float y(const SvgGradientCoord& c) const { return miny + h * c.value; }
  // Radii follow the shorter side: in a 100 by 50 box, 0.5 gives 25.
  float r(const SvgGradientCoord& c) const { return std::min(w, h) * c.value; }
};

void apply(const SvgTransform& m, float& x, float& y) {
  // Both inputs are saved first, since y's formula needs the x from before the assignment.
  const float ox = x, oy = y;
  x = m[0] * ox + m[2] * oy + m[4];
  y = m[1] * ox + m[3] * oy + m[5];
}

std::optional<canvas::Shading> shading_for(const SvgGradient& g, const Box& box) {
  return std::visit(
      [&](const auto& grad) -> std::optional<canvas::Shading> {
        // Without stops there is no colour to interpolate, so the shape gets no shading.
        if (grad.stops.empty()) return std::nullopt;
        // Object-bounding-box units map every coordinate; user space maps
        // only the relative ones.
        const auto mx = [&](const SvgGradientCoord& c) { return !grad.user_space || c.relative ? box.x(c) : c.value; };
        const auto my = [&](const SvgGradientCoord& c) { return !grad.user_space || c.relative ? box.y(c) : c.value; };
        using G = std::decay_t<decltype(grad)>;
        if constexpr (std::is_same_v<G, SvgLinearGradient>) {
          float x0 = mx(grad.x1), y0 = my(grad.y1), x1 = mx(grad.x2), y1 = my(grad.y2);
          if (grad.transform) {
            apply(*grad.transform, x0, y0);
            apply(*grad.transform, x1, y1);
          }
          canvas::shading::Axial a{round_to_milli(x0), round_to_milli(y0), round_to_milli(x1), round_to_milli(y1),
                                   grad.stops};
          return canvas::Shading(std::move(a));
        } else {
          float cx = mx(grad.cx), cy = my(grad.cy);
          float r = !grad.user_space || grad.r.relative ? box.r(grad.r) : grad.r.value;
          if (grad.transform) {
            apply(*grad.transform, cx, cy);
            r *= std::max(scale_of(*grad.transform), 0.0f);
          }
          r = std::max(r, 0.0f);
          canvas::shading::Radial rad{round_to_milli(cx), round_to_milli(cy), 0.0f,
                                      round_to_milli(cx), round_to_milli(cy), round_to_milli(r), grad.stops};
          return canvas::Shading(std::move(rad));
        }
      },
      g);
}

}  // namespace

float round_to_milli(float x) { return canvas::Pt::from_f32(x).to_f32(); }

void push_svg_shape(std::vector<SvgItem>& items, std::vector<SvgPathSegment> segments, const SvgStyle& style,
                    const SvgTransform& m, const SvgGradientMap& gradients, std::optional<SvgClip> clip) {
  // A NaN width fails this comparison and counts as no stroke.
  const bool has_stroke = style.stroke.has_value() && style.stroke_width > 0.0f;
  if (!style.fill && !style.fill_ref && !has_stroke) return;
  // An empty outline has no current point to paint.
  if (segments.empty()) return;
  for (SvgPathSegment& s : segments) {
    for (int i = 0; i < s.point_count(); ++i) {
      const std::size_t k = static_cast<std::size_t>(2 * i);
      float x = s.p[k], y = s.p[k + 1];
      apply(m, x, y);
      s.p[k] = round_to_milli(x);
      s.p[k + 1] = round_to_milli(y);
    }
  }
  SvgShapeItem item;
  item.style = style;
  item.style.fill_shading.reset();
  if (has_stroke) {
    // Width, dashes and offset share one factor, so the dash pattern keeps its proportions to the
    // line.
    const float s = scale_of(m);
    item.style.stroke_width *= s;
    for (float& d : item.style.dash_array) d *= s;
    item.style.dash_offset *= s;
  }
  // A solid fill takes precedence; the reference is resolved only when there is none.
  if (item.style.fill_ref && !item.style.fill) {
    // The box spans control points too, so it can be larger than the drawn curve. If no segment
    // has points, the infinities remain and the finite test below rejects them.
    float minx = std::numeric_limits<float>::infinity(), miny = minx;
    float maxx = -minx, maxy = -minx;
    for (const SvgPathSegment& s : segments) {
      for (int i = 0; i < s.point_count(); ++i) {
        const std::size_t k = static_cast<std::size_t>(2 * i);
        minx = std::min(minx, s.p[k]);
        maxx = std::max(maxx, s.p[k]);
        miny = std::min(miny, s.p[k + 1]);
        maxy = std::max(maxy, s.p[k + 1]);
      }
    }
    auto it = gradients.find(*item.style.fill_ref);
    const float w = maxx - minx, h = maxy - miny;
    // An unknown id or a box without area, such as that of a horizontal line, leaves fill_shading
    // empty, but the item is still appended.
    if (std::isfinite(minx) && std::isfinite(maxx) && std::isfinite(miny) && std::isfinite(maxy) &&
        it != gradients.end() && w > 0.0f && h > 0.0f) {
      item.style.fill_shading = shading_for(it->second, Box{minx, miny, w, h});
    }
  }
  item.path = std::move(segments);
  // The clip is not mapped by m, so it must arrive in box points already.
  if (clip) {
    item.clip = std::move(clip->segments);
    item.clip_evenodd = clip->evenodd;
  }
  items.push_back(std::move(item));
}

}  // namespace qv::svg
