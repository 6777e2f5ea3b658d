// The flex container record, its layout cache and the sizing of its three
// layout kinds (column, single-line row, wrapping row).

#include "layout/flex/flex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "layout/container/container.h"
#include "layout/flex/detail/flex_math.h"
#include "layout/flex/detail/item_pass.h"
#include "layout/spacer.h"

namespace qv::layout {
namespace {

using detail::flex_max0;
using detail::gaps_total;
using style::Length;

float non_negative(float v) { return std::isnan(v) || v < 0.0f ? 0.0f : v; }

bool is_bounded(Pt avail_height) { return Pt() < avail_height && avail_height < kUnboundedHeight; }

// The height a layout reports. A bounded height is reported as it is when
// the content fits in it; taller content reports its own extent, so that
// holders see it does not fit and split it instead of cutting it off.
Pt reported_height(Pt avail_height, Pt content) {
  if (!is_bounded(avail_height)) return content;
  return std::max(avail_height, content);
}

// share × free in single precision, to whole thousandths of a point.
Pt grow_amount(float grow, float sum_grow, float free_points) {
  const float share = grow / sum_grow;
  const float x = share * free_points;
  if (!std::isfinite(share) || !std::isfinite(x)) return Pt();
  const double milli = std::round(static_cast<double>(x) * 1000.0);
  constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t m = milli <= lo ? std::numeric_limits<std::int64_t>::min()
                         : milli >= hi ? std::numeric_limits<std::int64_t>::max()
                                       : static_cast<std::int64_t>(milli);
  return flex_max0(Pt::from_milli(m));
}

// A row item's definite basis wins over its box's own width: the box is
// sized by the slot the basis gives it, and a percentage width is not taken
// a second time against that slot. Other kinds of items are kept.
std::shared_ptr<const Flowable> basis_sized(std::shared_ptr<const Flowable> child) {
  const auto* box = dynamic_cast<const ContainerFlowable*>(child.get());
  if (box == nullptr || box->box().width.kind == Length::Kind::Auto) return child;
  auto copy = std::make_shared<ContainerFlowable>(box->clone_with_own_cache());
  copy->edit_box().width = Length::auto_();
  return copy;
}

bool holds_percent(const Length& l) {
  return l.kind == Length::Kind::Percent || (l.kind == Length::Kind::Calc && l.mix.percent != 0.0f);
}

// Takes a row item's percentage width limits over from its box (see
// FlexItem::own).
void take_percent_widths(FlexItem& item) {
  const auto* box = dynamic_cast<const ContainerFlowable*>(item.child.get());
  if (box == nullptr) return;
  const ContainerBox& b = box->box();
  if (!holds_percent(b.width) && !holds_percent(b.min_width) && !holds_percent(b.max_width)) return;
  item.own = std::make_shared<const FlexOwnWidths>(
      FlexOwnWidths{b.width, b.min_width, b.max_width, box->font_size, box->root_font_size});
  auto copy = std::make_shared<ContainerFlowable>(box->clone_with_own_cache());
  copy->edit_box().width = Length::auto_();
  copy->edit_box().min_width = Length::auto_();
  copy->edit_box().max_width = Length::auto_();
  item.child = std::move(copy);
}

bool is_limit(const Length& l) {
  using K = Length::Kind;
  return l.kind != K::Auto && l.kind != K::Inherit && l.kind != K::Initial && l.kind != K::NotSet;
}

// The width an item's box gives itself, as an outer size (edges added), or
// nothing when its width is automatic or left to its box.
std::optional<Pt> own_outer(const FlexItem& item, Length FlexOwnWidths::*field, Pt avail_width, Pt edges) {
  if (!item.own) return std::nullopt;
  const FlexOwnWidths& own = *item.own;
  const Length& l = own.*field;
  if (!is_limit(l)) return std::nullopt;
  return flex_max0(l.resolve(avail_width, own.font_size, own.root_font_size)).add(edges);
}

// An outer main size held within the item's own limits.
Pt clamp_own(const FlexItem& item, Pt size, Pt avail_width, Pt edges) {
  if (const auto hi = own_outer(item, &FlexOwnWidths::max_width, avail_width, edges)) size = std::min(size, *hi);
  if (const auto lo = own_outer(item, &FlexOwnWidths::min_width, avail_width, edges)) size = std::max(size, *lo);
  return size;
}

// The outer size below which an item does not shrink: its min-width where
// one is given, else its min-content width.
Pt shrink_floor(const FlexItem& item, Pt avail_width, Pt edges) {
  if (const auto lo = own_outer(item, &FlexOwnWidths::min_width, avail_width, edges)) return *lo;
  if (const auto* box = dynamic_cast<const ContainerFlowable*>(item.child.get())) {
    const Length& min = box->box().min_width;
    if (is_limit(min) && !holds_percent(min)) {
      Pt outer = flex_max0(min.resolve(avail_width, box->font_size, box->root_font_size));
      // main_axis_edges counts borders and paddings only for content-box
      // sizing, as the minimum measures.
      return outer.add(flex_max0(box->main_axis_edges(avail_width)));
    }
  }
  return flex_max0(item.child->min_content_width().value_or(Pt()));
}

// What an item's box adds beside its basis on the main axis.
Pt main_edges(const Flowable& child, Pt avail_width) {
  const auto* box = dynamic_cast<const ContainerFlowable*>(&child);
  return box == nullptr ? Pt() : flex_max0(box->main_axis_edges(avail_width));
}

}  // namespace

std::uint8_t item_alignment(style::AlignItems align_items, const FlexItem& item) {
  return item.align_self == kAlignSelfAuto ? static_cast<std::uint8_t>(align_items) : item.align_self;
}

std::shared_ptr<const Flowable> with_outer_height(const std::shared_ptr<const Flowable>& child, Pt width,
                                                  Pt outer_height, bool replace_given) {
  const auto* box = dynamic_cast<const ContainerFlowable*>(child.get());
  if (box == nullptr || (!replace_given && detail::has_own_height(box->box().height))) return child;
  const auto& margin = box->box().margin;
  if (margin[0].kind == Length::Kind::Auto || margin[2].kind == Length::Kind::Auto) return child;
  const BoxMetrics m = box->resolve_box_metrics(width);
  Pt h = outer_height.sub(m.margin_top).sub(m.margin_bottom);
  if (box->box().box_sizing != style::BoxSizing::BorderBox) {
    h = h.sub(m.border_top).sub(m.border_bottom).sub(m.padding_top).sub(m.padding_bottom);
  }
  auto copy = std::make_shared<ContainerFlowable>(box->clone_with_own_cache());
  copy->edit_box().height = Length::points(flex_max0(h));
  if (replace_given) copy->edit_box().min_height = Length::auto_();
  return copy;
}

int auto_main_margins(const Flowable& child) {
  const auto* box = dynamic_cast<const ContainerFlowable*>(&child);
  if (box == nullptr) return 0;
  const auto& margin = box->box().margin;
  return int{margin[1].kind == Length::Kind::Auto} + int{margin[3].kind == Length::Kind::Auto};
}

bool FlexItem::has_definite_basis() const {
  if (!flex_basis) return false;
  switch (flex_basis->kind) {
    case Length::Kind::Auto:
    case Length::Kind::Inherit:
    case Length::Kind::Initial:
    case Length::Kind::NotSet:
      return false;
    default:
      return true;
  }
}

FlexFlowable::FlexFlowable(std::vector<FlexItem> items_in, style::FlexDirection direction,
                           style::JustifyContent justify, style::AlignItems align, style::JustifyContent content,
                           style::Length gap_in, style::FlexWrap wrap_mode, Pt font_size_in, Pt root_font_size_in)
    : gap(gap_in),
      layout_cache(std::make_shared<FlexLayoutCache>()),
      column_heights(std::make_shared<FlexColumnHeightsCache>()),
      line_tables(std::make_shared<FlexLineTableCache>()),
      font_size(font_size_in),
      root_font_size(root_font_size_in),
      flex_direction(direction),
      flex_wrap(wrap_mode),
      justify_content(justify),
      align_items(align),
      align_content(content) {
  // An item without a box has nothing to lay out or draw.
  std::erase_if(items_in, [](const FlexItem& item) { return item.child == nullptr; });
  for (FlexItem& item : items_in) {
    item.flex_grow = non_negative(item.flex_grow);
    item.flex_shrink = non_negative(item.flex_shrink);
    if (direction == style::FlexDirection::Row) {
      if (item.has_definite_basis()) item.child = basis_sized(item.child);
      if (!item.grid_track) take_percent_widths(item);
    }
  }
  // The list becomes the shared block as it is, without a second copy of
  // the items while the container is made.
  if (items_in.empty()) return;
  auto held = std::make_shared<std::vector<FlexItem>>(std::move(items_in));
  const std::size_t count = held->size();
  std::shared_ptr<const FlexItem[]> block(held, held->data());
  items = SharedRun<FlexItem>(std::move(block), count, 0, count);
}

Pt FlexFlowable::resolved_gap(Pt available_width) const {
  return flex_max0(gap.resolve(available_width, font_size, root_font_size));
}

Pt FlexFlowable::grid_track_width(std::size_t column, Pt available_width) const {
  const std::uint64_t n = std::max<std::uint64_t>(grid_columns, 1);
  const std::int64_t room =
      flex_max0(available_width.sub(gaps_total(resolved_gap(available_width), static_cast<std::size_t>(n))))
          .to_milli();
  const auto count = static_cast<std::int64_t>(n);
  const auto k = static_cast<std::int64_t>(column % n);
  return Pt::from_milli(room / count + (k < room % count ? 1 : 0));
}

namespace {

// The sizing shared by a single-line row and one line of a wrapping row.
// In a single-line row a flexible item's definite basis is not used: its
// main size is its share of the free space alone.
struct SizedLine {
  std::vector<Pt> main_sizes;
  std::vector<Size> item_sizes;
  Pt cross_size;
};

// Items whose sizes overflow the room shrink in proportion to flex-shrink ×
// their inner base size, never below their floor (min-content width); an
// item that reaches its floor is frozen there and the rest shrinks on.
// Sizes are outer (margin-box) widths; inner = outer − edges.
void shrink_line(std::vector<Pt>& main, const std::vector<Pt>& inner, const std::vector<float>& factor,
                 const std::vector<Pt>& floor, Pt room) {
  const std::size_t n = main.size();
  const std::vector<Pt> base = main;
  std::vector<bool> frozen(n);
  for (std::size_t j = 0; j < n; ++j) frozen[j] = !(factor[j] > 0.0f) || inner[j] <= Pt() || floor[j] >= base[j];
  for (std::size_t round = 0; round <= n; ++round) {
    __int128 sum = 0;
    double scaled_sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      sum += (frozen[j] ? main[j] : base[j]).to_milli();
      if (!frozen[j]) scaled_sum += static_cast<double>(factor[j]) * static_cast<double>(inner[j].to_milli());
    }
    const __int128 overflow = sum - room.to_milli();
    if (overflow <= 0 || !(scaled_sum > 0.0) || !std::isfinite(scaled_sum)) return;
    bool violated = false;
    std::vector<Pt> target(n);
    for (std::size_t j = 0; j < n; ++j) {
      if (frozen[j]) continue;
      const double share = static_cast<double>(factor[j]) * static_cast<double>(inner[j].to_milli()) / scaled_sum;
      const double cut = std::round(static_cast<double>(overflow) * share);
      target[j] = Pt::from_milli(base[j].to_milli() - static_cast<std::int64_t>(std::min(cut, 9.0e18)));
      if (target[j] < floor[j]) violated = true;
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (frozen[j]) continue;
      if (!violated) {
        main[j] = target[j];
      } else if (target[j] < floor[j]) {
        main[j] = floor[j];
        frozen[j] = true;
      }
    }
    if (!violated) return;
  }
}

SizedLine size_line(const LayoutContext& ctx, const FlexFlowable& f, const std::vector<std::size_t>& positions, Pt avail_width,
                    Pt avail_height, bool flexible_keeps_basis) {
  const std::size_t n = positions.size();
  SizedLine out;
  out.main_sizes.assign(n, Pt());
  out.item_sizes.assign(n, Size{});
  std::vector<Pt> inner(n);
  std::vector<float> factor(n, 0.0f);
  const Pt room = flex_max0(avail_width.sub(gaps_total(f.resolved_gap(avail_width), n)));
  Pt used;
  std::vector<std::size_t> flexible;
  float sum_grow = 0.0f;
  for (std::size_t j = 0; j < n; ++j) {
    const FlexItem& item = f.items[positions[j]];
    const Flowable& child = *item.child;
    const bool track = item.grid_track && f.grid_columns > 0;
    const bool definite = track || item.has_definite_basis();
    // A grid track is the whole slot; other items add their margins (and
    // their borders and paddings) beside the basis.
    const Pt edges = track ? Pt() : main_edges(child, avail_width);
    const Pt basis = track      ? f.grid_track_width(j, avail_width)
                     : definite ? flex_max0(item.flex_basis->resolve(avail_width, f.font_size, f.root_font_size))
                                : Pt();
    if (!track) factor[j] = item.flex_shrink;
    if (item.flex_grow > 0.0f) {
      flexible.push_back(j);
      sum_grow += item.flex_grow;
      Pt start = edges;
      if (flexible_keeps_basis && definite) start = track ? basis : basis.add(edges);
      out.main_sizes[j] = start;
      inner[j] = flex_max0(start.sub(edges));
      used = used.add(start);
      continue;
    }
    Pt base = track ? basis : basis.add(edges);
    if (!definite) {
      if (const auto own = own_outer(item, &FlexOwnWidths::width, avail_width, edges)) {
        base = *own;
      } else {
        const std::optional<Pt> preferred = child.preferred_width();
        const Pt wanted = preferred ? *preferred : detail::PassItem(child)->wrap(ctx, avail_width, avail_height).width;
        // An item starts from its whole width; one that may not shrink
        // keeps it and overflows the line.
        base = flex_max0(wanted);
      }
    }
    if (!track) base = clamp_own(item, base, avail_width, edges);
    out.main_sizes[j] = base;
    inner[j] = flex_max0(base.sub(edges));
    used = used.add(base);
  }
  if (used <= room) {
    if (!flexible.empty()) {
      const float free_points = flex_max0(room.sub(used)).to_f32();
      for (const std::size_t j : flexible) {
        const FlexItem& item = f.items[positions[j]];
        const Pt amount = grow_amount(item.flex_grow, sum_grow, free_points);
        out.main_sizes[j] = out.main_sizes[j].add(amount);
        if (!item.grid_track) {
          out.main_sizes[j] = clamp_own(item, out.main_sizes[j], avail_width, main_edges(*item.child, avail_width));
        }
      }
    }
  } else {
    std::vector<Pt> floor(n);
    for (std::size_t j = 0; j < n; ++j) {
      if (!(factor[j] > 0.0f) || inner[j] <= Pt()) continue;
      const FlexItem& item = f.items[positions[j]];
      floor[j] = std::min(out.main_sizes[j], shrink_floor(item, avail_width, main_edges(*item.child, avail_width)));
    }
    shrink_line(out.main_sizes, inner, factor, floor, room);
  }
  for (std::size_t j = 0; j < n; ++j) {
    out.item_sizes[j] = detail::PassItem(*f.items[positions[j]].child)->wrap(ctx, out.main_sizes[j], avail_height);
    out.cross_size = std::max(out.cross_size, out.item_sizes[j].height);
  }
  return out;
}

// A column whose height is bounded and whose items overflow it shrinks
// them by flex-shrink, never below the height their content needs.
// Only a given height counts: a bounded height that is the room left on a
// page is no reason to shrink.
void shrink_column(const LayoutContext& ctx, const FlexFlowable& f, std::vector<Size>& sizes, Pt avail_height, Pt gaps) {
  if (!is_bounded(avail_height) || !ctx.percent_heights_definite) return;
  const Pt room = flex_max0(avail_height.sub(gaps));
  Pt used;
  for (const Size& s : sizes) used = used.add(s.height);
  if (used <= room) return;
  const std::size_t n = sizes.size();
  std::vector<Pt> main(n), inner(n), floor(n);
  std::vector<float> factor(n, 0.0f);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    main[i] = sizes[i].height;
    const auto* box = dynamic_cast<const ContainerFlowable*>(f.items[i].child.get());
    // Only a box with a height of its own is taller than its content.
    if (box == nullptr || !detail::has_own_height(box->box().height) || !(f.items[i].flex_shrink > 0.0f)) {
      floor[i] = main[i];
      continue;
    }
    ContainerFlowable natural = box->clone_with_own_cache();
    natural.edit_box().height = Length::auto_();
    floor[i] = std::min(main[i], natural.wrap(ctx, sizes[i].width, kUnboundedHeight).height);
    factor[i] = f.items[i].flex_shrink;
    inner[i] = main[i];
    any = any || floor[i] < main[i];
  }
  if (!any) return;
  shrink_line(main, inner, factor, floor, room);
  for (std::size_t i = 0; i < n; ++i) sizes[i].height = main[i];
}

