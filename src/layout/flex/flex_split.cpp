// Splitting a flex container: a column between items (or inside the first
// item that does not fit), a wrapping row between lines, a single-line row
// across its items: each keeps what fits and goes on in a second row.

#include <utility>

#include "layout/container/container.h"
#include "layout/flex/detail/flex_math.h"
#include "layout/flex/flex.h"
#include "layout/positioned.h"
#include "layout/spacer.h"

namespace qv::layout {
namespace {

using detail::flex_max0;

FlexItem with_child(const FlexItem& item, FlowablePtr child) {
  FlexItem out = item;
  out.child = std::move(child);
  return out;
}

std::optional<SplitParts> split_child(const LayoutContext& ctx, const Flowable& child, Pt avail_width, Pt avail_height) {
  auto parts = child.split(ctx, avail_width, avail_height);
  if (!parts || !parts->first || !parts->rest) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<SplitParts> FlexFlowable::split(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  if (avail_height <= Pt() || items.empty()) return std::nullopt;
  const Pt g = resolved_gap(avail_width);
  const std::size_t n = items.size();
  // The parts read runs of this container's items; only an item cut in two
  // is new.
  const auto halves = [&](SharedRun<FlexItem> first, SharedRun<FlexItem> rest) -> std::optional<SplitParts> {
    if (first.empty() || rest.empty()) return std::nullopt;
    return SplitParts{half(std::move(first), false), half(std::move(rest), true)};
  };
  const auto cut_at = [&](std::size_t k, SplitParts& parts) {
    return halves(items.sub(0, k, std::nullopt, with_child(items[k], std::move(parts.first))),
                  items.sub(k + 1, n, with_child(items[k], std::move(parts.rest))));
  };

  if (flex_direction == style::FlexDirection::Column) {
    Pt remaining = avail_height;
    for (std::size_t k = 0; k < n; ++k) {
      const Flowable& child = *items[k].child;
      const Size s = child.wrap(ctx, avail_width, remaining);
      if (s.height <= remaining) {
        remaining = flex_max0(remaining.sub(s.height));
        if (k + 1 < n) remaining = flex_max0(remaining.sub(g));
        continue;
      }
      if (auto parts = split_child(ctx, child, avail_width, remaining)) return cut_at(k, *parts);
      // An oversized first item that cannot be cut: offer the cut after
      // it, so that the items after it are not forced along with it.
      const std::size_t at = k == 0 ? 1 : k;
      return halves(items.sub(0, at), items.sub(at, n));
    }
    return std::nullopt;
  }

  if (flex_wrap != style::FlexWrap::Wrap) {
    if (n != 1) return split_row(ctx, avail_width, avail_height);
    auto parts = split_child(ctx, *items[0].child, avail_width, avail_height);
    if (!parts) return std::nullopt;
    return cut_at(0, *parts);
  }

  // Wrapping row. The lines are measured unbounded; a gap is counted
  // between lines while deciding, although lines stack without one. A part
  // of a long row reads them from the lines shared with its whole.
  const auto shared = shared_lines(ctx, avail_width, kUnboundedHeight);
  std::vector<std::vector<std::size_t>> own_lines;
  if (!shared) own_lines = build_lines(ctx, avail_width, kUnboundedHeight);
  const std::size_t line_count = shared ? shared->first->starts.size() - 1 - shared->second : own_lines.size();
  const auto line_end = [&](std::size_t i) {
    if (!shared) return own_lines[i].back() + 1;
    return shared->first->starts[shared->second + i + 1] - items.list_begin();
  };
  const auto line_cross = [&](std::size_t i) {
    if (!shared) return place_line(ctx, own_lines[i], avail_width, kUnboundedHeight).cross_size;
    const std::vector<std::int64_t>& before = shared->first->before;
    return Pt::from_milli(before[shared->second + i + 1] - before[shared->second + i]);
  };
  Pt remaining = avail_height;
  std::optional<std::size_t> split_point;
  std::size_t fitting = 0;
  for (std::size_t i = 0; i < line_count; ++i) {
    const Pt cross = line_cross(i);
    if (cross > remaining) break;
    remaining = flex_max0(remaining.sub(cross));
    if (i + 1 < line_count) remaining = flex_max0(remaining.sub(g));
    split_point = line_end(i);
    fitting = i + 1;
  }
  if (split_point) {
    if (*split_point >= n) return std::nullopt;
    // A later line taller than a page is cut across its items in the room
    // left below the lines that fit, as a first line is, rather than
    // starting a page of its own. Without a page to measure it by, the line
    // moves on whole.
    if (ctx.page_area && remaining > Pt()) {
      const std::size_t count = line_end(fitting) - *split_point;
      if (auto parts = split_row(ctx, avail_width, remaining, count, *split_point)) return parts;
    }
    return halves(items.sub(0, *split_point), items.sub(*split_point, n));
  }
  // The first line starts at item 0.
  const std::size_t after_head = line_end(0);
  if (after_head == 1) {
    if (auto parts = split_child(ctx, *items[0].child, avail_width, avail_height)) return cut_at(0, *parts);
  } else {
    // A first line of several items taller than the room is cut across
    // them, as a row of one line is, rather than placed whole and cut off
    // at the frame's end.
    if (auto parts = split_row(ctx, avail_width, avail_height, after_head)) return parts;
  }
  // A first line that neither fits nor splits: the cut after it, when
  // more lines follow, so they are not forced along with it.
  if (after_head >= n) return std::nullopt;
  return halves(items.sub(0, after_head), items.sub(after_head, n));
}

}  // namespace qv::layout

namespace qv::layout {

std::optional<SplitParts> FlexFlowable::split_row(const LayoutContext& ctx, Pt avail_width, Pt avail_height,
                                                  std::size_t line_items, std::size_t line_start) const {
  // The widths of the whole row hold in both parts, so the columns of the
  // row stay where they were.
  const std::shared_ptr<const FlexLayout> whole_layout = layout(ctx, avail_width, kUnboundedHeight);
  const FlexLayout& whole = *whole_layout;
  const std::size_t all = items.size();
  if (line_start >= all) return std::nullopt;
  const std::size_t n = line_items == 0 ? all - line_start : std::min(line_items, all - line_start);
  // A row of several lines holds the sizes per line: the one that starts at
  // `line_start` is cut.
  const bool lines = whole.kind == FlexLayoutKind::Lines && !whole.lines.empty();
  const FlexLine* line = nullptr;
  if (lines) {
    for (const FlexLine& l : whole.lines) {
      if (!l.item_indices.empty() && l.item_indices.front() == line_start) line = &l;
    }
    if (line == nullptr) return std::nullopt;
  } else if (line_start != 0) {
    return std::nullopt;
  }
  const std::vector<Pt>& main_sizes = line ? line->main_sizes : whole.main_sizes;
  const std::vector<Size>& item_sizes = line ? line->item_sizes : whole.item_sizes;
  if (main_sizes.size() != n || item_sizes.size() != n) return std::nullopt;
  Pt row_height;
  for (const Size& s : item_sizes) row_height = std::max(row_height, s.height);
  // A row no taller than a page moves on whole, as a line of text does.
  if (ctx.page_area && row_height <= ctx.page_area->height) {
    return std::nullopt;
  }
  std::vector<FlexItem> head, tail;
  head.reserve(line_start + n);
  tail.reserve(all - line_start);
  for (std::size_t i = 0; i < line_start; ++i) head.push_back(items[i]);
  bool gave = false;  // the first row holds content of some item
  bool kept = false;  // the second row does
  // A basis is the item's width less its margins, borders and paddings,
  // which the row adds beside it: each part is given the width of the
  // whole row's item (a spacer, without edges, all of it).
  const auto hold_width = [&](FlexItem& item, Pt main) {
    const auto* box = dynamic_cast<const ContainerFlowable*>(item.child.get());
    const Pt edges = box == nullptr ? Pt() : flex_max0(box->main_axis_edges(avail_width));
    item.flex_basis = style::Length::points(flex_max0(main.sub(edges)));
  };
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = line_start + k;
    FlexItem fixed = items[i];
    fixed.flex_grow = 0.0f;
    fixed.flex_shrink = 0.0f;
    fixed.grid_track = false;
    const Pt main = main_sizes[k];
    const Flowable& child = *fixed.child;
    FlexItem first = fixed, rest = fixed;
    if (child.wrap(ctx, main, avail_height).height <= avail_height) {
      rest.child = std::make_shared<Spacer>(Pt());
      gave = true;
    } else if (auto parts = split_child(ctx, child, main, avail_height);
               parts && parts->first->wrap(ctx, main, avail_height).height <= avail_height) {
      first.child = std::shared_ptr<const Flowable>(std::move(parts->first));
      rest.child = std::shared_ptr<const Flowable>(std::move(parts->rest));
      gave = kept = true;
    } else {
      // Neither fits nor splits here: all of it goes on in the second row.
      first.child = std::make_shared<Spacer>(Pt());
      kept = true;
    }
    hold_width(first, main);
    hold_width(rest, main);
    head.push_back(std::move(first));
    tail.push_back(std::move(rest));
  }
  // Without progress the row would be cut the same way on every page.
  if (!gave || !kept) return std::nullopt;
  for (std::size_t i = line_start + n; i < all; ++i) tail.push_back(items[i]);
  return SplitParts{half(SharedRun<FlexItem>(std::move(head)), false), half(SharedRun<FlexItem>(std::move(tail)), true)};
}

}  // namespace qv::layout
