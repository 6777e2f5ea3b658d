#include "style/cascade/match_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/cascade/container_query.h"
#include "style/cascade/element_cascade.h"
#include "style/cascade/rule_index.h"
#include "style/cascade/scope.h"
#include "style/cascade/style_walk.h"
#include "style/cascade/stylesheet.h"
#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::Document;

// Selectors of every shape the filters before the matcher read: ancestor
// atoms (ids, classes, tags, more than four of them), sibling chains, a
// sibling left of a descendant step, attribute names and values (two values
// alike in their first and last eight bytes), position tests, rules decided
// by the index alone, :not(), @scope and layers with !important.
constexpr std::string_view kShapes = R"css(
@layer low, high;
p { color: red }
.a.b { margin-top: 1pt }
li.a:nth-child(2) { margin-top: 2pt }
li:nth-child(odd) { margin-top: 3pt }
li:nth-of-type(3n+1) { padding-top: 1pt }
li:nth-child(-n+2) { padding-left: 1pt }
li:first-child { padding-right: 1pt }
#top .a span { color: blue }
section div.b > span.c { color: green }
section section div ul li em { color: navy }
.x .y .z .w .v span { color: teal }
h2 + p.a { color: olive }
li ~ li.b { color: purple }
.a + .b ~ .c { color: maroon }
h2 + div span { color: gray }
li + li:last-child { text-indent: 2pt }
[data-k] { letter-spacing: 1pt }
[data-k="1"] { word-spacing: 1pt }
[data-v="prefix-aaaa-suffix12"] { text-indent: 3pt }
p[title^="he"] { font-weight: bold }
span[class~="c"] { font-style: italic }
li:not(.a) { text-align: right }
div:not(#top) > p { text-align: center }
@scope (.card) to (.inner) { p { color: lime } }
@layer low { span { color: black !important } .c { color: white } }
@layer high { span.c { color: silver !important } li.a { color: gold !important } }
em { color: pink !important }
)css";

std::string shapes_document() {
  std::string html = "<html><body><div id=top><section><div class=b><span class=c>s</span></div>";
  html += "<section><div><ul><li><em>e</em></li></ul></div></section></section>";
  html += "<h2>h</h2><p class=a title=hello>p</p><p class=\"b a\">q</p><h2>h</h2><div><span>t</span></div>";
  html += "<div class=x><div class=y><div class=z><div class=w><div class=v><span>deep</span></div></div></div></div>";
  html += "</div><div class=a></div><div class=b></div><div class=\"c c\"></div>";
  html += "<div class=card><p>in</p><div class=inner><p>out</p></div></div>";
  html += "<ul>";
  for (int i = 0; i < 80; ++i) {
    // Past 64 preceding siblings the sibling filter stands aside.
    html += "<li";
    if (i % 3 == 1) html += " class=a";
    if (i % 4 == 2) html += " class=b";
    if (i % 5 == 0) html += " data-k=\"" + std::to_string(i % 2) + "\"";
    if (i % 7 == 3) html += " data-v=\"prefix-aaaa-suffix12\"";
    if (i % 7 == 4) html += " data-v=\"prefix-bbbb-suffix12\"";
    html += ">item</li>";
  }
  html += "</ul><p class=\"k0 k1 k2 k3 k4 k5 k6 k7 k8 k9 k10 k11 k12 k13 k14 k15 k16 a a b\">many</p>";
  html += "</div></body></html>";
  return html;
}

// Every rule of the list whose selector, container and scope conditions hold
// for the element, in cascade order: what the cascade's lookup must find.
std::vector<const CompiledRule*> brute_force(std::span<const CompiledRule> rules, const MatchElement& e,
                                             AncestorChain ancestors) {
  std::vector<const CompiledRule*> out;
  for (const CompiledRule& r : rules) {
    if (r.selector.matches(e, ancestors, PseudoElementKind::None) &&
        container_conditions_match(r.container_conditions, ancestors) &&
        scope_conditions_match(r.scope_conditions, e, ancestors)) {
      out.push_back(&r);
    }
  }
  return out;
}

std::vector<std::string> texts(const std::vector<const CompiledRule*>& rules) {
  std::vector<std::string> out;
  for (const CompiledRule* r : rules) {
    out.push_back(r->selector_text + (r->layer ? " @" + std::to_string(*r->layer) : ""));
  }
  return out;
}

// Checks, for every element of the document, that the cascade's lookup finds
// exactly the rules a match against every rule finds, in cascade order.
// Returns how many rules it found in all.
std::size_t expect_lookup_finds_every_match(const CompiledStylesheet& sheet, const Document& doc,
                                            std::string_view label) {
  std::size_t matched = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const MatchElement& e = doc.element(i);
    const std::vector<const MatchElement*> chain = doc.ancestors(i);
    std::vector<const CompiledRule*> expected_normal = brute_force(sheet.normal_rules, e, chain);
    std::vector<const CompiledRule*> expected_important = brute_force(sheet.important_rules, e, chain);
    sort_normal_rules(expected_normal);
    sort_important_rules(expected_important, sheet.layer_count);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, e, chain, normal, important);
    EXPECT_EQ(texts(normal), texts(expected_normal)) << label << " element " << i << " " << e.tag;
    EXPECT_EQ(texts(important), texts(expected_important)) << label << " element " << i << " " << e.tag;
    matched += normal.size() + important.size();
  }
  return matched;
}

