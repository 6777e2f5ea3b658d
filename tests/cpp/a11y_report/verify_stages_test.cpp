/*
 * Tests the stages behind the verify report one at a time on small hand-made findings, without
 * files or a full build. They follow the path of the data: the gate mode is normalised, Python
 * diagnostics become pre-render findings, the level-readiness claim is derived, pre-render
 * findings are merged into the engine's finding for the same rule, the gate weighs the result, and
 * two totals give the conformance status. The collecting stage runs on live Python objects, some
 * of which raise or change the list during a lookup; the rest works on plain C++ values.
 */
#include "a11y/report/verify_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_env.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;
using python::testing::take_error;

// The defaults describe a finding of the engine itself, which can be the canonical one of a merge.
// Severity "medium" and confidence "high" are the baseline that the merge tests raise or lower.
Finding finding(std::string rule_id, std::string verdict, std::string stage = "post-emit",
                std::string source = "quirevane") {
  Finding f;
  f.rule_id = std::move(rule_id);
  f.applicability = "applicable";
  f.verification_mode = "machine";
  f.verdict = std::move(verdict);
  f.severity = "medium";
  f.confidence = "high";
  f.stage = std::move(stage);
  f.source = std::move(source);
  f.message = "Message.";
  return f;
}

// Stage and source together mark a finding as a merge partner. A "pre-render" stage with another
// source is not enough, as a test below shows.
Finding pre_render(std::string rule_id, std::string verdict) {
  return finding(std::move(rule_id), std::move(verdict), "pre-render", "a11y_contract");
}

std::vector<Finding> pre_render_findings_of(const std::string& expression) {
  PyRef report = eval(expression);
  // Non-fatal checks are used because the fatal ASSERT forms need a function that returns void.
  EXPECT_TRUE(report);
  std::vector<Finding> out;
  EXPECT_TRUE(collect_pre_render_findings(report.get(), out)) << take_error();
  return out;
}

// Runs statements and returns the value they bind to `result`.
PyRef run(const std::string& statements) {
  // File mode, used below, accepts class statements but yields None, so the value has to be
  // fetched by name from these globals. Methods defined by the statements refer to the same dict
  // and keep it alive, which lets an __eq__ still find `result` after this function has returned.
  PyRef globals = PyRef::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyRef done = PyRef::steal(PyRun_String(statements.c_str(), Py_file_input, globals.get(), globals.get()));
  if (!done) {
    // Prints the traceback and clears the exception, so that it does not leak into later calls.
    // The caller sees the empty reference and stops at its ASSERT_TRUE.
    PyErr_Print();
    return {};
  }
  // The dict lends its reference, and the local hold on the dict ends at this return, so the value
  // is handed out as a PyRef of its own.
  return PyRef::borrow(PyDict_GetItemString(globals.get(), "result"));
}

TEST(VerifyMode, Normalisation) {
  // Blank input means the default "error", whereas an unknown word gives no value, so the caller
  // can tell the two apart. The whole word has to match after trimming and case folding: "warn!"
  // is refused.
  const struct {
    const char* mode;
    std::optional<std::string> expected;
  } cases[] = {
      {" WARN ", "warn"}, {"", "error"},       {" \t ", "error"},      {"Off", "off"},
      {"error", "error"}, {"strict", std::nullopt}, {" strict ", std::nullopt}, {"warn!", std::nullopt},
      {"\u00a0warn\u3000", "warn"},  // Unicode white space is trimmed too
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_gate_mode(c.mode), c.expected) << '"' << c.mode << '"';
}

