/*
 * Turns HTML and CSS into a parsed story and into forms a test can compare. A test calls build,
 * then either searches the returned log lines with BuiltStory::grep or walks story.flowables
 * through collect and first_table. describe writes the flowable tree as one string, while row_text
 * and rows_text do the same for table cells. The pointers from collect and first_table borrow from
 * the story, so the story has to outlive them.
 */
#pragma once
// Story builds for the table tests: a story with the perf and debug records
// it wrote, the tables found in it, and a text form of CSS-table trees:
//   Box<role>[...]          a container and its children
//   Flex[basis/grow,...]    a flex row: each item's basis and grow, then ":"
//                           and its child
//   P<role>'text'           a paragraph
//   Meta(...)               an owner wrapper

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diag/diag_log.h"
#include "html/story/story.h"
#include "layout/container/container.h"
#include "layout/flex/flex.h"
#include "layout/flex/inline_block.h"
#include "layout/meta_flowable.h"
#include "layout/paragraph/paragraph.h"
#include "layout/table/table.h"
#include "style/cascade/stylesheet.h"

namespace qv::html::table_testing {

// Both line lists stay empty unless build was called with logs set to true.
struct BuiltStory {
  Story story;
  std::vector<std::string> perf_lines;
  std::vector<std::string> debug_lines;

  // The lines of either log that contain every one of the needles.
  static std::vector<std::string> grep(const std::vector<std::string>& lines,
                                       std::initializer_list<std::string_view> needles) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      bool all = true;
      // A needle is a plain substring, so "row" with "=3" keeps "row n=3" and drops "row n=4"; an
      // empty needle list keeps the whole log.
      for (std::string_view n : needles) all = all && line.find(n) != std::string::npos;
      if (all) out.push_back(line);
    }
    return out;
  }
};

// A file that cannot be opened gives an empty list, not an error, because the first getline
// already fails.
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A fresh directory for the logs of the running test.
inline std::filesystem::path temp_log_dir() {
  // GoogleTest gives a null test info outside a running test, so this may only be called from
  // within one.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("qv_tables_") + info->test_suite_name() + "_" + info->name();
  // Parameterized tests have slashes in their names, which would make nested directories. Suite
  // "All/Tables" with test "Case/3" gives "qv_tables_All_Tables_Case_3".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
  std::error_code ignored;
  // The name is the same on each run of a test, so files left by an aborted run have to go first.
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

// Builds the story of `html` under `css`; with `logs`, a performance log and
// a debug log are attached and their lines returned.
inline BuiltStory build(std::string_view html, std::string_view css = "", bool logs = false) {
  BuiltStory out;
  if (!logs) {
    const style::CompiledStylesheet sheet = style::build_stylesheet(css);
    out.story = parse_html_story(html, sheet, nullptr, nullptr, nullptr, false, false, {}, std::nullopt);
    return out;
  }
  const std::filesystem::path dir = temp_log_dir();
  const std::filesystem::path perf_path = dir / "perf.log";
  const std::filesystem::path debug_path = dir / "debug.log";
  {
    // The log objects live only in this block, so they are destroyed before the files are read
    // back below.
    auto perf = diag::open_performance_log(perf_path);
    auto debug = diag::open_debug_log(debug_path);
    // An EXPECT, since ASSERT macros need a function returning void; after a failed open the build
    // goes on with default logs.
    EXPECT_TRUE(perf && debug);
    diag::DiagLog perf_log = perf ? *perf : diag::DiagLog{};
    diag::DiagLog debug_log = debug ? *debug : diag::DiagLog{};
    const style::CompiledStylesheet sheet = style::build_stylesheet(css, debug_log);
    out.story = parse_html_story(html, sheet, nullptr, nullptr, nullptr, false, false, perf_log, 7);
  }
  out.perf_lines = read_lines(perf_path);
  out.debug_lines = read_lines(debug_path);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return out;
}

// Every flowable of type T, depth first, in document order.
template <typename T>
void collect(const layout::Flowable& f, std::vector<const T*>& out) {
  // A match is added before its children are visited, so an outer table comes before one nested in
  // its cells. Kinds with no branch below are tested for T but not entered.
  if (const auto* t = dynamic_cast<const T*>(&f)) out.push_back(t);
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    for (const auto& child : c->children) collect<T>(*child, out);
  } else if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) {
    collect<T>(m->child(), out);
  } else if (const auto* x = dynamic_cast<const layout::FlexFlowable*>(&f)) {
    for (const auto& item : x->items) collect<T>(*item.child, out);
  } else if (const auto* r = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f)) {
    for (const auto& item : r->items) collect<T>(*item.flowable, out);
  } else if (const auto* tf = dynamic_cast<const layout::TableFlowable*>(&f)) {
    // Header rows go first to keep document order; a cell without content has no flowable to
    // visit.
    for (const auto* rows : {&tf->data().header_rows, &tf->data().body_rows}) {
      for (const auto& row : *rows) {
        for (const auto& cell : row) {
          if (cell.content) collect<T>(*cell.content, out);
        }
      }
    }
  }
}