// Checks that styling the document with a StyleWalk gives the same dump for
// every element as styling it without one.
void expect_walk_dumps_alike(const Document& doc, std::string_view label) {
  const auto plain = doc.style_all(false);
  const auto walked = doc.style_all(true);
  ASSERT_EQ(plain.size(), walked.size()) << label;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(plain[i].dump, walked[i].dump) << label << " " << plain[i].path;
  }
}

// The index's tests and the filters only turn away rules that cannot match:
// the lookup finds exactly the rules a match against every rule finds, in
// the order the cascade sorts them.
TEST(MatchFilters, LookupFindsWhatMatchingEveryRuleFinds) {
  const CompiledStylesheet sheet = build_stylesheet(kShapes);
  const Document doc(shapes_document(), sheet);
  ASSERT_GT(doc.size(), 100u);
  EXPECT_GT(expect_lookup_finds_every_match(sheet, doc, "shapes"), doc.size());
}

// Matches are put in cascade order by their rank among thousands of rules:
// ranks in one word, in words far apart and in different summary words,
// from the id, class, tag and universal lists and from two layers, come out
// in the order matching every rule gives.
TEST(MatchFilters, MatchesAmongThousandsOfRulesComeOutInCascadeOrder) {
  std::string css = "@layer low, high;\n";
  for (int i = 0; i < 6000; ++i) {
    // Fillers no element of the document matches, between the rules it does.
    css += ".f" + std::to_string(i) + " { color: red }\n";
    if (i % 997 == 0) css += "#m { margin-top: 1pt }\n.a { margin-top: 2pt }\np { margin-top: 3pt }\n";
    if (i % 1500 == 7) css += "* { padding-top: 1pt }\n.a.b { padding-top: 2pt !important }\n";
    if (i % 64 == 63) css += "p.b { padding-left: 1pt }\n.b { padding-left: 2pt }\n";
    if (i == 4100) css += "@layer high { p { color: blue } .a { color: green !important } }\n";
    if (i == 2000) css += "@layer low { #m.a { color: navy } * { color: gray !important } }\n";
  }
  const CompiledStylesheet sheet = build_stylesheet(css);
  const Document doc(R"(<html><body><p id=m class="a b">x</p><p class=b>y</p><div class=a>z</div></body></html>)",
                     sheet);
  EXPECT_GT(expect_lookup_finds_every_match(sheet, doc, "thousands"), 200u);
}

// Universal rules with attribute tests stand in lists of their own per
// attribute bit: the lookup still finds what matching every rule finds, in
// cascade order across those lists (layers, importance, several buckets for
// one element), and rules that depend on position or siblings answer alike
// for siblings that differ only in attributes no selector tests, so the
// walk's dumps equal the plain ones.
TEST(MatchFilters, AttributeRulesOfNoNameAreFoundInCascadeOrder) {
  const char* const sheets[] = {
      R"css(@layer a, b;
        [data-k] { color: red }
        @layer b { [data-k="1"] { color: blue } [title] { margin-top: 2pt } }
        @layer a { [data-v] { color: green !important } [data-k]:nth-child(2n) { margin-left: 1pt } }
        [title="x"] + [data-k] { padding-top: 1pt }
        *[data-v="q"] { text-indent: 1pt !important }
        [data-k]:not(.z) { padding-left: 2pt }
        [data-v] [data-k] { word-spacing: 2pt })css",
      R"css([data-k="0"], [data-k="1"], [data-k="2"] { color: red }
        [data-k="1"] { color: blue !important } [data-k]:first-child { color: green }
        [data-v~="q"] ~ [data-k] { margin-top: 1pt })css",
  };
  std::string html = "<html><body><div data-v=\"q\">";
  for (int i = 0; i < 40; ++i) {
    html += "<p";
    if (i % 3 != 2) html += " data-k=\"" + std::to_string(i % 4) + "\"";
    if (i % 5 == 1) html += " title=\"x\"";
    if (i % 6 == 0) html += " data-v=\"q\"";
    if (i % 4 == 3) html += " class=z";
    // Attributes no selector tests, with values that vary.
    html += " data-untested" + std::to_string(i % 7) + "=\"" + std::to_string(i) + "\"";
    html += ">x</p>";
  }
  html += "</div></body></html>";
  for (const char* css : sheets) {
    const CompiledStylesheet sheet = build_stylesheet(css);
    const Document doc(html, sheet);
    EXPECT_GT(expect_lookup_finds_every_match(sheet, doc, css), doc.size()) << css;
    expect_walk_dumps_alike(doc, css);
  }
}

