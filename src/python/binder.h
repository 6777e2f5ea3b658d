#pragma once
// The argument binder of every Python entry point: positional and keyword
// arguments matched against a parameter list, with the TypeError texts
// Python users know from the interpreter's own functions, and the text
// signature that documents the list.

#include <Python.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qv::python {

struct Param {
  const char* name;
  // The default as the text signature shows it (a Python literal); null
  // for a required parameter. Required parameters come first.
  const char* default_literal;
};

struct Signature {
  // The name in messages: "Class.method()" or "function()".
  std::string_view full_name;
  std::span<const Param> params;

  std::size_t required_count() const;
};

// Matches the call's arguments against `sig`. On success slots[i] is the
// borrowed object given for parameter i, or null when none was given; on
// failure a TypeError is set and false returned. `slots` has one entry per
// parameter. Neither positional-only nor keyword-only parameters exist.
bool bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots);

// "(a, b=None)": the parameters joined by ", ", each with "=default" when it
// has one.
std::string text_signature(std::span<const Param> params);

// The docstring that carries a signature in the interpreter's convention:
// "Name(a, b=None)\n--\n\n". `__doc__` then reads "" and
// `__text_signature__` the signature.
std::string signature_docstring(std::string_view name, std::span<const Param> params);

// The same for a method: "name($self, a, b=None)\n--\n\n".
std::string method_signature_docstring(std::string_view name, std::span<const Param> params);

// A module function's docstring, kept for the life of the process (the
// method tables point at it).
const char* function_docstring(const char* name, std::span<const Param> params);

// The cast a keyword-taking function needs to sit in a PyMethodDef.
inline PyCFunction as_cfunction(PyCFunctionWithKeywords f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

}  // namespace qv::python
