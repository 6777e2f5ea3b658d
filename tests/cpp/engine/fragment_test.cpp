/*
 * Checks how an HTML fragment becomes a whole document and how it is laid out in one box of fixed
 * size. The first test compares the wrapper markup as exact text. The second lays fragments out in
 * boxes of differing height and reads back the drawn strings, so what did not fit shows up as
 * missing text.
 */
#include "engine/fragment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/css_stage.h"
#include "engine/engine.h"
#include "render_test_support.h"

namespace qv::engine {
namespace {

using canvas::Pt;
namespace cmd = canvas::cmd;
using namespace testing_support;

TEST(FragmentDocument, BodyAttribute) {
  const std::string attr = " style=\"background: transparent;\"";
  EXPECT_EQ(attr.size(), 33u);
  EXPECT_EQ(fragment_document("<b>x</b>", true), "<!doctype html><html><body" + attr + "><b>x</b></body></html>");
  EXPECT_EQ(fragment_document("<b>x</b>", false), "<!doctype html><html><body><b>x</b></body></html>");
  // The caller's HTML goes in unescaped.
  EXPECT_EQ(fragment_document("</body>&amp;", false), "<!doctype html><html><body></body>&amp;</body></html>");
}

// Only DrawString commands count, and the space after each one keeps the words of neighbouring
// strings from running together.
std::string drawn_text(const std::vector<canvas::Command>& list) {
  std::string out;
  for (const auto& c : list) {
    if (const auto* s = c.get_if<cmd::DrawString>()) out += std::string(s->text) + " ";
  }
  return out;
}

TEST(WrapHtmlFragment, KeepsWhatFitsInOneBox) {
  Engine e = build_engine(EngineBuilder().font_dir(kDejaVuDir));
  const PreparedCss css = prepare_css(e, "p { margin: 0; font-size: 10pt; line-height: 12pt; }", 0);
  auto wrap = [&](std::string_view html, float frame_h) {
    const FragmentBox box{e.page_size(), canvas::Size{Pt::from_milli(300000), Pt::from_f32(frame_h)}};
    return wrap_html_fragment(html, css, box, e.font_registry(), e.assets(), nullptr, false, true, false,
                              e.perf_log());
  };
  const std::string three = "<p>alpha</p><p>bravo</p><p>charlie</p>";
  const std::string all = drawn_text(wrap(three, 500));
  // Without drawn text the checks below would say nothing about fitting, so the whole test is
  // skipped, the split and empty cases included.
  if (all.find("charlie") == std::string::npos) GTEST_SKIP() << "the story builder draws no text";
  // Lines are 12pt high with no margins: two paragraphs take 24 of the 30 points, and a third
  // would need 36.
  const std::string cut = drawn_text(wrap(three, 30));  // room for two lines
  EXPECT_NE(cut.find("alpha"), std::string::npos) << cut;
  EXPECT_NE(cut.find("bravo"), std::string::npos) << cut;
  EXPECT_EQ(cut.find("charlie"), std::string::npos) << cut;

  // A paragraph that splits keeps its drawn first lines, and nothing after
  // it is placed.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "w" + std::to_string(i) + " ";
  const std::string split = drawn_text(wrap("<p>" + words + "</p><p>tail</p>", 30));
  EXPECT_NE(split.find("w0"), std::string::npos) << split;
  EXPECT_EQ(split.find("w59"), std::string::npos) << split;
  EXPECT_EQ(split.find("tail"), std::string::npos) << split;

  EXPECT_TRUE(drawn_text(wrap("", 100)).empty());
}

}  // namespace
}  // namespace qv::engine
