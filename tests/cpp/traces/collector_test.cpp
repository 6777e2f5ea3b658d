#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "font/font_registry.h"
#include "layout/meta_flowable.h"
#include "layout/paginate/markers.h"
#include "layout/paragraph/font_selection.h"
#include "test_util.h"
#include "traces/marker_keys.h"
#include "traces/text_draws.h"

namespace qv::traces {
namespace {

using namespace testing;
using namespace canvas::cmd;

PageTextDraws collect(const std::vector<canvas::Command>& cmds) {
  static const font::FontRegistry registry;
  return collect_text_draws(cmds, registry);
}

TEST(MarkerKeys, MatchTheLayoutWriters) {
  EXPECT_EQ(kScopeBeginKey, layout::kScopeBeginKey);
  EXPECT_EQ(kScopeEndKey, layout::kScopeEndKey);
  EXPECT_EQ(kPageTemplateKey, layout::kPageTemplateKey);
  EXPECT_EQ(kPaginationEventKey, layout::kPaginationEventKey);
  EXPECT_EQ(kFontRequestedNameKey, layout::kFontRequestedNameKey);
  EXPECT_EQ(kFontFallbackReasonKey, layout::kFontFallbackReasonKey);
}

TEST(Collector, BoxUnderScaleAndRotate) {
  auto page = collect({Scale{2.0f, 2.0f}, draw("abc", 10, 20)});
  ASSERT_EQ(page.draws.size(), 1u);
  const TextDraw& d = page.draws[0];
  EXPECT_FLOAT_EQ(d.x0, 20.0f);
  EXPECT_FLOAT_EQ(d.y0, 40.0f);
  EXPECT_FLOAT_EQ(d.x1, 63.2f);
  EXPECT_FLOAT_EQ(d.y1, 64.0f);
  EXPECT_EQ(d.resolved_font_name, "Helvetica");
  EXPECT_FLOAT_EQ(d.font_size, 12.0f);

  auto rotated = collect({Rotate{std::numbers::pi_v<float> / 2}, draw("abc", 10, 20)});
  const TextDraw& r = rotated.draws[0];
  EXPECT_LT(r.x0, r.x1);
  EXPECT_LT(r.y0, r.y1);
  EXPECT_NEAR(r.x1 - r.x0, 12.0f, 1e-3);   // height became width
  EXPECT_NEAR(r.y1 - r.y0, 21.6f, 1e-3);
}

TEST(Collector, SavedStateAndEmptyRestore) {
  auto page = collect({font("A"), SaveState{}, font("B"), SetFontSize{pt(30)}, RestoreState{}, draw("x"),
                       Scale{3, 3}, RestoreState{}, draw("y")});
  ASSERT_EQ(page.draws.size(), 2u);
  EXPECT_EQ(page.draws[0].resolved_font_name, "A");
  EXPECT_EQ(page.draws[1].resolved_font_name, "Helvetica");
  EXPECT_FLOAT_EQ(page.draws[1].x0, 10.0f);  // identity again
}

TEST(Collector, OwnerScopesMarkersAndTags) {
  auto page = collect({meta("qv.owner.component", "card"), meta(std::string(kScopeBeginKey), "flowable"),
                       meta("qv.owner.selector", "p:nth-of-type(1)"), meta("font.requested_name", "Arial"),
                       meta("font.fallback_reason", "glyph_fallback"), tag("Sect"), tag("P"), draw("a"), EndTag{},
                       EndTag{}, EndTag{}, meta(std::string(kScopeEndKey), "flowable"), draw("b"),
                       meta(std::string(kScopeEndKey), "flowable"), draw("c")});
  ASSERT_EQ(page.draws.size(), 3u);
  const auto& a = page.draws[0];
  EXPECT_EQ(a.owner.component, "card");
  EXPECT_EQ(a.owner.selector, "p:nth-of-type(1)");
  EXPECT_EQ(a.requested_font_name, "Arial");
  EXPECT_EQ(a.fallback_reason, "glyph_fallback");
  EXPECT_EQ(a.top_role, "P");
  EXPECT_EQ(a.tag_path, (std::vector<std::string>{"Sect", "P"}));
  const auto& b = page.draws[1];
  EXPECT_EQ(b.owner.component, "card");
  EXPECT_FALSE(b.owner.selector);
  EXPECT_FALSE(b.requested_font_name);
  EXPECT_FALSE(b.top_role);
  EXPECT_TRUE(b.tag_path.empty());
  EXPECT_EQ(page.draws[2].owner, OwnerRecord{});  // unmatched scope end clears
  EXPECT_EQ(page.untagged_text_draws, 2u);
}

TEST(Collector, ArtifactsAndForms) {
  auto page = collect({BeginArtifact{}, draw("header"), EndMarkedContent{}, draw("body")});
  ASSERT_EQ(page.draws.size(), 1u);
  EXPECT_EQ(page.draws[0].index, 0u);
  EXPECT_EQ(page.draws[0].command_index, 3u);
  EXPECT_EQ(page.artifact_text_draws, 1u);

  // Closing an optional-content section inside an artifact keeps the
  // artifact open; an unmatched close does nothing.
  auto nested = collect({EndMarkedContent{}, BeginArtifact{}, BeginOptionalContent{}, EndMarkedContent{},
                         draw("still artifact"), EndMarkedContent{}, draw("body")});
  ASSERT_EQ(nested.draws.size(), 1u);
  EXPECT_EQ(nested.draws[0].text, "body");
  EXPECT_EQ(nested.artifact_text_draws, 1u);

  // Markers pending at an artifact draw go with it.
  auto markers = collect({meta("font.requested_name", "Arial"), BeginArtifact{}, draw("h"), EndMarkedContent{},
                          draw("body")});
  EXPECT_FALSE(markers.draws[0].requested_font_name);

  auto forms = collect({define_form("f", {draw("inside")}), draw_form("f"), canvas::cmd::DrawGlyphRun{}});
  EXPECT_TRUE(forms.draws.empty());
  EXPECT_EQ(forms.define_form_count, 1u);
  EXPECT_EQ(forms.draw_form_count, 1u);

  auto empty = collect({});
  EXPECT_TRUE(empty.draws.empty());
  EXPECT_EQ(empty.artifact_text_draws + empty.draw_form_count + empty.define_form_count + empty.untagged_text_draws,
            0u);
}

TEST(Collector, TransformedDrawIgnoresItsMatrix) {
  DrawStringTransformed t;
  t.x = pt(10), t.y = pt(20), t.text = "abc", t.m00 = 5.0f;
  auto page = collect({t});
  ASSERT_EQ(page.draws.size(), 1u);
  EXPECT_STREQ(page.draws[0].kind, "draw_string_transformed");
  EXPECT_FLOAT_EQ(page.draws[0].x1, 31.6f);
}

TEST(Collector, WidthsAreTheRegistrysForEachFontSizeAndText) {
  font::FontRegistry registry;
  registry.register_dir("/usr/share/fonts/truetype/dejavu");
  if (registry.fonts().empty()) GTEST_SKIP() << "DejaVu fonts are not installed";
  const std::string long_text(300, 'w');
  // Texts around the 8- and 16-byte marks that differ only in their last byte.
  const std::string i16(16, 'i'), i17 = i16 + "i", i16w = i16 + "W", i15w = std::string(15, 'i') + "W";
  const std::vector<canvas::Command> cmds = {
      font("DejaVu Serif"), SetFontSize{pt(11)}, draw("word"), draw("word"), draw("Word"), SetFontSize{pt(20)},
      draw("word"), font("DejaVu Sans"), draw("word"), font("No Such Font"), draw("word"), font("DejaVu Serif"),
      draw(long_text), draw("\u6f22\u5b57 word"), draw(""), draw(i17), draw(i16w), draw(i16), draw(i15w),
      draw("iiiiiiii"), draw("iiiiiiiW")};
  struct Want {
    const char* font;
    double size;
    std::string text;
  };
  const std::vector<Want> want = {{"DejaVu Serif", 11, "word"}, {"DejaVu Serif", 11, "word"},
                                  {"DejaVu Serif", 11, "Word"}, {"DejaVu Serif", 20, "word"},
                                  {"DejaVu Sans", 20, "word"},  {"No Such Font", 20, "word"},
                                  {"DejaVu Serif", 20, long_text}, {"DejaVu Serif", 20, "\u6f22\u5b57 word"},
                                  {"DejaVu Serif", 20, ""}, {"DejaVu Serif", 20, i17},
                                  {"DejaVu Serif", 20, i16w}, {"DejaVu Serif", 20, i16},
                                  {"DejaVu Serif", 20, i15w}, {"DejaVu Serif", 20, "iiiiiiii"},
                                  {"DejaVu Serif", 20, "iiiiiiiW"}};
  // One collector over two pages: what it remembers from the first page
  // must not change the second.
  TextDrawCollector collector(registry);
  for (int round = 0; round < 2; ++round) {
    PageDrawTable table;
    collector.collect(cmds, table);
    ASSERT_EQ(table.draws.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const DrawRecord& d = table.draws[i];
      const float width = registry.measure_text(want[i].font, pt(want[i].size), want[i].text).to_f32();
      EXPECT_FLOAT_EQ(d.x1 - d.x0, (10.0f + width) - 10.0f) << i;
      EXPECT_EQ(table.font_name(d), want[i].font) << i;
      EXPECT_EQ(d.text, want[i].text) << i;
    }
  }
  const PageTextDraws copies = collect_text_draws(cmds, registry);
  ASSERT_EQ(copies.draws.size(), want.size());
  EXPECT_NE(copies.draws[0].x1, copies.draws[4].x1);  // the fonts differ
  EXPECT_NE(copies.draws[0].x1, copies.draws[3].x1);  // so do the sizes
  EXPECT_NE(copies.draws[9].x1, copies.draws[10].x1);  // and the 17th bytes
  EXPECT_NE(copies.draws[13].x1, copies.draws[14].x1);  // and the 8th
}

TEST(Collector, DeepScopesAndTagsStayBounded) {
  std::vector<canvas::Command> cmds;
  for (int i = 0; i < 10000; ++i) {
    cmds.push_back(meta(std::string(kScopeBeginKey), "flowable"));
    cmds.push_back(tag("Div"));
    cmds.push_back(BeginArtifact{});
  }
  cmds.push_back(tag("Inner"));
  for (int i = 0; i < 10000; ++i) cmds.push_back(EndMarkedContent{});
  for (int i = 0; i < 2000; ++i) cmds.push_back(draw("deep"));
  auto page = collect(cmds);
  ASSERT_EQ(page.draws.size(), 2000u);
  EXPECT_EQ(page.draws[0].tag_path.size(), kMaxTagPathRoles);
  EXPECT_EQ(page.draws[0].top_role, "Inner");
  EXPECT_EQ(page.artifact_text_draws, 0u);
}

}  // namespace
}  // namespace qv::traces
