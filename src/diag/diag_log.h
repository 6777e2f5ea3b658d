#pragma once
// The diagnostics logs: newline-delimited JSON files shared by every stage and
// thread of an engine. A log is either the debug log (records and named
// counters, drained by the per-call debug summary) or the performance log
// (timing spans and per-stage counts, with a hot-spot report written beside it
// when its last handle goes away).
//
// Every operation is safe from any thread, never fails its caller and never
// throws: a record that meets a write error is dropped, and a log whose lock
// was held when an unexpected error escaped stays silent from then on.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "util/io_error.h"
#include "util/result.h"

namespace qv::diag {

namespace detail {
struct LogState;
struct LogAccess;
}

enum class LogRole { Debug, Performance };

// One (name, value) pair of a perf.counts record.
struct PerfCount {
  std::string_view name;
  std::uint64_t value = 0;
};

// A shared handle to one log. Copies share the same file, lock and counters.
// A default-constructed handle is "no log": every operation on it does
// nothing, so callers without a log need no branches of their own.
class DiagLog {
 public:
  DiagLog() noexcept = default;

  // True when the handle refers to an open log.
  explicit operator bool() const noexcept { return state_ != nullptr; }
  bool attached() const noexcept { return state_ != nullptr; }
  // Only meaningful when attached; a null handle reports Debug.
  LogRole role() const noexcept;

  // Appends one record (a one-line JSON object built by the caller) and a line
  // feed. Buffered; reaches the file when the buffer fills, at a debug summary
  // or when the log is released.
  void write_line(std::string_view text) const noexcept;

  // Adds to a named counter (created at 0 when absent), saturating at the
  // largest unsigned 64-bit value.
  void add_count(std::string_view name, std::uint64_t amount) const noexcept;

  // Performance records. perf_span writes one "perf.span" record and adds the
  // duration to the name's total and 1 to its count; a non-finite duration is
  // written as null and left out of the totals. perf_counts writes one
  // "perf.counts" record and adds every value to the counter
  // "<group>.<name>"; the pairs are written in the given order.
  void perf_span(std::string_view name, std::optional<std::uint64_t> doc_id,
                 double ms) const noexcept;
  void perf_counts(std::string_view group, std::optional<std::uint64_t> doc_id,
                   std::span<const PerfCount> counts) const noexcept;
  void perf_counts(std::string_view group, std::optional<std::uint64_t> doc_id,
                   std::initializer_list<PerfCount> counts) const noexcept {
    perf_counts(group, doc_id, std::span<const PerfCount>(counts.begin(), counts.size()));
  }

 private:
  explicit DiagLog(std::shared_ptr<detail::LogState> state) noexcept
      : state_(std::move(state)) {}

  friend struct detail::LogAccess;

  std::shared_ptr<detail::LogState> state_;
};

// Creates (or truncates) the file and opens a log over it with an 8192-byte
// buffer. Fails with the system's message when the file cannot be created.
util::Result<DiagLog, util::IoError> open_log(LogRole role, const std::filesystem::path& path);

inline util::Result<DiagLog, util::IoError> open_debug_log(const std::filesystem::path& path) {
  return open_log(LogRole::Debug, path);
}

// The path is kept: the hot-spot report is written beside it at release.
inline util::Result<DiagLog, util::IoError> open_performance_log(
    const std::filesystem::path& path) {
  return open_log(LogRole::Performance, path);
}

// The body of a JSON string literal (the caller adds the quotes): tab, line
// feed, carriage return, double quote and backslash get their short escapes,
// every other character below U+0020 becomes \u00XX (lower-case hex), and all
// other bytes, UTF-8 beyond ASCII included, are copied unchanged.
std::string json_escape(std::string_view text);

}  // namespace qv::diag
