/*
 * Carries report figures between C++ records and Python objects. Findings are tallied by stage and
 * by source, and tallies and coverage records become new Python dicts, with null as the failure
 * result and the caller owning what is returned. In the other direction, evidence flags and rule
 * verdicts are read out of Python dicts. The flag readers swallow Python errors and answer false,
 * while the verdict reader leaves the exception set and returns nullopt, so its caller must pass
 * the error on. The Python-facing functions need the GIL held.
 */
#include "a11y/report/report_common.h"

#include <limits>

#include "a11y/report/py_values.h"
#include "python/py_ref.h"
#include "util/utf8.h"

namespace qv::a11y {

using python::PyRef;

// The first sight of a key creates its entry at 0 and raises it to 1. A count already at the
// 64-bit maximum stays there, since wrapping to 0 would make the largest tally look empty.
void tally_add(Tally& tally, std::string_view key) {
  std::uint64_t& count = tally[std::string(key)];
  if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
}

// A finding adds one to both tallies, so three findings from one stage and two sources give one
// stage entry of 3 and source entries of 2 and 1. No findings give two empty tallies.
StageSourceTallies count_findings_by_stage_and_source(std::span<const Finding> findings) {
  StageSourceTallies out;
  for (const Finding& f : findings) {
    tally_add(out.stage_counts, f.stage);
    tally_add(out.source_counts, f.source);
  }
  return out;
}

PyObject* tally_to_py(const Tally& tally) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [key, count] : tally) {
    // On failure the half-filled dict is dropped by its PyRef; only release() below hands the
    // reference to the caller.
    if (!pyv::set_u64(dict.get(), key, count)) return nullptr;
  }
  return dict.release();
}

namespace {

// A borrowed value of `key` in a dict (or subclass), or null; a failing
// lookup is cleared.
PyObject* dict_lookup_quiet(PyObject* dict, std::string_view key) {
  if (dict == nullptr || !PyDict_Check(dict)) return nullptr;
  PyRef k = PyRef::steal(pyv::str(key));
  if (!k) {
    PyErr_Clear();
    return nullptr;
  }
  // This call returns null both for a missing key and for a failed lookup, such as a key whose
  // __eq__ raises. The clear below makes the two look the same to the caller. The returned value
  // belongs to the dict, so it stays valid only while the dict keeps it.
  PyObject* value = PyDict_GetItemWithError(dict, k.get());
  if (value == nullptr) PyErr_Clear();
  return value;
}

}  // namespace

bool is_numpy_bool(PyObject* value) {
  // Looks in sys.modules instead of importing NumPy: if it was never loaded, no value can be of
  // its type, and the check stays cheap and free of import side effects.
  PyObject* numpy = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy");
  if (numpy == nullptr) return false;
  PyRef module = PyRef::borrow(numpy);
  // "bool_" names the scalar type in every NumPy version (NumPy 2 keeps it
  // as an alias of "bool"); asking NumPy 1 for "bool" would warn.
  PyRef type = PyRef::steal(PyObject_GetAttrString(module.get(), "bool_"));
  if (!type) {
    PyErr_Clear();
    return false;
  }
  // Compares the exact type by identity, so a plain Python bool or a NumPy integer does not match.
  return type.get() == reinterpret_cast<PyObject*>(Py_TYPE(value));
}

// Reads claim_evidence[first][second] and accepts only a real true value: Python's True or a true
// NumPy bool. A 1 or a non-empty string gives false, as do a missing key, an inner value that is
// not a dict and a lookup that raises.
bool claim_evidence_flag(PyObject* claim_evidence, std::string_view first, std::string_view second) {
  if (claim_evidence == nullptr || claim_evidence == Py_None) return false;
  // Hold the inner dict while it is read: a key's __eq__ could drop it.
  PyRef inner = PyRef::borrow(dict_lookup_quiet(claim_evidence, first));
  if (!inner) return false;
  PyRef value = PyRef::borrow(dict_lookup_quiet(inner.get(), second));
  if (!value) return false;
  if (value.get() == Py_True) return true;
  if (!is_numpy_bool(value.get())) return false;
  // The truth test returns -1 on error, which is cleared and then counts as false because only 1
  // passes.
  const int truth = PyObject_IsTrue(value.get());
  if (truth < 0) PyErr_Clear();
  return truth == 1;
}

