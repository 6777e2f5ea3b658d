// How cells store what they share: pooled caches, side lengths shared with
// the row, and the heap-held shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "table_support.h"

namespace qv::layout {
namespace {

using testing::pt;

TEST(TableCellStorage, PooledLineCachesAreEachCellsOwnAndOutliveThePool) {
  std::vector<TableCell> cells;
  {
    TableCellCachePool pool;
    const TableCell model = TableCell::plain("");
    // More cells than the first blocks hold.
    for (int i = 0; i < 300; ++i) {
      TableCell& cell = cells.emplace_back(model);
      cell.reset_caches(pool);
      cell.text = "w" + std::to_string(i);
    }
  }
  std::set<const void*> lines;
  std::set<const void*> widths;
  for (const TableCell& cell : cells) {
    lines.insert(cell.line_cache.get());
    widths.insert(cell.width_cache.get());
    // Measuring and breaking use the caches after the pool is gone.
    EXPECT_GT(cell.measure_text(cell.text), Pt());
    EXPECT_EQ(cell.layout_lines(pt(100))->size(), 1u);
  }
  EXPECT_EQ(lines.size(), cells.size());
  // Widths are by text: the copies of one model share its width cache.
  EXPECT_EQ(widths.size(), 1u);
  // A copy still shares its source's caches.
  const TableCell copy = cells[7];
  EXPECT_EQ(copy.width_cache.get(), cells[7].width_cache.get());
  EXPECT_EQ(copy.line_cache.get(), cells[7].line_cache.get());
}

TEST(TableCellStorage, SharedSidesReadAndCompareAsTheirValue) {
  const SideLengths some{Length::points(pt(1)), Length::zero(), Length::em(2.0f), Length::zero()};
  TableCell a = TableCell::plain("a");
  EXPECT_EQ(a.row_border_widths, kZeroSides);
  a.row_border_widths = some;
  TableCell b = a;
  EXPECT_EQ(b.row_border_widths, some);
  EXPECT_EQ(b.row_border_widths[2], Length::em(2.0f));
  // Assigning one cell's sides leaves its copies as they were.
  a.row_border_widths = kZeroSides;
  EXPECT_EQ(a.row_border_widths, kZeroSides);
  EXPECT_EQ(b.row_border_widths, some);
  const SideLengths& read = b.row_border_widths;
  EXPECT_EQ(read, some);
}

TEST(TableCellStorage, ShadowCopiesAreDeep) {
  TableCell a = TableCell::plain("a");
  EXPECT_FALSE(a.box_shadow);
  style::ShadowSpec shadow;
  shadow.inset = true;
  shadow.color_text = "red";
  a.box_shadow = shadow;
  TableCell b = a;
  a.box_shadow->inset = false;
  ASSERT_TRUE(b.box_shadow);
  EXPECT_TRUE(b.box_shadow->inset);
  EXPECT_EQ(b.box_shadow->color_text, std::optional<std::string>("red"));
  b = a;
  EXPECT_FALSE(b.box_shadow->inset);
  a.box_shadow = std::nullopt;
  EXPECT_FALSE(a.box_shadow);
  EXPECT_TRUE(b.box_shadow);
}

}  // namespace
TEST(TableCellStorage, StyleAndSidesOfACopyChangeOnItsOwn) {
  TableCell a = TableCell::plain("a");
  a.padding = SideLengths{Length::points(pt(1)), Length::points(pt(2)), Length::points(pt(3)), Length::points(pt(4))};
  TableCell b = a;
  EXPECT_EQ(&a.style(), &b.style());
  const Pt small = a.measure_text("ab");
  b.edit_style().font_size = pt(20);
  b.padding.set(1, Length::points(pt(9)));
  EXPECT_EQ(a.style().font_size, pt(12));
  EXPECT_EQ(b.style().font_size, pt(20));
  // The widths measured in the shared style are not the copy's any more.
  EXPECT_GT(b.measure_text("ab"), small);
  EXPECT_EQ(a.measure_text("ab"), small);
  EXPECT_EQ(a.padding[1], Length::points(pt(2)));
  EXPECT_EQ(b.padding[1], Length::points(pt(9)));
  EXPECT_EQ(b.padding[3], Length::points(pt(4)));
  // A cell that holds its style alone changes it in place.
  const style::TextStyle* own = &b.style();
  b.edit_style().font_size = pt(21);
  EXPECT_EQ(&b.style(), own);
}

TEST(TableCellStorage, ShareWithTakesOnlyThePartsThatAreTheSame) {
  const SideColors red{Color{1, 0, 0, 1}, Color{1, 0, 0, 1}, Color{1, 0, 0, 1}, Color{1, 0, 0, 1}};
  SideColors minus_zero = red;
  minus_zero[2] = Color{-0.0f, 0, 0, 1};
  SideColors zero = red;
  zero[2] = Color{0.0f, 0, 0, 1};
  struct Case {
    const char* name;
    Color text_color;
    SideColors row_colors;
    bool same_style;
    bool same_colors;
  };
  const Case cases[] = {
      {"all the same", Color{}, red, true, true},
      {"another text colour", Color{0, 0, 1, 1}, red, false, true},
      {"other side colours", Color{}, zero, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableCell model = TableCell::plain("");
    model.row_border_colors = c.row_colors == zero ? minus_zero : red;
    TableCell cell = TableCell::plain("x");
    cell.edit_style().color = c.text_color;
    cell.row_border_colors = c.row_colors;
    cell.share_with(model);
    EXPECT_EQ(&cell.style() == &model.style(), c.same_style);
    EXPECT_EQ(cell.style().color, c.text_color);
    EXPECT_EQ(&cell.row_border_colors.get() == &model.row_border_colors.get(), c.same_colors);
    // The cell's own colours stay, to the sign of a zero.
    EXPECT_FALSE(std::signbit(cell.row_border_colors[2].r));
    EXPECT_EQ(cell.text, "x");
  }
}

TEST(TableCellStorage, LineCachesAreSharedOnlyByCellsThatBreakAlike) {
  const TableCell model = TableCell::plain("");
  struct Case {
    const char* name;
    std::string text;
    bool nowrap;
    bool own_style;
    bool cut;
    bool shares;
  };
  const Case cases[] = {
      {"same text and style", "aa bb", false, false, false, true},
      {"another text", "aa bc", false, false, false, false},
      {"another white-space rule", "aa bb", true, false, false, false},
      {"a style of its own", "aa bb", false, true, false, false},
      {"a cut part", "aa bb", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableCell source = model;
    source.reset_caches();
    source.text = "aa bb";
    TableCell cell = model;
    cell.reset_caches();
    cell.text = c.text;
    cell.nowrap = c.nowrap;
    if (c.own_style) cell.edit_style();
    if (c.cut) cell.cut = std::make_shared<const CellLineCut>();
    EXPECT_EQ(cell.share_lines_with(source), c.shares);
    EXPECT_EQ(cell.line_cache == source.line_cache, c.shares);
    // Shared or not, the lines are those of the cell's own text and rules.
    if (!c.cut) {
      EXPECT_EQ(cell.layout_lines(pt(20))->front().text, c.nowrap ? c.text : c.text.substr(0, 2));
    }
  }
}

}  // namespace qv::layout
