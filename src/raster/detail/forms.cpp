// Forms, filtered forms, drop shadows and backdrop filters of the replay.
#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/detail/filters.h"
#include "raster/detail/replay.h"

namespace qv::raster::detail {

using namespace canvas;

namespace {

// A full-size buffer of the device, premultiplied ARGB32 words.
struct DeviceBuffer {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
};

// The pixels of a popped group pattern placed into a device-sized buffer.
DeviceBuffer group_to_buffer(cairo_surface_t* group, int width, int height) {
  // The group's surface may cover only part of the device, so its offsets translate each position
  // and pixels outside it stay transparent. An unreadable group, or one in another format, yields
  // a fully transparent buffer.
  DeviceBuffer out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
  const auto v = pixel_view(group);
  if (!v || v->format != CAIRO_FORMAT_ARGB32) return out;
  for (int sy = 0; sy < v->height; ++sy) {
    const int dy = sy - v->offset_y;
    if (dy < 0 || dy >= height) continue;
    const std::uint32_t* row = v->argb_row(sy);
    for (int sx = 0; sx < v->width; ++sx) {
      const int dx = sx - v->offset_x;
      if (dx < 0 || dx >= width) continue;
      out.px[static_cast<std::size_t>(dy) * width + dx] = row[sx];
    }
  }
  return out;
}

// Draws a device buffer at the identity transform through the clip.
template <class Paint>
void draw_buffer(cairo_t* cr, DeviceBuffer& buffer, Paint&& paint) {
  // Cairo draws straight from the buffer's memory, whose rows are packed without padding; with any
  // other stride nothing is drawn.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, buffer.width);
  if (stride != buffer.width * 4) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buffer.px.data()),
                                                           CAIRO_FORMAT_ARGB32, buffer.width, buffer.height, stride);
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // The drawing is handed over as a callback, so the caller decides the blend mode it runs
    // under.
    paint([&] {
      cairo_identity_matrix(cr);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
      cairo_paint(cr);
      // Replacing the source makes the context let go of the surface, whose pixels belong to the
      // buffer and do not outlive it.
      cairo_set_source_rgb(cr, 0, 0, 0);
    });
  }
  cairo_surface_destroy(s);
}

int round_offset(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  // The limits are tested before the cast because converting an out-of-range float to int is
  // undefined. As a float this literal is 2^31, one more than the largest int.
  if (r >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// Scales the radius to device pixels and uses it directly as sigma. A negative or NaN factor
// counts as 0, which gaussian_blur treats as no blur.
float blur_sigma(Pt radius, const Affine& g) {
  const float r = radius.to_f32();
  const float s = device_scale(g);
  return (r > 0.0f ? r : 0.0f) * (s > 0.0f ? s : 0.0f);
}

// Drop shadows from a coverage source (the layer's alpha, or the region
// mask of a backdrop filter), each drawn onto the target before what casts
// it.
template <class Coverage, class Paint>
void draw_shadows(cairo_t* cr, CallContext& call, const PaintFilterSpec& filter, const Affine& g,
                  Coverage&& coverage, Paint&& paint) {
  const FilterAmounts amounts = filter_amounts(filter);
  const int w = call.width_px, h = call.height_px;
  // Shadows are painted in list order, so a later one lies over an earlier one.
  for (const FilterDropShadowSpec& shadow : filter.drop_shadows) {
    if (!(shadow.opacity > 0.0f)) continue;
    const float u = std::clamp(shadow.opacity * amounts.opacity, 0.0f, 1.0f);
    if (!(u > 0.0f)) continue;
    LayerBudget budget(call);
    // The budget is asked once per shadow, for its full-size buffer; a refusal drops that shadow
    // and the loop goes on to the next.
    if (!budget) continue;
    // Kept as long long because round_offset may return the largest or smallest int, and adding a
    // pixel position to that would overflow an int.
    const long long dx = round_offset(shadow.offset_x.to_f32() * x_scale(g));
    const long long dy = round_offset(shadow.offset_y.to_f32() * y_scale(g));
    const auto byte = [](float c) { return to_byte((std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f)) * 255.0f); };
    const std::uint32_t r = byte(shadow.color.r), gr = byte(shadow.color.g), b = byte(shadow.color.b);
    // Straight colour while it is built and blurred, premultiplied after.
    DeviceBuffer buf{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0)};
    for (int py = 0; py < h; ++py) {
      const long long ty = py + dy;
      if (ty < 0 || ty >= h) continue;
      for (int px = 0; px < w; ++px) {
        const std::uint32_t a = coverage(px, py);
        if (a == 0) continue;
        const long long tx = px + dx;
        if (tx < 0 || tx >= w) continue;
        // Opacity 0.5 on full coverage gives 127.5, rounded to an alpha of 128.
        const std::uint32_t sa = std::min<std::uint32_t>(to_byte(u * static_cast<float>(a)), 255);
        std::uint32_t& word = buf.px[static_cast<std::size_t>(ty) * w + static_cast<std::size_t>(tx)];
        if ((word >> 24) >= sa && word != 0) continue;
        word = (sa << 24) | (r << 16) | (gr << 8) | b;
      }
    }
    gaussian_blur(buf.px, w, h, blur_sigma(shadow.blur_radius, g));
    for (std::uint32_t& p : buf.px) {
      const std::uint32_t a = p >> 24;
      // Cairo expects premultiplied words, so this has to happen before the buffer is drawn.
      p = (a << 24) | (std::uint32_t{premultiply((p >> 16) & 0xFF, a)} << 16) |
          (std::uint32_t{premultiply((p >> 8) & 0xFF, a)} << 8) | premultiply(p & 0xFF, a);
    }
    draw_buffer(cr, buf, paint);
  }
}

