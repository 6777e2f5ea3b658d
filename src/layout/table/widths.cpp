// Column widths in fixed and automatic mode, in integer milli-points.
//
// Automatic mode measures every cell for a minimum and a maximum width.
// Large tables measure their cells on the worker pool, but the measured
// needs are always applied to the columns in row order afterwards: a
// spanning cell's share depends on what earlier rows put into its columns,
// so applying in any other order would make the widths follow the pool's
// cuts (and so the thread count).

#include <algorithm>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "layout/table/table.h"
#include "layout/table/table_debug.h"
#include "util/utf8.h"
#include "util/thread_blocks.h"

namespace qv::layout {
namespace {

// Block content is never wrapped at less than this while measuring, so a span width of zero still
// gives wrap a positive width.
constexpr Pt kOnePt = Pt::from_milli(1000);
// Header and body rows are counted together against this; below it the rows are measured one after
// another on the calling thread.
constexpr std::size_t kParallelWidthRows = 64;

std::int64_t milli_at_least_zero(Pt p) { return std::max<std::int64_t>(p.to_milli(), 0); }

// Shares `amount` out over the listed columns: amount div count each, one
// more to the first amount mod count columns.
void share_out(std::vector<std::int64_t>& out, const std::vector<std::size_t>& columns, std::int64_t amount) {
  // The guard also keeps an empty column list from dividing by zero below.
  if (columns.empty() || amount <= 0) return;
  const auto count = static_cast<std::int64_t>(columns.size());
  const std::int64_t each = amount / count;
  // The shares add up to exactly the amount: 10 over three columns gives 3 each with 1 left over,
  // so 4, 3 and 3.
  const std::int64_t extra = amount % count;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    out[columns[k]] += each + (static_cast<std::int64_t>(k) < extra ? 1 : 0);
  }
}

std::vector<std::size_t> all_columns(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// What one cell asks of its columns.
struct CellNeed {
  // Index of the leftmost column the cell covers.
  std::size_t first = 0;
  // Already clipped to the columns that remain, so first + span stays within the table.
  std::uint64_t span = 1;
  std::optional<std::int64_t> pref;  // the declared width, when the cell has one
  // Both min and max include the cell's padding and borders, in milli-points.
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int64_t rigid = 0;  // of min, what no break between characters narrows
  Pt span_width;
};

// Takes at most 24 characters, counted by decoded character and not by byte, so the cut falls
// between characters. Line feeds are written as a backslash and an n to keep the debugging record
// on one line.
std::string text_preview(std::string_view text) {
  std::string out;
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size() && n < 24; ++n) {
    const util::Utf8Char c = util::decode_utf8(text, pos);
    if (c.code == U'\n') {
      out += "\\n";
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

// Works out the cell's padding and borders first, then its narrowest and widest content by one of
// four routes: block content, no-wrap text, text with preserved spaces, or plain text. It changes
// no column measures itself; apply_need does that with the result.
CellNeed measure_cell(const WidthMeasureContext& ctx, std::size_t column, const TableCell& cell) {
  CellNeed need;
  need.first = column;
  // The column must lie below ctx.columns or the unsigned subtraction wraps round; both callers
  // stop before that. With 5 columns, a cell at column 3 with a colspan of 4 gets a span of 2.
  need.span = std::min<std::uint64_t>(ctx.columns - column, effective_colspan(cell.colspan));
  // The product is taken in 128 bits so that a wide share times a large span cannot overflow.
  need.span_width = Pt::from_milli(__int128{ctx.even_share.to_milli()} * need.span);
  const Pt sw = need.span_width;
  const Pt fs = cell.style().font_size;
  Pt left_border = cell.border_widths[3].resolve(sw, fs, cell.root_font_size);
  Pt right_border = cell.border_widths[1].resolve(sw, fs, cell.root_font_size);
  // A collapsed outer border wider than the cell's own takes its place.
  if (column == 0) left_border = std::max(left_border, ctx.outer_left);
  // Tested on the cell's end and not its start, so a spanning cell that reaches the last column
  // meets the outer border too.
  if (column + need.span >= ctx.columns) right_border = std::max(right_border, ctx.outer_right);
  const Pt extra = cell.padding[1]
                       .resolve(sw, fs, cell.root_font_size)
                       .add(cell.padding[3].resolve(sw, fs, cell.root_font_size))
                       .add(left_border)
                       .add(right_border);
  // A cell's width is that of its content: its padding and borders come on top.
  if (cell.width) {
    // The declared width resolves against the whole available width, not the span's even share.
    // Width and extra are each held at zero or above, so a negative one cannot eat into the other.
    need.pref = milli_at_least_zero(cell.width->resolve(ctx.available_width, cell.font_size, cell.root_font_size)) +
                milli_at_least_zero(extra);
  }
  Pt min_content;
  Pt max_content;
  if (cell.content) {
    // Block content wraps at the column's width like plain text: its
    // minimum is its narrowest layout, not its unwrapped width.
    const std::optional<Pt> preferred = cell.content->preferred_width();
    // Content that reports no minimum counts as zero here; the wrap below still gives it a
    // maximum.
    min_content = cell.content->min_content_width().value_or(Pt());
    // The wrap at the even share, with no height limit, shows how wide the content really gets.
    // The largest of the three figures is taken, so the maximum cannot fall below the minimum.
    const Size wrapped = cell.content->wrap(kCellMeasureContext, std::max(sw, kOnePt), kUnboundedHeight);
    max_content = std::max({min_content, preferred.value_or(Pt()), wrapped.width});
  } else if (cell.nowrap) {
    // The line cannot be broken, so its narrowest and widest widths are the same.
    min_content = max_content = cell.max_content_width();
  } else if (cell.preserve_spaces) {
    const std::string_view t = cell.source_text();
    // With spaces preserved, a break may fall after any character: the minimum is the widest
    // single character, not the widest word.
    for (std::size_t pos = 0; pos < t.size();) {
      const util::Utf8Char c = util::decode_utf8(t, pos);
      min_content = std::max(min_content, cell.measure_text(t.substr(pos, c.length)));
      pos += c.length;
    }
    max_content = cell.max_content_width();
  } else {
    const std::string_view t = cell.source_text();
    min_content = std::max(min_content, widest_word(t, [&cell](std::string_view word) { return cell.measure_text(word); }));
    // No word gave a width, as with text of nothing but spaces; the text measured as a whole then
    // serves as the minimum.
    if (min_content == Pt()) min_content = cell.measure_text(t);
    max_content = cell.max_content_width();
  }
  need.min = min_content.add(extra).to_milli();
  need.max = max_content.add(extra).to_milli();
  // Text breaks between characters at the cell's edge; a no-wrap line or
  // content that is no paragraph does not.
  if ((cell.content && !cell.content_breaks_words && !cell.content_scales) || cell.nowrap) need.rigid = need.min;
  return need;
}

// Each measure is filled on its own, so a cell may raise the minimum of its columns and leave
// their maximum alone. A rigid need of zero changes nothing, as distribute_span_deficit ignores
// needs below one.
void apply_need(const CellNeed& need, ColumnMeasures& m) {
  if (need.pref) distribute_span_deficit(m.pref, need.first, need.span, *need.pref);
  distribute_span_deficit(m.min, need.first, need.span, need.min);
  distribute_span_deficit(m.max, need.first, need.span, need.max);
  distribute_span_deficit(m.rigid, need.first, need.span, need.rigid);
}

// Walks the row as measure_row_widths does but only gathers the needs, which lets rows be measured
// in any order.
std::vector<CellNeed> collect_row_needs(const WidthMeasureContext& ctx, const TableRow& cells) {
  std::vector<CellNeed> needs;
  needs.reserve(cells.size());
  std::size_t c = 0;
  for (const TableCell& cell : cells) {
    // Cells past the last column are dropped.
    if (c >= ctx.columns) break;
    needs.push_back(measure_cell(ctx, c, cell));
    c += static_cast<std::size_t>(needs.back().span);
  }
  return needs;
}

// Every row's needs measured on the pool, then applied in row order;
// `row(i)` gives row i of `count`.
template <class Row>
void measure_rows_parallel(const WidthMeasureContext& ctx, std::size_t count, Row row, ColumnMeasures& m) {
  // One slot for each row, made before the loop starts: tasks write to different elements and need
  // no lock.
  std::vector<std::vector<CellNeed>> needs(count);
  // Isolation keeps the waiting thread from picking up unrelated pool tasks in the middle of this
  // measurement.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const tbb::blocked_range<std::size_t>& r) {
      util::claim_thread_local_blocks();
      for (std::size_t i = r.begin(); i != r.end(); ++i) needs[i] = collect_row_needs(ctx, row(i));
    });
  });
  for (const std::vector<CellNeed>& row : needs) {
    for (const CellNeed& need : row) apply_need(need, m);
  }
}

