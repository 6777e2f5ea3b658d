/*
 * Runs selectors against small trees and hand-built elements and compares each answer with an
 * expected one. Tree cases name a selector and the id of its subject, and the fixture returns an
 * optional result, which keeps "no answer" apart from "no match". Position arithmetic skips the
 * tree and sets the numbers directly on a Lone element. There the selector is compiled first and
 * the element bound afterwards, because binding knows just the names already in the table. Two
 * later tests use long chains and sibling runs, where trying every combination would not finish.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "style/cascade/selector.h"
#include "tree_fixture.h"

namespace qv::style {
namespace {

using testing::N;
using testing::Tree;

struct Case {
  const char* selector;
  const char* subject;
  bool expected;
};

void check(Tree& tree, std::initializer_list<Case> cases,
           PseudoElementKind kind = PseudoElementKind::None) {
  for (const Case& c : cases) {
    // An empty optional equals neither true nor false, so a selector without an answer fails even
    // the rows that expect no match.
    EXPECT_EQ(tree.matches(c.selector, c.subject, kind), std::optional<bool>(c.expected))
        << c.selector << " on #" << c.subject;
  }
}

// Ancestor combinators backtrack: a step whose nearest candidate leads
// nowhere tries a farther one.
TEST(SelectorMatch, AncestorCombinators) {
  // The path down to c#s is html, a, b1, x, b2. In a > b > c the child step fixes b2, whose parent
  // is x, so it fails; only a descendant step leaves a choice between the two b elements.
  Tree tree(N{"html#h", {N{"a#a", {N{"b#b1", {N{"x#x", {N{"b#b2", {N{"c#s"}}}}}}}}}}});
  check(tree, {
                  {"a > b c", "s", true},  // the nearest b's parent is x; the farther b's is a
                  {"x > b c", "s", true},
                  {"a > b > c", "s", false},
                  {"b > c", "s", true},
                  {"a > x c", "s", false},
                  {"a b x b c", "s", true},
                  {"a b b c", "s", true},
                  {"b b b c", "s", false},
                  {"html > a > b > x > b > c", "s", true},
                  {"html > b c", "s", false},
                  {"c", "s", true},
                  {"* > c", "s", true},
                  {"a c", "s", true},
                  {"c c", "s", false},
                  {"html c", "s", true},
                  {"x > b", "b1", false},
                  {"a > b", "b1", true},
              });
}

// Sibling combinators run on the parent's child records: chains of sibling
// steps match, and a farther sibling is tried when a nearer one fails.
TEST(SelectorMatch, SiblingCombinators) {
  // For h1 ~ b + b ~ c on c: b2 is taken first, its neighbour b1 satisfies the + step, and h1 lies
  // before that. For b + b + b on b2, the step left of b1 lands on span.x, so it fails.
  Tree tree(N{"div#d", {N{"h1#h"}, N{"p#p1"}, N{"p#p2"}, N{"h3#h3"}, N{"li#l1"}, N{"li#l2"},
                        N{"span.x#x"}, N{"b#b1"}, N{"b#b2"}, N{"c#c"}}});
  check(tree, {
                  {"h1 + p + p", "p2", true},
                  {"h1 + p + p", "p1", false},
                  {"h1 + p", "p1", true},
                  {"h1 + p", "p2", false},
                  {"h1 ~ p ~ p", "p2", true},
                  {"h1 ~ h3 ~ li", "l2", true},
                  {"h3 + li + li", "l2", true},
                  {"p + li", "l1", false},
                  {"h3 ~ li", "l1", true},
                  {"div > h1 ~ li", "l2", true},
                  {"div > p ~ li", "l2", true},
                  {"section > p ~ li", "l2", false},
                  {"li ~ h1", "h", false},
                  {".x + b ~ c", "c", true},  // the nearest b follows a b, the farther one .x
                  {"h1 ~ b ~ c", "c", true},
                  {"h1 ~ b + b ~ c", "c", true},
                  {"b + b + b", "b2", false},
                  {"h1 + h1", "h", false},
              });
}

// Siblings of ancestors, and sibling steps mixed with ancestor steps.
TEST(SelectorMatch, MixedCombinators) {
  // A sibling step can start from an ancestor: .a + .b .c climbs from em over span to .b, then
  // looks left to .a. In .a ~ .c it starts from em itself, which has no siblings.
  Tree tree(N{"section#sec", {N{"div.a#da"}, N{"div.b#db", {N{"span#sp", {N{"em.c#e"}}}}}}});
  check(tree, {
                  {".a + .b .c", "e", true},
                  {".a + .b > .c", "e", false},
                  {"section > .b span > .c", "e", true},
                  {".a ~ div span .c", "e", true},
                  {".b + .a .c", "e", false},
                  {"section > .a + .b > span > em", "e", true},
                  {".a ~ .c", "e", false},
              });
}

// Structural pseudo-classes; :nth-of-type() counts same-tag siblings.
TEST(SelectorMatch, StructuralPseudoClasses) {
  // The h3 sets the two counts apart: l2 is the third child but the second li. The root has no
  // parent and still counts as a first child. The rows from :hover on need an answer of false, not
  // an empty one, so these selectors must be accepted and match nothing.
  Tree tree(N{"html#root", {N{"ul#u", {N{"h3#h"}, N{"li#l1"}, N{"li#l2"}, N{"li#l3"}}},
                            N{"div#only", {N{"p#alone"}}}}});
  check(tree, {
                  {":root", "root", true},
                  {":root", "u", false},
                  {"html:first-child", "root", true},
                  {"li:nth-of-type(2)", "l2", true},
                  {"li:nth-child(2)", "l2", false},
                  {"li:nth-child(3)", "l2", true},
                  {"li:nth-of-type(1)", "l1", true},
                  {"li:first-child", "l1", false},
                  {"h3:first-child", "h", true},
                  {"li:nth-of-type(odd)", "l3", true},
                  {"li:nth-of-type(even)", "l3", false},
                  {"li:nth-of-type(-n+2)", "l3", false},
                  {"li:last-child", "l3", true},
                  {"p:first-child", "alone", true},
                  {"p:last-child", "alone", true},
                  {"a:hover", "alone", false},
                  {"p:hover", "alone", false},
                  {"p::first-line", "alone", false},
                  {"p:unknown-thing", "alone", false},
              });
}

// The type-position forms count only the siblings of the element's tag:
// over h2 p p h2 p each selector matches exactly these elements (the lone
// div is the first, last and only of its type).
TEST(SelectorMatch, TypePositionsOverMixedSiblings) {
  // Counted from the end, the p elements are f, c, b and the h2 elements are e, a. So
  // :nth-last-of-type(even) picks a and c.
  Tree tree(N{"div#d", {N{"h2#a"}, N{"p#b"}, N{"p#c"}, N{"h2#e"}, N{"p#f"}}});
  struct Row {
    const char* selector;
    // Listed in the order the loop asks, d a b c e f, since the vectors are compared element by
    // element.
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {":first-of-type", {"d", "a", "b"}},
      {":last-of-type", {"d", "e", "f"}},
      {":only-of-type", {"d"}},
      {"p:first-of-type", {"b"}},
      {"p:last-of-type", {"f"}},
      {"h2:last-of-type", {"e"}},
      {"p:only-of-type", {}},
      {"p:nth-of-type(2)", {"c"}},
      {"p:nth-of-type(odd)", {"b", "f"}},
      {"p:nth-last-of-type(1)", {"f"}},
      {"p:nth-last-of-type(2)", {"c"}},
      {"p:nth-last-of-type(-n+2)", {"c", "f"}},
      {"h2:nth-last-of-type(2)", {"a"}},
      {":nth-last-of-type(even)", {"a", "c"}},
      {"p:not(:first-of-type)", {"c", "f"}},
      {"h2 ~ p:last-of-type", {"f"}},
      {"p:first-of-type + p", {"c"}},
      {"P:FIRST-OF-TYPE", {"b"}},
      // The names are the type forms' own: :first-child still counts all.
      {"p:first-child", {}},
      {"p:last-child", {"f"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> got;
    for (const char* id : {"d", "a", "b", "c", "e", "f"}) {
      const std::optional<bool> m = tree.matches(r.selector, id);
      // Fatal, because the next line reads the value, which is undefined for an empty optional.
      ASSERT_TRUE(m) << r.selector;
      if (*m) got.push_back(id);
    }
    EXPECT_EQ(got, r.ids) << r.selector;
  }
}

// :not() takes compound and complex selectors, with the element's ancestors
// and siblings, and holds when none of them matches.
TEST(SelectorMatch, NotWithLists) {
  // p:not(:not(.b)) on n2: the inner :not() fails as n2 has class b, so the outer one holds. In a
  // list one match is enough to fail, as .b does in :not(.x, .b).
  Tree tree(N{"body#body", {N{"div.a#da", {N{"p.b#n1"}}}, N{"section#s", {N{"h1#h"}, N{"p.b#n2"}}}}});
  check(tree, {
                  {"p:not(.a .b)", "n1", false},
                  {"p:not(.a .b)", "n2", true},
                  {"p:not(.x, .y)", "n2", true},
                  {"p:not(.x, .b)", "n2", false},
                  {"p:not(div > p)", "n1", false},
                  {"p:not(div > p)", "n2", true},
                  {"p:not(h1 + p)", "n2", false},
                  {"p:not(h1 + p)", "n1", true},
                  {"p:not(:first-child)", "n2", true},
                  {"p:not(:not(.b))", "n2", true},
                  {"section :not(h1)", "n2", true},
                  {"section :not(p, h1)", "n2", false},
                  {"div:not(.a) p", "n1", false},
              });
}

// Pseudo-element entries hold only for the kind asked for; a compound
// without one matches for every kind.
TEST(SelectorMatch, PseudoElements) {
  // The kind asked for carries into :not(): with None the inner ::before cannot match, so
  // p:not(::before) holds; with Before it matches, so the same selector fails.
  Tree tree(N{"div#d", {N{"p#p"}}});
  check(tree, {{"p::before", "p", false}, {"p", "p", true}, {"p:not(::before)", "p", true}},
        PseudoElementKind::None);
  check(tree,
        {{"p::before", "p", true}, {"p::after", "p", false}, {"div > p::before", "p", true},
         {"p", "p", true}, {"p:not(::before)", "p", false}},
        PseudoElementKind::Before);
  check(tree, {{"p::after", "p", true}, {"p::marker", "p", false}}, PseudoElementKind::After);
  check(tree, {{"p::marker", "p", true}, {"p::before", "p", false}}, PseudoElementKind::Marker);
}

// Names on both sides are lower-cased; attribute values keep their case.
TEST(SelectorMatch, AttributesAndNames) {
  // The k value holds a no-break space, written as its two UTF-8 bytes, and a tab, giving the
  // words x, y and z. The hex escape ends at y, which is no hex digit; a letter from a to f there
  // would be read into it.
  Tree tree(N{"div#d", {N{"p.note#p[title=Note][class=a b c][lang=en-GB][href=https://x/y][e=]"},
                        N{"p#plain"}, N{"p#en[lang=en]"}, N{"p#english[lang=english]"},
                        N{"p#ws[k=x\xC2\xA0y\tz]"}}});
  check(tree, {
                  {"P.NOTE", "p", true},
                  {"p#P", "p", true},
                  {"[title=Note]", "p", true},
                  {"[title=note]", "p", false},
                  {"[TITLE]", "p", true},
                  {"[missing]", "p", false},
                  {"[class~=b]", "p", true},
                  {"[class~=d]", "p", false},
                  {"[lang|=en]", "p", true},
                  {"[lang|=en]", "en", true},
                  {"[lang|=en]", "english", false},
                  {"[href^=https]", "p", true},
                  {"[href$='/y']", "p", true},
                  {"[href*='x/']", "p", true},
                  {"[href^=http][lang]", "p", true},
                  {"[href^=ftp]", "p", false},
                  {"[e]", "p", true},
                  {"[e=\"\"]", "p", false},
                  {"[a^=\"\"]", "p", false},
                  {"[k~=y]", "ws", true},  // words split at Unicode white space
                  {"[k~=z]", "ws", true},
                  {"[k~=x]", "ws", true},
                  {"[k~=xy]", "ws", false},
                  {"[href]", "plain", false},
                  {".note", "plain", false},
                  {"#nobody", "plain", false},
              });
}

// Escaped names and quoted values, in the form the serialiser hands over.
TEST(SelectorMatch, EscapedNamesAndQuotedValues) {
  // Each double backslash reaches the parser as one. In the 3A form the escape is the colon and
  // the space only ends it, giving md:red. In the 31 form the escape is the digit 1, giving the
  // class 10, which could not be written unescaped because a class name may not start with a
  // digit.
  Tree tree(N{"div#d", {N{"p#q.md:red.w-1/2.10[data-x=foo bar][data-:y=a:b]"}, N{"p#other.md[data-x=foo]"}}});
  check(tree, {
                  {".md\\:red", "q", true},
                  {".md\\3A red", "q", true},
                  {".md\\:red", "other", false},
                  {".w-1\\/2", "q", true},
                  {".\\31 0", "q", true},
                  {"[data-\\:y]", "q", true},
                  {"[data-\\:y=\"a:b\"]", "q", true},
                  {"[data-x=\"foo bar\"]", "q", true},
                  {"[data-x=\"foo bar\"]", "other", false},
                  {"[data-x='foo bar']", "q", true},
                  {"[data-x|=\"foo bar\"]", "q", true},
                  {"[data-x^=\"foo b\"]", "q", true},
                  {"[data-x$=\"o bar\"]", "q", true},
                  {"[data-x*=\"o b\"]", "q", true},
                  {"[data-x*=\"o b\" i]", "q", true},
                  {"[data-x^=\"foo b\"]", "other", false},
                  // A word list never holds a word with a space in it.
                  {"[data-x~=\"foo bar\"]", "q", false},
                  {"[data-x~=\"foo\"]", "q", true},
                  {"[data-x=\"foo\\\" bar\"]", "q", false},
              });
}

// MatchElements built by hand for the position extremes.
struct Lone {
  MatchElement element;
  std::string tag = "li";
  // Sets the child and the type position alike, so :nth-child() and :nth-of-type() can be tested
  // with the same numbers. With the default count an element is the last child only if its
  // position is the 64-bit maximum too.
  explicit Lone(std::uint64_t position, std::uint64_t count = std::numeric_limits<std::uint64_t>::max()) {
    element.tag = tag;
    element.position = position;
    element.type_position = position;
    element.sibling_count = count;
  }
};

// Answers for an li at the given position. A selector that does not compile is reported as a
// failure and then counted as no match, with s tested first so that an empty result is not
// dereferenced.
bool nth(const char* selector, std::uint64_t position) {
  NameTable names;
  const auto s = compile_selector(selector, names);
  EXPECT_TRUE(s) << selector;
  Lone lone(position);
  lone.element.bind(names);
  return s && s->matches(lone.element, {}, PseudoElementKind::None);
}

TEST(SelectorMatch, NthPositions) {
  struct Row {
    const char* selector;
    std::vector<std::uint64_t> positions;  // matching positions among 1..8
  };
  // The matches are the values of An+B, for n from 0 up, that are at least 1: 3n-1 gives -1, 2, 5,
  // 8 and -2n+5 gives 5, 3, 1. Formulas without a positive value, such as -n-1, still compile and
  // match nothing.
  const Row rows[] = {
      {"li:nth-child(2n+1)", {1, 3, 5, 7}},
      {"li:nth-child(-n+3)", {1, 2, 3}},
      {"li:nth-child(0)", {}},
      {"li:nth-child(even)", {2, 4, 6, 8}},
      {"li:nth-child(odd)", {1, 3, 5, 7}},
      {"li:nth-child(3)", {3}},
      {"li:nth-child(n)", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"li:nth-child(-2n+5)", {1, 3, 5}},
      {"li:nth-child(3n-1)", {2, 5, 8}},
      {"li:nth-child(-n-1)", {}},
      {"li:nth-child(n+6)", {6, 7, 8}},
      {"li:nth-child(-3)", {}},
      {"li:nth-of-type(2n)", {2, 4, 6, 8}},
  };
  for (const Row& r : rows) {
    std::vector<std::uint64_t> got;
    for (std::uint64_t p = 1; p <= 8; ++p) {
      if (nth(r.selector, p)) got.push_back(p);
    }
    EXPECT_EQ(got, r.positions) << r.selector;
  }
}

// The An+B extremes run in 64-bit arithmetic over the whole position range.
TEST(SelectorMatch, NthExtremes) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* selector;
    std::uint64_t position;
    bool expected;
  };
  // 2147483647n-2147483648 gives 2147483646 for n = 2 and 4294967293 for n = 3, so 4294967294
  // falls between two steps. Cut to 32 bits, (1 << 32) + 2 would become 2 and wrongly match -n+3.
  // For n-2147483648 at kMax, n would be kMax + 2147483648, more than 64 bits hold, and the answer
  // must still be true.
  const Case cases[] = {
      {"li:nth-child(-2147483648n+2147483647)", 2147483647, true},
      {"li:nth-child(-2147483648n+2147483647)", 1, false},
      {"li:nth-child(-2147483648n+2147483647)", kMax, false},
      {"li:nth-child(2147483647n-2147483648)", 2147483646, true},
      {"li:nth-child(2147483647n-2147483648)", 4294967293, true},
      {"li:nth-child(2147483647n-2147483648)", 4294967294, false},
      {"li:nth-child(n-2147483648)", kMax, true},
      {"li:nth-child(2n-2147483647)", kMax, true},
      {"li:nth-child(2n)", std::uint64_t{1} << 40, true},
      {"li:nth-child(odd)", std::uint64_t{1} << 40, false},
      {"li:nth-child(1099511627776)", std::uint64_t{1} << 40, true},
      {"li:nth-child(18446744073709551615)", kMax, true},
      {"li:nth-child(-n+3)", std::uint64_t{1} << 63, false},
      {"li:nth-child(-n+3)", (std::uint64_t{1} << 32) + 2, false},
      {"li:nth-child(2147483647)", (std::uint64_t{1} << 32) + 2147483647, false},
      {"li:nth-child(0n+0)", 0, true},
      {"li:last-child", kMax, true},
  };
  for (const Case& c : cases) EXPECT_EQ(nth(c.selector, c.position), c.expected) << c.selector << " @" << c.position;
}

// A chain of 256 elements: deep selectors that fail only at their leftmost
// compound answer without trying every combination of ancestors.
TEST(SelectorMatch, HostileChain) {
  N leaf{"span#leaf"};
  // Built from the inside out: each round wraps the tree so far in one more div.
  for (int i = 0; i < 255; ++i) leaf = N{"div.d", {leaf}};
  Tree tree(leaf);
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "div ";
  const std::string nine = eight + "div ";
  // Rows that start with .x must fail, as no element has that class, yet eight div steps alone can
  // be placed on 255 divs in more than 10^14 ways. The c_str() pointers belong to temporary
  // strings that live until the check call ends, so this list must not be stored in a variable
  // first.
  check(tree, {
                  {(nine + "span").c_str(), "leaf", true},  // ten compounds
                  {(".x " + eight + "span").c_str(), "leaf", false},
                  {(".x " + nine + "span").c_str(), "leaf", false},
                  {(".x > " + nine + "span").c_str(), "leaf", false},
                  {(".x ~ " + nine + "span").c_str(), "leaf", false},
                  {(".x + div " + nine + "span").c_str(), "leaf", false},
                  {(nine + "div > div > .x span").c_str(), "leaf", false},
                  {("div > .d " + nine + "span").c_str(), "leaf", true},
                  {(":root " + nine + "span").c_str(), "leaf", false},
              });

  // :not() nested 32 deep, each level a complex selector over the chain.
  // T(k) = :not(T(k-1) *) holds only at the root for every k >= 1.
  std::string t = "*";
  // T(1) is :not(* *), true for an element without ancestors. T(2) is :not(T(1) *), false wherever
  // some ancestor passes T(1), thus everywhere below the root; the root has no ancestor, so it
  // passes again.
  for (int k = 0; k < kMaxNotDepth; ++k) t = ":not(" + t + " *)";
  const auto deep = compile_selector(t, tree.names());
  ASSERT_TRUE(deep);
  tree.bind_all();
  const MatchElement& leaf_element = tree.element("leaf");
  const std::vector<const MatchElement*> chain = tree.ancestors(leaf_element);
  EXPECT_FALSE(deep->matches(leaf_element, chain, PseudoElementKind::None));
  // The empty ancestor list makes this element a root as far as the match can tell.
  EXPECT_TRUE(deep->matches(*chain[0], {}, PseudoElementKind::None));
}

// A long run of siblings under a long chain.
TEST(SelectorMatch, HostileSiblings) {
  // Seven p steps can be placed on 300 siblings in more than 10^13 ways, and none of them finds an
  // .x further left.
  std::vector<N> kids(300, N{"p.q"});
  kids.push_back(N{"b#last"});
  N root{"div", {N{"section", kids}}};
  Tree tree(root);
  check(tree, {
                  {".x ~ p ~ p ~ p ~ p ~ p ~ p ~ p ~ b", "last", false},
                  {"p ~ p ~ p ~ p ~ p ~ p ~ p ~ b", "last", true},
                  {".x p ~ p ~ p ~ p ~ b", "last", false},
                  {"div > section > p + p ~ p ~ b", "last", true},
              });
}

TEST(SelectorMatch, CompoundAlone) {
  NameTable names;
  const auto s = compile_selector("li.a:first-child", names);
  ASSERT_TRUE(s);
  const std::vector<std::string> classes = {"a"};
  Lone lone(1, 3);
  lone.element.classes = classes;
  lone.element.bind(names);
  // No ancestors are passed: a single compound is judged on the element's own tag, classes and
  // position.
  EXPECT_TRUE(compound_selector_matches(s->compounds[0], lone.element, PseudoElementKind::None));
  Lone second(2, 3);
  second.element.classes = classes;
  second.element.bind(names);
  // Tag and class are the same as before, so position 2 alone makes :first-child fail.
  EXPECT_FALSE(compound_selector_matches(s->compounds[0], second.element, PseudoElementKind::None));
  // Classes bind only to names some selector uses.
  EXPECT_EQ(lone.element.class_names().size(), 1u);
  const std::vector<std::string> unknown = {"zzz"};
  lone.element.classes = unknown;
  // A second bind replaces the names of the first instead of adding to them: a is gone, so li.a no
  // longer matches.
  lone.element.bind(names);
  EXPECT_TRUE(lone.element.class_names().empty());
  EXPECT_FALSE(compound_selector_matches(s->compounds[0], lone.element, PseudoElementKind::None));
}

}  // namespace
}  // namespace qv::style
