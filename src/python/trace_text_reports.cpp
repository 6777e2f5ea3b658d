// The typography-drift and region-alignment traces: statistics over the text
// draws of each page, in the y-down command space (a smaller y is higher up).

#include <algorithm>
#include <cmath>

#include "python/trace_reports.h"
#include "traces/owner.h"
#include "traces/py_builders.h"
#include "traces/py_common.h"
#include "traces/text_draws.h"
#include "traces/text_stats.h"

namespace qv::python {

using traces::sat_add;
using traces::DrawRecord;
using traces::PageDrawTable;
using traces::TextTokenStats;
using namespace traces::py;

namespace {

// Builds two Python report dictionaries from the text draws of a document. Each entry point walks
// the pages with one collector and one PageDrawTable that is filled anew for every page, so
// anything pointing into the table must be used up before the next collect. The drift report
// measures every draw, counts its risks and lists the draws flagged() accepts. The alignment
// report keeps the draws tagged as table cells, groups them into visual rows and describes each
// row. New Python objects stay in a PyRef until they are handed on, and a null result means
// failure and ends the whole report.
void bump(std::uint64_t& counter) { counter = sat_add(counter, 1); }

// Negative and NaN extents count as empty.
float extent(float lo, float hi) {
  const float d = hi - lo;
  // The comparison is false for NaN, so NaN takes the zero branch. std::max(d, 0.0f) would let the
  // NaN through.
  return d > 0.0f ? d : 0.0f;
}

// Width and height are written as given; callers pass them through extent() first so that they
// cannot be negative.
PyObject* box_dict(float x, float y, float w, float h) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "x", f32(x)) || !set(d.get(), "y", f32(y)) || !set(d.get(), "w", f32(w)) ||
      !set(d.get(), "h", f32(h)))
    return nullptr;
  return d.release();
}

PyObject* warning_dict(const char* code, std::uint64_t count) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "code", str(code)) || !set(d.get(), "count", u64(count))) return nullptr;
  return d.release();
}

// At least half of four or more tokens must be single characters. Doubling the count avoids the
// rounding of an integer division: with 5 tokens, 2 singles give 4 >= 5 and fail, while 3 give 6
// >= 5 and pass.
bool fragmented(const TextTokenStats& s) {
  return s.token_count >= 4 && sat_add(s.single_char_token_count, s.single_char_token_count) >= s.token_count;
}

// Starts a report with its four leading keys.
PyObject* report_head(const char* schema) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "schema", str(schema)) || !set(d.get(), "schema_version", i64(1)) ||
      !set(d.get(), "extractor", str("render_time_commands")) || !set(d.get(), "source", str("engine_render_time")))
    return nullptr;
  return d.release();
}

// Borrows `d` but owns the three parts, so a part not yet handed over when an earlier step fails
// is still held by its PyRef. The timestamp is read here, after the pages have been built.
bool report_tail(PyObject* d, PyRef pages, PyRef summary, PyRef warnings) {
  return set(d, "pages", pages.release()) && set(d, "summary", summary.release()) &&
         set(d, "warnings", warnings.release()) && set(d, "generated_at_unix_ms", i64(unix_ms_now()));
}

// --- typography drift ---

enum Risk : std::size_t { FallbackSensitive, TokenFragmentation, WrapDrift, ShortLabelLockup, SuspiciousCharWidth };
// Indexed by Risk, so the order here must match the enumerators; the same index also selects the
// entry in `risks` and `risk_counts`.
constexpr const char* kRiskCodes[] = {"fallback_sensitive", "token_fragmentation", "wrap_drift_risk",
                                      "short_label_lockup_risk", "suspicious_char_width"};
// Sizes every per-risk array. An enumerator added without a code string would index past their
// ends.
constexpr std::size_t kRiskCount = std::size(kRiskCodes);

// The ratios start at zero and stay there when their divisor is zero, so a draw without text still
// yields finite values.
struct BlockMeasures {
  TextTokenStats stats;
  float uppercase_ratio = 0.0f;
  float whitespace_ratio = 0.0f;
  float avg_char_width = 0.0f;
  float char_width_ratio = 0.0f;
  bool risks[kRiskCount] = {};
};