// Only the column specifications and the first row count here; no cell content is measured. Widths
// are gathered in `width`, and `hinted` marks the columns that something has spoken for.
std::vector<std::int64_t> fixed_widths(const TableData& data, const WidthMeasureContext& ctx, std::int64_t avail) {
  const std::size_t n = ctx.columns;
  const Pt w = ctx.available_width;
  if (ctx.verbose) {
    write_debug_line("[table.debug.widths.fixed.begin] data_ptr=" + format_data_ptr(ctx.data_identity) +
                     " columns=" + std::to_string(n) + " avail_width_pt=" + format_shortest_f32(w.to_f32()) +
                     " approx_col_pt=" + format_shortest_f32(ctx.even_share.to_f32()) +
                     " header_rows=" + std::to_string(data.header_rows.size()) +
                     " body_rows=" + std::to_string(data.body_count()) + "\n");
  }
  std::vector<std::int64_t> width(n, 0);
  std::vector<bool> hinted(n, false);
  for (std::size_t i = 0; i < n && i < data.column_widths.size(); ++i) {
    const ColumnWidthSpec& spec = data.column_widths[i];
    if (!spec.width) continue;
    // Set even when the width resolves to zero: such a column is settled and takes no leftover
    // while unhinted columns exist.
    hinted[i] = true;
    width[i] = std::max(width[i], milli_at_least_zero(spec.width->resolve(w, spec.font_size, spec.root_font_size)));
  }
  // The first header row decides, or the first body row when there is no header; an empty table
  // has only its column specifications.
  const TableRow* first_row = !data.header_rows.empty() ? &data.header_rows.front()
                              : data.body_count() > 0 ? &data.body_row(0)
                                                        : nullptr;
  if (first_row) {
    std::size_t c = 0;
    for (const TableCell& cell : *first_row) {
      if (c >= n) break;
      const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(n - c, effective_colspan(cell.colspan)));
      if (cell.width) {
        const std::int64_t need = milli_at_least_zero(cell.width->resolve(w, cell.font_size, cell.root_font_size));
        std::int64_t s = 0;
        std::vector<std::size_t> unhinted;
        for (std::size_t k = c; k < c + span; ++k) {
          if (hinted[k]) {
            s += width[k];
          } else {
            unhinted.push_back(k);
          }
        }
        // A cell's width only fills columns that have no hint yet; when all of them are hinted the
        // cell changes nothing.
        if (!unhinted.empty()) {
          // What the hinted columns already hold is taken off first. A cell of 100000 over three
          // columns, one hinted at 40000, leaves 60000, so 30000 for each of the other two.
          const std::int64_t d = std::max<std::int64_t>(need - s, 0);
          const auto count = static_cast<std::int64_t>(unhinted.size());
          for (std::size_t k = 0; k < unhinted.size(); ++k) {
            const std::size_t col = unhinted[k];
            // The column counts as hinted even when its part came to zero.
            hinted[col] = true;
            width[col] = std::max(width[col], d / count + (static_cast<std::int64_t>(k) < d % count ? 1 : 0));
          }
        }
      }
      c += span;
    }
  }
  std::vector<std::int64_t> out(n, 0);
  std::vector<std::size_t> h_cols;
  std::vector<std::size_t> u_cols;
  for (std::size_t i = 0; i < n; ++i) (hinted[i] ? h_cols : u_cols).push_back(i);
  if (!h_cols.empty()) {
    std::int64_t s = 0;
    for (std::size_t i : h_cols) {
      out[i] = width[i];
      s += width[i];
    }
    // Leftover goes to the unhinted columns: 100000 available with 30000 hinted gives two others
    // 35000 each. With every column hinted, they all grow evenly. When the hints already fill the
    // room, unhinted columns stay at zero and the sum may exceed the available width.
    if (s < avail) share_out(out, u_cols.empty() ? h_cols : u_cols, avail - s);
  } else {
    share_out(out, all_columns(n), avail);
  }
  if (ctx.verbose) {
    std::vector<std::int64_t> hinted_widths(n, 0);
    for (std::size_t i : h_cols) hinted_widths[i] = width[i];
    std::int64_t total = 0;
    for (std::int64_t v : out) total += v;
    write_debug_line("[table.debug.widths.fixed.end] data_ptr=" + format_data_ptr(ctx.data_identity) +
                     " avail_milli=" + std::to_string(avail) + " hinted=" + format_int_list(hinted_widths) +
                     " hinted_cols=" + format_bool_list(hinted) + " total_milli=" + std::to_string(total) +
                     " out=" + format_int_list(out) + "\n");
  }
  return out;
}

