#include "python/verify_methods.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

MethodRow verify_accessibility_html_row() { return {"verify_accessibility_html", not_built, {}}; }
MethodRow verify_accessibility_artifacts_row() { return {"verify_accessibility_artifacts", not_built, {}}; }
MethodRow verify_paged_media_rank_html_row() { return {"verify_paged_media_rank_html", not_built, {}}; }
MethodRow verify_paged_media_rank_artifacts_row() { return {"verify_paged_media_rank_artifacts", not_built, {}}; }

}  // namespace qv::python
