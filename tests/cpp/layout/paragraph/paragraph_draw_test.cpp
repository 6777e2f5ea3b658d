#include "layout/paragraph/paragraph_draw.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw_support.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Color;
using canvas::Command;
using test::placed_strings;
using test::pt;
namespace cmd = canvas::cmd;

Canvas a4() { return Canvas(pt(595.28), pt(841.89)); }

std::vector<Command> drawn(const Paragraph& p, double width, double height = 1000, double x = 0, double y = 0) {
  Canvas canvas = a4();
  p.draw(LayoutContext{}, canvas, pt(x), pt(y), pt(width), pt(height));
  return canvas.commands();
}

// Qv Para at 10 pt: letters 5 pt, spaces 2.5 pt, lines of 14 pt, in which
// its glyph box (ascent 9 pt, descent 3 pt) is centred with the baseline one
// font size below the line's top, so strings are placed at the line tops.
Paragraph para(std::string text, LineAlign align = LineAlign::Left,
               std::optional<LineAlign> last = std::nullopt) {
  static const auto registry = test::registry_of({"qv_para.ttf"});
  style::TextStyle s;
  s.font_name = style::make_shared_string("Qv Para");
  s.font_size = pt(10);
  s.line_height = pt(14);
  s.line_height_normal = false;
  Paragraph p = Paragraph(std::move(text)).with_style(std::move(s)).with_font_registry(registry);
  p.text_align = align;
  p.text_align_last = last;
  return p;
}

Paragraph restyled(Paragraph p, const std::function<void(style::TextStyle&)>& edit) {
  style::TextStyle s = p.style().clone();
  edit(s);
  return std::move(p).with_style(std::move(s));
}

TEST(ParagraphDraw, InvisibleDrawsNothingButIsTimed) {
  style::TextStyle s;
  s.visible = false;
  const Paragraph p = Paragraph("hidden").with_style(s).with_tag("P");
  test::PerfCapture perf;
  EXPECT_TRUE(drawn(p, 100).empty());
  EXPECT_EQ(test::named(perf.records(), "perf.span", "layout.text.draw").size(), 1u);
}

TEST(ParagraphDraw, TagsColourAndSize) {
  style::TextStyle s;
  s.color = Color{1, 0, 0};
  s.font_size = pt(10);
  const Paragraph p = Paragraph("one\ntwo").with_style(s).with_tag("P");
  Canvas canvas = a4();
  p.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(200), pt(100));
  const std::size_t first = canvas.commands().size();
  ASSERT_GE(first, 5u);
  EXPECT_TRUE(canvas.commands().front().is<cmd::BeginTag>());
  EXPECT_EQ(canvas.commands().front().get_if<cmd::BeginTag>()->role, "P");
  EXPECT_TRUE(canvas.commands().back().is<cmd::EndTag>());
  EXPECT_EQ(test::count_of<cmd::SetFillColor>(canvas.commands()), 1u);
  EXPECT_EQ(test::count_of<cmd::SetFontSize>(canvas.commands()), 1u);
  // Lines one line height apart (1.2 em without a registry).
  EXPECT_EQ(placed_strings(canvas.commands()), (std::vector<std::string>{"one@0,0", "two@0,12000"}));

  // A second paragraph in the same colour and size sets neither again.
  const Paragraph untagged = Paragraph("three").with_style(s);
  untagged.draw(LayoutContext{}, canvas, pt(0), pt(50), pt(200), pt(100));
  const std::vector<Command> second(canvas.commands().begin() + static_cast<std::ptrdiff_t>(first),
                                    canvas.commands().end());
  EXPECT_EQ(second, (std::vector<Command>{cmd::DrawString{pt(0), pt(50), "three"}}));
}

