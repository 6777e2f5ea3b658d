// Table data, construction, copy-on-write, the shared computations and the
// debugging switches and lines (in a child process, since the switches are
// read once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>

#include "layout/table/table_debug.h"
#include "table_support.h"

namespace qv::layout {
namespace {

using table_test::line_cell;
using table_test::pt;
using table_test::to_pt;

TableRow cells(std::size_t n) {
  TableRow r;
  for (std::size_t i = 0; i < n; ++i) r.push_back(TableCell::plain("c"));
  return r;
}

// The count is the largest of the rows' span totals and the number of collapse flags, and at least
// 1. Rows of 2 and 3 cells with 5 flags give 5. A span of 0 counts as 1, and a single span counts
// for at most 1000.
TEST(TableData, ColumnCount) {
  struct Case {
    const char* name;
    std::vector<TableRow> rows;
    std::size_t collapsed;
    std::size_t expected;
  } cases[] = {
      {"rows of 2 and 3 cells, 5 collapse flags", {cells(2), cells(3)}, 5, 5},
      {"no cells at all", {TableRow{}}, 0, 1},
      {"no rows", {}, 0, 1},
      {"colspan 0 counts one", {{line_cell("a", 1, 0), line_cell("b", 1, 0)}}, 0, 2},
      {"hostile spans are capped", {{line_cell("a", 1, UINT64_MAX)}}, 0, 1000},
  };
  // Not const, because the rows are moved out of each case.
  for (Case& c : cases) {
    TableFlowable t(std::move(c.rows), 1);
    t = std::move(t).with_collapsed_columns(std::vector<bool>(c.collapsed, false));
    EXPECT_EQ(t.column_count(), c.expected) << c.name;
  }
  // Each cell stays within the limit for a single span, but twenty of them ask for 20,000 columns,
  // so the limit for the whole table has to hold as well.
  TableRow wide;
  for (int i = 0; i < 20; ++i) wide.push_back(line_cell("x", 1, 1000));
  TableFlowable huge({wide}, 1);
  EXPECT_EQ(huge.column_count(), kMaxTableColumns);
  EXPECT_EQ(huge.wrap(LayoutContext{}, pt(100), pt(100)).width, pt(100));  // laid out without sizing by the span
}

// Gaps stand between the visible columns and at both outer edges. With three columns and one
// collapsed there are three gaps of 2 pt, and 100 - 6 leaves 94.
TEST(TableData, SpacingAndContentWidth) {
  TableFlowable t({cells(3)}, 1);
  t.border_spacing_x = Length::points(pt(2));
  t = std::move(t).with_collapsed_columns({false, true});
  EXPECT_EQ(to_pt(t.spacing_for(pt(100)).content_width), 94);  // 3 spacings: two visible columns
  // With no visible column there are no gaps either, so the full width remains.
  TableFlowable all({cells(2)}, 1);
  all.border_spacing_x = Length::points(pt(2));
  all = std::move(all).with_collapsed_columns({true, true});
  EXPECT_EQ(to_pt(all.spacing_for(pt(100)).content_width), 100);
  // A negative gap counts as zero. The percentage is a fraction, and the vertical gap too is taken
  // from the table width: 0.1 of 50 pt is 5 pt.
  TableFlowable negative({cells(1)}, 1);
  negative.border_spacing_x = Length::points(pt(-5));
  negative.border_spacing_y = Length::percent(0.1f);
  const TableSpacing s = negative.spacing_for(pt(50));
  EXPECT_EQ(s.sx, Pt());
  EXPECT_EQ(to_pt(s.sy), 5);
  negative.separate_borders = false;
  EXPECT_EQ(negative.spacing_for(pt(50)).sy, Pt());  // collapsing borders have no spacing
  // Two gaps of 60 pt exceed the 100 pt available; the content width stops at zero instead of
  // going negative.
  TableFlowable narrow({cells(1)}, 1);
  narrow.border_spacing_x = Length::points(pt(60));
  EXPECT_EQ(narrow.spacing_for(pt(100)).content_width, Pt());
}

// Pins the values a table has before any setter runs, since tests that leave a field alone depend
// on them. A table without rows must still wrap, to a height of zero.
TEST(TableData, ConstructionDefaultsAndRowInfo) {
  const TableFlowable empty({}, 9);
  EXPECT_EQ(empty.body_end(), 0u);
  EXPECT_TRUE(empty.data().row_info.empty());
  EXPECT_EQ(empty.wrap(LayoutContext{}, pt(10), pt(10)).height, Pt());
  EXPECT_EQ(empty.type_name(), "quirevane::flowable::TableFlowable");
  EXPECT_TRUE(empty.include_header());
  EXPECT_FALSE(empty.repeat_header);
  EXPECT_TRUE(empty.separate_borders);
  EXPECT_EQ(empty.mode, TableLayoutMode::Auto);
  EXPECT_EQ(empty.tag_role(), nullptr);
  EXPECT_EQ(table_layout_mode_name(TableLayoutMode::Fixed), "Fixed");
  EXPECT_EQ(table_layout_mode_name(TableLayoutMode::Auto), "Auto");

  // Rows without pairs keep no list; past the list a row has none.
  TableFlowable t({cells(1), cells(1), cells(1)}, 1);
  EXPECT_TRUE(t.data().row_info.empty());
  EXPECT_TRUE(t.data().body_row_info(2).empty());
  // Four entries for three rows: the surplus one is dropped, while the empty entry in the middle
  // stays so that the third row keeps its index.
  t = std::move(t).with_row_info({{{"a", "1"}}, {}, {{"c", "3"}}, {{"d", "4"}}});
  ASSERT_EQ(t.data().row_info.size(), 3u);
  EXPECT_EQ(t.data().body_row_info(0), (MetaEntries{{"a", "1"}}));
  EXPECT_TRUE(t.data().body_row_info(1).empty());
  EXPECT_EQ(t.data().body_row_info(2), (MetaEntries{{"c", "3"}}));
  // A new list replaces the old one as a whole, and empty entries at its end are not stored. One
  // entry remains here, and the later rows read as empty.
  t = std::move(t).with_row_info({{{"x", "y"}}, {}, {}});
  EXPECT_EQ(t.data().row_info.size(), 1u);
  EXPECT_EQ(t.data().body_row_info(0), (MetaEntries{{"x", "y"}}));
  EXPECT_TRUE(t.data().body_row_info(1).empty() && t.data().body_row_info(2).empty());
}

// Setters change the table data in place while the flowable is its only holder, and copy it first
// once a clone shares it. Either way the changed data must end up without a cached layout, because
// that was computed from the old contents.
TEST(TableData, CopyOnWriteSparesClones) {
  TableFlowable t({cells(2)}, 1);
  // A raw pointer on purpose: keeping the shared pointer would add a second holder and make the
  // next setter copy.
  const TableData* before = t.shared_data().get();
  t = std::move(t).with_column_widths({{Length::points(pt(10)), pt(12), pt(12)}});
  EXPECT_EQ(t.shared_data().get(), before);  // the only holder changes in place

  // Wrapping fills the layout cell, which gives the clone something to keep and the copy something
  // to lose.
  t.wrap(LayoutContext{}, pt(100), pt(100));
  ASSERT_NE(t.data().layout.peek(), nullptr);
  const FlowablePtr clone = t.clone_box();
  const auto& c = dynamic_cast<const TableFlowable&>(*clone);
  EXPECT_EQ(c.shared_data().get(), t.shared_data().get());
  const auto clone_layout = c.data().layout.peek();

  // The clone is now a second holder, so the header has to go into a copy and must not show up in
  // the clone.
  t = std::move(t).with_header_rows({cells(1)});
  EXPECT_NE(t.shared_data().get(), c.shared_data().get());
  EXPECT_EQ(t.data().header_rows.size(), 1u);
  EXPECT_TRUE(c.data().header_rows.empty());
  EXPECT_EQ(c.data().layout.peek(), clone_layout);  // the clone keeps its layout
  EXPECT_EQ(t.data().layout.peek(), nullptr);        // the copy starts empty
  // Cells of the copy share their caches with the clone's.
  EXPECT_EQ(t.data().body_rows[0][0].width_cache.get(), c.data().body_rows[0][0].width_cache.get());

  // A setter on the only holder empties its filled layout cell.
  TableFlowable u({cells(1)}, 1);
  u.wrap(LayoutContext{}, pt(100), pt(100));
  u = std::move(u).with_collapsed_columns({false});
  EXPECT_EQ(u.data().layout.peek(), nullptr);
}

// A clone carries the plain fields over by value and keeps the table id, so it still counts as the
// same table.
TEST(TableData, CloneSharesRoleIdAndData) {
  TableFlowable t = TableFlowable({cells(1)}, 5).with_tag_role("Table");
  t.rtl = true;
  t.break_props.orphans = 7;
  const FlowablePtr clone = t.clone_box();
  const auto& c = dynamic_cast<const TableFlowable&>(*clone);
  // Compares addresses, not text: the clone must share the role string, not hold an equal one.
  EXPECT_EQ(c.tag_role().get(), t.tag_role().get());
  EXPECT_EQ(*c.tag_role(), "Table");
  EXPECT_EQ(c.table_id(), 5u);
  EXPECT_TRUE(c.rtl);
  EXPECT_EQ(c.pagination().orphans, 7u);
}

// A fresh sequence starts again at 1, so the ids of one story do not depend on how many tables
// were built before it in the same process.
TEST(TableData, IdsCountFromOnePerStory) {
  for (int story = 0; story < 2; ++story) {
    TableIdSequence ids;
    const TableFlowable a({cells(1)}, ids);
    const TableFlowable b({cells(1)}, ids);
    EXPECT_EQ(a.table_id(), 1u);
    EXPECT_EQ(b.table_id(), 2u);
  }
}

// A switch is on only if the whole value, with surrounding white space removed and letter case
// ignored, is 1, true or yes. A value that merely starts that way, such as true1 or y, leaves it
// off, as does an unset variable.
TEST(TableDebug, SwitchValuesAndNumberForms) {
  struct Case {
    std::optional<std::string> raw;
    bool on;
  } cases[] = {
      {" Yes ", true}, {"1", true}, {"TRUE", true}, {"yEs", true}, {"\xE3\x80\x80true\t", true},
      {"no", false},   {"2", false}, {"true1", false}, {"on", false}, {"y", false}, {"0", false},
      {"", false},     {std::nullopt, false}, {"\xFFyes", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_debug_switch_value(c.raw ? std::optional<std::string_view>(*c.raw) : std::nullopt), c.on)
        << c.raw.value_or("(unset)");
  }
  // The fixed form keeps three decimals even when they are zeros. The shortest form writes no more
  // digits than the float needs, so 100.0f gives 100 and 0.1f gives 0.1.
  EXPECT_EQ(format_pt3(pt(123.5)), "123.500");
  EXPECT_EQ(format_pt3(pt(261.64)), "261.640");
  EXPECT_EQ(format_shortest_f32(100.0f), "100");
  EXPECT_EQ(format_shortest_f32(0.1f), "0.1");
  EXPECT_EQ(format_shortest_f32(pt(33.333).to_f32()), "33.333");
  EXPECT_EQ(format_int_list({}), "[]");
  EXPECT_EQ(format_int_list({1, -2, 3}), "[1, -2, 3]");
  EXPECT_EQ(format_bool_list({true, false}), "[true, false]");
  // The address is only printed, never read through.
  EXPECT_EQ(format_data_ptr(reinterpret_cast<const void*>(0xabc0)), "0xabc0");
}

// Runs in the child process only: reports the switches on standard output
// and draws a little so that the lines reach standard error.
TEST(TableDebugChild, Lines) {
  // run_child sets this variable, so in an ordinary run of the test program this test is skipped.
  if (std::getenv("QV_TABLE_DEBUG_CHILD") == nullptr) GTEST_SKIP() << "run by the debug tests";
  // Two digits, the plain switch before the verbose one. The flush matters because both output
  // streams share one pipe in the child: the line has to leave the buffer before any debug line is
  // written.
  std::cout << "switches=" << table_debug_enabled() << table_debug_verbose_enabled() << std::endl;
  // The ids, heights and positions here reappear in the lines that LineFormats expects, so change
  // both together. The higher cell, 123.5 pt, sets the height of the row.
  TableFlowable fixed({{line_cell("a", 123.5), line_cell("b", 10)}}, 42);
  fixed.mode = TableLayoutMode::Fixed;
  fixed.wrap(LayoutContext{}, pt(500), pt(1000));
  canvas::Canvas canvas(pt(600), pt(800));
  fixed.draw(LayoutContext{}, canvas, pt(36), pt(72.5), pt(523.28), pt(1000));
  TableFlowable automatic({{TableCell::plain("ab\ncd"), TableCell::plain("x")}}, 43);
  // Asks for the widths directly, without wrap or draw, so this table adds lines only when the
  // verbose switch is on.
  TableFlowable::column_widths(automatic.data(), pt(100), 2, TableLayoutMode::Auto);
}

struct ChildRun {
  std::string switches;
  std::vector<std::string> lines;
};

// Starts this same test program again, limited to the one child test, so that the switches are
// read afresh. Both variables are first removed from the inherited environment; an empty argument
// therefore means unset, whatever the caller's shell has. The quotes keep the blanks in a value
// such as " Yes ".
ChildRun run_child(const std::string& debug, const std::string& verbose) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = "env -u QUIREVANE_TABLE_DEBUG -u QUIREVANE_TABLE_DEBUG_VERBOSE QV_TABLE_DEBUG_CHILD=1";
  if (!debug.empty()) command += " QUIREVANE_TABLE_DEBUG='" + debug + "'";
  if (!verbose.empty()) command += " QUIREVANE_TABLE_DEBUG_VERBOSE='" + verbose + "'";
  command += " '" + exe + "' --gtest_filter=TableDebugChild.Lines 2>&1";
  ChildRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return run;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // The child's whole output goes into the message, since its own test failures would otherwise
  // stay hidden behind the exit status.
  EXPECT_EQ(::pclose(pipe), 0) << out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = out.substr(start, nl - start);
    // Nine is the length of "switches=", so the two digits remain.
    if (line.rfind("switches=", 0) == 0) run.switches = line.substr(9);
    // Addresses differ from run to run, so each is replaced by 0x? to let the lines be compared as
    // fixed text.
    if (line.rfind("[table.debug.", 0) == 0) run.lines.push_back(std::regex_replace(line, std::regex("0x[0-9a-f]+"), "0x?"));
  }
  return run;
}

