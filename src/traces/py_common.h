#pragma once
// Small helpers for building the report objects.

#include <Python.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/py_ref.h"

namespace qv::traces::py {

using python::PyRef;

inline PyObject* str(std::string_view s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}
inline PyObject* opt_str(const std::optional<std::string>& s) {
  if (!s) Py_RETURN_NONE;
  return str(*s);
}
inline PyObject* u64(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
inline PyObject* i64(std::int64_t v) { return PyLong_FromLongLong(v); }
inline PyObject* opt_i64(const std::optional<std::int64_t>& v) {
  if (!v) Py_RETURN_NONE;
  return i64(*v);
}
inline PyObject* f32(float v) { return PyFloat_FromDouble(static_cast<double>(v)); }
inline PyObject* opt_f32(const std::optional<float>& v) {
  if (!v) Py_RETURN_NONE;
  return f32(*v);
}
inline PyObject* boolean(bool b) { return PyBool_FromLong(b ? 1 : 0); }
inline PyObject* none() { Py_RETURN_NONE; }

// The interned string of a NUL-terminated key (borrowed; null with the
// error set). Reports repeat a few dozen literal keys per record, so they are
// made once and kept.
PyObject* key_object(const char* key);

// A new reference to the interned string of a literal text.
inline PyObject* literal_str(const char* text) {
  PyObject* o = key_object(text);
  Py_XINCREF(o);
  return o;
}

// Sets d[key] = value, taking over the new reference; false on failure
// (also when value is already null).
inline bool set(PyObject* d, const char* key, PyObject* value) {
  PyRef v = PyRef::steal(value);
  if (!v) return false;
  PyObject* k = key_object(key);
  return k != nullptr && PyDict_SetItem(d, k, v.get()) == 0;
}
inline bool append(PyObject* list, PyObject* value) {
  PyRef v = PyRef::steal(value);
  return v && PyList_Append(list, v.get()) == 0;
}

// The dictionary of one kind of record, keys in a fixed order. Records are
// copies of a template that holds every key (values None), so each record
// clones a finished key table instead of growing one key by key; put() then
// replaces a value in place, which keeps the key order.
class RecordShape {
 public:
  // False with the error set.
  bool init(std::initializer_list<const char*> keys);
  // A new record, or null with the error set.
  PyObject* make() const { return PyDict_Copy(template_.get()); }
  // record[key i] = value, taking over the new reference; false on failure
  // (also when value is already null).
  bool put(PyObject* record, std::size_t i, PyObject* value) const {
    PyRef v = PyRef::steal(value);
    return v && PyDict_SetItem(record, keys_[i].get(), v.get()) == 0;
  }

 private:
  PyRef template_;
  std::vector<PyRef> keys_;
};

// Pauses the cyclic garbage collector while a report is built. A report is
// a tree of many thousand fresh containers that can form no cycle; left on,
// the collector would walk the growing tree again and again while it is
// made. The build runs no Python code and keeps the interpreter lock, so
// nothing else sees the pause. A collector already off stays off.
class CollectorPause {
 public:
  CollectorPause() : was_enabled_(PyGC_Disable() != 0) {}
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;
  ~CollectorPause() {
    if (was_enabled_) PyGC_Enable();
  }

 private:
  bool was_enabled_;
};

// Milliseconds since the Unix epoch; 0 before it.
inline std::int64_t unix_ms_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  if (ns < 0) return 0;
  return (ns / 1'000'000'000) * 1000 + (ns % 1'000'000'000) / 1'000'000;
}

}  // namespace qv::traces::py
