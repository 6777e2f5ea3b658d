/*
 * Checks the index that narrows a style sheet to the rules worth matching against one element. CSS
 * text is compiled, the index is built over the author rules, and elements are bound to the
 * sheet's own name table, because rules are filed by name id. Three answers are tested: the full
 * candidate list, the smaller one-atom list and the per-rule subject test. The last two are also
 * held against the selector match itself: they may let a rule through needlessly but must not drop
 * one that matches.
 */
#include "style/cascade/rule_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "style/cascade/stylesheet.h"

namespace qv::style {
namespace {

// The index over author rules only (no user-agent sheet in the list).
struct Indexed {
  explicit Indexed(std::string_view css) : sheet(build_stylesheet(css)) {
    // An empty style sheet still compiles to the built-in rules, so its rule count is the length
    // of the prefix to drop. After the cut, RuleRef 0 is the first rule of the css argument, which
    // the expected numbers below rely on.
    const std::size_t ua = build_stylesheet("").normal_rules.size();
    rules.assign(sheet.normal_rules.begin() + static_cast<std::ptrdiff_t>(ua), sheet.normal_rules.end());
    index = RuleIndex::build(rules, sheet.names.size());
  }
  // The selector texts of the candidates for an element.
  std::vector<std::string> candidates(std::string_view tag, std::optional<std::string_view> id,
                                      std::vector<std::string> classes) const {
    MatchElement e;
    e.tag = tag;
    e.id = id;
    e.classes = classes;
    // Binding resolves the tag, id and classes to name ids, so it comes after the fields are
    // filled in.
    e.bind(sheet.names);
    std::vector<std::string> texts;
    for (const RuleRef r : index.candidates(e)) texts.push_back(rules[r].selector_text);
    return texts;
  }
  CompiledStylesheet sheet;
  std::vector<CompiledRule> rules;
  RuleIndex index;
};

TEST(RuleIndex, FilesRulesByTheirRightmostCompound) {
  // In source order p.note#main is 0, div p is 4 and .a.a is 6. Only the last compound counts, so
  // div p is filed under p, while p.note#main appears under its id, its class and its tag alike.
  const Indexed x("p.note#main { color: red } *.note { color: red } * { color: red } :first-child { color: red }"
                  " div p { color: red } p::before { content: 'x' } .a.a { color: red } q { color: red }");
  const NameId p = x.sheet.names.find("p");
  const NameId note = x.sheet.names.find("note");
  const NameId main = x.sheet.names.find("main");
  EXPECT_EQ(std::vector<RuleRef>(x.index.by_id(main).begin(), x.index.by_id(main).end()), (std::vector<RuleRef>{0}));
  EXPECT_EQ(std::vector<RuleRef>(x.index.by_class(note).begin(), x.index.by_class(note).end()),
            (std::vector<RuleRef>{0, 1}));
  EXPECT_EQ(std::vector<RuleRef>(x.index.by_tag(p).begin(), x.index.by_tag(p).end()), (std::vector<RuleRef>{0, 4, 5}));
  EXPECT_EQ(std::vector<RuleRef>(x.index.universal().begin(), x.index.universal().end()),
            (std::vector<RuleRef>{2, 3}));
  const NameId a = x.sheet.names.find("a");
  EXPECT_EQ(x.index.by_class(a).size(), 2u);  // filed twice, listed once as a candidate
}

TEST(RuleIndex, CandidatesAreSortedAndUnique) {
  // The p without id or class still gets p.note#main, through its tag: a candidate needs one
  // shared name, not a match.
  const Indexed x("p.note#main { color: red } *.note { color: red } * { color: red } :first-child { color: red }"
                  " div p { color: red } p::before { content: 'x' } .a.a { color: red } q { color: red }");
  struct Case {
    std::string_view tag;
    std::optional<std::string_view> id;
    std::vector<std::string> classes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"p", "main", {"note"}, {"p.note#main", "*.note", "*", ":first-child", "div p", "p::before"}},
      {"p", std::nullopt, {}, {"p.note#main", "*", ":first-child", "div p", "p::before"}},
      {"span", std::nullopt, {}, {"*", ":first-child"}},
      {"span", std::nullopt, {"note", "note", "a", "unknown"}, {"p.note#main", "*.note", "*", ":first-child", ".a.a"}},
      {"q", "other", {}, {"*", ":first-child", "q"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x.candidates(c.tag, c.id, c.classes), c.expected) << c.tag;
  }
}

TEST(RuleIndex, EmptyListHasNoCandidates) {
  const RuleIndex index = RuleIndex::build({}, 0);
  MatchElement e;
  e.tag = "p";
  EXPECT_TRUE(index.candidates(e).empty());
}

}  // namespace
}  // namespace qv::style

