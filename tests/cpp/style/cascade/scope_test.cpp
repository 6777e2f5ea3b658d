#include "style/cascade/scope.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "tree_fixture.h"

namespace qv::style {
namespace {

using testing::N;
using testing::Tree;

ScopeCondition scope(Tree& tree, std::string_view roots, std::string_view limits = {}) {
  ScopeCondition c;
  c.roots = compile_selector_list(css::parse_component_values(roots), tree.names());
  if (!limits.empty()) c.limits = compile_selector_list(css::parse_component_values(limits), tree.names());
  return c;
}

bool holds(Tree& tree, const std::vector<ScopeCondition>& conditions, std::string_view id) {
  tree.bind_all();
  const MatchElement& e = tree.element(id);
  const auto chain = tree.ancestors(e);
  return scope_conditions_match(conditions, e, chain);
}

TEST(ScopeConditions, RootsAndLimits) {
  Tree tree(N{"body#body", {N{"div.card#card", {N{"p#cp"}, N{"div.slot#slot", {N{"p#sp"}}}}},
                            N{"p#outside"}}});
  const std::vector<ScopeCondition> limited = {scope(tree, ".card", ".slot")};
  EXPECT_TRUE(holds(tree, limited, "cp"));
  EXPECT_TRUE(holds(tree, limited, "card"));  // the root itself is in scope
  EXPECT_FALSE(holds(tree, limited, "sp"));
  EXPECT_FALSE(holds(tree, limited, "slot"));  // the limit itself is not
  EXPECT_FALSE(holds(tree, limited, "outside"));

  const std::vector<ScopeCondition> open = {scope(tree, ".card")};
  EXPECT_TRUE(holds(tree, open, "sp"));
  EXPECT_FALSE(holds(tree, open, "body"));

  // A root selector is matched with the ancestors above the candidate.
  EXPECT_TRUE(holds(tree, {scope(tree, "body > .card", ".slot")}, "cp"));
  EXPECT_FALSE(holds(tree, {scope(tree, "section .card")}, "cp"));
  // A nearer root outside the limit still decides: .slot p is in its own scope.
  EXPECT_TRUE(holds(tree, {scope(tree, ".card, .slot", ".slot")}, "sp"));

  // Nested @scope: both must hold.
  EXPECT_TRUE(holds(tree, {scope(tree, "body"), scope(tree, ".card", ".slot")}, "cp"));
  EXPECT_FALSE(holds(tree, {scope(tree, ".nothing"), scope(tree, ".card")}, "cp"));
  EXPECT_TRUE(holds(tree, {}, "cp"));
}

}  // namespace
}  // namespace qv::style
