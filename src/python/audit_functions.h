#pragma once
// The audit-contract module functions and the checks of PNG previews.

#include <Python.h>

namespace qv::python {

extern PyMethodDef kAuditContractMetadataDef;
extern PyMethodDef kAuditContractRegistryDef;
extern PyMethodDef kAuditContractWcag20aaCoverageDef;
extern PyMethodDef kAuditContractSection508HtmlCoverageDef;
extern PyMethodDef kAuditContrastRenderPngDef;
extern PyMethodDef kAuditSparsePageVisualPairDef;

}  // namespace qv::python
