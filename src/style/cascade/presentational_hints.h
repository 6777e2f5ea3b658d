#pragma once
// HTML's presentational attributes (hidden; the type of lists; on tables
// and their parts width, height, bgcolor, border, cellpadding, cellspacing,
// valign, nowrap, a table's align=center) as CSS declarations. The cascade
// applies them after the user-agent rules and before the author's, so any
// author rule overrides them.

#include <string>
#include <string_view>

#include "style/cascade/match_element.h"

namespace qv::style {

// The declarations the element's own attributes and its table's give it, as
// declaration-list text; empty when there are none. Values that do not
// parse add nothing.
std::string presentational_hints(const MatchElement& element, AncestorChain ancestors);

// Whether the element carries an attribute that gives it hints of its own
// (those a like sibling without the attribute does not get).
bool has_own_presentational_hints(const MatchElement& element);

// Parsing of attribute values, exposed for tests. A dimension is digits with
// an optional fraction after leading white space; '%' right after makes it
// a percentage; trailing text is ignored. Gives the CSS text ("12px",
// "50%") or empty when it does not parse (or is 0 and `nonzero`).
std::string hint_dimension(std::string_view value, bool nonzero);
// A non-negative integer as pixels ("4px"), or empty.
std::string hint_pixels(std::string_view value);
// A colour: a name or #hex, or bare hex digits taken as #hex; empty when it
// holds anything else.
std::string hint_colour(std::string_view value);

}  // namespace qv::style
