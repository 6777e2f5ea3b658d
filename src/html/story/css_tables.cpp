// Tables made by CSS alone: an element with display table or inline-table
// becomes a container of its top captions, header groups, body, footer
// groups and bottom captions; every row is a container around a flex row of
// its cells, which share the row width equally unless they set a width (in
// an inline table each column is as wide as its widest cell).
// Text and other boxes among the rows are built in place. The elements are
// no table elements: the whole is tagged as one "Div" group, and rows and
// groups add no tags, so that each cell's content keeps its own (P, Code,
// ...) where a table's structure would allow only cells in a row.
#include <memory>
#include <string>
#include <utility>

#include "html/story/block.h"
#include "html/story/counters.h"
#include "html/story/css_tables.h"
#include "html/story/match.h"
#include "html/story/table_build.h"
#include "layout/container/container.h"
#include "layout/flex/flex.h"
#include "style/resolve/record_apply.h"

namespace qv::html {

namespace {

using style::ComputedStyle;
using style::Display;
using style::Visibility;
using table_build::ChainEntry;

// A cell of a row: its element and the style it was given.
struct StyledCell {
  NodeId node = kNoNode;
  std::unique_ptr<ComputedStyle> style;
};

// A built row's flex row, and for each of its items the column it stands in
// and whether it takes an equal share of the row (no width of its own).
struct BuiltRow {
  layout::FlexFlowable* flex = nullptr;
  std::vector<std::size_t> columns;
  std::vector<bool> shared;
};

bool is_collapsed(const std::vector<bool>& collapsed_columns, std::size_t i) {
  return i < collapsed_columns.size() && collapsed_columns[i];
}

std::unique_ptr<ComputedStyle> style_child(StoryWalkContext& ctx, style::MatchElement& record, NodeId child,
                                           const ComputedStyle& parent) {
  return table_build::compute_style(ctx, record, parent, ctx.dom.attribute(child, "style"));
}

// A text node or an element that is no part of the table's structure, built
// by the walker where it stands.
[[gnu::noinline]] void walk_in_place(std::vector<layout::FlowablePtr>& out, NodeId node, const ComputedStyle& parent,
                                     StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  walk_node(items, node, parent, ctx);
  push_child_flowable(out, std::move(items), std::nullopt);
}

// The content of one cell: the walker's flowable, or a plain container of
// several (or none), so the cell keeps its share of the row.
[[gnu::noinline]] layout::FlowablePtr cell_flowable(const StyledCell& cell, const ComputedStyle& row_style,
                                                    StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  walk_node(items, cell.node, row_style, ctx);
  std::vector<layout::FlowablePtr> flowables = push_child_flowable(std::move(items), std::nullopt);
  if (flowables.size() == 1) return std::move(flowables.front());
  auto box = std::make_unique<layout::ContainerFlowable>(std::move(flowables), cell.style->font_size,
                                                         cell.style->root_font_size);
  box->visible = cell.style->visibility == Visibility::Visible;
  box->containing_block = cell.style->position != style::Position::Static || !cell.style->transform.empty();
  return box;
}

// A flex row of the cells inside a container with `box_style`'s box;
// gap and font sizes from `row_style`. Null when no cell is left.
layout::FlowablePtr build_table_row_from_cells(const std::vector<StyledCell>& cells, const ComputedStyle& row_style,
                                               const ComputedStyle& box_style, StoryWalkContext& ctx,
                                               const std::vector<bool>& collapsed_columns,
                                               std::vector<BuiltRow>& built) {
  if (cells.empty()) return nullptr;
  // A row is a level of nesting the walker does not see: counted, so
  // tables nested in cells stay within the walk's depth bound.
  WalkDepthGuard depth(ctx);
  if (ctx.depth >= kMaxWalkDepth) return nullptr;
  const float share = 1.0f / static_cast<float>(cells.size());
  bool any_collapsed = false;
  for (std::size_t i = 0; i < cells.size(); ++i) any_collapsed = any_collapsed || is_collapsed(collapsed_columns, i);
  std::vector<layout::FlexItem> items;
  BuiltRow row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (is_collapsed(collapsed_columns, i)) continue;
    layout::FlexItem item;
    item.child = cell_flowable(cells[i], row_style, ctx);
    const auto width = table_build::width_of(cells[i].style->width);
    if (width) {
      item.flex_basis = *width;
      item.flex_grow = 0.0f;
    } else {
      item.flex_basis = style::Length::percent(share);
      item.flex_grow = any_collapsed ? 0.0f : 1.0f;
    }
    row.columns.push_back(i);
    row.shared.push_back(!width);
    item.flex_shrink = 1.0f;
    item.align_self = static_cast<std::uint8_t>(style::AlignItems::Stretch);
    items.push_back(std::move(item));
  }
  if (items.empty()) return nullptr;
  auto flex = std::make_unique<layout::FlexFlowable>(
      std::move(items), style::FlexDirection::Row, style::JustifyContent::FlexStart, style::AlignItems::Stretch,
      style::JustifyContent::FlexStart, row_style.gap, style::FlexWrap::NoWrap, row_style.font_size,
      row_style.root_font_size);
  row.flex = flex.get();
  std::vector<LayoutItem> row_items;
  row_items.push_back(block_item(std::move(flex)));
  if (std::unique_ptr<layout::ContainerFlowable> box =
          build_block_children(std::move(row_items), box_style, std::nullopt, ctx.container_boxes)) {
    built.push_back(std::move(row));
    return box;
  }
  // build_block_children makes a container of every non-empty item list.
  return nullptr;
}

// A row element: its displayed element children are its cells.
[[gnu::noinline]] layout::FlowablePtr build_table_row_element(NodeId row, style::MatchElement& record,
                                                              const ComputedStyle& row_style, StoryWalkContext& ctx,
                                                              const std::vector<bool>& collapsed_columns,
                                                              std::vector<BuiltRow>& built) {
  const Dom& dom = ctx.dom;
  style::set_container_state(record, row_style);
  ChainEntry chain(ctx, record);
  ChildSnapshots records(dom, row, ctx.stylesheet.has_sibling_selectors, ctx.stylesheet.names);
  std::vector<StyledCell> cells;
  for (NodeId child = dom.node(row).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (!dom.is_element(child)) continue;
    std::unique_ptr<ComputedStyle> style = style_child(ctx, records.get(child), child, row_style);
    if (style->display == Display::None) continue;
    cells.push_back({child, std::move(style)});
  }
  return build_table_row_from_cells(cells, row_style, row_style, ctx, collapsed_columns, built);
}

// The display table-column flags of the table's columns, in order.
std::vector<bool> scan_columns(NodeId table, const ComputedStyle& table_style, ChildSnapshots& records,
                               StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  std::vector<bool> collapsed;
  for (NodeId child = dom.node(table).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (!dom.is_element(child)) continue;
    style::MatchElement& record = records.get(child);
    const std::unique_ptr<ComputedStyle> style = style_child(ctx, record, child, table_style);
    if (style->display == Display::TableColumn) {
      collapsed.push_back(style->visibility == Visibility::Collapse);
      continue;
    }
    if (style->display != Display::TableColumnGroup) continue;
    const bool group_collapsed = style->visibility == Visibility::Collapse;
    style::set_container_state(record, *style);
    ChainEntry chain(ctx, record);
    ChildSnapshots columns(dom, child, ctx.stylesheet.has_sibling_selectors, ctx.stylesheet.names);
    bool appended = false;
    for (NodeId col = dom.node(child).first_child; col != kNoNode; col = dom.node(col).next_sibling) {
      if (!dom.is_element(col)) continue;
      const std::unique_ptr<ComputedStyle> col_style = style_child(ctx, columns.get(col), col, *style);
      if (col_style->display != Display::TableColumn) continue;
      collapsed.push_back(group_collapsed || col_style->visibility == Visibility::Collapse);
      appended = true;
    }
    if (!appended) collapsed.push_back(group_collapsed);
  }
  return collapsed;
}

struct TableParts {
  std::vector<layout::FlowablePtr> top_captions;
  std::vector<layout::FlowablePtr> headers;
  std::vector<layout::FlowablePtr> body;
  std::vector<layout::FlowablePtr> footers;
  std::vector<layout::FlowablePtr> bottom_captions;
  std::vector<BuiltRow> rows;  // every row built, in order
};

// A row group: its rows, and in place any text or other box among them,
// in a "THead", "TBody" or "TFoot" container; nothing when it has none.
[[gnu::noinline]] void build_row_group(NodeId group, style::MatchElement& record, const ComputedStyle& group_style,
                                       StoryWalkContext& ctx, const std::vector<bool>& collapsed_columns,
                                       TableParts& parts) {
  const Dom& dom = ctx.dom;
  style::set_container_state(record, group_style);
  WalkDepthGuard depth(ctx);
  if (ctx.depth >= kMaxWalkDepth) return;
  std::vector<layout::FlowablePtr> content;
  {
    ChainEntry chain(ctx, record);
    ChildSnapshots records(dom, group, ctx.stylesheet.has_sibling_selectors, ctx.stylesheet.names);
    const bool group_collapsed = group_style.visibility == Visibility::Collapse;
    for (NodeId child = dom.node(group).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
      if (dom.is_text(child)) {
        walk_in_place(content, child, group_style, ctx);
        continue;
      }
      if (!dom.is_element(child)) continue;
      style::MatchElement& row_record = records.get(child);
      const std::unique_ptr<ComputedStyle> style = style_child(ctx, row_record, child, group_style);
      if (style->display != Display::TableRow) {
        walk_in_place(content, child, group_style, ctx);
        continue;
      }
      const std::vector<std::string> opened = apply_counter_properties(style->counter_reset, *style, ctx.counters);
      if (!group_collapsed && style->visibility != Visibility::Collapse) {
        if (layout::FlowablePtr row =
                build_table_row_element(child, row_record, *style, ctx, collapsed_columns, parts.rows)) {
          content.push_back(std::move(row));
        }
      }
      counters_leave(ctx.counters, opened);
    }
  }
  if (content.empty()) return;
  std::vector<LayoutItem> items;
  for (layout::FlowablePtr& flowable : content) items.push_back(block_item(std::move(flowable)));
  const Display display = group_style.display;
  std::unique_ptr<layout::ContainerFlowable> box =
      build_block_children(std::move(items), group_style, std::nullopt, ctx.container_boxes);
  if (!box) return;
  auto& list = display == Display::TableHeaderGroup
                   ? parts.headers
                   : (display == Display::TableFooterGroup ? parts.footers : parts.body);
  list.push_back(std::move(box));
}

// A run of cells directly in the table: one row without an element of its
// own. Its row box is plain: the table's border, background and padding
// belong to the table alone.
void flush_anonymous_row(std::vector<StyledCell>& pending, const ComputedStyle& table_style, StoryWalkContext& ctx,
                         const std::vector<bool>& collapsed_columns, TableParts& parts) {
  if (pending.empty()) return;
  const auto plain_box = std::make_unique<ComputedStyle>(ComputedStyle::child_of(table_style));
  if (layout::FlowablePtr row =
          build_table_row_from_cells(pending, table_style, *plain_box, ctx, collapsed_columns, parts.rows)) {
    parts.body.push_back(std::move(row));
  }
  pending.clear();
}

bool opens_counters_here(Display display) {
  switch (display) {
    case Display::TableColumnGroup:
    case Display::TableColumn:
    case Display::TableRowGroup:
    case Display::TableHeaderGroup:
    case Display::TableFooterGroup:
    case Display::TableRow:
    case Display::TableCaption:
      return true;
    default:
      return false;
  }
}

[[gnu::noinline]] void scan_children(NodeId table, const ComputedStyle& table_style, ChildSnapshots& records,
                                     const std::vector<bool>& collapsed_columns, StoryWalkContext& ctx,
                                     TableParts& parts) {
  const Dom& dom = ctx.dom;
  std::vector<StyledCell> pending;
  for (NodeId child = dom.node(table).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_text(child)) {
      // Text among the rows is drawn where it stands; white space between
      // cells gives nothing and keeps the run of cells together.
      std::vector<layout::FlowablePtr> text;
      walk_in_place(text, child, table_style, ctx);
      if (text.empty()) continue;
      flush_anonymous_row(pending, table_style, ctx, collapsed_columns, parts);
      for (layout::FlowablePtr& f : text) parts.body.push_back(std::move(f));
      continue;
    }
    if (!dom.is_element(child)) continue;
    style::MatchElement& record = records.get(child);
    std::unique_ptr<ComputedStyle> style = style_child(ctx, record, child, table_style);
    const Display display = style->display;
    if (display == Display::None) continue;
    if (display == Display::TableCell) {
      pending.push_back({child, std::move(style)});
      continue;
    }
    flush_anonymous_row(pending, table_style, ctx, collapsed_columns, parts);
    std::vector<std::string> opened;
    if (opens_counters_here(display)) opened = apply_counter_properties(style->counter_reset, *style, ctx.counters);
    switch (display) {
      case Display::TableColumnGroup:
      case Display::TableColumn:
        break;
      case Display::TableRowGroup:
      case Display::TableHeaderGroup:
      case Display::TableFooterGroup:
        build_row_group(child, record, *style, ctx, collapsed_columns, parts);
        break;
      case Display::TableRow:
        if (style->visibility != Visibility::Collapse) {
          if (layout::FlowablePtr row =
                  build_table_row_element(child, record, *style, ctx, collapsed_columns, parts.rows)) {
            parts.body.push_back(std::move(row));
          }
        }
        break;
      case Display::TableCaption:
        if (std::unique_ptr<layout::ContainerFlowable> caption = table_build::build_caption_box(child, record, *style, ctx)) {
          (style->caption_side == style::CaptionSide::Bottom ? parts.bottom_captions : parts.top_captions)
              .push_back(std::move(caption));
        }
        break;
      default:
        walk_in_place(parts.body, child, table_style, ctx);
        break;
    }
    counters_leave(ctx.counters, opened);
  }
  flush_anonymous_row(pending, table_style, ctx, collapsed_columns, parts);
}

