// Splitting a flex container: a column between items (or inside the first
// item that does not fit), a wrapping row between lines, a single-line row
// across its items: each keeps what fits and goes on in a second row.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "layout/container/container.h"
#include "layout/flex/detail/flex_math.h"
#include "layout/flex/detail/item_pass.h"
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

// The lines of a wrapping row as a split reads them, measured unbounded: a
// part of a long row reads them from the lines shared with its whole, any
// other row measures its own.
class RowLines {
 public:
  using Shared = std::optional<std::pair<std::shared_ptr<const FlexLineTable>, std::size_t>>;

  RowLines(const FlexFlowable& row, const LayoutContext& ctx, Pt avail_width, std::size_t list_begin, Shared shared)
      : row_(row), ctx_(ctx), avail_width_(avail_width), list_begin_(list_begin), shared_(std::move(shared)) {
    if (!shared_) own_ = row.build_lines(ctx, avail_width, kUnboundedHeight);
  }

  std::size_t count() const { return shared_ ? shared_->first->starts.size() - 1 - shared_->second : own_.size(); }

  // Past the last item of line i, as a position among the row's items.
  std::size_t end(std::size_t i) const {
    if (!shared_) return own_[i].back() + 1;
    return shared_->first->starts[shared_->second + i + 1] - list_begin_;
  }

  Pt cross(std::size_t i) const {
    if (!shared_) return row_.place_line(ctx_, own_[i], avail_width_, kUnboundedHeight).cross_size;
    const std::vector<std::int64_t>& before = shared_->first->before;
    return Pt::from_milli(before[shared_->second + i + 1] - before[shared_->second + i]);
  }

  // The lines that fit in `room` from the first, a gap counted after each
  // but the last: how many, where the next starts and the room left.
  struct Fit {
    std::size_t lines = 0;
    std::optional<std::size_t> end;
    Pt remaining;
  };
  Fit fit(Pt room, Pt gap) const {
    Fit out{0, std::nullopt, room};
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
      const Pt c = cross(i);
      if (c > out.remaining) break;
      out.remaining = flex_max0(out.remaining.sub(c));
      if (i + 1 < n) out.remaining = flex_max0(out.remaining.sub(gap));
      out.end = end(i);
      out.lines = i + 1;
    }
    return out;
  }

 private:
  const FlexFlowable& row_;
  const LayoutContext& ctx_;
  Pt avail_width_;
  std::size_t list_begin_;
  Shared shared_;
  std::vector<std::vector<std::size_t>> own_;
};

}  // namespace