// The font's content area (DejaVu Sans: ascent 0.928 em, descent 0.236 em;
// 23.28 pt at 20 pt) is centred in the line box whatever its height: the
// half-leading (line height less the content area, halved) is negative in
// short lines and positive in tall ones.
TEST(ParagraphDraw, LinesCentreTheGlyphBoxInTheirHeight) {
  static const auto registry = test::registry_of({}, {test::kDejaVuSans});
  struct Case {
    std::optional<double> line_height;  // none: normal
    double lift;                        // glyph top above the line top
  };
  // 12 pt: half-leading (12 - 23.28) / 2 = -5.64, baseline 18.56 - 5.64 =
  // 12.92 below the line top, so the glyphs stand 20 - 12.92 = 7.08 pt up.
  // 40 pt: half-leading 8.36, baseline 26.92: the glyphs move 6.92 pt down.
  // Normal is the content area itself: no leading, baseline at the ascent.
  const Case cases[] = {{12, 7.08}, {20, 3.08}, {23.28, 1.44}, {24, 1.08}, {40, -6.92}, {std::nullopt, 1.44}};
  for (const Case& c : cases) {
    style::TextStyle s;
    s.font_name = style::make_shared_string("DejaVu Sans");
    s.font_size = pt(20);
    s.line_height_normal = !c.line_height;
    if (c.line_height) s.line_height = pt(*c.line_height);
    const Paragraph p = Paragraph("gj\nqy").with_style(std::move(s)).with_font_registry(registry);
    const auto strings = test::only<cmd::DrawString>(drawn(p, 300, 1000, 0, 100));
    ASSERT_EQ(strings.size(), 2u);
    const double step = p.line_height().to_milli() / 1000.0;
    EXPECT_DOUBLE_EQ(strings[0].y.to_milli() / 1000.0, 100 - c.lift) << c.line_height.value_or(0);
    EXPECT_DOUBLE_EQ(strings[1].y.to_milli() / 1000.0, 100 + step - c.lift) << c.line_height.value_or(0);
    // The glyph box is as far from the line's top as from its bottom.
    const double baseline = strings[0].y.to_milli() / 1000.0 + 20 - 100;
    EXPECT_NEAR(baseline - 18.56, step - (baseline + 4.72), 0.002) << c.line_height.value_or(0);
  }
}

TEST(ParagraphDraw, AlignmentOffsets) {
  // Ten letters make 50 pt; an indent of 0.001 pt makes the line 50.001 pt.
  struct Case {
    const char* name;
    LineAlign align;
    double width;
    double x;
  };
  const std::vector<Case> cases = {
      {"left", LineAlign::Left, 100, 0.001},
      {"centre rounds the half up", LineAlign::Center, 90, 20.001},  // 39.999 / 2 = 19.9995 -> 20
      {"right", LineAlign::Right, 90, 39.999 + 0.001},
      {"centre, line wider than the box", LineAlign::Center, 30, 0.001},
      {"right, line wider than the box", LineAlign::Right, 30, 0.001},
  };
  for (const Case& c : cases) {
    Paragraph p = restyled(para("abcdefghij", c.align), [](style::TextStyle& s) {
      s.text_indent = style::Length::points(pt(0.001));
    });
    p.no_wrap = true;
    const auto strings = placed_strings(drawn(p, c.width));
    ASSERT_EQ(strings.size(), 1u) << c.name;
    EXPECT_EQ(strings[0], "abcdefghij@" + std::to_string(pt(c.x).to_milli()) + ",0") << c.name;
  }
}

TEST(ParagraphDraw, InterWordJustification) {
  // Words of 20, 30 and 10 pt with two 2.5 pt spaces in a 100 pt box; the
  // next word does not fit, so the first line is no last line.
  const Paragraph p = restyled(para("aaaa bbbbbb cc ddddddddd", LineAlign::Justify), [](style::TextStyle& s) {
    s.text_decoration = style::TextDecorationLine::lines(true, false, false);
  });
  const std::vector<Command> commands = drawn(p, 100);
  // gap = (5 + 35) / 2 = 20 pt: words at 0, 40 and 90; the last line at the
  // left. Each word but the last shows its space, so the text keeps its
  // word breaks.
  EXPECT_EQ(placed_strings(commands), (std::vector<std::string>{"aaaa @0,0", "bbbbbb @40000,0", "cc@90000,0",
                                                                "ddddddddd@0,14000"}));
  const auto lines = test::only<cmd::LineTo>(commands);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x, pt(100));  // the justified line's decoration spans the box
  EXPECT_EQ(lines[1].x, pt(45));   // the last line's spans its text
}

TEST(ParagraphDraw, LastLineAlignment) {
  struct Case {
    const char* name;
    LineAlign align;
    std::optional<LineAlign> last;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"justify-last justifies the final line", LineAlign::Left, LineAlign::Justify,
       {"aa @0,0", "bb@90000,0"}},
      {"centre-last centres it whatever text-align says", LineAlign::Justify, LineAlign::Center,
       {"aa bb@38750,0"}},
      {"a line before a hard break is a last line", LineAlign::Justify, std::nullopt,
       {"aa bb@0,0", "cc@0,14000"}},
  };
  for (const Case& c : cases) {
    const std::string text = c.expected.size() == 2 && c.expected[1].rfind("cc", 0) == 0 ? "aa bb\ncc" : "aa bb";
    EXPECT_EQ(placed_strings(drawn(para(text, c.align, c.last), 100)), c.expected) << c.name;
  }
}

