/*
 * Checks how var() references are parsed, replaced and kept within bounds. parse_var_function
 * reads a text that is exactly one call, while substitute_var_references replaces the references
 * inside a longer text from the custom properties of a style. A VarContext carries the state of
 * one resolution: the look-ups made, whether a budget ran out, and a stack of visited names.
 */
#include "style/resolve/var_refs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "style/cascade/custom_properties.h"
#include "style/resolve/deferred.h"

namespace qv::style {
namespace {

// Builds a 12 pt root style and sets the given custom properties on it in list order.
ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

TEST(ParseVarFunction, ReadsOneBalancedCall) {
  struct Case {
    const char* text;
    std::optional<VarReference> expected;
  };
  // Empty pieces between commas are skipped, so ", , 1px" leaves the fallback 1px. The remaining
  // pieces are trimmed and joined by a bare comma, giving "1px,2px", but commas inside nested
  // parentheses stay as written. A missing or empty fallback gives nullopt.
  const Case cases[] = {
      {"VAR(--Size)", VarReference{"--Size", std::nullopt}},  // names keep their case
      {"  var( --x , 10px )  ", VarReference{"--x", "10px"}},
      {"var(--x,)", VarReference{"--x", std::nullopt}},
      {"var(--x, , 1px)", VarReference{"--x", "1px"}},
      {"var(--x, 1px, 2px)", VarReference{"--x", "1px,2px"}},
      {"var(,--x)", VarReference{"--x", std::nullopt}},
      {"var(--x, rgb(1, 2, 3))", VarReference{"--x", "rgb(1, 2, 3)"}},
      {"var(--x, var(--y, 3px))", VarReference{"--x", "var(--y, 3px)"}},
      {"var(--)", VarReference{"--", std::nullopt}},
      {"var(x)", std::nullopt},
      {"var(-)", std::nullopt},
      {"var(--x", std::nullopt},
      {"var()", std::nullopt},
      {"", std::nullopt},
      {"calc(var(--x))", std::nullopt},
      // Two references are no single one (the old reading took the name
      // "--a) var(--b").
      {"var(--a) var(--b)", std::nullopt},
      {"var(--a) + (1px)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_var_function(c.text), c.expected) << c.text;
}

TEST(SubstituteVarReferences, ReplacesEveryReferenceWithTheAuthorsText) {
  const ComputedStyle s = style_with({{"--a", "Bold"}, {"--b", "var(--a) 12px"}, {"--A", "upper"}});
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // Values are substituted in turn: --b holds var(--a), so it yields "Bold 12px". A text without
  // references gives nullopt, not a copy of itself.
  const Case cases[] = {
      {"var(--a) var(--b)", "Bold Bold 12px"},
      {"x var(--A) y", "x upper y"},  // --A and --a are two properties
      {"var(--missing, 3px) 1px", "3px 1px"},
      {"var(--missing) 1px", std::nullopt},
      {"no references", std::nullopt},
      {"var(--a", std::nullopt},
      {"var(nope) 1px", std::nullopt},
  };
  for (const Case& c : cases) {
    // Look-ups and exhaustion add up within a context, so each row gets its own.
    VarContext ctx(s);
    EXPECT_EQ(substitute_var_references(ctx, c.text, 0), c.expected) << c.text;
  }
}

TEST(SubstituteVarReferences, CyclesEndAtTheDepthLimit) {
  const ComputedStyle s = style_with({{"--a", "var(--b) x"}, {"--b", "var(--a) y"}});
  VarContext ctx(s);
  EXPECT_EQ(substitute_var_references(ctx, "var(--a)", 0), std::nullopt);
  // A cycle with one reference per level makes few look-ups, so the depth limit stops it before
  // the budget is spent.
  EXPECT_FALSE(ctx.exhausted());
}

// Four references per level over twelve levels would be 4^12 look-ups; the
// budget ends the resolution, unresolved.
TEST(VarContext, FanOutEndsWithinTheBudget) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (int level = 0; level < 12; ++level) {
    const std::string next = "var(--l" + std::to_string(level + 1) + ")";
    set_custom_property(s, "--l" + std::to_string(level), next + " " + next + " " + next + " " + next);
  }
  set_custom_property(s, "--l12", "1px");
  VarContext ctx(s);
  EXPECT_EQ(substitute_var_references(ctx, "var(--l0)", 0), std::nullopt);
  EXPECT_TRUE(ctx.exhausted());
  // The look-up that goes over the budget is itself counted, hence the extra one.
  EXPECT_LE(ctx.lookups(), kVarLookupBudget + 1);
  // The same style through the public entry points: unresolved, not hung.
  EXPECT_EQ(resolve_var_length(s, "var(--l0)"), std::nullopt);
  EXPECT_EQ(resolve_var_color(s, "rgb(var(--l0) 0 0)"), std::nullopt);
}

TEST(VarContext, TextBudgetBoundsTheSubstitutedText) {
  // Eight look-ups, but 80 000 bytes of text: beyond the 64 KiB budget.
  const std::string big(10000, 'x');
  const ComputedStyle s = style_with({{"--big", big.c_str()}});
  std::string text;
  for (int i = 0; i < 8; ++i) text += "var(--big) ";
  VarContext ctx(s);
  EXPECT_EQ(substitute_var_references(ctx, text, 0), std::nullopt);
  EXPECT_TRUE(ctx.exhausted());
  // So few look-ups show that the amount of text, not their number, ended the resolution.
  EXPECT_LT(ctx.lookups(), 10u);
  // Half of it fits.
  VarContext fits(s);
  EXPECT_TRUE(substitute_var_references(fits, "var(--big) var(--big) var(--big)", 0).has_value());
}

TEST(VarContext, VisitedListPushesAndPops) {
  const ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  VarContext ctx(s);
  EXPECT_TRUE(ctx.visit("--a"));
  {
    ASSERT_TRUE(ctx.visit("--b"));
    // The guard takes one name off when the scope ends, so it is created only after a successful
    // visit. The two refused visits below must push nothing, or the guard would remove the wrong
    // entry and --b would stay listed.
    VisitGuard guard(ctx);
    EXPECT_FALSE(ctx.visit("--a"));
    EXPECT_FALSE(ctx.visit("--b"));
  }
  EXPECT_TRUE(ctx.visit("--b"));
}

TEST(VarContext, VisitedListKeepsEveryNamePastItsFirstFew) {
  const ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  VarContext ctx(s);
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("--n" + std::to_string(i));
  for (const std::string& n : names) ASSERT_TRUE(ctx.visit(n));
  for (const std::string& n : names) EXPECT_FALSE(ctx.visit(n)) << n;
  // Back down to nine names: the last three are free again, the rest not.
  for (int i = 0; i < 3; ++i) ctx.leave();
  // Names 0 to 8 are still listed and refused. Names 9 to 11 are accepted and thereby pushed
  // again, so the list is back at twelve before the next leave() removes name 11.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ctx.visit(names[i]), i >= 9) << names[i];
  ctx.leave();  // the one just pushed again
  // A fresh list knows none of them; restoring it brings all back.
  VarContext::VisitedNames saved = ctx.take_visited();
  // Each name is taken off again at once, so the temporary list is empty when the saved one
  // returns.
  for (const std::string& n : names) {
    ASSERT_TRUE(ctx.visit(n));
    ctx.leave();
  }
  ctx.restore_visited(std::move(saved));
  EXPECT_FALSE(ctx.visit(names[0]));
  EXPECT_FALSE(ctx.visit(names[8]));
  // The saved list held names 0 to 10, so name 11 is the one still free after restoring.
  EXPECT_TRUE(ctx.visit(names[11]));
}

}  // namespace
}  // namespace qv::style