// Rules the index files apart or decides without the matcher: class rules
// naming a tag (split per tag), tag rules with an attribute test (filed by
// attribute bit), tag and universal rules asking an ancestor atom or a
// preceding sibling's (grouped by its filter bit), :root, :last-child, :not() of a lone tag or class, a
// parent named by a child combinator, layers and !important across all of
// these lists. The lookup finds what matching every rule finds, in cascade
// order; with the ranks of a list made by hand (all 0) it finds them in list
// order; and the walk's dumps equal the plain ones.
TEST(MatchFilters, RulesFiledApartOrDecidedByTheIndexAreFound) {
  constexpr std::string_view kCss = R"css(
@layer low, high;
:root { margin-top: 1pt }
li:last-child { margin-left: 1pt }
li.a:last-child:not(.b) { margin-left: 2pt }
.a:not(li) { padding-top: 1pt }
p:not(.b):first-child { padding-left: 1pt }
:not(section) > em { padding-right: 1pt }
ul > li.a { color: red }
ol > li.a { color: blue }
div > .b { color: green }
section > p { text-indent: 1pt }
.a > li { text-indent: 2pt }
div.k > span > em { word-spacing: 1pt }
section .a span { letter-spacing: 1pt }
section .b em { letter-spacing: 2pt }
div .a li { font-weight: bold }
.card * { font-style: italic }
#top .b * { text-align: right }
section li { text-align: center }
li.a { margin-bottom: 1pt } li.b { margin-bottom: 2pt } p.a { margin-bottom: 3pt } em.a { margin-bottom: 4pt }
.a { padding-bottom: 1pt } .b.a { padding-bottom: 2pt }
p[data-k="1"] { border-top-width: 1pt }
li[data-k] { border-top-width: 2pt }
li[data-k]:nth-child(odd) { border-top-width: 3pt }
li[data-k] + li.b { border-top-width: 4pt }
li.a ~ li { word-spacing: 2pt }
.b + li { word-spacing: 3pt }
p + * { margin-right: 1pt }
@layer low { li { color: black !important } .a { color: white } section .a span { color: navy !important } }
@layer high { li.a { color: silver !important } ul > li.b { color: gold !important } }
em { color: pink !important }
)css";
  std::string html = "<html><body><div id=top><section><p class=a>p</p><div class=b><span class=a><em>e</em></span>";
  html += "<em class=a>f</em></div><section class=a><span>s</span><p class=b>q</p></section></section>";
  html += "<div class=k><span><em>g</em></span></div><div class=card><p data-k=1>c</p><p data-k=2>d</p></div>";
  for (const char* list : {"ul", "ol"}) {
    html += std::string("<") + list + " class=a>";
    for (int i = 0; i < 12; ++i) {
      html += "<li";
      if (i % 3 == 1) html += " class=a";
      if (i % 4 == 2) html += " class=\"b a\"";
      if (i % 5 == 0) html += " data-k="" + std::to_string(i % 2) + """;
      html += "><em class=b>i</em></li>";
    }
    html += std::string("</") + list + ">";
  }
  html += "</div></body></html>";

  CompiledStylesheet sheet = build_stylesheet(kCss);
  const Document doc(html, sheet);
  ASSERT_GT(doc.size(), 50u);
  EXPECT_GT(expect_lookup_finds_every_match(sheet, doc, "filed apart"), doc.size());
  expect_walk_dumps_alike(doc, "filed apart");

  // Ranks all 0: the keys order the matches by their place in the list.
  for (std::vector<CompiledRule>* rules : {&sheet.normal_rules, &sheet.important_rules}) {
    for (CompiledRule& r : *rules) r.cascade_rank = 0;
  }
  sheet.normal_index = RuleIndex::build(sheet.normal_rules, sheet.names.size());
  sheet.important_index = RuleIndex::build(sheet.important_rules, sheet.names.size());
  EXPECT_TRUE(sheet.normal_index.refs_by_rank().empty());
  std::size_t matched = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const MatchElement& e = doc.element(i);
    const std::vector<const MatchElement*> chain = doc.ancestors(i);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, e, chain, normal, important);
    EXPECT_EQ(texts(normal), texts(brute_force(sheet.normal_rules, e, chain))) << "element " << i;
    EXPECT_EQ(texts(important), texts(brute_force(sheet.important_rules, e, chain))) << "element " << i;
    matched += normal.size();
  }
  EXPECT_GT(matched, doc.size());
}

