#pragma once
// How failures cross the boundary to Python. Inside this layer a function
// that fails with a Python exception sets it and returns an empty result
// (null, false or nullopt); C++ exceptions are reserved for running out of
// memory and for InternalFailure, and `guarded` turns both into Python
// exceptions at every entry point, so none ever reaches the interpreter.

#include <Python.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/engine_error.h"
#include "pdfops/inspection.h"

namespace qv::python {

// A broken invariant of the system's own data. Reaches Python as
// `_quirevane.InternalError`, an Exception like the module's other errors,
// so that a service's `except Exception` handles it too.
class InternalFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The internal-error exception type (created on first use, kept for the
// process; the module attribute `InternalError`). Null only when it cannot
// be created.
PyObject* internal_error_type();

// Sets the internal-error exception with `message`.
void raise_internal_error(std::string_view message);

// Sets `type` with the text as its single argument (invalid UTF-8 is
// replaced, embedded NULs are kept).
void raise_text(PyObject* type, std::string_view message);
inline void raise_value_error(std::string_view message) { raise_text(PyExc_ValueError, message); }
inline void raise_type_error(std::string_view message) { raise_text(PyExc_TypeError, message); }

// A ValueError carrying the engine error's display text.
void engine_error_to_pyerr(engine::EngineError error);

// A ValueError "{code}: {message}" for a PDF inspection error.
void pdf_inspect_error_to_pyerr(pdfops::PdfInspectError error);

// Runs an entry point's body, turning escaping C++ exceptions into Python
// ones: std::bad_alloc becomes MemoryError, everything else the internal
// error. `failed` is the value the interpreter expects on failure (null for
// objects, -1 for slots returning int).
template <typename R, typename F>
R guarded(R failed, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_internal_error(e.what());
  } catch (...) {
    raise_internal_error("unexpected failure of unknown type");
  }
  return failed;
}

template <typename F>
PyObject* guarded_object(F&& body) noexcept {
  return guarded<PyObject*>(nullptr, static_cast<F&&>(body));
}

}  // namespace qv::python
