// Rows taller than the room under a part's header: cut between the lines
// and pieces of their cells, the rest continuing in the next part; rows
// that fit a frame still move on whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/paginate/paginator.h"
#include "table_support.h"

namespace qv::layout {
namespace {

using table_test::all_sides;
using table_test::line_cell;
using table_test::pt;
using table_test::to_pt;

const TableFlowable& as_table(const FlowablePtr& f) { return dynamic_cast<const TableFlowable&>(*f); }

std::string numbered_lines(const std::string& prefix, int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) {
    if (i > from) out += "\n";
    out += prefix + std::to_string(i);
  }
  return out;
}

// One body row: a cell of `lines` text lines of 10 pt, a cell holding a
// splittable box of `box_lines` lines of 10 pt, and a one-line cell.
TableFlowable tall_row_table(int lines, int box_lines) {
  TableCell text = line_cell(numbered_lines("t", 0, lines), 10);
  TableCell boxed = TableCell::plain("");
  boxed.content = std::make_shared<testing::LinesBox>("b", 0, box_lines, pt(10));
  TableCell short_cell = line_cell("s", 10);
  std::vector<TableRow> rows;
  rows.push_back({text, boxed, short_cell});
  return TableFlowable(std::move(rows), 1);
}

// The lines a cell shows at a content width, joined with line feeds (a
// cut cell goes on with the lines of the one it was cut from).
std::string shown_text(const TableCell& cell, Pt width) {
  const TableCell::ShownLines shown = cell.shown_lines(width);
  std::string out;
  for (std::size_t i = 0; i < shown.lines().size(); ++i) out += (i ? "\n" : "") + shown.lines()[i].text;
  return out;
}

TEST(TableRowCut, CellsKeepWhatFitsAndTheRestContinues) {
  const TableFlowable t = tall_row_table(10, 6);
  auto parts = t.split(LayoutContext{}, pt(300), pt(35));
  ASSERT_TRUE(parts);
  const TableFlowable& first = as_table(parts->first);
  const TableFlowable& rest = as_table(parts->rest);
  ASSERT_EQ(first.body_end() - first.body_start(), 1u);
  const TableRow& head = first.data().body_rows[first.body_start()];
  const TableRow& tail = rest.data().body_rows[rest.body_start()];
  const TableSpacing spacing = t.spacing_for(pt(300));
  const Pt column = TableFlowable::column_widths(t.data(), spacing.content_width, 3, t.mode)[0];
  EXPECT_EQ(shown_text(head[0], column), numbered_lines("t", 0, 3));
  EXPECT_EQ(shown_text(tail[0], column), numbered_lines("t", 3, 10));
  // Both rows go on with the cell's own text and caches: nothing copied
  // line by line, nothing laid out again.
  ASSERT_TRUE(head[0].cut && tail[0].cut);
  EXPECT_EQ(*tail[0].cut->text, numbered_lines("t", 0, 10));
  EXPECT_EQ(head[0].cut->text, tail[0].cut->text);
  EXPECT_EQ(head[0].line_cache, t.data().body_rows[0][0].line_cache);
  EXPECT_EQ(tail[0].line_cache, t.data().body_rows[0][0].line_cache);
  EXPECT_EQ(head[0].shown_lines(column).layout, t.data().body_rows[0][0].layout_lines(column));
  // At another width the lines left over are broken again.
  EXPECT_EQ(shown_text(tail[0], column.add(pt(7))), numbered_lines("t", 3, 10));
  EXPECT_EQ(to_pt(head[1].content->wrap(LayoutContext{}, pt(100), pt(1000)).height), 30);
  EXPECT_EQ(to_pt(tail[1].content->wrap(LayoutContext{}, pt(100), pt(1000)).height), 30);
  EXPECT_EQ(head[2].text, "s");
  EXPECT_EQ(tail[2].text, "");
  // The first part reports more than the height it was cut for, so that
  // only an empty frame takes it; the rest is the remaining lines.
  EXPECT_GT(first.wrap(LayoutContext{}, pt(300), pt(35)).height, pt(35));
  EXPECT_EQ(to_pt(rest.wrap(LayoutContext{}, pt(300), pt(1000)).height), 70);
  // The columns stay as the whole table had them.
  const TableSpacing s = t.spacing_for(pt(300));
  const std::vector<Pt> widths = TableFlowable::column_widths(t.data(), s.content_width, 3, t.mode);
  EXPECT_EQ(TableFlowable::column_widths(rest.data(), s.content_width, 3, rest.mode), widths);
}

// A cell of many lines cut frame by frame: the parts show the lines in
// order, each once. Cut at one width, every part reads the one text taken
// at the first cut and the very line layout of the whole cell; a part cut
// again at another width breaks its own lines afresh.
TEST(TableRowCut, ACellCutOverManyFramesSharesItsTextAndLines) {
  struct Case {
    const char* name;
    bool other_widths;  // every second cut at a wider table
  } cases[] = {{"one width", false}, {"alternating widths", true}};
  constexpr int kLines = 600;
  for (const Case& c : cases) {
    std::vector<TableRow> rows;
    rows.push_back({line_cell(numbered_lines("t", 0, kLines), 10), line_cell("side", 10)});
    rows.push_back({line_cell("after", 10), line_cell("z", 10)});
    const TableFlowable whole(std::move(rows), 1);
    const TableCell& source = whole.data().body_rows[0][0];
    FlowablePtr part = std::make_unique<TableFlowable>(whole);
    std::vector<std::string> seen;
    const std::string* shared_text = nullptr;
    int cuts = 0;
    for (int guard = 0; guard < 200; ++guard) {
      const Pt width = c.other_widths && guard % 2 == 1 ? pt(320) : pt(300);
      auto parts = part->split(LayoutContext{}, width, pt(205));
      const TableFlowable& shown = as_table(parts ? parts->first : part);
      const TableCell& cell = shown.data().body_row(shown.body_start())[0];
      const Pt column = TableFlowable::column_widths(shown.data(), shown.spacing_for(width).content_width, 2, shown.mode)[0];
      const TableCell::ShownLines lines = cell.shown_lines(column);
      for (const TextLine& line : lines.lines()) {
        if (line.text != "after") seen.push_back(line.text);  // the last part is the row after
      }
      if (!parts) break;
      ++cuts;
      EXPECT_EQ(lines.count(), 20u) << c.name << " part " << guard;
      if (!c.other_widths) {
        ASSERT_TRUE(cell.cut) << c.name << " part " << guard;
        if (shared_text == nullptr) shared_text = cell.cut->text.get();
        EXPECT_EQ(cell.cut->text.get(), shared_text) << c.name << " part " << guard;
        EXPECT_EQ(lines.layout, source.layout_lines(column)) << c.name << " part " << guard;
        EXPECT_EQ(cell.line_cache, source.line_cache) << c.name << " part " << guard;
      }
      part = std::move(parts->rest);
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kLines)) << c.name;
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[i], "t" + std::to_string(i)) << c.name;
    // 29 cuts through the cell, then one between it and the row after.
    EXPECT_EQ(cuts, kLines / 20) << c.name;
  }
}