std::optional<SplitParts> FlexFlowable::split(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  if (avail_height <= Pt() || item_count() == 0) return std::nullopt;
  if (band) return split_banded(ctx, avail_width, avail_height);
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
      const Size s = detail::PassItem(child)->wrap(ctx, avail_width, remaining);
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
  const RowLines lines(*this, ctx, avail_width, items.list_begin(), shared_lines(ctx, avail_width, kUnboundedHeight));
  const RowLines::Fit fit = lines.fit(avail_height, g);
  const Pt remaining = fit.remaining;
  const std::optional<std::size_t> split_point = fit.end;
  const std::size_t fitting = fit.lines;
  if (split_point) {
    if (*split_point >= n) return std::nullopt;
    // A later line taller than a page is cut across its items in the room
    // left below the lines that fit, as a first line is, rather than
    // starting a page of its own. Without a page to measure it by, the line
    // moves on whole.
    if (ctx.page_area && remaining > Pt()) {
      const std::size_t count = lines.end(fitting) - *split_point;
      if (auto parts = split_row(ctx, avail_width, remaining, count, *split_point)) return parts;
    }
    return halves(items.sub(0, *split_point), items.sub(*split_point, n));
  }
  // The first line starts at item 0.
  const std::size_t after_head = lines.end(0);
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
namespace {

std::shared_ptr<const FlexBandSlots> slots_of(std::vector<Pt> main_sizes) {
  auto slots = std::make_shared<FlexBandSlots>();
  slots->before.reserve(main_sizes.size() + 1);
  Pt sum;
  slots->before.push_back(sum);
  for (const Pt m : main_sizes) {
    sum = sum.add(m);
    slots->before.push_back(sum);
  }
  slots->main_sizes = std::move(main_sizes);
  return slots;
}

// An item of a line being cut, as its parts hold it: its width stays the
// slot's, whatever flex-grow, flex-shrink or track it had.
FlexItem fixed_item(FlexItem item) {
  item.flex_grow = 0.0f;
  item.flex_shrink = 0.0f;
  item.grid_track = false;
  return item;
}

void add_live(FlexBand& band, FlexItem item, std::size_t slot) {
  band.live.push_back(std::move(item));
  band.live_slots.push_back(slot);
}

}  // namespace

std::optional<SplitParts> FlexFlowable::split_row(const LayoutContext& ctx, Pt avail_width, Pt avail_height,
                                                  std::size_t line_items, std::size_t line_start) const {
  const std::size_t all = items.size();
  if (line_start >= all) return std::nullopt;
  const std::size_t n = line_items == 0 ? all - line_start : std::min(line_items, all - line_start);
  // The widths of the whole row hold in both parts, so the columns of the
  // row stay where they were. A line of a wrapping row is sized as the
  // whole row's layout sizes it.
  std::vector<Pt> main_sizes;
  std::vector<Size> item_sizes;
  if (flex_wrap == style::FlexWrap::Wrap) {
    std::vector<std::size_t> positions(n);
    for (std::size_t k = 0; k < n; ++k) positions[k] = line_start + k;
    FlexLine placed = place_line(ctx, positions, avail_width, kUnboundedHeight);
    main_sizes = std::move(placed.main_sizes);
    item_sizes = std::move(placed.item_sizes);
  } else {
    if (line_start != 0) return std::nullopt;
    const std::shared_ptr<const FlexLayout> whole = layout(ctx, avail_width, kUnboundedHeight);
    main_sizes = whole->main_sizes;
    item_sizes = whole->item_sizes;
  }
  if (main_sizes.size() != n || item_sizes.size() != n) return std::nullopt;
  LineCut line;
  line.slots = slots_of(std::move(main_sizes));
  line.sizes = std::move(item_sizes);
  line.live.reserve(n);
  line.live_slots.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    line.live.push_back(fixed_item(items[line_start + k]));
    line.live_slots.push_back(k);
  }
  std::vector<FlexItem> before;
  before.reserve(line_start);
  for (std::size_t i = 0; i < line_start; ++i) before.push_back(items[i]);
  return cut_line(ctx, avail_width, avail_height, std::move(line), std::move(before), items.sub(line_start + n, all));
}

std::optional<SplitParts> FlexFlowable::cut_line(const LayoutContext& ctx, Pt avail_width, Pt avail_height,
                                                 LineCut line, std::vector<FlexItem> before,
                                                 SharedRun<FlexItem> after) const {
  Pt row_height;
  for (const Size& s : line.sizes) row_height = std::max(row_height, s.height);
  // A row no taller than a page moves on whole, as a line of text does.
  if (ctx.page_area && row_height <= ctx.page_area->height) return std::nullopt;
  const FlexBandSlots& slots = *line.slots;
  auto head = std::make_shared<FlexBand>();
  auto rest = std::make_shared<FlexBand>();
  head->slots = rest->slots = line.slots;
  // The first part holds content of some item (an empty slot: its item was
  // placed above already), and the second part does.
  bool gave = line.live.size() < slots.main_sizes.size();
  bool kept = false;
  for (std::size_t j = 0; j < line.live.size(); ++j) {
    const std::size_t k = line.live_slots[j];
    const Pt main = slots.main_sizes[k];
    FlexItem& item = line.live[j];
    const Flowable& child = *item.child;
    if (detail::PassItem(child)->wrap(ctx, main, avail_height).height <= avail_height) {
      add_live(*head, std::move(item), k);
      gave = true;
    } else if (auto parts = split_child(ctx, child, main, avail_height);
               parts && parts->first->wrap(ctx, main, avail_height).height <= avail_height) {
      add_live(*head, with_child(item, std::move(parts->first)), k);
      add_live(*rest, with_child(item, std::move(parts->rest)), k);
      gave = kept = true;
    } else {
      // Neither fits nor splits here: all of it goes on in the second part.
      add_live(*rest, std::move(item), k);
      kept = true;
    }
  }
  // Without progress the row would be cut the same way on every page.
  if (!gave || !kept) return std::nullopt;
  std::unique_ptr<FlexFlowable> first = half(SharedRun<FlexItem>(), false, head);
  if (!before.empty()) {
    // Lines above the cut one: the first part lists its items plainly.
    for (FlexItem& item : first->listed_items(avail_width)) before.push_back(std::move(item));
    first = half(SharedRun<FlexItem>(std::move(before)), false);
  }
  return SplitParts{std::move(first), half(std::move(after), true, rest)};
}

