/*
 * Builds stories from small HTML and CSS texts and checks the tables that come out: spans,
 * sections and rows, style caches, cell content, column lists, captions and the table's own box.
 * Most tests follow one path: build() makes the story, first_table() or collect() finds the
 * flowables, and the test reads their data or compares a compact text from rows_text() or
 * describe(). Tests that look at debug or performance records pass true as the third argument of
 * build(). Pointers taken from a story are used while the BuiltStory that owns it is still in
 * scope.
 */
#include "html/story/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tables_test_support.h"

namespace qv::html {
namespace {

using table_testing::build;
using table_testing::BuiltStory;
using table_testing::collect;
using table_testing::describe;
using table_testing::first_table;
using table_testing::rows_text;

// Returns an empty string when n is zero or negative.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

canvas::Color rgb(float r, float g, float b) { return canvas::Color{r, g, b}; }

// ---------------------------------------------------------------------------
// Counts and spans

TEST(HtmlTableSpans, SpanAndColspanTexts) {
  // A text that is no positive whole number counts as 1, and larger values stop at 1000. The last
  // two long numbers mark the edge of 64 bits: 18446744073709551615 still parses and is cut to
  // 1000, while one more does not fit and falls back to 1. A leading plus and surrounding Unicode
  // spaces are accepted.
  struct Case {
    std::optional<std::string_view> text;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 1}, {"", 1},     {" ", 1},          {"3", 3},     {" 2 ", 2},
      {"+2", 2},         {"+", 1},    {"-", 1},          {"-1", 1},    {"0", 1},
      {"2.5", 1},        {"a", 1},    {"2a", 1},         {"1000", 1000}, {"1001", 1000},
      {"99999999999", 1000},          {"18446744073709551615", 1000},
      {"18446744073709551616", 1},    {"\xC2\xA0" "4\xE3\x80\x80", 4},  // no-break and ideographic spaces
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_span_value(c.text), c.expected) << (c.text ? std::string(*c.text) : "(absent)");
  }
}

TEST(HtmlTableSpans, RowSpansReachOnlyTheRowsThatExist) {
  // The span asks for five rows; the group has two, so the cell covers two
  // and the second row's cover is its last: the cell keeps its whole box
  // (bottom border included), the cover has no text and no height.
  const BuiltStory built = build("<table><tr><td rowspan=5>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
                                 "td { border: 2pt solid black; padding: 3pt }");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  const auto& rows = table->data().body_rows;
  // In this notation a bar parts cells and a slash parts rows. The second row starts with an empty
  // cell, the cover of the span, which keeps "c" in the second column.
  EXPECT_EQ(rows_text(rows), "a|b/|c");
  ASSERT_EQ(rows.size(), 2u);
  const style::Length two = style::Length::points(canvas::Pt::from_milli(2000));
  EXPECT_EQ(rows[0][0].row_span, 2u);
  EXPECT_FALSE(rows[0][0].span_cover);
  // Box sides run top, right, bottom, left, so index 2 is the bottom border. The declared 2 pt
  // must stay on the starting cell although its box ends a row further down.
  EXPECT_EQ(rows[0][0].border_widths[2], two);
  EXPECT_TRUE(rows[1][0].span_cover);
  EXPECT_EQ(rows[1][0].row_span, 1u);
  // The cover lies inside the spanning cell's box. A top border or padding here would add a line
  // or height in the middle of that cell, so these sides are zero although the td rule sets them.
  EXPECT_EQ(rows[1][0].border_widths[0], style::Length::zero());
  EXPECT_EQ(rows[1][0].padding[0], style::Length::zero());
  EXPECT_EQ(rows[1][0].padding[2], style::Length::zero());
  EXPECT_EQ(rows[1][1].row_span, 1u);
  EXPECT_FALSE(rows[1][1].span_cover);
}

