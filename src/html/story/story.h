#pragma once
// The story builder's entry points: one HTML text into the flowables of one
// document, and the two questions the render engine asks of a document or
// an HTML band before it lays them out.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "diag/diag_log.h"
#include "font/font_registry.h"
#include "layout/flowable.h"
#include "style/cascade/stylesheet.h"

namespace qv::html {

// A warning of a document: a head resource that rendering ignores
// (stylesheet links, font preloads, script sources, embedded style blocks),
// or a drawing the SVG raster fallback left out.
struct HtmlAssetWarning {
  std::string kind;
  std::string message;
  std::vector<std::string> details;
  bool operator==(const HtmlAssetWarning&) const = default;
};

class Dom;

// What a document says of itself: its title (the text of its first <title>
// outside SVG and MathML) and its language (its <html> element's lang
// attribute), each with runs of ASCII white space collapsed to one space and
// trimmed; none when absent or empty.
struct StoryMetadata {
  std::optional<std::string> title;
  std::optional<std::string> lang;
  bool operator==(const StoryMetadata&) const = default;
};
StoryMetadata document_metadata(const Dom& dom);

// The flowables of one document, in document order. Owner information
// travels inside the flowables (their meta entries). `warnings`: what the
// build left out, for the caller to report. The metadata is read from the
// same parse.
struct Story {
  std::vector<layout::FlowablePtr> flowables;
  std::vector<HtmlAssetWarning> warnings;
  StoryMetadata metadata;
};

// The DOM the story builder walks, parsed from one HTML text (timed as the
// "story.parse_html" span when `perf_log` is attached). A render parses its
// document once and asks the warnings and every layout pass of that DOM.
Dom parse_story_dom(std::string_view html, const diag::DiagLog& perf_log, std::optional<std::uint64_t> doc_id);

// The story of a parsed document, as parse_html_story gives it.
Story build_html_story(const Dom& dom, const style::CompiledStylesheet& stylesheet,
                       std::shared_ptr<const font::FontRegistry> fonts,
                       std::shared_ptr<const assets::AssetBundle> assets, font::GlyphReport* glyph_report,
                       bool svg_form_xobjects, bool svg_raster_fallback, const diag::DiagLog& perf_log,
                       std::optional<std::uint64_t> doc_id);

// Builds the story of one HTML text for a compiled stylesheet. Never fails:
// every input gives a story, possibly empty. Perf records are written only
// when `perf_log` is attached.
Story parse_html_story(std::string_view html, const style::CompiledStylesheet& stylesheet,
                       std::shared_ptr<const font::FontRegistry> fonts,
                       std::shared_ptr<const assets::AssetBundle> assets, font::GlyphReport* glyph_report,
                       bool svg_form_xobjects, bool svg_raster_fallback, const diag::DiagLog& perf_log,
                       std::optional<std::uint64_t> doc_id);

// True when an attribute value of some element of the fragment holds
// "{page}", "{pages}", "{sum:" or "{total:".
bool html_has_page_placeholders(std::string_view fragment);


// The warnings of a document, in document order. Never fails, writes nothing.
std::vector<HtmlAssetWarning> html_asset_warnings(std::string_view html);
// The same of a document already parsed.
std::vector<HtmlAssetWarning> html_asset_warnings(const Dom& dom);

// The warning (kind "svg-text") of a document whose inline SVG holds <text>,
// which the vector SVG path omits; none without such text. Meant for
// renders without the SVG raster fallback.
std::optional<HtmlAssetWarning> svg_text_warning(std::string_view html);
std::optional<HtmlAssetWarning> svg_text_warning(const Dom& dom);

// One warning (kind "attributes") when the parse drops attributes of
// elements that have more than the per-element cap; none otherwise. Never
// fails, writes nothing.
std::optional<HtmlAssetWarning> html_attribute_warning(std::string_view html);

}  // namespace qv::html
