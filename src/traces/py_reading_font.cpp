#include <cmath>

#include "traces/font_usage.h"
#include "traces/py_builders.h"
#include "traces/py_common.h"
#include "traces/text_draws.h"

namespace qv::traces {

using namespace py;

PyObject* owner_to_py_dict(const OwnerRecord& owner) {
  if (!owner.has_identity()) Py_RETURN_NONE;
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  static const char* const keys[] = {"selector", "dom_path", "role", "component", "tag", "id", "classes"};
  for (std::size_t i = 0; i < 7; ++i) {
    if (!set(d.get(), keys[i], opt_str(owner.field(i)))) return nullptr;
  }
  if (!set(d.get(), "label", opt_str(owner.label()))) return nullptr;
  return d.release();
}

namespace {

float positive_or_zero(float v) { return v > 0.0f ? v : 0.0f; }

PyObject* block_dict(const TextDraw& t) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  const float w = positive_or_zero(t.x1 - t.x0);
  const float h = positive_or_zero(t.y1 - t.y0);
  PyRef bbox = PyRef::steal(PyDict_New());
  if (!bbox || !set(bbox.get(), "x", f32(t.x0)) || !set(bbox.get(), "y", f32(t.y0)) || !set(bbox.get(), "w", f32(w)) ||
      !set(bbox.get(), "h", f32(h)))
    return nullptr;
  PyRef path = PyRef::steal(PyList_New(0));
  if (!path) return nullptr;
  for (const auto& role : t.tag_path) {
    if (!append(path.get(), str(role))) return nullptr;
  }
  if (!set(d.get(), "index", u64(t.index)) || !set(d.get(), "command_index", u64(t.command_index)) ||
      !set(d.get(), "kind", literal_str(t.kind)) || !set(d.get(), "text", str(t.text)) || !set(d.get(), "x", f32(t.x0)) ||
      !set(d.get(), "y", f32(t.y0)) || !set(d.get(), "w", f32(w)) || !set(d.get(), "h", f32(h)) ||
      !set(d.get(), "bbox", bbox.release()) || !set(d.get(), "top_role", opt_str(t.top_role)) ||
      !set(d.get(), "tag_path", path.release()) || !set(d.get(), "owner", owner_to_py_dict(t.owner)))
    return nullptr;
  return d.release();
}

}  // namespace

PyObject* build_render_reading_order_trace(const canvas::Document& document, const font::FontRegistry& registry) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d || !set(d.get(), "schema", str("quirevane.pdf.reading_order_trace.v1")) ||
      !set(d.get(), "schema_version", i64(1)) || !set(d.get(), "seed_only", boolean(true)) ||
      !set(d.get(), "extractor", str("render_time_commands")) || !set(d.get(), "source", str("engine_render_time")))
    return nullptr;
  PyRef pages = PyRef::steal(PyList_New(0));
  if (!pages) return nullptr;
  const float width = document.page_size.width.to_f32();
  const float height = document.page_size.height.to_f32();
  std::uint64_t total = 0, non_empty = 0, artifacts = 0, untagged = 0, draw_forms = 0, define_forms = 0;
  PageTextDraws td;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    collect_text_draws_into(document.pages[i].commands, registry, td);
    PyRef blocks = PyRef::steal(PyList_New(0));
    if (!blocks) return nullptr;
    for (const auto& t : td.draws) {
      if (!append(blocks.get(), block_dict(t))) return nullptr;
    }
    PyRef p = PyRef::steal(PyDict_New());
    if (!p || !set(p.get(), "page_index", u64(i)) || !set(p.get(), "page", u64(i + 1)) ||
        !set(p.get(), "width", f32(width)) || !set(p.get(), "height", f32(height)) ||
        !set(p.get(), "block_count", u64(td.draws.size())) || !set(p.get(), "blocks", blocks.release()) ||
        !set(p.get(), "draw_form_count", u64(td.draw_form_count)) ||
        !set(p.get(), "define_form_count", u64(td.define_form_count)) ||
        !set(p.get(), "artifact_text_blocks_excluded", u64(td.artifact_text_draws)) || !append(pages.get(), p.release()))
      return nullptr;
    total = sat_add(total, td.draws.size());
    if (!td.draws.empty()) non_empty = sat_add(non_empty, 1);
    artifacts = sat_add(artifacts, td.artifact_text_draws);
    untagged = sat_add(untagged, td.untagged_text_draws);
    draw_forms = sat_add(draw_forms, td.draw_form_count);
    define_forms = sat_add(define_forms, td.define_form_count);
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  if (draw_forms > 0) {
    PyRef w = PyRef::steal(PyDict_New());
    if (!w || !set(w.get(), "code", str("RENDER_TIME_TRACE_DRAW_FORM_PRESENT")) ||
        !set(w.get(), "message",
             str("Render-time reading-order trace excludes text inside drawn form XObjects (seed limitation).")) ||
        !append(warnings.get(), w.release()))
      return nullptr;
  }
  PyRef s = PyRef::steal(PyDict_New());
  if (!s || !set(s.get(), "page_count", u64(document.pages.size())) || !set(s.get(), "total_blocks", u64(total)) ||
      !set(s.get(), "non_empty_pages", u64(non_empty)) || !set(s.get(), "artifact_text_blocks_excluded", u64(artifacts)) ||
      !set(s.get(), "untagged_text_blocks", u64(untagged)) || !set(s.get(), "draw_form_count_total", u64(draw_forms)) ||
      !set(s.get(), "define_form_count_total", u64(define_forms)))
    return nullptr;
  if (!set(d.get(), "ok", boolean(true)) || !set(d.get(), "pages", pages.release()) ||
      !set(d.get(), "summary", s.release()) || !set(d.get(), "warnings", warnings.release()) ||
      !set(d.get(), "generated_at_unix_ms", i64(unix_ms_now())))
    return nullptr;
  return d.release();
}

