/*
 * Builds report dicts from a hand-made evaluation result and compares their Python repr with
 * literal text, which pins key order, value types and absent keys together. The fixture writes a
 * small HTML and CSS file and fills result_; tests change those members and then call build(),
 * which reads them at that moment. Results are inspected by passing the dict to a Python lambda
 * through apply. The BlockingSummary tests need no files: they give audits and failed ids straight
 * to the summary function, or strings to the page number parser.
 */
#include "a11y/report/pmr_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "python_env.h"
#include "util/sha256.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;
using python::testing::take_error;

// Failures come back as text in angle brackets instead of stopping the test, so a comparison that
// fails prints the Python error beside the expected repr.
std::string repr_of(PyObject* o) {
  if (o == nullptr) return "<null: " + take_error() + ">";
  PyRef r = PyRef::steal(PyObject_Repr(o));
  if (!r) return "<repr failed: " + take_error() + ">";
  // The UTF-8 buffer belongs to the str object held by r; building the returned std::string copies
  // it before r is released.
  return PyUnicode_AsUTF8(r.get());
}

// repr of `lambda_source` applied to `value`.
std::string apply(const std::string& lambda_source, PyObject* value) {
  // value must not be null, since PyObject_CallOneArg needs a real argument. If the lambda itself
  // raises, out is null and repr_of reports the error as text.
  PyRef fn = eval(lambda_source);
  if (!fn) return "<bad lambda>";
  PyRef out = PyRef::steal(PyObject_CallOneArg(fn.get(), value));
  return repr_of(out.get());
}

// Fills the text fields that the tests expect to find in the output. scored and score are left at
// their defaults, which the report shows as 'scored': False and no 'score' key; tests that need
// more set it on the returned copy.
PmrAudit audit(std::string id, std::string verdict, std::string severity = "high") {
  PmrAudit a;
  a.audit_id = std::move(id);
  a.category = "paged-layout-integrity";
  a.weight = 1.0;
  a.rule_class = "required";
  a.verification_mode = "machine";
  a.severity = std::move(severity);
  a.stage = "post-render";
  a.source = "quirevane";
  a.verdict = std::move(verdict);
  a.message = "m";
  return a;
}

// The pairs stay a list, so a key can occur twice and its order is kept. A selector or reference
// left out is an absent optional, which the tests treat differently from a blank string.
PmrEvidence values(std::vector<std::pair<std::string, std::string>> pairs, std::optional<std::string> selector = {},
                   std::optional<std::string> ref = {}) {
  PmrEvidence e;
  e.values = std::move(pairs);
  e.selector = std::move(selector);
  e.diagnostic_ref = std::move(ref);
  return e;
}

class PmrReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate
    // directories, which matters because TearDown removes the whole directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_pmr_report_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    html_ = (dir_ / "doc.html").string();
    css_ = (dir_ / "doc.css").string();
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before a
    // build hashes the file.
    std::ofstream(html_) << "<html></html>";
    std::ofstream(css_) << "p{}";

    result_.profile = "Strict";
    result_.mode = "error";
    result_.band = "good";
    result_.score = 88.5;
    result_.confidence = 91.0;
    result_.raw_score = 88.5;
    result_.gate.mode = "error";
    // The gate starts with one failed id and an error count of 1. The guard tests count from here,
    // so one added guard makes 2.
    result_.gate.failed_audit_ids = {"pmr.layout.overflow_none"};
    result_.gate.error_count = 1;
    result_.gate.warn_count = 2;
    result_.gate.ok = false;
    PmrAudit overflow = audit("pmr.layout.overflow_none", "fail");
    overflow.scored = true;
    overflow.score = 0.0;
    // Chosen for its edge cases: a key given twice, which must end as the later value "4", and a
    // second evidence with nothing set, which must appear as an empty dict instead of being
    // dropped.
    overflow.evidence = {values({{"overflow_count", "3"}, {"overflow_count", "4"}, {"a", "b"}}, "#x"), values({})};
    PmrAudit lang = audit("pmr.doc.lang_present_valid", "pass", "critical");
    lang.category = "document-semantics";
    lang.stage = "pre-render";
    lang.fix_hint = "set lang";
    PmrAudit signatures = audit("pmr.signatures.text_semantics_present", "not_applicable", "low");
    signatures.rule_class = "opportunity";
    // Scored but without a score value, to show that the 'score' key follows the value and not the
    // scored flag.
    signatures.scored = true;
    result_.audits = {overflow, lang, signatures};
    result_.categories = {{"document-semantics", "Document Semantics", 20.0, 100.0, 100.0, 1, 0, 0}};
    result_.facts.figure_alt_over_budget_count = 1;
    // The two native counts are reported as one figure, redundant_aria_count = 2 + 3 = 5;
    // different numbers make a dropped or doubled term visible.
    result_.facts.redundant_role_native_count = 2;
    result_.facts.redundant_state_native_count = 3;
    result_.evaluated_audit_count = 3;
    result_.applicable_audit_count = 2;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The members are read at the call, so a test may change result_ or a path and build again. On
  // failure the result is empty and a Python error is pending, which the caller has to take.
  PyRef build(const std::optional<PaginationTraceSummary>& summary = {},
              const std::optional<DiagnosticSignals>& signals = {}) {
    return PyRef::steal(build_pmr_report(result_, html_, css_, summary, signals));
  }

  std::filesystem::path dir_;
  std::string html_;
  std::string css_;
  PmrResult result_;
};

