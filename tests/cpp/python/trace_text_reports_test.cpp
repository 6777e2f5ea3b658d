// The region-alignment and typography-drift reports over hand-built pages:
// which draws count as table cells, row grouping in the y-down space, and
// boxes that are not numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font/font_registry.h"
#include "python/py_ref.h"
#include "python/trace_reports.h"
#include "python_env.h"

namespace qv::python {
namespace {

using canvas::Command;
using canvas::Pt;
using namespace canvas::cmd;

const font::FontRegistry& registry() {
  static const font::FontRegistry r;
  return r;
}

Command text(const char* s, double x, double y) { return DrawString{Pt::from_f32(static_cast<float>(x)), Pt::from_f32(static_cast<float>(y)), s}; }
Command tag(const char* role) {
  return BeginTag{.role = role};
}

canvas::Document one_page(std::vector<Command> commands) {
  canvas::Document d;
  d.page_size = canvas::Size{Pt::from_f32(static_cast<float>(600)), Pt::from_f32(static_cast<float>(800))};
  d.pages.push_back(canvas::Page{std::move(commands)});
  return d;
}

// Borrowed lookups into a report; the test fails on a missing key.
PyObject* at(PyObject* d, const char* key) {
  PyObject* v = PyDict_GetItemString(d, key);
  EXPECT_NE(v, nullptr) << key;
  return v;
}
PyObject* item(PyObject* list, Py_ssize_t i) { return PyList_GetItem(list, i); }
long long integer(PyObject* d, const char* key) { return PyLong_AsLongLong(at(d, key)); }
std::string text_of(PyObject* d, const char* key) { return PyUnicode_AsUTF8(at(d, key)); }

std::vector<std::vector<std::string>> row_texts(PyObject* report) {
  std::vector<std::vector<std::string>> out;
  PyObject* rows = at(item(at(report, "pages"), 0), "table_rows");
  for (Py_ssize_t r = 0; r < PyList_Size(rows); ++r) {
    PyObject* cells = at(item(rows, r), "cells");
    std::vector<std::string> texts;
    for (Py_ssize_t c = 0; c < PyList_Size(cells); ++c) texts.push_back(text_of(item(cells, c), "text"));
    out.push_back(texts);
  }
  return out;
}

TEST(RegionTrace, TableCellTestAndReadingOrder) {
  // Drawn bottom row first and right to left; only TH/TD innermost or a
  // TR/TH/TD/TABLE on the path count ("Table" does not).
  const PyRef report = PyRef::steal(region_text_alignment_trace_dict(
      one_page({tag("TABLE"), text("d", 300, 100), text("c", 100, 100), EndTag{}, tag("TR"), tag("Span"),
                text("b", 300, 50), EndTag{}, EndTag{}, tag("TH"), text("a", 100, 50), EndTag{}, tag("Table"),
                text("not a cell", 100, 200), EndTag{}, text("untagged", 100, 300)}),
      registry()));
  ASSERT_TRUE(report);
  const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {"c", "d"}};
  EXPECT_EQ(row_texts(report.get()), expected);
  PyObject* page = item(at(report.get(), "pages"), 0);
  EXPECT_EQ(integer(page, "text_block_count"), 6);
  PyObject* first = item(at(item(at(page, "table_rows"), 0), "cells"), 0);
  EXPECT_EQ(text_of(first, "top_role"), "TH");
  EXPECT_EQ(at(first, "owner"), Py_None);
}

TEST(RegionTrace, CellsJoinByTheMeanCentreOfTheOpenRow) {
  // 12 pt text, tolerance 9.6 pt. Centres 106, 115, 120, 127: the third is
  // 14 from the first but 9.5 from the mean 110.5; the fourth is 7 from the
  // third but 13.3 from the mean.
  const PyRef report = PyRef::steal(region_text_alignment_trace_dict(
      one_page({tag("TD"), SetFontSize{Pt::from_f32(12.0f)}, text("r0", 10, 100), text("r0b", 50, 109),
                text("r0c", 90, 114), text("r1", 130, 121), EndTag{}}),
      registry()));
  ASSERT_TRUE(report);
  const std::vector<std::vector<std::string>> expected = {{"r0", "r0b", "r0c"}, {"r1"}};
  EXPECT_EQ(row_texts(report.get()), expected);
}

TEST(RegionTrace, BoxesThatAreNotNumbersStillGiveAReport) {
  const float nan = std::nanf("");
  std::vector<Command> commands = {tag("TD")};
  for (int i = 0; i < 40; ++i) {
    commands.push_back(text("a b c d", 10.0 * i, 100.0 + (i % 3)));
    if (i % 4 == 0) {
      commands.push_back(SaveState{});
      commands.push_back(Scale{nan, 1.0f});
      commands.push_back(text("odd", 5, 5));
      commands.push_back(RestoreState{});
    }
  }
  commands.push_back(EndTag{});
  const canvas::Document doc = one_page(commands);
  const PyRef a = PyRef::steal(region_text_alignment_trace_dict(doc, registry()));
  const PyRef b = PyRef::steal(region_text_alignment_trace_dict(doc, registry()));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(row_texts(a.get()), row_texts(b.get()));
  std::size_t cells = 0;
  for (const auto& row : row_texts(a.get())) cells += row.size();
  EXPECT_EQ(cells, 50u);
  EXPECT_EQ(integer(at(a.get(), "summary"), "fragmented_cell_count"), 40);
  const PyRef drift = PyRef::steal(typography_drift_trace_dict(doc, registry()));
  ASSERT_TRUE(drift);
  EXPECT_EQ(integer(at(drift.get(), "summary"), "block_count"), 50);
}

}  // namespace
}  // namespace qv::python
