// Table wrap, split, row layout and the shared layout cache.
#include <gtest/gtest.h>

#include "table_support.h"

namespace qv::layout {
namespace {

using table_test::all_sides;
using table_test::line_cell;
using table_test::pt;
using table_test::rows_of_height;
using table_test::to_pt;

TableFlowable spaced(std::vector<TableRow> rows, double sy) {
  TableFlowable t(std::move(rows), 1);
  t.border_spacing_y = Length::points(pt(sy));
  return t;
}

double height(const Flowable& f, double w = 100) { return to_pt(f.wrap(LayoutContext{}, pt(w), pt(1000)).height); }

const TableFlowable& as_table(const FlowablePtr& f) { return dynamic_cast<const TableFlowable&>(*f); }

TEST(TableWrap, HeightsWithSpacing) {
  EXPECT_EQ(height(spaced(rows_of_height(3, 10), 2)), 38);  // 30 + 2 between + 2 × 2 outside
  std::vector<TableRow> rows = rows_of_height(3, 10);
  rows[1][0].row_collapsed = true;
  EXPECT_EQ(height(spaced(rows, 2)), 26);  // the collapsed row adds neither height nor spacing
  EXPECT_EQ(height(spaced({}, 2)), 0);      // no rows: no outer spacing either
  EXPECT_EQ(spaced({}, 2).wrap(LayoutContext{}, pt(321), pt(5)).width, pt(321));

  TableFlowable with_header = spaced(rows_of_height(2, 10), 2);
  with_header = std::move(with_header).with_header_rows(rows_of_height(2, 5));
  EXPECT_EQ(height(with_header), 4 + 10 + 2 + 2 + 20 + 2);  // outer, header, between headers, header-body, body
  TableFlowable percent = spaced(rows_of_height(2, 10), 0);
  percent.border_spacing_y = Length::percent(0.01f);  // of the width, vertically too
  EXPECT_EQ(height(percent, 200), 20 + 3 * 2);
}

TEST(TableWrap, RowHeightsFromCells) {
  TableCell tall = line_cell("x", 14);
  tall.padding = table_test::sides(2, 0, 2, 0);
  tall.border_widths = table_test::sides(1, 0, 1, 0);
  TableCell min = line_cell("x", 14);
  min.min_height = pt(30);
  EXPECT_EQ(height(TableFlowable({{tall}}, 1)), 20);
  EXPECT_EQ(height(TableFlowable({{tall, min}}, 1)), 30);  // the row is as high as its highest cell
  EXPECT_EQ(height(TableFlowable({{line_cell("", 14)}}, 1)), 14);  // empty text is one line

  // A cell whose column is 0 pt wide does not count.
  TableFlowable fixed({{line_cell("a", 10), line_cell("b", 10), line_cell("c", 90)}}, 1);
  fixed.mode = TableLayoutMode::Fixed;
  fixed = std::move(fixed).with_column_widths(
      {{Length::points(pt(300)), pt(12), pt(12)}, {Length::points(pt(200)), pt(12), pt(12)}});
  EXPECT_EQ(height(fixed, 400), 10);

  TableCell nested = TableCell::plain("ignored");
  nested.content = std::make_shared<table_test::SizedBox>(1, 10, 33);
  nested.padding = all_sides(1);
  EXPECT_EQ(height(TableFlowable({{nested}}, 1)), 35);
}

TEST(TableRowLayout, EdgeCases) {
  const std::vector<Pt> four(4, pt(50));
  TableRow collapsed{line_cell("a", 10), line_cell("b", 99)};
  collapsed[0].row_collapsed = true;
  const RowLayout c = TableLayout::layout_row(collapsed, four);
  EXPECT_EQ(c.height, Pt());
  EXPECT_TRUE(c.cells.empty());
  EXPECT_TRUE(TableLayout::layout_row({}, four).cells.empty());

  // colspan 3 from the last of four columns spans that one column; a cell
  // beyond the last column gets nothing and adds no height.
  const RowLayout spans = TableLayout::layout_row(
      {line_cell("a", 10, 3), line_cell("bbbbb bbbbb", 10, 3), line_cell("c", 77)}, four);
  ASSERT_EQ(spans.cells.size(), 3u);
  EXPECT_EQ(spans.cells[1]->size(), 2u);  // 50 pt wide, not 150: the words go on two lines
  EXPECT_TRUE(spans.cells[2]->empty());
  EXPECT_EQ(to_pt(spans.height), 20);

  // Two columns of 50 and a cell spanning both: laid out for 100 less its
  // paddings, whatever the border spacing.
  TableCell wide = line_cell("aaaa aaaa", 10);  // 12 pt font: 7.2 pt per character, 64.8 pt in all
  wide.colspan = 2;
  wide.padding = all_sides(1);
  const RowLayout one = TableLayout::layout_row({wide}, {pt(50), pt(50)});
  EXPECT_EQ(one.cells[0]->size(), 1u);
  TableFlowable t({{wide}}, 1);
  t.border_spacing_x = Length::points(pt(5));
  EXPECT_EQ(height(t, 115), 12);  // one line and the paddings
}

TEST(TableSplit, CutsBetweenBodyRows) {
  struct Case {
    double avail;
    std::optional<std::uint64_t> cut;
  } cases[] = {
      {20, 2},      // a height equal to the room fits
      {19.999, 1},
      {30, std::nullopt},  // everything fits
      {10, 1},
      {0, 1},  // not even one row fits: it is cut off alone
  };
  for (const Case& c : cases) {
    TableFlowable t = spaced(rows_of_height(3, 10), 0);
    auto parts = t.split(LayoutContext{}, pt(100), pt(c.avail));
    ASSERT_EQ(parts.has_value(), c.cut.has_value()) << c.avail;
    if (!parts) continue;
    EXPECT_EQ(as_table(parts->first).body_end(), *c.cut);
    EXPECT_EQ(as_table(parts->rest).body_start(), *c.cut);
    EXPECT_EQ(as_table(parts->rest).body_end(), 3u);
  }
  // With spacing: 2 + 10 + 2 + 10 + 2 = 26 holds two rows.
  auto parts = spaced(rows_of_height(4, 10), 2).split(LayoutContext{}, pt(100), pt(26));
  ASSERT_TRUE(parts);
  EXPECT_EQ(as_table(parts->first).body_end(), 2u);
  EXPECT_EQ(height(*parts->first), 26);
}

TEST(TableSplit, AnOversizedFirstRowIsCutOffAlone) {
  std::vector<TableRow> rows = rows_of_height(4, 10);
  rows[0][0].line_height = pt(500);
  TableFlowable t = spaced(rows, 0);
  auto parts = t.split(LayoutContext{}, pt(100), pt(100));
  ASSERT_TRUE(parts);  // cut after the row that cannot fit, so the rows after it are not lost
  EXPECT_EQ(as_table(parts->first).body_end(), 1u);
  EXPECT_EQ(height(*parts->first), 500);
  EXPECT_EQ(as_table(parts->rest).body_start(), 1u);
  // A single oversized row cannot be cut.
  EXPECT_FALSE(spaced({rows[0]}, 0).split(LayoutContext{}, pt(100), pt(100)));
}

TEST(TableSplit, HeaderRowsAndTheirRepetition) {
  for (bool repeat : {false, true}) {
    TableFlowable t = std::move(spaced(rows_of_height(4, 10), 0)).with_header_rows(rows_of_height(1, 5));
    t.repeat_header = repeat;
    auto parts = t.split(LayoutContext{}, pt(100), pt(25));
    ASSERT_TRUE(parts);
    EXPECT_TRUE(as_table(parts->first).include_header());
    EXPECT_EQ(as_table(parts->first).body_end(), 2u);
    EXPECT_EQ(as_table(parts->rest).include_header(), repeat);
    EXPECT_EQ(height(*parts->rest), repeat ? 25 : 20);
  }
  // A header that alone takes the height goes first on its own; the rows
  // follow, each part with the repeated header while it leaves room.
  TableFlowable big = std::move(spaced(rows_of_height(3, 10), 0)).with_header_rows(rows_of_height(1, 60));
  big.repeat_header = true;
  auto parts = big.split(LayoutContext{}, pt(100), pt(50));
  ASSERT_TRUE(parts);
  EXPECT_EQ(as_table(parts->first).body_end(), as_table(parts->first).body_start());
  EXPECT_EQ(height(*parts->first), 60);
  // The repeated header leaves no room for a row at this height: the rest
  // drops it rather than pushing every row off the page.
  auto again = parts->rest->split(LayoutContext{}, pt(100), pt(50));
  ASSERT_TRUE(again);
  EXPECT_FALSE(as_table(again->first).include_header());
  EXPECT_EQ(height(*again->first), 20);
  EXPECT_EQ(as_table(again->first).body_end(), 2u);
  EXPECT_FALSE(as_table(again->rest).include_header());
  // Where the header leaves room the continuation keeps it.
  auto roomy = parts->rest->split(LayoutContext{}, pt(100), pt(75));
  ASSERT_TRUE(roomy);
  EXPECT_TRUE(as_table(roomy->first).include_header());
  EXPECT_EQ(as_table(roomy->first).body_end(), 1u);
}

TEST(TableSplit, BreakPropertiesOfTheParts) {
  TableFlowable t = spaced(rows_of_height(3, 10), 0);
  t.break_props.break_before = style::BreakValue::Page;
  t.break_props.break_after = style::BreakValue::Always;
  t.break_props.break_inside = style::BreakInside::Avoid;
  t.break_props.orphans = 3;
  t.break_props.widows = 4;
  t = std::move(t).with_tag_role("Table");
  auto parts = t.split(LayoutContext{}, pt(100), pt(15));
  ASSERT_TRUE(parts);
  const BreakProps first = parts->first->pagination();
  const BreakProps rest = parts->rest->pagination();
  EXPECT_EQ(first.break_before, style::BreakValue::Auto);
  EXPECT_EQ(first.break_after, style::BreakValue::Auto);
  EXPECT_EQ(rest.break_before, style::BreakValue::Auto);
  EXPECT_EQ(rest.break_after, style::BreakValue::Always);
  for (const BreakProps& p : {first, rest}) {
    EXPECT_EQ(p.break_inside, style::BreakInside::Avoid);
    EXPECT_EQ(p.orphans, 3u);
    EXPECT_EQ(p.widows, 4u);
  }
  for (const FlowablePtr* p : {&parts->first, &parts->rest}) {
    EXPECT_EQ(as_table(*p).shared_data().get(), t.shared_data().get());
    EXPECT_EQ(as_table(*p).tag_role().get(), t.tag_role().get());
    EXPECT_EQ(as_table(*p).table_id(), t.table_id());
  }
}

TEST(TableLayoutCache, SharedByThePartsForOneWidth) {
  TableFlowable t = spaced(rows_of_height(40, 10), 1);  // above the parallel threshold
  EXPECT_EQ(height(t, 200), 40 * 10 + 39 + 2);
  const auto layout = t.data().layout.peek();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->body_offsets.size(), 41u);
  EXPECT_EQ(layout->body_offsets.back(), pt(400));
  EXPECT_EQ(layout->width_key, 200000);  // no horizontal spacing
  auto parts = t.split(LayoutContext{}, pt(200), pt(100));
  ASSERT_TRUE(parts);
  EXPECT_EQ(as_table(parts->first).body_end(), 9u);  // 1 + 9 × 10 + 8 + 1 = 100
  EXPECT_EQ(t.data().layout.peek().get(), layout.get());