namespace qv::style {
namespace {

// The subject table turns a candidate away only where the full match fails,
// and lets through what its first tests cannot decide.
TEST(RuleIndex, SubjectTableRejectsOnlyWhatCannotMatch) {
  // The letters follow these nine rules in order. A p keeps div p (3) whatever its ancestors,
  // since those are not looked at, and a div with both a and b keeps .a:not(.b) (5), because the
  // negation is left to the match.
  const Indexed x("p.note#main { color: red } .a.b.c { color: red } * { color: red } div p { color: red }"
                  " p::before { content: 'x' } .a:not(.b) { color: red } p.unknown { color: red }"
                  " #main { color: red } [title] { color: red }");
  struct Case {
    std::string_view tag;
    std::optional<std::string_view> id;
    std::vector<std::string> classes;
    std::string may_match;  // one letter per rule: y may match, n turned away
  };
  const Case cases[] = {
      {"p", "main", {"note"}, "ynyyynnyy"},
      {"p", std::nullopt, {"note"}, "nnyyynnny"},
      {"div", "main", {"c", "b", "a"}, "nyynnynyy"},
      {"div", std::nullopt, {"a"}, "nnynnynny"},
      {"div", std::nullopt, {"a", "b"}, "nyynnynny"},  // .a.b.c: the third class is the match's to test
      {"q", std::nullopt, {}, "nnynnnnny"},
  };
  ASSERT_EQ(x.rules.size(), 9u);
  for (const Case& c : cases) {
    MatchElement e;
    e.tag = c.tag;
    e.id = c.id;
    e.classes = c.classes;
    e.bind(x.sheet.names);
    std::string got;
    for (RuleRef r = 0; r < x.rules.size(); ++r) {
      const bool may = x.index.subject_may_match(r, e);
      got += may ? 'y' : 'n';
      // Only a refusal is a promise, so only an n is checked against the real match.
      if (!may) {
        EXPECT_FALSE(x.rules[r].selector.matches(e, {}, PseudoElementKind::None)) << c.tag << " " << r;
        EXPECT_FALSE(x.rules[r].selector.matches(e, {}, PseudoElementKind::Before)) << c.tag << " " << r;
      }
    }
    EXPECT_EQ(got, c.may_match) << c.tag;
  }
  MatchElement any;
  any.bind(x.sheet.names);
  EXPECT_TRUE(x.index.subject_may_match(99, any));  // beyond the list: the match decides
}

// The cascade's one-atom candidates: a sorted, repeat-free part of the full
// candidates that still holds every rule that matches.
TEST(RuleIndex, MatchCandidatesKeepEveryMatch) {
  // The counts fit each rule being filed once: under its id if it has one, else its first class,
  // else its tag. For the p with id main and class note, the 11 full candidates lose p.b and div >
  // .b p.a, filed under b and a. For the span with class b, .a.b is lost because it sits under a.
  const Indexed x("p.note#main { color: red } *.note { color: red } * { color: red } :first-child { color: red }"
                  " div p { color: red } p::before { content: 'x' } .a.a { color: red } q { color: red }"
                  " .a.b { color: red } p.b { color: red } #main.a { color: red } div > .b p.a { color: red }"
                  " p:not(.a) { color: red } [title] { color: red } .zz { color: red }");
  struct Case {
    std::string_view tag;
    std::optional<std::string_view> id;
    std::vector<std::string> classes;
    std::size_t fewer_than_full;  // how many full candidates the one-atom filing leaves out
  };
  const Case cases[] = {
      {"p", "main", {"note"}, 2},      {"p", std::nullopt, {"b", "a"}, 2}, {"p", std::nullopt, {}, 3},
      {"div", "main", {"a", "a"}, 0},  {"q", std::nullopt, {"zz"}, 0},     {"span", std::nullopt, {"b"}, 1},
      {"p", std::nullopt, {"note"}, 3},
  };
  for (const Case& c : cases) {
    MatchElement e;
    e.tag = c.tag;
    e.id = c.id;
    e.classes = c.classes;
    // An only child, so that :first-child is among the rules that match and must be kept.
    e.position = 1;
    e.sibling_count = 1;
    e.bind(x.sheet.names);
    const std::vector<RuleRef> full = x.index.candidates(e);
    std::vector<RuleRef> one_atom;
    x.index.match_candidates(e, one_atom);
    EXPECT_TRUE(std::is_sorted(one_atom.begin(), one_atom.end())) << c.tag;
    EXPECT_EQ(std::adjacent_find(one_atom.begin(), one_atom.end()), one_atom.end()) << c.tag;
    // std::includes and the binary search below need sorted ranges. Once the subset holds, the
    // size difference is the number of rules left out.
    EXPECT_TRUE(std::includes(full.begin(), full.end(), one_atom.begin(), one_atom.end())) << c.tag;
    EXPECT_EQ(full.size() - one_atom.size(), c.fewer_than_full) << c.tag;
    for (const RuleRef r : full) {
      const bool kept = std::binary_search(one_atom.begin(), one_atom.end(), r);
      for (const PseudoElementKind kind : {PseudoElementKind::None, PseudoElementKind::Before}) {
        if (x.rules[r].selector.matches(e, {}, kind)) {
          EXPECT_TRUE(kept) << c.tag << " " << x.rules[r].selector_text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::style
