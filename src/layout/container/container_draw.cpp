// Drawing of the block container: effect groups as nested forms, then the
// plain painting (transform, clip path, the box itself, overflow clip,
// containing-block region, children by z-order).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <variant>

#include "canvas/debug_text.h"
#include "canvas/decoration.h"
#include "layout/container/container.h"
#include "layout/container/detail/background_layers.h"
#include "layout/container/detail/box_math.h"
#include "paint/background.h"
#include "paint/border.h"
#include "paint/box_path.h"
#include "paint/clip_geometry.h"
#include "paint/rounded_border.h"
#include "paint/shadow.h"
#include "paint/shape_outline.h"
#include "util/siphash.h"

namespace qv::layout {

using canvas::Canvas;
using canvas::Command;
using style::Length;
namespace cmd = canvas::cmd;

namespace {

// The reasons a container is drawn inside a form of its own. One call of draw_group handles one of
// them and draws a copy that no longer asks for it, so a box with several reasons ends up as forms
// nested in the order applicable_group tests them.
enum class Group { Composite, Isolation, Filter, ClipRoot, BackdropRoot, WillChangeRoot, MaskRoot };

// The kind leads the form id made by group_key. The return after the switch is reached only by a
// value outside the enumerators.
const char* group_prefix(Group g) {
  switch (g) {
    case Group::Composite: return "composite";
    case Group::Isolation: return "isolation";
    case Group::Filter: return "filter";
    case Group::ClipRoot: return "clip-root";
    case Group::BackdropRoot: return "backdrop-root";
    case Group::WillChangeRoot: return "will-change-root";
    case Group::MaskRoot: return "mask-root";
  }
  return "group";
}

// Opacity in [0, 1]; NaN counts as opaque.
float clamped_opacity(float o) {
  // std::clamp would hand a NaN back unchanged, as comparisons with it are false, so it is caught
  // first.
  if (std::isnan(o)) return 1.0f;
  return std::clamp(o, 0.0f, 1.0f);
}

// applicable_group and draw_group share this threshold, so a box that opens no group for its
// opacity would not get a SetOpacity either: 0.9999995 counts as opaque in both.
constexpr float kOpaque = 0.999999f;

// Gives the outermost group still due, or none when the box can be painted directly. The order of
// the tests is the order of nesting: with opacity 0.5 and a filter, Composite comes first and the
// copy drawn inside it then reports Filter, so the opacity applies to the filtered result.
std::optional<Group> applicable_group(const ContainerFlowable& c) {
  if (c.box().mix_blend_mode != canvas::BlendMode::Normal || clamped_opacity(c.box().opacity) < kOpaque)
    return Group::Composite;
  if (c.box().isolation) return Group::Isolation;
  if (c.box().paint_filter) return Group::Filter;
  if (c.box().clip_path) {
    // The clip path stays on the box, because paint_plain still has to clip with it inside the
    // form; the flag alone stops this group from being chosen again. The backdrop tests below are
    // thus reached only inside the clip's own form, or for a box without a clip path.
    if (!c.clip_root_applied) return Group::ClipRoot;
  }
  if (!c.box().clip_path || c.clip_root_applied) {
    if (c.box().backdrop_filter) return Group::BackdropRoot;
    if (c.box().will_change_backdrop_root && !c.will_change_root_applied) return Group::WillChangeRoot;
    if (c.box().mask_backdrop_root && !c.mask_root_applied) return Group::MaskRoot;
  }
  return std::nullopt;
}

// A form id names its content: the kind, the command count and position
// where it was made, and a hash of what it holds. Count and position alone
// recur on other pages and in nested groups of one kind, and a writer that
// defines each id once would then show one group's content for another's.
std::string group_key(Group g, std::size_t count, Pt x, Pt y, const std::vector<Command>& commands) {
  // The content is hashed through its debug text, so two groups whose commands print alike hash
  // alike. The newline after each command keeps the boundaries between commands in the hash.
  util::SipHasher13 hasher;
  std::string text;
  for (const Command& c : commands) {
    text.clear();
    canvas::append_debug_text(text, c);
    hasher.write(text);
    hasher.write(std::string_view("\n"));
  }
  // For a composite group at x = 72 pt and y = 36 pt with 12 commands already on the canvas, the
  // id reads composite:12:72000:36000: followed by sixteen hex digits.
  std::string key = group_prefix(g);
  key += ':';
  key += std::to_string(count);
  key += ':';
  key += std::to_string(x.to_milli());
  key += ':';
  key += std::to_string(y.to_milli());
  // The colon, sixteen digits and the terminator take 18 bytes, so the text fits.
  char hex[24];
  std::snprintf(hex, sizeof hex, ":%016llx", static_cast<unsigned long long>(hasher.finish()));
  key += hex;
  return key;
}

// -0 would print as a negative zero; keep zeros positive.
float negated(float v) { return v == 0.0f ? 0.0f : -v; }

// Page positions with y growing downwards, derived afresh from the layout for each drawing.
// min_radius serves the paint helpers that take one radius for all corners.
struct Boxes {
  Pt bx, by, bw, bh;           // border box
  Pt px, py, pw, ph;           // padding box
  Pt cx, cy;                   // content origin
  std::array<Pt, 8> radii{};   // horizontal then vertical, corner order
  Pt min_radius;
};

// Works inwards from the margin box corner (x, y): margins lead to the border box, borders to the
// padding box, paddings to the content origin. draw_group uses it as well as paint_plain, so a
// backdrop filter covers the same border box that is painted later.
Boxes derive_boxes(const ContainerFlowable& c, const ContainerLayout& l, Pt x, Pt y) {
  Boxes b;
  b.bx = x.add(l.margin_left);
  b.by = y.add(l.margin_top);
  b.bw = l.border_box_width;
  b.bh = l.border_box_height;
  b.px = b.bx.add(l.border_left);
  b.py = b.by.add(l.border_top);
  // Borders wider than the border box leave an empty padding box instead of a negative size.
  b.pw = detail::max0(b.bw.sub(l.border_left).sub(l.border_right));
  b.ph = detail::max0(b.bh.sub(l.border_top).sub(l.border_bottom));
  b.cx = b.px.add(l.padding_left);
  b.cy = b.py.add(l.padding_top);
  // Horizontal radii take percentages of the width, vertical ones of the height: 10% on a 200 by
  // 100 pt box gives 20 pt and 10 pt.
  for (std::size_t i = 0; i < 8; ++i)
    b.radii[i] = c.box().border_radius[i].resolve(i < 4 ? b.bw : b.bh, c.font_size, c.root_font_size);
  b.min_radius = *std::min_element(b.radii.begin(), b.radii.end());
  return b;
}

// Corner k takes its horizontal radius from r[k] and its vertical one from r[k + 4]; the result
// lists them as pairs, corner by corner.
paint::CornerRadii corner_radii(const std::array<Pt, 8>& r) {
  return paint::CornerRadii{r[0], r[4], r[1], r[5], r[2], r[6], r[3], r[7]};
}

// The transform about its origin, written for the bottom-up space that
// writers and rasterisers apply transforms in: to the origin's flipped
// position, the flipped functions, and back.
void push_transform_about_origin(const ContainerFlowable& c, Canvas& canvas, const Boxes& b) {
  // Percentages of the origin refer to the border box, as do those of the functions pushed below.
  const Pt ox = c.box().transform_origin[0].resolve(b.bw, c.font_size, c.root_font_size);
  const Pt oy = c.box().transform_origin[1].resolve(b.bh, c.font_size, c.root_font_size);
  const Pt px = b.bx.add(ox);
  // With a page 842 pt high, a box top at 100 and an origin 50 below it, the flipped position is
  // 842 - 150 = 692.
  const Pt py = canvas.page_size().height.sub(b.by.add(oy));
  canvas.translate(px, py);
  c.push_transform(canvas, b.bw, b.bh);
  // This moves the origin back and does not undo the transform; the caller must hold a saved state
  // around the call and restore it.
  canvas.translate(Pt().sub(px), Pt().sub(py));
}

// Sets the clip of the box's clip path, which must be present as it is dereferenced below. Nothing
// is saved or restored here: the clip lasts until the caller restores its state. The shapes are
// placed against the reference box that clip_path_box selects.
void apply_clip_path_shape(const ContainerFlowable& c, Canvas& canvas, const ContainerLayout& l, const Boxes& b,
                           Pt x, Pt y) {
  const Pt fs = c.font_size, rfs = c.root_font_size;
  paint::BoxMetrics metrics;
  metrics.margin_box_x = x;
  metrics.margin_box_y = y;
  metrics.margins = {l.margin_top, l.margin_right, l.margin_bottom, l.margin_left};
  metrics.border_widths = {l.border_top, l.border_right, l.border_bottom, l.border_left};
  metrics.paddings = {l.padding_top, l.padding_right, l.padding_bottom, l.padding_left};
  metrics.content_width = l.content_width;
  metrics.content_height = l.content_height;
  metrics.border_box_x = b.bx;
  metrics.border_box_y = b.by;
  metrics.border_box_width = b.bw;
  metrics.border_box_height = b.bh;
  const paint::ShapeRect ref = paint::clip_reference_box(c.box().clip_path_box, metrics);
  // Only the last branch below, which clips to the reference box itself, uses these radii.
  const paint::CornerRadii ref_radii = paint::clip_reference_box_rounded(
      c.box().clip_path_box, corner_radii(b.radii), metrics.margins, metrics.border_widths, metrics.paddings);

  using Shape = style::ClipPathShape;
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Shape::Inset>) {
          const auto r = paint::clip_inset_shape(fs, rfs, s.rect.top, s.rect.right, s.rect.bottom, s.rect.left, ref);
          paint::clip_to_rounded_box(fs, rfs, canvas, r.x, r.y, r.width, r.height, s.rect.round);
        } else if constexpr (std::is_same_v<T, Shape::Circle>) {
          const auto k = paint::clip_circle_shape(fs, rfs, s, ref);
          // The circle is clipped as a square with corners as round as its radius: centre (50, 50)
          // and radius 20 give a 40 by 40 square at (30, 30).
          const Pt d = k.radius.add(k.radius);
          paint::clip_rounded_rect(canvas, k.cx.sub(k.radius), k.cy.sub(k.radius), d, d, k.radius);
        } else if constexpr (std::is_same_v<T, Shape::Ellipse>) {
          const auto e = paint::clip_ellipse_shape(fs, rfs, s, ref);
          paint::push_ellipse_path(canvas, e.cx, e.cy, e.rx, e.ry);
          canvas.clip_path(false);
        } else if constexpr (std::is_same_v<T, Shape::Xywh>) {
          const auto r = paint::clip_xywh_shape(fs, rfs, s.x, s.y, s.width, s.height, ref);
          paint::clip_to_rounded_box(fs, rfs, canvas, r.x, r.y, r.width, r.height, s.round);
        } else if constexpr (std::is_same_v<T, Shape::Rect>) {
          const auto r = paint::clip_rect_shape(fs, rfs, s.top, s.right, s.bottom, s.left, ref);
          paint::clip_to_rounded_box(fs, rfs, canvas, r.x, r.y, r.width, r.height, s.round);
        } else if constexpr (std::is_same_v<T, Shape::Polygon>) {
          // Clipping depends on the helper reporting a path; otherwise this branch adds no clip.
          // The path data and shape branches work the same way.
          if (paint::push_polygon_path(fs, rfs, canvas, s.points, ref.x, ref.y, ref.width, ref.height))
            canvas.clip_path(s.evenodd);
        } else if constexpr (std::is_same_v<T, Shape::Path>) {
          if (paint::push_path_data(canvas, s.segments, ref.x, ref.y)) canvas.clip_path(s.evenodd);
        } else if constexpr (std::is_same_v<T, Shape::Shape>) {
          if (paint::push_shape_path(s, fs, rfs, canvas, ref.x, ref.y, ref.width, ref.height))
            canvas.clip_path(s.evenodd);
        } else {
          paint::apply_clip_path(canvas, ref.x, ref.y, ref.width, ref.height, ref_radii);
        }
      },
      c.box().clip_path->v);
}

