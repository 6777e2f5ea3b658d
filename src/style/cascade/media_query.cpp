/*
 * Answers @media queries for a page of a given width and height, taking what the page size does
 * not decide from constants. Each query of a list checks its media type first and then walks its
 * condition tree; a leaf looks up its feature's row, whose kind picks the comparison. Results stay
 * True, False or Unknown on the way up, and only the list turns Unknown into a plain non-match.
 * The print preference is an input, so a caller scans the whole rule list for it before evaluating
 * any query.
 */
#include "style/cascade/media_query.h"

#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <string>

#include "css/parser.h"
#include "css/token.h"
#include "css/units.h"

namespace qv::style {

namespace {

using canvas::Pt;
using css::FeatureValue;
using css::FeatureValueKind;
using css::RangeOperator;

// What the environment answers for a feature.
enum class EnvKind : std::uint8_t {
  Width,        // length W
  Height,       // length H
  AspectRatio,  // ratio W / H
  Orientation,  // landscape when W > H, else portrait
  Ident,        // the row's identifier
  Integer,      // the row's integer
  Resolution,   // 96 dpi
  Number,       // the pixel ratio 1
};

// The ident field is read only for Ident rows and integer only for Integer rows. Other kinds take
// their value from the page size or from a constant in their comparison function.
struct FeatureRow {
  std::string_view name;
  EnvKind kind;
  std::string_view ident;
  std::int32_t integer;
  QueryResult boolean;  // the answer of the boolean form (name)
};

constexpr QueryResult T = QueryResult::True;
constexpr QueryResult F = QueryResult::False;
constexpr QueryResult U = QueryResult::Unknown;

// Names must be lower case, since lookups compare them byte for byte with a lowered name. The last
// column is stored, not derived from the value beside it: changing the integer of a row does not
// change its boolean answer. The array size has to follow the number of rows; too small fails to
// compile, too large leaves rows with an empty name.
constexpr std::array<FeatureRow, 39> kEnvironment{{
    {"width", EnvKind::Width, {}, 0, U},
    {"device-width", EnvKind::Width, {}, 0, F},
    {"height", EnvKind::Height, {}, 0, U},
    {"device-height", EnvKind::Height, {}, 0, U},
    {"aspect-ratio", EnvKind::AspectRatio, {}, 0, U},
    {"device-aspect-ratio", EnvKind::AspectRatio, {}, 0, U},
    {"orientation", EnvKind::Orientation, {}, 0, U},
    {"overflow-block", EnvKind::Ident, "paged", 0, T},
    {"overflow-inline", EnvKind::Ident, "none", 0, F},
    {"horizontal-viewport-segments", EnvKind::Integer, {}, 1, T},
    {"vertical-viewport-segments", EnvKind::Integer, {}, 1, T},
    {"display-mode", EnvKind::Ident, "browser", 0, T},
    {"resolution", EnvKind::Resolution, {}, 0, T},
    {"scan", EnvKind::Ident, "progressive", 0, T},
    {"grid", EnvKind::Integer, {}, 0, F},
    {"update", EnvKind::Ident, "none", 0, F},
    {"environment-blending", EnvKind::Ident, "opaque", 0, T},
    {"color", EnvKind::Integer, {}, 8, T},
    {"color-index", EnvKind::Integer, {}, 0, F},
    {"monochrome", EnvKind::Integer, {}, 0, F},
    {"color-gamut", EnvKind::Ident, "srgb", 0, T},
    {"video-color-gamut", EnvKind::Ident, "srgb", 0, T},
    {"dynamic-range", EnvKind::Ident, "standard", 0, T},
    {"video-dynamic-range", EnvKind::Ident, "standard", 0, T},
    {"inverted-colors", EnvKind::Ident, "none", 0, F},
    {"pointer", EnvKind::Ident, "none", 0, F},
    {"hover", EnvKind::Ident, "none", 0, F},
    {"any-pointer", EnvKind::Ident, "none", 0, F},
    {"any-hover", EnvKind::Ident, "none", 0, F},
    {"nav-controls", EnvKind::Ident, "none", 0, F},
    {"scripting", EnvKind::Ident, "none", 0, F},
    {"forced-colors", EnvKind::Ident, "none", 0, F},
    {"prefers-reduced-motion", EnvKind::Ident, "no-preference", 0, F},
    {"prefers-reduced-transparency", EnvKind::Ident, "no-preference", 0, F},
    {"prefers-contrast", EnvKind::Ident, "no-preference", 0, F},
    {"prefers-reduced-data", EnvKind::Ident, "no-preference", 0, U},
    {"prefers-color-scheme", EnvKind::Ident, "light", 0, F},
    {"-webkit-device-pixel-ratio", EnvKind::Number, {}, 0, U},
    {"-moz-device-pixel-ratio", EnvKind::Number, {}, 0, T},
}};

// The result points into the constant table, so it stays valid for the whole run. Null means the
// name has no row, which the callers turn into Unknown.
const FeatureRow* find_row(std::string_view lower) {
  for (const FeatureRow& row : kEnvironment) {
    if (row.name == lower) return &row;
  }
  return nullptr;
}

QueryResult of_bool(bool b) { return b ? QueryResult::True : QueryResult::False; }

// Unknown is its own negation, so wrapping an undecidable condition in `not` cannot make a rule
// apply.
QueryResult negate(QueryResult r) {
  switch (r) {
    case QueryResult::True: return QueryResult::False;
    case QueryResult::False: return QueryResult::True;
    case QueryResult::Unknown: break;
  }
  return QueryResult::Unknown;
}

// Reads the ordering as "left op right". An unordered result fails every operator, which would
// come out as False rather than Unknown, so the float callers filter out NaN before they get here.
bool holds(std::partial_ordering c, RangeOperator op) {
  switch (op) {
    case RangeOperator::Equal: return c == 0;
    case RangeOperator::Greater: return c > 0;
    case RangeOperator::GreaterEqual: return c >= 0;
    case RangeOperator::Less: return c < 0;
    case RangeOperator::LessEqual: return c <= 0;
  }
  return false;
}

// Floats with a tolerance for `=` (ratios, resolutions, pixel ratios).
QueryResult compare_float(float e, RangeOperator op, float v) {
  if (std::isnan(e) || std::isnan(v)) return QueryResult::Unknown;
  // Only equality is tolerant: 1.33333 against 4/3 passes, while the ordering operators below
  // compare the two floats as they are.
  if (op == RangeOperator::Equal) return of_bool(std::fabs(e - v) <= 0.0001f);
  return of_bool(holds(e <=> v, op));
}

// W or H against a length value, exactly on the 1/1000 pt grid.
QueryResult compare_length(Pt e, RangeOperator op, const FeatureValue& v) {
  if (v.kind != FeatureValueKind::Length) return QueryResult::Unknown;
  const std::optional<float> px = css::absolute_length_to_px(v.number, v.length_unit);
  // A unit that has no fixed pixel size gives no value here, so the comparison cannot be decided.
  if (!px) return QueryResult::Unknown;
  // A CSS pixel is 1/96 inch and a point 1/72 inch, hence the factor 72/96. For example, 800px
  // becomes 600pt, so a page 595pt wide fails `width >= 800px`.
  const float points = *px * 0.75f;
  if (std::isnan(points)) return QueryResult::Unknown;
  // Pt::from_f32 maps an infinity to 0; a length beyond the float range is
  // still larger (or smaller) than any page.
  if (std::isinf(points)) {
    // The ordering is that of the page side against the value: a side is less than plus infinity
    // and greater than minus infinity. So `width < V` is True for an overflowing positive V, and
    // `width > V` is False.
    return of_bool(holds(points > 0 ? std::partial_ordering::less : std::partial_ordering::greater,
                         op));
  }
  return of_bool(holds(e <=> Pt::from_f32(points), op));
}

QueryResult compare_ident(std::string_view e, RangeOperator op, const FeatureValue& v) {
  // The kind is checked before the operator, so a number given to an identifier feature is Unknown
  // even with `<`, whereas an identifier with `<` is False.
  if (v.kind != FeatureValueKind::Ident) return QueryResult::Unknown;
  if (op != RangeOperator::Equal) return QueryResult::False;
  return of_bool(v.text == e);
}

QueryResult compare_integer(std::int32_t e, RangeOperator op, const FeatureValue& v) {
  // A boolean value is compared with whether the integer is nonzero: true equals 8, and false
  // equals 0. Ordering a boolean has no meaning here and stays Unknown.
  if (v.kind == FeatureValueKind::Boolean) {
    if (op != RangeOperator::Equal) return QueryResult::Unknown;
    return of_bool(v.boolean == (e != 0));
  }
  if (v.kind != FeatureValueKind::Integer) return QueryResult::Unknown;
  return of_bool(holds(e <=> v.integer, op));
}

QueryResult compare_ratio(Pt width, Pt height, RangeOperator op, const FeatureValue& v) {
  if (v.kind != FeatureValueKind::Ratio) return QueryResult::Unknown;
  // Both divisions need this guard: the one by the page height and the one by the value's
  // denominator. A page with a width but no height still reaches this point.
  if (v.denominator == 0.0f || height == Pt()) return QueryResult::Unknown;
  // A page of 600 by 800 gives 0.75, which equals a value of 3/4 but is not greater than it.
  const float e = width.to_f32() / height.to_f32();
  return compare_float(e, op, v.number / v.denominator);
}

QueryResult compare_resolution(RangeOperator op, const FeatureValue& v) {
  if (v.kind != FeatureValueKind::Resolution) return QueryResult::Unknown;
  // The value is brought to dots per inch to meet the fixed 96: 2dppx becomes 192, so `resolution
  // >= 2dppx` is False, while 1dppx becomes 96 and is equal. An inch has 2.54 centimetres, hence
  // the dpcm factor.
  float dpi = v.number;
  switch (v.resolution_unit) {
    case css::ResolutionUnit::Dpi: break;
    case css::ResolutionUnit::Dpcm: dpi *= 2.54f; break;
    case css::ResolutionUnit::Dppx: dpi *= 96.0f; break;
  }
  return compare_float(96.0f, op, dpi);
}

QueryResult compare_number(RangeOperator op, const FeatureValue& v) {
  if (v.kind != FeatureValueKind::Number) return QueryResult::Unknown;
  return compare_float(1.0f, op, v.number);
}

// The two names outside the standard table that have an answer.
QueryResult unknown_feature_matches(std::string_view lower, RangeOperator op,
                                    const FeatureValue& v) {
  if (lower == "device-posture") return compare_ident("continuous", op, v);
  if (lower == "shape") return compare_ident("rect", op, v);
  return QueryResult::Unknown;
}

// Mirrors the operator for swapped operands, so that `a < b` can be asked as `b > a`. This is not
// negation: `<=` becomes `>=`, not `>`, and equality stays as it is.
RangeOperator flip(RangeOperator op) {
  switch (op) {
    case RangeOperator::Greater: return RangeOperator::Less;
    case RangeOperator::GreaterEqual: return RangeOperator::LessEqual;
    case RangeOperator::Less: return RangeOperator::Greater;
    case RangeOperator::LessEqual: return RangeOperator::GreaterEqual;
    case RangeOperator::Equal: break;
  }
  return op;
}

QueryResult feature_matches(const css::QueryFeature& f, Pt width, Pt height) {
  switch (f.form) {
    case css::FeatureForm::Plain:
      return media_feature_matches(f.name, RangeOperator::Equal, f.value, width, height);
    case css::FeatureForm::Range:
      return media_feature_matches(f.name, f.op, f.value, width, height);
    // With `400px <= width <= 700px` on a page 595pt wide, the first half becomes `width >= 400px`
    // (300pt) and is True; the second compares with 525pt and is False, so the interval is False.
    case css::FeatureForm::Interval: {
      // value op E, turned into E op' value.
      const QueryResult start = media_feature_matches(f.name, flip(f.op), f.value, width, height);
      const QueryResult end = media_feature_matches(f.name, f.end_op, f.end_value, width, height);
      // Both ends are evaluated before this test, so one undecidable end makes the interval
      // Unknown even when the other end is False.
      if (start == QueryResult::Unknown || end == QueryResult::Unknown) return QueryResult::Unknown;
      return of_bool(start == QueryResult::True && end == QueryResult::True);
    }
    case css::FeatureForm::Boolean:
      return media_feature_boolean(f.name);
  }
  return QueryResult::Unknown;
}

// Evaluates the tree by recursion, with depth counting the levels above this node. The root starts
// at 0, and the cap bounds the stack used by deeply nested input.
QueryResult condition_matches(const css::QueryCondition& c, Pt width, Pt height, int depth) {
  if (depth > css::kMaxNestingDepth) return QueryResult::Unknown;
  switch (c.kind) {
    case css::ConditionKind::Feature:
      return feature_matches(c.feature, width, height);
    case css::ConditionKind::Not:
      if (c.children.size() != 1) return QueryResult::Unknown;
      return negate(condition_matches(c.children.front(), width, height, depth + 1));
    case css::ConditionKind::And: {
      if (c.children.empty()) return QueryResult::False;
      for (const css::QueryCondition& child : c.children) {
        const QueryResult r = condition_matches(child, width, height, depth + 1);
        // True is the only answer that lets the loop go on; the first False or Unknown operand, in
        // source order, becomes the result.
        if (r != QueryResult::True) return r;
      }
      return QueryResult::True;
    }
    case css::ConditionKind::Or: {
      for (const css::QueryCondition& child : c.children) {
        const QueryResult r = condition_matches(child, width, height, depth + 1);
        // The mirror of `and`: only False goes on to the next operand. An `or` without operands
        // therefore ends as False.
        if (r != QueryResult::False) return r;
      }
      return QueryResult::False;
    }
    case css::ConditionKind::Style:
    case css::ConditionKind::Unparsed:
      break;
  }
  return QueryResult::Unknown;
}

bool type_acceptable(css::MediaType type, bool prefer_print) {
  switch (type) {
    case css::MediaType::All:
    case css::MediaType::Print: return true;
    // Screen rules count for a page only as long as the sheet offers nothing written for print.
    case css::MediaType::Screen: return !prefer_print;
    case css::MediaType::Other: break;
  }
  return false;
}

QueryResult query_matches(const css::MediaQuery& q, Pt width, Pt height, bool prefer_print) {
  QueryResult r = QueryResult::False;
  // An unacceptable type leaves the result False without evaluating the condition, so an unknown
  // feature behind such a type counts as unmatched, not unsupported.
  if (type_acceptable(q.type, prefer_print)) {
    r = q.condition ? condition_matches(*q.condition, width, height, 0) : QueryResult::True;
  }
  // Only `not` changes the answer; any other qualifier leaves it as it is.
  return q.qualifier == css::MediaQualifier::Not ? negate(r) : r;
}

// Searches depth first and stops at the first hit. The media conditions are not evaluated, so a
// print query counts even if it would not match this page.
bool has_print_media(const css::RuleList& rules, int depth) {
  if (depth > css::kMaxNestingDepth) return false;
  for (const css::Rule& rule : rules) {
    const auto* media = rule.as<css::MediaRule>();
    if (!media) continue;
    for (const css::MediaQuery& q : media->queries) {
      if (q.type == css::MediaType::Print) return true;
    }
    if (has_print_media(media->rules, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool media_query_list_matches(const css::MediaQueryList& queries, Pt width, Pt height,
                              bool prefer_print, const diag::DiagLog& log) {
  // Both sides must be zero for the shortcut; a page with just one zero side is evaluated
  // normally.
  if ((width == Pt() && height == Pt()) || queries.empty()) return true;
  for (const css::MediaQuery& q : queries) {
    switch (query_matches(q, width, height, prefer_print)) {
      case QueryResult::True:
        log.add_count(kMediaMatchedCounter, 1);
        return true;
      case QueryResult::False:
        log.add_count(kMediaUnmatchedCounter, 1);
        break;
      // An unknown query does not end the search, because a later query in the list can still
      // match.
      case QueryResult::Unknown:
        log.add_count(kMediaUnsupportedCounter, 1);
        break;
    }
  }
  return false;
}

// Judges a bare condition, with no media type, no print preference and no counters involved.
QueryResult media_condition_matches(const css::QueryCondition& condition, Pt width, Pt height) {
  return condition_matches(condition, width, height, 0);
}

QueryResult media_feature_matches(const css::FeatureName& name, RangeOperator op,
                                  const FeatureValue& value, Pt width, Pt height) {
  if (name.kind == css::FeatureNameKind::Custom) return QueryResult::Unknown;
  const std::string lower = css::ascii_lower(name.text);
  // Names of the Unknown kind never reach the table, even if a row had the same text.
  if (name.kind == css::FeatureNameKind::Unknown) return unknown_feature_matches(lower, op, value);
  const FeatureRow* row = find_row(lower);
  if (!row) return QueryResult::Unknown;
  switch (row->kind) {
    case EnvKind::Width: return compare_length(width, op, value);
    case EnvKind::Height: return compare_length(height, op, value);
    case EnvKind::AspectRatio: return compare_ratio(width, height, op, value);
    case EnvKind::Orientation:
      // The comparison is strict, so a square page is portrait.
      return compare_ident(width > height ? "landscape" : "portrait", op, value);
    case EnvKind::Ident: return compare_ident(row->ident, op, value);
    case EnvKind::Integer: return compare_integer(row->integer, op, value);
    case EnvKind::Resolution: return compare_resolution(op, value);
    case EnvKind::Number: return compare_number(op, value);
  }
  return QueryResult::Unknown;
}

// Answers from constants alone, without the page size: the fixed names below, or the row's stored
// boolean column.
QueryResult media_feature_boolean(const css::FeatureName& name) {
  if (name.kind == css::FeatureNameKind::Custom) return QueryResult::Unknown;
  const std::string lower = css::ascii_lower(name.text);
  if (name.kind == css::FeatureNameKind::Unknown) {
    if (lower == "shape" || lower == "device-posture" || lower == "-webkit-transform-2d") {
      return QueryResult::True;
    }
    if (lower == "-webkit-animation" || lower == "-webkit-transition" ||
        lower == "-webkit-transform-3d") {
      return QueryResult::False;
    }
    return QueryResult::Unknown;
  }
  const FeatureRow* row = find_row(lower);
  return row ? row->boolean : QueryResult::Unknown;
}

bool stylesheet_has_print_media(const css::RuleList& rules) { return has_print_media(rules, 0); }

}  // namespace qv::style
