/*
 * Builds the accessibility verification report as a Python dict from an engine result, the HTML
 * and CSS files and optional evidence. Engine, pre-render and seed findings are joined, a
 * readiness finding is added, and correlation turns them into the reported list from which totals,
 * gate, blocking summary and coverage are worked out. Small builders each return one section as a
 * new reference, or null, which ends the whole build. File errors are kept as text and raised when
 * their section is written, so the order of the sections also decides which error the caller sees.
 */
#include "a11y/report/verify_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "a11y/report/claim_flags.h"
#include "a11y/report/py_values.h"
#include "a11y/report/render_checks.h"
#include "a11y/report/report_common.h"
#include "a11y/report/report_inputs.h"
#include "a11y/report/seeds.h"
#include "a11y/report/verify_stages.h"
#include "audit_contract/coverage.h"
#include "audit_contract/registry.h"
#include "python/py_ref.h"
#include "util/io_error.h"
#include "util/sha256.h"
#include "util/utf8.h"
#include "util/saturating.h"

namespace qv::a11y {

using python::PyRef;

namespace {

using util::saturating_add;

// The SHA-256 of a file as 64 hex digits, or the error text. The file is
// read in 8192-byte chunks, and only when it is a regular file or a
// directory (whose read then fails): a FIFO would block the call and a
// device may never end. `bytes`, when given, receives the whole content.
struct FileDigest {
  // Starts false so that each early return of digest_file means failure; it turns true only after
  // the end of the file was reached. Check it before using the text as a digest.
  bool ok = false;
  std::string text;  // the digest, or the error message
};

// Owns one descriptor and closes it at the end of the scope, so digest_file can return from
// anywhere without a leak. Copying is deleted because two owners would close the same number
// twice, and the second close could hit a file opened since. A negative value from a failed open
// is held but not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Content is appended to `bytes`, so the caller should pass an empty string. The type check uses
// the open descriptor and not the path, which ensures that the object checked is the one then
// read.
FileDigest digest_file(const std::string& path, std::string* bytes = nullptr) {
  FileDigest out;
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    out.text = "failed to open output file for hashing: " + util::os_error_message(errno);
    return out;
  }
  struct stat st {};
  // Keeps errno at once, before another call can change it; 0 means that fstat succeeded.
  const int stat_err = ::fstat(fd.get(), &st) != 0 ? errno : 0;
  // A file of the wrong type has no system error of its own, so it is reported as EINVAL.
  if (stat_err != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    out.text = "failed to open output file for hashing: " + util::os_error_message(stat_err != 0 ? stat_err : EINVAL);
    return out;
  }
  util::Sha256 hasher;
  std::uint8_t buffer[8192];
  // A read may return fewer bytes than asked for, so exactly n bytes are hashed each time and only
  // 0 means the end. A file of 20000 bytes can arrive as 8192, 8192 and 3616.
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the call before any data arrived; nothing is lost by trying again.
      if (errno == EINTR) continue;
      out.text = "failed to read output file for hashing: " + util::os_error_message(errno);
      // Drops the part already read, so that the caller cannot take half a file for the whole
      // content.
      if (bytes != nullptr) bytes->clear();
      return out;
    }
    if (n == 0) break;
    hasher.update(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    if (bytes != nullptr) bytes->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  out.ok = true;
  out.text = hasher.finish_hex();
  return out;
}

// Expects the bare hex digits. For a file digest the caller must have checked `ok` first, or an
// error message would end up behind the "sha256:" prefix.
PyObject* digest_text(std::string_view hex) {
  std::string text = "sha256:";
  text += hex;
  return pyv::str(text);
}

// Sets ValueError with the text; false.
bool raise_value_error(const std::string& message) {
  // If the message cannot be made into a Python string, no ValueError is set here and the error
  // from that conversion stands.
  PyRef text = PyRef::steal(pyv::str(message));
  if (text) PyErr_SetObject(PyExc_ValueError, text.get());
  return false;
}

// datetime.datetime.now(datetime.timezone.utc).isoformat(), "+00:00" as "Z".
PyObject* generated_at() {
  PyRef module = PyRef::steal(PyImport_ImportModule("datetime"));
  if (!module) return nullptr;
  PyRef timezone = PyRef::steal(PyObject_GetAttrString(module.get(), "timezone"));
  if (!timezone) return nullptr;
  PyRef utc = PyRef::steal(PyObject_GetAttrString(timezone.get(), "utc"));
  if (!utc) return nullptr;
  PyRef datetime_class = PyRef::steal(PyObject_GetAttrString(module.get(), "datetime"));
  if (!datetime_class) return nullptr;
  // Passing utc makes the time zone-aware; without it isoformat() would write no offset for
  // utc_offset_to_z to replace.
  PyRef now = PyRef::steal(PyObject_CallMethod(datetime_class.get(), "now", "O", utc.get()));
  if (!now) return nullptr;
  PyRef iso = PyRef::steal(PyObject_CallMethod(now.get(), "isoformat", nullptr));
  if (!iso) return nullptr;
  // The class is looked up at run time and may have been replaced, so the result's type is checked
  // before its text is read.
  if (!PyUnicode_Check(iso.get())) {
    PyErr_SetString(PyExc_TypeError, "isoformat() did not return a str");
    return nullptr;
  }
  Py_ssize_t size = 0;
  // The text belongs to `iso` and is valid only while that object lives; the new string is made
  // before `iso` is released.
  const char* data = PyUnicode_AsUTF8AndSize(iso.get(), &size);
  if (data == nullptr) return nullptr;
  return pyv::str(utc_offset_to_z(std::string_view(data, static_cast<std::size_t>(size))));
}

// --- report sections ---

PyObject* string_list(std::span<const std::string> items) {
  // No items give an empty list and not a missing key, so readers of the gate section can rely on
  // both of its lists.
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const std::string& item : items) {
    if (!pyv::append(list.get(), pyv::str(item))) return nullptr;
  }
  return list.release();
}

