#include "python/errors.h"

#include "python/py_ref.h"

namespace qv::python {

PyObject* internal_error_type() {
  // Process-wide: created once under the interpreter lock, never released.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc("_quirevane.InternalError",
                                     "A broken invariant of the module's own data.",
                                     PyExc_Exception, nullptr);
  }
  return type;
}

void raise_text(PyObject* type, std::string_view message) {
  PyRef text = PyRef::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return;  // the decoder's own error (memory) stays set
  PyErr_SetObject(type, text.get());
}

void raise_internal_error(std::string_view message) {
  PyObject* type = internal_error_type();
  if (type == nullptr) {
    // Creating the type failed (out of memory): report that instead.
    return;
  }
  raise_text(type, message);
}

void engine_error_to_pyerr(engine::EngineError error) {
  // An exception a signal handler raised while the engine waited
  // (KeyboardInterrupt) is what the call reports.
  if (PyErr_Occurred() != nullptr) return;
  raise_value_error(error.display());
}

void pdf_inspect_error_to_pyerr(pdfops::PdfInspectError error) {
  std::string text(pdfops::inspect_error_code(error.kind));
  text += ": ";
  text += error.message;
  raise_value_error(text);
}

}  // namespace qv::python