TEST(VerifyPreRender, DuplicateIdErrorKeepsUntrimmedCodeAndDropsBlankSelector) {
  // Code and severity are matched after trimming, and the severity without regard to case. The
  // blank message is replaced by the code exactly as it was written, spaces included.
  const auto found = pre_render_findings_of(
      "{'diagnostics': [{'code': ' ID_DUPLICATE ', 'severity': ' Error ', 'message': '  ', 'path': '   '}]}");
  ASSERT_EQ(found.size(), 1u);
  const Finding& f = found[0];
  EXPECT_EQ(f.rule_id, "qv.a11y.ids.duplicate_id");
  EXPECT_EQ(f.applicability, "applicable");
  EXPECT_EQ(f.verification_mode, "machine");
  EXPECT_EQ(f.verdict, "fail");
  // An error for a duplicate id is "critical", while the table in the next test shows "high" for
  // an error about several main elements: the severity depends on the rule as well.
  EXPECT_EQ(f.severity, "critical");
  EXPECT_EQ(f.confidence, "high");
  EXPECT_EQ(f.stage, "pre-render");
  EXPECT_EQ(f.source, "a11y_contract");
  EXPECT_EQ(f.message, " ID_DUPLICATE ");
  ASSERT_EQ(f.evidence.size(), 1u);
  // The blank path is no usable selector, but it is still recorded as dom_path in the evidence, so
  // the original input stays visible.
  const EvidenceItem expected{{{"code", " ID_DUPLICATE "}, {"dom_path", "   "}}, std::nullopt};
  EXPECT_EQ(f.evidence[0], expected);
}

TEST(VerifyPreRender, SeverityDecidesVerdictAndSeverity) {
  // The word "error", in either case, is what makes a failure. A missing severity, an empty one, a
  // number and near misses such as "errors" or "err" all fall back to a warning of medium
  // severity.
  const struct {
    const char* severity_literal;  // Python source, or empty to leave the key out
    const char* verdict;
    const char* severity;
  } cases[] = {
      {"'error'", "fail", "high"},    {"'ERROR'", "fail", "high"},  {"'warning'", "warn", "medium"},
      {"''", "warn", "medium"},       {"", "warn", "medium"},       {"'errors'", "warn", "medium"},
      {"'err'", "warn", "medium"},    {"1", "warn", "medium"},
  };
  for (const auto& c : cases) {
    std::string diag = "{'code': 'MAIN_MULTIPLE', 'message': ' two mains ', 'path': 'body > main'";
    // An empty literal leaves the key out, which is a different case from the two quote characters
    // that stand for an empty Python string.
    if (*c.severity_literal) diag += std::string(", 'severity': ") + c.severity_literal;
    diag += "}";
    const auto found = pre_render_findings_of("{'diagnostics': [" + diag + "]}");
    ASSERT_EQ(found.size(), 1u) << c.severity_literal;
    EXPECT_EQ(found[0].rule_id, "qv.a11y.structure.single_main");
    EXPECT_EQ(found[0].verdict, c.verdict) << c.severity_literal;
    EXPECT_EQ(found[0].severity, c.severity) << c.severity_literal;
    // A message that is not blank is kept with its surrounding spaces. Trimming serves to find out
    // whether it is blank.
    EXPECT_EQ(found[0].message, " two mains ");
    EXPECT_EQ(found[0].evidence[0].selector, std::optional<std::string>("body > main"));
  }
}

TEST(VerifyPreRender, IgnoredShapesGiveNoFindings) {
  // Wrong types are skipped at each level: the report itself, the diagnostics (a tuple does not
  // count as a list), the entries and the code. Codes and keys are case-sensitive and must match
  // in full. The helper also expects a true return value, so these shapes are ignored and not
  // reported as errors.
  const char* reports[] = {
      "None",
      "[{'code': 'ID_DUPLICATE'}]",
      "{}",
      "{'diagnostics': ({'code': 'ID_DUPLICATE'},)}",
      "{'diagnostics': 'ID_DUPLICATE'}",
      "{'diagnostics': ['ID_DUPLICATE', 3, None]}",
      "{'diagnostics': [{'code': 'id_duplicate'}, {'code': 'MAIN_MULTIPLEX'}, {'code': ''}, {'code': 7}]}",
      "{'Diagnostics': [{'code': 'ID_DUPLICATE'}]}",
  };
  for (const char* r : reports) EXPECT_TRUE(pre_render_findings_of(r).empty()) << r;
}

TEST(VerifyPreRender, SubclassesAndUnencodableTexts) {
  // Dict and list subclasses count, through the plain lookup (an overridden
  // __getitem__ is not called); a lone surrogate reads as "".
  const auto found = pre_render_findings_of(
      "(lambda D, L: D(diagnostics=L([D(code='IDREF_MISSING', severity='error', message='\\ud800', path='x')])))"
      "(type('D', (dict,), {'__getitem__': lambda s, k: 1 / 0}), type('L', (list,), {}))");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rule_id, "qv.a11y.aria.reference_target_exists");
  EXPECT_EQ(found[0].severity, "critical");
  EXPECT_EQ(found[0].message, "IDREF_MISSING");
}

