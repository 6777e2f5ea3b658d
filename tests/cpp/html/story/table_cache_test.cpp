// The table builder's style caches against the uncached path: cells built
// from a cached style must be the cells the full cascade gives.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "html/story/tables.h"
#include "tables_test_support.h"

namespace qv::html {
namespace {

using table_testing::build;
using table_testing::BuiltStory;
using table_testing::describe;
using table_testing::first_table;

void expect_same_cell(const layout::TableCell& a, const layout::TableCell& b, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(a.text, b.text);
  EXPECT_TRUE(a.style() == b.style());
  EXPECT_EQ(a.scope, b.scope);
  ASSERT_EQ(a.box_shadow.has_value(), b.box_shadow.has_value());
  if (a.box_shadow) {
    EXPECT_TRUE(*a.box_shadow == *b.box_shadow);
  }
  EXPECT_EQ(a.background_color, b.background_color);
  EXPECT_EQ(a.padding, b.padding);
  EXPECT_EQ(a.border_widths, b.border_widths);
  EXPECT_EQ(a.border_color, b.border_color);
  EXPECT_TRUE(a.row_border_widths == b.row_border_widths);
  EXPECT_TRUE(a.group_border_widths == b.group_border_widths);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.row_border_colors, b.row_border_colors);
  EXPECT_EQ(a.group_border_colors, b.group_border_colors);
  EXPECT_EQ(a.role, b.role);
  EXPECT_EQ(a.colspan, b.colspan);
  EXPECT_EQ(a.root_font_size, b.root_font_size);
  EXPECT_EQ(a.min_height, b.min_height);
  EXPECT_EQ(a.font_size, b.font_size);
  ASSERT_EQ(a.content == nullptr, b.content == nullptr);
  if (a.content) {
    EXPECT_EQ(describe(*a.content), describe(*b.content));
  }
  EXPECT_EQ(a.font_registry(), b.font_registry());
  EXPECT_EQ(a.line_height, b.line_height);
  EXPECT_EQ(a.border_hidden, b.border_hidden);
  EXPECT_EQ(a.row_border_hidden, b.row_border_hidden);
  EXPECT_EQ(a.group_border_hidden, b.group_border_hidden);
  EXPECT_EQ(a.border_styles, b.border_styles);
  EXPECT_EQ(a.row_border_styles, b.row_border_styles);
  EXPECT_EQ(a.group_border_styles, b.group_border_styles);
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.row_collapsed, b.row_collapsed);
  EXPECT_EQ(a.first_in_group, b.first_in_group);
  EXPECT_EQ(a.last_in_group, b.last_in_group);
  EXPECT_EQ(a.empty_cells_hide, b.empty_cells_hide);
  EXPECT_EQ(a.preserve_spaces, b.preserve_spaces);
  EXPECT_EQ(a.nowrap, b.nowrap);
  EXPECT_EQ(a.vertical_align, b.vertical_align);
  EXPECT_EQ(a.text_align, b.text_align);
}

void expect_same_rows(const std::vector<layout::TableRow>& a, const std::vector<layout::TableRow>& b,
                      std::string_view kind) {
  ASSERT_EQ(a.size(), b.size()) << kind;
  for (std::size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size()) << kind << " row " << r;
    for (std::size_t c = 0; c < a[r].size(); ++c) {
      expect_same_cell(a[r][c], b[r][c], std::string(kind) + " row " + std::to_string(r) + " cell " +
                                             std::to_string(c));
    }
  }
}

// Sections of several rows (so rows differ in their first and last flags),
// plain and "num" cells, texts that white-space handling and transforms
// change, empty and rich cells, and rows and sections with borders.
constexpr std::string_view kTable =
    "<table><thead><tr><th>H</th><th class=num>n</th></tr><tr><th> two  words </th><th class=num>x</th></tr>"
    "</thead><tbody>"
    "<tr><td>one</td><td class=num>1</td></tr>"
    "<tr><td>  a \n  b </td><td class=num>up</td></tr>"
    "<tr><td></td><td class=num>\xC3\xBC" "ber</td></tr>"
    "<tr><td><p>bold</p></td><td class=num><p>it</p></td></tr>"
    "<tr><td>last</td><td class=num>9</td></tr>"
    "</tbody><tfoot><tr><td>f1</td><td class=num>f</td></tr><tr><td>f2</td><td class=num>g</td></tr></tfoot>"
    "</table>";

