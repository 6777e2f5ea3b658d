// The two finding lists of the accessibility verification report: every
// reported finding field by field, and the short digest of blocking issues.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/report/pmr_report.h"
#include "a11y/report/py_values.h"
#include "a11y/report/report_inputs.h"
#include "a11y/report/verify_stages.h"
#include "a11y/text.h"
#include "python/py_ref.h"

namespace qv::a11y {

using python::PyRef;

namespace {

// Applies to the sorted findings before repeats are dropped, so the summary can hold fewer than 20
// entries even when more than 20 findings block.
constexpr std::size_t kBlockingSummaryVisitLimit = 20;

// Returns a new reference, or null on failure. Missing parts leave their key out, so an item with
// neither selector nor values becomes an empty dict.
PyObject* evidence_item_to_py(const EvidenceItem& item) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  if (item.selector && !pyv::set_str(dict.get(), "selector", *item.selector)) return nullptr;
  if (!item.values.empty()) {
    // A repeated key keeps its first position and takes the last value.
    PyRef values = PyRef::steal(PyDict_New());
    if (!values) return nullptr;
    for (const auto& [key, value] : item.values) {
      if (!pyv::set_str(values.get(), key, value)) return nullptr;
    }
    if (!pyv::set(dict.get(), "values", values.release())) return nullptr;
  }
  return dict.release();
}

// The fields go in one by one because a Python dict keeps insertion order, which makes this the
// key order of the reported finding. "evidence" is left out when there is none.
PyObject* finding_to_py(const Finding& f) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_str(d, "rule_id", f.rule_id) || !pyv::set_str(d, "applicability", f.applicability) ||
      !pyv::set_str(d, "verification_mode", f.verification_mode) || !pyv::set_str(d, "verdict", f.verdict) ||
      !pyv::set_str(d, "severity", f.severity) || !pyv::set_str(d, "confidence", f.confidence) ||
      !pyv::set_str(d, "stage", f.stage) || !pyv::set_str(d, "source", f.source) ||
      !pyv::set_str(d, "message", f.message)) {
    return nullptr;
  }
  if (!f.evidence.empty()) {
    PyRef evidence = PyRef::steal(PyList_New(0));
    if (!evidence) return nullptr;
    // The item's new reference goes straight into pyv::append, which is relied on to take it over
    // and to return false when it is null.
    for (const EvidenceItem& item : f.evidence) {
      if (!pyv::append(evidence.get(), evidence_item_to_py(item))) return nullptr;
    }
    if (!pyv::set(d, "evidence", evidence.release())) return nullptr;
  }
  return dict.release();
}

// A verdict outside these five adds to no total, so the totals can sum to less than the number of
// findings.
void count_verdict(std::string_view verdict, VerdictTotals& totals) {
  if (verdict == "pass") {
    ++totals.pass;
  } else if (verdict == "fail") {
    ++totals.fail;
  } else if (verdict == "warn") {
    ++totals.warn;
  } else if (verdict == "manual_needed") {
    ++totals.manual_needed;
  } else if (verdict == "not_applicable") {
    ++totals.not_applicable;
  }
}

// A rule the gate failed blocks whatever the finding's own verdict is, even "pass".
bool blocks(const Finding& f, const std::set<std::string, std::less<>>& failed) {
  return failed.contains(f.rule_id) || f.verdict == "fail" || f.verdict == "warn" || f.verdict == "manual_needed";
}

// The selector of the first item that has one, unless that one is blank.
std::optional<std::string_view> kept_selector(const Finding& f) {
  for (const EvidenceItem& item : f.evidence) {
    if (!item.selector) continue;
    // A blank selector ends the search here, whereas first_evidence_value passes over blank values
    // and looks on. The returned view points into the finding, which must outlive it.
    if (is_blank(*item.selector)) return std::nullopt;
    return std::string_view(*item.selector);
  }
  return std::nullopt;
}

// An absent value counts as success, so callers can chain these calls and read false as a failed
// write only.
bool set_found(PyObject* dict, std::string_view key, const std::optional<std::string_view>& value) {
  return !value || pyv::set_str(dict, key, *value);
}

// An empty result means no hint, and the caller then leaves the key out. The title and lang rules
// get one only for the "metadata_mismatch" kind of failure.
std::string_view metadata_hint(const Finding& f) {
  if (f.rule_id == "qv.a11y.ids.duplicate_id") {
    return "Make IDs unique and update any aria-labelledby/aria-describedby references.";
  }
  if (f.rule_id == "qv.a11y.aria.reference_target_exists") {
    return "Ensure every ARIA id reference resolves to an emitted element ID.";
  }
  if (f.rule_id == "qv.a11y.html.title_present_nonempty" || f.rule_id == "qv.a11y.html.lang_present_valid") {
    const auto kind = first_evidence_value(f, "failure_kind");
    if (kind && *kind == "metadata_mismatch") {
      return "Set document metadata on the Document/PdfEngine path instead of mutating only emitted HTML.";
    }
  }
  return {};
}

