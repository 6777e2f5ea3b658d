#pragma once
// WatermarkSpec: a Python value class describing one watermark, handed to
// the PdfEngine constructor as its `watermark` option. It stores what it is
// given and checks only the Python types; the content is read when an engine
// is built from it (parse_watermark_spec).

#include <Python.h>

#include <optional>

#include "python/text_values.h"

namespace qv::python {

// The class object (created on first call, then reused); null with the
// interpreter's error when it cannot be created.
PyObject* watermark_spec_type_object();

// A copy of the fields of a WatermarkSpec instance (or of a subclass),
// taken under a shared borrow; TypeError "'{type}' object cannot be
// converted to 'WatermarkSpec'" for anything else.
std::optional<WatermarkSpecFields> extract_watermark_spec(PyObject* o);

}  // namespace qv::python
