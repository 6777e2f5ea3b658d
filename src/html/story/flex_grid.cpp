#include "html/story/flex_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "html/story/block.h"
#include "html/story/lists.h"
#include "html/story/match.h"
#include "layout/container/container.h"
#include "layout/flex/flex.h"
#include "layout/spacer.h"
#include "util/saturating.h"

namespace qv::html {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// The children's flex items in the order the children come, and the place
// each asks for: its `order`, or in a grid its cell.
struct Candidates {
  std::vector<layout::FlexItem> items;
  std::vector<std::int64_t> orders;  // one per item
};

bool is_basis_length(const style::Length& length) {
  switch (length.kind) {
    case style::Length::Kind::Pt:
    case style::Length::Kind::Percent:
    case style::Length::Kind::Em:
    case style::Length::Kind::Rem:
    case style::Length::Kind::Calc:
      return true;
    default:
      return false;
  }
}

std::uint8_t align_self_code(style::AlignSelf align) {
  switch (align) {
    case style::AlignSelf::FlexStart:
      return 0;
    case style::AlignSelf::FlexEnd:
      return 1;
    case style::AlignSelf::Center:
      return 2;
    case style::AlignSelf::Stretch:
      return 3;
    case style::AlignSelf::Auto:
      break;
  }
  return layout::kAlignSelfAuto;
}

std::uint64_t clamp_line(std::uint64_t line) { return std::clamp<std::uint64_t>(line, 1, kMaxGridLine); }

using util::saturating_add;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}

// What the second styling of a child element tells the container.
struct ChildPlacement {
  std::uint8_t align_self = layout::kAlignSelfAuto;
  std::optional<std::uint64_t> grid_column_start;
  std::optional<std::uint64_t> grid_row_start;
};

// Kept out of line: the computed style is large, and the builder's own
// frame stays on the stack for every level of nested flex containers.
[[gnu::noinline]] ChildPlacement child_placement(const style::MatchElement& record, NodeId child,
                                                 const style::ComputedStyle& parent_style,
                                                 const StoryWalkContext& ctx) {
  const auto child_style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
      record, parent_style, ctx.dom.attribute(child, "style"), ctx.ancestors, usable_style_walk(ctx)));
  return ChildPlacement{align_self_code(child_style->align_self), child_style->grid_column_start,
                        child_style->grid_row_start};
}

// The grid's cells: the occupied set and the automatic placement cursor.
class GridCells {
 public:
  explicit GridCells(std::uint64_t columns) : columns_(columns) {}

  // The cell of one child: its start lines when it has any, else the
  // cursor; moved on past occupied cells, then taken.
  std::uint64_t place(const ChildPlacement* child) {
    std::uint64_t cell = cursor_;
    if (child != nullptr && (child->grid_column_start || child->grid_row_start)) {
      const std::uint64_t column =
          child->grid_column_start ? clamp_line(*child->grid_column_start) : cursor_ % columns_ + 1;
      const std::uint64_t row = child->grid_row_start ? clamp_line(*child->grid_row_start) : cursor_ / columns_ + 1;
      cell = std::min(saturating_add(saturating_mul(row - 1, columns_), column - 1), kMaxPlacedGridCell);
    }
    while (cell != kMaxU64 && occupied_.contains(cell)) ++cell;
    occupied_.insert(cell);
    cursor_ = saturating_add(cell, 1);
    while (cursor_ != kMaxU64 && occupied_.contains(cursor_)) ++cursor_;
    return cell;
  }

 private:
  std::uint64_t columns_;
  std::uint64_t cursor_ = 0;
  std::set<std::uint64_t> occupied_;
};

std::uint64_t count_element_children(const Dom& dom, NodeId element) {
  std::uint64_t count = 0;
  for (NodeId c = dom.node(element).first_child; c != kNoNode; c = dom.node(c).next_sibling) {
    if (dom.is_element(c)) ++count;
  }
  return count;
}

