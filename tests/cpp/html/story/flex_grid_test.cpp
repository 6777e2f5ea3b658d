/*
 * Checks how flex and grid elements become a FlexFlowable, where a grid is laid out as a wrapping
 * row whose items all have the width of a track. Two tests call the column arithmetic directly,
 * and the rest go through build, which enters one element of a fixture and runs build_flex_or_grid
 * on it. Grid cells are read as a flat list, row after row, with spacers in the skipped cells, so
 * a position is checked as an index. The fixture must stay alive while a result is used, and the
 * flex pointer must be checked before its items are read.
 */
#include "html/story/flex_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/container/container.h"
#include "layout/flex/flex.h"
#include "layout/meta_flowable.h"
#include "layout/paragraph/paragraph.h"
#include "layout/spacer.h"
#include "replaced_fixture.h"

namespace qv::html {
namespace {

using canvas::Pt;
using s5_testing::StoryFixture;
using style::Length;
using style::LengthMix;

// The first text found in a flowable tree; "_" for a spacer (a grid
// placeholder), "?" for anything else.
std::string first_text(const layout::Flowable& f) {
  // The search goes depth first. A container gives the first answer of its children that is not
  // "?", so a spacer found before any text ends the search too.
  if (const auto* p = dynamic_cast<const layout::Paragraph*>(&f)) return p->text();
  if (dynamic_cast<const layout::Spacer*>(&f)) return "_";
  if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) return first_text(m->child());
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    for (const auto& child : c->children) {
      const std::string t = first_text(*child);
      if (t != "?") return t;
    }
  }
  return "?";
}

// A built flex or grid element: its one item and the FlexFlowable inside.
struct Built {
  // Owns the built flowables. The pointer below leads into them, so it is good only as long as
  // this vector keeps its item.
  std::vector<LayoutItem> out;
  const layout::FlexFlowable* flex = nullptr;

  // Reads through the flex pointer without a check, so call it only after a test has asserted that
  // the pointer is not null.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& item : flex->items) t.push_back(first_text(*item.child));
    return t;
  }
};

// The element is entered first because the builder needs its computed style. The flex pointer
// stays null unless there is exactly one item, a container with one child that is a FlexFlowable.
// The null check in the tests therefore also checks this shape.
Built build(StoryFixture& fx, std::string_view id = "t") {
  Built b;
  const NodeId element = fx.by_id(id);
  const style::ComputedStyle& style = fx.enter(element, true);
  build_flex_or_grid(b.out, element, style, fx.ctx);
  if (b.out.size() == 1) {
    const auto* box = dynamic_cast<const layout::ContainerFlowable*>(b.out[0].flowable.get());
    if (box != nullptr && box->children.size() == 1) {
      b.flex = dynamic_cast<const layout::FlexFlowable*>(box->children[0].get());
    }
  }
  return b;
}

// Points are given in thousandths and the percentage as a fraction, so calc(-7500, 0.25f) means
// 25% minus 7.5pt.
Length calc(int pt_milli, float percent, float em = 0.0f, float rem = 0.0f) {
  return Length::calc(LengthMix{Pt::from_milli(pt_milli), percent, em, rem});
}

// A column is 1/n of the width less its part of the gaps, which is gap * (n - 1) / n. With 4
// columns and 10pt that is 10 * 3 / 4 = 7.5pt, and with 7 columns and 3pt it is 18 / 7, kept as
// 2571 thousandths.
TEST(GridColumnBasis, ByGapKind) {
  struct Case {
    std::uint64_t n;
    Length gap;
    Length expected;
  };
  // One column has no gaps and gives a plain 100%, not a calc. An auto gap counts as zero. The
  // last case mixes all four units, and with two columns each of them is halved and subtracted.
  const Case cases[] = {
      {1, Length::points(Pt::from_milli(10000)), Length::percent(1.0f)},
      {4, Length::points(Pt::from_milli(10000)), calc(-7500, 0.25f)},
      {7, Length::points(Pt::from_milli(3000)), calc(-2571, 1.0f / 7.0f)},
      {2, Length::auto_(), calc(0, 0.5f)},
      {2, Length::percent(0.1f), calc(0, 0.5f - 0.5f * 0.1f)},
      {2, Length::em(2.0f), calc(0, 0.5f, -1.0f)},
      {4, Length::rem(1.0f), calc(0, 0.25f, 0.0f, -0.75f)},
      {2, calc(4000, 0.2f, 1.0f, 2.0f), calc(-2000, 0.5f - 0.1f, -0.5f, -1.0f)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid_column_basis(c.n, c.gap), c.expected) << c.n << " " << c.gap.fmt_css();
  }
}

