#pragma once
// The stages of the accessibility verification report between the seed
// findings and the report dict: the pre-render findings, the level-readiness
// claim, the pre-render correlation, the gate, the conformance status and the
// two finding lists. Plain records except where a stage reads or builds
// Python objects (interpreter lock held, null or false with the Python
// exception set on failure).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/findings.h"
#include "a11y/report/report_common.h"
#include "a11y/signals.h"
#include "audit_contract/gate.h"

namespace qv::a11y {

// Trimmed, ASCII-lower-cased, "" read as "error"; nullopt unless the result
// is "error", "warn" or "off".
std::optional<std::string> normalise_gate_mode(std::string_view mode);

// The findings of the caller's pre-render report, appended in diagnostic
// order. Only a failing dict lookup is an error (false, exception set);
// every other shape gives fewer findings.
bool collect_pre_render_findings(PyObject* a11y_report, std::vector<Finding>& out);

struct LevelReadiness {
  std::string status;  // "blocked_machine_failures", "blocked_coverage_gaps", "manual_evidence_required"
  std::uint64_t machine_blocker_count = 0;
  std::uint64_t coverage_gap_count = 0;

  bool operator==(const LevelReadiness&) const = default;
};

struct LevelReadinessOutcome {
  LevelReadiness readiness;
  Finding finding;  // "qv.a11y.claim.wcag20aa_level_readiness"
};

// Over the combined findings before the claim finding is appended.
LevelReadinessOutcome evaluate_level_readiness(std::span<const Finding> combined);

struct CorrelationIndexEntry {
  std::string rule_id;
  std::string canonical_stage;
  std::string canonical_source;
  std::string canonical_verdict;  // after the merge
  std::uint64_t merged_finding_count = 0;
  std::uint64_t merged_pre_render_count = 0;
  Tally merged_stage_counts;   // over the members before the merge
  Tally merged_source_counts;

  bool operator==(const CorrelationIndexEntry&) const = default;
};

struct CorrelationResult {
  std::vector<Finding> findings;  // the reported findings
  std::vector<CorrelationIndexEntry> correlation_index;
  std::uint64_t original_finding_count = 0;
  std::uint64_t reported_finding_count = 0;
  std::uint64_t dedup_event_count = 0;
  std::uint64_t dedup_merged_finding_count = 0;
  std::uint64_t correlated_finding_count = 0;
  Tally stage_counts;
  Tally source_counts;
  Tally original_stage_counts;
  Tally original_source_counts;
};

// Merges the pre-render findings of four rules into the one other finding
// of their rule, when there is exactly one.
CorrelationResult correlate_pre_render_findings(std::vector<Finding> findings);

struct GateOutcome {
  std::uint64_t error_count = 0;
  std::uint64_t warn_count = 0;
  std::vector<std::string> failed_rule_ids;  // may repeat; guard ids last
  std::vector<std::string> reason_codes;

  bool operator==(const GateOutcome&) const = default;
};

// The gate level of a rule under a profile; the audit contract's by default.
using GateLevelLookup = std::string (*)(std::string_view profile, std::string_view rule_id);

// `mode` is a normalised mode; the guards and reason codes need `signals`.
// The level is asked only for "fail" and "warn" findings.
GateOutcome evaluate_gate(std::span<const Finding> findings, std::string_view mode, std::string_view profile,
                          const DiagnosticSignals* signals, const PaginationTraceSummary* summary,
                          GateLevelLookup level_of = &audit_contract::a11y_gate_level);

struct ConformanceStatus {
  std::string status;       // "fail_machine_subset", "manual_review_required", "pass_machine_subset"
  std::string claim_scope;  // "machine_subset" or "manual_required"
  bool manual_review_required = false;

  bool operator==(const ConformanceStatus&) const = default;
};

ConformanceStatus decide_conformance_status(std::uint64_t fail_total, std::uint64_t manual_needed_total);

// Exact verdict words only.
struct VerdictTotals {
  std::uint64_t pass = 0;
  std::uint64_t fail = 0;
  std::uint64_t warn = 0;
  std::uint64_t manual_needed = 0;
  std::uint64_t not_applicable = 0;

  bool operator==(const VerdictTotals&) const = default;
};

// One dict per finding, in order; counts each verdict into `totals`.
PyObject* build_findings_list(std::span<const Finding> findings, VerdictTotals& totals);

// At most 20 entries: the blocking findings worst first, the first 20 of
// them visited, duplicates (rule, selector, DOM path, page) skipped.
PyObject* build_blocking_issue_summary(std::span<const Finding> findings,
                                       std::span<const std::string> failed_rule_ids);

// The first value of `key` over all evidence items that is not blank, as
// stored.
std::optional<std::string_view> first_evidence_value(const Finding& finding, std::string_view key);

}  // namespace qv::a11y
