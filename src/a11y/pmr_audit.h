#pragma once
// One paged-media-rank audit result: the contract's definition row of the
// audit joined with the outcome the evaluation found.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::a11y {

struct PmrEvidence {
  std::optional<std::string> selector;
  // Dotted name of the diagnostic input that gave the decisive value.
  std::optional<std::string> diagnostic_ref;
  std::vector<std::pair<std::string, std::string>> values;

  bool operator==(const PmrEvidence&) const = default;
};

struct PmrAudit {
  std::string audit_id;
  std::string category;
  double weight = 0.0;
  std::string rule_class;  // "required", "scored" or "opportunity"
  std::string verification_mode;
  std::string severity;
  std::string stage;
  std::string source;  // always "quirevane"
  std::string verdict;
  bool scored = false;
  std::optional<double> score;  // 1.0 pass, 0.5 warn, 0.0 fail when scored
  std::string message;
  std::optional<std::string> fix_hint;
  std::vector<PmrEvidence> evidence;

  bool operator==(const PmrAudit&) const = default;

  // Builds the record of `audit_id` and appends it to `audits`. An id
  // without a contract definition throws audit_contract::InternalError
  // ("missing PMR audit contract definition for <id>") and appends nothing.
  static void from_contract(std::vector<PmrAudit>& audits, std::string_view audit_id,
                            std::string_view verification_mode, std::string_view verdict,
                            bool scored, std::string message, std::vector<PmrEvidence> evidence,
                            std::optional<std::string> fix_hint);
};

}  // namespace qv::a11y
