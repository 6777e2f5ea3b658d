// Drawing a flex container: items placed by justify-content along the main
// axis, align-items and align-self across it, and align-content between the
// lines of a wrapping row.

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "layout/flex/detail/flex_math.h"
#include "layout/flex/detail/item_pass.h"
#include "layout/container/container.h"
#include "layout/flex/flex.h"

namespace qv::layout {
namespace {

using detail::count32;
using detail::flex_max0;
using detail::gaps_total;
using style::AlignItems;
using style::JustifyContent;

struct Distribution {
  Pt offset;
  Pt spacing;
};

Pt half(Pt v) { return v.div_int(2); }

// Where k entries sharing the free space `free` start, and the step between
// them on top of the base spacing.
Distribution distribute(JustifyContent code, Pt free, std::size_t k, Pt base) {
  const std::int32_t n = count32(k);
  switch (code) {
    case JustifyContent::FlexEnd:
      return {free, base};
    case JustifyContent::Center:
      return {half(free), base};
    case JustifyContent::SpaceBetween:
      if (n >= 2) return {Pt(), base.add(free.div_int(n - 1))};
      return {Pt(), base};
    case JustifyContent::SpaceAround: {
      const Pt p = free.div_int(n);
      return {half(p), base.add(p)};
    }
    case JustifyContent::SpaceEvenly: {
      const Pt p = free.div_int(n == std::numeric_limits<std::int32_t>::max() ? n : n + 1);
      return {p, base.add(p)};
    }
    case JustifyContent::FlexStart:
    default:
      return {Pt(), base};
  }
}

// The offset of an item of cross size `own` inside the cross extent.
Pt cross_offset(const FlexFlowable& f, const FlexItem& item, Pt extent, Pt own) {
  const std::uint8_t a = item_alignment(f.align_items, item);
  Pt off;
  if (a == static_cast<std::uint8_t>(AlignItems::FlexEnd)) {
    off = extent.sub(own);
  } else if (a == static_cast<std::uint8_t>(AlignItems::Center)) {
    off = half(extent.sub(own));
  }
  return flex_max0(off);
}

Pt sum_of(const std::vector<Pt>& sizes) {
  Pt s;
  for (const Pt v : sizes) s = s.add(v);
  return s;
}

bool is_space_code(JustifyContent code) {
  return code == JustifyContent::SpaceBetween || code == JustifyContent::SpaceAround ||
         code == JustifyContent::SpaceEvenly;
}

// A stretched item of a row is drawn as tall as its line.
std::shared_ptr<const Flowable> row_item(const FlexFlowable& f, const FlexItem& item, Pt main, Pt extent, Pt own) {
  if (item_alignment(f.align_items, item) != static_cast<std::uint8_t>(AlignItems::Stretch) || own >= extent) {
    return item.child;
  }
  return with_outer_height(item.child, main, extent);
}

// Auto margins on the main axis take the free space of a line before
// justify-content does: the share each one gets, or nothing when the line
// has none.
std::optional<Pt> auto_margin_share(const FlexFlowable& f, const std::vector<std::size_t>* indices, std::size_t n,
                                    Pt free) {
  std::int32_t count = 0;
  for (std::size_t j = 0; j < n; ++j) {
    count += auto_main_margins(*f.items[indices ? (*indices)[j] : j].child);
  }
  if (count == 0) return std::nullopt;
  return free.div_int(count);
}

// Places the items of one line along x: cursor start, spacing between, and
// each item's auto margins.
struct RowPlacer {
  Pt cursor;
  Pt spacing;
  std::optional<Pt> margin_share;
};

RowPlacer place_row(const FlexFlowable& f, const std::vector<std::size_t>* indices, std::size_t n, Pt x, Pt free,
                    Pt g, bool grown) {
  RowPlacer p;
  p.margin_share = auto_margin_share(f, indices, n, free);
  if (p.margin_share) {
    p.cursor = x;
    p.spacing = g;
    return p;
  }
  // Grown items have taken the free space already.
  const Distribution d = grown && is_space_code(f.justify_content) ? Distribution{Pt(), g}
                                                                   : distribute(f.justify_content, free, n, g);
  p.cursor = x.add(d.offset);
  p.spacing = d.spacing;
  return p;
}

// Draws one item of a row at the placer's cursor and moves it on.
void draw_row_item(const LayoutContext& ctx, const FlexFlowable& f, RowPlacer& p, canvas::Canvas& canvas, const FlexItem& item, Pt y,
                   Pt main, Pt extent, Pt own, bool last) {
  Pt left, right;
  if (p.margin_share) {
    const auto* box = dynamic_cast<const ContainerFlowable*>(item.child.get());
    if (box != nullptr && box->box().margin[3].kind == style::Length::Kind::Auto) left = *p.margin_share;
    if (box != nullptr && box->box().margin[1].kind == style::Length::Kind::Auto) right = *p.margin_share;
  }
  const Pt off = cross_offset(f, item, extent, own);
  const std::shared_ptr<const Flowable> drawn = row_item(f, item, main, extent, own);
  detail::PassItem(*drawn)->draw(ctx, canvas, p.cursor.add(left), y.add(off), main, extent);
  p.cursor = p.cursor.add(left).add(main).add(right);
  if (!last) p.cursor = p.cursor.add(p.spacing);
}

// Draws the live items of a band where their slots stand in the whole line:
// the empty slots keep their room and their place in the spacing, as the
// items they stood for did.
void draw_band(const LayoutContext& ctx, const FlexFlowable& f, canvas::Canvas& canvas, Pt x, Pt y, Pt w,
               Pt extent, const std::vector<Size>& sizes) {
  const FlexBand& b = *f.band;
  const FlexBandSlots& slots = *b.slots;
  const std::size_t m = slots.main_sizes.size();
  const Pt g = f.resolved_gap(w);
  const Pt free = flex_max0(w.sub(slots.before.back().add(gaps_total(g, m))));
  std::int32_t margins = 0;
  for (const FlexItem& item : b.live) margins += auto_main_margins(*item.child);
  RowPlacer p;
  if (margins != 0) {
    p.margin_share = free.div_int(margins);
    p.cursor = x;
    p.spacing = g;
  } else {
    const Distribution d = distribute(f.justify_content, free, m, g);
    p.cursor = x.add(d.offset);
    p.spacing = d.spacing;
  }
  Pt taken;  // the auto margins of the live items so far
  for (std::size_t j = 0; j < b.live.size() && j < sizes.size(); ++j) {
    const std::size_t k = b.live_slots[j];
    const FlexItem& item = b.live[j];
    const Pt main = slots.main_sizes[k];
    Pt left, right;
    if (p.margin_share) {
      const auto* box = dynamic_cast<const ContainerFlowable*>(item.child.get());
      if (box != nullptr && box->box().margin[3].kind == style::Length::Kind::Auto) left = *p.margin_share;
      if (box != nullptr && box->box().margin[1].kind == style::Length::Kind::Auto) right = *p.margin_share;
    }
    const Pt steps = Pt::from_milli(__int128{p.spacing.to_milli()} * static_cast<std::int64_t>(k));
    const Pt at = p.cursor.add(slots.before[k]).add(steps).add(taken).add(left);
    const Pt own = sizes[j].height;
    const Pt off = cross_offset(f, item, extent, own);
    const std::shared_ptr<const Flowable> drawn = row_item(f, item, main, extent, own);
    detail::PassItem(*drawn)->draw(ctx, canvas, at, y.add(off), main, extent);
    taken = taken.add(left).add(right);
  }
}

}  // namespace

void FlexFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt w, Pt h) const {
  const LayoutSpan span;
  if (item_count() != 0) {
    const std::shared_ptr<const FlexLayout> shared = layout(ctx, w, h);
    const FlexLayout& l = *shared;
    const Pt g = resolved_gap(w);
    switch (l.kind) {
      case FlexLayoutKind::SingleLine: {
        if (band) {
          draw_band(ctx, *this, canvas, x, y, w, l.height, l.item_sizes);
          break;
        }
        const std::size_t n = items.size();
        const Pt free = flex_max0(w.sub(sum_of(l.main_sizes).add(gaps_total(g, n))));
        float sum_grow = 0.0f;
        for (const FlexItem& item : items) sum_grow += item.flex_grow;
        RowPlacer p = place_row(*this, nullptr, n, x, free, g, sum_grow != 0.0f);
        const Pt extent = l.height;
        for (std::size_t i = 0; i < n && i < l.main_sizes.size(); ++i) {
          draw_row_item(ctx, *this, p, canvas, items[i], y, l.main_sizes[i], extent, l.item_sizes[i].height, i + 1 >= n);
        }
        break;
      }
      case FlexLayoutKind::Lines: {
        Pt stacked;
        for (const FlexLine& line : l.lines) stacked = stacked.add(flex_max0(line.cross_size));
        const Pt free_cross = flex_max0(l.height.sub(stacked));
        const Distribution dl = distribute(align_content, free_cross, l.lines.size(), Pt());
        Pt line_y = y.add(dl.offset);
        for (std::size_t li = 0; li < l.lines.size(); ++li) {
          const FlexLine& line = l.lines[li];
          if (li == 0 && band) {
            draw_band(ctx, *this, canvas, x, line_y, w, line.cross_size, line.item_sizes);
            line_y = line_y.add(line.cross_size);
            if (li + 1 < l.lines.size()) line_y = line_y.add(dl.spacing);
            continue;
          }
          const std::size_t n = line.item_indices.size();
          const Pt free = flex_max0(w.sub(sum_of(line.main_sizes).add(gaps_total(g, n))));
          RowPlacer p = place_row(*this, &line.item_indices, n, x, free, g, false);
          const Pt extent = line.cross_size;
          for (std::size_t j = 0; j < n; ++j) {
            draw_row_item(ctx, *this, p, canvas, items[line.item_indices[j]], line_y, line.main_sizes[j], extent,
                          line.item_sizes[j].height, j + 1 >= n);
          }
          line_y = line_y.add(line.cross_size);
          if (li + 1 < l.lines.size()) line_y = line_y.add(dl.spacing);
        }
        break;
      }
      case FlexLayoutKind::Column: {
        const std::size_t n = items.size();
        Pt content;
        for (const Size& s : l.item_sizes) content = content.add(s.height);
        const Pt free = flex_max0(l.height.sub(content.add(gaps_total(g, n))));
        const Distribution d = distribute(justify_content, free, n, g);
        Pt cursor = y.add(d.offset);
        for (std::size_t i = 0; i < n && i < l.item_sizes.size(); ++i) {
          const Size s = l.item_sizes[i];
          const Pt off = cross_offset(*this, items[i], w, s.width);
          const bool stretch = item_alignment(align_items, items[i]) == static_cast<std::uint8_t>(AlignItems::Stretch);
          const Pt width = stretch ? w : std::min(w, s.width);
          const detail::PassItem child(*items[i].child);
          // A shrunk item is drawn at the height it was given; the
          // available height is the one the item was measured with, so
          // that its percentage heights resolve as they did.
          if (child->wrap(ctx, width, h).height > s.height) {
            with_outer_height(items[i].child, width, s.height, true)->draw(ctx, canvas, x.add(off), cursor, width, h);
          } else {
            child->draw(ctx, canvas, x.add(off), cursor, width, h);
          }
          cursor = cursor.add(s.height);
          if (i + 1 < n) cursor = cursor.add(d.spacing);
        }
        break;
      }
    }
  }
  span.finish("layout.flex.draw");
}

}  // namespace qv::layout