PyObject* conformance_to_py(const ConformanceStatus& status) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  if (!pyv::set_str(dict.get(), "status", status.status) ||
      !pyv::set_str(dict.get(), "claim_scope", status.claim_scope) ||
      !pyv::set_bool(dict.get(), "manual_review_required", status.manual_review_required)) {
    return nullptr;
  }
  return dict.release();
}

PyObject* gate_to_py(const GateOutcome& gate, std::string_view mode) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  // "ok" depends on errors alone: a gate with 0 errors and 5 warnings is still ok.
  if (!pyv::set_bool(d, "ok", gate.error_count == 0) || !pyv::set_str(d, "mode", mode) ||
      !pyv::set_u64(d, "error_count", gate.error_count) || !pyv::set_u64(d, "warn_count", gate.warn_count) ||
      !pyv::set(d, "failed_rule_ids", string_list(gate.failed_rule_ids)) ||
      !pyv::set(d, "reason_codes", string_list(gate.reason_codes))) {
    return nullptr;
  }
  return dict.release();
}

PyObject* summary_to_py(const VerdictTotals& t) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_u64(d, "pass_count", t.pass) || !pyv::set_u64(d, "fail_count", t.fail) ||
      !pyv::set_u64(d, "warn_count", t.warn) || !pyv::set_u64(d, "manual_needed_count", t.manual_needed) ||
      !pyv::set_u64(d, "not_applicable_count", t.not_applicable)) {
    return nullptr;
  }
  return dict.release();
}

// Writes nothing for an absent value and counts that as success, so the report keeps "not
// measured" apart from a measured 0. The key is prefix plus field: "pagination_" and "page_count"
// give "pagination_page_count".
bool set_opt_i64(PyObject* dict, std::string_view prefix, std::string_view field,
                 const std::optional<std::int64_t>& value) {
  if (!value) return true;
  std::string key(prefix);
  key += field;
  return pyv::set_i64(dict, key, *value);
}

