/*
 * Ranks verdict and severity words as numbers and derives from them one order shared by findings
 * and paged-media audits, so both report lists sort by the same rule. Both call operators pass
 * their three fields to `before`, and the sorts apply those operators to the records behind the
 * pointers. Building findings and matching phrases stand apart from the ordering, and nothing here
 * keeps state between calls.
 */
#include "a11y/findings.h"

#include <algorithm>

#include "a11y/pmr_audit.h"

namespace qv::a11y {

unsigned verdict_rank(std::string_view verdict) {
  if (verdict == "fail") return 5;
  if (verdict == "warn") return 4;
  if (verdict == "manual_needed") return 3;
  if (verdict == "pass") return 2;
  if (verdict == "not_applicable") return 1;
  return 0;
}

unsigned severity_rank(std::string_view severity) {
  if (severity == "critical") return 5;
  if (severity == "high") return 4;
  if (severity == "medium") return 3;
  if (severity == "low") return 2;
  if (severity == "info") return 1;
  return 0;
}

bool FindingOrder::before(std::string_view verdict_a, std::string_view severity_a,
                          std::string_view id_a, std::string_view verdict_b,
                          std::string_view severity_b, std::string_view id_b) {
  const unsigned va = verdict_rank(verdict_a);
  const unsigned vb = verdict_rank(verdict_b);
  // Severity counts only between equal verdicts: a "fail" of severity "info" (5, 1) comes before a
  // "warn" of severity "critical" (4, 5). Equal keys give false both ways, as std::stable_sort
  // requires of its comparison.
  if (va != vb) return va > vb;
  const unsigned sa = severity_rank(severity_a);
  const unsigned sb = severity_rank(severity_b);
  if (sa != sb) return sa > sb;
  // string_view compares char_traits<char>, which orders bytes as unsigned.
  return id_a < id_b;
}

bool FindingOrder::operator()(const Finding& a, const Finding& b) const {
  return before(a.verdict, a.severity, a.rule_id, b.verdict, b.severity, b.rule_id);
}

bool FindingOrder::operator()(const PmrAudit& a, const PmrAudit& b) const {
  return before(a.verdict, a.severity, a.audit_id, b.verdict, b.severity, b.audit_id);
}

void push_engine_finding(std::vector<Finding>& findings, std::string_view rule_id,
                         std::string_view verdict, std::string_view severity, std::string message,
                         std::vector<EvidenceItem> evidence) {
  Finding f;
  f.rule_id = std::string(rule_id);
  f.applicability = "applicable";
  f.verification_mode = "machine";
  f.verdict = std::string(verdict);
  f.severity = std::string(severity);
  f.confidence = "certain";
  f.stage = "post-emit";
  f.source = "quirevane";
  f.message = std::move(message);
  f.evidence = std::move(evidence);
  findings.push_back(std::move(f));
}

void sort_a11y_findings(std::vector<const Finding*>& findings) {
  // The lambda compares the records, not their addresses, so each pointer must be non-null and
  // stay valid during the sort.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding* a, const Finding* b) { return FindingOrder{}(*a, *b); });
}

void sort_pmr_audits(std::vector<const PmrAudit*>& audits) {
  std::stable_sort(audits.begin(), audits.end(),
                   [](const PmrAudit* a, const PmrAudit* b) { return FindingOrder{}(*a, *b); });
}

std::vector<std::string> collect_matched_phrases(std::span<const std::string_view> phrases,
                                                 std::string_view text) {
  std::vector<std::string> hits;
  for (std::string_view phrase : phrases) {
    // A phrase gives one hit however often it occurs in the text, because the search stops at its
    // first match.
    if (text.find(phrase) != std::string_view::npos) hits.emplace_back(phrase);
  }
  return hits;
}

}  // namespace qv::a11y