TEST(HtmlTableSpans, BlankCopiesStayInProportionToTheCells) {
  // Every row starts a span to the end of the table: the grid would hold
  // n * n / 2 blanks, the table keeps to about as many as it has cells.
  constexpr int kRows = 600;
  const BuiltStory built = build("<table>" + repeat("<tr><td rowspan=65534>x</td></tr>", kRows) + "</table>");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  std::size_t cells = 0;
  std::size_t texts = 0;
  for (const layout::TableRow& row : table->data().body_rows) {
    cells += row.size();
    // Counts the cells that carry the real text apart from the blanks, so the limit on blanks
    // cannot be met by losing cells of the document.
    for (const layout::TableCell& cell : row) texts += cell.text == "x" ? 1 : 0;
  }
  EXPECT_EQ(texts, static_cast<std::size_t>(kRows));
  // With 600 rows a full grid would need 600 * 601 / 2 = 180300 cells, since each row adds one
  // more open span. The bound here is 2 * 600 + 1024 = 2224.
  EXPECT_LE(cells, 2u * kRows + 1024u);
}

TEST(HtmlTableCells, ScopeWords) {
  // The word is trimmed and matched without regard to case, then given in its fixed spelling. An
  // unknown word passes through trimmed, with its case kept, and an empty or blank attribute gives
  // no scope.
  struct Case {
    std::optional<std::string_view> attribute;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},          {"   ", std::nullopt},
      {" COL ", "Column"},          {"row", "Row"},              {"RowGroup", "RowGroup"},
      {"colgroup", "ColGroup"},     {"BOTH", "Both"},            {" Foo ", "Foo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_cell_scope(c.attribute), c.expected) << (c.attribute ? std::string(*c.attribute) : "(absent)");
  }
}

// ---------------------------------------------------------------------------
// Rows and sections

TEST(HtmlTableRows, SectionsGiveHeaderAndBodyRowsInDocumentOrder) {
  // Both expected texts use the notation of rows_text(). An empty header text means the table has
  // no header rows, as when a table with nothing but a thead has its rows moved to the body.
  struct Case {
    std::string_view html;
    std::string header;
    std::string body;
  };
  const Case cases[] = {
      {"<table><thead><tr><th>h1</th></tr><tr><th>h2</th></tr></thead>"
       "<tbody><tr><td>b1</td></tr><tr><td>b2</td></tr><tr><td>b3</td></tr></tbody></table>",
       "h1/h2", "b1/b2/b3"},
      // Footer rows come after the body, wherever the tfoot is written.
      {"<table><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr></tbody></table>", "", "b/f"},
      // Only header rows: they become the body.
      {"<table><thead><tr><th>x</th></tr><tr><th>y</th></tr></thead></table>", "", "x/y"},
      // Rows without cells are dropped; other children add nothing.
      {"<table><caption>c</caption><colgroup><col></colgroup><tr></tr><tr><td>a</td><td>b</td></tr></table>", "",
       "a|b"},
  };
  for (const Case& c : cases) {
    const BuiltStory built = build(c.html);
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr) << c.html;
    EXPECT_EQ(rows_text(table->data().header_rows), c.header) << c.html;
    EXPECT_EQ(rows_text(table->data().body_rows), c.body) << c.html;
    // No row has pairs: the table keeps no list for them.
    EXPECT_TRUE(table->data().row_info.empty()) << c.html;
    // Holds for each case here, including those whose header is empty, so the flag alone does not
    // tell that there are header rows to repeat.
    EXPECT_TRUE(table->repeat_header);
    ASSERT_NE(table->tag_role(), nullptr);
    EXPECT_EQ(*table->tag_role(), "Table");
  }
}

TEST(HtmlTableRows, DebugRecordsCountAndNumberTheRows) {
  const BuiltStory built = build(
      "<table><thead><tr><th>h1</th></tr><tr><th>h2</th></tr></thead>"
      "<tbody><tr><td>b1</td></tr><tr><td>b2</td></tr><tr><td>b3</td></tr></tbody></table>",
      "", true);
  // The closing quote in the needle matters: "table.rows" and "table.row" differ by one letter,
  // and without the quote the second search would find the summary record too.
  const auto rows = BuiltStory::grep(built.debug_lines, {R"("type":"table.rows")"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], R"({"type":"table.rows","total":5,"header":2,"body":3})");
  const auto row = BuiltStory::grep(built.debug_lines, {R"("type":"table.row")"});
  ASSERT_EQ(row.size(), 5u);
  // Indexes start at 1 and count within the kind of row. The second record is the second header
  // row, and the fifth is body row 3, not row 5 of the table.
  EXPECT_EQ(row[1], R"({"type":"table.row","kind":"header","row_index":2,"child_index":2,"child_count":2})");
  EXPECT_EQ(row[4], R"({"type":"table.row","kind":"body","row_index":3,"child_index":3,"child_count":3})");
}

