#include "python/type_objects.h"

#include <cstring>

#include "python/errors.h"
#include "python/py_ref.h"

namespace qv::python {
namespace {

PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError, "No constructor defined");
  return nullptr;
}

}  // namespace

PyObject* create_heap_type(const ClassSpec& spec) {
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)});
  slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.constructor ? spec.constructor : no_constructor)});
  if (spec.doc != nullptr) slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc->c_str())});
  if (spec.methods != nullptr) slots.push_back({Py_tp_methods, spec.methods});
  if (spec.properties != nullptr) slots.push_back({Py_tp_getset, spec.properties});
  slots.push_back({0, nullptr});

  PyType_Spec type_spec{};
  type_spec.name = spec.name;
  type_spec.basicsize = spec.basicsize;
  type_spec.itemsize = 0;
  // No Py_TPFLAGS_BASETYPE: Python code cannot derive from our classes.
  type_spec.flags = Py_TPFLAGS_DEFAULT;
  type_spec.slots = slots.data();
  // The qualified spec name gives the type its __module__; renaming it then
  // leaves the bare class name as the type's name in every message.
  PyRef type = PyRef::steal(PyType_FromSpec(&type_spec));
  if (!type) return nullptr;
  const char* dot = std::strrchr(spec.name, '.');
  PyRef bare = PyRef::steal(PyUnicode_FromString(dot != nullptr ? dot + 1 : spec.name));
  if (!bare || PyObject_SetAttrString(type.get(), "__name__", bare.get()) != 0) return nullptr;
  return type.release();
}

PyTypeObject* require_type(PyObject* (*getter)(), const char* name) {
  PyObject* type = getter();
  if (type == nullptr) {
    PyErr_Print();
    throw InternalFailure(std::string("failed to create type object for ") + name);
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

}  // namespace qv::python