layout::FlexItem placeholder_item(const layout::FlexBasis& column_basis) {
  layout::FlexItem item;
  item.flex_basis = column_basis;
  item.grid_track = true;
  item.child = std::make_unique<layout::Spacer>(canvas::Pt());
  item.flex_grow = 0.0f;
  item.flex_shrink = 1.0f;
  item.align_self = layout::kAlignSelfAuto;
  return item;
}

// Orders the candidates into flex items (with the grid's placeholders) and
// boxes them. Out of line, like child_placement: the container records are
// large and must not sit in the frame that recurses into the children.
// The items are moved into a list of their own only when their order or
// the grid's empty cells ask for it; the container keeps the list as it is
// handed over, so it is held at its exact size.
[[gnu::noinline]] void assemble_flex_box(std::vector<LayoutItem>& out, Candidates candidates, bool grid,
                                         std::uint64_t columns, const layout::FlexBasis& column_basis,
                                         const style::ComputedStyle& style, layout::ContainerBoxTable* boxes) {
  std::vector<layout::FlexItem>& items = candidates.items;
  const std::vector<std::int64_t>& orders = candidates.orders;
  const std::size_t n = items.size();
  // Positions in the order given, equal orders as the children come.
  std::vector<std::size_t> by_order;
  if (!std::is_sorted(orders.begin(), orders.end())) {
    by_order.resize(n);
    for (std::size_t k = 0; k < n; ++k) by_order[k] = k;
    std::stable_sort(by_order.begin(), by_order.end(),
                     [&](std::size_t a, std::size_t b) { return orders[a] < orders[b]; });
  }
  const auto position = [&](std::size_t k) { return by_order.empty() ? k : by_order[k]; };

  std::vector<layout::FlexItem> flex_items;
  if (!grid) {
    if (by_order.empty()) {
      flex_items = std::move(items);
      if (flex_items.capacity() != flex_items.size()) flex_items.shrink_to_fit();
    } else {
      flex_items.reserve(n);
      for (std::size_t k = 0; k < n; ++k) flex_items.push_back(std::move(items[position(k)]));
    }
  } else {
    std::int64_t last_cell = 0;
    for (const std::int64_t order : orders) last_cell = std::max(last_cell, order);
    // Each cell up to the last taken one that no item starts at is filled.
    std::size_t filled = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == 0 || orders[position(k)] != orders[position(k - 1)]) ++filled;
    }
    // Every cell is at least 0 and at most the last: `filled` of them
    // start an item, the rest get a placeholder.
    flex_items.reserve(n + static_cast<std::size_t>(last_cell) + 1 - filled);
    std::size_t next = 0;
    for (std::int64_t cell = 0; cell <= last_cell; ++cell) {
      if (next < n && orders[position(next)] <= cell) {
        while (next < n && orders[position(next)] <= cell) {
          flex_items.push_back(std::move(items[position(next)]));
          ++next;
        }
      } else {
        flex_items.push_back(placeholder_item(column_basis));
      }
    }
    for (; next < n; ++next) flex_items.push_back(std::move(items[position(next)]));
  }

  const style::FlexDirection direction =
      !grid && style.flex_direction == style::FlexDirection::Column ? style::FlexDirection::Column
                                                                    : style::FlexDirection::Row;
  style::FlexWrap wrap = style.flex_wrap;
  if (grid) wrap = flex_items.size() > columns ? style::FlexWrap::Wrap : style::FlexWrap::NoWrap;

  auto flex = std::make_unique<layout::FlexFlowable>(std::move(flex_items), direction, style.justify_content,
                                                     style.align_items, style.align_content, style.gap, wrap,
                                                     style.font_size, style.root_font_size);
  // The column basis only approximates a track (1/n in single precision
  // sums to more than the row); the tracks themselves are exact.
  if (grid) flex->grid_columns = columns;
  // An inline grid is an atomic inline box: as wide as its content asks.
  flex->shrink_to_fit = grid && style.display == style::Display::InlineGrid;
  std::vector<layout::FlowablePtr> children;
  children.push_back(std::move(flex));
  LayoutItem result;
  result.kind = LayoutItemKind::Block;
  result.flex_grow = style.flex_grow;
  result.flex_shrink = style.flex_shrink;
  result.order = 0;
  result.flex_basis = flex_basis_of(style);
  result.flowable = std::make_unique<layout::ContainerFlowable>(build_box_container(std::move(children), style, boxes));
  out.push_back(std::move(result));
}

}  // namespace

