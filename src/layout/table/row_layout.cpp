// Row layout (a row's height and its cells' lines for given column widths)
// and the table's compute-once layout: column widths and every row, for one
// content width, shared by all parts of the table.

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "layout/table/table.h"
#include "util/thread_blocks.h"

namespace qv::layout {
namespace {

constexpr std::size_t kParallelLayoutRows = 32;

Pt non_negative(Pt p) { return p < Pt() ? Pt() : p; }

LineLayout empty_layout() {
  static const LineLayout empty = std::make_shared<const std::vector<TextLine>>();
  return empty;
}

// One processed cell: where it stands, its border-free height and its lines.
struct CellBox {
  std::size_t first = 0;
  std::size_t end = 0;
  bool skipped = false;
  bool spanning = false;  // covers more rows: not part of its row's height
  Pt base;  // content height plus top and bottom padding
  Pt min_height;
};

// Lays the cells out; `borders(cell, first, end)` gives the four border
// widths. Returns the cell boxes (for the height variants) and fills
// `layout` with the cells' lines and the height.
template <class Borders>
std::vector<CellBox> lay_out_cells(const TableRow& cells, const std::vector<Pt>& widths, Borders borders,
                                   RowLayout& layout) {
  std::vector<CellBox> boxes;
  layout = RowLayout{};
  if (!cells.empty() && cells.front().row_collapsed) return boxes;
  const std::size_t n = std::max<std::size_t>(widths.size(), 1);
  layout.cells.reserve(cells.size());
  boxes.reserve(cells.size());
  std::size_t c = 0;
  for (const TableCell& cell : cells) {
    const std::size_t left = c >= n ? 0 : n - c;
    const std::size_t span =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(left, 1), effective_colspan(cell.colspan)));
    CellBox box;
    box.first = c;
    box.end = c + span;
    __int128 wm = 0;
    for (std::size_t k = c; k < box.end && k < widths.size(); ++k) wm += widths[k].to_milli();
    const Pt w = Pt::from_milli(wm);
    c = box.end;
    if (w <= Pt()) {
      box.skipped = true;
      boxes.push_back(box);
      layout.cells.push_back(empty_layout());
      continue;
    }
    const Pt fs = cell.font_size;
    const Pt rfs = cell.root_font_size;
    const Pt pt = cell.padding[0].resolve(w, fs, rfs);
    const Pt pr = cell.padding[1].resolve(w, fs, rfs);
    const Pt pb = cell.padding[2].resolve(w, fs, rfs);
    const Pt pl = cell.padding[3].resolve(w, fs, rfs);
    const std::array<Pt, 4> b = borders(cell, box.first, box.end, w);
    const Pt content_width = non_negative(w.sub(pl.add(b[3])).sub(pr.add(b[1])));
    Pt content_height;
    if (cell.span_cover) {
      // Its cell's content is measured where the cell stands.
      layout.cells.push_back(empty_layout());
    } else if (cell.content) {
      content_height = cell.content->wrap(kCellMeasureContext, content_width, kUnboundedHeight).height;
      layout.cells.push_back(empty_layout());
    } else {
      TableCell::ShownLines lines = cell.shown_lines(content_width);
      content_height = Pt::from_milli(__int128{cell.line_height.to_milli()} * static_cast<__int128>(lines.count()));
      layout.cells.push_back(std::move(lines.layout));
    }
    box.base = content_height.add(pt).add(pb);
    box.min_height = cell.min_height;
    const Pt h = std::max(box.base.add(b[0]).add(b[2]), cell.min_height);
    if (cell.row_span > 1 && !cell.span_cover) {
      // Its rows share its height once all of them are measured.
      layout.spans.push_back(RowSpanNeed{cell.row_span, h});
      box.spanning = true;
    } else {
      layout.height = std::max(layout.height, h);
    }
    boxes.push_back(box);
  }
  return boxes;
}

// How many line layouts lay_out_cells gives for the row: one per cell,
// none for a collapsed row.
std::size_t laid_out_cells(const TableRow& cells) {
  return !cells.empty() && cells.front().row_collapsed ? 0 : cells.size();
}

std::array<Pt, 4> separate_borders_of(const TableCell& cell, Pt w) {
  std::array<Pt, 4> b;
  for (std::size_t i = 0; i < 4; ++i) b[i] = cell.border_widths[i].resolve(w, cell.font_size, cell.root_font_size);
  return b;
}

