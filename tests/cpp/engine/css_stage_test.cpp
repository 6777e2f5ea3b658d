/*
 * Tests how page setup is derived from CSS text, engine settings and per-page margins. The first
 * tests call the pure helpers directly: joining CSS text, computing a page's frame, and building
 * the list of page templates that pagination walks through. The CssStageLog tests then run
 * prepare_css on a built engine and check both the returned templates and the JSON records left in
 * the debug and perf logs. Those tests share two log paths inside a scratch directory, and the
 * logs are read only after a summary has been written.
 */
#include "engine/css_stage.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "layout/spacer.h"
#include "pdfops/template_binding.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Pt;
using canvas::Size;
using namespace testing_support;

// Rounds to the nearest thousandth of a point, halves away from zero. The cast alone truncates, so
// a product such as 595.28 * 1000 that lands just under 595280 would come out one unit short and
// break the exact comparisons below.
Pt pt(double points) { return Pt::from_milli(static_cast<std::int64_t>(points * 1000 + (points >= 0 ? 0.5 : -0.5))); }

TEST(PrepareCssText, JoinsAssetAndCallCss) {
  struct Case {
    std::string asset, css, expected;
  };
  // The blank line between the two texts appears only when both have content. Otherwise the result
  // is one of them unchanged, so " b{} " keeps its outer spaces even when joined.
  const Case cases[] = {
      {"", "", ""},
      {"", "  ", "  "},                        // no asset CSS: the call's text as it stands
      {"a{}", " \n\t", "a{}"},                 // a blank call CSS adds nothing
      {"a{}", "\xC2\xA0\n", "a{}"},            // no-break space counts as white space
      {"a{}", " b{} ", "a{}\n\n b{} "},        // not trimmed
      {"a{}\n\nc{}", "b{}", "a{}\n\nc{}\n\nb{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepare_css_text(c.asset, c.css), c.expected) << c.asset << "|" << c.css;
}

TEST(PageFrame, InsideMarginsAndNeverNegative) {
  struct Case {
    Size page;
    Margins m;
    layout::Frame expected;
  };
  const Size a4{pt(595.28), pt(841.89)};
  // Margins are given as top, right, bottom, left, and the frame as x, y, width, height. In the
  // second row x is the left 40, y the top 10, the width 595.28 - 40 - 20 = 535.28 and the height
  // 841.89 - 10 - 30 = 801.89. In the third, 300 + 400 exceeds the width and 500 + 500 the height,
  // so both sizes become zero while the origin stays at the margins.
  const Case cases[] = {
      {a4, Margins::uniform(pt(36)), {pt(36), pt(36), pt(523.28), pt(769.89)}},
      {a4, Margins{pt(10), pt(20), pt(30), pt(40)}, {pt(40), pt(10), pt(535.28), pt(801.89)}},
      {a4, Margins{pt(500), pt(400), pt(500), pt(300)}, {pt(300), pt(500), Pt(), Pt()}},
      {Size{pt(100), pt(100)}, Margins::uniform(pt(50)), {pt(50), pt(50), Pt(), Pt()}},
  };
  for (const Case& c : cases) {
    const layout::Frame f = page_frame(c.page, c.m);
    EXPECT_EQ(f, c.expected);
    EXPECT_GE(f.width.raw(), 0);
    EXPECT_GE(f.height.raw(), 0);
  }
}

TEST(PageTemplates, PerPageMarginsUpToLargestKey) {
  const Size page{pt(200), pt(300)};
  const Margins def = Margins::uniform(pt(10));
  // Key 2 is left out on purpose of the map: the list must still hold a template at that position,
  // because a template's index is its page number minus one.
  const PageMarginMap map{{1, Margins::uniform(pt(1))}, {3, Margins::uniform(pt(3))}};
  const auto t = build_page_templates(page, def, map);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].name, "Page1");
  EXPECT_EQ(t[1].name, "Page2");
  EXPECT_EQ(t[2].name, "Page3");
  EXPECT_EQ(t[0].frames.at(0).x, pt(1));
  EXPECT_EQ(t[1].frames.at(0).x, pt(10));  // no entry: the default margins
  EXPECT_EQ(t[2].frames.at(0).x, pt(3));
  for (const auto& tpl : t) {
    EXPECT_EQ(tpl.frames.size(), 1u);
    EXPECT_EQ(tpl.page_width, page.width);
    EXPECT_EQ(tpl.page_height, page.height);
  }

  // Page 4 and later use the last template.
  layout::DocTemplate doc;
  doc.page_templates = t;
  // The tallest frame is 298 pt (page 1, with 1 pt margins), and two spacers need 500 pt, so no
  // page can take two. That forces the document past its three templates.
  for (int i = 0; i < 5; ++i) {
    doc.flowables.push_back(std::make_unique<layout::Spacer>(pt(250)));
  }
  auto built = layout::DocTemplate::build(std::move(doc));
  ASSERT_TRUE(built) << built.error().display();
  const auto names = pdfops::page_template_names(built->pages);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "Page1");
  EXPECT_EQ(names[1], "Page2");
  EXPECT_EQ(names[2], "Page3");
  EXPECT_EQ(names[3], "Page3");
}

