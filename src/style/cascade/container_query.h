#pragma once
// @container conditions: converted once from the CSS parser's prelude into a
// tree of plain values (lengths in points, ratios, identifiers), and tested
// per element against the container facts of its ancestors. Evaluation is
// three-valued, and unknown never lets a rule apply.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "canvas/geometry.h"
#include "css/condition.h"
#include "css/rule.h"
#include "style/cascade/match_element.h"

namespace qv::style {

enum class ContainerFeature : std::uint8_t {
  Width = 0, Height = 1, InlineSize = 2, BlockSize = 3, AspectRatio = 4, Orientation = 5,
};

enum class QueryOperator : std::uint8_t {
  Equal = 0, Greater = 1, GreaterEqual = 2, Less = 3, LessEqual = 4,
};

enum class QueryResult : std::uint8_t { False, True, Unknown };

struct QueryValue {
  enum class Kind : std::uint8_t { Length, Ratio, Ident };
  Kind kind = Kind::Length;
  canvas::Pt length;
  float ratio = 0.0f;  // numerator / denominator
  std::string ident;   // as written

  static QueryValue of_length(canvas::Pt pt) { return {Kind::Length, pt, 0.0f, {}}; }
  static QueryValue of_ratio(float r) { return {Kind::Ratio, {}, r, {}}; }
  static QueryValue of_ident(std::string text) { return {Kind::Ident, {}, 0.0f, std::move(text)}; }

  // left op right. Values of different kinds compare false; identifiers
  // allow only = (ASCII case-insensitive); lengths compare as floats of their
  // points, ratios as floats; = allows a difference of 0.0001.
  static bool compare(const QueryValue& left, QueryOperator op, const QueryValue& right);
};

struct ContainerQuery {
  enum class Kind : std::uint8_t {
    PlainFeature,     // (feature: value)
    RangeFeature,     // (feature op value)
    IntervalFeature,  // (value op feature end_op end_value)
    BooleanFeature,   // (feature): keeps no feature
    Negation,         // children: one
    Conjunction,      // children, in order
    Disjunction,      // children, in order
    UnsupportedQuery, // what the conversion cannot keep
  };
  Kind kind = Kind::UnsupportedQuery;
  ContainerFeature feature = ContainerFeature::Width;
  QueryValue value;  // Plain, Range; Interval: the start value
  QueryOperator op = QueryOperator::Equal;  // Range; Interval: the start operator
  QueryValue end_value;                     // Interval
  QueryOperator end_op = QueryOperator::Equal;
  std::vector<ContainerQuery> children;

  QueryResult evaluate(const MatchElement& container) const;
};

// One enclosing @container of a rule.
struct ContainerCondition {
  std::optional<std::string> name;
  std::optional<ContainerQuery> query;
};

// Never fails: a node it cannot keep becomes UnsupportedQuery.
ContainerQuery convert_container_query(const css::QueryCondition& condition);
// Absolute lengths (in points, on the 1/1000 pt grid), ratios with a usable
// denominator and identifiers; nothing for anything else.
std::optional<QueryValue> convert_query_value(const css::FeatureValue& value);
// The condition of an @container rule: its name serialised as an
// identifier, its condition converted.
ContainerCondition container_condition_from_rule(const css::ContainerRule& rule);

// The container's value of a feature, when its container type and sizes
// give one.
std::optional<QueryValue> container_feature_value(ContainerFeature feature,
                                                  const MatchElement& container);

// Every condition must hold on some ancestor (searched from the parent
// outward, among those carrying the condition's name when it has one); the
// element itself is never its own container. An empty list holds.
bool container_conditions_match(std::span<const ContainerCondition> conditions,
                                AncestorChain ancestors);

}  // namespace qv::style
