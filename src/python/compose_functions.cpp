#include "python/compose_functions.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

PyMethodDef kFinalizeStampPdfDef{"finalize_stamp_pdf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kFinalizeComposePdfDef{"finalize_compose_pdf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};

}  // namespace qv::python
