#pragma once
// The @scope conditions a rule stands under, tested per element.

#include <span>
#include <vector>

#include "style/cascade/match_element.h"
#include "style/cascade/selector.h"

namespace qv::style {

// One @scope level: its root selectors and its limit selectors (empty when
// the rule has no `to (...)`).
struct ScopeCondition {
  std::vector<CompiledSelector> roots;
  std::vector<CompiledSelector> limits;
};

// True when every condition holds for the subject: some element of the chain
// from the subject up to the root matches a root selector, and no element
// below it on the chain, down to and including the subject, matches a limit
// selector. Always matched without a pseudo-element. An empty list holds.
bool scope_conditions_match(std::span<const ScopeCondition> conditions,
                            const MatchElement& subject, AncestorChain ancestors);

}  // namespace qv::style
