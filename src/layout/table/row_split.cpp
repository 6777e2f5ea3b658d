// Cutting a row taller than the room left under a part's header: each cell
// keeps the lines or the first piece of its content that fit, and the rest
// continues in a row of the same cells (padding, borders and background
// drawn again) at the top of the next part.

#include <algorithm>
#include <span>

#include "layout/table/table.h"

namespace qv::layout {
namespace {

Pt non_negative(Pt p) { return p < Pt() ? Pt() : p; }

// A copy of the cell without text or content, with caches of its own.
TableCell emptied(const TableCell& cell) {
  TableCell out = cell;
  out.text.clear();
  out.content.reset();
  out.cut.reset();
  out.reset_caches();
  return out;
}

// A copy of the cell holding the lines given.
TableCell holding(const TableCell& cell, std::shared_ptr<const CellLineCut> lines) {
  TableCell out = cell;
  out.text.clear();
  out.cut = std::move(lines);
  return out;
}

std::string join_lines(std::span<const TextLine> lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out.push_back('\n');
    out.append(lines[i].text);
  }
  return out;
}

// How one cell's content divides between the two rows.
struct CellCut {
  TableCell head;
  TableCell tail;
  bool gave = false;  // the head row holds some of the cell's content
  bool kept = false;  // the tail row holds some of it
};

// Both rows show lines of the cell's own layout: where one part ends and
// the next starts, with the text and the line cache shared, so a cell
// running over many frames is laid out once and neither its text nor its
// lines are copied per cut.
CellCut cut_text_cell(const TableCell& cell, Pt content_width, Pt inner) {
  const TableCell::ShownLines shown = cell.shown_lines(content_width);
  const std::span<const TextLine> lines = shown.lines();
  const std::int64_t step = cell.line_height.to_milli();
  const std::size_t count = lines.size();
  const std::size_t fit =
      step <= 0 ? count : static_cast<std::size_t>(std::min<std::int64_t>(inner.to_milli() / step, static_cast<std::int64_t>(count)));
  // A cell without text (one emptied by an earlier cut among them) gives
  // nothing: a row whose other cells cannot be cut makes no progress.
  const bool any_text = std::any_of(lines.begin(), lines.end(), [](const TextLine& l) { return !l.text.empty(); });
  if (fit >= count) return CellCut{cell, emptied(cell), any_text, false};
  if (fit == 0) return CellCut{emptied(cell), cell, false, true};
  const std::uint64_t key = static_cast<std::uint64_t>(std::max<std::int64_t>(
      (content_width < Pt::from_milli(1000) ? Pt::from_milli(1000) : content_width).to_milli(), 0));
  if (!cell.cut || cell.cut->width_key == key) {
    // The text is taken once, at the cell's first cut; later parts share it.
    std::shared_ptr<const std::string> text = cell.cut ? cell.cut->text : std::make_shared<const std::string>(cell.text);
    const std::size_t first = shown.first;
    CellCut out{holding(cell, std::make_shared<const CellLineCut>(CellLineCut{text, first, fit, key})),
                holding(cell, std::make_shared<const CellLineCut>(CellLineCut{std::move(text), first + fit, count - fit, key})),
                true, true};
    return out;
  }
  // shown_lines broke the part afresh at another width than its cut's:
  // each row takes the text of its lines, with caches of its own. Each
  // line fits the column, so they break into the same lines again.
  CellCut out{emptied(cell), emptied(cell), true, true};
  out.head.text = join_lines(lines, 0, fit);
  out.tail.text = join_lines(lines, fit, count);
  return out;
}

CellCut cut_content_cell(const LayoutContext& table_ctx, const TableCell& cell, Pt content_width, Pt inner) {
  const LayoutContext ctx = cell_context(table_ctx);
  if (cell.content->wrap(ctx, content_width, inner).height <= inner) return CellCut{cell, emptied(cell), true, false};
  std::optional<SplitParts> pieces = cell.content->split(ctx, content_width, inner);
  if ((!pieces || !pieces->first || !pieces->rest) && !ctx.relaxed_line_rules && ctx.page_area &&
      cell.content->wrap(ctx, content_width, kUnboundedHeight).height > ctx.page_area->height) {
    // Content taller than a page would be held back on every page alike:
    // its orphans and widows yield, as they do in an empty frame.
    pieces = cell.content->split(ctx.with_relaxed_line_rules(), content_width, inner);
  }
  if (!pieces || !pieces->first || !pieces->rest) return CellCut{emptied(cell), cell, false, true};
  CellCut out{cell, cell, true, true};
  out.head.content = std::shared_ptr<const Flowable>(std::move(pieces->first));
  out.tail.content = std::shared_ptr<const Flowable>(std::move(pieces->rest));
  return out;
}

}  // namespace