TEST(VerifyPreRender, RaisingLookupFails) {
  // Equal hashes force the dict to call __eq__ when 'code' is looked up, and that call raises. The
  // failure has to reach the caller with its Python error still set, and nothing may have been
  // added to the output.
  PyRef report = run(
      "class K:\n"
      "    def __hash__(self): return hash('code')\n"
      "    def __eq__(self, other): raise RuntimeError('boom')\n"
      "result = {'diagnostics': [{K(): 1}]}\n");
  ASSERT_TRUE(report);
  std::vector<Finding> out;
  EXPECT_FALSE(collect_pre_render_findings(report.get(), out));
  EXPECT_EQ(take_error(), "boom");
  EXPECT_TRUE(out.empty());
}

TEST(VerifyPreRender, LookupThatEmptiesTheListIsSafe) {
  // A key's __eq__ runs during the lookup and drops every diagnostic, the
  // one being read included.
  PyRef report = run(
      "class K:\n"
      "    def __hash__(self): return hash('code')\n"
      "    def __eq__(self, other):\n"
      "        result['diagnostics'].clear()\n"
      "        return False\n"
      "result = {'diagnostics': [{K(): 1, 'severity': 'error'}, {'code': 'ID_DUPLICATE'}]}\n");
  ASSERT_TRUE(report);
  std::vector<Finding> out;
  EXPECT_TRUE(collect_pre_render_findings(report.get(), out)) << take_error();
  EXPECT_TRUE(out.empty());
}

TEST(VerifyLevelReadiness, MachineFailuresBlock) {
  // One of the three counts as a blocker. "FAIL" and "fail " differ in case or by a space, and
  // verdicts are compared exactly.
  const std::vector<Finding> combined{finding("qv.a11y.ids.duplicate_id", "fail"),
                                      finding("qv.a11y.html.title_present_nonempty", "FAIL"),
                                      finding("qv.a11y.structure.single_main", "fail ")};
  const auto outcome = evaluate_level_readiness(combined);
  EXPECT_EQ(outcome.readiness.status, "blocked_machine_failures");
  EXPECT_EQ(outcome.readiness.machine_blocker_count, 1u);
  const Finding& f = outcome.finding;
  EXPECT_EQ(f.rule_id, "qv.a11y.claim.wcag20aa_level_readiness");
  EXPECT_EQ(f.verification_mode, "hybrid");
  // The claim only warns even when machine failures block it. The failures themselves are reported
  // by their own findings, and the claim adds "high" severity and the status in its message.
  EXPECT_EQ(f.verdict, "warn");
  EXPECT_EQ(f.severity, "high");
  EXPECT_EQ(f.stage, "adapter");
  EXPECT_EQ(f.source, "adapter");
  EXPECT_EQ(f.message, "WCAG 2.0 AA conformance-level claim scaffold status: blocked_machine_failures.");
  ASSERT_EQ(f.evidence.size(), 1u);
  EXPECT_FALSE(f.evidence[0].selector);
  ASSERT_EQ(f.evidence[0].values.size(), 3u);
  EXPECT_EQ(f.evidence[0].values[1], (std::pair<std::string, std::string>{"machine_blocker_count", "1"}));
  // Compared with the readiness result of the same call and not with a number, since the gap count
  // follows the registry data.
  EXPECT_EQ(f.evidence[0].values[2].second, std::to_string(outcome.readiness.coverage_gap_count));
}

TEST(VerifyLevelReadiness, CoverageGapsWithoutFailures) {
  // The shipped registry always has unmapped entries.
  const auto outcome = evaluate_level_readiness(std::vector<Finding>{finding("qv.a11y.ids.duplicate_id", "pass")});
  EXPECT_EQ(outcome.readiness.machine_blocker_count, 0u);
  EXPECT_GT(outcome.readiness.coverage_gap_count, 0u);
  // Failures are named before gaps: with no blocker the same registry gives this status, and the
  // finding drops from "high" to "medium".
  EXPECT_EQ(outcome.readiness.status, "blocked_coverage_gaps");
  EXPECT_EQ(outcome.finding.verdict, "warn");
  EXPECT_EQ(outcome.finding.severity, "medium");
}

