// The extension module _quirevane: its initialisation function (the only
// exported symbol) and the module body, which registers the classes and
// module functions from one ordered table.

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "python/asset_classes.h"
#include "python/asset_methods.h"
#include "python/audit_functions.h"
#include "python/compose_functions.h"
#include "python/errors.h"
#include "python/pdf_engine.h"
#include "python/pdf_file_functions.h"
#include "python/py_ref.h"
#include "python/watermark_spec.h"
#include "util/interrupt.h"

namespace qv::python {
namespace {

// One name of the module, in registration order: a class (its type object
// getter) or a module function (its method definition).
struct ModuleEntry {
  const char* name;
  PyObject* (*type_object)();
  PyMethodDef* function;
};

// The registration order is what `__all__` lists: the classes, then the
// module functions.
const ModuleEntry kModuleEntries[] = {
    {"PdfEngine", pdf_engine_type_object, nullptr},
    {"AssetKind", asset_kind_type_object, nullptr},
    {"Asset", asset_type_object, nullptr},
    {"AssetBundle", asset_bundle_type_object, nullptr},
    {"WatermarkSpec", watermark_spec_type_object, nullptr},
    {"inspect_pdf", nullptr, &kInspectPdfDef},
    {"build_features", nullptr, &kBuildFeaturesDef},
    {"inspect_template_catalog", nullptr, &kInspectTemplateCatalogDef},
    {"vendored_asset", nullptr, &kVendoredAssetDef},
    {"fetch_asset", nullptr, &kFetchAssetDef},
    {"concat_css", nullptr, &kConcatCssDef},
    {"audit_contract_metadata", nullptr, &kAuditContractMetadataDef},
    {"audit_contract_registry", nullptr, &kAuditContractRegistryDef},
    {"audit_contract_wcag20aa_coverage", nullptr, &kAuditContractWcag20aaCoverageDef},
    {"audit_contract_section508_html_coverage", nullptr, &kAuditContractSection508HtmlCoverageDef},
    {"audit_contrast_render_png", nullptr, &kAuditContrastRenderPngDef},
    {"audit_sparse_page_visual_pair", nullptr, &kAuditSparsePageVisualPairDef},
    {"extract_pdf_page_texts", nullptr, &kExtractPdfPageTextsDef},
    {"export_pdf_reading_order_trace", nullptr, &kExportPdfReadingOrderTraceDef},
    {"export_pdf_structure_trace", nullptr, &kExportPdfStructureTraceDef},
    {"verify_pdf_ua_seed", nullptr, &kVerifyPdfUaSeedDef},
    {"finalize_stamp_pdf", nullptr, &kFinalizeStampPdfDef},
    {"finalize_compose_pdf", nullptr, &kFinalizeComposePdfDef},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_quirevane",
    "",  // __doc__ is the empty string, not None
    0,   // no per-module state
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Process-wide: the interpreter bound at the first import, and the module
// object once its body has run. Neither is ever released.
std::atomic<std::int64_t> first_interpreter_id{-1};
PyObject* module_object = nullptr;

bool append_to_all(PyObject* module, PyObject* name) {
  PyObject* all = PyDict_GetItemString(PyModule_GetDict(module), "__all__");
  if (all == nullptr) {
    PyRef list = PyRef::steal(PyList_New(0));
    if (!list || PyModule_AddObjectRef(module, "__all__", list.get()) != 0) return false;
    all = list.get();
  }
  return PyList_Append(all, name) == 0;
}

// RuntimeError "An error occurred while initializing class {name}" caused by
// the pending exception.
void raise_class_init_error(const char* name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value != nullptr && tb != nullptr) PyException_SetTraceback(value, tb);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  PyRef cause = PyRef::steal(value);
  PyRef error = PyRef::steal(
      PyObject_CallFunction(PyExc_RuntimeError, "s", (std::string("An error occurred while initializing class ") + name).c_str()));
  if (!error) return;
  if (cause) PyException_SetCause(error.get(), cause.release());
  PyErr_SetObject(PyExc_RuntimeError, error.get());
}

bool add_class(PyObject* module, const ModuleEntry& entry) {
  PyObject* type = entry.type_object();
  if (type == nullptr) {
    raise_class_init_error(entry.name);
    return false;
  }
  PyRef name = PyRef::steal(PyUnicode_FromString(entry.name));
  if (!name) return false;
  if (PyModule_AddObjectRef(module, entry.name, type) != 0) return false;
  return append_to_all(module, name.get());
}

bool add_function(PyObject* module, const ModuleEntry& entry) {
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return false;
  PyRef function = PyRef::steal(PyCFunction_NewEx(entry.function, module, module_name.get()));
  if (!function) return false;
  PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) return false;
  if (!PyUnicode_Check(name.get())) {
    PyErr_SetString(PyExc_TypeError, "a module function's __name__ must be a str");
    return false;
  }
  if (PyObject_SetAttr(module, name.get(), function.get()) != 0) return false;
  return append_to_all(module, name.get());
}

// Runs the interpreter's pending signal handlers; true when one raised
// (Ctrl-C's KeyboardInterrupt), which stays set for the waiting call to
// report. Only the main thread runs handlers: elsewhere nothing is pending.
bool interpreter_interrupted() noexcept {
  if (!Py_IsInitialized() || _Py_IsFinalizing()) return false;
  const PyGILState_STATE state = PyGILState_Ensure();
  const bool raised = PyErr_CheckSignals() != 0;
  PyGILState_Release(state);
  return raised;
}

// The module body; runs once per process, at the first successful import.
bool init_module(PyObject* module) {
  util::set_interrupt_check(&interpreter_interrupted);
  for (const ModuleEntry& entry : kModuleEntries) {
    const bool ok = entry.type_object != nullptr ? add_class(module, entry) : add_function(module, entry);
    if (!ok) return false;
  }
  // Reachable for `except _quirevane.InternalError`; not one of the names
  // `__all__` lists.
  PyObject* internal_error = internal_error_type();
  return internal_error != nullptr && PyModule_AddObjectRef(module, "InternalError", internal_error) == 0;
}

PyObject* import_module() {
  const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return nullptr;
  }
  std::int64_t expected = -1;
  if (!first_interpreter_id.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError, "_quirevane does not support sub-interpreters");
    return nullptr;
  }
  if (module_object != nullptr) return Py_NewRef(module_object);
  PyRef module = PyRef::steal(PyModule_Create2(&module_definition, 1013));
  if (!module) return nullptr;
  if (!init_module(module.get())) return nullptr;
  module_object = Py_NewRef(module.get());
  return module.release();
}

}  // namespace
}  // namespace qv::python

PyMODINIT_FUNC PyInit__quirevane() {
  return qv::python::guarded_object([] { return qv::python::import_module(); });
}
