#pragma once
// The per-document render pipeline: head-resource warnings, layout under the
// engine's strategy, page data, template bindings, page decorations, the
// plan, the JIT stage that joins the layers (or replays the plan), and the
// metrics and timing records. Re-entrant: batch jobs run it for many
// documents at once, each call touching only its own data and the read-only
// engine and prepared CSS.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "diag/diag_log.h"
#include "engine/engine_error.h"
#include "engine/layout_strategy.h"
#include "engine/page_data.h"
#include "engine/plan.h"
#include "engine/settings.h"
#include "font/font_registry.h"
#include "html/story/story.h"
#include "pdf/options.h"
#include "util/result.h"

namespace qv::engine {

class Engine;
struct PreparedCss;

struct DocumentRender {
  canvas::Document document;
  html::StoryMetadata metadata;  // the title and language the story read
  std::optional<PageData> page_data;  // only when the engine has page-data keys
};

// Writes the warnings of a parsed document (ignored head resources, SVG
// text the vector path omits, dropped attributes) to standard error and
// the debug log: once per document, whatever renders it.
void report_document_warnings(const Engine& engine, std::uint64_t doc_index, const html::Dom& dom,
                              std::string_view html);

// Parses the document once, writes its warnings and lays it out from that
// DOM: what single renders and replaying batch jobs share.
util::Result<LayoutOutcome, EngineError> parse_and_lay_out(const Engine& engine, std::uint64_t doc_index,
                                                           std::string_view html, const PreparedCss& prepared,
                                                           font::GlyphReport* glyph_sink, bool layout_events = true);

// `glyph_sink`, when given, receives the characters no font could draw.
// Without `layout_events` the pages hold no layout events: for output
// (PDF, page data) that never reads them.
util::Result<DocumentRender, EngineError> render_document(const Engine& engine, std::uint64_t doc_index,
                                                          std::string_view html, const PreparedCss& prepared,
                                                          font::GlyphReport* glyph_sink, bool layout_events = true);

// Joins the background layer in front of and the overlay layer after each
// page's commands (modes off and plan), or rebuilds the pages from the plan
// (plan and replay).
canvas::Document run_jit_stage(const Engine& engine, std::uint64_t doc_index, canvas::Document laid_out,
                               const canvas::Document* background, const canvas::Document* overlay,
                               const PageData* page_data, const JitPlan* plan);

struct JitTimings {
  double story_ms = 0;
  double layout_ms = 0;
  double plan_ms = 0;
  std::optional<double> finalize_ms;  // measured only with a debug log
};

// One "jit.metrics" record.
void write_jit_metrics(const diag::DiagLog& log, std::uint64_t doc_index, JitMode mode,
                       pdf::PdfVersion pdf_version, pdf::PdfProfile pdf_profile, const JitTimings& timings,
                       const canvas::Document& finished, const canvas::Document* overlay, const JitPlan* plan,
                       const PageData* page_data);

// Each detail as a JSON string literal (quotes included).
std::vector<std::string> quote_detail_strings(const std::vector<std::string>& details);

// The standard-error line of one warning, line feed included:
// "[quirevane][{channel}] doc {i}: {message}" and " (d1, d2, d3, ...)" when
// there are details (three at most, "..." when more). Control characters of
// the document's text are escaped as the log record escapes them, so a
// document cannot write terminal control sequences.
std::string asset_warning_line(std::uint64_t doc_index, const html::HtmlAssetWarning& warning,
                               std::string_view channel = "assets");

// The "jit.html_asset_warning" record (all details).
std::string asset_warning_record(std::uint64_t doc_index, const html::HtmlAssetWarning& warning);

// "off", "plan" or "replay" as the metrics record names the modes.
std::string_view jit_metrics_mode_name(JitMode mode);

}  // namespace qv::engine