// `page_width` must be positive, since it is used as a divisor; the caller floors it at 1.
BlockMeasures measure_block(const PageDrawTable& table, const DrawRecord& t, float page_width) {
  BlockMeasures m;
  const TextTokenStats& s = m.stats = traces::text_token_stats(t.text);
  const float width = extent(t.x0, t.x1);
  const auto f = [](std::uint64_t n) { return static_cast<float>(n); };
  // The full width is spread over the alphabetic characters alone: a draw 60 wide with 10 letters
  // among 15 characters averages 6, not 4. Only text without letters divides by all its
  // characters.
  if (s.alpha_char_count > 0) {
    m.avg_char_width = width / f(s.alpha_char_count);
    m.uppercase_ratio = f(s.uppercase_char_count) / f(s.alpha_char_count);
  } else if (s.char_count > 0) {
    m.avg_char_width = width / f(s.char_count);
  }
  // Expresses the average width as a share of the font size: 6 at size 12 gives 0.5, inside the
  // accepted band of 0.18 to 0.95. Sizes below 1 divide by 1, and a size that is zero, negative or
  // NaN leaves the ratio at 0.
  if (t.font_size > 0.0f) m.char_width_ratio = m.avg_char_width / std::max(t.font_size, 1.0f);
  if (s.char_count > 0) m.whitespace_ratio = f(s.whitespace_char_count) / f(s.char_count);

  const bool fallback = table.requested_font_name(t).has_value() || table.fallback_reason(t).has_value();
  m.risks[FallbackSensitive] = fallback;
  m.risks[TokenFragmentation] = fragmented(s);
  // Long lines that nearly fill the page: on a page 600 wide, a draw of 450 gives 0.75 and
  // qualifies, while one of 420 gives 0.70 and does not.
  m.risks[WrapDrift] = s.token_count >= 8 && s.max_token_chars > 5 && width / page_width >= 0.72f;
  // Text without letters has an uppercase ratio of 0 and so cannot qualify.
  m.risks[ShortLabelLockup] = s.token_count >= 1 && s.token_count <= 6 && s.char_count < 43 && fallback &&
                              m.uppercase_ratio >= 0.45f;
  // A NaN ratio is neither small nor large.
  m.risks[SuspiciousCharWidth] =
      s.alpha_char_count >= 3 && (m.char_width_ratio < 0.18f || m.char_width_ratio > 0.95f);
  return m;
}

// ShortLabelLockup can be left out without changing the result: it requires the same fallback
// condition that sets FallbackSensitive.
bool flagged(const BlockMeasures& m) {
  return m.risks[FallbackSensitive] || m.risks[TokenFragmentation] || m.risks[WrapDrift] ||
         m.risks[SuspiciousCharWidth];
}

PyObject* drift_block_dict(const PageDrawTable& table, const DrawRecord& t, const BlockMeasures& m,
                           std::size_t page_index) {
  PyRef codes = PyRef::steal(PyList_New(0));
  if (!codes) return nullptr;
  // Codes are listed in enumerator order, whatever combination of risks is set.
  for (std::size_t r = 0; r < kRiskCount; ++r) {
    if (m.risks[r] && !append(codes.get(), str(kRiskCodes[r]))) return nullptr;
  }
  // The box starts at the smaller corner, so a draw whose corners are reversed keeps its size: x0
  // = 50 and x1 = 20 give x = 20 and w = 30.
  const float x = traces::nan_min(t.x0, t.x1);
  const float y = traces::nan_min(t.y0, t.y1);
  const TextTokenStats& s = m.stats;
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "page", u64(sat_add(page_index, 1))) || !set(d.get(), "index", u64(t.index)) ||
      !set(d.get(), "command_index", u64(t.command_index)) || !set(d.get(), "kind", str(t.kind)) ||
      !set(d.get(), "text", str(traces::sample_text(t.text))) ||
      !set(d.get(), "bbox", box_dict(x, y, extent(x, traces::nan_max(t.x0, t.x1)), extent(y, traces::nan_max(t.y0, t.y1)))) ||
      !set(d.get(), "font_size", f32(t.font_size)) || !set(d.get(), "resolved_font_name", str(table.font_name(t))) ||
      !set(d.get(), "requested_font_name", opt_str(table.requested_font_name(t))) ||
      !set(d.get(), "fallback_reason", opt_str(table.fallback_reason(t))) ||
      !set(d.get(), "owner", traces::owner_to_py_dict(table.owner_of(t))) || !set(d.get(), "token_count", u64(s.token_count)) ||
      !set(d.get(), "single_char_token_count", u64(s.single_char_token_count)) ||
      !set(d.get(), "char_count", u64(s.char_count)) || !set(d.get(), "alpha_char_count", u64(s.alpha_char_count)) ||
      !set(d.get(), "uppercase_ratio", f32(m.uppercase_ratio)) ||
      !set(d.get(), "whitespace_ratio", f32(m.whitespace_ratio)) ||
      !set(d.get(), "avg_char_width", f32(m.avg_char_width)) ||
      !set(d.get(), "char_width_ratio", f32(m.char_width_ratio)) || !set(d.get(), "risk_codes", codes.release()))
    return nullptr;
  return d.release();
}

