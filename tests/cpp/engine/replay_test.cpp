/*
 * Checks that a plan built from content, background and overlay documents replays to the right
 * pages, and that going through a plan leaves the PDF unchanged. The first two tests use documents
 * of labelled Meta commands, so comparing documents or pages for equality also compares the order
 * of their commands. The last renders real HTML in each plan mode and compares bytes. Debug logs
 * serve as a second witness of the work done; they are read while the engine is still alive, so a
 * summary is written first.
 */
#include "engine/replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;
using namespace testing_support;

// Sizes are in thousandths of a point: 595280 is 595.28 pt.
constexpr canvas::Size kA4{Pt::from_milli(595280), Pt::from_milli(841890)};

// Each inner list becomes a page and each string one command, so an empty list still yields a
// page, which keeps page numbers aligned between layers.
canvas::Document doc_of(std::vector<std::vector<std::string>> pages, canvas::Size size = kA4) {
  canvas::Document d;
  d.page_size = size;
  for (auto& p : pages) {
    canvas::Page page;
    for (auto& m : p) page.commands.push_back(cmd::Meta{"m", m});
    d.pages.push_back(std::move(page));
  }
  return d;
}

TEST(Replay, LayerOrderEmptyPagesAndRecords) {
  ScratchDir dir;
  const fs::path debug_path = dir / "debug.log";
  Engine e = build_engine(EngineBuilder().debug_out(debug_path));
  const auto content = doc_of({{"c1"}, {}, {"c3a", "c3b"}});
  // Layers made for another size: the replay keeps the document's.
  const auto bg = doc_of({{"b1"}, {}, {"b3"}}, canvas::Size{Pt::from_milli(1000), Pt::from_milli(1000)});
  const auto ov = doc_of({{"o1"}, {}, {}});
  const auto plan = write_jit_plan(3, content, &bg, &ov, std::nullopt, {}, *e.font_registry());
  ASSERT_TRUE(plan);
  const auto replayed = replay_jit_plan(e, 3, *plan);
  ASSERT_TRUE(replayed);
  // Within a page the order is background, content, overlay. Page 2 is empty in all three layers
  // yet must survive, and page 3 has no overlay, so it ends with its content.
  EXPECT_EQ(*replayed, doc_of({{"b1", "c1", "o1"}, {}, {"b3", "c3a", "c3b"}}));

  diag::write_debug_summary(e.debug_log(), {}, "flush");
  const std::string text = read_file(debug_path);
  // The literal spans three adjacent records, so it fixes their order too. Pages count from 1, and
  // the empty page is recorded with 0 commands.
  EXPECT_NE(text.find("{\"type\":\"jit.paint\",\"doc_id\":3,\"page\":1,\"commands\":3}\n"
                      "{\"type\":\"jit.paint\",\"doc_id\":3,\"page\":2,\"commands\":0}\n"
                      "{\"type\":\"jit.paint\",\"doc_id\":3,\"page\":3,\"commands\":3}\n"),
            std::string::npos)
      << text;
}

