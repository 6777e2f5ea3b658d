// The collapsed-borders choice: for each edge of a cell, the winner among
// the borders of the cell, its row, its row group, its column and column
// group, the neighbouring cell and the table. Each shared edge is reported
// once: as the bottom or right edge of the cell above or to the left; a
// top border only on the first row a part shows and a left border only in
// column 0.

#include <algorithm>

#include "layout/table/table.h"

namespace qv::layout {
namespace {

// Orders styles for borders of equal width; the higher number wins. At 1pt each, double (8) beats
// solid (7), but a 2pt dotted border beats a 1pt double one because width is compared first.
int style_priority(LineStyle s) {
  switch (s) {
    case LineStyle::Double: return 8;
    case LineStyle::Solid: return 7;
    case LineStyle::Dashed: return 6;
    case LineStyle::Dotted: return 5;
    case LineStyle::Ridge: return 4;
    case LineStyle::Outset: return 3;
    case LineStyle::Groove: return 2;
    case LineStyle::Inset: return 1;
  }
  return 0;
}

// Whose border a candidate is, from the table up to the cell. The rank matters only when width and
// style priority are equal, where a tie test looks at the current winner's rank.
enum Rank : int { kTable = 0, kColumnGroup = 1, kColumn = 2, kRowGroup = 3, kRow = 4, kCell = 5 };

struct Candidate {
  Pt width;
  LineStyle style = LineStyle::Solid;
  Color color;
  bool hidden = false;
  int rank = kTable;
};

// The running winner of one edge. Priority starts at 0, below each listed style, so an unhidden
// first candidate wins even at zero width and sets the style and colour.
struct Edge {
  Pt width;
  LineStyle style = LineStyle::Solid;
  Color color;
  int rank = -1;  // no winner yet
  int priority = 0;
  bool hidden = false;
};

// `tie` says whether the candidate also wins a full tie against the
// current winner's rank.
template <class Tie>
void consider(Edge& e, const Candidate& c, Tie tie) {
  // A hidden border ends the contest: the edge stays at zero width and later candidates, however
  // wide, are ignored.
  if (e.hidden) return;
  if (c.hidden) {
    e.hidden = true;
    e.width = Pt();
    return;
  }
  const int p = style_priority(c.style);
  const bool wins = c.width > e.width || (c.width == e.width && p > e.priority) ||
                    (c.width == e.width && p == e.priority && tie(e.rank));
  if (!wins) return;
  e.width = c.width;
  e.style = c.style;
  e.color = c.color;
  e.rank = c.rank;
  e.priority = p;
}

// Without a tie test the earlier candidate keeps a full tie, so the order of the calls decides
// between equals.
void consider(Edge& e, const Candidate& c) {
  consider(e, c, [](int) { return false; });
}

// Columns past the end of the list add nothing. The sum runs in 128 bits so that many wide columns
// do not overflow it on the way.
Pt sum_widths(const std::vector<Pt>& widths, std::size_t from, std::size_t to) {
  __int128 m = 0;
  for (std::size_t i = from; i < to && i < widths.size(); ++i) m += widths[i].to_milli();
  return Pt::from_milli(m);
}

Pt non_negative(Pt p) { return p < Pt() ? Pt() : p; }

Candidate cell_side(const TableCell& cell, std::size_t side, Pt base) {
  return Candidate{non_negative(cell.border_widths[side].resolve(base, cell.font_size, cell.root_font_size)),
                   cell.border_styles[side], cell.border_color, cell.border_hidden[side], kCell};
}
// The row's border is carried by the cell, and its lengths resolve against the cell's font sizes
// and the given base.
Candidate row_side(const TableCell& cell, std::size_t side, Pt base) {
  return Candidate{non_negative(cell.row_border_widths[side].resolve(base, cell.font_size, cell.root_font_size)),
                   cell.row_border_styles[side], cell.row_border_colors[side], cell.row_border_hidden[side], kRow};
}
Candidate group_side(const TableCell& cell, std::size_t side, Pt base) {
  return Candidate{non_negative(cell.group_border_widths[side].resolve(base, cell.font_size, cell.root_font_size)),
                   cell.group_border_styles[side], cell.group_border_colors[side], cell.group_border_hidden[side],
                   kRowGroup};
}
Candidate spec_side(const ColumnBorderSpec& spec, std::size_t side, Pt base, int rank) {
  const Length w = spec.widths[side].value_or(Length::not_set());
  return Candidate{non_negative(w.resolve(base, spec.font_size, spec.root_font_size)), spec.styles[side],
                   spec.colors[side], spec.hidden[side], rank};
}

// Null when the list is too short for the column or its entry is not present; the caller then adds
// no candidate.
const ColumnBorderSpec* column_spec(const TableData& d, std::size_t column) {
  if (column >= d.column_borders.size() || !d.column_borders[column].present()) return nullptr;
  return &d.column_borders[column];
}
const ColumnGroupBorderSpec* group_spec(const TableData& d, std::size_t column) {
  if (column >= d.column_group_borders.size() || !d.column_group_borders[column].spec.present()) return nullptr;
  return &d.column_group_borders[column];
}

// The cell of the row whose columns contain `column`, with its first column
// and span.
struct Covering {
  const TableCell* cell = nullptr;
  std::size_t first = 0;
  std::size_t end = 0;
};
// Walks the row from its first cell, cutting each span to the columns left but never below one.
// With n = 3 and two cells of span 2, the second covers only column 2. collapsed_cell_borders cuts
// its own cell the same way, and the two must agree for neighbours to meet at the same edge. A
// column that no cell reaches gives a null cell.
Covering covering_cell(const TableRow& row, std::size_t column, std::size_t n) {
  std::size_t c = 0;
  for (const TableCell& cell : row) {
    const std::size_t left = c >= n ? 0 : n - c;
    const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(left, 1),
                                                                               effective_colspan(cell.colspan)));
    if (column >= c && column < c + span) return Covering{&cell, c, c + span};
    c += span;
  }
  return {};
}

