#pragma once
// @supports decided once per stylesheet build. A declaration test is
// answered by applying the declaration to an empty style record: it is
// supported exactly when our declaration applier stores something for it,
// so a property we parse but do not apply, or a value we reject, tests
// false. The applier is reached through a probe that the stylesheet build
// hands in.

#include <functional>
#include <string_view>

#include "css/condition.h"
#include "css/rule.h"
#include "css/token.h"

namespace qv::style {

// Whether applying the one (normal) declaration to an empty style record
// stores anything in the normal or the important record. The declaration is
// handed over as the CSS parser would have read it from ".x { name: value }"
// (no text round trip).
using DeclarationProbe = std::function<bool(const css::Declaration&)>;

// `not` inverts, `and` needs every member (an empty list holds), `or` one
// member (an empty list fails); selector(...) holds when the selector text
// compiles; a declaration test asks the probe; an unknown form is false (so
// `not` of one is true). Nesting deeper than the syntax layer's cap is
// false. Without a probe every declaration test is false.
bool supports_condition_matches(const css::SupportsCondition& condition,
                                const DeclarationProbe& probe);

// The declaration test: false for an empty property name or without a probe.
bool supports_declaration_probe(std::string_view property, css::ComponentSpan value,
                                const DeclarationProbe& probe);

}  // namespace qv::style