// Minimums that do not fit the width: the widest columns are cut down to a
// common cap (their longest words then break between characters at the
// cell's edge), the narrower ones keep their minimum, and no column goes
// below its declared width or what cannot break (no-wrap text, block
// content). Those wider than the room together still make the table wider.
std::vector<std::int64_t> fit_minimums(const ColumnMeasures& m, std::int64_t avail) {
  const std::size_t n = m.min.size();
  // The width below which column i is never cut.
  auto floor_of = [&](std::size_t i) { return std::max(m.pref[i], m.rigid[i]); };
  // The floor is applied last, so it wins over the cap.
  auto capped = [&](std::size_t i, std::int64_t cap) { return std::max(floor_of(i), std::min(m.min[i], cap)); };
  // The sum never falls as the cap rises, which is what the binary search below relies on.
  auto total = [&](std::int64_t cap) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += capped(i, cap);
    return sum;
  };
  // What cannot narrow already fills the room: cutting the others would
  // squeeze them to nothing and the table is too wide whatever happens.
  if (total(0) >= avail) return m.min;
  // The search finds the largest cap whose total still fits, and total(low) <= avail holds
  // throughout. For minimums 90, 30 and 10 in a room of 100 with no floors, the cap is 60 and the
  // result 60, 30 and 10.
  std::int64_t low = 0;
  std::int64_t high = 0;
  for (const std::int64_t v : m.min) high = std::max(high, v);
  while (low < high) {
    // Rounded up on purpose: with high one above low, rounding down would give low again and the
    // loop would not end.
    const std::int64_t mid = low + (high - low + 1) / 2;
    if (total(mid) > avail) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  std::vector<std::int64_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = capped(i, low);
  std::int64_t left = avail - total(low);
  // One more unit of cap would overrun the room, so what is left is less than one unit for each
  // column the cap holds down. Minimums 90, 90 and 10 in 101 give a cap of 45, and the spare unit
  // makes the first column 46.
  for (std::size_t i = 0; i < n && left > 0; ++i) {
    if (m.min[i] > low && floor_of(i) <= low) {
      ++out[i];
      --left;
    }
  }
  return out;
}

