#pragma once
// Conversions of Python argument values into plain C++ values. Each returns
// nullopt with a Python exception set on failure; a wrong type is a
// TypeError "'{type}' object cannot be converted to '{target}'", and the
// interpreter's own conversion errors pass through as they are.

#include <Python.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/py_ref.h"

namespace qv::python {

// The type names used in conversion messages.
inline constexpr std::string_view kStrTypeName = "str";
inline constexpr std::string_view kDictTypeName = "dict";
inline constexpr std::string_view kBoolTypeName = "bool";
inline constexpr std::string_view kBytesTypeName = "bytes";
inline constexpr std::string_view kSequenceTypeName = "Sequence";

// The qualified name of the object's type, or "<failed to extract type
// name>" when it cannot be read.
std::string type_qualname(PyObject* o);

// Sets TypeError "'{type}' object cannot be converted to '{target}'".
void raise_conversion_error(PyObject* o, std::string_view target);

// After a failed conversion of the parameter `name`: an exception of exactly
// the type TypeError is replaced by a TypeError "argument '{name}': {its
// message}" with the same cause; any other exception stays as it is.
void prefix_argument_error(std::string_view name);

// A `str` (or subclass) as UTF-8; lone surrogates fail with the
// interpreter's UnicodeEncodeError.
std::optional<std::string> to_text(PyObject* o);
// Exactly True or False, or a NumPy boolean scalar through its truth slot.
std::optional<bool> to_bool(PyObject* o);
// What the interpreter's float conversion accepts.
std::optional<double> to_f64(PyObject* o);
// The double rounded to the nearest f32; beyond the f32 range an infinity.
std::optional<float> to_f32(PyObject* o);
float f64_to_f32(double d);
// What the interpreter's conversion to a C long accepts, if within 0..255;
// OverflowError otherwise.
std::optional<std::uint8_t> to_u8(PyObject* o);
// An int or an object with __index__, within 0..2^64-1.
std::optional<std::uint64_t> to_u64(PyObject* o);
// A sequence (not a str) of `str` items, in iteration order.
std::optional<std::vector<std::string>> to_text_list(PyObject* o);
// A dict (or subclass) with `str` keys and values. A dictionary that
// changes while it is read is an InternalFailure (thrown).
std::optional<std::map<std::string, std::string>> extract_string_map(PyObject* o);

// The items of a sequence (not a str) whose elements are tuples of exactly
// `length` entries, as new references. A str is a TypeError "a 'str' cannot
// be taken as {what}", a wrong element type a TypeError, both prefixed with
// the parameter's name; a tuple of another length is a ValueError without
// the prefix.
std::optional<std::vector<PyRef>> tuple_items(PyObject* o, std::string_view name, Py_ssize_t length,
                                              std::string_view what = "a sequence of tuples");

}  // namespace qv::python
