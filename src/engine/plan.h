#pragma once
// The plan of the plan modes: every non-empty command list of a document
// (page content, background and overlay layer pages) numbered as a
// paintable, and per page the placements that put them back together; and
// the replay that rebuilds pages from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/command.h"
#include "diag/diag_log.h"
#include "engine/page_data.h"
#include "font/font_registry.h"

namespace qv::engine {

class Engine;

enum class PlanLayer : std::uint8_t { Bg = 0, Content = 1, Overlay = 2 };

struct PlanBox {
  canvas::Pt x, y, width, height;
  bool operator==(const PlanBox&) const = default;
};

struct PlanPlacement {
  std::uint64_t id = 0;  // index into JitPlan::paintables
  PlanLayer layer = PlanLayer::Content;
  PlanBox bbox;
  bool operator==(const PlanPlacement&) const = default;
};

struct PagePlan {
  std::vector<PlanPlacement> placements;  // background, content, overlay
  std::uint64_t n = 1;                    // from 1
  std::uint64_t page_count = 0;
  std::optional<PageValueMap> data;
};

struct JitPlan {
  std::vector<PagePlan> pages;
  std::vector<std::vector<canvas::Command>> paintables;
  std::optional<PageData> page_data;
  std::uint64_t doc_id = 0;
  canvas::Size page_size;
  std::uint64_t page_count = 0;

  std::uint64_t placement_count() const {
    std::uint64_t n = 0;
    for (const PagePlan& p : pages) n += p.placements.size();
    return n;
  }
};

// The plan of one laid-out document (always a value), with its "jit.plan"
// and "jit.docplan" records when `log` is attached. Ids are handed out page
// by page in the order content, background, overlay; each page lists its
// placements background first. A placement whose list has no measurable
// geometry gets the whole page as its box. The plan holds its own copies of
// every non-empty list. A layer has one page per page by construction
// (asserted); without assertions, layer pages beyond the document's are
// ignored.
std::optional<JitPlan> write_jit_plan(std::uint64_t doc_id, const canvas::Document& document,
                                      const canvas::Document* background, const canvas::Document* overlay,
                                      std::optional<PageData> page_data, const diag::DiagLog& log,
                                      const font::FontRegistry& fonts);

// The two records of a plan, without line end.
std::string jit_plan_record(const JitPlan& plan, std::uint64_t overlay_pages, std::uint64_t background_pages);
std::string jit_docplan_record(const JitPlan& plan);

// The bounding box of a command list in page space: transforms, path points
// (counted when painted), rectangles, images, forms, measured strings and
// glyph runs; once a readable "__qv_bbox" marker is met, only markers count.
// Nothing when no geometry was found. Single-precision arithmetic.
std::optional<PlanBox> command_bounds(const std::vector<canvas::Command>& commands,
                                      const font::FontRegistry& fonts);

// The value of a "__qv_bbox" marker: four signed integers in thousandths of a
// point ("x,y,width,height", each trimmed; later items ignored). Nothing for
// fewer items, an empty item or one that is not such an integer.
std::optional<PlanBox> parse_bbox_marker(std::string_view value);

// The pages rebuilt from a plan, the paint records ("jit.paint", one per
// page) going to the engine's debug log. `doc_id` is the plan's own.
std::optional<canvas::Document> replay_jit_plan(const Engine& engine, std::uint64_t doc_id, const JitPlan& plan);

}  // namespace qv::engine
