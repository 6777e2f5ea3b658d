/*
 * Checks which declarations make the style engine log a "jit.known_loss" record, and the exact
 * text of those records. Most tests compile a small sheet, or style a document, against a LogFile,
 * take the logged lines, keep those of the known-loss type and compare them as whole strings with
 * what loss() builds. One test calls report_known_losses directly to control the label, and the
 * last checks the name and gradient predicates alone. The per-code totals are read after the lines
 * have been taken, so taking must leave the counts standing.
 */
#include "style/cascade/known_loss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/parser.h"
#include "style/cascade/stylesheet.h"
#include "style/declare/apply.h"
#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::LogFile;
using testing::of_type;

// `rest` is pasted in as raw JSON: it must already be escaped, and its fields must stand in the
// order the logger writes them, because records are compared as text.
std::string loss(std::string_view code, std::string_view rest) {
  return std::string(R"({"type":"jit.known_loss","code":")") + std::string(code) + "\"," + std::string(rest) + "}";
}

// The known-loss records of one rule `.s { <declarations> }`.
std::vector<std::string> losses_of(std::string_view declarations) {
  LogFile log;
  (void)build_stylesheet(".s { " + std::string(declarations) + " }", log.log());
  return of_type(log.take(), "jit.known_loss");
}

TEST(KnownLoss, RecordsByCode) {
  struct Case {
    std::string_view declarations;
    std::vector<std::string> records;
  };
  // Rows with an empty list matter as much as the others: they pin what must stay silent, such as
  // custom properties, `revert-layer` in any letter case, or `grid-template-columns` where
  // `grid-template-rows` is reported. Property names come out in lower case, so `Column-Count` is
  // logged as `column-count`. For `display`, `applied` depends on the value: `ruby-text` becomes
  // `block`, while `inline ruby` keeps `inline`.
  const Case cases[] = {
      {"--a: 1; --b: columns", {}},
      {"Column-Count: 2", {loss("MULTICOL_SINGLE_COLUMN_FALLBACK", R"("property":"column-count","fallback":"single-column","selector":".s")")}},
      {"Foo-Bar: 1", {loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"foo-bar","selector":".s")")}},
      {"Orphans: 3", {}},
      {"grid-template-rows: 1fr 2fr", {loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"grid-template-rows","selector":".s")")}},
      {"grid-template-columns: 1fr 2fr", {}},
      {"justify-self: var(--x)", {loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"justify-self","selector":".s")")}},
      {"display: ruby-text",
       {loss("LAYOUT_MODE_NORMALIZED",
             R"("property":"display","requested":"ruby-text","applied":"block","reason":"display_ruby_internal_not_supported","selector":".s")")}},
      {"display: inline ruby",
       {loss("LAYOUT_MODE_NORMALIZED",
             R"("property":"display","requested":"inline ruby","applied":"inline","reason":"display_ruby_not_supported","selector":".s")")}},
      {"display: flex; display: none", {}},
      {"filter: revert-layer; clip-path: REVERT-LAYER; backdrop-filter: Revert-Layer", {}},
      {"filter: wobble(3)", {loss("FILTERS_EFFECTS_FALLBACK", R"("property":"filter","fallback":"effect-ignored","selector":".s")")}},
      {"opacity: bogus", {loss("FILTERS_EFFECTS_FALLBACK", R"("property":"opacity","fallback":"effect-ignored","selector":".s")")}},
      {"opacity: 0.5; mask-image: none", {}},
      {"background: conic-gradient(from 0deg, red, var(--x))", {}},
      {"background-image: conic-gradient(nonsense)", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(losses_of(c.declarations), c.records) << c.declarations;
}

// `foo` is written first but, being !important, is reported last: bar, column-span, foo. The
// selector list gives one record per declaration, not one per selector, with its spacing
// normalised to `.a, .b`.
TEST(KnownLoss, ImportantDeclarationsComeAfterNormalOnesAndCount) {
  LogFile log;
  (void)build_stylesheet(" .a ,  .b { foo: 1 !important; bar: 2; column-span: all }", log.log());
  const std::vector<std::string> records = of_type(log.take(), "jit.known_loss");
  EXPECT_EQ(records, (std::vector<std::string>{
                         loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"bar","selector":".a, .b")"),
                         loss("MULTICOL_SINGLE_COLUMN_FALLBACK",
                              R"("property":"column-span","fallback":"single-column","selector":".a, .b")"),
                         loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"foo","selector":".a, .b")"),
                     }));
  // The count keys carry the code in lower case; `bar` and `foo` make the 2.
  EXPECT_NE(log.counts().find(R"("jit.known_loss.declaration_parsed_no_effect":2)"), std::string::npos) << log.counts();
  EXPECT_NE(log.counts().find(R"("jit.known_loss.multicol_single_column_fallback":1)"), std::string::npos);
}

TEST(KnownLoss, LabelIsTrimmedAndEscapedAndReportsRepeat) {
  LogFile log;
  const css::ParsedDeclarations parsed = css::parse_declaration_list("foo: 1; foo: 1");
  const css::values::TypedDeclarationBlock block = css::values::type_declaration_block(parsed.declarations);
  // Only the outer whitespace, newline included, is cut from the label; quotes and the backslash
  // inside are escaped for JSON.
  report_known_losses(block, "  a \"b\"\\ c \n", log.log());
  report_known_losses(block, "", log.log());
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"foo","selector":"a \"b\"\\ c")"),
                            loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"foo","selector":"a \"b\"\\ c")"),
                            loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"foo","selector":"")"),
                            loss("DECLARATION_PARSED_NO_EFFECT", R"("property":"foo","selector":"")"),
                        }));
  // Repeats are not merged: two equal declarations reported in two calls make 4.
  EXPECT_NE(log.counts().find(R"("jit.known_loss.declaration_parsed_no_effect":4)"), std::string::npos);
}