// The whole line has to match; its place among the others does not matter.
bool has(const ChildRun& run, const std::string& line) {
  return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

// The plain switch alone gives exactly two lines, both from the fixed table in the child. The
// verbose switch alone is reported as on but writes nothing.
TEST(TableDebug, SwitchesInAChildProcess) {
  struct Case {
    std::string debug, verbose, switches;
  } cases[] = {
      {" Yes ", "", "10"}, {"no", "", "00"}, {"2", "", "00"}, {"true1", "", "00"}, {"", "1", "01"},
  };
  for (const Case& c : cases) {
    const ChildRun run = run_child(c.debug, c.verbose);
    EXPECT_EQ(run.switches, c.switches) << c.debug;
    const bool on = c.switches[0] == '1';
    EXPECT_EQ(run.lines.size(), on ? 2u : 0u) << c.debug;  // a wrap and a draw line; never width lines alone
  }
}

TEST(TableDebug, LineFormats) {
  const ChildRun run = run_child("1", "yes");
  EXPECT_EQ(run.switches, "11");
  // The fixed columns are halves: 500 pt gives 250 each and 523.28 pt gives 261.64. In the
  // automatic table the widest lines hold two characters and one, 14400 and 7200 thousandths of a
  // point, and the 100000 available are shared in that ratio: 66667 and 33333. The text length of
  // 5 includes the line feed.
  const std::vector<std::string> expected = {
      "[table.debug.wrap] id=42 data_ptr=0x? cols=2 avail_width_pt=500.000 body_rows=1 include_header=true "
      "height_pt=123.500",
      "[table.debug.draw] id=42 data_ptr=0x? cols=2 avail_width_pt=523.280 col_widths_pt=[261.640,261.640] "
      "body_rows=1 include_header=true x_pt=36.000 y_pt=72.500",
      "[table.debug.widths.fixed.begin] data_ptr=0x? columns=2 avail_width_pt=500 approx_col_pt=250 header_rows=0 "
      "body_rows=1",
      "[table.debug.widths.fixed.end] data_ptr=0x? avail_milli=500000 hinted=[0, 0] hinted_cols=[false, false] "
      "total_milli=500000 out=[250000, 250000]",
      "[table.debug.widths.begin] data_ptr=0x? mode=Auto columns=2 avail_width_pt=100 approx_col_pt=50 "
      "header_rows=0 body_rows=1",
      "[table.debug.widths.cell] data_ptr=0x? row=body#0 cell=0 col_start=0 span=1 pref_milli=0 has_content=false "
      "text_len=5 text_preview=\"ab\\ncd\" min_milli=14400 max_milli=14400 span_width_pt=50",
      "[table.debug.widths.row] data_ptr=0x? row=body#0 min=[14400, 7200] max=[14400, 7200] pref=[0, 0]",
      "[table.debug.widths.end] data_ptr=0x? mode=Auto avail_milli=100000 total_min=21600 total_max=21600 "
      "min=[14400, 7200] max=[14400, 7200] pref=[0, 0] out=[66667, 33333]",
  };
  // Only presence is checked, so further debug lines do not fail the test, but a changed field or
  // number format does.
  for (const std::string& line : expected) EXPECT_TRUE(has(run, line)) << line;
}

}  // namespace
}  // namespace qv::layout