std::optional<SplitParts> TableFlowable::split_first_row(const LayoutContext& ctx, const PartGeometry& g, Pt available_height, Pt room) const {
  const TableData& d = *data_;
  if (g.hi <= g.lo) return std::nullopt;
  const TableRow& row = d.body_row(g.lo);
  if (row.empty() || !row_is_visible(row)) return std::nullopt;
  const std::vector<Pt>& widths = g.widths;
  const std::size_t n = std::max<std::size_t>(widths.size(), 1);
  const std::size_t position = g.header_rows;

  TableRow head;
  TableRow tail;
  head.reserve(row.size());
  tail.reserve(row.size());
  bool gave = false;
  bool kept = false;
  std::size_t c = 0;
  for (const TableCell& cell : row) {
    const std::size_t left = c >= n ? 0 : n - c;
    const std::size_t span = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::size_t>(left, 1), effective_colspan(cell.colspan)));
    const std::size_t first = c;
    __int128 wm = 0;
    for (std::size_t k = c; k < c + span && k < widths.size(); ++k) wm += widths[k].to_milli();
    c += span;
    const Pt w = Pt::from_milli(wm);
    if (w <= Pt()) {
      // Not drawn: whole in the first row, empty in the second.
      head.push_back(cell);
      tail.push_back(emptied(cell));
      continue;
    }
    const Pt fs = cell.font_size;
    const Pt rfs = cell.root_font_size;
    std::array<Pt, 4> pad;
    for (std::size_t i = 0; i < 4; ++i) pad[i] = cell.padding[i].resolve(w, fs, rfs);
    std::array<Pt, 4> b;
    if (separate_borders) {
      for (std::size_t i = 0; i < 4; ++i) b[i] = cell.border_widths[i].resolve(w, fs, rfs);
    } else {
      b = collapsed_cell_borders(position, first, span, widths, column_count(), cell).widths;
      // The cut row is the last of its part and meets the table's bottom.
      b[2] = std::max(b[2], border_widths[2].resolve(w, font_size, root_font_size));
    }
    const Pt content_width = non_negative(w.sub(pad[3].add(b[3])).sub(pad[1].add(b[1])));
    const Pt inner = room.sub(pad[0]).sub(b[0]).sub(pad[2]).sub(b[2]);
    CellCut cut = inner <= Pt() ? CellCut{emptied(cell), cell, false, true}
                  : cell.content ? cut_content_cell(ctx, cell, content_width, inner)
                                 : cut_text_cell(cell, content_width, inner);
    // A height the cell asks for is shared: the first row fills the room,
    // the second keeps what is left.
    cut.head.min_height = std::min(cell.min_height, room);
    cut.tail.min_height = non_negative(cell.min_height.sub(room));
    if (cut.tail.min_height > Pt()) cut.kept = true;
    // Both halves hold content of a cell that was not empty.
    cut.head.empty_cells_hide = false;
    cut.tail.empty_cells_hide = false;
    gave = gave || cut.gave || cell.min_height > Pt();
    kept = kept || cut.kept;
    head.push_back(std::move(cut.head));
    tail.push_back(std::move(cut.tail));
  }
  // Without progress the row would be cut the same way on every frame.
  if (!gave || !kept) return std::nullopt;

  // New data holding the two rows in place of the cut one; the part's
  // later rows stay where they are and are shared, with their layout, from
  // the data of the whole table (a part cut before shares from it too).
  auto cut_data = std::make_shared<TableData>();
  cut_data->header_rows = d.header_rows;
  cut_data->column_widths = d.column_widths;
  cut_data->column_borders = d.column_borders;
  cut_data->column_group_borders = d.column_group_borders;
  cut_data->collapsed_columns = d.collapsed_columns;
  cut_data->body_rows.reserve(2);
  cut_data->row_info.reserve(2);
  cut_data->body_rows.push_back(std::move(head));
  cut_data->body_rows.push_back(std::move(tail));
  cut_data->row_info.push_back(d.body_row_info(g.lo));
  cut_data->row_info.emplace_back();
  std::uint64_t from = g.lo + 1;
  if (d.shared_rows) {
    // What is left of this data's own rows is a row or two: copied.
    const std::uint64_t own = d.body_rows.size();
    for (; from < g.hi && from < own; ++from) {
      cut_data->body_rows.push_back(d.body_rows[from]);
      cut_data->row_info.push_back(d.body_row_info(from));
    }
    if (from < g.hi) {
      SharedBodyRows shared = *d.shared_rows;
      shared.begin += static_cast<std::size_t>(from - own);
      shared.end = shared.begin + static_cast<std::size_t>(g.hi - from);
      cut_data->shared_rows = std::move(shared);
    }
  } else if (from < g.hi) {
    std::shared_ptr<const TableLayout> layout = g.layout && g.layout->natural ? g.layout->natural : g.layout;
    cut_data->shared_rows =
        SharedBodyRows{data_, std::move(layout), static_cast<std::size_t>(from), static_cast<std::size_t>(g.hi)};
  }
  cut_data->pinned_widths = PinnedColumnWidths{g.spacing.content_width.to_milli(), g.columns, mode, widths};

  const std::uint64_t rows = cut_data->body_count();
  auto first = make_part(0, 1, include_header_, header_repeated_);
  first->data_ = cut_data;
  first->break_props.break_before = style::BreakValue::Auto;
  first->break_props.break_after = style::BreakValue::Auto;
  // A row that would fit a page of its own moves on whole and is cut only at
  // the top of a frame; one taller than the page area is cut where it stands,
  // since moving it leaves the room here empty and cuts it all the same.
  const Pt whole_row = measure_rows(position, row, widths, g.columns).add(header_block_height(g)).add(g.outer());
  if (!ctx.page_area || whole_row <= ctx.page_area->height) first->least_height_ = available_height.add(Pt::from_milli(1));
  // The rows of the cut data were measured with the table's height shared
  // out already.
  first->min_height = Pt();
  auto rest = make_part(1, rows, repeat_header, true);
  rest->data_ = std::move(cut_data);
  rest->min_height = Pt();
  rest->break_props.break_before = style::BreakValue::Auto;
  return SplitParts{std::move(first), std::move(rest)};
}

}  // namespace qv::layout