TEST_F(PmrReportTest, KeyTreeWithoutOptionalInputs) {
  PyRef r = build();
  ASSERT_TRUE(r) << take_error();
  // list() on a dict gives insertion order, so this fixes the order of the top-level keys as well
  // as their names. The two optional inputs are absent here and leave no key behind.
  EXPECT_EQ(apply("lambda r: list(r)", r.get()),
            "['schema', 'target', 'profile', 'rank', 'gate', 'categories', 'audits', 'blocking_audit_summary', "
            "'observability', 'manual_debt', 'coverage', 'tooling', 'artifacts']");
  EXPECT_EQ(apply("lambda r: (r['schema'], r['target'], r['profile'], r['rank'])", r.get()),
            "('quirevane.pmr.v1', {'html_path': '" + html_ + "', 'css_path': '" + css_ +
                "'}, 'Strict', {'score': 88.5, 'confidence': 91.0, 'band': 'good', 'raw_score': 88.5})");
  EXPECT_EQ(apply("lambda r: r['gate']", r.get()),
            "{'ok': False, 'mode': 'error', 'error_count': 1, 'warn_count': 2, "
            "'failed_audit_ids': ['pmr.layout.overflow_none'], 'reason_codes': []}");
  EXPECT_EQ(apply("lambda r: r['categories']", r.get()),
            "[{'id': 'document-semantics', 'name': 'Document Semantics', 'weight': 20.0, 'score': 100.0, "
            "'confidence': 100.0, 'audit_count': 1, 'fail_count': 0, 'warn_count': 0}]");
  EXPECT_EQ(apply("lambda r: [k for k in r['observability'] if k != 'correlation_index']", r.get()),
            "['original_audit_count', 'reported_audit_count', 'dedup_event_count', 'dedup_merged_audit_count', "
            "'correlated_audit_count', 'stage_counts', 'source_counts', 'category_counts', 'class_counts', "
            "'verdict_counts', 'signal_counts']");
  // The names inside each audit count group come out sorted, not in audit order:
  // 'document-semantics' precedes 'paged-layout-integrity' although the first audit is a
  // paged-layout one. signal_counts keeps a fixed order of its own and lists zeros.
  EXPECT_EQ(apply("lambda r: {k: v for k, v in r['observability'].items() if k.endswith('_counts')}", r.get()),
            "{'stage_counts': {'post-render': 2, 'pre-render': 1}, 'source_counts': {'quirevane': 3}, "
            "'category_counts': {'document-semantics': 1, 'paged-layout-integrity': 2}, "
            "'class_counts': {'opportunity': 1, 'required': 2}, "
            "'verdict_counts': {'fail': 1, 'not_applicable': 1, 'pass': 1}, "
            "'signal_counts': {'figure_alt_over_budget_count': 1, 'figure_caption_redundancy_count': 0, "
            "'dl_fragmentation_count': 0, 'redundant_aria_count': 5}}");
  // manual_debt has no 'items' key when there are no items. The coverage figures are the result's
  // own fields: scored_audit_count stays 0 although two of the audits are marked scored.
  EXPECT_EQ(apply("lambda r: (r['manual_debt'], r['coverage'])", r.get()),
            "({'item_count': 0, 'high_risk_count': 0}, {'evaluated_audit_count': 3, 'applicable_audit_count': 2, "
            "'scored_audit_count': 0, 'manual_needed_count': 0, 'not_evaluated_audit_count': 0})");
  EXPECT_EQ(apply("lambda r: list(r['tooling'])", r.get()),
            "['quirevane_version', 'report_schema_version', 'audit_contract_id', 'audit_contract_version', "
            "'audit_contract_fingerprint', 'audit_registry_hash', 'wcag20aa_registry_hash', "
            "'section508_html_registry_hash', 'generated_at']");
  // The hashes are checked by length alone: "sha256:" has 7 characters and the hex digest 64,
  // together 71.
  EXPECT_EQ(apply("lambda r: (r['tooling']['quirevane_version'], r['tooling']['report_schema_version'], "
                  "r['tooling']['audit_contract_id'], all(len(r['tooling'][k]) == 71 for k in "
                  "('audit_contract_fingerprint', 'audit_registry_hash', 'wcag20aa_registry_hash', "
                  "'section508_html_registry_hash')))",
                  r.get()),
            "('1.0.0', '1.0.0-draft', 'quirevane.audit_contract', True)");
  // The timestamp differs from run to run, so its form alone is checked: UTC written as Z and not
  // as an offset.
  EXPECT_EQ(apply("lambda r: (r['tooling']['generated_at'].endswith('Z'), '+00:00' in r['tooling']['generated_at'])",
                  r.get()),
            "(True, False)");
  EXPECT_EQ(apply("lambda r: r['artifacts']", r.get()),
            "{'html_hash': 'sha256:" + util::sha256_hex(std::string_view("<html></html>")) +
                "', 'css_hash': 'sha256:" + util::sha256_hex(std::string_view("p{}")) +
                "', 'css_linked': False, 'packaging_mode': 'separate-files'}");
  // This one fact drives both css_linked and packaging_mode; the files and their hashes stay the
  // same.
  result_.facts.has_stylesheet_link = true;
  PyRef linked = build();
  EXPECT_EQ(apply("lambda r: (r['artifacts']['css_linked'], r['artifacts']['packaging_mode'])", linked.get()),
            "(True, 'linked-css')");
}

TEST_F(PmrReportTest, AuditAndEvidenceDicts) {
  PyRef r = build();
  ASSERT_TRUE(r) << take_error();
  // A score of 0.0 is a value and is printed. 'overflow_count' keeps the place of its first
  // occurrence but the value of its last, as a Python dict does when a key is set again.
  EXPECT_EQ(apply("lambda r: r['audits'][0]", r.get()),
            "{'audit_id': 'pmr.layout.overflow_none', 'category': 'paged-layout-integrity', 'weight': 1.0, "
            "'class': 'required', 'verification_mode': 'machine', 'severity': 'high', 'stage': 'post-render', "
            "'source': 'quirevane', 'verdict': 'fail', 'scored': True, 'score': 0.0, 'message': 'm', "
            "'evidence': [{'selector': '#x', 'values': {'overflow_count': '4', 'a': 'b'}}, {}]}");
  // A pass with a fix hint, and a scored not_applicable audit without a score.
  EXPECT_EQ(apply("lambda r: [sorted(a) for a in r['audits'][1:]]", r.get()),
            "[['audit_id', 'category', 'class', 'fix_hint', 'message', 'scored', 'severity', 'source', 'stage', "
            "'verdict', 'verification_mode', 'weight'], ['audit_id', 'category', 'class', 'message', 'scored', "
            "'severity', 'source', 'stage', 'verdict', 'verification_mode', 'weight']]");
  // With neither selector nor values set, both keys are left out; there is no None and no empty
  // 'values' dict.
  PmrEvidence ref_only;
  ref_only.diagnostic_ref = "pagination_trace_summary.page_count";
  PyRef ev = PyRef::steal(pmr_evidence_to_py(ref_only));
  EXPECT_EQ(repr_of(ev.get()), "{'diagnostic_ref': 'pagination_trace_summary.page_count'}");
}

