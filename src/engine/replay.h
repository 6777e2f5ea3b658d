#pragma once
// Painting pages again from a plan: each page's placements sorted by layer
// (background, content, overlay) and their paintables concatenated, with one
// "jit.paint" record per page; sequentially or one worker-pool task per page.

#include <cstdint>
#include <utility>
#include <vector>

#include "canvas/command.h"
#include "diag/diag_log.h"
#include "engine/plan.h"

namespace qv::engine {

using PaintedPages = std::vector<std::vector<canvas::Command>>;

// The pages in page order, each record written right after its page.
PaintedPages write_jit_paint(const JitPlan& plan, const diag::DiagLog& log);

// The same pages, painted by one task per page on the worker pool the caller
// runs on; the result is in page order whatever order the tasks finish in
// (their records are written as they finish).
PaintedPages paint_plan_pages_parallel(const JitPlan& plan, const diag::DiagLog& log);

// One page's task: its index (from 0) and its painted list.
std::pair<std::size_t, std::vector<canvas::Command>> write_jit_paint_page(const JitPlan& plan,
                                                                          const diag::DiagLog& log,
                                                                          std::size_t index,
                                                                          const PagePlan& page);

// One page per painted list, in order, with `page_size`.
canvas::Document replay_jit_plan(PaintedPages painted, canvas::Size page_size);

}  // namespace qv::engine