// Gathers minimum, maximum and declared widths for each column, then chooses by the room: at least
// all maximums, between the two sums, or no more than the minimums.
std::vector<std::int64_t> auto_widths(const TableData& data, const WidthMeasureContext& ctx, std::int64_t avail) {
  const std::size_t n = ctx.columns;
  const Pt w = ctx.available_width;
  if (ctx.verbose) {
    write_debug_line("[table.debug.widths.begin] data_ptr=" + format_data_ptr(ctx.data_identity) +
                     " mode=Auto columns=" + std::to_string(n) + " avail_width_pt=" + format_shortest_f32(w.to_f32()) +
                     " approx_col_pt=" + format_shortest_f32(ctx.even_share.to_f32()) +
                     " header_rows=" + std::to_string(data.header_rows.size()) +
                     " body_rows=" + std::to_string(data.body_count()) + "\n");
  }
  ColumnMeasures m(n);
  const std::size_t body = data.body_count();
  // Verbose runs stay serial so that the cell and row records come out in row order; the parallel
  // path writes none.
  if (data.header_rows.size() + body >= kParallelWidthRows && !ctx.verbose) {
    // Header rows are applied in full before any body row, the same order as in the serial branch,
    // so both give the same widths.
    measure_rows_parallel(ctx, data.header_rows.size(), [&](std::size_t i) -> const TableRow& { return data.header_rows[i]; }, m);
    measure_rows_parallel(ctx, body, [&](std::size_t i) -> const TableRow& { return data.body_row(i); }, m);
  } else {
    for (std::size_t i = 0; i < data.header_rows.size(); ++i)
      TableFlowable::measure_row_widths(ctx, "header", i, data.header_rows[i], m);
    for (std::size_t i = 0; i < body; ++i) TableFlowable::measure_row_widths(ctx, "body", i, data.body_row(i), m);
  }
  for (std::size_t i = 0; i < n && i < data.column_widths.size(); ++i) {
    const ColumnWidthSpec& spec = data.column_widths[i];
    if (!spec.width) continue;
    const std::int64_t v = milli_at_least_zero(spec.width->resolve(w, spec.font_size, spec.root_font_size));
    // A width that resolves to zero counts as undeclared in this mode, and the column stays free
    // to take spare width.
    if (v == 0) continue;
    m.min[i] = std::max(m.min[i], v);
    m.max[i] = std::max(m.max[i], v);
    m.pref[i] = std::max(m.pref[i], v);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (m.pref[i] > 0) {
      // Declared widths of spanning cells were shared out apart from the minimums, so a column's
      // part of them may be above its minimum.
      m.min[i] = std::max(m.min[i], m.pref[i]);
      m.max[i] = std::max(m.max[i], m.pref[i]);
    }
    // Span deficits fill min and max apart; a column's maximum below its
    // minimum would let the share-out give it less than its minimum.
    m.max[i] = std::max(m.max[i], m.min[i]);
  }
  std::int64_t smin = 0;
  std::int64_t smax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    smin += m.min[i];
    smax += m.max[i];
  }
  std::vector<std::int64_t> out(n, 0);
  // Adds x to the base widths in proportion to weights that sum to d: the base widths themselves,
  // or the room between low and maximum when `low` is given. Callers must pass a positive d.
  auto share_proportionally = [&](const std::vector<std::int64_t>& base, std::int64_t x, std::int64_t d,
                                  const std::vector<std::int64_t>* low) {
    std::int64_t given = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t weight = low ? m.max[i] - (*low)[i] : base[i];
      // Shares round down, so they never add up to more than x; the product is taken in 128 bits.
      const auto share = static_cast<std::int64_t>(__int128{weight} * x / d);
      out[i] = base[i] + share;
      given += share;
    }
    // Rounding loses less than one unit a column, handed back from the left. Bases 100 and 200
    // with x = 100 get 33 and 66, and the lost unit makes them 134 and 266.
    std::int64_t lost = x - given;
    for (std::size_t i = 0; lost > 0 && n > 0; i = (i + 1) % n, --lost) out[i] += 1;
  };
  // Spare width goes to the columns without a declared width, as long as
  // there are any: a declared width is kept as it was asked for.
  std::vector<std::size_t> free_columns;
  std::int64_t free_max = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (m.pref[i] > 0) continue;
    free_columns.push_back(i);
    free_max += m.max[i];
  }
  // Only for tables that mix declared and undeclared columns; if all or none are declared, the
  // next branch spreads the spare width over every column.
  if (avail >= smax && !free_columns.empty() && free_columns.size() < n) {
    out = m.max;
    const std::int64_t spare = avail - smax;
    // Free columns without any content width give no proportions to go by, so they share evenly.
    if (free_max <= 0) {
      share_out(out, free_columns, spare);
    } else {
      std::int64_t given = 0;
      for (const std::size_t i : free_columns) {
        // Free columns grow by their maximum: 1000 and 3000 with 2000 to spare get 500 and 1500
        // more.
        const auto share = static_cast<std::int64_t>(__int128{m.max[i]} * spare / free_max);
        out[i] += share;
        given += share;
      }
      for (std::size_t k = 0; given < spare; k = (k + 1) % free_columns.size(), ++given) out[free_columns[k]] += 1;
    }
  } else if (avail >= smax) {
    // No column asks for anything, and a division by smax would be a division by zero.
    if (smax <= 0) {
      share_out(out, all_columns(n), avail);
    } else {
      share_proportionally(m.max, avail - smax, smax, nullptr);
    }
  } else if (avail > smin) {
    // Here smin < avail < smax, so the divisor is positive. Minimums 10 and 20, maximums 30 and
    // 80, room 60: 30 to spare is shared 20 to 60, giving 7 and 22 plus one lost unit, so 18 and
    // 42.
    share_proportionally(m.min, avail - smin, smax - smin, &m.min);
  } else {
    out = fit_minimums(m, avail);
  }
  if (ctx.verbose) {
    write_debug_line("[table.debug.widths.end] data_ptr=" + format_data_ptr(ctx.data_identity) +
                     " mode=Auto avail_milli=" + std::to_string(avail) + " total_min=" + std::to_string(smin) +
                     " total_max=" + std::to_string(smax) + " min=" + format_int_list(m.min) +
                     " max=" + format_int_list(m.max) + " pref=" + format_int_list(m.pref) +
                     " out=" + format_int_list(out) + "\n");
  }
  return out;
}

}  // namespace