TEST_F(PmrReportTest, CorrelationIndex) {
  PyRef r = build();
  ASSERT_TRUE(r) << take_error();
  // The fail and the pass with a fix hint; the not_applicable opportunity
  // without a hint has no entry.
  EXPECT_EQ(apply("lambda r: (r['observability']['correlated_audit_count'], r['observability']['correlation_index'])",
                  r.get()),
            "(2, [{'audit_id': 'pmr.layout.overflow_none', 'category': 'paged-layout-integrity', 'class': 'required', "
            "'verdict': 'fail', 'severity': 'high', 'stage': 'post-render', 'source': 'quirevane', "
            "'gate_failed': True, 'gate_relevant': True, 'opportunity': False, 'scored': True, "
            "'has_fix_hint': False, 'score': 0.0}, {'audit_id': 'pmr.doc.lang_present_valid', "
            "'category': 'document-semantics', 'class': 'required', 'verdict': 'pass', 'severity': 'critical', "
            "'stage': 'pre-render', 'source': 'quirevane', 'gate_failed': False, 'gate_relevant': False, "
            "'opportunity': True, 'scored': False, 'has_fix_hint': True}])");
  // A guard id in the working list marks no audit but is in the set.
  result_.audits[2].verdict = "warn";
  DiagnosticSignals signals;
  signals.page_count_mismatch = true;
  PyRef guarded = build(std::nullopt, signals);
  // Turning the third audit into a warn gives it an entry, and its class marks it as an
  // opportunity. The added page count guard gets no entry, because entries are made from audits
  // and no audit has that id.
  EXPECT_EQ(apply("lambda r: [(e['audit_id'], e['gate_failed'], e['opportunity']) for e in "
                  "r['observability']['correlation_index']]",
                  guarded.get()),
            "[('pmr.layout.overflow_none', True, False), ('pmr.doc.lang_present_valid', False, True), "
            "('pmr.signatures.text_semantics_present', False, True)]");
}

