/*
 * Checks how build_stylesheet turns nested CSS into flat lists of compiled rules, with their
 * source order, layer, conditions and shared declarations. The user-agent sheet is compiled ahead
 * of the authored text, so tests offset their expectations by the counts from ua(): pieces for
 * compiled rules and trace records, rules for source order, customs for custom declarations. Other
 * tests read the trace log and its counters, or call the selector splitter and the layer registry
 * directly.
 */
#include "style/cascade/rule_collection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "style/cascade/stylesheet.h"
#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::LogFile;
using testing::of_type;

// What the user-agent sheet puts ahead of the authored rules: its selector
// pieces (each a compiled rule and a trace record), its rules and its custom
// declarations. Worked out on first use, not during static initialisation.
const testing::UaSheetShape& ua() {
  // A function-local static is built once, on the first call, and later calls reuse it.
  static const testing::UaSheetShape shape = testing::ua_sheet_shape();
  return shape;
}

// The pointers refer into the vector passed in, so the sheet must outlive the result. The default
// skip fits normal_rules; the list of important rules has no user-agent entries in front and is
// indexed from 0 in these tests.
std::vector<const CompiledRule*> authored(const std::vector<CompiledRule>& rules, std::size_t skip = ua().pieces) {
  std::vector<const CompiledRule*> out;
  for (std::size_t i = skip; i < rules.size(); ++i) out.push_back(&rules[i]);
  return out;
}

