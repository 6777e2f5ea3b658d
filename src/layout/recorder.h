#pragma once
// The layout timing recorder: how layout operations, called through the
// Flowable interface that carries no log, find the performance log and the
// document number. It is the calling thread's performance sink
// (diag/perf_sink.h), which the render engine fills around each pagination
// pass (ScopedLayoutRecorder) and restores after, on failure too. An empty
// sink means no timing at all. Output only: no layout result reads it, so a
// box laid out with or without a recorder, on any thread, gives the same
// result; what results depend on travels in the LayoutContext.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "diag/diag_log.h"
#include "diag/perf_sink.h"

namespace qv::layout {

using LayoutRecorder = diag::PerfSink;

// Puts `recorder` into the calling thread's slot; returns what was there.
std::optional<LayoutRecorder> set_layout_recorder(std::optional<LayoutRecorder> recorder);
// Puts a value back into the calling thread's slot.
void restore_layout_recorder(std::optional<LayoutRecorder> recorder);
// A copy of the calling thread's slot.
std::optional<LayoutRecorder> current_layout_recorder();

// Sets the slot for its lifetime and restores the earlier value after.
class ScopedLayoutRecorder {
 public:
  explicit ScopedLayoutRecorder(std::optional<LayoutRecorder> recorder)
      : previous_(set_layout_recorder(std::move(recorder))) {}
  ~ScopedLayoutRecorder() { restore_layout_recorder(std::move(previous_)); }
  ScopedLayoutRecorder(const ScopedLayoutRecorder&) = delete;
  ScopedLayoutRecorder& operator=(const ScopedLayoutRecorder&) = delete;

 private:
  std::optional<LayoutRecorder> previous_;
};

// Times one layout operation: starts the clock only when the slot holds a
// recorder; finish() writes the span (and counts, when given) through the
// recorder then in the slot, if any.
class LayoutSpan {
 public:
  LayoutSpan();
  bool active() const { return active_; }
  void finish(std::string_view span_name) const;
  void finish(std::string_view span_name, std::string_view counts_name,
              std::initializer_list<diag::PerfCount> counts) const;

 private:
  bool active_ = false;
  std::chrono::steady_clock::time_point start_{};
};

}  // namespace qv::layout
