#pragma once
// What stands behind a DiagLog handle. Internal to src/diag.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "diag/diag_log.h"
#include "util/io_error.h"
#include "util/result.h"
#include "util/saturating.h"

namespace qv::diag::detail {

// An output file behind an 8192-byte buffer. Write errors are swallowed: what
// could not be written stays in the buffer and is tried again by the next
// flush, and a record that finds the buffer still full is dropped, so memory
// stays bounded however long the file refuses writes.
class FileWriter {
 public:
  static constexpr std::size_t kCapacity = 8192;

  static util::Result<std::unique_ptr<FileWriter>, util::IoError> create(
      const std::filesystem::path& path);

  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  // Closes the file without flushing: the owner decides whether the buffer
  // may still reach the file.
  ~FileWriter();

  // Appends a record and a line feed. Either both are buffered or, when the
  // buffer cannot take them, the record is dropped whole; only a record larger
  // than the buffer goes straight to the file.
  void write_line(std::string_view text) noexcept;
  // Returns false when some bytes could not be written.
  bool flush() noexcept;

 private:
  explicit FileWriter(int fd) noexcept : fd_(fd) {}
  bool write_all(const char* data, std::size_t size) noexcept;

  int fd_;
  std::size_t used_ = 0;
  std::array<char, kCapacity> buffer_{};
};

// Lookup by string_view without building a std::string first.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};
template <typename V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

using util::saturating_add;

// Adds to a counter, creating it at 0 first. May throw (allocation).
void add_to_counter(NameMap<std::uint64_t>& map, std::string_view name, std::uint64_t amount);

struct LogState {
  LogState(LogRole r, std::filesystem::path p, std::unique_ptr<FileWriter> w)
      : role(r), path(std::move(p)), writer(std::move(w)) {}
  LogState(const LogState&) = delete;
  LogState& operator=(const LogState&) = delete;
  // Release: a performance log writes its hot-spot report, then the buffer is
  // flushed. A broken log does neither: its state may be half-updated.
  ~LogState();

  const LogRole role;
  const std::filesystem::path path;

  std::mutex mutex;
  // Guarded by mutex. Set when an exception escaped an operation holding the
  // lock; every later operation then does nothing.
  bool broken = false;
  std::unique_ptr<FileWriter> writer;
  NameMap<std::uint64_t> counters;
  NameMap<double> span_totals;
  NameMap<std::uint64_t> span_counts;
};

// Runs `fn(state)` under the log's lock unless the log is broken. An exception
// escaping `fn` marks the log broken and is swallowed, so no caller ever sees
// it and no later operation touches the interrupted state.
template <typename Fn>
void with_lock(LogState& state, Fn&& fn) noexcept {
  std::unique_lock<std::mutex> lock;
  try {
    lock = std::unique_lock<std::mutex>(state.mutex);
  } catch (...) {
    return;
  }
  if (state.broken) return;
  try {
    fn(state);
  } catch (...) {
    state.broken = true;
  }
}

// The sanctioned way into a handle's state from inside src/diag.
struct LogAccess {
  static LogState* state(const DiagLog& log) noexcept { return log.state_.get(); }
  static DiagLog make(std::shared_ptr<LogState> state) noexcept {
    return DiagLog(std::move(state));
  }
};

// Writes the hot-spot report of a performance log (called from ~LogState,
// when no other holder exists).
void write_hot_report(const LogState& state);

}  // namespace qv::diag::detail
