/*
 * Resolves the insets and sizes of positioned children and draws them at the place that results.
 * For an absolute box, drawing finds the containing box, swaps in a copy of the child when its
 * sizes are percentages, works out the placement and then draws, handing what does not fit on the
 * page to the context's overflow sink. A relative box lays out as its child does and only moves
 * the drawing. Layout and drawing are const, so a changed child is a temporary copy and the stored
 * one stays as it was.
 */
#include "layout/positioned.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "layout/container/container.h"

namespace qv::layout {
namespace {

using style::Length;

bool given(const Length& l) { return l.kind != Length::Kind::Auto; }
Pt non_negative(Pt p) { return std::max(p, Pt()); }

}  // namespace

// Falls back to drawing the content whole when there is no sink, when it fits, or when no usable
// split comes back. With the sink's bottom at 700 and y at 600 the room is 100: content 250 high
// that splits into 90 and 160 draws the 90 here and leaves the 160 in the sink.
void draw_positioned_content(const LayoutContext& ctx, canvas::Canvas& canvas, const Flowable& content, Pt x, Pt y,
                             Pt width, Pt height) {
  AbsoluteOverflowSink* sink = ctx.overflow;
  if (sink != nullptr && y < sink->bottom) {
    const Pt room = sink->bottom.sub(y);
    const Pt whole = content.wrap(ctx, width, room).height;
    if (whole > room) {
      if (std::optional<SplitParts> parts = content.split(ctx, width, room); parts && parts->first && parts->rest) {
        const Size first = parts->first->wrap(ctx, width, room);
        // Each rest must be shorter than what it came from, so that the
        // pages added for it come to an end.
        if (first.height > Pt() && first.height <= room &&
            parts->rest->wrap(ctx, width, kUnboundedHeight).height < whole) {
          // The first part gets the whole room as its height, not the height it wrapped to.
          parts->first->draw(ctx, canvas, x, y, width, room);
          sink->pieces.push_back(AbsoluteOverflow{std::move(parts->rest), x, width});
          return;
        }
      }
    }
  }
  content.draw(ctx, canvas, x, y, width, height);
}

namespace {

// A calc without a percentage part counts as fixed, so it causes no copy of the child.
bool has_percentage(const Length& l) {
  return l.kind == Length::Kind::Percent || (l.kind == Length::Kind::Calc && l.mix.percent != 0.0f);
}

// Without a positioned ancestor the box is placed against the page area, as
// CSS places it in paged media, not against the sheet's edges.
canvas::Region containing_box(const LayoutContext& ctx, const canvas::Canvas& canvas) {
  canvas::Region cb{Pt(), Pt(), canvas.page_size().width, canvas.page_size().height};
  if (!canvas.regions().empty()) {
    cb = canvas.regions().back();
  } else if (ctx.page_area) {
    cb = *ctx.page_area;
  }
  // Negative sizes become 0 here, so percentages and remaining room are taken from a base that is
  // at least 0.
  cb.width = non_negative(cb.width);
  cb.height = non_negative(cb.height);
  return cb;
}

// The element's own box, when the child is one, carries the same sizes as
// this box: its percentages are taken of the containing box here, once, and
// not again of the box they gave. Nothing when there is none to take.
FlowablePtr sized_against(const Flowable* child, const canvas::Region& cb) {
  // The cast also gives null for a null child, so callers need not check first; a null result
  // tells them to use the child itself.
  const auto* box = dynamic_cast<const ContainerFlowable*>(child);
  if (box == nullptr) return nullptr;
  const ContainerBox& b = box->box();
  if (!has_percentage(b.width) && !has_percentage(b.min_width) && !has_percentage(b.max_width) &&
      !has_percentage(b.height) && !has_percentage(b.min_height) && !has_percentage(b.max_height)) {
    return nullptr;
  }
  auto copy = std::make_unique<ContainerFlowable>(box->clone());
  ContainerBox& e = copy->edit_box();
  const auto fix = [&](Length& l, Pt base) {
    // With a containing box 400 wide, a width of 50% becomes 200 points. Left as a percentage, it
    // would be taken again of the 200 wide box and give 100.
    if (has_percentage(l)) l = Length::points(l.resolve(base, copy->font_size, copy->root_font_size));
  };
  fix(e.width, cb.width);
  fix(e.min_width, cb.width);
  fix(e.max_width, cb.width);
  fix(e.height, cb.height);
  fix(e.min_height, cb.height);
  fix(e.max_height, cb.height);
  // An empty cache of its own, so that no layout made while the percentages stood is taken for one
  // of the fixed lengths.
  copy->layout_cache = std::make_shared<ContainerLayoutCache>();
  return copy;
}

}  // namespace

AbsolutePositionedFlowable::Placement AbsolutePositionedFlowable::place(const LayoutContext& ctx,
                                                                        const canvas::Canvas& canvas, Pt x,
                                                                        Pt y) const {
  const canvas::Region cb = containing_box(ctx, canvas);
  const FlowablePtr sized = sized_against(child.get(), cb);
  return place_in(ctx, cb, sized ? sized.get() : child.get(), x, y);
}

// Settles the size before the position, because placing by right or bottom needs the final width
// and height.
AbsolutePositionedFlowable::Placement AbsolutePositionedFlowable::place_in(const LayoutContext& ctx, const canvas::Region& cb,
                                                                           const Flowable* content, Pt x,
                                                                           Pt y) const {
  // The containing box's height is definite.
  const LayoutContext for_content = ctx.with_percent_heights(true);
  const auto resolve = [&](const Length& l, Pt base) {
    return given(l) ? l.resolve(base, font_size, root_font_size) : Pt();
  };
  const Pt l = resolve(left, cb.width);
  const Pt r = resolve(right, cb.width);
  const Pt t = resolve(top, cb.height);
  const Pt b = resolve(bottom, cb.height);
  // A given size wins; otherwise the insets limit the room. In a box 400 wide, left 50 and right
  // 30 give 320, and left 50 alone gives 350. Insets that add up to more than the box give 0.
  const auto extent = [&](const Length& size, bool start_given, bool end_given, Pt start, Pt end, Pt cb_size) {
    if (given(size)) return non_negative(size.resolve(cb_size, font_size, root_font_size));
    if (start_given && end_given) return non_negative(cb_size.sub(start).sub(end));
    if (start_given) return non_negative(cb_size.sub(start));
    if (end_given) return non_negative(cb_size.sub(end));
    return cb_size;
  };
  Pt w = extent(width, given(left), given(right), l, r, cb.width);
  Pt h = extent(height, given(top), given(bottom), t, b, cb.height);

  Size child_size;
  if (content) {
    if (given(width) || (given(left) && given(right))) {
      child_size = content->wrap(for_content, w, h);
    } else {
      // Shrink to fit: the preferred width within the room, then what the
      // child's wrap reports.
      if (const std::optional<Pt> preferred = content->preferred_width()) w = non_negative(std::min(*preferred, w));
      child_size = content->wrap(for_content, w, h);
      w = non_negative(std::min(child_size.width, w));
    }
  }
  // Without content the child's size is zero, so an automatic height ends as 0.
  if (!given(height) && !(given(top) && given(bottom))) h = non_negative(std::min(child_size.height, h));
  // The insets place the element's margin box: a box of its own adds its
  // margins (and its borders and paddings) to the size given.
  if (dynamic_cast<const ContainerFlowable*>(content) != nullptr) {
    if (given(width)) w = child_size.width;
    if (given(height)) h = child_size.height;
  }

  Placement p{x, y, w, h};
  // Left wins over right, and with neither the static x stays. For a box starting at 50 and 400
  // wide, right 30 and a width of 120 give 50 + 400 - 30 - 120 = 300.
  if (given(left)) {
    p.x = cb.x.add(l);
  } else if (given(right)) {
    p.x = cb.x.add(cb.width.sub(r).sub(w));
  }
  if (given(top)) {
    p.y = cb.y.add(t);
  } else if (given(bottom)) {
    p.y = cb.y.add(cb.height.sub(b).sub(h));
  }
  return p;
}

// Fields are copied one by one, so a field added to the class must be added here too, or clones
// lose it.
FlowablePtr AbsolutePositionedFlowable::clone_box() const {
  auto copy = std::make_unique<AbsolutePositionedFlowable>(child ? child->clone_box() : nullptr);
  copy->left = left;
  copy->top = top;
  copy->right = right;
  copy->bottom = bottom;
  copy->width = width;
  copy->height = height;
  copy->break_props = break_props;
  copy->font_size = font_size;
  copy->root_font_size = root_font_size;
  copy->z = z;
  copy->fixed = fixed;
  return copy;
}

Size AbsolutePositionedFlowable::wrap(const LayoutContext&, Pt, Pt) const { return Size{}; }

void AbsolutePositionedFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt, Pt) const {
  if (!child) return;
  const canvas::Region cb = containing_box(ctx, canvas);
  // This owner must live until the drawing is done, since the content below may refer to the copy
  // it holds.
  const FlowablePtr sized = sized_against(child.get(), cb);
  const Flowable& content = sized ? *sized : *child;
  const Placement p = place_in(ctx, cb, &content, x, y);
  // The same percentage-height setting as in the measuring, so the child is drawn under the rules
  // it was measured with.
  const LayoutContext for_content = ctx.with_percent_heights(true);
  // A fixed box repeats on every page; it is not continued.
  if (fixed) {
    content.draw(for_content, canvas, p.x, p.y, p.width, p.height);
  } else {
    draw_positioned_content(for_content, canvas, content, p.x, p.y, p.width, p.height);
  }
}

