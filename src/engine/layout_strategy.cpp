/*
 * Runs layout passes over a document and decides when to stop. The document entry points wrap a
 * parsed DOM in a closure that builds the story and paginates it; the strategy loop calls that
 * closure once when eager, or repeatedly when lazy, comparing each result's fingerprint with the
 * one before. Times add up over the passes, while document, metadata and glyph report are
 * replaced, so the last pass wins. The strategy's log records and the caller's glyph sink are
 * written only after the loop has ended without a failed pass.
 */
#include "engine/layout_strategy.h"

#include <cstdio>
#include <string>
#include <utility>

#include "canvas/debug_text.h"
#include "diag/perf.h"
#include "engine/css_stage.h"
#include "engine/engine.h"
#include "engine/pipeline.h"
#include "engine/record_format.h"
#include "html/dom/dom.h"
#include "html/story/story.h"
#include "layout/paginate/paginator.h"
#include "layout/recorder.h"
#include "util/siphash.h"

namespace qv::engine {
namespace {

// Debug text is handed to the hash in pieces of about this size, so a large
// document never needs its whole text in memory.
constexpr std::size_t kFingerprintChunk = 64 * 1024;

// When given, `release` points at the same object `dom` refers to, so after the story is built
// `dom` is empty and no further pass may use it. A pagination error is returned after the story's
// warnings have already been written.
util::Result<LayoutPassResult, EngineError> run_one_pass(const Engine& engine, std::uint64_t doc_index,
                                                         const html::Dom& dom, const PreparedCss& prepared,
                                                         bool collect_glyphs, double parse_ms, bool layout_events,
                                                         bool report_warnings, html::Dom* release = nullptr) {
  LayoutPassResult out;
  const diag::Stopwatch story_timer;
  html::Story story = html::build_html_story(dom, prepared.stylesheet, engine.font_registry(), engine.assets(),
                                             collect_glyphs ? &out.glyph_report : nullptr,
                                             engine.svg_form_xobjects(), engine.svg_raster_fallback(),
                                             engine.perf_log(), doc_index);
  // Nothing reads the document after its last story: its memory goes
  // before the layout's comes.
  if (release != nullptr) *release = html::Dom();
  // Read after the DOM is released, so the time to free it counts as story time.
  out.story_ms = parse_ms + story_timer.elapsed_ms();
  // Every pass builds the same story of the one DOM: its warnings are
  // written by the first only.
  if (report_warnings) {
    for (const html::HtmlAssetWarning& w : story.warnings) {
      // One write per line, so lines of concurrent documents do not mix.
      const std::string line = asset_warning_line(doc_index, w, "svg");
      std::fwrite(line.data(), 1, line.size(), stderr);
      if (engine.debug_log()) engine.debug_log().write_line(asset_warning_record(doc_index, w));
    }
  }
  out.metadata = std::move(story.metadata);

  layout::DocTemplate tpl;
  tpl.page_templates = prepared.page_templates;
  tpl.flowables = std::move(story.flowables);
  tpl.layout_events = layout_events;
  if (engine.debug_log()) {
    tpl.debug_log = engine.debug_log();
    tpl.doc_id = doc_index;
  }

  const diag::Stopwatch layout_timer;
  std::optional<layout::LayoutRecorder> recorder;
  if (engine.perf_log()) recorder = layout::LayoutRecorder{doc_index, engine.perf_log()};
  // The lambda limits the recorder's scope to the build call, so it has ended before the result is
  // checked and the time is read.
  auto built = [&] {
    // Restored on success and failure alike, so a worker thread's next job
    // finds the recorder it had.
    const layout::ScopedLayoutRecorder scoped(std::move(recorder));
    return layout::DocTemplate::build(std::move(tpl));
  }();
  if (!built) return util::unexpected(std::move(built).error());
  out.layout_ms = layout_timer.elapsed_ms();
  out.document = std::move(built).value();
  return out;
}

}  // namespace

// Brackets and semicolons keep page breaks in the hashed text: commands A and B on one page give
// "\n[A;B;]", on two pages "\n[A;]\n[B;]", and an empty page gives "\n[]". Equal documents also
// flush the buffer at the same points, since these depend on the text alone.
std::uint64_t document_fingerprint(const canvas::Document& document) {
  util::SipHasher13 hasher;
  std::string buf = canvas::debug_text(document.page_size);
  for (const canvas::Page& page : document.pages) {
    buf += "\n[";
    for (const canvas::Command& c : page.commands) {
      canvas::append_debug_text(buf, c);
      buf += ';';
      // Tested after each whole command, so the buffer can pass the chunk size by the length of
      // one command's text.
      if (buf.size() >= kFingerprintChunk) {
        hasher.write(buf);
        buf.clear();
      }
    }
    buf += ']';
  }
  // Hashes what is left since the last flush; for a document without pages that is the page size
  // alone.
  hasher.write(buf);
  return hasher.finish();
}

// Settling takes two equal neighbours: fingerprints 7, 9, 9 under a limit of 5 stop after the
// third pass, while 7, 9, 7, 9 never settle and run to the limit or the budget.
util::Result<LayoutOutcome, EngineError> run_layout_strategy(const Engine& engine, std::uint64_t doc_index,
                                                             const LayoutPass& pass,
                                                             font::GlyphReport* glyph_sink) {
  const diag::Stopwatch overall;
  const bool lazy = engine.layout_strategy() == LayoutStrategy::Lazy;
  std::uint64_t pass_limit = 1;
  // A limit of 0 counts as 1, so a pass runs and there is a document to return. With a limit of 1
  // a lazy run has nothing to compare and ends unconverged.
  if (lazy) pass_limit = engine.lazy_max_passes() == 0 ? 1 : engine.lazy_max_passes();

  LayoutOutcome outcome;
  font::GlyphReport last_glyphs;
  std::optional<std::uint64_t> previous_fingerprint;
  std::uint64_t passes = 0;
  bool converged = false;
  bool budget_hit = false;
  while (true) {
    // Tested before the budget, so a run that has used up both reports budget_hit as false.
    if (passes >= pass_limit) break;
    // The budget is tested only between passes: the first pass always runs,
    // and a started pass always finishes. NaN budgets never reach here
    // (build refuses them), but compare so that NaN would stop the loop.
    if (lazy && passes > 0 && !(overall.elapsed_ms() < engine.lazy_budget_ms())) {
      budget_hit = true;
      break;
    }
    auto result = pass(glyph_sink != nullptr);
    // An error in a later pass also discards the documents of the earlier passes that succeeded.
    if (!result) return util::unexpected(std::move(result).error());
    ++passes;
    LayoutPassResult& r = result.value();
    outcome.story_ms += r.story_ms;
    outcome.layout_ms += r.layout_ms;
    // Replaced rather than merged, so glyphs are not counted once per pass. The report waits here
    // because a later pass may still fail, and the sink must then stay as it was.
    last_glyphs = std::move(r.glyph_report);
    outcome.document = std::move(r.document);
    outcome.metadata = std::move(r.metadata);
    // A single eager pass counts as converged, without the cost of a fingerprint.
    if (!lazy) {
      converged = true;
      break;
    }
    // Taken from the outcome, because the pass result's document has been moved from by now.
    const std::uint64_t fp = document_fingerprint(outcome.document);
    if (previous_fingerprint && *previous_fingerprint == fp) {
      converged = true;
      break;
    }
    previous_fingerprint = fp;
  }
  // Read once before any logging, so both logs report the same time and neither includes the
  // writing.
  const double elapsed = overall.elapsed_ms();

  if (const diag::DiagLog& log = engine.debug_log()) {
    // Built by hand without escaping, since the values are only numbers, booleans and two fixed
    // words.
    std::string rec = "{\"type\":\"jit.layout_strategy\",\"doc_id\":";
    rec += std::to_string(doc_index);
    rec += ",\"strategy\":\"";
    rec += lazy ? "lazy" : "eager";
    rec += "\",\"pass_limit\":";
    rec += std::to_string(pass_limit);
    rec += ",\"passes\":";
    rec += std::to_string(passes);
    rec += ",\"converged\":";
    rec += record_bool(converged);
    rec += ",\"budget_ms\":";
    rec += record_number(engine.lazy_budget_ms());
    rec += ",\"elapsed_ms\":";
    rec += record_number(elapsed);
    rec += ",\"budget_hit\":";
    rec += record_bool(budget_hit);
    rec += '}';
    log.write_line(rec);
    log.add_count("jit.layout.strategy", 1);
    // Counts lazy runs that ended on the limit or the budget; an eager run never gets here
    // unconverged.
    if (lazy && !converged) log.add_count("jit.known_loss.lazy_layout_no_convergence", 1);
  }
  if (const diag::DiagLog& perf = engine.perf_log()) {
    perf.perf_span("layout.strategy", doc_index, elapsed);
    perf.perf_counts("layout.strategy", doc_index,
                     {{"passes", passes},
                      {"pass_limit", pass_limit},
                      {"converged", converged ? 1u : 0u},
                      {"budget_hit", budget_hit ? 1u : 0u}});
  }
  if (glyph_sink != nullptr) *glyph_sink = std::move(last_glyphs);
  return outcome;
}

util::Result<LayoutOutcome, EngineError> layout_document(const Engine& engine, std::uint64_t doc_index,
                                                         std::string_view html, const PreparedCss& prepared,
                                                         font::GlyphReport* glyph_sink) {
  const diag::Stopwatch parse_timer;
  const html::Dom dom = html::parse_story_dom(html, engine.perf_log(), doc_index);
  // The DOM is a local that the passes refer to, which works because all of them finish within
  // this call. The parse time is read here, before the first pass starts.
  return layout_document(engine, doc_index, dom, prepared, glyph_sink, parse_timer.elapsed_ms());
}

util::Result<LayoutOutcome, EngineError> layout_document(const Engine& engine, std::uint64_t doc_index,
                                                         const html::Dom& dom, const PreparedCss& prepared,
                                                         font::GlyphReport* glyph_sink, double parse_ms,
                                                         bool layout_events) {
  // The parse counts to the first pass's story time, as when each pass
  // parsed for itself.
  bool first = true;
  // Captures by reference, so `first` keeps its value between calls. With a 5 ms parse and two
  // stories of 3 and 4 ms, the passes report 8 and 4, and story_ms totals 12.
  const LayoutPass pass = [&](bool collect_glyphs) {
    const double ms = first ? parse_ms : 0.0;
    const bool report_warnings = first;
    first = false;
    return run_one_pass(engine, doc_index, dom, prepared, collect_glyphs, ms, layout_events, report_warnings);
  };
  return run_layout_strategy(engine, doc_index, pass, glyph_sink);
}

util::Result<LayoutOutcome, EngineError> layout_parsed_document(const Engine& engine, std::uint64_t doc_index,
                                                                html::Dom dom, const PreparedCss& prepared,
                                                                font::GlyphReport* glyph_sink, double parse_ms,
                                                                bool layout_events) {
  // The eager strategy runs one pass; the lazy one builds every pass's
  // story from the DOM.
  const bool one_pass = engine.layout_strategy() != LayoutStrategy::Lazy;
  bool first = true;
  const LayoutPass pass = [&](bool collect_glyphs) {
    const double ms = first ? parse_ms : 0.0;
    const bool report_warnings = first;
    first = false;
    // The closure refers to this function's own by-value DOM, so emptying it leaves nothing of the
    // caller's changed.
    return run_one_pass(engine, doc_index, dom, prepared, collect_glyphs, ms, layout_events, report_warnings,
                        one_pass ? &dom : nullptr);
  };
  return run_layout_strategy(engine, doc_index, pass, glyph_sink);
}

}  // namespace qv::engine
