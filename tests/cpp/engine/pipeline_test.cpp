#include "engine/pipeline.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "engine/css_stage.h"
#include "engine/decorations.h"
#include "engine/engine.h"
#include "engine/file_pipeline.h"
#include "html/dom/dom.h"
#include "html/story/story.h"
#include "layout/paginate/markers.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Pt;
using namespace testing_support;

html::HtmlAssetWarning warning(std::vector<std::string> details, std::string message = "ignored stylesheet link") {
  return html::HtmlAssetWarning{"stylesheet", std::move(message), std::move(details)};
}

TEST(AssetWarningLine, DetailSuffix) {
  struct Case {
    html::HtmlAssetWarning w;
    std::string expected;
  };
  const Case cases[] = {
      {warning({}), "[quirevane][assets] doc 4: ignored stylesheet link\n"},
      {warning({"a.css"}), "[quirevane][assets] doc 4: ignored stylesheet link (a.css)\n"},
      {warning({"a", "b", "c"}), "[quirevane][assets] doc 4: ignored stylesheet link (a, b, c)\n"},
      {warning({"a", "b", "c", "d", "e"}), "[quirevane][assets] doc 4: ignored stylesheet link (a, b, c, ...)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_warning_line(4, c.w), c.expected);
}

TEST(AssetWarningLine, ControlCharactersOfTheDocumentAreEscaped) {
  struct Case {
    std::string detail, shown;
  };
  const Case cases[] = {
      {"\x1b[2J\x1b]0;owned\x07", "\\u001b[2J\\u001b]0;owned\\u0007"},
      {"line\nbreak\r\tx", "line\\nbreak\\r\\tx"},
      {"del\x7f", "del\\u007f"},
      {"c1\xC2\x9B" "31m", "c1\\u009b31m"},             // the 8-bit control sequence introducer
      {"caf\xC3\xA9 \"q\" \\", "caf\xC3\xA9 \"q\" \\"},  // printable text stays as written
  };
  for (const Case& c : cases) {
    const std::string line = asset_warning_line(0, warning({c.detail}, "m\x1b"));
    EXPECT_EQ(line, "[quirevane][assets] doc 0: m\\u001b (" + c.shown + ")\n");
    // Exactly one line feed: the document cannot add lines.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  }
}

TEST(AssetWarningRecord, ListsEveryDetailEscaped) {
  const auto w = html::HtmlAssetWarning{"font\"preload", "msg\\x", {"1", "2", "q\"uote", "back\\slash", "5\n"}};
  const std::string rec = asset_warning_record(2, w);
  const auto j = nlohmann::json::parse(rec);
  EXPECT_EQ(j["type"], "jit.html_asset_warning");
  EXPECT_EQ(j["doc_id"], 2);
  EXPECT_EQ(j["kind"], "font\"preload");
  EXPECT_EQ(j["message"], "msg\\x");
  EXPECT_EQ(j["details"], (nlohmann::json{"1", "2", "q\"uote", "back\\slash", "5\n"}));
  EXPECT_EQ(rec.rfind(R"({"type":"jit.html_asset_warning","doc_id":2,"kind":)", 0), 0u);
  EXPECT_EQ(quote_detail_strings({"a\"b"}), std::vector<std::string>{"\"a\\\"b\""});
}

canvas::Document pages_of(std::vector<std::vector<std::string>> metas) {
  canvas::Document d;
  d.page_size = {Pt::from_milli(100000), Pt::from_milli(100000)};
  for (const auto& page : metas) {
    canvas::Page p;
    for (const auto& m : page) p.commands.push_back(canvas::cmd::Meta{"m", m});
    d.pages.push_back(std::move(p));
  }
  return d;
}

TEST(RunJitStage, LayersAroundEachPage) {
  for (JitMode mode : {JitMode::Off, JitMode::Plan, JitMode::PlanAndReplay}) {
    Engine e = build_engine(EngineBuilder().jit_mode(mode));
    const auto bg = pages_of({{"bg1"}, {}});
    const auto ov = pages_of({{"ov1"}, {"ov2a", "ov2b"}});
    const auto out = run_jit_stage(e, 0, pages_of({{"c1"}, {"c2"}}), &bg, &ov, nullptr, nullptr);
    EXPECT_EQ(out, pages_of({{"bg1", "c1", "ov1"}, {"c2", "ov2a", "ov2b"}})) << static_cast<int>(mode);
  }
}

TEST(RenderDocument, PlanModesKeepTheDocument) {
  const std::string html = "<h1>Plan</h1><p>One paragraph.</p><p>Another one.</p>";
  std::optional<canvas::Document> off;
  for (JitMode mode : {JitMode::Off, JitMode::Plan, JitMode::PlanAndReplay}) {
    Engine e = build_engine(EngineBuilder().font_dir(kDejaVuDir).jit_mode(mode).footer(
        std::nullopt, "page {page}", std::nullopt, 36, 24, "Helvetica", 9, canvas::Color{0, 0, 0}));
    auto r = render_document(e, 0, html, prepare_css(e, "", 0), nullptr);
    ASSERT_TRUE(r) << r.error().display();
    if (mode == JitMode::Off) {
      off = r->document;
    } else if (mode == JitMode::Plan) {
      EXPECT_EQ(r->document, *off);  // the plan is written but the pages are not rebuilt
    } else {
      EXPECT_EQ(r->document.pages.size(), off->pages.size());
      EXPECT_EQ(r->document.page_size, off->page_size);
    }
  }
}

TEST(WriteJitMetrics, CountsFormsLayersPlanAndPageData) {
  ScratchDir dir;
  const fs::path log_path = dir / "debug.log";
  auto log = diag::open_debug_log(log_path);
  ASSERT_TRUE(log);
  canvas::Document finished = pages_of({{"a"}, {}});
  finished.pages[0].commands.push_back(canvas::cmd::DefineForm{"svg:1", Pt(), Pt(), {canvas::cmd::DrawForm{}}});
  finished.pages[0].commands.push_back(canvas::cmd::DrawForm{Pt(), Pt(), Pt(), Pt(), "svg:1"});
  finished.pages[1].commands.push_back(canvas::cmd::DefineIsolatedForm{"grp", Pt(), Pt(), {}});
  finished.pages[1].commands.push_back(canvas::cmd::DrawFilteredForm{Pt(), Pt(), Pt(), Pt(), "grp", {}});
  canvas::Document overlay = pages_of({{"o"}, {"p"}});
  overlay.pages[1].commands.push_back(canvas::cmd::DrawForm{Pt(), Pt(), Pt(), Pt(), "hdr-1"});
  PageData data;
  data.page_count = 2;
  data.pages.resize(2);
  for (auto& p : data.pages) {
    p["k1"] = PageValue{PageValue::Count{}};
    p["k2"] = PageValue{PageValue::Count{}};
  }
  data.totals = data.pages[0];
  JitTimings t{1.5, 2, 0.25, std::nullopt};
  write_jit_metrics(log.value(), 3, JitMode::PlanAndReplay, pdf::PdfVersion::V2_0, pdf::PdfProfile::Pdfua1, t,
                    finished, &overlay, nullptr, &data);
  diag::write_debug_summary(log.value(), {}, "flush");
  const auto recs = records_of_type(read_records(log_path), "jit.metrics");
  ASSERT_EQ(recs.size(), 1u);
  const auto& r = recs[0];
  EXPECT_EQ(r["doc_id"], 3);
  EXPECT_EQ(r["mode"], "replay");
  EXPECT_EQ(r["pdf_version"], "2.0");
  EXPECT_EQ(r["pdf_profile"], "pdfua1");
  EXPECT_EQ(r["timing_ms"]["story"].dump(), "1.5");
  EXPECT_EQ(r["timing_ms"]["layout"].dump(), "2");
  EXPECT_TRUE(r["timing_ms"]["finalize"].is_null());
  EXPECT_EQ(r["counts"]["pages"], 2);
  EXPECT_EQ(r["counts"]["commands"], 5);
  EXPECT_EQ(r["counts"]["overlay_commands"], 3);
  EXPECT_EQ(r["counts"]["form_defs"], 2);  // the form nested inside a definition is not counted
  EXPECT_EQ(r["counts"]["form_draws"], 3);
  EXPECT_EQ(r["counts"]["svg_form_defs"], 1);
  EXPECT_EQ(r["counts"]["svg_form_draws"], 1);
  EXPECT_EQ(r["counts"]["paintables"], 0);
  EXPECT_EQ(r["counts"]["placements"], 0);
  EXPECT_EQ(r["counts"]["page_data_entries"], 6);  // 2 keys x (2 pages + 1)
}

// Output that never reads layout events (PDF, page data) is laid out
// without them: the pages are the same command for command, less the
// events, over several pages and a split paragraph.
TEST(RenderDocument, LayoutEventsOnlyWhereAsked) {
  Engine e = build_engine(EngineBuilder());
  const PreparedCss css = prepare_css(e, "p { orphans: 1; widows: 1 }", 0);
  std::string html;
  for (int i = 0; i < 150; ++i) html += "<p>Line " + std::to_string(i) + "</p>";
  html += "<p>" + std::string(4000, 'w').insert(2000, " ") + "</p><div><p>inner</p></div>";
  auto with = render_document(e, 0, html, css, nullptr);
  auto without = render_document(e, 0, html, css, nullptr, false);
  ASSERT_TRUE(with) << with.error().display();
  ASSERT_TRUE(without) << without.error().display();
  ASSERT_GT(with->document.pages.size(), 1u);
  ASSERT_EQ(with->document.pages.size(), without->document.pages.size());
  const auto is_event = [](const canvas::Command& c) {
    const auto* m = c.get_if<canvas::cmd::Meta>();
    return m != nullptr && m->key == layout::kPaginationEventKey &&
           m->value.rfind("event=layout|", 0) == 0;
  };
  std::size_t events = 0;
  for (std::size_t i = 0; i < with->document.pages.size(); ++i) {
    std::vector<canvas::Command> kept;
    for (const canvas::Command& c : with->document.pages[i].commands) {
      if (is_event(c)) {
        ++events;
      } else {
        kept.push_back(c);
      }
    }
    EXPECT_TRUE(kept == without->document.pages[i].commands) << "page " << i;
    EXPECT_EQ(std::count_if(without->document.pages[i].commands.begin(), without->document.pages[i].commands.end(),
                            is_event),
              0);
  }
  EXPECT_GE(events, 151u);
}

class PipelineLogs : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path debug_path = dir / "debug.log";
  fs::path perf_path = dir / "perf.log";

  std::vector<std::string> span_names() {
    std::vector<std::string> names;
    for (const auto& r : records_of_type(read_records(perf_path), "perf.span")) names.push_back(r["name"]);
    return names;
  }
};

TEST_F(PipelineLogs, PerfOnlyWritesThreeSpansAndDocCounts) {
  Engine e = build_engine(EngineBuilder().perf_out(perf_path));
  const PreparedCss css = prepare_css(e, "", 0);
  auto r = render_document(e, 0, "<p>Hello</p>", css, nullptr);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_FALSE(r->page_data.has_value());
  diag::write_debug_summary(e.debug_log(), e.perf_log(), "flush");
  std::vector<std::string> doc_spans;
  for (const auto& n : span_names()) {
    if (n == "story" || n == "layout" || n == "plan" || n == "finalize") doc_spans.push_back(n);
  }
  EXPECT_EQ(doc_spans, (std::vector<std::string>{"story", "layout", "plan"}));
  const auto counts = records_of_type(read_records(perf_path), "perf.counts");
  int docs = 0;
  for (const auto& c : counts) {
    if (c["name"] != "doc") continue;
    ++docs;
    EXPECT_EQ(c["doc_id"], 0);
    EXPECT_EQ(c["counts"]["pages"], r->document.pages.size());
    std::uint64_t commands = 0;
    for (const auto& p : r->document.pages) commands += p.commands.size();
    EXPECT_EQ(c["counts"]["commands"], commands);
    EXPECT_EQ(c["counts"]["template_bindings"], 0);
  }
  EXPECT_EQ(docs, 1);
  EXPECT_NE(read_file(perf_path).find(R"("counts":{"pages":)"), std::string::npos);
}

TEST_F(PipelineLogs, BothLogsWriteFourSpansAndMetrics) {
  Engine e = build_engine(EngineBuilder().debug_out(debug_path).perf_out(perf_path).paginated_context(
      PaginatedContext{{"amount", PaginatedContextOp::sum(2)}}));
  const PreparedCss css = prepare_css(e, "", 0);
  auto r = render_document(e, 0, "<p>Hello</p>", css, nullptr);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(r->page_data.has_value());
  EXPECT_EQ(r->page_data->page_count, r->document.pages.size());
  diag::write_debug_summary(e.debug_log(), e.perf_log(), "flush");
  std::vector<std::string> doc_spans;
  for (const auto& n : span_names()) {
    if (n == "story" || n == "layout" || n == "plan" || n == "finalize") doc_spans.push_back(n);
  }
  EXPECT_EQ(doc_spans, (std::vector<std::string>{"story", "layout", "plan", "finalize"}));
  const auto metrics = records_of_type(read_records(debug_path), "jit.metrics");
  ASSERT_EQ(metrics.size(), 1u);
  EXPECT_EQ(metrics[0]["mode"], "off");
  EXPECT_TRUE(metrics[0]["timing_ms"]["finalize"].is_number());
  EXPECT_EQ(metrics[0]["counts"]["page_data_entries"], r->document.pages.size() + 1);
}

TEST_F(PipelineLogs, FailedLayoutWritesNeitherMetricsNorSpans) {
  Engine e = build_engine(EngineBuilder().debug_out(debug_path).perf_out(perf_path));
  PreparedCss css = prepare_css(e, "", 0);
  css.page_templates.clear();
  auto r = render_document(e, 0, "<p>Hello</p>", css, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::no_page_template());
  diag::write_debug_summary(e.debug_log(), e.perf_log(), "flush");
  EXPECT_TRUE(records_of_type(read_records(debug_path), "jit.metrics").empty());
  for (const auto& n : span_names()) EXPECT_NE(n, "story");
}

TEST_F(PipelineLogs, HeadWarningPrintedWithoutLogs) {
  const std::string html = "<html><head><link rel=\"stylesheet\" href=\"x.css\"></head><body><p>a</p></body></html>";
  if (html::html_asset_warnings(html).empty()) GTEST_SKIP() << "the story builder reports no head warnings yet";
  Engine e = build_engine(EngineBuilder());
  const PreparedCss css = prepare_css(e, "", 0);
  ::testing::internal::CaptureStderr();
  auto r = render_document(e, 0, html, css, nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r);
  EXPECT_EQ(err.rfind("[quirevane][assets] doc 0: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // A reference holding an escape sequence reaches standard error escaped,
  // and the debug record keeps it exactly (as valid JSON).
  const std::string hostile =
      "<html><head><link rel=\"stylesheet\" href=\"a&#27;[2J&#10;b.css\"></head><body><p>a</p></body></html>";
  Engine logged = build_engine(EngineBuilder().debug_out(debug_path));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(render_document(logged, 0, hostile, prepare_css(logged, "", 0), nullptr));
  const std::string err2 = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err2.find('\x1b'), std::string::npos) << err2;
  EXPECT_NE(err2.find("\\u001b[2J"), std::string::npos) << err2;
  EXPECT_EQ(std::count(err2.begin(), err2.end(), '\n'), 1) << err2;
  diag::write_debug_summary(logged.debug_log(), {}, "flush");
  const auto recs = records_of_type(read_records(debug_path), "jit.html_asset_warning");
  ASSERT_EQ(recs.size(), 1u);
  const std::string joined = recs[0]["details"].dump();
  EXPECT_NE(joined.find("\\u001b[2J\\nb.css"), std::string::npos) << joined;
}

// A render parses its document once, whatever the warnings look for and
// however many layout passes run, and the warnings read off that parse are
// those of the document's own parse, in the same order, written once: by a
// single render and by a batch job that replays its plan alike.
TEST(RenderDocument, OneParseServesTheWarningsAndEveryPass) {
  const std::string svg_text = "<svg width=\"10\" height=\"10\"><text x=\"1\" y=\"5\">t</text></svg>";
  const std::string all =
      "<html><head><script src=\"s.js\"></script><style>@import 'x.css';</style>"
      "<link rel=\"preload\" as=\"font\" href=\"f.woff2\"><link rel=\"stylesheet\" href=\"a.css\"></head>"
      "<body><p>a</p>" + svg_text + "<textarea>x</textarea></body></html>";
  const std::string lines_of_all =
      "[quirevane][assets] doc 0: HTML <link rel=\"stylesheet\"> detected. QuireVane ignores external CSS in HTML; "
      "use AssetBundle and engine.register_bundle(bundle). (a.css)\n"
      "[quirevane][assets] doc 0: HTML font preload detected. QuireVane does not resolve font preloads in HTML; "
      "register fonts via AssetBundle. (f.woff2)\n"
      "[quirevane][assets] doc 0: HTML contains 1 <style> block(s). QuireVane ignores embedded CSS in HTML; use "
      "AssetBundle instead. Detected @import which will be ignored.\n"
      "[quirevane][assets] doc 0: HTML <script src=...> detected. QuireVane does not execute JS; remove scripts or "
      "precompute markup. (s.js)\n"
      "[quirevane][assets] doc 0: SVG <text> omitted: inline SVG is drawn without its text; pass "
      "svg_raster_fallback=True to draw it.\n";
  struct Case {
    std::string html;
    std::string lines;  // empty: as the text-based functions give them
  };
  const Case cases[] = {
      {all, lines_of_all},
      {"<p>plain</p><textarea>no svg text</textarea>", ""},
      {"<style>p{}</style><p>a</p>", ""},
      {"<link rel=\"stylesheet\" href=\"x.css\"><p>a</p>", ""},
      {"<script src=\"a.js\"></script><script src=\"a.js\"></script><script>1</script>", ""},
      {"<p>a</p>" + svg_text, ""},
      // A warning of the story itself, made again by every pass.
      {"<style>p{}</style><img src=\"data:image/svg+xml,<svg\"><p>{pages}</p>",
       "[quirevane][assets] doc 0: HTML contains 1 <style> block(s). QuireVane ignores embedded CSS in HTML; use "
       "AssetBundle instead.\n"
       "[quirevane][svg] doc 0: SVG image data: URI left out: it is not well-formed XML; nothing is drawn.\n"},
  };
  for (const bool lazy : {false, true}) {
    for (const bool batch_replay : {false, true}) {
      SCOPED_TRACE(std::string(lazy ? "lazy" : "eager") + (batch_replay ? ", batch job replaying its plan" : ""));
      EngineBuilder b;
      b.svg_raster_fallback(false);
      if (lazy) b.layout_strategy(LayoutStrategy::Lazy).lazy_max_passes(3).accept_lazy_layout_cost(true);
      if (batch_replay) b.jit_mode(JitMode::PlanAndReplay);
      Engine e = build_engine(std::move(b));
      const PreparedCss css = prepare_css(e, "", 0);
      for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        std::string want = c.lines;
        if (want.empty()) {
          std::vector<html::HtmlAssetWarning> ws = html::html_asset_warnings(c.html);
          if (auto w = html::svg_text_warning(c.html)) ws.push_back(std::move(*w));
          for (const auto& w : ws) want += asset_warning_line(0, w);
        }
        const std::uint64_t before = html::Dom::parse_count();
        ::testing::internal::CaptureStderr();
        bool rendered = false;
        if (batch_replay) {
          html::StoryMetadata metadata;
          auto r = render_jit_batch_document(e, css, 0, c.html, &metadata);
          rendered = static_cast<bool>(r);
        } else {
          auto r = render_document(e, 0, c.html, css, nullptr);
          rendered = static_cast<bool>(r);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(rendered);
        EXPECT_EQ(html::Dom::parse_count() - before, 1u);
        EXPECT_EQ(err, want);
      }
    }
  }
}

TEST_F(PipelineLogs, TemplateBindingFailureEndsThePipeline) {
  pdfops::TemplateBindingSpec spec;
  spec.feature_prefix = "qv.feature.";  // no default and no page-template entry: nothing binds
  Engine e = build_engine(EngineBuilder().debug_out(debug_path).template_binding(spec));
  const PreparedCss css = prepare_css(e, "", 0);
  auto r = render_document(e, 0, "<p>x</p>", css, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), EngineError::Kind::InvalidConfig);

  spec.default_template_id = "tpl";
  Engine ok = build_engine(EngineBuilder().perf_out(perf_path).template_binding(spec));
  auto r2 = render_document(ok, 0, "<p>x</p>", prepare_css(ok, "", 0), nullptr);
  ASSERT_TRUE(r2) << r2.error().display();
  diag::write_debug_summary(ok.debug_log(), ok.perf_log(), "flush");
  for (const auto& c : records_of_type(read_records(perf_path), "perf.counts")) {
    if (c["name"] == "doc") {
      EXPECT_EQ(c["counts"]["template_bindings"], r2->document.pages.size());
    }
  }
}

}  // namespace
}  // namespace qv::engine
