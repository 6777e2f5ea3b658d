// Table construction with copy-on-write of the shared data, the shared
// computations (column count, spacing, visible rows), wrap and split.

#include <algorithm>
#include <utility>

#include "layout/recorder.h"
#include "layout/table/table.h"
#include "layout/table/table_debug.h"

namespace qv::layout {
namespace {

Pt non_negative(Pt p) { return p < Pt() ? Pt() : p; }
Pt times(Pt p, std::uint64_t n) { return Pt::from_milli(__int128{p.to_milli()} * static_cast<__int128>(n)); }

std::uint64_t row_columns(const TableRow& row) {
  std::uint64_t sum = 0;
  for (const TableCell& cell : row) {
    sum += effective_colspan(cell.colspan);
    if (sum >= kMaxTableColumns) return kMaxTableColumns;
  }
  return sum;
}

std::uint64_t count_visible(const std::vector<TableRow>& rows, std::uint64_t from, std::uint64_t to) {
  std::uint64_t n = 0;
  for (std::uint64_t i = from; i < to && i < rows.size(); ++i) n += row_is_visible(rows[i]) ? 1 : 0;
  return n;
}

std::uint64_t count_visible_body(const TableData& d, std::uint64_t from, std::uint64_t to) {
  std::uint64_t n = 0;
  for (std::uint64_t i = from; i < to && i < d.body_count(); ++i) n += row_is_visible(d.body_row(i)) ? 1 : 0;
  return n;
}

// (count - 1) spacings for count visible rows, none below 2.
Pt between(Pt sy, std::uint64_t count) { return count >= 2 ? times(sy, count - 1) : Pt(); }

}  // namespace

std::string_view table_layout_mode_name(TableLayoutMode mode) {
  return mode == TableLayoutMode::Fixed ? "Fixed" : "Auto";
}

bool row_is_visible(const TableRow& row) { return row.empty() || !row.front().row_collapsed; }

namespace {

// The widest of the rows, at least 1, at most kMaxTableColumns.
std::uint64_t widest_row(const std::vector<TableRow>& rows) {
  std::uint64_t n = 1;
  for (const TableRow& r : rows) n = std::max(n, row_columns(r));
  return n;
}

// The column count from the widest row and the column lists.
std::size_t count_with_lists(const TableData& d, std::uint64_t widest) {
  std::uint64_t n = widest;
  n = std::max<std::uint64_t>(n, d.column_widths.size());
  n = std::max<std::uint64_t>(n, d.column_borders.size());
  n = std::max<std::uint64_t>(n, d.column_group_borders.size());
  n = std::max<std::uint64_t>(n, d.collapsed_columns.size());
  return static_cast<std::size_t>(std::min<std::uint64_t>(n, kMaxTableColumns));
}

}  // namespace

std::size_t TableData::column_count() const {
  std::uint64_t widest = std::max(widest_row(header_rows), widest_row(body_rows));
  if (shared_rows) {
    for (std::size_t i = shared_rows->begin; i < shared_rows->end; ++i) {
      widest = std::max(widest, row_columns(shared_rows->data->body_row(i)));
    }
  }
  return count_with_lists(*this, widest);
}

const MetaEntries& TableData::body_row_info(std::size_t i) const {
  static const MetaEntries none;
  if (i < body_rows.size()) return i < row_info.size() ? row_info[i] : none;
  if (!shared_rows) return none;
  return shared_rows->data->body_row_info(shared_rows->begin + i - body_rows.size());
}

void TableData::own_shared_rows() {
  if (!shared_rows) return;
  const SharedBodyRows shared = std::move(*shared_rows);
  shared_rows.reset();
  row_info.resize(body_rows.size());
  for (std::size_t i = shared.begin; i < shared.end; ++i) {
    body_rows.push_back(shared.data->body_row(i));
    row_info.push_back(shared.data->body_row_info(i));
  }
}

TableFlowable::TableFlowable(std::vector<TableRow> body_rows, std::uint32_t table_id)
    : data_(std::make_shared<TableData>()), table_id_(table_id) {
  prepare_cell_contents(body_rows);
  body_end_ = body_rows.size();
  data_->body_rows = std::move(body_rows);
  widest_body_row_ = widest_row(data_->body_rows);
  column_count_ = count_with_lists(*data_, widest_body_row_);
}

// Only a change of the header rows rescans them; the body rows are fixed by
// the constructor. The column lists are short, the rows of a long table are
// not.
template <bool kHeaderChange, class F>
TableFlowable TableFlowable::with_data_change(F&& change) && {
  if (data_.use_count() == 1) {
    data_->own_shared_rows();
    change(*data_);
    data_->layout.reset();
  } else {
    auto copy = std::make_shared<TableData>(data_->clone());
    copy->own_shared_rows();
    change(*copy);
    data_ = std::move(copy);
  }
  if constexpr (kHeaderChange) widest_header_row_ = widest_row(data_->header_rows);
  column_count_ = count_with_lists(*data_, std::max(widest_header_row_, widest_body_row_));
  return std::move(*this);
}

TableFlowable TableFlowable::with_header_rows(std::vector<TableRow> rows) && {
  prepare_cell_contents(rows);
  return std::move(*this).with_data_change<true>([&](TableData& d) { d.header_rows = std::move(rows); });
}

TableFlowable TableFlowable::with_row_info(std::vector<MetaEntries> info) && {
  return std::move(*this).with_data_change<false>([&](TableData& d) {
    // Rows past the list have none: a long table of rows without pairs
    // keeps no list at all.
    if (info.size() > d.body_rows.size()) info.resize(d.body_rows.size());
    while (!info.empty() && info.back().empty()) info.pop_back();
    info.shrink_to_fit();
    d.row_info = std::move(info);
  });
}

TableFlowable TableFlowable::with_column_widths(std::vector<ColumnWidthSpec> specs) && {
  return std::move(*this).with_data_change<false>([&](TableData& d) { d.column_widths = std::move(specs); });
}

TableFlowable TableFlowable::with_column_borders(std::vector<ColumnBorderSpec> specs) && {
  return std::move(*this).with_data_change<false>([&](TableData& d) { d.column_borders = std::move(specs); });
}

TableFlowable TableFlowable::with_column_group_borders(std::vector<ColumnGroupBorderSpec> specs) && {
  return std::move(*this).with_data_change<false>([&](TableData& d) { d.column_group_borders = std::move(specs); });
}

TableFlowable TableFlowable::with_collapsed_columns(std::vector<bool> collapsed) && {
  return std::move(*this).with_data_change<false>([&](TableData& d) { d.collapsed_columns = std::move(collapsed); });
}

TableFlowable TableFlowable::with_tag_role(std::string_view role) && {
  tag_role_ = std::make_shared<const std::string>(role);
  return std::move(*this);
}

TableSpacing TableFlowable::spacing_for(Pt available_width) const {
  TableSpacing s;
  if (separate_borders) {
    s.sx = non_negative(border_spacing_x.resolve(available_width, font_size, root_font_size));
    s.sy = non_negative(border_spacing_y.resolve(available_width, font_size, root_font_size));
  }
  const std::size_t n = column_count();
  std::uint64_t visible = 0;
  for (std::size_t i = 0; i < n; ++i) visible += data_->column_collapsed(i) ? 0 : 1;
  const Pt total = visible == 0 ? Pt() : times(s.sx, visible + 1);
  s.content_width = non_negative(available_width.sub(total));
  return s;
}


TableFlowable::PartGeometry TableFlowable::geometry(Pt available_width) const {
  const TableData& d = *data_;
  PartGeometry g;
  g.columns = column_count();
  g.spacing = spacing_for(available_width);
  g.header_rows = include_header_ ? d.header_rows.size() : 0;
  g.lo = std::min<std::uint64_t>(body_start_, d.body_count());
  g.hi = std::clamp<std::uint64_t>(body_end_, g.lo, d.body_count());
  g.visible_header = count_visible(d.header_rows, 0, g.header_rows);
  g.layout = cached_layout(g.spacing.content_width, g.columns);
  // The layout's running count answers in constant time: a long table cut
  // page by page would otherwise count its remaining rows for every page.
  g.visible_body = g.layout ? g.layout->visible_offset(g.hi) - g.layout->visible_offset(g.lo)
                            : count_visible_body(d, g.lo, g.hi);
  g.widths = g.layout ? g.layout->column_widths
                      : column_widths(d, g.spacing.content_width, g.columns, mode,
                                      collapsed_outer_borders(g.spacing.content_width));
  return g;
}

std::array<Pt, 2> TableFlowable::collapsed_outer_borders(Pt content_width) const {
  if (separate_borders) return {};
  std::array<Pt, 2> out;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::size_t side = k == 0 ? 3 : 1;
    if (border_hidden[side]) continue;
    out[k] = non_negative(border_widths[side].resolve(content_width, font_size, root_font_size));
  }
  return out;
}

