/*
 * Tests the layers painted around a finished document: text and HTML headers and footers, and
 * watermarks. Most tests build an engine, prepare its CSS, and pass both with a body document to
 * paint_page_canvas, which returns an optional background and an optional overlay layer whose
 * pages match the body's by index. Expected results are written as exact command lists, so the
 * order of commands is part of what is checked. The remaining tests cover the helpers on their
 * own: choosing a band's text, joining layer commands to pages, and filling in page placeholders.
 */
#include "engine/decorations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/css_stage.h"
#include "engine/engine.h"
#include "engine/watermarks.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;
using namespace testing_support;

constexpr canvas::Size kA4{Pt::from_milli(595280), Pt::from_milli(841890)};
const canvas::Color kInk{0.1f, 0.2f, 0.3f};

// The pages hold no commands, so nothing in the body covers a background layer. Zero pages is a
// valid count and is used below.
canvas::Document blank_pages(std::size_t n) {
  canvas::Document d;
  d.page_size = kA4;
  d.pages.resize(n);
  return d;
}

// Looks at the top level of the list only and does not enter the commands nested in a form. Tests
// rely on this to tell text drawn directly on the page from text inside an HTML band's form.
template <class T>
std::vector<T> all_of(const std::vector<Command>& list) {
  std::vector<T> out;
  for (const Command& c : list) {
    if (const auto* v = c.get_if<T>()) out.push_back(*v);
  }
  return out;
}

using Opt = std::optional<std::string>;

TEST(BandChoice, HeaderAndFooterColumns) {
  struct Case {
    Opt first, each, last;
    std::uint64_t pages;
    std::vector<Opt> header, footer;  // one per page
  };
  const Opt F = "F", E = "E", L = "L", none;
  // Headers and footers differ when one page is both first and last. The header then prefers
  // first, then last, and otherwise stays empty. The footer prefers last, then first, then each.
  // With F, E and L all set, a single page therefore gets F on top and L at the bottom. In longer
  // documents a missing last falls back to each for both, but on page 1 only the footer falls
  // back: with just E and two pages, the header gives none, E and the footer E, E.
  const Case cases[] = {
      {F, E, L, 1, {F}, {L}},
      {none, E, none, 1, {none}, {E}},  // a single page: headers never fall back to each
      {none, E, L, 1, {L}, {L}},
      {F, E, none, 1, {F}, {F}},
      {none, E, none, 2, {none, E}, {E, E}},
      {F, E, L, 3, {F, E, L}, {F, E, L}},
      {F, none, none, 3, {F, none, none}, {F, none, none}},
      {none, none, L, 3, {none, none, L}, {none, none, L}},
  };
  for (const Case& c : cases) {
    // Page numbers start at 1 while the expected columns are indexed from 0.
    for (std::uint64_t n = 1; n <= c.pages; ++n) {
      EXPECT_EQ(header_band_text(c.first, c.each, c.last, n, c.pages), c.header[n - 1]) << n << "/" << c.pages;
      EXPECT_EQ(footer_band_text(c.first, c.each, c.last, n, c.pages), c.footer[n - 1]) << n << "/" << c.pages;
    }
  }
}

TEST(TextBands, CommandsAndFooterPosition) {
  struct Case {
    float footer_y;
    std::int64_t drawn_y_milli;
  };
  // The footer's y counts up from the bottom edge, and the font size is taken off too: 841.89 - 9
  // - 24 = 808.89. A result below zero is clamped, as for 900, and 832.89 lands exactly on the
  // limit.
  for (const Case c : {Case{24.0f, 808890}, Case{900.0f, 0}, Case{832.89f, 0}}) {
    Engine e = build_engine(EngineBuilder()
                                .header(std::nullopt, std::string("H {page}/{pages}"), std::nullopt, 10, 12,
                                        "Helvetica", 8, kInk)
                                .footer(std::nullopt, std::string("F {page}"), std::nullopt, 30, c.footer_y,
                                        "Courier", 9, kInk));
    const PreparedCss css = prepare_css(e, "", 0);
    const DecorationLayers layers = paint_page_canvas(e, blank_pages(2), css, nullptr, nullptr);
    EXPECT_FALSE(layers.background);
    ASSERT_TRUE(layers.overlay);
    ASSERT_EQ(layers.overlay->pages.size(), 2u);
    const std::vector<Command> footer_page1 = {
        cmd::SetFillColor{kInk}, cmd::SetFontName{"Courier"}, cmd::SetFontSize{Pt::from_milli(9000)},
        cmd::DrawString{Pt::from_milli(30000), Pt::from_milli(c.drawn_y_milli), "F 1"}};
    EXPECT_EQ(layers.overlay->pages[0].commands, footer_page1) << c.footer_y;  // no header on page 1
    const auto& p2 = layers.overlay->pages[1].commands;
    // Four commands for the header, then four for the footer, so each band's DrawString is the
    // last of its group. The header's y is used as given, counted from the top, without the font
    // size adjustment the footer gets.
    ASSERT_EQ(p2.size(), 8u);
    EXPECT_EQ(p2[3], Command(cmd::DrawString{Pt::from_milli(10000), Pt::from_milli(12000), "H 2/2"}));
    EXPECT_EQ(p2[7], Command(cmd::DrawString{Pt::from_milli(30000), Pt::from_milli(c.drawn_y_milli), "F 2"}));
  }
}