std::vector<std::size_t> all_positions(std::size_t n) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

}  // namespace

std::vector<std::vector<std::size_t>> FlexFlowable::build_lines(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  std::vector<std::vector<std::size_t>> lines;
  if (items.empty()) return lines;
  const Pt g = resolved_gap(avail_width);
  std::vector<std::size_t> current;
  Pt running;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FlexItem& item = items[i];
    Pt s;
    if (item.grid_track && grid_columns > 0) {
      s = grid_track_width(current.size(), avail_width);
    } else if (item.has_definite_basis()) {
      s = flex_max0(item.flex_basis->resolve(avail_width, font_size, root_font_size))
              .add(main_edges(*item.child, avail_width));
    } else if (const auto own = own_outer(item, &FlexOwnWidths::width, avail_width, main_edges(*item.child, avail_width))) {
      s = std::min(*own, avail_width);
    } else if (item.flex_grow <= 0.0f) {
      const std::optional<Pt> preferred = item.child->preferred_width();
      const Pt wanted =
          preferred ? *preferred : detail::PassItem(*item.child)->wrap(ctx, avail_width, avail_height).width;
      s = flex_max0(std::min(wanted, avail_width));
    } else {
      s = main_edges(*item.child, avail_width);
    }
    if (!(item.grid_track && grid_columns > 0)) s = clamp_own(item, s, avail_width, main_edges(*item.child, avail_width));
    if (!current.empty()) {
      running = running.add(g);
      if (running.add(s) > avail_width) {
        lines.push_back(std::move(current));
        current.clear();
        running = Pt();
      }
    }
    current.push_back(i);
    running = running.add(s);
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

FlexLine FlexFlowable::band_line(const LayoutContext& ctx, Pt avail_height) const {
  FlexLine line;
  if (!band) return line;
  const FlexBand& b = *band;
  line.main_sizes.reserve(b.live.size());
  line.item_sizes.reserve(b.live.size());
  for (std::size_t j = 0; j < b.live.size(); ++j) {
    const Pt main = b.slots->main_sizes[b.live_slots[j]];
    const Size s = detail::PassItem(*b.live[j].child)->wrap(ctx, main, avail_height);
    line.main_sizes.push_back(main);
    line.item_sizes.push_back(s);
    line.cross_size = std::max(line.cross_size, s.height);
  }
  return line;
}

std::size_t FlexFlowable::item_count() const {
  return (band ? band->slots->main_sizes.size() : 0) + items.size();
}

std::vector<FlexItem> FlexFlowable::listed_items(Pt avail_width) const {
  std::vector<FlexItem> out;
  out.reserve(item_count());
  if (band) {
    const FlexBand& b = *band;
    std::size_t j = 0;
    for (std::size_t k = 0; k < b.slots->main_sizes.size(); ++k) {
      const Pt main = b.slots->main_sizes[k];
      FlexItem slot;
      if (j < b.live.size() && b.live_slots[j] == k) {
        slot = b.live[j++];
      } else {
        slot.child = std::make_shared<Spacer>(Pt());
        slot.flex_shrink = 0.0f;
      }
      // A basis is the width less what the row adds beside it.
      slot.flex_basis = style::Length::points(flex_max0(main.sub(main_edges(*slot.child, avail_width))));
      out.push_back(std::move(slot));
    }
  }
  for (const FlexItem& item : items) out.push_back(item);
  return out;
}

FlexLine FlexFlowable::place_line(const LayoutContext& ctx, const std::vector<std::size_t>& positions, Pt avail_width,
                                  Pt avail_height) const {
  SizedLine sized = size_line(ctx, *this, positions, avail_width, avail_height, true);
  FlexLine line;
  line.item_indices = positions;
  line.main_sizes = std::move(sized.main_sizes);
  line.item_sizes = std::move(sized.item_sizes);
  line.cross_size = sized.cross_size;
  return line;
}

std::shared_ptr<const FlexLayout> FlexFlowable::layout(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  const LayoutKey key = LayoutKey::of(ctx, avail_width, avail_height);
  if (layout_cache) {
    auto hit = layout_cache->with([&](std::shared_ptr<const FlexLayout>& slot) {
      return slot && slot->key == key ? slot : nullptr;
    });
    if (hit && *hit) return std::move(*hit);
  }

  auto made = std::make_shared<FlexLayout>();
  FlexLayout& out = *made;
  out.key = key;
  const Pt g = resolved_gap(avail_width);
  if (flex_direction == style::FlexDirection::Column) {
    out.kind = FlexLayoutKind::Column;
    out.item_sizes.reserve(items.size());
    Pt total;
    for (const FlexItem& item : items) {
      // An item that is not stretched across the column is as wide as its
      // content, up to the column's width.
      Size s;
      const detail::PassItem child(*item.child);
      if (item_alignment(align_items, item) != static_cast<std::uint8_t>(style::AlignItems::Stretch)) {
        const std::optional<Pt> preferred = child->preferred_width();
        if (preferred && *preferred < avail_width) {
          const Pt width = flex_max0(*preferred);
          s = Size{width, child->wrap(ctx, width, avail_height).height};
        } else {
          s = child->wrap(ctx, avail_width, avail_height);
        }
      } else {
        s = child->wrap(ctx, avail_width, avail_height);
      }
      out.item_sizes.push_back(s);
      total = total.add(s.height);
    }
    shrink_column(ctx, *this, out.item_sizes, avail_height, gaps_total(g, items.size()));
    total = Pt();
    for (const Size& s : out.item_sizes) total = total.add(s.height);
    out.height = reported_height(avail_height, total.add(gaps_total(g, items.size())));
  } else if (flex_wrap == style::FlexWrap::Wrap) {
    out.kind = FlexLayoutKind::Lines;
    Pt total;
    // A band is a line of its own, ahead of the lines of the items.
    if (band) {
      out.lines.push_back(band_line(ctx, avail_height));
      total = out.lines.back().cross_size;
    }
    for (const auto& positions : build_lines(ctx, avail_width, avail_height)) {
      out.lines.push_back(place_line(ctx, positions, avail_width, avail_height));
      total = total.add(out.lines.back().cross_size);
    }
    out.line_count = out.lines.size();
    out.height = reported_height(avail_height, total);
  } else {
    out.kind = FlexLayoutKind::SingleLine;
    if (band) {
      FlexLine line = band_line(ctx, avail_height);
      out.main_sizes = std::move(line.main_sizes);
      out.item_sizes = std::move(line.item_sizes);
      out.height = reported_height(avail_height, line.cross_size);
    } else {
      SizedLine sized = size_line(ctx, *this, all_positions(items.size()), avail_width, avail_height, false);
      out.main_sizes = std::move(sized.main_sizes);
      out.item_sizes = std::move(sized.item_sizes);
      out.height = reported_height(avail_height, sized.cross_size);
    }
    out.line_count = 1;
  }

  std::shared_ptr<const FlexLayout> shared = std::move(made);
  if (layout_cache) layout_cache->with([&](std::shared_ptr<const FlexLayout>& slot) { slot = shared; });
  return shared;
}

namespace {

// Below this many items a column or wrapping row is measured as it is;
// above it the measure of its shared list is kept for the parts it is cut
// into.
constexpr std::size_t kSharedMeasuresFrom = 64;
constexpr std::size_t kKeptMeasures = 4;
// Running totals are kept only while no sum of heights can come near the
// saturation of Pt, so that they add up exactly as item by item would.
constexpr std::int64_t kMaxHeightsMagnitude = std::int64_t{1} << 60;

std::int64_t magnitude(std::int64_t v) {
  if (v == std::numeric_limits<std::int64_t>::min()) return kMaxHeightsMagnitude;
  return v < 0 ? -v : v;
}

}  // namespace

std::optional<Pt> FlexFlowable::column_content_height(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  // Only a whole list or a rest of one reads the shared measure: the part
  // placed on a page is measured as it is, so that it does not push out
  // what the rest still needs.
  if (!column_heights || items.list_end() != items.items_count() ||
      items.list_end() - items.list_begin() < kSharedMeasuresFrom) {
    return std::nullopt;
  }
  const LayoutKey key = LayoutKey::of(ctx, avail_width, avail_height);
  const auto matches = [&](const FlexColumnHeights& h) { return h.items == items.items() && h.key == key; };
  std::shared_ptr<const FlexColumnHeights> heights;
  column_heights->with([&](std::vector<std::shared_ptr<const FlexColumnHeights>>& kept) {
    for (const auto& h : kept) {
      if (matches(*h)) heights = h;
    }
  });
  if (!heights) {
    auto made = std::make_shared<FlexColumnHeights>();
    made->items = items.items();
    made->key = key;
    const std::size_t n = items.items_count();
    made->before.reserve(n + 1);
    made->before.push_back(0);
    std::int64_t sum = 0, mag = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t h =
          detail::PassItem(*made->items[i].child)->wrap(ctx, avail_width, avail_height).height.to_milli();
      mag += std::min(magnitude(h), kMaxHeightsMagnitude);
      if (mag >= kMaxHeightsMagnitude) return std::nullopt;
      sum += h;
      made->before.push_back(sum);
    }
    heights = made;
    column_heights->with([&](std::vector<std::shared_ptr<const FlexColumnHeights>>& kept) {
      if (kept.size() >= kKeptMeasures) kept.erase(kept.begin());
      kept.push_back(heights);
    });
  }
  const std::int64_t run = heights->before[items.list_end()] - heights->before[items.list_begin()];
  std::int64_t total = run;
  std::int64_t mag = magnitude(heights->before.back()) + magnitude(run);
  for (const std::optional<FlexItem>* own : {&items.lead(), &items.trail()}) {
    if (!*own) continue;
    const std::int64_t h = detail::PassItem(*(*own)->child)->wrap(ctx, avail_width, avail_height).height.to_milli();
    mag += std::min(magnitude(h), kMaxHeightsMagnitude);
    if (mag >= kMaxHeightsMagnitude) return std::nullopt;
    total += h;
  }
  return Pt::from_milli(total);
}