// Raises columns and never lowers them, so that together the spanned ones hold at least `need`.
void distribute_span_deficit(std::vector<std::int64_t>& v, std::size_t first, std::uint64_t span, std::int64_t need) {
  if (first >= v.size() || need < 1) return;
  // A span of zero counts as one, and a span past the last column is cut off there.
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(v.size(), first + std::max<std::uint64_t>(span, 1)));
  if (end - first == 1) {
    v[first] = std::max(v[first], need);
    return;
  }
  std::int64_t s = 0;
  for (std::size_t i = first; i < end; ++i) s += v[i];
  if (s >= need) return;
  // Only the shortfall is shared, evenly and on top of what is there: columns of 25 and 10 with a
  // need of 60 lack 25, take 13 and 12, and become 38 and 22.
  const std::int64_t d = need - s;
  const auto count = static_cast<std::int64_t>(end - first);
  for (std::size_t i = first; i < end; ++i) {
    v[i] += d / count + (static_cast<std::int64_t>(i - first) < d % count ? 1 : 0);
  }
}

// Takes the larger value column by column, with zero for columns one side lacks. With spanning
// cells this differs from applying rows in turn: 40 and 0 merged with 30 and 30 gives 40 and 30,
// while a spanning need of 60 applied to 40 and 0 gives 50 and 10.
ColumnMeasures merge_column_measures(const ColumnMeasures& a, const ColumnMeasures& b) {
  ColumnMeasures out(std::max(a.min.size(), b.min.size()));
  auto merge = [](const std::vector<std::int64_t>& x, const std::vector<std::int64_t>& y, std::vector<std::int64_t>& o) {
    for (std::size_t i = 0; i < o.size(); ++i) {
      o[i] = std::max(i < x.size() ? x[i] : 0, i < y.size() ? y[i] : 0);
    }
  };
  merge(a.min, b.min, out.min);
  merge(a.max, b.max, out.max);
  merge(a.pref, b.pref, out.pref);
  merge(a.rigid, b.rigid, out.rigid);
  return out;
}

