/*
 * Builds stylesheets from short CSS texts and checks the compiled rule lists, their source order
 * and layers, and the trace records a build leaves in its log. The built-in rules come first in
 * the list, so the tests take their size from ua_sheet_shape and find author rules at the offsets
 * that follow. Tests of the trace hand a LogFile's log to the build and read the records back with
 * take() afterwards.
 */
#include "style/cascade/stylesheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::LogFile;
using testing::of_type;
using testing::ua_sheet_shape;
using testing::UaSheetShape;

// The rules of the user-agent sheet, by what they select and in their
// order: each rule one source-order number, every piece of a rule sharing
// one record.
TEST(UserAgentSheet, RulesInSourceOrder) {
  const CompiledStylesheet sheet = build_stylesheet("");
  const UaSheetShape shape = ua_sheet_shape();
  // Stops here if the list is empty, since front() is called on it below.
  ASSERT_FALSE(sheet.normal_rules.empty());
  EXPECT_TRUE(sheet.important_rules.empty());
  EXPECT_TRUE(sheet.root_normal.empty());
  EXPECT_EQ(sheet.layer_count, 0u);
  EXPECT_FALSE(sheet.has_positional_selectors);
  EXPECT_FALSE(sheet.has_sibling_selectors);
  EXPECT_EQ(sheet.normal_rules.front().selector_text, "html");
  EXPECT_EQ(sheet.normal_rules.front().source_order, 0u);
  // Numbers run 0, 1, 2, ... without a gap; pieces of one number share one
  // record.
  std::uint64_t expected = 0;
  const CompiledRule* first_of_rule = nullptr;
  for (const CompiledRule& r : sheet.normal_rules) {
    // A change of number starts a new rule. The new number must be exactly the next one expected,
    // which rules out gaps, repeats and numbers going backwards.
    if (first_of_rule == nullptr || r.source_order != first_of_rule->source_order) {
      ASSERT_EQ(r.source_order, expected) << r.selector_text;
      first_of_rule = &r;
      ++expected;
    } else {
      // Compares pointers, not contents: the pieces of one selector list refer to a single record
      // rather than to equal copies.
      EXPECT_EQ(r.declared.get(), first_of_rule->declared.get()) << r.selector_text;
    }
  }
  EXPECT_EQ(expected, shape.rules);

  // The rule of each selector; `at` is the first rule naming it.
  const auto order_of = [&](std::string_view selector, std::size_t at = 0) -> std::optional<std::uint64_t> {
    std::size_t seen = 0;
    for (const CompiledRule& r : sheet.normal_rules) {
      // The counter advances only on pieces with this selector text, so at = 1 returns the second
      // rule that names it.
      if (r.selector_text == selector && seen++ == at) return r.source_order;
    }
    return std::nullopt;
  };
  // One rule makes the block boxes, after the rules that size the headings
  // and keep white space in pre, and before the page-break rules of tables.
  const auto block = order_of("div");
  // Asserted first because two empty optionals compare equal, and a selector missing from the
  // sheet would otherwise pass the checks below.
  ASSERT_TRUE(block);
  for (const char* s : {"div", "p", "section", "article", "header", "footer", "aside", "nav", "main", "blockquote",
                        "ul", "ol", "dl", "dt", "dd", "li", "tbody", "tfoot", "tr", "td", "th", "hr"}) {
    EXPECT_EQ(order_of(s), block) << s;
  }
  // These selectors occur in two rules, and the second occurrence is the one in the block rule.
  // For table it is the first occurrence.
  EXPECT_EQ(order_of("h1", 1), block);
  EXPECT_EQ(order_of("pre", 1), block);
  EXPECT_EQ(order_of("table"), block);
  for (const char* s : {"h1", "h2", "h3", "h4", "h5", "h6", "pre"}) {
    ASSERT_TRUE(order_of(s)) << s;
    EXPECT_LT(*order_of(s), *block) << s;
  }
  for (const char* s : {"span", "a", "em", "strong", "code", "svg", "img"}) {
    ASSERT_TRUE(order_of(s)) << s;
    EXPECT_LT(*order_of(s), *block) << s;
  }
  ASSERT_TRUE(order_of("table", 1));
  ASSERT_TRUE(order_of("thead", 1));
  EXPECT_GT(*order_of("table", 1), *block);
  EXPECT_LT(*order_of("table", 1), *order_of("thead", 1));
}