std::optional<std::pair<std::shared_ptr<const FlexLineTable>, std::size_t>> FlexFlowable::shared_lines(const LayoutContext& ctx,
    Pt avail_width, Pt avail_height) const {
  if (!line_tables || flex_direction == style::FlexDirection::Column || flex_wrap != style::FlexWrap::Wrap) {
    return std::nullopt;
  }
  // A whole list or a rest of one, as for columns.
  if (items.lead() || items.trail() || items.list_end() != items.items_count() ||
      items.size() < kSharedMeasuresFrom) {
    return std::nullopt;
  }
  const LayoutKey key = LayoutKey::of(ctx, avail_width, avail_height);
  const std::size_t begin = items.list_begin();
  const std::size_t end = items.list_end();
  const auto line_at = [&](const FlexLineTable& t) -> std::optional<std::size_t> {
    if (t.items != items.items() || t.key != key) return std::nullopt;
    if (t.starts.back() != end) return std::nullopt;
    const auto last = t.starts.end() - 1;
    const auto it = std::lower_bound(t.starts.begin(), last, begin);
    if (it == last || *it != begin) return std::nullopt;
    return static_cast<std::size_t>(it - t.starts.begin());
  };
  std::optional<std::pair<std::shared_ptr<const FlexLineTable>, std::size_t>> found;
  line_tables->with([&](std::vector<std::shared_ptr<const FlexLineTable>>& kept) {
    for (const auto& t : kept) {
      if (const auto at = line_at(*t)) found.emplace(t, *at);
    }
  });
  if (found) return found;
  auto made = std::make_shared<FlexLineTable>();
  made->items = items.items();
  made->key = key;
  made->before.push_back(0);
  std::int64_t sum = 0, mag = 0;
  for (const auto& positions : build_lines(ctx, avail_width, avail_height)) {
    const std::int64_t cross = place_line(ctx, positions, avail_width, avail_height).cross_size.to_milli();
    mag += std::min(magnitude(cross), kMaxHeightsMagnitude);
    if (mag >= kMaxHeightsMagnitude) return std::nullopt;
    sum += cross;
    made->starts.push_back(begin + positions.front());
    made->before.push_back(sum);
  }
  made->starts.push_back(end);
  std::shared_ptr<const FlexLineTable> table = made;
  line_tables->with([&](std::vector<std::shared_ptr<const FlexLineTable>>& kept) {
    if (kept.size() >= kKeptMeasures) kept.erase(kept.begin());
    kept.push_back(table);
  });
  return std::pair{table, std::size_t{0}};
}