std::optional<SplitParts> FlexFlowable::split_banded(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  const FlexBand& b = *band;
  const std::size_t slot_count = b.slots->main_sizes.size();
  const std::size_t n = items.size();
  // The band's line as it is measured for deciding, unbounded.
  LineCut line{b.slots, b.live, b.live_slots, {}};
  line.sizes.reserve(b.live.size());
  Pt band_cross;
  for (std::size_t j = 0; j < b.live.size(); ++j) {
    line.sizes.push_back(
        detail::PassItem(*b.live[j].child)->wrap(ctx, b.slots->main_sizes[b.live_slots[j]], kUnboundedHeight));
    band_cross = std::max(band_cross, line.sizes.back().height);
  }
  // A band of one slot is its one item, cut at the row's width.
  const auto cut_single = [&]() -> std::optional<SplitParts> {
    if (b.live.size() != 1) return std::nullopt;
    auto parts = split_child(ctx, *b.live[0].child, avail_width, avail_height);
    if (!parts) return std::nullopt;
    auto head = std::make_shared<FlexBand>();
    auto rest = std::make_shared<FlexBand>();
    head->slots = rest->slots = b.slots;
    add_live(*head, with_child(b.live[0], std::move(parts->first)), b.live_slots[0]);
    add_live(*rest, with_child(b.live[0], std::move(parts->rest)), b.live_slots[0]);
    return SplitParts{half(SharedRun<FlexItem>(), false, head), half(items, true, rest)};
  };
  if (flex_wrap != style::FlexWrap::Wrap) {
    if (slot_count == 1) return cut_single();
    return cut_line(ctx, avail_width, avail_height, std::move(line), {}, items);
  }
  // A wrapping row whose first line is the band.
  if (band_cross > avail_height) {
    if (slot_count == 1) {
      if (auto parts = cut_single()) return parts;
    } else if (auto parts = cut_line(ctx, avail_width, avail_height, std::move(line), {}, items)) {
      return parts;
    }
    // A band that neither fits nor splits: the cut after it, when lines
    // follow.
    if (n == 0) return std::nullopt;
    return SplitParts{half(SharedRun<FlexItem>(), false, band), half(items.sub(0, n), true)};
  }
  if (n == 0) return std::nullopt;
  const Pt g = resolved_gap(avail_width);
  const RowLines lines(*this, ctx, avail_width, items.list_begin(), shared_lines(ctx, avail_width, kUnboundedHeight));
  Pt room = flex_max0(avail_height.sub(band_cross));
  if (lines.count() > 0) room = flex_max0(room.sub(g));
  const RowLines::Fit fit = lines.fit(room, g);
  const Pt remaining = fit.remaining;
  const std::size_t split_point = fit.end.value_or(0);
  const std::size_t fitting = fit.lines;
  if (split_point >= n) return std::nullopt;
  // A later line taller than a page is cut across below the band and the
  // lines that fit, as in a whole row.
  if (ctx.page_area && remaining > Pt()) {
    const std::size_t count = lines.end(fitting) - split_point;
    std::vector<std::size_t> positions(count);
    for (std::size_t k = 0; k < count; ++k) positions[k] = split_point + k;
    FlexLine placed = place_line(ctx, positions, avail_width, kUnboundedHeight);
    if (placed.main_sizes.size() == count && placed.item_sizes.size() == count) {
      LineCut cut;
      cut.slots = slots_of(std::move(placed.main_sizes));
      cut.sizes = std::move(placed.item_sizes);
      for (std::size_t k = 0; k < count; ++k) {
        cut.live.push_back(fixed_item(items[split_point + k]));
        cut.live_slots.push_back(k);
      }
      // The first part lists the band's slots and the lines below it.
      std::vector<FlexItem> before = half(SharedRun<FlexItem>(), false, band)->listed_items(avail_width);
      for (std::size_t i = 0; i < split_point; ++i) before.push_back(items[i]);
      if (auto parts = cut_line(ctx, avail_width, remaining, std::move(cut), std::move(before),
                                items.sub(split_point + count, n))) {
        return parts;
      }
    }
  }
  return SplitParts{half(items.sub(0, split_point), false, band), half(items.sub(split_point, n), true)};
}

}  // namespace qv::layout