namespace {

// Heights of body rows [s, m) of a part showing [lo, hi), each row as that
// part positions it (collapsed borders: the first row shown carries the top
// border when no header precedes it; the part's last row meets the table's
// bottom border).
Pt cached_body_height(const TableLayout& l, std::uint64_t lo, std::uint64_t hi, bool top_row_first,
                      std::uint64_t s, std::uint64_t m) {
  if (m <= s) return Pt();
  Pt h = l.row_offset(m).sub(l.row_offset(s));
  if (!l.collapsed) return h;
  if (s == lo) {
    const Pt own = hi - lo == 1 ? (top_row_first ? l.row_single_height(lo) : l.row_last_height(lo))
                                : (top_row_first ? l.row_first_height(lo) : l.row_height(lo));
    h = h.sub(l.row_height(lo)).add(own);
  }
  if (m == hi && hi - 1 != lo && hi - 1 >= s) h = h.sub(l.row_height(hi - 1)).add(l.row_last_height(hi - 1));
  return h;
}

}  // namespace

Pt TableFlowable::header_block_height(const PartGeometry& g) const {
  if (!include_header_) return Pt();
  const TableData& d = *data_;
  Pt h;
  if (g.layout && !g.layout->collapsed) {
    h = g.layout->header_height;
  } else if (g.layout && g.header_rows > 0) {
    for (std::size_t i = 0; i + 1 < g.header_rows; ++i) h = h.add(g.layout->header_heights[i]);
    const std::size_t last = g.header_rows - 1;
    h = h.add(g.hi > g.lo ? measure_rows(last, d.header_rows[last], g.widths, g.columns)
                          : g.layout->header_heights[last]);
  } else {
    for (std::size_t i = 0; i < g.header_rows; ++i) h = h.add(measure_rows(i, d.header_rows[i], g.widths, g.columns));
  }
  h = h.add(between(g.spacing.sy, g.visible_header));
  if (g.visible_header > 0 && g.visible_body > 0) h = h.add(g.spacing.sy);
  return h;
}