// Rules the index groups by their position test (tag, class, class with a
// tag and universal lists, :nth-child and :nth-of-type, a test repeated by
// many rules), :root rules kept for the root alone, and [name] and
// [name=value] tests decided by the index: the lookup finds what matching
// every rule finds, in cascade order, and the walk's dumps equal the plain
// ones. Past the index's 32 exactly decided tests, the matcher decides.
TEST(MatchFilters, PositionGroupsAndExactAttributeTestsFindWhatMatchingFinds) {
  std::string css = R"css(
@layer low, high;
:root { margin-top: 1pt }
:root.r { margin-top: 2pt }
li:nth-child(1) { margin-left: 1pt } li:nth-child(2) { margin-left: 2pt } li:nth-child(3) { margin-left: 3pt }
li:nth-child(2) { padding-left: 2pt } li:first-child { padding-right: 1pt }
li:nth-of-type(odd) { padding-top: 1pt } li:nth-child(3n) { padding-bottom: 1pt }
div.row:nth-child(3n) { color: red } div.row:nth-child(3n) { margin-right: 1pt } div.row:nth-child(odd) { color: blue }
.a:nth-child(odd) { text-indent: 1pt } .a:nth-child(even) { text-indent: 2pt }
:nth-child(4) { word-spacing: 1pt } *:nth-of-type(5) { letter-spacing: 1pt }
[data-kind="note"] { font-weight: bold } [data-kind="Note"] { font-style: italic } [data-kind] { text-align: right }
td[data-col].a { border-top-width: 1pt } .b[data-kind] { border-top-width: 2pt }
li[data-k="1"] { margin-bottom: 1pt } li.a:not([data-k]) { margin-bottom: 2pt }
[data-k="1"][data-kind="card"] { margin-bottom: 3pt } [data-e=""] { margin-bottom: 4pt }
@layer low { li:nth-child(2) { color: green !important } [data-kind="card"] { color: navy !important } }
@layer high { .a:nth-child(odd) { color: teal !important } [data-k] { color: olive } }
)css";
  // More [name=value] tests than the index decides exactly.
  for (int v = 0; v < 40; ++v) {
    css += "[data-v=\"" + std::to_string(v) + "\"] { border-left-width: " + std::to_string(v) + "pt }\n";
  }
  std::string html = "<html class=r><body><table><tbody>";
  for (int r = 0; r < 3; ++r) {
    html += "<tr>";
    for (int c = 0; c < 4; ++c) {
      html += std::string("<td") + (c % 2 == 0 ? " class=a" : "") + (c != 1 ? " data-col=" + std::to_string(c) : "") +
              ">v</td>";
    }
    html += "</tr>";
  }
  html += "</tbody></table><div>";
  for (int i = 0; i < 14; ++i) {
    html += std::string("<div class=\"") + (i % 4 == 0 ? "row a" : "row") + "\">r</div>";
  }
  html += "</div><ul>";
  static constexpr const char* kKinds[] = {"note", "Note", "card", "note2", ""};
  for (int i = 0; i < 24; ++i) {
    html += i % 6 == 5 ? "<p" : "<li";
    if (i % 3 == 1) html += " class=a";
    if (i % 4 == 2) html += " class=\"b a\"";
    if (i % 5 != 4) html += std::string(" data-kind=\"") + kKinds[i % 5] + "\"";
    if (i % 3 == 0) html += " data-k=\"" + std::to_string(i % 2) + "\"";
    if (i % 7 == 0) html += " data-e=\"\"";
    html += " data-v=\"" + std::to_string(i * 3 % 41) + "\"";
    html += i % 6 == 5 ? ">p</p>" : ">item</li>";
  }
  html += "</ul></body></html>";
  const CompiledStylesheet sheet = build_stylesheet(css);
  const Document doc(html, sheet);
  ASSERT_GE(doc.size(), 60u);
  EXPECT_GT(expect_lookup_finds_every_match(sheet, doc, "positions and attributes"), doc.size());
  expect_walk_dumps_alike(doc, "positions and attributes");
}

// An exactly decided attribute test reads, as the matcher does, the first
// attribute of its name only, and compares values with their letter case.
TEST(MatchFilters, ExactAttributeTestsReadTheFirstAttributeOfTheirName) {
  const CompiledStylesheet sheet = build_stylesheet(
      "[k=\"1\"] { color: red } [k] { margin-top: 1pt } p[k=\"A\"] { margin-left: 1pt } "
      "[data-long=\"x\"] { margin-right: 1pt }");
  struct Case {
    std::vector<AttributeView> attributes;
    std::size_t author_matches;
  };
  const Case cases[] = {
      {{{"k", "1"}}, 2},
      {{{"k", "2"}, {"k", "1"}}, 1},
      {{{"k", "1"}, {"k", "2"}}, 2},
      {{{"j", "1"}}, 0},
      {{{"k", "A"}}, 2},
      {{{"k", "a"}}, 1},
      {{{"data-long", "x"}}, 1},
      {{{"data-long", "y"}, {"k", "1"}}, 2},
      {{{"k", "A"}, {"data-long", "x"}, {"data-long", "y"}}, 3},
      {{{"data-lonG", "x"}}, 0},
      {{}, 0},
  };
  const std::size_t ua = [] {
    const CompiledStylesheet empty = build_stylesheet("");
    MatchElement e;
    e.tag = "p";
    e.bind(empty.names);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(empty, e, {}, normal, important);
    return normal.size();
  }();
  for (const Case& c : cases) {
    MatchElement e;
    e.tag = "p";
    e.attributes = c.attributes;
    e.bind(sheet.names);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, e, {}, normal, important);
    std::vector<const CompiledRule*> expected = brute_force(sheet.normal_rules, e, {});
    sort_normal_rules(expected);
    EXPECT_EQ(texts(normal), texts(expected)) << c.attributes.size();
    EXPECT_EQ(normal.size(), ua + c.author_matches) << (c.attributes.empty() ? "" : c.attributes.back().value);
  }
}

// The important list's exact attribute tests take their bits after the
// normal list's, and one mask of the element serves both: important tests
// of names and values the normal list has too or lacks, and more tests in
// all than there are bits (the last ones are left to the matcher).
TEST(MatchFilters, ImportantAttributeTestsShareTheNormalBits) {
  std::string css = "[k] { color: red } [k=\"1\"] { margin-top: 1pt } ";
  css += "[j=\"2\"] { color: blue !important } [k=\"1\"] { color: navy !important } ";
  css += "[k] { margin-left: 1pt !important } [k=\"3\"] { color: green !important } ";
  for (int v = 0; v < 40; ++v) {
    const std::string value = std::to_string(v + 10);
    css += (v % 2 == 0 ? "[m=\"" : "p[m=\"") + value + "\"] { margin-right: " + value + "pt" +
           (v >= 20 ? " !important }" : " }");
  }
  const CompiledStylesheet sheet = build_stylesheet(css);
  const std::vector<std::vector<AttributeView>> cases = {
      {{"k", "1"}},
      {{"k", "3"}},
      {{"k", "2"}, {"j", "2"}},
      {{"j", "2"}},
      {{"j", "1"}, {"k", "1"}},
      {{"m", "10"}},
      {{"m", "31"}},
      {{"m", "48"}, {"k", "3"}},
      {{"m", "49"}, {"j", "2"}},
      {},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    MatchElement e;
    e.tag = "p";
    e.attributes = cases[c];
    e.bind(sheet.names);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, e, {}, normal, important);
    std::vector<const CompiledRule*> expected_normal = brute_force(sheet.normal_rules, e, {});
    std::vector<const CompiledRule*> expected_important = brute_force(sheet.important_rules, e, {});
    sort_normal_rules(expected_normal);
    sort_important_rules(expected_important, sheet.layer_count);
    EXPECT_EQ(texts(normal), texts(expected_normal)) << "case " << c;
    EXPECT_EQ(texts(important), texts(expected_important)) << "case " << c;
    // The first cases each match important rules of both kinds of bits.
    if (c < 5) {
      EXPECT_FALSE(expected_important.empty()) << "case " << c;
    }
  }
}

