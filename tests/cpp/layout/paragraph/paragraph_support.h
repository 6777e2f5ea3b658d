#pragma once
// Shared helpers of the paragraph tests: the generated fixture fonts, font
// registries over them, and a performance log whose records can be read
// back.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diag/diag_log.h"
#include "font/font_registry.h"
#include "layout/recorder.h"
#include "test_paths.h"

namespace qv::layout::test {

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::filesystem::path kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// The fonts of fixtures/make_fonts.py, written once per test process into a
// directory of its own (test processes may run side by side) and removed at
// exit.
class FixtureFonts {
 public:
  static const FixtureFonts& get() {
    static const FixtureFonts fonts;
    return fonts;
  }
  std::filesystem::path path(const std::string& file) const { return dir_ / file; }
  bool ok() const { return ok_; }
  ~FixtureFonts() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  FixtureFonts() {
    dir_ = std::filesystem::path(QV_BINARY_DIR) / "layout-paragraph-fixtures" / std::to_string(::getpid());
    std::filesystem::create_directories(dir_);
    const char* python = std::getenv("PYTHON");
    const std::string command = std::string(python != nullptr ? python : "/usr/bin/python3") + " '" +
                                std::string(QV_SOURCE_DIR) + "/tests/cpp/layout/paragraph/fixtures/make_fonts.py' '" +
                                dir_.string() + "'";
    ok_ = std::system(command.c_str()) == 0 && std::filesystem::exists(dir_ / "qv_para.ttf");
  }
  std::filesystem::path dir_;
  bool ok_ = false;
};

// A registry holding the given fixture files (by file name) and paths.
inline std::shared_ptr<const font::FontRegistry> registry_of(const std::vector<std::string>& fixtures,
                                                             const std::vector<std::filesystem::path>& files = {}) {
  auto registry = std::make_shared<font::FontRegistry>();
  for (const std::string& f : fixtures) {
    EXPECT_FALSE(registry->register_file(FixtureFonts::get().path(f), font::FontSourceKind::File).has_value()) << f;
  }
  for (const auto& p : files) {
    EXPECT_FALSE(registry->register_file(p, font::FontSourceKind::File).has_value()) << p;
  }
  return registry;
}

#define QV_REQUIRE_FIXTURE_FONTS() \
  ASSERT_TRUE(::qv::layout::test::FixtureFonts::get().ok()) << "fixture fonts could not be generated"

// Installs a layout recorder with a fresh performance log for its lifetime;
// records() drops the recorder, flushes the log and returns its records.
class PerfCapture {
 public:
  explicit PerfCapture(std::uint64_t doc_id = 7) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(QV_BINARY_DIR) / "layout-paragraph-perf" /
           (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto log = diag::open_performance_log(dir_ / "perf.log");
    EXPECT_TRUE(log.has_value());
    if (log) scoped_.emplace(LayoutRecorder{doc_id, log.value()});
  }
  ~PerfCapture() {
    scoped_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::vector<nlohmann::json> records() {
    scoped_.reset();
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "perf.log");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

 private:
  std::filesystem::path dir_;
  std::optional<ScopedLayoutRecorder> scoped_;
};

// The records of one type and name, in order.
inline std::vector<nlohmann::json> named(const std::vector<nlohmann::json>& records, const std::string& type,
                                         const std::string& name) {
  std::vector<nlohmann::json> out;
  for (const auto& r : records) {
    if (r.value("type", "") == type && r.value("name", "") == name) out.push_back(r);
  }
  return out;
}

}  // namespace qv::layout::test