TEST(VerifyCorrelation, OneCanonicalTwoPartners) {
  const std::string rule = "qv.a11y.html.title_present_nonempty";
  // The canonical finding is at index 1 and its partners are at 2 and 4, with an unrelated finding
  // between them. This shows that partners need not be adjacent, and the indexes come back in the
  // origin references.
  std::vector<Finding> input{finding("qv.a11y.ids.duplicate_id", "fail"), finding(rule, "pass"),
                             pre_render(rule, "fail"), finding("qv.a11y.claim.x", "warn", "adapter", "adapter"),
                             pre_render(rule, "warn")};
  // The trailing spaces must go before the correlation note is appended, or the merged message
  // would contain three spaces in a row.
  input[1].message = "Title present.  ";
  // A merge keeps the lower confidence, here the "high" of the partners, but the worse verdict and
  // severity: "pass" becomes "fail" and "medium" becomes "high".
  input[1].confidence = "certain";
  input[1].evidence.push_back({{{"title", "T"}}, "head > title"});
  input[2].severity = "high";
  input[2].evidence.push_back({{{"code", "DOCUMENT_TITLE_MISSING"}}, std::nullopt});

  const CorrelationResult r = correlate_pre_render_findings(input);
  // 5 findings minus the 2 absorbed leave 3. The event count is the number of merges, which is why
  // it is 1 and not 2.
  EXPECT_EQ(r.original_finding_count, 5u);
  EXPECT_EQ(r.reported_finding_count, 3u);
  EXPECT_EQ(r.dedup_event_count, 1u);
  EXPECT_EQ(r.correlated_finding_count, 1u);
  EXPECT_EQ(r.dedup_merged_finding_count, 2u);
  ASSERT_EQ(r.findings.size(), 3u);
  // The merged finding takes the canonical one's place, and the others keep their content and
  // relative order.
  EXPECT_EQ(r.findings[0], input[0]);
  EXPECT_EQ(r.findings[2], input[3]);

  const Finding& merged = r.findings[1];
  EXPECT_EQ(merged.rule_id, rule);
  EXPECT_EQ(merged.stage, "post-emit");
  EXPECT_EQ(merged.verdict, "fail");
  EXPECT_EQ(merged.severity, "high");
  EXPECT_EQ(merged.confidence, "high");
  EXPECT_EQ(merged.message, "Title present. (Correlated 2 pre-render diagnostic(s) into canonical post-emit finding.)");

  // Canonical item, the first partner's item, an empty item for the second
  // partner, then the summary.
  ASSERT_EQ(merged.evidence.size(), 4u);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(merged.evidence[0].selector, std::optional<std::string>("head > title"));
  // The item's own values come first and the origin is appended. It records the verdict before the
  // merge, "pass", so the change to "fail" can be traced back.
  EXPECT_EQ(merged.evidence[0].values,
            (Pairs{{"title", "T"},
                   {"correlated_origin_stage", "post-emit"},
                   {"correlated_origin_source", "quirevane"},
                   {"correlated_origin_verdict", "pass"},
                   {"correlated_primary", "true"},
                   {"correlated_origin_ref", rule + ":post-emit:quirevane:1"}}));
  EXPECT_EQ(merged.evidence[1].values.back().second, rule + ":pre-render:a11y_contract:2");
  EXPECT_EQ(merged.evidence[1].values[0].first, "code");
  // This partner had no evidence, so an item is made for it with just the five origin values.
  // Without that item its warning would vanish from the merged finding.
  EXPECT_EQ(merged.evidence[2].values.size(), 5u);
  EXPECT_EQ(merged.evidence[2].values[2].second, "warn");
  EXPECT_EQ(merged.evidence[2].values[3].second, "false");
  EXPECT_EQ(merged.evidence[2].values[4].second, rule + ":pre-render:a11y_contract:4");
  // The summary counts the canonical finding too: 1 post-emit and 2 pre-render. The stage and
  // source groups are in alphabetical order, so the output does not depend on the order of the
  // input.
  EXPECT_EQ(merged.evidence[3],
            (EvidenceItem{Pairs{{"correlation_role", "summary"},
                                {"merged_pre_render_count", "2"},
                                {"stage_count:post-emit", "1"},
                                {"stage_count:pre-render", "2"},
                                {"source_count:a11y_contract", "2"},
                                {"source_count:quirevane", "1"}},
                          std::nullopt}));

  ASSERT_EQ(r.correlation_index.size(), 1u);
  const CorrelationIndexEntry& e = r.correlation_index[0];
  EXPECT_EQ(e.rule_id, rule);
  EXPECT_EQ(e.canonical_stage, "post-emit");
  EXPECT_EQ(e.canonical_source, "quirevane");
  EXPECT_EQ(e.canonical_verdict, "fail");
  // Counts the two absorbed partners, whereas the tallies below add up to three because they
  // include the canonical finding.
  EXPECT_EQ(e.merged_finding_count, 2u);
  EXPECT_EQ(e.merged_pre_render_count, 2u);
  EXPECT_EQ(e.merged_stage_counts, (Tally{{"post-emit", 1}, {"pre-render", 2}}));
  EXPECT_EQ(e.merged_source_counts, (Tally{{"a11y_contract", 2}, {"quirevane", 1}}));

  EXPECT_EQ(r.original_stage_counts, (Tally{{"adapter", 1}, {"post-emit", 2}, {"pre-render", 2}}));
  // The pre-render entry disappears instead of staying with a count of 0, as both of its findings
  // were absorbed.
  EXPECT_EQ(r.stage_counts, (Tally{{"adapter", 1}, {"post-emit", 2}}));
  EXPECT_EQ(r.source_counts, (Tally{{"adapter", 1}, {"quirevane", 2}}));
}

