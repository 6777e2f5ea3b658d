/*
 * Turns a scored PmrResult into the nested Python dict that callers receive as the report.
 * build_pmr_report adds one section after another, and small builders each return a new reference,
 * or null on failure, which ends the whole build. Optional pagination and diagnostic inputs add
 * their own sections and can turn a passing gate into a failing one before the gate is written.
 * The audits are then walked once to fill the audit list, the tallies and the correlation index
 * together. The code creates Python objects throughout, so the interpreter lock must be held, and
 * the artifact hashes are read from disk at the very end.
 */
#include "a11y/report/pmr_report.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "a11y/findings.h"
#include "a11y/report/py_values.h"
#include "a11y/report/report_common.h"
#include "a11y/report/report_inputs.h"
#include "audit_contract/registry.h"
#include "python/hash_file.h"
#include "python/py_ref.h"
#include "util/utf8.h"

namespace qv::a11y {

using python::PyRef;

namespace {

// Applied to the sorted candidates before duplicates are dropped, so a summary can end up shorter
// than this.
constexpr std::size_t kBlockingSummaryLimit = 20;
constexpr std::string_view kMetadataHint =
    "Set document metadata on the Document/PdfEngine path instead of patching only emitted HTML.";
constexpr std::string_view kPaginationHint =
    "Inspect pagination trace ownership and page-break attribution to find the first overflowing authored region.";

// Text made only of white space counts as blank, not just the empty string.
bool is_blank(std::string_view text) { return util::trim_unicode_white_space(text).empty(); }

// An unknown flag counts as not set, so a missing signal can't fire a guard or add a reason code.
bool flag_set(const std::optional<bool>& flag) { return flag.has_value() && *flag; }
bool at_least_one(const std::optional<std::int64_t>& count) { return count.has_value() && *count >= 1; }

// An empty span gives an empty list, not null, which is why the report shows [] for a gate with no
// failures. Null means that a Python allocation or append failed.
PyObject* str_list(std::span<const std::string> texts) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const std::string& text : texts) {
    if (!pyv::append(list.get(), pyv::str(text))) return nullptr;
  }
  return list.release();
}

// The first value under `key` that is not blank, searching every evidence
// item in order.
std::optional<std::string> first_value(const PmrAudit& audit, std::string_view key) {
  for (const PmrEvidence& item : audit.evidence) {
    // Unlike first_present, a blank value is skipped and the search goes on: with " " in the first
    // item and "main" in the second, the result is "main".
    for (const auto& [k, v] : item.values) {
      if (k == key && !is_blank(v)) return v;
    }
  }
  return std::nullopt;
}

