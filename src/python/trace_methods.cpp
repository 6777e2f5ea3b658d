/*
 * Renders HTML and CSS once per Python call and turns the resulting document into a trace report.
 * The shared frame binds and reads the arguments with the interpreter lock held, renders without
 * it, and builds the report once the lock is back. Most traces plug just a report function into
 * that frame; the asset trace also brings its own render step, and the glyph-report method repeats
 * the sequence itself because its render yields a PDF too. The row functions at the end pair the
 * Python names with these entries.
 */
#include "python/trace_methods.h"

#include <array>
#include <future>
#include <type_traits>
#include <utility>

#include "python/errors.h"
#include "python/py_ref.h"
#include "python/results.h"
#include "python/trace_reports.h"
#include "traces/py_builders.h"

namespace qv::python {
namespace {

// The shared frame: bind (html, css), borrow self shared, render the
// document without the interpreter lock, then build the report from it with
// the lock held. `build(engine, html, document)` returns a new reference or
// null with the error set; the document is dropped before the call returns.
// `render(engine, html, css)` may do more work beside the render.
constexpr auto render_only = [](const engine::Engine& eng, std::string_view html, std::string_view css) {
  return eng.render_html_to_document(html, css);
};

// A lambda constant has a const type, so the const is removed to let the default argument match
// Render when a caller names only Sig.
template <const Signature& Sig, typename Build, typename Render = std::remove_const_t<decltype(render_only)>>
PyObject* trace_method(PyObject* self, PyObject* args, PyObject* kwargs, Build&& build,
                       const Render& render = render_only) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 2> s{};
    // me has to stay alive to the end of the lambda, because eng below is a reference into the
    // object it borrows.
    auto me = enter(self, Sig, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    // The lambda runs without the interpreter lock, so it must not touch Python objects. A failure
    // comes back as a value and becomes a Python exception only after the lock is held again.
    auto result = released([&] { return render(eng, *html, *css); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    canvas::Document document = std::move(*result);
    return build(eng, *html, std::move(document));
  });
}

PyObject* reading_order_report(const engine::Engine& eng, std::string_view, canvas::Document document) {
  return traces::build_render_reading_order_trace(document, *eng.font_registry());
}

PyObject* structure_report(const engine::Engine&, std::string_view, canvas::Document document) {
  return structure_trace_dict(structure_trace_of(document));
}

PyObject* font_resolution_report(const engine::Engine& eng, std::string_view, canvas::Document document) {
  return traces::build_font_resolution_trace(document.pages, *eng.font_registry());
}

PyObject* pagination_report(const engine::Engine& eng, std::string_view, canvas::Document document) {
  return traces::build_pagination_trace(document, *eng.font_registry());
}

PyObject* typography_drift_report(const engine::Engine& eng, std::string_view, canvas::Document document) {
  return typography_drift_trace_dict(document, *eng.font_registry());
}

PyObject* region_text_alignment_report(const engine::Engine& eng, std::string_view, canvas::Document document) {
  return region_text_alignment_trace_dict(document, *eng.font_registry());
}

// The order html, css fixes the slots: s[0] is read as html and s[1] as css, so a change here must
// be matched where the slots are read.
QV_SIGNATURE(kReadingOrder, "PdfEngine.export_render_time_reading_order_trace()", {"html", nullptr}, {"css", nullptr});
QV_SIGNATURE(kStructure, "PdfEngine.export_render_time_structure_trace()", {"html", nullptr}, {"css", nullptr});
QV_SIGNATURE(kFontResolution, "PdfEngine.export_render_time_font_resolution_trace()", {"html", nullptr},
             {"css", nullptr});
QV_SIGNATURE(kAssetResolution, "PdfEngine.export_render_time_asset_resolution_trace()", {"html", nullptr},
             {"css", nullptr});
QV_SIGNATURE(kPagination, "PdfEngine.export_render_time_pagination_trace()", {"html", nullptr}, {"css", nullptr});
QV_SIGNATURE(kTypographyDrift, "PdfEngine.export_render_time_typography_drift_trace()", {"html", nullptr},
             {"css", nullptr});
QV_SIGNATURE(kRegionAlignment, "PdfEngine.export_render_time_region_text_alignment_trace()", {"html", nullptr},
             {"css", nullptr});

// Signature and report are template arguments, so each trace gets its own plain function in the
// three-argument form of a CPython method, with no captured state.
template <const Signature& Sig, PyObject* (*Report)(const engine::Engine&, std::string_view, canvas::Document)>
PyObject* trace_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return trace_method<Sig>(self, args, kwargs, Report);
}

// The asset trace reads the image sources from its own parse of the HTML;
// that parse runs on a second thread while the document renders, since only
// the render's success is used from it.
PyObject* asset_resolution_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Shared by the two lambdas: the render step fills it without the lock, and the build step reads
  // it afterwards with the lock held.
  ImageSources sources;
  const auto render_and_scan = [&](const engine::Engine& eng, std::string_view html, std::string_view css) {
    // With no possible image the second thread is not started and sources stays empty, which gives
    // a report with no entries.
    if (!may_hold_images(html)) return eng.render_html_to_document(html, css);
    // The capture copies the view, not the characters, so the scan must end before html goes away.
    // The future from std::async waits in its destructor, which keeps this true even if the render
    // throws.
    std::future<ImageSources> scan = std::async(std::launch::async, [html] { return image_sources_of(html); });
    auto rendered = eng.render_html_to_document(html, css);
    // Waits for the scan even when the render failed, and rethrows here an exception raised on the
    // other thread.
    sources = scan.get();
    return rendered;
  };
  // The document is moved into an inner scope and destroyed there, so its pages are freed before
  // the image sources are resolved.
  const auto build = [&](const engine::Engine& eng, std::string_view, canvas::Document document) {
    { const canvas::Document dropped = std::move(document); }
    return asset_resolution_trace_dict(eng, sources);
  };
  return trace_method<kAssetResolution>(self, args, kwargs, build, render_and_scan);
}