TEST(HtmlTableRows, RowPairsAndRowValues) {
  const BuiltStory built = build(
      "<table><tbody>"
      "<tr data-qv='a=1; b = 2 ;junk;=3' style='height:20pt'><td>x</td></tr>"
      "<tr><td>y</td></tr>"
      "<tr style='visibility:collapse'><td>z</td></tr>"
      "</tbody></table>");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  const auto& data = table->data();
  ASSERT_EQ(data.body_rows.size(), 3u);
  // The entry without an equals sign and the one without a key are dropped, and the blanks around
  // "b" and its value are trimmed away.
  const layout::MetaEntries expected{{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(data.body_row_info(0), expected);
  // The list of pairs exists because the first row has some, yet rows without pairs must still
  // answer with an empty entry rather than a neighbour's pairs.
  EXPECT_TRUE(data.body_row_info(1).empty());
  EXPECT_TRUE(data.body_row_info(2).empty());
  const layout::TableCell& first = data.body_rows[0][0];
  // The height of the row arrives as the minimum height of its cell: 20 pt is 20000 thousandths.
  // The next row sets no height and must read 0, not the value before it.
  EXPECT_EQ(first.min_height.to_milli(), 20000);
  EXPECT_TRUE(first.first_in_group);
  EXPECT_FALSE(first.last_in_group);
  EXPECT_FALSE(first.row_collapsed);
  EXPECT_EQ(data.body_rows[1][0].min_height.to_milli(), 0);
  EXPECT_TRUE(data.body_rows[2][0].row_collapsed);
  // A collapsed row stays in the list and still counts as the last of its group; it is marked and
  // not removed.
  EXPECT_TRUE(data.body_rows[2][0].last_in_group);
}

TEST(HtmlTableRows, ImpliedAndRealSectionsMatchChildSelectors) {
  // The parser gives loose rows a tbody; either way tbody > tr matches.
  const BuiltStory built = build("<table><tr><td>a</td></tr></table>", "tbody > tr > td { color: #ff0000 }");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->data().body_rows[0][0].style().color, rgb(1, 0, 0));
}

// ---------------------------------------------------------------------------
// Style caches

std::string perf_counts(const BuiltStory& built) {
  // An empty result stands for no matching record; the caller asserts against it before searching
  // the text for counts.
  const auto lines = BuiltStory::grep(built.perf_lines, {R"("type":"perf.counts")", R"("name":"story.table")"});
  return lines.empty() ? std::string() : lines.front();
}

TEST(HtmlTableCaches, PlainRowsShareOneStyleUnlessSelectorsTellThemApart) {
  // The rows go into one explicit tbody, so the counts below belong to a single section. Two cells
  // in each of 100 rows make 200 cells of one character each.
  const std::string rows = repeat("<tr><td>x</td><td class=num>1</td></tr>", 100);
  const std::string html = "<table><tbody>" + rows + "</tbody></table>";
  struct Case {
    std::string_view css;
    std::vector<std::string_view> expected;
  };
  // With a rule that cannot tell rows apart, the first row misses and 99 hit. Plain and num cells
  // each need one style, so 2 of the 200 cells miss and 198 hit. A positional or sibling rule can
  // give equal-looking rows different styles, so there nothing may be reused: all 100 rows miss,
  // and under nth-child all 200 cells do too.
  const Case cases[] = {
      {"td.num { text-align: right }",
       {R"("rows":100)", R"("cells":200)", R"("row_style_cache_hit":99)", R"("row_style_cache_miss":1)",
        R"("cell_style_cache_hit":198)", R"("cell_style_cache_miss":2)", R"("row_info_calls":100)",
        R"("cell_info_calls":200)", R"("glyph_report_calls":200)", R"("text_chars":200)"}},
      {"tr:nth-child(2n) { color: #ff0000 }",
       {R"("row_style_cache_hit":0)", R"("row_style_cache_miss":100)", R"("cell_style_cache_hit":0)",
        R"("cell_style_cache_miss":200)"}},
      {"tr + tr { color: #ff0000 }", {R"("row_style_cache_hit":0)", R"("row_style_cache_miss":100)"}},
  };
  for (const Case& c : cases) {
    const BuiltStory built = build(html, c.css, true);
    const std::string counts = perf_counts(built);
    ASSERT_FALSE(counts.empty()) << c.css;
    for (std::string_view needle : c.expected) EXPECT_NE(counts.find(needle), std::string::npos) << c.css << counts;
    // The time spent on row styles is reported in one record for the whole table, not one for each
    // of the 100 rows.
    EXPECT_EQ(BuiltStory::grep(built.perf_lines, {R"("name":"story.table.row_style")"}).size(), 1u);
  }
}

TEST(HtmlTableCaches, CachedStylesStillFollowTheirSelectors) {
  struct Case {
    std::string_view name;
    std::string_view html;
    std::string_view css;
    // Per body cell, in order: red text expected.
    std::vector<bool> red;
  };
  // Each rule separates cells or rows that look alike by tag name. If a cached style were reused
  // across the difference, a cell would show its neighbour's colour and the list would differ at
  // that position.
  const Case cases[] = {
      {"tfoot rows keep their own section style",
       "<table><tbody><tr><td>b</td></tr><tr><td>b</td></tr></tbody><tfoot><tr><td>f</td></tr><tr><td>f</td></tr>"
       "</tfoot></table>",
       "tfoot tr { color: #ff0000 }", {false, false, true, true}},
      {"inherited section colour",
       "<table><tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot></table>",
       "tfoot { color: #ff0000 }", {false, true}},
      {"attribute selector on cells",
       "<table><tr><td>a</td><td colspan=2>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
       "td[colspan] { color: #ff0000 }", {false, true, false, false}},
      {"attribute selector on header cells",
       "<table><tbody><tr><th>a</th><th scope=row>b</th></tr></tbody></table>", "th[scope=row] { color: #ff0000 }",
       {false, true}},
      {"attribute selector on rows",
       "<table><tr><td>a</td></tr><tr data-x><td>b</td></tr><tr><td>c</td></tr></table>",
       "tr[data-x] td { color: #ff0000 }", {false, true, false}},
      {"sibling selector on rows", "<table><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>",
       "tr + tr td { color: #ff0000 }", {false, true, true}},
      {"sibling selector on cells", "<table><tr><td>a</td><td>b</td></tr></table>", "td + td { color: #ff0000 }",
       {false, true}},
  };
  for (const Case& c : cases) {
    const BuiltStory built = build(c.html, c.css);
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr) << c.name;
    // Cells are flattened row by row into one list. The footer cells therefore come last, which is
    // the order the expected lists are written in.
    std::vector<bool> red;
    for (const auto& row : table->data().body_rows) {
      for (const auto& cell : row) red.push_back(cell.style().color == rgb(1, 0, 0));
    }
    EXPECT_EQ(red, c.red) << c.name;
  }
}

