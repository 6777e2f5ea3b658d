#pragma once
// Helpers of the render-stage tests: scratch directories, engines with logs
// in them, reading newline-delimited JSON logs back, and the external PDF
// readers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "diag/perf.h"
#include "engine/engine.h"

namespace qv::engine::testing_support {

namespace fs = std::filesystem;

// A fresh directory under the system temporary directory, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "qv_e2_";
    if (info != nullptr) {
      name += info->test_suite_name();
      name += '_';
      name += info->name();
    }
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    name += '_' + std::to_string(::getpid());
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Flushes both logs of the engine (the summary record goes to the debug log
// with the counters taken so far) and reads the records of a log file.
inline std::vector<nlohmann::json> read_records(const fs::path& log_path) {
  std::vector<nlohmann::json> out;
  std::istringstream in(read_file(log_path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out.push_back(nlohmann::json::parse(line));  // every record must be valid JSON
  }
  return out;
}

inline std::vector<nlohmann::json> records_of_type(const std::vector<nlohmann::json>& all, const std::string& type) {
  std::vector<nlohmann::json> out;
  for (const auto& r : all) {
    if (r.value("type", "") == type) out.push_back(r);
  }
  return out;
}

// Writes a summary (which takes the counters) and returns its counts.
inline nlohmann::json flush_and_take_counts(const Engine& engine, const fs::path& debug_path) {
  diag::write_debug_summary(engine.debug_log(), engine.perf_log(), "test.flush");
  const auto summaries = records_of_type(read_records(debug_path), "debug.summary");
  if (summaries.empty()) return nlohmann::json::object();
  return summaries.back()["counts"];
}

inline Engine build_engine(EngineBuilder builder) {
  auto built = std::move(builder).build();
  if (!built) {
    ADD_FAILURE() << "build failed: " << built.error().display();
    std::abort();
  }
  return std::move(built).value();
}

inline const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

// Runs a shell command; returns its exit status and what it printed.
inline int run_command(const std::string& cmd, std::string* output = nullptr) {
  const fs::path out = fs::temp_directory_path() / ("qv_e2_cmd_" + std::to_string(::getpid()) + ".txt");
  const int rc = std::system((cmd + " > '" + out.string() + "' 2>&1").c_str());
  if (output != nullptr) *output = read_file(out);
  fs::remove(out);
  return rc;
}

// qpdf --check accepts the file (warnings included as failure).
inline void expect_valid_pdf(const fs::path& pdf) {
  std::string out;
  const int rc = run_command("qpdf --check '" + pdf.string() + "'", &out);
  EXPECT_EQ(rc, 0) << out;
  const int rc2 = run_command("pdftotext '" + pdf.string() + "' -", &out);
  EXPECT_EQ(rc2, 0) << out;
}

inline std::string pdf_text(const fs::path& pdf) {
  std::string out;
  run_command("pdftotext -layout '" + pdf.string() + "' -", &out);
  return out;
}

inline void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream o(p, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::engine::testing_support
