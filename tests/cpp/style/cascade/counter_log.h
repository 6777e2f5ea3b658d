#pragma once
// A debug log in a temporary file whose counters a test reads back: the
// counters are drained into the debug summary record, returned as its
// "counts" object text.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diag/diag_log.h"
#include "diag/perf.h"

namespace qv::style::testing {

class CounterLog {
 public:
  CounterLog() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qv_style_cascade_counters_" + std::to_string(::getpid()) + "_" +
             std::to_string(serial++) + ".log");
    auto opened = diag::open_debug_log(path_);
    if (opened) log_ = *opened;
  }
  ~CounterLog() {
    log_ = diag::DiagLog{};
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  CounterLog(const CounterLog&) = delete;
  CounterLog& operator=(const CounterLog&) = delete;

  const diag::DiagLog& log() const { return log_; }

  // The counts object of a fresh summary ("{}" when nothing was counted
  // since the last call); the counters start again at zero.
  std::string take_counts() {
    diag::write_debug_summary(log_, diag::DiagLog{}, "test");
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::size_t line_start = text.rfind("{\"type\":\"debug.summary\"");
    if (line_start == std::string::npos) return {};
    const std::size_t counts = text.find("\"counts\":", line_start);
    if (counts == std::string::npos) return {};
    const std::size_t open = counts + 9;
    const std::size_t close = text.find('}', open);
    return text.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }

 private:
  std::filesystem::path path_;
  diag::DiagLog log_;
};

}  // namespace qv::style::testing
