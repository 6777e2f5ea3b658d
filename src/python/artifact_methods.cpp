#include "python/artifact_methods.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

MethodRow emit_html_row() { return {"emit_html", not_built, {}}; }
MethodRow emit_css_row() { return {"emit_css", not_built, {}}; }
MethodRow emit_artifacts_row() { return {"emit_artifacts", not_built, {}}; }

}  // namespace qv::python
