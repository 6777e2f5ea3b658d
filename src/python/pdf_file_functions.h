#pragma once
// Module functions over existing PDF files: inspection, template catalogs, page texts, file traces and the PDF/UA seed check.

#include <Python.h>

#include "pdfops/reports.h"

namespace qv::python {

extern PyMethodDef kInspectPdfDef;
extern PyMethodDef kInspectTemplateCatalogDef;
extern PyMethodDef kExtractPdfPageTextsDef;
extern PyMethodDef kExportPdfReadingOrderTraceDef;
extern PyMethodDef kExportPdfStructureTraceDef;
extern PyMethodDef kVerifyPdfUaSeedDef;


// The catalog report dict of validated templates ("ok", "templates",
// "metrics"), or null with the error set; shared with compose planning.
PyObject* template_catalog_report_dict(const pdfops::TemplateCatalogReport& report);
// Raises a catalog validation failure: its message as ValueError, or the
// inspection error of a template file.
void raise_template_catalog_error(pdfops::TemplateCatalogError error);

}  // namespace qv::python