  // Another width is computed without the cache and leaves it as it was.
  std::vector<TableRow> rows = rows_of_height(2, 10);
  rows[0][0].text = "aaaa aaaa aaaa";  // 12 pt font: 7.2 pt per character
  TableFlowable w = spaced(rows, 0);
  EXPECT_EQ(height(w, 200), 20);
  const auto kept = w.data().layout.peek();
  EXPECT_EQ(height(w, 60), 10 * 3 + 10);
  EXPECT_EQ(w.data().layout.peek().get(), kept.get());
  EXPECT_EQ(w.cached_layout(pt(60), 1), nullptr);
  EXPECT_NE(w.cached_layout(pt(200), 1), nullptr);
}

TEST(TableLayoutCache, CollapsedBordersGiveTheUncachedResults) {
  // Borders of every kind, so that row heights depend on the part.
  auto make = [] {
    std::vector<TableRow> rows;
    for (int i = 0; i < 40; ++i) {
      TableRow r{line_cell("a b", 10), line_cell("c", 10 + i % 3)};
      r[0].border_widths = all_sides(1 + i % 2);
      r[1].border_widths = all_sides(0.5);
      r[1].row_border_widths = all_sides(i % 4 == 0 ? 3 : 0);
      r[0].row_border_widths = r[1].row_border_widths;
      rows.push_back(std::move(r));
    }
    TableFlowable t(std::move(rows), 1);
    t.separate_borders = false;
    t.border_widths = all_sides(2.5);
    return std::move(t).with_header_rows({{line_cell("h", 8), line_cell("h", 8)}});
  };
  const TableFlowable warm = make();
  warm.wrap(LayoutContext{}, pt(300), pt(100));  // fills the cache for 300 pt
  const TableFlowable cold = make();
  cold.wrap(LayoutContext{}, pt(120), pt(100));  // fills its cache for another width
  // For 300 pt, `warm` answers from its cache and `cold` computes directly.
  EXPECT_EQ(warm.wrap(LayoutContext{}, pt(300), pt(1)).height, cold.wrap(LayoutContext{}, pt(300), pt(1)).height);
  ASSERT_NE(warm.cached_layout(pt(300), 2), nullptr);
  ASSERT_EQ(cold.cached_layout(pt(300), 2), nullptr);
  for (double avail : {40.0, 77.7, 150.0, 333.0}) {
    auto a = warm.split(LayoutContext{}, pt(300), pt(avail));
    auto b = cold.split(LayoutContext{}, pt(300), pt(avail));
    ASSERT_EQ(a.has_value(), b.has_value()) << avail;
    if (!a) continue;
    EXPECT_EQ(as_table(a->first).body_end(), as_table(b->first).body_end()) << avail;
    EXPECT_EQ(a->first->wrap(LayoutContext{}, pt(300), pt(1)).height, b->first->wrap(LayoutContext{}, pt(300), pt(1)).height) << avail;
    EXPECT_LE(a->first->wrap(LayoutContext{}, pt(300), pt(1)).height, pt(avail)) << avail;
    EXPECT_EQ(a->rest->wrap(LayoutContext{}, pt(300), pt(1)).height, b->rest->wrap(LayoutContext{}, pt(300), pt(1)).height) << avail;
  }
}

TEST(TableWrap, CollapsedBordersCountEachEdgeOnce) {
  std::vector<TableRow> rows = rows_of_height(3, 10);
  for (TableRow& r : rows) r[0].border_widths = table_test::sides(0, 0, 1, 0);
  TableFlowable t(rows, 1);
  t.separate_borders = false;
  t.border_spacing_y = Length::points(pt(7));  // ignored when borders collapse
  EXPECT_EQ(height(t), 33);
  TableFlowable framed(rows, 1);  // the table box is fixed before the first layout
  framed.separate_borders = false;
  framed.border_widths = table_test::sides(2, 0, 0, 0);
  EXPECT_EQ(height(framed), 35);
  auto parts = framed.split(LayoutContext{}, pt(100), pt(24));
  ASSERT_TRUE(parts);
  EXPECT_EQ(height(*parts->first), 24);  // 2 + 11 + 11
  EXPECT_EQ(height(*parts->rest), 13);   // the table's top again
}

TEST(TableWrap, RecorderCounts) {
  table_test::PerfCapture perf;
  TableFlowable t = std::move(spaced(rows_of_height(3, 10), 0)).with_header_rows(rows_of_height(2, 5));
  auto parts = t.split(LayoutContext{}, pt(100), pt(25));
  ASSERT_TRUE(parts);
  parts->rest->wrap(LayoutContext{}, pt(100), pt(100));
  const auto records = perf.records();
  std::vector<nlohmann::json> counts;
  int spans = 0;
  for (const auto& r : records) {
    if (r["name"] == "layout.table.counts") counts.push_back(r);
    spans += r["name"] == "layout.table.wrap";
  }
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0]["counts"], (nlohmann::json{{"cols", 1}, {"header_rows", 2}, {"body_rows", 2}}));
  EXPECT_EQ(counts[0]["doc_id"], 7);
  EXPECT_EQ(spans, 1);
}

}  // namespace
}  // namespace qv::layout