// --- region alignment ---

bool is_table_cell_state(const traces::TagState& t) {
  // A cell role on top settles it without a scan. Otherwise a table role anywhere in the path is
  // enough, so a paragraph nested inside a TD still counts as a cell.
  if (t.top_role && (*t.top_role == "TH" || *t.top_role == "TD")) return true;
  for (const std::string& role : t.path) {
    if (role == "TR" || role == "TH" || role == "TD" || role == "TABLE") return true;
  }
  return false;
}

// `draw` points into the table's draws, so a Cell is valid only until the table is filled for the
// next page. The stats are kept to avoid measuring the text again for the row and cell output.
struct Cell {
  const DrawRecord* draw;
  TextTokenStats stats;
};

PyObject* cell_dict(const PageDrawTable& table, const Cell& c) {
  const DrawRecord& t = *c.draw;
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "text", str(traces::sample_text(t.text))) || !set(d.get(), "kind", str(t.kind)) ||
      !set(d.get(), "top_role", opt_str(table.tags_of(t).top_role)) ||
      !set(d.get(), "owner", traces::owner_to_py_dict(table.owner_of(t))) ||
      !set(d.get(), "bbox", box_dict(t.x0, t.y0, extent(t.x0, t.x1), extent(t.y0, t.y1))) ||
      !set(d.get(), "token_count", u64(c.stats.token_count)) || !set(d.get(), "char_count", u64(c.stats.char_count)) ||
      !set(d.get(), "fragmentation_risk", boolean(fragmented(c.stats))))
    return nullptr;
  return d.release();
}

// NaN sorts after every number, so the comparisons stay a strict weak order.
float sort_key(float v) { return std::isnan(v) ? INFINITY : v; }

// Running totals over all pages of one report; row_dict adds to them.
struct RowTotals {
  std::uint64_t rows = 0, dense_rows = 0, fragmented_cells = 0;
};

// `cells` must not be empty, because the box starts from its first element. The vector is
// reordered in place, and `row_index` counts from zero on each page.
PyObject* row_dict(const PageDrawTable& table, std::vector<Cell>& cells, std::size_t row_index, std::size_t page_index,
                   RowTotals& totals) {
  // Grouping sorted by top edge first, so small height differences can upset the order within a
  // row: a cell at x 300 with top 100.0 comes before one at x 50 with top 100.5. This restores
  // left to right.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return sort_key(a.draw->x0) < sort_key(b.draw->x0); });
  std::uint64_t chars = 0, tokens = 0, fragmented_cells = 0;
  // Starting from a real cell keeps the page origin from being drawn into the union box.
  float x0 = cells.front().draw->x0, y0 = cells.front().draw->y0;
  float x1 = cells.front().draw->x1, y1 = cells.front().draw->y1;
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const Cell& c : cells) {
    if (fragmented(c.stats)) {
      bump(fragmented_cells);
      bump(totals.fragmented_cells);
    }
    chars = sat_add(chars, c.stats.char_count);
    tokens = sat_add(tokens, c.stats.token_count);
    x0 = traces::nan_min(x0, c.draw->x0);
    y0 = traces::nan_min(y0, c.draw->y0);
    x1 = traces::nan_max(x1, c.draw->x1);
    y1 = traces::nan_max(y1, c.draw->y1);
    if (!append(list.get(), cell_dict(table, c))) return nullptr;
  }
  // Any one limit is enough: three cells of 6 tokens reach 18 and make the row dense, however few
  // characters they hold.
  const bool dense = tokens >= 18 || chars >= 80 || cells.size() >= 6;
  bump(totals.rows);
  if (dense) bump(totals.dense_rows);
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "row_index", u64(row_index)) || !set(d.get(), "page", u64(sat_add(page_index, 1))) ||
      !set(d.get(), "bbox", box_dict(x0, y0, extent(x0, x1), extent(y0, y1))) ||
      !set(d.get(), "cell_count", u64(cells.size())) || !set(d.get(), "char_count", u64(chars)) ||
      !set(d.get(), "token_count", u64(tokens)) || !set(d.get(), "dense_row_risk", boolean(dense)) ||
      !set(d.get(), "fragmented_cell_count", u64(fragmented_cells)) || !set(d.get(), "cells", list.release()))
    return nullptr;
  return d.release();
}

