// The HTML table builder: rows collected from the table and its sections,
// section and row styles (with the row style cache), per-row owner pairs,
// the table's diagnostics, and the assembly of the TableFlowable.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "html/story/counters.h"
#include "html/story/match.h"
#include "html/story/services.h"
#include "html/story/table_build.h"
#include "html/story/tables.h"
#include "style/cascade/style_walk.h"
#include "style/resolve/record_apply.h"
#include "util/ascii.h"

namespace qv::html {

namespace table_build {

ChainEntry::ChainEntry(StoryWalkContext& ctx, const style::MatchElement& element) : ctx_(ctx), element_(element) {
  entered_walk_ = ctx_.style_walk != nullptr && ctx_.style_walk->depth() == ctx_.ancestors.size();
  ctx_.ancestors.push_back(&element_);
  if (entered_walk_) ctx_.style_walk->enter(element_);
}

ChainEntry::~ChainEntry() {
  if (entered_walk_) ctx_.style_walk->leave(element_);
  ctx_.ancestors.pop_back();
}

[[gnu::noinline]] std::unique_ptr<style::ComputedStyle> compute_style(const StoryWalkContext& ctx,
                                                                      const style::MatchElement& element,
                                                                      const style::ComputedStyle& parent,
                                                                      std::optional<std::string_view> inline_style) {
  const style::AncestorChain chain(ctx.ancestors.data(), ctx.ancestors.size());
  return std::make_unique<style::ComputedStyle>(
      ctx.stylesheet.compute_element_style(element, parent, inline_style, chain, usable_style_walk(ctx)));
}

RowRecords::RowRecords(StoryWalkContext& ctx, SiblingSnapshots& row_list, NodeId row, const SiblingPlace& row_place,
                       TableStats& stats, std::size_t cell_count)
    : ctx_(ctx), row_list_(row_list), row_node_(row), row_place_(row_place), stats_(stats), cell_count_(cell_count) {}

style::MatchElement& RowRecords::row() {
  if (row_record_ == nullptr) {
    StepClock clock(ctx_.perf_log.attached());
    row_record_ = &row_list_.add(ctx_.dom, row_node_, row_place_);
    stats_.row_info_ms += clock.elapsed_ms();
    if (row_style_ != nullptr) style::set_container_state(*row_record_, *row_style_);
  }
  return *row_record_;
}

void RowRecords::set_row_style(const style::ComputedStyle& style) {
  row_style_ = &style;
  if (row_record_ != nullptr) style::set_container_state(*row_record_, style);
}

style::MatchElement& RowRecords::cell(NodeId cell, const SiblingPlace& place) {
  if (!chain_) chain_.emplace(ctx_, row());
  // Every cell makes its record when they view their siblings; otherwise
  // mostly only the first cell of a row does, so room is made as they come.
  const bool siblings = ctx_.stylesheet.has_sibling_selectors;
  if (!cell_list_) cell_list_.emplace(siblings, ctx_.stylesheet.names, siblings ? cell_count_ : 0);
  StepClock clock(ctx_.perf_log.attached());
  style::MatchElement& record = cell_list_->add(ctx_.dom, cell, place);
  stats_.cell_info_ms += clock.elapsed_ms();
  return record;
}

}  // namespace table_build

namespace {

using table_build::bump;
using table_build::ChainEntry;
using table_build::StepClock;

struct RowEntry {
  std::uint64_t child_index = 1;
  std::uint64_t child_count = 1;
  NodeId node = kNoNode;
  bool is_header = false;
  bool in_section = false;
};

std::vector<NodeId> tr_children(const Dom& dom, NodeId parent) {
  std::vector<NodeId> out;
  for (NodeId child = dom.node(parent).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_element(child) && dom.local_name(child) == "tr") out.push_back(child);
  }
  return out;
}

void collect_section_rows(const Dom& dom, NodeId section, bool header, std::vector<RowEntry>& out) {
  const std::vector<NodeId> rows = tr_children(dom, section);
  const auto count = std::max<std::uint64_t>(rows.size(), 1);
  for (std::size_t k = 0; k < rows.size(); ++k) out.push_back({k + 1, count, rows[k], header, true});
}

std::vector<RowEntry> collect_rows(const Dom& dom, NodeId table) {
  std::vector<RowEntry> out;
  const std::vector<NodeId> direct = tr_children(dom, table);
  const auto direct_count = std::max<std::uint64_t>(direct.size(), 1);
  std::uint64_t k = 0;
  // A table's footer rows come after all its other rows, wherever the
  // tfoot stands in the source.
  std::vector<NodeId> footers;
  for (NodeId child = dom.node(table).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (!dom.is_element(child)) continue;
    const std::string_view name = dom.local_name(child);
    if (name == "tr") {
      out.push_back({++k, direct_count, child, false, false});
    } else if (name == "thead") {
      collect_section_rows(dom, child, true, out);
    } else if (name == "tbody") {
      collect_section_rows(dom, child, false, out);
    } else if (name == "tfoot") {
      footers.push_back(child);
    }
  }
  for (NodeId footer : footers) collect_section_rows(dom, footer, false, out);
  return out;
}

bool has_no_attributes(const Dom& dom, NodeId element) { return dom.node(element).attributes.empty(); }

std::string u64_text(std::uint64_t v) { return std::to_string(v); }

// A cell with rowspan stands in its first row, covering the rows below it
// (row_span); each of them gets a cover in its columns (a copy of its box
// without text, untagged, with no height of its own), so the cells after
// it keep their grid columns. The cell is drawn once over all its rows; a
// cover draws the rest of the box only where a page starts inside it.
struct RowSpanCover {
  std::uint64_t first_column = 0;
  std::uint64_t columns = 1;
  std::uint64_t rows_left = 0;  // rows below the current one still covered
  layout::TableCell blank;
};

// HTML's limit on rowspan.
constexpr std::uint64_t kMaxRowSpan = 65534;
// Blank copies allowed beyond the table's own cell count, for tables whose
// spans cover rows written without cells.
constexpr std::uint64_t kSpareBlankCells = 1024;

// The blank that stands for a spanning cell in one more row.
void append_cover(const RowSpanCover& cover, const table_build::RowContext& row, layout::TableRow& cells) {
  layout::TableCell& blank = cells.emplace_back(cover.blank);
  blank.reset_caches();
  blank.row_span = static_cast<std::uint32_t>(cover.rows_left);
  blank.min_height = row.min_height;
  blank.row_collapsed = row.collapsed;
  blank.first_in_group = row.first;
  blank.last_in_group = row.last;
}

// The cover whose columns begin at `column`, with rows still to cover.
const RowSpanCover* cover_at(const std::vector<RowSpanCover>& covers, std::uint64_t column) {
  for (const RowSpanCover& c : covers) {
    if (c.rows_left > 0 && c.first_column == column) return &c;
  }
  return nullptr;
}

// Everything one table build keeps, on the heap: styles are large and the
// builder sits inside the walk's recursion.
struct TableBuildState {
  TableBuildState(StoryWalkContext& c, NodeId t, const style::ComputedStyle& s)
      : ctx(c),
        table(t),
        table_style(s),
        row_records(std::in_place, c.stylesheet.has_sibling_selectors, c.stylesheet.names) {}

