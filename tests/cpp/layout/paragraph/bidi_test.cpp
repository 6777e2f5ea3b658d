// Lines in visual order: level runs cut into font runs, the runs of a
// right-to-left level placed right to left, neutrals and numbers where the
// bidirectional algorithm puts them, whatever face draws each run.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw_support.h"
#include "layout/paragraph/bidi.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using test::only;
using test::pt;
namespace cmd = canvas::cmd;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<const font::FontRegistry> dejavu() {
  auto registry = std::make_shared<font::FontRegistry>();
  EXPECT_FALSE(registry->register_file(kDejaVu, font::FontSourceKind::File).has_value());
  return registry;
}

Paragraph paragraph(std::string text, const char* family, style::Direction direction) {
  style::TextStyle s;
  s.font_name = std::make_shared<const std::string>(family);
  s.direction = direction;
  return Paragraph(std::move(text)).with_style(std::move(s)).with_font_registry(dejavu());
}

// The strings a line draws, checked to be placed left to right without
// overlapping, with the font each is set in.
struct Drawn {
  std::vector<std::string> texts;
  std::vector<std::string> fonts;
};

Drawn drawn_line(const Paragraph& p, std::string_view text) {
  Canvas canvas(pt(595.28), pt(841.89));
  p.draw_line(canvas, pt(10), pt(0), text);
  Drawn d;
  std::string font;
  canvas::Pt last = pt(0);
  for (const canvas::Command& c : canvas.commands()) {
    if (const auto* f = c.get_if<cmd::SetFontName>()) font = f->name;
    if (const auto* s = c.get_if<cmd::DrawString>()) {
      EXPECT_GE(s->x, last) << s->text;
      last = s->x;
      d.texts.push_back(s->text);
      d.fonts.push_back(font);
    }
  }
  return d;
}

constexpr auto kLtr = style::Direction::Ltr;
constexpr auto kRtl = style::Direction::Rtl;

TEST(BidiLine, VisualOrderOfLevelRunsAndFontRuns) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Case {
    const char* name;
    const char* family;
    style::Direction direction;
    std::string text;
    std::vector<std::string> visual;  // the strings from left to right
  };
  const std::vector<Case> cases = {
      // Hebrew drawn by the stand-in face, its spaces by the standard font:
      // the first word is the rightmost.
      {"fallback face", "Helvetica", kLtr, "\u05D0\u05D1 \u05D2\u05D3 \u05D4",
       {"\u05D4", " ", "\u05D2\u05D3", " ", "\u05D0\u05D1"}},
      // One face for the whole text: one right-to-left string.
      {"named face", "DejaVu Sans", kLtr, "\u05D0\u05D1 \u05D2\u05D3", {"\u05D0\u05D1 \u05D2\u05D3"}},
      {"Hebrew inside English", "Helvetica", kLtr, "abc \u05D0\u05D1 \u05D2\u05D3 def",
       {"abc ", "\u05D2\u05D3", " ", "\u05D0\u05D1", " def"}},
      {"digits inside Hebrew keep their order", "Helvetica", kRtl, "\u05D0\u05D1 123 \u05D2\u05D3",
       {"\u05D2\u05D3", " ", "123", " ", "\u05D0\u05D1"}},
      // European digits after Arabic letters are Arabic numbers (W2): in a
      // left-to-right paragraph they go left of the Arabic word, in their
      // own order.
      {"number after Arabic", "DejaVu Sans", kLtr, "\u0631\u0642\u0645 2024", {"2024", "\u0631\u0642\u0645 "}},
      // A Latin sentence in a right-to-left paragraph: the full stop is
      // neutral at the paragraph's level and goes to the left.
      {"full stop of a Latin sentence", "Helvetica", kRtl, "Hello world.", {".", "Hello world"}},
      // Brackets around Hebrew are mirrored, so they still open on the right.
      {"brackets mirrored", "Helvetica", kRtl, "(\u05D0\u05D1)", {"(", "\u05D0\u05D1", ")"}},
      {"two neutrals reversed", "Helvetica", kRtl, "\u05D0\u05D1!?", {"?", "!", "\u05D0\u05D1"}},
      // Explicit embedding: a right-to-left override reverses Latin letters.
      {"override", "DejaVu Sans", kLtr, "a\u202Ebc\u202C", {"a", "c", "b"}},
  };
  for (const Case& c : cases) {
    Drawn d = drawn_line(paragraph("", c.family, c.direction), c.text);
    // The embedding controls draw nothing; where they stand does not matter.
    std::erase_if(d.texts, [](const std::string& t) { return t == "\u202E" || t == "\u202C"; });
    EXPECT_EQ(d.texts, c.visual) << c.name;
  }
}

