#pragma once
// The render-time trace methods: one render, then a trace dictionary built from its document.

#include "python/method_frame.h"

namespace qv::python {

MethodRow export_render_time_reading_order_trace_row();
MethodRow export_render_time_structure_trace_row();
MethodRow export_render_time_font_resolution_trace_row();
MethodRow export_render_time_asset_resolution_trace_row();
MethodRow export_render_time_pagination_trace_row();
MethodRow export_render_time_typography_drift_trace_row();
MethodRow export_render_time_region_text_alignment_trace_row();
MethodRow render_pdf_with_glyph_report_and_render_time_reading_order_trace_row();

}  // namespace qv::python