namespace {

bool start_target(PyObject* t, const char* target, const char* outcome, const char* source, bool deterministic,
                  const std::string& requested, const std::string& resolved) {
  return set(t, "target", str(target)) && set(t, "outcome", str(outcome)) && set(t, "source", str(source)) &&
         set(t, "deterministic", boolean(deterministic)) && set(t, "requested_name", str(requested)) &&
         set(t, "resolved_name", str(resolved));
}

bool registered_keys(PyObject* t, const font::FontResolutionRecord& rec) {
  PyRef debug = PyRef::steal(PyDict_New());
  return debug && set(debug.get(), "source_identifier", str(rec.source_identifier)) &&
         set(t, "resolved_file_name", opt_str(rec.resolved_file_name)) &&
         set(t, "program_kind", str(rec.is_cff ? "opentype_cff" : "truetype")) && set(t, "debug", debug.release());
}

PyObject* pdf_target(const FontResolution& r) {
  PyRef t = PyRef::steal(PyDict_New());
  if (!t) return nullptr;
  bool ok;
  switch (r.pdf) {
    case PdfOutcome::Registered:
      ok = start_target(t.get(), "pdf", "registered", source_kind_name(r.record->source_kind), true, r.requested_clean,
                        r.record->resolved_name) &&
           registered_keys(t.get(), *r.record);
      break;
    case PdfOutcome::Base14:
    case PdfOutcome::Base14Fallback:
      ok = start_target(t.get(), "pdf", r.pdf == PdfOutcome::Base14 ? "base14" : "base14_fallback", "base14", true,
                        r.requested_clean, r.resolved_clean) &&
           set(t.get(), "resolved_file_name", none()) && set(t.get(), "program_kind", none());
      break;
    default:
      ok = start_target(t.get(), "pdf", "viewer_fallback", "pdf_viewer", false, r.requested_clean, r.resolved_clean) &&
           set(t.get(), "resolved_file_name", none()) && set(t.get(), "program_kind", none()) &&
           set(t.get(), "warning", str(kViewerFallbackWarning));
  }
  return ok ? t.release() : nullptr;
}

PyObject* raster_target(const FontResolution& r) {
  PyRef t = PyRef::steal(PyDict_New());
  if (!t) return nullptr;
  bool ok;
  if (r.raster == RasterOutcome::Registered) {
    ok = start_target(t.get(), "raster_preview", "registered", source_kind_name(r.record->source_kind), true,
                      r.requested_clean, r.record->resolved_name) &&
         registered_keys(t.get(), *r.record);
  } else if (r.raster == RasterOutcome::SystemFallback) {
    PyRef names = PyRef::steal(PyList_New(0));
    PyRef debug = PyRef::steal(PyDict_New());
    ok = names && debug;
    for (std::size_t i = 0; ok && i < r.system->candidate_file_names.size(); ++i)
      ok = append(names.get(), str(r.system->candidate_file_names[i]));
    ok = ok && set(debug.get(), "resolved_path", str(r.system->resolved_path.string())) &&
         start_target(t.get(), "raster_preview", "system_fallback", "system", false, r.requested_clean,
                      r.resolved_clean) &&
         set(t.get(), "matched_family", str(r.system->matched_family)) &&
         set(t.get(), "resolved_file_name", str(r.system->resolved_file_name)) &&
         set(t.get(), "candidate_file_names", names.release()) && set(t.get(), "debug", debug.release()) &&
         set(t.get(), "warning", str(kSystemFallbackWarning));
  } else {
    ok = start_target(t.get(), "raster_preview", "unresolved", "unresolved", false, r.requested_clean,
                      r.resolved_clean) &&
         set(t.get(), "resolved_file_name", none()) && set(t.get(), "program_kind", none()) &&
         set(t.get(), "warning", str(kUnresolvedWarning));
  }
  return ok ? t.release() : nullptr;
}

}  // namespace