// What a row item's basis leaves out: its margins, and its borders and
// padding unless they are inside its width.
canvas::Pt item_edges(const layout::FlexItem& item) {
  const auto* box = dynamic_cast<const layout::ContainerFlowable*>(item.child.get());
  return box == nullptr ? canvas::Pt() : std::max(box->main_axis_edges(canvas::Pt()), canvas::Pt());
}

// The outer width a row item asks for: a declared width with the item's
// edges, or its content's widest line; none when it depends on the row.
std::optional<canvas::Pt> item_width(const layout::FlexFlowable& flex, const layout::FlexItem& item, bool shared) {
  if (shared) return item.child->preferred_width();
  const style::Length& basis = *item.flex_basis;
  if (basis.kind == style::Length::Kind::Percent || basis.mix.percent != 0.0f) return std::nullopt;
  return std::max(basis.resolve(canvas::Pt(), flex.font_size, flex.root_font_size), canvas::Pt())
      .add(item_edges(item));
}

// An inline table is as wide as its content: each column as wide as its
// widest cell, the cells of a column set to that width, so that the table
// has a width of its own and its rows keep their columns in line. A table
// whose content has no width of its own keeps its equal shares.
void size_columns_to_content(std::vector<BuiltRow>& rows) {
  std::vector<canvas::Pt> widths;
  for (const BuiltRow& row : rows) {
    if (row.flex->items.size() != row.columns.size()) return;
    for (std::size_t j = 0; j < row.columns.size(); ++j) {
      const std::optional<canvas::Pt> w = item_width(*row.flex, row.flex->items[j], row.shared[j]);
      if (!w) {
        if (row.shared[j]) return;
        continue;
      }
      const std::size_t column = row.columns[j];
      if (widths.size() <= column) widths.resize(column + 1);
      widths[column] = std::max(widths[column], *w);
    }
  }
  // The rows are built and not laid out yet: their items can still be set.
  for (BuiltRow& row : rows) {
    std::vector<layout::FlexItem> items(row.flex->items.begin(), row.flex->items.end());
    for (std::size_t j = 0; j < items.size(); ++j) {
      if (!row.shared[j]) continue;
      layout::FlexItem& item = items[j];
      item.flex_basis = style::Length::points(std::max(widths[row.columns[j]].sub(item_edges(item)), canvas::Pt()));
      item.flex_grow = 0.0f;
    }
    row.flex->items = layout::SharedRun<layout::FlexItem>(std::move(items));
  }
}

}  // namespace