// The four counts from the DOM facts are present in every report. The others depend on their
// source: a null pointer means that it was not supplied, and its keys are then left out.
PyObject* signal_counts_to_py(const DomFacts& facts, const PaginationTraceSummary* summary,
                              const DiagnosticSignals* signals) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  // "redundant_aria_count" joins the role and state counts with a saturating sum, so a huge total
  // stays at the maximum and does not wrap to a small one.
  if (!pyv::set_u64(d, "figure_alt_over_budget_count", facts.figure_alt_over_budget_count) ||
      !pyv::set_u64(d, "figure_caption_redundancy_count", facts.figure_caption_redundancy_count) ||
      !pyv::set_u64(d, "dl_fragmentation_count", facts.dl_fragmentation_count) ||
      !pyv::set_u64(d, "redundant_aria_count",
                    saturating_add(facts.redundant_role_native_count, facts.redundant_state_native_count))) {
    return nullptr;
  }
  if (summary != nullptr) {
    // Holds addresses of the optionals, not copies, so the summary must stay alive while the loop
    // runs. A new count needs only a new row here.
    const std::pair<std::string_view, const std::optional<std::int64_t>*> fields[] = {
        {"page_count", &summary->page_count},
        {"overflow_event_count", &summary->overflow_event_count},
        {"low_coverage_page_count", &summary->low_coverage_page_count},
        {"flowable_overlap_count", &summary->flowable_overlap_count},
        {"text_overlap_count", &summary->text_overlap_count},
        {"transition_count", &summary->transition_count},
    };
    for (const auto& [name, value] : fields) {
      if (!set_opt_i64(d, "pagination_", name, *value)) return nullptr;
    }
  }
  if (signals != nullptr) {
    // "low_coverage_page_count" occurs in this table and in the one above, so the prefixes are
    // needed: without them the diagnostic value would overwrite the pagination one.
    const std::pair<std::string_view, const std::optional<std::int64_t>*> fields[] = {
        {"low_coverage_page_count", &signals->low_coverage_page_count},
        {"token_fragmentation_block_count", &signals->token_fragmentation_block_count},
        {"wrap_drift_block_count", &signals->wrap_drift_block_count},
        {"suspicious_char_width_block_count", &signals->suspicious_char_width_block_count},
        {"missing_header_cell_count", &signals->missing_header_cell_count},
        {"semantic_table_row_risk_count", &signals->semantic_table_row_risk_count},
        {"fragmented_table_cell_count", &signals->fragmented_table_cell_count},
    };
    for (const auto& [name, value] : fields) {
      if (!set_opt_i64(d, "diagnostic_", name, *value)) return nullptr;
    }
  }
  return dict.release();
}

PyObject* correlation_index_to_py(std::span<const CorrelationIndexEntry> entries) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  // Each entry gets its own dict, given up to the list at the end of the round; on an early return
  // the PyRefs free both the unfinished dict and the list.
  for (const CorrelationIndexEntry& e : entries) {
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return nullptr;
    PyObject* d = dict.get();
    if (!pyv::set_str(d, "rule_id", e.rule_id) || !pyv::set_str(d, "canonical_stage", e.canonical_stage) ||
        !pyv::set_str(d, "canonical_source", e.canonical_source) ||
        !pyv::set_str(d, "canonical_verdict", e.canonical_verdict) ||
        !pyv::set_u64(d, "merged_finding_count", e.merged_finding_count) ||
        !pyv::set_u64(d, "merged_pre_render_count", e.merged_pre_render_count) ||
        !pyv::set(d, "merged_stage_counts", tally_to_py(e.merged_stage_counts)) ||
        !pyv::set(d, "merged_source_counts", tally_to_py(e.merged_source_counts))) {
      return nullptr;
    }
    if (!pyv::append(list.get(), dict.release())) return nullptr;
  }
  return list.release();
}

// Copies the counts that correlation worked out and recounts nothing. The nested builders' results
// go straight into pyv::set, which is relied on to take over each new reference and to return
// false for a null one, so one failed part fails the section.
PyObject* observability_to_py(const CorrelationResult& c, const DomFacts& facts,
                              const PaginationTraceSummary* summary, const DiagnosticSignals* signals) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_u64(d, "original_finding_count", c.original_finding_count) ||
      !pyv::set_u64(d, "reported_finding_count", c.reported_finding_count) ||
      !pyv::set_u64(d, "dedup_event_count", c.dedup_event_count) ||
      !pyv::set_u64(d, "dedup_merged_finding_count", c.dedup_merged_finding_count) ||
      !pyv::set_u64(d, "correlated_finding_count", c.correlated_finding_count) ||
      !pyv::set(d, "stage_counts", tally_to_py(c.stage_counts)) ||
      !pyv::set(d, "source_counts", tally_to_py(c.source_counts)) ||
      !pyv::set(d, "original_stage_counts", tally_to_py(c.original_stage_counts)) ||
      !pyv::set(d, "original_source_counts", tally_to_py(c.original_source_counts)) ||
      !pyv::set(d, "signal_counts", signal_counts_to_py(facts, summary, signals)) ||
      !pyv::set(d, "correlation_index", correlation_index_to_py(c.correlation_index))) {
    return nullptr;
  }
  return dict.release();
}

PyObject* rule_pack_entry(std::string_view pack_id, std::uint64_t evaluated, std::uint64_t total) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  if (!pyv::set_str(dict.get(), "pack_id", pack_id) || !pyv::set_u64(dict.get(), "evaluated", evaluated) ||
      !pyv::set_u64(dict.get(), "total", total)) {
    return nullptr;
  }
  return dict.release();
}

