/*
 * Turns two optional Python dicts, a pagination trace summary and a set of diagnostic signals,
 * into C++ records and back again. Constant tables pair each dict key with a member pointer, and
 * the parsers and writers loop over the same tables, so both directions agree on keys and order. A
 * parser fills a local record and assigns it to the output once all fields have converted; a
 * writer keeps the new dict in an owning reference until it is complete. Two text helpers, a comma
 * splitter and a rewrite of UTC offsets, work without Python.
 */
#include "a11y/report/report_inputs.h"

#include "a11y/report/py_values.h"
#include "a11y/report/report_common.h"
#include "python/py_ref.h"
#include "util/utf8.h"

namespace qv::a11y {

using python::PyRef;

namespace {

// The value under `key` (borrowed), null when missing; false with the
// exception set when the lookup itself fails. The plain dict lookup: an
// overridden __getitem__ of a subclass is not consulted.
bool lookup(PyObject* dict, const char* key, PyObject*& value) {
  // Cleared first so that the caller sees no stale pointer when the key string cannot be created.
  value = nullptr;
  PyRef k = PyRef::steal(PyUnicode_FromString(key));
  if (!k) return false;
  value = PyDict_GetItemWithError(dict, k.get());
  // A null result has two meanings: a missing key sets no exception, a failing hash or comparison
  // does. The check tells them apart only if no older exception is pending on entry.
  return value != nullptr || !PyErr_Occurred();
}

// Leaves an exception set on both paths, either this TypeError or the one from the failed name
// lookup, so the caller can return false straight away.
void raise_not_bool(PyObject* value) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(value)));
  if (!name) return;
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to 'PyBool'", name.get());
}

// A pointer to a member of Record, so that a table row can name a field that is later reached as
// record.*field.
template <typename Record>
using I64Field = std::optional<std::int64_t> Record::*;
template <typename Record>
using BoolField = std::optional<bool> Record::*;

struct SummaryField {
  const char* key;
  I64Field<PaginationTraceSummary> field;
};

// Row order is both the parse order, which decides the bad field that gets reported, and the key
// order of the echoed dict. A record field without a row here is neither read nor echoed.
constexpr SummaryField kSummaryFields[] = {
    {"page_count", &PaginationTraceSummary::page_count},
    {"event_count", &PaginationTraceSummary::event_count},
    {"transition_count", &PaginationTraceSummary::transition_count},
    {"page_transition_count", &PaginationTraceSummary::page_transition_count},
    {"frame_transition_count", &PaginationTraceSummary::frame_transition_count},
    {"placement_count", &PaginationTraceSummary::placement_count},
    {"split_count", &PaginationTraceSummary::split_count},
    {"overflow_event_count", &PaginationTraceSummary::overflow_event_count},
    {"recoverable_overflow_count", &PaginationTraceSummary::recoverable_overflow_count},
    {"fatal_overflow_count", &PaginationTraceSummary::fatal_overflow_count},
    {"low_coverage_page_count", &PaginationTraceSummary::low_coverage_page_count},
    {"flowable_overlap_count", &PaginationTraceSummary::flowable_overlap_count},
    {"text_overlap_count", &PaginationTraceSummary::text_overlap_count},
};

struct SignalFlagField {
  const char* key;
  BoolField<DiagnosticSignals> field;
};

constexpr SignalFlagField kSignalFlags[] = {
    {"page_count_mismatch", &DiagnosticSignals::page_count_mismatch},
    {"layout_collapse_detected", &DiagnosticSignals::layout_collapse_detected},
    {"pagination_overflow_detected", &DiagnosticSignals::pagination_overflow_detected},
    {"token_fragmentation_detected", &DiagnosticSignals::token_fragmentation_detected},
    {"typography_wrap_drift_detected", &DiagnosticSignals::typography_wrap_drift_detected},
    {"typography_spacing_drift_detected", &DiagnosticSignals::typography_spacing_drift_detected},
    {"sparse_page_header_omission_detected", &DiagnosticSignals::sparse_page_header_omission_detected},
    {"semantic_table_alignment_drift", &DiagnosticSignals::semantic_table_alignment_drift},
};

struct SignalCountField {
  const char* key;
  I64Field<DiagnosticSignals> field;
};

// The counts follow the flags, in this order.
constexpr SignalCountField kSignalCounts[] = {
    {"low_coverage_page_count", &DiagnosticSignals::low_coverage_page_count},
    {"token_fragmentation_block_count", &DiagnosticSignals::token_fragmentation_block_count},
    {"wrap_drift_block_count", &DiagnosticSignals::wrap_drift_block_count},
    {"suspicious_char_width_block_count", &DiagnosticSignals::suspicious_char_width_block_count},
    {"missing_header_cell_count", &DiagnosticSignals::missing_header_cell_count},
    {"semantic_table_row_risk_count", &DiagnosticSignals::semantic_table_row_risk_count},
    {"fragmented_table_cell_count", &DiagnosticSignals::fragmented_table_cell_count},
};