std::vector<Pt> TableFlowable::measured_body_heights(const PartGeometry& g) const {
  const TableData& d = *data_;
  const std::size_t rows = static_cast<std::size_t>(g.hi - g.lo);
  std::vector<Pt> heights(rows);
  std::vector<std::vector<RowSpanNeed>> spans(rows);
  std::vector<RowSpanRow> kinds(rows);
  bool any_span = false;
  for (std::size_t k = 0; k < rows; ++k) {
    const TableRow& row = d.body_row(g.lo + k);
    RowLayout r = layout_rows_for_draw(g.header_rows + k, row, g.widths);
    heights[k] = r.height;
    any_span = any_span || !r.spans.empty();
    spans[k] = std::move(r.spans);
    kinds[k] = row_span_row(row);
  }
  if (any_span) spread_row_spans(heights, spans, kinds, g.spacing.sy);
  return heights;
}

namespace {

bool has_span_cover(const TableRow& row) {
  return std::any_of(row.begin(), row.end(), [](const TableCell& c) { return c.span_cover; });
}

}  // namespace

std::uint64_t TableFlowable::cut_before_spans(const PartGeometry& g, std::uint64_t cut) const {
  if (cut <= g.lo || cut >= g.hi) return cut;
  const TableData& d = *data_;
  // A row holding covers lies inside some cell's span; the row the span
  // starts in holds none of that span's.
  std::uint64_t s = cut;
  while (s > g.lo && has_span_cover(d.body_row(s))) --s;
  return s > g.lo ? s : cut;
}