namespace qv::layout {
namespace {

using table_test::line_cell;
using table_test::pt;
using table_test::to_pt;
using table_test::to_pts;

std::vector<Pt> pts(std::initializer_list<double> v) {
  std::vector<Pt> out;
  for (double d : v) out.push_back(pt(d));
  return out;
}

TEST(TableRowSpans, SpreadOverRows) {
  using K = RowSpanRow;
  struct Case {
    const char* name;
    std::vector<Pt> heights;
    std::vector<std::vector<RowSpanNeed>> needs;
    std::vector<K> kinds;
    double sy;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"evenly", pts({10, 10, 10, 10}), {{{4, pt(76)}}, {}, {}, {}}, {}, 0, {19, 19, 19, 19}},
      {"rounding units to the last", pts({0, 0, 0}), {{{3, pt(0.01)}}, {}, {}}, {}, 0, {0.003, 0.003, 0.004}},
      {"spacing counts", pts({10, 10, 10}), {{{3, pt(40)}}, {}, {}}, {}, 2, {12, 12, 12}},
      {"enough already", pts({10, 30}), {{{2, pt(25)}}, {}}, {}, 0, {10, 30}},
      {"declared heights kept", pts({10, 60, 10}), {{{3, pt(150)}}, {}, {}}, {K::Auto, K::Sized, K::Auto}, 0,
       {45, 60, 45}},
      {"all declared: all grow", pts({10, 10}), {{{2, pt(30)}}, {}}, {K::Sized, K::Sized}, 0, {15, 15}},
      {"hidden rows stay 0", pts({10, 0, 10}), {{{3, pt(30)}}, {}, {}}, {K::Auto, K::Hidden, K::Auto}, 0,
       {15, 0, 15}},
      {"cut at the last row", pts({10, 10}), {{}, {{5, pt(30)}}}, {}, 0, {10, 30}},
      {"a lower span sees the upper one's share", pts({10, 10, 10}), {{{2, pt(40)}}, {{2, pt(40)}}, {}}, {}, 0,
       {20, 25, 15}},
  };
  for (const Case& c : cases) {
    std::vector<Pt> h = c.heights;
    std::vector<Pt> added;
    spread_row_spans(h, c.needs, c.kinds, pt(c.sy), &added);
    EXPECT_EQ(to_pts(h), c.expected) << c.name;
    for (std::size_t i = 0; i < h.size(); ++i) EXPECT_EQ(added[i], h[i].sub(c.heights[i])) << c.name;
  }
}

// Rows: P, then A beside a cell covering 3 rows (40 pt), B and C beside
// its covers, then D; every text row 10 pt.
std::vector<TableRow> spanned_rows(bool lead_row) {
  TableCell span = line_cell("S", 40);
  span.row_span = 3;
  auto cover = [&](std::uint32_t left) {
    TableCell c = TableCell::plain("");
    c.span_cover = true;
    c.row_span = left;
    return c;
  };
  std::vector<TableRow> rows;
  if (lead_row) rows.push_back({line_cell("P", 10), line_cell("p", 10)});
  rows.push_back({line_cell("A", 10), span});
  rows.push_back({line_cell("B", 10), cover(2)});
  rows.push_back({line_cell("C", 10), cover(1)});
  rows.push_back({line_cell("D", 10), line_cell("d", 10)});
  return rows;
}

TEST(TableRowSpans, HeightSharedOverTheSpannedRows) {
  for (const bool collapsed : {false, true}) {
    TableFlowable t(spanned_rows(false), 1);
    t.separate_borders = !collapsed;
    if (!collapsed) t.border_spacing_y = Length::points(pt(2));
    // Separate: 40 over 3 rows and 2 spacings (34) gives 6 more, 2 a row;
    // then D and the spacing around.
    const double expected = collapsed ? 50 : 3 * 12 + 10 + 3 * 2 + 2 * 2;
    EXPECT_EQ(to_pt(t.wrap(LayoutContext{}, pt(100), pt(1000)).height), expected) << collapsed;
    // Another width than the cached layout's measures row by row: the same.
    EXPECT_EQ(to_pt(t.wrap(LayoutContext{}, pt(120), pt(1000)).height), expected) << collapsed;
  }
}

TEST(TableRowSpans, CutMovesBeforeTheSpan) {
  for (const double width : {100.0, 120.0}) {
    TableFlowable t(spanned_rows(true), 1);
    t.wrap(LayoutContext{}, pt(100), pt(1000));  // the cache holds width 100
    // P, A and B fit (10 + 40/3 × 2); C does not: the rows of the span go on together.
    auto parts = t.split(LayoutContext{}, pt(width), pt(40));
    ASSERT_TRUE(parts) << width;
    const auto& first = dynamic_cast<const TableFlowable&>(*parts->first);
    const auto& rest = dynamic_cast<const TableFlowable&>(*parts->rest);
    EXPECT_EQ(first.body_end(), 1u) << width;
    EXPECT_EQ(rest.body_start(), 1u) << width;
    EXPECT_EQ(to_pt(rest.wrap(LayoutContext{}, pt(width), pt(1000)).height), 50) << width;
  }
  // A span taller than the whole frame is cut where it must be.
  TableFlowable t(spanned_rows(false), 1);
  auto parts = t.split(LayoutContext{}, pt(100), pt(30));
  ASSERT_TRUE(parts);
  EXPECT_EQ(dynamic_cast<const TableFlowable&>(*parts->first).body_end(), 2u);
}

}  // namespace
}  // namespace qv::layout
