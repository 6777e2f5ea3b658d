#pragma once
// Internals shared by the files of the HTML table builder (tables.cpp,
// table_columns.cpp, table_rows.cpp, table_cells.cpp): the state of one
// build_table_rows call, the chain guard, and the border readers of the
// column, row and cell steps. Not for other builders.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "html/story/match.h"
#include "html/story/walk.h"
#include "layout/container/container.h"
#include "layout/table/table.h"
#include "style/cascade/match_element.h"
#include "style/record/computed_style.h"

namespace qv::html::table_build {

// Saturating counter arithmetic.
inline void bump(std::uint64_t& counter, std::uint64_t amount = 1) {
  counter = counter > UINT64_MAX - amount ? UINT64_MAX : counter + amount;
}

// Wall time of one step, read only while a performance log is attached.
class StepClock {
 public:
  explicit StepClock(bool on) : on_(on) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  // Milliseconds since construction (0 when off).
  double elapsed_ms() const {
    if (!on_) return 0.0;
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start_;
    return ms.count();
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_{};
};

struct TableStats {
  std::uint64_t rows = 0;
  std::uint64_t cells = 0;
  std::uint64_t text_chars = 0;
  std::uint64_t row_style_cache_hit = 0;
  std::uint64_t row_style_cache_miss = 0;
  std::uint64_t cell_style_cache_hit = 0;
  std::uint64_t cell_style_cache_miss = 0;
  std::uint64_t glyph_report_calls = 0;
  std::uint64_t row_info_calls = 0;
  std::uint64_t cell_info_calls = 0;
  double row_style_ms = 0.0;
  double cell_style_ms = 0.0;
  double cell_text_ms = 0.0;
  double glyph_report_ms = 0.0;
  double row_info_ms = 0.0;
  double cell_info_ms = 0.0;
};

// An element record on the ancestor chain for the lifetime of the guard.
// When the context's style-sharing walk described the chain before the push,
// the record is entered there too, so the walk stays usable for the cells'
// content.
class ChainEntry {
 public:
  ChainEntry(StoryWalkContext& ctx, const style::MatchElement& element);
  ~ChainEntry();
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;

 private:
  StoryWalkContext& ctx_;
  const style::MatchElement& element_;
  bool entered_walk_ = false;
};

// The style of an element from its record, parent style and inline style
// over the current chain. On the heap: the builders that hold styles sit in
// the walk's recursion, whose frames must stay small.
std::unique_ptr<style::ComputedStyle> compute_style(const StoryWalkContext& ctx, const style::MatchElement& element,
                                   const style::ComputedStyle& parent, std::optional<std::string_view> inline_style);

// Whether the style resets, increments or sets a counter.
inline bool has_counter_properties(const style::ComputedStyle& style) {
  return !style.counter_reset.empty() || !style.counter_increment.empty() || !style.counter_set.empty();
}

// A length of a border side that draws: Pt, Percent, Em or Rem above 0, or
// a Calc with some part above 0.
bool length_is_positive(const style::Length& length);
// Side styles as the table stores them (none and hidden as Solid).
layout::SideStyles table_line_styles(const style::ComputedStyle& style);
// The sides whose border style is hidden.
layout::SideFlags hidden_sides(const style::ComputedStyle& style);
// A length that is a usable width: not Auto, Inherit, Initial or not set.
std::optional<style::Length> width_of(const style::Length& length);

// The four per-column lists of a table.
struct ColumnLists {
  std::vector<layout::ColumnWidthSpec> widths;
  std::vector<layout::ColumnBorderSpec> borders;
  std::vector<layout::ColumnGroupBorderSpec> group_borders;
  std::vector<bool> collapsed;
};

// A column's border from its style, or the absent spec when no side draws
// and none is hidden.
layout::ColumnBorderSpec column_border_from_style(const style::ComputedStyle& style);

// The column lists from the table's col and colgroup children. At most
// layout::kMaxTableColumns entries. ctx.ancestors ends with the table.
ColumnLists build_column_lists(NodeId table, const style::ComputedStyle& table_style, StoryWalkContext& ctx);

// What the row step hands to each cell of one row.
struct RowContext {
  bool header = false;
  const style::ComputedStyle* row_style = nullptr;
  bool row_style_cacheable = false;
  const style::ComputedStyle* parent_style = nullptr;  // the section's, or the table's
  bool in_section = false;                             // parent_style is a row group's
  canvas::Pt min_height;
  bool collapsed = false;
  bool first = false;
  bool last = false;
  bool collapse_borders = false;  // the table's border-collapse is collapse
};

// Cell styles shared by the plain cells of one section: header th, header
// th.num, body td, body td.num. Beside each style, the first cell made with
// it: a later plain cell of the slot differs from it only in its text, its
// content and its row's place, since the row and section styles behind a
// slot are the same for the whole section.
// The cache boxes of those later cells come from one pool for the table.
struct CellStyleCache {
  std::array<std::unique_ptr<style::ComputedStyle>, 4> slots;
  std::array<std::optional<layout::TableCell>, 4> cells;
  layout::TableCellCachePool cache_boxes;
  // The last cell made for each slot and the last made for no slot
  // (without text, content or caches), kept across sections: a cell made
  // from a style takes their copies of the parts it has in common with them
  // (TableCell::share_with), so that long tables of many sections, or of
  // cells styled one by one, hold one copy of each.
  std::array<std::optional<layout::TableCell>, 5> made;
  // The last cells made with a line cache of their own, kept across
  // sections: a later cell of the same text and style takes theirs
  // (TableCell::share_lines_with), so that repeated texts are broken and
  // kept once per width.
  std::array<std::optional<layout::TableCell>, 8> recent;
  std::size_t next_recent = 0;