  StoryWalkContext& ctx;
  NodeId table;
  const style::ComputedStyle& table_style;
  table_build::TableStats stats;
  std::vector<layout::TableRow> header_rows;
  std::vector<layout::TableRow> body_rows;
  std::vector<layout::MetaEntries> row_info;
  // One list for header and body rows, in collection order. Records that
  // do not view their siblings are needed only while their row is built,
  // so without sibling selectors each run of rows starts a new list.
  std::optional<SiblingSnapshots> row_records;
  std::uint64_t header_total = 0;
  std::uint64_t body_total = 0;
  std::uint64_t header_seen = 0;
  std::uint64_t body_seen = 0;
  std::vector<NodeId> cell_nodes;  // the current row's td and th, kept for the next row's
  // Row styles shared by the plain rows of one section (header, body) and
  // the cell styles beside them; both emptied when the section changes, so
  // rows of a tfoot never take the style of a tbody's rows.
  std::array<std::unique_ptr<style::ComputedStyle>, 2> row_cache;
  table_build::CellStyleCache cell_cache;
  // Cells of earlier rows of the section that reach into later rows.
  std::vector<RowSpanCover> covers;
  // Rows of the current section below the row being built: a span reaches
  // no further.
  std::uint64_t rows_below = 0;
  // Blank copies the table may still make. A span never makes more copies
  // than the table has cells (with some room for rows left empty), so a
  // hostile document of huge spans costs in proportion to its size.
  std::uint64_t blank_budget = 0;
};

// The section a run of rows shares: the thead, tbody or tfoot around them,
// or an implied tbody for rows directly in the table.
struct SectionState {
  std::unique_ptr<ElementSnapshot> snapshot;
  style::MatchElement implied;
  const style::MatchElement* record = nullptr;
  std::unique_ptr<style::ComputedStyle> style;
  bool cacheable = true;
};

[[gnu::noinline]] void build_row(TableBuildState& st, const RowEntry& entry, const SectionState& section) {
  StoryWalkContext& ctx = st.ctx;
  const Dom& dom = ctx.dom;
  const style::CompiledStylesheet& sheet = ctx.stylesheet;
  const bool timed = ctx.perf_log.attached();
  bump(st.stats.rows);

  layout::MetaEntries pairs;
  if (const auto declared = dom.attribute(entry.node, "data-qv")) pairs = parse_key_value_list(*declared);

  const std::uint64_t index = entry.is_header ? ++st.header_seen : ++st.body_seen;
  const std::uint64_t count = std::max<std::uint64_t>(entry.is_header ? st.header_total : st.body_total, 1);

  // The row's language, for its tag and its cells'.
  const ElementLanguageScope row_language(entry.node, ctx);
  std::vector<NodeId> cell_nodes = std::move(st.cell_nodes);
  cell_nodes.clear();
  for (NodeId child = dom.node(entry.node).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (!dom.is_element(child)) continue;
    const std::string_view name = dom.local_name(child);
    if (name == "td" || name == "th") cell_nodes.push_back(child);
  }

  SiblingPlace place;
  place.position = index;
  place.sibling_count = count;
  place.type_position = index;
  place.type_count = count;
  table_build::RowRecords records(ctx, *st.row_records, entry.node, place, st.stats, cell_nodes.size());
  bump(st.stats.row_info_calls);

  const style::ComputedStyle& parent_style = section.style ? *section.style : st.table_style;
  // Positional and sibling selectors tell rows apart by their place; any
  // attribute may be tested by some selector.
  const bool cacheable = !sheet.has_positional_selectors && !sheet.has_sibling_selectors &&
                         has_no_attributes(dom, entry.node) && section.cacheable;
  std::unique_ptr<style::ComputedStyle>* const slot = cacheable ? &st.row_cache[entry.is_header ? 0 : 1] : nullptr;
  // The cascade and the debug record read the row's record. A row styled
  // from the cache needs it only for its cells' misses and content; without
  // the cache (sibling selectors among the reasons) every row makes its
  // record here, in order.
  if (!cacheable || !*slot || sheet.debug_log.attached()) records.row();

  if (sheet.debug_log.attached()) {
    const style::MatchElement& record = records.row();
    sheet.debug_log.write_line(std::string(R"({"type":"table.row","kind":")") +
                               (entry.is_header ? "header" : "body") + R"(","row_index":)" + u64_text(index) +
                               R"(,"child_index":)" + u64_text(record.position) + R"(,"child_count":)" +
                               u64_text(record.sibling_count) + "}");
  }