// The first present selector (or diagnostic reference) decides: a blank one
// means none, and later items are not consulted.
std::optional<std::string> first_present(const PmrAudit& audit,
                                         std::optional<std::string> PmrEvidence::*member) {
  for (const PmrEvidence& item : audit.evidence) {
    const std::optional<std::string>& value = item.*member;
    if (!value) continue;
    // With selectors " " and then "#main" the result is none, since the blank one ends the search.
    if (is_blank(*value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// An absent value leaves the key out of the dict and counts as success, so readers of the report
// must expect missing keys rather than None. A present but blank string is still written.
bool set_opt_str(PyObject* dict, std::string_view key, const std::optional<std::string>& value) {
  return !value || pyv::set_str(dict, key, *value);
}

// Builds one row of the blocking summary. Selector, reference and failure kind come from the
// caller, which has already worked them out; the other details are picked from the evidence with
// first_value, so they may stem from different evidence items.
PyObject* blocking_entry(const PmrAudit& audit, bool gate_failed, const std::optional<std::string>& selector,
                         const std::optional<std::string>& diagnostic_ref,
                         const std::optional<std::string>& failure_kind) {
  PyRef entry = PyRef::steal(PyDict_New());
  if (!entry) return nullptr;
  PyObject* d = entry.get();
  if (!pyv::set_str(d, "audit_id", audit.audit_id) || !pyv::set_str(d, "category", audit.category) ||
      !pyv::set_str(d, "class", audit.rule_class) || !pyv::set_str(d, "verdict", audit.verdict) ||
      !pyv::set_str(d, "severity", audit.severity) || !pyv::set_str(d, "message", audit.message) ||
      !pyv::set_str(d, "stage", audit.stage) || !pyv::set_str(d, "source", audit.source) ||
      !pyv::set_bool(d, "gate_failed", gate_failed) || !set_opt_str(d, "selector", selector) ||
      !set_opt_str(d, "dom_path", first_value(audit, "dom_path"))) {
    return nullptr;
  }
  // The page is written as a number or not at all: "+12" becomes 12, while "12a" leaves the key
  // out without failing the entry. Only the first page that isn't blank is tried, even if a later
  // item holds a valid number.
  if (std::optional<std::string> page = first_value(audit, "page")) {
    if (std::optional<std::uint64_t> number = parse_page_number(*page)) {
      if (!pyv::set_u64(d, "page", *number)) return nullptr;
    }
  }
  for (std::string_view key : {"component", "role", "tag", "id", "classes", "owner_label", "owner_source"}) {
    if (!set_opt_str(d, key, first_value(audit, key))) return nullptr;
  }
  // The key is left out when the split yields no list.
  if (auto codes = split_comma_list(first_value(audit, "suspect_cause_codes"))) {
    if (!pyv::set(d, "suspect_cause_codes", str_list(*codes))) return nullptr;
  }
  // Language evidence wins over title evidence for both values, and the two are looked up
  // independently of each other.
  std::optional<std::string> observed = first_value(audit, "observed_lang");
  if (!observed) observed = first_value(audit, "observed_title");
  std::optional<std::string> expected = first_value(audit, "expected_document_lang");
  if (!expected) expected = first_value(audit, "expected_document_title");
  if (!set_opt_str(d, "diagnostic_ref", diagnostic_ref) || !set_opt_str(d, "failure_kind", failure_kind) ||
      !set_opt_str(d, "observed_value", observed) || !set_opt_str(d, "expected_value", expected)) {
    return nullptr;
  }
  std::optional<std::string_view> hint;
  if (audit.audit_id == "pmr.layout.page_count_target") {
    // This hint depends on the audit id alone, whereas the metadata hint below also needs the
    // failure kind metadata_mismatch. An absent failure kind never equals that text, so such an
    // audit gets no hint.
    hint = kPaginationHint;
  } else if ((audit.audit_id == "pmr.doc.lang_present_valid" || audit.audit_id == "pmr.doc.title_present_nonempty") &&
             failure_kind == "metadata_mismatch") {
    hint = kMetadataHint;
  }
  if (hint && !pyv::set_str(d, "remediation_hint", *hint)) return nullptr;
  return entry.release();
}

// The guard ids and the flags that fire them; the summary's low-coverage
// count stands in for the collapse signal.
struct Guard {
  // A view, so the id must outlive the guard; the tables below use string literals. The same pair
  // also serves for the reason codes.
  std::string_view id;
  bool fires;
};

// Score, confidence and counts are copied as score_category left them, with no further rounding
// here.
PyObject* category_to_py(const PmrCategoryScore& c) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_str(d, "id", c.id) || !pyv::set_str(d, "name", c.name) || !pyv::set_f64(d, "weight", c.weight) ||
      !pyv::set_f64(d, "score", c.score) || !pyv::set_f64(d, "confidence", c.confidence) ||
      !pyv::set_u64(d, "audit_count", c.audit_count) || !pyv::set_u64(d, "fail_count", c.fail_count) ||
      !pyv::set_u64(d, "warn_count", c.warn_count)) {
    return nullptr;
  }
  return dict.release();
}

// Builds a compact index row without message or evidence; readers can find those through the audit
// id.
PyObject* correlation_entry(const PmrAudit& audit, bool gate_failed) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  const bool has_fix_hint = audit.fix_hint.has_value();
  if (!pyv::set_str(d, "audit_id", audit.audit_id) || !pyv::set_str(d, "category", audit.category) ||
      !pyv::set_str(d, "class", audit.rule_class) || !pyv::set_str(d, "verdict", audit.verdict) ||
      !pyv::set_str(d, "severity", audit.severity) || !pyv::set_str(d, "stage", audit.stage) ||
      !pyv::set_str(d, "source", audit.source) || !pyv::set_bool(d, "gate_failed", gate_failed) ||
      !pyv::set_bool(d, "gate_relevant", audit.verdict == "fail" || audit.verdict == "warn") ||
      !pyv::set_bool(d, "opportunity", has_fix_hint || audit.rule_class == "opportunity") ||
      !pyv::set_bool(d, "scored", audit.scored) || !pyv::set_bool(d, "has_fix_hint", has_fix_hint) ||
      (audit.score && !pyv::set_f64(d, "score", *audit.score))) {
    return nullptr;
  }
  return dict.release();
}

// The counts from the DOM facts are always written. Pagination and diagnostic counts appear only
// when their input was given and the single count is known, so a missing key means unknown and 0
// means counted and none found.
PyObject* signal_counts_to_py(const DomFacts& facts, const std::optional<PaginationTraceSummary>& summary,
                              const std::optional<DiagnosticSignals>& signals) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  std::uint64_t redundant_aria = facts.redundant_role_native_count;
  // Adds without wrapping round: an unsigned sum smaller than its first operand has overflowed.
  // With UINT64_MAX - 1 and 3 the sum wraps to 1, which is smaller, so UINT64_MAX is stored
  // instead.
  redundant_aria = redundant_aria + facts.redundant_state_native_count < redundant_aria
                       ? UINT64_MAX
                       : redundant_aria + facts.redundant_state_native_count;
  if (!pyv::set_u64(d, "figure_alt_over_budget_count", facts.figure_alt_over_budget_count) ||
      !pyv::set_u64(d, "figure_caption_redundancy_count", facts.figure_caption_redundancy_count) ||
      !pyv::set_u64(d, "dl_fragmentation_count", facts.dl_fragmentation_count) ||
      !pyv::set_u64(d, "redundant_aria_count", redundant_aria)) {
    return nullptr;
  }
  using Count = std::pair<std::string_view, const std::optional<std::int64_t>*>;
  if (summary) {
    // The rows point into the summary instead of copying it, which holds because the summary
    // outlives this block.
    const Count counts[] = {
        {"pagination_page_count", &summary->page_count},
        {"pagination_overflow_event_count", &summary->overflow_event_count},
        {"pagination_low_coverage_page_count", &summary->low_coverage_page_count},
        {"pagination_flowable_overlap_count", &summary->flowable_overlap_count},
        {"pagination_text_overlap_count", &summary->text_overlap_count},
        {"pagination_transition_count", &summary->transition_count},
    };
    for (const auto& [key, value] : counts) {
      // The first test asks whether the optional holds a value and the second dereference reads
      // it, so a stored 0 is still written.
      if (*value && !pyv::set_i64(d, key, **value)) return nullptr;
    }
  }
  if (signals) {
    const Count counts[] = {
        {"diagnostic_low_coverage_page_count", &signals->low_coverage_page_count},
        {"diagnostic_token_fragmentation_block_count", &signals->token_fragmentation_block_count},
        {"diagnostic_wrap_drift_block_count", &signals->wrap_drift_block_count},
        {"diagnostic_suspicious_char_width_block_count", &signals->suspicious_char_width_block_count},
        {"diagnostic_missing_header_cell_count", &signals->missing_header_cell_count},
        {"diagnostic_semantic_table_row_risk_count", &signals->semantic_table_row_risk_count},
        {"diagnostic_fragmented_table_cell_count", &signals->fragmented_table_cell_count},
    };
    for (const auto& [key, value] : counts) {
      if (*value && !pyv::set_i64(d, key, **value)) return nullptr;
    }
  }
  return dict.release();
}