TEST(VerifyCorrelation, NoGroupUnlessExactlyOneCanonical) {
  const std::string main = "qv.a11y.structure.single_main";
  // A merge needs one of the four rules, exactly one canonical finding and at least one partner
  // from a11y_contract. With two canonicals there would be no telling which one should take the
  // diagnostic.
  const std::vector<std::vector<Finding>> inputs{
      // two canonicals
      {finding(main, "fail"), finding(main, "pass"), pre_render(main, "fail")},
      // pre-render findings only
      {pre_render(main, "fail"), pre_render(main, "warn")},
      // a rule outside the four
      {finding("qv.a11y.ids.duplicate_id", "pass"), pre_render("qv.a11y.ids.duplicate_id", "fail")},
      // a pre-render stage from another source is not a partner
      {finding(main, "pass"), finding(main, "fail", "pre-render", "quirevane")},
  };
  for (const auto& input : inputs) {
    const CorrelationResult r = correlate_pre_render_findings(input);
    // Without a merge the list must come back unchanged, with no note in a message and no origin
    // values in the evidence.
    EXPECT_EQ(r.findings, input);
    EXPECT_EQ(r.dedup_event_count, 0u);
    EXPECT_EQ(r.dedup_merged_finding_count, 0u);
    EXPECT_TRUE(r.correlation_index.empty());
  }
}

