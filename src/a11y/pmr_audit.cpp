/*
 * Builds one audit record by looking up the contract row of its id and adding the outcome the
 * caller found. Identity, category, weight, severity and stage come from the row; verdict, mode,
 * message and evidence come from the caller and are stored unchecked.
 */
#include "a11y/pmr_audit.h"

#include "audit_contract/gate.h"
#include "audit_contract/internal_error.h"

namespace qv::a11y {

void PmrAudit::from_contract(std::vector<PmrAudit>& audits, std::string_view audit_id,
                             std::string_view verification_mode, std::string_view verdict,
                             bool scored, std::string message, std::vector<PmrEvidence> evidence,
                             std::optional<std::string> fix_hint) {
  const audit_contract::PmrRuleDef* def = audit_contract::pmr_rule(audit_id);
  if (def == nullptr) {
    throw audit_contract::InternalError("missing PMR audit contract definition for " +
                                        std::string(audit_id));
  }
  PmrAudit a;
  a.audit_id = std::string(def->id);
  a.category = std::string(def->category);
  a.weight = def->weight;
  a.rule_class = std::string(def->rule_class);
  a.verification_mode = std::string(verification_mode);
  a.severity = std::string(def->severity);
  a.stage = std::string(def->stage);
  a.source = "quirevane";
  a.verdict = std::string(verdict);
  a.scored = scored;
  // A scored audit with a verdict other than these three keeps `score` absent, which stays
  // distinct from the 0.0 of a fail.
  if (scored) {
    if (verdict == "pass") {
      a.score = 1.0;
    } else if (verdict == "warn") {
      a.score = 0.5;
    } else if (verdict == "fail") {
      a.score = 0.0;
    }
  }
  a.message = std::move(message);
  a.fix_hint = std::move(fix_hint);
  a.evidence = std::move(evidence);
  audits.push_back(std::move(a));
}

}  // namespace qv::a11y
