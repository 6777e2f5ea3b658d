/*
 * Swaps and reads the calling thread's performance sink, and times layout operations against it. A
 * span decides at construction whether it is active, then looks the slot up again when it
 * finishes, so a recorder removed in between means nothing is written.
 */
#include "layout/recorder.h"

#include <utility>

namespace qv::layout {

std::optional<LayoutRecorder> set_layout_recorder(std::optional<LayoutRecorder> recorder) {
  return diag::exchange_thread_perf_sink(std::move(recorder));
}

void restore_layout_recorder(std::optional<LayoutRecorder> recorder) {
  (void)diag::exchange_thread_perf_sink(std::move(recorder));
}

std::optional<LayoutRecorder> current_layout_recorder() {
  const LayoutRecorder* r = diag::thread_perf_sink();
  return r ? std::optional<LayoutRecorder>(*r) : std::nullopt;
}

LayoutSpan::LayoutSpan() : active_(diag::thread_perf_sink() != nullptr) {
  if (active_) start_ = std::chrono::steady_clock::now();
}

void LayoutSpan::finish(std::string_view span_name) const {
  const LayoutRecorder* r = active_ ? diag::thread_perf_sink() : nullptr;
  if (r == nullptr) return;
  const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start_;
  r->perf_log.perf_span(span_name, r->doc_id, ms.count());
}

void LayoutSpan::finish(std::string_view span_name, std::string_view counts_name,
                        std::initializer_list<diag::PerfCount> counts) const {
  // The sink is checked before the span is written, so the counts go out only together with their
  // span, and after it.
  const LayoutRecorder* r = active_ ? diag::thread_perf_sink() : nullptr;
  if (r == nullptr) return;
  finish(span_name);
  r->perf_log.perf_counts(counts_name, r->doc_id, counts);
}

}  // namespace qv::layout