Pt TableFlowable::part_height(const PartGeometry& g) const {
  Pt body;
  if (g.layout) {
    body = cached_body_height(*g.layout, g.lo, g.hi, g.header_rows == 0, g.lo, g.hi);
  } else {
    for (const Pt h : measured_body_heights(g)) body = body.add(h);
  }
  return g.outer().add(header_block_height(g)).add(body).add(between(g.spacing.sy, g.visible_body));
}

Size TableFlowable::wrap(const LayoutContext&, Pt available_width, Pt) const {
  const LayoutSpan span;
  const PartGeometry g = geometry(available_width);
  const Pt height = std::max(part_height(g), least_height_);
  if (const std::optional<LayoutRecorder> recorder = current_layout_recorder()) {
    recorder->perf_log.perf_counts("layout.table.counts", recorder->doc_id,
                                   {{"cols", g.columns},
                                    {"header_rows", data_->header_rows.size()},
                                    {"body_rows", body_end_ > body_start_ ? body_end_ - body_start_ : 0}});
  }
  if (table_debug_enabled()) {
    write_debug_line("[table.debug.wrap] id=" + std::to_string(table_id_) + " data_ptr=" +
                     format_data_ptr(data_.get()) + " cols=" + std::to_string(g.columns) +
                     " avail_width_pt=" + format_pt3(available_width) +
                     " body_rows=" + std::to_string(body_end_ > body_start_ ? body_end_ - body_start_ : 0) +
                     " include_header=" + (include_header_ ? "true" : "false") + " height_pt=" + format_pt3(height) +
                     "\n");
  }
  span.finish("layout.table.wrap");
  return Size{available_width, height};
}

std::unique_ptr<TableFlowable> TableFlowable::make_part(std::uint64_t start, std::uint64_t end, bool include_header,
                                                        bool header_repeated) const {
  auto part = std::make_unique<TableFlowable>(*this);
  part->body_start_ = start;
  part->body_end_ = end;
  part->include_header_ = include_header;
  part->header_repeated_ = include_header && header_repeated;
  part->least_height_ = Pt();
  return part;
}

SplitParts TableFlowable::split_at(std::uint64_t cut, bool first_header, bool rest_header, bool rest_repeated) const {
  SplitParts parts;
  auto first = make_part(body_start_, cut, first_header, header_repeated_ && first_header);
  first->break_props.break_before = style::BreakValue::Auto;
  first->break_props.break_after = style::BreakValue::Auto;
  auto rest = make_part(cut, body_end_, rest_header, rest_repeated);
  rest->break_props.break_before = style::BreakValue::Auto;
  parts.first = std::move(first);
  parts.rest = std::move(rest);
  return parts;
}