  StepClock style_clock(timed);
  std::unique_ptr<style::ComputedStyle> own_style;
  const style::ComputedStyle* row_style = nullptr;
  if (cacheable) {
    if (*slot) {
      bump(st.stats.row_style_cache_hit);
    } else {
      bump(st.stats.row_style_cache_miss);
      *slot = table_build::compute_style(ctx, records.row(), parent_style, std::nullopt);
    }
    row_style = slot->get();
  } else {
    bump(st.stats.row_style_cache_miss);
    own_style = table_build::compute_style(ctx, records.row(), parent_style, dom.attribute(entry.node, "style"));
    row_style = own_style.get();
  }
  st.stats.row_style_ms += style_clock.elapsed_ms();

  table_build::RowContext row;
  row.header = entry.is_header;
  row.row_style = row_style;
  row.row_style_cacheable = cacheable;
  row.parent_style = &parent_style;
  row.in_section = section.style != nullptr;
  if (const auto height = table_build::width_of(row_style->height)) {
    row.min_height = std::max(canvas::Pt(), height->resolve(canvas::Pt(), row_style->font_size,
                                                           row_style->root_font_size));
  }
  row.collapsed = (entry.in_section && section.style && section.style->visibility == style::Visibility::Collapse) ||
                  row_style->visibility == style::Visibility::Collapse;
  row.first = entry.child_index == 1;
  row.last = entry.child_index == entry.child_count;
  row.collapse_borders = st.table_style.border_collapse == 0;

