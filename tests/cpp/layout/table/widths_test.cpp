// Column widths in fixed and automatic mode.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include "layout/container/container.h"
#include "layout/paragraph/paragraph.h"
#include "table_support.h"

namespace qv::layout {
namespace {

using table_test::pt;
using table_test::sized_cell;
using table_test::to_pts;

TableData data_of(std::vector<TableRow> body, std::vector<std::optional<double>> specs = {}) {
  TableData d;
  d.body_rows = std::move(body);
  for (const auto& s : specs) {
    ColumnWidthSpec spec;
    if (s) spec.width = Length::points(pt(*s));
    d.column_widths.push_back(spec);
  }
  return d;
}

TableRow empty_cells(std::size_t n) {
  TableRow r;
  for (std::size_t i = 0; i < n; ++i) r.push_back(TableCell::plain(""));
  return r;
}

TableCell with_width(TableCell c, double w) {
  c.width = Length::points(pt(w));
  return c;
}

TableCell spanning(std::uint64_t span) {
  TableCell c = TableCell::plain("");
  c.colspan = span;
  return c;
}

std::vector<double> widths(const TableData& d, double w, TableLayoutMode mode) {
  return to_pts(TableFlowable::column_widths(d, pt(w), d.column_count(), mode));
}

TEST(FixedWidths, DeclaredAndShared) {
  struct Case {
    const char* name;
    TableData data;
    double w;
    std::vector<double> expected;
  } cases[] = {
      {"nothing declared", data_of({empty_cells(3)}), 100, {33.334, 33.333, 33.333}},
      {"first column spec", data_of({empty_cells(3)}, {100}), 400, {100, 150, 150}},
      {"specs wider than W", data_of({empty_cells(3)}, {300, 200}), 400, {300, 200, 0}},
      {"span over unhinted", data_of({{with_width(spanning(2), 100), TableCell::plain("")}}),
       400, {50, 50, 300}},
      {"span over one hinted", data_of({{with_width(spanning(2), 100), TableCell::plain("")}},
                                       {30}),
       400, {30, 70, 300}},
      {"span over two hinted", data_of({{with_width(spanning(2), 100), TableCell::plain("")}},
                                       {30, 20}),
       400, {30, 20, 350}},
      {"all hinted below W", data_of({empty_cells(2)}, {10, 20}), 100.001, {45.001, 55}},
      {"zero width", data_of({empty_cells(3)}), 0, {0.001, 0, 0}},
  };
  for (Case& c : cases) EXPECT_EQ(widths(c.data, c.w, TableLayoutMode::Fixed), c.expected) << c.name;
}

TEST(FixedWidths, OnlyTheFirstRowCounts) {
  TableData d = data_of({empty_cells(2), {with_width(TableCell::plain(""), 90), TableCell::plain("")}});
  EXPECT_EQ(widths(d, 100, TableLayoutMode::Fixed), (std::vector<double>{50, 50}));
  d.header_rows = {{with_width(TableCell::plain(""), 70), TableCell::plain("")}};
  EXPECT_EQ(widths(d, 100, TableLayoutMode::Fixed), (std::vector<double>{70, 30}));
}

TEST(AutoWidths, ShareOut) {
  struct Case {
    const char* name;
    TableData data;
    double w;
    std::vector<double> expected;
  } cases[] = {
      {"max 10 and 30", data_of({{sized_cell(0, 10), sized_cell(0, 30)}}), 50, {12.5, 37.5}},
      {"between min and max", data_of({{sized_cell(10, 50), sized_cell(20, 20)}}), 40, {20, 20}},
      {"lost unit to the first", data_of({{sized_cell(0, 0.001), sized_cell(0, 0.001), sized_cell(0, 0.001)}}),
       0.004, {0.002, 0.001, 0.001}},
      {"below the minimums", data_of({{sized_cell(30, 50), sized_cell(20, 40)}}), 10, {30, 20}},
      {"empty cells", data_of({empty_cells(4)}), 10, {2.5, 2.5, 2.5, 2.5}},
      {"spanning deficit", data_of({{sized_cell(0, 0.030), sized_cell(0, 0)}, {sized_cell(0, 0.101, 2)}}), 0.101,
       {0.066, 0.035}},
      {"declared width is a floor", data_of({{with_width(sized_cell(0, 1), 40), sized_cell(0, 100)}}), 50, {40, 10}},
      {"column spec is a floor", data_of({{sized_cell(0, 1), sized_cell(0, 1)}}, {60}), 50, {60, 0}},
  };
  for (Case& c : cases) EXPECT_EQ(widths(c.data, c.w, TableLayoutMode::Auto), c.expected) << c.name;
  // Colspan 0 counts as 1; a span of 5 from the last of 3 columns covers it alone.
  const TableData spans = data_of({{sized_cell(0, 10, 0), sized_cell(0, 10), sized_cell(0, 10, 5)}});
  EXPECT_EQ(to_pts(TableFlowable::column_widths(spans, pt(30), 3, TableLayoutMode::Auto)),
            (std::vector<double>{10, 10, 10}));
}

TEST(AutoWidths, TextWords) {
  // No registry at 10 pt: 6 pt per character.
  auto cell = [](std::string text, bool nowrap = false, bool preserve = false) {
    TableCell c = TableCell::plain(std::move(text));
    c.edit_style().font_size = pt(10);
    c.nowrap = nowrap;
    c.preserve_spaces = preserve;
    return c;
  };
  // min 18 ("abc") / max 42 ("abc a b"), against min 6 / max 6.
  EXPECT_EQ(widths(data_of({{cell("abc a b"), cell("x")}}), 30, TableLayoutMode::Auto),
            (std::vector<double>{24, 6}));  // Smin 24 < 30 < Smax 48: the rest goes by max - min
  // A run without white space is one word: its whole width is the minimum,
  // unless the table cannot give it that much (it then breaks between
  // characters in what the other columns leave).
  EXPECT_EQ(widths(data_of({{cell("http://x.y/z"), cell("x")}}), 78, TableLayoutMode::Auto),
            (std::vector<double>{72, 6}));
  EXPECT_EQ(widths(data_of({{cell("http://x.y/z"), cell("x")}}), 40, TableLayoutMode::Auto),
            (std::vector<double>{34, 6}));
  // No-wrap: the minimum is the whole line; preserved spaces: one character.
  EXPECT_EQ(widths(data_of({{cell("ab cd", true), cell("x")}}), 10, TableLayoutMode::Auto),
            (std::vector<double>{30, 6}));
  EXPECT_EQ(widths(data_of({{cell("ab cd", false, true), cell("x")}}), 12, TableLayoutMode::Auto),
            (std::vector<double>{6, 6}));
  // Padding and borders of the cell add to both measures.
  TableCell padded = cell("abc");
  padded.padding = table_test::sides(0, 2, 0, 3);
  padded.border_widths = table_test::sides(9, 1, 9, 1);
  EXPECT_EQ(widths(data_of({{padded}}), 25, TableLayoutMode::Auto), (std::vector<double>{25}));
}

TEST(AutoWidths, MinimumsWiderThanTheTableAreCutToFit) {
  // No registry at 10 pt: 6 pt per character.
  auto cell = [](std::size_t letters, bool nowrap = false) {
    TableCell c = TableCell::plain(std::string(letters, 'a'));
    c.edit_style().font_size = pt(10);
    c.nowrap = nowrap;
    return c;
  };
  // A paragraph in a container, as the content of a cell the table took.
  auto paragraph_cell = [](std::size_t letters) {
    style::TextStyle s;
    s.font_size = pt(10);
    std::vector<FlowablePtr> children;
    children.push_back(std::make_unique<Paragraph>(Paragraph(std::string(letters, 'a')).with_style(s)));
    TableCell c = TableCell::plain("");
    c.content = std::make_shared<ContainerFlowable>(std::move(children), pt(10), pt(10));
    std::vector<TableRow> rows{{c}};
    return TableFlowable(std::move(rows), 1).data().body_rows[0][0];
  };
  struct Case {
    const char* name;
    TableRow row;
    double w;
    std::vector<double> expected;
  } cases[] = {
      {"one long word takes the width", {cell(100)}, 300, {300}},
      {"a narrow column keeps its minimum", {cell(3), cell(100)}, 300, {18, 282}},
      {"two long words share the width", {cell(60), cell(100)}, 300, {150, 150}},
      {"the unit left over goes to the first cut column", {cell(60), cell(100)}, 300.001, {150.001, 150}},
      {"a declared width is kept", {with_width(cell(3), 100), cell(100)}, 300, {100, 200}},
      {"a no-wrap line is kept", {cell(30, true), cell(100)}, 300, {180, 120}},
      {"block content is kept", {sized_cell(250, 250), cell(100)}, 300, {250, 50}},
      {"a paragraph of the content is cut", {paragraph_cell(100), cell(3)}, 300, {282, 18}},
      {"what cannot narrow fills the width: nothing is cut", {cell(60, true), cell(100)}, 300, {360, 600}},
  };
  for (Case& c : cases) {
    const TableData d = data_of({c.row});
    const std::vector<double> got = widths(d, c.w, TableLayoutMode::Auto);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(AutoWidths, BlockContentIsAsNarrowAsItsWidestWord) {
  // No registry at 12 pt: 7.2 pt per character. A paragraph (bare, or in
  // a box with 5 pt padding) of twenty 4-letter words: 28.8 pt at least,
  // 20 * 28.8 + 19 * 7.2 = 712.8 pt unwrapped.
  std::string text;
  for (int i = 0; i < 20; ++i) text += i == 0 ? "abcd" : " abcd";
  std::vector<std::shared_ptr<const Flowable>> contents;
  contents.push_back(std::make_shared<Paragraph>(text));
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<Paragraph>(text));
  auto box = std::make_shared<ContainerFlowable>(std::move(kids), pt(12), pt(12));
  box->edit_box().padding = table_test::sides(5, 5, 5, 5);
  contents.push_back(box);
  const double extra[] = {0, 10};
  for (std::size_t k = 0; k < contents.size(); ++k) {
    EXPECT_EQ(contents[k]->min_content_width(), pt(28.8 + extra[k]));
    EXPECT_EQ(contents[k]->preferred_width(), pt(712.8 + extra[k]));
    TableCell rich = TableCell::plain("");
    rich.content = contents[k];
    // Too narrow for the maxima: the columns share 400 pt by (max - min)
    // and the table is no wider than its room.
    const std::vector<double> w = widths(data_of({{TableCell::plain("x"), rich}}), 400, TableLayoutMode::Auto);
    EXPECT_DOUBLE_EQ(w[0] + w[1], 400) << k;
    EXPECT_GE(w[1], 28.8 + extra[k]);
    // The row is laid out at that width: several lines, not one.
    const RowLayout row = TableLayout::layout_row({TableCell::plain("x"), rich}, {pt(w[0]), pt(w[1])});
    EXPECT_GE(row.height, pt(14.4 * 2)) << k;
  }
}

TEST(AutoWidths, MaximumIsRaisedToTheMinimumBeforeSharing) {
  // Span deficits fill min and max apart: after these rows column 1 has
  // min 65 and max 50. Shared between the measures, it must not fall
  // below its minimum.
  const TableData d = data_of({
      {sized_cell(100, 100, 2)},
      {sized_cell(0, 80), sized_cell(0, 0)},
      {sized_cell(130, 130, 2)},
      {sized_cell(0, 300), sized_cell(0, 0)},
  });
  const std::vector<double> out = widths(d, 300, TableLayoutMode::Auto);
  EXPECT_EQ(out, (std::vector<double>{235, 65}));
}

TEST(AutoWidths, CollapsedColumnsComeOutZeroAndOthersKeepTheirWidths) {
  TableData d = data_of({{sized_cell(0, 10), sized_cell(0, 20), sized_cell(0, 30)}});
  const std::vector<double> open = widths(d, 120, TableLayoutMode::Auto);
  d.collapsed_columns = {false, true};
  EXPECT_EQ(widths(d, 120, TableLayoutMode::Auto), (std::vector<double>{open[0], 0, open[2]}));
  EXPECT_EQ(widths(d, 120, TableLayoutMode::Fixed), (std::vector<double>{40, 0, 40}));
}

TEST(AutoWidths, SpanningTablesGiveTheSameWidthsOnAnyThreadCount) {
  // Spanning cells in many rows: the measured needs are applied in row
  // order whatever the pool does.
  TableData d;
  for (int i = 0; i < 400; ++i) {
    TableRow r;
    const int kind = (i * 7) % 5;
    if (kind == 0) {
      r = {sized_cell(3 + i % 11, 20 + i % 37, 3), sized_cell(1, 5 + i % 3)};
    } else if (kind == 1) {
      r = {sized_cell(1, 2), sized_cell(4 + i % 5, 9 + i % 13, 2), sized_cell(2, 3)};
    } else {
      r = {sized_cell(i % 4, 1 + i % 9), sized_cell(0, i % 6), sized_cell(1, 2 + i % 4), sized_cell(0, 1)};
    }
    d.body_rows.push_back(std::move(r));
  }
  std::vector<Pt> one;
  tbb::task_arena(1).execute([&] { one = TableFlowable::column_widths(d, pt(75), 4, TableLayoutMode::Auto); });
  for (int run = 0; run < 5; ++run) {
    std::vector<Pt> eight;
    tbb::task_arena(8).execute([&] { eight = TableFlowable::column_widths(d, pt(75), 4, TableLayoutMode::Auto); });
    EXPECT_EQ(eight, one);
  }
  // The same rows below the parallel threshold, measured in sequence.
  ColumnMeasures sequential(4);
  WidthMeasureContext ctx;
  ctx.columns = 4;
  ctx.available_width = pt(75);
  ctx.even_share = pt(18.75);
  for (std::size_t i = 0; i < d.body_rows.size(); ++i)
    TableFlowable::measure_row_widths(ctx, "body", i, d.body_rows[i], sequential);
  // One row of single-column cells with those measures gives the sequential
  // widths.
  TableData small;
  TableRow measured;
  for (std::size_t i = 0; i < 4; ++i) {
    measured.push_back(sized_cell(static_cast<double>(sequential.min[i]) / 1000.0,
                                  static_cast<double>(sequential.max[i]) / 1000.0));
  }
  small.body_rows = {measured};
  EXPECT_EQ(TableFlowable::column_widths(small, pt(75), 4, TableLayoutMode::Auto), one);
}

TEST(SpanDeficit, Table) {
  struct Case {
    std::vector<std::int64_t> v;
    std::size_t first;
    std::uint64_t span;
    std::int64_t need;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {{30, 0}, 0, 2, 101, {66, 35}},
      {{5, 5, 5}, 1, 1, 9, {5, 9, 5}},
      {{5, 5, 5}, 1, 5, 20, {5, 10, 10}},  // cut at the end of the vector
      {{5, 5}, 0, 2, 10, {5, 5}},          // already enough
      {{5, 5}, 2, 1, 10, {5, 5}},          // past the end
      {{5, 5}, 0, 2, 0, {5, 5}},           // nothing needed
      {{0, 0, 0}, 0, 3, 5, {2, 2, 1}},
  };
  for (Case& c : cases) {
    distribute_span_deficit(c.v, c.first, c.span, c.need);
    EXPECT_EQ(c.v, c.expected);
  }
  ColumnMeasures a(2), b(2);
  a.min = {1, 5};
  b.min = {3, 2};
  a.max = {7, 0};
  b.pref = {0, 4};
  const ColumnMeasures m = merge_column_measures(a, b);
  EXPECT_EQ(m.min, (std::vector<std::int64_t>{3, 5}));
  EXPECT_EQ(m.max, (std::vector<std::int64_t>{7, 0}));
  EXPECT_EQ(m.pref, (std::vector<std::int64_t>{0, 4}));
}

TEST(AutoWidths, CollapsedOuterBordersSitInTheEdgeColumns) {
  // A 20 pt word and a 10 pt one; outer borders of 8 and 6 pt take the
  // place of the edge cells' own 1 pt borders in their columns' widths.
  TableCell a = sized_cell(20, 20);
  TableCell b = sized_cell(10, 10);
  a.border_widths = table_test::all_sides(1);
  b.border_widths = table_test::all_sides(1);
  const TableData d = data_of({{a, b}});
  const auto at = [&](double w, std::array<Pt, 2> outer) {
    return to_pts(TableFlowable::column_widths(d, pt(w), 2, TableLayoutMode::Auto, outer));
  };
  EXPECT_EQ(at(34, {}), (std::vector<double>{22, 12}));
  EXPECT_EQ(at(46, {pt(8), pt(6)}), (std::vector<double>{29, 17}));  // 20 + 1 + 8 and 10 + 1 + 6
  // Narrower than that, the words stay whole and the table grows.
  EXPECT_EQ(at(34, {pt(8), pt(6)}), (std::vector<double>{29, 17}));
}

TEST(TablePreferredWidth, OnlyAShrinkToFitTableHasOne) {
  for (const bool collapsed : {false, true}) {
    TableFlowable t({{sized_cell(10, 40), sized_cell(5, 25)}}, 1);
    EXPECT_EQ(t.preferred_width(), std::nullopt);
    t.shrink_to_fit = true;
    t.separate_borders = !collapsed;
    t.border_spacing_x = Length::points(pt(2));
    t.border_widths = table_test::all_sides(4);
    // Separate: the widest content and three spacings; collapsed: no
    // spacing, the outer borders in the edge columns.
    EXPECT_EQ(t.preferred_width(), pt(collapsed ? 65 + 8 : 65 + 6)) << collapsed;
    EXPECT_EQ(t.min_content_width(), pt(collapsed ? 15 + 8 : 15 + 6)) << collapsed;
  }
}

}  // namespace
}  // namespace qv::layout
