#include "python/audit_functions.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

PyMethodDef kAuditContractMetadataDef{"audit_contract_metadata", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kAuditContractRegistryDef{"audit_contract_registry", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kAuditContractWcag20aaCoverageDef{"audit_contract_wcag20aa_coverage", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kAuditContractSection508HtmlCoverageDef{"audit_contract_section508_html_coverage", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kAuditContrastRenderPngDef{"audit_contrast_render_png", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kAuditSparsePageVisualPairDef{"audit_sparse_page_visual_pair", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};

}  // namespace qv::python
