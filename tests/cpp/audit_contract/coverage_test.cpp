/*
 * Turns lists of rule ids and verdicts into coverage counts and compares them with worked-out
 * results. Each verdict is matched to the registry entries that map its rule, the worst verdict of
 * an entry picks the one result count it adds to, and implemented entries without a verdict stay
 * pending. The first tests use the shipped registries through the public functions. The CoverageOf
 * tests pass small JSON registries to the detail functions instead, to reach header fallbacks, the
 * sorting of entries by mapping status, clamped arithmetic and the error for a missing entries
 * list.
 */
#include "audit_contract/coverage.h"

#include <gtest/gtest.h>

#include "audit_contract/detail/coverage_of.h"
#include "audit_contract/internal_error.h"
#include "audit_contract/registry.h"

namespace qv::audit_contract {
namespace {

using nlohmann::json;

// The rows fix the order fail, warn, manual_needed, pass, not_applicable, and below these any
// other text. Spelling must match exactly, so "FAIL" loses even to not_applicable and " fail"
// loses to pass. Two unknown texts rank equal and the first one stays, as with "PASS" and "other".
// An empty list has no worst verdict, whereas a list holding one empty string returns that string.
TEST(WorstVerdict, HighestRankAndEarliestOnTies) {
  struct Case {
    std::vector<std::string> verdicts;
    std::optional<std::string> worst;
  };
  const Case cases[] = {
      {{"pass", "warn", "fail", "warn"}, "fail"},
      {{"PASS", "other"}, "PASS"},
      {{"other", "PASS"}, "other"},
      {{}, std::nullopt},
      {{"not_applicable", "pass"}, "pass"},
      {{"pass", "manual_needed"}, "manual_needed"},
      {{"manual_needed", "warn"}, "warn"},
      {{"FAIL", "not_applicable"}, "not_applicable"},
      {{" fail", "pass"}, "pass"},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    // A vector has no stream operator of its own, so gtest's printer writes the list into the
    // message.
    EXPECT_EQ(worst_verdict(c.verdicts), c.worst) << ::testing::PrintToString(c.verdicts);
  }
}

// With no results, the 38 criteria and 5 conformance requirements add up to 43 entries, and all 43
// are both implemented and pending. Fields not set here are expected to keep the struct's starting
// values, so a count that moves without any input shows up in the comparison.
TEST(Wcag20aaCoverage, NoResults) {
  Wcag20aaCoverage expected;
  expected.registry_id = "wcag20aa_registry.v1";
  expected.registry_version = 1;
  expected.wcag_version = "2.0";
  expected.target_level = "AA";
  expected.total_entries = 43;
  expected.success_criteria_total = 38;
  expected.conformance_requirements_total = 5;
  expected.mapped_entry_count = 43;
  expected.mapped_success_criteria_count = 38;
  expected.mapped_conformance_requirement_count = 5;
  expected.implemented_mapped_entry_count = 43;
  expected.implemented_mapped_entry_pending_count = 43;
  EXPECT_EQ(wcag20aa_coverage({}), expected);
}

// The totals join two registries: 6 specific entries plus 43 inherited from WCAG make 49. The
// specific and inherited parts are also reported separately, so a change to either registry has to
// be followed through both the sums and the parts.
TEST(Section508HtmlCoverage, NoResults) {
  Section508HtmlCoverage expected;
  expected.registry_id = "section508_html_registry.v1";
  expected.registry_version = 1;
  expected.profile_id = "section508.revised.e205.html";
  expected.total_entries = 49;
  expected.specific_entries_total = 6;
  expected.inherited_wcag_entries_total = 43;
  expected.mapped_entry_count = 49;
  expected.implemented_mapped_entry_count = 49;
  expected.implemented_mapped_entry_pending_count = 49;
  expected.specific_mapped_entry_count = 6;
  expected.specific_implemented_mapped_entry_count = 6;
  expected.specific_implemented_mapped_entry_pending_count = 6;
  expected.inherited_wcag_registry_id = "wcag20aa_registry.v1";
  expected.inherited_wcag_implemented_mapped_entry_count = 43;
  EXPECT_EQ(section508_html_coverage_pairs({}), expected);
}

// All six arguments have the same type, so a swapped pair would compile without complaint. The
// order is pass, fail, warn, manual, not applicable, unknown, and the tables below rely on it.
ResultCounts counts(std::uint64_t pass, std::uint64_t fail, std::uint64_t warn, std::uint64_t manual,
                    std::uint64_t na, std::uint64_t unknown) {
  return {pass, fail, warn, manual, na, unknown};
}

// A rule can reach several entries and an entry several rules, but an evaluated entry is counted
// once. In "worst verdict per entry" the duplicate-id rule passes on three entries and the
// single-main rule fails on two, one of them shared. The shared entry takes the fail, which leaves
// two passes and two fails over four entries. Rule ids are trimmed before the lookup, verdicts are
// not, so " pass" still evaluates its entry but lands in the unknown count.
TEST(Wcag20aaCoverage, Results) {
  struct Case {
    const char* what;
    std::vector<RuleVerdict> results;
    // Entries with at least one verdict that counts. In each row this equals the sum of the six
    // result counts.
    std::uint64_t evaluated;
    ResultCounts counts;
  };
  const Case cases[] = {
      {"rule id trimmed of blanks",
       {{"  qv.a11y.images.alt_or_decorative\t\n", "pass"}}, 1, counts(1, 0, 0, 0, 0, 0)},
      {"rule id trimmed of Unicode white space",
       {{"\u00a0qv.a11y.images.alt_or_decorative\u3000", "warn"}}, 1, counts(0, 0, 1, 0, 0, 0)},
      {"verdict not trimmed", {{"qv.a11y.images.alt_or_decorative", " pass"}}, 1, counts(0, 0, 0, 0, 0, 1)},
      {"verdict case-sensitive", {{"qv.a11y.images.alt_or_decorative", "Pass"}}, 1, counts(0, 0, 0, 0, 0, 1)},
      {"blank rule id skipped", {{" \t ", "fail"}, {"", "fail"}}, 0, counts(0, 0, 0, 0, 0, 0)},
      {"planned mapping alone leaves 1.3.1 pending", {{"qv.a11y.tables.semantic_headers", "fail"}}, 0,
       counts(0, 0, 0, 0, 0, 0)},
      {"two title rules give one fail",
       {{"pmr.doc.title_present_nonempty", "pass"}, {"qv.a11y.html.title_present_nonempty", "fail"}}, 1,
       counts(0, 1, 0, 0, 0, 0)},
      {"one rule evaluates every entry it maps", {{"qv.a11y.ids.duplicate_id", "warn"}}, 3,
       counts(0, 0, 3, 0, 0, 0)},
      {"worst verdict per entry",
       {{"qv.a11y.ids.duplicate_id", "pass"}, {"qv.a11y.structure.single_main", "fail"}}, 4,
       counts(2, 2, 0, 0, 0, 0)},
      {"several verdicts for one rule",
       {{"qv.a11y.focus.visible_seed", "not_applicable"}, {"qv.a11y.focus.visible_seed", "manual_needed"}}, 1,
       counts(0, 0, 0, 1, 0, 0)},
      {"supporting mappings are implemented too", {{"pmr.artifacts.css_emitted", "pass"}}, 1,
       counts(1, 0, 0, 0, 0, 0)},
      {"unknown rule ids count nowhere", {{"qv.a11y.unknown", "fail"}, {"pmr.unknown", "fail"}}, 0,
       counts(0, 0, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const Wcag20aaCoverage cov = wcag20aa_coverage(c.results);
    EXPECT_EQ(cov.implemented_mapped_entry_evaluated_count, c.evaluated) << c.what;
    // Evaluated and pending split the 43 implemented entries between them: four evaluated leave 39
    // pending.
    EXPECT_EQ(cov.implemented_mapped_entry_pending_count, 43 - c.evaluated) << c.what;
    EXPECT_EQ(cov.implemented_mapped_result_counts, c.counts) << c.what;
    // Mapping is a property of the registry, so the results must not move this number.
    EXPECT_EQ(cov.mapped_entry_count, 43u) << c.what;
  }
}

// The rule is mapped by one specific entry and one inherited WCAG entry. The combined counts
// therefore hold two manual results and 49 - 2 = 47 pending, while each part sees only its own: 6
// - 1 = 5 specific entries stay pending.
TEST(Section508HtmlCoverage, LevelReadinessCountsOnceInEachRegistry) {
  const std::vector<RuleVerdict> results{{"qv.a11y.claim.wcag20aa_level_readiness", "manual_needed"}};
  const Section508HtmlCoverage cov = section508_html_coverage_pairs(results);
  EXPECT_EQ(cov.implemented_mapped_result_counts, counts(0, 0, 0, 2, 0, 0));
  EXPECT_EQ(cov.implemented_mapped_entry_evaluated_count, 2u);
  EXPECT_EQ(cov.implemented_mapped_entry_pending_count, 47u);
  EXPECT_EQ(cov.specific_implemented_mapped_entry_evaluated_count, 1u);
  EXPECT_EQ(cov.specific_implemented_mapped_entry_pending_count, 5u);
  EXPECT_EQ(cov.inherited_wcag_implemented_mapped_entry_evaluated_count, 1u);
}

// Both entries belong to the specific part, so the inherited part stays at zero. A not_applicable
// verdict still makes an entry evaluated.
TEST(Section508HtmlCoverage, OneRuleForTwoSpecificEntries) {
  const std::vector<RuleVerdict> results{
      {"qv.a11y.claim.section508.non_web_document_exceptions_html_seed", "not_applicable"}};
  const Section508HtmlCoverage cov = section508_html_coverage_pairs(results);
  EXPECT_EQ(cov.specific_implemented_mapped_entry_evaluated_count, 2u);
  EXPECT_EQ(cov.inherited_wcag_implemented_mapped_entry_evaluated_count, 0u);
  EXPECT_EQ(cov.implemented_mapped_result_counts, counts(0, 0, 0, 0, 2, 0));
}

// A type known only to this test is accepted by the finding functions, so they work on any finding
// with suitable members. The severity plays no part in the resulting pair.
struct SampleFinding {
  std::string rule_id;
  std::string verdict;
  std::string severity;
};

// Two passes come from the level-readiness rule, which counts once in each registry. The language
// rule adds one fail and the communications rule one warn.
TEST(Section508HtmlCoverage, FindingsGiveTheSameAsPairs) {
  const std::vector<SampleFinding> findings{
      {" qv.a11y.html.lang_present_valid", "fail", "high"},
      {"qv.a11y.claim.wcag20aa_level_readiness", "pass", "medium"},
      {"qv.a11y.claim.section508.official_communications_applicability_seed", "warn", "low"},
  };
  const std::vector<RuleVerdict> pairs = findings_to_rule_verdicts(findings);
  ASSERT_EQ(pairs.size(), 3u);
  // The conversion keeps the leading blank. Trimming happens later, while counting, otherwise the
  // fail would be missing from the totals below.
  EXPECT_EQ(pairs[0], RuleVerdict(" qv.a11y.html.lang_present_valid", "fail"));
  const Section508HtmlCoverage cov = section508_html_coverage(findings);
  EXPECT_EQ(cov, section508_html_coverage_pairs(pairs));
  EXPECT_EQ(cov.implemented_mapped_result_counts, counts(2, 1, 1, 0, 0, 0));
}

// A registry of our own making for the classification and the fallbacks.
const json& odd_wcag_registry() {
  // Parsed on first use and shared by reference, so a test that needs other values must copy it
  // first. The header values have wrong types, negative numbers or a missing wcag_version. The
  // mappings include a repeated rule, a numeric id, absent or non-string statuses and a plain
  // string where an object belongs.
  static const json registry = json::parse(R"({
    "schema": 5,
    "version": -1,
    "target_level": ["AA"],
    "scope": {"total_entries": -1, "total_success_criteria": 2.5, "total_conformance_requirements": "5"},
    "entries": [
      {"id": "sc.implemented", "kind": "success_criterion",
       "quirevane_rule_mapping": [
         {"id": "r.a", "status": "implemented"},
         {"id": "r.a", "status": "implemented"},
         {"id": "r.planned", "status": "planned"},
         {"id": 4, "status": "implemented"}]},
      {"id": "sc.supporting_only", "kind": "success_criterion",
       "quirevane_rule_mapping": [{"id": "r.a", "status": "supporting"}, {"id": "r.a", "status": "draft"}]},
      {"id": "sc.no_status", "kind": "success_criterion",
       "quirevane_rule_mapping": [{"id": "r.a"}, {"id": "r.a", "status": 1}]},
      {"id": "conf.supporting_and_planned", "kind": "conformance_requirement",
       "quirevane_rule_mapping": [{"id": "r.a", "status": "supporting"}, {"id": "r.a", "status": "planned"}]},
      {"id": "conf.planned", "kind": "conformance_requirement",
       "quirevane_rule_mapping": [{"id": "r.a", "status": "planned"}]},
      {"id": "conf.unmapped", "kind": "conformance_requirement", "quirevane_rule_mapping": ["r.a"]},
      {"id": "other.unmapped", "kind": "Success_Criterion"},
      "not an object"
    ]
  })");
  return registry;
}

TEST(CoverageOf, ClassifiesEntriesAndFallsBackOnOddHeaders) {
  const std::vector<RuleVerdict> results{{"r.a", "warn"}, {"r.planned", "fail"}};
  const Wcag20aaCoverage cov = detail::wcag20aa_coverage_of(odd_wcag_registry(), results);
  Wcag20aaCoverage expected;
  expected.registry_id = "wcag20aa_registry.v1";
  expected.registry_version = 1;
  expected.wcag_version = "2.0";
  expected.target_level = "AA";
  // The scope totals are -1, 2.5 and a string, so the list is counted instead. All eight elements
  // count here, even the plain string, but a kind must match exactly: "Success_Criterion" is not
  // among the three criteria.
  expected.total_entries = 8;
  expected.success_criteria_total = 3;
  expected.conformance_requirements_total = 3;
  expected.mapped_entry_count = 5;
  expected.mapped_success_criteria_count = 3;
  expected.mapped_conformance_requirement_count = 2;
  expected.implemented_mapped_entry_count = 1;
  expected.implemented_mapped_entry_evaluated_count = 1;
  expected.supporting_only_mapped_entry_count = 1;
  expected.planned_only_mapped_entry_count = 3;
  // Eight elements less five mapped ones: "conf.unmapped", whose mapping list holds only a string,
  // "other.unmapped" and the element that is no object.
  expected.unmapped_entry_count = 3;
  expected.implemented_mapped_result_counts = counts(0, 0, 1, 0, 0, 0);
  EXPECT_EQ(cov, expected);
}

// Zero is a valid total and must not be taken for a missing one. The stated totals are used even
// where they disagree with the list, so a total of 2 against five mapped entries would go below
// zero and is held at 0.
TEST(CoverageOf, ScopeTotalsAreUsedWhenTheyAreNonNegativeIntegers) {
  json wcag = odd_wcag_registry();
  wcag["scope"] = {{"total_entries", 2}, {"total_success_criteria", 0}, {"total_conformance_requirements", 9}};
  wcag["version"] = 3;
  const Wcag20aaCoverage cov = detail::wcag20aa_coverage_of(wcag, {});
  EXPECT_EQ(cov.total_entries, 2u);
  EXPECT_EQ(cov.success_criteria_total, 0u);
  EXPECT_EQ(cov.conformance_requirements_total, 9u);
  EXPECT_EQ(cov.registry_version, 3u);
  EXPECT_EQ(cov.unmapped_entry_count, 0u) << "five mapped entries against a total of two";
  EXPECT_EQ(cov.implemented_mapped_entry_pending_count, 1u);
}

// A total given as a string or as 1.0 is not an integer, so the lists are counted: 3 specific
// entries plus 8 WCAG elements make 11. Mapped entries are 2 + 5 = 7, leaving 4 unmapped. The rule
// r.a is implemented by entry "a" and by "sc.implemented", hence two evaluated entries and two
// fails, while "b" stays pending.
TEST(CoverageOf, Section508FallsBackOnItsOwnCounts) {
  const json s508 = json::parse(R"({
    "schema": "s508.test",
    "profile_id": null,
    "scope": {"total_specific_entries": "2", "inherited_wcag_entry_count": 1.0},
    "entries": [
      {"id": "a", "quirevane_rule_mapping": [{"id": "r.a", "status": "implemented"}]},
      {"id": "b", "quirevane_rule_mapping": [{"id": "r.b", "status": "implemented"}]},
      {"id": "c"}
    ]
  })");
  const std::vector<RuleVerdict> results{{"r.a", "fail"}};
  const Section508HtmlCoverage cov = detail::section508_html_coverage_of(s508, odd_wcag_registry(), results);
  EXPECT_EQ(cov.registry_id, "s508.test");
  EXPECT_EQ(cov.profile_id, "section508.revised.e205.html");
  EXPECT_EQ(cov.specific_entries_total, 3u);
  EXPECT_EQ(cov.inherited_wcag_entries_total, 8u);
  EXPECT_EQ(cov.total_entries, 11u);
  EXPECT_EQ(cov.mapped_entry_count, 7u);
  EXPECT_EQ(cov.unmapped_entry_count, 4u);
  EXPECT_EQ(cov.specific_mapped_entry_count, 2u);
  EXPECT_EQ(cov.specific_unmapped_entry_count, 1u);
  EXPECT_EQ(cov.specific_implemented_mapped_entry_evaluated_count, 1u);
  EXPECT_EQ(cov.specific_implemented_mapped_entry_pending_count, 1u);
  EXPECT_EQ(cov.implemented_mapped_entry_count, 3u);
  EXPECT_EQ(cov.implemented_mapped_entry_evaluated_count, 2u);
  EXPECT_EQ(cov.planned_only_mapped_entry_count, 3u);
  EXPECT_EQ(cov.supporting_only_mapped_entry_count, 1u);
  EXPECT_EQ(cov.inherited_wcag_registry_id, "wcag20aa_registry.v1");
  EXPECT_EQ(cov.inherited_wcag_unmapped_entry_count, 3u);
  EXPECT_EQ(cov.implemented_mapped_result_counts, counts(0, 2, 0, 0, 0, 0));
}

// Plain unsigned addition of the two totals would wrap round to UINT64_MAX - 1. The sum stops at
// the maximum instead, and the five mapped WCAG entries are then taken off it.
TEST(CoverageOf, HugeScopeTotalsSaturate) {
  const json s508 = json::parse(R"({
    "scope": {"total_specific_entries": 18446744073709551615, "inherited_wcag_entry_count": 18446744073709551615},
    "entries": []
  })");
  const Section508HtmlCoverage cov = detail::section508_html_coverage_of(s508, odd_wcag_registry(), {});
  EXPECT_EQ(cov.total_entries, UINT64_MAX);
  EXPECT_EQ(cov.unmapped_entry_count, UINT64_MAX - 5);
}

// Here "entries" is an object, not an array. Unlike an odd header value, this has no fallback, and
// the message names the registry at fault.
TEST(CoverageOf, MissingEntriesListIsAnInternalError) {
  const json no_entries = json::parse(R"({"schema": "x", "entries": {}})");
  try {
    (void)detail::wcag20aa_coverage_of(no_entries, {});
    // Reached only if the call returns. Without it the test would pass when nothing is thrown.
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "wcag20aa registry entries array");
  }
  // The WCAG registry passed here is the shipped one, so the error can only come from the Section
  // 508 argument.
  try {
    (void)detail::section508_html_coverage_of(no_entries, wcag20aa_registry(), {});
    ADD_FAILURE() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "section508 html registry entries array");
  }
}

}  // namespace
}  // namespace qv::audit_contract
