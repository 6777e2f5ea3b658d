// Drawing a flex container: items placed by justify-content along the main
// axis, align-items and align-self across it, and align-content between the
// lines of a wrapping row.

#include <algorithm>
#include <limits>

#include "layout/flex/detail/flex_math.h"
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
  const std::uint8_t a = item.align_self == kAlignSelfAuto ? static_cast<std::uint8_t>(f.align_items)
                                                           : item.align_self;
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

}  // namespace

void FlexFlowable::draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt w, Pt h) const {
  const LayoutSpan span;
  if (!items.empty()) {
    const FlexLayout l = layout(ctx, w, h);
    const Pt g = resolved_gap(w);
    switch (l.kind) {
      case FlexLayoutKind::SingleLine: {
        const std::size_t n = items.size();
        const Pt free = flex_max0(w.sub(sum_of(l.main_sizes).add(gaps_total(g, n))));
        float sum_grow = 0.0f;
        for (const FlexItem& item : items) sum_grow += item.flex_grow;
        // Grown items have taken the free space already.
        const Distribution d = sum_grow != 0.0f && is_space_code(justify_content)
                                   ? Distribution{Pt(), g}
                                   : distribute(justify_content, free, n, g);
        const Pt extent = l.height;
        Pt cursor = x.add(d.offset);
        for (std::size_t i = 0; i < n && i < l.main_sizes.size(); ++i) {
          const Pt off = cross_offset(*this, items[i], extent, l.item_sizes[i].height);
          items[i].child->draw(ctx, canvas, cursor, y.add(off), l.main_sizes[i], extent);
          cursor = cursor.add(l.main_sizes[i]);
          if (i + 1 < n) cursor = cursor.add(d.spacing);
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
          const std::size_t n = line.item_indices.size();
          const Pt free = flex_max0(w.sub(sum_of(line.main_sizes).add(gaps_total(g, n))));
          const Distribution d = distribute(justify_content, free, n, g);
          const Pt extent = line.cross_size;
          Pt cursor = x.add(d.offset);
          for (std::size_t j = 0; j < n; ++j) {
            const FlexItem& item = items[line.item_indices[j]];
            const Pt off = cross_offset(*this, item, extent, line.item_sizes[j].height);
            item.child->draw(ctx, canvas, cursor, line_y.add(off), line.main_sizes[j], extent);
            cursor = cursor.add(line.main_sizes[j]);
            if (j + 1 < n) cursor = cursor.add(d.spacing);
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
          items[i].child->draw(ctx, canvas, x.add(off), cursor, w, s.height);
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