bool all_equal(const auto& a) { return a[0] == a[1] && a[1] == a[2] && a[2] == a[3]; }

// Paints from back to front: shadows, background colour, background layers, inset shadows,
// borders, outline. Each step may cover the one before, so the order is part of the result.
// Children come later, from paint_children, and may cover all of it.
void paint_own_box(const ContainerFlowable& c, Canvas& canvas, const ContainerLayout& l, const Boxes& b) {
  const Pt fs = c.font_size, rfs = c.root_font_size;
  const std::array<Pt, 4> borders{l.border_top, l.border_right, l.border_bottom, l.border_left};

  paint::paint_box_shadows(canvas, std::nullopt, fs, rfs, b.bx, b.by, b.bw, b.bh, b.min_radius,
                           c.box().box_shadows);

  if (c.box().background) {
    // The colour's alpha is applied through the scope while the fill colour itself is set opaque;
    // the scope ends with this block, so the background layers do not inherit the alpha.
    const canvas::ScopedAlpha alpha(canvas, c.box().background->a);
    canvas.set_fill_color(c.box().background->opaque());
    // An empty clip list counts as kind 0.
    const std::uint8_t kind = c.box().background_clips.empty() ? 0 : c.box().background_clips.front();
    const paint::BoxRect r = paint::compute_clip_box(kind, b.bx, b.by, b.bw, b.bh, borders, l.padding_top,
                                                     l.padding_left, l.content_width, l.content_height);
    const bool rounded = std::any_of(b.radii.begin(), b.radii.end(), [](Pt p) { return p > Pt(); });
    if (kind == 0 && rounded) {
      paint::fill_rounded_path(canvas, r.x, r.y, r.width, r.height, corner_radii(b.radii));
    } else {
      canvas.draw_rect(r.x, r.y, r.width, r.height);
    }
  }

  detail::BackgroundBoxes area{b.bx, b.by, b.bw, b.bh, borders, l.padding_top, l.padding_left,
                               l.content_width, l.content_height, b.min_radius};
  detail::paint_background_layers(c, canvas, area);

  if (b.bw > Pt() && b.bh > Pt()) {
    const std::span<const BoxShadow> inset = paint::drawn_shadows(c.box().box_shadows);
    // Walking backwards paints the last listed shadow first, so the first one in the list ends up
    // on top.
    for (auto it = inset.rbegin(); it != inset.rend(); ++it) {
      const BoxShadow& s = *it;
      // Written as a negated comparison so that a NaN alpha is skipped too, along with zero and
      // negative ones.
      if (!s.inset || !(s.alpha > 0.0f)) continue;
      // Each shadow gets its own saved state, so its clip to the border box ends with the
      // iteration.
      canvas::ScopedSave save(canvas);
      paint::clip_rounded_rect(canvas, b.bx, b.by, b.bw, b.bh, b.min_radius);
      const Pt ox = s.offset_x.resolve(b.bw, fs, rfs);
      const Pt oy = s.offset_y.resolve(b.bh, fs, rfs);
      const Pt spread = detail::max0(s.spread.resolve(b.bw, fs, rfs));
      const Pt blur = detail::max0(s.blur_radius.resolve(b.bw, fs, rfs));
      paint::paint_inset_box_shadow(canvas, b.bx, b.by, b.bw, b.bh, ox, oy, spread, blur, std::min(s.alpha, 1.0f),
                                    s.color);
    }
  }

  if (std::any_of(borders.begin(), borders.end(), [](Pt p) { return p > Pt(); })) {
    const bool rounded = std::any_of(b.radii.begin(), b.radii.end(), [](Pt p) { return p > Pt(); });
    // One stroke can stand for the whole border only when all four sides agree in width, colour
    // and style. If a single side has another colour, or no corner is rounded, the sides are
    // painted one by one through paint_border, which draws square corners.
    const bool uniform = all_equal(borders) && all_equal(c.box().border_color) && all_equal(c.box().border_style) &&
                         rounded && borders[0] > Pt();
    if (uniform) {
      const auto style = static_cast<std::uint8_t>(c.box().border_style[0]);
      const paint::CornerRadii radii = corner_radii(b.radii);
      switch (c.box().border_style[0]) {
        case style::LineStyle::Groove:
        case style::LineStyle::Ridge:
        case style::LineStyle::Inset:
        case style::LineStyle::Outset:
          paint::paint_rounded_border(canvas, b.bx, b.by, b.bw, b.bh, borders[0], c.box().border_color[0], style,
                                      radii);
          break;
        case style::LineStyle::Double:
          paint::stroke_rounded_double_border(canvas, b.bx, b.by, b.bw, b.bh, borders[0], c.box().border_color[0],
                                              radii);
          break;
        default:
          paint::stroke_rounded_border_line(canvas, b.bx, b.by, b.bw, b.bh, borders[0], c.box().border_color[0], style,
                                            radii);
          break;
      }
    } else {
      ContainerFlowable::paint_border(canvas, b.bx, b.by, b.bw, b.bh, borders, c.box().border_color,
                                      c.box().border_style);
    }
  }

  // The outline's width and offset take no part in the layout; it is placed from the finished
  // border box, and a width that resolves to zero or less paints nothing.
  if (c.box().outline_visible) {
    const Pt w = c.box().outline_width.resolve(b.bw, fs, rfs);
    if (w > Pt()) {
      const Pt o = c.box().outline_offset.resolve(b.bw, fs, rfs);
      paint::paint_outline(canvas, b.bx, b.by, b.bw, b.bh, w, o, static_cast<std::uint8_t>(c.box().outline_style),
                           c.box().outline_color, corner_radii(b.radii));
    }
  }
}

