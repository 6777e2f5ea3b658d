#pragma once
// The paginator: places a story of flowables into the frames of page
// templates, splitting where allowed, honouring forced breaks and
// break-inside avoidance, drawing fixed and absolute boxes on their layers,
// and leaving pagination markers in the command stream.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/command.h"
#include "diag/diag_log.h"
#include "error/engine_error.h"
#include "layout/flowable.h"
#include "layout/paginate/markers.h"
#include "util/result.h"

namespace qv::layout {

// A rectangle of a page template, filled from its top; (x, y) is its
// top-left corner in page space.
struct Frame {
  Pt x, y, width, height;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct PageInfo {
  std::string_view template_name;
  std::uint64_t page_number = 1;  // from 1
};

using OnPageCallback = std::function<void(canvas::Canvas&, const PageInfo&)>;

struct PageTemplate {
  std::string name;
  std::vector<Frame> frames;
  Pt page_width;
  Pt page_height;
  // Called at the start of every page using the template, before its
  // page-template marker.
  std::shared_ptr<const OnPageCallback> on_page;
};

struct FrameState {
  Frame frame;
  Pt used;  // height already filled from the frame's top
};

struct PlacementOutcome {
  PlacementResult result = PlacementResult::Placed;
  PlacementTrace trace;
  // Split: the rest to place next. Overflow: the flowable handed back.
  FlowablePtr next;
};

// One frame's decision for one flowable: draws into the canvas's current
// page and updates the frame's used height. An empty frame with room always
// takes the flowable (whole, a first part, or forced at full frame).
PlacementOutcome place_in_frame(const LayoutContext& ctx, FrameState& frame, FlowablePtr flowable,
                                canvas::Canvas& canvas);

// Pages one document may have; a layout that needs more stops with
// TooManyPages.
inline constexpr std::uint64_t kMaxDocumentPages = 100'000;

struct DocTemplate {
  std::optional<std::uint64_t> doc_id;
  // Page n uses template min(n - 1, count - 1); every page has the first
  // template's size.
  std::vector<PageTemplate> page_templates;
  std::vector<FlowablePtr> flowables;
  diag::DiagLog debug_log;
  // Whether each placement leaves its layout event on the page (what the
  // pagination trace reads). Without them a page holds only what is drawn:
  // an event is a few hundred bytes per placed box.
  bool layout_events = true;

  // Consumes the template. Fails with NoPageTemplate (no templates, or a page
  // reached through frame exhaustion without frames) or Unplaceable (a last
  // frame without room on a page holding no flow content) or TooManyPages
  // (past kMaxDocumentPages).
  static util::Result<canvas::Document, engine::EngineError> build(DocTemplate tpl);
};

// The text of an Unplaceable error for a flowable wrapped against a frame.
std::string unplaceable_message(std::string_view type_name, Size wrapped, const Frame& frame,
                                const BreakProps& props);

}  // namespace qv::layout