// Cells in reading order (top row first, then left to right), grouped into
// visual rows: a cell joins the row opened last when its centre lies within
// max(0.8 x its font size, 6 pt) of that row's mean centre.
std::vector<std::vector<Cell>> group_rows(const PageDrawTable& table) {
  // Whether a draw is a cell depends on its tag state alone.
  std::vector<signed char> cell_state(table.tag_states.size(), -1);
  std::vector<Cell> cells;
  for (const DrawRecord& t : table.draws) {
    // A reference into the cache, so the result is stored for later draws with the same tag state
    // and the roles are compared once per state. -1 means not yet decided. `t.tags` must be a
    // valid index into `tag_states`.
    signed char& is_cell = cell_state[t.tags];
    if (is_cell < 0) is_cell = is_table_cell_state(table.tags_of(t)) ? 1 : 0;
    if (is_cell == 1) cells.push_back(Cell{&t, traces::text_token_stats(t.text)});
  }
  // Rows are only ever joined at the end, so cells must arrive from top to bottom. Tops are
  // compared exactly; a tolerance here would break the strict weak order the sort needs, and
  // near-equal tops are handled by the grouping below.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    const float ay = sort_key(a.draw->y0), by = sort_key(b.draw->y0);
    if (ay != by) return ay < by;
    return sort_key(a.draw->x0) < sort_key(b.draw->x0);
  });
  std::vector<std::vector<Cell>> rows;
  float centre_sum = 0.0f;  // of the row opened last
  for (const Cell& c : cells) {
    const float centre = (c.draw->y0 + c.draw->y1) * 0.5f;
    if (!rows.empty()) {
      // The mean moves as cells join: centres 100 and 104 give 102, and a cell of font size 10,
      // with tolerance 8, can then join up to 110.
      const float mean = centre_sum / static_cast<float>(rows.back().size());
      // Taken from the joining cell, not the row: size 12 allows 9.6, while size 5 would allow 4
      // and is raised to 6.
      const float tolerance = std::max(c.draw->font_size * 0.8f, 6.0f);
      // Any NaN makes this false, so a cell with a NaN centre opens its own row, and the cell
      // after it also opens a new one because the mean is then NaN.
      if (tolerance >= std::fabs(centre - mean)) {
        rows.back().push_back(c);
        centre_sum += centre;
        continue;
      }
    }
    rows.push_back({c});
    centre_sum = centre;
  }
  return rows;
}

// Applied only to pages without table cells.
constexpr std::size_t kDenseTextPageDraws = 24;

}  // namespace

PyObject* typography_drift_trace_dict(const canvas::Document& document, const font::FontRegistry& registry) {
  PyRef d = PyRef::steal(report_head("quirevane.typography_drift_trace.v1"));
  if (!d) return nullptr;
  // One width serves all pages. The floor of 1 keeps the division in measure_block away from zero.
  const float page_width = std::max(document.page_size.width.to_f32(), 1.0f);
  std::uint64_t blocks = 0, flagged_blocks = 0;
  std::uint64_t risk_counts[kRiskCount] = {};
  PyRef pages = PyRef::steal(PyList_New(0));
  if (!pages) return nullptr;
  traces::TextDrawCollector collector(registry);
  PageDrawTable td;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    collector.collect(document.pages[i].commands, td);
    std::uint64_t page_flagged = 0;
    PyRef list = PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const DrawRecord& t : td.draws) {
      bump(blocks);
      const BlockMeasures m = measure_block(td, t, page_width);
      // One draw can carry several risks, so the risk counts may add up to more than the number of
      // flagged blocks.
      for (std::size_t r = 0; r < kRiskCount; ++r) {
        if (m.risks[r]) bump(risk_counts[r]);
      }
      if (!flagged(m)) continue;
      bump(flagged_blocks);
      bump(page_flagged);
      if (!append(list.get(), drift_block_dict(td, t, m, i))) return nullptr;
    }
    PyRef p = PyRef::steal(PyDict_New());
    if (!p || !set(p.get(), "page_index", u64(i)) || !set(p.get(), "page", u64(sat_add(i, 1))) ||
        !set(p.get(), "block_count", u64(td.draws.size())) || !set(p.get(), "flagged_block_count", u64(page_flagged)) ||
        !set(p.get(), "flagged_blocks", list.release()) || !append(pages.get(), p.release()))
      return nullptr;
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  // Only fragmentation and wrap drift raise warnings; the other three risks appear in the summary
  // counts alone.
  if (risk_counts[TokenFragmentation] > 0 &&
      !append(warnings.get(), warning_dict("TOKEN_FRAGMENTATION_DETECTED", risk_counts[TokenFragmentation])))
    return nullptr;
  if (risk_counts[WrapDrift] > 0 &&
      !append(warnings.get(), warning_dict("TYPOGRAPHY_WRAP_DRIFT_DETECTED", risk_counts[WrapDrift])))
    return nullptr;
  PyRef s = PyRef::steal(PyDict_New());
  if (!s || !set(s.get(), "page_count", u64(document.pages.size())) || !set(s.get(), "block_count", u64(blocks)) ||
      !set(s.get(), "flagged_block_count", u64(flagged_blocks)) ||
      !set(s.get(), "fallback_sensitive_block_count", u64(risk_counts[FallbackSensitive])) ||
      !set(s.get(), "token_fragmentation_block_count", u64(risk_counts[TokenFragmentation])) ||
      !set(s.get(), "wrap_drift_block_count", u64(risk_counts[WrapDrift])) ||
      !set(s.get(), "short_label_lockup_block_count", u64(risk_counts[ShortLabelLockup])) ||
      !set(s.get(), "suspicious_char_width_block_count", u64(risk_counts[SuspiciousCharWidth])))
    return nullptr;
  if (!report_tail(d.get(), std::move(pages), std::move(s), std::move(warnings))) return nullptr;
  return d.release();
}