// The caller passes in the selector, path and page it already worked out for its duplicate key, so
// the entry shows exactly what it was compared by. Optional keys without a value are left out.
PyObject* blocking_entry_to_py(const Finding& f, bool gate_failed, const std::optional<std::string_view>& selector,
                               const std::optional<std::string_view>& dom_path,
                               const std::optional<std::uint64_t>& page,
                               const std::optional<std::string_view>& failure_kind) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_str(d, "rule_id", f.rule_id) || !pyv::set_str(d, "verdict", f.verdict) ||
      !pyv::set_str(d, "severity", f.severity) || !pyv::set_str(d, "message", f.message) ||
      !pyv::set_str(d, "stage", f.stage) || !pyv::set_str(d, "source", f.source) ||
      !pyv::set_bool(d, "gate_failed", gate_failed) || !set_found(d, "selector", selector) ||
      !set_found(d, "dom_path", dom_path)) {
    return nullptr;
  }
  if (page && !pyv::set_u64(d, "page", *page)) return nullptr;
  for (std::string_view key : {"component", "role", "tag", "id", "classes", "owner_label", "owner_source"}) {
    if (!set_found(d, key, first_evidence_value(f, key))) return nullptr;
  }
  if (const auto causes = first_evidence_value(f, "suspect_cause_codes")) {
    if (auto items = split_comma_list(std::string(*causes))) {
      PyRef list = PyRef::steal(PyList_New(0));
      if (!list) return nullptr;
      for (const std::string& item : *items) {
        if (!pyv::append(list.get(), pyv::str(item))) return nullptr;
      }
      if (!pyv::set(d, "suspect_cause_codes", list.release())) return nullptr;
    }
  }
  if (!set_found(d, "failure_kind", failure_kind)) return nullptr;
  // The lang value wins over the title value. A finding with only observed_title "Draft" and
  // expected_document_title "Final" gives those two as observed and expected.
  auto observed = first_evidence_value(f, "observed_lang");
  if (!observed) observed = first_evidence_value(f, "observed_title");
  auto expected = first_evidence_value(f, "expected_document_lang");
  if (!expected) expected = first_evidence_value(f, "expected_document_title");
  if (!set_found(d, "observed_value", observed) || !set_found(d, "expected_value", expected)) return nullptr;
  const std::string_view hint = metadata_hint(f);
  if (!hint.empty() && !pyv::set_str(d, "remediation_hint", hint)) return nullptr;
  return dict.release();
}

}  // namespace

// Goes through items and their pairs in order, so a blank "page" in the first item and "3" in the
// second gives "3". For a repeated key this takes the first value that is not blank, while the
// dict from evidence_item_to_py shows the last. The view points into the finding.
std::optional<std::string_view> first_evidence_value(const Finding& finding, std::string_view key) {
  for (const EvidenceItem& item : finding.evidence) {
    for (const auto& [k, v] : item.values) {
      if (k == key && !is_blank(v)) return std::string_view(v);
    }
  }
  return std::nullopt;
}

// Adds to the totals it is given without resetting them, so the caller must pass fresh ones. They
// are complete only when the result is not null.
PyObject* build_findings_list(std::span<const Finding> findings, VerdictTotals& totals) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const Finding& f : findings) {
    if (!pyv::append(list.get(), finding_to_py(f))) return nullptr;
    count_verdict(f.verdict, totals);
  }
  return list.release();
}

// Selects, sorts, cuts and then drops repeats. With 25 blocking findings, of which two among the
// first 20 repeat an earlier key, the list has 18 entries. The selection holds pointers, so the
// findings must stay in place and their own order is left alone.
PyObject* build_blocking_issue_summary(std::span<const Finding> findings,
                                       std::span<const std::string> failed_rule_ids) {
  const std::set<std::string, std::less<>> failed(failed_rule_ids.begin(), failed_rule_ids.end());
  std::vector<const Finding*> selection;
  for (const Finding& f : findings) {
    if (blocks(f, failed)) selection.push_back(&f);
  }
  // Must come before the cut, so that the 20 kept are the first in sort order and not the first in
  // the report.
  sort_a11y_findings(selection);
  if (selection.size() > kBlockingSummaryVisitLimit) selection.resize(kBlockingSummaryVisitLimit);

  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  std::set<std::string, std::less<>> seen;
  for (const Finding* f : selection) {
    const auto selector = kept_selector(*f);
    const auto dom_path = first_evidence_value(*f, "dom_path");
    std::optional<std::uint64_t> page;
    if (const auto page_text = first_evidence_value(*f, "page")) page = parse_page_number(*page_text);
    const auto failure_kind = first_evidence_value(*f, "failure_kind");
    // The key is rule, selector, path and page: rule "r" with selector "#a", no path and page 3
    // gives "r|#a||3". Empty parts keep their separator, so a selector cannot be taken for a path.
    std::string key = f->rule_id;
    key += '|';
    key += selector.value_or("");
    key += '|';
    key += dom_path.value_or("");
    key += '|';
    if (page) key += std::to_string(*page);
    // Verdict and message are not in the key, so of several findings at one place the first in
    // sort order stands for all.
    if (!seen.insert(std::move(key)).second) continue;
    if (!pyv::append(list.get(),
                     blocking_entry_to_py(*f, failed.contains(f->rule_id), selector, dom_path, page, failure_kind))) {
      return nullptr;
    }
  }
  return list.release();
}

}  // namespace qv::a11y