TEST(HtmlTableCaches, NumCellsHaveTheirOwnSlot) {
  // The second row writes the class as ' NUM ', with blanks and capitals, and must still be
  // treated as a num cell. Plain and num cells alternate, so a slot shared by both would give one
  // of them the other's alignment.
  const BuiltStory built = build(
      "<table><tr><td>a</td><td class=num>1</td></tr><tr><td>b</td><td class=' NUM '>2</td></tr></table>",
      "td.num { text-align: right }");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  const auto& rows = table->data().body_rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].text_align, 0);
  // 2 is the value for right alignment, set by the td.num rule; the plain cells keep 0.
  EXPECT_EQ(rows[0][1].text_align, 2);
  EXPECT_EQ(rows[1][0].text_align, 0);
  EXPECT_EQ(rows[1][1].text_align, 2);
}

// ---------------------------------------------------------------------------
// Cells

TEST(HtmlTableCells, TextRoleScopeAndSpan) {
  // One row holds a cell for each special case. The two colspan texts fall outside the accepted
  // range on both sides: 0 becomes 1, and 99999999999 becomes 1000.
  const BuiltStory built = build(
      "<table><tbody><tr>"
      "<th scope=' COL '>h</th><td scope=col colspan=0>  a  \n  b  </td><td colspan=99999999999>c</td>"
      "<td style='white-space: pre'>  p\n q </td><td style='text-transform: uppercase'>up</td><td>   </td>"
      "</tr></tbody></table>");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  const layout::TableRow& row = table->data().body_rows.at(0);
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[0].role, "TH");
  EXPECT_EQ(row[0].scope, std::optional<std::string>("Column"));
  EXPECT_EQ(row[1].role, "TD");
  // The attribute is valid, but the cell is a td, and its scope is not kept; the same word on the
  // th gives "Column".
  EXPECT_EQ(row[1].scope, std::nullopt);
  EXPECT_EQ(row[1].colspan, 1u);
  // The source line break of a normal cell is white space, not a line.
  EXPECT_EQ(row[1].text, "a b");
  EXPECT_EQ(row[2].colspan, 1000u);
  EXPECT_EQ(row[3].text, "  p\n q ");
  EXPECT_TRUE(row[3].preserve_spaces);
  EXPECT_EQ(row[4].text, "UP");
  // A cell of nothing but white space stays in the row with an empty text, so the cells keep their
  // columns.
  EXPECT_EQ(row[5].text, "");
  // Plain text lives in the cell itself, without a list of flowables, even when transformed or
  // preformatted.
  for (const auto& cell : row) EXPECT_EQ(cell.content, nullptr);
}

