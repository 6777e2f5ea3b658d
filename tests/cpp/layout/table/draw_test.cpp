// Drawing table parts: tags, row and cell geometry, text placement, cell
// painting and owner markers, checked on the recorded commands.
#include <gtest/gtest.h>

#include <sstream>

#include "table_support.h"

namespace qv::layout {
namespace {

using canvas::Command;
using table_test::all_sides;
using table_test::commands_of;
using table_test::line_cell;
using table_test::pt;
using table_test::to_pt;
namespace cmd = canvas::cmd;

constexpr Color kGrey{0.5f, 0.5f, 0.5f};

std::vector<Command> draw(const TableFlowable& t, double x, double y, double w) {
  // A new canvas for each call, so marked-content numbers and graphics state start over and
  // nothing carries across draws. The commands are returned as a copy because the canvas ends with
  // this function.
  canvas::Canvas canvas(pt(600), pt(800));
  t.draw(LayoutContext{}, canvas, pt(x), pt(y), pt(w), pt(800));
  return canvas.commands();
}

std::string tag_text(const Command& c) {
  std::ostringstream o;
  if (const auto* b = std::get_if<cmd::BeginTag>(&c.v)) {
    o << b->role;
    if (b->mcid) o << " mcid=" << *b->mcid;
    if (b->scope) o << " scope=" << *b->scope;
    if (b->table_id) o << " id=" << *b->table_id;
    if (b->col_index) o << " col=" << *b->col_index;
    if (b->group_only) o << " group";
  } else if (std::holds_alternative<cmd::EndTag>(c.v)) {
    o << "end";
  } else if (const auto* m = std::get_if<cmd::Meta>(&c.v)) {
    o << "meta " << m->key << "=" << m->value;
  } else {
    // An empty string means that the command is neither a tag nor metadata; tags() relies on this
    // to leave it out while keeping the order of the rest.
    return "";
  }
  return o.str();
}

std::vector<std::string> tags(const std::vector<Command>& commands) {
  std::vector<std::string> out;
  for (const Command& c : commands) {
    if (std::string t = tag_text(c); !t.empty()) out.push_back(t);
  }
  return out;
}

TableCell header_cell(std::string text, std::uint64_t span = 1) {
  TableCell c = line_cell(std::move(text), 10, span);
  c.role = "TH";
  c.scope = "col";
  return c;
}

// With no text, the background is the one rectangle such a cell records, so its position and size
// can be read as those of the cell's box.
TableCell filled(double line_height = 10, std::uint64_t span = 1) {
  TableCell c = line_cell("", line_height, span);
  c.background_color = kGrey;
  return c;
}

TEST(TableDraw, TagsOfAPart) {
  TableFlowable t({{line_cell("a", 10), line_cell("b", 10), line_cell("c", 10)}}, 7);
  // A spans two columns and B one, which together cover the three body columns. Marked-content
  // numbers run on from the header into the body (0 to 4), while column indexes start again in
  // each row and count spanned columns.
  t = std::move(t).with_header_rows({{header_cell("A", 2), header_cell("B")}}).with_tag_role("Table");
  // One list of pairs for the single body row. They come out as metadata just before that row's TR
  // tag, in the order given.
  t = std::move(t).with_row_info({{{"owner", "tr-1"}, {"kind", "row"}}});
  const std::vector<std::string> expected = {
      "Table group",
      "THead id=7 group",
      "TR id=7 group",
      "TH mcid=0 scope=col id=7 col=0",
      "end",
      "TH mcid=1 scope=col id=7 col=2",  // after a two-column span
      "end",
      "end",
      "end",
      "TBody id=7 group",
      "meta owner=tr-1",
      "meta kind=row",
      "TR id=7 group",
      "TD mcid=2 id=7 col=0",
      "end",
      "TD mcid=3 id=7 col=1",
      "end",
      "TD mcid=4 id=7 col=2",
      "end",
      "end",
      "end",
      "end",
  };
  EXPECT_EQ(tags(draw(t, 0, 0, 300)), expected);

  // An empty part still records the table, an empty body group and the
  // closing tags; without a role only the cells are tagged.
  TableFlowable empty = TableFlowable({}, 3).with_tag_role("Table");
  EXPECT_EQ(tags(draw(empty, 0, 0, 100)), (std::vector<std::string>{"Table group", "TBody id=3 group", "end", "end"}));
  TableFlowable untagged({{line_cell("a", 10)}}, 4);
  EXPECT_EQ(tags(draw(untagged, 0, 0, 100)), (std::vector<std::string>{"TD mcid=0 id=4 col=0", "end"}));
}

TEST(TableDraw, PartsOfASplitTableShareTheIdAndNumberHeadersAgain) {
  TableFlowable t = TableFlowable(table_test::rows_of_height(3, 10), 11).with_tag_role("Table");
  t = std::move(t).with_header_rows({{header_cell("H")}});
  // Without this the second part would have no THead, and the fixed indexes checked below would
  // point at other tags.
  t.repeat_header = true;
  // The header and one row take 20 of the 25 pt; a second row would need 30, so the table has to
  // break after the first.
  auto parts = t.split(LayoutContext{}, pt(100), pt(25));
  ASSERT_TRUE(parts);
  for (const FlowablePtr* p : {&parts->first, &parts->rest}) {
    // Each part is drawn on its own canvas, as on separate pages, so the repeated header cell is
    // numbered 0 again in both.
    canvas::Canvas canvas(pt(600), pt(800));
    (*p)->draw(LayoutContext{}, canvas, Pt(), Pt(), pt(100), pt(800));
    const std::vector<std::string> t = tags(canvas.commands());
    EXPECT_EQ(t[1], "THead id=11 group");
    EXPECT_EQ(t[3], "TH mcid=0 scope=col id=11 col=0");
    EXPECT_NE(std::find(t.begin(), t.end(), "TBody id=11 group"), t.end());
  }
}

TEST(TableDraw, CellBoxesWithHorizontalSpacing) {
  TableFlowable t({{filled(), filled()}, {filled(10, 2)}}, 1);
  t.border_spacing_x = Length::points(pt(4));
  t.mode = TableLayoutMode::Fixed;
  t = std::move(t).with_column_widths({{Length::points(pt(50)), pt(12), pt(12)}, {Length::points(pt(60)), pt(12), pt(12)}});
  // The width of 122 is exactly three gaps of 4 plus 50 and 60. Drawn from x = 100, the first box
  // starts at 104 and the second at 104 + 50 + 4 = 158. The spanning cell is 50 + 4 + 60 = 114
  // wide.
  const auto rects = commands_of<cmd::DrawRect>(draw(t, 100, 0, 122));
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0], (cmd::DrawRect{pt(104), Pt(), pt(50), pt(10)}));
  EXPECT_EQ(rects[1], (cmd::DrawRect{pt(158), Pt(), pt(60), pt(10)}));
  EXPECT_EQ(rects[2], (cmd::DrawRect{pt(104), pt(10), pt(114), pt(10)}));  // spanning both, spacing included
}