// Lays out every row, on the pool from kParallelLayoutRows rows, results in
// row order.
template <class F>
void for_each_row(std::size_t count, F&& f) {
  if (count < kParallelLayoutRows) {
    for (std::size_t i = 0; i < count; ++i) f(i);
    return;
  }
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& r) {
      util::claim_thread_local_blocks();
      for (std::size_t i = r.begin(); i != r.end(); ++i) f(i);
    });
  });
}

std::vector<Pt> running_offsets(const std::vector<Pt>& heights) {
  std::vector<Pt> offsets;
  offsets.reserve(heights.size() + 1);
  offsets.push_back(Pt());
  for (Pt h : heights) offsets.push_back(offsets.back().add(h));
  return offsets;
}

std::int64_t width_key_of(Pt content_width) { return content_width.to_milli(); }

// Over the first `rows` body rows.
std::vector<std::uint64_t> visible_offsets(const TableData& d, std::size_t rows) {
  std::vector<std::uint64_t> offsets;
  // Every row visible (the usual table) needs no list.
  bool all = true;
  for (std::size_t i = 0; i < rows && all; ++i) all = row_is_visible(d.body_row(i));
  if (all) return offsets;
  offsets.reserve(rows + 1);
  offsets.push_back(0);
  for (std::size_t i = 0; i < rows; ++i) offsets.push_back(offsets.back() + (row_is_visible(d.body_row(i)) ? 1 : 0));
  return offsets;
}

// The rows the data shares go on as the layout of the table they come from
// has them, when that layout was made for the columns `l` has: then only
// the data's own rows are laid out. Returns how many rows to lay out.
std::size_t rows_to_lay_out(const TableData& d, const TableLayout& l) {
  if (!d.shared_rows || !d.shared_rows->layout) return d.body_count();
  const TableLayout& shared = *d.shared_rows->layout;
  if (!l.same_geometry(shared) || shared.column_widths != l.column_widths ||
      shared.body_row_count() < d.shared_rows->end) {
    return d.body_count();
  }
  return d.body_rows.size();
}

// Links the shared rows to their layout when only the own rows were laid out.
void link_shared_rows(const TableData& d, TableLayout& l, std::size_t laid_out) {
  if (laid_out == d.body_count() || !d.shared_rows) return;
  l.later = d.shared_rows->layout;
  l.later_begin = d.shared_rows->begin;
  l.later_end = d.shared_rows->end;
}

}  // namespace

void spread_row_spans(std::vector<Pt>& heights, const std::vector<std::vector<RowSpanNeed>>& needs,
                      const std::vector<RowSpanRow>& rows, Pt sy, std::vector<Pt>* added) {
  const std::size_t count = heights.size();
  if (added) added->assign(count, Pt());
  const auto row_kind = [&](std::size_t i) { return i < rows.size() ? rows[i] : RowSpanRow::Auto; };
  // Row by row from the top, so a span starting lower sees the rows as the
  // spans above left them.
  for (std::size_t i = 0; i < count && i < needs.size(); ++i) {
    for (const RowSpanNeed& need : needs[i]) {
      const std::size_t end = std::min<std::size_t>(count, i + std::max<std::uint32_t>(need.rows, 1));
      std::int64_t have = 0;
      std::int64_t shown = 0;
      std::int64_t open = 0;
      for (std::size_t j = i; j < end; ++j) {
        const RowSpanRow kind = row_kind(j);
        if (kind == RowSpanRow::Hidden) continue;
        if (shown > 0) have += sy.to_milli();
        have += heights[j].to_milli();
        ++shown;
        if (kind == RowSpanRow::Auto) ++open;
      }
      const std::int64_t extra = need.height.to_milli() - have;
      if (extra <= 0 || shown == 0) continue;
      // Rows of a declared height keep it while others can grow.
      const bool only_open = open > 0;
      const std::int64_t takers = only_open ? open : shown;
      std::int64_t given = 0;
      std::int64_t k = 0;
      for (std::size_t j = i; j < end; ++j) {
        const RowSpanRow kind = row_kind(j);
        if (kind == RowSpanRow::Hidden || (only_open && kind != RowSpanRow::Auto)) continue;
        ++k;
        const std::int64_t add = k == takers ? extra - given : extra / takers;
        given += add;
        heights[j] = heights[j].add(Pt::from_milli(add));
        if (added) (*added)[j] = (*added)[j].add(Pt::from_milli(add));
      }
    }
  }
}

