/*
 * Checks how media query lists, container preludes and supports conditions are read from text.
 * Each helper turns its text into component values and hands them to the matching parser; the
 * tests then compare the serialised result or look into the condition tree. Failure shows
 * differently by grammar: a malformed media query stays in its list as "not all", while a bad
 * container prelude or supports condition yields no value at all. Syntax that is well formed but
 * not understood is kept as an unparsed or unknown node.
 */
#include "css/condition.h"

#include <gtest/gtest.h>

#include <string>

#include "css/parser.h"
#include "css/serialize.h"

namespace qv::css {
namespace {

MediaQueryList media(std::string_view text) {
  return parse_media_query_list(parse_component_values(text));
}

// Media query lists read into their structure: the serialised form shows
// qualifier, type, operators and typed values (min-/max- become ranges,
// reversed ranges are turned around, a malformed query is "not all").
TEST(MediaQueries, Structure) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Values are normalised as well as names: a bare 0 for width becomes 0px, the ratio 2 becomes
  // 2/1 and dppx is written x, while 96dpi keeps its unit. The min- prefix is also found behind a
  // vendor prefix. Mixing "and" with "or" at one level is malformed, but parentheses around the
  // inner group make it valid.
  const Case cases[] = {
      {"print", "print"},
      {"not screen", "not screen"},
      {"ONLY Screen and (color)", "only screen and (color)"},
      {"screen, print", "screen, print"},
      {"tv", "tv"},
      {"(width >= 500px)", "(width >= 500px)"},
      {"(min-width: 100px)", "(width >= 100px)"},
      {"(MAX-WIDTH: 10em)", "(width <= 10em)"},
      {"(300px < width)", "(width > 300px)"},
      {"(400px <= width <= 900px)", "(400px <= width <= 900px)"},
      {"(900px > height > 1px)", "(900px > height > 1px)"},
      {"(width:0)", "(width: 0px)"},
      {"(orientation: portrait)", "(orientation: portrait)"},
      {"(hover)", "(hover)"},
      {"(aspect-ratio: 16/9)", "(aspect-ratio: 16/9)"},
      {"(aspect-ratio: 2)", "(aspect-ratio: 2/1)"},
      {"(resolution: 2dppx)", "(resolution: 2x)"},
      {"(min-resolution: 96dpi)", "(resolution >= 96dpi)"},
      {"(grid: 1)", "(grid: 1)"},
      {"(-webkit-min-device-pixel-ratio: 2)", "(-webkit-device-pixel-ratio >= 2)"},
      {"(--custom: 1)", "(--custom: 1)"},
      {"(device-posture: continuous)", "(device-posture: continuous)"},
      {"not (width > 10em)", "not (width > 10em)"},
      {"((width > 1px) or (height > 1px)) and (color)",
       "((width > 1px) or (height > 1px)) and (color)"},
      {"screen and (not (color))", "screen and (not (color))"},
      {"(foo bar)", "(foo bar)"},
      {"foo(bar)", "foo(bar)"},
      // Malformed queries: "not all", each on its own in a list.
      {"(a) and (b) or (c)", "not all"},
      {"screen and (color) or (hover)", "not all"},
      {"only (color)", "not all"},
      {"screen (color)", "not all"},
      {"and", "not all"},
      {", print", "not all, print"},
      {"(min-width: 1px) and", "not all"},
      {"12px", "not all"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize_media_query_list(media(c.input)), c.expected) << c.input;
  }
  // Blank input is an empty list, unlike the empty item before the comma in ", print", which
  // counts as a malformed query.
  EXPECT_TRUE(media("").empty());
  EXPECT_TRUE(media("  ").empty());
}

TEST(MediaQueries, FeatureFields) {
  MediaQueryList q = media("screen and (400px <= width < 50em), (min-aspect-ratio: 16 / 9), "
                           "(Prefers-Color-Scheme: Dark), (--x), (shape: rect), (color: 8)");
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].type, MediaType::Screen);
  // The media type is held apart from the condition, so the feature after "screen and" is the root
  // of the tree, with no And node around it.
  const QueryFeature& interval = q[0].condition->feature;
  EXPECT_EQ(interval.form, FeatureForm::Interval);
  EXPECT_EQ(interval.name.kind, FeatureNameKind::Standard);
  // An interval keeps its written order: value and op are the left side, "400px <=", and end_op
  // and end_value the right side, "< 50em". In the Range form the operator reads from the feature
  // to the value instead, so "300px < width" becomes "width > 300px".
  EXPECT_EQ(interval.value.kind, FeatureValueKind::Length);
  EXPECT_EQ(interval.value.number, 400.0f);
  EXPECT_EQ(interval.value.length_unit, LengthUnit::Px);
  EXPECT_EQ(interval.op, RangeOperator::LessEqual);
  EXPECT_EQ(interval.end_op, RangeOperator::Less);
  EXPECT_EQ(interval.end_value.length_unit, LengthUnit::Em);

  // A query that names no type applies to all of them.
  EXPECT_EQ(q[1].type, MediaType::All);
  const QueryFeature& ratio = q[1].condition->feature;
  EXPECT_EQ(ratio.form, FeatureForm::Range);
  EXPECT_EQ(ratio.op, RangeOperator::GreaterEqual);
  EXPECT_EQ(ratio.value.kind, FeatureValueKind::Ratio);
  EXPECT_EQ(ratio.value.number, 16.0f);
  EXPECT_EQ(ratio.value.denominator, 9.0f);

  // Standard names are lower-cased; identifier values keep their case.
  const QueryFeature& scheme = q[2].condition->feature;
  EXPECT_EQ(scheme.name.text, "prefers-color-scheme");
  EXPECT_EQ(scheme.value.text, "Dark");
  EXPECT_EQ(q[3].condition->feature.name.kind, FeatureNameKind::Custom);
  EXPECT_EQ(q[3].condition->feature.form, FeatureForm::Boolean);
  EXPECT_EQ(q[4].condition->feature.name.kind, FeatureNameKind::Unknown);
  // A whole number for color goes into the integer field, not into number, which holds lengths and
  // ratio numerators.
  EXPECT_EQ(q[5].condition->feature.value.kind, FeatureValueKind::Integer);
  EXPECT_EQ(q[5].condition->feature.value.integer, 8);
}

