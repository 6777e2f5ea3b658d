#pragma once
// Module functions over existing PDF files: inspection, template catalogs, page texts, file traces and the PDF/UA seed check.

#include <Python.h>

namespace qv::python {

extern PyMethodDef kInspectPdfDef;
extern PyMethodDef kInspectTemplateCatalogDef;
extern PyMethodDef kExtractPdfPageTextsDef;
extern PyMethodDef kExportPdfReadingOrderTraceDef;
extern PyMethodDef kExportPdfStructureTraceDef;
extern PyMethodDef kVerifyPdfUaSeedDef;

}  // namespace qv::python