// True when applying the filter would change nothing, which lets backdrop_filter return before it
// reserves or copies pixels. A NaN amount does not count as neutral, and neither does a filter
// with a shadow in its list, even an invisible one.
bool neutral(const PaintFilterSpec& f) {
  const auto near = [](float v, float x) { return std::fabs(v - x) <= 0.000001f; };
  return near(f.saturate, 1) && near(f.brightness, 1) && near(f.contrast, 1) && near(f.opacity, 1) &&
         near(f.invert, 0) && near(f.sepia, 0) && near(f.hue_rotate, 0) && !(f.blur_radius > Pt()) &&
         f.drop_shadows.empty();
}

// Maps form units onto the target rectangle. The y given is measured from the top of the page
// while the transform counts from the bottom: on a page 800 high, y = 100 and height 50 give an
// origin of 650. A form without a positive size is not scaled, which avoids dividing by zero.
Affine placement(float x, float y, float width, float height, const RasterForm& form, float page_h) {
  const float sx = form.width > 0.0f ? width / form.width : 1.0f;
  const float sy = form.height > 0.0f ? height / form.height : 1.0f;
  return Affine{sx, 0, 0, sy, x, page_h - y - height};
}

}  // namespace

bool Replay::replay_form(const std::string& id, const RasterForm& form, const Affine& place, RasterState child) {
  // A form that draws itself, directly or through others, is drawn once;
  // nesting is capped so that chains of distinct forms cannot exhaust the
  // stack either.
  if (call_.active_forms.size() >= static_cast<std::size_t>(kMaxFormDepth)) return false;
  // An id already on the active list means that the form is being drawn from within itself.
  if (std::find(call_.active_forms.begin(), call_.active_forms.end(), id) != call_.active_forms.end()) {
    return false;
  }
  // Form coordinates pass through the placement first and then through the transform in force
  // where the form is drawn.
  child.ctm = compose(state_.ctm, place);
  // A form's commands assume the state a page starts with (the recorder
  // leaves out what equals it), so only the clip, the transform and the
  // group's opacity and blend come from where it is drawn.
  const RasterState start;
  child.dash = start.dash;
  child.dash_phase = start.dash_phase;
  child.font_name = start.font_name;
  child.font_size = start.font_size;
  child.line_width = start.line_width;
  child.miter_limit = start.miter_limit;
  child.fill = start.fill;
  child.stroke = start.stroke;
  child.line_cap = start.line_cap;
  child.line_join = start.line_join;
  // The id has to be listed before the nested run, so that inner draws of the same form are
  // refused, and removed afterwards, so that the form can be drawn again later on the page.
  call_.active_forms.push_back(id);
  {
    Replay nested(call_, cr_, form.height, form.width, page_, child);
    nested.run(form.commands);
  }
  call_.active_forms.pop_back();
  return true;
}