TEST(TableRowCut, PaddingBordersAndRepeatedHeaderTakeTheirRoom) {
  // Room 60: header 10, cell padding 2 + 2 and borders 1 + 1 leave 44 pt,
  // four lines.
  TableFlowable t = tall_row_table(12, 0);
  std::vector<TableRow> body = t.data().body_rows;
  body[0].erase(body[0].begin() + 1, body[0].end());
  body[0][0].padding = all_sides(2);
  body[0][0].border_widths = all_sides(1);
  TableFlowable boxed(std::move(body), 1);
  boxed = std::move(boxed).with_header_rows({{line_cell("H", 10)}});
  boxed.repeat_header = true;
  std::string seen;
  FlowablePtr part = std::make_unique<TableFlowable>(boxed);
  for (int guard = 0; guard < 10; ++guard) {
    auto parts = part->split(LayoutContext{}, pt(200), pt(60));
    const TableFlowable& shown = as_table(parts ? parts->first : part);
    EXPECT_TRUE(shown.include_header());
    const std::string text = shown_text(shown.data().body_rows[shown.body_start()][0], pt(194));
    if (!seen.empty()) seen += "\n";
    seen += text;
    if (!parts) break;
    EXPECT_EQ(text, numbered_lines("t", guard * 4, guard * 4 + 4));
    part = std::move(parts->rest);
  }
  EXPECT_EQ(seen, numbered_lines("t", 0, 12));
}

