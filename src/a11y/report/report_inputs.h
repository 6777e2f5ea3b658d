#pragma once
// The caller's pagination trace summary and diagnostic signals: read from
// the Python arguments into the records of signals.h and echoed back as
// dicts. Also two small text helpers the verification reports share. The
// Python functions need the interpreter lock; on failure they return
// false or null with the Python exception set, and nothing partial.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/signals.h"

namespace qv::a11y {

// A missing key or None leaves `out` empty. Any int-like value converts
// (True is 1); the interpreter's TypeError or OverflowError passes through.
bool dict_get_opt_i64(PyObject* dict, const char* key, std::optional<std::int64_t>& out);

// Only exact bools and NumPy bool scalars convert; anything else raises
// TypeError "'<type>' object cannot be converted to 'PyBool'".
bool dict_get_opt_bool(PyObject* dict, const char* key, std::optional<bool>& out);

// `value` is borrowed and may be null. Null or None leaves `out` empty; a
// non-dict raises ValueError; the first bad field ends the parse.
bool parse_pagination_trace_summary(PyObject* value, std::optional<PaginationTraceSummary>& out);
bool parse_diagnostic_signals(PyObject* value, std::optional<DiagnosticSignals>& out);

// The present fields in field order, as a new dict; null on failure.
PyObject* to_py_dict(const PaginationTraceSummary& summary);
PyObject* to_py_dict(const DiagnosticSignals& signals);

// Splits at ",", trims Unicode white space, drops empty pieces; nullopt
// when nothing is left (or no text was given).
std::optional<std::vector<std::string>> split_comma_list(std::optional<std::string> text);

// Every "+00:00" replaced by "Z", left to right.
std::string utc_offset_to_z(std::string_view text);

}  // namespace qv::a11y
