/*
 * Turns Python argument values into owned C++ values and words the exceptions for those that do
 * not fit. to_text is the building block of the list and map conversions, and to_f32 narrows what
 * to_f64 reads. A caller that knows the parameter's name runs prefix_argument_error straight after
 * a failed conversion, while the exception is still pending; tuple_items is given the name and
 * does this itself.
 */
#include "python/convert.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "python/errors.h"
#include "python/py_ref.h"

namespace qv::python {

std::string type_qualname(PyObject* o) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(o)));
  if (name && PyUnicode_Check(name.get())) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size))
      return std::string(text, static_cast<std::size_t>(size));
  }
  // Drops the error of the failed name lookup, so that the caller's own exception is the one
  // reported.
  PyErr_Clear();
  return "<failed to extract type name>";
}

// Passing 3 where text is wanted gives "'int' object cannot be converted to 'str'".
void raise_conversion_error(PyObject* o, std::string_view target) {
  std::string msg = "'" + type_qualname(o) + "' object cannot be converted to '";
  msg += target;
  msg += "'";
  raise_type_error(msg);
}

void prefix_argument_error(std::string_view name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  // Fetching clears the pending error, which lets the calls below run normally, and passes its
  // three references to this function. Normalizing then makes sure `value` is an exception
  // instance and not just a message.
  PyErr_Fetch(&type, &value, &tb);
  if (type == nullptr) return;
  PyErr_NormalizeException(&type, &value, &tb);
  // Compares the exact type, so subclasses of TypeError are put back untouched, as are
  // OverflowError and UnicodeEncodeError. PyErr_Restore takes the references back, hence the
  // PyRefs are made only after this branch.
  if (value == nullptr || Py_TYPE(value) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    PyErr_Restore(type, value, tb);
    return;
  }
  PyRef old_type = PyRef::steal(type);
  PyRef old_value = PyRef::steal(value);
  PyRef old_tb = PyRef::steal(tb);
  PyRef text = PyRef::steal(PyObject_Str(old_value.get()));
  if (!text) return;
  PyRef message = PyRef::steal(PyUnicode_FromFormat("argument '%.200s': %U", std::string(name).c_str(), text.get()));
  if (!message) return;
  PyRef replaced = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!replaced) return;
  // PyException_GetCause gives a new reference and PyException_SetCause takes it over, so `cause`
  // needs no release.
  if (PyObject* cause = PyException_GetCause(old_value.get())) PyException_SetCause(replaced.get(), cause);
  PyErr_SetObject(PyExc_TypeError, replaced.get());
}

std::optional<std::string> to_text(PyObject* o) {
  if (!PyUnicode_Check(o)) {
    raise_conversion_error(o, kStrTypeName);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, so the text is copied; using the size keeps embedded
  // null characters.
  const char* text = PyUnicode_AsUTF8AndSize(o, &size);
  if (text == nullptr) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(size));
}

// Other truthy values are refused: 1 or "yes" raises TypeError instead of counting as True.
std::optional<bool> to_bool(PyObject* o) {
  if (o == Py_True) return true;
  if (o == Py_False) return false;
  PyTypeObject* type = Py_TYPE(o);
  if (std::strcmp(type->tp_name, "numpy.bool_") == 0 && type->tp_as_number != nullptr &&
      type->tp_as_number->nb_bool != nullptr) {
    const int truth = type->tp_as_number->nb_bool(o);
    if (truth < 0) return std::nullopt;
    return truth != 0;
  }
  raise_conversion_error(o, kBoolTypeName);
  return std::nullopt;
}

std::optional<double> to_f64(PyObject* o) {
  const double d = PyFloat_AsDouble(o);
  // -1.0 is both a valid value and the failure mark, so the error indicator decides.
  if (d == -1.0 && PyErr_Occurred()) return std::nullopt;
  return d;
}