// Tagged files mark every band as the pagination artifact it is; the
// watermark keeps its own marking.
TEST(TextBands, TaggedProfilesMarkBandsAsPaginationArtifacts) {
  for (const pdf::PdfProfile profile : {pdf::PdfProfile::Pdfua1, pdf::PdfProfile::Tagged}) {
    // Both a text header and an HTML header are set. Only the HTML one may appear on page 2, and
    // the exact command counts below would reveal the text one.
    Engine e = build_engine(EngineBuilder()
                                .pdf_profile(profile)
                                .header(std::nullopt, std::string("H"), std::nullopt, 10, 12, "Helvetica", 8, kInk)
                                .footer(std::nullopt, std::string("F"), std::nullopt, 30, 24, "Helvetica", 9, kInk)
                                .header_html(std::nullopt, std::string("<p>Head</p>"), std::nullopt, 36, 10, 500, 40));
    const PreparedCss css = prepare_css(e, "", 0);
    const DecorationLayers layers = paint_page_canvas(e, blank_pages(2), css, nullptr, nullptr);
    ASSERT_TRUE(layers.overlay);
    const auto& p1 = layers.overlay->pages[0].commands;  // the footer only
    // The footer's four drawing commands plus the opening and closing artifact marks.
    ASSERT_EQ(p1.size(), 6u);
    EXPECT_EQ(p1.front(), Command(cmd::BeginArtifact{std::string("Footer")}));
    EXPECT_EQ(p1.back(), Command(cmd::EndMarkedContent{}));
    const auto& p2 = layers.overlay->pages[1].commands;
    // Eight commands for the header: the opening mark, the form definition, save, translate, clip,
    // draw, restore and the closing mark. The footer adds six. Each band has its own pair of
    // marks, so the header's must close before the footer's opens.
    ASSERT_EQ(p2.size(), 14u);
    EXPECT_EQ(p2[0], Command(cmd::BeginArtifact{std::string("Header")}));
    EXPECT_TRUE(p2[1].is<cmd::DefineForm>());
    EXPECT_TRUE(p2[5].is<cmd::DrawForm>());
    EXPECT_EQ(p2[7], Command(cmd::EndMarkedContent{}));
    EXPECT_EQ(p2[8], Command(cmd::BeginArtifact{std::string("Footer")}));
    EXPECT_EQ(p2[13], Command(cmd::EndMarkedContent{}));
  }
}

TEST(TextBands, GlyphReportGetsTheBandTexts) {
  // The three bytes are the UTF-8 form of U+4E2D, the code point looked up in the report. The text
  // is set only as the each variant, which a footer uses even on a single page.
  Engine e = build_engine(EngineBuilder().font_dir(kDejaVuDir).footer(std::nullopt, std::string("\xE4\xB8\xAD"),
                                                                      std::nullopt, 0, 10, "DejaVu Sans", 9, kInk));
  const PreparedCss css = prepare_css(e, "", 0);
  font::GlyphReport report;
  (void)paint_page_canvas(e, blank_pages(1), css, nullptr, &report);
  EXPECT_EQ(report.count(0x4E2D), 1u);
}

class HtmlBands : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path perf_path = dir / "perf.log";

  // Counts how often band HTML was parsed, as a measure of how well layouts are reused between
  // pages. The summary must be written before the perf log is read. Each comparison adds 0 or 1 to
  // the sum.
  std::size_t parse_records(const Engine& e) {
    diag::write_debug_summary(e.debug_log(), e.perf_log(), "flush");
    std::size_t n = 0;
    for (const auto& r : records_of_type(read_records(perf_path), "perf.span")) n += r["name"] == "story.parse_html";
    return n;
  }
};