// A column template decides first. With rows only, the count is the children divided by the rows,
// rounded up: 5 children in 2 rows need 3 columns. The result is at least 1, so 0 columns or 0
// children give 1, and 0 rows count as one row.
TEST(GridColumnCount, FromTemplates) {
  struct Case {
    std::optional<std::uint64_t> columns, rows;
    std::uint64_t children;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {3, std::nullopt, 2, 3},
      {std::nullopt, 2, 5, 3},
      {std::nullopt, 2, 0, 1},
      {std::nullopt, 0, 4, 4},
      {std::nullopt, std::nullopt, 9, 1},
      {0, std::nullopt, 9, 1},
      // Bounded, so placed items cannot ask for billions of cells.
      {UINT64_MAX, std::nullopt, 1, kMaxGridLine},
      {std::nullopt, 1, 5000, kMaxGridLine},
  };
  for (const Case& c : cases) {
    style::ComputedStyle s;
    s.grid_columns = c.columns;
    s.grid_rows = c.rows;
    EXPECT_EQ(grid_column_count(s, c.children), c.expected);
  }
}

TEST(BuildFlexOrGrid, GridColumnsBasesAndWrap) {
  struct Case {
    int children;
    bool wrap;
  };
  // The grid has three columns, so 2 and 3 children fit in one row and only 7 need to wrap. A last
  // row that is not full gets no placeholders, which is why the item count equals the child count.
  for (const Case c : {Case{2, false}, Case{3, false}, Case{7, true}}) {
    std::string html = "<div id=t>";
    for (int i = 0; i < c.children; ++i) html += "<p>" + std::to_string(i) + "</p>";
    html += "</div>";
    StoryFixture fx(html, "#t{display:grid;grid-template-columns:1fr 1fr 1fr;gap:9pt}");
    const Built b = build(fx);
    ASSERT_NE(b.flex, nullptr);
    ASSERT_EQ(b.flex->items.size(), static_cast<std::size_t>(c.children));
    EXPECT_EQ(b.flex->flex_wrap, c.wrap ? style::FlexWrap::Wrap : style::FlexWrap::NoWrap) << c.children;
    EXPECT_EQ(b.flex->flex_direction, style::FlexDirection::Row);
    for (const auto& item : b.flex->items) {
      // Two gaps of 9pt shared by three columns take 6pt from each. With a grow of 0 the items of
      // a short row stay as wide as their track.
      EXPECT_EQ(item.flex_basis, calc(-6000, 1.0f / 3.0f));
      EXPECT_EQ(item.flex_grow, 0.0f);
      EXPECT_EQ(item.flex_shrink, 1.0f);
    }
  }
}