TEST(ParagraphDraw, DeclinedJustification) {
  // "aa bb" is 22.5 pt.
  struct Case {
    const char* name;
    std::string text;
    double width;
    std::function<void(Paragraph&)> edit;
    std::size_t strings;  // 1: drawn plainly, 2 or more: word by word
  };
  const auto none = [](Paragraph&) {};
  const std::vector<Case> cases = {
      {"extra of 0.01 pt", "aa bb", 22.51, none, 1},
      {"extra of 0.011 pt", "aa bb", 22.511, none, 2},
      // Collapsing line breaking turns the no-break space into a space; a
      // no-wrap line keeps it.
      {"no-break space between words", "aa\xC2\xA0" "bb", 100, [](Paragraph& p) { p.no_wrap = true; }, 1},
      {"single word", "aabb", 100, none, 1},
      {"text-justify none", "aa bb", 100,
       [](Paragraph& p) {
         p = restyled(std::move(p), [](style::TextStyle& s) { s.text_justify = style::TextJustify::None; });
       },
       1},
      {"preserved spaces", "aa bb", 100, [](Paragraph& p) { p.preserve_spaces = true; }, 1},
      {"two spaces in a row (preserved)", "aa  bb", 100, [](Paragraph& p) { p.preserve_spaces = true; }, 1},
  };
  for (const Case& c : cases) {
    Paragraph p = para(c.text, LineAlign::Justify, LineAlign::Justify);
    c.edit(p);
    const auto strings = placed_strings(drawn(p, c.width));
    ASSERT_EQ(strings.size(), c.strings) << c.name;
    if (c.strings == 1) {
      EXPECT_EQ(strings[0].substr(strings[0].find('@')), "@0,0") << c.name;
    }
  }
  EXPECT_EQ(placed_strings(drawn(para("aa bb", LineAlign::Justify, LineAlign::Justify), 22.511))[1],
            "bb@12511,0");
}

TEST(ParagraphDraw, InterCharacterJustification) {
  const Paragraph p = restyled(para("abcde", LineAlign::Justify, LineAlign::Justify), [](style::TextStyle& s) {
    s.text_justify = style::TextJustify::InterCharacter;
  });
  // 25 pt of text and 4 pt extra: 1 pt after each of the first four.
  EXPECT_EQ(placed_strings(drawn(p, 29)),
            (std::vector<std::string>{"a@0,0", "b@6000,0", "c@12000,0", "d@18000,0", "e@24000,0"}));
}

TEST(ParagraphDraw, ShadowsComeBeforeTheTextAndDecorationsAfter) {
  const Paragraph p = restyled(para("ab"), [](style::TextStyle& s) {
    style::ShadowSpec shadow;
    shadow.offset_x = style::Length::points(pt(1));
    s.text_shadow = {shadow};
    s.text_decoration = style::TextDecorationLine::lines(true, false, false);
  });
  std::vector<std::string> kinds;
  for (const Command& c : drawn(p, 100)) {
    if (c.is<cmd::SetOpacity>()) kinds.push_back("shadow");
    if (c.is<cmd::DrawString>()) kinds.push_back("text");
    if (c.is<cmd::MoveTo>()) kinds.push_back("line");
  }
  // The shadow copy carries its own underline.
  EXPECT_EQ(kinds, (std::vector<std::string>{"shadow", "text", "line", "text", "line"}));
}

TEST(ParagraphDraw, VerticalColumns) {
  struct Case {
    style::WritingMode mode;
    double line_height;
    std::vector<std::string> expected;
  };
  using WM = style::WritingMode;
  const std::string text = "ab\nc\nd\ne\nf\ng\nh";
  const std::vector<Case> cases = {
      {WM::VerticalRl, 20,
       {"a@80000,0", "b@80000,20000", "c@60000,0", "d@40000,0", "e@20000,0", "f@0,0", "g@0,0", "h@0,0"}},
      {WM::VerticalLr, 20,
       {"a@0,0", "b@0,20000", "c@20000,0", "d@40000,0", "e@60000,0", "f@80000,0", "g@100000,0", "h@120000,0"}},
      {WM::SidewaysLr, 0.5, {"a@0,0", "b@0,1000", "c@1000,0", "d@2000,0", "e@3000,0", "f@4000,0", "g@5000,0",
                             "h@6000,0"}},
  };
  for (const Case& c : cases) {
    style::TextStyle s;
    s.writing_mode = c.mode;
    s.line_height = pt(c.line_height);
    s.line_height_normal = false;
    s.text_decoration = style::TextDecorationLine::lines(true, false, false);
    const std::vector<Command> commands = drawn(Paragraph(text).with_style(s), 100, 400);
    EXPECT_EQ(placed_strings(commands), c.expected) << static_cast<int>(c.mode);
    EXPECT_EQ(test::count_of<cmd::MoveTo>(commands), 0u);  // no decoration lines
  }
}

}  // namespace
}  // namespace qv::layout
