// How cells store what they share: pooled caches, side lengths shared with
// the row, and the heap-held shadow.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "table_support.h"

namespace qv::layout {
namespace {

using testing::pt;

TEST(TableCellStorage, PooledCachesAreEachCellsOwnAndOutliveThePool) {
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
  EXPECT_EQ(widths.size(), cells.size());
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
}  // namespace qv::layout