// With two columns, the cell index is (row - 1) * 2 + (column - 1), and the cells jumped over are
// filled with spacers.
TEST(BuildFlexOrGrid, GridPlacement) {
  struct Case {
    const char* name;
    const char* children;
    const char* css;
    std::vector<std::string> texts;
  };
  // A start at column 3 is index 2, the first cell of row 2. Two children for row 2, column 1 get
  // indexes 2 and 3, and C goes on at 4. In the row-only case the cursor stands in column 2 after
  // A, so row 3 gives index 2 * 2 + 1 = 5 with four spacers between.
  const Case cases[] = {
      {"column beyond the grid continues on the next row",
       "<p class=c3>A</p><p>B</p>", ".c3{grid-column-start:3}", {"_", "_", "A", "B"}},
      {"same cell: the later child moves on", "<p class=r1>A</p><p class=r1>B</p><p>C</p>",
       ".r1{grid-row-start:2;grid-column-start:1}", {"_", "_", "A", "B", "C"}},
      {"row start only keeps the cursor's column", "<p>A</p><p class=r>B</p>", ".r{grid-row-start:3}",
       {"A", "_", "_", "_", "_", "B"}},
      {"white space takes no cell, text does", "<p>A</p>  \n <p>B</p>text", "", {"A", "B", "text"}},
      {"an empty grid has one placeholder", "", "", {"_"}},
      {"children without boxes take no cell", "<p style='display:none'>A</p><p>B</p>", "", {"B"}},
  };
  for (const Case& c : cases) {
    StoryFixture fx(std::string("<div id=t>") + c.children + "</div>",
                    std::string("#t{display:grid;grid-template-columns:10pt 10pt}") + c.css);
    const Built b = build(fx);
    ASSERT_NE(b.flex, nullptr) << c.name;
    EXPECT_EQ(b.texts(), c.texts) << c.name;
    for (const auto& item : b.flex->items) {
      // A placeholder must take up the same width as a real cell, or the cells after it would
      // slide out of their columns.
      if (first_text(*item.child) == "_") {
        EXPECT_EQ(item.flex_basis, calc(0, 0.5f)) << c.name;
        EXPECT_EQ(item.align_self, layout::kAlignSelfAuto) << c.name;
      }
    }
  }
}

// A flex-basis set on the child wins over the track width, but its flex-grow of 3 is dropped,
// since cells of a grid do not grow.
TEST(BuildFlexOrGrid, GridItemsKeepTheirOwnBasis) {
  StoryFixture fx("<div id=t><p class=w>A</p><p>B</p></div>",
                  "#t{display:grid;grid-template-columns:1fr 1fr}.w{flex-basis:50pt;flex-grow:3}");
  const Built b = build(fx);
  ASSERT_NE(b.flex, nullptr);
  ASSERT_EQ(b.flex->items.size(), 2u);
  EXPECT_EQ(b.flex->items[0].flex_basis, Length::points(Pt::from_milli(50000)));
  EXPECT_EQ(b.flex->items[0].flex_grow, 0.0f);
  EXPECT_EQ(b.flex->items[1].flex_basis, calc(0, 0.5f));
}

// A basis costs one length for a run of items that ask for the same one,
// and one for all the tracks of a grid, not one per item.
TEST(BuildFlexOrGrid, ItemsShareEqualBases) {
  {
    StoryFixture fx("<div id=t><p class=a>1</p><p class=a>2</p><p class=b>3</p><p class=a>4</p><p>5</p></div>",
                    "#t{display:flex}.a{flex-basis:10pt}.b{flex-basis:20pt}");
    const Built b = build(fx);
    ASSERT_NE(b.flex, nullptr);
    const auto& items = b.flex->items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].flex_basis, Length::points(Pt::from_milli(10000)));
    // Compares addresses, not values: both items must point to the same stored length.
    EXPECT_EQ(&*items[0].flex_basis, &*items[1].flex_basis);
    EXPECT_EQ(items[2].flex_basis, Length::points(Pt::from_milli(20000)));
    EXPECT_EQ(items[3].flex_basis, Length::points(Pt::from_milli(10000)));
    // The fourth item asks for the same 10pt as the first two, but the third broke the run, so it
    // must not share with its neighbour. The fifth has no flex-basis and keeps an empty one.
    EXPECT_NE(&*items[2].flex_basis, &*items[3].flex_basis);
    EXPECT_FALSE(items[4].flex_basis);
  }
  {
    // After two items the cursor is at index 2, in column 1. Row 3 then gives index 2 * 2 = 4,
    // which leaves indexes 2 and 3 to placeholders.
    StoryFixture fx("<div id=t><p>1</p><p>2</p><p class=far>3</p></div>",
                    "#t{display:grid;grid-template-columns:1fr 1fr}.far{grid-row-start:3}");
    const Built b = build(fx);
    ASSERT_NE(b.flex, nullptr);
    const auto& items = b.flex->items;
    // 1 and 2 fill row 1, placeholders row 2, 3 starts row 3.
    ASSERT_EQ(items.size(), 5u);
    for (const auto& item : items) {
      EXPECT_EQ(item.flex_basis, calc(0, 0.5f));
      // The placeholders are included here: real cells and spacers all point to the first item's
      // length.
      EXPECT_EQ(&*item.flex_basis, &*items[0].flex_basis);
    }
  }
}

