/*
 * Counts how many of a registry's entries are tied to rules and what a set of rule results says
 * about them. The results are first grouped by trimmed rule id; count_entries then walks a
 * registry once and sorts its entries by the status of their rule mappings. An implemented entry
 * takes the worst verdict of its implemented rules, or is pending when none of them has a result.
 * The WCAG figures come from one such walk, and the Section 508 figures add a walk over that
 * registry's own entries. Totals declared in a registry's scope take precedence over counted ones.
 */
#include "audit_contract/coverage.h"

#include <functional>
#include <limits>
#include <map>
#include <set>

#include "audit_contract/detail/coverage_of.h"
#include "audit_contract/internal_error.h"
#include "audit_contract/registry.h"
#include "util/utf8.h"

namespace qv::audit_contract {
namespace {

using nlohmann::json;
using VerdictsByRule = std::map<std::string, std::vector<std::string>, std::less<>>;

// A word outside the five ranks 0, so it wins only in a list without any known word: {"skipped",
// "pass"} gives "pass", while {"skipped"} alone gives "skipped".
int verdict_rank(std::string_view verdict) {
  if (verdict == "fail") return 5;
  if (verdict == "warn") return 4;
  if (verdict == "manual_needed") return 3;
  if (verdict == "pass") return 2;
  if (verdict == "not_applicable") return 1;
  return 0;
}

// Counters saturate rather than wrap: scope totals come from the registry
// text and may be as large as the reader allows.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  // The test subtracts from the maximum instead of adding first, because a + b would already have
  // wrapped. With a at the maximum minus 1 and b = 3, 3 > 1 holds and the maximum is returned.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Stops at 0 because a declared total can be smaller than the number of mapped entries counted: 10
// declared and 12 mapped gives 0, not a huge unsigned value.
std::uint64_t floor_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

ResultCounts operator+(const ResultCounts& a, const ResultCounts& b) {
  return {sat_add(a.pass, b.pass),
          sat_add(a.fail, b.fail),
          sat_add(a.warn, b.warn),
          sat_add(a.manual_needed, b.manual_needed),
          sat_add(a.not_applicable, b.not_applicable),
          sat_add(a.unknown, b.unknown)};
}

// Gives a pointer into `object`, so that object must outlive its use. A member that is present but
// holds JSON null still gives a non-null pointer, which is why callers test the type too.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> non_negative_integer(const json* value) {
  if (value == nullptr) return std::nullopt;
  // The unsigned case has to come first: is_number_integer() is also true for unsigned values, and
  // one above the int64 maximum would not survive the signed read below. Text, negative numbers
  // and floating-point values such as 3.0 give nullopt, so the caller's fallback applies.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

std::string text_or(const json* value, std::string_view fallback) {
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return std::string(fallback);
}

const json* scope_member(const json& registry, const char* key) {
  const json* scope = member(registry, "scope");
  return scope == nullptr ? nullptr : member(*scope, key);
}

bool is_text(const json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Groups verdicts under their trimmed rule id, keeping input order and duplicates, so a rule
// reported once as "pass" and once as "fail" contributes both and worst_verdict decides later.
VerdictsByRule verdicts_by_rule(std::span<const RuleVerdict> results) {
  VerdictsByRule by_rule;
  for (const auto& [rule_id, verdict] : results) {
    const std::string_view id = util::trim_unicode_white_space(rule_id);
    if (id.empty()) continue;
    auto it = by_rule.find(id);
    if (it == by_rule.end()) it = by_rule.emplace(std::string(id), std::vector<std::string>{}).first;
    it->second.push_back(verdict);
  }
  return by_rule;
}

void count_verdict(ResultCounts& counts, std::string_view verdict) {
  std::uint64_t* counter = &counts.unknown;
  if (verdict == "pass") counter = &counts.pass;
  else if (verdict == "fail") counter = &counts.fail;
  else if (verdict == "warn") counter = &counts.warn;
  else if (verdict == "manual_needed") counter = &counts.manual_needed;
  else if (verdict == "not_applicable") counter = &counts.not_applicable;
  *counter = sat_add(*counter, 1);
}

// What one registry's own entries give for the results.
struct EntryCounts {
  std::uint64_t entries = 0;
  std::uint64_t success_criteria = 0;
  std::uint64_t conformance_requirements = 0;
  // Equals implemented + supporting_only + planned_only; implemented in turn equals evaluated +
  // pending.
  std::uint64_t mapped = 0;
  std::uint64_t mapped_success_criteria = 0;
  std::uint64_t mapped_conformance_requirements = 0;
  std::uint64_t implemented = 0;
  std::uint64_t evaluated = 0;
  std::uint64_t pending = 0;
  std::uint64_t supporting_only = 0;
  std::uint64_t planned_only = 0;
  ResultCounts results;
};

EntryCounts count_entries(const json& registry, const VerdictsByRule& by_rule,
                          const char* missing_entries_message) {
  const json* entries = member(registry, "entries");
  if (entries == nullptr || !entries->is_array()) throw InternalError(missing_entries_message);

  EntryCounts counts;
  for (const json& entry : *entries) {
    ++counts.entries;
    const json* kind = member(entry, "kind");
    const bool success_criterion = is_text(kind, "success_criterion");
    const bool conformance_requirement = is_text(kind, "conformance_requirement");
    if (success_criterion) ++counts.success_criteria;
    if (conformance_requirement) ++counts.conformance_requirements;

    const std::vector<const json*> mappings = rule_mappings(entry);
    if (mappings.empty()) continue;
    ++counts.mapped;
    if (success_criterion) ++counts.mapped_success_criteria;
    if (conformance_requirement) ++counts.mapped_conformance_requirements;

    std::set<std::string, std::less<>> statuses;
    for (const json* m : mappings) {
      const json* status = member(*m, "status");
      if (status != nullptr && status->is_string()) statuses.insert(status->get<std::string>());
    }
    // One implemented mapping is enough to make the entry implemented, whatever its other mappings
    // say. Without one, supporting alone counts as supporting only, while supporting plus planned,
    // or no known status at all, counts as planned only.
    if (!statuses.contains("implemented")) {
      if (statuses.contains("supporting") && !statuses.contains("planned")) {
        ++counts.supporting_only;
      } else {
        ++counts.planned_only;
      }
      continue;
    }

    ++counts.implemented;
    std::vector<std::string> verdicts;
    for (const json* m : mappings) {
      const json* id = member(*m, "id");
      // Only implemented mappings bring in verdicts, so a result for a rule that merely supports
      // the entry does not stop it from being pending.
      if (!is_text(member(*m, "status"), "implemented") || id == nullptr || !id->is_string()) continue;
      // The registry id is looked up untrimmed, while the result ids were trimmed, so it must
      // carry no outer white space to match.
      const auto found = by_rule.find(id->get_ref<const std::string&>());
      if (found != by_rule.end()) verdicts.insert(verdicts.end(), found->second.begin(), found->second.end());
    }
    // For example, two implemented rules with the results "pass" and "warn" give "warn" (rank 4
    // over 2), so `evaluated` and `results.warn` each grow by 1.
    const std::optional<std::string> worst = worst_verdict(std::move(verdicts));
    if (!worst) {
      ++counts.pending;
      continue;
    }
    ++counts.evaluated;
    count_verdict(counts.results, *worst);
  }
  return counts;
}

Wcag20aaCoverage wcag_coverage(const json& registry, const VerdictsByRule& by_rule) {
  const EntryCounts c = count_entries(registry, by_rule, "wcag20aa registry entries array");
  Wcag20aaCoverage out;
  out.registry_id = text_or(member(registry, "schema"), kWcag20aaRegistryId);
  out.registry_version = non_negative_integer(member(registry, "version")).value_or(1);
  out.wcag_version = text_or(member(registry, "wcag_version"), "2.0");
  out.target_level = text_or(member(registry, "target_level"), "AA");
  out.total_entries = non_negative_integer(scope_member(registry, "total_entries")).value_or(c.entries);
  out.success_criteria_total =
      non_negative_integer(scope_member(registry, "total_success_criteria")).value_or(c.success_criteria);
  out.conformance_requirements_total =
      non_negative_integer(scope_member(registry, "total_conformance_requirements"))
          .value_or(c.conformance_requirements);
  out.mapped_entry_count = c.mapped;
  out.mapped_success_criteria_count = c.mapped_success_criteria;
  out.mapped_conformance_requirement_count = c.mapped_conformance_requirements;
  out.implemented_mapped_entry_count = c.implemented;
  out.implemented_mapped_entry_evaluated_count = c.evaluated;
  out.implemented_mapped_entry_pending_count = c.pending;
  out.supporting_only_mapped_entry_count = c.supporting_only;
  out.planned_only_mapped_entry_count = c.planned_only;
  out.unmapped_entry_count = floor_sub(out.total_entries, c.mapped);
  out.implemented_mapped_result_counts = c.results;
  return out;
}

}  // namespace

std::optional<std::string> worst_verdict(std::vector<std::string> verdicts) {
  if (verdicts.empty()) return std::nullopt;
  std::size_t worst = 0;
  int worst_rank = verdict_rank(verdicts[0]);
  for (std::size_t i = 1; i < verdicts.size(); ++i) {
    const int rank = verdict_rank(verdicts[i]);
    // Strictly greater keeps the earliest of equal rank, which matters for unknown words: they
    // share rank 0 but differ in text.
    if (rank > worst_rank) {
      worst = i;
      worst_rank = rank;
    }
  }
  return std::move(verdicts[worst]);
}

namespace detail {

Wcag20aaCoverage wcag20aa_coverage_of(const json& wcag_registry, std::span<const RuleVerdict> results) {
  return wcag_coverage(wcag_registry, verdicts_by_rule(results));
}

Section508HtmlCoverage section508_html_coverage_of(const json& section508_registry,
                                                   const json& wcag_registry,
                                                   std::span<const RuleVerdict> results) {
  // Both registries are matched against this one grouping, so a rule mapped in each of them counts
  // towards the entries of both.
  const VerdictsByRule by_rule = verdicts_by_rule(results);
  const Wcag20aaCoverage wcag = wcag_coverage(wcag_registry, by_rule);
  const EntryCounts own = count_entries(section508_registry, by_rule, "section508 html registry entries array");
  const json& reg = section508_registry;

  Section508HtmlCoverage out;
  out.registry_id = text_or(member(reg, "schema"), kSection508HtmlRegistryId);
  out.registry_version = non_negative_integer(member(reg, "version")).value_or(1);
  out.profile_id = text_or(member(reg, "profile_id"), "section508.revised.e205.html");
  out.specific_entries_total =
      non_negative_integer(scope_member(reg, "total_specific_entries")).value_or(own.entries);
  out.inherited_wcag_entries_total =
      non_negative_integer(scope_member(reg, "inherited_wcag_entry_count")).value_or(wcag.total_entries);
  // Falls back to the sum of the two totals just resolved, so they must be set first: 40 inherited
  // and 5 specific give 45. A declared total is taken as it stands, even if it differs from that
  // sum.
  out.total_entries = non_negative_integer(scope_member(reg, "total_entries"))
                          .value_or(sat_add(out.inherited_wcag_entries_total, out.specific_entries_total));
  out.mapped_entry_count = sat_add(own.mapped, wcag.mapped_entry_count);
  out.implemented_mapped_entry_count = sat_add(own.implemented, wcag.implemented_mapped_entry_count);
  out.implemented_mapped_entry_evaluated_count =
      sat_add(own.evaluated, wcag.implemented_mapped_entry_evaluated_count);
  out.implemented_mapped_entry_pending_count =
      sat_add(own.pending, wcag.implemented_mapped_entry_pending_count);
  out.supporting_only_mapped_entry_count =
      sat_add(own.supporting_only, wcag.supporting_only_mapped_entry_count);
  out.planned_only_mapped_entry_count = sat_add(own.planned_only, wcag.planned_only_mapped_entry_count);
  out.unmapped_entry_count = floor_sub(out.total_entries, out.mapped_entry_count);
  out.specific_mapped_entry_count = own.mapped;
  out.specific_implemented_mapped_entry_count = own.implemented;
  out.specific_implemented_mapped_entry_evaluated_count = own.evaluated;
  out.specific_implemented_mapped_entry_pending_count = own.pending;
  out.specific_unmapped_entry_count = floor_sub(out.specific_entries_total, own.mapped);
  out.inherited_wcag_registry_id = wcag.registry_id;
  out.inherited_wcag_implemented_mapped_entry_count = wcag.implemented_mapped_entry_count;
  out.inherited_wcag_implemented_mapped_entry_evaluated_count = wcag.implemented_mapped_entry_evaluated_count;
  out.inherited_wcag_unmapped_entry_count = wcag.unmapped_entry_count;
  out.implemented_mapped_result_counts = own.results + wcag.implemented_mapped_result_counts;
  return out;
}

}  // namespace detail

Wcag20aaCoverage wcag20aa_coverage(std::span<const RuleVerdict> results) {
  // The first use parses the embedded registry, so an InternalError can come from the parse as
  // well as from a missing entries list.
  return detail::wcag20aa_coverage_of(wcag20aa_registry(), results);
}

Section508HtmlCoverage section508_html_coverage_pairs(std::span<const RuleVerdict> results) {
  return detail::section508_html_coverage_of(section508_html_registry(), wcag20aa_registry(), results);
}

}  // namespace qv::audit_contract