// item_count comes from the result's own counter and not from the length of the list: a review
// queue of 5 is reported as item_count 5 next to a single item that describes the queue.
PyObject* manual_debt_to_py(const PmrResult& result) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_u64(d, "item_count", result.manual_debt_item_count) ||
      !pyv::set_u64(d, "high_risk_count", result.manual_debt_high_risk_count)) {
    return nullptr;
  }
  if (!result.manual_debt_items.empty()) {
    PyRef items = PyRef::steal(PyList_New(0));
    if (!items) return nullptr;
    for (const PmrReviewItem& item : result.manual_debt_items) {
      PyRef entry = PyRef::steal(PyDict_New());
      // The null test must stay first, as the later operands use the entry. release() hands the
      // finished entry over to the list, so it has to be the last step.
      if (!entry || !pyv::set_str(entry.get(), "id", item.id) || !pyv::set_str(entry.get(), "reason", item.reason) ||
          !pyv::set_str(entry.get(), "severity", item.severity) ||
          !set_opt_str(entry.get(), "category", item.category) || !pyv::append(items.get(), entry.release())) {
        return nullptr;
      }
    }
    if (!pyv::set(d, "items", items.release())) return nullptr;
  }
  return dict.release();
}

// These are the totals that score_pmr_audits counted. Evaluated covers every audit in the list,
// and applicable leaves out those with the verdict not_applicable.
PyObject* coverage_to_py(const PmrResult& result) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_u64(d, "evaluated_audit_count", result.evaluated_audit_count) ||
      !pyv::set_u64(d, "applicable_audit_count", result.applicable_audit_count) ||
      !pyv::set_u64(d, "scored_audit_count", result.scored_audit_count) ||
      !pyv::set_u64(d, "manual_needed_count", result.manual_needed_count) ||
      !pyv::set_u64(d, "not_evaluated_audit_count", result.not_evaluated_audit_count)) {
    return nullptr;
  }
  return dict.release();
}