TEST(VerifyCorrelation, MergeRanksAndApplicability) {
  const std::string rule = "qv.a11y.images.alt_or_decorative";
  // The lower confidence wins, and a word outside the scale, or an empty one, ranks below "low":
  // "medium" with "bogus" gives "bogus". For applicability, "applicable" and "unknown" both
  // outrank "not_applicable", but an unrecognised word such as "other" does not.
  const struct {
    const char* canonical_confidence;
    const char* partner_confidence;
    const char* merged_confidence;
    const char* canonical_applicability;
    const char* partner_applicability;
    const char* merged_applicability;
  } cases[] = {
      {"certain", "high", "high", "not_applicable", "applicable", "applicable"},
      {"", "low", "", "not_applicable", "unknown", "unknown"},
      {"medium", "bogus", "bogus", "not_applicable", "other", "not_applicable"},
      {"low", "low", "low", "unknown", "not_applicable", "unknown"},
  };
  for (const auto& c : cases) {
    Finding canonical = finding(rule, "not_applicable");
    canonical.confidence = c.canonical_confidence;
    canonical.applicability = c.canonical_applicability;
    // An unrecognised severity loses to "info", and the verdict "manual_needed" outranks
    // "not_applicable". These two results are the same in all four cases.
    canonical.severity = "weird";
    Finding partner = pre_render(rule, "manual_needed");
    partner.confidence = c.partner_confidence;
    partner.applicability = c.partner_applicability;
    partner.severity = "info";
    const auto r = correlate_pre_render_findings({canonical, partner});
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(r.findings[0].confidence, c.merged_confidence);
    EXPECT_EQ(r.findings[0].applicability, c.merged_applicability);
    EXPECT_EQ(r.findings[0].verdict, "manual_needed");
    EXPECT_EQ(r.findings[0].severity, "info");
  }
}

TEST(VerifyCorrelation, EqualRankTakesTheLaterVerdictString) {
  const std::string rule = "qv.a11y.headings_labels.present_nonempty";
  // Neither "odd" nor "other" is a verdict with a rank of its own. "other" is the partner's word
  // and also comes later in the alphabet, so the result is the same by either reading of "later".
  Finding canonical = finding(rule, "odd");
  // An empty message still gets the note with its leading space, as the separator is added
  // regardless.
  canonical.message = "";
  const auto r = correlate_pre_render_findings({canonical, pre_render(rule, "other")});
  EXPECT_EQ(r.findings[0].verdict, "other");
  EXPECT_EQ(r.findings[0].message, " (Correlated 1 pre-render diagnostic(s) into canonical post-emit finding.)");
  // A canonical finding without evidence still gets its own item.
  EXPECT_EQ(r.findings[0].evidence[0].values[3].second, "true");
  // One item for the canonical finding, one for the partner and the summary, although neither
  // finding brought evidence.
  EXPECT_EQ(r.findings[0].evidence.size(), 3u);
}

// Uses the real audit-contract levels for the "strict" profile. Tests that need a free choice of
// levels call evaluate_gate with a stub instead.
GateOutcome gate_of(const std::vector<Finding>& findings, const char* mode, const DiagnosticSignals* signals = nullptr,
                    const PaginationTraceSummary* summary = nullptr) {
  return evaluate_gate(findings, mode, "strict", signals, summary);
}

// Levels by rule-id prefix, including one outside the shipped data ("off").
std::string stub_level(std::string_view, std::string_view rule_id) {
  if (rule_id.starts_with("e.")) return "error";
  if (rule_id.starts_with("w.")) return "warn";
  if (rule_id.starts_with("o.")) return "off";
  if (rule_id == "qv.a11y.layout.collapse_guard") return "error";
  return "odd";
}

// A plain function keeps no state of its own, so the counter lives outside it and has to be reset
// before a test uses it.
int stub_lookups = 0;
std::string counting_level(std::string_view profile, std::string_view rule_id) {
  ++stub_lookups;
  return stub_level(profile, rule_id);
}