// Subclasses of dict pass as well, but other mappings do not, because lookup works through the
// concrete dict API.
bool require_dict(PyObject* value, const char* name) {
  if (PyDict_Check(value)) return true;
  PyErr_Format(PyExc_ValueError, "%s must be a dict when supplied", name);
  return false;
}

}  // namespace

bool dict_get_opt_i64(PyObject* dict, const char* key, std::optional<std::int64_t>& out) {
  out.reset();
  PyObject* value = nullptr;
  if (!lookup(dict, key, value)) return false;
  if (value == nullptr || value == Py_None) return true;
  // The value stays alive through the conversion even if __index__ empties
  // the dict.
  PyRef held = PyRef::borrow(value);
  const long long n = PyLong_AsLongLong(held.get());
  // -1 is also an ordinary value, so the exception state decides: a stored -1 converts, a failed
  // conversion returns false.
  if (n == -1 && PyErr_Occurred()) return false;
  out = static_cast<std::int64_t>(n);
  return true;
}

bool dict_get_opt_bool(PyObject* dict, const char* key, std::optional<bool>& out) {
  out.reset();
  PyObject* value = nullptr;
  if (!lookup(dict, key, value)) return false;
  if (value == nullptr || value == Py_None) return true;
  // True and False are singletons, so identity is enough. An int 1 does not match here and ends in
  // the TypeError below.
  if (value == Py_True || value == Py_False) {
    out = value == Py_True;
    return true;
  }
  // The lookup gave a borrowed reference; owning it keeps the object alive while the truth test
  // runs the type's own code.
  PyRef held = PyRef::borrow(value);
  if (is_numpy_bool(held.get())) {
    const int truth = PyObject_IsTrue(held.get());
    if (truth < 0) return false;
    out = truth != 0;
    return true;
  }
  raise_not_bool(held.get());
  return false;
}

bool parse_pagination_trace_summary(PyObject* value, std::optional<PaginationTraceSummary>& out) {
  out.reset();
  if (value == nullptr || value == Py_None) return true;
  if (!require_dict(value, "pagination_trace_summary")) return false;
  PaginationTraceSummary summary;
  for (const SummaryField& f : kSummaryFields) {
    // An early return drops the local record, and the output stays empty from the reset above.
    if (!dict_get_opt_i64(value, f.key, summary.*f.field)) return false;
  }
  out = summary;
  return true;
}

bool parse_diagnostic_signals(PyObject* value, std::optional<DiagnosticSignals>& out) {
  out.reset();
  if (value == nullptr || value == Py_None) return true;
  if (!require_dict(value, "diagnostic_signals")) return false;
  DiagnosticSignals signals;
  for (const SignalFlagField& f : kSignalFlags) {
    if (!dict_get_opt_bool(value, f.key, signals.*f.field)) return false;
  }
  for (const SignalCountField& f : kSignalCounts) {
    if (!dict_get_opt_i64(value, f.key, signals.*f.field)) return false;
  }
  out = signals;
  return true;
}

PyObject* to_py_dict(const PaginationTraceSummary& summary) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const SummaryField& f : kSummaryFields) {
    const auto& v = summary.*f.field;
    // An empty field is left out instead of being written as None. The parser reads a missing key
    // as empty, so parsing this dict gives the same fields back.
    if (v && !pyv::set_i64(dict.get(), f.key, *v)) return nullptr;
  }
  return dict.release();
}

PyObject* to_py_dict(const DiagnosticSignals& signals) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const SignalFlagField& f : kSignalFlags) {
    const auto& v = signals.*f.field;
    if (v && !pyv::set_bool(dict.get(), f.key, *v)) return nullptr;
  }
  for (const SignalCountField& f : kSignalCounts) {
    const auto& v = signals.*f.field;
    if (v && !pyv::set_i64(dict.get(), f.key, *v)) return nullptr;
  }
  return dict.release();
}

// The pieces are views into the by-value parameter, which lives until the return, and are copied
// into the result. For example " a, ,b" gives "a" and "b", while "," gives nullopt.
std::optional<std::vector<std::string>> split_comma_list(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::vector<std::string> items;
  std::string_view rest = *text;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a further comma the position is npos and substr takes the whole remainder, so the
    // last piece is handled before the loop ends.
    const std::string_view piece = util::trim_unicode_white_space(rest.substr(0, comma));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (items.empty()) return std::nullopt;
  return items;
}

// A plain text match with no parsing of times: "10:00:00+00:00" becomes "10:00:00Z", while
// "10:00:00+01:00" stays as it is. The output is at most as long as the input, so the reserved
// size suffices.
std::string utc_offset_to_z(std::string_view text) {
  constexpr std::string_view kOffset = "+00:00";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(kOffset, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.push_back('Z');
    pos = hit + kOffset.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace qv::a11y