// The cascade's walk (for_each_match_list) gives some entries as bare ranks
// and some as short checks instead of reading them: over rules of every
// kind that walk decides or checks (and some it must read), each entry of
// the plain walk turns up there exactly once with the prefilter's answer,
// each part in increasing rank.
TEST(MatchFilters, EntriesSetByRankOrCheckedAnswerAsThePrefilter) {
  constexpr std::string_view kKinds = R"css(
@layer x;
p { color: red }
* { margin-top: 1pt }
.a { margin-left: 1pt }
.a.a { margin-left: 2pt }
.a.b { margin-left: 3pt }
p.a { margin-right: 1pt }
li.a { margin-right: 2pt }
#m { padding-top: 1pt }
p#m { padding-top: 2pt }
#m.a { padding-top: 3pt }
#m:nth-child(2) { padding-top: 4pt }
[data-k] { padding-left: 1pt }
li[data-k="1"] { padding-left: 2pt }
.a[data-k] { padding-left: 3pt }
li.a[data-k][data-j] { padding-left: 4pt }
[title^="he"] { padding-right: 1pt }
li:not(.a) { text-indent: 1pt }
.a:not(li) { text-indent: 2pt }
:not(.b) { text-indent: 3pt }
p:not(p) { text-indent: 4pt }
li:nth-child(2n+1) { word-spacing: 1pt }
li.a:nth-child(odd) { word-spacing: 2pt }
.b:first-child { word-spacing: 3pt }
:nth-of-type(2) { word-spacing: 4pt }
li:nth-child(odd):not(.b) { letter-spacing: 1pt }
li[data-k]:nth-child(odd) { letter-spacing: 2pt }
.a.b:nth-child(3) { letter-spacing: 3pt }
.a:nth-child(2):not(p) { letter-spacing: 4pt }
li:last-child { font-weight: bold }
ul > li { font-style: italic }
div li { text-align: right }
li + li { text-align: center }
li:hover { text-align: left }
div * { vertical-align: top }
p + * { word-spacing: 5pt }
@layer x { li { color: blue !important } .a:not(.b) { color: green !important } [data-k] { color: navy !important } }
)css";
  std::string html = "<html><body><p id=m class=a title=hello>m</p><p data-k=1>q</p><div><p class=\"a b\">r</p><ul>";
  for (int i = 0; i < 9; ++i) {
    html += "<li";
    if (i % 3 == 1) html += " class=a";
    if (i % 4 == 2) html += " class=\"b a\"";
    if (i % 2 == 0) html += " data-k=\"" + std::to_string(i % 3) + "\"";
    if (i % 4 == 1) html += " data-j";
    html += ">i</li>";
  }
  html += "</ul></div></body></html>";
  const CompiledStylesheet sheet = build_stylesheet(kKinds);
  const Document doc(html, sheet);
  using Answer = std::pair<std::uint32_t, RuleIndex::Prefilter>;
  std::size_t decided = 0;
  std::size_t checks_holding = 0;
  std::size_t checks_failing = 0;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const MatchElement& e = doc.element(i);
    const std::vector<const MatchElement*> chain = doc.ancestors(i);
    for (const RuleIndex* index : {&sheet.normal_index, &sheet.important_index}) {
      // With the element's siblings, and without (as when the answers of
      // context-dependent entries are gathered).
      for (const bool with_siblings : {true, false}) {
        ElementFilters filters(e, chain, nullptr);
        ElementFilters* const siblings = with_siblings ? &filters : nullptr;
        const RuleIndex::Subject subject(*index, e, filters);
        std::vector<Answer> plain;
        std::vector<std::uint32_t> plain_context;
        index->for_each_match_candidate_list(
            e, filters.attributes(), filters.ancestors(),
            [&](std::span<const RuleIndex::Candidate> list) {
              for (const RuleIndex::Candidate& c : list) {
                plain.emplace_back(c.cascade_rank, RuleIndex::prefilter(c, subject));
                if (c.depends_on_context) plain_context.push_back(c.cascade_rank);
              }
            },
            siblings);
        std::vector<Answer> split;
        std::vector<std::uint32_t> split_context;
        const auto increasing = [&](auto span, auto rank) {
          for (std::size_t k = 1; k < span.size(); ++k) {
            EXPECT_LT(rank(span[k - 1]), rank(span[k])) << "element " << i;
          }
        };
        index->for_each_match_list(
            e, filters.attributes(), filters.ancestors(),
            [&](std::span<const RuleIndex::Candidate> list) {
              increasing(list, [](const RuleIndex::Candidate& c) { return c.cascade_rank; });
              for (const RuleIndex::Candidate& c : list) {
                split.emplace_back(c.cascade_rank, RuleIndex::prefilter(c, subject));
                if (c.depends_on_context) split_context.push_back(c.cascade_rank);
              }
            },
            [&](std::span<const std::uint32_t> ranks) {
              increasing(ranks, [](std::uint32_t r) { return r; });
              for (const std::uint32_t r : ranks) split.emplace_back(r, RuleIndex::Prefilter::Matches);
              decided += ranks.size();
            },
            [&](std::span<const RuleIndex::Check> checks) {
              increasing(checks, [](const RuleIndex::Check& c) { return c.cascade_rank; });
              for (const RuleIndex::Check& c : checks) {
                const bool holds = RuleIndex::check_holds(c, subject);
                split.emplace_back(c.cascade_rank,
                                   holds ? RuleIndex::Prefilter::Matches : RuleIndex::Prefilter::Subject);
                ++(holds ? checks_holding : checks_failing);
              }
            },
            siblings);
        // The answers gathered for context-dependent entries come in the
        // same order.
        if (!with_siblings) {
          EXPECT_EQ(split_context, plain_context) << "element " << i << " " << e.tag;
        }
        std::sort(plain.begin(), plain.end());
        std::sort(split.begin(), split.end());
        EXPECT_EQ(split, plain) << "element " << i << " " << e.tag << (with_siblings ? "" : " without siblings");
      }
    }
  }
  // Every way of the split was taken.
  EXPECT_GT(decided, doc.size());
  EXPECT_GT(checks_holding, 0u);
  EXPECT_GT(checks_failing, 0u);
  EXPECT_GT(expect_lookup_finds_every_match(sheet, doc, "kinds"), doc.size());
}

