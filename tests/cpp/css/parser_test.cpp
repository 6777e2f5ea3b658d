#include "css/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "css/serialize.h"
#include "css/tokenizer.h"
#include "diag/perf.h"

// An allocation probe over the whole test binary: while armed on a thread,
// it records the largest single request and fails every request above
// `fail_above`, so that a test sees what a parse allocates and how the parse
// meets an allocation failure.
namespace alloc_probe {
thread_local bool armed = false;
thread_local std::size_t largest = 0;
thread_local std::size_t fail_above = SIZE_MAX;
// Bytes allocated and not yet freed while counting (malloc's usable sizes).
thread_local bool counting = false;
thread_local std::int64_t in_use = 0;

struct Armed {
  explicit Armed(std::size_t fail = SIZE_MAX) {
    largest = 0;
    fail_above = fail;
    armed = true;
  }
  ~Armed() { armed = false; }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};
struct Counting {
  Counting() {
    in_use = 0;
    counting = true;
  }
  ~Counting() { counting = false; }
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;
};
}  // namespace alloc_probe

// The pairing of this operator new with free() is ours, not a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (alloc_probe::armed) {
    alloc_probe::largest = std::max(alloc_probe::largest, n);
    if (n > alloc_probe::fail_above) throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) {
    if (alloc_probe::counting) alloc_probe::in_use += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p && alloc_probe::counting) alloc_probe::in_use -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace qv::css {
namespace {

std::string text_of(const Declaration& d) { return serialize_declaration(d); }

std::string selectors_of(const Rule& r) {
  return serialize_selector_list(r.as<StyleRule>()->selectors);
}

TEST(Parser, StyleRuleWithDeclarationsSplitByImportance) {
  Stylesheet s = parse_stylesheet(
      "h1 ,  h2>p { color: red; margin: 0 !important; --Gap: 1px ! IMPORTANT; width: 1px }");
  ASSERT_EQ(s.rules.size(), 1u);
  EXPECT_EQ(s.dropped, 0u);
  const StyleRule& r = *s.rules[0].as<StyleRule>();
  EXPECT_EQ(serialize_selector_list(r.selectors), "h1, h2>p");
  ASSERT_EQ(r.declarations.normal.size(), 2u);
  ASSERT_EQ(r.declarations.important.size(), 2u);
  EXPECT_EQ(text_of(r.declarations.normal[0]), "color: red");
  EXPECT_EQ(text_of(r.declarations.normal[1]), "width: 1px");
  EXPECT_EQ(text_of(r.declarations.important[0]), "margin: 0 !important");
  // Custom property names keep their case; the marker is gone from the value.
  EXPECT_EQ(r.declarations.important[1].name, "--Gap");
  EXPECT_EQ(serialize_component_values(r.declarations.important[1].value), "1px");
}

TEST(Parser, DeclarationValues) {
  struct Case {
    const char* text;
    const char* normal;  // the normal declarations, serialised
  };
  const Case cases[] = {
      {"color: red", "color: red;"},
      {"  color :  red  ;; width:1px", "color: red; width: 1px;"},
      // Custom properties: empty values and whole blocks are values.
      {"--x:;--y: {a b}", "--x: ; --y: {a b};"},
      {"--x: a {b} c", "--x: a {b} c;"},
      // Comments vanish; whitespace inside the value stays.
      {"font: /* c */ 12px   serif", "font: 12px   serif;"},
      {"a: url(x.png) \"s\"", "a: url(x.png) \"s\";"},
  };
  for (const Case& c : cases) {
    ParsedDeclarations p = parse_declaration_list(c.text);
    EXPECT_EQ(serialize_declaration_block(p.declarations), c.normal) << c.text;
    EXPECT_EQ(p.dropped, 0u) << c.text;
  }
}

// Each invalid piece is dropped alone; the declarations around it stay.
TEST(Parser, StyleAttributeDropsOnlyInvalidDeclarations) {
  struct Case {
    const char* bad;
  };
  const Case cases[] = {
      {"oops"},                 // no colon
      {"12px: 1"},              // not a name
      {"color:"},               // empty value
      {"color: red !ie"},       // a "!" that is no importance marker
      {"content: \"a\n"},      // bad string (a line break ends it)
      {"background: url(a b)"},  // bad url
      {"width: 1px )"},         // closer without opener
      {"p { color: red }"},     // a rule inside a declaration list
      {"@media print { a: b }"},
      {"}"},                    // a stray closing brace
      {"a: b {c: d}"},          // a block after other content
  };
  for (const Case& c : cases) {
    std::string text = std::string("color: red; ") + c.bad + "; width: 1px";
    ParsedDeclarations p = parse_declaration_list(text);
    EXPECT_EQ(serialize_declaration_block(p.declarations), "color: red; width: 1px;") << text;
    EXPECT_EQ(p.dropped, 1u) << text;
  }
}

// A bad rule between two good ones leaves the two good ones.
TEST(Parser, BadRuleBetweenGoodOnes) {
  const char* bad_rules[] = {
      "b;c { x: y }",
      ", b { x: y }",
      "b,,c { x: y }",
      "b, { x: y }",
      "@media screen;",
      "@supports display: grid { p { x: y } }",
      "@supports (a: b) and (c: d) or (e: f) { p { x: y } }",
      "@layer a b { p { x: y } }",
      "@layer a, b { p { x: y } }",
      "@layer inherit;",
      "@layer;",
      "@container { p { x: y } }",
      "@container none (width > 1px) { p { x: y } }",
      "@scope () { p { x: y } }",
      "@scope (a) from (b) { p { x: y } }",
      "@property --x { inherits: false; initial-value: 1px }",
      "@property --x { syntax: \"<length>\"; initial-value: 1px }",
      "@property --x { syntax: \"<length>\"; inherits: false }",
      "@property --x { syntax: \"<nonsense>\"; inherits: false; initial-value: 1 }",
      "@property x { syntax: \"*\"; inherits: false }",
      "@counter-style decimal { symbols: a b }",
      "@counter-style none { symbols: a b }",
      "@page :nope { margin: 0 }",
      "@page a b { margin: 0 }",
      "@keyframes none { from { x: y } }",
      "@keyframes a b { from { x: y } }",
      "@starting-style x { p { x: y } }",
      "@view-transition x { navigation: auto }",
      "@top-left { x: y }",
      "--x: y { }",
      "\"unterminated\n { x: y }",
      "b) { x: y }",
      "b ] { x: y }",
  };
  for (const char* bad : bad_rules) {
    std::string css = std::string("a { color: red }\n") + bad + "\nc { color: blue }";
    Stylesheet s = parse_stylesheet(css);
    ASSERT_EQ(s.rules.size(), 2u) << css << "\n->\n" << serialize_stylesheet(s);
    EXPECT_EQ(selectors_of(s.rules[0]), "a") << css;
    EXPECT_EQ(selectors_of(s.rules[1]), "c") << css;
    EXPECT_EQ(s.dropped, 1u) << css;
  }
}

TEST(Parser, InvalidContentsInsideGroupRulesAreDroppedAlone) {
  Stylesheet s = parse_stylesheet(
      "@media print { color: red; p { x: y } ; b) { x: y } q { x: y } @page { margin: 0 } }\n"
      "@page { margin: 1in; p { x: y } @top-center { content: \"t\" } @bogus { } }\n"
      "@keyframes k { from { x: y } color: red; 50%, to { x: z } 120% { } }");
  ASSERT_EQ(s.rules.size(), 3u);
  const MediaRule& m = *s.rules[0].as<MediaRule>();
  ASSERT_EQ(m.rules.size(), 3u);
  EXPECT_EQ(selectors_of(m.rules[0]), "p");
  EXPECT_EQ(selectors_of(m.rules[1]), "q");
  EXPECT_EQ(m.rules[2].kind(), RuleKind::Page);
  const PageRule& page = *s.rules[1].as<PageRule>();
  EXPECT_EQ(serialize_declaration_block(page.declarations), "margin: 1in;");
  ASSERT_EQ(page.margin_rules.size(), 1u);
  EXPECT_EQ(page.margin_rules[0].box, PageMarginBox::TopCenter);
  const KeyframesRule& k = *s.rules[2].as<KeyframesRule>();
  ASSERT_EQ(k.keyframes.size(), 2u);
  EXPECT_EQ(k.keyframes[1].selectors, (std::vector<float>{0.5f, 1.0f}));
  // color: red and b) in @media, p and @bogus in @page, color and 120% in
  // @keyframes.
  EXPECT_EQ(s.dropped, 6u);
}

TEST(Parser, NestedRules) {
  Stylesheet s = parse_stylesheet(
      ".a { color: red; .b { x: y } &:hover { x: z } width: 1px;"
      " @media print { color: blue; .c { x: y } } @unknown foo; }");
  ASSERT_EQ(s.rules.size(), 1u);
  EXPECT_EQ(s.dropped, 0u);
  const StyleRule& a = *s.rules[0].as<StyleRule>();
  // Declarations after nested rules still belong to the rule itself.
  EXPECT_EQ(serialize_declaration_block(a.declarations), "color: red; width: 1px;");
  ASSERT_EQ(a.rules.size(), 4u);
  EXPECT_EQ(selectors_of(a.rules[0]), ".b");
  EXPECT_EQ(selectors_of(a.rules[1]), "&:hover");
  const MediaRule& m = *a.rules[2].as<MediaRule>();
  ASSERT_EQ(m.rules.size(), 2u);
  EXPECT_EQ(selectors_of(m.rules[0]), "&");
  EXPECT_EQ(serialize_declaration_block(m.rules[0].as<StyleRule>()->declarations), "color: blue;");
  EXPECT_EQ(selectors_of(m.rules[1]), ".c");
  EXPECT_EQ(a.rules[3].as<UnknownAtRule>()->name, "unknown");
}

TEST(Parser, AtRulePreludes) {
  Stylesheet s = parse_stylesheet(
      "@layer base, theme.dark;\n"
      "@layer theme.dark { p { x: y } }\n"
      "@layer { p { x: y } }\n"
      "@scope (.card) to (.content) { color: red; img { x: y } }\n"
      "@scope { p { x: y } }\n"
      "@property --Gap { syntax: '<length> | auto'; inherits: TRUE; initial-value: 4px }\n"
      "@property --any { syntax: \"*\"; inherits: false; initial-value: }\n"
      "@counter-style Roman { system: fixed 3; symbols: a 'b'; suffix: \") \" }\n"
      "@page :first, chapter:left:blank, named { size: A4 landscape }\n"
      "@-webkit-keyframes 'spin' { 0% { x: y } }\n"
      "@starting-style { p { opacity: 0 } }\n"
      "@view-transition { navigation: auto; types: a b }\n"
      "@import url(x.css) print;\n"
      "@font-face { font-family: X; src: url(x.woff) }\n");
  EXPECT_EQ(s.dropped, 0u);
  ASSERT_EQ(s.rules.size(), 14u);

  const auto& statement = *s.rules[0].as<LayerStatementRule>();
  ASSERT_EQ(statement.names.size(), 2u);
  EXPECT_EQ(statement.names[1].parts, (std::vector<std::string>{"theme", "dark"}));
  EXPECT_EQ(serialize_layer_name(statement.names[1]), "theme.dark");
  EXPECT_EQ(serialize_layer_name(*s.rules[1].as<LayerBlockRule>()->name), "theme.dark");
  EXPECT_FALSE(s.rules[2].as<LayerBlockRule>()->name);

  const ScopeRule& scope = *s.rules[3].as<ScopeRule>();
  EXPECT_EQ(serialize_selector_list(*scope.start), ".card");
  EXPECT_EQ(serialize_selector_list(*scope.end), ".content");
  ASSERT_EQ(scope.rules.size(), 2u);
  EXPECT_EQ(selectors_of(scope.rules[0]), ":scope");
  EXPECT_FALSE(s.rules[4].as<ScopeRule>()->start);

  const PropertyRule& gap = *s.rules[5].as<PropertyRule>();
  EXPECT_EQ(gap.name, "--Gap");
  EXPECT_EQ(serialize_property_syntax(gap.syntax), "\"<length> | auto\"");
  EXPECT_TRUE(gap.inherits);
  EXPECT_EQ(serialize_component_values(*gap.initial_value), "4px");
  const PropertyRule& any = *s.rules[6].as<PropertyRule>();
  EXPECT_EQ(serialize_property_syntax(any.syntax), "\"*\"");
  ASSERT_TRUE(any.initial_value);  // present, and empty
  EXPECT_TRUE(any.initial_value->empty());

  const CounterStyleRule& roman = *s.rules[7].as<CounterStyleRule>();
  EXPECT_EQ(roman.name, "Roman");
  EXPECT_EQ(serialize_declaration_block(roman.declarations),
            "system: fixed 3; symbols: a \"b\"; suffix: \") \";");

  const PageRule& page = *s.rules[8].as<PageRule>();
  ASSERT_EQ(page.selectors.size(), 3u);
  EXPECT_FALSE(page.selectors[0].name);
  EXPECT_EQ(page.selectors[0].pseudo_classes, (std::vector<PagePseudoClass>{PagePseudoClass::First}));
  EXPECT_EQ(page.selectors[1].name, "chapter");
  EXPECT_EQ(page.selectors[1].pseudo_classes,
            (std::vector<PagePseudoClass>{PagePseudoClass::Left, PagePseudoClass::Blank}));
  EXPECT_EQ(serialize_page_selectors(page.selectors), ":first, chapter:left:blank, named");

  const KeyframesRule& spin = *s.rules[9].as<KeyframesRule>();
  EXPECT_EQ(spin.name, "spin");
  EXPECT_TRUE(spin.name_is_string);
  EXPECT_EQ(spin.vendor_prefix, "-webkit-");
  EXPECT_EQ(s.rules[10].kind(), RuleKind::StartingStyle);
  EXPECT_EQ(s.rules[11].as<ViewTransitionRule>()->declarations.normal.size(), 2u);
  const UnknownAtRule& import = *s.rules[12].as<UnknownAtRule>();
  EXPECT_EQ(import.name, "import");
  EXPECT_FALSE(import.block);
  EXPECT_EQ(serialize_component_values(import.prelude), "url(x.css) print");
  EXPECT_TRUE(s.rules[13].as<UnknownAtRule>()->block);
}

TEST(Parser, RoundTripsThroughSerialisation) {
  const char* sheet =
      "@charset \"utf-8\";\n"
      "a > b, c:not(.x, .y)::before { color: red; margin: 0 !important }\n"
      "@media only screen and (min-width: 100px), not print { p { x: y } }\n"
      "@supports (display: grid) and (not selector(a > b)) { p { x: y } }\n"
      "@layer a, b.c;\n"
      "@layer b.c { @layer d { p { x: y } } }\n"
      "@container card (400px < width <= 900px) { p { x: y } }\n"
      "@scope (.a) to (.b) { p { x: y } }\n"
      "@property --x { syntax: '<color>'; inherits: false; initial-value: #fff }\n"
      "@counter-style thumbs { system: cyclic; symbols: \"👍\"; suffix: \" \" }\n"
      "@page :first { margin: 1in; @bottom-center { content: counter(page) } }\n"
      "@keyframes spin { from { transform: rotate(0deg) } 50% { opacity: .5 } }\n"
      "@starting-style { p { opacity: 0 } }\n"
      "@view-transition { navigation: auto }\n"
      "@font-face { font-family: \"A B\"; src: url(a.woff2) format(\"woff2\") }\n"
      ".n { color: red; & .m { x: y } @media print { x: z } }\n";
  Stylesheet first = parse_stylesheet(sheet);
  EXPECT_EQ(first.dropped, 0u);
  std::string text = serialize_stylesheet(first);
  Stylesheet second = parse_stylesheet(text);
  EXPECT_EQ(second.dropped, 0u) << text;
  EXPECT_EQ(serialize_stylesheet(second), text);
  EXPECT_EQ(second.rules.size(), first.rules.size());
}

// Supports conditions and property initial values live on the heap, long
// declaration names beside short ones; nested rules gather on a shared stack
// before they go into their lists. Copies and moves keep every part.
TEST(Parser, HeapHeldPartsSurviveCopiesAndMoves) {
  const char* sheet =
      "@supports (display: grid) or (not (color: red)) { p { background-color: red; x: y } }\n"
      "@property --x { syntax: '<color>'; inherits: false; initial-value: #fff }\n"
      ".n { -webkit-transition-timing-function: ease; .m { a: b } @media print { c: d } .o { e: f } }\n";
  Stylesheet first = parse_stylesheet(sheet);
  ASSERT_EQ(first.dropped, 0u);
  const std::string text = serialize_stylesheet(first);
  EXPECT_NE(text.find("background-color: red"), std::string::npos) << text;
  EXPECT_NE(text.find("-webkit-transition-timing-function: ease"), std::string::npos) << text;
  Stylesheet copy = first;
  EXPECT_EQ(serialize_stylesheet(copy), text);
  Stylesheet moved = std::move(copy);
  EXPECT_EQ(serialize_stylesheet(moved), text);
  const StyleRule& n = *moved.rules[2].as<StyleRule>();
  ASSERT_EQ(n.rules.size(), 3u);
  EXPECT_EQ(selectors_of(n.rules[0]), ".m");
  EXPECT_EQ(selectors_of(n.rules[2]), ".o");

  // A holder never written reads as the default condition, equal to one
  // written with it.
  SupportsRule blank;
  SupportsRule written;
  written.condition = SupportsCondition{};
  EXPECT_EQ(blank.condition->kind, SupportsKind::Unknown);
  EXPECT_TRUE(blank.condition == written.condition);
  written.condition->property = "color";
  EXPECT_FALSE(blank.condition == written.condition);
  EXPECT_TRUE(blank.condition->property.empty());
}

TEST(Parser, UserAgentSheet) {
  const char* ua =
      "/* Built-in defaults. */\n"
      "body { font-size: 16px; line-height: 1.2; color: #000; }\n"
      "h1 { font-size: 2em; } h2 { font-size: 1.5em; } h3 { font-size: 1.17em; }\n"
      "h4 { font-size: 1em; } h5 { font-size: 0.83em; } h6 { font-size: 0.67em; }\n"
      "pre { white-space: pre; }\n"
      "code, kbd, samp, tt { white-space: pre; }\n"
      "span, a, em, strong, i, b, u, small, label { display: inline; }\n"
      "svg { display: inline-block; }\n"
      "img { display: inline-block; }\n"
      "div, p, section, article, header, footer, aside, nav, main, blockquote,\n"
      "h1, h2, h3, h4, h5, h6, ul, ol, dl, dt, dd, li,\n"
      "table, thead, tbody, tfoot, tr, td, th, pre, hr { display: block; }\n"
      "/* Paged media. */\n"
      "table { break-inside: avoid; }\n"
      "thead { break-inside: avoid; }\n";
  Stylesheet s = parse_stylesheet(ua);
  EXPECT_EQ(s.dropped, 0u);
  ASSERT_EQ(s.rules.size(), 15u);
  std::size_t pieces = 0;
  for (const Rule& r : s.rules) {
    ASSERT_EQ(r.kind(), RuleKind::Style);
    const StyleRule& style = *r.as<StyleRule>();
    EXPECT_FALSE(style.declarations.normal.empty());
    EXPECT_TRUE(style.declarations.important.empty());
    std::string text = serialize_selector_list(style.selectors);
    pieces += 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  }
  EXPECT_EQ(pieces, 56u);
  EXPECT_EQ(selectors_of(s.rules[12]).substr(0, 26), "div, p, section, article, ");
}

TEST(Parser, TopLevelIgnoresCdoAndCdc) {
  Stylesheet s = parse_stylesheet("<!-- a { x: y } --> b { x: y }");
  ASSERT_EQ(s.rules.size(), 2u);
  EXPECT_EQ(s.dropped, 0u);
}

TEST(Parser, EmptyAndBlankInput) {
  for (const char* css : {"", "  \n\t", "/* only a comment */", ";"}) {
    Stylesheet s = parse_stylesheet(css);
    EXPECT_TRUE(s.rules.empty()) << css;
  }
  // A lone ";" at the top level is the prelude of a rule that never gets a block.
  EXPECT_EQ(parse_stylesheet(";").dropped, 1u);
  EXPECT_EQ(parse_stylesheet("a { x: y").rules.size(), 1u);  // unclosed at the end
  EXPECT_EQ(parse_stylesheet("a").dropped, 1u);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Deep input never overflows the stack: the rule or declaration that goes
// beyond the cap is dropped, what stands outside it is kept.
TEST(Parser, NestingTenThousandDeep) {
  {
    Stylesheet s = parse_stylesheet("x { a: b }" + repeat("a{", 10000) + repeat("}", 10000) +
                                    "y { a: b }");
    ASSERT_EQ(s.rules.size(), 3u);
    EXPECT_EQ(selectors_of(s.rules[2]), "y");
    EXPECT_EQ(s.dropped, 1u);
    // The nesting is kept down to the cap.
    int depth = 0;
    const Rule* r = &s.rules[1];
    while (!r->child_rules().empty()) {
      r = &r->child_rules()[0];
      ++depth;
    }
    EXPECT_EQ(depth, kMaxNestingDepth - 1);
  }
  {
    Stylesheet s = parse_stylesheet(repeat("@media print{", 10000) + "p{a:b}" + repeat("}", 10000) +
                                    " y { a: b }");
    ASSERT_EQ(s.rules.size(), 2u);
    EXPECT_EQ(s.dropped, 1u);
  }
  for (const char* open : {"(", "[", "f(", "{"}) {
    // Nothing closes the openers, so the value runs to the end of the input
    // and takes the rest of the sheet with it; the rule keeps what came
    // before.
    std::string css = "p { a: b; c: " + repeat(open, 10000) + "; d: e } q { a: b }";
    Stylesheet s = parse_stylesheet(css);
    ASSERT_EQ(s.rules.size(), 1u) << open;
    EXPECT_EQ(serialize_declaration_block(s.rules[0].as<StyleRule>()->declarations), "a: b;");
    EXPECT_GE(s.dropped, 1u) << open;
  }
  {
    std::string css = "p { a: b; c: " + repeat("(", 10000) + repeat(")", 10000) + "; d: e }";
    Stylesheet s = parse_stylesheet(css);
    ASSERT_EQ(s.rules.size(), 1u);
    EXPECT_EQ(serialize_declaration_block(s.rules[0].as<StyleRule>()->declarations), "a: b; d: e;");
    EXPECT_EQ(s.dropped, 1u);
  }
  {
    bool too_deep = false;
    ComponentValues v = parse_component_values(repeat("[", 10000), &too_deep);
    EXPECT_TRUE(too_deep);
    ComponentValues shallow = parse_component_values("[[a]]", &too_deep);
    EXPECT_FALSE(too_deep);
  }
}

// A byte-order mark at the start of a text is no part of it; anywhere else
// it is an ordinary character (and so part of an identifier).
TEST(Parser, LeadingByteOrderMarkIsStripped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string css;
    std::vector<std::string> selectors;
  };
  const Case cases[] = {
      {bom + "body{color:red} p{color:blue}", {"body", "p"}},
      {bom + "@charset \"utf-8\"; body{color:red} p{color:blue}", {"body", "p"}},
      {"p{} " + bom + "q{}", {"p", "\xEF\xBB\xBFq"}},
      {bom + bom + "body{}", {"\xEF\xBB\xBF" "body"}},
  };
  for (const Case& c : cases) {
    Stylesheet s = parse_stylesheet(c.css);
    std::vector<std::string> got;
    for (const Rule& r : s.rules) {
      if (r.as<StyleRule>()) got.push_back(selectors_of(r));
    }
    EXPECT_EQ(got, c.selectors) << c.css;
  }
  ParsedDeclarations attr = parse_declaration_list(bom + "color: red; width: 1px");
  EXPECT_EQ(serialize_declaration_block(attr.declarations), "color: red; width: 1px;");
  EXPECT_EQ(attr.dropped, 0u);

  // Joined texts lose the mark of every piece, not only of the first.
  const std::string first = bom + "a{x:y}";
  const std::string second = bom + "b{x:y}";
  const std::string_view pieces[] = {first, "", second};
  const std::string joined = join_css_texts(pieces);
  EXPECT_EQ(joined, "a{x:y}\n\nb{x:y}");
  Stylesheet s = parse_stylesheet(joined);
  ASSERT_EQ(s.rules.size(), 2u);
  EXPECT_EQ(selectors_of(s.rules[1]), "b");
  EXPECT_EQ(strip_byte_order_mark("\xEF\xBB"), "\xEF\xBB");  // a cut-off mark stays
}

// `name: {...} x` inside a block is no declaration (the block has company)
// but a nested rule whose block holds the same shape again. Each level is
// decided without reading its block twice, so the tokens read stay a small
// multiple of the text's tokens at any depth, with the results of reading
// every level as a declaration first.
TEST(Parser, NestedDeclarationOrRuleIsDecidedInLinearWork) {
  struct Shape {
    const char* open;
    const char* close;
    bool kept;  // the outermost level stays a declaration
  };
  const Shape shapes[] = {
      {"a:{", "} x ", false},         // company after the block: rules, all dropped
      {"a:{", "} !x;", false},        // a "!" that is no importance marker
      {"a:{", "\"bad\n} ", false},    // a bad string deep inside
      {"a: {", "} ;", true},          // the block is the whole value
      {"a: {", "} !important;", true},
  };
  for (const Shape& shape : shapes) {
    for (int depth : {10, 100, 250}) {
      const std::string inner = repeat(shape.open, depth) + repeat(shape.close, depth);
      const std::string css = "p{" + inner + "} q{c:d}";
      Stylesheet s = parse_stylesheet(css);
      ParsedDeclarations attr = parse_declaration_list(inner);
      const std::uint64_t tokens = tokenize(css).size();
      EXPECT_LE(s.tokens_read, 3 * tokens) << shape.open << shape.close << depth;
      EXPECT_LE(attr.tokens_read, 3 * tokens) << shape.open << shape.close << depth;
      ASSERT_EQ(s.rules.size(), 2u);
      EXPECT_EQ(selectors_of(s.rules[1]), "q");
      const StyleRule& p = *s.rules[0].as<StyleRule>();
      if (!shape.kept) {
        // Every level is one dropped rule and one dropped remnant.
        EXPECT_TRUE(p.declarations.empty() && p.rules.empty());
        EXPECT_EQ(s.dropped, 2u * static_cast<std::uint64_t>(depth)) << shape.open << depth;
        EXPECT_TRUE(attr.declarations.empty());
        EXPECT_EQ(attr.dropped, 2u * static_cast<std::uint64_t>(depth));
        continue;
      }
      EXPECT_EQ(s.dropped, 0u);
      EXPECT_EQ(attr.dropped, 0u);
      ASSERT_EQ(p.declarations.normal.size() + p.declarations.important.size(), 1u);
      const Declaration& d = p.declarations.normal.empty() ? p.declarations.important[0]
                                                           : p.declarations.normal[0];
      // The value is the outermost block, its contents as written.
      const std::string contents = repeat(shape.open, depth - 1) + repeat(shape.close, depth - 1);
      EXPECT_EQ(serialize_component_values(d.value), "{" + contents + "}");
      EXPECT_EQ(attr.declarations, p.declarations);
    }
  }
  // Beyond the depth cap the outermost block cannot be a value either.
  const std::string deep = repeat("a: {", kMaxNestingDepth + 4) + repeat("} ;", kMaxNestingDepth + 4);
  Stylesheet s = parse_stylesheet("p{" + deep + "} q{c:d}");
  EXPECT_LE(s.tokens_read, 3 * tokenize("p{" + deep + "} q{c:d}").size());
  ASSERT_EQ(s.rules.size(), 2u);
  EXPECT_TRUE(s.rules[0].as<StyleRule>()->declarations.empty());
}

class DropCounter : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("qv_css_parser_test_" + std::to_string(::getpid()) + ".log");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::string read_log() {
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path path_;
};

TEST_F(DropCounter, CountsDropsInTheDebugLog) {
  {
    auto log = diag::open_debug_log(path_);
    ASSERT_TRUE(log);
    parse_stylesheet("a { x: y } b;c { } @media x; d { x: y }", *log);
    parse_declaration_list("color: red; oops; width: 1px", *log);
    parse_stylesheet("e { x: y }", *log);  // nothing dropped, nothing counted
    diag::write_debug_summary(*log, diag::DiagLog{}, "test");
  }
  std::string text = read_log();
  EXPECT_NE(text.find("\"css.parse.dropped_rules\":3"), std::string::npos) << text;
}

// What the parsed values of a declaration hold, from the container sizes:
// every vector's capacity and every text that left the in-place buffer.
std::size_t held_bytes(const ComponentValue& v) {
  std::size_t n = v.children.capacity() * sizeof(ComponentValue);
  if (v.token.text.capacity() > std::string().capacity()) n += v.token.text.capacity() + 1;
  for (const ComponentValue& c : v.children) n += held_bytes(c);
  return n;
}

// A dense value keeps one fixed-size component value per token and no slack
// from growing its vectors.
TEST(Parser, MemoryPerTokenOfADenseValue) {
  for (const char* unit : {"1,", "a ", "f(x)"}) {
    const std::string text = "a:" + repeat(unit, (1 << 18) / static_cast<int>(std::strlen(unit)));
    ParsedDeclarations p = parse_declaration_list(text);
    ASSERT_EQ(p.declarations.normal.size(), 1u) << unit;
    const ComponentChildren& value = p.declarations.normal[0].value;
    std::size_t bytes = value.capacity() * sizeof(ComponentValue);
    std::size_t tokens = value.size();
    for (const ComponentValue& v : value) {
      bytes += held_bytes(v);
      tokens += v.children.size() + (v.is_function() ? 1 : 0);  // the ")" has no value of its own
    }
    EXPECT_LE(bytes, tokens * 88) << unit;
  }
}

// What a parsed dense value keeps allocated, as the allocator counts it,
// stays under 48 bytes per token: one fixed-size component value per token,
// no slack, and one exact-size array per function.
TEST(Parser, DenseValueKeepsUnder48BytesPerToken) {
  struct Shape {
    const char* unit;
    std::size_t tokens;  // per unit, a function's ")" included
  };
  for (const Shape& shape : {Shape{"1,", 2}, Shape{"a ", 2}, Shape{"f(x)", 3}, Shape{"[b]", 3}}) {
    const std::size_t units = (std::size_t{1} << 20) / std::strlen(shape.unit);
    const std::string text = "a:" + repeat(shape.unit, static_cast<int>(units));
    std::optional<ParsedDeclarations> p;
    std::int64_t held = 0;
    {
      alloc_probe::Counting counting;
      p = parse_declaration_list(text);
      held = alloc_probe::in_use;
    }
    ASSERT_EQ(p->declarations.normal.size(), 1u) << shape.unit;
    const std::size_t tokens = units * shape.tokens;
    EXPECT_LT(static_cast<double>(held) / static_cast<double>(tokens), 48.0) << shape.unit;
    // Half a token would be a sign of counting wrong, not of thrift.
    EXPECT_GT(static_cast<double>(held) / static_cast<double>(tokens), 20.0) << shape.unit;
  }
}

using ParseLimits = DropCounter;

// A text over the limit is refused before anything is allocated for it; an
// allocation failure during a parse is refused the same way, never thrown.
TEST_F(ParseLimits, TooLargeTextsAndAllocationFailuresAreRefused) {
  const std::string huge(kMaxCssTextBytes + 1, 'a');
  const std::string dense = "a:" + repeat("1,", 1 << 17);
  {
    auto log = diag::open_debug_log(path_);
    ASSERT_TRUE(log);
    {
      alloc_probe::Armed armed(std::size_t{1} << 20);  // any large allocation fails
      Stylesheet s = parse_stylesheet(huge, *log);
      ParsedDeclarations d = parse_declaration_list(huge, *log);
      EXPECT_LT(alloc_probe::largest, std::size_t{64} << 10);
      EXPECT_TRUE(s.refused && s.rules.empty());
      EXPECT_TRUE(d.refused && d.declarations.empty());
    }
    {
      alloc_probe::Armed armed(std::size_t{1} << 20);
      ParsedDeclarations d = parse_declaration_list(dense, *log);
      EXPECT_TRUE(d.refused && d.declarations.empty());
    }
    ParsedDeclarations fine = parse_declaration_list(dense, *log);
    EXPECT_FALSE(fine.refused);
    EXPECT_EQ(fine.declarations.normal.size(), 1u);
    diag::write_debug_summary(*log, diag::DiagLog{}, "test");
  }
  const std::string text = read_log();
  const std::string bytes = std::to_string(kMaxCssTextBytes + 1);
  EXPECT_NE(text.find("{\"type\":\"css.parse.refused\",\"what\":\"stylesheet\",\"bytes\":" + bytes +
                      ",\"limit\":67108864,\"reason\":\"too_large\",\"message\":\"stylesheet text of " +
                      bytes + " bytes is over the limit of 67108864 bytes; nothing of it is read\"}"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"what\":\"declaration list\",\"bytes\":" + bytes), std::string::npos) << text;
  EXPECT_NE(text.find("\"reason\":\"out_of_memory\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"css.parse.refused_texts\":3"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::css
