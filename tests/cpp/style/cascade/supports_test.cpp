/*
 * Checks how a supports condition comes out true or false. A prelude string is parsed into a
 * condition tree, and the evaluator walks that tree, asking a probe callback about declarations
 * and compiling selector() arguments itself. Tests that care about declarations pass the probe of
 * a recording applier; the others pass an empty one. The last test builds its tree by hand, so the
 * depth is exact and no prelude has to be parsed.
 */
#include "style/cascade/supports.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/token.h"
#include "style/cascade/selector.h"

namespace qv::style {
namespace {

// Stands in for declaration application: stores something for display with
// grid, block or none and for color with any value; nothing for the rest.
// It records what it was handed.
struct FakeApplier {
  std::vector<css::Declaration> seen;

  // The lambda captures `this`, so the applier has to outlive the probe and stay where it is while
  // the probe is in use.
  DeclarationProbe probe() {
    return [this](const css::Declaration& d) {
      seen.push_back(d);
      const std::string value = css::serialize_component_values(d.value);
      if (css::ascii_iequals(d.name, "display")) {
        return value == "grid" || value == "block" || value == "none";
      }
      return css::ascii_iequals(d.name, "color");
    };
  }
};

// A prelude that does not parse fails the test here and then counts as false, so a case that
// expects false cannot pass by a parse error.
bool supports(std::string_view prelude, const DeclarationProbe& probe) {
  const std::optional<css::SupportsCondition> c =
      css::parse_supports_condition(css::parse_component_values(prelude));
  EXPECT_TRUE(c) << prelude;
  return c && supports_condition_matches(*c, probe);
}

TEST(SupportsCondition, Forms) {
  FakeApplier applier;
  const DeclarationProbe probe = applier.probe();
  const struct {
    std::string_view prelude;
    bool holds;
  } cases[] = {
      {"(display: grid)", true},
      {"(display: flow-root-ish)", false},
      {"(foo: bar)", false},
      {"not (foo: bar)", true},
      {"not (not (display: grid))", true},
      {"(display: grid) and (color: red)", true},
      {"(display: grid) and (foo: bar)", false},
      {"(foo: bar) or (display: none)", true},
      {"(foo: bar) or (baz: 1)", false},
      // The compiler accepts unrecognised pseudo-classes.
      {"selector(:has(a))", true},
      {"selector(a > b)", true},
      {"selector(a >)", true},
      // Unknown forms are false, so their negation holds.
      {"font-tech(color-colrv1)", false},
      {"not font-tech(color-colrv1)", true},
      {"(foo bar)", false},
      {"not (foo bar)", true},
  };
  for (const auto& c : cases) EXPECT_EQ(supports(c.prelude, probe), c.holds) << c.prelude;
}

TEST(SupportsCondition, SelectorThatDoesNotCompile) {
  // :not() nested deeper than the selector compiler takes.
  std::string nested = ".a";
  // The bound is inclusive, so the loop adds kMaxNotDepth + 1 wrappers, one more than the limit.
  for (int i = 0; i <= kMaxNotDepth; ++i) nested = ":not(" + nested + ")";
  EXPECT_FALSE(supports("selector(" + nested + ")", {}));
  EXPECT_TRUE(supports("not selector(" + nested + ")", {}));
}

TEST(SupportsCondition, ProbeGetsTheDeclarationAsParsed) {
  FakeApplier applier;
  EXPECT_TRUE(supports("(  display :  grid  )", applier.probe()));
  ASSERT_EQ(applier.seen.size(), 1u);
  EXPECT_EQ(applier.seen[0].name, "display");
  EXPECT_FALSE(applier.seen[0].important);
  // The spaces around the name and the value are gone, which leaves the single ident token.
  ASSERT_EQ(applier.seen[0].value.size(), 1u);
  EXPECT_TRUE(applier.seen[0].value[0].token.is_ident("grid"));
}

TEST(SupportsCondition, WithoutProbeNoDeclarationHolds) {
  EXPECT_FALSE(supports("(display: grid)", DeclarationProbe{}));
  EXPECT_TRUE(supports("not (display: grid)", DeclarationProbe{}));
  EXPECT_TRUE(supports("selector(p)", DeclarationProbe{}));
}

TEST(SupportsCondition, NestingBeyondTheCapIsFalse) {
  css::SupportsCondition leaf;
  leaf.kind = css::SupportsKind::Selector;
  leaf.raw = css::parse_component_values("p");
  // Each pass moves the tree so far into a new And node as its one child. An And of one child has
  // that child's value, so depth alone can change the answer.
  auto wrap = [](css::SupportsCondition inner, int levels) {
    for (int i = 0; i < levels; ++i) {
      css::SupportsCondition parent;
      parent.kind = css::SupportsKind::And;
      parent.children.push_back(std::move(inner));
      inner = std::move(parent);
    }
    return inner;
  };
  EXPECT_TRUE(supports_condition_matches(wrap(leaf, 20), {}));
  EXPECT_FALSE(supports_condition_matches(wrap(leaf, css::kMaxNestingDepth + 10), {}));
}

}  // namespace
}  // namespace qv::style