TEST(TableDraw, SpanOverCollapsedColumnsRecordsNothing) {
  TableFlowable t({{filled(10, 2), filled()}}, 1);
  t.mode = TableLayoutMode::Fixed;
  // The first cell spans exactly the two collapsed columns, so no width is left for it: it gets
  // neither a box nor a tag. The visible column moves to the left edge, which is why the one
  // rectangle starts at 0.
  t = std::move(t).with_collapsed_columns({true, true, false});
  const auto commands = draw(t, 0, 0, 90);
  const auto rects = commands_of<cmd::DrawRect>(commands);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].x, Pt());
  EXPECT_EQ(commands_of<cmd::BeginTag>(commands).size(), 1u);
}

TEST(TableDraw, VerticalSpacingBetweenRows) {
  TableFlowable t({{filled()}, {filled()}, {filled()}}, 1);
  t = std::move(t).with_header_rows({{filled()}, {filled()}});
  t.border_spacing_y = Length::points(pt(2));
  std::vector<double> ys;
  // Spacing comes before each row, header rows included. From 100 the first row starts at 102, and
  // each next one 10 + 2 = 12 further down, with the same step from header to body.
  for (const auto& r : commands_of<cmd::DrawRect>(draw(t, 0, 100, 50))) ys.push_back(to_pt(r.y));
  EXPECT_EQ(ys, (std::vector<double>{102, 114, 126, 138, 150}));
  EXPECT_EQ(to_pt(t.wrap(LayoutContext{}, pt(50), pt(100)).height), 5 * 10 + 6 * 2);  // the bottom spacing stays empty

  // A collapsed header row is not drawn and takes no spacing.
  TableFlowable c({{filled()}}, 1);
  TableCell hidden = filled();
  // The flag sits on the cell and takes its row out. The body row then starts at 2 + 10 + 2 = 14;
  // if the hidden row still took its spacing, it would start at 16.
  hidden.row_collapsed = true;
  c = std::move(c).with_header_rows({{filled()}, {hidden}});
  c.border_spacing_y = Length::points(pt(2));
  ys.clear();
  for (const auto& r : commands_of<cmd::DrawRect>(draw(c, 0, 0, 50))) ys.push_back(to_pt(r.y));
  EXPECT_EQ(ys, (std::vector<double>{2, 14}));
}

