/*
 * Turns one HTML document into finished page lists. render_document sets the order: parse and lay
 * out, gather page data, resolve template bindings, paint the decoration layers, write the plan if
 * the mode asks for one, then join the layers or replay the plan in run_jit_stage. Page data comes
 * before the decorations because they receive it, and a failed layout or binding step ends the
 * render with its error. Helper functions build the warnings, as lines for standard error and JSON
 * records for the debug log, and the metrics record. The timings taken along the way feed both the
 * metrics and the perf log.
 */
#include "engine/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "diag/perf.h"
#include "engine/css_stage.h"
#include "engine/decorations.h"
#include "engine/engine.h"
#include "engine/layout_strategy.h"
#include "engine/record_format.h"
#include "html/dom/dom.h"
#include "pdfops/template_binding.h"
#include "util/free_heap.h"

namespace qv::engine {
namespace {

constexpr std::size_t kMaxPrintedDetails = 3;

// Free heap at least this large when a document is laid out is handed back
// before its pages are written.
constexpr std::size_t kReturnedHeapBytes = std::size_t{8} << 20;

// Control characters (C0, DEL and C1) in the forms the log records use:
// \t \n \r, otherwise \u00xx. Everything else, quotes and backslashes
// included, is printed as it stands.
void append_terminal_safe(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](unsigned v) {
    out += "\\u00";
    out += kHex[(v >> 4) & 0xF];
    out += kHex[v & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      escape(static_cast<unsigned char>(text[i + 1]));
      // Skips the second byte, which would otherwise be copied to the output after its own escape.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::uint64_t count_commands(const canvas::Document& doc) {
  std::uint64_t n = 0;
  for (const canvas::Page& p : doc.pages) n += p.commands.size();
  return n;
}

struct FormCounts {
  std::uint64_t defs = 0, draws = 0, svg_defs = 0, svg_draws = 0;
};

// Adds to the counts passed in without clearing them, so several documents can be summed in one
// struct. Isolated definitions and filtered draws share the counters of the plain ones, and the
// SVG counts are a subset of them.
void count_forms(const canvas::Document& doc, FormCounts& counts) {
  auto is_svg = [](const std::string& id) { return id.starts_with("svg:"); };
  for (const canvas::Page& p : doc.pages) {
    for (const canvas::Command& c : p.commands) {
      if (const auto* d = c.get_if<canvas::cmd::DefineForm>()) {
        ++counts.defs;
        counts.svg_defs += is_svg(d->resource_id);
      } else if (const auto* d2 = c.get_if<canvas::cmd::DefineIsolatedForm>()) {
        ++counts.defs;
        counts.svg_defs += is_svg(d2->resource_id);
      } else if (const auto* f = c.get_if<canvas::cmd::DrawForm>()) {
        ++counts.draws;
        counts.svg_draws += is_svg(f->resource_id);
      } else if (const auto* f2 = c.get_if<canvas::cmd::DrawFilteredForm>()) {
        ++counts.draws;
        counts.svg_draws += is_svg(f2->resource_id);
      }
    }
  }
}

// In data from aggregate_page_data each page holds every configured key, so 2 keys over 3 pages
// give 2 + 3 * 2 = 8 entries.
std::uint64_t page_data_entries(const PageData& data) {
  std::uint64_t n = data.totals.size();
  for (const PageValueMap& page : data.pages) n += page.size();
  return n;
}

}  // namespace

std::string_view jit_metrics_mode_name(JitMode mode) {
  switch (mode) {
    case JitMode::Off:
      return "off";
    case JitMode::Plan:
      return "plan";
    case JitMode::PlanAndReplay:
      return "replay";
  }
  return "off";
}

std::vector<std::string> quote_detail_strings(const std::vector<std::string>& details) {
  std::vector<std::string> out;
  out.reserve(details.size());
  for (const std::string& d : details) out.push_back("\"" + diag::json_escape(d) + "\"");
  return out;
}

// The message and the details pass through the escaping, while the channel is put in as given.
// Four details a, b, c and d print as "(a, b, c, ...)"; exactly three print without the dots.
std::string asset_warning_line(std::uint64_t doc_index, const html::HtmlAssetWarning& warning,
                               std::string_view channel) {
  std::string line = "[quirevane][";
  line += channel;
  line += "] doc ";
  line += std::to_string(doc_index);
  line += ": ";
  append_terminal_safe(line, warning.message);
  if (!warning.details.empty()) {
    line += " (";
    const std::size_t shown = std::min(warning.details.size(), kMaxPrintedDetails);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) line += ", ";
      append_terminal_safe(line, warning.details[i]);
    }
    if (warning.details.size() > kMaxPrintedDetails) line += ", ...";
    line += ')';
  }
  line += '\n';
  return line;
}

