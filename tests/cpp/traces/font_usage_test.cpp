/*
 * Checks how font use is gathered from canvas pages and how a gathered key resolves to a PDF and a
 * raster target. Command lists go through usage_of into a table keyed by requested name, resolved
 * name and optional fallback reason, and the tests look entries up with key. The form tests cover
 * nested draws, cycles and depth. The last test hands keys straight to the resolver without
 * walking a page.
 */
#include <gtest/gtest.h>

#include "test_util.h"
#include "traces/font_usage.h"

namespace qv::traces {
namespace {

using namespace testing;
using namespace canvas::cmd;

FontUsageTable usage_of(std::vector<std::vector<canvas::Command>> pages) {
  std::vector<canvas::Page> doc;
  for (auto& p : pages) doc.push_back({std::move(p)});
  return collect_document_font_usage(doc);
}

FontUsageKey key(std::string r, std::string n, std::optional<std::string> reason = std::nullopt) {
  return {std::move(r), std::move(n), std::move(reason)};
}

TEST(FontUsage, MarkersApplyToOneDraw) {
  auto t = usage_of({{meta("font.requested_name", "Arial"), meta("font.fallback_reason", "glyph_fallback"),
                      font("Helvetica-Bold"), draw("  "), draw(" hi ")},
                     {meta("font.requested_name", "Lost"), draw_form("nowhere")},
                     {DrawGlyphRun{}}});
  // Two entries come from the first page and one from the third. The second page adds none: the
  // form nowhere is never defined, so its Lost marker meets no draw.
  ASSERT_EQ(t.size(), 3u);
  const auto& first = t.at(key("Arial", "Helvetica-Bold", "glyph_fallback"));
  EXPECT_EQ(first.text_draw_count, 1u);
  EXPECT_FALSE(first.sample_text);  // blank first draw gives no sample
  const auto& second = t.at(key("Helvetica-Bold", "Helvetica-Bold"));
  EXPECT_EQ(second.sample_text, "hi");
  // Markers pending at a page end are dropped; the next page starts again.
  EXPECT_EQ(t.at(key("Helvetica", "Helvetica")).glyph_run_count, 1u);
}

TEST(FontUsage, KeyOrder) {
  // Draw a takes the pending reason z, b has none left, and c pairs font B with a requested
  // Helvetica. Keys sort by requested name, then resolved name (B before Helvetica), then reason,
  // an absent reason coming before z.
  auto t = usage_of({{meta("font.fallback_reason", "z"), draw("a"), draw("b"), font("B"),
                      meta("font.requested_name", "Helvetica"), draw("c")}});
  std::vector<FontUsageKey> keys;
  for (const auto& [k, v] : t) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<FontUsageKey>{key("Helvetica", "B"), key("Helvetica", "Helvetica"),
                                             key("Helvetica", "Helvetica", "z")}));
}

TEST(FontUsage, FormsAreWalkedPerDrawAndKeepTheirState) {
  auto t = usage_of({{define_form("f", {font("Inner"), draw("in"), draw_form("f")}), draw_form("f"), draw_form("f"),
                      draw("after")}});
  EXPECT_EQ(t.at(key("Inner", "Inner")).text_draw_count, 2u);  // self-draw walked once per outer draw
  // The font Inner set inside the form ends with it, so the draw after the two form draws counts
  // under Helvetica again.
  EXPECT_EQ(t.at(key("Helvetica", "Helvetica")).text_draw_count, 1u);

  // Markers pending at a form draw go to the first draw inside and stay
  // pending after it.
  auto m = usage_of({{define_form("f", {draw("in")}), meta("font.requested_name", "X"), draw_form("f"), draw("out")}});
  EXPECT_EQ(m.at(key("X", "Helvetica")).text_draw_count, 2u);
}