// Each case pairs an optional trace summary with optional signals and states the resulting gate.
// Some signals add a guard id and raise the error count, while others add just a reason code.
TEST_F(PmrReportTest, GuardsAndReasonCodes) {
  struct Case {
    const char* name;
    std::optional<PaginationTraceSummary> summary;
    std::optional<DiagnosticSignals> signals;
    // Expected repr of the tuple (ok, error_count, warn_count, failed_audit_ids, reason_codes).
    const char* gate;
    const char* extra_signal_counts;
  };
  // Used both with and without signals: low coverage raises the collapse guard when a signals
  // object is present, even an empty one, but a summary alone adds no guard and no reason code.
  PaginationTraceSummary low_coverage;
  low_coverage.low_coverage_page_count = 2;
  PaginationTraceSummary overflow;
  overflow.overflow_event_count = 1;
  // A negative page count is passed through to the signal counts as it is. The overflow event
  // yields a reason code but no guard, so the error count stays 1.
  overflow.page_count = -3;
  DiagnosticSignals mismatch;
  mismatch.page_count_mismatch = true;
  // Present but with no field set, which is a different input from std::nullopt.
  DiagnosticSignals none_set;
  // These three drifts give reason codes and no guard, and the block count appears among the
  // signal counts.
  DiagnosticSignals drifts;
  drifts.token_fragmentation_detected = true;
  drifts.typography_wrap_drift_detected = true;
  drifts.semantic_table_alignment_drift = true;
  drifts.wrap_drift_block_count = 4;
  DiagnosticSignals present_false;
  // An explicit false acts on the gate like an unset field, yet it is echoed in the report, as the
  // check after the loop shows.
  present_false.page_count_mismatch = false;
  present_false.sparse_page_header_omission_detected = false;
  // Run together with low_coverage, so the collapse is reported by both the flag and the summary.
  // Its guard and reason code must still appear once: 1 error + 4 guards = 5.
  DiagnosticSignals all;
  all.page_count_mismatch = true;
  all.layout_collapse_detected = true;
  all.typography_spacing_drift_detected = true;
  all.sparse_page_header_omission_detected = true;
  const Case cases[] = {
      {"page count mismatch", std::nullopt, mismatch,
       "(False, 2, 2, ['pmr.layout.overflow_none', 'pmr.layout.page_count_guard'], ['page_count_mismatch'])", ""},
      {"summary low coverage with signals", low_coverage, none_set,
       "(False, 2, 2, ['pmr.layout.overflow_none', 'pmr.layout.collapse_guard'], ['layout_collapse_detected'])",
       "'pagination_low_coverage_page_count': 2"},
      {"summary low coverage alone", low_coverage, std::nullopt,
       "(False, 1, 2, ['pmr.layout.overflow_none'], [])", "'pagination_low_coverage_page_count': 2"},
      {"summary overflow", overflow, none_set,
       "(False, 1, 2, ['pmr.layout.overflow_none'], ['pagination_overflow_detected'])",
       "'pagination_page_count': -3, 'pagination_overflow_event_count': 1"},
      {"drifts without guards", std::nullopt, drifts,
       "(False, 1, 2, ['pmr.layout.overflow_none'], ['token_fragmentation_detected', "
       "'typography_wrap_drift_detected', 'semantic_table_alignment_drift'])",
       "'diagnostic_wrap_drift_block_count': 4"},
      {"flags present but false", std::nullopt, present_false, "(False, 1, 2, ['pmr.layout.overflow_none'], [])", ""},
      {"every guard", low_coverage, all,
       "(False, 5, 2, ['pmr.layout.overflow_none', 'pmr.layout.page_count_guard', 'pmr.layout.collapse_guard', "
       "'pmr.typography.spacing_guard', 'pmr.visual.sparse_page_header_guard'], ['page_count_mismatch', "
       "'layout_collapse_detected', 'typography_spacing_drift_detected', 'sparse_page_header_omission_detected'])",
       "'pagination_low_coverage_page_count': 2"},
  };
  for (const Case& c : cases) {
    PyRef r = build(c.summary, c.signals);
    ASSERT_TRUE(r) << c.name << ": " << take_error();
    EXPECT_EQ(apply("lambda r: (r['gate']['ok'], r['gate']['error_count'], r['gate']['warn_count'], "
                    "r['gate']['failed_audit_ids'], r['gate']['reason_codes'])",
                    r.get()),
              c.gate)
        << c.name;
    // The fixture's four counts come first and are the same in each case; counts from the summary
    // or the signals follow, and fields that were not set add no key.
    std::string counts = "{'figure_alt_over_budget_count': 1, 'figure_caption_redundancy_count': 0, "
                         "'dl_fragmentation_count': 0, 'redundant_aria_count': 5";
    if (*c.extra_signal_counts != '\0') counts += std::string(", ") + c.extra_signal_counts;
    EXPECT_EQ(apply("lambda r: r['observability']['signal_counts']", r.get()), counts + "}") << c.name;
    EXPECT_EQ(apply("lambda r: ('pagination_trace_summary' in r, 'diagnostic_signals' in r)", r.get()),
              std::string("(") + (c.summary ? "True" : "False") + ", " + (c.signals ? "True" : "False") + ")")
        << c.name;
    // The blocking summary sees only the evaluation's own failed ids.
    EXPECT_EQ(apply("lambda r: [e['audit_id'] for e in r['blocking_audit_summary']]", r.get()),
              "['pmr.layout.overflow_none']")
        << c.name;
  }
  // With signals but no summary, the echo sits between 'target' and 'profile', which is why the
  // slice 2:4 is taken.
  PyRef echo = build(std::nullopt, present_false);
  EXPECT_EQ(apply("lambda r: list(r)[2:4]", echo.get()), "['diagnostic_signals', 'profile']");
  EXPECT_EQ(apply("lambda r: r['diagnostic_signals']", echo.get()),
            "{'page_count_mismatch': False, 'sparse_page_header_omission_detected': False}");
}

