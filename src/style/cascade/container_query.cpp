/*
 * Converts parsed @container preludes into ContainerQuery trees and tests those trees against an
 * element's ancestors. container_condition_from_rule builds a condition through
 * convert_container_query and convert_query_value. container_conditions_match then hands each
 * condition to condition_holds, which walks the ancestor chain and calls evaluate, and evaluate
 * gets the container's side of a comparison from container_feature_value. Unknown means that this
 * container cannot answer and moves the search outward, while True and False end it.
 */
#include "style/cascade/container_query.h"

#include <algorithm>
#include <cmath>

#include "css/serialize.h"
#include "css/units.h"
#include "style/cascade/detail/text.h"

namespace qv::style {

namespace {

constexpr float kEqualTolerance = 0.0001f;
constexpr float kFloatEpsilon = 1.1920929e-7f;

// The lookup is exact and case-sensitive. A name of another kind or outside the table gives
// nothing, which the conversion turns into an unsupported query.
std::optional<ContainerFeature> size_feature(const css::FeatureName& name) {
  if (name.kind != css::FeatureNameKind::Standard) return std::nullopt;
  static constexpr std::pair<std::string_view, ContainerFeature> kFeatures[] = {
      {"width", ContainerFeature::Width},
      {"height", ContainerFeature::Height},
      {"inline-size", ContainerFeature::InlineSize},
      {"block-size", ContainerFeature::BlockSize},
      {"aspect-ratio", ContainerFeature::AspectRatio},
      {"orientation", ContainerFeature::Orientation},
  };
  for (const auto& [text, feature] : kFeatures) {
    if (name.text == text) return feature;
  }
  return std::nullopt;
}

ContainerQuery unsupported() { return ContainerQuery{}; }

// Lengths must be equal as Pt here, with no tolerance, while compare tests = on floats. Only
// ratios get the tolerance.
bool plain_equal(const QueryValue& container, const QueryValue& stored) {
  if (container.kind != stored.kind) return false;
  switch (stored.kind) {
    case QueryValue::Kind::Length: return container.length == stored.length;
    case QueryValue::Kind::Ratio: return std::fabs(container.ratio - stored.ratio) <= kEqualTolerance;
    case QueryValue::Kind::Ident: return detail::ascii_iequals(container.ident, stored.ident);
  }
  return false;
}

QueryResult of_bool(bool b) { return b ? QueryResult::True : QueryResult::False; }

bool lists_name(const MatchElement& e, const std::string& name) {
  return std::find(e.container_names.begin(), e.container_names.end(), name) !=
         e.container_names.end();
}

// The nearest container with a definite answer decides, even when that answer is False: if the
// parent says Unknown and the grandparent False, no ancestor further out is asked. A name without
// a query needs only an ancestor that lists it; with neither, nothing holds.
bool condition_holds(const ContainerCondition& condition, AncestorChain ancestors) {
  if (!condition.name && !condition.query) return false;
  // The parent stands last in the chain. Testing i before the decrement keeps the unsigned index
  // from wrapping: a chain of 3 visits 2, 1, 0.
  for (std::size_t i = ancestors.size(); i-- > 0;) {
    const MatchElement& container = *ancestors[i];
    if (condition.name && !lists_name(container, *condition.name)) continue;
    if (!condition.query) return true;
    const QueryResult r = condition.query->evaluate(container);
    if (r != QueryResult::Unknown) return r == QueryResult::True;
  }
  return false;
}

}  // namespace

bool QueryValue::compare(const QueryValue& left, QueryOperator op, const QueryValue& right) {
  if (left.kind != right.kind) return false;
  float l = 0.0f;
  float r = 0.0f;
  switch (left.kind) {
    case Kind::Ident:
      return op == QueryOperator::Equal && detail::ascii_iequals(left.ident, right.ident);
    case Kind::Ratio:
      l = left.ratio;
      r = right.ratio;
      break;
    case Kind::Length:
      l = left.length.to_f32();
      r = right.length.to_f32();
      break;
  }
  switch (op) {
    // Only = has the tolerance: 1.7777 equals 16/9 (about 1.77778) here, yet 1.7777 >= 16/9 is
    // false.
    case QueryOperator::Equal: return std::fabs(l - r) <= kEqualTolerance;
    case QueryOperator::Greater: return l > r;
    case QueryOperator::GreaterEqual: return l >= r;
    case QueryOperator::Less: return l < r;
    case QueryOperator::LessEqual: return l <= r;
  }
  return false;
}

QueryResult ContainerQuery::evaluate(const MatchElement& container) const {
  switch (kind) {
    case Kind::Negation: {
      if (children.empty()) return QueryResult::Unknown;
      const QueryResult r = children.front().evaluate(container);
      // Unknown passes through unchanged, so negation cannot turn a missing answer into a match.
      return r == QueryResult::Unknown ? r : of_bool(r == QueryResult::False);
    }
    // The first child that is not True decides, so child order counts: Unknown before False gives
    // Unknown and the search goes on outward, False before Unknown gives False and ends it.
    case Kind::Conjunction: {
      if (children.empty()) return QueryResult::False;
      for (const ContainerQuery& c : children) {
        const QueryResult r = c.evaluate(container);
        if (r != QueryResult::True) return r;
      }
      return QueryResult::True;
    }
    // True wins at once, and otherwise one False outweighs any number of Unknowns. With no
    // children the result is Unknown.
    case Kind::Disjunction: {
      bool any_false = false;
      for (const ContainerQuery& c : children) {
        const QueryResult r = c.evaluate(container);
        if (r == QueryResult::True) return r;
        any_false = any_false || r == QueryResult::False;
      }
      return any_false ? QueryResult::False : QueryResult::Unknown;
    }
    // False rather than Unknown, so condition_holds stops at this container instead of trying one
    // further out.
    case Kind::UnsupportedQuery:
      return QueryResult::False;
    case Kind::BooleanFeature:
      return QueryResult::Unknown;
    case Kind::PlainFeature: {
      const auto v = container_feature_value(feature, container);
      if (!v) return QueryResult::Unknown;
      return of_bool(plain_equal(*v, value));
    }
    case Kind::RangeFeature: {
      const auto v = container_feature_value(feature, container);
      if (!v) return QueryResult::Unknown;
      return of_bool(QueryValue::compare(*v, op, value));
    }
    // The start value is the left operand and the feature the right one, then the feature moves to
    // the left. For 400px < width <= 700px and a 360pt container, 300 < 360 and 360 <= 525 both
    // hold.
    case Kind::IntervalFeature: {
      const auto v = container_feature_value(feature, container);
      if (!v) return QueryResult::Unknown;
      return of_bool(QueryValue::compare(value, op, *v) && QueryValue::compare(*v, end_op, end_value));
    }
  }
  return QueryResult::False;
}

std::optional<QueryValue> convert_query_value(const css::FeatureValue& value) {
  switch (value.kind) {
    case css::FeatureValueKind::Length: {
      // Pixels become points at 0.75 each, so 400px is stored as 300pt, the unit of the
      // container's own sizes.
      const std::optional<float> px = css::absolute_length_to_px(value.number, value.length_unit);
      if (!px) return std::nullopt;
      // Pt::from_f32 gives 0 for a non-finite product and rounds to the
      // 1/1000 pt grid otherwise.
      return QueryValue::of_length(canvas::Pt::from_f32(*px * 0.75f));
    }
    case css::FeatureValueKind::Ratio:
      // The negated comparison also refuses a NaN denominator, besides zero and values too small
      // to divide by.
      if (!(std::fabs(value.denominator) > kFloatEpsilon)) return std::nullopt;
      return QueryValue::of_ratio(value.number / value.denominator);
    case css::FeatureValueKind::Ident:
      return QueryValue::of_ident(value.text);
    default:
      return std::nullopt;
  }
}

ContainerQuery convert_container_query(const css::QueryCondition& condition) {
  ContainerQuery q;
  switch (condition.kind) {
    case css::ConditionKind::Feature: {
      const css::QueryFeature& f = condition.feature;
      // Decided before the name is looked up, so a boolean feature with an unlisted name also
      // becomes BooleanFeature, which evaluates to Unknown, and not an unsupported query.
      if (f.form == css::FeatureForm::Boolean) {
        q.kind = ContainerQuery::Kind::BooleanFeature;
        return q;
      }
      const std::optional<ContainerFeature> feature = size_feature(f.name);
      if (!feature) return unsupported();
      const std::optional<QueryValue> v = convert_query_value(f.value);
      if (!v) return unsupported();
      q.feature = *feature;
      q.value = *v;
      // The cast needs the parser's operators to have the same numeric values as QueryOperator, so
      // neither enum can be renumbered alone.
      q.op = static_cast<QueryOperator>(f.op);
      switch (f.form) {
        case css::FeatureForm::Plain:
          q.kind = ContainerQuery::Kind::PlainFeature;
          q.op = QueryOperator::Equal;
          break;
        case css::FeatureForm::Range:
          q.kind = ContainerQuery::Kind::RangeFeature;
          break;
        case css::FeatureForm::Interval: {
          const std::optional<QueryValue> end = convert_query_value(f.end_value);
          if (!end) return unsupported();
          q.kind = ContainerQuery::Kind::IntervalFeature;
          q.end_value = *end;
          q.end_op = static_cast<QueryOperator>(f.end_op);
          break;
        }
        case css::FeatureForm::Boolean:
          break;
      }
      return q;
    }
    case css::ConditionKind::Not:
      // Keeps the rule that a converted Negation has one child, the one evaluate reads.
      if (condition.children.empty()) return unsupported();
      q.kind = ContainerQuery::Kind::Negation;
      q.children.push_back(convert_container_query(condition.children.front()));
      return q;
    case css::ConditionKind::And:
    case css::ConditionKind::Or:
      q.kind = condition.kind == css::ConditionKind::And ? ContainerQuery::Kind::Conjunction
                                                         : ContainerQuery::Kind::Disjunction;
      // Order is kept because a Conjunction's result can depend on it. A child that cannot be
      // converted stays in the list as an unsupported node and does not discard its siblings.
      for (const css::QueryCondition& c : condition.children) {
        q.children.push_back(convert_container_query(c));
      }
      return q;
    default:
      return unsupported();
  }
}

ContainerCondition container_condition_from_rule(const css::ContainerRule& rule) {
  ContainerCondition c;
  // An empty name counts as no name. The serialised form is what lists_name compares, character
  // for character, with the container's names.
  if (rule.name && !rule.name->empty()) c.name = css::serialize_identifier(*rule.name);
  if (rule.condition) c.query = convert_container_query(*rule.condition);
  return c;
}

std::optional<QueryValue> container_feature_value(ContainerFeature feature,
                                                  const MatchElement& container) {
  // Width and inline size need containment on the inline axis only; the other features involve the
  // block axis, so just a Size container answers them. A type or size that is missing gives
  // nothing, which evaluate reports as Unknown.
  const bool inline_or_size = container.container_type == MatchContainerType::InlineSize ||
                              container.container_type == MatchContainerType::Size;
  const bool size = container.container_type == MatchContainerType::Size;
  const auto length = [](const std::optional<canvas::Pt>& v) -> std::optional<QueryValue> {
    if (!v) return std::nullopt;
    return QueryValue::of_length(*v);
  };
  switch (feature) {
    case ContainerFeature::Width: return inline_or_size ? length(container.width) : std::nullopt;
    case ContainerFeature::Height: return size ? length(container.height) : std::nullopt;
    case ContainerFeature::InlineSize:
      return inline_or_size ? length(container.inline_size) : std::nullopt;
    case ContainerFeature::BlockSize: return size ? length(container.block_size) : std::nullopt;
    case ContainerFeature::AspectRatio:
      // A height of zero or less gives no ratio, which also keeps the division below from dividing
      // by zero.
      if (!size || !container.width || !container.height || !(*container.height > canvas::Pt()))
        return std::nullopt;
      return QueryValue::of_ratio(container.width->to_f32() / container.height->to_f32());
    case ContainerFeature::Orientation:
      if (!size || !container.width || !container.height) return std::nullopt;
      // The comparison is strict, so a square container, say 300pt by 300pt, is portrait.
      return QueryValue::of_ident(*container.width > *container.height ? "landscape" : "portrait");
  }
  return std::nullopt;
}

bool container_conditions_match(std::span<const ContainerCondition> conditions,
                                AncestorChain ancestors) {
  // Tested before the ancestors, so that a rule without conditions still applies to an element
  // that has none.
  if (conditions.empty()) return true;
  if (ancestors.empty()) return false;
  // Each condition searches the whole chain by itself, so two nested @container rules may be met
  // by different ancestors.
  return std::all_of(conditions.begin(), conditions.end(), [&](const ContainerCondition& c) {
    return condition_holds(c, ancestors);
  });
}

}  // namespace qv::style