// An absolutely positioned child put aside while the cursor runs, with the place it would have had
// in the flow. The index settles equal z values.
struct Positioned {
  std::size_t index;
  Pt x, y;
  std::int32_t z;
};

// Two passes over the children. The first places the absolute ones and sorts them into three lists
// by the sign of their z-index; the second draws the in-flow ones between the negative list and
// the other two. Both advance the cursor by the same heights and must stay in step.
void paint_children(const LayoutContext& ctx, const ContainerFlowable& c, Canvas& canvas, const ContainerLayout& l, const Boxes& b) {
  // As when they were laid out.
  const LayoutContext for_children = ctx.with_percent_heights(l.children_definite);
  // Takes the height stored by the layout where there is one. A child without an in-flow slot is
  // measured again, with the same width, height and context the layout's values give.
  const auto own_height = [&](std::size_t i) {
    if (i < l.child_slots.size() && l.child_slots[i].in_flow) return l.child_slots[i].height;
    return c.children[i]->wrap(for_children, l.content_width, l.child_avail_height).height;
  };
  std::vector<Positioned> negative, zero, positive;
  Pt cursor = b.cy;
  for (std::size_t i = 0; i < c.children.size(); ++i) {
    const Flowable& child = *c.children[i];
    // An absolute child records the cursor without moving it: with heights 20 and 30 around it,
    // both it and the following child start 20 below the content top.
    if (child.is_absolute()) {
      const std::int32_t z = child.z_index();
      (z < 0 ? negative : z > 0 ? positive : zero).push_back(Positioned{i, b.cx, cursor, z});
      continue;
    }
    cursor = cursor.add(own_height(i));
  }
  const auto by_z = [](const Positioned& p, const Positioned& q) {
    // std::sort does not keep equal elements in order, so the index restores list order: z values
    // 2, 1, 2 are drawn as second, first, third. The zero list needs no sorting, being filled in
    // list order already.
    return p.z != q.z ? p.z < q.z : p.index < q.index;
  };
  std::sort(negative.begin(), negative.end(), by_z);
  std::sort(positive.begin(), positive.end(), by_z);
  const auto draw_list = [&](const std::vector<Positioned>& list) {
    // Absolute children start at the content's left edge but are offered the size of the padding
    // box.
    for (const Positioned& p : list) c.children[p.index]->draw(for_children, canvas, p.x, p.y, b.pw, b.ph);
  };

  // The box's own painting is already done, so negative children lie above its background and
  // below its in-flow content.
  draw_list(negative);
  // An available height this large counts as no limit, and the child is offered its own height
  // instead.
  const Pt relative_limit = Pt::from_milli(100'000'000'000);  // 1e8 pt
  cursor = b.cy;
  for (std::size_t i = 0; i < c.children.size(); ++i) {
    const Flowable& child = *c.children[i];
    if (child.is_absolute()) continue;
    const Pt h = own_height(i);
    // In a box of given height a child is drawn with the height it was laid
    // out against, so that its percentages resolve as they did.
    const bool as_laid_out = child.is_relative() || l.children_definite;
    const Pt offered = as_laid_out && l.child_avail_height < relative_limit ? l.child_avail_height : h;
    child.draw(for_children, canvas, b.cx, cursor, l.content_width, offered);
    cursor = cursor.add(h);
  }
  // These come after all in-flow children, even those that follow them in the list.
  draw_list(zero);
  draw_list(positive);
}

// Draws the container without opening a group for it. What is opened here (tag, transform, clip
// path, overflow clip, region) is closed in reverse order at the end, so a new step needs its
// closing at the mirrored place.
void paint_plain(const LayoutContext& ctx, const ContainerFlowable& c, Canvas& canvas, Pt x, Pt y, Pt width, Pt height) {
  if (c.role) {
    canvas.begin_tag(*c.role, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
                     c.tag_lang ? std::optional<std::string>(*c.tag_lang) : std::nullopt);
  }
  // The pointer is held for the whole drawing: l and the child slots read from it, and they must
  // outlive any replacement of the one-entry cache while children are drawn.
  const std::shared_ptr<const ContainerLayout> laid_out = c.layout_children(ctx, width, height);
  const ContainerLayout& l = *laid_out;
  const Boxes b = derive_boxes(c, l, x, y);

  // The transform is set before the clip path and everything painted, so the clip, the box and the
  // children all move together.
  const bool transformed = !c.box().transforms.empty();
  if (transformed) {
    canvas.save_state();
    push_transform_about_origin(c, canvas, b);
  }
  // Unlike the overflow clip further down, this one is set before the box is painted, so it cuts
  // borders, shadows and outline as well as children.
  if (c.box().clip_path) {
    canvas.save_state();
    apply_clip_path_shape(c, canvas, l, b, x, y);
  }
  if (c.visible) {
    const canvas::ScopedDecoration decoration(canvas);
    paint_own_box(c, canvas, l, b);
  }
  // Opened only after the box itself is painted: the clip is the padding box and would otherwise
  // cut away the borders and outer shadows.
  const bool hidden = c.box().overflow == style::Overflow::Hidden;
  if (hidden) {
    canvas.save_state();
    paint::clip_rounded_rect(canvas, b.px, b.py, b.pw, b.ph, b.min_radius);
  }
  if (c.containing_block) canvas.push_region(b.px, b.py, b.pw, b.ph);
  paint_children(ctx, c, canvas, l, b);
  if (c.containing_block) canvas.pop_region();
  if (hidden) canvas.restore_state();
  if (c.box().clip_path) canvas.restore_state();
  if (transformed) canvas.restore_state();
  if (c.role) canvas.end_tag();
}

// Draws a copy of the container, with this group's cause removed, onto a fresh canvas, then stores
// the commands as a form and draws that form on the real canvas. The copy goes through draw again,
// which opens any further groups inside the form.
void draw_group(const LayoutContext& ctx, const ContainerFlowable& c, Group g, Canvas& canvas, Pt x, Pt y, Pt width, Pt height) {
  // The backdrop is what the outer canvas already holds, so the filter command goes there, ahead
  // of the form. It repeats the box's transform because the copy applies its own only inside the
  // form. An invisible box skips the filter but still gets its form.
  if (g == Group::BackdropRoot && c.visible) {
    const std::shared_ptr<const ContainerLayout> laid_out = c.layout_children(ctx, width, height);
    const Boxes b = derive_boxes(c, *laid_out, x, y);
    const bool transformed = !c.box().transforms.empty();
    if (transformed) {
      canvas.save_state();
      push_transform_about_origin(c, canvas, b);
    }
    canvas.append(cmd::ApplyBackdropFilter{b.bx, b.by, b.bw, b.bh, b.min_radius, *c.box().backdrop_filter});
    if (transformed) canvas.restore_state();
  }
  // Taken after the backdrop command, so that command is part of the count in the form id.
  const std::size_t count = canvas.commands().size();

  // Writing through edit_box leaves the record behind c untouched, which the code below relies on
  // when it reads the opacity, blend mode and filter from c.
  ContainerFlowable copy = c.clone();
  // Each case must undo exactly what applicable_group tested; otherwise the copy would ask for the
  // same group again until the depth limit stopped it.
  switch (g) {
    case Group::Composite:
      copy.edit_box().opacity = 1.0f;
      copy.edit_box().mix_blend_mode = canvas::BlendMode::Normal;
      // The composite form is isolated already, so a second group for isolation would add nothing.
      copy.edit_box().isolation = false;
      break;
    case Group::Isolation: copy.edit_box().isolation = false; break;
    case Group::Filter: copy.edit_box().paint_filter.reset(); break;
    case Group::ClipRoot: copy.clip_root_applied = true; break;
    case Group::BackdropRoot: copy.edit_box().backdrop_filter.reset(); break;
    case Group::WillChangeRoot: copy.will_change_root_applied = true; break;
    case Group::MaskRoot: copy.mask_root_applied = true; break;
  }

  const canvas::Size page = canvas.page_size();
  std::vector<Command> commands;
  {
    // The fresh canvas has the full page size, so the copy draws at the same x and y and flips
    // transform origins by the same page height; the form is then drawn at the page's origin
    // without any shift.
    Canvas fresh(page.width, page.height);
    // Absolutely positioned descendants place themselves against the
    // containing boxes around them, also inside the form.
    for (const canvas::Region& r : canvas.regions()) fresh.push_region(r.x, r.y, r.width, r.height);
    copy.draw(ctx.in_group(), fresh, x, y, width, height);
    canvas::Document doc = std::move(fresh).finish();
    if (!doc.pages.empty()) commands = std::move(doc.pages.front().commands);
  }
  // Must be computed before the commands are moved into the form below, as it hashes them.
  std::string key = group_key(g, count, x, y, commands);

  if (g == Group::Filter) {
    canvas.append(cmd::DefineForm{key, page.width, page.height, std::move(commands)});
    canvas.append(cmd::DrawFilteredForm{Pt(), Pt(), page.width, page.height, std::move(key), *c.box().paint_filter});
    return;
  }
  canvas.define_isolated_form(key, page.width, page.height, std::move(commands));
  if (g == Group::Composite) {
    // The saved state keeps the opacity and blend mode to this one form.
    canvas.save_state();
    const float alpha = clamped_opacity(c.box().opacity);
    if (alpha < kOpaque) canvas.append(cmd::SetOpacity{alpha, alpha});
    if (c.box().mix_blend_mode != canvas::BlendMode::Normal) canvas.set_blend_mode(c.box().mix_blend_mode);
    canvas.append(cmd::DrawForm{Pt(), Pt(), page.width, page.height, std::move(key)});
    canvas.restore_state();
    return;
  }
  canvas.append(cmd::DrawForm{Pt(), Pt(), page.width, page.height, std::move(key)});
}

}  // namespace