  records.set_row_style(*row_style);
  const std::vector<std::string> opened =
      table_build::has_counter_properties(*row_style)
          ? apply_counter_properties(row_style->counter_reset, *row_style, ctx.counters)
          : std::vector<std::string>();
  layout::TableRow cells;
  {
    const auto cell_count = std::max<std::uint64_t>(cell_nodes.size(), 1);
    std::uint64_t td_seen = 0;
    std::uint64_t th_seen = 0;
    const auto th_total = static_cast<std::uint64_t>(
        std::count_if(cell_nodes.begin(), cell_nodes.end(), [&](NodeId c) { return dom.local_name(c) == "th"; }));
    const auto td_total = static_cast<std::uint64_t>(cell_nodes.size()) - th_total;
    cells.reserve(cell_nodes.size() + st.covers.size());
    std::uint64_t column = 0;
    const auto fill_covered = [&] {
      while (const RowSpanCover* cover = cover_at(st.covers, column)) {
        append_cover(*cover, row, cells);
        column += cover->columns;
      }
    };
    std::vector<RowSpanCover> started;
    // A row whose display is none keeps no cells, so it is dropped.
    const std::size_t shown_cells = row_style->display == style::Display::None ? 0 : cell_nodes.size();
    for (std::size_t i = 0; i < shown_cells; ++i) {
      const NodeId cell = cell_nodes[i];
      SiblingPlace cell_place;
      cell_place.position = i + 1;
      cell_place.sibling_count = cell_count;
      const bool is_th = dom.local_name(cell) == "th";
      cell_place.type_position = is_th ? ++th_seen : ++td_seen;
      cell_place.type_count = is_th ? th_total : td_total;
      bump(st.stats.cell_info_calls);
      table_build::CellRecord cell_record(records, cell, cell_place);
      fill_covered();
      if (!table_build::build_table_cell(cell, cell_record, row, st.cell_cache, st.stats, ctx, cells)) continue;
      layout::TableCell& made = cells.back();
      const std::uint64_t span = layout::effective_colspan(made.colspan);
      const std::uint64_t row_span = std::min(parse_span_value(dom.attribute(cell, "rowspan")), kMaxRowSpan);
      std::uint64_t rows_covered = std::min(row_span - 1, st.rows_below);
      rows_covered = std::min(rows_covered, st.blank_budget / span);
      if (rows_covered > 0) {
        st.blank_budget -= rows_covered * span;
        made.row_span = static_cast<std::uint32_t>(rows_covered + 1);
        RowSpanCover cover{column, span, rows_covered, made};
        cover.blank.text.clear();
        cover.blank.content.reset();
        cover.blank.role.clear();
        cover.blank.scope.reset();
        cover.blank.span_cover = true;
        cover.blank.padding.set(0, style::Length::zero());
        cover.blank.padding.set(2, style::Length::zero());
        cover.blank.border_widths.set(0, style::Length::zero());
        started.push_back(std::move(cover));
      }
      column += span;
    }
    fill_covered();
    // Covers count down by the rows they pass; those begun here start
    // counting with the next row.
    for (RowSpanCover& cover : st.covers) {
      if (cover.rows_left > 0) --cover.rows_left;
    }
    std::erase_if(st.covers, [](const RowSpanCover& c) { return c.rows_left == 0; });
    for (RowSpanCover& cover : started) st.covers.push_back(std::move(cover));
  }
  counters_leave(ctx.counters, opened);
  st.cell_nodes = std::move(cell_nodes);