TEST(VerifyGate, ModeLevelVerdictTable) {
  // An error needs three things at once: mode "error", level "error" and verdict "fail". Take away
  // one and it is at most a warning, and mode or level "off" removes it altogether. For example,
  // mode "warn" with level "error" and "fail" gives 0 errors and 1 warning.
  const struct {
    const char* mode;
    const char* rule;
    const char* verdict;
    std::uint64_t errors;
    std::uint64_t warnings;
  } cases[] = {
      {"error", "e.r", "fail", 1, 0}, {"error", "e.r", "warn", 0, 1}, {"error", "w.r", "fail", 0, 1},
      {"error", "w.r", "warn", 0, 1}, {"error", "o.r", "fail", 0, 0}, {"error", "o.r", "warn", 0, 0},
      {"error", "x.r", "fail", 0, 1},  // a level outside the words counts like "warn"
      {"warn", "e.r", "fail", 0, 1},  {"warn", "e.r", "warn", 0, 1},  {"warn", "w.r", "fail", 0, 1},
      {"warn", "o.r", "fail", 0, 0},  {"off", "e.r", "fail", 0, 0},   {"off", "w.r", "warn", 0, 0},
  };
  for (const auto& c : cases) {
    const GateOutcome g = evaluate_gate(std::vector<Finding>{finding(c.rule, c.verdict)}, c.mode, "p", nullptr,
                                        nullptr, &stub_level);
    EXPECT_EQ(g.error_count, c.errors) << c.mode << ' ' << c.rule << ' ' << c.verdict;
    EXPECT_EQ(g.warn_count, c.warnings) << c.mode << ' ' << c.rule << ' ' << c.verdict;
    // Rule ids are recorded for errors and not for warnings, so the list is as long as the error
    // count in these cases.
    EXPECT_EQ(g.failed_rule_ids.size(), c.errors);
    EXPECT_TRUE(g.reason_codes.empty());
  }

  // Other verdicts are never weighed, and their level is not asked for.
  stub_lookups = 0;
  const GateOutcome quiet = evaluate_gate(
      std::vector<Finding>{finding("e.r", "pass"), finding("e.r", "manual_needed"), finding("e.r", "not_applicable"),
                           finding("e.r", "FAIL"), finding("e.r", "warn ")},
      "error", "p", nullptr, nullptr, &counting_level);
  EXPECT_EQ(stub_lookups, 0);
  // Equality with a default-made outcome covers the counts and both lists in one comparison.
  EXPECT_EQ(quiet, GateOutcome{});
}

TEST(VerifyGate, AuditContractLevels) {
  // Under "strict" duplicate_id is "error", visible_seed "warn", an unknown
  // rule "warn"; the profile's case is folded.
  const std::vector<Finding> findings{finding("qv.a11y.ids.duplicate_id", "fail"),
                                      finding("qv.a11y.focus.visible_seed", "fail"),
                                      finding("qv.a11y.not.a.rule", "fail")};
  for (const char* profile : {"strict", "STRICT"}) {
    const GateOutcome g = evaluate_gate(findings, "error", profile, nullptr, nullptr);
    EXPECT_EQ(g.failed_rule_ids, std::vector<std::string>{"qv.a11y.ids.duplicate_id"});
    // visible_seed and the unknown rule. A rule the contract does not know is weighed as a warning
    // and does not raise an error.
    EXPECT_EQ(g.warn_count, 2u);
  }
}

TEST(VerifyGate, RepeatedRuleIdsAndGuardDeduplication) {
  const std::vector<Finding> findings{finding("qv.a11y.ids.duplicate_id", "fail"),
                                      finding("qv.a11y.ids.duplicate_id", "fail")};
  const GateOutcome g = gate_of(findings, "error");
  // Findings are counted one by one, so two failures of the same rule give two errors and list the
  // id twice. Removing repeats applies to guards and not to findings.
  EXPECT_EQ(g.error_count, 2u);
  EXPECT_EQ(g.failed_rule_ids, (std::vector<std::string>{"qv.a11y.ids.duplicate_id", "qv.a11y.ids.duplicate_id"}));

  // A finding that erred under a guard's id keeps it; the raised guard then
  // adds neither the id nor an error. The other guard still adds both.
  DiagnosticSignals signals;
  signals.layout_collapse_detected = true;
  signals.page_count_mismatch = true;
  // The finding gives the first error under the collapse guard's id. The collapse signal finds
  // that id already there and adds nothing, and the page-count guard adds the second error, so the
  // total is 2 and not 3.
  const GateOutcome deduped = evaluate_gate(std::vector<Finding>{finding("qv.a11y.layout.collapse_guard", "fail")},
                                            "error", "p", &signals, nullptr, &stub_level);
  EXPECT_EQ(deduped.failed_rule_ids,
            (std::vector<std::string>{"qv.a11y.layout.collapse_guard", "qv.a11y.layout.page_count_guard"}));
  EXPECT_EQ(deduped.error_count, 2u);
}