std::vector<canvas::Command> drawn_commands(const TableFlowable& t, Pt width) {
  canvas::Canvas canvas(pt(600), pt(800));
  t.draw(LayoutContext{}, canvas, pt(20), pt(30), width, pt(800));
  return canvas.commands();
}

// A tall row cut frame by frame with many rows after it: every rest shares
// those rows (the very cells, and their laid-out lines) with the whole
// table's data instead of copying them, and every part measures and draws
// as the same part over copies of its rows does.
TEST(TableRowCut, LaterRowsAreSharedWithTheWholeTable) {
  struct Case {
    const char* name;
    bool separate;
    double spacing;
    bool header;
    double min_height = 0;  // the rows after a cut keep their own heights
  } cases[] = {
      {"separate borders", true, 0, false},
      {"separate borders, spacing and a repeated header", true, 2, true},
      {"collapsed borders and a repeated header", false, 0, true},
      {"separate borders, a minimum height", true, 0, false, 5000},
      {"collapsed borders, a minimum height", false, 0, true, 5000},
  };
  const Pt width = pt(300);
  const Pt height = pt(200);
  for (const Case& c : cases) {
    std::vector<TableRow> rows;
    rows.push_back({line_cell(numbered_lines("t", 0, 95), 10), line_cell("y", 10)});
    for (int i = 0; i < 40; ++i) rows.push_back({line_cell("a" + std::to_string(i), 10 + i % 3), line_cell("z", 10)});
    for (TableRow& row : rows) {
      for (TableCell& cell : row) cell.border_widths = all_sides(1);
    }
    TableFlowable whole(std::move(rows), 1);
    if (c.header) {
      whole = std::move(whole).with_header_rows({{line_cell("H", 10), line_cell("H2", 10)}});
      whole.repeat_header = true;
    }
    whole.separate_borders = c.separate;
    whole.border_spacing_y = Length::points(pt(c.spacing));
    whole.border_widths = all_sides(2);
    whole.min_height = pt(c.min_height);
    whole = std::move(whole).with_tag_role("Table");
    const std::shared_ptr<TableData> root = whole.shared_data();
    FlowablePtr part = std::make_unique<TableFlowable>(std::move(whole));
    int cuts = 0;
    for (int guard = 0; guard < 40; ++guard) {
      auto parts = part->split(LayoutContext{}, width, height);
      const TableFlowable& shown = as_table(parts ? parts->first : part);
      const TableFlowable copied = TableFlowable(shown).with_column_widths(shown.data().column_widths);
      ASSERT_FALSE(copied.data().shared_rows) << c.name;
      ASSERT_EQ(copied.data().body_count(), shown.data().body_count()) << c.name;
      EXPECT_EQ(shown.wrap(LayoutContext{}, width, height).height, copied.wrap(LayoutContext{}, width, height).height) << c.name << " part " << guard;
      EXPECT_TRUE(drawn_commands(shown, width) == drawn_commands(copied, width)) << c.name << " part " << guard;
      if (!parts) break;
      const TableFlowable& rest = as_table(parts->rest);
      if (const std::optional<SharedBodyRows>& shared = rest.data().shared_rows) {
        ++cuts;
        // Each cut shares from the whole table, not from the cut before.
        EXPECT_EQ(shared->data, root) << c.name;
        const TableData& d = rest.data();
        const std::size_t last = d.body_count() - 1;
        EXPECT_EQ(&d.body_row(last), &root->body_rows.back()) << c.name;
        const TableSpacing spacing = rest.spacing_for(width);
        const std::shared_ptr<const TableLayout> layout = rest.cached_layout(spacing.content_width, rest.column_count());
        std::shared_ptr<const TableLayout> whole_layout = root->layout.peek();
        ASSERT_TRUE(layout && whole_layout) << c.name;
        if (c.min_height > 0) {
          ASSERT_TRUE(whole_layout->natural) << c.name;
          whole_layout = whole_layout->natural;
        }
        EXPECT_EQ(layout->later, whole_layout) << c.name;
        EXPECT_EQ(layout->body_heights.size(), d.body_rows.size()) << c.name;
        const std::span<const LineLayout> cut_lines = layout->row_cells(last);
        const std::span<const LineLayout> whole_lines = whole_layout->body_cells.row(whole_layout->body_cells.rows() - 1);
        ASSERT_FALSE(cut_lines.empty()) << c.name;
        ASSERT_FALSE(whole_lines.empty()) << c.name;
        EXPECT_EQ(cut_lines[0], whole_lines[0]) << c.name;
      }
      part = std::move(parts->rest);
    }
    EXPECT_GE(cuts, 3) << c.name;
  }
}