// Without templates there is one column of 100%, so the second item needs the wrap to get below
// the first. The inline-grid still gives a block item.
TEST(BuildFlexOrGrid, GridWithoutTemplatesIsOneColumn) {
  StoryFixture fx("<div id=t><p>A</p><p>B</p></div>", "#t{display:inline-grid}");
  const Built b = build(fx);
  ASSERT_NE(b.flex, nullptr);
  ASSERT_EQ(b.flex->items.size(), 2u);
  EXPECT_EQ(b.flex->items[0].flex_basis, Length::percent(1.0f));
  EXPECT_EQ(b.flex->flex_wrap, style::FlexWrap::Wrap);
  EXPECT_EQ(b.out[0].kind, LayoutItemKind::Block);
}

// Two rows for five children give 5 / 2 rounded up, 3 columns. Five items do not fit in three
// columns, so the row wraps.
TEST(BuildFlexOrGrid, GridRowsGiveTheColumnCount) {
  StoryFixture fx("<div id=t><p>1</p><p>2</p><p>3</p><p>4</p><p>5</p></div>",
                  "#t{display:grid;grid-template-rows:auto auto}");
  const Built b = build(fx);
  ASSERT_NE(b.flex, nullptr);
  ASSERT_EQ(b.flex->items.size(), 5u);
  EXPECT_EQ(b.flex->items[0].flex_basis, calc(0, 1.0f / 3.0f));
  EXPECT_EQ(b.flex->flex_wrap, style::FlexWrap::Wrap);
}

// A huge line number costs a bounded number of placeholders.
TEST(BuildFlexOrGrid, HugeGridLinesAreBounded) {
  // Both line numbers are cut to 1000 before the index is computed. With one column that is 999 *
  // 1 + 999 = 1998, so 1998 spacers, A and B make up the 2000 items.
  StoryFixture fx("<div id=t><p class=far>A</p><p>B</p></div>",
                  "#t{display:grid}.far{grid-row-start:2147483647;grid-column-start:2147483647}");
  const Built b = build(fx);
  ASSERT_NE(b.flex, nullptr);
  // One column: row 1000, column 1000 is cell 1998; B follows it.
  ASSERT_EQ(b.flex->items.size(), 2000u);
  EXPECT_EQ(first_text(*b.flex->items[1998].child), "A");
  EXPECT_EQ(first_text(*b.flex->items[1999].child), "B");
}

TEST(BuildFlexOrGrid, PlacedCellsAreBounded) {
  StoryFixture fx("<div id=t><p class=far>A</p><p class=far>B</p><p>C</p></div>",
                  "#t{display:grid;grid-template-columns:repeat(99999999, 1fr)}"
                  ".far{grid-row-start:999999;grid-column-start:99999}");
  const Built b = build(fx);
  ASSERT_NE(b.flex, nullptr);
  // Row and column 1000 of 1000 columns would be cell 999999; placed cells
  // stop at kMaxPlacedGridCell, the twin and C follow it.
  ASSERT_EQ(b.flex->items.size(), kMaxPlacedGridCell + 3);
  EXPECT_EQ(first_text(*b.flex->items[kMaxPlacedGridCell].child), "A");
  EXPECT_EQ(first_text(*b.flex->items[kMaxPlacedGridCell + 1].child), "B");
  EXPECT_EQ(first_text(*b.flex->items[kMaxPlacedGridCell + 2].child), "C");
  // The repeat count is cut to 1000 columns as well, which shows in the width of each track.
  EXPECT_EQ(b.flex->items[0].flex_basis, calc(0, 1.0f / 1000.0f));
}