TEST(FontUsage, CyclesStayBounded) {
  // A draws B, B draws A twice: the skipped re-entry of A must not close A,
  // or A would draw itself again without end.
  auto t = usage_of({{define_form("A", {draw("a"), draw_form("B")}), define_form("B", {draw_form("A"), draw_form("A"), draw("b")}),
                      draw_form("A")}});
  // Traced: A counts a and enters B, both draws of A in there are skipped because A is still open,
  // then B counts b, which makes 2.
  EXPECT_EQ(t.at(key("Helvetica", "Helvetica")).text_draw_count, 2u);

  // 20 levels, each drawing the next twice: about 2^20 walks without a cap.
  std::vector<canvas::Command> page;
  // F39 draws F40, which is never defined, so the chain ends there. Without a cap F39 gives 1 text
  // draw, F38 gives 3, and F0 would give 2^40 - 1.
  for (int i = 0; i < 40; ++i) {
    const std::string next = "F" + std::to_string(i + 1);
    page.push_back(define_form("F" + std::to_string(i), {draw_form(next), draw_form(next), draw("x")}));
  }
  page.push_back(draw_form("F0"));
  auto fan = usage_of({page});
  // Text draws are among the walked commands, so the cap on commands also bounds their count.
  EXPECT_LE(fan.at(key("Helvetica", "Helvetica")).text_draw_count, kMaxWalkedCommandsPerPage);
}

TEST(FontUsage, DeeplyNestedDefinitions) {
  canvas::Command inner = define_form("leaf", {draw("x")});
  // A collector that recursed once per level could run out of stack at this depth. The leaf and
  // its 50000 wrappers make the 50001 definitions expected below.
  for (int i = 0; i < 50000; ++i) {
    DefineForm outer;
    outer.resource_id = "d" + std::to_string(i);
    // Moving avoids copying the whole nest built so far at each level. The moved-from inner is
    // filled again on the next line, before the following round reads it.
    outer.commands.push_back(std::move(inner));
    inner = std::move(outer);
  }
  FormTable table;
  std::vector<canvas::Command> page;
  page.push_back(std::move(inner));
  collect_form_definitions(page, table);
  EXPECT_EQ(table.size(), 50001u);
  EXPECT_TRUE(table.count("leaf"));
}

TEST(FontUsage, CleanNamesAndResolution) {
  // The order of stripping shows in the nested quotes: double quotes go first, then single ones.
  // With single quotes outside, the double quotes within are reached too late and stay.
  const std::pair<std::string, std::string> names[] = {
      {" \"Arial\" ", "Arial"}, {"\"'Arial'\"", "Arial"}, {"'\"Arial\"'", "\"Arial\""}, {"", ""}};
  for (const auto& [in, want] : names) EXPECT_EQ(clean_font_name(in), want);

  // Nothing is registered here, so no case can have the raster outcome Registered, and even a
  // base-14 name is not deterministic.
  const font::FontRegistry registry;
  struct Case {
    FontUsageKey key;
    PdfOutcome pdf;
  };
  // HELVETICA matches a base-14 name whatever its case, but helvetica against HELVETICA counts as
  // a fallback, since the requested and resolved names are compared with case.
  const Case cases[] = {
      {key("Arial", "Helvetica-Bold", "glyph_fallback"), PdfOutcome::Base14Fallback},
      {key("Helvetica", "Helvetica"), PdfOutcome::Base14},
      {key("HELVETICA", "HELVETICA"), PdfOutcome::Base14},
      {key("helvetica", "HELVETICA"), PdfOutcome::Base14Fallback},
      {key("\"Times-Roman\"", "\"Times-Roman\""), PdfOutcome::Base14},
      {key("Nowhere Sans", "Nowhere Sans"), PdfOutcome::ViewerFallback},
      {key("", ""), PdfOutcome::ViewerFallback},
  };
  for (const auto& c : cases) {
    const FontResolution r = resolve_font_request(c.key, registry);
    EXPECT_EQ(r.pdf, c.pdf) << c.key.resolved_name;
    EXPECT_NE(r.raster, RasterOutcome::Registered);
    EXPECT_FALSE(r.deterministic());
  }
}

}  // namespace
}  // namespace qv::traces