// A comma inside parentheses, brackets, quotes or after a backslash does not split. In
// `[title="a\",b"], i` the escaped quote keeps the string open, so the first comma belongs to it.
// Pieces are trimmed but empty ones are kept: `a,` gives two pieces and an empty text gives one.
TEST(SplitSelectorList, CutsOnlyAtTopLevelCommas) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> pieces;
  };
  const Case cases[] = {
      {"h1, h2", {"h1", "h2"}},
      {"a:not(.x, .y)", {"a:not(.x, .y)"}},
      {"a:not(.x, .y), b", {"a:not(.x, .y)", "b"}},
      {R"([title="a,b"], i)", {R"([title="a,b"])", "i"}},
      {R"j([title='a,)'], i)j", {R"j([title='a,)'])j", "i"}},
      {R"([title="a\",b"], i)", {R"([title="a\",b"])", "i"}},
      {R"(.a\,b, i)", {R"(.a\,b)", "i"}},
      {"[data-x=a], :is(a, b) c", {"[data-x=a]", ":is(a, b) c"}},
      {"", {""}},
      {"a,", {"a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_selector_list(c.text), c.pieces) << c.text;
}

TEST(RuleCollection, CommaInsideArgumentsKeepsOnePiece) {
  LogFile log;
  const CompiledStylesheet sheet = build_stylesheet(R"(a:not(.x, .y) { color: red } [title="a,b"] { color: blue })", log.log());
  const auto rules = authored(sheet.normal_rules);
  // Each of the two selectors holds a comma; splitting at those would give more pieces than rules.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]->selector_text, "a:not(.x, .y)");
  EXPECT_EQ(rules[1]->selector_text, R"([title="a,b"])");
  const std::vector<std::string> records = of_type(log.take(), "css.rule");
  ASSERT_EQ(records.size(), ua().pieces + 2);
  // The delimiter `j` is required because the text contains `)"`, which would end a plain raw
  // string early.
  EXPECT_EQ(records[ua().pieces], R"j({"type":"css.rule","selector":"a:not(.x, .y)","parsed":true})j");
  EXPECT_EQ(records[ua().pieces + 1], R"({"type":"css.rule","selector":"[title=\"a,b\"]","parsed":true})");
}

// The collector compiles each piece from its serialised text, where a
// dimension and a following signed number stand apart as `2n/**/+1`: the
// position test must survive that, not be dropped.
TEST(RuleCollection, PositionArgumentsSurviveSerialisation) {
  struct Case {
    std::string_view css;
    PseudoKind kind;
    std::int32_t a;
    std::int32_t b;
  };
  // The expected pair follows the written formula, so `-n+3` gives -1 and 3, and `2n - 1` gives 2
  // and -1. `odd` has a kind of its own and leaves both numbers at 0.
  const Case cases[] = {
      {"li:nth-child(2n+1) { color: red }", PseudoKind::NthFormula, 2, 1},
      {"li:nth-child(-n+3) { color: red }", PseudoKind::NthFormula, -1, 3},
      {"li:nth-of-type(n+2) { color: red }", PseudoKind::NthFormula, 1, 2},
      {"li:nth-child(+3n+2) { color: red }", PseudoKind::NthFormula, 3, 2},
      {"li:nth-child(2n/* note */+1) { color: red }", PseudoKind::NthFormula, 2, 1},
      {"li:nth-child(2n - 1) { color: red }", PseudoKind::NthFormula, 2, -1},
      {"li:nth-child(odd) { color: red }", PseudoKind::NthOdd, 0, 0},
  };
  for (const Case& c : cases) {
    const CompiledStylesheet sheet = build_stylesheet(c.css);
    const auto rules = authored(sheet.normal_rules);
    ASSERT_EQ(rules.size(), 1u) << c.css;
    const std::vector<PseudoSelector>& pseudos = rules[0]->selector.compounds.back().pseudos;
    // Must come before the reads of the first entry. Its message shows the serialised selector,
    // which is the text that was really compiled.
    ASSERT_EQ(pseudos.size(), 1u) << c.css << " as " << rules[0]->selector_text;
    EXPECT_EQ(pseudos[0].kind, c.kind) << c.css;
    EXPECT_EQ(pseudos[0].a, c.a) << c.css;
    EXPECT_EQ(pseudos[0].b, c.b) << c.css;
  }
}

// A selector list gives one compiled rule for each piece, but its pieces take a single source
// order and point at the same declarations. Normal and important declarations are kept in separate
// records, so `h1, h2` appears in both lists while `p` is in the important one alone.
TEST(RuleCollection, PiecesShareOneRecordPerImportance) {
  const CompiledStylesheet sheet = build_stylesheet("h1, h2 { color: red; width: 1px !important } p { width: 2px !important }");
  const auto normal = authored(sheet.normal_rules);
  ASSERT_EQ(normal.size(), 2u);
  EXPECT_EQ(normal[0]->source_order, normal[1]->source_order);
  EXPECT_EQ(normal[0]->declared.get(), normal[1]->declared.get());
  ASSERT_EQ(sheet.important_rules.size(), 3u);  // h1, h2, p
  // Source order counts from 0 through the user-agent rules, so the first authored rule has the
  // number ua().rules, and `p` follows with one more.
  EXPECT_EQ(sheet.important_rules[0].source_order, ua().rules);
  EXPECT_EQ(sheet.important_rules[2].selector_text, "p");
  EXPECT_EQ(sheet.important_rules[2].source_order, ua().rules + 1);
  EXPECT_NE(sheet.important_rules[0].declared.get(), normal[0]->declared.get());
}

// Rules whose blocks are equal share their records; a block that differs in
// anything (a value, an importance, the order, one more declaration) has its
// own. The cascade still tells the rules apart by their own order.
TEST(RuleCollection, RulesWithEqualBlocksShareRecords) {
  const CompiledStylesheet sheet = build_stylesheet(
      "p { color: red; width: 1px } @media print { i { color: red; width: 1px } } div { color: red; width: 1px } "
      "a { color: red; width: 2px } b { width: 1px; color: red } q { color: red; width: 1px !important } "
      "s { color: red; width: 1px; } u { color: red; width: 1px; width: 1px } em { color: red; width: 1.0px }");
  const auto normal = authored(sheet.normal_rules);
  ASSERT_EQ(normal.size(), 9u);  // i (print media, matched) among them
  // Stores addresses, not contents, because the test is about whether the same record is shared.
  // Each selector occurs once in the sheet, so no entry overwrites another.
  std::map<std::string, const DeclaredStyle*> record;
  for (const CompiledRule* r : normal) record[r->selector_text] = r->declared.get();
  EXPECT_EQ(record["p"], record["div"]);
  EXPECT_EQ(record["p"], record["i"]);
  EXPECT_EQ(record["p"], record["s"]);  // the trailing ";" adds nothing
  // These differ in a value, in order, in importance and by a repeated declaration. `q` is still
  // in the normal list because its colour is not important.
  for (const char* other : {"a", "b", "q", "u"}) EXPECT_NE(record["p"], record[other]) << other;
  // Index 0 is `p` and index 2 is `div`, with `i` between them. They share a record, but merging
  // their order too would break ties in the cascade.
  EXPECT_NE(normal[0]->source_order, normal[2]->source_order);
  // 1.0px and 1px are different tokens, read to the same value: not shared.
  EXPECT_NE(record["p"], record["em"]);
}

// The empty rule yields no compiled rule but uses up the number ua().rules, so `p` gets the next
// one. Its `+` still sets the sibling flag.
TEST(RuleCollection, EmptyRulesTakeASourceOrderAndSetFlags) {
  const CompiledStylesheet sheet = build_stylesheet("a + b { } p { color: red }");
  EXPECT_TRUE(sheet.has_sibling_selectors);
  const auto rules = authored(sheet.normal_rules);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->source_order, ua().rules + 1);
}

