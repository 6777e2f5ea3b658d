/*
 * Turns a piece of HTML into the drawing commands of one box. The piece is wrapped into a whole
 * document and parsed into a story, whose flowables are then placed one after another into a
 * single frame on a fresh canvas. The frame state is shared by all placements and carries the
 * height used so far, which becomes the height reported at the end. The second entry point takes
 * the same path and keeps only the commands.
 */
#include "engine/fragment.h"

#include <cstdio>
#include <string>
#include <utility>

#include "canvas/canvas.h"
#include "engine/css_stage.h"
#include "html/story/story.h"
#include "layout/paginate/paginator.h"

namespace qv::engine {

std::string fragment_document(std::string_view fragment, bool transparent_body) {
  constexpr std::string_view kTransparent = " style=\"background: transparent;\"";
  std::string doc = "<!doctype html><html><body";
  if (transparent_body) doc += kTransparent;
  doc += '>';
  doc += fragment;
  doc += "</body></html>";
  return doc;
}

FragmentLayout lay_out_html_fragment(std::string_view fragment, const PreparedCss& prepared, const FragmentBox& box,
                                     const std::shared_ptr<const font::FontRegistry>& fonts,
                                     const std::shared_ptr<const assets::AssetBundle>& assets,
                                     font::GlyphReport* glyph_report, bool svg_form_xobjects,
                                     bool svg_raster_fallback, bool transparent_body, const diag::DiagLog& perf_log) {
  const std::string doc = fragment_document(fragment, transparent_body);
  html::Story story = html::parse_html_story(doc, prepared.stylesheet, fonts, assets, glyph_report,
                                             svg_form_xobjects, svg_raster_fallback, perf_log, std::nullopt);
  for (const html::HtmlAssetWarning& w : story.warnings) {
    const std::string line = "[quirevane][svg] fragment: " + w.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

  canvas::Canvas canvas(box.canvas.width, box.canvas.height);
  // Frame and canvas sizes are separate: on a canvas 200 wide with a frame 150 wide, flowables are
  // placed against 150.
  layout::FrameState frame{layout::Frame{canvas::Pt(), canvas::Pt(), box.frame.width, box.frame.height},
                           canvas::Pt()};
  // Each flowable is moved out as it is placed, so the story cannot be laid out a second time.
  for (layout::FlowablePtr& flowable : story.flowables) {
    // Only a whole placement goes on; the rest of a split one and all that
    // follows would need a second box, which a fragment does not have.
    const layout::PlacementOutcome out = layout::place_in_frame(layout::LayoutContext{}, frame, std::move(flowable), canvas);
    if (out.result != layout::PlacementResult::Placed) break;
  }
  // Finishing consumes the canvas, so it has to come after the last placement.
  canvas::Document drawn = std::move(canvas).finish();
  FragmentLayout result;
  result.used_height = frame.used;
  // Without a page, front() would be undefined; the commands then stay empty.
  if (!drawn.pages.empty()) result.commands = std::move(drawn.pages.front().commands);
  return result;
}

std::vector<canvas::Command> wrap_html_fragment(std::string_view fragment, const PreparedCss& prepared,
                                                const FragmentBox& box,
                                                const std::shared_ptr<const font::FontRegistry>& fonts,
                                                const std::shared_ptr<const assets::AssetBundle>& assets,
                                                font::GlyphReport* glyph_report, bool svg_form_xobjects,
                                                bool svg_raster_fallback, bool transparent_body,
                                                const diag::DiagLog& perf_log) {
  // The member of a temporary is moved into the return value, so the command list is not copied.
  return lay_out_html_fragment(fragment, prepared, box, fonts, assets, glyph_report, svg_form_xobjects,
                               svg_raster_fallback, transparent_body, perf_log)
      .commands;
}

}  // namespace qv::engine