TEST(TableRowCut, NothingThatFitsMeansNoCut) {
  // A single line taller than the room, and a box that will not split:
  // the row stays whole (the paginator forces it).
  std::vector<TableRow> rows;
  rows.push_back({line_cell("x", 500)});
  EXPECT_FALSE(TableFlowable(rows, 1).split(LayoutContext{}, pt(100), pt(100)));
  TableCell boxed = TableCell::plain("");
  testing::BoxSpec tall;
  tall.height = pt(500);
  boxed.content = std::make_shared<testing::FixedBox>(tall);
  EXPECT_FALSE(TableFlowable({{boxed}}, 1).split(LayoutContext{}, pt(100), pt(100)));
}

// Lays the story out on pages with one 500 pt frame; the strings drawn on
// each page and their tops.
struct Drawn {
  std::string text;
  double y;
};
std::vector<std::vector<Drawn>> paginate(std::vector<FlowablePtr> story) {
  DocTemplate tpl;
  PageTemplate page;
  page.name = "body";
  page.page_width = pt(400);
  page.page_height = pt(600);
  page.frames = {Frame{pt(50), pt(50), pt(300), pt(500)}};
  tpl.page_templates.push_back(page);
  tpl.flowables = std::move(story);
  auto doc = DocTemplate::build(std::move(tpl));
  EXPECT_TRUE(doc.has_value());
  std::vector<std::vector<Drawn>> pages;
  if (!doc) return pages;
  for (const canvas::Page& p : doc->pages) {
    std::vector<Drawn>& out = pages.emplace_back();
    for (const canvas::Command& c : p.commands) {
      if (const auto* s = c.get_if<canvas::cmd::DrawString>()) out.push_back({s->text, to_pt(s->y)});
    }
  }
  return pages;
}

TEST(TableRowCut, ThroughThePaginator) {
  struct Case {
    const char* name;
    int lines;           // of the tall cell, 10 pt each
    bool below_a_box;    // a 300 pt box comes first
    std::size_t pages;
    std::size_t lines_on_first;
  } cases[] = {
      {"a row that fits a frame moves on whole", 30, true, 2, 0},
      {"a row taller than a frame is cut where it stands", 120, true, 4, 20},
      {"a row taller than a frame at the top is cut there", 120, false, 3, 50},
  };
  for (const Case& c : cases) {
    std::vector<FlowablePtr> story;
    if (c.below_a_box) story.push_back(testing::box(300, "above"));
    std::vector<TableRow> rows;
    rows.push_back({line_cell(numbered_lines("t", 0, c.lines), 10)});
    rows.push_back({line_cell("after", 10)});
    story.push_back(std::make_unique<TableFlowable>(std::move(rows), 1));
    const std::vector<std::vector<Drawn>> pages = paginate(std::move(story));
    EXPECT_EQ(pages.size(), c.pages) << c.name;
    std::vector<std::string> lines;
    std::size_t on_first = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      for (const Drawn& d : pages[p]) {
        EXPECT_GE(d.y, 50) << c.name;
        EXPECT_LE(d.y + 10, 550) << c.name << ": " << d.text << " below the frame on page " << p + 1;
        if (d.text[0] == 't') {
          lines.push_back(d.text);
          if (p == 0) ++on_first;
        }
      }
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines)) << c.name;
    for (int i = 0; i < c.lines; ++i) EXPECT_EQ(lines[i], "t" + std::to_string(i)) << c.name;
    EXPECT_EQ(on_first, c.lines_on_first) << c.name;
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back().back().text, "after") << c.name;
  }
}

}  // namespace
}  // namespace qv::layout
