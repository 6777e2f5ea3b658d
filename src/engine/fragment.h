#pragma once
// One HTML fragment laid out into one box: the fragment is wrapped into a
// document, its story placed into a single frame, and what fits is kept.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset.h"
#include "canvas/command.h"
#include "diag/diag_log.h"
#include "font/font_registry.h"

namespace qv::engine {

struct PreparedCss;

// "<!doctype html><html><body{attr}>{fragment}</body></html>", the fragment
// inserted as written (it is the caller's own HTML); attr is
// ` style="background: transparent;"` when `transparent_body`, else empty.
std::string fragment_document(std::string_view fragment, bool transparent_body);

struct FragmentBox {
  canvas::Size canvas;  // size of the page the story is drawn on
  canvas::Size frame;   // the one frame, at (0, 0), filled from its top
};

// The commands of the box and the height they fill from the frame's top.
struct FragmentLayout {
  std::vector<canvas::Command> commands;
  canvas::Pt used_height;
};

// The commands of the box. Flowables are placed in order until the first one
// that is not placed whole: what the frame took of that one stays, the rest
// of it and every later flowable are dropped. Nothing flows on. Never fails;
// an empty story gives the commands of an empty page.
FragmentLayout lay_out_html_fragment(std::string_view fragment, const PreparedCss& prepared, const FragmentBox& box,
                                     const std::shared_ptr<const font::FontRegistry>& fonts,
                                     const std::shared_ptr<const assets::AssetBundle>& assets,
                                     font::GlyphReport* glyph_report, bool svg_form_xobjects,
                                     bool svg_raster_fallback, bool transparent_body, const diag::DiagLog& perf_log);

// The commands of lay_out_html_fragment alone.
std::vector<canvas::Command> wrap_html_fragment(std::string_view fragment, const PreparedCss& prepared,
                                                const FragmentBox& box,
                                                const std::shared_ptr<const font::FontRegistry>& fonts,
                                                const std::shared_ptr<const assets::AssetBundle>& assets,
                                                font::GlyphReport* glyph_report, bool svg_form_xobjects,
                                                bool svg_raster_fallback, bool transparent_body,
                                                const diag::DiagLog& perf_log);

}  // namespace qv::engine