  // Empties the slots for the next section.
  void clear() {
    slots = {};
    cells = {};
  }
};

// The element records of one row and of its cells, made when a step first
// needs them. A row and cells whose styles all come from the caches and
// whose content is plain text are never matched, and nothing reads their
// records, so such rows make none. A record made late is the same record
// the eager order would have made: its place is given, and without sibling
// selectors (the only case in which the caches are used) no record views
// another. The row's record is on the ancestor chain from the first cell
// record on, until the end of the row.
class RowRecords {
 public:
  // `row_place` numbers the row's record; `cell_count` is the number of
  // its td and th children.
  RowRecords(StoryWalkContext& ctx, SiblingSnapshots& row_list, NodeId row, const SiblingPlace& row_place,
             TableStats& stats, std::size_t cell_count);
  RowRecords(const RowRecords&) = delete;
  RowRecords& operator=(const RowRecords&) = delete;

  // The row's record (made on the first call); its container state is
  // written once the row's style is given.
  style::MatchElement& row();
  void set_row_style(const style::ComputedStyle& style);
  // The record of one cell of the row, with the row's record on the chain.
  style::MatchElement& cell(NodeId cell, const SiblingPlace& place);

 private:
  StoryWalkContext& ctx_;
  SiblingSnapshots& row_list_;
  NodeId row_node_;
  SiblingPlace row_place_;
  TableStats& stats_;
  std::size_t cell_count_;
  const style::ComputedStyle* row_style_ = nullptr;
  style::MatchElement* row_record_ = nullptr;
  std::optional<SiblingSnapshots> cell_list_;
  std::optional<ChainEntry> chain_;
};

// One cell's record, made through the row's records on first use.
class CellRecord {
 public:
  CellRecord(RowRecords& row, NodeId cell, const SiblingPlace& place) : row_(row), cell_(cell), place_(place) {}
  style::MatchElement& get() {
    if (record_ == nullptr) record_ = &row_.cell(cell_, place_);
    return *record_;
  }
  bool made() const { return record_ != nullptr; }

 private:
  RowRecords& row_;
  NodeId cell_;
  SiblingPlace place_;
  style::MatchElement* record_ = nullptr;
};

// Appends the cell of one td or th to `out`; `record` gives its element
// record (numbered by the caller) when a step needs it, with the row's on
// ctx.ancestors. Appends in place: cells are large and this sits in the
// walk's recursion. A cell whose display is none appends nothing (false).
bool build_table_cell(NodeId cell, CellRecord& record, const RowContext& row, CellStyleCache& cache,
                      TableStats& stats, StoryWalkContext& ctx, layout::TableRow& out);

// build_table_rows on the heap, for the walker's table branch.
std::unique_ptr<layout::TableFlowable> build_table_flowable(NodeId table, const style::ComputedStyle& style,
                                                            StoryWalkContext& ctx);

// A caption's box ("Caption" container around a "Caption" paragraph of its
// text), or null when its text is only white space. The caption's children
// are not walked: their text is one paragraph, br a hard break, hidden
// children left out (`record` is the caption's own, for their styles).
std::unique_ptr<layout::ContainerFlowable> build_caption_box(NodeId caption, const style::MatchElement& record,
                                                             const style::ComputedStyle& caption_style,
                                                             StoryWalkContext& ctx);

}  // namespace qv::html::table_build
