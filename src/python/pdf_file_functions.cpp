#include "python/pdf_file_functions.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

PyMethodDef kInspectPdfDef{"inspect_pdf", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kInspectTemplateCatalogDef{"inspect_template_catalog", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kExtractPdfPageTextsDef{"extract_pdf_page_texts", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kExportPdfReadingOrderTraceDef{"export_pdf_reading_order_trace", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kExportPdfStructureTraceDef{"export_pdf_structure_trace", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};
PyMethodDef kVerifyPdfUaSeedDef{"verify_pdf_ua_seed", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(not_built)), METH_VARARGS | METH_KEYWORDS, nullptr};

}  // namespace qv::python