PyObject* build_font_resolution_trace(const std::vector<canvas::Page>& pages, const font::FontRegistry& registry) {
  const FontUsageTable usage = collect_document_font_usage(pages);
  PyRef fonts = PyRef::steal(PyList_New(0));
  if (!fonts) return nullptr;
  std::uint64_t det = 0, nondet = 0, viewer = 0, system = 0, unresolved = 0;
  for (const auto& [key, use] : usage) {
    const FontResolution r = resolve_font_request(key, registry);
    PyRef rec = PyRef::steal(PyDict_New());
    if (!rec || !set(rec.get(), "requested_name", str(key.requested_name)) ||
        !set(rec.get(), "resolved_name", str(key.resolved_name)) ||
        !set(rec.get(), "fallback_reason", opt_str(key.fallback_reason)) ||
        !set(rec.get(), "text_draw_count", u64(use.text_draw_count)) ||
        !set(rec.get(), "transformed_text_draw_count", u64(use.transformed_text_draw_count)) ||
        !set(rec.get(), "glyph_run_count", u64(use.glyph_run_count)) ||
        !set(rec.get(), "sample_text", opt_str(use.sample_text)) || !set(rec.get(), "pdf_target", pdf_target(r)) ||
        !set(rec.get(), "raster_target", raster_target(r)) ||
        !set(rec.get(), "deterministic", boolean(r.deterministic())) || !append(fonts.get(), rec.release()))
      return nullptr;
    if (r.deterministic()) {
      det = sat_add(det, 1);
    } else {
      nondet = sat_add(nondet, 1);
    }
    if (r.pdf == PdfOutcome::ViewerFallback) viewer = sat_add(viewer, 1);
    if (r.raster == RasterOutcome::SystemFallback) system = sat_add(system, 1);
    if (r.raster == RasterOutcome::Unresolved) unresolved = sat_add(unresolved, 1);
  }
  PyRef warnings = PyRef::steal(PyList_New(0));
  if (!warnings) return nullptr;
  const std::pair<std::uint64_t, const char*> texts[] = {
      {viewer, "pdf viewer fallback detected for {} font request(s)"},
      {system, "host system raster fallback detected for {} font request(s)"},
      {unresolved, "unresolved raster font target detected for {} font request(s)"}};
  for (const auto& [count, text] : texts) {
    if (count == 0) continue;
    std::string s = text;
    s.replace(s.find("{}"), 2, std::to_string(count));
    if (!append(warnings.get(), str(s))) return nullptr;
  }
  PyRef summary = PyRef::steal(PyDict_New());
  PyRef d = PyRef::steal(PyDict_New());
  if (!summary || !d || !set(summary.get(), "font_count", u64(usage.size())) ||
      !set(summary.get(), "deterministic_font_count", u64(det)) ||
      !set(summary.get(), "nondeterministic_font_count", u64(nondet)) ||
      !set(summary.get(), "pdf_viewer_fallback_count", u64(viewer)) ||
      !set(summary.get(), "raster_system_fallback_count", u64(system)) ||
      !set(summary.get(), "unresolved_target_count", u64(unresolved)) ||
      !set(d.get(), "schema", str("quirevane.font_resolution_trace.v1")) || !set(d.get(), "schema_version", i64(1)) ||
      !set(d.get(), "extractor", str("render_time_commands")) || !set(d.get(), "source", str("engine_render_time")) ||
      !set(d.get(), "summary", summary.release()) || !set(d.get(), "fonts", fonts.release()) ||
      !set(d.get(), "warnings", warnings.release()))
    return nullptr;
  return d.release();
}

}  // namespace qv::traces