// The first body row of the part that does not fit `room` (g.hi when all
// fit), rows measured as this part positions them.
std::optional<std::uint64_t> TableFlowable::find_cut(const PartGeometry& g, Pt room) const {
  const TableData& d = *data_;
  const Pt sy = g.spacing.sy;
  if (g.layout) {
    const TableLayout& l = *g.layout;
    std::uint64_t low = g.lo;
    std::uint64_t high = g.hi;
    while (low < high) {
      const std::uint64_t mid = low + (high - low + 1) / 2;
      const std::uint64_t visible = l.visible_offset(mid) - l.visible_offset(g.lo);
      const Pt h = cached_body_height(l, g.lo, g.hi, g.header_rows == 0, g.lo, mid).add(between(sy, visible));
      if (h > room) {
        high = mid - 1;
      } else {
        low = mid;
      }
    }
    return cut_before_spans(g, low);
  }
  Pt total;
  bool counted = false;
  const std::vector<Pt> heights = measured_body_heights(g);
  for (std::uint64_t i = g.lo; i < g.hi; ++i) {
    const bool visible = row_is_visible(d.body_row(i));
    if (visible && counted) total = total.add(sy);
    counted = counted || visible;
    total = total.add(heights[i - g.lo]);
    if (total > room) return cut_before_spans(g, i);
  }
  return g.hi;
}

std::optional<SplitParts> TableFlowable::split(const LayoutContext& ctx, Pt available_width, Pt available_height) const {
  const PartGeometry g = geometry(available_width);
  if (g.hi <= g.lo) return std::nullopt;
  const Pt room = available_height.sub(header_block_height(g)).sub(g.outer());
  std::uint64_t cut = room > Pt() ? *find_cut(g, room) : g.lo;
  if (cut == g.hi) return std::nullopt;

  if (cut > g.lo) {
    // With collapsed borders the last row of the first part meets the
    // table's bottom border, which may be wider than the border it had
    // between rows: step back until the first part as placed fits.
    if (!separate_borders) {
      while (cut > g.lo + 1) {
        const std::unique_ptr<TableFlowable> first = make_part(g.lo, cut, include_header_, header_repeated_);
        if (first->part_height(first->geometry(available_width)) <= available_height) break;
        --cut;
      }
    }
    return split_at(cut, include_header_, repeat_header, true);
  }

  // Not even the first body row fits under the header: its cells are cut
  // when some of their content fits.
  if (room > Pt()) {
    if (std::optional<SplitParts> parts = split_first_row(ctx, g, available_height, room)) return parts;
  }
  // Nothing of the row fits. Giving nothing here
  // would make the paginator place the whole rest in one frame, pushing
  // every later row off the page; cut instead, so that only the piece
  // that cannot fit is forced.
  const std::uint64_t rows = g.hi - g.lo;
  if (include_header_ && header_repeated_ && g.header_rows > 0) {
    // A repeated header that leaves no room for a row is dropped here: this
    // part stands at the top of a frame, so the header can never fit with a
    // row in a frame of this height.
    const std::unique_ptr<TableFlowable> bare = make_part(g.lo, g.hi, false, false);
    const PartGeometry b = bare->geometry(available_width);
    const Pt bare_room = available_height.sub(b.outer());
    const std::uint64_t bare_cut = bare_room > Pt() ? *bare->find_cut(b, bare_room) : g.lo;
    if (rows == 1) {
      // The header alone first (forced), then the row without it.
      return split_at(g.lo, true, false, false);
    }
    if (bare_cut == g.hi) return split_at(g.hi - 1, false, false, false);
    return split_at(std::max(bare_cut, g.lo + 1), false, repeat_header, true);
  }
  if (include_header_ && g.header_rows > 0 && room <= Pt()) {
    // The header alone takes the whole height: it goes first on its own.
    return split_at(g.lo, true, repeat_header, true);
  }
  if (rows < 2) return std::nullopt;
  return split_at(g.lo + 1, include_header_, repeat_header, true);
}

FlowablePtr TableFlowable::clone_box() const { return std::make_unique<TableFlowable>(*this); }

}  // namespace qv::layout
