/*
 * Turns a plan back into drawing commands. A page is painted by sorting its placements by layer
 * and joining the command lists they refer to; a log record with the command count follows. The
 * sequential and the parallel entry points both go through the same per-page function, so they
 * differ in scheduling and in the order of the records, not in the lists they give. The replay
 * functions then move the painted lists into a document.
 */
#include "engine/replay.h"

#include <algorithm>
#include <string>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/engine.h"
#include "util/thread_blocks.h"

namespace qv::engine {
namespace {

// Works on a copy of the placements, so the plan stays unchanged and several tasks can paint from
// it at once.
std::vector<canvas::Command> paint_page(const JitPlan& plan, const PagePlan& page) {
  std::vector<PlanPlacement> order = page.placements;
  // The sort has to be stable: placements on the same layer keep their plan order, which decides
  // what is painted on top. Layers 1, 0, 1 become 0, 1, 1 with the two 1s in their old order.
  std::stable_sort(order.begin(), order.end(),
                   [](const PlanPlacement& a, const PlanPlacement& b) { return a.layer < b.layer; });
  std::size_t total = 0;
  // The id is used as an index without a check, so each placement must refer to an existing entry
  // of the paintables.
  for (const PlanPlacement& p : order) total += plan.paintables[p.id].size();
  std::vector<canvas::Command> out;
  out.reserve(total);
  for (const PlanPlacement& p : order) {
    const auto& list = plan.paintables[p.id];
    out.insert(out.end(), list.begin(), list.end());
  }
  return out;
}

void write_paint_record(const diag::DiagLog& log, std::uint64_t doc_id, std::size_t index, std::size_t commands) {
  if (!log) return;
  std::string rec = "{\"type\":\"jit.paint\",\"doc_id\":";
  rec += std::to_string(doc_id);
  rec += ",\"page\":";
  // The index counts from 0 and the record from 1, so index 0 is logged as page 1.
  rec += std::to_string(static_cast<std::uint64_t>(index) + 1);
  rec += ",\"commands\":";
  rec += std::to_string(commands);
  rec += '}';
  log.write_line(rec);
}

}  // namespace

std::pair<std::size_t, std::vector<canvas::Command>> write_jit_paint_page(const JitPlan& plan,
                                                                          const diag::DiagLog& log,
                                                                          std::size_t index,
                                                                          const PagePlan& page) {
  std::vector<canvas::Command> painted = paint_page(plan, page);
  // The size must be read before the list is moved into the result below.
  write_paint_record(log, plan.doc_id, index, painted.size());
  return {index, std::move(painted)};
}

PaintedPages write_jit_paint(const JitPlan& plan, const diag::DiagLog& log) {
  PaintedPages pages;
  pages.reserve(plan.pages.size());
  for (std::size_t i = 0; i < plan.pages.size(); ++i) {
    // Pages are visited in order here, so the returned index is not needed.
    pages.push_back(write_jit_paint_page(plan, log, i, plan.pages[i]).second);
  }
  return pages;
}

PaintedPages paint_plan_pages_parallel(const JitPlan& plan, const diag::DiagLog& log) {
  // Each task writes only its own slot, chosen by the index it returns, so
  // the order of the result never depends on which task finishes first.
  PaintedPages pages(plan.pages.size());
  // The result vector has its full size before the tasks start, so no task can make it reallocate
  // under another. The grain size of 1 lets the range be split down to single pages.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, plan.pages.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      util::claim_thread_local_blocks();
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        auto [index, painted] = write_jit_paint_page(plan, log, i, plan.pages[i]);
                        pages[index] = std::move(painted);
                      }
                    });
  return pages;
}

canvas::Document replay_jit_plan(PaintedPages painted, canvas::Size page_size) {
  canvas::Document doc;
  doc.page_size = page_size;
  doc.pages.reserve(painted.size());
  // The lists were taken by value and are moved on, so no command is copied here.
  for (auto& list : painted) doc.pages.push_back(canvas::Page{std::move(list)});
  return doc;
}

std::optional<canvas::Document> replay_jit_plan(const Engine& engine, std::uint64_t /*doc_id*/, const JitPlan& plan) {
  return replay_jit_plan(write_jit_paint(plan, engine.debug_log()), plan.page_size);
}

}  // namespace qv::engine