RowSpanRow row_span_row(const TableRow& row) {
  if (!row_is_visible(row)) return RowSpanRow::Hidden;
  // A spanning cell's own height is its rows' together.
  const bool sized = std::any_of(row.begin(), row.end(), [](const TableCell& c) {
    return c.min_height > Pt() && (c.row_span <= 1 || c.span_cover);
  });
  return sized ? RowSpanRow::Sized : RowSpanRow::Auto;
}

RowLayout TableLayout::layout_row(const TableRow& cells, const std::vector<Pt>& column_widths) {
  RowLayout out;
  lay_out_cells(
      cells, column_widths,
      [](const TableCell& cell, std::size_t, std::size_t, Pt w) { return separate_borders_of(cell, w); }, out);
  return out;
}

RowLayout TableFlowable::layout_rows_for_draw(std::size_t row_index, const TableRow& cells,
                                              const std::vector<Pt>& widths) const {
  if (separate_borders) return TableLayout::layout_row(cells, widths);
  RowLayout out;
  const std::size_t n = column_count();
  lay_out_cells(
      cells, widths,
      [&](const TableCell& cell, std::size_t first, std::size_t end, Pt) {
        return collapsed_cell_borders(row_index, first, end - first, widths, n, cell).widths;
      },
      out);
  return out;
}

Pt TableFlowable::measure_rows(std::size_t row_position, const TableRow& cells, const std::vector<Pt>& widths,
                               std::size_t) const {
  return layout_rows_for_draw(row_position, cells, widths).height;
}

TableLayout TableLayout::compute(const TableData& data, Pt content_width, std::size_t column_count,
                                 TableLayoutMode mode, Pt sy) {
  TableLayout out;
  out.column_widths = TableFlowable::column_widths(data, content_width, column_count, mode);
  out.width_key = width_key_of(content_width);
  out.mode = mode;
  auto lay_out = [&](std::size_t count, auto row, std::vector<Pt>& heights, RowLines& cells) {
    heights.assign(count, Pt());
    cells.size_rows(count, [&](std::size_t i) { return laid_out_cells(row(i)); });
    std::vector<std::vector<RowSpanNeed>> spans(count);
    for_each_row(count, [&](std::size_t i) {
      RowLayout r = layout_row(row(i), out.column_widths);
      heights[i] = r.height;
      cells.fill(i, std::move(r.cells));
      spans[i] = std::move(r.spans);
    });
    if (std::any_of(spans.begin(), spans.end(), [](const auto& v) { return !v.empty(); })) {
      std::vector<RowSpanRow> kinds(count);
      for (std::size_t i = 0; i < count; ++i) kinds[i] = row_span_row(row(i));
      spread_row_spans(heights, spans, kinds, sy);
    }
  };
  lay_out(
      data.header_rows.size(), [&](std::size_t i) -> const TableRow& { return data.header_rows[i]; },
      out.header_heights, out.header_cells);
  const std::size_t rows = rows_to_lay_out(data, out);
  lay_out(
      rows, [&](std::size_t i) -> const TableRow& { return data.body_row(i); }, out.body_heights, out.body_cells);
  for (Pt h : out.header_heights) out.header_height = out.header_height.add(h);
  out.body_offsets = running_offsets(out.body_heights);
  out.body_visible_offsets = visible_offsets(data, rows);
  link_shared_rows(data, out, rows);
  return out;
}

