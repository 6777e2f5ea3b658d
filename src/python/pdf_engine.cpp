/*
 * Builds and rebuilds the engine behind the Python class PdfEngine. Constructor arguments are
 * bound to slots and converted through the kOptions table into PdfEngineOptions;
 * pdf_engine_settings then checks them in numbered steps and fills an EngineBuilder, from which
 * build_pdf_engine makes the engine. The payload keeps the engine together with its builder, so
 * rebuild_pdf_engine can copy the settings, change them and build again. Builds run without the
 * interpreter lock, so everything that touches Python objects has to happen before or after them.
 */
#include "python/pdf_engine.h"

#include "python/gil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

#include "python/binder.h"
#include "python/convert.h"
#include "python/engine_methods.h"
#include "python/errors.h"
#include "python/gil.h"
#include "python/option_parsers.h"
#include "python/type_objects.h"
#include "python/watermark_spec.h"
#include "util/utf8.h"

namespace qv::python {
namespace {

using PdfEngineInstance = Instance<PdfEnginePayload>;
using O = PdfEngineOptions;

// --- argument conversion, one converter per value kind ---

using Convert = bool (*)(PyObject*, O&);

// An empty value means the conversion failed with its Python error set, and the field keeps what
// it had. T and V differ where the field is itself an optional, such as optional<string> filled
// from a string.
template <typename T, typename V>
bool assign(T& field, std::optional<V>&& value) {
  if (!value) return false;
  field = std::move(*value);
  return true;
}

// Keeps the argument unread and takes no reference, so the call's arguments must outlive the
// options. This converter cannot fail: a wrong type shows up later, in pdf_engine_settings, after
// the converters of the whole table have run.
template <auto M>
bool object_option(PyObject* v, O& o) {
  o.*M = v;
  return true;
}
// The field is a template argument, so each option gets its own plain function that fits the
// Convert pointer in its table row. The converters below follow the same pattern and differ in the
// conversion they call.
template <auto M>
bool text_option(PyObject* v, O& o) {
  return assign(o.*M, to_text(v));
}
template <auto M>
bool text_list_option(PyObject* v, O& o) {
  return assign(o.*M, to_text_list(v));
}
template <auto M>
bool bool_option(PyObject* v, O& o) {
  return assign(o.*M, to_bool(v));
}
template <auto M>
bool f32_option(PyObject* v, O& o) {
  return assign(o.*M, to_f32(v));
}
template <auto M>
bool f64_option(PyObject* v, O& o) {
  return assign(o.*M, to_f64(v));
}
template <auto M>
bool u8_option(PyObject* v, O& o) {
  return assign(o.*M, to_u8(v));
}
template <auto M>
bool u64_option(PyObject* v, O& o) {
  return assign(o.*M, to_u64(v));
}
template <auto M>
bool string_map_option(PyObject* v, O& o) {
  return assign(o.*M, extract_string_map(v));
}
template <auto M>
bool watermark_spec_option(PyObject* v, O& o) {
  return assign(o.*M, extract_watermark_spec(v));
}

// The default in param is text. When a slot stays null the converter is not run and the initial
// value in PdfEngineOptions stands, so a default changed here must be changed there too. Row order
// is the positional order, so a row inserted in the middle shifts the arguments of positional
// callers.
struct OptionRow {
  Param param;
  Convert convert;
};

// The constructor's options in positional order; the text signature and
// the binder read the names and defaults from here.
constexpr std::array<OptionRow, 66> kOptions = {{
    {{"page_width", "None"}, object_option<&O::page_width>},
    {{"page_height", "None"}, object_option<&O::page_height>},
    {{"margin", "None"}, object_option<&O::margin>},
    {{"page_margins", "None"}, object_option<&O::page_margins>},
    {{"font_dirs", "None"}, text_list_option<&O::font_dirs>},
    {{"font_files", "None"}, text_list_option<&O::font_files>},
    {{"reuse_xobjects", "True"}, bool_option<&O::reuse_xobjects>},
    {{"svg_form_xobjects", "False"}, bool_option<&O::svg_form_xobjects>},
    {{"svg_raster_fallback", "False"}, bool_option<&O::svg_raster_fallback>},
    {{"unicode_support", "True"}, bool_option<&O::unicode_support>},
    {{"shape_text", "True"}, bool_option<&O::shape_text>},
    {{"unicode_metrics", "True"}, bool_option<&O::unicode_metrics>},
    {{"pdf_version", "None"}, object_option<&O::pdf_version>},
    {{"pdf_profile", "None"}, object_option<&O::pdf_profile>},
    {{"output_intent_icc", "None"}, text_option<&O::output_intent_icc>},
    {{"output_intent_identifier", "None"}, text_option<&O::output_intent_identifier>},
    {{"output_intent_info", "None"}, text_option<&O::output_intent_info>},
    {{"output_intent_components", "None"}, u8_option<&O::output_intent_components>},
    {{"color_space", "None"}, text_option<&O::color_space>},
    {{"document_lang", "None"}, text_option<&O::document_lang>},
    {{"document_title", "None"}, text_option<&O::document_title>},
    {{"header_first", "None"}, text_option<&O::header_first>},
    {{"header_each", "None"}, text_option<&O::header_each>},
    {{"header_last", "None"}, text_option<&O::header_last>},
    {{"header_x", "None"}, object_option<&O::header_x>},
    {{"header_y_from_top", "None"}, object_option<&O::header_y_from_top>},
    {{"header_font_name", "None"}, text_option<&O::header_font_name>},
    {{"header_font_size", "None"}, f32_option<&O::header_font_size>},
    {{"header_color", "None"}, text_option<&O::header_color>},
    {{"header_html_first", "None"}, text_option<&O::header_html_first>},
    {{"header_html_each", "None"}, text_option<&O::header_html_each>},
    {{"header_html_last", "None"}, text_option<&O::header_html_last>},
    {{"header_html_x", "None"}, object_option<&O::header_html_x>},
    {{"header_html_y_from_top", "None"}, object_option<&O::header_html_y_from_top>},
    {{"header_html_width", "None"}, object_option<&O::header_html_width>},
    {{"header_html_height", "None"}, object_option<&O::header_html_height>},
    {{"footer_first", "None"}, text_option<&O::footer_first>},
    {{"footer_each", "None"}, text_option<&O::footer_each>},
    {{"footer_last", "None"}, text_option<&O::footer_last>},
    {{"footer_x", "None"}, object_option<&O::footer_x>},
    {{"footer_y_from_bottom", "None"}, object_option<&O::footer_y_from_bottom>},
    {{"footer_font_name", "None"}, text_option<&O::footer_font_name>},
    {{"footer_font_size", "None"}, f32_option<&O::footer_font_size>},
    {{"footer_color", "None"}, text_option<&O::footer_color>},
    {{"watermark", "None"}, watermark_spec_option<&O::watermark>},
    {{"watermark_text", "None"}, text_option<&O::watermark_text>},
    {{"watermark_html", "None"}, text_option<&O::watermark_html>},
    {{"watermark_image", "None"}, text_option<&O::watermark_image>},
    {{"watermark_layer", "\"overlay\""}, text_option<&O::watermark_layer>},
    {{"watermark_semantics", "\"artifact\""}, text_option<&O::watermark_semantics>},
    {{"watermark_opacity", "0.15"}, f32_option<&O::watermark_opacity>},
    {{"watermark_rotation", "0.0"}, f32_option<&O::watermark_rotation>},
    {{"watermark_font_name", "None"}, text_option<&O::watermark_font_name>},
    {{"watermark_font_size", "None"}, f32_option<&O::watermark_font_size>},
    {{"watermark_color", "None"}, text_option<&O::watermark_color>},
    {{"paginated_context", "None"}, string_map_option<&O::paginated_context>},
    {{"template_binding", "None"}, object_option<&O::template_binding>},
    {{"layout_strategy", "None"}, text_option<&O::layout_strategy>},
    {{"accept_lazy_layout_cost", "False"}, bool_option<&O::accept_lazy_layout_cost>},
    {{"lazy_max_passes", "4"}, u64_option<&O::lazy_max_passes>},
    {{"lazy_budget_ms", "50.0"}, f64_option<&O::lazy_budget_ms>},
    {{"jit_mode", "None"}, text_option<&O::jit_mode>},
    {{"debug", "False"}, bool_option<&O::debug>},
    {{"debug_out", "None"}, text_option<&O::debug_out>},
    {{"perf", "False"}, bool_option<&O::perf>},
    {{"perf_out", "None"}, text_option<&O::perf_out>},
}};

// Signature needs the parameters side by side, without the converters between them. The copy is
// made at compile time and has static storage, so whatever refers to it stays valid for the life
// of the process.
constexpr std::array<Param, kOptions.size()> kParams = [] {
  std::array<Param, kOptions.size()> params{};
  for (std::size_t i = 0; i < kOptions.size(); ++i) params[i] = kOptions[i].param;
  return params;
}();

constexpr Signature kSignature{"PdfEngine.__new__()", kParams};

// The string_view makes this a comparison of characters; two const char pointers would compare
// addresses.
bool defaults_to_none(const Param& p) { return std::string_view(p.default_literal) == "None"; }

// --- validation helpers ---

template <typename T>
std::optional<T> value_or_raise(TextResult<T>&& r) {
  // The parser's message becomes the text of a ValueError. When the parsed type is itself optional
  // the result is nested: the outer level says whether parsing worked, the inner one whether there
  // is a value.
  if (!r) {
    raise_value_error(r.error());
    return std::nullopt;
  }
  return std::move(*r);
}

// The default grey of the text bands.
constexpr canvas::Color kBandGrey{0.333f, 0.333f, 0.333f};

// A band position read by parse_page_length, with its default when absent or
// without a value. nullopt: an error is set.
std::optional<float> band_length(PyObject* o, float fallback) {
  // A header_x of 50 gives 50, and one left out or given as None gives the fallback, 36 for that
  // option.
  std::optional<float> length;
  if (!parse_page_length(o, length)) return std::nullopt;
  return length.value_or(fallback);
}

// An empty string counts as given, so header_html_each="" is enough to choose the HTML header.
bool any_given(const std::optional<std::string>& a, const std::optional<std::string>& b,
               const std::optional<std::string>& c) {
  return a.has_value() || b.has_value() || c.has_value();
}

// A keyword option held as an object that must be a str.
std::optional<std::string> required_str(PyObject* o, const char* message) {
  // The type is tested before to_text so that the error is a ValueError with the option's own
  // wording.
  if (!PyUnicode_Check(o)) {
    raise_value_error(message);
    return std::nullopt;
  }
  return to_text(o);
}

// Steps 5 to 8: version, profile, output intent, colour space.
bool apply_pdf_options(const O& o, engine::EngineBuilder& b) {
  // Null stands for both a missing argument and None, since binding skips None for options whose
  // default is None.
  if (o.pdf_version != nullptr) {
    auto text = required_str(o.pdf_version, "pdf_version must be a string like '1.7' or '2.0'");
    if (!text) return false;
    auto version = value_or_raise(parse_pdf_version(*text));
    if (!version) return false;
    // An empty inner value is no error: the builder keeps the version it has.
    if (*version) b.pdf_version(**version);
  }
  if (o.pdf_profile != nullptr) {
    auto text = required_str(o.pdf_profile,
                             "pdf_profile must be a string like 'pdfua1', 'pdfua2', 'pdfa2a', 'pdfa2u', 'pdfa4', "
                             "'pdfa4e', 'pdfa4f', 'pdfvt1', 'wtpdf1r', 'wtpdf1a', 'tagged', or 'pdfx4'");
    if (!text) return false;
    auto profile = value_or_raise(parse_pdf_profile(*text));
    if (!profile) return false;
    b.pdf_profile(*profile);
  }
  // One of the four is enough to ask for an output intent, and the ICC profile is then required:
  // an identifier alone is refused.
  if (o.output_intent_icc || o.output_intent_identifier || o.output_intent_info || o.output_intent_components) {
    if (!o.output_intent_icc) {
      raise_value_error("output intent parameters require output_intent_icc (path or data URI)");
      return false;
    }
    auto icc = value_or_raise(resolve_output_intent_icc(*o.output_intent_icc));
    if (!icc) return false;
    if (icc->empty()) {
      raise_value_error("output_intent_icc resolved to empty bytes");
      return false;
    }
    // Without a count 3 is taken. The count is not compared with the profile bytes here. In the
    // message to_string prints the byte as a number, so 2 reads "got 2".
    const std::uint8_t components = o.output_intent_components.value_or(3);
    if (components != 1 && components != 3 && components != 4) {
      raise_value_error("output_intent_components must be one of 1, 3, or 4 (got " + std::to_string(components) +
                        ")");
      return false;
    }
    // A missing identifier becomes "Custom", but a blank one is trimmed to nothing and refused.
    // The trimmed form is what the output intent stores.
    std::string identifier(util::trim_unicode_white_space(o.output_intent_identifier.value_or("Custom")));
    if (identifier.empty()) {
      raise_value_error("output_intent_identifier cannot be empty");
      return false;
    }
    b.output_intent(pdf::OutputIntent{std::move(*icc), std::move(identifier), o.output_intent_info, components});
  }
  if (o.color_space) {
    auto space = value_or_raise(parse_color_space(*o.color_space));
    if (!space) return false;
    b.color_space(*space);
  }
  return true;
}

// Steps 10 and 11: the header (HTML or text) and the footer.
bool apply_bands(const O& o, engine::EngineBuilder& b) {
  // One HTML text is enough to replace the text header: header_first, header_each and header_last
  // are then ignored and header_x and header_y_from_top are not even parsed, so a bad value there
  // raises nothing.
  if (any_given(o.header_html_first, o.header_html_each, o.header_html_last)) {
    auto x = band_length(o.header_html_x, 36.0f);
    if (!x) return false;
    auto y = band_length(o.header_html_y_from_top, 18.0f);
    if (!y) return false;
    auto width = band_length(o.header_html_width, 540.0f);
    if (!width) return false;
    auto height = band_length(o.header_html_height, 42.0f);
    if (!height) return false;
    b.header_html(o.header_html_first, o.header_html_each, o.header_html_last, *x, *y, *width, *height);
  } else {
    // Positions are parsed before the check for header text, so an invalid header_x is an error
    // even when no header is asked for. The header_html_* positions are not read on this path.
    auto x = band_length(o.header_x, 36.0f);
    if (!x) return false;
    auto y = band_length(o.header_y_from_top, 18.0f);
    if (!y) return false;
    // An unreadable band colour falls back to grey; only the watermark's
    // colour is an error.
    const canvas::Color color =
        o.header_color ? parse_watermark_color(*o.header_color).value_or(kBandGrey) : kBandGrey;
    if (any_given(o.header_first, o.header_each, o.header_last))
      b.header(o.header_first, o.header_each, o.header_last, *x, *y, o.header_font_name.value_or("Helvetica"),
               o.header_font_size.value_or(9.0f), color);
  }

  // The footer is handled whichever header was chosen. Its positions too are parsed without footer
  // text, and its vertical distance is taken from the bottom edge.
  auto x = band_length(o.footer_x, 36.0f);
  if (!x) return false;
  auto y = band_length(o.footer_y_from_bottom, 24.0f);
  if (!y) return false;
  const canvas::Color color = o.footer_color ? parse_watermark_color(*o.footer_color).value_or(kBandGrey) : kBandGrey;
  if (any_given(o.footer_first, o.footer_each, o.footer_last))
    b.footer(o.footer_first, o.footer_each, o.footer_last, *x, *y, o.footer_font_name.value_or("Helvetica"),
             o.footer_font_size.value_or(9.0f), color);
  return true;
}

// Step 12: the watermark, from a WatermarkSpec or from the watermark_*
// options.
bool apply_watermark(const O& o, engine::EngineBuilder& b) {
  // Parsed ahead of everything else, so a bad watermark_semantics is refused even when no
  // watermark is set.
  auto semantics = value_or_raise(parse_watermark_semantics(o.watermark_semantics));
  if (!semantics) return false;
  // A WatermarkSpec wins outright: the other watermark_* options, including the semantics just
  // parsed, are not applied to it.
  if (o.watermark) {
    auto watermark = value_or_raise(parse_watermark_spec(*o.watermark));
    if (!watermark) return false;
    b.watermark(std::move(*watermark));
    return true;
  }
  // Without a source the remaining options are not checked, so a bad layer or opacity passes
  // unnoticed when there is nothing to draw.
  if (!any_given(o.watermark_text, o.watermark_html, o.watermark_image)) return true;
  auto layer = value_or_raise(parse_watermark_layer(o.watermark_layer));
  if (!layer) return false;
  // When several sources are given, text goes before HTML and HTML before the image; the losers
  // are dropped without an error.
  engine::Watermark w = o.watermark_text   ? engine::Watermark::text(*o.watermark_text)
                        : o.watermark_html ? engine::Watermark::html(*o.watermark_html)
                                           : engine::Watermark::image(*o.watermark_image);
  w.layer = *layer;
  w.semantics = *semantics;
  // A NaN opacity would survive the clamp and reach the PDF as an invalid
  // number; a non-finite rotation has no drawable meaning.
  if (!std::isfinite(o.watermark_opacity)) {
    raise_value_error("watermark_opacity must be a finite number");
    return false;
  }
  if (!std::isfinite(o.watermark_rotation)) {
    raise_value_error("watermark_rotation must be a finite number");
    return false;
  }
  // Finite values outside the range are pulled in, so 1.5 becomes 1 and -0.2 becomes 0, while
  // infinity was already refused above.
  w.opacity = std::clamp(o.watermark_opacity, 0.0f, 1.0f);
  w.rotation_deg = o.watermark_rotation;
  // Font name, size and colour are overridden when given; otherwise the watermark keeps the values
  // it was created with.
  if (o.watermark_font_name) w.font_name = *o.watermark_font_name;
  if (o.watermark_font_size) w.font_size = pt_from_points(*o.watermark_font_size);
  if (o.watermark_color) {
    auto color = parse_watermark_color(*o.watermark_color);
    if (!color) {
      raise_value_error("Invalid watermark_color: " + *o.watermark_color + ". Expected '#RRGGBB'.");
      return false;
    }
    w.color = *color;
  }
  b.watermark(std::move(w));
  return true;
}

// The options hold pointers borrowed from args and kwargs, so binding and building both happen
// within this call. The payload is finished before the instance is created, so a failed build
// leaves no Python object without an engine.
PyObject* pdfengine_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    auto options = bind_pdf_engine_options(args, kwargs);
    if (!options) return nullptr;
    std::unique_ptr<PdfEnginePayload> payload = build_pdf_engine(*options);
    if (!payload) return nullptr;
    return new_instance(type, std::move(payload));
  });
}

}  // namespace

