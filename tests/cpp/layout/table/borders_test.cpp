// The collapsed-borders choice of each cell edge.
#include <gtest/gtest.h>

#include "table_support.h"

namespace qv::layout {
namespace {

using table_test::all_sides;
using table_test::pt;
using table_test::to_pt;

constexpr Color kRed{1, 0, 0};
constexpr Color kBlue{0, 0, 1};

TableCell bordered(double w, LineStyle style = LineStyle::Solid, Color color = {}) {
  TableCell c = TableCell::plain("x");
  c.border_widths = all_sides(w);
  c.border_styles = {style, style, style, style};
  c.border_color = color;
  return c;
}

TableFlowable collapsed_table(std::vector<TableRow> rows) {
  TableFlowable t(std::move(rows), 1);
  t.separate_borders = false;
  return t;
}

std::array<double, 4> widths_of(const CollapsedBorders& b) {
  return {to_pt(b.widths[0]), to_pt(b.widths[1]), to_pt(b.widths[2]), to_pt(b.widths[3])};
}

// Every cell's borders at its position in the part.
std::array<double, 4> cell_widths(const TableFlowable& t, std::size_t row, std::size_t col) {
  const std::vector<Pt> w(t.column_count(), pt(50));
  const TableRow& r = t.data().body_rows[t.body_start() + row];
  return widths_of(t.collapsed_cell_borders(row, col, 1, w, w.size(), r[col]));
}

TEST(CollapsedBorders, TwoByTwoSharesEachEdgeOnce) {
  TableFlowable t = collapsed_table({{bordered(1), bordered(1)}, {bordered(1), bordered(1)}});
  struct Case {
    std::size_t row, col;
    std::array<double, 4> expected;
  } cases[] = {
      {0, 0, {1, 1, 1, 1}},
      {0, 1, {1, 1, 1, 0}},
      {1, 0, {0, 1, 1, 1}},
      {1, 1, {0, 1, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(cell_widths(t, c.row, c.col), c.expected) << c.row << "," << c.col;
}

TEST(CollapsedBorders, HiddenWinsOverEverything) {
  TableCell below = bordered(1);
  below.border_hidden[0] = true;
  TableFlowable t = collapsed_table({{bordered(1), bordered(1)}, {below, bordered(1)}});
  EXPECT_EQ(cell_widths(t, 0, 0), (std::array<double, 4>{1, 1, 0, 1}));
  EXPECT_EQ(cell_widths(t, 0, 1)[2], 1);
}

TEST(CollapsedBorders, WidthThenStyleThenTieRules) {
  const std::vector<Pt> w{pt(50), pt(50)};
  {
    TableFlowable t = collapsed_table({{bordered(2, LineStyle::Dotted), bordered(2, LineStyle::Double)}});
    const CollapsedBorders b = t.collapsed_cell_borders(0, 0, 1, w, 2, t.data().body_rows[0][0]);
    EXPECT_EQ(b.styles[1], LineStyle::Double);  // priority 8 beats 5
    EXPECT_EQ(to_pt(b.widths[1]), 2);
  }
  {
    TableFlowable t = collapsed_table({{bordered(1, LineStyle::Solid, kRed), bordered(1, LineStyle::Solid, kBlue)}});
    EXPECT_EQ(t.collapsed_cell_borders(0, 0, 1, w, 2, t.data().body_rows[0][0]).colors[1], kRed);
    t.rtl = true;
    EXPECT_EQ(t.collapsed_cell_borders(0, 0, 1, w, 2, t.data().body_rows[0][0]).colors[1], kBlue);
  }
  {
    TableCell wide = bordered(3, LineStyle::Dashed);
    wide.border_widths.set(1, Length::points(pt(4)));
    TableFlowable t = collapsed_table({{wide, bordered(3, LineStyle::Double)}});
    EXPECT_EQ(to_pt(t.collapsed_cell_borders(0, 0, 1, w, 2, wide).widths[1]), 4);  // wider beats double
  }
}

TEST(CollapsedBorders, InsetAndOutsetAreReportedAsRidgeAndGroove) {
  const std::vector<Pt> w{pt(50)};
  for (const auto& [given, reported] : {std::pair{LineStyle::Inset, LineStyle::Ridge},
                                        std::pair{LineStyle::Outset, LineStyle::Groove},
                                        std::pair{LineStyle::Dotted, LineStyle::Dotted}}) {
    TableFlowable t = collapsed_table({{bordered(1, given)}});
    const CollapsedBorders b = t.collapsed_cell_borders(0, 0, 1, w, 1, t.data().body_rows[0][0]);
    EXPECT_EQ(b.styles, (SideStyles{reported, reported, reported, reported}));
  }
}

TEST(CollapsedBorders, TableBorderOnTheOuterEdgesOfEachPart) {
  TableFlowable t = collapsed_table({{bordered(1), bordered(1)}, {bordered(1), bordered(1)}, {bordered(1), bordered(1)}});
  t.border_widths = all_sides(3);
  EXPECT_EQ(cell_widths(t, 0, 0), (std::array<double, 4>{3, 1, 1, 3}));
  EXPECT_EQ(cell_widths(t, 1, 1), (std::array<double, 4>{0, 3, 1, 0}));
  EXPECT_EQ(cell_widths(t, 2, 1), (std::array<double, 4>{0, 3, 3, 0}));
  // The rest of a split shows the table border again on its first row.
  // Rows of 18.4, 15.4 and 17.4 pt as this part shows them. The first two
  // fit 34.3 pt between others, but as a first part the second row meets
  // the 3 pt table bottom (35.8 pt): the cut steps back to one row.
  auto parts = t.split(LayoutContext{}, pt(100), pt(1 + 14.4 + 3 + 14.4 + 1 + 0.5));
  ASSERT_TRUE(parts);
  const auto* rest = dynamic_cast<const TableFlowable*>(parts->rest.get());
  ASSERT_NE(rest, nullptr);
  ASSERT_EQ(rest->body_start(), 1u);
  EXPECT_EQ(cell_widths(*rest, 0, 0), (std::array<double, 4>{3, 1, 1, 3}));
  const auto* first = dynamic_cast<const TableFlowable*>(parts->first.get());
  EXPECT_EQ(cell_widths(*first, 0, 0)[2], 3);  // its last row meets the table's bottom
}

TEST(CollapsedBorders, ColumnAndGroupSpecs) {
  TableFlowable t = collapsed_table({{bordered(1), bordered(1)}, {bordered(1), bordered(1)}});
  ColumnBorderSpec col1;
  col1.widths = {Length::points(pt(4)), Length::points(pt(4)), Length::points(pt(4)), Length::points(pt(4))};
  col1.colors = {kBlue, kBlue, kBlue, kBlue};
  ColumnBorderSpec none;  // first width absent: no spec
  t = std::move(t).with_column_borders({none, col1});
  EXPECT_EQ(cell_widths(t, 0, 0)[1], 4);  // column 1's left border is column 0's right edge
  EXPECT_EQ(cell_widths(t, 1, 1)[1], 4);
  EXPECT_EQ(cell_widths(t, 0, 0)[3], 1);
  t = std::move(t).with_column_borders({col1});
  EXPECT_EQ(cell_widths(t, 1, 0)[3], 4);  // column 0's left border on the left edge

  ColumnGroupBorderSpec group;
  group.spec.widths = {Length::points(pt(6)), Length::points(pt(6)), Length::points(pt(6)), Length::points(pt(6))};
  group.first_in_group = true;
  group.last_in_group = false;
  t = std::move(t).with_column_borders({}).with_column_group_borders({group, group});
  EXPECT_EQ(cell_widths(t, 0, 0)[3], 6);  // first of its group: left border
  EXPECT_EQ(cell_widths(t, 0, 0)[1], 6);  // the next column starts a group
  EXPECT_EQ(cell_widths(t, 0, 1)[1], 1);  // not the last of its group: no right border
}

TEST(CollapsedBorders, RowAndGroupBordersFollowTheirFlags) {
  TableCell top = bordered(1);
  top.row_border_widths = all_sides(2);
  top.group_border_widths = all_sides(5);
  top.last_in_group = true;
  TableCell bottom = bordered(1);
  bottom.group_border_widths = all_sides(7);
  bottom.first_in_group = true;
  TableFlowable t = collapsed_table({{top}, {bottom}});
  // Bottom of the first row: its row group's bottom (5) against the next
  // row's group top (7).
  EXPECT_EQ(cell_widths(t, 0, 0), (std::array<double, 4>{2, 5, 7, 5}));
  top.last_in_group = false;
  bottom.first_in_group = false;
  TableFlowable u = collapsed_table({{top}, {bottom}});
  EXPECT_EQ(cell_widths(u, 0, 0), (std::array<double, 4>{2, 5, 2, 5}));
}

}  // namespace
}  // namespace qv::layout
