#pragma once
// Gate levels and the paged-media rule table. Paged-media audits ("pmr.")
// have a rule table and gate levels compiled into the library; accessibility
// rules ("qv.a11y.") take their default levels and profile overrides from the
// audit registry, read into two lookup maps once per process on first use.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::audit_contract {

// "error" or "warn" in the shipped data; registry levels pass through
// lower-cased, so another word ("off") reaches the gate unchanged.
using GateLevel = std::string;

// One row of the paged-media rule table.
struct PmrRuleDef {
  std::string_view id;
  std::string_view category;     // a category id of the audit registry
  std::string_view rule_class;   // "required", "scored" or "opportunity"
  std::string_view verification_mode;
  std::string_view severity;     // "critical", "high", "medium" or "low"
  std::string_view stage;        // "pre-render", "post-render" or "post-emit"
  double weight;
  bool scored;
};

// The 13 rows in table order.
std::span<const PmrRuleDef> pmr_rule_table();

// The row whose id equals `audit_id` byte for byte; nullptr otherwise.
const PmrRuleDef* pmr_rule(std::string_view audit_id);

// The profile is ASCII-lower-cased (never trimmed); the audit id is exact.
std::optional<GateLevel> pmr_gate_override(std::string_view profile, std::string_view audit_id);
GateLevel pmr_gate_level(std::string_view profile, std::string_view audit_id);

// The registry's level for the rule id (exact), or "warn".
GateLevel a11y_default_gate_level(std::string_view rule_id);
// The profile's override for the rule id; the profile is ASCII-lower-cased.
std::optional<GateLevel> a11y_profile_gate_override(std::string_view profile,
                                                    std::string_view rule_id);
GateLevel a11y_gate_level(std::string_view profile, std::string_view rule_id);

}  // namespace qv::audit_contract