PyObject* region_text_alignment_trace_dict(const canvas::Document& document, const font::FontRegistry& registry) {
  PyRef d = PyRef::steal(report_head("quirevane.region_text_alignment_trace.v1"));
  if (!d) return nullptr;
  RowTotals totals;
  std::uint64_t table_like_pages = 0, dense_pages = 0;
  PyRef pages = PyRef::steal(PyList_New(0));
  if (!pages) return nullptr;
  traces::TextDrawCollector collector(registry);
  PageDrawTable td;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    collector.collect(document.pages[i].commands, td);
    // The rows hold pointers into `td`, so they are turned into Python objects within this
    // iteration, before the next collect.
    std::vector<std::vector<Cell>> rows = group_rows(td);
    PyRef row_list = PyRef::steal(PyList_New(0));
    PyRef candidates = PyRef::steal(PyList_New(0));
    if (!row_list || !candidates) return nullptr;
    if (!rows.empty()) {
      bump(table_like_pages);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!append(row_list.get(), row_dict(td, rows[r], r, i, totals))) return nullptr;
      }
    } else if (td.draws.size() >= kDenseTextPageDraws) {
      // Reached only when the page has no table cell, so no page is counted as both table-like and
      // dense. A page with 24 draws becomes a candidate, one with 23 does not.
      bump(dense_pages);
      PyRef c = PyRef::steal(PyDict_New());
      if (!c || !set(c.get(), "page", u64(sat_add(i, 1))) || !set(c.get(), "text_block_count", u64(td.draws.size())) ||
          !set(c.get(), "kind", str("dense_text_page")) || !append(candidates.get(), c.release()))
        return nullptr;
    }
    PyRef p = PyRef::steal(PyDict_New());
    if (!p || !set(p.get(), "page_index", u64(i)) || !set(p.get(), "page", u64(sat_add(i, 1))) ||
        !set(p.get(), "text_block_count", u64(td.draws.size())) || !set(p.get(), "table_row_count", u64(rows.size())) ||
        !set(p.get(), "table_rows", row_list.release()) ||
        !set(p.get(), "dense_region_candidates", candidates.release()) || !append(pages.get(), p.release()))
      return nullptr;
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  // The warning repeats the dense row total; fragmented cells are reported in the summary without
  // a warning of their own.
  if (totals.dense_rows > 0 &&
      !append(warnings.get(), warning_dict("SEMANTIC_TABLE_ALIGNMENT_DRIFT", totals.dense_rows)))
    return nullptr;
  PyRef s = PyRef::steal(PyDict_New());
  if (!s || !set(s.get(), "page_count", u64(document.pages.size())) ||
      !set(s.get(), "table_like_page_count", u64(table_like_pages)) || !set(s.get(), "row_count", u64(totals.rows)) ||
      !set(s.get(), "dense_row_risk_count", u64(totals.dense_rows)) ||
      !set(s.get(), "fragmented_cell_count", u64(totals.fragmented_cells)) ||
      !set(s.get(), "dense_region_candidate_page_count", u64(dense_pages)))
    return nullptr;
  if (!report_tail(d.get(), std::move(pages), std::move(s), std::move(warnings))) return nullptr;
  return d.release();
}

}  // namespace qv::python
