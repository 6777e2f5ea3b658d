/*
 * Paints box shadows from flat fills and works out a filter's effect on a single colour. An outer
 * list goes from paint_box_shadows to paint_box_shadow, which resolves lengths, tints, cuts the
 * box out of the clip and fills enlarged copies. An inset shadow becomes a thickness and blur
 * extent per side, which inset_shadow_edges_at turns into edges and fill_inset_ring into
 * rectangles. The outer painter works inside a save, while the inset one changes the caller's fill
 * colour and opacity.
 */
#include "paint/shadow.h"

#include <algorithm>
#include <cmath>

#include "paint/box_path.h"
#include "paint/detail/arith.h"

namespace qv::paint {

using detail::clamp01;
using detail::floor0;
using detail::twice;

namespace {

bool neutral(float v, float n) { return std::fabs(v - n) <= 1e-6f; }

enum { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// Insets capped at half the shorter side can meet in the middle but never cross: 100 by 40 gives
// 20.
Pt half_of_box(Pt width, Pt height) { return std::min(width.mul_f32(0.5f), height.mul_f32(0.5f)); }

}  // namespace

Color apply_to_color(const std::optional<PaintFilterSpec>& filter, const Color& color) {
  if (!filter) return color;
  const float s = std::max(filter->saturate, 0.0f);
  const float br = std::max(filter->brightness, 0.0f);
  const float ct = std::max(filter->contrast, 0.0f);
  const float inv = clamp01(filter->invert);
  const float sep = clamp01(filter->sepia);
  const float h = filter->hue_rotate;
  if (neutral(s, 1.0f) && neutral(br, 1.0f) && std::fabs(h) <= 1e-6f && neutral(ct, 1.0f) && inv <= 1e-6f &&
      sep <= 1e-6f) {
    return color;
  }
  float r = color.r, g = color.g, b = color.b;
  // The luminance comes from the input colour before any channel changes, so that all three move
  // towards the same grey.
  const float l = (0.2126f * r + 0.7152f * g) + 0.0722f * b;
  // Saturation scales the distance from that grey, contrast the distance from 0.5: pure red with s
  // 0.5 and ct 2 goes from 1 to 0.606 and then to 0.713.
  const auto sat_con = [&](float x) { return ((l + s * (x - l)) - 0.5f) * ct + 0.5f; };
  r = sat_con(r);
  g = sat_con(g);
  b = sat_con(b);
  if (std::fabs(h) > 1e-6f) {
    const float c = std::cos(h);
    const float sn = std::sin(h);
    // Each row's weights add up to 1 at any angle, so greys keep their value while other colours
    // turn.
    const float m[9] = {
        0.213f + c * 0.787f - sn * 0.213f, 0.715f - c * 0.715f - sn * 0.715f, 0.072f - c * 0.072f + sn * 0.928f,
        0.213f - c * 0.213f + sn * 0.143f, 0.715f + c * 0.285f + sn * 0.140f, 0.072f - c * 0.072f - sn * 0.283f,
        0.213f - c * 0.213f - sn * 0.787f, 0.715f - c * 0.715f + sn * 0.715f, 0.072f + c * 0.928f + sn * 0.072f};
    const float nr = m[0] * r + m[1] * g + m[2] * b;
    const float ng = m[3] * r + m[4] * g + m[5] * b;
    const float nb = m[6] * r + m[7] * g + m[8] * b;
    r = nr;
    g = ng;
    b = nb;
  }
  if (inv > 1e-6f) {
    const auto f = [&](float x) { return x * (1.0f - inv) + (1.0f - x) * inv; };
    r = f(r);
    g = f(g);
    b = f(b);
  }
  if (sep > 1e-6f) {
    // Full sepia takes white to 1.351 in red, which is not cut before brightness has been applied:
    // brightness 0.5 leaves 0.676, not 0.5.
    const float sr = 0.393f * r + 0.769f * g + 0.189f * b;
    const float sg = 0.349f * r + 0.686f * g + 0.168f * b;
    const float sb = 0.272f * r + 0.534f * g + 0.131f * b;
    r = sr * sep + r * (1.0f - sep);
    g = sg * sep + g * (1.0f - sep);
    b = sb * sep + b * (1.0f - sep);
  }
  return Color{clamp01(r * br), clamp01(g * br), clamp01(b * br), color.a};
}

int blur_step_count(float blur) {
  const float n = std::ceil(std::max(blur, 0.0f) / 1.5f);
  // The negated test also sends NaN to 6, and an infinite blur ends at 24 without being cast. A
  // blur of 12 gives 8 steps.
  if (!(n > 6.0f)) return 6;
  return n < 24.0f ? static_cast<int>(n) : 24;
}

std::span<const style::ShadowSpec> drawn_shadows(const std::vector<style::ShadowSpec>& shadows) {
  // A view into the caller's vector, which has to stay alive and unchanged while the view is used.
  return std::span<const style::ShadowSpec>(shadows).first(std::min(shadows.size(), kMaxShadowsPerBox));
}

void paint_box_shadows(Canvas& canvas, const std::optional<PaintFilterSpec>& filter, Pt fs, Pt rfs, Pt x, Pt y,
                       Pt width, Pt height, Pt radius, const std::vector<style::ShadowSpec>& shadows) {
  const std::span<const style::ShadowSpec> drawn = drawn_shadows(shadows);
  // The limit is applied before the order is reversed, so the entries left out are those that
  // would lie lowest.
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    paint_box_shadow(canvas, filter, fs, rfs, x, y, width, height, radius, *it);
  }
}

void paint_box_shadow(Canvas& canvas, const std::optional<PaintFilterSpec>& filter, Pt fs, Pt rfs, Pt x, Pt y,
                      Pt width, Pt height, Pt radius, const style::ShadowSpec& shadow) {
  if (shadow.inset) return;
  const Pt ox = shadow.offset_x.resolve(width, fs, rfs);
  const Pt oy = shadow.offset_y.resolve(height, fs, rfs);
  const Pt b = shadow.blur_radius.resolve(width, fs, rfs);
  const Pt s = shadow.spread.resolve(width, fs, rfs);
  const Pt sx = x.add(ox).sub(s);
  const Pt sy = y.add(oy).sub(s);
  const Pt sw = width.add(twice(s));
  const Pt sh = height.add(twice(s));
  const Pt r = floor0(radius.add(s));
  if (sw <= Pt() || sh <= Pt()) return;
  const Color tinted = apply_to_color(filter, shadow.color);
  const Color c = tinted.opaque();
  const float alpha = clamp01(shadow.alpha * clamp01(tinted.a));
  if (alpha <= 0.0f) return;

  canvas::ScopedSave save(canvas);
  // Clip to outside the border box (even-odd: a rectangle covering the
  // whole shadow, then the box's own outline), so that a translucent box
  // does not show its shadow through itself.
  const Pt reach = b > Pt() ? b : Pt();
  const Pt one = Pt::from_milli(1000);
  // The cover must contain the box as well as the blurred shadow, or even-odd counting would go
  // wrong where the box sticks out. A box at 0 to 50 with its shadow at 100 to 150 needs -1 to
  // 151.
  const Pt cover_x0 = std::min(sx.sub(reach), x).sub(one);
  const Pt cover_y0 = std::min(sy.sub(reach), y).sub(one);
  const Pt cover_x1 = std::max(sx.add(sw).add(reach), x.add(width)).add(one);
  const Pt cover_y1 = std::max(sy.add(sh).add(reach), y.add(height)).add(one);
  push_rect_path(canvas, cover_x0, cover_y0, cover_x1.sub(cover_x0), cover_y1.sub(cover_y0));
  if (width > Pt() && height > Pt()) {
    if (radius > Pt()) {
      push_rounded_rect_path(canvas, x, y, width, height, radius);
    } else {
      push_rect_path(canvas, x, y, width, height);
    }
  }
  canvas.clip_path(true);

  if (b <= Pt()) {
    canvas.append(canvas::cmd::SetOpacity{alpha, alpha});
    canvas.set_fill_color(c);
    if (r > Pt()) {
      push_rounded_rect_path(canvas, sx, sy, sw, sh, r);
      canvas.fill();
    } else {
      canvas.draw_rect(sx, sy, sw, sh);
    }
    return;
  }
  const float bf = b.to_f32();
  const int n = blur_step_count(bf);
  float weights[24];
  float total = 0.0f;
  for (int j = 0; j < n; ++j) {
    // Each step is weighted at its midpoint: of 6 steps the first gets about 0.976, the last
    // 0.0545. Dividing by the sum makes the layer opacities add up to alpha.
    const float xj = ((static_cast<float>(j) + 0.5f) / static_cast<float>(n)) / 0.38f;
    weights[j] = std::exp(-0.5f * xj * xj);
    total += weights[j];
  }
  if (!(total > 0.0f)) total = 1.0f;
  // The copies overlap, so the middle collects every layer and the rim only the widest and
  // faintest. A blur of 9 gives 6 copies, reaching out from 9 down to 1.5.
  for (int i = n; i >= 1; --i) {
    const Pt e = Pt::from_f32((static_cast<float>(i) / static_cast<float>(n)) * bf);
    const float k = clamp01((weights[i - 1] / total) * alpha);
    if (k <= 0.0f) continue;
    const Pt w2 = sw.add(twice(e));
    const Pt h2 = sh.add(twice(e));
    if (w2 <= Pt() || h2 <= Pt()) continue;
    const Pt rr = floor0(r.add(e));
    canvas.append(canvas::cmd::SetOpacity{k, k});
    canvas.set_fill_color(c);
    if (rr > Pt()) {
      push_rounded_rect_path(canvas, sx.sub(e), sy.sub(e), w2, h2, rr);
      canvas.fill();
    } else {
      canvas.draw_rect(sx.sub(e), sy.sub(e), w2, h2);
    }
  }
}

SideInsets inset_shadow_edges_at(const SideInsets& thickness, const SideInsets& extents, float t, Pt limit) {
  SideInsets out{};
  for (int i = 0; i < 4; ++i) {
    const Pt e = std::isfinite(t) ? Pt::from_f32(extents[i].to_f32() * t) : Pt();
    out[i] = std::min(thickness[i].add(e), limit);
  }
  return out;
}

void fill_inset_ring(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, const SideInsets& inner,
                     const SideInsets& outer) {
  const Pt h = half_of_box(width, height);
  SideInsets a{}, m{}, t{};
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    // Both edge sets are forced into 0 to h, with the outer one never less than the inner, so no
    // band gets a negative thickness.
    a[i] = std::min(inner[i], h);
    if (!(a[i] > Pt())) a[i] = Pt();
    m[i] = std::max(a[i], std::min(outer[i], h));
    t[i] = m[i].sub(a[i]);
    any = any || t[i] > Pt();
  }
  if (!any) return;
  // The top and bottom bands own the corners and the sides fit between them, since an overlap
  // would show twice when translucent. For 100 by 60 with insets 2 and 5, the top band is 96 by 3
  // and the left one 3 by 50.
  const Pt iw = width.sub(a[kLeft]).sub(a[kRight]);
  const Pt ih = height.sub(m[kTop]).sub(m[kBottom]);
  if (t[kTop] > Pt() && iw > Pt()) canvas.draw_rect(x.add(a[kLeft]), y.add(a[kTop]), iw, t[kTop]);
  if (t[kBottom] > Pt() && iw > Pt()) {
    canvas.draw_rect(x.add(a[kLeft]), y.add(height).sub(m[kBottom]), iw, t[kBottom]);
  }
  if (t[kLeft] > Pt() && ih > Pt()) canvas.draw_rect(x.add(a[kLeft]), y.add(m[kTop]), t[kLeft], ih);
  if (t[kRight] > Pt() && ih > Pt()) {
    canvas.draw_rect(x.add(width).sub(m[kRight]), y.add(m[kTop]), t[kRight], ih);
  }
}