TEST_F(HtmlBands, HideTheTextHeaderAndDrawOneFormPerPage) {
  Engine e = build_engine(EngineBuilder()
                              .font_dir(kDejaVuDir)
                              .header(std::string("T"), std::string("T"), std::string("T"), 0, 0, "Helvetica", 9, kInk)
                              .header_html(std::nullopt, std::string("<p>Head</p>"), std::nullopt, 36, 10, 500, 40)
                              .perf_out(perf_path));
  const PreparedCss css = prepare_css(e, "", 0);
  const DecorationLayers layers = paint_page_canvas(e, blank_pages(3), css, nullptr, nullptr);
  ASSERT_TRUE(layers.overlay);
  EXPECT_TRUE(layers.overlay->pages[0].commands.empty());  // no `first`
  std::string id;
  for (std::size_t i = 1; i < 3; ++i) {
    const auto& list = layers.overlay->pages[i].commands;
    ASSERT_EQ(list.size(), 6u);
    const auto* form = list[0].get_if<cmd::DefineForm>();
    ASSERT_NE(form, nullptr);
    // The id names the drawn content: equal on both pages.
    if (id.empty()) id = form->resource_id;
    EXPECT_EQ(form->resource_id, id);
    // Recomputing the id from the form's own commands and size shows that it depends on nothing
    // else, such as the page number. That is why pages 2 and 3 can share one.
    EXPECT_EQ(id, content_form_id("hdr-", form->commands, form->width, form->height));
    EXPECT_EQ(form->width, Pt::from_milli(500000));
    EXPECT_EQ(form->height, Pt::from_milli(40000));
    const std::vector<Command> tail = {
        // 10 pt down from the top edge: Translate works upwards.
        cmd::SaveState{}, cmd::Translate{Pt::from_milli(36000), Pt::from_milli(-10000)},
        cmd::ClipRect{Pt(), Pt(), Pt::from_milli(500000), Pt::from_milli(40000)},
        cmd::DrawForm{Pt(), Pt(), Pt::from_milli(500000), Pt::from_milli(40000), id}, cmd::RestoreState{}};
    EXPECT_EQ(std::vector<Command>(list.begin() + 1, list.end()), tail);
    // The band's own text sits inside the form, out of reach of this top-level search, so a hit
    // here could only come from the text header.
    EXPECT_TRUE(all_of<cmd::DrawString>(list).empty());  // the text header is hidden
  }
  EXPECT_EQ(parse_records(e), 1u);  // laid out once for two pages
}

TEST_F(HtmlBands, PlaceholdersGiveOneIdPerPage) {
  struct Case {
    std::string band;
    std::size_t layouts;  // for four pages
    // Includes the band's own form, so a plain band counts 1, one effect group makes it 2 and two
    // nested groups make it 3.
    std::size_t forms = 1;  // per page: the band's and those inside it
  };
  // The same text serves as first, each and last, so all four pages carry the band and differ only
  // in the numbers filled in. The title attribute in the second row is part of the markup, so its
  // four different texts need four layouts.
  const Case cases[] = {
      // Text placeholders: laid out once, the drawn texts substituted.
      {"<p>Page {page} of {pages}</p>", 1},
      // A placeholder that can change the layout: once per substituted text.
      {"<p title=\"{page}\">Page {page}</p>", 4},
      // Inside effect groups (forms of their own), laid out once: each page
      // still defines its own inner forms.
      {"<div style=\"opacity:.5\">Page {page} of {pages}</div>", 1, 2},
      {"<div style=\"filter:blur(1px)\"><div style=\"opacity:.5\">Page {page}</div></div>", 1, 3},
  };
  for (const Case& c : cases) {
    // The rows share one perf log path, and each expects an exact number of parses, so the count
    // relies on a new engine starting the file afresh.
    Engine e = build_engine(EngineBuilder()
                                .font_dir(kDejaVuDir)
                                .header_html(c.band, c.band, c.band, 0, 0, 400, 60)
                                .perf_out(perf_path));
    const PreparedCss css = prepare_css(e, "", 0);
    const DecorationLayers layers = paint_page_canvas(e, blank_pages(4), css, nullptr, nullptr);
    ASSERT_TRUE(layers.overlay);
    std::set<std::string> ids;
    std::set<std::string> drawn_ids;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto forms = all_of<cmd::DefineForm>(layers.overlay->pages[i].commands);
      ASSERT_EQ(forms.size(), 1u);
      ids.insert(forms[0].resource_id);
      std::string drawn;
      // Walks nested forms with an explicit stack. The pointers refer to commands owned by forms,
      // a local copy that is not changed during the walk, so they stay valid as the stack grows.
      std::vector<const std::vector<Command>*> work{&forms[0].commands};
      while (!work.empty()) {
        const std::vector<Command>* list = work.back();
        work.pop_back();
        for (const Command& cmd : *list) {
          // Joins the strings of a list before searching, so that "Page 1" is found even if a line
          // is drawn in several pieces.
          if (const auto* s = cmd.get_if<cmd::DrawString>()) drawn += s->text;
          if (const auto* f = cmd.get_if<cmd::DefineForm>()) {
            work.push_back(&f->commands);
            ids.insert(f->resource_id);
          }
          if (const auto* f = cmd.get_if<cmd::DefineIsolatedForm>()) {
            work.push_back(&f->commands);
            ids.insert(f->resource_id);
          }
          // Every form drawn is one defined beside it.
          if (const auto* d = cmd.get_if<cmd::DrawForm>()) drawn_ids.insert(d->resource_id);
          if (const auto* d = cmd.get_if<cmd::DrawFilteredForm>()) drawn_ids.insert(d->resource_id);
        }
      }
      EXPECT_NE(drawn.find("Page " + std::to_string(i + 1)), std::string::npos) << drawn;
      EXPECT_EQ(drawn.find('{'), std::string::npos) << drawn;
    }
    // One id per page for the band and for each of its inner forms.
    EXPECT_EQ(ids.size(), 4u * c.forms) << c.band;
    // Checked after the walk is complete, so it does not matter whether the stack reaches a form's
    // definition before or after the command that draws it.
    for (const std::string& d : drawn_ids) EXPECT_TRUE(ids.contains(d)) << d;
    EXPECT_EQ(parse_records(e), c.layouts) << c.band;
  }
}