  if (cells.empty()) return;
  const NodeId section_node = dom.node(entry.node).parent;
  const bool footer = entry.in_section && section_node != kNoNode && dom.is_element(section_node) &&
                      dom.local_name(section_node) == "tfoot";
  // A th that opens a body row holding data cells heads that row.
  const bool has_data = std::any_of(cells.begin(), cells.end(), [](const layout::TableCell& c) { return c.role == "TD"; });
  bool first_tagged = true;
  for (layout::TableCell& cell : cells) {
    cell.row_lang = ctx.content_lang;
    cell.in_footer = footer;
    if (cell.role.empty()) continue;
    if (first_tagged && !entry.is_header && has_data && cell.role == "TH" && !cell.scope) cell.scope = "Row";
    first_tagged = false;
  }
  if (entry.is_header) {
    st.header_rows.push_back(std::move(cells));
  } else {
    st.body_rows.push_back(std::move(cells));
    // Rows without pairs before this one get empty lists; those after the
    // last row with pairs get none.
    if (!pairs.empty()) {
      st.row_info.resize(st.body_rows.size() - 1);
      st.row_info.push_back(std::move(pairs));
    }
  }
}

// One run of rows with the same parent element.
[[gnu::noinline]] void build_row_run(TableBuildState& st, std::span<const RowEntry> run) {
  StoryWalkContext& ctx = st.ctx;
  const Dom& dom = ctx.dom;
  const NodeId parent = dom.node(run.front().node).parent;
  SectionState section;
  const std::string_view parent_name =
      parent != kNoNode && dom.is_element(parent) ? dom.local_name(parent) : std::string_view();
  const auto named = [&](std::string_view name) { return util::ascii_iequals(parent_name, name); };
  StepClock clock(ctx.perf_log.attached());
  bool from_store = false;
  if (named("thead") || named("tbody") || named("tfoot")) {
    // The store numbers a parent's children in one scan and keeps their
    // records: a table of many sections places each in constant time.
    style::MatchElement* record = nullptr;
    if (ctx.snapshots != nullptr) {
      from_store = true;
      record = &ctx.snapshots->snapshot(parent);
    } else {
      section.snapshot = build_match_element(dom, parent, ctx.stylesheet);
      record = &section.snapshot->match();
    }
    section.record = record;
    section.style = table_build::compute_style(ctx, *section.record, st.table_style, dom.attribute(parent, "style"));
    style::set_container_state(*record, *section.style);
    section.cacheable = has_no_attributes(dom, parent);
  } else if (named("table")) {
    section.implied.tag = "tbody";
    section.implied.bind(ctx.stylesheet.names);
    section.record = &section.implied;
    section.style = table_build::compute_style(ctx, section.implied, st.table_style, std::nullopt);
    style::set_container_state(section.implied, *section.style);
  }
  st.stats.row_style_ms += clock.elapsed_ms();
  // The section style is the same for every row of the run: computed once.
  std::vector<std::string> opened;
  if (section.style) opened = apply_counter_properties(section.style->counter_reset, *section.style, ctx.counters);
  st.row_cache = {};
  st.cell_cache.clear();
  if (!ctx.stylesheet.has_sibling_selectors && st.row_records->size() > 0) {
    st.row_records.emplace(false, ctx.stylesheet.names);
  }
  // Row spans end with their row group.
  st.covers.clear();
  {
    std::optional<ChainEntry> chain;
    if (section.record != nullptr) chain.emplace(ctx, *section.record);
    for (std::size_t i = 0; i < run.size(); ++i) {
      st.rows_below = run.size() - 1 - i;
      build_row(st, run[i], section);
    }
  }
  counters_leave(ctx.counters, opened);
  // Nothing refers to the section's record after its rows: a table of many
  // sections holds one at a time.
  if (from_store) ctx.snapshots->release(parent);
}

void write_table_perf(const TableBuildState& st, const StepClock& total) {
  const diag::DiagLog& log = st.ctx.perf_log;
  if (!log.attached()) return;
  const auto doc = st.ctx.doc_id;
  const table_build::TableStats& s = st.stats;
  log.perf_span("story.table", doc, total.elapsed_ms());
  log.perf_span("story.table.row_style", doc, s.row_style_ms);
  log.perf_span("story.table.cell_style", doc, s.cell_style_ms);
  log.perf_span("story.table.cell_text", doc, s.cell_text_ms);
  log.perf_span("story.table.glyph_report", doc, s.glyph_report_ms);
  log.perf_span("story.table.row_info", doc, s.row_info_ms);
  log.perf_span("story.table.cell_info", doc, s.cell_info_ms);
  log.perf_counts("story.table", doc,
                  {{"rows", s.rows},
                   {"cells", s.cells},
                   {"text_chars", s.text_chars},
                   {"row_style_cache_hit", s.row_style_cache_hit},
                   {"row_style_cache_miss", s.row_style_cache_miss},
                   {"cell_style_cache_hit", s.cell_style_cache_hit},
                   {"cell_style_cache_miss", s.cell_style_cache_miss},
                   {"glyph_report_calls", s.glyph_report_calls},
                   {"row_info_calls", s.row_info_calls},
                   {"cell_info_calls", s.cell_info_calls}});
}