PyObject* coverage_to_py(std::span<const Finding> findings, std::uint64_t manual_needed,
                         const audit_contract::Wcag20aaCoverage& wcag,
                         const audit_contract::Section508HtmlCoverage& s508) {
  std::uint64_t applicable = 0;
  std::uint64_t machine = 0;
  std::uint64_t manual = 0;
  // Counts go by finding, so two findings with the same rule id add two. A "hybrid" finding, such
  // as the focus and contrast seeds, is in neither the machine nor the manual count, and these two
  // can therefore sum to less than the evaluated count.
  for (const Finding& f : findings) {
    if (f.applicability == "applicable") ++applicable;
    if (f.verification_mode == "machine") ++machine;
    if (f.verification_mode == "manual") ++manual;
  }
  const std::uint64_t evaluated = findings.size();
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_u64(d, "evaluated_rule_count", evaluated) || !pyv::set_u64(d, "applicable_rule_count", applicable) ||
      !pyv::set_u64(d, "machine_rule_count", machine) || !pyv::set_u64(d, "manual_rule_count", manual) ||
      !pyv::set_u64(d, "manual_needed_count", manual_needed) || !pyv::set_u64(d, "not_evaluated_rule_count", 0)) {
    return nullptr;
  }
  PyRef packs = PyRef::steal(PyList_New(0));
  // Evaluated and total are the same number for the engine pack, so it shows as complete whatever
  // the findings are; the two mapped packs below can show a gap.
  if (!packs || !pyv::append(packs.get(), rule_pack_entry("quirevane.a11y.engine_core.v1", evaluated, evaluated))) {
    return nullptr;
  }
  if (!pyv::set(d, "wcag20aa", wcag20aa_coverage_to_py(wcag)) ||
      !pyv::set(d, "section508", section508_coverage_to_py(s508))) {
    return nullptr;
  }
  // `packs` is released into the dict only after its last entry was added, since it must not be
  // used after that.
  if (!pyv::append(packs.get(), rule_pack_entry("wcag20aa.implemented_map.v1",
                                                wcag.implemented_mapped_entry_evaluated_count,
                                                wcag.implemented_mapped_entry_count)) ||
      !pyv::append(packs.get(), rule_pack_entry("section508_html.implemented_map.v1",
                                                s508.implemented_mapped_entry_evaluated_count,
                                                s508.implemented_mapped_entry_count)) ||
      !pyv::set(d, "rule_pack_coverage", packs.release())) {
    return nullptr;
  }
  return dict.release();
}

PyObject* claim_readiness_to_py(const LevelReadiness& readiness, const audit_contract::Wcag20aaCoverage& wcag) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  // Readiness for a claim is fixed at false and manual review at true, so no combination of
  // findings makes this section declare conformance. What varies is the status, the blocker and
  // gap counts and the entry counts.
  if (!pyv::set_str(d, "target", "wcag20aa") || !pyv::set_str(d, "status", readiness.status) ||
      !pyv::set_bool(d, "claim_ready", false) || !pyv::set_bool(d, "manual_review_required", true) ||
      !pyv::set_u64(d, "manual_review_debt_count", 0) ||
      !pyv::set_u64(d, "machine_blocker_count", readiness.machine_blocker_count) ||
      !pyv::set_u64(d, "coverage_gap_count", readiness.coverage_gap_count) ||
      !pyv::set_u64(d, "implemented_mapped_entry_count", wcag.implemented_mapped_entry_count) ||
      !pyv::set_u64(d, "implemented_mapped_entry_evaluated_count", wcag.implemented_mapped_entry_evaluated_count) ||
      !pyv::set_u64(d, "implemented_mapped_entry_pending_count", wcag.implemented_mapped_entry_pending_count) ||
      !pyv::set_u64(d, "unmapped_entry_count", wcag.unmapped_entry_count)) {
    return nullptr;
  }
  // The first two notes depend on the counts and the last is added in every case, so the list has
  // one to three entries.
  PyRef notes = PyRef::steal(PyList_New(0));
  if (!notes) return nullptr;
  if (wcag.unmapped_entry_count > 0 &&
      !pyv::append(notes.get(), pyv::str("WCAG target registry still contains unmapped entries."))) {
    return nullptr;
  }
  if (wcag.implemented_mapped_entry_pending_count > 0 &&
      !pyv::append(notes.get(), pyv::str("Implemented mapped WCAG entries remain unevaluated in this report."))) {
    return nullptr;
  }
  if (!pyv::append(notes.get(), pyv::str("Manual claim evidence is required for WCAG conformance assertions.")) ||
      !pyv::set(d, "notes", notes.release())) {
    return nullptr;
  }
  return dict.release();
}

