/*
 * Builds tables whose sizes are given in plain points, so that tests can state the expected widths
 * and heights as exact numbers. Text cells carry an explicit line height, while cells that need
 * known widths hold a SizedBox as their content. Tests that need the fixture font check it with
 * the macro first and then take the registry; both go through the same CellFont, which is
 * generated on first use. PerfCapture has to be alive while the layout runs, and reading its
 * records ends the capture.
 */
#pragma once
// Shared helpers of the table tests: the generated fixture font and a
// registry over it, cell and table builders, a flowable of fixed minimum
// and maximum widths, and a performance log that can be read back.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../fake_flowables.h"
#include "canvas/command.h"
#include "diag/diag_log.h"
#include "font/font_registry.h"
#include "layout/recorder.h"
#include "layout/table/table.h"
#include "test_paths.h"

namespace qv::layout::table_test {

using testing::pt;

// The font of fixtures/make_table_fonts.py, written once per test process.
class CellFont {
 public:
  // The local static is built on the first call, so the Python script runs only in processes that
  // ask for the font. Its destructor removes the directory at normal process exit.
  static const CellFont& get() {
    static const CellFont font;
    return font;
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return path_; }
  ~CellFont() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  CellFont() {
    // The process id gives each test process a directory of its own; otherwise one that ends early
    // would delete the font another still uses.
    dir_ = std::filesystem::path(QV_BINARY_DIR) / "layout-table-fixtures" / std::to_string(::getpid());
    std::filesystem::create_directories(dir_);
    const char* python = std::getenv("PYTHON");
    const std::string command = std::string(python != nullptr ? python : "/usr/bin/python3") + " '" +
                                std::string(QV_SOURCE_DIR) + "/tests/cpp/layout/table/fixtures/make_table_fonts.py' '" +
                                dir_.string() + "'";
    path_ = dir_ / "qv_cell.ttf";
    // Both conditions are needed: the script has to succeed and the file has to be there. The
    // result is only stored here, and QV_REQUIRE_CELL_FONT turns it into a test failure.
    ok_ = std::system(command.c_str()) == 0 && std::filesystem::exists(path_);
  }
  std::filesystem::path dir_;
  std::filesystem::path path_;
  bool ok_ = false;
};

inline std::shared_ptr<const font::FontRegistry> cell_registry() {
  auto registry = std::make_shared<font::FontRegistry>();
  EXPECT_FALSE(registry->register_file(CellFont::get().path(), font::FontSourceKind::File).has_value());
  return registry;
}

// ASSERT_TRUE returns from the enclosing function, so this belongs directly in a test body or in
// another function returning void.
#define QV_REQUIRE_CELL_FONT() \
  ASSERT_TRUE(::qv::layout::table_test::CellFont::get().ok()) << "fixture font could not be generated"

inline style::TextStyle text_style(double size, double line_height, std::string font = "Helvetica") {
  style::TextStyle s;
  s.font_name = style::make_shared_string(std::move(font));
  s.font_size = pt(size);
  s.line_height = pt(line_height);
  s.line_height_normal = false;
  return s;
}

// A cell of one text line of `line_height` (no registry, no box).
inline TableCell line_cell(std::string text, double line_height, std::uint64_t colspan = 1) {
  TableCell c = TableCell::plain(std::move(text));
  c.line_height = pt(line_height);
  // Passed on unchecked, so that tests can build cells with a span of 0 or an enormous one.
  c.colspan = colspan;
  return c;
}

// All cells of a row share its text: two rows of three columns read r0 r0 r0 and r1 r1 r1.
inline std::vector<TableRow> rows_of_height(std::size_t count, double height, std::size_t columns = 1) {
  std::vector<TableRow> rows;
  for (std::size_t i = 0; i < count; ++i) {
    TableRow r;
    for (std::size_t c = 0; c < columns; ++c) r.push_back(line_cell("r" + std::to_string(i), height));
    rows.push_back(std::move(r));
  }
  return rows;
}

// Clockwise from the top: top, right, bottom, left.
inline std::array<Length, 4> sides(double top, double right, double bottom, double left) {
  return {Length::points(pt(top)), Length::points(pt(right)), Length::points(pt(bottom)), Length::points(pt(left))};
}
inline std::array<Length, 4> all_sides(double v) { return sides(v, v, v, v); }

// Preferred width `min`, wrapped width `max`, height `height`.
class SizedBox final : public Flowable {
 public:
  SizedBox(double min, double max, double height = 10) : min_(pt(min)), max_(pt(max)), height_(pt(height)) {}
  FlowablePtr clone_box() const override { return std::make_unique<SizedBox>(*this); }
  // The space on offer is ignored, so the box reports the same size in a narrow column as in a
  // wide one.
  Size wrap(const LayoutContext&, Pt, Pt) const override { return Size{max_, height_}; }
  std::optional<Pt> preferred_width() const override { return min_; }
  void draw(const LayoutContext&, canvas::Canvas& c, Pt x, Pt y, Pt w, Pt h) const override {
    // Leaves its rectangle among the canvas commands, where a test can read back the place and
    // size it was given.
    c.append(canvas::cmd::ClipRect{x, y, w, h});
  }
  BreakProps pagination() const override { return {}; }
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

 private:
  Pt min_, max_, height_;
};

// The text is empty, so the widths come from the box alone.
inline TableCell sized_cell(double min, double max, std::uint64_t colspan = 1) {
  TableCell c = TableCell::plain("");
  c.content = std::make_shared<SizedBox>(min, max);
  c.colspan = colspan;
  return c;
}

// Goes through whole thousandths of a point: 33333 becomes 33.333.
inline double to_pt(Pt p) { return static_cast<double>(p.to_milli()) / 1000.0; }
inline std::vector<double> to_pts(const std::vector<Pt>& v) {
  std::vector<double> out;
  for (Pt p : v) out.push_back(to_pt(p));
  return out;
}

// Installs a layout recorder with a fresh performance log for its lifetime.
class PerfCapture {
 public:
  PerfCapture() {
    // Has to be created inside a running test, since the directory is named after it and there is
    // no test info otherwise.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(QV_BINARY_DIR) / "layout-table-perf" /
           (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto log = diag::open_performance_log(dir_ / "perf.log");
    EXPECT_TRUE(log.has_value());
    if (log) scoped_.emplace(LayoutRecorder{7, log.value()});
  }
  // The recorder goes first, so that it is no longer installed when the directory of its log is
  // removed.
  ~PerfCapture() {
    scoped_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Ends the recording before reading, so call it after the last layout of interest; later layouts
  // add nothing. Each line that is not empty is parsed as one JSON value, and a malformed one
  // throws.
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

// Keeps the order of drawing. T has to be one of the alternatives of the command variant, or this
// does not compile.
template <class T>
std::vector<T> commands_of(const std::vector<canvas::Command>& commands) {
  std::vector<T> out;
  for (const canvas::Command& c : commands) {
    if (const T* v = std::get_if<T>(&c.v)) out.push_back(*v);
  }
  return out;
}

}  // namespace qv::layout::table_test
