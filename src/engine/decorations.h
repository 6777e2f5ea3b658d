#pragma once
// Page decorations: the watermark, the HTML header band and the text header
// and footer, built after layout as layer documents with one page per page
// of the rendered document, and the operations that join a layer to pages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "engine/page_data.h"
#include "engine/settings.h"
#include "font/font_registry.h"

namespace qv::engine {

class Engine;
struct PreparedCss;

struct DecorationLayers {
  std::optional<canvas::Document> overlay;     // drawn after each page's commands
  std::optional<canvas::Document> background;  // drawn before them
};

// The layers of one rendered document; never changes the document and has
// no failure result. Each layer present has exactly one page per page of the
// document. The overlay is absent when nothing goes on it (no header, footer
// or overlay watermark); the background holds the background watermark
// unless the document paints a full-page body background, in which case the
// watermark moves onto the overlay (and a "jit.watermark" record says so).
DecorationLayers paint_page_canvas(const Engine& engine, const canvas::Document& document,
                                   const PreparedCss& prepared, const PageData* page_data,
                                   font::GlyphReport* glyph_report);

// Copies each non-empty layer page's commands after (append) or before
// (prepend) the commands of the page with the same index; the layer is not
// changed. A layer has one page per page by construction: a differing count
// is a broken invariant (asserted; without assertions only the pages both
// have are joined).
void append_layer_commands(std::vector<canvas::Page>& pages, const std::vector<canvas::Page>& layer);
void prepend_layer_commands(std::vector<canvas::Page>& pages, const std::vector<canvas::Page>& layer);

// The band text of page `page` (from 1) of `page_count`, or nothing when the
// band draws nothing there. Headers never fall back to `each` on the first
// or only page; the footer does on every page.
const std::optional<std::string>& header_band_text(const std::optional<std::string>& first,
                                                   const std::optional<std::string>& each,
                                                   const std::optional<std::string>& last, std::uint64_t page,
                                                   std::uint64_t page_count);
const std::optional<std::string>& footer_band_text(const std::optional<std::string>& first,
                                                   const std::optional<std::string>& each,
                                                   const std::optional<std::string>& last, std::uint64_t page,
                                                   std::uint64_t page_count);

// A copy of `commands` with the page placeholders of every DrawString
// replaced, inside form definitions too; every other command is copied as it
// stands.
std::vector<canvas::Command> substitute_command_placeholders(const std::vector<canvas::Command>& commands,
                                                             std::uint64_t page, std::uint64_t page_count,
                                                             const PageData* page_data);

}  // namespace qv::engine
