#pragma once
// The layout strategy: one layout pass (story, then pagination) under the
// eager strategy, or passes until two consecutive ones give the same
// document, the pass limit is reached or the time budget is spent under the
// lazy one. Reports what it did to the debug and performance logs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "canvas/command.h"
#include "engine/engine_error.h"
#include "font/font_registry.h"
#include "html/story/story.h"
#include "util/result.h"

namespace qv::engine {

class Engine;
struct PreparedCss;

struct LayoutOutcome {
  canvas::Document document;  // of the last pass run
  html::StoryMetadata metadata;  // read by the last pass's story
  double story_ms = 0;        // summed over all passes
  double layout_ms = 0;
};

// What one pass gives the strategy.
struct LayoutPassResult {
  canvas::Document document;
  html::StoryMetadata metadata;
  font::GlyphReport glyph_report;  // filled only when a sink was asked for
  double story_ms = 0;
  double layout_ms = 0;
};

// One pass; `collect_glyphs` says whether the caller wants a glyph report.
using LayoutPass = std::function<util::Result<LayoutPassResult, EngineError>(bool collect_glyphs)>;

// Lays out the HTML against the prepared CSS. On success a given glyph sink
// holds the report of the last pass; a failed pass leaves it untouched and
// writes no record.
util::Result<LayoutOutcome, EngineError> layout_document(const Engine& engine, std::uint64_t doc_index,
                                                         std::string_view html, const PreparedCss& prepared,
                                                         font::GlyphReport* glyph_sink);
// The same of a document already parsed (html::parse_story_dom): every pass
// builds its story from that one DOM. `parse_ms`, the time the parse took,
// counts to the first pass's story time. `layout_events`: the pages keep
// the layout event of every placement (for the pagination trace).
util::Result<LayoutOutcome, EngineError> layout_document(const Engine& engine, std::uint64_t doc_index,
                                                         const html::Dom& dom, const PreparedCss& prepared,
                                                         font::GlyphReport* glyph_sink, double parse_ms = 0.0,
                                                         bool layout_events = true);

// The same of a document parsed for this layout alone: under the eager
// strategy (one pass) the DOM is released once the story is built, before
// the layout, so the two are never held at once.
util::Result<LayoutOutcome, EngineError> layout_parsed_document(const Engine& engine, std::uint64_t doc_index,
                                                                html::Dom dom, const PreparedCss& prepared,
                                                                font::GlyphReport* glyph_sink, double parse_ms,
                                                                bool layout_events = true);

// The strategy loop over any pass, for layout_document and for tests that
// need layouts which never settle or passes that fail.
util::Result<LayoutOutcome, EngineError> run_layout_strategy(const Engine& engine, std::uint64_t doc_index,
                                                             const LayoutPass& pass,
                                                             font::GlyphReport* glyph_sink);

// SipHash-1-3 (keys 0) of the document's complete debug text, fed
// incrementally page by page.
std::uint64_t document_fingerprint(const canvas::Document& document);

}  // namespace qv::engine