// Applied only to the finished result, so the contest still ranks the declared style: outset
// competes with 3, not with groove's 2.
LineStyle reported_style(LineStyle s) {
  if (s == LineStyle::Inset) return LineStyle::Ridge;
  if (s == LineStyle::Outset) return LineStyle::Groove;
  return s;
}

}  // namespace

// Runs one contest for each of the four edges. The cell's own borders enter first and the table's
// last, so a later candidate needs more width, a stronger style or a tie test to win.
CollapsedBorders TableFlowable::collapsed_cell_borders(std::size_t row_position, std::size_t first_column,
                                                       std::uint64_t span, const std::vector<Pt>& widths,
                                                       std::size_t columns, const TableCell& cell) const {
  const TableData& d = *data_;
  const std::size_t n = std::max<std::size_t>(columns, 1);
  const std::size_t left = first_column >= n ? 0 : n - first_column;
  // One past the cell's last column. With n = 4, a cell at column 3 with an effective span of 5
  // ends at 4; a cell starting beyond the last column still takes one.
  const std::size_t end =
      first_column + static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(left, 1), effective_colspan(span)));
  const Pt cell_width = sum_widths(widths, first_column, end);
  const Pt table_width = sum_widths(widths, 0, n);
  auto table_side = [&](std::size_t side) {
    return Candidate{non_negative(border_widths[side].resolve(table_width, font_size, root_font_size)),
                     border_styles[side], border_colors[side], border_hidden[side], kTable};
  };
  const std::size_t header_count = include_header_ ? d.header_rows.size() : 0;
  // Maps a position in the displayed part to a row, headers first. With one header row and
  // body_start_ = 10, position 3 is body row 12. Null past the part's last row.
  auto displayed_row = [&](std::size_t p) -> const TableRow* {
    if (p < header_count) return &d.header_rows[p];
    const std::uint64_t body = p - header_count + body_start_;
    if (body < body_end_ && body < d.body_count()) return &d.body_row(body);
    return nullptr;
  };

  Edge top, right, bottom, lft;

  consider(top, cell_side(cell, 0, cell_width));
  consider(top, row_side(cell, 0, cell_width));
  if (cell.first_in_group) consider(top, group_side(cell, 0, cell_width));
  if (row_position == 0) {
    consider(top, table_side(0));
  } else {
    // Only the width is cleared, as the row above reports this edge; the winner's style and colour
    // stay in the result.
    top.width = Pt();
  }

  if (first_column == 0) {
    consider(lft, cell_side(cell, 3, cell_width));
    consider(lft, group_side(cell, 3, cell_width));
    if (const ColumnGroupBorderSpec* g = group_spec(d, 0); g && g->first_in_group) {
      consider(lft, spec_side(g->spec, 3, sum_widths(widths, 0, 1), kColumnGroup));
    }
    if (const ColumnBorderSpec* c = column_spec(d, 0)) {
      // The column enters after its group, so the tie test lets it replace an equal group border
      // but not one of the cell or row group.
      consider(lft, spec_side(*c, 3, sum_widths(widths, 0, 1), kColumn),
               [](int rank) { return rank == kColumnGroup; });
    }
    consider(lft, table_side(3));
  }

  consider(right, cell_side(cell, 1, cell_width));
  // A row group's side border lies on the table's outer edge, so it counts only for a cell that
  // reaches the last column.
  if (end == n) consider(right, group_side(cell, 1, cell_width));
  const std::size_t last = end - 1;
  if (const ColumnGroupBorderSpec* g = group_spec(d, last); g && g->last_in_group) {
    consider(right, spec_side(g->spec, 1, sum_widths(widths, last, last + 1), kColumnGroup));
  }
  if (const ColumnBorderSpec* c = column_spec(d, last)) {
    consider(right, spec_side(*c, 1, sum_widths(widths, last, last + 1), kColumn),
             [](int rank) { return rank < kColumn; });
  }
  if (end < n) {
    if (const TableRow* row = displayed_row(row_position)) {
      const Covering nb = covering_cell(*row, end, n);
      if (nb.cell) {
        consider(right, cell_side(*nb.cell, 3, sum_widths(widths, nb.first, nb.end)),
                 [&](int rank) { return rank < kCell || (rank == kCell && rtl); });
      }
    }
    if (const ColumnBorderSpec* c = column_spec(d, end)) {
      consider(right, spec_side(*c, 3, sum_widths(widths, end, end + 1), kColumn),
               [&](int rank) { return rank < kColumn || (rank == kColumn && rtl); });
    }
    if (const ColumnGroupBorderSpec* g = group_spec(d, end); g && g->first_in_group) {
      consider(right, spec_side(g->spec, 3, sum_widths(widths, end, end + 1), kColumnGroup),
               [&](int rank) { return rank < kColumnGroup || (rank == kColumnGroup && rtl); });
    }
  } else {
    consider(right, table_side(1));
  }

  consider(bottom, cell_side(cell, 2, cell_width));
  consider(bottom, row_side(cell, 2, cell_width));
  if (cell.last_in_group) consider(bottom, group_side(cell, 2, cell_width));
  if (const TableRow* next = displayed_row(row_position + 1)) {
    // Each column is checked because several cells may lie below a wide one. A cell below that
    // spans several columns is considered again for each, which changes nothing, as it cannot win
    // a tie against a cell. Equal cells below leave the edge to the first.
    for (std::size_t c = first_column; c < end; ++c) {
      const Covering below = covering_cell(*next, c, n);
      if (!below.cell) continue;
      const Pt base = sum_widths(widths, below.first, below.end);
      consider(bottom, cell_side(*below.cell, 0, base), [](int rank) { return rank < kCell; });
      consider(bottom, row_side(*below.cell, 0, base), [](int rank) { return rank < kRow; });
      if (below.cell->first_in_group) consider(bottom, group_side(*below.cell, 0, base));
    }
  } else {
    // No row follows in this part, so the table's bottom border enters here even where the part
    // ends before the table does.
    consider(bottom, table_side(2));
  }

  CollapsedBorders out;
  const Edge* edges[4] = {&top, &right, &bottom, &lft};
  for (std::size_t i = 0; i < 4; ++i) {
    out.widths[i] = edges[i]->hidden ? Pt() : edges[i]->width;
    out.colors[i] = edges[i]->color;
    out.styles[i] = reported_style(edges[i]->style);
  }
  return out;
}

}  // namespace qv::layout