TEST(MediaQueries, OperatorsNeedAdjacentEquals) {
  // "< =" with a space is no operator: the parenthesis is general-enclosed.
  MediaQueryList q = media("(width < = 10px)");
  // The query survives with an unparsed condition; it does not turn into "not all".
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].condition->kind, ConditionKind::Unparsed);
  // Mixed directions in an interval are not an interval either.
  EXPECT_EQ(media("(1px < width > 2px)")[0].condition->kind, ConditionKind::Unparsed);
}

std::optional<ContainerPrelude> container(std::string_view text) {
  return parse_container_prelude(parse_component_values(text));
}

TEST(ContainerPreludes, NameAndCondition) {
  auto a = container("sidebar (width >= 300px)");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "sidebar");
  EXPECT_EQ(a->condition->feature.form, FeatureForm::Range);
  EXPECT_EQ(a->condition->feature.op, RangeOperator::GreaterEqual);

  auto b = container("sidebar");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name, "sidebar");
  // Name and condition are each optional, so a test must check for the condition before reading
  // through it.
  EXPECT_FALSE(b->condition);

  auto c = container("not ((width > 100px) and style(--x: 1))");
  ASSERT_TRUE(c);
  // "not" is read as the operator, never as a container name.
  EXPECT_FALSE(c->name);
  ASSERT_EQ(c->condition->kind, ConditionKind::Not);
  // Not holds its operand as its first child. The parentheses around the operand add no node, so
  // the And is found directly beneath.
  const QueryCondition& conj = c->condition->children[0];
  ASSERT_EQ(conj.kind, ConditionKind::And);
  EXPECT_EQ(conj.children[0].kind, ConditionKind::Feature);
  EXPECT_EQ(conj.children[1].kind, ConditionKind::Style);
  EXPECT_EQ(serialize_component_values(conj.children[1].raw), "--x: 1");

  auto d = container("(aspect-ratio > 16/9) or (orientation: landscape) or (width)");
  ASSERT_TRUE(d);
  // A chain of one operator is flat: three operands give one Or with three children, in source
  // order.
  ASSERT_EQ(d->condition->kind, ConditionKind::Or);
  EXPECT_EQ(d->condition->children[0].feature.value.kind, FeatureValueKind::Ratio);
  EXPECT_EQ(d->condition->children[1].feature.value.kind, FeatureValueKind::Ident);
  EXPECT_EQ(d->condition->children[2].feature.form, FeatureForm::Boolean);

  // Only the six size features are standard in a container condition.
  auto e = container("(color > 2) and (inline-size > 1px)");
  ASSERT_TRUE(e);
  // An unknown feature does not make the prelude fail. color is standard in a media query but not
  // here.
  EXPECT_EQ(e->condition->children[0].feature.name.kind, FeatureNameKind::Unknown);
  EXPECT_EQ(e->condition->children[1].feature.name.kind, FeatureNameKind::Standard);

  EXPECT_EQ(serialize_query_condition(*container("card (100px < width <= 400px)")->condition),
            "(100px < width <= 400px)");

  // Refused are an empty prelude, reserved words used as a name, two names, mixed operators
  // without parentheses, and tokens left over after the condition.
  for (const char* bad : {"", "none (width > 1px)", "a b", "and (width > 1px)", "inherit",
                          "(a) and (b) or (c)", "card (width > 1px) extra"}) {
    EXPECT_FALSE(container(bad)) << bad;
  }
}