// Selectors of descendant steps over names are decided by the index
// without the matcher. Their atoms are all among the ancestors here, so the
// ancestor filter lets every one through: only the steps' order, a step
// needing an ancestor of its own (not the one the step to its right took)
// and all of a step's names on one ancestor tell them apart, as does a
// child combinator further left, which leaves the rule to the matcher.
TEST(MatchFilters, DescendantStepsDecideAsTheMatcher) {
  constexpr std::string_view kCss = R"css(
section section em { color: red }
.a .b em { margin-top: 1pt }
#x .a em { margin-left: 1pt }
div.a.b em { margin-right: 1pt }
div > span em { padding-top: 1pt }
.a div .b span em { padding-left: 1pt }
ul li em { padding-right: 1pt }
.b.a em { text-indent: 1pt }
)css";
  struct Case {
    const char* html;
    std::size_t author_matches;  // rules above the innermost em matches
  };
  const Case cases[] = {
      {"<section><em>x</em></section>", 0},
      {"<section><div><section><em>x</em></section></div></section>", 1},
      {"<div class=\"a b\"><em>x</em></div>", 2},                     // div.a.b, .b.a
      {"<div class=b><div class=a><em>x</em></div></div>", 0},
      {"<div class=a><div class=b><em>x</em></div></div>", 1},
      {"<div class=a id=x><em>x</em></div>", 0},
      {"<div class=a><p id=x><em>x</em></p></div>", 0},
      {"<section id=x><div class=a><em>x</em></div></section>", 1},
      {"<div class=a><div class=b><span><em>x</em></span></div></div>", 2},
      {"<div><p><span><em>x</em></span></p></div>", 0},
      {"<div><span><em>x</em></span></div>", 1},
      {"<div class=a><div><p class=b><span><em>x</em></span></p></div></div>", 2},
      {"<div class=a><section class=b><div><span><em>x</em></span></div></section></div>", 2},
      {"<ul><li><ul><li><em>x</em></li></ul></li></ul>", 1},
      {"<li><ul><em>x</em></ul></li>", 0},
  };
  const CompiledStylesheet sheet = build_stylesheet(kCss);
  const std::size_t ua = [&] {
    const Document doc("<html><body><em>x</em></body></html>", sheet);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, doc.element(doc.size() - 1), doc.ancestors(doc.size() - 1), normal, important);
    return normal.size();
  }();
  for (const Case& c : cases) {
    const Document doc(std::string("<html><body>") + c.html + "</body></html>", sheet);
    expect_lookup_finds_every_match(sheet, doc, c.html);
    expect_walk_dumps_alike(doc, c.html);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, doc.element(doc.size() - 1), doc.ancestors(doc.size() - 1), normal, important);
    EXPECT_EQ(normal.size(), ua + c.author_matches) << c.html;
  }
}

// Names no rule tests are left out of an element's attribute filter; the
// names a rule tests are found with their pairs, as with every name.
TEST(MatchFilters, AttributeFilterKeepsOnlyTestedNames) {
  AttributeFilter::TestedNames tested;
  tested.add("data-k");
  const std::vector<AttributeView> attributes = {
      {"class", "a b"}, {"id", "x"}, {"data-k", "1"}, {"data-kind", "note"}, {"title", "t"}};
  const AttributeFilter some(attributes, tested);
  const AttributeFilter all(attributes);
  for (const AttributeFilter* f : {&some, &all}) {
    EXPECT_TRUE(f->may_contain(AttributeFilter::name_bit("data-k")));
    EXPECT_TRUE(f->may_contain(AttributeFilter::pair_bit("data-k", "1")));
  }
  // Only the tested name and its pair stand in the filter.
  const auto bits = [](const AttributeFilter& f) {
    return std::popcount(f.words()[0]) + std::popcount(f.words()[1]);
  };
  EXPECT_LE(bits(some), 2);
  EXPECT_GT(bits(all), 2);
  // A name of a tested length but another text is still hashed and, unless
  // its bit is a tested one, left out.
  AttributeFilter::TestedNames other;
  other.add("data-x");
  const AttributeFilter none(std::span<const AttributeView>(&attributes[2], 1), other);
  EXPECT_EQ(bits(none), AttributeFilter::name_bit("data-k") == AttributeFilter::name_bit("data-x") ? 2 : 0);
}

