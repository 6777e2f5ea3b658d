#pragma once
// Small builders of Python values for the reports in this folder. Every
// function needs the interpreter lock; `set_*` steal or build the value, set
// it under the key and return false with the Python exception set when any
// step fails.

#include <Python.h>

#include <cstdint>
#include <string_view>

#include "python/py_ref.h"

namespace qv::a11y::pyv {

using python::PyRef;

// Texts are UTF-8; stray bytes are replaced rather than failing the report.
inline PyObject* str(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// Steals `value` (which may be null after a failed build).
inline bool set(PyObject* dict, std::string_view key, PyObject* value) {
  PyRef owned = PyRef::steal(value);
  if (!owned) return false;
  PyRef k = PyRef::steal(str(key));
  if (!k) return false;
  return PyDict_SetItem(dict, k.get(), owned.get()) == 0;
}

inline bool set_str(PyObject* dict, std::string_view key, std::string_view value) {
  return set(dict, key, str(value));
}
inline bool set_u64(PyObject* dict, std::string_view key, std::uint64_t value) {
  return set(dict, key, PyLong_FromUnsignedLongLong(value));
}
inline bool set_i64(PyObject* dict, std::string_view key, std::int64_t value) {
  return set(dict, key, PyLong_FromLongLong(value));
}
inline bool set_f64(PyObject* dict, std::string_view key, double value) {
  return set(dict, key, PyFloat_FromDouble(value));
}
inline bool set_bool(PyObject* dict, std::string_view key, bool value) {
  return set(dict, key, PyBool_FromLong(value ? 1 : 0));
}

// Steals `value`.
inline bool append(PyObject* list, PyObject* value) {
  PyRef owned = PyRef::steal(value);
  if (!owned) return false;
  return PyList_Append(list, owned.get()) == 0;
}

}  // namespace qv::a11y::pyv