TEST(BuildStylesheet, EmptyCssTracesTheUserAgentRulesThenTheFlags) {
  const UaSheetShape shape = ua_sheet_shape();
  for (const std::string_view css : {"", " \n\t  "}) {
    LogFile log;
    const CompiledStylesheet sheet = build_stylesheet(css, log.log());
    EXPECT_EQ(sheet.normal_rules.size(), shape.pieces);
    const std::vector<std::string> lines = log.take();
    // One record per piece and per custom declaration, plus the two closing records for the flags
    // and the print preference.
    ASSERT_EQ(lines.size(), shape.pieces + shape.customs + 2) << css;
    EXPECT_EQ(of_type(lines, "css.rule").size(), shape.pieces);
    for (const std::string& l : of_type(lines, "css.rule")) EXPECT_NE(l.find(R"("parsed":true})"), std::string::npos);
    const std::string custom = R"({"type":"css.custom","name":"break-inside","value":"avoid","tokens":"avoid"})";
    // The page-break rules of `table` and `thead` each trace their custom
    // declaration right after their own record.
    EXPECT_EQ(shape.customs, 2u);
    for (const char* selector : {"table", "thead"}) {
      const std::string record = std::string(R"({"type":"css.rule","selector":")") + selector + R"(","parsed":true})";
      const auto it = std::find(lines.begin(), lines.end(), custom);
      ASSERT_NE(it, lines.end());
      bool follows = false;
      // Both selectors trace an identical custom line, so finding the line once proves nothing
      // about which rule it belongs to. The scan looks for it directly after the selector's own
      // record.
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) follows = follows || (lines[i] == record && lines[i + 1] == custom);
      EXPECT_TRUE(follows) << selector;
    }
    EXPECT_EQ(lines[lines.size() - 2], R"({"type":"css.flags","has_positional_selectors":false,"has_sibling_selectors":false})");
    EXPECT_EQ(lines.back(), R"({"type":"css.media.prefer_print","enabled":false})");
    EXPECT_EQ(log.counts(), "{}");
    EXPECT_EQ(lines[0], R"({"type":"css.rule","selector":"html","parsed":true})");
  }
}

TEST(BuildStylesheet, FlagRecordsCloseTheBuild) {
  LogFile log;
  // first-child sets the positional flag and the + combinator sets the sibling flag.
  const CompiledStylesheet sheet = build_stylesheet("li:first-child + li { color: red }", log.log());
  EXPECT_TRUE(sheet.has_positional_selectors);
  EXPECT_TRUE(sheet.has_sibling_selectors);
  const std::vector<std::string> lines = log.take();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], R"({"type":"css.flags","has_positional_selectors":true,"has_sibling_selectors":true})");
  EXPECT_EQ(lines.back(), R"({"type":"css.media.prefer_print","enabled":false})");
}

TEST(BuildStylesheet, AuthorRulesContinueSourceOrderAndLayers) {
  const UaSheetShape ua = ua_sheet_shape();
  const CompiledStylesheet sheet = build_stylesheet("p { color: red } @layer a { q { color: blue } }");
  ASSERT_EQ(sheet.normal_rules.size(), ua.pieces + 2);
  EXPECT_EQ(sheet.normal_rules[ua.pieces].selector_text, "p");
  // Built-in numbers run from 0 to rules - 1, so the first author rule gets exactly ua.rules.
  EXPECT_EQ(sheet.normal_rules[ua.pieces].source_order, ua.rules);
  EXPECT_FALSE(sheet.normal_rules[ua.pieces].layer.has_value());
  EXPECT_EQ(sheet.normal_rules[ua.pieces + 1].source_order, ua.rules + 1);
  // Layers are numbered from 0, while the unlayered p rule above carries no number at all.
  EXPECT_EQ(sheet.normal_rules[ua.pieces + 1].layer, std::optional<std::uint64_t>(0));
  EXPECT_EQ(sheet.layer_count, 1u);
}