// A filter holds every atom, name and pair added, whatever collides.
TEST(MatchFilters, FiltersNeverLoseWhatWasAdded) {
  NameTable names;
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) words.push_back("w" + std::to_string(i));
  std::vector<NameId> ids;
  for (const std::string& w : words) ids.push_back(names.intern(w));
  std::vector<MatchElement> chain_elements(words.size() / 3);
  std::vector<std::vector<std::string>> classes(chain_elements.size());
  for (std::size_t k = 0; k < chain_elements.size(); ++k) {
    classes[k] = {words[3 * k + 1], words[3 * k + 2]};
    chain_elements[k].tag = words[3 * k];
    chain_elements[k].classes = classes[k];
    chain_elements[k].bind(names);
  }
  std::vector<const MatchElement*> chain;
  for (const MatchElement& e : chain_elements) chain.push_back(&e);
  const AtomFilter ancestors(chain);
  const AtomFilter siblings{std::span<const MatchElement>(chain_elements)};
  for (std::size_t k = 0; k < chain_elements.size(); ++k) {
    for (const auto& [kind, name] : {std::pair{AtomKind::Tag, ids[3 * k]}, std::pair{AtomKind::Class, ids[3 * k + 1]},
                                     std::pair{AtomKind::Class, ids[3 * k + 2]}}) {
      EXPECT_TRUE(ancestors.may_contain(AtomFilter::hash(kind, name))) << k;
      EXPECT_TRUE(siblings.may_contain(AtomFilter::hash(kind, name))) << k;
    }
  }
  std::vector<AttributeView> attributes;
  for (std::size_t k = 0; k + 1 < words.size(); k += 2) attributes.push_back({words[k], words[k + 1]});
  const AttributeFilter filter(attributes);
  for (const AttributeView& a : attributes) {
    EXPECT_TRUE(filter.may_contain(AttributeFilter::name_bit(a.name)));
    EXPECT_TRUE(filter.may_contain(AttributeFilter::pair_bit(a.name, a.value)));
  }
  // An empty filter turns every atom away.
  const AtomFilter none;
  EXPECT_FALSE(none.may_contain(AtomFilter::hash(AtomKind::Tag, ids[0])));
}

// Names and values of every length around the byte, four-byte and
// eight-byte loads of the text hash, alone in a filter and all together:
// each is always found, and a rule asking [name=value] of an element where
// the name carries another value is turned away (the pair differs in its
// last byte).
TEST(MatchFilters, AttributeTextsOfEveryLengthAreFound) {
  std::vector<std::string> texts;
  for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char>('a' + (i * 7 + n) % 26);
    texts.push_back(t);
  }
  std::vector<AttributeView> all;
  for (const std::string& name : texts) {
    for (const std::string& value : texts) {
      const AttributeView a{name, value};
      const AttributeFilter alone(std::span<const AttributeView>(&a, 1));
      EXPECT_TRUE(alone.may_contain(AttributeFilter::name_bit(name))) << name.size() << " " << value.size();
      EXPECT_TRUE(alone.may_contain(AttributeFilter::pair_bit(name, value))) << name.size() << " " << value.size();
    }
    all.push_back({name, texts.back()});
  }
  const AttributeFilter together(all);
  for (const AttributeView& a : all) {
    EXPECT_TRUE(together.may_contain(AttributeFilter::name_bit(a.name))) << a.name.size();
    EXPECT_TRUE(together.may_contain(AttributeFilter::pair_bit(a.name, a.value))) << a.name.size();
  }
  // The filter only rejects: the element with data-kind="warn" still
  // matches, one with data-kind="warm" does not.
  const CompiledStylesheet sheet = build_stylesheet("[data-kind=\"warn\"] { color: red }");
  const AttributeView warn{"data-kind", "warn"};
  const AttributeView warm{"data-kind", "warm"};
  for (const auto& [attribute, matches] : {std::pair{&warn, true}, std::pair{&warm, false}}) {
    MatchElement e;
    e.tag = "p";
    e.attributes = std::span<const AttributeView>(attribute, 1);
    e.bind(sheet.names);
    std::vector<const CompiledRule*> normal;
    std::vector<const CompiledRule*> important;
    collect_element_rules(sheet, e, {}, normal, important);
    const bool found = std::any_of(normal.begin(), normal.end(), [](const CompiledRule* r) {
      return r->selector_text == "[data-kind=\"warn\"]";
    });
    EXPECT_EQ(found, matches) << attribute->value;
  }
}