void paint_inset_box_shadow(Canvas& canvas, Pt x, Pt y, Pt width, Pt height, Pt offset_x, Pt offset_y, Pt spread,
                            Pt blur, float opacity, const Color& color) {
  // NaN counts as no opacity.
  opacity *= clamp01(color.a);
  if (!(opacity > 0.0f)) return;
  const Pt h = half_of_box(width, height);
  const Pt s = floor0(std::min(spread, h));
  blur = floor0(blur);
  const Pt zero;
  // An offset thickens the side it moves away from. Offset (3, -2) with spread 1 gives top 1,
  // right 1, bottom 3 and left 4.
  const SideInsets thickness{std::min(s.add(std::max(offset_y, zero)), h),
                             std::min(s.add(std::max(zero.sub(offset_x), zero)), h),
                             std::min(s.add(std::max(zero.sub(offset_y), zero)), h),
                             std::min(s.add(std::max(offset_x, zero)), h)};
  SideInsets extents{};
  // With spread, every side blurs. Without it only the sides the offset has opened do, or all four
  // when there is no offset: offset (3, 0) blurs the left side alone.
  if (s > zero) {
    extents = {blur, blur, blur, blur};
  } else {
    const Pt any = (offset_x == zero && offset_y == zero) ? blur : zero;
    extents = {offset_y > zero ? blur : any, offset_x < zero ? blur : any, offset_y < zero ? blur : any,
               offset_x > zero ? blur : any};
  }
  const bool nothing = std::all_of(thickness.begin(), thickness.end(), [](Pt v) { return v == Pt(); }) &&
                       std::all_of(extents.begin(), extents.end(), [](Pt v) { return v == Pt(); });
  if (nothing) return;
  canvas.set_fill_color(color.opaque());
  const float a = std::min(opacity, 1.0f);
  const bool any_thickness = std::any_of(thickness.begin(), thickness.end(), [](Pt v) { return v > Pt(); });
  if (blur > zero) {
    if (any_thickness) {
      canvas.append(canvas::cmd::SetOpacity{a, a});
      fill_inset_ring(canvas, x, y, width, height, SideInsets{}, thickness);
    }
    const int n = blur_step_count(blur.to_f32());
    for (int i = 0; i < n; ++i) {
      const float nf = static_cast<float>(n);
      const SideInsets inner = inset_shadow_edges_at(thickness, extents, static_cast<float>(i) / nf, h);
      // The outer edge of one step is the inner edge of the next, so the rings touch without
      // overlapping, and k is a ring's final opacity, not a share of a total as in
      // paint_box_shadow.
      const SideInsets outer = inset_shadow_edges_at(thickness, extents, static_cast<float>(i + 1) / nf, h);
      const float xr = ((static_cast<float>(i) + 0.5f) / nf) / 0.45f;
      const float k = clamp01(std::exp(-0.5f * xr * xr) * opacity);
      if (k > 0.0f) {
        canvas.append(canvas::cmd::SetOpacity{k, k});
        fill_inset_ring(canvas, x, y, width, height, inner, outer);
      }
    }
  } else {
    canvas.append(canvas::cmd::SetOpacity{a, a});
    fill_inset_ring(canvas, x, y, width, height, SideInsets{}, thickness);
  }
  // There is no save here, so the opacity is put back by hand, to 1 and not to the value before
  // the call; the fill colour stays changed.
  canvas.append(canvas::cmd::SetOpacity{1.0f, 1.0f});
}

}  // namespace qv::paint