TEST(RuleCollection, UnreadableRootPiecesBecomeRootRecords) {
  // `:root .` does not compile; outside @container and @scope it still
  // styles the root, without its layer.
  const CompiledStylesheet sheet = build_stylesheet(
      ":ROOT . { color: red; width: 1px !important } @layer l { :root . { color: blue } } @media all { :root . { color: green } }"
      " @container (min-width: 1px) { :root . { color: gray } } @scope (.x) { :root . { color: gray } }"
      " :root { color: black }");
  // The three come from the plain rule, the one in the layer and the one in @media; the two inside
  // @container and @scope are dropped. `:ROOT` also shows that the name is matched without regard
  // to case.
  EXPECT_EQ(sheet.root_normal.size(), 3u);
  EXPECT_EQ(sheet.root_important.size(), 1u);
  const auto rules = authored(sheet.normal_rules);
  ASSERT_EQ(rules.size(), 1u);  // the :root that compiles is an ordinary rule
  EXPECT_EQ(rules[0]->selector_text, ":root");
}

// A layer gets its number when its name first appears, even in a bare list: `@layer base, theme`
// makes base 0 and theme 1 before either has rules. A nested layer is known by its full path, so
// `b` inside `a` and a later `a.b` are both 1. Unnamed layers get a new number each time. Rules
// outside layers have no number, though an empty layer still adds to the count.
TEST(RuleCollection, LayersNumberedByFirstAppearance) {
  struct Case {
    std::string_view css;
    std::vector<std::optional<std::uint64_t>> layers;  // of the authored rules, in order
    std::uint64_t layer_count;
  };
  const Case cases[] = {
      {"@layer base, theme; @layer theme { p { color: red } } @layer base { q { color: red } }", {1, 0}, 2},
      {"@layer { p { color: red } } @layer { q { color: red } }", {0, 1}, 2},
      {"@layer a { @layer b { p { color: red } } q { color: red } } @layer a.b { i { color: red } }", {1, 0, 1}, 2},
      {"@layer a { @layer { p { color: red } } } @layer a { q { color: red } }", {1, 0}, 2},
      {"p { color: red } @layer x { } q { color: red }", {std::nullopt, std::nullopt}, 1},
  };
  for (const Case& c : cases) {
    const CompiledStylesheet sheet = build_stylesheet(c.css);
    std::vector<std::optional<std::uint64_t>> layers;
    for (const CompiledRule* r : authored(sheet.normal_rules)) layers.push_back(r->layer);
    EXPECT_EQ(layers, c.layers) << c.css;
    EXPECT_EQ(sheet.layer_count, c.layer_count) << c.css;
  }
}

// The page is 612pt wide, or 816px, so `max-width: 1px` fails and the registrations, layer and
// rule inside it must leave no trace.
TEST(RuleCollection, UnmatchedConditionsDropEverythingInside) {
  const CompiledStylesheet sheet = build_stylesheet(
      "@media (max-width: 1px) { @property --x { syntax: '*'; inherits: false; initial-value: 1 } @layer z { } "
      "@counter-style c { system: cyclic; symbols: a b } p { color: red } }"
      " @supports (no-such-property: 1) { i { color: red } } q { color: blue }",
      {}, canvas::Size{canvas::Pt::from_milli(612000), canvas::Pt::from_milli(792000)});
  EXPECT_TRUE(sheet.registered_properties.empty());
  EXPECT_TRUE(sheet.counter_styles.empty());
  EXPECT_EQ(sheet.layer_count, 0u);
  const auto rules = authored(sheet.normal_rules);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->selector_text, "q");
  // Unlike an empty rule, the skipped `p` and `i` use up no source order, so `q` has the first
  // authored number.
  EXPECT_EQ(rules[0]->source_order, ua().rules);
}

// A matched @supports is settled while compiling and lets its contents through. Container and
// scope conditions depend on the element, so they are attached to the rule and mark it as
// dependent on context.
TEST(RuleCollection, ConditionsAndRegistrationsAreKept) {
  const CompiledStylesheet sheet = build_stylesheet(
      "@supports (color: red) { @property --gap { syntax: '<length>'; inherits: true; initial-value: 4px } }"
      " @container card (min-width: 100px) { @scope (.a) to (.b) { p { color: red } } }"
      " @counter-style c { system: cyclic; symbols: a b }");
  EXPECT_EQ(sheet.registered_properties.count("--gap"), 1u);
  EXPECT_EQ(sheet.counter_styles.count("c"), 1u);
  const auto rules = authored(sheet.normal_rules);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]->container_conditions.size(), 1u);
  EXPECT_EQ(rules[0]->scope_conditions.size(), 1u);
  EXPECT_TRUE(rules[0]->depends_on_context);
}