// The guard id is already in the failed list, so the signal neither repeats it nor raises
// error_count. The count stays 1 beside two ids: it is carried over from the input, not recomputed
// from the list.
TEST_F(PmrReportTest, GuardAlreadyFailedChangesNothing) {
  result_.gate.failed_audit_ids.push_back("pmr.layout.page_count_guard");
  result_.gate.ok = true;  // inconsistent input is copied unchanged
  DiagnosticSignals signals;
  signals.page_count_mismatch = true;
  PyRef r = build(std::nullopt, signals);
  EXPECT_EQ(apply("lambda r: (r['gate']['ok'], r['gate']['error_count'], r['gate']['failed_audit_ids'])", r.get()),
            "(True, 1, ['pmr.layout.overflow_none', 'pmr.layout.page_count_guard'])");
}

TEST_F(PmrReportTest, ManualDebtItems) {
  // item_count is copied from this field. The first item has no category and so no 'category' key,
  // while the second shows where the key goes when it is set.
  result_.manual_debt_item_count = 2;
  result_.manual_debt_items = {{"manual.transcription_quality.review_queue",
                                "2 review-queue item(s) require human verification.", "medium", std::nullopt},
                               {"x", "y", "low", std::string("c")}};
  PyRef r = build();
  EXPECT_EQ(apply("lambda r: r['manual_debt']", r.get()),
            "{'item_count': 2, 'high_risk_count': 0, 'items': [{'id': 'manual.transcription_quality.review_queue', "
            "'reason': '2 review-queue item(s) require human verification.', 'severity': 'medium'}, "
            "{'id': 'x', 'reason': 'y', 'severity': 'low', 'category': 'c'}]}");
}

TEST_F(PmrReportTest, ArtifactFilesAreHashedHtmlFirst) {
  const std::string html = html_;
  // Both paths are bad in different ways, so the message tells which file was tried first: the
  // missing HTML gives error 2, where the CSS directory would give error 21.
  html_ = (dir_ / "missing.html").string();
  css_ = dir_.string();  // a directory opens but cannot be read
  EXPECT_FALSE(build());
  // The type is looked at before take_error, which takes the pending error.
  EXPECT_EQ(python::testing::pending_error_type(), "ValueError");
  EXPECT_EQ(take_error(), "failed to open output file for hashing: No such file or directory (os error 2)");
  // With the HTML readable again, hashing gets as far as the CSS path, and the failure moves from
  // opening to reading.
  html_ = html;
  EXPECT_FALSE(build());
  EXPECT_EQ(take_error(), "failed to read output file for hashing: Is a directory (os error 21)");
}

// ---- blocking-audit summary ----

std::string summary_of(const std::vector<PmrAudit>& audits, const std::vector<std::string>& failed,
                       const std::string& lambda = "lambda s: s") {
  PyRef s = PyRef::steal(pmr_blocking_audit_summary(audits, failed));
  return apply(lambda, s.get());
}

