#include "style/cascade/rule_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/cascade/stylesheet.h"

namespace qv::style {
namespace {

// The index over author rules only (no user-agent sheet in the list).
struct Indexed {
  explicit Indexed(std::string_view css) : sheet(build_stylesheet(css)) {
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
