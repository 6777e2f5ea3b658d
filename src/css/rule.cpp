/*
 * Lets callers walk nested rules without knowing which kind holds them; kinds without a rule list
 * share one static empty list, so a reference can be returned for every kind.
 */
#include "css/rule.h"

namespace qv::css {

const RuleList& Rule::child_rules() const {
  static const RuleList kNone;
  switch (kind()) {
    case RuleKind::Style: return as<StyleRule>()->rules;
    case RuleKind::Media: return as<MediaRule>()->rules;
    case RuleKind::Supports: return as<SupportsRule>()->rules;
    case RuleKind::LayerBlock: return as<LayerBlockRule>()->rules;
    case RuleKind::Container: return as<ContainerRule>()->rules;
    case RuleKind::Scope: return as<ScopeRule>()->rules;
    case RuleKind::StartingStyle: return as<StartingStyleRule>()->rules;
    default: return kNone;
  }
}

}  // namespace qv::css