void TableFlowable::measure_row_widths(const WidthMeasureContext& ctx, std::string_view label, std::size_t row_index,
                                       const TableRow& cells, ColumnMeasures& m) {
  // c counts columns and k counts cells; they drift apart after the first spanning cell.
  std::size_t c = 0;
  std::size_t k = 0;
  for (const TableCell& cell : cells) {
    if (c >= ctx.columns) break;
    const CellNeed need = measure_cell(ctx, c, cell);
    apply_need(need, m);
    if (ctx.verbose) {
      write_debug_line("[table.debug.widths.cell] data_ptr=" + format_data_ptr(ctx.data_identity) + " row=" +
                       std::string(label) + "#" + std::to_string(row_index) + " cell=" + std::to_string(k) +
                       " col_start=" + std::to_string(c) + " span=" + std::to_string(need.span) +
                       " pref_milli=" + std::to_string(need.pref.value_or(0)) +
                       " has_content=" + (cell.content ? "true" : "false") +
                       " text_len=" + std::to_string(count_scalar_values(cell.source_text())) + " text_preview=\"" +
                       text_preview(cell.source_text()) + "\" min_milli=" + std::to_string(need.min) +
                       " max_milli=" + std::to_string(need.max) +
                       " span_width_pt=" + format_shortest_f32(need.span_width.to_f32()) + "\n");
    }
    c += static_cast<std::size_t>(need.span);
    ++k;
  }
  if (ctx.verbose) {
    // The figures are the running measures after this row, not what the row alone asked for.
    write_debug_line("[table.debug.widths.row] data_ptr=" + format_data_ptr(ctx.data_identity) + " row=" +
                     std::string(label) + "#" + std::to_string(row_index) + " min=" + format_int_list(m.min) +
                     " max=" + format_int_list(m.max) + " pref=" + format_int_list(m.pref) + "\n");
  }
}

