#pragma once
// Timing and reporting around the diagnostics logs: the per-call debug
// summary, the hot-spot report's file name, the millisecond number form of
// every log record, and a monotonic stopwatch for spans.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "diag/diag_log.h"

namespace qv::diag {

// Ends one render call: takes every counter out of the debug log and writes
// them, sorted bytewise by name, as one "debug.summary" record naming
// `context`; then flushes the debug log and the performance log, one lock at a
// time. Either log may be a null handle.
void write_debug_summary(const DiagLog& debug_log, const DiagLog& perf_log,
                         std::string_view context) noexcept;

// Where the hot-spot report of a performance log at `perf_log_path` goes: the
// same directory, the file name cut at its last full stop plus "_hot.log"
// (logs/run.perf.jsonl -> logs/run.perf_hot.log). A file name that is missing
// or not valid UTF-8 is replaced by "quirevane_perf.log" first.
std::filesystem::path hot_report_path(const std::filesystem::path& perf_log_path);

// Milliseconds as written in records: exactly three decimals, rounded to
// nearest with ties to even (12.3456 -> "12.346", 5 -> "5.000"); a NaN or an
// infinity gives "null" so that the record stays valid JSON.
std::string format_ms(double ms);

// Monotonic time since an arbitrary fixed origin. Spans read it at their start
// and end; tests pass their own source to get exact durations.
using MonotonicNow = std::chrono::nanoseconds (*)() noexcept;
std::chrono::nanoseconds steady_now() noexcept;

// A duration in milliseconds as every span measures it: (whole seconds +
// nanoseconds / 1e9) * 1000 in double precision.
double duration_ms(std::chrono::nanoseconds d) noexcept;

// Reads the clock when created; elapsed_ms() is the time since then.
class Stopwatch {
 public:
  explicit Stopwatch(MonotonicNow now = &steady_now) noexcept : now_(now), start_(now()) {}
  double elapsed_ms() const noexcept { return duration_ms(now_() - start_); }

 private:
  MonotonicNow now_;
  std::chrono::nanoseconds start_;
};

}  // namespace qv::diag
