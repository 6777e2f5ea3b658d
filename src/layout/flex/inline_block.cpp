// The inline-block row: packing, drawing and splitting between rows.

#include "layout/flex/inline_block.h"

#include <algorithm>
#include <utility>

#include "layout/flex/detail/flex_math.h"

namespace qv::layout {
namespace {

using detail::flex_max0;

Pt row_start_height(const std::optional<Pt>& min_row_height) { return min_row_height.value_or(Pt()); }

}  // namespace

InlineItemAlign inline_item_align(style::VerticalAlign v) {
  using style::VerticalAlign;
  switch (v) {
    case VerticalAlign::Middle:
      return InlineItemAlign::Middle;
    case VerticalAlign::Bottom:
    case VerticalAlign::TextBottom:
    case VerticalAlign::Sub:
      return InlineItemAlign::Bottom;
    default:
      return InlineItemAlign::Top;
  }
}

InlineBlockItem InlineBlockItem::clone() const {
  return InlineBlockItem{flowable ? flowable->clone_box() : nullptr, align};
}

InlineBlockLayoutFlowable::InlineBlockLayoutFlowable(std::vector<InlineBlockItem> items_in,
                                                     std::optional<Pt> min_row_height_in)
    : min_row_height(min_row_height_in),
      items(std::move(items_in)),
      cache(std::make_shared<InlineBlockLayoutCache>()) {
  // An item without a box has nothing to lay out or draw.
  std::erase_if(items, [](const InlineBlockItem& item) { return item.flowable == nullptr; });
}

InlineBlockLayout InlineBlockLayoutFlowable::layout_lines(Pt avail_width) const {
  const std::int64_t key = avail_width.to_milli();
  if (cache) {
    auto hit = cache->with([&](std::optional<InlineBlockLayout>& slot) -> std::optional<InlineBlockLayout> {
      if (slot && slot->width_key == key) return *slot;
      return std::nullopt;
    });
    if (hit && *hit) return std::move(**hit);
  }

  InlineBlockLayout out;
  out.width_key = key;
  InlineBlockRow row;
  row.height = row_start_height(min_row_height);
  Pt cursor;
  const auto close_row = [&] {
    out.height = out.height.add(row.height);
    out.width = std::max(out.width, cursor);
    out.rows.push_back(std::move(row));
    row = InlineBlockRow{};
    row.height = row_start_height(min_row_height);
    cursor = Pt();
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Size s = items[i].flowable->wrap(avail_width, kUnboundedHeight);
    Pt at;
    if (!row.placements.empty()) {
      at = cursor.add(gap);
      if (avail_width < at.add(s.width)) {
        close_row();
        at = Pt();
      }
    }
    row.placements.push_back(InlineBlockPlacement{i, at, s.width, s.height, items[i].align});
    cursor = at.add(s.width);
    row.height = std::max(row.height, s.height);
  }
  if (!row.placements.empty()) close_row();

  if (cache) cache->with([&](std::optional<InlineBlockLayout>& slot) { slot = out; });
  return out;
}

Size InlineBlockLayoutFlowable::wrap(Pt avail_width, Pt) const {
  const LayoutSpan span;
  const InlineBlockLayout l = layout_lines(avail_width);
  detail::write_layout_counts("layout.inline.counts", {diag::PerfCount{"items", items.size()}});
  span.finish("layout.inline.wrap");
  return Size{std::min(l.width, avail_width), l.height};
}

void InlineBlockLayoutFlowable::draw(canvas::Canvas& canvas, Pt x, Pt y, Pt width, Pt height) const {
  const LayoutSpan span;
  const InlineBlockLayout l = layout_lines(width);
  Pt row_y = y;
  for (const InlineBlockRow& row : l.rows) {
    for (const InlineBlockPlacement& p : row.placements) {
      if (p.item_index >= items.size()) continue;
      Pt off;
      if (p.align == InlineItemAlign::Middle) {
        off = row.height.sub(p.height).div_int(2);
      } else if (p.align != InlineItemAlign::Top) {
        off = row.height.sub(p.height);
      }
      items[p.item_index].flowable->draw(canvas, x.add(p.x), row_y.add(off), std::min(p.width, width),
                                         std::min(p.height, height));
    }
    row_y = row_y.add(row.height);
  }
  span.finish("layout.inline.draw");
}

std::optional<Pt> InlineBlockLayoutFlowable::preferred_width() const {
  Pt sum;
  bool any = false;
  for (const InlineBlockItem& item : items) {
    if (item.flowable->is_absolute()) continue;
    const std::optional<Pt> w = item.flowable->preferred_width();
    if (!w) return std::nullopt;
    if (any) sum = sum.add(flex_max0(gap));
    sum = sum.add(flex_max0(*w));
    any = true;
  }
  return sum;
}

FlowablePtr InlineBlockLayoutFlowable::clone_box() const {
  auto copy = std::make_unique<InlineBlockLayoutFlowable>(std::vector<InlineBlockItem>{}, min_row_height);
  copy->items.reserve(items.size());
  for (const InlineBlockItem& item : items) copy->items.push_back(item.clone());
  copy->break_props = break_props;
  copy->cache = cache;
  copy->gap = gap;
  return copy;
}

std::unique_ptr<InlineBlockLayoutFlowable> InlineBlockLayoutFlowable::part(
    std::vector<InlineBlockItem> part_items) const {
  auto out = std::make_unique<InlineBlockLayoutFlowable>(std::move(part_items), min_row_height);
  out->break_props = break_props;
  out->gap = gap;
  return out;
}

// Between rows: the first part takes the items of the rows that fit, the
// rest the later items. When not even the first row fits, a row of one item
// is cut through that item; otherwise the cut after the first row is
// offered when more rows follow, so that they are not forced along with an
// oversized first row.
std::optional<SplitParts> InlineBlockLayoutFlowable::split(Pt avail_width, Pt avail_height) const {
  if (avail_height <= Pt() || items.empty()) return std::nullopt;
  const InlineBlockLayout l = layout_lines(avail_width);
  std::size_t fitting = 0;
  Pt used;
  for (const InlineBlockRow& row : l.rows) {
    if (used.add(row.height) > avail_height) break;
    used = used.add(row.height);
    ++fitting;
  }
  if (fitting >= l.rows.size()) return std::nullopt;

  std::vector<InlineBlockItem> first, rest;
  const auto parts = [&]() -> std::optional<SplitParts> {
    auto head = part(std::move(first));
    auto tail = part(std::move(rest));
    head->break_props.break_before = style::BreakValue::Auto;
    head->break_props.break_after = style::BreakValue::Auto;
    tail->break_props.break_before = style::BreakValue::Auto;
    return SplitParts{std::move(head), std::move(tail)};
  };
  const auto cut_before = [&](std::size_t index) {
    for (std::size_t k = 0; k < items.size(); ++k) (k < index ? first : rest).push_back(items[k].clone());
    return parts();
  };
  if (fitting > 0) return cut_before(l.rows[fitting].placements.front().item_index);

  const InlineBlockRow& head_row = l.rows.front();
  if (head_row.placements.size() == 1) {
    const std::size_t index = head_row.placements.front().item_index;
    auto pieces = items[index].flowable->split(avail_width, avail_height);
    if (pieces && pieces->first && pieces->rest) {
      first.push_back(InlineBlockItem{std::move(pieces->first), items[index].align});
      rest.push_back(InlineBlockItem{std::move(pieces->rest), items[index].align});
      for (std::size_t k = index + 1; k < items.size(); ++k) rest.push_back(items[k].clone());
      return parts();
    }
  }
  if (l.rows.size() < 2) return std::nullopt;
  return cut_before(l.rows[1].placements.front().item_index);
}

}  // namespace qv::layout