TEST(TableDraw, TextPlacementInTheCell) {
  struct Case {
    std::uint8_t valign;
    double row_min;
    double line_height;
    double expected_top;
  } cases[] = {
      {0, 40, 14, 2},
      {1, 40, 14, 13},  // 2 pt of padding plus half of (36 - 14)
      {2, 40, 14, 24},
      {2, 0, 14, 2},
  };
  for (const Case& c : cases) {
    TableCell cell = line_cell("x", c.line_height);
    cell.padding = all_sides(2);
    cell.vertical_align = c.valign;
    // The minimum height makes the row taller than its text, leaving 36 - 14 = 22 pt to share out.
    // Half of it puts the text at 13 and all of it at 24. With a minimum of 0 nothing is left
    // over, so bottom alignment also gives 2.
    cell.min_height = pt(c.row_min);
    TableFlowable t({{cell}}, 1);
    const auto strings = commands_of<cmd::DrawString>(draw(t, 0, 0, 100));
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(to_pt(strings[0].y), c.expected_top) << int(c.valign);
  }
  // Bottom-aligned text taller than its row starts at the content top.
  TableCell tall = line_cell("a\nb\nc", 14);
  tall.padding = all_sides(2);
  tall.vertical_align = 2;
  TableFlowable t({{tall}}, 1);
  canvas::Canvas canvas(pt(600), pt(800));
  // Calls draw_row directly to force a row height of 20, which is less than the three 14 pt lines
  // need. Bottom alignment would otherwise move the text above the row; the start is held at the 2
  // pt of padding.
  t.draw_row(LayoutContext{}, canvas, Pt(), Pt(), {pt(100)}, Pt(), t.data().body_rows[0], pt(20), 0, {});
  EXPECT_EQ(commands_of<cmd::DrawString>(canvas.commands())[0].y, pt(2));
}

