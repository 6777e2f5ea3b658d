#pragma once
// The PdfEngine method table and its properties: every method follows one
// frame (bind, borrow self, convert in parameter order, run the engine with
// the interpreter lock released, then hash files and result objects with
// the lock held).

#include <Python.h>

namespace qv::python {

// Null-terminated tables with process lifetime, built on first call.
PyMethodDef* pdf_engine_methods();
PyGetSetDef* pdf_engine_properties();

}  // namespace qv::python