TEST(PaintPageCanvas, LayersHaveOnePagePerPage) {
  Engine bare = build_engine(EngineBuilder());
  const PreparedCss css = prepare_css(bare, "", 0);
  for (std::size_t n : {0u, 1u, 3u}) {
    const DecorationLayers none = paint_page_canvas(bare, blank_pages(n), css, nullptr, nullptr);
    EXPECT_FALSE(none.overlay);  // absent, not a layer of empty pages
    EXPECT_FALSE(none.background);
  }
  Watermark bg = Watermark::text("BG");
  bg.layer = WatermarkLayer::Background;
  const std::vector<Engine> engines = {
      build_engine(EngineBuilder().watermark(Watermark::text("OV"))),
      build_engine(EngineBuilder().watermark(bg)),
      build_engine(EngineBuilder().watermark(bg).footer(std::string("f"), std::nullopt, std::nullopt, 0, 10,
                                                        "Helvetica", 9, kInk)),
      build_engine(EngineBuilder().header_html(std::string("<p>h</p>"), std::nullopt, std::nullopt, 0, 0, 100, 20)),
  };
  // Whether a layer exists follows from the engine's settings, not from the page count: even a
  // document of zero pages gets a layer, with zero pages in it. The last engine has a band on page
  // 1 only, and its layer must still have three pages for a body of three, because layers are
  // joined to the body by index.
  for (const Engine& e : engines) {
    for (std::size_t n : {0u, 1u, 3u}) {
      const DecorationLayers l = paint_page_canvas(e, blank_pages(n), css, nullptr, nullptr);
      EXPECT_TRUE(l.overlay || l.background);
      if (l.overlay) {
        EXPECT_EQ(l.overlay->pages.size(), n);
        EXPECT_EQ(l.overlay->page_size, kA4);
      }
      if (l.background) {
        EXPECT_EQ(l.background->pages.size(), n);
      }
    }
  }
}