// The PDF, its glyph report and the reading-order trace of the same render.
QV_SIGNATURE(kGlyphsAndReadingOrder, "PdfEngine.render_pdf_with_glyph_report_and_render_time_reading_order_trace()",
             {"html", nullptr}, {"css", nullptr});

PyObject* render_with_glyph_report_and_reading_order(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 2> s{};
    auto me = enter(self, kGlyphsAndReadingOrder, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    auto result = released([&] { return eng.render_to_document_with_glyph_report(*html, *css); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    engine::PdfWithGlyphReportAndDocument r = std::move(*result);
    // Held in a PyRef so that the list is released if building the trace fails below.
    PyRef glyphs = PyRef::steal(glyph_report_list(r.glyph_report));
    if (!glyphs) return nullptr;
    // Declared outside the block so that it outlives the document, which is destroyed at the
    // closing brace, before the PDF bytes are copied into a Python object.
    PyRef trace;
    {
      const canvas::Document document = std::move(r.document);
      trace = PyRef::steal(traces::build_render_reading_order_trace(document, *eng.font_registry()));
    }
    if (!trace) return nullptr;
    return tuple_of({bytes_object(r.pdf), glyphs.release(), trace.release()});
  });
}

}  // namespace

// The signature given to trace_entry and the parameter table in the row should come from the same
// QV_SIGNATURE name, so that what the row lists agrees with what the call binds.
MethodRow export_render_time_reading_order_trace_row() {
  return {"export_render_time_reading_order_trace", trace_entry<kReadingOrder, reading_order_report>,
          kReadingOrder_params};
}
MethodRow export_render_time_structure_trace_row() {
  return {"export_render_time_structure_trace", trace_entry<kStructure, structure_report>, kStructure_params};
}
MethodRow export_render_time_font_resolution_trace_row() {
  return {"export_render_time_font_resolution_trace", trace_entry<kFontResolution, font_resolution_report>,
          kFontResolution_params};
}
MethodRow export_render_time_asset_resolution_trace_row() {
  return {"export_render_time_asset_resolution_trace", asset_resolution_entry,
          kAssetResolution_params};
}
MethodRow export_render_time_pagination_trace_row() {
  return {"export_render_time_pagination_trace", trace_entry<kPagination, pagination_report>, kPagination_params};
}
MethodRow export_render_time_typography_drift_trace_row() {
  return {"export_render_time_typography_drift_trace", trace_entry<kTypographyDrift, typography_drift_report>,
          kTypographyDrift_params};
}
MethodRow export_render_time_region_text_alignment_trace_row() {
  return {"export_render_time_region_text_alignment_trace",
          trace_entry<kRegionAlignment, region_text_alignment_report>, kRegionAlignment_params};
}
MethodRow render_pdf_with_glyph_report_and_render_time_reading_order_trace_row() {
  return {"render_pdf_with_glyph_report_and_render_time_reading_order_trace",
          render_with_glyph_report_and_reading_order, kGlyphsAndReadingOrder_params};
}

}  // namespace qv::python