TEST(RuleCollection, CountersOfDroppedAndWalkedAtRules) {
  LogFile log;
  (void)build_stylesheet(
      "@keyframes k { from { color: red } to { color: blue } } @starting-style { p { color: red } }"
      " @view-transition { navigation: auto; types: a } @media all { p { color: red } } @media (max-width: 1px) { }"
      " @supports (color: red) { } @container (min-width: 1px) { } @scope (.a) { } @scope { }"
      " . { color: red }",
      log.log(), canvas::Size{canvas::Pt::from_milli(612000), canvas::Pt::from_milli(792000)});
  (void)log.take();
  const std::string& counts = log.counts();
  // Looks for fragments because the counters also cover the user-agent sheet. The fragment
  // includes the closing quote of the name, so `rules` cannot match `rules_skipped`. Of the two
  // @media rules, `all` counts as matched and `max-width: 1px` as skipped.
  for (const std::string_view expected : {
           R"("css.keyframes.rules":1)", R"("css.keyframes.rules_skipped":1)", R"("css.keyframes.keyframes_skipped":2)",
           R"("css.starting_style.rules":1)", R"("css.starting_style.rules_skipped":1)",
           R"("css.view_transition.rules":1)", R"("css.view_transition.rules_skipped":1)",
           R"("css.view_transition.descriptors_skipped":2)", R"("css.media.rules":2)", R"("css.media.rules_matched":1)",
           R"("css.media.rules_skipped":1)", R"("css.supports.rules":1)", R"("css.supports.rules_matched":1)",
           R"("css.container.rules":1)", R"("css.scope.rules":2)", R"("css.scope.rules_skipped":1)",
           R"("css.selector_unparsed":1)"}) {
    EXPECT_NE(counts.find(expected), std::string::npos) << expected << " in " << counts;
  }
}

// The traced value has its string quotes removed and its px converted, so `"x" 12px` becomes `x
// 9.000pt`. The known property `color` makes no record, and the unknown, important `foo-bar` comes
// last although it is written before `--b`.
TEST(RuleCollection, CustomAndUnknownNamesAreTraced) {
  LogFile log;
  (void)build_stylesheet(R"(p { --Brand: "x" 12px; color: red; foo-bar: 1 !important; --b: 2 })", log.log());
  const std::vector<std::string> custom = of_type(log.take(), "css.custom");
  ASSERT_EQ(custom.size(), ua().customs + 3u);  // the user-agent sheet's first
  EXPECT_EQ(custom[ua().customs], R"({"type":"css.custom","name":"--Brand","value":"x 9.000pt","tokens":"x 9.000pt"})");
  EXPECT_EQ(custom[ua().customs + 1], R"({"type":"css.custom","name":"--b","value":"2","tokens":"2"})");
  EXPECT_EQ(custom[ua().customs + 2], R"({"type":"css.custom","name":"foo-bar","value":"1","tokens":"1"})");
}

TEST(RuleCollection, SpecificitySaturates) {
  std::string many;
  // Goes two past 65535, the largest count expected below. A 16-bit counter that wrapped would end
  // at 1, and the long selector would lose to far weaker ones.
  for (int i = 0; i < 65537; ++i) many += ".a";
  const CompiledStylesheet sheet = build_stylesheet(many + " { color: red } #x.a { color: blue }");
  const auto rules = authored(sheet.normal_rules);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]->specificity.classes, 65535u);
  EXPECT_EQ(rules[1]->specificity, (Specificity{1, 1, 0}));
}

// A known name returns its old number and leaves the counter alone, so three calls with two
// distinct names end at 2.
TEST(RuleCollection, LayerRegistry) {
  std::map<std::string, std::uint64_t, std::less<>> registry;
  std::uint64_t counter = 0;
  EXPECT_EQ(register_layer("a", registry, counter), 0u);
  EXPECT_EQ(register_layer("a.b", registry, counter), 1u);
  EXPECT_EQ(register_layer("a", registry, counter), 0u);
  EXPECT_EQ(counter, 2u);
  // At the largest value the counter must stay put; wrapping to 0 would give a new layer the
  // number of the first one.
  std::uint64_t full = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(register_layer("z", registry, full), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(full, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace qv::style