// An unknown id draws nothing. A form that is not isolated replays straight onto the target under
// the current opacity and blend; an isolated one is collected in a group and composited in one go.
void Replay::draw_form(const cmd::DrawForm& c) {
  const auto it = call_.forms.find(c.resource_id);
  if (it == call_.forms.end()) return;
  const std::shared_ptr<const RasterForm> form = it->second;  // the table may change meanwhile
  const Affine place = placement(c.x.to_f32(), c.y.to_f32(), c.width.to_f32(), c.height.to_f32(), *form, h_);
  if (!form->isolated) {
    replay_form(c.resource_id, *form, place, state_);
    return;
  }
  LayerBudget budget(call_);
  if (!budget) return;
  RasterState child = state_;
  // Opacity and blend are neutral inside the group because they are applied once to the finished
  // group. At opacity 0.5, two overlapping opaque shapes therefore fade as one picture, without
  // the lower one showing through the upper.
  child.fill_opacity = child.stroke_opacity = 1.0f;
  child.blend = BlendMode::Normal;
  cairo_push_group(cr_);
  replay_form(c.resource_id, *form, place, std::move(child));
  cairo_pattern_t* group = cairo_pop_group(cr_);
  // The fill opacity stands for the whole group; the stroke opacity plays no part here.
  const float opacity = state_.fill_opacity;
  paint(state_.blend, [&] {
    cairo_identity_matrix(cr_);
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, opacity);
    // Drops the context's hold on the group pattern before it is destroyed below.
    cairo_set_source_rgb(cr_, 0, 0, 0);
  });
  cairo_pattern_destroy(group);
}

// Renders the form into a group, copies the pixels out, draws the shadows, then blurs and
// recolours the copy and draws it on top. If either budget is refused, nothing reaches the target.
void Replay::draw_filtered_form(const cmd::DrawFilteredForm& c) {
  const auto it = call_.forms.find(c.resource_id);
  if (it == call_.forms.end()) return;
  const std::shared_ptr<const RasterForm> form = it->second;
  LayerBudget layer_budget(call_);
  if (!layer_budget) return;
  const Affine place = placement(c.x.to_f32(), c.y.to_f32(), c.width.to_f32(), c.height.to_f32(), *form, h_);
  RasterState child = state_;
  // Only the blend is reset. The current opacities stay in the child state and act on the form's
  // own commands, since drawing the buffer later applies the blend alone.
  child.blend = BlendMode::Normal;
  cairo_push_group(cr_);
  replay_form(c.resource_id, *form, place, std::move(child));
  cairo_pattern_t* group = cairo_pop_group(cr_);
  cairo_surface_t* group_surface = nullptr;
  if (cairo_pattern_get_surface(group, &group_surface) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(group);
    return;
  }
  // The copy holds a second full-size buffer: the layer's reservation
  // covers the group, this one the copy.
  LayerBudget copy_budget(call_);
  if (!copy_budget) {
    cairo_pattern_destroy(group);
    return;
  }
  // The surface belongs to the pattern, so its pixels have to be copied before the pattern is
  // destroyed.
  DeviceBuffer layer = group_to_buffer(group_surface, call_.width_px, call_.height_px);
  cairo_pattern_destroy(group);

  // Includes the form's placement, so blur radius and shadow offsets grow and shrink with the
  // form.
  const Affine g = compose(page_, compose(state_.ctm, place));
  const BlendMode blend = state_.blend;
  const auto paint_blended = [&](auto&& draw) { paint(blend, draw); };
  const int w = layer.width;
  // Has to run before the layer is changed, since the coverage is read from its alpha. After
  // filter_pixel that alpha would already contain the filter's opacity, which draw_shadows
  // multiplies in itself.
  draw_shadows(
      cr_, call_, *c.filter, g,
      [&](int x, int y) { return layer.px[static_cast<std::size_t>(y) * w + x] >> 24; }, paint_blended);

  // The blur works on premultiplied words, so transparent neighbours add no colour of their own;
  // filter_pixel demultiplies afterwards.
  gaussian_blur(layer.px, layer.width, layer.height, blur_sigma(c.filter->blur_radius, g));
  const FilterAmounts amounts = filter_amounts(*c.filter);
  for (std::uint32_t& p : layer.px) p = filter_pixel(amounts, p);
  draw_buffer(cr_, layer, paint_blended);
}

