#pragma once
// The PdfEngine class: its payload (the built engine with the settings it
// was built from, and four document CSS fields), the constructor's 66
// options as the binder delivers them, the option validation that fills an
// EngineBuilder, and the rebuild that replaces the engine after a setting
// changed.

#include <Python.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "python/instance.h"
#include "python/text_values.h"

namespace qv::python {

struct PdfEnginePayload {
  PdfEnginePayload(engine::Engine built, engine::EngineBuilder built_from)
      : engine(std::move(built)), settings(std::move(built_from)) {}

  engine::Engine engine;
  engine::EngineBuilder settings;  // what `engine` was last built from
  std::optional<std::string> document_css_href;
  std::optional<std::string> document_css_source_path;
  std::optional<std::string> document_css_media = "all";
  bool document_css_required = false;
};

// The 66 constructor options, in their positional order. Objects are
// borrowed for the duration of the call and null when absent (None counts as
// absent for every option whose default is None).
struct PdfEngineOptions {
  PyObject* page_width = nullptr;
  PyObject* page_height = nullptr;
  PyObject* margin = nullptr;
  PyObject* page_margins = nullptr;
  std::optional<std::vector<std::string>> font_dirs;
  std::optional<std::vector<std::string>> font_files;
  bool reuse_xobjects = true;
  bool svg_form_xobjects = false;
  bool svg_raster_fallback = false;
  bool unicode_support = true;
  bool shape_text = true;
  bool unicode_metrics = true;
  PyObject* pdf_version = nullptr;
  PyObject* pdf_profile = nullptr;
  std::optional<std::string> output_intent_icc;
  std::optional<std::string> output_intent_identifier;
  std::optional<std::string> output_intent_info;
  std::optional<std::uint8_t> output_intent_components;
  std::optional<std::string> color_space;
  std::optional<std::string> document_lang;
  std::optional<std::string> document_title;
  std::optional<std::string> header_first;
  std::optional<std::string> header_each;
  std::optional<std::string> header_last;
  PyObject* header_x = nullptr;
  PyObject* header_y_from_top = nullptr;
  std::optional<std::string> header_font_name;
  std::optional<float> header_font_size;
  std::optional<std::string> header_color;
  std::optional<std::string> header_html_first;
  std::optional<std::string> header_html_each;
  std::optional<std::string> header_html_last;
  PyObject* header_html_x = nullptr;
  PyObject* header_html_y_from_top = nullptr;
  PyObject* header_html_width = nullptr;
  PyObject* header_html_height = nullptr;
  std::optional<std::string> footer_first;
  std::optional<std::string> footer_each;
  std::optional<std::string> footer_last;
  PyObject* footer_x = nullptr;
  PyObject* footer_y_from_bottom = nullptr;
  std::optional<std::string> footer_font_name;
  std::optional<float> footer_font_size;
  std::optional<std::string> footer_color;
  std::optional<WatermarkSpecFields> watermark;
  std::optional<std::string> watermark_text;
  std::optional<std::string> watermark_html;
  std::optional<std::string> watermark_image;
  std::string watermark_layer = "overlay";
  std::string watermark_semantics = "artifact";
  float watermark_opacity = 0.15f;
  float watermark_rotation = 0.0f;
  std::optional<std::string> watermark_font_name;
  std::optional<float> watermark_font_size;
  std::optional<std::string> watermark_color;
  std::optional<std::map<std::string, std::string>> paginated_context;
  PyObject* template_binding = nullptr;
  std::optional<std::string> layout_strategy;
  bool accept_lazy_layout_cost = false;
  std::uint64_t lazy_max_passes = 4;
  double lazy_budget_ms = 50.0;
  std::optional<std::string> jit_mode;
  bool debug = false;
  std::optional<std::string> debug_out;
  bool perf = false;
  std::optional<std::string> perf_out;
};

// Binds and converts the constructor's arguments ("PdfEngine.__new__()").
// nullopt with the TypeError (or the interpreter's conversion error) set.
std::optional<PdfEngineOptions> bind_pdf_engine_options(PyObject* args, PyObject* kwargs);

// Validates the options in their fixed step order into an EngineBuilder
// (the settings), stopping at the first failing step with its ValueError.
// Does not build.
std::optional<engine::EngineBuilder> pdf_engine_settings(const PdfEngineOptions& options);

// pdf_engine_settings, then the build from a copy: the payload of a new
// PdfEngine, or null with the Python exception set.
std::unique_ptr<PdfEnginePayload> build_pdf_engine(const PdfEngineOptions& options);

// A fresh, independent builder equal to the stored settings.
engine::EngineBuilder rebuild_engine_builder(const engine::EngineBuilder& settings);

// Applies `change` to a copy of the settings and builds from it; only on
// success are the settings and the engine replaced together, so a failed
// rebuild leaves the object exactly as it was. A log whose path is unchanged
// is taken over from the current engine rather than truncated under it.
util::Status<engine::EngineError> rebuild_pdf_engine(PdfEnginePayload& payload,
                                                     const std::function<void(engine::EngineBuilder&)>& change);

// The class object (created on first call, then reused); null with the
// interpreter's error when it cannot be created.
PyObject* pdf_engine_type_object();

// Borrows of a PdfEngine for a method's `self`: shared for the renders and
// getters, exclusive for register_bundle and the setters.
using PdfEngineBorrow = Borrow<PdfEnginePayload>;
std::optional<PdfEngineBorrow> borrow_pdf_engine(PyObject* o);
std::optional<PdfEngineBorrow> borrow_pdf_engine_mut(PyObject* o);

// The full signature of the constructor, "(page_width=None, ..., perf_out=None)".
std::string pdf_engine_text_signature();

}  // namespace qv::python
