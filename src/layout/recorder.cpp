#include "layout/recorder.h"

#include <utility>

namespace qv::layout {
namespace {

// The one per-thread slot; it starts empty on every thread. Not a layout
// input: it only receives timings and counts, and no size, cut or drawing
// reads it (what those depend on travels in the LayoutContext).
thread_local std::optional<LayoutRecorder> t_slot;

}  // namespace

std::optional<LayoutRecorder> set_layout_recorder(std::optional<LayoutRecorder> recorder) {
  std::optional<LayoutRecorder> previous = std::move(t_slot);
  t_slot = std::move(recorder);
  return previous;
}

void restore_layout_recorder(std::optional<LayoutRecorder> recorder) { t_slot = std::move(recorder); }

std::optional<LayoutRecorder> current_layout_recorder() { return t_slot; }

LayoutSpan::LayoutSpan() : active_(t_slot.has_value()) {
  if (active_) start_ = std::chrono::steady_clock::now();
}

void LayoutSpan::finish(std::string_view span_name) const {
  if (!active_ || !t_slot) return;
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start_;
  t_slot->perf_log.perf_span(span_name, t_slot->doc_id, ms.count());
}

void LayoutSpan::finish(std::string_view span_name, std::string_view counts_name,
                        std::initializer_list<diag::PerfCount> counts) const {
  if (!active_ || !t_slot) return;
  finish(span_name);
  t_slot->perf_log.perf_counts(counts_name, t_slot->doc_id, counts);
}

}  // namespace qv::layout