TEST(TableDraw, HorizontalAlignmentAndOverlongLines) {
  QV_REQUIRE_CELL_FONT();
  const auto registry = table_test::cell_registry();
  auto cell = [&](std::uint8_t align, std::size_t letters, bool nowrap) {
    // At 2 pt a letter of this font is 1 pt wide, so the letter count is the line width in points.
    // In a 100 pt cell 37 letters leave 63 free, or 31.5 on each side when centred. At 120 the
    // free space would be negative, and the line starts at the left edge instead.
    return TableCell(std::string(letters, 'a'), table_test::text_style(2, 3, "Qv Cell"), std::nullopt, std::nullopt,
                     std::nullopt, kZeroSides, kZeroSides, Color{}, "TD", 1, pt(12), registry, false, nowrap, 0, align);
  };
  struct Case {
    std::uint8_t align;
    std::size_t letters;
    double x;
  } cases[] = {{0, 37, 0}, {1, 37, 31.5}, {2, 37, 63}, {3, 37, 0}, {1, 120, 0}, {2, 120, 0}};
  for (const Case& c : cases) {
    TableFlowable t({{cell(c.align, c.letters, true)}}, 1);
    t.mode = TableLayoutMode::Fixed;
    const auto commands = draw(t, 0, 0, 100);
    const auto strings = commands_of<cmd::DrawString>(commands);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(to_pt(strings[0].x), c.x) << int(c.align) << " " << c.letters;
  }
}

TEST(TableDraw, DecorationsSpanTheLineWithinTheContent) {
  TableCell c = line_cell(std::string(40, 'a'), 14);  // 288 pt at 7.2 pt per character
  // Keeps the text on one line that runs 188 pt past the cell, so an underline that followed the
  // text would end at 288 and not at 100.
  c.nowrap = true;
  c.edit_style().text_decoration = style::TextDecorationLine::lines(true, false, false);
  TableFlowable t({{c}}, 1);
  t.mode = TableLayoutMode::Fixed;
  const auto commands = draw(t, 0, 0, 100);
  const auto lines = commands_of<cmd::LineTo>(commands);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].x, pt(100));  // the underline ends at the content's right edge
}

TEST(TableDraw, LetterSpacingAndFontRuns) {
  QV_REQUIRE_CELL_FONT();
  style::TextStyle s = table_test::text_style(10, 12, "Qv Cell");
  s.letter_spacing = pt(1);
  TableCell registered(std::string("abc"), s, std::nullopt, std::nullopt, std::nullopt, kZeroSides, kZeroSides,
                       Color{}, "TD", 1, pt(12), table_test::cell_registry(), false, false, 0, 0);
  canvas::Canvas canvas(pt(600), pt(800));
  registered.draw_line(canvas, pt(10), pt(20), "abc");
  const auto strings = commands_of<cmd::DrawString>(canvas.commands());
  // In a registered font with letter spacing each character becomes a string of its own, placed
  // one advance and one spacing after the last.
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[0], (cmd::DrawString{pt(10), pt(20), "a"}));
  EXPECT_EQ(strings[1], (cmd::DrawString{pt(16), pt(20), "b"}));  // 5 pt and 1 pt of spacing
  EXPECT_EQ(strings[2], (cmd::DrawString{pt(22), pt(20), "c"}));
  EXPECT_EQ(commands_of<cmd::SetFontName>(canvas.commands()).at(0).name, "Qv Cell");

  TableCell plain = TableCell::plain("abc");
  plain.edit_style().letter_spacing = pt(1);
  canvas::Canvas c2(pt(600), pt(800));
  plain.draw_line(c2, pt(10), pt(20), "abc");
  // Without a registered font the text stays one string at the starting point, even with letter
  // spacing set.
  EXPECT_EQ(commands_of<cmd::DrawString>(c2.commands()), (std::vector<cmd::DrawString>{{pt(10), pt(20), "abc"}}));
}

