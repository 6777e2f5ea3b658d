#pragma once
// The finding record every accessibility rule reports, the constructor of
// the engine's machine-verified findings, and the order in which reports
// rank findings and paged-media audits (worst first).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::a11y {

struct PmrAudit;

struct EvidenceItem {
  // (key, value) in the order the rule added them; numbers in decimal.
  std::vector<std::pair<std::string, std::string>> values;
  // CSS selector of the element the item is about; absent for the document.
  std::optional<std::string> selector;

  bool operator==(const EvidenceItem&) const = default;
};

// Every text field is stored as given: a value outside the vocabularies is
// kept and ranks 0 in `FindingOrder`.
struct Finding {
  std::string rule_id;
  std::string applicability;      // "applicable", "not_applicable", "unknown"
  std::string verification_mode;  // "machine", "hybrid", "manual"
  std::string verdict;            // "pass", "fail", "warn", "manual_needed", "not_applicable"
  std::string severity;           // "info" < "low" < "medium" < "high" < "critical"
  std::string confidence;         // "low" < "medium" < "high" < "certain"
  std::string stage;              // "pre-render", "post-emit", "post-render", "adapter"
  std::string source;             // "quirevane", "a11y_contract", "adapter"
  std::string message;
  std::vector<EvidenceItem> evidence;

  bool operator==(const Finding&) const = default;
};

// "fail" 5, "warn" 4, "manual_needed" 3, "pass" 2, "not_applicable" 1, else 0;
// exact, case-sensitive comparison.
unsigned verdict_rank(std::string_view verdict);
// "critical" 5, "high" 4, "medium" 3, "low" 2, "info" 1, else 0.
unsigned severity_rank(std::string_view severity);

// Worst first: higher verdict rank, then higher severity rank, then the
// smaller id in byte order.
struct FindingOrder {
  static bool before(std::string_view verdict_a, std::string_view severity_a, std::string_view id_a,
                     std::string_view verdict_b, std::string_view severity_b, std::string_view id_b);
  bool operator()(const Finding& a, const Finding& b) const;
  bool operator()(const PmrAudit& a, const PmrAudit& b) const;
};

// Appends an applicable, machine-verified, certain post-emit finding of the
// system's own engine. Nothing is checked: "not_applicable" as a verdict
// still gives applicability "applicable".
void push_engine_finding(std::vector<Finding>& findings, std::string_view rule_id,
                         std::string_view verdict, std::string_view severity, std::string message,
                         std::vector<EvidenceItem> evidence);

// Stable sorts of references by `FindingOrder`; the records stay in place.
void sort_a11y_findings(std::vector<const Finding*>& findings);
void sort_pmr_audits(std::vector<const PmrAudit*>& audits);

// Every phrase that occurs in `text` as a plain byte substring, in the order
// of `phrases` (an empty phrase always matches). Case-sensitive: callers
// lower-case the text first.
std::vector<std::string> collect_matched_phrases(std::span<const std::string_view> phrases,
                                                 std::string_view text);

}  // namespace qv::a11y