TEST(Replay, ParallelPainterReturnsPageOrder) {
  ScratchDir dir;
  const fs::path debug_path = dir / "debug.log";
  Engine e = build_engine(EngineBuilder().debug_out(debug_path));
  std::vector<std::vector<std::string>> pages, layer;
  for (int i = 0; i < 97; ++i) {
    // The length cycles from 0 to 4, so pages 0, 5, 10 and so on have no content and carry the
    // overlay alone.
    pages.push_back(std::vector<std::string>(static_cast<std::size_t>(i % 5), "p" + std::to_string(i)));
    layer.push_back({"o" + std::to_string(i)});
  }
  const auto content = doc_of(pages);
  const auto ov = doc_of(layer);
  const auto plan = write_jit_plan(1, content, nullptr, &ov, std::nullopt, {}, *e.font_registry());
  const PaintedPages sequential = write_jit_paint(*plan, {});
  const PaintedPages parallel = paint_plan_pages_parallel(*plan, e.debug_log());
  EXPECT_EQ(parallel, sequential);
  ASSERT_EQ(parallel.size(), 97u);
  // Page index 42 holds 42 % 5 = 2 content commands, then its overlay command at the end.
  EXPECT_EQ(parallel[42].back(), Command(cmd::Meta{"m", "o42"}));
  diag::write_debug_summary(e.debug_log(), {}, "flush");
  std::vector<bool> seen(97, false);
  // Records are matched by page number, not by position, so they may be logged in any order.
  for (const auto& r : records_of_type(read_records(debug_path), "jit.paint")) {
    const std::size_t page = r["page"];
    // The bounds must hold before indexing: page 0 would wrap around in page - 1.
    ASSERT_GE(page, 1u);
    ASSERT_LE(page, 97u);
    EXPECT_FALSE(seen[page - 1]);
    seen[page - 1] = true;
    EXPECT_EQ(r["commands"], parallel[page - 1].size());
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 97);

  // The page index passed in is zero-based, unlike the logged page number, and comes back with the
  // commands so a result can be put in its place.
  const auto idx = write_jit_paint_page(*plan, {}, 7, plan->pages[7]);
  EXPECT_EQ(idx.first, 7u);
  EXPECT_EQ(idx.second, sequential[7]);
  EXPECT_EQ(replay_jit_plan(PaintedPages{}, kA4), (canvas::Document{kA4, {}}));
}

// Header, footer, background watermark and page data: the three plan modes
// give the same PDF bytes.
TEST(Replay, PlanModesGiveIdenticalPdfs) {
  ScratchDir dir;
  Watermark wm = Watermark::text("DRAFT {page}");
  wm.layer = WatermarkLayer::Background;
  const std::string html =
      "<div data-amount=\"1\"><p>One</p></div><div style=\"break-before: page\"><p>Two</p></div>"
      "<div style=\"break-before: page\"><p>Three</p></div>";
  std::vector<std::vector<std::uint8_t>> pdfs;
  std::vector<std::string> logs;
  // A separate engine and log file for each mode keeps one mode's records out of another's log.
  for (JitMode mode : {JitMode::Off, JitMode::Plan, JitMode::PlanAndReplay}) {
    const fs::path debug_path = dir / ("debug" + std::to_string(static_cast<int>(mode)) + ".log");
    Engine e = build_engine(EngineBuilder()
                                .font_dir(kDejaVuDir)
                                .header(std::string("First"), std::string("Page {page} of {pages}"), std::nullopt, 36,
                                        12, "Helvetica", 9, canvas::Color{})
                                .footer(std::nullopt, std::string("Footer {page}"), std::nullopt, 36, 24, "Helvetica",
                                        9, canvas::Color{})
                                .watermark(wm)
                                .paginated_context(PaginatedContext{{"amount", PaginatedContextOp::sum(2)}})
                                .jit_mode(mode)
                                .debug_out(debug_path));
    auto pdf = e.render_to_buffer(html, "");
    ASSERT_TRUE(pdf) << pdf.error().display();
    pdfs.push_back(*pdf);
    diag::write_debug_summary(e.debug_log(), {}, "flush");
    logs.push_back(read_file(debug_path));
  }
  EXPECT_EQ(pdfs[0], pdfs[1]);
  EXPECT_EQ(pdfs[0], pdfs[2]);
  // The logs prove that the modes took different routes to the equal bytes: no plan when off, a
  // plan without painting, then painting.
  EXPECT_EQ(logs[0].find("jit.plan"), std::string::npos);
  EXPECT_NE(logs[1].find("\"type\":\"jit.docplan\""), std::string::npos);
  EXPECT_EQ(logs[1].find("jit.paint"), std::string::npos);
  EXPECT_NE(logs[2].find("\"type\":\"jit.paint\""), std::string::npos);

  // One file is enough for the external readers, since the three buffers were compared above.
  const fs::path out = dir / "replayed.pdf";
  write_bytes(out, pdfs[2]);
  expect_valid_pdf(out);
  const std::string text = pdf_text(out);
  EXPECT_NE(text.find("Page 2 of"), std::string::npos) << text;
  EXPECT_NE(text.find("Footer 1"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::engine
