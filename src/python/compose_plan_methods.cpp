#include "python/compose_plan_methods.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

MethodRow plan_template_compose_row() { return {"plan_template_compose", not_built, {}}; }

}  // namespace qv::python
