#include "style/cascade/stylesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::LogFile;
using testing::of_type;

TEST(UserAgentSheet, HoldsSixteenRulesInSourceOrder) {
  EXPECT_EQ(user_agent_stylesheet().size(), 1179u);
  const CompiledStylesheet sheet = build_stylesheet("");
  ASSERT_EQ(sheet.normal_rules.size(), 71u);
  EXPECT_TRUE(sheet.important_rules.empty());
  EXPECT_TRUE(sheet.root_normal.empty());
  EXPECT_EQ(sheet.layer_count, 0u);
  EXPECT_FALSE(sheet.has_positional_selectors);
  EXPECT_FALSE(sheet.has_sibling_selectors);
  EXPECT_EQ(sheet.normal_rules.front().selector_text, "html");
  EXPECT_EQ(sheet.normal_rules.front().source_order, 0u);
  EXPECT_EQ(sheet.normal_rules.back().selector_text, "hr");
  EXPECT_EQ(sheet.normal_rules.back().source_order, 15u);
  // The 45 selectors of the display rule share one record and one number.
  std::size_t display_pieces = 0;
  for (const CompiledRule& r : sheet.normal_rules) {
    if (r.source_order != 12) continue;
    ++display_pieces;
    EXPECT_EQ(r.declared.get(), sheet.normal_rules[30].declared.get());
  }
  EXPECT_EQ(display_pieces, 45u);
}

TEST(BuildStylesheet, EmptyCssTracesTheUserAgentRulesThenTheFlags) {
  for (const std::string_view css : {"", " \n\t  "}) {
    LogFile log;
    const CompiledStylesheet sheet = build_stylesheet(css, log.log());
    EXPECT_EQ(sheet.normal_rules.size(), 71u);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 75u) << css;
    EXPECT_EQ(of_type(lines, "css.rule").size(), 71u);
    for (const std::string& l : of_type(lines, "css.rule")) EXPECT_NE(l.find(R"("parsed":true})"), std::string::npos);
    const std::string custom = R"({"type":"css.custom","name":"break-inside","value":"avoid","tokens":"avoid"})";
    // One right after the record of `table` (rule 13), one after `thead`.
    EXPECT_EQ(lines[68], R"({"type":"css.rule","selector":"table","parsed":true})");
    EXPECT_EQ(lines[69], custom);
    EXPECT_EQ(lines[70], R"({"type":"css.rule","selector":"thead","parsed":true})");
    EXPECT_EQ(lines[71], custom);
    EXPECT_EQ(lines[72], R"({"type":"css.rule","selector":"hr","parsed":true})");
    EXPECT_EQ(lines[73], R"({"type":"css.flags","has_positional_selectors":false,"has_sibling_selectors":false})");
    EXPECT_EQ(lines[74], R"({"type":"css.media.prefer_print","enabled":false})");
    EXPECT_EQ(log.counts(), "{}");
    EXPECT_EQ(lines[0], R"({"type":"css.rule","selector":"html","parsed":true})");
  }
}

TEST(BuildStylesheet, FlagRecordsCloseTheBuild) {
  LogFile log;
  const CompiledStylesheet sheet = build_stylesheet("li:first-child + li { color: red }", log.log());
  EXPECT_TRUE(sheet.has_positional_selectors);
  EXPECT_TRUE(sheet.has_sibling_selectors);
  const std::vector<std::string> lines = log.take();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], R"({"type":"css.flags","has_positional_selectors":true,"has_sibling_selectors":true})");
  EXPECT_EQ(lines.back(), R"({"type":"css.media.prefer_print","enabled":false})");
}

TEST(BuildStylesheet, AuthorRulesContinueSourceOrderAndLayers) {
  const CompiledStylesheet sheet = build_stylesheet("p { color: red } @layer a { q { color: blue } }");
  ASSERT_EQ(sheet.normal_rules.size(), 73u);
  EXPECT_EQ(sheet.normal_rules[71].selector_text, "p");
  EXPECT_EQ(sheet.normal_rules[71].source_order, 16u);
  EXPECT_FALSE(sheet.normal_rules[71].layer.has_value());
  EXPECT_EQ(sheet.normal_rules[72].source_order, 17u);
  EXPECT_EQ(sheet.normal_rules[72].layer, std::optional<std::uint64_t>(0));
  EXPECT_EQ(sheet.layer_count, 1u);
}