// datetime.datetime.now(datetime.timezone.utc).isoformat(), with "Z".
std::optional<std::string> utc_now_iso() {
  // Asks Python's own datetime for the time, one attribute at a time. Each failing call leaves its
  // Python exception set, and the empty optional tells the caller to pass it on.
  PyRef module = PyRef::steal(PyImport_ImportModule("datetime"));
  if (!module) return std::nullopt;
  PyRef timezone = PyRef::steal(PyObject_GetAttrString(module.get(), "timezone"));
  if (!timezone) return std::nullopt;
  PyRef utc = PyRef::steal(PyObject_GetAttrString(timezone.get(), "utc"));
  if (!utc) return std::nullopt;
  PyRef datetime_class = PyRef::steal(PyObject_GetAttrString(module.get(), "datetime"));
  if (!datetime_class) return std::nullopt;
  PyRef now = PyRef::steal(PyObject_CallMethod(datetime_class.get(), "now", "O", utc.get()));
  if (!now) return std::nullopt;
  PyRef iso = PyRef::steal(PyObject_CallMethod(now.get(), "isoformat", nullptr));
  if (!iso) return std::nullopt;
  // The type is checked because the module is looked up at run time, and the function may have
  // been replaced by one that returns something else.
  if (!PyUnicode_Check(iso.get())) {
    PyErr_SetString(PyExc_TypeError, "isoformat() did not return a str");
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(iso.get(), &size);
  if (utf8 == nullptr) return std::nullopt;
  // The view borrows the buffer cached inside the str, so iso must stay alive until this call has
  // returned.
  return utc_offset_to_z(std::string_view(utf8, static_cast<std::size_t>(size)));
}

// Records which contract and registries the report was made with. Only generated_at changes from
// one call to the next while those stay the same, so comparisons of two reports have to leave it
// out.
PyObject* tooling_to_py() {
  const audit_contract::AuditContractInfo info = audit_contract::audit_contract_info();
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  // The registry hashes are taken by position: 0 is the audit registry, 1 the WCAG 2.0 AA one and
  // 2 the Section 508 one. Reordering info.registries would put hashes under the wrong keys
  // without any error.
  if (!pyv::set_str(d, "quirevane_version", "1.0.0") || !pyv::set_str(d, "report_schema_version", "1.0.0-draft") ||
      !pyv::set_str(d, "audit_contract_id", info.contract_id) ||
      !pyv::set_str(d, "audit_contract_version", info.contract_version) ||
      !pyv::set_str(d, "audit_contract_fingerprint", "sha256:" + info.contract_fingerprint) ||
      !pyv::set_str(d, "audit_registry_hash", "sha256:" + info.registries[0].sha256) ||
      !pyv::set_str(d, "wcag20aa_registry_hash", "sha256:" + info.registries[1].sha256) ||
      !pyv::set_str(d, "section508_html_registry_hash", "sha256:" + info.registries[2].sha256)) {
    return nullptr;
  }
  std::optional<std::string> generated_at = utc_now_iso();
  if (!generated_at || !pyv::set_str(d, "generated_at", *generated_at)) return nullptr;
  return dict.release();
}

// Hashes both files as they are on disk at this moment, so they must not be changed between the
// audit and the report. A file that can't be hashed raises ValueError and fails the whole report;
// with two such files the HTML error is the one raised.
PyObject* artifacts_to_py(const std::string& html_path, const std::string& css_path, bool css_linked) {
  auto html_hash = python::sha256_file_hex(html_path);
  if (!html_hash) {
    PyErr_SetString(PyExc_ValueError, html_hash.error().c_str());
    return nullptr;
  }
  auto css_hash = python::sha256_file_hex(css_path);
  if (!css_hash) {
    PyErr_SetString(PyExc_ValueError, css_hash.error().c_str());
    return nullptr;
  }
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  // The stylesheet is hashed even if the HTML doesn't link it; css_linked changes only the flag
  // and the packaging label.
  if (!pyv::set_str(d, "html_hash", "sha256:" + *html_hash) || !pyv::set_str(d, "css_hash", "sha256:" + *css_hash) ||
      !pyv::set_bool(d, "css_linked", css_linked) ||
      !pyv::set_str(d, "packaging_mode", css_linked ? "linked-css" : "separate-files")) {
    return nullptr;
  }
  return dict.release();
}

}  // namespace