TableLayout TableFlowable::compute_collapsed_layout(Pt content_width, std::size_t columns) const {
  const TableData& d = *data_;
  TableLayout out;
  out.collapsed = true;
  out.column_widths = column_widths(d, content_width, columns, mode, collapsed_outer_borders(content_width));
  out.width_key = width_key_of(content_width);
  out.mode = mode;
  const std::vector<Pt>& widths = out.column_widths;
  const std::size_t n = column_count();
  const std::size_t all_rows = d.body_count();
  const std::size_t rows = rows_to_lay_out(d, out);

  // Two views of the body alone: rows from i to the end with row i first
  // (top border counted, next row below), and row i by itself (top border
  // counted, the table's bottom below). Rows between others take the
  // second-view bottom of the first and no top.
  out.body_heights.assign(rows, Pt());
  out.body_first_heights.assign(rows, Pt());
  out.body_last_heights.assign(rows, Pt());
  out.body_single_heights.assign(rows, Pt());
  out.body_cells.size_rows(rows, [&](std::size_t i) { return laid_out_cells(d.body_row(i)); });
  std::vector<std::vector<RowSpanNeed>> spans(rows);
  for_each_row(rows, [&](std::size_t i) {
    TableFlowable run = *this;
    run.include_header_ = false;
    run.body_start_ = i;
    run.body_end_ = all_rows;
    TableFlowable alone = run;
    alone.body_end_ = i + 1;
    const TableRow& cells = d.body_row(i);
    std::vector<std::array<Pt, 4>> with_next;
    std::vector<Pt> bottom_last;
    RowLayout layout;
    const std::vector<CellBox> boxes = lay_out_cells(
        cells, widths,
        [&](const TableCell& cell, std::size_t first, std::size_t end, Pt) {
          const CollapsedBorders b = run.collapsed_cell_borders(0, first, end - first, widths, n, cell);
          with_next.push_back(b.widths);
          bottom_last.push_back(alone.collapsed_cell_borders(0, first, end - first, widths, n, cell).widths[2]);
          return b.widths;
        },
        layout);
    Pt mid, first, last, single;
    std::size_t k = 0;
    for (const CellBox& box : boxes) {
      if (box.skipped) continue;
      const Pt top = with_next[k][0];
      const Pt below = with_next[k][2];
      const Pt table_bottom = bottom_last[k];
      ++k;
      if (box.spanning) continue;
      auto height = [&](Pt t, Pt b) { return std::max(box.base.add(t).add(b), box.min_height); };
      mid = std::max(mid, height(Pt(), below));
      first = std::max(first, height(top, below));
      last = std::max(last, height(Pt(), table_bottom));
      single = std::max(single, height(top, table_bottom));
    }
    out.body_heights[i] = mid;
    out.body_first_heights[i] = first;
    out.body_last_heights[i] = last;
    out.body_single_heights[i] = single;
    out.body_cells.fill(i, std::move(layout.cells));
    spans[i] = std::move(layout.spans);
  });
  if (std::any_of(spans.begin(), spans.end(), [](const auto& v) { return !v.empty(); })) {
    // Every view of a row takes what its spans add between other rows.
    std::vector<RowSpanRow> kinds(rows);
    for (std::size_t i = 0; i < rows; ++i) kinds[i] = row_span_row(d.body_row(i));
    std::vector<Pt> added;
    spread_row_spans(out.body_heights, spans, kinds, Pt(), &added);
    for (std::size_t i = 0; i < rows; ++i) {
      out.body_first_heights[i] = out.body_first_heights[i].add(added[i]);
      out.body_last_heights[i] = out.body_last_heights[i].add(added[i]);
      out.body_single_heights[i] = out.body_single_heights[i].add(added[i]);
    }
  }
  out.body_offsets = running_offsets(out.body_heights);
  out.body_visible_offsets = visible_offsets(d, rows);
  link_shared_rows(d, out, rows);

  // Header rows as a part that shows them shows them; the last one's
  // height also depends on the part's first body row and is measured per
  // part, so its entry here is the one for a part without body rows.
  TableFlowable header_view = *this;
  header_view.include_header_ = true;
  header_view.body_start_ = 0;
  header_view.body_end_ = 0;
  out.header_heights.assign(d.header_rows.size(), Pt());
  out.header_cells.size_rows(d.header_rows.size(), [&](std::size_t h) { return laid_out_cells(d.header_rows[h]); });
  std::vector<std::vector<RowSpanNeed>> header_spans(d.header_rows.size());
  for_each_row(d.header_rows.size(), [&](std::size_t h) {
    RowLayout r = header_view.layout_rows_for_draw(h, d.header_rows[h], widths);
    out.header_heights[h] = r.height;
    out.header_cells.fill(h, std::move(r.cells));
    header_spans[h] = std::move(r.spans);
  });
  std::vector<RowSpanRow> header_kinds(d.header_rows.size());
  for (std::size_t h = 0; h < d.header_rows.size(); ++h) header_kinds[h] = row_span_row(d.header_rows[h]);
  spread_row_spans(out.header_heights, header_spans, header_kinds, Pt());
  for (Pt h : out.header_heights) out.header_height = out.header_height.add(h);
  return out;
}