PyObject* tooling_to_py() {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  const audit_contract::AuditContractInfo info = audit_contract::audit_contract_info();
  // The registry hashes are picked by position: 0 for the audit registry, 1 for WCAG and 2 for
  // Section 508. A change of order in the contract info would put hashes under the wrong keys
  // without an error. "generated_at" reads the clock, so two reports on the same input can differ
  // here.
  if (!pyv::set_str(d, "quirevane_version", "1.0.0") || !pyv::set_str(d, "engine_version", "1.0.0") ||
      !pyv::set_str(d, "report_schema_version", "1.0.0-draft") ||
      !pyv::set_str(d, "audit_contract_id", info.contract_id) ||
      !pyv::set_str(d, "audit_contract_version", info.contract_version) ||
      !pyv::set(d, "audit_contract_fingerprint", digest_text(info.contract_fingerprint)) ||
      !pyv::set(d, "audit_registry_hash", digest_text(info.registries[0].sha256)) ||
      !pyv::set(d, "wcag20aa_registry_hash", digest_text(info.registries[1].sha256)) ||
      !pyv::set(d, "section508_html_registry_hash", digest_text(info.registries[2].sha256)) ||
      !pyv::set(d, "generated_at", generated_at())) {
    return nullptr;
  }
  return dict.release();
}

PyObject* artifacts_to_py(const std::string& html_hex, const FileDigest& css, bool css_linked) {
  // The error kept since the CSS file was read is raised here, in the last section. If both files
  // fail, the caller sees the HTML error, which is raised earlier.
  if (!css.ok) {
    raise_value_error(css.text);
    return nullptr;
  }
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set(d, "html_hash", digest_text(html_hex)) || !pyv::set(d, "css_hash", digest_text(css.text)) ||
      !pyv::set_bool(d, "css_linked", css_linked) ||
      !pyv::set_str(d, "packaging_mode", css_linked ? "linked-css" : "separate-files")) {
    return nullptr;
  }
  return dict.release();
}

}  // namespace

