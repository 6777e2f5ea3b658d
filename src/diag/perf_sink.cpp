#include "diag/perf_sink.h"

#include <utility>

namespace qv::diag {
namespace {

// Output only (see the header): no input of any result.
thread_local std::optional<PerfSink> t_sink;

}  // namespace

std::optional<PerfSink> exchange_thread_perf_sink(std::optional<PerfSink> sink) noexcept {
  std::optional<PerfSink> previous = std::move(t_sink);
  t_sink = std::move(sink);
  return previous;
}

const PerfSink* thread_perf_sink() noexcept { return t_sink ? &*t_sink : nullptr; }

}  // namespace qv::diag