TEST(HtmlTableCells, CellsHoldingElementsAreWalked) {
  // The first cell holds blocks and becomes flowables, with the generated block of td.b::before
  // ahead of its paragraphs. The other two hold elements as well but no block, so they stay text
  // cells.
  const BuiltStory built = build(
      "<table><tr><td class=b><p>one</p><p>two</p></td><td><br></td><td><span></span></td></tr></table>",
      "td.b::before { content: 'B'; display: block }");
  const layout::TableFlowable* table = first_table(built.story);
  ASSERT_NE(table, nullptr);
  const layout::TableRow& row = table->data().body_rows.at(0);
  ASSERT_EQ(row.size(), 3u);
  ASSERT_NE(row[0].content, nullptr);
  // A cell with flowables leaves its text empty, so that the same words are not held twice.
  EXPECT_EQ(row[0].text, "");
  EXPECT_EQ(describe(*row[0].content), "Box[P'B',Box[P<P>'one'],Box[P<P>'two']]");
  // Inline content (a br among it) is the cell's text, as without elements.
  EXPECT_EQ(row[1].content, nullptr);
  // An element that gives nothing leaves a text cell.
  EXPECT_EQ(row[2].content, nullptr);
}

TEST(HtmlTableCells, InlineContentIsOneText) {
  struct Case {
    std::string_view name;
    std::string_view cell;
    std::string_view text;
    // True when the cell must hold flowables; the expected text is then empty, even if the cell
    // also has loose text, as in "a <div>b</div>".
    bool rich;
  };
  // Inline elements are flattened into one string. A br becomes a line break and the blank after
  // it is dropped, so "<br> three" gives "\nthree". Text that is not displayed adds nothing, and
  // generated text before and after joins the same line.
  const Case cases[] = {
      {"text beside an inline element", "<td>Invoice Date: <b>May 24th</b></td>", "Invoice Date: May 24th", false},
      {"header cell", "<th>Total <i>due</i></th>", "Total due", false},
      {"br breaks, hidden text is left out",
       "<td>one <i>two</i><br> three<span style='display:none'>HIDDEN</span></td>", "one two\nthree", false},
      {"generated text joins the line", "<td class=g>x <b>y</b></td>", "Pre x y Post", false},
      {"nested inline elements", "<td><a><b>deep</b> <i>text</i></a></td>", "deep text", false},
      {"a block child keeps the cell rich", "<td>a <div>b</div></td>", "", true},
      {"an image keeps the cell rich", "<td>a <img src=x></td>", "", true},
  };
  for (const Case& c : cases) {
    const std::string html = "<table><tr>" + std::string(c.cell) + "</tr></table>";
    const BuiltStory built = build(html, "td.g::before { content: 'Pre ' } td.g::after { content: ' Post' }");
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr) << c.name;
    const layout::TableCell& cell = table->data().body_rows.at(0).at(0);
    EXPECT_EQ(cell.text, c.text) << c.name;
    EXPECT_EQ(cell.content != nullptr, c.rich) << c.name;
  }
}