Size FlexFlowable::wrap(const LayoutContext& ctx, Pt avail_width, Pt avail_height) const {
  const LayoutSpan span;
  Size result;
  if (const auto lines = shared_lines(ctx, avail_width, avail_height)) {
    const FlexLineTable& t = *lines->first;
    const std::size_t line = lines->second;
    const std::size_t count = t.starts.size() - 1 - line + (band ? 1 : 0);
    detail::write_layout_counts("layout.flex.counts", {diag::PerfCount{"items", item_count()},
                                                        diag::PerfCount{"lines", count}});
    Pt total = Pt::from_milli(t.before.back() - t.before[line]);
    if (band) total = band_line(ctx, avail_height).cross_size.add(total);
    result = Size{avail_width, reported_height(avail_height, total)};
    span.finish("layout.flex.wrap");
    return result;
  }
  if (!items.empty() && flex_direction == style::FlexDirection::Column) {
    if (const std::optional<Pt> content = column_content_height(ctx, avail_width, avail_height)) {
      const Pt g = resolved_gap(avail_width);
      detail::write_layout_counts("layout.flex.counts", {diag::PerfCount{"items", items.size()}});
      result = Size{avail_width, reported_height(avail_height, content->add(gaps_total(g, items.size())))};
      span.finish("layout.flex.wrap");
      return result;
    }
  }
  if (item_count() != 0) {
    const std::shared_ptr<const FlexLayout> l = layout(ctx, avail_width, avail_height);
    const diag::PerfCount item_count{"items", this->item_count()};
    if (l->line_count) {
      detail::write_layout_counts("layout.flex.counts", {item_count, diag::PerfCount{"lines", *l->line_count}});
    } else {
      detail::write_layout_counts("layout.flex.counts", {item_count});
    }
    result = Size{avail_width, l->height};
  }
  span.finish("layout.flex.wrap");
  return result;
}