PyObject* result_counts_to_py(const audit_contract::ResultCounts& c) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  if (!pyv::set_u64(d, "pass", c.pass) || !pyv::set_u64(d, "fail", c.fail) || !pyv::set_u64(d, "warn", c.warn) ||
      !pyv::set_u64(d, "manual_needed", c.manual_needed) || !pyv::set_u64(d, "not_applicable", c.not_applicable) ||
      !pyv::set_u64(d, "unknown", c.unknown)) {
    return nullptr;
  }
  return dict.release();
}

PyObject* wcag20aa_coverage_to_py(const audit_contract::Wcag20aaCoverage& c) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  // Pairs each output key with its field. The views point at string literals, so they outlive the
  // loop that reads them.
  const std::pair<std::string_view, std::uint64_t> counts[] = {
      {"total_entries", c.total_entries},
      {"success_criteria_total", c.success_criteria_total},
      {"conformance_requirements_total", c.conformance_requirements_total},
      {"mapped_entry_count", c.mapped_entry_count},
      {"mapped_success_criteria_count", c.mapped_success_criteria_count},
      {"mapped_conformance_requirement_count", c.mapped_conformance_requirement_count},
      {"implemented_mapped_entry_count", c.implemented_mapped_entry_count},
      {"implemented_mapped_entry_evaluated_count", c.implemented_mapped_entry_evaluated_count},
      {"implemented_mapped_entry_pending_count", c.implemented_mapped_entry_pending_count},
      {"supporting_only_mapped_entry_count", c.supporting_only_mapped_entry_count},
      {"planned_only_mapped_entry_count", c.planned_only_mapped_entry_count},
      {"unmapped_entry_count", c.unmapped_entry_count},
  };
  // Python dicts keep insertion order, so the identifying fields come first, then the counts in
  // table order, then the nested result counts. Reordering these steps changes the order a reader
  // or serializer sees.
  if (!pyv::set_str(d, "registry_id", c.registry_id) || !pyv::set_u64(d, "registry_version", c.registry_version) ||
      !pyv::set_str(d, "wcag_version", c.wcag_version) || !pyv::set_str(d, "target_level", c.target_level)) {
    return nullptr;
  }
  for (const auto& [key, value] : counts) {
    if (!pyv::set_u64(d, key, value)) return nullptr;
  }
  // The nested dict is a new reference, or null on failure, and is passed on unchecked; this
  // relies on pyv::set to take ownership and to report null as a failure.
  if (!pyv::set(d, "implemented_mapped_result_counts", result_counts_to_py(c.implemented_mapped_result_counts))) {
    return nullptr;
  }
  return dict.release();
}

PyObject* section508_coverage_to_py(const audit_contract::Section508HtmlCoverage& c) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  const std::pair<std::string_view, std::uint64_t> counts[] = {
      {"total_entries", c.total_entries},
      {"specific_entries_total", c.specific_entries_total},
      {"inherited_wcag_entries_total", c.inherited_wcag_entries_total},
      {"mapped_entry_count", c.mapped_entry_count},
      {"implemented_mapped_entry_count", c.implemented_mapped_entry_count},
      {"implemented_mapped_entry_evaluated_count", c.implemented_mapped_entry_evaluated_count},
      {"implemented_mapped_entry_pending_count", c.implemented_mapped_entry_pending_count},
      {"supporting_only_mapped_entry_count", c.supporting_only_mapped_entry_count},
      {"planned_only_mapped_entry_count", c.planned_only_mapped_entry_count},
      {"unmapped_entry_count", c.unmapped_entry_count},
      {"specific_mapped_entry_count", c.specific_mapped_entry_count},
      {"specific_implemented_mapped_entry_count", c.specific_implemented_mapped_entry_count},
      {"specific_implemented_mapped_entry_evaluated_count", c.specific_implemented_mapped_entry_evaluated_count},
      {"specific_implemented_mapped_entry_pending_count", c.specific_implemented_mapped_entry_pending_count},
      {"specific_unmapped_entry_count", c.specific_unmapped_entry_count},
  };
  // Held apart from the table above so that inherited_wcag_registry_id can be inserted between the
  // two groups. inherited_wcag_entries_total belongs to the first group.
  const std::pair<std::string_view, std::uint64_t> inherited[] = {
      {"inherited_wcag_implemented_mapped_entry_count", c.inherited_wcag_implemented_mapped_entry_count},
      {"inherited_wcag_implemented_mapped_entry_evaluated_count",
       c.inherited_wcag_implemented_mapped_entry_evaluated_count},
      {"inherited_wcag_unmapped_entry_count", c.inherited_wcag_unmapped_entry_count},
  };
  if (!pyv::set_str(d, "registry_id", c.registry_id) || !pyv::set_u64(d, "registry_version", c.registry_version) ||
      !pyv::set_str(d, "profile_id", c.profile_id)) {
    return nullptr;
  }
  for (const auto& [key, value] : counts) {
    if (!pyv::set_u64(d, key, value)) return nullptr;
  }
  if (!pyv::set_str(d, "inherited_wcag_registry_id", c.inherited_wcag_registry_id)) return nullptr;
  for (const auto& [key, value] : inherited) {
    if (!pyv::set_u64(d, key, value)) return nullptr;
  }
  if (!pyv::set(d, "implemented_mapped_result_counts", result_counts_to_py(c.implemented_mapped_result_counts))) {
    return nullptr;
  }
  return dict.release();
}