TEST(HtmlTableCells, RowAndCellCountersReachTheCellContent) {
  // The table sets r to 0 and each row adds 1, so the paragraphs in the cells read 1 and 2. The
  // paragraph after the table is outside the reach of that counter and reads 0.
  const BuiltStory built = build(
      "<table><tr><td><p>a</p></td></tr><tr><td><p>b</p></td></tr></table><p>after</p>",
      "table { counter-reset: r } tr { counter-increment: r } td p::before { content: counter(r) '. ' }"
      " body > p::before { content: counter(r) }");
  const auto paragraphs = collect<layout::Paragraph>(built.story);
  std::vector<std::string> texts;
  for (const auto* p : paragraphs) texts.push_back(p->text());
  // The table's counter instance ends with the table.
  EXPECT_EQ(texts, (std::vector<std::string>{"1. a", "2. b", "0after"}));
}

TEST(HtmlTableCells, BorderSetsInSeparateAndCollapsedTables) {
  struct Case {
    std::string_view css;
    std::int64_t top_milli;
  };
  // In a separate table the row's top border becomes the cell's own, unless the cell has one: 3 pt
  // on the td wins over 1 pt on the tr. In a collapsed table the cell keeps 0.
  const Case cases[] = {
      {"tr { border-top: 1pt solid #0000ff }", 1000},
      {"table { border-collapse: collapse } tr { border-top: 1pt solid #0000ff }", 0},
      {"tr { border-top: 1pt solid #0000ff } td { border-top: 3pt solid #000000 }", 3000},
  };
  for (const Case& c : cases) {
    const BuiltStory built = build("<table><tr><td>a</td></tr></table>", c.css);
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr) << c.css;
    const layout::TableCell& cell = table->data().body_rows.at(0).at(0);
    EXPECT_EQ(cell.border_widths[0].resolve({}, cell.font_size, cell.root_font_size).to_milli(), c.top_milli) << c.css;
    // The row's border is also kept in its own set, 1 pt in each case, whether or not the cell
    // took it over. The cell's own width therefore does not change what is recorded for the row.
    EXPECT_EQ(cell.row_border_widths[0].resolve({}, cell.font_size, cell.root_font_size).to_milli(), 1000) << c.css;
  }
  const BuiltStory hidden =
      build("<table><tr><td>a</td></tr></table>", "td { border-left-style: hidden; border-top-style: dashed }");
  const layout::TableCell& cell = first_table(hidden.story)->data().body_rows.at(0).at(0);
  // The left side is the last of the four. Hidden is recorded as a flag, while the style list
  // reads Solid for that side, so code that looks at border_styles alone cannot tell a hidden
  // border from a solid one.
  EXPECT_EQ(cell.border_hidden, (layout::SideFlags{false, false, false, true}));
  EXPECT_EQ(cell.border_styles[0], style::LineStyle::Dashed);
  EXPECT_EQ(cell.border_styles[3], style::LineStyle::Solid);
}

// ---------------------------------------------------------------------------
// Columns

