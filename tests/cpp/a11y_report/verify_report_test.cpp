/*
 * Checks the Python dict that build_a11y_verify_report makes from an engine result, an HTML and a
 * CSS file on disk, a gate mode and some optional inputs. The fixture gives a test its own
 * temporary directory and a nearly empty engine_, which the test fills before it calls build(); a
 * failed build comes back as a null report plus error_type_ and error_. The finished dict is
 * questioned through py(), which runs a Python expression over it and returns the repr, so key
 * order, value types and None are compared as text. Expected totals include the adapter findings
 * that the builder adds, not just those put in engine_.
 */
#include "a11y/report/verify_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "audit_contract/registry.h"
#include "python_env.h"

namespace qv::a11y {
namespace {

using python::PyRef;
using python::testing::eval;
using python::testing::take_error;

// Builds an applicable, machine-verified finding of the engine's own stage and source. Tests vary
// the rule, verdict and severity, and overwrite other fields afterwards when those are the point
// of the test.
Finding finding(std::string rule_id, std::string verdict, std::string severity = "medium") {
  Finding f;
  f.rule_id = std::move(rule_id);
  f.applicability = "applicable";
  f.verification_mode = "machine";
  f.verdict = std::move(verdict);
  f.severity = std::move(severity);
  f.confidence = "certain";
  f.stage = "post-emit";
  f.source = "quirevane";
  f.message = "Engine message.";
  return f;
}

// The repr of a Python expression over the report, bound as `r`; the error
// text when it raises.
std::string py(PyObject* report, const std::string& expression) {
  PyRef globals = PyRef::steal(PyDict_New());
  // Expressions such as len(r), sum(...) or __import__('re') need the builtins, so they are bound
  // explicitly next to `r`.
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(globals.get(), "r", report);
  PyRef result = PyRef::steal(PyRun_String(expression.c_str(), Py_eval_input, globals.get(), globals.get()));
  // A raising expression becomes ordinary text, so the comparison in the test fails with the
  // Python message in its output instead of using a null result.
  if (!result) return "raised: " + take_error();
  PyRef text = PyRef::steal(PyObject_Repr(result.get()));
  return PyUnicode_AsUTF8(text.get());
}

// Optional inputs of one build. The two string members hold Python source that build() evaluates,
// and "None" there stands for passing no object at all; the other members are handed on as they
// are, empty or set.
struct Extras {
  std::optional<std::string> preview;
  std::string a11y_report = "None";
  std::string claim_evidence = "None";
  std::optional<PaginationTraceSummary> summary;
  std::optional<DiagnosticSignals> signals;
};

class VerifyReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qv_verify_report_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    html_path_ = (dir_ / "doc.html").string();
    css_path_ = (dir_ / "doc.css").string();
    write(html_path_, "<html><body><p>Hi</p></body></html>");
    write(css_path_, "");
    // The gate levels depend on the profile. Tests that expect a failing duplicate_id to count as
    // an error rely on "strict" being set here.
    engine_.profile = "strict";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void write(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes exactly as given, which the hash tests depend on. The stream is
    // flushed and closed when the function returns, so a build that follows reads the complete
    // file.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  // The report, or null with the error text in `error_`.
  PyRef build(const std::string& mode = "error", const Extras& extras = {}) {
    PyRef a11y = eval(extras.a11y_report);
    PyRef claims = eval(extras.claim_evidence);
    // None is turned into a null pointer, so the default extras exercise the builder without these
    // inputs. Other values, an empty dict or list included, arrive as real objects, and the PyRefs
    // keep them alive during the call.
    PyRef report = PyRef::steal(build_a11y_verify_report(
        engine_, html_path_, css_path_, mode, extras.preview, a11y.get() == Py_None ? nullptr : a11y.get(),
        claims.get() == Py_None ? nullptr : claims.get(), extras.summary, extras.signals));
    if (!report) {
      // The type is asked for while the exception is still set, hence before its text is taken.
      error_type_ = python::testing::pending_error_type();
      error_ = take_error();
    }
    return report;
  }

  std::filesystem::path dir_;
  std::string html_path_;
  std::string css_path_;
  A11yEngineResult engine_;
  // Written when a build fails and not cleared by a later success, so it describes the latest
  // failure and means something only after a null report.
  std::string error_;
  std::string error_type_;
};

// The 13 keys of a report without optional inputs. Python dicts keep insertion order, so comparing
// list(r) with this text checks the order as well as the names.
const char* const kBaseKeys =
    "['schema', 'target', 'profile', 'conformance_status', 'gate', 'summary', 'findings', "
    "'blocking_issue_summary', 'observability', 'coverage', 'wcag20aa_claim_readiness', 'tooling', 'artifacts']";

TEST_F(VerifyReport, TopLevelKeysWithAndWithoutOptionalInputs) {
  PyRef plain = build();
  ASSERT_TRUE(plain) << error_;
  EXPECT_EQ(py(plain.get(), "list(r)"), kBaseKeys);
  EXPECT_EQ(py(plain.get(), "r['schema']"), "'quirevane.a11y.verify.v1'");
  EXPECT_EQ(py(plain.get(), "r['gate']['reason_codes']"), "[]");

  Extras signals_only;
  // The optional is set but its members are still empty, which differs from having no signals: the
  // report gains a diagnostic_signals key, and that dict holds just the members a test fills in.
  signals_only.signals = DiagnosticSignals{};
  signals_only.signals->page_count_mismatch = false;
  PyRef one = build("error", signals_only);
  ASSERT_TRUE(one) << error_;
  EXPECT_EQ(py(one.get(), "list(r)[:4]"), "['schema', 'target', 'diagnostic_signals', 'profile']");
  // 13 base keys plus diagnostic_signals. With the pagination summary as well, the count below
  // becomes 15.
  EXPECT_EQ(py(one.get(), "len(r)"), "14");
  EXPECT_EQ(py(one.get(), "r['diagnostic_signals']"), "{'page_count_mismatch': False}");

  Extras both = signals_only;
  both.summary = PaginationTraceSummary{};
  // Filled in the opposite order to the one expected below, where page_count comes first: the
  // order of the output is fixed by the builder and not by the caller. The -1 shows that a
  // negative page count is passed through unchanged.
  both.summary->text_overlap_count = 2;
  both.summary->page_count = -1;
  PyRef two = build("error", both);
  ASSERT_TRUE(two) << error_;
  EXPECT_EQ(py(two.get(), "list(r)[:5]"),
            "['schema', 'target', 'pagination_trace_summary', 'diagnostic_signals', 'profile']");
  EXPECT_EQ(py(two.get(), "len(r)"), "15");
  EXPECT_EQ(py(two.get(), "r['pagination_trace_summary']"), "{'page_count': -1, 'text_overlap_count': 2}");
  // Inputs that were not given leave their key out. They do not appear as a key with the value
  // None.
  EXPECT_EQ(py(two.get(), "None in r.values()"), "False");
}

TEST_F(VerifyReport, ModeIsNormalisedOrRejectedWithTheRawText) {
  const struct {
    const char* mode;
    const char* shown;
  } accepted[] = {{" WARN ", "'warn'"}, {"", "'error'"}, {"   ", "'error'"}, {"Off", "'off'"}};
  for (const auto& c : accepted) {
    PyRef report = build(c.mode);
    ASSERT_TRUE(report) << error_;
    EXPECT_EQ(py(report.get(), "r['gate']['mode']"), c.shown) << c.mode;
  }
  // None of these is a mode after trimming: "strict" is a profile name, and a comma list is not
  // split. For " bad " the message must repeat the surrounding spaces, because it quotes the
  // caller's text and not the trimmed form.
  for (const char* mode : {"strict", " bad ", "warn,error"}) {
    EXPECT_FALSE(build(mode));
    EXPECT_EQ(error_type_, "ValueError");
    EXPECT_EQ(error_, std::string("invalid mode ") + mode + " (expected off|warn|error)");
  }
  // The mode is checked before any file is touched.
  std::filesystem::remove(html_path_);
  EXPECT_FALSE(build("strict"));
  EXPECT_EQ(error_, "invalid mode strict (expected off|warn|error)");
}

TEST_F(VerifyReport, TargetAndArtifactHashes) {
  // The two escaped bytes are the UTF-8 form of the accented letter. Python's encode() gives the
  // same bytes, so the digest computed further down is an independent check that the file's raw
  // bytes were hashed.
  write(html_path_, "<p>caf\xc3\xa9</p>");
  // Mixed case and spaces show that the report repeats the profile as given, even though the
  // lookup of gate levels ignores case.
  engine_.profile = " Strict ";
  PyRef report = build();
  ASSERT_TRUE(report) << error_;
  EXPECT_EQ(py(report.get(), "list(r['target'])"), "['html_path', 'css_path', 'target_hash']");
  EXPECT_EQ(py(report.get(), "r['target']['html_path']"), "'" + html_path_ + "'");
  EXPECT_EQ(py(report.get(), "r['target']['css_path']"), "'" + css_path_ + "'");
  EXPECT_EQ(py(report.get(), "r['target']['target_hash'] == 'sha256:' + __import__('hashlib').sha256("
                             "'<p>café</p>'.encode()).hexdigest()"),
            "True");
  EXPECT_EQ(py(report.get(), "r['target']['target_hash'] == r['artifacts']['html_hash']"), "True");
  // 7 characters of "sha256:" plus 64 hexadecimal digits make 71.
  EXPECT_EQ(py(report.get(), "len(r['target']['target_hash'])"), "71");
  EXPECT_EQ(py(report.get(), "r['artifacts']['css_hash']"),
            "'sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'");
  EXPECT_EQ(py(report.get(), "r['profile']"), "' Strict '");
  EXPECT_EQ(py(report.get(), "list(r['artifacts'])"), "['html_hash', 'css_hash', 'css_linked', 'packaging_mode']");
  EXPECT_EQ(py(report.get(), "(r['artifacts']['css_linked'], r['artifacts']['packaging_mode'])"),
            "(False, 'separate-files')");

  // The link is reported from the engine's facts. The HTML on disk contains no stylesheet link in
  // either build, and still the second one says linked-css.
  engine_.facts.has_stylesheet_link = true;
  PyRef linked = build();
  ASSERT_TRUE(linked) << error_;
  EXPECT_EQ(py(linked.get(), "(r['artifacts']['css_linked'], r['artifacts']['packaging_mode'])"),
            "(True, 'linked-css')");
}

TEST_F(VerifyReport, UnreadableFilesFailTheReport) {
  const std::string missing = (dir_ / "missing.css").string();
  const std::string fifo = (dir_ / "pipe.css").string();
  // Nobody opens the other end of this pipe, so an attempt to read it in blocking mode would hang
  // the test run instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // `html` says which of the two paths gets the bad file. A missing file fails on open, while a
  // directory can be opened and fails on the first read, hence the different wording. The pipe and
  // the device exist but are no regular files, and are reported as an invalid argument.
  const struct {
    bool html;
    std::string path;
    const char* message;
  } cases[] = {
      {true, missing, "failed to open output file for hashing: No such file or directory (os error 2)"},
      {false, missing, "failed to open output file for hashing: No such file or directory (os error 2)"},
      {false, dir_.string(), "failed to read output file for hashing: Is a directory (os error 21)"},
      // A FIFO would block the read forever: refused without reading.
      {false, fifo, "failed to open output file for hashing: Invalid argument (os error 22)"},
      {true, "/dev/zero", "failed to open output file for hashing: Invalid argument (os error 22)"},
  };
  // The loop overwrites both members, so the good paths are saved first. A round then has exactly
  // one bad path and the error can be blamed on it.
  const std::string html = html_path_;
  const std::string css = css_path_;
  for (const auto& c : cases) {
    html_path_ = c.html ? c.path : html;
    css_path_ = c.html ? css : c.path;
    EXPECT_FALSE(build()) << c.path;
    EXPECT_EQ(error_type_, "ValueError");
    EXPECT_EQ(error_, c.message);
  }
}

TEST_F(VerifyReport, Tooling) {
  PyRef report = build();
  ASSERT_TRUE(report) << error_;
  // Hashes are taken from the registry at run time instead of being written out here, so a change
  // to the registry data does not break this test, while the "sha256:" prefix is still checked.
  const auto info = audit_contract::audit_contract_info();
  EXPECT_EQ(py(report.get(), "list(r['tooling'])"),
            "['quirevane_version', 'engine_version', 'report_schema_version', 'audit_contract_id', "
            "'audit_contract_version', 'audit_contract_fingerprint', 'audit_registry_hash', "
            "'wcag20aa_registry_hash', 'section508_html_registry_hash', 'generated_at']");
  EXPECT_EQ(py(report.get(), "[r['tooling'][k] for k in list(r['tooling'])[:5]]"),
            "['1.0.0', '1.0.0', '1.0.0-draft', 'quirevane.audit_contract', '1']");
  EXPECT_EQ(py(report.get(), "r['tooling']['audit_contract_fingerprint']"),
            "'sha256:" + info.contract_fingerprint + "'");
  // The WCAG registry is expected at index 1. Reordering the registries would make this compare
  // the wrong hash.
  EXPECT_EQ(py(report.get(), "r['tooling']['wcag20aa_registry_hash']"), "'sha256:" + info.registries[1].sha256 + "'");
  // The time varies from run to run, so just its shape is checked: UTC with a Z, and either no
  // fraction or one of exactly six digits.
  EXPECT_EQ(py(report.get(),
               "bool(__import__('re').fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?Z', "
               "r['tooling']['generated_at']))"),
            "True");
}

// The seeds in their fixed order.
const char* const kSeedIds =
    "['qv.a11y.claim.complete_processes_scope_seed', 'qv.a11y.keyboard.operable_seed', "
    "'qv.a11y.keyboard.no_trap_seed', 'qv.a11y.forms.error_suggestion_seed', "
    "'qv.a11y.forms.error_prevention_legal_financial_data_seed', 'qv.a11y.forms.on_input_behavior_seed', "
    "'qv.a11y.focus.on_focus_behavior_seed', 'qv.a11y.timing.adjustable_seed', "
    "'qv.a11y.timing.pause_stop_hide_seed', 'qv.a11y.seizures.three_flashes_seed', 'qv.a11y.audio.control_seed', "
    "'qv.a11y.color.use_of_color_seed', 'qv.a11y.text.resize_seed', 'qv.a11y.images.of_text_seed', "
    "'qv.a11y.media.prerecorded_audio_video_alternative_seed', 'qv.a11y.media.prerecorded_captions_seed', "
    "'qv.a11y.media.prerecorded_audio_description_or_media_alternative_seed', "
    "'qv.a11y.media.live_captions_seed', 'qv.a11y.media.prerecorded_audio_description_seed', "
    "'qv.a11y.sequence.meaningful_sequence_seed', 'qv.a11y.navigation.multiple_ways_seed', "
    "'qv.a11y.navigation.consistent_navigation_seed', 'qv.a11y.claim.accessibility_supported_technologies_seed', "
    "'qv.a11y.claim.section508.public_facing_content_applicability_seed', "
    "'qv.a11y.claim.section508.official_communications_applicability_seed', "
    "'qv.a11y.claim.section508.nara_exception_applicability_seed', "
    "'qv.a11y.claim.section508.non_web_document_exceptions_html_seed', "
    "'qv.a11y.identification.consistent_identification_seed', 'qv.a11y.focus.visible_seed'";

TEST_F(VerifyReport, CombinedListOrder) {
  // Neither of these rules is among those whose pre-render diagnostics are merged into the
  // engine's finding. The diagnostic below therefore stays a separate third entry, which makes the
  // order visible: engine findings, pre-render findings, seeds, and the level-readiness claim
  // last.
  engine_.findings = {finding("qv.a11y.ids.duplicate_id", "pass"), finding("qv.a11y.links.purpose_in_context", "pass")};
  Extras extras;
  extras.a11y_report = "{'diagnostics': [{'code': 'ID_DUPLICATE', 'severity': 'error', 'path': '#a'}]}";
  PyRef report = build("error", extras);
  ASSERT_TRUE(report) << error_;
  EXPECT_EQ(py(report.get(), "[f['rule_id'] for f in r['findings']][:3]"),
            "['qv.a11y.ids.duplicate_id', 'qv.a11y.links.purpose_in_context', 'qv.a11y.ids.duplicate_id']");
  EXPECT_EQ(py(report.get(), "r['findings'][2]['stage']"), "'pre-render'");
  // kSeedIds opens the list but does not close it, so that a test can append the ids that follow
  // the seeds together with the closing bracket.
  EXPECT_EQ(py(report.get(), "[f['rule_id'] for f in r['findings']][3:]"),
            std::string(kSeedIds) + ", 'qv.a11y.claim.wcag20aa_level_readiness']");

  // With a preview (even a missing one) the contrast seed follows the
  // focus-visible seed.
  extras.preview = (dir_ / "no-such.png").string();
  PyRef with_preview = build("error", extras);
  ASSERT_TRUE(with_preview) << error_;
  EXPECT_EQ(py(with_preview.get(), "[f['rule_id'] for f in r['findings']][3:]"),
            std::string(kSeedIds) +
                ", 'qv.a11y.contrast.minimum_render_seed', 'qv.a11y.claim.wcag20aa_level_readiness']");
}

TEST_F(VerifyReport, CssThatIsNotUtf8IsScannedAsEmpty) {
  const std::string seed = "[f for f in r['findings'] if f['rule_id'] == 'qv.a11y.focus.visible_seed'][0]";
  // The second stylesheet has the same :focus selector, but the lone byte \xe9 makes the file
  // invalid UTF-8. The scan then sees no text and counts 0 where the first one counts 1. The build
  // succeeds in both cases, and the counts are quoted because evidence values are strings.
  for (const auto& [css, count] : {std::pair{std::string("a:focus { color: red }"), "'1'"},
                                   std::pair{std::string("a:focus { content: '\xe9' }"), "'0'"}}) {
    write(css_path_, css);
    PyRef report = build("error");
    ASSERT_TRUE(report) << error_;
    EXPECT_EQ(py(report.get(), "[v for e in " + seed + "['evidence'] for k, v in e['values'].items() "
                               "if k == 'focus_selector_signal_count'][0]"),
              count)
        << css;
  }
}

TEST_F(VerifyReport, PreviewThatIsNoRegularFileIsNotRead) {
  const std::string fifo = (dir_ / "preview.png").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // An unreadable preview is treated unlike an unreadable HTML or CSS file: the report is still
  // built, and the contrast seed asks for a manual check and carries the system's error text.
  // Reading either path would not end, as the pipe has no writer and the device has no end.
  for (const std::string& preview : {fifo, std::string("/dev/zero")}) {
    Extras extras;
    extras.preview = preview;
    PyRef report = build("error", extras);
    ASSERT_TRUE(report) << error_;
    const std::string contrast =
        "[f for f in r['findings'] if f['rule_id'] == 'qv.a11y.contrast.minimum_render_seed'][0]";
    EXPECT_EQ(py(report.get(), contrast + "['verdict']"), "'manual_needed'") << preview;
    EXPECT_EQ(py(report.get(), "'Invalid argument' in str(" + contrast + ")"), "True") << preview;
  }
}

TEST_F(VerifyReport, ClaimEvidenceShapesGiveEqualReports) {
  std::vector<std::string> findings;
  // Covers a missing object, an empty dict, an empty list, and a dict whose entry is a list of
  // pairs instead of a dict. None of them may raise or alter a finding.
  for (const char* claims : {"None", "{}", "[]", "{'wcag20': [('keyboard_assessed', True)]}"}) {
    Extras extras;
    extras.claim_evidence = claims;
    PyRef report = build("error", extras);
    ASSERT_TRUE(report) << error_;
    // The findings are compared and not the whole report, because tooling.generated_at can differ
    // between two builds.
    findings.push_back(py(report.get(), "r['findings']"));
  }
  for (const auto& f : findings) EXPECT_EQ(f, findings[0]);
}

TEST_F(VerifyReport, FindingDicts) {
  // The upper-case verdict is deliberate. Verdicts are compared exactly, so this finding is listed
  // but adds to none of the five totals checked below.
  Finding f = finding("qv.a11y.x", "FAIL");
  // Three evidence shapes: a repeated key with a blank selector, an item with nothing in it, and a
  // selector without values. An empty part is left out of the item's dict, so the second becomes
  // {} and the third has no 'values' key.
  f.evidence.push_back({{{"k", "1"}, {"j", "2"}, {"k", "3"}}, " "});
  f.evidence.push_back({{}, std::nullopt});
  f.evidence.push_back({{}, "main"});
  engine_.findings = {f, finding("qv.a11y.y", "pass")};
  PyRef report = build();
  ASSERT_TRUE(report) << error_;
  EXPECT_EQ(py(report.get(), "list(r['findings'][0])"),
            "['rule_id', 'applicability', 'verification_mode', 'verdict', 'severity', 'confidence', 'stage', "
            "'source', 'message', 'evidence']");
  // A repeated key keeps its first place and its last value; a blank
  // selector is shown as stored.
  EXPECT_EQ(py(report.get(), "r['findings'][0]['evidence']"),
            "[{'selector': ' ', 'values': {'k': '3', 'j': '2'}}, {}, {'selector': 'main'}]");
  // A finding without evidence has no 'evidence' key at all, so readers of the report must not
  // index it blindly.
  EXPECT_EQ(py(report.get(), "'evidence' in r['findings'][1]"), "False");
  // "FAIL" moves no total: the totals add up to one less than the findings.
  EXPECT_EQ(py(report.get(), "sum(r['summary'].values()) == len(r['findings']) - 1"), "True");
  EXPECT_EQ(py(report.get(), "list(r['summary'])"),
            "['pass_count', 'fail_count', 'warn_count', 'manual_needed_count', 'not_applicable_count']");
  EXPECT_EQ(py(report.get(), "r['summary']['fail_count']"), "0");
}

TEST_F(VerifyReport, GateAndConformance) {
  // Counts as one error under the "strict" profile. The sparse-header signal set below raises a
  // guard that adds a second, which gives the error_count of 2 and puts the guard's id after the
  // finding's own.
  engine_.findings = {finding("qv.a11y.ids.duplicate_id", "fail", "critical")};
  Extras extras;
  extras.signals = DiagnosticSignals{};
  extras.signals->sparse_page_header_omission_detected = true;
  PyRef report = build("error", extras);
  ASSERT_TRUE(report) << error_;
  EXPECT_EQ(py(report.get(), "list(r['gate'])"),
            "['ok', 'mode', 'error_count', 'warn_count', 'failed_rule_ids', 'reason_codes']");
  EXPECT_EQ(py(report.get(), "[r['gate'][k] for k in ('ok', 'error_count', 'failed_rule_ids', 'reason_codes')]"),
            "[False, 2, ['qv.a11y.ids.duplicate_id', 'qv.a11y.visual.sparse_page_header_guard'], "
            "['sparse_page_header_omission_detected']]");
  // The failure decides the status, while the scope and the flag come from the manual_needed
  // findings that the seeds contribute. One report can therefore be failed and still require
  // manual work.
  EXPECT_EQ(py(report.get(), "r['conformance_status']"),
            "{'status': 'fail_machine_subset', 'claim_scope': 'manual_required', 'manual_review_required': True}");

  // In mode "off" nothing is counted but the failure still sets the status.
  PyRef off = build("off");
  ASSERT_TRUE(off) << error_;
  EXPECT_EQ(py(off.get(), "(r['gate']['ok'], r['gate']['error_count'], r['gate']['warn_count'])"), "(True, 0, 0)");
  EXPECT_EQ(py(off.get(), "r['conformance_status']['status']"), "'fail_machine_subset'");

  // Without failures the level-readiness claim needs manual review.
  engine_.findings = {finding("qv.a11y.ids.duplicate_id", "pass")};
  PyRef clean = build("warn");
  ASSERT_TRUE(clean) << error_;
  EXPECT_EQ(py(clean.get(), "r['conformance_status']['status']"), "'manual_review_required'");
  EXPECT_EQ(py(clean.get(), "r['gate']['error_count']"), "0");
}

TEST_F(VerifyReport, CorrelationStatistics) {
  const std::string rule = "qv.a11y.html.title_present_nonempty";
  // The engine passes this rule while the diagnostics below complain about it, so the merge has a
  // verdict to change.
  engine_.findings = {finding(rule, "pass")};
  Extras extras;
  // The second code has a leading space and still maps to the rule, since codes are trimmed for
  // the lookup. The first diagnostic becomes a "fail" and the second a "warn".
  extras.a11y_report =
      "{'diagnostics': [{'code': 'DOCUMENT_TITLE_MISSING', 'severity': 'error', 'message': 'No title.'}, "
      "{'code': ' DOCUMENT_TITLE_MISSING', 'severity': 'warning'}]}";
  PyRef report = build("error", extras);
  ASSERT_TRUE(report) << error_;
  // 33 findings go in: 1 from the engine, 2 pre-render and 30 from the adapter (29 seeds and the
  // readiness claim). One merge absorbs 2 of them, which leaves 31 reported.
  EXPECT_EQ(py(report.get(), "[r['observability'][k] for k in list(r['observability'])[:5]]"), "[33, 31, 1, 2, 1]");
  EXPECT_EQ(py(report.get(), "r['observability']['original_stage_counts']"),
            "{'adapter': 30, 'post-emit': 1, 'pre-render': 2}");
  EXPECT_EQ(py(report.get(), "r['observability']['stage_counts']"), "{'adapter': 30, 'post-emit': 1}");
  // The canonical verdict is the one after the merge, "fail", although the engine said "pass".
  // merged_finding_count counts the 2 absorbed findings, while the stage and source counts include
  // the canonical one and add up to 3.
  EXPECT_EQ(py(report.get(), "r['observability']['correlation_index']"),
            "[{'rule_id': '" + rule +
                "', 'canonical_stage': 'post-emit', 'canonical_source': 'quirevane', 'canonical_verdict': 'fail', "
                "'merged_finding_count': 2, 'merged_pre_render_count': 2, "
                "'merged_stage_counts': {'post-emit': 1, 'pre-render': 2}, "
                "'merged_source_counts': {'a11y_contract': 2, 'quirevane': 1}}]");
  EXPECT_EQ(py(report.get(), "r['findings'][0]['message']"),
            "'Engine message. (Correlated 2 pre-render diagnostic(s) into canonical post-emit finding.)'");
  // The last part of a reference is the finding's position in the combined list before the merge:
  // 0 for the engine's, 1 and 2 for the diagnostics. The default {} is needed because evidence
  // without values has no such key, and the closing summary item has no reference.
  EXPECT_EQ(py(report.get(), "[v['correlated_origin_ref'] for v in "
                             "(e.get('values', {}) for e in r['findings'][0]['evidence']) if 'correlated_origin_ref' in v]"),
            "['" + rule + ":post-emit:quirevane:0', '" + rule + ":pre-render:a11y_contract:1', '" + rule +
                ":pre-render:a11y_contract:2']");
  // The merged finding fails, which the gate and the summary see; the level
  // readiness counted the pre-render failure before the merge.
  EXPECT_EQ(py(report.get(), "r['gate']['failed_rule_ids']"), "['" + rule + "']");
  EXPECT_EQ(py(report.get(), "r['wcag20aa_claim_readiness']['machine_blocker_count']"), "1");
  EXPECT_EQ(py(report.get(), "[e['rule_id'] for e in r['blocking_issue_summary']][:1]"), "['" + rule + "']");
}

TEST_F(VerifyReport, SignalCounts) {
  engine_.facts.figure_alt_over_budget_count = 1;
  engine_.facts.figure_caption_redundancy_count = 2;
  engine_.facts.dl_fragmentation_count = 3;
  // The sum with the 5 below would wrap around to 4 in 64 bits. The expected value is the maximum
  // itself.
  engine_.facts.redundant_role_native_count = std::numeric_limits<std::uint64_t>::max();
  engine_.facts.redundant_state_native_count = 5;
  Extras extras;
  extras.summary = PaginationTraceSummary{};
  extras.summary->transition_count = 7;
  extras.summary->page_count = -2;
  extras.summary->event_count = 9;  // never shown
  extras.signals = DiagnosticSignals{};
  // Set before the low-coverage count but shown after it, so the order is the builder's. A count
  // of 0 is shown too, because what matters is whether the member was set and not whether it is
  // positive.
  extras.signals->fragmented_table_cell_count = 4;
  extras.signals->low_coverage_page_count = 0;
  extras.signals->layout_collapse_detected = true;  // flags are not counts
  PyRef report = build("error", extras);
  ASSERT_TRUE(report) << error_;
  // The redundant-ARIA sum saturates instead of wrapping.
  EXPECT_EQ(py(report.get(), "r['observability']['signal_counts']"),
            "{'figure_alt_over_budget_count': 1, 'figure_caption_redundancy_count': 2, 'dl_fragmentation_count': 3, "
            "'redundant_aria_count': 18446744073709551615, 'pagination_page_count': -2, "
            "'pagination_transition_count': 7, 'diagnostic_low_coverage_page_count': 0, "
            "'diagnostic_fragmented_table_cell_count': 4}");

  PyRef plain = build();
  ASSERT_TRUE(plain) << error_;
  // Just the four counts taken from the engine's facts remain when neither summary nor signals are
  // given.
  EXPECT_EQ(py(plain.get(), "len(r['observability']['signal_counts'])"), "4");
}

TEST_F(VerifyReport, BlockingSummaryCapCountsDuplicates) {
  // 25 blocking findings; in order the first 20 hold 5 repeats of one key.
  for (int i = 0; i < 25; ++i) {
    // The zero padding makes the ids sort as text in the same order as i, so r19 is the twentieth
    // finding whether ties keep input order or go by id.
    Finding f = finding("qv.a11y.r" + std::string(i < 10 ? "0" : "") + std::to_string(i), "fail", "critical");
    // Findings 0 to 5 share one id, which gives one entry and five repeats; r01 to r05 do not
    // occur.
    if (i < 6) f.rule_id = "qv.a11y.r00";
    engine_.findings.push_back(f);
  }
  PyRef report = build();
  ASSERT_TRUE(report) << error_;
  // The cap of 20 is applied before repeats are dropped: six of r00 plus r06 to r19 are 20
  // findings, of which 15 differ. Dropping repeats first would give 20 entries, ending at r24.
  EXPECT_EQ(py(report.get(), "len(r['blocking_issue_summary'])"), "15");
  EXPECT_EQ(py(report.get(), "r['blocking_issue_summary'][-1]['rule_id']"), "'qv.a11y.r19'");
  EXPECT_EQ(py(report.get(), "list(r['blocking_issue_summary'][0])"),
            "['rule_id', 'verdict', 'severity', 'message', 'stage', 'source', 'gate_failed']");
}

TEST_F(VerifyReport, BlockingSummaryPagesAndOwners) {
  // A leading plus and leading zeros are accepted, surrounding spaces, signs without digits,
  // negatives and hexadecimal are not. The largest unsigned 64-bit number is still a page, and one
  // more is rejected instead of wrapping.
  const struct {
    const char* page;
    const char* shown;  // repr of the entry's "page", or "None"
  } pages[] = {{"+7", "7"},  {"007", "7"},  {" 3", "None"}, {"-1", "None"}, {"18446744073709551615", "18446744073709551615"},
               {"18446744073709551616", "None"}, {"3 ", "None"}, {"+", "None"}, {"0x1", "None"}};
  int i = 0;
  for (const auto& p : pages) {
    Finding f = finding("qv.a11y.page" + std::to_string(i++), "warn");
    // The empty value is skipped and the next one decides. When that is no number the entry has no
    // page, and the search does not move on to the valid "5": " 3" gives None and not 5.
    f.evidence.push_back({{{"page", ""}, {"page", p.page}, {"page", "5"}}, std::nullopt});
    engine_.findings.push_back(f);
  }
  // Warnings are listed as blocking even in mode "off", where the gate counts nothing.
  PyRef report = build("off");
  ASSERT_TRUE(report) << error_;
  for (std::size_t k = 0; k < std::size(pages); ++k) {
    // A rule id occurs once, so the list has one element. "[None]" thus proves that the entry is
    // there without a page, whereas a dropped entry would give "[]".
    EXPECT_EQ(py(report.get(), "[e.get('page') for e in r['blocking_issue_summary'] if e['rule_id'] == "
                               "'qv.a11y.page" + std::to_string(k) + "']"),
              std::string("[") + pages[k].shown + "]")
        << pages[k].page;
  }
}

TEST_F(VerifyReport, BlockingSummaryEntryFields) {
  // This finding passes. It reaches the blocking summary just because another finding of the same
  // rule, the last one in the list, fails the gate.
  Finding dup = finding("qv.a11y.ids.duplicate_id", "pass");
  // A blank dom_path is skipped in favour of the next item's value. The selector behaves
  // differently: the expected entry has none at all, so the "#later" of the second item does not
  // replace the blank one here.
  dup.evidence.push_back({{{"dom_path", " "}, {"tag", "div"}}, " "});
  // The codes are split at commas, trimmed, and stripped of empty parts, but a repeat stays: "a,
  // b,,a" gives a, b, a. Of the two observed values the language is shown and not the title.
  dup.evidence.push_back({{{"dom_path", "main > p"}, {"suspect_cause_codes", "a, b,,a"}, {"observed_title", "T"},
                           {"observed_lang", "en"}, {"expected_document_title", "E"}},
                          "#later"});
  Finding lang = finding("qv.a11y.html.lang_present_valid", "fail", "high");
  // This exact failure kind selects a hint about document metadata. The code list holds nothing
  // but a comma and spaces, so the entry gets no suspect_cause_codes key.
  lang.evidence.push_back({{{"failure_kind", "metadata_mismatch"}, {"suspect_cause_codes", " , "}}, "html"});
  Finding lang_other = finding("qv.a11y.html.title_present_nonempty", "warn");
  // The trailing space makes this a different failure kind. It is reported as stored, but it does
  // not select the metadata hint, so the entry has no hint.
  lang_other.evidence.push_back({{{"failure_kind", "metadata_mismatch "}}, std::nullopt});
  Finding ref = finding("qv.a11y.aria.reference_target_exists", "Warn");
  engine_.findings = {dup, lang, lang_other, ref, finding("qv.a11y.ids.duplicate_id", "fail", "critical")};
  PyRef report = build();
  ASSERT_TRUE(report) << error_;
  // Order: fail/critical, fail/high, warn, then the passing finding whose
  // rule failed the gate; "Warn" does not block.
  EXPECT_EQ(py(report.get(), "[(e['rule_id'], e['verdict'], e['gate_failed']) for e in r['blocking_issue_summary'] "
                             "if e['stage'] == 'post-emit']"),
            "[('qv.a11y.ids.duplicate_id', 'fail', True), ('qv.a11y.html.lang_present_valid', 'fail', True), "
            "('qv.a11y.html.title_present_nonempty', 'warn', False), ('qv.a11y.ids.duplicate_id', 'pass', True)]");
  EXPECT_EQ(py(report.get(), "[e for e in r['blocking_issue_summary'] if e['verdict'] == 'pass'][0]"),
            "{'rule_id': 'qv.a11y.ids.duplicate_id', 'verdict': 'pass', 'severity': 'medium', "
            "'message': 'Engine message.', 'stage': 'post-emit', 'source': 'quirevane', 'gate_failed': True, "
            "'dom_path': 'main > p', 'tag': 'div', 'suspect_cause_codes': ['a', 'b', 'a'], 'observed_value': 'en', "
            "'expected_value': 'E', 'remediation_hint': 'Make IDs unique and update any "
            "aria-labelledby/aria-describedby references.'}");
  EXPECT_EQ(py(report.get(), "r['blocking_issue_summary'][1]"),
            "{'rule_id': 'qv.a11y.html.lang_present_valid', 'verdict': 'fail', 'severity': 'high', "
            "'message': 'Engine message.', 'stage': 'post-emit', 'source': 'quirevane', 'gate_failed': True, "
            "'selector': 'html', 'failure_kind': 'metadata_mismatch', 'remediation_hint': 'Set document metadata on "
            "the Document/PdfEngine path instead of mutating only emitted HTML.'}");
  const std::string title_entry =
      "[e for e in r['blocking_issue_summary'] if e['rule_id'] == 'qv.a11y.html.title_present_nonempty'][0]";
  EXPECT_EQ(py(report.get(), "'remediation_hint' in " + title_entry), "False");
  EXPECT_EQ(py(report.get(), title_entry + "['failure_kind']"), "'metadata_mismatch '");
}

TEST_F(VerifyReport, CoverageAndClaimReadiness) {
  engine_.findings = {finding("qv.a11y.ids.duplicate_id", "pass"), finding("qv.a11y.html.lang_present_valid", "fail")};
  // Capitalised words do not match "machine" or "applicable". The machine count below is therefore
  // 1 and not 2, but the failure still counts as a machine blocker, which depends on the verdict.
  engine_.findings[1].verification_mode = "Machine";
  engine_.findings[1].applicability = "Applicable";
  PyRef report = build();
  ASSERT_TRUE(report) << error_;
  EXPECT_EQ(py(report.get(), "list(r['coverage'])"),
            "['evaluated_rule_count', 'applicable_rule_count', 'machine_rule_count', 'manual_rule_count', "
            "'manual_needed_count', 'not_evaluated_rule_count', 'wcag20aa', 'section508', 'rule_pack_coverage']");
  // Relations between parts of the report instead of fixed numbers, so that they hold when the
  // registries or seeds grow. Adjacent literals without a comma form one check, and Python's
  // chained == compares all the terms in a row.
  const char* invariants[] = {
      "r['coverage']['evaluated_rule_count'] == len(r['findings']) == r['observability']['reported_finding_count']",
      "r['coverage']['applicable_rule_count'] == sum(f['applicability'] == 'applicable' for f in r['findings'])",
      "r['coverage']['machine_rule_count'] == 1",
      "r['coverage']['manual_rule_count'] == 0",
      "r['coverage']['manual_needed_count'] == r['summary']['manual_needed_count']",
      "r['coverage']['not_evaluated_rule_count'] == 0",
      "[p['pack_id'] for p in r['coverage']['rule_pack_coverage']] == ['quirevane.a11y.engine_core.v1', "
      "'wcag20aa.implemented_map.v1', 'section508_html.implemented_map.v1']",
      "r['coverage']['rule_pack_coverage'][0] == {'pack_id': 'quirevane.a11y.engine_core.v1', "
      "'evaluated': len(r['findings']), 'total': len(r['findings'])}",
      "r['coverage']['rule_pack_coverage'][1]['evaluated'] == "
      "r['coverage']['wcag20aa']['implemented_mapped_entry_evaluated_count'] == "
      "r['wcag20aa_claim_readiness']['implemented_mapped_entry_evaluated_count']",
      "r['coverage']['rule_pack_coverage'][1]['total'] == r['coverage']['wcag20aa']['implemented_mapped_entry_count']",
      "r['coverage']['rule_pack_coverage'][2]['total'] == "
      "r['coverage']['section508']['implemented_mapped_entry_count']",
      "r['coverage']['rule_pack_coverage'][2]['evaluated'] == "
      "r['coverage']['section508']['implemented_mapped_entry_evaluated_count']",
      "r['wcag20aa_claim_readiness']['unmapped_entry_count'] == r['coverage']['wcag20aa']['unmapped_entry_count']",
  };
  for (const char* check : invariants) EXPECT_EQ(py(report.get(), check), "True") << check;
  EXPECT_EQ(py(report.get(), "list(r['wcag20aa_claim_readiness'])"),
            "['target', 'status', 'claim_ready', 'manual_review_required', 'manual_review_debt_count', "
            "'machine_blocker_count', 'coverage_gap_count', 'implemented_mapped_entry_count', "
            "'implemented_mapped_entry_evaluated_count', 'implemented_mapped_entry_pending_count', "
            "'unmapped_entry_count', 'notes']");
  EXPECT_EQ(py(report.get(), "[r['wcag20aa_claim_readiness'][k] for k in ('target', 'status', 'claim_ready', "
                             "'manual_review_required', 'manual_review_debt_count', 'machine_blocker_count')]"),
            "['wcag20aa', 'blocked_machine_failures', False, True, 0, 1]");
  // The notes follow the figures of the same dict.
  EXPECT_EQ(py(report.get(),
               "r['wcag20aa_claim_readiness']['notes'] == "
               "(['WCAG target registry still contains unmapped entries.'] if "
               "r['wcag20aa_claim_readiness']['unmapped_entry_count'] else []) + "
               "(['Implemented mapped WCAG entries remain unevaluated in this report.'] if "
               "r['wcag20aa_claim_readiness']['implemented_mapped_entry_pending_count'] else []) + "
               "['Manual claim evidence is required for WCAG conformance assertions.']"),
            "True");
  // At least one conditional note must be present, or the comparison above would have tested
  // nothing but the fixed one.
  EXPECT_EQ(py(report.get(), "len(r['wcag20aa_claim_readiness']['notes']) > 1"), "True");
}

TEST_F(VerifyReport, PreRenderLookupErrorFailsTheReport) {
  Extras extras;
  // The key has the same hash as 'code', so looking up 'code' calls its __eq__, which divides by
  // zero. The error must come out with its own type instead of being read as a missing code or
  // turned into a ValueError.
  extras.a11y_report =
      "{'diagnostics': [{type('K', (), {'__hash__': lambda s: hash('code'), "
      "'__eq__': lambda s, o: 1 / 0})(): 1}]}";
  EXPECT_FALSE(build("error", extras));
  EXPECT_EQ(error_type_, "ZeroDivisionError");
}

}  // namespace
}  // namespace qv::a11y