std::optional<SupportsCondition> supports(std::string_view text) {
  return parse_supports_condition(parse_component_values(text));
}

TEST(SupportsConditions, Structure) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Serialising drops what carries no meaning for the condition: doubled parentheses collapse, the
  // importance marker goes, and spaces at the edges of a selector() argument are trimmed.
  const Case cases[] = {
      {"(display: grid)", "(display: grid)"},
      {"not (foo: bar)", "not (foo: bar)"},
      {"selector(:has(a))", "selector(:has(a))"},
      {"selector( a > )", "selector(a >)"},
      {"(a: b) and (c: d) and (e: f)", "(a: b) and (c: d) and (e: f)"},
      {"(a: b) or (not (c: d))", "(a: b) or (not (c: d))"},
      {"((a: b))", "(a: b)"},
      {"(color: red !important)", "(color: red)"},
      {"font-tech(color-COLRv1)", "font-tech(color-COLRv1)"},
      {"(foo)", "(foo)"},
      {"(--x: {a})", "(--x: {a})"},
  };
  for (const Case& c : cases) {
    auto cond = supports(c.input);
    ASSERT_TRUE(cond) << c.input;
    EXPECT_EQ(serialize_supports_condition(*cond), c.expected) << c.input;
  }
  auto decl = supports("(Display : grid)");
  EXPECT_EQ(decl->kind, SupportsKind::Declaration);
  // The property keeps its case, unlike standard media feature names, and the space before the
  // colon is not part of it.
  EXPECT_EQ(decl->property, "Display");
  // Without a colon this is no declaration, yet it still parses, as an Unknown node.
  EXPECT_EQ(supports("(foo)")->kind, SupportsKind::Unknown);
  EXPECT_EQ(supports("selector(a b)")->kind, SupportsKind::Selector);

  // A declaration needs its parentheses, and every operator needs its operands; two conditions
  // side by side need an operator between them.
  for (const char* bad : {"", "display: grid", "(a: b) and (c: d) or (e: f)", "not", "(a: b) and",
                          "(a: b) (c: d)"}) {
    EXPECT_FALSE(supports(bad)) << bad;
  }
}

}  // namespace
}  // namespace qv::css