constexpr std::string_view kCss =
    "tr { border-top: 1pt solid #00ff00; height: 20pt } tbody { border-bottom: 2pt dashed #0000ff }"
    " td { padding: 3pt; box-shadow: inset 1pt 1pt 2pt #000000; vertical-align: middle }"
    " td.num { text-align: right; text-transform: uppercase; width: 40pt }"
    " th { border-left: 1pt hidden } tfoot td { color: #333333 } tr p { color: #ff0000 }"
    " tr > td.num > p { color: #00ff00 }";

TEST(HtmlTableCaches, CachedCellsEqualTheCellsOfTheFullCascade) {
  // A positional rule that matches no row turns both caches off.
  const std::string uncached_css = std::string(kCss) + " tr:nth-child(1000) { color: #ffffff }";
  for (const std::string_view collapse : {"", " table { border-collapse: collapse }"}) {
    const BuiltStory cached = build(kTable, std::string(kCss) + std::string(collapse), true);
    const BuiltStory uncached = build(kTable, uncached_css + std::string(collapse), true);
    const layout::TableFlowable* a = first_table(cached.story);
    const layout::TableFlowable* b = first_table(uncached.story);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The caches were used in one build and not in the other.
    EXPECT_EQ(BuiltStory::grep(cached.perf_lines, {R"("cell_style_cache_hit":12,)"}).size(), 1u);
    EXPECT_EQ(BuiltStory::grep(uncached.perf_lines, {R"("cell_style_cache_hit":0,)"}).size(), 1u);
    SCOPED_TRACE(collapse);
    expect_same_rows(a->data().header_rows, b->data().header_rows, "header");
    expect_same_rows(a->data().body_rows, b->data().body_rows, "body");
    EXPECT_EQ(a->column_count(), b->column_count());
  }
}

TEST(HtmlTableCaches, RichCellsOfCachedRowsMatchThroughTheRow) {
  // The row's style and both cell styles come from the caches here; the
  // paragraphs inside still match selectors through the row and the cell.
  const BuiltStory built = build(kTable, kCss);
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  const layout::TableRow& rich = table->data().body_rows.at(3);
  const canvas::Color expected[] = {canvas::Color{1, 0, 0}, canvas::Color{0, 1, 0}};
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_NE(rich[i].content, nullptr) << i;
    std::vector<const layout::Paragraph*> paragraphs;
    table_testing::collect<layout::Paragraph>(*rich[i].content, paragraphs);
    ASSERT_EQ(paragraphs.size(), 1u) << i;
    EXPECT_EQ(paragraphs[0]->style().color, expected[i]) << i;
  }
  EXPECT_EQ(table->data().body_rows.at(2)[1].text, "\xC3\x9C" "BER");
  EXPECT_EQ(table->data().body_rows.at(1)[0].text, "a b");
  EXPECT_EQ(table->data().body_rows.at(4)[0].content, nullptr);
}