namespace {

// Empty text is blank too, so an item whose rule_id is missing or not a str, for which str_member
// gives "", is treated like one holding only white space.
bool is_blank(std::string_view text) { return util::trim_unicode_white_space(text).empty(); }

// The item's value under `key` when it is a str, else "" (missing, None or
// another type). nullopt when the lookup raises.
std::optional<std::string> str_member(PyObject* item, const char* key) {
  PyRef k = PyRef::steal(PyUnicode_FromString(key));
  if (!k) return std::nullopt;
  PyObject* value = PyDict_GetItemWithError(item, k.get());
  if (value == nullptr) {
    // Null without an exception means the key is absent; with one, the lookup itself failed and
    // the exception is left for the caller.
    if (PyErr_Occurred()) return std::nullopt;
    return std::string();
  }
  if (!PyUnicode_Check(value)) return std::string();
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, hence the copy below, and the explicit size keeps
  // embedded NUL characters. Conversion fails for text with lone surrogates, which UTF-8 cannot
  // encode.
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8, static_cast<std::size_t>(size));
}

}  // namespace

// Collects (rule_id, verdict) pairs in iteration order, duplicates included. An empty iterable
// gives an empty vector, whereas nullopt means a Python exception is set and the pairs gathered so
// far are discarded.
std::optional<std::vector<audit_contract::RuleVerdict>> rule_verdicts_from_py(PyObject* findings) {
  PyRef iterator = PyRef::steal(PyObject_GetIter(findings));
  if (!iterator) {
    // Replaces whatever the iteration request raised, usually a TypeError, with one ValueError.
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "findings must be an iterable of mappings with rule_id/verdict");
    return std::nullopt;
  }
  std::vector<audit_contract::RuleVerdict> pairs;
  while (true) {
    PyRef item = PyRef::steal(PyIter_Next(iterator.get()));
    if (!item) {
      // PyIter_Next returns null both at the end and on error, so the pending exception decides
      // whether the loop finished normally.
      if (PyErr_Occurred()) return std::nullopt;
      break;
    }
    // Only dict and its subclasses pass, not other mapping types. Passing a single finding dict by
    // mistake also ends here, because iterating it yields its string keys.
    if (!PyDict_Check(item.get())) {
      PyErr_SetString(PyExc_ValueError, "findings entries must be dict-like mappings");
      return std::nullopt;
    }
    std::optional<std::string> rule_id = str_member(item.get(), "rule_id");
    if (!rule_id) return std::nullopt;
    // Skipped before the verdict is read, so a bad verdict in such an item raises nothing. The
    // test trims only for itself: a rule_id of " R1 " is stored with its spaces.
    if (is_blank(*rule_id)) continue;
    std::optional<std::string> verdict = str_member(item.get(), "verdict");
    if (!verdict) return std::nullopt;
    // A missing or non-str verdict is kept as "", so the rule still appears in the result.
    pairs.emplace_back(std::move(*rule_id), std::move(*verdict));
  }
  return pairs;
}

}  // namespace qv::a11y