// Unlike the printed line, the record names the warning's kind and does not end in a line feed. A
// warning without details gets an empty array.
std::string asset_warning_record(std::uint64_t doc_index, const html::HtmlAssetWarning& warning) {
  std::string rec = "{\"type\":\"jit.html_asset_warning\",\"doc_id\":";
  rec += std::to_string(doc_index);
  rec += ",\"kind\":\"";
  rec += diag::json_escape(warning.kind);
  rec += "\",\"message\":\"";
  rec += diag::json_escape(warning.message);
  rec += "\",\"details\":[";
  const auto quoted = quote_detail_strings(warning.details);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (i > 0) rec += ',';
    rec += quoted[i];
  }
  rec += "]}";
  return rec;
}

// When a replay is asked for but there is no plan, or the replay returns nothing, control falls
// through to the joins. laid_out is still whole at that point, because the replay is not given it;
// after a successful replay it is simply dropped.
canvas::Document run_jit_stage(const Engine& engine, std::uint64_t doc_index, canvas::Document laid_out,
                               const canvas::Document* background, const canvas::Document* overlay,
                               const PageData* /*page_data*/, const JitPlan* plan) {
  if (engine.jit_mode() == JitMode::PlanAndReplay && plan != nullptr) {
    // The plan already holds the layers as placements.
    if (auto replayed = replay_jit_plan(engine, doc_index, *plan)) return std::move(*replayed);
  }
  // The layers have one page per page by construction; the joins check it.
  if (background != nullptr) prepend_layer_commands(laid_out.pages, background->pages);
  if (overlay != nullptr) append_layer_commands(laid_out.pages, overlay->pages);
  return laid_out;
}

// Without a log nothing is counted or built. The command count is taken from the finished pages,
// so layers joined to them are part of it, while a null overlay, plan or page data is written as
// 0.
void write_jit_metrics(const diag::DiagLog& log, std::uint64_t doc_index, JitMode mode,
                       pdf::PdfVersion pdf_version, pdf::PdfProfile pdf_profile, const JitTimings& timings,
                       const canvas::Document& finished, const canvas::Document* overlay, const JitPlan* plan,
                       const PageData* page_data) {
  if (!log) return;
  FormCounts forms;
  count_forms(finished, forms);
  if (overlay != nullptr) count_forms(*overlay, forms);
  std::string rec = "{\"type\":\"jit.metrics\",\"doc_id\":";
  rec += std::to_string(doc_index);
  rec += ",\"mode\":\"";
  rec += jit_metrics_mode_name(mode);
  rec += "\",\"pdf_version\":\"";
  rec += pdf::version_text(pdf_version);
  rec += "\",\"pdf_profile\":\"";
  rec += pdf::profile_name(pdf_profile);
  rec += "\",\"timing_ms\":{\"story\":";
  rec += record_number(timings.story_ms);
  rec += ",\"layout\":";
  rec += record_number(timings.layout_ms);
  rec += ",\"plan\":";
  rec += record_number(timings.plan_ms);
  rec += ",\"finalize\":";
  // A time that was not measured is written as null, which keeps it distinct from a measured 0.
  rec += timings.finalize_ms ? record_number(*timings.finalize_ms) : std::string("null");
  rec += "},\"counts\":{\"pages\":";
  rec += std::to_string(finished.pages.size());
  rec += ",\"commands\":";
  rec += std::to_string(count_commands(finished));
  rec += ",\"overlay_commands\":";
  rec += std::to_string(overlay != nullptr ? count_commands(*overlay) : 0);
  rec += ",\"form_defs\":";
  rec += std::to_string(forms.defs);
  rec += ",\"form_draws\":";
  rec += std::to_string(forms.draws);
  rec += ",\"svg_form_defs\":";
  rec += std::to_string(forms.svg_defs);
  rec += ",\"svg_form_draws\":";
  rec += std::to_string(forms.svg_draws);
  rec += ",\"paintables\":";
  rec += std::to_string(plan != nullptr ? plan->paintables.size() : 0);
  rec += ",\"placements\":";
  rec += std::to_string(plan != nullptr ? plan->placement_count() : 0);
  rec += ",\"page_data_entries\":";
  rec += std::to_string(page_data != nullptr ? page_data_entries(*page_data) : 0);
  rec += "}}";
  log.write_line(rec);
}