TEST(VerifyGate, GuardsApplyInModeOff) {
  DiagnosticSignals signals;
  signals.page_count_mismatch = true;
  // The failing finding is ignored in this mode, so the single error comes from the guard. Mode
  // "off" therefore does not promise an error count of 0.
  const GateOutcome g = gate_of({finding("qv.a11y.ids.duplicate_id", "fail")}, "off", &signals);
  EXPECT_EQ(g.error_count, 1u);
  EXPECT_EQ(g.warn_count, 0u);
  EXPECT_EQ(g.failed_rule_ids, std::vector<std::string>{"qv.a11y.layout.page_count_guard"});
  EXPECT_EQ(g.reason_codes, std::vector<std::string>{"page_count_mismatch"});
}

TEST(VerifyGate, ReasonCodesOnlyWithSignals) {
  PaginationTraceSummary summary;
  summary.low_coverage_page_count = 3;
  summary.overflow_event_count = 1;
  // Without signals a summary raises nothing.
  const GateOutcome none = gate_of({}, "error", nullptr, &summary);
  EXPECT_EQ(none.error_count, 0u);
  EXPECT_TRUE(none.reason_codes.empty());

  DiagnosticSignals quiet;
  // A member set to false is enough to have signals at all. It raises nothing by itself, but it
  // lets the summary's counts be looked at.
  quiet.page_count_mismatch = false;
  const GateOutcome from_summary = gate_of({}, "error", &quiet, &summary);
  EXPECT_EQ(from_summary.failed_rule_ids, std::vector<std::string>{"qv.a11y.layout.collapse_guard"});
  // Positive counts in the summary raise the same codes as the flags of the signals would. Two
  // codes appear but just one failed id, so the two lists need not have the same length.
  EXPECT_EQ(from_summary.reason_codes,
            (std::vector<std::string>{"layout_collapse_detected", "pagination_overflow_detected"}));

  // The counts are signed, and just a positive one raises a code: 0 and -4 are both quiet.
  for (std::int64_t count : {0, -4}) {
    PaginationTraceSummary low;
    low.low_coverage_page_count = count;
    low.overflow_event_count = count;
    const GateOutcome g = gate_of({}, "error", &quiet, &low);
    EXPECT_EQ(g.error_count, 0u);
    EXPECT_TRUE(g.reason_codes.empty());
  }

  DiagnosticSignals all;
  // All eight flags at once: each has its own reason code, but just four guard ids and errors
  // result. Mode "warn" does not turn the guards' errors into warnings. The reason codes come in a
  // fixed order, so they can be compared as a list.
  all.page_count_mismatch = all.layout_collapse_detected = all.pagination_overflow_detected = true;
  all.token_fragmentation_detected = all.typography_wrap_drift_detected = true;
  all.typography_spacing_drift_detected = all.sparse_page_header_omission_detected = true;
  all.semantic_table_alignment_drift = true;
  const GateOutcome g = gate_of({}, "warn", &all);
  EXPECT_EQ(g.error_count, 4u);
  EXPECT_EQ(g.failed_rule_ids,
            (std::vector<std::string>{"qv.a11y.layout.page_count_guard", "qv.a11y.layout.collapse_guard",
                                      "qv.a11y.typography.spacing_guard",
                                      "qv.a11y.visual.sparse_page_header_guard"}));
  EXPECT_EQ(g.reason_codes,
            (std::vector<std::string>{"page_count_mismatch", "layout_collapse_detected",
                                      "pagination_overflow_detected", "token_fragmentation_detected",
                                      "typography_wrap_drift_detected", "typography_spacing_drift_detected",
                                      "sparse_page_header_omission_detected", "semantic_table_alignment_drift"}));
}

TEST(VerifyConformance, FromTotals) {
  // Failures decide the status first, and manual items matter for it only when nothing failed. The
  // scope and the flag depend on the manual total alone, so 3 failures with 1 manual item give a
  // failed status together with "manual_required" and true.
  const struct {
    std::uint64_t fail;
    std::uint64_t manual;
    ConformanceStatus expected;
  } cases[] = {
      {0, 0, {"pass_machine_subset", "machine_subset", false}},
      {0, 2, {"manual_review_required", "manual_required", true}},
      {1, 0, {"fail_machine_subset", "machine_subset", false}},
      {3, 1, {"fail_machine_subset", "manual_required", true}},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_conformance_status(c.fail, c.manual), c.expected);
}

}  // namespace
}  // namespace qv::a11y
