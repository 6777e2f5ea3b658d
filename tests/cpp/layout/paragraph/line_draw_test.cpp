// Paragraph::draw_line: soft hyphens, tabs, fonts of runs and spacing.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw_support.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Command;
using test::placed_strings;
using test::pt;
namespace cmd = canvas::cmd;

Canvas a4() { return Canvas(pt(595.28), pt(841.89)); }

Paragraph with(style::TextStyle s, std::shared_ptr<const font::FontRegistry> registry = nullptr) {
  Paragraph p = Paragraph("").with_style(std::move(s));
  if (registry) p = std::move(p).with_font_registry(std::move(registry));
  return p;
}

std::vector<Command> drawn(const Paragraph& p, double x, double y, std::string_view text) {
  Canvas canvas = a4();
  p.draw_line(canvas, pt(x), pt(y), text);
  return canvas.commands();
}

TEST(LineDraw, SoftHyphensAreRemoved) {
  const Paragraph p = with(style::TextStyle{});
  EXPECT_EQ(drawn(p, 3, 4, "ab\xC2\xAD" "cd"), drawn(p, 3, 4, "abcd"));
  EXPECT_EQ(placed_strings(drawn(p, 3, 4, "ab\xC2\xAD" "cd")), (std::vector<std::string>{"abcd@3000,4000"}));
}

TEST(LineDraw, Tabs) {
  // Without a registry a character is 0.6 em: a space is 7.2 pt at 12 pt.
  struct Case {
    const char* name;
    style::TabSize tab;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"whole number: spaces", style::TabSize::of_spaces(4), "a\tb", {"a    b@10000,0"}},
      {"fraction: advance of 2.5 spaces", style::TabSize::of_spaces(2.5f), "a\tb", {"a@10000,0", "b@35200,0"}},
      {"leading tab", style::TabSize::of_spaces(2.5f), "\tb", {"b@28000,0"}},
      {"trailing tab draws only the text", style::TabSize::of_spaces(2.5f), "a\t", {"a@10000,0"}},
      {"length", style::TabSize::of_length(style::Length::points(pt(20))), "a\tb", {"a@10000,0", "b@37200,0"}},
      {"two tabs advance twice", style::TabSize::of_length(style::Length::points(pt(20))), "a\t\tb",
       {"a@10000,0", "b@57200,0"}},
  };
  for (const Case& c : cases) {
    style::TextStyle s;
    s.tab_size = c.tab;
    EXPECT_EQ(placed_strings(drawn(with(s), 10, 0, c.text)), c.expected) << c.name;
  }
}

TEST(LineDraw, WithoutRegistryOneStringInTheVariantFont) {
  style::TextStyle s;
  s.font_weight = 700;
  s.letter_spacing = pt(2);
  const std::vector<Command> expected = {cmd::SetFontName{"Helvetica-Bold"}, cmd::DrawString{pt(0), pt(0), "abc"}};
  EXPECT_EQ(drawn(with(s), 0, 0, "abc"), expected);
  // The empty text is still drawn (and the font still set).
  const std::vector<Command> empty = {cmd::SetFontName{"Helvetica-Bold"}, cmd::DrawString{pt(0), pt(0), ""}};
  EXPECT_EQ(drawn(with(s), 0, 0, ""), empty);
}

TEST(LineDraw, RegisteredSpacingPlacesCharacters) {
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_para.ttf", "qv_greek.ttf"});
  // Qv Para at 10 pt: letters 5 pt, space 2.5 pt; Qv Greek letters 8 pt.
  struct Case {
    const char* name;
    double letter, word;
    std::vector<std::string> fallbacks;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"letter and word spacing", 1, 2, {}, "a b", {"a@0,0", " @6000,0", "b@11500,0"}},
      {"no spacing: one string per run", 0, 0, {}, "abc", {"abc@0,0"}},
      {"no spacing across a fallback run", 0, 0, {"Qv Greek"}, "a\xCE\xB1" "b",
       {"a@0,0", "\xCE\xB1@5000,0", "b@13000,0"}},
      // The last character of a run that is not the last of the text keeps its gap.
      {"gap kept at a run boundary", 1, 0, {"Qv Greek"}, "a\xCE\xB1", {"a@0,0", "\xCE\xB1@6000,0"}},
      {"gap dropped after the last character only", 1, 0, {"Qv Greek"}, "\xCE\xB1" "a",
       {"\xCE\xB1@0,0", "a@9000,0"}},
  };
  for (const Case& c : cases) {
    style::TextStyle s;
    s.font_name = style::make_shared_string("Qv Para");
    for (const auto& f : c.fallbacks) s.fallback_font_names.push_back(style::make_shared_string(f));
    s.font_size = pt(10);
    s.letter_spacing = pt(c.letter);
    s.word_spacing = pt(c.word);
    EXPECT_EQ(placed_strings(drawn(with(s, registry), 0, 0, c.text)), c.expected) << c.name;
  }
}

TEST(LineDraw, UnregisteredRunIsDrawnWhole) {
  QV_REQUIRE_FIXTURE_FONTS();
  const auto registry = test::registry_of({"qv_greek.ttf"});
  style::TextStyle s;  // Helvetica: a standard name the registry does not hold
  s.fallback_font_names.push_back(style::make_shared_string("Qv Greek"));
  s.font_size = pt(10);
  s.letter_spacing = pt(1);
  const std::vector<Command> commands = drawn(with(s, registry), 0, 0, "ab \xCE\xB1\xCE\xB2");
  // "ab " as one string (Helvetica's 556 + 556 + 278 thousandths at 10 pt),
  // then the Greek characters one by one with the spacing, none after the
  // last.
  EXPECT_EQ(placed_strings(commands),
            (std::vector<std::string>{"ab @0,0", "\xCE\xB1@13900,0", "\xCE\xB2@22900,0"}));
  // The Greek run records why it left the requested font.
  std::vector<std::string> metas;
  for (const auto& m : test::only<cmd::Meta>(commands)) metas.push_back(m.key.str() + "=" + m.value);
  EXPECT_EQ(metas, (std::vector<std::string>{"font.requested_name=Helvetica", "font.fallback_reason=glyph_fallback"}));
  std::vector<std::string> fonts;
  for (const auto& f : test::only<cmd::SetFontName>(commands)) fonts.push_back(f.name);
  EXPECT_EQ(fonts, (std::vector<std::string>{"Qv Greek"}));  // Helvetica is the canvas's font already
}

}  // namespace
}  // namespace qv::layout