TEST(BidiLine, EachRunKeepsItsFontAndLeftToRightTextIsUntouched) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const Drawn d = drawn_line(paragraph("", "Helvetica", kLtr), "\u05D0 \u05D1");
  EXPECT_EQ(d.fonts, (std::vector<std::string>{"DejaVuSans", "Helvetica", "DejaVuSans"}));
  // Without right-to-left characters nothing is reordered or cut.
  EXPECT_FALSE(line_needs_bidi("plain caf\u00E9 text \u2013 \u201Cq\u201D", false));
  EXPECT_TRUE(line_needs_bidi("plain", true));
  EXPECT_TRUE(line_needs_bidi("x \u05D0", false));
  EXPECT_TRUE(line_needs_bidi("x \u0661", false));  // an Arabic-Indic digit
  const Drawn plain = drawn_line(paragraph("", "Helvetica", kLtr), "plain caf\u00E9");
  EXPECT_EQ(plain.texts, (std::vector<std::string>{"plain caf\u00E9"}));
}

// Lines are broken first and ordered each on its own: the first words of a
// right-to-left paragraph start the first line at its right end.
TEST(BidiLine, LinesAreOrderedAfterBreaking) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  Paragraph p = paragraph("\u05D0\u05D0\u05D0 \u05D1\u05D1\u05D1 \u05D2\u05D2\u05D2 \u05D3\u05D3\u05D3", "DejaVu Sans",
                          kRtl);
  p.text_align = LineAlign::Right;
  const canvas::Pt width = p.measure_text("\u05D0\u05D0\u05D0 \u05D1\u05D1\u05D1 ").add(pt(1));
  ASSERT_EQ(p.wrap(LayoutContext{}, width, pt(1000)).height, p.line_height().add(p.line_height()));
  Canvas canvas(pt(595.28), pt(841.89));
  p.draw(LayoutContext{}, canvas, pt(0), pt(0), width, pt(1000));
  const auto strings = only<cmd::DrawString>(canvas.commands());
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0].text, "\u05D0\u05D0\u05D0 \u05D1\u05D1\u05D1");
  EXPECT_EQ(strings[1].text, "\u05D2\u05D2\u05D2 \u05D3\u05D3\u05D3");
  EXPECT_LT(strings[0].y, strings[1].y);
  // Right-aligned: each line ends at the right edge.
  for (const auto& s : strings) EXPECT_LE(width.sub(s.x.add(p.measure_text(s.text))), pt(1.5)) << s.text;
}

TEST(BidiLine, WordOrderOfJustifiedLines) {
  const std::vector<unsigned char> levels = {1, 1, 2, 2, 1};
  EXPECT_EQ(visual_order(levels), (std::vector<std::size_t>{4, 2, 3, 1, 0}));
  EXPECT_EQ(visual_order({0, 1, 1, 0}), (std::vector<std::size_t>{0, 2, 1, 3}));
}