// Accepts ASCII digits with at most one leading plus, and gives no value for anything else: "007"
// is 7, while "", "+", "-1" and " 7" are refused.
std::optional<std::uint64_t> parse_page_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value * 10 + digit can't overflow. With value
    // 1844674407370955161 the digit 5 still fits and gives UINT64_MAX, while for 6 the limit drops
    // to 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Writes the evidence as it is, so a blank selector that the blocking summary ignores still shows
// up here. An item with no selector, reference or values becomes an empty dict.
PyObject* pmr_evidence_to_py(const PmrEvidence& evidence) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!set_opt_str(d, "selector", evidence.selector) || !set_opt_str(d, "diagnostic_ref", evidence.diagnostic_ref)) {
    return nullptr;
  }
  if (!evidence.values.empty()) {
    PyRef values = PyRef::steal(PyDict_New());
    if (!values) return nullptr;
    for (const auto& [key, value] : evidence.values) {
      if (!pyv::set_str(values.get(), key, value)) return nullptr;
    }
    // The inner dict is attached only once it is complete; on an earlier failure its PyRef frees
    // it.
    if (!pyv::set(d, "values", values.release())) return nullptr;
  }
  return dict.release();
}

// Score, fix_hint and evidence are left out when absent or empty; the remaining keys are written
// for each audit.
PyObject* pmr_audit_to_py(const PmrAudit& audit) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_str(d, "audit_id", audit.audit_id) || !pyv::set_str(d, "category", audit.category) ||
      !pyv::set_f64(d, "weight", audit.weight) || !pyv::set_str(d, "class", audit.rule_class) ||
      !pyv::set_str(d, "verification_mode", audit.verification_mode) ||
      !pyv::set_str(d, "severity", audit.severity) || !pyv::set_str(d, "stage", audit.stage) ||
      !pyv::set_str(d, "source", audit.source) || !pyv::set_str(d, "verdict", audit.verdict) ||
      !pyv::set_bool(d, "scored", audit.scored) || (audit.score && !pyv::set_f64(d, "score", *audit.score)) ||
      !pyv::set_str(d, "message", audit.message) || !set_opt_str(d, "fix_hint", audit.fix_hint)) {
    return nullptr;
  }
  if (!audit.evidence.empty()) {
    PyRef items = PyRef::steal(PyList_New(0));
    if (!items) return nullptr;
    for (const PmrEvidence& item : audit.evidence) {
      // The builder's result goes straight into append, so a null from it has to come back as a
      // failure there.
      if (!pyv::append(items.get(), pmr_evidence_to_py(item))) return nullptr;
    }
    if (!pyv::set(d, "evidence", items.release())) return nullptr;
  }
  return dict.release();
}