void TableFlowable::stretch_to_min_height(TableLayout& l, Pt content_width) const {
  const TableData& d = *data_;
  // The parts of a cut row take rows whose heights were shared out already.
  if (l.later) return;
  const std::size_t rows = l.body_heights.size();
  std::int64_t total = l.header_height.to_milli();
  if (rows > 0) {
    total += l.body_offsets[rows].to_milli();
    if (l.collapsed) {
      // As a part showing every row places them: the first row carries the
      // top border when no header is shown above it, the last meets the
      // table's bottom.
      const bool top_first = d.header_rows.empty();
      if (rows == 1) {
        total += (top_first ? l.body_single_heights[0] : l.body_last_heights[0]).to_milli() -
                 l.body_heights[0].to_milli();
      } else {
        if (top_first) total += l.body_first_heights[0].to_milli() - l.body_heights[0].to_milli();
        total += l.body_last_heights[rows - 1].to_milli() - l.body_heights[rows - 1].to_milli();
      }
    }
  }
  std::uint64_t visible = l.own_visible_offset(rows);
  for (const TableRow& r : d.header_rows) visible += row_is_visible(r) ? 1 : 0;
  if (!l.collapsed && visible > 0) {
    const Pt sy = std::max(Pt(), border_spacing_y.resolve(content_width, font_size, root_font_size));
    total += static_cast<std::int64_t>(std::min<__int128>(__int128{sy.to_milli()} * (visible + 1), INT64_MAX / 4));
  }
  const std::int64_t extra = min_height.to_milli() - total;
  if (extra <= 0) return;
  if (rows == 0) {
    if (l.header_heights.empty()) return;
    l.header_heights.back() = l.header_heights.back().add(Pt::from_milli(extra));
    l.header_height = l.header_height.add(Pt::from_milli(extra));
    return;
  }
  // In proportion to the rows' heights (evenly when they have none); the
  // units lost to rounding go to the last row.
  __int128 weight_sum = 0;
  for (const Pt h : l.body_heights) weight_sum += std::max<std::int64_t>(h.to_milli(), 0);
  std::int64_t given = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::int64_t share =
        weight_sum > 0
            ? static_cast<std::int64_t>(__int128{std::max<std::int64_t>(l.body_heights[i].to_milli(), 0)} * extra /
                                        weight_sum)
            : extra / static_cast<std::int64_t>(rows);
    const std::int64_t add = i + 1 == rows ? extra - given : share;
    given += add;
    const Pt p = Pt::from_milli(add);
    l.body_heights[i] = l.body_heights[i].add(p);
    if (l.collapsed) {
      l.body_first_heights[i] = l.body_first_heights[i].add(p);
      l.body_last_heights[i] = l.body_last_heights[i].add(p);
      l.body_single_heights[i] = l.body_single_heights[i].add(p);
    }
  }
  l.body_offsets = running_offsets(l.body_heights);
}

std::shared_ptr<const TableLayout> TableFlowable::cached_layout(Pt content_width, std::size_t columns) const {
  const bool collapsed = !separate_borders;
  std::shared_ptr<const TableLayout> layout = data_->layout.get_or_compute([&] {
    TableLayout l = collapsed ? compute_collapsed_layout(content_width, columns)
                              : TableLayout::compute(*data_, content_width, columns, mode,
                                                     non_negative(border_spacing_y.resolve(content_width, font_size,
                                                                                           root_font_size)));
    if (min_height > Pt()) {
      // The parts of a cut row go on with the rows' own heights.
      auto natural = std::make_shared<const TableLayout>(l);
      stretch_to_min_height(l, content_width);
      l.natural = std::move(natural);
    }
    return l;
  });
  if (layout->width_key != width_key_of(content_width) || layout->column_widths.size() != columns ||
      layout->mode != mode || layout->collapsed != collapsed) {
    return nullptr;
  }
  return layout;
}

}  // namespace qv::layout