TEST(BidiParagraph, LevelsAreResolvedOverTheWholeParagraph) {
  struct Case {
    const char* name;
    bool rtl;
    std::vector<TextLine> lines;
    std::vector<std::vector<unsigned char>> levels;  // per byte of each line; empty: drawn as it comes
  };
  const auto line = [](std::string text, bool after_hard_break = false) {
    TextLine l;
    l.text = std::move(text);
    l.after_hard_break = after_hard_break;
    return l;
  };
  const std::string alef = "\u05D0";  // two bytes
  const std::string raa = "\u0631";
  const std::vector<Case> cases = {
      // The number and comma after a Latin word are left to right with it,
      // even though a line ends between them.
      {"wrapped", true, {line(alef + " ab"), line("1, c")}, {{1, 1, 1, 2, 2}, {2, 2, 2, 2}}},
      // After a hard break the comma is neutral again, between a number and
      // a Latin letter: it takes the paragraph's level.
      {"hard break", true, {line(alef + " ab"), line("1, c", true)}, {{1, 1, 1, 2, 2}, {2, 1, 1, 2}}},
      // Digits after an Arabic letter are Arabic numbers; the hyphen between
      // two of them is no part of a number and sits between two right-to-left
      // neighbours.
      {"Arabic number on the next line", false, {line("a " + raa), line("1-2 b")},
       {{0, 0, 1, 1}, {2, 1, 2, 0, 0}}},
      // A line wholly left to right in a mixed paragraph is drawn as it comes.
      {"plain line", false, {line("a " + alef), line("bc")}, {{0, 0, 1, 1}, {}}},
      // Trailing white space goes to the paragraph level on each line.
      {"trailing space", true, {line("ab "), line("cd")}, {{2, 2, 1}, {2, 2}}},
      // A line broken after a hyphen goes on without a space: the hyphen
      // between two digits is part of the number.
      {"hyphen break", true, {line(alef + " 1-"), line("2")}, {{1, 1, 1, 2, 2}, {2}}},
      {"space break", true, {line(alef + " 1 -"), line("2")}, {{1, 1, 1, 2, 1, 1}, {2}}},
  };
  for (const Case& c : cases) {
    const std::vector<TextLine>& lines = c.lines;
    const std::vector<LineLevels> got = paragraph_line_levels(lines, c.rtl);
    ASSERT_EQ(got.size(), lines.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(got[i].levels, c.levels[i]) << c.name << " line " << i;
      if (!got[i].levels.empty()) {
        EXPECT_EQ(got[i].text.data(), lines[i].text.data()) << c.name;
      }
    }
  }
  // Left-to-right text without right-to-left characters is not resolved.
  EXPECT_TRUE(paragraph_line_levels(std::vector<TextLine>{line("abc"), line("caf\u00E9 12")}, false).empty());
}

// A paragraph's lines drawn with the levels of the whole paragraph: the
// digits that start the second line after an Arabic word are an Arabic
// number, also where drawing rewrites the line (soft hyphens dropped, tabs
// widened to spaces that keep the tab's level).
TEST(BidiParagraph, DrawnLinesTakeTheParagraphsLevels) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Case {
    const char* name;
    std::string second;  // the second line's text
    float tab_spaces;
    std::vector<std::string> visual;  // its strings from the left
  };
  const std::vector<Case> cases = {
      {"soft hyphen", "12-3\u00AD4", 8, {"34", "-", "12"}},
      // The tab is at the paragraph level: the plus sign stays with the
      // number before it.
      {"tab widened", "12+\t34", 2, {"+", "12", "  ", "34"}},
      // A tab of no width has no place for its level: the rest is ordered alone.
      {"tab of no width", "12+\t34", 0, {"12+34"}},
  };
  for (const Case& c : cases) {
    const std::string first = "abc \u0631\u0642\u0645 ";
    style::TextStyle s;
    s.font_name = std::make_shared<const std::string>("DejaVu Sans");
    s.tab_size.tag = style::TabSize::kSpaces;
    s.tab_size.spaces = c.tab_spaces;
    Paragraph p = Paragraph(first + c.second).with_style(std::move(s)).with_font_registry(dejavu());
    p.preserve_spaces = true;
    const canvas::Pt width = p.measure_text(first).add(pt(1));
    ASSERT_EQ(p.wrap(LayoutContext{}, width, pt(1000)).height, p.line_height().add(p.line_height())) << c.name;
    Canvas canvas(pt(595.28), pt(841.89));
    p.draw(LayoutContext{}, canvas, pt(0), pt(0), width, pt(1000));
    std::vector<std::string> second;
    const auto strings = only<cmd::DrawString>(canvas.commands());
    for (const auto& d : strings) {
      if (d.y > strings.front().y) second.push_back(d.text);
    }
    EXPECT_EQ(second, c.visual) << c.name;
  }
}

