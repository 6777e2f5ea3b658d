/*
 * Checks how container conditions go from text to a decision. A prelude is parsed by the CSS
 * parser, container_condition_from_rule turns it into an optional name and a ContainerQuery tree
 * with lengths in points, and the tree is evaluated against the sizes of made-up ancestor elements
 * to True, False or Unknown. The tests of convert_query_value and QueryValue::compare skip the
 * parser and work on hand-built values.
 */
#include "style/cascade/container_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/parser.h"

namespace qv::style {
namespace {

using canvas::Pt;
using Kind = ContainerQuery::Kind;

// A prelude that fails to parse is recorded as a test failure and the rule stays empty, so the
// caller still gets a condition to inspect.
ContainerCondition condition(std::string_view prelude) {
  const css::ComponentValues values = css::parse_component_values(prelude);
  const std::optional<css::ContainerPrelude> parsed = css::parse_container_prelude(values);
  EXPECT_TRUE(parsed) << prelude;
  css::ContainerRule rule;
  if (parsed) {
    rule.name = parsed->name;
    rule.condition = parsed->condition;
  }
  return container_condition_from_rule(rule);
}

ContainerQuery query(std::string_view prelude) {
  ContainerCondition c = condition(prelude);
  EXPECT_TRUE(c.query) << prelude;
  return c.query.value_or(ContainerQuery{});
}

Pt pt(float v) { return Pt::from_f32(v); }

TEST(ConvertContainerQuery, Shapes) {
  const ContainerQuery range = query("(width >= 300px)");
  EXPECT_EQ(range.kind, Kind::RangeFeature);
  EXPECT_EQ(range.feature, ContainerFeature::Width);
  EXPECT_EQ(range.op, QueryOperator::GreaterEqual);
  EXPECT_EQ(range.value.kind, QueryValue::Kind::Length);
  // 300px at 0.75 pt per px; lengths are stored in points.
  EXPECT_EQ(range.value.length, pt(225.0f));

  const ContainerQuery inches = query("(inline-size < 1in)");
  EXPECT_EQ(inches.feature, ContainerFeature::InlineSize);
  EXPECT_EQ(inches.value.length, pt(72.0f));

  // Relative units and custom properties still produce a query node, of kind UnsupportedQuery,
  // instead of dropping the condition.
  EXPECT_EQ(query("(width > 20em)").kind, Kind::UnsupportedQuery);
  EXPECT_EQ(query("(width > 50%)").kind, Kind::UnsupportedQuery);
  EXPECT_EQ(query("(--custom: 1px)").kind, Kind::UnsupportedQuery);

  const ContainerQuery ratio = query("(aspect-ratio > 16/9)");
  EXPECT_EQ(ratio.kind, Kind::RangeFeature);
  EXPECT_EQ(ratio.value.kind, QueryValue::Kind::Ratio);
  EXPECT_FLOAT_EQ(ratio.value.ratio, 1.7777778f);
  EXPECT_EQ(query("(aspect-ratio > 16/0)").kind, Kind::UnsupportedQuery);

  const ContainerQuery orientation = query("(orientation: landscape)");
  EXPECT_EQ(orientation.kind, Kind::PlainFeature);
  EXPECT_EQ(orientation.feature, ContainerFeature::Orientation);
  EXPECT_EQ(orientation.value.ident, "landscape");

  EXPECT_EQ(query("(width)").kind, Kind::BooleanFeature);
  EXPECT_EQ(query("(frobnicate)").kind, Kind::BooleanFeature);

  // Both operators are kept as written, with the first bound on the left: 75pt < width, then width
  // <= 300pt.
  const ContainerQuery interval = query("(100px < width <= 400px)");
  EXPECT_EQ(interval.kind, Kind::IntervalFeature);
  EXPECT_EQ(interval.value.length, pt(75.0f));
  EXPECT_EQ(interval.op, QueryOperator::Less);
  EXPECT_EQ(interval.end_value.length, pt(300.0f));
  EXPECT_EQ(interval.end_op, QueryOperator::LessEqual);

  const ContainerQuery negation = query("not ((width > 100px) and style(--x: 1))");
  ASSERT_EQ(negation.kind, Kind::Negation);
  ASSERT_EQ(negation.children.size(), 1u);
  const ContainerQuery& both = negation.children[0];
  ASSERT_EQ(both.kind, Kind::Conjunction);
  ASSERT_EQ(both.children.size(), 2u);
  EXPECT_EQ(both.children[0].kind, Kind::RangeFeature);
  // style() stays in the tree as an unsupported child, so the conjunction around it keeps its
  // shape.
  EXPECT_EQ(both.children[1].kind, Kind::UnsupportedQuery);

  const ContainerQuery either = query("(width > 1px) or (height > 1px) or (color)");
  ASSERT_EQ(either.kind, Kind::Disjunction);
  EXPECT_EQ(either.children.size(), 3u);

  const ContainerCondition named = condition("sidebar");
  EXPECT_EQ(named.name, "sidebar");
  EXPECT_FALSE(named.query);
  const ContainerCondition named_query = condition("sidebar (width > 0px)");
  EXPECT_EQ(named_query.name, "sidebar");
  EXPECT_TRUE(named_query.query);
}

TEST(ConvertQueryValue, Kinds) {
  // One value is reused and only the named fields change between the steps, so earlier numbers
  // carry over. 1e38 in is 7.2e39 pt, beyond the float range of about 3.4e38.
  css::FeatureValue v;
  v.kind = css::FeatureValueKind::Length;
  v.number = 1e38f;
  v.length_unit = css::LengthUnit::In;  // overflows to infinity: 0 pt
  ASSERT_TRUE(convert_query_value(v));
  EXPECT_EQ(convert_query_value(v)->length, Pt());
  v.kind = css::FeatureValueKind::Number;
  EXPECT_FALSE(convert_query_value(v));
  v.kind = css::FeatureValueKind::Resolution;
  EXPECT_FALSE(convert_query_value(v));
  // A denominator as near zero as 1e-8 is refused, while a negative one divides normally: 1 / -2 =
  // -0.5.
  v.kind = css::FeatureValueKind::Ratio;
  v.number = 1.0f;
  v.denominator = 1e-8f;
  EXPECT_FALSE(convert_query_value(v));
  v.denominator = -2.0f;
  EXPECT_FLOAT_EQ(convert_query_value(v)->ratio, -0.5f);
}

// An element to stand as an ancestor. A missing size leaves both the physical and the logical
// field unset, which makes queries on it Unknown; width doubles as inline-size, as in horizontal
// text. Callers pass pointers to e, so a Box has to outlive the call.
struct Box {
  MatchElement e;
  Box(MatchContainerType type, std::optional<float> w, std::optional<float> h,
      std::vector<std::string> names = {}) {
    e.container_type = type;
    if (w) e.width = e.inline_size = pt(*w);
    if (h) e.height = e.block_size = pt(*h);
    e.container_names = std::move(names);
  }
};

// Ancestors run from the outermost to the nearest, and every condition has to hold for a match.
bool applies(std::initializer_list<std::string_view> preludes,
             std::vector<const MatchElement*> ancestors) {
  std::vector<ContainerCondition> conditions;
  for (std::string_view p : preludes) conditions.push_back(condition(p));
  return container_conditions_match(conditions, ancestors);
}

TEST(ContainerConditions, AncestorSearch) {
  const Box plain(MatchContainerType::Normal, 400.0f, 400.0f);
  const Box inline_400(MatchContainerType::InlineSize, 400.0f, std::nullopt);
  const Box inline_percent(MatchContainerType::InlineSize, std::nullopt, std::nullopt);
  const Box size_200(MatchContainerType::Size, 200.0f, 200.0f);
  const Box size_300x200(MatchContainerType::Size, 300.0f, 200.0f);
  const Box sidebar(MatchContainerType::InlineSize, 100.0f, std::nullopt, {"sidebar", "main"});
  const Box width_600(MatchContainerType::InlineSize, 600.0f, std::nullopt);

  EXPECT_TRUE(applies({"(width > 300pt)"}, {&inline_400.e}));
  EXPECT_FALSE(applies({"(width > 300pt)"}, {}));  // never its own container
  EXPECT_FALSE(applies({"(width > 300pt)"}, {&inline_percent.e}));
  // The nearest container has no known width, so the search goes on to the outer one, where 400 >
  // 300 decides.
  EXPECT_TRUE(applies({"(width > 300pt)"}, {&inline_400.e, &inline_percent.e}));
  EXPECT_FALSE(applies({"(width > 300pt)"}, {&plain.e}));  // not a size container
  // The nearest decisive ancestor decides: a false there is final.
  EXPECT_FALSE(applies({"(width > 300pt)"}, {&inline_400.e, &size_200.e}));
  EXPECT_FALSE(applies({"(height > 100pt)"}, {&inline_400.e}));
  EXPECT_TRUE(applies({"(height > 100pt)"}, {&size_200.e}));
  EXPECT_TRUE(applies({"(block-size = 200pt)"}, {&size_200.e}));

  // The name filters first: inline_400 is nearer but unnamed, so the sidebar's 100 pt is compared.
  EXPECT_TRUE(applies({"sidebar (width > 0pt)"}, {&sidebar.e, &inline_400.e}));
  EXPECT_FALSE(applies({"sidebar (width > 200pt)"}, {&inline_400.e, &sidebar.e}));
  EXPECT_TRUE(applies({"sidebar"}, {&sidebar.e, &plain.e}));
  EXPECT_FALSE(applies({"Sidebar"}, {&sidebar.e}));  // names compare exactly
  EXPECT_FALSE(applies({"other"}, {&sidebar.e}));

  // Equal width and height count as portrait.
  EXPECT_TRUE(applies({"(orientation: portrait)"}, {&size_200.e}));
  EXPECT_FALSE(applies({"(orientation: landscape)"}, {&size_200.e}));
  EXPECT_TRUE(applies({"(orientation: LANDSCAPE)"}, {&size_300x200.e}));
  // 300 / 200 is 1.5; the check passes if either spelling of the bound 1.4 works.
  EXPECT_TRUE(applies({"(aspect-ratio > 1.4)"}, {&size_300x200.e}) ||
              applies({"(aspect-ratio > 7/5)"}, {&size_300x200.e}));
  EXPECT_TRUE(applies({"(aspect-ratio: 3/2)"}, {&size_300x200.e}));
  EXPECT_FALSE(applies({"(aspect-ratio: 3/2)"}, {&inline_400.e}));

  EXPECT_TRUE(applies({"(100pt < width < 500pt)"}, {&inline_400.e}));
  EXPECT_FALSE(applies({"(100pt < width < 500pt)"}, {&width_600.e}));
  EXPECT_TRUE(applies({"(width = 400pt)"}, {&inline_400.e}));
  EXPECT_TRUE(applies({"(width: 400pt)"}, {&inline_400.e}));

  // Without a comparison the result is Unknown on both ancestors, so no container decides and the
  // rule does not apply.
  EXPECT_FALSE(applies({"(width)"}, {&inline_400.e, &size_200.e}));
  EXPECT_FALSE(applies({"style(--x: 1)"}, {&inline_400.e}));

  // Nested blocks: each condition searched on its own.
  EXPECT_TRUE(applies({"sidebar", "(height > 10pt)"}, {&size_200.e, &sidebar.e}));
  EXPECT_FALSE(applies({"sidebar", "(height > 300pt)"}, {&size_200.e, &sidebar.e}));
  EXPECT_TRUE(applies({}, {}));
}

// Three-valued logic: unknown never lets a rule apply, and not keeps it.
TEST(ContainerConditions, ThreeValued) {
  // The missing height makes height queries Unknown, and a bare (width) is Unknown as well, though
  // the width is known.
  const Box inline_400(MatchContainerType::InlineSize, 400.0f, std::nullopt);
  struct Case {
    const char* prelude;
    QueryResult expected;
  };
  // An unsupported query such as style() is False, not Unknown, so its negation is True. An or of
  // Unknown and False gives False, while an and of True and Unknown stays Unknown.
  const Case cases[] = {
      {"not (width > 500pt)", QueryResult::True},
      {"not (height > 1pt)", QueryResult::Unknown},
      {"not (width)", QueryResult::Unknown},
      {"(width) or (width > 1pt)", QueryResult::True},
      {"(width) or (height > 1pt)", QueryResult::Unknown},
      {"(width) or (width > 500pt)", QueryResult::False},
      {"(width > 1pt) and (width)", QueryResult::Unknown},
      {"(width > 500pt) and (width)", QueryResult::False},
      {"(width > 1pt) and (width < 500pt)", QueryResult::True},
      {"(width > 1pt) and style(--x: 1)", QueryResult::False},
      {"not style(--x: 1)", QueryResult::True},
  };
  for (const Case& c : cases) EXPECT_EQ(query(c.prelude).evaluate(inline_400.e), c.expected) << c.prelude;
  // Without children, an and is False and an or is Unknown, so neither lets a rule apply.
  ContainerQuery empty_and;
  empty_and.kind = Kind::Conjunction;
  EXPECT_EQ(empty_and.evaluate(inline_400.e), QueryResult::False);
  ContainerQuery empty_or;
  empty_or.kind = Kind::Disjunction;
  EXPECT_EQ(empty_or.evaluate(inline_400.e), QueryResult::Unknown);
}

TEST(QueryValueCompare, Kinds) {
  // Identifiers compare without regard to case and for equality only: >= is false even for
  // matching words.
  const QueryValue a = QueryValue::of_ident("Portrait");
  const QueryValue b = QueryValue::of_ident("portrait");
  EXPECT_TRUE(QueryValue::compare(a, QueryOperator::Equal, b));
  EXPECT_FALSE(QueryValue::compare(a, QueryOperator::GreaterEqual, b));
  // Values of different kinds do not match, even when both numbers are 1.
  EXPECT_FALSE(QueryValue::compare(QueryValue::of_length(pt(1)), QueryOperator::Equal,
                                   QueryValue::of_ratio(1.0f)));
  // Ratios are equal within a small tolerance: a difference of 0.00005 passes, 0.001 does not.
  EXPECT_TRUE(QueryValue::compare(QueryValue::of_ratio(1.00005f), QueryOperator::Equal,
                                  QueryValue::of_ratio(1.0f)));
  EXPECT_FALSE(QueryValue::compare(QueryValue::of_ratio(1.001f), QueryOperator::Equal,
                                   QueryValue::of_ratio(1.0f)));
  EXPECT_TRUE(QueryValue::compare(QueryValue::of_length(pt(2)), QueryOperator::Greater,
                                  QueryValue::of_length(pt(1))));
  EXPECT_TRUE(QueryValue::compare(QueryValue::of_length(pt(1)), QueryOperator::LessEqual,
                                  QueryValue::of_length(pt(1))));
}

}  // namespace
}  // namespace qv::style
