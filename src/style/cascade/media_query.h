#pragma once
// @media decided once per stylesheet build against a fixed paged
// environment: the page size (W by H) and a table of constant answers for
// every other media feature (96 dpi, 8-bit sRGB colour, no pointer, light
// scheme, ...). Evaluation is three-valued and unknown never lets a rule
// apply.
//
// The print preference: a stylesheet that names the media type print
// anywhere in its @media rules is taken to be written for print, and then
// `screen` stops being an acceptable media type.

#include <string_view>

#include "canvas/geometry.h"
#include "css/condition.h"
#include "css/rule.h"
#include "diag/diag_log.h"
#include "style/cascade/container_query.h"

namespace qv::style {

inline constexpr std::string_view kMediaMatchedCounter = "css.media.matched";
inline constexpr std::string_view kMediaUnmatchedCounter = "css.media.unmatched";
inline constexpr std::string_view kMediaUnsupportedCounter = "css.media.unsupported";

// Whether some query of the list matches the page. A page of 0 by 0 and an
// empty list always match, uncounted. Otherwise the queries are tried in
// order and, with a log, each tried query adds 1 to one counter: matched
// (and the search ends), unmatched, or unsupported (its condition was
// unknown).
//
// A query holds when its media type is acceptable (all and print; screen as
// well without the print preference) and its condition holds (a query
// without one holds on its type alone). `not` negates that whole answer,
// type included, so `not screen` matches under the print preference;
// unknown stays unknown.
bool media_query_list_matches(const css::MediaQueryList& queries, canvas::Pt width,
                              canvas::Pt height, bool prefer_print, const diag::DiagLog& log);

// One media condition. `and` and `or` stop at the first unknown; an empty
// `and` is false. Unparsed pieces (and style(), which only containers
// answer) are unknown, and so is a condition nested deeper than the syntax
// layer's cap.
QueryResult media_condition_matches(const css::QueryCondition& condition, canvas::Pt width,
                                    canvas::Pt height);

// E op V, with E the environment's value of the feature on the left. A value
// of the wrong kind, a relative length, a zero denominator and a custom or
// unknown feature name give unknown; identifiers allow only `=` (false for
// the other operators) and compare byte for byte.
QueryResult media_feature_matches(const css::FeatureName& name, css::RangeOperator op,
                                  const css::FeatureValue& value, canvas::Pt width,
                                  canvas::Pt height);

// The boolean form `(name)`.
QueryResult media_feature_boolean(const css::FeatureName& name);

// Whether an @media rule of the list, or one nested in such a rule, names
// the media type print (with any qualifier). Rules of other kinds are not
// searched, nor what they contain.
bool stylesheet_has_print_media(const css::RuleList& rules);

}  // namespace qv::style