void report_document_warnings(const Engine& engine, std::uint64_t doc_index, const html::Dom& dom,
                              std::string_view html) {
  const diag::DiagLog& debug_log = engine.debug_log();
  std::vector<html::HtmlAssetWarning> warnings = html::html_asset_warnings(dom);
  // The check for SVG text that the vector path omits applies only when there is no raster
  // fallback.
  if (!engine.svg_raster_fallback()) {
    if (auto w = html::svg_text_warning(dom)) warnings.push_back(std::move(*w));
  }
  for (const html::HtmlAssetWarning& w : warnings) {
    const std::string line = asset_warning_line(doc_index, w);
    // One write per line, so lines of concurrent documents do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
    // The line goes to standard error in any case; the record is added only when a debug log is
    // open.
    if (debug_log) debug_log.write_line(asset_warning_record(doc_index, w));
  }
  // This check reads the HTML source instead of the tree, and its line carries the channel "html"
  // in place of the default "assets".
  if (const std::optional<html::HtmlAssetWarning> w = html::html_attribute_warning(html)) {
    const std::string line = asset_warning_line(doc_index, *w, "html");
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (debug_log) debug_log.write_line(asset_warning_record(doc_index, *w));
  }
}

util::Result<LayoutOutcome, EngineError> parse_and_lay_out(const Engine& engine, std::uint64_t doc_index,
                                                           std::string_view html, const PreparedCss& prepared,
                                                           font::GlyphReport* glyph_sink, bool layout_events) {
  // One parse serves the warnings and every layout pass.
  const diag::Stopwatch parse_timer;
  html::Dom dom = html::parse_story_dom(html, engine.perf_log(), doc_index);
  const double parse_ms = parse_timer.elapsed_ms();
  // The report has to come before the layout call, which takes the tree by move. It also means
  // that the warnings are out even when the layout then fails.
  report_document_warnings(engine, doc_index, dom, html);
  return layout_parsed_document(engine, doc_index, std::move(dom), prepared, glyph_sink, parse_ms, layout_events);
}