// Going to a bottom-up space negates whatever mixes or moves along y: a translation's y, the
// angle, and the two off-diagonal matrix entries. Scale factors stay as they are. Percentages in
// translations refer to the box size passed in.
void ContainerFlowable::push_transform(Canvas& canvas, Pt box_width, Pt box_height) const {
  for (const style::Transform& t : box_->transforms) {
    std::visit(
        [&](const auto& f) {
          using T = std::decay_t<decltype(f)>;
          if constexpr (std::is_same_v<T, style::Transform::Translate>) {
            const Pt dx = f.x.resolve(box_width, font_size, root_font_size);
            const Pt dy = f.y.resolve(box_height, font_size, root_font_size);
            // A move of 10 right and 20 down becomes (10, -20).
            canvas.append(cmd::Translate{dx, Pt().sub(dy)});
          } else if constexpr (std::is_same_v<T, style::Transform::Scale>) {
            canvas.append(cmd::Scale{f.x, f.y});
          } else if constexpr (std::is_same_v<T, style::Transform::Rotate>) {
            canvas.append(cmd::Rotate{negated(f.angle)});
          } else if constexpr (std::is_same_v<T, style::Transform::Skew>) {
            // The angles are in radians. A skew of a quarter of pi along x gives a tangent of 1
            // and so the matrix 1, 0, -1, 1.
            const float tx = std::tan(f.x);
            const float ty = std::tan(f.y);
            // This leaves only the visitor: the one function is dropped, and the rest of the list
            // still applies. The matrix branch does the same.
            if (!std::isfinite(tx) || !std::isfinite(ty)) return;
            canvas.append(cmd::ConcatMatrix{1.0f, negated(ty), negated(tx), 1.0f, Pt(), Pt()});
          } else {
            if (!std::isfinite(f.a) || !std::isfinite(f.b) || !std::isfinite(f.c) || !std::isfinite(f.d)) return;
            canvas.append(cmd::ConcatMatrix{f.a, negated(f.b), negated(f.c), f.d, f.e, Pt().sub(f.f)});
          }
        },
        t.v);
  }
}