// Filters what is already painted beneath a rounded rectangle. The region is drawn as a coverage
// mask, the backdrop within the mask's bounding box is copied and blurred, shadows are painted,
// and the recoloured copy is mixed into the target's pixels by coverage. Each return after the
// mask is popped has to destroy its pattern.
void Replay::backdrop_filter(const cmd::ApplyBackdropFilter& c) {
  if (neutral(*c.filter)) return;
  const float x = c.x.to_f32(), y = c.y.to_f32(), w = c.width.to_f32(), h = c.height.to_f32();
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  const Affine full = full_transform();
  if (!usable(full)) return;
  const float bottom = h_ - y - h;
  // The corner radius is held to half the shorter side: a 100 by 40 region asked for radius 30
  // gets 20, so opposite corners cannot overlap.
  const float r = std::min({std::max(c.radius.to_f32(), 0.0f), w / 2.0f, h / 2.0f});

  // Region mask: the region's coverage through the clip, as an A8 group.
  LayerBudget mask_budget(call_);
  if (!mask_budget) return;
  const cairo_matrix_t m = to_cairo(full);
  cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
  // Set inside the group, so popping it brings back the earlier matrix.
  cairo_set_matrix(cr_, &m);
  cairo_new_path(cr_);
  if (r > 0.0f) {
    // Distance of the control points from the curve's ends at which a cubic curve closely follows
    // a quarter circle of radius r.
    const float k = 0.5522848f * r;
    const float l = x, rt = x + w, b = bottom, t = bottom + h;
    cairo_move_to(cr_, l + r, b);
    cairo_line_to(cr_, rt - r, b);
    cairo_curve_to(cr_, rt - r + k, b, rt, b + r - k, rt, b + r);
    cairo_line_to(cr_, rt, t - r);
    cairo_curve_to(cr_, rt, t - r + k, rt - r + k, t, rt - r, t);
    cairo_line_to(cr_, l + r, t);
    cairo_curve_to(cr_, l + r - k, t, l, t - r + k, l, t - r);
    cairo_line_to(cr_, l, b + r);
    cairo_curve_to(cr_, l, b + r - k, l + r - k, b, l + r, b);
    cairo_close_path(cr_);
  } else {
    cairo_rectangle(cr_, x, bottom, w, h);
  }
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  cairo_fill(cr_);
  cairo_pattern_t* mask_pattern = cairo_pop_group(cr_);
  cairo_surface_t* mask_surface = nullptr;
  std::optional<PixelView> mask;
  if (cairo_pattern_get_surface(mask_pattern, &mask_surface) == CAIRO_STATUS_SUCCESS) {
    mask = pixel_view(mask_surface);
  }
  if (!mask || mask->format != CAIRO_FORMAT_A8) {
    cairo_pattern_destroy(mask_pattern);
    return;
  }
  const int dw = call_.width_px, dh = call_.height_px;
  // Gives 0 outside the mask, so any device pixel may be asked for; draw_shadows relies on this
  // when it scans the whole device.
  const auto coverage = [&](int px, int py) -> std::uint32_t {
    const int mx = px + mask->offset_x, my = py + mask->offset_y;
    if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) return 0;
    return mask->data[static_cast<std::size_t>(my) * mask->stride + mx];
  };
  // Starts as an inverted box. If no covered pixel lies on the device, x1 stays -1 and the method
  // returns without drawing, shadows included.
  int x0 = dw, y0 = dh, x1 = -1, y1 = -1;
  for (int my = 0; my < mask->height; ++my) {
    for (int mx = 0; mx < mask->width; ++mx) {
      if (mask->data[static_cast<std::size_t>(my) * mask->stride + mx] == 0) continue;
      const int px = mx - mask->offset_x, py = my - mask->offset_y;
      if (px < 0 || py < 0 || px >= dw || py >= dh) continue;
      x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
  }
  if (x1 < 0) {
    cairo_pattern_destroy(mask_pattern);
    return;
  }

  // This is the surface being drawn to at the moment. Inside an isolated form it is that form's
  // group, so the backdrop is only what the group has received so far.
  cairo_surface_t* target = cairo_get_group_target(cr_);
  auto tv = pixel_view(target);
  if (!tv || tv->format != CAIRO_FORMAT_ARGB32) {
    cairo_pattern_destroy(mask_pattern);
    return;
  }
  // Backdrop copy of the box, demultiplied, alpha kept.
  const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
  // Copied before the shadows are painted, so they do not show up in the filtered backdrop. Pixels
  // outside the target stay 0.
  std::vector<std::uint32_t> copy(static_cast<std::size_t>(bw) * bh, 0);
  const auto target_word = [&](int px, int py) -> std::uint32_t* {
    const int sx = px + tv->offset_x, sy = py + tv->offset_y;
    if (sx < 0 || sy < 0 || sx >= tv->width || sy >= tv->height) return nullptr;
    return tv->argb_row(sy) + sx;
  };
  for (int py = 0; py < bh; ++py) {
    for (int px = 0; px < bw; ++px) {
      const std::uint32_t* t = target_word(x0 + px, y0 + py);
      if (t == nullptr) continue;
      const std::uint32_t p = *t, a = p >> 24;
      copy[static_cast<std::size_t>(py) * bw + px] =
          a == 0 ? 0
                 : (a << 24) | (to_byte(demultiply((p >> 16) & 0xFF, a)) << 16) |
                       (to_byte(demultiply((p >> 8) & 0xFF, a)) << 8) | to_byte(demultiply(p & 0xFF, a));
    }
  }
  // The blur clamps at the box edges, so backdrop from outside the box does not bleed in.
  gaussian_blur(copy, bw, bh, blur_sigma(c.filter->blur_radius, full));

  draw_shadows(cr_, call_, *c.filter, full, coverage, [&](auto&& draw) { paint(state_.blend, draw); });

  // The shadows were drawn through cairo, so the earlier view may be stale. target_word captures
  // tv by reference and uses the new view from here on.
  tv = pixel_view(target);  // flushed again after the shadows
  if (!tv) {
    cairo_pattern_destroy(mask_pattern);
    return;
  }
  const FilterAmounts amounts = filter_amounts(*c.filter);
  for (int py = 0; py < bh; ++py) {
    for (int px = 0; px < bw; ++px) {
      const std::uint32_t m8 = coverage(x0 + px, y0 + py);
      if (m8 == 0) continue;
      std::uint32_t* t = target_word(x0 + px, y0 + py);
      if (t == nullptr) continue;
      const std::uint32_t f = copy[static_cast<std::size_t>(py) * bw + px];
      float fc[3] = {static_cast<float>((f >> 16) & 0xFF), static_cast<float>((f >> 8) & 0xFF),
                     static_cast<float>(f & 0xFF)};
      filter_colour(amounts, fc);
      // Opacity weighs the mix here and does not touch alpha. Coverage 128 at opacity 0.5 gives k
      // of about 0.251, so a target value of 200 and a filtered value of 100 mix to 175.
      const float k = static_cast<float>(m8) / 255.0f * amounts.opacity;
      // The target's alpha is kept, so a fully transparent pixel stays transparent whatever the
      // filter yields.
      const std::uint32_t ta = *t >> 24;
      std::uint32_t out = ta << 24;
      for (int i = 0; i < 3; ++i) {
        // Shifts 16, 8 and 0 match the red, green and blue order of fc.
        const int shift = 16 - 8 * i;
        const float tc = demultiply((*t >> shift) & 0xFF, ta);
        const std::uint32_t mixed = to_byte(tc * (1.0f - k) + fc[i] * k);
        out |= std::uint32_t{premultiply(mixed, ta)} << shift;
      }
      *t = out;
    }
  }
  // The pixels were written behind cairo's back; it has to be told before it draws on this surface
  // again.
  cairo_surface_mark_dirty(target);
  cairo_pattern_destroy(mask_pattern);
}

}  // namespace qv::raster::detail
