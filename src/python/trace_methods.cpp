#include "python/trace_methods.h"

namespace qv::python {
namespace {

// Not built yet: replaced by the real bodies.
PyObject* not_built(PyObject*, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_NotImplementedError, "not built yet");
  return nullptr;
}

}  // namespace

MethodRow export_render_time_reading_order_trace_row() { return {"export_render_time_reading_order_trace", not_built, {}}; }
MethodRow export_render_time_structure_trace_row() { return {"export_render_time_structure_trace", not_built, {}}; }
MethodRow export_render_time_font_resolution_trace_row() { return {"export_render_time_font_resolution_trace", not_built, {}}; }
MethodRow export_render_time_asset_resolution_trace_row() { return {"export_render_time_asset_resolution_trace", not_built, {}}; }
MethodRow export_render_time_pagination_trace_row() { return {"export_render_time_pagination_trace", not_built, {}}; }
MethodRow export_render_time_typography_drift_trace_row() { return {"export_render_time_typography_drift_trace", not_built, {}}; }
MethodRow export_render_time_region_text_alignment_trace_row() { return {"export_render_time_region_text_alignment_trace", not_built, {}}; }
MethodRow render_pdf_with_glyph_report_and_render_time_reading_order_trace_row() { return {"render_pdf_with_glyph_report_and_render_time_reading_order_trace", not_built, {}}; }

}  // namespace qv::python