template <typename T>
std::vector<const T*> collect(const Story& story) {
  std::vector<const T*> out;
  for (const auto& f : story.flowables) collect<T>(*f, out);
  return out;
}

// Null when the story has no table.
inline const layout::TableFlowable* first_table(const Story& story) {
  const auto tables = collect<layout::TableFlowable>(story);
  return tables.empty() ? nullptr : tables.front();
}

// The texts of a row's cells joined with "|".
inline std::string row_text(const layout::TableRow& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // The index decides on the separator, not whether out is empty, so a leading empty cell stays
    // visible: cells "" and "b" give "|b".
    if (i > 0) out += '|';
    out += row[i].text;
  }
  return out;
}

// The rows' texts joined with "/".
inline std::string rows_text(const std::vector<layout::TableRow>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += '/';
    out += row_text(rows[i]);
  }
  return out;
}

inline std::string length_text(const std::optional<style::Length>& length) {
  if (!length) return "none";
  return length->fmt_css();
}

// Tries the known kinds in turn and recurses into their children; another kind, such as a table,
// gives just its type name without the common prefix.
inline std::string describe(const layout::Flowable& f) {
  if (const auto* p = dynamic_cast<const layout::Paragraph*>(&f)) {
    std::string out = "P";
    if (p->tag_role()) out += "<" + *p->tag_role() + ">";
    return out + "'" + p->text() + "'";
  }
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    std::string out = "Box";
    if (c->role) out += "<" + *c->role + ">";
    out += "[";
    for (std::size_t i = 0; i < c->children.size(); ++i) {
      if (i > 0) out += ",";
      out += describe(*c->children[i]);
    }
    return out + "]";
  }
  if (const auto* x = dynamic_cast<const layout::FlexFlowable*>(&f)) {
    std::string out = "Flex[";
    for (std::size_t i = 0; i < x->items.size(); ++i) {
      if (i > 0) out += ",";
      // A stream prints a grow of 1 as "1", where std::to_string would give "1.000000"; an item
      // without basis around the plain paragraph a reads none/1:P'a'.
      std::ostringstream grow;
      grow << x->items[i].flex_grow;
      out += length_text(x->items[i].flex_basis) + "/" + grow.str() + ":" + describe(*x->items[i].child);
    }
    return out + "]";
  }
  if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) return "Meta(" + describe(m->child()) + ")";
  return std::string(f.type_name().substr(layout::kTypeNamePrefix.size()));
}

inline std::string describe(const Story& story) {
  std::string out;
  for (const auto& f : story.flowables) {
    if (!out.empty()) out += ",";
    out += describe(*f);
  }
  return out;
}

}  // namespace qv::html::table_testing