TEST(BlockingSummary, CandidatesAndOrder) {
  // Without candidates the summary is an empty list, not None.
  EXPECT_EQ(summary_of({audit("a", "pass"), audit("b", "not_applicable")}, {}), "[]");
  // The verdict ranks before the severity: the fail with low severity leads the critical warns,
  // and the low manual_needed precedes the high pass. Equal entries are ordered by id, so
  // css_emitted comes before lang_present_valid. Verdicts match exactly, so "Fail" is no
  // candidate, and the pass gets in through the failed list alone.
  const std::vector<PmrAudit> audits = {
      audit("pmr.doc.lang_present_valid", "warn", "critical"), audit("pmr.z", "fail", "low"),
      audit("pmr.passed", "pass"), audit("pmr.doc.title_present_nonempty", "manual_needed", "low"),
      audit("pmr.artifacts.css_emitted", "warn", "critical"), audit("pmr.other", "Fail", "critical")};
  EXPECT_EQ(summary_of(audits, {"pmr.passed"}, "lambda s: [(e['audit_id'], e['gate_failed']) for e in s]"),
            "[('pmr.z', False), ('pmr.artifacts.css_emitted', False), ('pmr.doc.lang_present_valid', False), "
            "('pmr.doc.title_present_nonempty', False), ('pmr.passed', True)]");
  // An audit without evidence shows the fixed keys; selector, page and the other optional keys are
  // left out.
  EXPECT_EQ(summary_of({audit("pmr.x", "fail")}, {}),
            "[{'audit_id': 'pmr.x', 'category': 'paged-layout-integrity', 'class': 'required', 'verdict': 'fail', "
            "'severity': 'high', 'message': 'm', 'stage': 'post-render', 'source': 'quirevane', "
            "'gate_failed': False}]");
}

TEST(BlockingSummary, TwentyCandidatesAreConsidered) {
  std::vector<PmrAudit> audits;
  for (int i = 0; i < 25; ++i) {
    // Ids are added from a24 down to a00, so keeping a00 to a19 proves that the list is cut after
    // sorting. The padding with zero makes text order equal number order.
    const int n = 24 - i;
    audits.push_back(audit("pmr.a" + std::string(n < 10 ? "0" : "") + std::to_string(n), "fail"));
  }
  EXPECT_EQ(summary_of(audits, {}, "lambda s: (len(s), s[0]['audit_id'], s[-1]['audit_id'])"),
            "(20, 'pmr.a00', 'pmr.a19')");
  // Duplicates dropped after sorting still use up places.
  std::vector<PmrAudit> dup(22, audit("pmr.same", "fail"));
  // The 22 equal audits sort first and fill all 20 places, so this one is cut off before the
  // duplicates collapse into a single entry.
  dup.push_back(audit("pmr.zz", "fail"));
  EXPECT_EQ(summary_of(dup, {}, "lambda s: [e['audit_id'] for e in s]"), "['pmr.same']");
}

TEST(BlockingSummary, DeduplicationAndSelectors) {
  auto with = [](std::string id, std::vector<PmrEvidence> ev) {
    PmrAudit a = audit(std::move(id), "fail");
    a.evidence = std::move(ev);
    return a;
  };
  // Entries are the same when id, selector and diagnostic reference all agree. Seven audits give
  // five entries: the second repeats the first, and the one without evidence repeats the one whose
  // selector is blank, since both end up with neither value.
  const std::vector<PmrAudit> audits = {
      with("pmr.a", {values({}, "#one")}),
      with("pmr.a", {values({}, "#one")}),
      with("pmr.a", {values({}, "#two")}),
      with("pmr.a", {values({}, "#one", "ref")}),
      // A blank first selector counts as none, and later ones are not read.
      with("pmr.a", {values({}, "  "), values({}, "#three")}),
      with("pmr.a", {}),
      with("pmr.b", {values({}, std::nullopt, " "), values({}, "#four", "r2")}),
  };
  // In the last entry the selector comes from the second evidence, because the first has none at
  // all. The reference does not: the first evidence holds a blank one, which ends the search, so
  // "r2" is not used.
  EXPECT_EQ(summary_of(audits, {}, "lambda s: [(e.get('selector'), e.get('diagnostic_ref')) for e in s]"),
            "[('#one', None), ('#two', None), ('#one', 'ref'), (None, None), ('#four', None)]");
}