TEST(PageTemplates, EmptyMapAndDegenerateKeys) {
  const Size page{pt(200), pt(300)};
  const Margins def = Margins::uniform(pt(10));
  auto plain = build_page_templates(page, def, {});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].name, "Page1");
  // A map holding only key 0 still gives a template: pagination would
  // otherwise fail every render with "no page template available".
  auto zero = build_page_templates(page, def, PageMarginMap{{0, Margins::uniform(pt(5))}});
  ASSERT_EQ(zero.size(), 1u);
  // The entry for key 0 has 5 pt margins, yet the frame starts at 10: page numbers begin at 1, so
  // that entry applies to no page.
  EXPECT_EQ(zero[0].frames[0].x, pt(10));
  // A key far beyond what a built engine accepts allocates no more than the cap.
  auto huge = build_page_templates(page, def, PageMarginMap{{1'000'000'000'000ull, Margins::uniform(pt(5))}});
  EXPECT_EQ(huge.size(), kMaxPageMarginKey);
}

class CssStageLog : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path debug_path = dir / "debug.log";
  fs::path perf_path = dir / "perf.log";

  // Writes the summary before reading, which also puts the debug.summary record into the file that
  // some tests look up. The perf log goes through the same call, so a test that reads perf_path
  // must call this first.
  std::vector<nlohmann::json> records(const Engine& e) {
    diag::write_debug_summary(e.debug_log(), e.perf_log(), "test.flush");
    return read_records(debug_path);
  }
};

TEST_F(CssStageLog, PageSizeFromCssUnlessExplicit) {
  {
    Engine e = build_engine(EngineBuilder().debug_out(debug_path));
    PreparedCss p = prepare_css(e, "@page{size:letter}", 0);
    ASSERT_EQ(p.page_templates.size(), 1u);
    EXPECT_EQ(p.page_templates[0].page_width, pt(612));
    EXPECT_EQ(p.page_templates[0].page_height, pt(792));
    const auto all = records(e);
    const auto setup = records_of_type(all, "jit.page_setup");
    ASSERT_EQ(setup.size(), 1u);
    // Parsed objects dump with their keys sorted, so this compares content and number spelling
    // (612, not 612.0) but says nothing about field order.
    EXPECT_EQ(setup[0].dump(),
              R"({"css":{"margin_present":false,"size_present":true},"doc_id":0,"margins":{"bottom":36,"left":36,)"
              R"("right":36,"top":36},"page_size":{"h":792,"w":612},"type":"jit.page_setup"})");
    EXPECT_TRUE(records_of_type(all, "jit.known_loss").empty());
    // The raw record keeps the field order of the format.
    const std::string raw = read_file(debug_path);
    EXPECT_NE(raw.find(R"({"type":"jit.page_setup","doc_id":0,"page_size":{"w":612,"h":792},"margins":{"top":36,)"
                       R"("right":36,"bottom":36,"left":36},"css":{"size_present":true,"margin_present":false}})"),
              std::string::npos)
        << raw;
  }
  {
    // A page size set on the engine wins over the one in the CSS. The ignored CSS size is reported
    // as a known loss that carries both sizes.
    Engine e = build_engine(EngineBuilder().debug_out(debug_path).page_size(Size{pt(595.28), pt(841.89)}));
    PreparedCss p = prepare_css(e, "@page{size:letter}", 7);
    EXPECT_EQ(p.page_templates[0].page_width, pt(595.28));
    EXPECT_EQ(p.page_templates[0].page_height, pt(841.89));
    const auto all = records(e);
    const auto loss = records_of_type(all, "jit.known_loss");
    ASSERT_EQ(loss.size(), 1u);
    EXPECT_EQ(loss[0]["code"], "PAGE_SIZE_OVERRIDDEN");
    EXPECT_EQ(loss[0]["doc_id"], 7);
    EXPECT_EQ(loss[0]["runtime"]["w"].dump(), "595.28");
    EXPECT_EQ(loss[0]["runtime"]["h"].dump(), "841.89");
    EXPECT_EQ(loss[0]["css"]["w"], 612);
    EXPECT_EQ(loss[0]["css"]["h"], 792);
    const auto summary = records_of_type(all, "debug.summary");
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.back()["counts"]["jit.known_loss.page_size_overridden"], 1);
  }
}

