/*
 * Walks the chain from subject to topmost ancestor for each condition, seeking a root with no
 * limit below it; every condition must find its own.
 */
#include "style/cascade/scope.h"

#include <algorithm>

namespace qv::style {

namespace {

// Element `level` of the chain: an ancestor index, or the subject at
// ancestors.size(); the ancestors above it are the first `level` entries.
const MatchElement& chain_element(const MatchElement& subject, AncestorChain ancestors,
                                  std::size_t level) {
  return level == ancestors.size() ? subject : *ancestors[level];
}

bool any_matches(const std::vector<CompiledSelector>& selectors, const MatchElement& element,
                 AncestorChain above) {
  // An empty list yields false, so a condition without roots never holds and one without limits is
  // never cut off.
  return std::any_of(selectors.begin(), selectors.end(), [&](const CompiledSelector& s) {
    return s.matches(element, above, PseudoElementKind::None);
  });
}

bool condition_holds(const ScopeCondition& condition, const MatchElement& subject,
                     AncestorChain ancestors) {
  // The decrement inside the test lets the unsigned index reach 0 and still stop: with two
  // ancestors, root takes 2 (the subject), 1, 0.
  for (std::size_t root = ancestors.size() + 1; root-- > 0;) {
    if (!any_matches(condition.roots, chain_element(subject, ancestors, root),
                     ancestors.first(root))) {
      continue;
    }
    bool limited = false;
    // Starting at root + 1 keeps a root from being its own limit; when the subject is the root,
    // nothing is tested.
    for (std::size_t below = root + 1; below <= ancestors.size() && !limited; ++below) {
      limited = any_matches(condition.limits, chain_element(subject, ancestors, below),
                            ancestors.first(below));
    }
    if (!limited) return true;
  }
  return false;
}

}  // namespace

bool scope_conditions_match(std::span<const ScopeCondition> conditions,
                            const MatchElement& subject, AncestorChain ancestors) {
  return std::all_of(conditions.begin(), conditions.end(), [&](const ScopeCondition& c) {
    return condition_holds(c, subject, ancestors);
  });
}

}  // namespace qv::style