TEST(BlockingSummary, PageNumberParse) {
  // One leading plus and leading zeros are accepted; a minus, blanks, a decimal point or a lone
  // plus are not. The largest accepted number is 2^64 - 1 = 18446744073709551615; one more gives
  // no value instead of wrapping round.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"7", 7u},       {"007", 7u},          {"+12", 12u},   {"-1", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt},
      {"+", std::nullopt},  {"++1", std::nullopt}, {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_page_number(text), expected) << text;
}

TEST(BlockingSummary, EvidenceRules) {
  PmrAudit a = audit("pmr.doc.lang_present_valid", "fail");
  // The two evidences are merged into one entry. A blank dom_path is passed over for the later
  // one, and the cause codes are split at commas, trimmed and stripped of blanks. No page comes
  // out although "4" would parse, because an earlier value that is not a number settles it.
  // observed_value is 'de' even though observed_title comes first.
  a.evidence = {values({{"dom_path", "   "}, {"page", " "}, {"failure_kind", "metadata_mismatch"},
                        {"observed_title", "T"}, {"expected_document_title", "E"}}),
                values({{"dom_path", "html > body"}, {"page", "x3"}, {"page", "4"}, {"component", "c"},
                        {"role", "r"}, {"tag", "t"}, {"id", "i"}, {"classes", "k"}, {"owner_label", "ol"},
                        {"owner_source", "os"}, {"suspect_cause_codes", " a , ,b ,"}, {"observed_lang", "de"}})};
  // The lambda drops the eight fixed keys checked elsewhere, so the comparison shows what evidence
  // adds, in order.
  EXPECT_EQ(summary_of({a}, {}, "lambda s: {k: v for k, v in s[0].items() if k not in ('audit_id', 'category', "
                                "'class', 'verdict', 'severity', 'message', 'stage', 'source')}"),
            "{'gate_failed': False, 'dom_path': 'html > body', 'component': 'c', 'role': 'r', 'tag': 't', 'id': 'i', "
            "'classes': 'k', 'owner_label': 'ol', 'owner_source': 'os', 'suspect_cause_codes': ['a', 'b'], "
            "'failure_kind': 'metadata_mismatch', 'observed_value': 'de', 'expected_value': 'E', "
            "'remediation_hint': 'Set document metadata on the Document/PdfEngine path instead of patching only "
            "emitted HTML.'}");
  struct Hint {
    const char* id;
    const char* failure_kind;
    const char* hint;
  };
  // The page count hint depends on the audit id alone. The metadata hint needs both a title or
  // language audit and the exact text metadata_mismatch: another kind, a capital letter or another
  // audit gives none.
  const Hint hints[] = {
      {"pmr.layout.page_count_target", "", "'Inspect pagination trace ownership and page-break attribution to find "
                                           "the first overflowing authored region.'"},
      {"pmr.doc.title_present_nonempty", "metadata_mismatch", "'Set document metadata on the Document/PdfEngine "
                                                              "path instead of patching only emitted HTML.'"},
      {"pmr.doc.lang_present_valid", "missing", "None"},
      {"pmr.doc.lang_present_valid", "Metadata_mismatch", "None"},
      {"pmr.layout.overflow_none", "metadata_mismatch", "None"},
  };
  for (const Hint& h : hints) {
    PmrAudit b = audit(h.id, "warn");
    // Two more rules ride along in each case: "+2" must arrive as the integer 2, and cause codes
    // that are all blank must leave the key out instead of giving an empty list.
    b.evidence = {values({{"failure_kind", h.failure_kind}, {"page", "+2"}, {"suspect_cause_codes", " , "}})};
    EXPECT_EQ(summary_of({b}, {}, "lambda s: (s[0].get('remediation_hint'), s[0].get('page'), "
                                  "'suspect_cause_codes' in s[0])"),
              std::string("(") + h.hint + ", 2, False)")
        << h.id << " " << h.failure_kind;
  }
}

}  // namespace
}  // namespace qv::a11y