// Styles the document depth first with a walk of its own, so that its
// counters can be read; dumps in the fixture's element order.
std::vector<std::string> walk_dumps(const Document& doc, StyleWalk& walk, const CompiledStylesheet& sheet) {
  std::vector<std::vector<std::size_t>> children(doc.size() + 1);  // the last entry: the top level
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const std::vector<const MatchElement*> chain = doc.ancestors(i);
    std::size_t parent = doc.size();
    for (std::size_t k = 0; k < doc.size() && !chain.empty(); ++k) {
      if (&doc.element(k) == chain.back()) parent = k;
    }
    children[parent].push_back(i);
  }
  std::vector<ComputedStyle> styles(doc.size());
  std::vector<std::string> dumps(doc.size());
  const ComputedStyle root = sheet.root_style();
  const auto visit = [&](const auto& self, std::size_t i, const ComputedStyle& parent) -> void {
    styles[i] = sheet.compute_element_style(doc.element(i), parent, std::nullopt, doc.ancestors(i), &walk);
    dumps[i] = styles[i].dump_json();
    walk.enter(doc.element(i));
    for (const std::size_t c : children[i]) self(self, c, styles[i]);
    walk.leave(doc.element(i));
  };
  for (const std::size_t top : children[doc.size()]) visit(visit, top, root);
  return dumps;
}

// Like siblings share across an earlier sibling's subtree, and the walk
// changes no style.
TEST(MatchFilters, WalkSharesAcrossSubtreesWithTheSameStyles) {
  const CompiledStylesheet sheet = build_stylesheet(
      "div.r { margin-top: 2pt } div.r span { color: red } div.r:nth-child(3) { color: blue }"
      " .r + .r { padding-top: 1pt }");
  std::string html = "<html><body>";
  for (int i = 0; i < 6; ++i) html += "<div class=r><span>a</span><span>b</span></div>";
  html += "</body></html>";
  const Document doc(html, sheet);
  const auto without = doc.style_all(false);
  StyleWalk walk(sheet);
  const std::vector<std::string> with = walk_dumps(doc, walk, sheet);
  ASSERT_EQ(without.size(), with.size());
  for (std::size_t i = 0; i < with.size(); ++i) EXPECT_EQ(with[i], without[i].dump) << without[i].path;
  // Each second span takes the first's style; the fourth to sixth divs take
  // the second's, whose entry outlives the subtrees between them.
  EXPECT_GE(walk.share_hits(), 9u);
}

// The walk overwrites its cache entries in place, reusing their strings and
// answer storage: long and short attribute values, absent ones, elements
// with more or fewer attributes and answer lists of differing lengths follow
// each other through the same entries, and every style still equals the
// plain cascade's. Each list's items come in like pairs after a lone first
// item, so the second of each pair must find the first.
TEST(MatchFilters, WalkEntriesOverwrittenManyTimesKeepTheirOwnValues) {
  const std::string long_a(40, 'a');
  const std::string long_b = std::string(39, 'a') + "b";  // differs from long_a only at its end
  const std::string rules = "li[data-v=\"" + long_a + "\"] { color: red } li[data-v=\"" + long_b +
                            "\"] { color: blue } li[data-v=\"s\"] { color: green } li[data-w] { margin-left: 1pt }"
                            " li + li { padding-top: 1pt } li.k + li { padding-left: 2pt }"
                            " li.k:nth-child(3n) { margin-right: 3pt } li:nth-child(n+9) { text-indent: 1pt }";
  const struct {
    std::string_view label;
    std::string css;
  } sheets[] = {
      {"tested attributes", rules},
      {"content reads every attribute", rules + " li::after { content: attr(data-v) }"},
  };
  // Attribute sets of different sizes and value lengths, in a cycle whose
  // length is prime to the pairs', so that each entry sees them all.
  const std::vector<std::string> kinds = {
      " data-v=\"" + long_a + "\"",
      " class=k data-v=\"s\" data-w=\"" + long_b + long_b + "\"",
      " data-v=\"" + long_b + "\" data-w",
      "",
      " class=k",
      " data-v=\"s\"",
      " data-w=\"x\" data-v=\"" + long_a + "\" data-z=\"" + long_a + "\"",
  };
  // A pair's items differ only where a context-dependent rule tells them
  // apart: the first's previous sibling is the previous pair's (or the lone
  // first item), and the positions 8 and 9 or a class k item at 3n.
  std::string html = "<html><body>";
  std::size_t like_pairs = 0;
  std::size_t kind = 0;
  const auto has_k = [](const std::string& attributes) { return attributes.find("class=k") != std::string::npos; };
  for (int list = 0; list < 12; ++list) {
    html += "<ul><li data-v=\"first\">0</li>";
    bool previous_k = false;
    for (int pair = 0, position = 2; pair < 5; ++pair, position += 2) {
      const std::string& attributes = kinds[kind++ % kinds.size()];
      html += "<li" + attributes + ">a</li><li" + attributes + ">b</li>";
      const bool k = has_k(attributes);
      const bool told_apart = previous_k != k || position == 8 || (k && (position % 3 == 0 || position % 3 == 2));
      if (!told_apart) ++like_pairs;
      previous_k = k;
    }
    html += "</ul>";
  }
  html += "</body></html>";
  for (const auto& [label, css] : sheets) {
    const CompiledStylesheet sheet = build_stylesheet(css);
    const Document doc(html, sheet);
    const auto without = doc.style_all(false);
    StyleWalk walk(sheet);
    const std::vector<std::string> with = walk_dumps(doc, walk, sheet);
    ASSERT_EQ(without.size(), with.size()) << label;
    for (std::size_t i = 0; i < with.size(); ++i) EXPECT_EQ(with[i], without[i].dump) << label << " " << i;
    // Stale storage must not make a like entry look unlike either: every
    // like pair hits (other siblings may share too).
    ASSERT_GT(like_pairs, 20u);
    EXPECT_GE(walk.share_hits(), like_pairs) << label;
  }
}

}  // namespace
}  // namespace qv::style