std::optional<Pt> TableFlowable::min_content_width() const { return content_width_of(true); }

std::optional<Pt> TableFlowable::preferred_width() const {
  // Without shrink_to_fit the table states no preference and leaves the width to its caller.
  if (!shrink_to_fit) return std::nullopt;
  return content_width_of(false);
}

// Sums the column needs without any available width to fit them into, always measuring serially.
// The two callers differ only in whether a column counts with its minimum or with the larger of
// minimum and maximum.
std::optional<Pt> TableFlowable::content_width_of(bool narrowest) const {
  const TableData& d = *data_;
  const std::size_t n = std::clamp<std::size_t>(column_count(), 1, kMaxTableColumns);
  WidthMeasureContext ctx;
  ctx.columns = n;
  const std::array<Pt, 2> outer = collapsed_outer_borders(Pt());
  ctx.outer_left = outer[0];
  ctx.outer_right = outer[1];
  ColumnMeasures m(n);
  for (std::size_t i = 0; i < d.header_rows.size(); ++i) measure_row_widths(ctx, "header", i, d.header_rows[i], m);
  for (std::size_t i = 0; i < d.body_count(); ++i) measure_row_widths(ctx, "body", i, d.body_row(i), m);
  for (std::size_t i = 0; i < n && i < d.column_widths.size(); ++i) {
    const ColumnWidthSpec& spec = d.column_widths[i];
    if (spec.width) m.pref[i] = std::max(m.pref[i], milli_at_least_zero(spec.width->resolve(Pt(), spec.font_size, spec.root_font_size)));
  }
  std::int64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Collapsed columns are measured like the rest, since spanning cells share into them, but add
    // nothing to the total.
    if (!d.column_collapsed(i)) total += std::max(narrowest ? m.min[i] : std::max(m.min[i], m.max[i]), m.pref[i]);
  }
  const TableSpacing spacing = spacing_for(Pt());
  // spacing_for takes all spacing off the width it is given: with none
  // given, what it would need is the spacing alone.
  Pt gaps;
  if (separate_borders) {
    std::uint64_t visible = 0;
    for (std::size_t i = 0; i < n; ++i) visible += d.column_collapsed(i) ? 0 : 1;
    // There is a gap on each side of every visible column, so three columns have four gaps; with
    // all columns collapsed there are none.
    if (visible > 0) gaps = Pt::from_milli(__int128{spacing.sx.to_milli()} * static_cast<std::int64_t>(visible + 1));
  }
  return Pt::from_milli(total).add(gaps);
}

std::vector<Pt> TableFlowable::column_widths(const TableData& data, Pt available_width, std::size_t columns,
                                             TableLayoutMode mode, std::array<Pt, 2> outer) {
  const std::size_t n = std::clamp<std::size_t>(columns, 1, kMaxTableColumns);
  // Pinned widths are reused only when the available width, column count and mode all match;
  // otherwise everything is measured again.
  if (const std::optional<PinnedColumnWidths>& pinned = data.pinned_widths;
      pinned && pinned->width_key == available_width.to_milli() && pinned->columns == n && pinned->mode == mode &&
      pinned->widths.size() == n) {
    return pinned->widths;
  }
  WidthMeasureContext ctx;
  ctx.columns = n;
  ctx.available_width = available_width;
  ctx.even_share = available_width.div_int(static_cast<std::int32_t>(n));
  ctx.verbose = table_debug_enabled() && table_debug_verbose_enabled();
  ctx.data_identity = &data;
  ctx.outer_left = outer[0];
  ctx.outer_right = outer[1];
  // At least one milli-point, so a zero or negative available width still goes through the same
  // sharing code.
  const std::int64_t avail = std::max<std::int64_t>(available_width.to_milli(), 1);
  std::vector<std::int64_t> milli =
      mode == TableLayoutMode::Fixed ? fixed_widths(data, ctx, avail) : auto_widths(data, ctx, avail);
  std::vector<Pt> out(n);
  // Collapsed columns are set to zero only after the sharing, so the other columns keep their
  // widths and the table gets narrower.
  for (std::size_t i = 0; i < n; ++i) out[i] = data.column_collapsed(i) ? Pt() : Pt::from_milli(milli[i]);
  return out;
}

}  // namespace qv::layout
