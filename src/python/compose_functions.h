#pragma once
// Module functions that write new PDFs from existing ones: stamping overlays onto a template, and composition from a catalog and a plan.

#include <Python.h>

namespace qv::python {

extern PyMethodDef kFinalizeStampPdfDef;
extern PyMethodDef kFinalizeComposePdfDef;

}  // namespace qv::python