// The loss depends on both sizes being given, not on their values differing. A call without a
// document id writes the field as null.
TEST_F(CssStageLog, ExplicitSizeEqualToCssStillReportsLoss) {
  Engine e = build_engine(EngineBuilder().debug_out(debug_path).page_size(Size{pt(612), pt(792)}));
  (void)prepare_css(e, "@page{size:letter}", std::nullopt);
  const auto loss = records_of_type(records(e), "jit.known_loss");
  ASSERT_EQ(loss.size(), 1u);
  EXPECT_TRUE(loss[0]["doc_id"].is_null());
}

TEST_F(CssStageLog, MarginTopOnlyDropsPerPageMargins) {
  const PageMarginMap map{{1, Margins::uniform(pt(1))}, {3, Margins::uniform(pt(3))}};
  {
    Engine e = build_engine(EngineBuilder().debug_out(debug_path).page_margins(map));
    // With no default margins set on the engine, a CSS margin replaces the whole per-page map, so
    // one template remains instead of three.
    PreparedCss p = prepare_css(e, "@page{margin-top:10mm}", 0);
    ASSERT_EQ(p.page_templates.size(), 1u);
    EXPECT_EQ(p.page_templates[0].name, "Page1");
    const layout::Frame& f = p.page_templates[0].frames[0];
    // 10 / 25.4 * 72 is 28.3465 pt, kept as 28346 thousandths. The sides the CSS does not name
    // stay at 36.
    EXPECT_EQ(f.y, Pt::from_milli(28346));  // 10mm
    EXPECT_EQ(f.x, pt(36));
    const auto setup = records_of_type(records(e), "jit.page_setup");
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0]["margins"]["top"].dump(), "28.346");
    EXPECT_EQ(setup[0]["margins"]["left"], 36);
    EXPECT_EQ(setup[0]["css"]["margin_present"], true);
    // The engine keeps its own per-page margins.
    EXPECT_EQ(e.page_margins(), map);
  }
  {
    // Setting default margins explicitly reverses the outcome: the map stays and the CSS margin is
    // ignored. This block reuses the log path of the one above and still expects a single setup
    // record, so it relies on a new engine starting the file afresh.
    Engine e = build_engine(EngineBuilder().debug_out(debug_path).page_margins(map).margins(
        Margins::uniform(pt(20))));
    PreparedCss p = prepare_css(e, "@page{margin-top:10mm}", 0);
    ASSERT_EQ(p.page_templates.size(), 3u);
    // Page 2 has no map entry, so its top shows which default won: the engine's 20, not the 28.346
    // from the CSS.
    EXPECT_EQ(p.page_templates[1].frames[0].y, pt(20));
    const auto all = records(e);
    const auto setup = records_of_type(all, "jit.page_setup");
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0]["margins"]["top"], 20);
    EXPECT_EQ(setup[0]["css"]["margin_present"], true);
    EXPECT_TRUE(records_of_type(all, "jit.known_loss").empty());
    // The ignored CSS margin shows up only as a counter in the summary, unlike an ignored page
    // size, which also gets a known loss record.
    EXPECT_EQ(records_of_type(all, "debug.summary").back()["counts"]["jit.page_margin.css_overridden"], 1);
  }
}

TEST_F(CssStageLog, CssRecordAndPerfSpan) {
  Engine e = build_engine(EngineBuilder().debug_out(debug_path).perf_out(perf_path).assets(
      {assets::Asset{"a.css", {'a', '{', '}'}, std::nullopt, false, assets::AssetKind::Css}}));
  (void)prepare_css(e, "b{}", 3);
  const auto css = records_of_type(records(e), "jit.css");
  ASSERT_EQ(css.size(), 1u);
  EXPECT_EQ(css[0]["bytes"], 8);  // "a{}\n\nb{}"
  EXPECT_EQ(css[0]["doc_id"], 3);
  EXPECT_TRUE(css[0]["css_ms"].is_number());
  const auto perf = read_records(perf_path);
  const auto spans = records_of_type(perf, "perf.span");
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0]["name"], "css.parse");
  EXPECT_EQ(spans[0]["doc_id"], 3);
  const auto counts = records_of_type(perf, "perf.counts");
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0]["name"], "css.parse");
  // Compares the whole object, so an additional counter in this record would fail the test too.
  EXPECT_EQ(counts[0]["counts"], (nlohmann::json{{"bytes", 8}}));
}

TEST_F(CssStageLog, NoLogsNoRecords) {
  Engine e = build_engine(EngineBuilder());
  PreparedCss p = prepare_css(e, "@page{size:letter; margin: 1in}", 0);
  // 1in is 72 pt. The CSS takes effect in the same way when the engine has no log to write to.
  EXPECT_EQ(p.page_templates[0].frames[0].x, pt(72));
  EXPECT_FALSE(fs::exists(debug_path));
}

}  // namespace
}  // namespace qv::engine