std::optional<PdfEngineOptions> bind_pdf_engine_options(PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, kOptions.size()> slots{};
  if (!bind_arguments(kSignature, args, kwargs, slots)) return std::nullopt;
  PdfEngineOptions options;
  // Conversion follows the table order and stops at the first failure, so with both font_dirs and
  // debug wrong the error names font_dirs.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    PyObject* value = slots[i];
    if (value == nullptr) continue;
    // None equals leaving the option out where the signature shows None. For others, such as debug
    // or lazy_max_passes, None goes to the converter like any value.
    if (value == Py_None && defaults_to_none(kOptions[i].param)) continue;
    if (!kOptions[i].convert(value, options)) {
      prefix_argument_error(kOptions[i].param.name);
      return std::nullopt;
    }
  }
  return options;
}

// The order of the steps decides which error is raised when several options are wrong. On failure
// the half-filled builder is dropped and the Python error stays set.
std::optional<engine::EngineBuilder> pdf_engine_settings(const PdfEngineOptions& o) {
  engine::EngineBuilder b;

  // Step 1: the page size, only when both sides have a value.
  std::optional<float> width;
  std::optional<float> height;
  // Both sides are parsed even if one is missing, so a bad value is still reported; a valid
  // page_width alone leaves the builder's page size untouched.
  if (!parse_page_length(o.page_width, width) || !parse_page_length(o.page_height, height)) return std::nullopt;
  if (width && height) b.page_size(canvas::Size{pt_from_points(*width), pt_from_points(*height)});

  // Steps 2 and 3: margins and per-page margins.
  if (o.margin != nullptr) {
    auto margins = parse_margins(o.margin);
    if (!margins) return std::nullopt;
    b.margins(*margins);
  }
  if (o.page_margins != nullptr) {
    auto page_margins = parse_page_margins(o.page_margins);
    if (!page_margins) return std::nullopt;
    // An empty dict counts as no per-page margins. Otherwise the margins from step 2, or the
    // builder's own when none were given, are set again, which is why this must follow step 2.
    if (!page_margins->empty()) {
      b.page_margins(std::move(*page_margins));
      b.margins(b.settings().margins);  // marks the margins as explicit
    }
  }

  // Step 4: switches.
  b.reuse_xobjects(o.reuse_xobjects);
  b.unicode_support(o.unicode_support);
  b.shape_text(o.shape_text);
  b.svg_form_xobjects(o.svg_form_xobjects);
  b.svg_raster_fallback(o.svg_raster_fallback);
  b.unicode_metrics(o.unicode_metrics);

  // Steps 5 to 8.
  if (!apply_pdf_options(o, b)) return std::nullopt;

  // Step 9: document language and title, exactly as given.
  if (o.document_lang) b.document_lang(o.document_lang);
  if (o.document_title) b.document_title(o.document_title);

  // Steps 10 to 12.
  if (!apply_bands(o, b)) return std::nullopt;
  if (!apply_watermark(o, b)) return std::nullopt;

  // Step 13: page data; an empty map counts as given.
  if (o.paginated_context) {
    engine::PaginatedContext context;
    // The first entry whose text is no known operation ends the loop, and the message names its
    // key and text.
    for (const auto& [key, text] : *o.paginated_context) {
      auto op = engine::parse_paginated_context_op(text);
      if (!op) {
        raise_value_error(engine::invalid_paginated_context_op_message(key, text));
        return std::nullopt;
      }
      context.insert_or_assign(key, *op);
    }
    b.paginated_context(std::move(context));
  }

  // Step 14: template binding.
  if (o.template_binding != nullptr) {
    auto spec = parse_template_binding(o.template_binding);
    if (!spec) return std::nullopt;
    b.template_binding(std::move(*spec));
  }

  // Step 15: layout; the build checks the lazy limits.
  if (o.layout_strategy) {
    auto strategy = value_or_raise(parse_layout_strategy(*o.layout_strategy));
    if (!strategy) return std::nullopt;
    b.layout_strategy(*strategy);
  }
  // These three are passed on whether or not a strategy was named.
  b.accept_lazy_layout_cost(o.accept_lazy_layout_cost);
  b.lazy_max_passes(o.lazy_max_passes);
  b.lazy_budget_ms(o.lazy_budget_ms);

  // Step 16: plan mode.
  if (o.jit_mode) {
    auto mode = value_or_raise(parse_jit_mode(*o.jit_mode));
    if (!mode) return std::nullopt;
    b.jit_mode(*mode);
  }

  // Steps 17 and 18: a debug_out alone opens no log, a perf_out alone does.
  // The system cuts a path at a NUL, so such a path would create another
  // file than the one named: refused.
  if (o.debug) {
    // The default name is relative, so the system resolves it against the process's current
    // directory.
    const std::string path = o.debug_out.value_or("quirevane_jit.log");
    if (path.find('\0') != std::string::npos) {
      raise_value_error("debug_out must not contain a NUL character");
      return std::nullopt;
    }
    b.debug_out(std::filesystem::path(path));
  }
  // A given perf_out switches perf on even with perf=False; perf=True without a path uses the
  // engine's default log name.
  if (o.perf || o.perf_out) {
    const std::string path = o.perf_out.value_or(std::string(engine::kDefaultPerfLogName));
    if (path.find('\0') != std::string::npos) {
      raise_value_error("perf_out must not contain a NUL character");
      return std::nullopt;
    }
    b.perf(true);
    b.perf_out(std::filesystem::path(path));
  }

  // Steps 19 and 20: fonts, read by the build.
  if (o.font_dirs)
    for (const std::string& dir : *o.font_dirs) b.font_dir(dir);
  if (o.font_files)
    for (const std::string& file : *o.font_files) b.font_file(file);
  return b;
}