void ContainerFlowable::paint_border(Canvas& canvas, Pt x, Pt y, Pt width, Pt height,
                                     const std::array<Pt, 4>& widths, const std::array<canvas::Color, 4>& colors,
                                     const std::array<style::LineStyle, 4>& styles) {
  using paint::BorderSide;
  for (const BorderSide side : {BorderSide::Top, BorderSide::Bottom, BorderSide::Left, BorderSide::Right}) {
    // The enumerator's value is the index into widths, colours and styles, so BorderSide must be
    // numbered in side order: top, right, bottom, left.
    const auto i = static_cast<std::size_t>(side);
    paint::paint_border_edge(canvas, side, x, y, width, height, widths, colors[i],
                             static_cast<std::uint8_t>(styles[i]));
  }
}

// Entry point for the container and for every copy draw_group makes. Each group removes its own
// cause, so the recursion ends in paint_plain. At the depth limit paint_plain is called at once;
// it still applies the transform, clip path and overflow clip, as those need no form.
void ContainerFlowable::draw(const LayoutContext& ctx, Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  if (ctx.group_depth < kMaxEffectGroupDepth) {
    if (const auto g = applicable_group(*this)) {
      draw_group(ctx, *this, *g, canvas, x, y, width, height);
      return;
    }
  }
  paint_plain(ctx, *this, canvas, x, y, width, height);
}

}  // namespace qv::layout