TEST(HtmlTableCaches, CellsShareLineCachesByTextAndWidthCachesByStyle) {
  // Rows of one section and rows of sections of their own: line caches are
  // by width, so cells of one text and style share one; widths are by
  // text, so the cells of one style share one width cache however they
  // were made.
  struct Case {
    const char* name;
    const char* row;
    const char* open;
    const char* close;
  };
  const Case cases[] = {
      {"one section", "<tr><td>a</td><td>b</td><td class=num>c</td><td>", "", ""},
      {"a section per row", "<tr><td>a</td><td>b</td><td class=num>c</td><td>", "<tbody>", "</tbody>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string html = "<table>";
    // The last cell of each row has a text of its own.
    for (int i = 0; i < 40; ++i) html += std::string(c.open) + c.row + std::to_string(i) + "</td></tr>" + c.close;
    html += "</table>";
    const BuiltStory built = build(html, "td.num { color: #ff0000 }");
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr);
    std::set<const void*> line_caches;
    std::set<const void*> width_caches;
    std::size_t cells = 0;
    for (const layout::TableRow& row : table->data().body_rows) {
      for (const layout::TableCell& cell : row) {
        ASSERT_NE(cell.line_cache, nullptr);
        ASSERT_NE(cell.width_cache, nullptr);
        line_caches.insert(cell.line_cache.get());
        width_caches.insert(cell.width_cache.get());
        ++cells;
      }
    }
    EXPECT_EQ(cells, 160u);
    // Cells of one text and style share a line cache (a with a, c with c),
    // each numbered cell has its own.
    const auto& rows = table->data().body_rows;
    EXPECT_EQ(rows[0][0].line_cache, rows[1][0].line_cache);
    EXPECT_EQ(rows[0][2].line_cache, rows[1][2].line_cache);
    EXPECT_NE(rows[0][0].line_cache, rows[0][1].line_cache);
    EXPECT_NE(rows[0][3].line_cache, rows[1][3].line_cache);
    EXPECT_GE(line_caches.size(), 43u);
    EXPECT_LT(line_caches.size(), cells);
    EXPECT_EQ(width_caches.size(), 2u);
    const auto count = [](const layout::TableCell& cell) {
      return cell.width_cache->with([](const layout::MeasureCache& m) { return m.entries().size(); }).value_or(99);
    };
    const layout::TableCell& plain = table->data().body_rows[0][0];
    const layout::TableCell& num = table->data().body_rows[0][2];
    (void)plain.measure_text("a");
    EXPECT_EQ(count(table->data().body_rows[39][1]), 1u);
    EXPECT_EQ(count(num), 0u);
    // A measurement answers as the cell's own style measures.
    EXPECT_EQ(table->data().body_rows[39][1].measure_text("a"), plain.measure_text("a"));
  }
}

TEST(HtmlTableCaches, CellsOfOneStyleKeepOneCopyOfItAcrossSections) {
  // Sections empty the style caches; cells made again with the same style
  // still share its copy, and a cell of another style keeps its own.
  std::string html = "<table>";
  for (int i = 0; i < 6; ++i) html += "<tbody><tr><td>a</td><td class=num>1</td><td style=\"padding:3px\">b</td></tr></tbody>";
  html += "</table>";
  const BuiltStory built = build(html, "td.num { color: #ff0000 } td { padding: 2px }");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->data().body_rows.size(), 6u);
  std::set<const void*> styles[3];
  std::set<const void*> paddings[3];
  for (const layout::TableRow& row : table->data().body_rows) {
    ASSERT_EQ(row.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      styles[i].insert(&row[i].style());
      paddings[i].insert(&row[i].padding.get());
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(styles[i].size(), 1u) << i;
    EXPECT_EQ(paddings[i].size(), 1u) << i;
  }
  // The plain and the inline-styled cells differ in padding only.
  EXPECT_EQ(*styles[0].begin(), *styles[2].begin());
  EXPECT_NE(*styles[0].begin(), *styles[1].begin());
  EXPECT_NE(*paddings[0].begin(), *paddings[2].begin());
  const canvas::Color red{1, 0, 0, 1};
  const canvas::Color black{0, 0, 0, 1};
  const layout::TableRow& row = table->data().body_rows[3];
  EXPECT_EQ(row[1].style().color, red);
  EXPECT_EQ(row[0].style().color, black);
  EXPECT_EQ(row[2].style().color, black);
  EXPECT_FALSE(row[0].padding == row[2].padding);
}

}  // namespace
}  // namespace qv::html