// No option's Python pointer is used after pdf_engine_settings returns, which is what allows the
// lock to be released for the build.
std::unique_ptr<PdfEnginePayload> build_pdf_engine(const PdfEngineOptions& options) {
  std::optional<engine::EngineBuilder> settings = pdf_engine_settings(options);
  if (!settings) return nullptr;
  // The build may wait (a log path naming a FIFO waits for its reader):
  // other Python threads go on meanwhile.
  auto built = [&] {
    // The release is scoped to the lambda, so the lock is held again before the error is turned
    // into a Python exception below.
    GilRelease release;
    // A copy is built, which leaves the settings whole to be moved into the payload.
    return rebuild_engine_builder(*settings).build();
  }();
  if (!built) {
    engine_error_to_pyerr(std::move(built.error()));
    return nullptr;
  }
  return std::make_unique<PdfEnginePayload>(std::move(built.value()), std::move(*settings));
}

engine::EngineBuilder rebuild_engine_builder(const engine::EngineBuilder& settings) {
  // The builder holds only values (strings, byte vectors, maps, paths), so
  // its copy shares nothing with the original.
  return engine::EngineBuilder(settings);
}

// The changed builder is a copy, and the payload is assigned after a successful build, so a
// failure leaves the old engine and settings in place. Other Python threads run during the build
// while it holds a pointer to the current engine, so the caller needs the exclusive borrow
// throughout.
util::Status<engine::EngineError> rebuild_pdf_engine(PdfEnginePayload& payload,
                                                     const std::function<void(engine::EngineBuilder&)>& change) {
  engine::EngineBuilder changed = rebuild_engine_builder(payload.settings);
  // The callback runs before the lock is released, so it may still use Python objects.
  change(changed);
  auto built = [&] {
    GilRelease release;
    return rebuild_engine_builder(changed).build(&payload.engine);
  }();
  // The engine error is returned as it is with no Python exception set; unlike build_pdf_engine,
  // converting it is left to the caller.
  if (!built) return util::unexpected(std::move(built.error()));
  // Engine and settings are replaced together, so the next rebuild starts from the options of the
  // engine in use.
  payload.engine = std::move(built.value());
  payload.settings = std::move(changed);
  return util::Ok{};
}