TEST(PaintPageCanvas, BackgroundWatermarkMovesOverAFullPageBody) {
  ScratchDir dir;
  const fs::path debug_path = dir / "debug.log";
  Watermark wm = Watermark::text("BG");
  wm.layer = WatermarkLayer::Background;
  Engine logged = build_engine(EngineBuilder().watermark(wm).debug_out(debug_path));
  Engine quiet = build_engine(EngineBuilder().watermark(wm));
  const PreparedCss css = prepare_css(quiet, "", 0);

  canvas::Document body = blank_pages(3);
  // One rectangle of exactly the page size, on the first page alone, is enough to move the
  // watermark for the whole document. Left behind the body, the watermark would be hidden on that
  // page.
  body.pages[0].commands = {cmd::DrawRect{Pt(), Pt(), kA4.width, kA4.height}};
  // Built directly from the same body and watermark, to show that the move changes which layer
  // receives the commands and not the commands themselves.
  const canvas::Document expected_layer = build_watermark_layer(
      body, wm, WatermarkInputs{&css, nullptr, nullptr, quiet.font_registry(), quiet.assets(), false, true});
  // The engine without a debug log must give the same layers, so the fallback cannot depend on
  // logging being on.
  for (const Engine* e : {&logged, &quiet}) {
    const DecorationLayers moved = paint_page_canvas(*e, body, css, nullptr, nullptr);
    EXPECT_FALSE(moved.background);
    ASSERT_TRUE(moved.overlay);
    EXPECT_EQ(*moved.overlay, expected_layer);  // on every page, not only the first
  }
  diag::write_debug_summary(logged.debug_log(), {}, "flush");
  const auto recs = records_of_type(read_records(debug_path), "jit.watermark");
  // One record for the document, although the move affects three pages.
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].dump(), R"({"fallback":"overlay","layer":"background","reason":"body_background","type":"jit.watermark"})");
  EXPECT_NE(read_file(debug_path).find(
                R"({"type":"jit.watermark","layer":"background","fallback":"overlay","reason":"body_background"})"),
            std::string::npos);

  // With the same engine and a body that paints nothing, the watermark stays in the background
  // layer and no overlay is made.
  const DecorationLayers kept = paint_page_canvas(quiet, blank_pages(3), css, nullptr, nullptr);
  EXPECT_FALSE(kept.overlay);
  ASSERT_TRUE(kept.background);
  EXPECT_EQ(kept.background->pages.size(), 3u);
}

// Uses the Meta values as labels, so that the position of each command after a join can be read
// directly from the expected list.
canvas::Page metas(std::vector<std::string> values) {
  canvas::Page p;
  for (auto& v : values) p.commands.push_back(cmd::Meta{"m", v});
  return p;
}

TEST(LayerJoin, AppendAndPrependKeepOrders) {
  std::vector<canvas::Page> pages = {metas({"c1", "c2"}), metas({"d1"})};
  const std::vector<canvas::Page> layer = {metas({"l1", "l2"}), metas({})};
  // Prepending keeps the layer's own order: l1, l2 and then c1, not l2 first. The append that
  // follows works on this result, so the layer's commands end up on both sides of c1 and c2. An
  // empty layer page leaves d1 as it was.
  prepend_layer_commands(pages, layer);
  EXPECT_EQ(pages, (std::vector<canvas::Page>{metas({"l1", "l2", "c1", "c2"}), metas({"d1"})}));
  append_layer_commands(pages, layer);
  EXPECT_EQ(pages, (std::vector<canvas::Page>{metas({"l1", "l2", "c1", "c2", "l1", "l2"}), metas({"d1"})}));
}

TEST(LayerJoinDeathTest, PageCountMismatchIsABrokenInvariant) {
  // Checked where assertions are on; never a silent loss of the layer.
  std::vector<canvas::Page> pages = {metas({"c1"}), metas({"c2"})};
  const std::vector<canvas::Page> three = {metas({"x"}), metas({"y"}), metas({"z"})};
  // In builds with assertions the call must die with this message. With NDEBUG defined, the macro
  // simply runs the statement and expects no death, so the mismatched call has to return there.
  EXPECT_DEBUG_DEATH(append_layer_commands(pages, three), "one page per page");
  EXPECT_DEBUG_DEATH(prepend_layer_commands(pages, three), "one page per page");
}

TEST(SubstituteCommandPlaceholders, DrawnTextsInsideFormsToo) {
  const std::vector<Command> in = {
      cmd::DrawString{Pt::from_milli(1), Pt::from_milli(2), "{page}/{pages}"},
      cmd::DrawStringTransformed{Pt(), Pt(), "{page}", 1, 0, 0, 1},
      cmd::DefineForm{"f", Pt(), Pt(), {cmd::DefineIsolatedForm{"g", Pt(), Pt(), {cmd::DrawString{Pt(), Pt(), "p{page}"}}}}},
      cmd::Meta{"k", "{page}"},
  };
  // Only DrawString texts change, at whatever depth they sit: the one two forms down becomes p3.
  // The transformed string and the Meta value keep their braces, and positions and form ids stay
  // the same.
  const std::vector<Command> expected = {
      cmd::DrawString{Pt::from_milli(1), Pt::from_milli(2), "3/7"},
      cmd::DrawStringTransformed{Pt(), Pt(), "{page}", 1, 0, 0, 1},
      cmd::DefineForm{"f", Pt(), Pt(), {cmd::DefineIsolatedForm{"g", Pt(), Pt(), {cmd::DrawString{Pt(), Pt(), "p3"}}}}},
      cmd::Meta{"k", "{page}"},
  };
  EXPECT_EQ(substitute_command_placeholders(in, 3, 7, nullptr), expected);
}

}  // namespace
}  // namespace qv::engine
