#pragma once
// The condition structures of at-rule preludes: media query lists (@media,
// @import), container conditions (@container) and @supports conditions.
// They are syntax only: no evaluation happens here. Feature names are sorted
// into standard names (of media features or of the six container size
// features), custom names (--x) and unrecognised names, and feature values
// are typed (lengths with their unit, ratios, resolutions, ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/token.h"
#include "css/units.h"

namespace qv::css {

// The operator codes of range and interval features.
enum class RangeOperator : std::uint8_t {
  Equal = 0,         // =
  Greater = 1,       // >
  GreaterEqual = 2,  // >=
  Less = 3,          // <
  LessEqual = 4,     // <=
};

enum class FeatureNameKind : std::uint8_t {
  Standard,  // text is the lower-cased standard name ("width", "prefers-color-scheme")
  Custom,    // text is the name as written, starting with "--"
  Unknown,   // text is the name as written
};

struct FeatureName {
  FeatureNameKind kind = FeatureNameKind::Unknown;
  std::string text;

  bool operator==(const FeatureName&) const = default;
};

enum class FeatureValueKind : std::uint8_t {
  Length,      // number, length_unit
  Number,      // number
  Integer,     // integer
  Boolean,     // boolean (the 0 or 1 of a boolean-typed feature such as grid)
  Resolution,  // number, resolution_unit
  Ratio,       // number (numerator), denominator
  Ident,       // text, as written
  Env,         // text: the environment variable name of env(...)
};

struct FeatureValue {
  FeatureValueKind kind = FeatureValueKind::Number;
  float number = 0.0f;
  float denominator = 1.0f;
  std::int32_t integer = 0;
  bool boolean = false;
  LengthUnit length_unit = LengthUnit::Px;
  ResolutionUnit resolution_unit = ResolutionUnit::Dppx;
  std::string text;

  bool operator==(const FeatureValue&) const = default;
};

enum class FeatureForm : std::uint8_t {
  Plain,     // (name: value); min-/max- prefixed names arrive as Range instead
  Boolean,   // (name)
  Range,     // (name op value): a written (value op name) is turned around
  Interval,  // (value op name op end_value), kept as written
};

struct QueryFeature {
  FeatureForm form = FeatureForm::Boolean;
  FeatureName name;
  // Plain and Range: the value; Interval: the start value.
  FeatureValue value;
  // Range: name op value; Interval: value op name (the start operator).
  RangeOperator op = RangeOperator::Equal;
  // Interval only: name end_op end_value.
  FeatureValue end_value;
  RangeOperator end_op = RangeOperator::Equal;

  bool operator==(const QueryFeature&) const = default;
};

enum class ConditionKind : std::uint8_t {
  Feature,   // feature
  Not,       // children: one
  And,       // children: two or more, in order
  Or,        // children: two or more, in order
  Style,     // raw: the contents of style(...) (container conditions only)
  Unparsed,  // raw: a general-enclosed piece, "(...)" or "name(...)"; evaluates as unknown
};

// A media condition or a container condition.
struct QueryCondition {
  ConditionKind kind = ConditionKind::Unparsed;
  QueryFeature feature;
  std::vector<QueryCondition> children;
  ComponentValues raw;

  bool operator==(const QueryCondition&) const = default;
};

enum class MediaQualifier : std::uint8_t { None, Only, Not };
enum class MediaType : std::uint8_t { All, Print, Screen, Other };

// One media query. A query that does not parse becomes "not all" (qualifier
// Not, type All, no condition), so it never matches and the rest of its list
// still counts.
struct MediaQuery {
  MediaQualifier qualifier = MediaQualifier::None;
  MediaType type = MediaType::All;
  // The lower-cased type name; "all" when the query names no type.
  std::string type_name = "all";
  std::optional<QueryCondition> condition;

  bool operator==(const MediaQuery&) const = default;
};

using MediaQueryList = std::vector<MediaQuery>;

// The prelude of @container: an optional name and an optional condition
// (at least one of the two is present).
struct ContainerPrelude {
  std::optional<std::string> name;
  std::optional<QueryCondition> condition;

  bool operator==(const ContainerPrelude&) const = default;
};

enum class SupportsKind : std::uint8_t {
  Not,          // children: one
  And,          // children: two or more
  Or,           // children: two or more
  Declaration,  // property (as written) and value (trimmed; "!important" removed)
  Selector,     // raw: the selector inside selector(...)
  Unknown,      // raw: any other form (general enclosed, font-tech(), font-format())
};

struct SupportsCondition {
  SupportsKind kind = SupportsKind::Unknown;
  std::vector<SupportsCondition> children;
  std::string property;
  ComponentValues value;
  ComponentValues raw;

  bool operator==(const SupportsCondition&) const = default;
};

// Prelude readers. Each takes the prelude's component values (comments
// dropped; whitespace may surround them).
//
// A media query list never fails: an empty prelude is the empty list and a
// query that does not parse is "not all".
MediaQueryList parse_media_query_list(ComponentSpan prelude);
// Absent when the prelude is neither a container name, a condition, nor a
// name followed by a condition.
std::optional<ContainerPrelude> parse_container_prelude(ComponentSpan prelude);
// Absent when the prelude does not follow the @supports grammar.
std::optional<SupportsCondition> parse_supports_condition(ComponentSpan prelude);

// Whether a lower-cased name is a media feature of our table (the names that
// take min- and max- prefixes are listed without them).
bool is_standard_media_feature(std::string_view lower_name);
// width, height, inline-size, block-size, aspect-ratio, orientation.
bool is_container_size_feature(std::string_view lower_name);

}  // namespace qv::css