// The rows and columns of a table into the build state; the part of the
// build that recurses into cell content.
[[gnu::noinline]] table_build::ColumnLists collect_table(TableBuildState& st) {
  StoryWalkContext& ctx = st.ctx;
  const Dom& dom = ctx.dom;
  const std::vector<RowEntry> entries = collect_rows(dom, st.table);
  std::uint64_t cell_total = 0;
  for (const RowEntry& e : entries) {
    ++(e.is_header ? st.header_total : st.body_total);
    for (NodeId child = dom.node(e.node).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
      if (!dom.is_element(child)) continue;
      const std::string_view name = dom.local_name(child);
      if (name == "td" || name == "th") ++cell_total;
    }
  }
  st.blank_budget = cell_total + kSpareBlankCells;
  st.header_rows.reserve(st.header_total);
  st.body_rows.reserve(st.body_total);
  if (ctx.stylesheet.debug_log.attached()) {
    const auto all = static_cast<std::uint64_t>(entries.size());
    ctx.stylesheet.debug_log.write_line(R"({"type":"table.rows","total":)" + u64_text(all) + R"(,"header":)" +
                                        u64_text(st.header_total) + R"(,"body":)" +
                                        u64_text(all - st.header_total) + "}");
  }

  table_build::ColumnLists columns = table_build::build_column_lists(st.table, st.table_style, ctx);

  for (std::size_t i = 0; i < entries.size();) {
    const NodeId parent = dom.node(entries[i].node).parent;
    std::size_t j = i + 1;
    while (j < entries.size() && dom.node(entries[j].node).parent == parent) ++j;
    build_row_run(st, std::span<const RowEntry>(entries.data() + i, j - i));
    i = j;
  }

  if (st.body_rows.empty() && !st.header_rows.empty()) {
    st.body_rows = std::move(st.header_rows);
    st.header_rows.clear();
    st.row_info.clear();
  }
  return columns;
}

[[gnu::noinline]] std::unique_ptr<layout::TableFlowable> assemble_table(TableBuildState& st,
                                                                        table_build::ColumnLists columns,
                                                                        std::uint32_t table_id) {
  auto flowable = std::make_unique<layout::TableFlowable>(
      layout::TableFlowable(std::move(st.body_rows), table_id).with_header_rows(std::move(st.header_rows)));
  flowable->repeat_header = true;
  *flowable = std::move(*flowable)
                  .with_row_info(std::move(st.row_info))
                  .with_column_widths(std::move(columns.widths))
                  .with_column_borders(std::move(columns.borders))
                  .with_column_group_borders(std::move(columns.group_borders))
                  .with_collapsed_columns(std::move(columns.collapsed));
  flowable->break_props = break_props_of(st.table_style);
  return flowable;
}

}  // namespace

namespace table_build {

std::unique_ptr<layout::TableFlowable> build_table_flowable(NodeId table, const style::ComputedStyle& style,
                                                            StoryWalkContext& ctx) {
  const StepClock total(ctx.perf_log.attached());
  // Numbered in document order: a table nested in a cell comes after the
  // table around it.
  layout::TableIdSequence local_ids;
  const std::uint32_t table_id = (ctx.table_ids != nullptr ? *ctx.table_ids : local_ids).next();
  auto st = std::make_unique<TableBuildState>(ctx, table, style);
  table_build::ColumnLists columns = collect_table(*st);
  write_table_perf(*st, total);
  return assemble_table(*st, std::move(columns), table_id);
}

}  // namespace table_build

layout::TableFlowable build_table_rows(NodeId table, const style::ComputedStyle& style, StoryWalkContext& ctx) {
  return std::move(*table_build::build_table_flowable(table, style, ctx));
}

}  // namespace qv::html