float f64_to_f32(double d) {
  // A plain cast of a finite double beyond the f32 range is undefined;
  // rounding to nearest (ties to even) overflows from FLT_MAX + half an ulp.
  constexpr double kOverflow = 0x1.ffffffp127;
  // 1e39 becomes infinity, while 3.4028235e38, just above FLT_MAX, comes down to FLT_MAX. A NaN
  // fails all four comparisons and is still a NaN after the cast.
  if (d >= kOverflow) return INFINITY;
  if (d <= -kOverflow) return -INFINITY;
  if (d > FLT_MAX) return FLT_MAX;
  if (d < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(d);
}

std::optional<float> to_f32(PyObject* o) {
  auto d = to_f64(o);
  if (!d) return std::nullopt;
  return f64_to_f32(*d);
}

std::optional<std::uint8_t> to_u8(PyObject* o) {
  const long v = PyLong_AsLong(o);
  if (v == -1 && PyErr_Occurred()) return std::nullopt;
  // A real -1 gets past the check above because no error is set, and is refused here, as is 256.
  if (v < 0 || v > 255) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

std::optional<std::uint64_t> to_u64(PyObject* o) {
  // Going through __index__ refuses floats, even 1.0, instead of truncating them.
  PyRef index = PyRef::steal(PyNumber_Index(o));
  if (!index) return std::nullopt;
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

std::optional<std::vector<std::string>> to_text_list(PyObject* o) {
  // A str is itself a sequence, so "ab" would otherwise turn into the list "a", "b".
  if (PyUnicode_Check(o)) {
    raise_type_error("a 'str' cannot be taken as a list of strings");
    return std::nullopt;
  }
  if (!PySequence_Check(o)) {
    raise_conversion_error(o, kSequenceTypeName);
    return std::nullopt;
  }
  PyRef iter = PyRef::steal(PyObject_GetIter(o));
  if (!iter) return std::nullopt;
  std::vector<std::string> out;
  while (PyRef item = PyRef::steal(PyIter_Next(iter.get()))) {
    auto text = to_text(item.get());
    if (!text) return std::nullopt;
    out.push_back(std::move(*text));
  }
  // PyIter_Next returns null both at the end and on an error; only the error indicator tells them
  // apart.
  if (PyErr_Occurred()) return std::nullopt;
  return out;
}

std::optional<std::map<std::string, std::string>> extract_string_map(PyObject* o) {
  if (!PyDict_Check(o)) {
    raise_conversion_error(o, kDictTypeName);
    return std::nullopt;
  }
  std::map<std::string, std::string> out;
  const Py_ssize_t size = PyDict_Size(o);
  Py_ssize_t remaining = size;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  for (;;) {
    // A changed size is caught before each step. `remaining` catches keys swapped at equal size:
    // with 2 entries it reaches 0 after the second, and a third entry from PyDict_Next means the
    // dictionary was altered.
    if (PyDict_Size(o) != size) throw InternalFailure("dictionary changed size during iteration");
    if (!PyDict_Next(o, &pos, &key, &value)) break;
    if (remaining == 0) throw InternalFailure("dictionary keys changed during iteration");
    --remaining;
    // Converting a str runs no Python code, but hold both while we do.
    PyRef k = PyRef::borrow(key);
    PyRef v = PyRef::borrow(value);
    auto key_text = to_text(k.get());
    if (!key_text) return std::nullopt;
    auto value_text = to_text(v.get());
    if (!value_text) return std::nullopt;
    out.insert_or_assign(std::move(*key_text), std::move(*value_text));
  }
  return out;
}

std::optional<std::vector<PyRef>> tuple_items(PyObject* o, std::string_view name, Py_ssize_t length,
                                              std::string_view what) {
  const auto fail = [&]() -> std::optional<std::vector<PyRef>> {
    prefix_argument_error(name);
    return std::nullopt;
  };
  if (PyUnicode_Check(o)) {
    raise_type_error("a 'str' cannot be taken as " + std::string(what));
    return fail();
  }
  if (!PySequence_Check(o)) {
    raise_conversion_error(o, kSequenceTypeName);
    return fail();
  }
  PyRef iter = PyRef::steal(PyObject_GetIter(o));
  if (!iter) return fail();
  std::vector<PyRef> items;
  while (PyRef item = PyRef::steal(PyIter_Next(iter.get()))) {
    if (!PyTuple_Check(item.get())) {
      raise_conversion_error(item.get(), "PyTuple");
      return fail();
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(item.get());
    // Callers read the entries with the unchecked PyTuple_GET_ITEM, so the exact length has to be
    // settled here.
    if (n != length) {
      raise_value_error("expected tuple of length " + std::to_string(length) + ", but got tuple of length " +
                        std::to_string(n));
      return std::nullopt;
    }
    items.push_back(std::move(item));
  }
  if (PyErr_Occurred()) return fail();
  return items;
}

}  // namespace qv::python