TEST(BuildStylesheet, BadRulesDropAlone) {
  const CompiledStylesheet sheet = build_stylesheet("p { color: red; } @media { ; } . { color: green } q { color: blue; width: ; }");
  std::vector<std::string> authored;
  for (std::size_t i = 71; i < sheet.normal_rules.size(); ++i) authored.push_back(sheet.normal_rules[i].selector_text);
  EXPECT_EQ(authored, (std::vector<std::string>{"p", "q"}));
}

TEST(BuildStylesheet, PrintPreferenceComesFromMediaRulesOnly) {
  struct Case {
    std::string_view css;
    bool prefer_print;
  };
  const Case cases[] = {
      {"@media print { p { color: red } }", true},
      {"@media screen { @media print { p { color: red } } }", true},
      {"@media not print { p { color: red } }", true},
      {"@supports (color: red) { @media print { p { color: red } } }", false},
      {"@layer x { @media print { p { color: red } } }", false},
      {"@media screen { p { color: red } }", false},
  };
  for (const Case& c : cases) {
    LogFile log;
    (void)build_stylesheet(c.css, log.log());
    const std::vector<std::string> lines = log.take();
    EXPECT_EQ(lines.back(), c.prefer_print ? R"({"type":"css.media.prefer_print","enabled":true})"
                                           : R"({"type":"css.media.prefer_print","enabled":false})")
        << c.css;
  }
  // Under the preference a screen-only rule no longer applies.
  const CompiledStylesheet sheet =
      build_stylesheet("@media print { p { color: red } } @media screen { q { color: blue } }",
                       {}, canvas::Size{canvas::Pt::from_milli(612000), canvas::Pt::from_milli(792000)});
  ASSERT_EQ(sheet.normal_rules.size(), 72u);
  EXPECT_EQ(sheet.normal_rules.back().selector_text, "p");
}

TEST(BuildStylesheet, ViewportAndBaseFontSize) {
  const std::string_view css = "@media (min-width: 10000px) { p { color: red } } html { font-size: 30pt }";
  const CompiledStylesheet open = build_stylesheet(css);
  EXPECT_EQ(open.viewport_width, canvas::Pt());
  EXPECT_EQ(open.viewport_height, canvas::Pt());
  EXPECT_EQ(open.normal_rules.size(), 73u);  // no page: every query list matches
  const CompiledStylesheet page =
      build_stylesheet(css, {}, canvas::Size{canvas::Pt::from_milli(612000), canvas::Pt::from_milli(792000)});
  EXPECT_EQ(page.viewport_width, canvas::Pt::from_milli(612000));
  EXPECT_EQ(page.normal_rules.size(), 72u);
  EXPECT_EQ(page.base_font_size, canvas::Pt::from_milli(12000));
  EXPECT_EQ(page.root_style().font_size, canvas::Pt::from_milli(12000));
}

TEST(BuildStylesheet, WithoutLogSameRules) {
  const std::string_view css = "h1, h2 { color: red } p { width: 1px !important } @layer { a { color: blue } }";
  LogFile log;
  const CompiledStylesheet traced = build_stylesheet(css, log.log());
  const CompiledStylesheet quiet = build_stylesheet(css);
  ASSERT_EQ(traced.normal_rules.size(), quiet.normal_rules.size());
  ASSERT_EQ(traced.important_rules.size(), quiet.important_rules.size());
  for (std::size_t i = 0; i < quiet.normal_rules.size(); ++i) {
    EXPECT_EQ(traced.normal_rules[i].selector_text, quiet.normal_rules[i].selector_text);
    EXPECT_EQ(traced.normal_rules[i].source_order, quiet.normal_rules[i].source_order);
    EXPECT_EQ(traced.normal_rules[i].record(), quiet.normal_rules[i].record());
  }
  EXPECT_FALSE(quiet.debug_log);
  EXPECT_TRUE(traced.debug_log);
}

}  // namespace
}  // namespace qv::style