// Lists the audits that need attention, sorted, cut to the limit and without repeats. Returns a
// new list, which is empty if nothing qualifies, or null on failure.
PyObject* pmr_blocking_audit_summary(std::span<const PmrAudit> audits, std::span<const std::string> failed_ids) {
  const std::set<std::string, std::less<>> failed(failed_ids.begin(), failed_ids.end());
  PyRef out = PyRef::steal(PyList_New(0));
  if (!out) return nullptr;
  // Holds pointers into the caller's span, so sorting moves no audits and leaves the caller's
  // order alone.
  std::vector<const PmrAudit*> candidates;
  for (const PmrAudit& audit : audits) {
    // An id named in failed_ids brings in its audits whatever their verdict. Warnings and manual
    // checks are listed too, although they don't make the gate fail by themselves.
    if (failed.contains(audit.audit_id) || audit.verdict == "fail" || audit.verdict == "warn" ||
        audit.verdict == "manual_needed") {
      candidates.push_back(&audit);
    }
  }
  // Sorting has to come before the cut, as it decides which candidates survive, and before the
  // duplicate check, as that keeps the first of each group.
  sort_pmr_audits(candidates);
  if (candidates.size() > kBlockingSummaryLimit) candidates.resize(kBlockingSummaryLimit);
  std::set<std::string, std::less<>> seen;
  for (const PmrAudit* audit : candidates) {
    const std::optional<std::string> selector = first_present(*audit, &PmrEvidence::selector);
    const std::optional<std::string> diagnostic_ref = first_present(*audit, &PmrEvidence::diagnostic_ref);
    const std::optional<std::string> failure_kind = first_value(*audit, "failure_kind");
    // Audits with the same id, selector and reference share one row. A missing selector and a
    // blank one give the same key, since first_present returns none for both.
    std::string key = audit->audit_id + "|" + selector.value_or("") + "|" + diagnostic_ref.value_or("");
    if (!seen.insert(std::move(key)).second) continue;
    if (!pyv::append(out.get(), blocking_entry(*audit, failed.contains(audit->audit_id), selector, diagnostic_ref,
                                               failure_kind))) {
      return nullptr;
    }
  }
  return out.release();
}

