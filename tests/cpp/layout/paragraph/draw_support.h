/*
 * Turns the commands a canvas recorded into values a test can compare, and supplies font files
 * made on demand. placed_strings and count_of both go through only(), which filters by command
 * type and keeps the drawing order. DecoFonts runs a Python script when first asked for and keeps
 * the outcome in ok_; registry() then reads the files that run left behind, so it is of use once
 * ok() is true.
 */
#pragma once
// Shared helpers of the text-drawing tests: lengths in points, picking
// commands of one kind out of a canvas, and the decoration fixture fonts.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "font/font_registry.h"
#include "paragraph_support.h"
#include "test_paths.h"

namespace qv::layout::test {

// The cast cuts toward zero, so half a unit is added away from zero first: 595.28 gives 595280
// thousandths, and -5 gives -5000.
inline canvas::Pt pt(double v) {
  return canvas::Pt::from_milli(static_cast<__int128>(v * 1000.0 + (v >= 0 ? 0.5 : -0.5)));
}

template <class T>
std::vector<T> only(const std::vector<canvas::Command>& commands) {
  std::vector<T> out;
  for (const canvas::Command& c : commands) {
    if (const T* p = c.get_if<T>()) out.push_back(*p);
  }
  return out;
}

template <class T>
std::size_t count_of(const std::vector<canvas::Command>& commands) {
  return only<T>(commands).size();
}

// DrawString commands as "text@x,y" in thousandths of a point.
inline std::vector<std::string> placed_strings(const std::vector<canvas::Command>& commands) {
  std::vector<std::string> out;
  for (const auto& s : only<canvas::cmd::DrawString>(commands)) {
    out.push_back(std::string(s.text) + "@" + std::to_string(s.x.to_milli()) + "," + std::to_string(s.y.to_milli()));
  }
  return out;
}

// The fonts of fixtures/make_deco_fonts.py, written once per test process.
class DecoFonts {
 public:
  static const DecoFonts& get() {
    // Built on the first call and destroyed at process exit, when the destructor removes the
    // directory.
    static const DecoFonts fonts;
    return fonts;
  }
  bool ok() const { return ok_; }
  std::shared_ptr<const font::FontRegistry> registry() const {
    auto registry = std::make_shared<font::FontRegistry>();
    for (const char* f : {"qv_deco.ttf", "qv_deco_flat.ttf"}) {
      EXPECT_FALSE(registry->register_file(dir_ / f, font::FontSourceKind::File).has_value()) << f;
    }
    return registry;
  }
  ~DecoFonts() {
    // With an error code remove_all reports failure without throwing, which would end the process
    // from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  DecoFonts() {
    // The process id keeps test processes that run side by side out of each other's directory.
    dir_ = std::filesystem::path(QV_BINARY_DIR) / "layout-deco-fixtures" / std::to_string(::getpid());
    std::filesystem::create_directories(dir_);
    const char* python = std::getenv("PYTHON");
    const std::string command = std::string(python != nullptr ? python : "/usr/bin/python3") + " '" +
                                std::string(QV_SOURCE_DIR) + "/tests/cpp/layout/paragraph/fixtures/make_deco_fonts.py' '" +
                                dir_.string() + "'";
    ok_ = std::system(command.c_str()) == 0 && std::filesystem::exists(dir_ / "qv_deco.ttf");
  }
  std::filesystem::path dir_;
  bool ok_ = false;
};

}  // namespace qv::layout::test