std::uint64_t grid_column_count(const style::ComputedStyle& style, std::uint64_t element_children) {
  std::uint64_t n = 1;
  if (style.grid_columns) {
    n = *style.grid_columns;
  } else if (style.grid_rows) {
    const std::uint64_t c = element_children == 0 ? 1 : element_children;
    const std::uint64_t r = *style.grid_rows == 0 ? 1 : *style.grid_rows;
    n = c / r + (c % r != 0 ? 1 : 0);
  }
  return std::clamp<std::uint64_t>(n, 1, kMaxGridLine);
}

style::Length grid_column_basis(std::uint64_t columns, const style::Length& gap) {
  const float n = static_cast<float>(columns == 0 ? 1 : columns);
  const float e = 1.0f / n;
  if (columns <= 1) return style::Length::percent(e);
  const float u = static_cast<float>(columns - 1) / n;

  style::LengthMix mix;
  mix.percent = e;
  const auto points_term = [u](canvas::Pt g) {
    const float thousandths = g.to_f32() * u * 1000.0f;
    const double rounded = std::isfinite(thousandths) ? std::round(static_cast<double>(thousandths)) : 0.0;
    return canvas::Pt::from_milli(-static_cast<__int128>(rounded));
  };
  switch (gap.kind) {
    case style::Length::Kind::Pt:
      mix.pt = points_term(gap.mix.pt);
      break;
    case style::Length::Kind::Percent:
      mix.percent = e - u * gap.mix.percent;
      break;
    case style::Length::Kind::Em:
      mix.em = -(u * gap.mix.em);
      break;
    case style::Length::Kind::Rem:
      mix.rem = -(u * gap.mix.rem);
      break;
    case style::Length::Kind::Calc:
      mix.pt = points_term(gap.mix.pt);
      mix.percent = e - u * gap.mix.percent;
      // A comparison (min(5%, 1rem)) stands in by its percentage side: its
      // bounds are no em or rem parts, and the tracks are exact anyway.
      if (gap.is_compared()) break;
      mix.em = -(u * gap.mix.em);
      mix.rem = -(u * gap.mix.rem);
      break;
    default:
      break;
  }
  return style::Length::calc(mix);
}

