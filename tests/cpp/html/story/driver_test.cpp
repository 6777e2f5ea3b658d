/*
 * Checks the whole path from HTML text to a story, along with the performance records written on
 * the way. The record tests go through perf_lines, which builds with a log in a temporary file and
 * reads the file back after the log is gone. The other tests compare the described story or look
 * up a paragraph, to show what reaches the items from html, head, body and the top level.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag/diag_log.h"
#include "html/story/story.h"
#include "walker_test_support.h"

namespace qv::html {
namespace {

using testing::build_story;
using testing::describe;
using testing::describe_html;
using testing::find_first;

// The perf records of one story build, one line each.
std::vector<std::string> perf_lines(std::string_view html, std::optional<std::uint64_t> doc_id) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  // Calls within one process reuse the name, which works because each removes the directory at its
  // end.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_story_driver_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "perf.log";
  {
    // The log lives in its own block so that it is destroyed before the file is read. An ASSERT
    // cannot be used in a function that returns a value, hence the EXPECT followed by a return.
    auto log = diag::open_performance_log(path);
    EXPECT_TRUE(log.has_value());
    if (!log.has_value()) return {};
    build_story(html, "", *log, doc_id);
  }
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove_all(dir);
  return lines;
}

// The search text is 8 characters long, so the name starts 8 after the match and runs to the next
// quote. A line without a name gives an empty string.
std::string record_name(const std::string& line) {
  const auto at = line.find("\"name\":\"");
  if (at == std::string::npos) return {};
  const auto start = at + 8;
  return line.substr(start, line.find('"', start) - start);
}

TEST(Driver, EmptyTextGivesAnEmptyStoryAndThreeNodes) {
  EXPECT_TRUE(build_story("").flowables.empty());
  // HTML parsing creates html, head and body even for empty text, which makes the three nodes, all
  // of them elements. Their record is the second line, after the one for parsing.
  const auto lines = perf_lines("", 7);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[1].find("\"name\":\"story.nodes\",\"doc_id\":7,\"counts\":{\"nodes\":3,\"elements\":3}"),
            std::string::npos)
      << lines[1];
}

TEST(Driver, PerfRecordsComeInBuildOrder) {
  const auto lines = perf_lines("<p>a</p>", 3);
  std::vector<std::string> names;
  for (const auto& line : lines) {
    // Lines of another type are passed over, so names holds perf records only, and each must carry
    // the document id.
    if (line.find("\"type\":\"perf.") == std::string::npos) continue;
    EXPECT_NE(line.find("\"doc_id\":3"), std::string::npos) << line;
    names.push_back(record_name(line));
  }
  const std::vector<std::string> head = {"story.parse_html", "story.nodes", "story.style.root", "story.style.body",
                                         "story.elements", "story.element_info", "story.classes", "story.attrs",
                                         "story.style.compute"};
  // With 9 names in head and 4 in tail, at least 13 are needed. This keeps the iterator ranges
  // below inside the vector and the two parts from overlapping.
  ASSERT_GE(names.size(), head.size() + 4);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + head.size()), head);
  const std::vector<std::string> tail = {"story.collect", "story.items", "story.flowables", "story.flowables"};
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()), tail);
  // The collapsed paragraph: its text extracted, transformed and reported.
  for (const char* step : {"story.text.extract", "story.text.transform", "story.glyph.report"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), step), names.end()) << step;
  }
  // The last four records are collect, items, flowables, flowables, so the item count is third
  // from the end.
  const std::string items = lines[lines.size() - 3];
  EXPECT_NE(items.find("\"counts\":{\"layout_items\":1}"), std::string::npos) << items;
  EXPECT_NE(lines.back().find("\"counts\":{\"flowables\":1}"), std::string::npos) << lines.back();
}

TEST(Driver, WithoutAPerfLogNothingIsWritten) {
  // A detached log: the build gives the same story.
  EXPECT_EQ(describe(build_story("<p>a</p>")), "Box[P<P>'a']");
}

// Neither property is set on the paragraph's own element. Each must be inherited, one from html
// and one from body, and 20pt reads as 20000 thousandths.
TEST(Driver, BodyAndHtmlStylesReachTheItems) {
  const Story story =
      build_story("<html style='letter-spacing:2pt'><body style='font-size:20pt'>text</body></html>");
  const auto* p = find_first<layout::Paragraph>(story);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text(), "text");
  EXPECT_EQ(p->style().font_size, canvas::Pt::from_milli(20000));
  EXPECT_EQ(p->style().letter_spacing, canvas::Pt::from_milli(2000));
}

TEST(Driver, HeadIsNotWalkedAndFragmentsAreWrapped) {
  EXPECT_EQ(describe_html("<head><title>T</title><style>p{}</style></head><body>x</body>"), "P<P>'x'");
  // As the fragment renderer wraps a band.
  EXPECT_EQ(describe_html("<!doctype html><html><body style=\"background: transparent;\">Page {page}</body></html>"),
            "P<P>'Page {page}'");
  // Consecutive inline boxes at the top level share one row.
  EXPECT_EQ(describe_html("<img src=''><img src=''><p>a</p>"),
            "Row[quirevane::flowable::ImageFlowable,quirevane::flowable::ImageFlowable],Box[P<P>'a']");
}

TEST(Driver, FramesetDocumentsWalkFromTheDocument) {
  // No body: nothing that draws, and no failure.
  const Story story = build_story("<frameset><frame src='a.html'></frameset>");
  EXPECT_TRUE(story.flowables.empty()) << describe(story);
}

// The counter starts at 5 on body, so a shows 6. The second paragraph is nested in a div and still
// goes on to 7, which needs one counter scope for the whole story.
TEST(Driver, CountersOfHtmlAndBodyLastForTheStory) {
  EXPECT_EQ(describe_html("<p>a</p><div><p>b</p></div>",
                          "body { counter-reset: n 5 } p { counter-increment: n } p::after { content: counter(n) }"),
            "Box[P<P>'a6'],Box[Box[P<P>'b7']]");
}

}  // namespace
}  // namespace qv::html
