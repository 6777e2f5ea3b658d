#pragma once
// Registry coverage: for a set of rule results, how much of WCAG 2.0 AA and of
// the Section 508 HTML requirements the system's rules cover, and what the
// results say about it. Pure functions over their input and the shared
// registries; callable from any thread.

#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::audit_contract {

// (rule id, verdict), e.g. ("qv.a11y.images.alt_or_decorative", "pass").
using RuleVerdict = std::pair<std::string, std::string>;

// One count per evaluated entry, by the entry's worst verdict.
struct ResultCounts {
  std::uint64_t pass = 0;
  std::uint64_t fail = 0;
  std::uint64_t warn = 0;
  std::uint64_t manual_needed = 0;
  std::uint64_t not_applicable = 0;
  std::uint64_t unknown = 0;  // any other verdict word
  bool operator==(const ResultCounts&) const = default;
};

struct Wcag20aaCoverage {
  std::string registry_id;
  std::uint64_t registry_version = 0;
  std::string wcag_version;
  std::string target_level;
  std::uint64_t total_entries = 0;
  std::uint64_t success_criteria_total = 0;
  std::uint64_t conformance_requirements_total = 0;
  std::uint64_t mapped_entry_count = 0;
  std::uint64_t mapped_success_criteria_count = 0;
  std::uint64_t mapped_conformance_requirement_count = 0;
  std::uint64_t implemented_mapped_entry_count = 0;
  std::uint64_t implemented_mapped_entry_evaluated_count = 0;
  std::uint64_t implemented_mapped_entry_pending_count = 0;
  std::uint64_t supporting_only_mapped_entry_count = 0;
  std::uint64_t planned_only_mapped_entry_count = 0;
  std::uint64_t unmapped_entry_count = 0;
  ResultCounts implemented_mapped_result_counts;
  bool operator==(const Wcag20aaCoverage&) const = default;
};

// The Section 508 registry's own ("specific") entries combined with the WCAG
// entries it incorporates ("inherited").
struct Section508HtmlCoverage {
  std::string registry_id;
  std::uint64_t registry_version = 0;
  std::string profile_id;
  std::uint64_t total_entries = 0;
  std::uint64_t specific_entries_total = 0;
  std::uint64_t inherited_wcag_entries_total = 0;
  std::uint64_t mapped_entry_count = 0;
  std::uint64_t implemented_mapped_entry_count = 0;
  std::uint64_t implemented_mapped_entry_evaluated_count = 0;
  std::uint64_t implemented_mapped_entry_pending_count = 0;
  std::uint64_t supporting_only_mapped_entry_count = 0;
  std::uint64_t planned_only_mapped_entry_count = 0;
  std::uint64_t unmapped_entry_count = 0;
  std::uint64_t specific_mapped_entry_count = 0;
  std::uint64_t specific_implemented_mapped_entry_count = 0;
  std::uint64_t specific_implemented_mapped_entry_evaluated_count = 0;
  std::uint64_t specific_implemented_mapped_entry_pending_count = 0;
  std::uint64_t specific_unmapped_entry_count = 0;
  std::string inherited_wcag_registry_id;
  std::uint64_t inherited_wcag_implemented_mapped_entry_count = 0;
  std::uint64_t inherited_wcag_implemented_mapped_entry_evaluated_count = 0;
  std::uint64_t inherited_wcag_unmapped_entry_count = 0;
  ResultCounts implemented_mapped_result_counts;
  bool operator==(const Section508HtmlCoverage&) const = default;
};

// The verdict of the highest rank, the earliest on equal rank; nullopt for an
// empty list. Ranks: "fail" 5, "warn" 4, "manual_needed" 3, "pass" 2,
// "not_applicable" 1, any other text 0 (exact, case-sensitive).
std::optional<std::string> worst_verdict(std::vector<std::string> verdicts);

// Rule ids are trimmed of Unicode white space (empty ids are skipped);
// verdicts are taken as they are. Throws InternalError when a registry has no
// "entries" list, which the shipped registries always have.
Wcag20aaCoverage wcag20aa_coverage(std::span<const RuleVerdict> results);
Section508HtmlCoverage section508_html_coverage_pairs(std::span<const RuleVerdict> results);

// Any record with text members `rule_id` and `verdict` (the rule engine's
// findings).
template <typename F>
concept RuleFinding = requires(const F& f) {
  { std::string_view(f.rule_id) };
  { std::string_view(f.verdict) };
};

template <std::ranges::input_range R>
  requires RuleFinding<std::ranges::range_value_t<R>>
std::vector<RuleVerdict> findings_to_rule_verdicts(const R& findings) {
  std::vector<RuleVerdict> out;
  if constexpr (std::ranges::sized_range<R>) out.reserve(std::ranges::size(findings));
  for (const auto& f : findings) {
    out.emplace_back(std::string(std::string_view(f.rule_id)), std::string(std::string_view(f.verdict)));
  }
  return out;
}

template <std::ranges::input_range R>
  requires RuleFinding<std::ranges::range_value_t<R>>
Section508HtmlCoverage section508_html_coverage(const R& findings) {
  return section508_html_coverage_pairs(findings_to_rule_verdicts(findings));
}

}  // namespace qv::audit_contract