void build_flex_or_grid(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& style,
                        StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  const bool grid = style.display == style::Display::Grid || style.display == style::Display::InlineGrid;
  const std::uint64_t element_children = count_element_children(dom, element);
  const std::uint64_t columns = grid ? grid_column_count(style, element_children) : 1;
  // One basis for every track item of a grid.
  const layout::FlexBasis column_basis = grid ? layout::FlexBasis(grid_column_basis(columns, style.gap))
                                              : layout::FlexBasis();
  // The last basis an item brought: the next item with an equal one
  // shares it.
  layout::FlexBasis last_basis;
  const bool visible = style.visibility == style::Visibility::Visible;

  // The children's records: the walk's own when it keeps them, else built
  // here once for all children so siblings view each other.
  std::unique_ptr<ChildSnapshots> own_snapshots;
  const auto child_record = [&](NodeId child) -> const style::MatchElement& {
    if (ctx.snapshots != nullptr) return ctx.snapshots->snapshot(child);
    if (!own_snapshots) {
      own_snapshots = std::make_unique<ChildSnapshots>(dom, element, ctx.stylesheet.has_sibling_selectors,
                                                       ctx.stylesheet.names);
    }
    return own_snapshots->get(child);
  };
  // The child's walk dropped its record; the one made again for the second
  // styling goes as well, so a container of many children holds none.
  const auto release_record = [&](NodeId child) {
    if (ctx.snapshots != nullptr) {
      ctx.snapshots->release(child);
    } else if (own_snapshots) {
      own_snapshots->release(child);
    }
  };
  GridCells cells(columns);
  Candidates candidates;
  // Most children are elements that make one item each.
  candidates.items.reserve(static_cast<std::size_t>(element_children));
  candidates.orders.reserve(static_cast<std::size_t>(element_children));
  const bool definition_list = dom.local_name(element) == "dl";

  for (NodeId child = dom.node(element).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    std::vector<LayoutItem> items;
    walk_node(items, child, style, ctx);
    if (items.empty()) continue;

    layout::FlexItem item;
    float grow = 0.0f;
    // The largest shrink of the items, so a flex-shrink of 0 survives.
    float shrink = -std::numeric_limits<float>::infinity();
    std::int32_t order = std::numeric_limits<std::int32_t>::max();
    std::optional<style::Length> basis;
    for (const LayoutItem& part : items) {
      if (!std::isnan(part.flex_grow)) grow = std::max(grow, part.flex_grow);
      if (!std::isnan(part.flex_shrink)) shrink = std::max(shrink, part.flex_shrink);
      order = std::min(order, part.order);
      if (!basis && part.flex_basis && is_basis_length(*part.flex_basis)) basis = part.flex_basis.as_optional();
    }
    if (shrink == -std::numeric_limits<float>::infinity()) shrink = 1.0f;  // no item had a number

    std::vector<layout::FlowablePtr> flowables = push_child_flowable(std::move(items), std::nullopt);
    // A term or description laid out as an item of a definition list's
    // box is a list item of its own: L > LI > Lbl or LBody, whatever the
    // display.
    const bool list_member = definition_list && dom.is_element(child) &&
                             definition_item_role(dom.local_name(child)).has_value();
    if (flowables.size() == 1 && !list_member) {
      item.child = std::move(flowables.front());
    } else {
      auto wrapper = std::make_unique<layout::ContainerFlowable>(std::move(flowables), style.font_size,
                                                                 style.root_font_size);
      wrapper->visible = visible;
      if (list_member) wrapper->role = std::make_shared<const std::string>("LI");
      item.child = std::move(wrapper);
    }

    if (basis) {
      if (!(last_basis == *basis)) last_basis = *basis;
      item.flex_basis = last_basis;
    } else if (grid) {
      item.flex_basis = column_basis;
      item.grid_track = true;
    }
    if (grid) {
      grow = 0.0f;
      shrink = 1.0f;
    }

    // The items carry neither align-self nor the grid lines: style the
    // child a second time for them.
    std::optional<ChildPlacement> placement;
    if (dom.is_element(child)) {
      placement = child_placement(child_record(child), child, style, ctx);
      release_record(child);
    }
    item.align_self = placement ? placement->align_self : layout::kAlignSelfAuto;

    std::int64_t place = order;
    if (grid) {
      const std::uint64_t cell = cells.place(placement ? &*placement : nullptr);
      place = static_cast<std::int64_t>(
          std::min<std::uint64_t>(cell, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
    }
    item.flex_grow = grow;
    item.flex_shrink = shrink;
    candidates.items.push_back(std::move(item));
    candidates.orders.push_back(place);
  }

  const std::size_t first = out.size();
  assemble_flex_box(out, std::move(candidates), grid, columns, column_basis, style, ctx.container_boxes);
  // A list, term or description keeps its role as a flex or grid box.
  if (const auto role = definition_list_role(dom.local_name(element))) {
    for (std::size_t i = first; i < out.size(); ++i) {
      auto* box = dynamic_cast<layout::ContainerFlowable*>(out[i].flowable.get());
      if (box != nullptr && !box->role) box->role = std::make_shared<const std::string>(*role);
    }
  }
}

}  // namespace qv::html