std::pair<Pt, Pt> RelativePositionedFlowable::shift(Pt width, Pt height) const {
  const Pt wb = non_negative(width);
  const Pt hb = non_negative(height);
  Pt dx;
  if (given(left)) {
    dx = left.resolve(wb, font_size, root_font_size);
  } else if (given(right)) {
    // An inset from the right pushes the other way: right 10 gives a shift of -10.
    dx = Pt().sub(right.resolve(wb, font_size, root_font_size));
  }
  Pt dy;
  if (given(top)) {
    dy = top.resolve(hb, font_size, root_font_size);
  } else if (given(bottom)) {
    dy = Pt().sub(bottom.resolve(hb, font_size, root_font_size));
  }
  return {dx, dy};
}

FlowablePtr RelativePositionedFlowable::clone_box() const {
  auto copy = std::make_unique<RelativePositionedFlowable>(child ? child->clone_box() : nullptr);
  copy->left = left;
  copy->top = top;
  copy->right = right;
  copy->bottom = bottom;
  copy->break_props = break_props;
  copy->font_size = font_size;
  copy->root_font_size = root_font_size;
  return copy;
}

Size RelativePositionedFlowable::wrap(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  return child ? child->wrap(ctx, available_width, available_height) : Size{};
}

std::optional<SplitParts> RelativePositionedFlowable::split(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  if (!child) return std::nullopt;
  std::optional<SplitParts> parts = child->split(ctx, available_width, available_height);
  if (!parts) return std::nullopt;
  // Percentage insets stay unresolved in each part and are taken of the box that part is drawn in:
  // a top of 10% moves a piece 300 high by 30 and one 100 high by 10.
  const auto around = [&](FlowablePtr piece) {
    auto box = std::make_unique<RelativePositionedFlowable>(std::move(piece));
    box->left = left;
    box->top = top;
    box->right = right;
    box->bottom = bottom;
    box->break_props = break_props;
    box->font_size = font_size;
    box->root_font_size = root_font_size;
    return box;
  };
  return SplitParts{around(std::move(parts->first)), around(std::move(parts->rest))};
}

void RelativePositionedFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  if (!child) return;
  // Wrapped at the box it is drawn in, so its layout matches that box.
  (void)child->wrap(ctx, width, height);
  const auto [dx, dy] = shift(width, height);
  child->draw(ctx, canvas, x.add(dx), y.add(dy), width, height);
}

std::optional<Pt> RelativePositionedFlowable::preferred_width() const {
  return child ? child->preferred_width() : std::nullopt;
}

std::optional<Pt> RelativePositionedFlowable::min_content_width() const {
  return child ? child->min_content_width() : std::nullopt;
}

// Absoluteness and z-index come from the child, so wrapping an absolute box does not hide it from
// code that asks.
bool RelativePositionedFlowable::is_absolute() const { return child && child->is_absolute(); }

std::int32_t RelativePositionedFlowable::z_index() const { return child ? child->z_index() : 0; }

}  // namespace qv::layout