TEST(HtmlTableColumns, ColAndColgroupLists) {
  // Twelve cols together ask for almost twelve million columns, far more than a table may hold.
  const std::string absurd = repeat("<col span=999999>", 12);
  struct Case {
    std::string_view name;
    std::string_view columns;
    std::string_view css;
    std::size_t count;
    // Per column: "F" first, "L" last, "-" in a group without flags, "."
    // no group border; then "c" when collapsed; then "b" with a border.
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"colgroup span 3 with border", "<colgroup span=3></colgroup>", "colgroup { border: 1pt solid black }", 3,
       {"F", "-", "L"}},
      {"colgroup span 3 without border", "<colgroup span=3></colgroup>", "", 3, {".", ".", "."}},
      {"cols of a colgroup", "<colgroup><col span=2><col></colgroup>", "colgroup { border: 1pt solid black }", 3,
       {"F", "-", "L"}},
      {"collapsed colgroup", "<colgroup style='visibility: collapse'><col><col></colgroup><col>", "", 3,
       {".c", ".c", "."}},
      {"collapsed col with hidden border", "<col style='visibility: collapse; border-top-style: hidden'>", "", 1,
       {".cb"}},
      {"absurd spans stop at the column bound", absurd, "", layout::kMaxTableColumns, {}},
  };
  for (const Case& c : cases) {
    const std::string html = "<table>" + std::string(c.columns) + "<tr><td>x</td></tr></table>";
    const BuiltStory built = build(html, c.css);
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr) << c.name;
    const auto& data = table->data();
    // The four lists run in parallel, one entry for each column. The loop below indexes all of
    // them up to the same count, so a shorter list has to stop the test here.
    ASSERT_EQ(data.column_widths.size(), c.count) << c.name;
    ASSERT_EQ(data.column_borders.size(), c.count) << c.name;
    ASSERT_EQ(data.column_group_borders.size(), c.count) << c.name;
    ASSERT_EQ(data.collapsed_columns.size(), c.count) << c.name;
    // An empty list means that the column count is the whole check, as for the absurd spans.
    if (c.expected.empty()) continue;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.count; ++i) {
      const auto& group = data.column_group_borders[i];
      // The border is tested before the flags, so a group without one shows "." at its edges too.
      // First is tested before last, so a group of a single column would show "F".
      std::string s = !group.spec.present() ? "." : group.first_in_group ? "F" : group.last_in_group ? "L" : "-";
      if (data.collapsed_columns[i]) s += "c";
      // A border counts as present through its hidden style alone, with no width given; that is
      // the "b" in ".cb".
      if (data.column_borders[i].present()) s += "b";
      got.push_back(s);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(HtmlTableColumns, WidthsKeepTheirUnitAndFontSizes) {
  const BuiltStory built = build("<table><col style='width: 5em; font-size: 10pt'><col><tr><td>x</td></tr></table>");
  const auto& widths = first_table(built.story)->data().column_widths;
  ASSERT_EQ(widths.size(), 2u);
  ASSERT_TRUE(widths[0].width.has_value());
  // The width stays at 5em and is not turned into points here. The font size of the col itself, 10
  // pt, travels with it, since resolving it later against another font size would give a different
  // width.
  EXPECT_EQ(widths[0].width->kind, style::Length::Kind::Em);
  EXPECT_EQ(widths[0].font_size.to_milli(), 10000);
  EXPECT_FALSE(widths[1].width.has_value());
}

// ---------------------------------------------------------------------------
// The table element branch

TEST(HtmlTableBranch, CaptionsAroundTheTableInsideItsTableBox) {
  struct Case {
    std::string_view name;
    std::string_view captions;
    std::string expected;
  };
  // In the expected text the captions stand around TableFlowable in the order they are laid out. A
  // caption that is hidden or holds nothing but white space leaves no empty box behind, and the
  // nested b element is flattened into the caption's text.
  const Case cases[] = {
      {"top and bottom", "<caption>top</caption><caption style='caption-side: bottom'>bottom</caption>",
       "Box<Table>[Box[P<Caption>'top'],TableFlowable,Box[P<Caption>'bottom']]"},
      {"a caption that is not displayed is left out",
       "<caption style='display: none'>gone</caption><caption>kept</caption>",
       "Box<Table>[Box[P<Caption>'kept'],TableFlowable]"},
      {"white space only", "<caption>  \n </caption>", "Box<Table>[TableFlowable]"},
      {"pre keeps its blanks", "<caption style='white-space: pre'>  c  </caption>",
       "Box<Table>[Box[P<Caption>'  c  '],TableFlowable]"},
      {"normal text trimmed and transformed", "<caption style='text-transform: uppercase'>  a  <b>b</b> </caption>",
       "Box<Table>[Box[P<Caption>'A B'],TableFlowable]"},
  };
  for (const Case& c : cases) {
    const std::string html = "<table>" + std::string(c.captions) + "<tr><td>x</td></tr></table>";
    const BuiltStory built = build(html);
    // Captions and table arrive as one flowable, not as siblings in the story.
    ASSERT_EQ(built.story.flowables.size(), 1u) << c.name;
    const auto* meta = dynamic_cast<const layout::MetaFlowable*>(built.story.flowables[0].get());
    ASSERT_NE(meta, nullptr) << c.name;  // a table is an owner
    EXPECT_EQ(describe(meta->child()), c.expected) << c.name;
  }
}

TEST(HtmlTableBranch, TableBoxFields) {
  struct Case {
    std::string_view css;
    layout::TableLayoutMode mode;
    bool separate;
    std::int64_t wrapper_top_border;
  };
  // Fixed layout takes effect when the table also has a width; without one the mode stays Auto. A
  // separate border goes to the wrapper box, while a collapsed one leaves the wrapper at 0.
  const Case cases[] = {
      {"table { table-layout: fixed }", layout::TableLayoutMode::Auto, true, 0},
      {"table { table-layout: fixed; width: 200pt }", layout::TableLayoutMode::Fixed, true, 0},
      {"table { border: 2pt solid #00ff00 }", layout::TableLayoutMode::Auto, true, 2000},
      {"table { border: 2pt solid #00ff00; border-collapse: collapse }", layout::TableLayoutMode::Auto, false, 0},
  };
  for (const Case& c : cases) {
    const BuiltStory built = build("<table><tr><td>x</td></tr></table>", c.css);
    const layout::TableFlowable* table = first_table(built.story);
    ASSERT_NE(table, nullptr) << c.css;
    EXPECT_EQ(table->mode, c.mode) << c.css;
    EXPECT_EQ(table->separate_borders, c.separate) << c.css;
    const auto boxes = collect<layout::ContainerFlowable>(built.story);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0]->box().border_width[0].resolve({}, boxes[0]->font_size, boxes[0]->root_font_size).to_milli(),
              c.wrapper_top_border)
        << c.css;
    // Selects the two cases that declare a border: the third through its wrapper width, the fourth
    // because it is collapsed. In both the table keeps the 2 pt border and its colour, whatever
    // the wrapper got.
    if (c.wrapper_top_border != 0 || !c.separate) {
      EXPECT_EQ(table->border_widths[0].resolve({}, table->font_size, table->root_font_size).to_milli(), 2000);
      EXPECT_EQ(table->border_colors[0], rgb(0, 1, 0));
    }
  }
  const BuiltStory rtl = build("<table dir=rtl style='border-spacing: 3pt 4pt'><tr><td>x</td></tr></table>",
                               "table[dir=rtl] { direction: rtl }");
  const layout::TableFlowable* table = first_table(rtl.story);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->rtl);
  // The first value of border-spacing is the horizontal gap and the second the vertical one;
  // different numbers show up a swap.
  EXPECT_EQ(table->border_spacing_x.resolve({}, table->font_size, table->root_font_size).to_milli(), 3000);
  EXPECT_EQ(table->border_spacing_y.resolve({}, table->font_size, table->root_font_size).to_milli(), 4000);
}

