#pragma once
// Creation of the module's heap types. Every class derives from object,
// carries its bare name, cannot be subclassed, has neither an instance
// dictionary nor weak references, and documents only its constructor's text
// signature.

#include <Python.h>

#include <string>
#include <vector>

namespace qv::python {

struct ClassSpec {
  const char* name;          // "_quirevane.{class name}"; must outlive the process
  const std::string* doc;    // signature docstring; null: no __doc__ (None)
  int basicsize;             // the instance record
  destructor dealloc;
  newfunc constructor;       // null: "No constructor defined"
  PyMethodDef* methods;      // may be null
  PyGetSetDef* properties;   // may be null
};

// A new reference to the type, or null with the interpreter's error.
PyObject* create_heap_type(const ClassSpec& spec);

// The type object a getter returns, for a call that needs it for a type
// check or to create an instance: when the getter fails, its error is
// printed to standard error and an InternalFailure "failed to create type
// object for {name}" thrown.
PyTypeObject* require_type(PyObject* (*getter)(), const char* name);

}  // namespace qv::python