util::Result<DocumentRender, EngineError> render_document(const Engine& engine, std::uint64_t doc_index,
                                                          std::string_view html, const PreparedCss& prepared,
                                                          font::GlyphReport* glyph_sink, bool layout_events) {
  const diag::DiagLog& debug_log = engine.debug_log();
  const diag::DiagLog& perf_log = engine.perf_log();

  auto laid = parse_and_lay_out(engine, doc_index, html, prepared, glyph_sink, layout_events);
  if (!laid) return util::unexpected(std::move(laid).error());
  LayoutOutcome& outcome = laid.value();

  DocumentRender result;
  result.metadata = std::move(outcome.metadata);
  if (engine.paginated_context()) {
    // Read before any layer is joined, so Meta commands in the decorations are not collected. The
    // result owns copies of the strings and stays valid when the document is moved away below.
    result.page_data = aggregate_page_data(outcome.document, *engine.paginated_context());
  }
  const PageData* page_data = result.page_data ? &*result.page_data : nullptr;

  // The plan time covers the template bindings and the painting of the decorations as well as the
  // plan itself, so it can be above 0 even in mode Off.
  const diag::Stopwatch plan_timer;
  std::uint64_t binding_count = 0;
  if (engine.template_binding()) {
    // Only the number of bindings is kept, for the perf counts; an error from the resolver ends
    // the render before anything is painted.
    auto bindings = pdfops::resolve_page_template_bindings(outcome.document.pages, *engine.template_binding());
    if (!bindings) return util::unexpected(std::move(bindings).error());
    binding_count = bindings->size();
  }

  DecorationLayers layers = paint_page_canvas(engine, outcome.document, prepared, page_data, glyph_sink);
  // Both pointers refer into layers, which has to live until the JIT stage and the metrics are
  // done. Null means that no such layer was painted.
  const canvas::Document* background = layers.background ? &*layers.background : nullptr;
  const canvas::Document* overlay = layers.overlay ? &*layers.overlay : nullptr;

  std::optional<JitPlan> plan;
  // The plan has to be written before the JIT stage, which moves outcome.document away.
  if (engine.jit_mode() != JitMode::Off) {
    plan = write_jit_plan(doc_index, outcome.document, background, overlay, result.page_data, debug_log,
                          *engine.font_registry());
  }
  JitTimings timings;
  timings.story_ms = outcome.story_ms;
  timings.layout_ms = outcome.layout_ms;
  timings.plan_ms = plan_timer.elapsed_ms();

  const JitPlan* plan_ptr = plan ? &*plan : nullptr;
  // Both branches run the same stage. The clock and the metrics record are used only with a debug
  // log, so finalize_ms stays empty without one.
  if (debug_log) {
    const diag::Stopwatch finalize_timer;
    result.document = run_jit_stage(engine, doc_index, std::move(outcome.document), background, overlay,
                                    page_data, plan_ptr);
    timings.finalize_ms = finalize_timer.elapsed_ms();
    const pdf::PdfOptions& opts = engine.pdf_options();
    write_jit_metrics(debug_log, doc_index, engine.jit_mode(), opts.pdf_version, opts.pdf_profile, timings,
                      result.document, overlay, plan_ptr, page_data);
  } else {
    result.document = run_jit_stage(engine, doc_index, std::move(outcome.document), background, overlay,
                                    page_data, plan_ptr);
  }

  // The tree, the story and the layout's records are gone: a large document
  // leaves much of its heap free, resident beside the page lists, while the
  // writer adds its streams on top.
  if (util::free_heap_bytes() >= kReturnedHeapBytes) util::return_free_heap();

  if (perf_log) {
    perf_log.perf_span("story", doc_index, timings.story_ms);
    perf_log.perf_span("layout", doc_index, timings.layout_ms);
    perf_log.perf_span("plan", doc_index, timings.plan_ms);
    // This span appears only when the debug log is open as well, because only then is the time
    // taken.
    if (timings.finalize_ms) perf_log.perf_span("finalize", doc_index, *timings.finalize_ms);
    // The counts describe the finished document, decoration layers included; template_bindings is
    // 0 when no binding is configured.
    perf_log.perf_counts("doc", doc_index,
                         {{"pages", static_cast<std::uint64_t>(result.document.pages.size())},
                          {"commands", count_commands(result.document)},
                          {"template_bindings", binding_count}});
  }
  return result;
}

}  // namespace qv::engine