void build_table(std::vector<LayoutItem>& out, NodeId element, const ComputedStyle& style, StoryWalkContext& ctx) {
  if (element >= ctx.dom.size() || !ctx.dom.is_element(element)) return;
  ChildSnapshots records(ctx.dom, element, ctx.stylesheet.has_sibling_selectors, ctx.stylesheet.names);
  const std::vector<bool> collapsed_columns = scan_columns(element, style, records, ctx);
  TableParts parts;
  scan_children(element, style, records, collapsed_columns, ctx, parts);
  if (style.display == Display::InlineTable) size_columns_to_content(parts.rows);

  std::vector<LayoutItem> items;
  for (auto* list : {&parts.top_captions, &parts.headers, &parts.body, &parts.footers, &parts.bottom_captions}) {
    for (layout::FlowablePtr& flowable : *list) items.push_back(block_item(std::move(flowable)));
  }
  std::unique_ptr<layout::ContainerFlowable> table =
      build_block_children(std::move(items), style, "Div", ctx.container_boxes);
  if (!table) return;
  LayoutItem item;
  if (style.display == Display::InlineTable) {
    item.kind = LayoutItemKind::Inline;
    item.row_alignment = row_alignment_of(style.vertical_align);
  }
  item.flex_grow = style.flex_grow;
  item.flex_shrink = style.flex_shrink;
  item.flowable = std::move(table);
  item.flex_basis = flex_basis_of(style);
  out.push_back(std::move(item));
}

}  // namespace qv::html
