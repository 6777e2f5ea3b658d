// Long tables through the paginator and the PDF writer, read back with
// independent tools (qpdf --check, pdftotext).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "layout/paginate/paginator.h"
#include "pdf/document.h"
#include "table_support.h"
#include "test_paths.h"

namespace qv::layout {
namespace {

using table_test::line_cell;
using table_test::pt;

// status stays -1 when the pipe cannot be opened. Otherwise it holds what pclose returned, a raw
// wait status, so only the comparison with 0 (a normal exit with code 0) is meaningful.
struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs the command through the shell, so redirections inside it work. Only standard output is
// captured unless the command sends standard error there too. The pipe is read to its end before
// pclose, so a talkative child cannot block on a full pipe while the test waits for it.
CommandResult run(const std::string& command) {
  CommandResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, n);
  r.status = ::pclose(pipe);
  return r;
}

// The shell's own lookup answers here; the tool itself is not started, and only the exit status
// counts.
bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null 2>&1").status == 0; }

// Padding to three digits keeps one label from being part of another: without it a search for "S1"
// would also hit "S10", and the counts of exactly one below would fail.
std::string label(const char* prefix, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%03d", prefix, i);
  return buf;
}

// Lays the table out on A4 pages, writes the PDF, checks it with qpdf and
// returns the text of each page.
std::vector<std::string> render_pages(FlowablePtr table) {
  DocTemplate tpl;
  PageTemplate page;
  page.name = "body";
  page.page_width = pt(595);
  page.page_height = pt(842);
  // An even margin of 36 pt: 595 - 72 = 523 wide and 842 - 72 = 770 high.
  page.frames = {Frame{pt(36), pt(36), pt(523), pt(770)}};
  tpl.page_templates.push_back(page);
  tpl.flowables.push_back(std::move(table));
  auto doc = DocTemplate::build(std::move(tpl));
  EXPECT_TRUE(doc.has_value());
  if (!doc) return {};
  auto bytes = pdf::write_pdf(*doc, nullptr, pdf::PdfOptions{});
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return {};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Test name and process id together keep tests that run at the same time from writing to one
  // file.
  const std::filesystem::path path = std::filesystem::path(QV_BINARY_DIR) /
                                     ("table-e2e-" + std::string(info->name()) + "-" + std::to_string(::getpid()) + ".pdf");
  {
    // The inner block closes the stream, so the whole file is on disk before qpdf opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const CommandResult check = run("qpdf --check '" + path.string() + "' 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  // Diagnostics are dropped so that the captured output is page text alone.
  const CommandResult text = run("pdftotext -enc UTF-8 -layout '" + path.string() + "' - 2>/dev/null");
  EXPECT_EQ(text.status, 0);
  std::filesystem::remove(path);
  std::vector<std::string> pages;
  std::size_t start = 0;
  // pdftotext ends each page with a form feed, so "a\fb\f" gives two pages; text after the last
  // form feed is not kept.
  for (std::size_t ff; (ff = text.output.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(text.output.substr(start, ff - start));
  }
  return pages;
}

// Counts matches that do not overlap. The word must not be empty, or the position would never move
// on.
int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t p = 0; (p = text.find(word, p)) != std::string::npos; p += word.size()) ++n;
  return n;
}

// A row and its gap take 15.4 pt, so a 770 pt frame holds about 50 of them, header included. 300
// rows therefore need at least six pages, which is the bound asserted before the pages are read.
TEST(TableEndToEnd, ThreeHundredRowsWithARepeatedHeader) {
  if (!have("qpdf") || !have("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  TableIdSequence ids;
  std::vector<TableRow> rows;
  for (int i = 1; i <= 300; ++i) rows.push_back({line_cell(label("R", i), 14.4), line_cell("value " + std::to_string(i), 14.4)});
  TableFlowable t(std::move(rows), ids);
  TableCell h1 = line_cell("HDR", 14.4);
  TableCell h2 = line_cell("Value", 14.4);
  h1.role = h2.role = "TH";
  t = std::move(t).with_header_rows({{h1, h2}}).with_tag_role("Table");
  t.repeat_header = true;
  t.border_spacing_y = Length::points(pt(1));
  const std::vector<std::string> pages = render_pages(std::make_unique<TableFlowable>(std::move(t)));
  ASSERT_GT(pages.size(), 5u);
  // Runs on across the pages, so a row lost, repeated or out of order no longer matches its
  // number. The final check for 301 also catches rows missing at the end.
  int expected = 1;
  for (const std::string& page : pages) {
    EXPECT_EQ(count(page, "HDR"), 1) << "page " << &page - pages.data();
    // Rows come whole and in order, each on exactly one page.
    const std::regex row("R([0-9]{3})\\s+value ([0-9]+)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(std::stoi((*it)[1]), expected);
      EXPECT_EQ(std::stoi((*it)[2]), expected);
      ++expected;
    }
  }
  EXPECT_EQ(expected, 301);
}

TEST(TableEndToEnd, ARowTallerThanAPageKeepsTheRowsAfterIt) {
  if (!have("qpdf") || !have("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  std::vector<TableRow> rows;
  // One line of 1200 pt is higher than the 770 pt frame and offers no place between lines to cut
  // it.
  rows.push_back({line_cell("TALL", 1200)});
  for (int i = 1; i <= 50; ++i) rows.push_back({line_cell(label("S", i), 14.4)});
  TableFlowable t(std::move(rows), 1);
  t = std::move(t).with_header_rows({{line_cell("HDR", 14.4)}});
  t.repeat_header = true;
  const std::vector<std::string> pages = render_pages(std::make_unique<TableFlowable>(std::move(t)));
  ASSERT_GE(pages.size(), 2u);
  std::string all;
  for (const std::string& p : pages) all += p;
  EXPECT_EQ(count(all, "TALL"), 1);
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(count(all, label("S", i)), 1) << label("S", i);
  EXPECT_EQ(count(pages[0], "S001"), 0);  // the tall row has the first page to itself
}

}  // namespace
}  // namespace qv::layout