TEST(TableDraw, Tabs) {
  TableCell spaces = TableCell::plain("");
  // A tab size counted in spaces is written into the text itself, so the line remains a single
  // string.
  spaces.edit_style().tab_size = style::TabSize::of_spaces(4.0f);
  canvas::Canvas c1(pt(600), pt(800));
  spaces.draw_line(c1, Pt(), Pt(), "a\tb");
  EXPECT_EQ(commands_of<cmd::DrawString>(c1.commands()), (std::vector<cmd::DrawString>{{Pt(), Pt(), "a    b"}}));

  TableCell length = TableCell::plain("");
  // A tab size given as a length splits the line instead. The length is added after the preceding
  // text and is not a stop measured from the line's start: b lands at 27.2, not at 20.
  length.edit_style().tab_size = style::TabSize::of_length(Length::points(pt(20)));
  canvas::Canvas c2(pt(600), pt(800));
  length.draw_line(c2, Pt(), Pt(), "a\tb");
  EXPECT_EQ(commands_of<cmd::DrawString>(c2.commands()),
            (std::vector<cmd::DrawString>{{Pt(), Pt(), "a"}, {pt(27.2), Pt(), "b"}}));  // 7.2 + 20
}

// A cell's lines read as a paragraph's: a word broken at soft hyphens whole
// from its first line and as nothing after it, a line wider than the cell
// as its text; other lines as their glyphs.
TEST(TableDraw, LinesReadAsAParagraphsLines) {
  struct Case {
    const char* name;
    std::string text;
    bool nowrap;
    std::vector<std::string> expected;  // each string's text, "=" and its replacement
  } cases[] = {
      {"soft hyphens", "extra\xC2\xADordinary\xC2\xADlong\xC2\xADword", false,
       {"extra-=extraordinarylongword", "ordinary-=", "longword="}},
      {"wider than the cell", std::string(20, 'a') + " b", true, {std::string(20, 'a') + " b=" + std::string(20, 'a') + " b"}},
      {"fits", "aa bb", false, {"aa bb"}},
  };
  for (const Case& c : cases) {
    TableCell cell = line_cell(c.text, 14);
    cell.nowrap = c.nowrap;
    TableFlowable t({{cell}}, 1);
    t.mode = TableLayoutMode::Fixed;
    std::vector<std::string> got;
    // At 7.2 pt per character, nine characters (64.8) fit into 70 pt. So "extra-" and "ordinary-"
    // each fill a line, since joining either to the next part would be too wide, and "longword"
    // takes the last.
    for (const cmd::DrawString& s : commands_of<cmd::DrawString>(draw(t, 0, 0, 70))) {
      // The equals sign is added even for an empty replacement. This tells "ordinary-=", which
      // reads as nothing, from "aa bb", which has no replacement at all.
      got.push_back(std::string(s.text) + (s.actual_text ? "=" + *s.actual_text : ""));
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(TableDraw, CellPainting) {
  // Empty-cell hiding in the separate model: the tag and the width stay.
  TableCell empty = filled();
  // Text made of spaces alone counts as empty for hiding.
  empty.text = "  ";
  empty.empty_cells_hide = true;
  TableFlowable t({{empty, filled()}}, 1);
  t.mode = TableLayoutMode::Fixed;
  auto commands = draw(t, 0, 0, 100);
  auto rects = commands_of<cmd::DrawRect>(commands);
  ASSERT_EQ(rects.size(), 1u);
  // The one box left belongs to the second cell. It still starts at 50, so the hidden cell keeps
  // its column, and the two tags show that it stays in the structure.
  EXPECT_EQ(rects[0].x, pt(50));
  EXPECT_EQ(commands_of<cmd::BeginTag>(commands).size(), 2u);
  t.separate_borders = false;  // no effect in the collapsed model
  EXPECT_EQ(commands_of<cmd::DrawRect>(draw(t, 0, 0, 100)).size(), 2u);

  // A cell that is not visible paints nothing of its own but its content
  // is still drawn.
  TableCell invisible = filled();
  invisible.visible = false;
  invisible.content = std::make_shared<table_test::SizedBox>(1, 10, 5);
  TableFlowable v({{invisible}}, 1);
  commands = draw(v, 0, 0, 100);
  EXPECT_TRUE(commands_of<cmd::DrawRect>(commands).empty());
  EXPECT_EQ(commands_of<cmd::ClipRect>(commands).size(), 1u);
  EXPECT_EQ(commands_of<cmd::BeginTag>(commands).size(), 1u);

  // The background covers the row's height; borders follow it, top,
  // bottom, left, right; an inset shadow is clipped to the cell.
  TableCell framed = filled();
  framed.border_widths = all_sides(1);
  style::ShadowSpec shadow;
  shadow.inset = true;
  shadow.spread = Length::points(pt(2));
  shadow.color = Color{0, 0, 1};
  framed.box_shadow = shadow;
  // The neighbour makes the row 30 pt high while the framed cell itself needs far less, so a
  // background or border that followed the cell's own height would show up below.
  TableCell tall = line_cell("x", 30);
  TableFlowable b({{framed, tall}}, 1);
  b.mode = TableLayoutMode::Fixed;
  commands = draw(b, 0, 0, 100);
  rects = commands_of<cmd::DrawRect>(commands);
  // Must hold before the last four rectangles are taken. The background comes first and the
  // borders last, with the rectangles of the inset shadow between them; their number is left open.
  ASSERT_GE(rects.size(), 5u);
  EXPECT_EQ(rects[0], (cmd::DrawRect{Pt(), Pt(), pt(50), pt(30)}));
  const std::vector<cmd::DrawRect> borders(rects.end() - 4, rects.end());
  EXPECT_EQ(borders[0], (cmd::DrawRect{Pt(), Pt(), pt(50), pt(1)}));
  EXPECT_EQ(borders[1], (cmd::DrawRect{Pt(), pt(29), pt(50), pt(1)}));
  EXPECT_EQ(borders[2].width, pt(1));
  EXPECT_EQ(borders[3].x, pt(49));
  const auto clips = commands_of<cmd::ClipRect>(commands);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0], (cmd::ClipRect{Pt(), Pt(), pt(50), pt(30)}));
  // Each saved state must be restored, or the shadow's clip would go on cutting off whatever is
  // drawn after this cell.
  EXPECT_EQ(commands_of<cmd::SaveState>(commands).size(), commands_of<cmd::RestoreState>(commands).size());
  framed.box_shadow->inset = false;  // outer shadows are not painted in cells
  TableFlowable o({{framed}}, 1);
  EXPECT_TRUE(commands_of<cmd::ClipRect>(draw(o, 0, 0, 100)).empty());
}

TEST(TableDraw, FontSizeAndFillAreSetOnlyWhenTheyChange) {
  TableCell a = line_cell("a", 10);
  a.edit_style().font_size = pt(9);
  // The copy has the same size and colour as its source. The size set for the first cell is still
  // in force when the second is drawn, so one command serves both.
  TableCell b = a;
  b.text = "b";
  TableFlowable t({{a, b}}, 1);
  const auto commands = draw(t, 0, 0, 100);
  EXPECT_EQ(commands_of<cmd::SetFontSize>(commands), (std::vector<cmd::SetFontSize>{{pt(9)}}));
  EXPECT_TRUE(commands_of<cmd::SetFillColor>(commands).empty());  // black is the canvas's colour already
}

TEST(TableDraw, CollapsedRowsAreLaidOutAtTheirPositions) {
  std::vector<TableRow> rows = table_test::rows_of_height(3, 10);
  for (TableRow& r : rows) {
    // Each row is 10 pt of line plus 1 pt borders. The first row counts its top and bottom edge,
    // 12 in all; in later rows the top edge is the one already counted above, which leaves 11.
    r[0].border_widths = all_sides(1);
    r[0].background_color = kGrey;
  }
  TableFlowable t(rows, 1);
  t.separate_borders = false;
  std::vector<double> heights;
  for (const auto& r : commands_of<cmd::DrawRect>(draw(t, 0, 0, 100))) {
    if (r.width == pt(100) && r.height > pt(1)) heights.push_back(to_pt(r.height));  // backgrounds, not border bands
  }
  EXPECT_EQ(heights, (std::vector<double>{12, 11, 11}));  // the top edge counted in the first row only
}

}  // namespace
}  // namespace qv::layout