// Returns a new reference that the caller must release, or null on failure. Sections are inserted
// in the order seen here, which is also the order in which Python iterates over the dict.
PyObject* build_pmr_report(const PmrResult& result, const std::string& html_path, const std::string& css_path,
                           const std::optional<PaginationTraceSummary>& summary,
                           const std::optional<DiagnosticSignals>& signals) {
  PyRef report = PyRef::steal(PyDict_New());
  if (!report) return nullptr;
  PyObject* r = report.get();
  if (!pyv::set_str(r, "schema", "quirevane.pmr.v1")) return nullptr;
  {
    PyRef target = PyRef::steal(PyDict_New());
    if (!target || !pyv::set_str(target.get(), "html_path", html_path) ||
        !pyv::set_str(target.get(), "css_path", css_path) || !pyv::set(r, "target", target.release())) {
      return nullptr;
    }
  }
  // The section is left out, not set to None, when the input wasn't given.
  if (summary && !pyv::set(r, "pagination_trace_summary", to_py_dict(*summary))) return nullptr;
  if (signals && !pyv::set(r, "diagnostic_signals", to_py_dict(*signals))) return nullptr;
  if (!pyv::set_str(r, "profile", result.profile)) return nullptr;

  // Guards only tighten the gate, and only when signals were given.
  bool ok = result.gate.ok;
  std::uint64_t error_count = result.gate.error_count;
  // Copied because result is const and the guards below may add ids; the result's own gate stays
  // as scored.
  std::vector<std::string> failed_ids = result.gate.failed_audit_ids;
  std::vector<std::string> reason_codes;
  if (signals) {
    // The page count in the summary can stand in for the collapse flag, but only inside this
    // block: a summary without diagnostic signals fires no guard.
    const bool low_coverage = summary && at_least_one(summary->low_coverage_page_count);
    const bool collapse = flag_set(signals->layout_collapse_detected) || low_coverage;
    const Guard guards[] = {
        {"pmr.layout.page_count_guard", flag_set(signals->page_count_mismatch)},
        {"pmr.layout.collapse_guard", collapse},
        {"pmr.typography.spacing_guard", flag_set(signals->typography_spacing_drift_detected)},
        {"pmr.visual.sparse_page_header_guard", flag_set(signals->sparse_page_header_omission_detected)},
    };
    for (const Guard& guard : guards) {
      // An id that has already failed isn't added or counted twice. Suppose the flag is unset and
      // the summary has 2 low-coverage pages: the collapse guard fires, ok turns false and
      // error_count goes from 0 to 1. The mode isn't consulted, so a guard closes the gate under
      // "off" and "warn" as well.
      if (!guard.fires || std::find(failed_ids.begin(), failed_ids.end(), guard.id) != failed_ids.end()) continue;
      failed_ids.emplace_back(guard.id);
      ok = false;
      // Stays at the maximum instead of wrapping to 0, which would look like no errors.
      if (error_count != UINT64_MAX) ++error_count;
    }
    const bool overflow = flag_set(signals->pagination_overflow_detected) ||
                          (summary && at_least_one(summary->overflow_event_count));
    // Reasons explain and don't decide. Overflow, for one, adds a code but has no guard, so a gate
    // can be ok and still list reasons.
    const Guard reasons[] = {
        {"page_count_mismatch", flag_set(signals->page_count_mismatch)},
        {"layout_collapse_detected", collapse},
        {"pagination_overflow_detected", overflow},
        {"token_fragmentation_detected", flag_set(signals->token_fragmentation_detected)},
        {"typography_wrap_drift_detected", flag_set(signals->typography_wrap_drift_detected)},
        {"typography_spacing_drift_detected", flag_set(signals->typography_spacing_drift_detected)},
        {"sparse_page_header_omission_detected", flag_set(signals->sparse_page_header_omission_detected)},
        {"semantic_table_alignment_drift", flag_set(signals->semantic_table_alignment_drift)},
    };
    for (const Guard& reason : reasons) {
      if (reason.fires) reason_codes.emplace_back(reason.id);
    }
  }
  {
    PyRef rank = PyRef::steal(PyDict_New());
    if (!rank || !pyv::set_f64(rank.get(), "score", result.score) ||
        !pyv::set_f64(rank.get(), "confidence", result.confidence) ||
        !pyv::set_str(rank.get(), "band", result.band) || !pyv::set_f64(rank.get(), "raw_score", result.raw_score) ||
        !pyv::set(r, "rank", rank.release())) {
      return nullptr;
    }
  }
  {
    // Written only now, after the guards, so ok, error_count and the ids agree with each other.
    // The warning count comes straight from scoring, since guards add only errors.
    PyRef gate = PyRef::steal(PyDict_New());
    PyObject* g = gate.get();
    if (!gate || !pyv::set_bool(g, "ok", ok) || !pyv::set_str(g, "mode", result.mode) ||
        !pyv::set_u64(g, "error_count", error_count) || !pyv::set_u64(g, "warn_count", result.gate.warn_count) ||
        !pyv::set(g, "failed_audit_ids", str_list(failed_ids)) ||
        !pyv::set(g, "reason_codes", str_list(reason_codes)) || !pyv::set(r, "gate", gate.release())) {
      return nullptr;
    }
  }
  {
    PyRef categories = PyRef::steal(PyList_New(0));
    if (!categories) return nullptr;
    for (const PmrCategoryScore& row : result.categories) {
      if (!pyv::append(categories.get(), category_to_py(row))) return nullptr;
    }
    if (!pyv::set(r, "categories", categories.release())) return nullptr;
  }

  // Built after the guards have run, so an audit whose id equals that of a fired guard is marked
  // gate_failed in the correlation index too.
  const std::set<std::string, std::less<>> failed_set(failed_ids.begin(), failed_ids.end());
  Tally stages, sources, categories, classes, verdicts;
  PyRef audits = PyRef::steal(PyList_New(0));
  PyRef correlation = PyRef::steal(PyList_New(0));
  if (!audits || !correlation) return nullptr;
  // One pass fills the full list, the five tallies and the index, so the counts always describe
  // the audits that are reported.
  for (const PmrAudit& audit : result.audits) {
    if (!pyv::append(audits.get(), pmr_audit_to_py(audit))) return nullptr;
    tally_add(stages, audit.stage);
    tally_add(sources, audit.source);
    tally_add(categories, audit.category);
    tally_add(classes, audit.rule_class);
    tally_add(verdicts, audit.verdict);
    // A fix hint is enough to be indexed: a passing audit with a hint gets a row, and one without
    // a hint doesn't.
    if (audit.verdict == "fail" || audit.verdict == "warn" || audit.verdict == "manual_needed" || audit.fix_hint) {
      if (!pyv::append(correlation.get(), correlation_entry(audit, failed_set.contains(audit.audit_id)))) {
        return nullptr;
      }
    }
  }
  if (!pyv::set(r, "audits", audits.release())) return nullptr;
  if (!pyv::set(r, "blocking_audit_summary", pmr_blocking_audit_summary(result.audits, result.gate.failed_audit_ids))) {
    return nullptr;
  }
  {
    PyRef obs = PyRef::steal(PyDict_New());
    if (!obs) return nullptr;
    PyObject* o = obs.get();
    // No audit is merged or dropped on the way into the report, so both totals are the list size
    // and the dedup counts are zero.
    const auto audit_count = static_cast<std::uint64_t>(result.audits.size());
    // The order of this chain matters. The size of the correlation list is read before release()
    // gives the list away, after which correlation no longer holds it.
    if (!pyv::set_u64(o, "original_audit_count", audit_count) ||
        !pyv::set_u64(o, "reported_audit_count", audit_count) || !pyv::set_u64(o, "dedup_event_count", 0) ||
        !pyv::set_u64(o, "dedup_merged_audit_count", 0) ||
        !pyv::set_u64(o, "correlated_audit_count", static_cast<std::uint64_t>(PyList_GET_SIZE(correlation.get()))) ||
        !pyv::set(o, "stage_counts", tally_to_py(stages)) || !pyv::set(o, "source_counts", tally_to_py(sources)) ||
        !pyv::set(o, "category_counts", tally_to_py(categories)) ||
        !pyv::set(o, "class_counts", tally_to_py(classes)) || !pyv::set(o, "verdict_counts", tally_to_py(verdicts)) ||
        !pyv::set(o, "signal_counts", signal_counts_to_py(result.facts, summary, signals)) ||
        !pyv::set(o, "correlation_index", correlation.release()) || !pyv::set(r, "observability", obs.release())) {
      return nullptr;
    }
  }
  // The artifacts come last, so an unreadable file is noticed only after the other sections have
  // been built; the report is then dropped and null returned.
  if (!pyv::set(r, "manual_debt", manual_debt_to_py(result)) || !pyv::set(r, "coverage", coverage_to_py(result)) ||
      !pyv::set(r, "tooling", tooling_to_py()) ||
      !pyv::set(r, "artifacts", artifacts_to_py(html_path, css_path, result.facts.has_stylesheet_link))) {
    return nullptr;
  }
  return report.release();
}

}  // namespace qv::a11y