TEST(BuildStylesheet, BadRulesDropAlone) {
  const CompiledStylesheet sheet = build_stylesheet("p { color: red; } @media { ; } . { color: green } q { color: blue; width: ; }");
  std::vector<std::string> authored;
  // Starts behind the built-in pieces. The bad media block and the "." rule vanish without taking
  // their neighbours along, and q survives its empty width declaration.
  for (std::size_t i = ua_sheet_shape().pieces; i < sheet.normal_rules.size(); ++i) {
    authored.push_back(sheet.normal_rules[i].selector_text);
  }
  EXPECT_EQ(authored, (std::vector<std::string>{"p", "q"}));
}

TEST(BuildStylesheet, PrintPreferenceComesFromMediaRulesOnly) {
  struct Case {
    std::string_view css;
    bool prefer_print;
  };
  // A print query counts at the top level or nested in @media, but not inside @supports or @layer.
  // "not print" counts as well, so it is the mention of print that decides and not whether the
  // query would match.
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
  // The page size matters here, because without one every media query matches and the screen rule
  // would stay. With it, just the print rule is added.
  ASSERT_EQ(sheet.normal_rules.size(), ua_sheet_shape().pieces + 1);
  EXPECT_EQ(sheet.normal_rules.back().selector_text, "p");
}

TEST(BuildStylesheet, ViewportAndBaseFontSize) {
  const std::string_view css = "@media (min-width: 10000px) { p { color: red } } html { font-size: 30pt }";
  const CompiledStylesheet open = build_stylesheet(css);
  EXPECT_EQ(open.viewport_width, canvas::Pt());
  EXPECT_EQ(open.viewport_height, canvas::Pt());
  const std::size_t ua_pieces = ua_sheet_shape().pieces;
  EXPECT_EQ(open.normal_rules.size(), ua_pieces + 2);  // no page: every query list matches
  // The page is 612pt wide, far below 10000px, so the media rule drops out and the html rule is
  // the one author piece left.
  const CompiledStylesheet page =
      build_stylesheet(css, {}, canvas::Size{canvas::Pt::from_milli(612000), canvas::Pt::from_milli(792000)});
  EXPECT_EQ(page.viewport_width, canvas::Pt::from_milli(612000));
  EXPECT_EQ(page.normal_rules.size(), ua_pieces + 1);
  // The 30pt declared on html is an ordinary rule for that element. It changes neither the base
  // size nor the root style, which stay at 12pt.
  EXPECT_EQ(page.base_font_size, canvas::Pt::from_milli(12000));
  EXPECT_EQ(page.root_style().font_size, canvas::Pt::from_milli(12000));
}

TEST(BuildStylesheet, WithoutLogSameRules) {
  // Covers a selector list, an important declaration and an unnamed layer, so that both rule lists
  // have something to compare.
  const std::string_view css = "h1, h2 { color: red } p { width: 1px !important } @layer { a { color: blue } }";
  LogFile log;
  const CompiledStylesheet traced = build_stylesheet(css, log.log());
  const CompiledStylesheet quiet = build_stylesheet(css);
  // The loop below indexes both lists with one counter, so their lengths have to agree first.
  ASSERT_EQ(traced.normal_rules.size(), quiet.normal_rules.size());
  ASSERT_EQ(traced.important_rules.size(), quiet.important_rules.size());
  for (std::size_t i = 0; i < quiet.normal_rules.size(); ++i) {
    EXPECT_EQ(traced.normal_rules[i].selector_text, quiet.normal_rules[i].selector_text);
    EXPECT_EQ(traced.normal_rules[i].source_order, quiet.normal_rules[i].source_order);
    EXPECT_EQ(traced.normal_rules[i].record(), quiet.normal_rules[i].record());
  }
  // The sheet keeps the log it was built with, and without one the member tests as false.
  EXPECT_FALSE(quiet.debug_log);
  EXPECT_TRUE(traced.debug_log);
}

}  // namespace
}  // namespace qv::style
