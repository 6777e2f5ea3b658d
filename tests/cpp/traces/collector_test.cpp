/*
 * Feeds short lists of canvas commands to the text-draw collector and checks the records it makes:
 * box, font, owner, tags, and the counts of draws it leaves out. The collector goes through the
 * commands in order and carries graphics state, owner scopes, open tags and waiting font markers
 * from one to the next, so the order within each list is what is being tested. Expected widths
 * come from the font registry itself, which shows up wrong values remembered between draws or
 * pages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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

// The registry is built once, on the first call, and shared by the tests that use this helper. No
// font folder is registered in it, so the expected Helvetica widths do not depend on installed
// fonts.
PageTextDraws collect(const std::vector<canvas::Command>& cmds) {
  static const font::FontRegistry registry;
  return collect_text_draws(cmds, registry);
}

// The key strings are defined in both traces and layout. If one side changed alone, the collector
// would no longer recognise the markers that layout writes.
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
  // The box is in page space, after the scale: x runs from 10 * 2 = 20 to (10 + 19.344) * 2 =
  // 58.688, and y from 20 * 2 = 40 to (20 + 12) * 2 = 64.
  EXPECT_FLOAT_EQ(d.x0, 20.0f);
  EXPECT_FLOAT_EQ(d.y0, 40.0f);
  // "abc" in Helvetica at 12 pt: 556 + 556 + 500 thousandths, 19.344 pt.
  EXPECT_FLOAT_EQ(d.x1, 58.688f);
  EXPECT_FLOAT_EQ(d.y1, 64.0f);
  EXPECT_EQ(d.resolved_font_name, "Helvetica");
  // The font size stays as set, without the scale of 2 that the box includes.
  EXPECT_FLOAT_EQ(d.font_size, 12.0f);

  auto rotated = collect({Rotate{std::numbers::pi_v<float> / 2}, draw("abc", 10, 20)});
  const TextDraw& r = rotated.draws[0];
  // A quarter turn changes which corner is smallest, so the box has to come from the minimum and
  // maximum of the turned corners.
  EXPECT_LT(r.x0, r.x1);
  EXPECT_LT(r.y0, r.y1);
  EXPECT_NEAR(r.x1 - r.x0, 12.0f, 1e-3);   // height became width
  EXPECT_NEAR(r.y1 - r.y0, 19.344f, 1e-3);
}

TEST(Collector, SavedStateAndEmptyRestore) {
  // The first restore brings back font A. The second finds nothing saved and returns to the
  // initial state, which drops both font A, set before any save, and the scale of 3.
  auto page = collect({font("A"), SaveState{}, font("B"), SetFontSize{pt(30)}, RestoreState{}, draw("x"),
                       Scale{3, 3}, RestoreState{}, draw("y")});
  ASSERT_EQ(page.draws.size(), 2u);
  EXPECT_EQ(page.draws[0].resolved_font_name, "A");
  EXPECT_EQ(page.draws[1].resolved_font_name, "Helvetica");
  EXPECT_FLOAT_EQ(page.draws[1].x0, 10.0f);  // identity again
}

TEST(Collector, OwnerScopesMarkersAndTags) {
  // The scope starts with the owner outside it, so "a" has both the component "card" and its own
  // selector. The first scope end takes the selector away again and leaves "card" for "b". The
  // third EndTag has no open tag and is harmless.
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
  // A font marker goes to the next draw only; "a" has already used it up.
  EXPECT_FALSE(b.requested_font_name);
  EXPECT_FALSE(b.top_role);
  EXPECT_TRUE(b.tag_path.empty());
  EXPECT_EQ(page.draws[2].owner, OwnerRecord{});  // unmatched scope end clears
  // These are "b" and "c", both drawn after the tags were closed.
  EXPECT_EQ(page.untagged_text_draws, 2u);
}

TEST(Collector, ArtifactsAndForms) {
  auto page = collect({BeginArtifact{}, draw("header"), EndMarkedContent{}, draw("body")});
  ASSERT_EQ(page.draws.size(), 1u);
  // The two indexes differ: index counts the draws that were kept, while command_index is the
  // place in the command list, where "body" is the fourth entry and so 3.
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

  // Text inside a form definition is not collected, and drawing the form does not expand it; both
  // are only counted. A glyph run gives no text record either.
  auto forms = collect({define_form("f", {draw("inside")}), draw_form("f"), canvas::cmd::DrawGlyphRun{}});
  EXPECT_TRUE(forms.draws.empty());
  EXPECT_EQ(forms.define_form_count, 1u);
  EXPECT_EQ(forms.draw_form_count, 1u);

  auto empty = collect({});
  EXPECT_TRUE(empty.draws.empty());
  EXPECT_EQ(empty.artifact_text_draws + empty.draw_form_count + empty.define_form_count + empty.untagged_text_draws,
            0u);
}

// The box uses the position and the measured width only: 10 + 19.344 = 29.344, although m00 is 5.
TEST(Collector, TransformedDrawIgnoresItsMatrix) {
  DrawStringTransformed t;
  t.x = pt(10), t.y = pt(20), t.text = "abc", t.m00 = 5.0f;
  auto page = collect({t});
  ASSERT_EQ(page.draws.size(), 1u);
  EXPECT_STREQ(page.draws[0].kind, "draw_string_transformed");
  EXPECT_FLOAT_EQ(page.draws[0].x1, 29.344f);
}

TEST(Collector, WidthsAreTheRegistrysForEachFontSizeAndText) {
  font::FontRegistry registry;
  registry.register_dir("/usr/share/fonts/truetype/dejavu");
  // Without these fonts the widths would not differ as the checks at the end require, so the test
  // is skipped instead of failing.
  if (registry.fonts().empty()) GTEST_SKIP() << "DejaVu fonts are not installed";
  const std::string long_text(300, 'w');
  // Texts around the 8- and 16-byte marks that differ only in their last byte.
  const std::string i16(16, 'i'), i17 = i16 + "i", i16w = i16 + "W", i15w = std::string(15, 'i') + "W";
  // Font and size stay in force until changed: after the second SetFontSize each draw is at 20 pt,
  // and the last font command covers everything from the long text on. The Want rows below spell
  // out that state for each draw and must stay in the same order.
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
    // The table is new in each round while the collector is kept, so the second round runs with
    // whatever the first left in the collector.
    PageDrawTable table;
    collector.collect(cmds, table);
    ASSERT_EQ(table.draws.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const DrawRecord& d = table.draws[i];
      const float width = registry.measure_text(want[i].font, pt(want[i].size), want[i].text).to_f32();
      // Adding 10 and taking it away again repeats the rounding the box went through, since the
      // text starts at x = 10. Comparing with the bare width could fail on the lost low bits.
      EXPECT_FLOAT_EQ(d.x1 - d.x0, (10.0f + width) - 10.0f) << i;
      // The name is looked up through the table and is the one that was set, even for "No Such
      // Font", which is not replaced by a substitute's name.
      EXPECT_EQ(table.font_name(d), want[i].font) << i;
      EXPECT_EQ(d.text, want[i].text) << i;
    }
  }
  const PageTextDraws copies = collect_text_draws(cmds, registry);
  ASSERT_EQ(copies.draws.size(), want.size());
  // These inequalities keep the test meaningful: if the two fonts, sizes or texts had equal
  // widths, a mixed-up remembered width would pass unseen.
  EXPECT_NE(copies.draws[0].x1, copies.draws[4].x1);  // the fonts differ
  EXPECT_NE(copies.draws[0].x1, copies.draws[3].x1);  // so do the sizes
  EXPECT_NE(copies.draws[9].x1, copies.draws[10].x1);  // and the 17th bytes
  EXPECT_NE(copies.draws[13].x1, copies.draws[14].x1);  // and the 8th
}

TEST(Collector, ShortTextsDifferingInOneByteAreMeasuredApart) {
  // Each short text of n bytes first as all 'i', then with one 'W' at each
  // place: a byte left out of the remembered key would give the 'W' text the
  // all-'i' width.
  font::FontRegistry registry;
  registry.register_dir("/usr/share/fonts/truetype/dejavu");
  if (registry.fonts().empty()) GTEST_SKIP() << "DejaVu fonts are not installed";
  std::vector<std::string> texts;
  // Lengths 1 to 24 run past the 8- and 16-byte marks. Each length n adds n + 1 texts, which makes
  // 324 in all.
  for (std::size_t n = 1; n <= 24; ++n) {
    // The plain text must come before its variants, so that its width is already remembered when
    // they are measured.
    texts.push_back(std::string(n, 'i'));
    for (std::size_t k = 0; k < n; ++k) {
      texts.push_back(std::string(n, 'i'));
      texts.back()[k] = 'W';
    }
  }
  std::vector<canvas::Command> cmds = {font("DejaVu Serif"), SetFontSize{pt(10)}};
  for (const std::string& t : texts) cmds.push_back(draw(t));
  TextDrawCollector collector(registry);
  PageDrawTable table;
  collector.collect(cmds, table);
  ASSERT_EQ(table.draws.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const float width = registry.measure_text("DejaVu Serif", pt(10), texts[i]).to_f32();
    EXPECT_FLOAT_EQ(table.draws[i].x1 - table.draws[i].x0, (10.0f + width) - 10.0f) << texts[i];
  }
}

TEST(Collector, InfiniteCornersKeepTheirBox) {
  // A text from x = -1 stretched infinitely along a turned x axis: corners
  // at both infinities sum to NaN, yet hold no NaN, so the box is the plain
  // fold's.
  const float inf = std::numeric_limits<float>::infinity();
  // The text starts at -1 and ends right of 0, so the infinite scale sends its two ends to
  // opposite infinities. The eighth turn then carries them into y as well as x.
  const std::vector<canvas::Command> cmds = {Rotate{std::numbers::pi_v<float> / 4}, Scale{inf, 1.0f},
                                             draw("www", -1, 20)};
  const auto page = collect(cmds);
  ASSERT_EQ(page.draws.size(), 1u);
  const TextDraw& d = page.draws[0];
  EXPECT_EQ(d.x0, -inf);
  EXPECT_EQ(d.x1, inf);
  EXPECT_EQ(d.y0, -inf);
  EXPECT_EQ(d.y1, inf);
}

TEST(Collector, BoxIsTheFoldOfItsFourCorners) {
  // Against the corners worked out here and folded one by one, NaN passed
  // over: turns, mirrors, flat and infinite scales, and NaN.
  static const font::FontRegistry registry;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct M {
    float a, b, c, d;
    double e, f;
  };
  const M matrices[] = {{1, 0, 0, 1, 0, 0},         {-1, 0, 0, -1, 5, 7},     {0, 1, -1, 0, 0, 0},
                        {0.7071f, 0.7071f, -0.7071f, 0.7071f, 3, -2}, {0, 0, 0, 0, 1, 1},
                        {-2, 0.5f, 3, -0.25f, -10, 10}, {inf, 0, 0, 1, 0, 0},   {inf, 1, 1, inf, 0, 0},
                        {nan, 0, 0, 1, 0, 0},       {-inf, 0.5f, 2, 1, 0, 0}, {1, 0, 0, 1, -10, 0}};
  // Two NaNs count as equal; anything else must match bit for bit, so that 0 and -0 are told
  // apart.
  const auto same = [](float p, float q) { return (p != p && q != q) || std::memcmp(&p, &q, sizeof p) == 0; };
  for (const M& m : matrices) {
    // The starts put the text right of zero, across it, exactly at it and wholly left of it. With
    // an infinite scale these differ: a corner at 0 gives 0 times infinity, which is NaN, while
    // the others give an infinity of either sign.
    for (const double x : {10.0, -1.0, 0.0, -50.0}) {
      SCOPED_TRACE(::testing::Message() << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f
                                      << " at " << x);
      const auto page = collect({ConcatMatrix{m.a, m.b, m.c, m.d, pt(m.e), pt(m.f)}, draw("Wig", x, 20)});
      ASSERT_EQ(page.draws.size(), 1u);
      // The matrix as concatenated onto the identity, then the corners.
      const float e = pt(m.e).to_f32(), f = pt(m.f).to_f32();
      // The products with 1 and 0 must not be simplified away. For the matrix with a = infinity
      // and b = 0, b becomes inf * 0 + 0 * 1, which is NaN and not 0, and that NaN has to be in
      // the expected corners too.
      const float a = m.a * 1 + m.b * 0, b = m.a * 0 + m.b * 1, c = m.c * 1 + m.d * 0, d = m.c * 0 + m.d * 1;
      const float te = e * 1 + f * 0 + 0, tf = e * 0 + f * 1 + 0;
      const float w = registry.measure_text("Helvetica", pt(12), "Wig").to_f32();
      const float u0 = pt(x).to_f32(), v0 = pt(20).to_f32();
      // The corners go round the box, with the initial font size of 12 as its height.
      const float us[4] = {u0, u0 + w, u0 + w, u0}, vs[4] = {v0, v0, v0 + 12.0f, v0 + 12.0f};
      // The sums keep one fixed order of terms, because regrouping float additions can change the
      // last bit and the comparison below is exact.
      float x0 = us[0] * a + vs[0] * c + te, y0 = us[0] * b + vs[0] * d + tf, x1 = x0, y1 = y0;
      for (int i = 1; i < 4; ++i) {
        x0 = nan_min(x0, us[i] * a + vs[i] * c + te);
        x1 = nan_max(x1, us[i] * a + vs[i] * c + te);
        y0 = nan_min(y0, us[i] * b + vs[i] * d + tf);
        y1 = nan_max(y1, us[i] * b + vs[i] * d + tf);
      }
      const TextDraw& t = page.draws[0];
      EXPECT_TRUE(same(t.x0, x0)) << t.x0 << " " << x0;
      EXPECT_TRUE(same(t.x1, x1)) << t.x1 << " " << x1;
      EXPECT_TRUE(same(t.y0, y0)) << t.y0 << " " << y0;
      EXPECT_TRUE(same(t.y1, y1)) << t.y1 << " " << y1;
    }
  }
}

TEST(Collector, DeepScopesAndTagsStayBounded) {
  std::vector<canvas::Command> cmds;
  // None of the scopes and tags opened here is ever closed; only the artifacts are, further down.
  for (int i = 0; i < 10000; ++i) {
    cmds.push_back(meta(std::string(kScopeBeginKey), "flowable"));
    cmds.push_back(tag("Div"));
    cmds.push_back(BeginArtifact{});
  }
  cmds.push_back(tag("Inner"));
  // Exactly as many ends as begins. A nesting count that stopped at some limit would go wrong here
  // and could make the draws below count as artifacts or close too early.
  for (int i = 0; i < 10000; ++i) cmds.push_back(EndMarkedContent{});
  // With full paths, 2000 draws under 10001 open tags would store about 20 million roles, which is
  // why the recorded path has a limit.
  for (int i = 0; i < 2000; ++i) cmds.push_back(draw("deep"));
  auto page = collect(cmds);
  ASSERT_EQ(page.draws.size(), 2000u);
  EXPECT_EQ(page.draws[0].tag_path.size(), kMaxTagPathRoles);
  // The innermost role is still reported, although it lies far deeper than the limited path
  // reaches.
  EXPECT_EQ(page.draws[0].top_role, "Inner");
  EXPECT_EQ(page.artifact_text_draws, 0u);
}

}  // namespace
}  // namespace qv::traces
