#pragma once
// The calling thread's performance sink: the performance log, and the number
// of the document being worked on, that code with no log of its own to hand
// (text measuring, line breaking, the layout of boxes reached through
// interfaces that carry no log) reports its timing spans and counts to.
//
// The caller that records fills it around the work it times (the render
// engine, around one document's pagination) and restores what was there,
// on failure too; it starts empty on every thread, and an empty sink means
// nothing is timed or counted. It is output only: nothing reads it to decide
// a result, so work done with or without a sink, on any thread, gives the
// same result. Work handed to other threads reports nothing unless the sink
// is handed over with it.

#include <cstdint>
#include <optional>

#include "diag/diag_log.h"

namespace qv::diag {

struct PerfSink {
  std::optional<std::uint64_t> doc_id;
  DiagLog perf_log;
};

// Puts `sink` into the calling thread's slot; returns what was there.
std::optional<PerfSink> exchange_thread_perf_sink(std::optional<PerfSink> sink) noexcept;
// The calling thread's sink, or null; valid until the slot next changes.
const PerfSink* thread_perf_sink() noexcept;

}  // namespace qv::diag