// The shared kind is what enter in method_frame.h takes for a method call; nullopt means the
// Python error is set.
std::optional<PdfEngineBorrow> borrow_pdf_engine(PyObject* o) {
  return borrow_instance<PdfEnginePayload>(o, require_type(pdf_engine_type_object, "PdfEngine"), "PdfEngine",
                                           BorrowKind::Shared);
}

// For callers that replace the payload's contents, as rebuild_pdf_engine does.
std::optional<PdfEngineBorrow> borrow_pdf_engine_mut(PyObject* o) {
  return borrow_instance<PdfEnginePayload>(o, require_type(pdf_engine_type_object, "PdfEngine"), "PdfEngine",
                                           BorrowKind::Exclusive);
}

std::string pdf_engine_text_signature() { return text_signature(kParams); }

PyObject* pdf_engine_type_object() {
  // Process-wide: created once under the interpreter lock and kept.
  static PyObject* type = nullptr;
  // A failed creation leaves the pointer null, so the next call tries again. The type is returned
  // without a new reference; whoever stores it takes its own, as add_class does through
  // PyModule_AddObjectRef.
  if (type == nullptr) {
    // ClassSpec is given the address of this string, so it is static rather than a local that
    // would end with the call.
    static const std::string doc = signature_docstring("PdfEngine", kParams);
    type = create_heap_type(ClassSpec{"_quirevane.PdfEngine", &doc, static_cast<int>(sizeof(PdfEngineInstance)),
                                      instance_dealloc<PdfEnginePayload>, pdfengine_new, pdf_engine_methods(),
                                      pdf_engine_properties()});
  }
  return type;
}

}  // namespace qv::python
