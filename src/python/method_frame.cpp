#include "python/method_frame.h"

#include <system_error>

#include "python/convert.h"
#include "python/errors.h"
#include "python/hash_file.h"
#include "python/py_ref.h"
#include "python/results.h"

namespace qv::python {

// --- argument conversion: each sets the Python error (prefixed with the
// parameter's name where it is a TypeError) and returns nullopt ---

// A view of the string's UTF-8 text; the caller keeps the string alive.
std::optional<std::string_view> text_view_arg(PyObject* o, std::string_view name) {
  if (!PyUnicode_Check(o)) {
    raise_conversion_error(o, kStrTypeName);
    prefix_argument_error(name);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(o, &size);
  if (text == nullptr) return std::nullopt;  // UnicodeEncodeError, unchanged
  return std::string_view(text, static_cast<std::size_t>(size));
}

std::optional<std::string> text_arg(PyObject* o, std::string_view name) {
  auto v = to_text(o);
  if (!v) prefix_argument_error(name);
  return v;
}

// Absent or None: no value; otherwise an owned copy. Returns false on error.
bool optional_text_arg(PyObject* o, std::string_view name, std::optional<std::string>& out) {
  if (o == nullptr || o == Py_None) return true;
  auto text = to_text(o);
  if (!text) {
    prefix_argument_error(name);
    return false;
  }
  out = std::move(*text);
  return true;
}

// An int (or __index__) in 0..2^32-1; absent gives the default.
std::optional<std::uint32_t> u32_arg(PyObject* o, std::string_view name, std::uint32_t fallback) {
  if (o == nullptr) return fallback;
  PyRef index = PyRef::steal(PyNumber_Index(o));
  if (!index) {
    prefix_argument_error(name);
    return std::nullopt;
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError) && PyObject_RichCompareBool(index.get(), Py_False, Py_GT) == 1) {
      PyErr_Clear();
      PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    }
    return std::nullopt;
  }
  if (v > UINT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Owned copies of the texts of a sequence (not a str).
std::optional<std::vector<std::string>> text_list_arg(PyObject* o, std::string_view name) {
  auto list = to_text_list(o);
  if (!list) prefix_argument_error(name);
  return list;
}

// --- frame helpers ---

// Writes the hash file; false with the ValueError set. The path may name a
// FIFO or a slow file system: the lock is released while it is written.
bool write_hash(const std::optional<std::string>& hash_path, const std::string& hex) {
  if (!hash_path) return true;
  auto written = released([&] { return write_hash_file(*hash_path, hex); });
  if (!written) {
    // A FIFO's wait ended by Ctrl-C reports the KeyboardInterrupt.
    if (PyErr_Occurred() == nullptr) raise_value_error(written.error());
    return false;
  }
  return true;
}

bool hash_bytes(const std::optional<std::string>& hash_path, std::span<const std::uint8_t> bytes) {
  if (!hash_path) return true;
  return write_hash(hash_path, digest_sha256_hex(bytes));
}

bool check_hash(const std::optional<std::string>& hash_path, const std::filesystem::path& output) {
  if (!hash_path) return true;
  auto checked = released([&] { return check_hash_file(*hash_path, output); });
  if (!checked) {
    if (PyErr_Occurred() == nullptr) raise_value_error(checked.error());
    return false;
  }
  return true;
}

// The output is hashed as it is written, in the one pass: a FIFO or a
// device could not be read back, and a regular file gives the same digest.
bool hash_written(const std::optional<std::string>& hash_path, engine::OutputTap& tap) {
  if (!hash_path) return true;
  return write_hash(hash_path, tap.finish_hex());
}

PyObject* path_list(const std::vector<std::filesystem::path>& paths) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& p : paths) {
    PyRef text = PyRef::steal(text_object(p.string()));
    if (!text || PyList_Append(list.get(), text.get()) != 0) return nullptr;
  }
  return list.release();
}

PyObject* png_list(const engine::PngPages& pages) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& png : pages) {
    PyRef b = PyRef::steal(bytes_object(png));
    if (!b || PyList_Append(list.get(), b.get()) != 0) return nullptr;
  }
  return list.release();
}

PyObject* tuple_of(std::initializer_list<PyObject*> items) {
  // Takes over every new reference, also on failure.
  std::vector<PyRef> refs;
  for (PyObject* item : items) refs.push_back(PyRef::steal(item));
  for (const PyRef& r : refs)
    if (!r) return nullptr;
  PyRef t = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(refs.size())));
  if (!t) return nullptr;
  for (std::size_t i = 0; i < refs.size(); ++i) PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), refs[i].release());
  return t.release();
}

}  // namespace qv::python