TEST(KnownLoss, StyleAttributesReportWithTheNodePath) {
  LogFile log;
  // The document is given no log of its own, so the sheet must be built with this one for styling
  // to report here.
  const CompiledStylesheet sheet = build_stylesheet("", log.log());
  (void)log.take();
  const testing::Document doc(R"(<html><body><p id="x" class="k" style="zoom-ish: 2">t</p></body></html>)", sheet);
  (void)doc.style_all(false);
  const std::vector<std::string> records = of_type(log.take(), "jit.known_loss");
  // The path ends in `)` followed by a quote, which would close a plain raw string early, hence
  // the `j` delimiter. `body` is child 2 because HTML parsing puts a `head` before it.
  EXPECT_EQ(records, (std::vector<std::string>{loss(
                         "DECLARATION_PARSED_NO_EFFECT",
                         R"j("property":"zoom-ish","selector":"@inline html:nth-child(1) > body:nth-child(2) > p#x.k:nth-child(1)")j")}));
}

TEST(KnownLoss, Predicates) {
  EXPECT_TRUE(contains_conic_with_var_or_color_ref("Conic-Gradient(red, VAR(--x))"));
  EXPECT_TRUE(contains_conic_with_var_or_color_ref("repeating-conic-gradient(currentColor, red)"));
  // Neither half is enough alone: this one has var() without a conic gradient, the next a conic
  // gradient with plain colours.
  EXPECT_FALSE(contains_conic_with_var_or_color_ref("linear-gradient(var(--x), red)"));
  EXPECT_FALSE(contains_conic_with_var_or_color_ref("conic-gradient(red, blue)"));
  EXPECT_TRUE(is_effect_property_name("mask-composite"));
  EXPECT_FALSE(is_effect_property_name("Mask"));
  EXPECT_FALSE(is_effect_property_name("column-count"));
}

}  // namespace
}  // namespace qv::style