// The strings of a canvas's lines below the first, from the left.
std::vector<std::string> later_strings(const Canvas& canvas) {
  std::vector<std::string> out;
  const auto strings = only<cmd::DrawString>(canvas.commands());
  for (const auto& d : strings) {
    if (d.y > strings.front().y) out.push_back(d.text);
  }
  return out;
}

// Tabs that advance a length rather than to a count of spaces part the
// line into pieces, placed in the line's visual order with the tab's gap
// where the tab stands (the tab at the paragraph level).
TEST(BidiParagraph, PiecesBetweenTabsArePlacedInVisualOrder) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Case {
    const char* name;
    style::Direction direction;
    std::string second;
    std::vector<std::string> visual;
  };
  const std::string alef = "\u05D0\u05D1";
  const std::string gimel = "\u05D2\u05D3";
  const std::vector<Case> cases = {
      // Digits after an Arabic word are an Arabic number on the next line too.
      {"Arabic number before a tab", kLtr, "12+\t34", {"+", "12", "34"}},
      {"right to left pieces", kRtl, alef + "\t" + gimel, {gimel, alef}},
      {"Latin between Hebrew", kRtl, alef + " ab\tcd " + gimel, {" " + gimel, "cd", "ab", alef + " "}},
      {"left to right", kLtr, "ab\tcd", {"ab", "cd"}},
  };
  for (const Case& c : cases) {
    const std::string first = "abcdefghijkl \u0631\u0642\u0645 ";
    style::TextStyle s;
    s.font_name = std::make_shared<const std::string>("DejaVu Sans");
    s.direction = c.direction;
    s.tab_size = style::TabSize::of_length(style::Length::points(pt(10)));
    Paragraph p = Paragraph(first + c.second).with_style(std::move(s)).with_font_registry(dejavu());
    p.preserve_spaces = true;
    const canvas::Pt width = p.measure_text(first).add(pt(1));
    ASSERT_EQ(p.wrap(LayoutContext{}, width, pt(1000)).height, p.line_height().add(p.line_height())) << c.name;
    Canvas canvas(pt(595.28), pt(841.89));
    p.draw(LayoutContext{}, canvas, pt(0), pt(0), width, pt(1000));
    EXPECT_EQ(later_strings(canvas), c.visual) << c.name;
    // Each tab leaves its gap: the pieces do not touch.
    const auto strings = only<cmd::DrawString>(canvas.commands());
    canvas::Pt last;
    for (const auto& d : strings) {
      if (d.y == strings.front().y) continue;
      EXPECT_GE(d.x, last) << c.name << " " << d.text;
      last = d.x.add(p.measure_text(d.text));
    }
  }
}

// The rest of a split paragraph drawn at another width than it was cut at
// lays its lines out again, and they still take their levels from the
// whole paragraph: the digits after the Arabic word of the first part are
// an Arabic number, at the cut width and at any other.
TEST(BidiParagraph, APartAtAnotherWidthTakesTheParagraphsLevels) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const std::string first = "abc \u0631\u0642\u0645";
  Paragraph p = paragraph(first + " 12+34 def\nghi", "DejaVu Sans", kLtr);
  p.break_props.orphans = 1;
  p.break_props.widows = 1;
  const canvas::Pt width = p.measure_text(first).add(pt(1));
  const auto parts = p.split(LayoutContext{}, width, p.line_height());
  ASSERT_TRUE(parts && parts->first && parts->rest);
  const auto& rest = dynamic_cast<const Paragraph&>(*parts->rest);
  for (const canvas::Pt drawn_at : {width, pt(60), pt(500)}) {
    Canvas canvas(pt(595.28), pt(841.89));
    canvas.append(cmd::DrawString{pt(0), pt(-100), "first"});  // a line above the rest's
    rest.draw(LayoutContext{}, canvas, pt(0), pt(0), drawn_at, pt(1000));
    const std::vector<std::string> got = later_strings(canvas);
    ASSERT_GE(got.size(), 3u) << drawn_at.to_milli();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), (std::vector<std::string>{"34", "+", "12"}))
        << drawn_at.to_milli();
  }
}

}  // namespace
}  // namespace qv::layout