FlowablePtr FlexFlowable::clone_box() const {
  auto copy = std::make_unique<FlexFlowable>(std::vector<FlexItem>{}, flex_direction, justify_content, align_items,
                                             align_content, gap, flex_wrap, font_size, root_font_size);
  copy->items = items;
  copy->break_props = break_props;
  copy->layout_cache = layout_cache;
  copy->column_heights = column_heights;
  copy->line_tables = line_tables;
  copy->band = band;
  copy->grid_columns = grid_columns;
  return copy;
}

namespace {

// A rest reading the last items of a long list keeps the ones before it
// alive, items placed on earlier pages, and all they hold. Once it reads at
// most three quarters of the list, it moves to a list of its own holding
// only its items: each move copies at most three quarters of what the one
// before it did, so over a whole document each item is copied about four
// times at most.
constexpr std::size_t kOwnListFrom = 1024;

// The measures of the old list that a part reading its items [begin, end)
// can use, moved to `list`, the same items from 0: the line tables whose
// lines start at `begin`, the running heights of columns.
void move_measures(FlexFlowable& part, const std::shared_ptr<const FlexItem[]>& old_list,
                   const std::shared_ptr<const FlexItem[]>& list, std::size_t begin, std::size_t end) {
  const auto offset = static_cast<std::ptrdiff_t>(begin);
  std::vector<std::shared_ptr<const FlexLineTable>> tables;
  if (part.line_tables) {
    part.line_tables->with([&](std::vector<std::shared_ptr<const FlexLineTable>>& kept) {
      for (const auto& t : kept) {
        if (t->items != old_list || t->starts.back() != end) continue;
        const auto last = t->starts.end() - 1;
        const auto at = std::lower_bound(t->starts.begin(), last, begin);
        if (at == last || *at != begin) continue;
        auto moved = std::make_shared<FlexLineTable>();
        moved->items = list;
        moved->key = t->key;
        moved->starts.reserve(static_cast<std::size_t>(t->starts.end() - at));
        for (auto it = at; it != t->starts.end(); ++it) moved->starts.push_back(*it - begin);
        // Sums over lines are read as differences: the values stay.
        moved->before.assign(t->before.begin() + (at - t->starts.begin()), t->before.end());
        tables.push_back(std::move(moved));
      }
    });
  }
  std::vector<std::shared_ptr<const FlexColumnHeights>> heights;
  if (part.column_heights) {
    part.column_heights->with([&](std::vector<std::shared_ptr<const FlexColumnHeights>>& kept) {
      for (const auto& h : kept) {
        if (h->items != old_list) continue;
        auto moved = std::make_shared<FlexColumnHeights>();
        moved->items = list;
        moved->key = h->key;
        // The last entry, the whole list's total, stays the bound it was.
        moved->before.assign(h->before.begin() + offset, h->before.end());
        heights.push_back(std::move(moved));
      }
    });
  }
  part.line_tables = std::make_shared<FlexLineTableCache>(std::move(tables));
  part.column_heights = std::make_shared<FlexColumnHeightsCache>(std::move(heights));
}

// Moves a rest to a list of its own (above); its lead and trail stay its own.
void let_placed_items_go(FlexFlowable& rest) {
  const SharedRun<FlexItem>& run = rest.items;
  const std::size_t count = run.items_count();
  const std::size_t begin = run.list_begin();
  const std::size_t end = run.list_end();
  // A run short of the end of its list is no rest; it reads the shared
  // measures of none.
  if (count < kOwnListFrom || end != count || (end - begin) * 4 > count * 3) return;
  const std::shared_ptr<const FlexItem[]> old_list = run.items();
  // The copy becomes the shared block as it is, as in the constructor.
  auto held = std::make_shared<std::vector<FlexItem>>(old_list.get() + begin, old_list.get() + end);
  std::shared_ptr<const FlexItem[]> list(held, held->data());
  move_measures(rest, old_list, list, begin, end);
  rest.items = SharedRun<FlexItem>(std::move(list), end - begin, 0, end - begin, run.lead(), run.trail());
}

}  // namespace

std::unique_ptr<FlexFlowable> FlexFlowable::half(SharedRun<FlexItem> part_items, bool is_rest,
                                                 std::shared_ptr<const FlexBand> part_band) const {
  // The parts are items of this container already kept, taken as they are.
  auto out = std::make_unique<FlexFlowable>(std::vector<FlexItem>{}, flex_direction, justify_content, align_items,
                                            align_content, gap, flex_wrap, font_size, root_font_size);
  out->items = std::move(part_items);
  out->band = std::move(part_band);
  out->column_heights = column_heights;
  out->line_tables = line_tables;
  out->break_props = break_props;
  out->grid_columns = grid_columns;
  out->break_props.break_before = style::BreakValue::Auto;
  if (!is_rest) out->break_props.break_after = style::BreakValue::Auto;
  if (is_rest) let_placed_items_go(*out);
  return out;
}

}  // namespace qv::layout