// Each child sets a different mix of properties, so a value that stayed behind when the items were
// sorted would show up on the wrong one.
TEST(BuildFlexOrGrid, FlexOrderShrinkAndAlignment) {
  StoryFixture fx(
      "<div id=t><p class=o2>A</p><p class=neg>B</p><p class=o2b>C</p><p class=none>D</p></div>",
      "#t{display:flex;flex-direction:column;flex-wrap:wrap;justify-content:center;align-items:flex-end;"
      "align-content:space-between;gap:4pt}"
      ".o2{order:2;flex-shrink:0;align-self:center}.neg{order:-1;flex-grow:2;align-self:stretch}"
      ".o2b{order:2;flex-shrink:0.5;align-self:flex-start}.none{align-self:flex-end;flex-basis:3em}");
  const Built b = build(fx);
  ASSERT_NE(b.flex, nullptr);
  // Items are sorted by order, and equal orders keep their source order. B has -1, D the default
  // 0, and A and C both have 2, so A stays before C.
  EXPECT_EQ(b.texts(), (std::vector<std::string>{"B", "D", "A", "C"}));
  ASSERT_EQ(b.flex->items.size(), 4u);
  const auto& items = b.flex->items;
  EXPECT_EQ(items[0].flex_grow, 2.0f);
  // Alignment is stored as a number. The four items together show 0 for flex-start, 1 for
  // flex-end, 2 for center and 3 for stretch.
  EXPECT_EQ(items[0].align_self, 3);
  EXPECT_EQ(items[1].align_self, 1);
  EXPECT_EQ(items[1].flex_basis, Length::em(3.0f));
  // A flex-shrink of 0 (or 0.5) survives into the item.
  EXPECT_EQ(items[2].flex_shrink, 0.0f);
  EXPECT_EQ(items[2].align_self, 2);
  EXPECT_EQ(items[3].flex_shrink, 0.5f);
  EXPECT_EQ(items[3].align_self, 0);
  EXPECT_EQ(b.flex->flex_direction, style::FlexDirection::Column);
  EXPECT_EQ(b.flex->flex_wrap, style::FlexWrap::Wrap);
  EXPECT_EQ(b.flex->justify_content, style::JustifyContent::Center);
  EXPECT_EQ(b.flex->align_items, style::AlignItems::FlexEnd);
  EXPECT_EQ(b.flex->align_content, style::JustifyContent::SpaceBetween);
  EXPECT_EQ(b.flex->gap, Length::points(Pt::from_milli(4000)));
}

// Bare text becomes an item without any element, so its alignment is auto and it has no basis.
TEST(BuildFlexOrGrid, TextChildrenAndEmptyFlex) {
  {
    StoryFixture fx("<div id=t>hello</div>", "#t{display:flex}");
    const Built b = build(fx);
    ASSERT_NE(b.flex, nullptr);
    ASSERT_EQ(b.flex->items.size(), 1u);
    EXPECT_EQ(b.flex->items[0].align_self, layout::kAlignSelfAuto);
    EXPECT_FALSE(b.flex->items[0].flex_basis);
  }
  {
    StoryFixture fx("<div id=t> </div>", "#t{display:flex}");
    const Built b = build(fx);
    ASSERT_NE(b.flex, nullptr);
    // White space makes no item, yet the FlexFlowable is still built. A flex stays empty here,
    // where an empty grid gets one placeholder.
    EXPECT_TRUE(b.flex->items.empty());
  }
}

// The element's own flex values go to the outer item, where the element's parent can use them, and
// not to the flex inside, which arranges its children. An order that is not set reads as 0, and
// 25% is stored as 0.25.
TEST(BuildFlexOrGrid, ResultItemCarriesTheElementsFlexValues) {
  StoryFixture fx("<div id=t><p>A</p></div>",
                  "#t{display:flex;flex-grow:2;flex-shrink:0;flex-basis:25%;padding:5pt;grid-template-columns:1fr}");
  const Built b = build(fx);
  ASSERT_EQ(b.out.size(), 1u);
  EXPECT_EQ(b.out[0].kind, LayoutItemKind::Block);
  EXPECT_EQ(b.out[0].flex_grow, 2.0f);
  EXPECT_EQ(b.out[0].flex_shrink, 0.0f);
  EXPECT_EQ(b.out[0].order, 0);
  EXPECT_EQ(b.out[0].flex_basis, Length::percent(0.25f));
  ASSERT_NE(b.flex, nullptr);
  // Flex mode ignores the grid template: no placeholders, no forced wrap.
  EXPECT_EQ(b.flex->items.size(), 1u);
  EXPECT_EQ(b.flex->flex_wrap, style::FlexWrap::NoWrap);
}

}  // namespace
}  // namespace qv::html