// Returns a new reference to the finished dict, or null on failure; a half-built report is freed
// on the way out.
PyObject* build_a11y_verify_report(const A11yEngineResult& engine, const std::string& html_path,
                                   const std::string& css_path, const std::string& mode,
                                   const std::optional<std::string>& render_preview_png_path,
                                   PyObject* a11y_report, PyObject* claim_evidence,
                                   const std::optional<PaginationTraceSummary>& pagination_trace_summary,
                                   const std::optional<DiagnosticSignals>& diagnostic_signals) {
  // Checked before anything else, so a bad mode fails without a file being opened.
  const std::optional<std::string> gate_mode = normalise_gate_mode(mode);
  if (!gate_mode) {
    raise_value_error("invalid mode " + mode + " (expected off|warn|error)");
    return nullptr;
  }
  // Null stands for "not supplied" from here on. Both pointers lead into the caller's optionals,
  // which outlive the call.
  const PaginationTraceSummary* summary = pagination_trace_summary ? &*pagination_trace_summary : nullptr;
  const DiagnosticSignals* signals = diagnostic_signals ? &*diagnostic_signals : nullptr;

  const ClaimFlags flags = read_claim_flags(claim_evidence);

  // The CSS file is read once, through the same regular-files-only reader
  // as the digests: its text feeds the focus-visible seed (a text that is
  // not UTF-8 is scanned as empty) and its bytes the "css_hash", where a
  // failed read surfaces.
  std::string css_text;
  // A failure is not acted on yet. The text is then empty, so the seeds still run, and a page with
  // links or form controls gets "manual_needed" from the focus seed.
  const FileDigest css_digest = digest_file(css_path, &css_text);
  // Clears only the text for the scan. The digest was taken from the raw bytes, so a CSS file in
  // another encoding still has its true hash.
  if (!util::is_valid_utf8(css_text)) css_text.clear();

  std::vector<Finding> seeds;
  append_seed_findings(seeds, flags, engine.profile, engine.facts, css_text, render_preview_png_path);

  std::vector<Finding> combined;
  // The extra place is for the readiness finding. Pre-render findings are not known yet, so the
  // vector may still have to grow.
  combined.reserve(engine.findings.size() + seeds.size() + 1);
  combined.insert(combined.end(), engine.findings.begin(), engine.findings.end());
  // Appends directly to `combined`, which puts the pre-render findings after the engine's and
  // before the seeds.
  if (!collect_pre_render_findings(a11y_report, combined)) return nullptr;
  combined.insert(combined.end(), std::make_move_iterator(seeds.begin()), std::make_move_iterator(seeds.end()));

  // Has to see all the findings before its own is added, and its own must be in before correlation
  // so that it is reported and counted too. Only the `finding` member is moved out;
  // `readiness.readiness` is still needed for the claim section.
  LevelReadinessOutcome readiness = evaluate_level_readiness(combined);
  combined.push_back(std::move(readiness.finding));
  const CorrelationResult correlation = correlate_pre_render_findings(std::move(combined));
  // A view into `correlation`, which must stay alive and unchanged until the last section is
  // built.
  const std::span<const Finding> reported = correlation.findings;

  VerdictTotals totals;
  // Made before the report dict because it also fills the totals that the conformance status, the
  // summary and the coverage need.
  PyRef findings_list = PyRef::steal(build_findings_list(reported, totals));
  if (!findings_list) return nullptr;
  const GateOutcome gate = evaluate_gate(reported, *gate_mode, engine.profile, signals, summary);
  const ConformanceStatus conformance = decide_conformance_status(totals.fail, totals.manual_needed);

  PyRef report = PyRef::steal(PyDict_New());
  if (!report) return nullptr;
  PyObject* r = report.get();
  if (!pyv::set_str(r, "schema", "quirevane.a11y.verify.v1")) return nullptr;

  // One digest of the HTML file serves "target_hash" and "html_hash".
  const FileDigest html_digest = digest_file(html_path);
  {
    PyRef target = PyRef::steal(PyDict_New());
    if (!target || !pyv::set_str(target.get(), "html_path", html_path) ||
        !pyv::set_str(target.get(), "css_path", css_path)) {
      return nullptr;
    }
    // Only a digest that succeeded gets past this point, so the artifacts section can use the text
    // again without a check.
    if (!html_digest.ok) {
      raise_value_error(html_digest.text);
      return nullptr;
    }
    if (!pyv::set(target.get(), "target_hash", digest_text(html_digest.text)) ||
        !pyv::set(r, "target", target.release())) {
      return nullptr;
    }
  }
  // An absent summary leaves the key out of the report altogether; it is not written as None.
  if (summary != nullptr && !pyv::set(r, "pagination_trace_summary", to_py_dict(*summary))) {
    return nullptr;
  }
  if (signals != nullptr && !pyv::set(r, "diagnostic_signals", to_py_dict(*signals))) {
    return nullptr;
  }
  // The blocking summary takes the gate's failed rule ids, so the gate must have been evaluated on
  // the same reported list before this.
  if (!pyv::set_str(r, "profile", engine.profile) ||
      !pyv::set(r, "conformance_status", conformance_to_py(conformance)) ||
      !pyv::set(r, "gate", gate_to_py(gate, *gate_mode)) || !pyv::set(r, "summary", summary_to_py(totals)) ||
      !pyv::set(r, "findings", findings_list.release()) ||
      !pyv::set(r, "blocking_issue_summary", build_blocking_issue_summary(reported, gate.failed_rule_ids)) ||
      !pyv::set(r, "observability", observability_to_py(correlation, engine.facts, summary, signals))) {
    return nullptr;
  }

  // The WCAG coverage is computed once and serves both the coverage and the claim readiness
  // section, which keeps their entry counts equal. Both coverages use the list after correlation,
  // the same one that the report shows.
  const auto wcag = audit_contract::wcag20aa_coverage(audit_contract::findings_to_rule_verdicts(reported));
  const auto s508 = audit_contract::section508_html_coverage(reported);
  if (!pyv::set(r, "coverage", coverage_to_py(reported, totals.manual_needed, wcag, s508)) ||
      !pyv::set(r, "wcag20aa_claim_readiness", claim_readiness_to_py(readiness.readiness, wcag)) ||
      !pyv::set(r, "tooling", tooling_to_py()) ||
      !pyv::set(r, "artifacts", artifacts_to_py(html_digest.text, css_digest, engine.facts.has_stylesheet_link))) {
    return nullptr;
  }
  return report.release();
}

}  // namespace qv::a11y