TEST(HtmlTableBranch, TablesAreNumberedPerStory) {
  const std::string html =
      "<table><tr><td>a</td></tr></table><table><tr><td><table><tr><td>n</td></tr></table></td></tr></table>";
  // The second run builds the same text again in the same process. Numbers that carried on from
  // the first story would come out as 4, 5 and 6.
  for (int run = 0; run < 2; ++run) {
    const BuiltStory built = build(html);
    const auto tables = collect<layout::TableFlowable>(built.story);
    ASSERT_EQ(tables.size(), 3u);
    std::vector<std::uint32_t> ids;
    for (const auto* t : tables) ids.push_back(t->table_id());
    // Document order, the nested table after the one around it, from 1 in
    // every story.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
  }
}

TEST(HtmlTableBranch, DeeplyNestedTablesStayBounded) {
  const int depth = 700;
  std::string html;
  for (int i = 0; i < depth; ++i) html += "<table><tr><td>";
  html += "deep";
  for (int i = 0; i < depth; ++i) html += "</td></tr></table>";
  const BuiltStory built = build(html);
  const auto tables = collect<layout::TableFlowable>(built.story);
  EXPECT_FALSE(tables.empty());
  // Nesting has to be cut off somewhere before 700 levels, but not to nothing. The exact limit is
  // left open, so it can change without touching this test.
  EXPECT_LT(tables.size(), static_cast<std::size_t>(depth));
}

}  // namespace
}  // namespace qv::html
