/*
 * Checks how a paragraph paints its text shadows by reading back the commands recorded on a
 * canvas. A test puts shadows into the style of an empty paragraph and has the text drawn at (10,
 * 20); helpers then reduce the command list to strings with positions or to fill opacities.
 * Expected positions are therefore that starting point plus an offset, listed in painting order.
 * Length resolution is tested on its own, without a canvas.
 */
#include "layout/paragraph/text_shadow.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draw_support.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {
namespace {

using canvas::Canvas;
using canvas::Color;
using canvas::Command;
using style::Length;
using test::placed_strings;
using test::pt;
namespace cmd = canvas::cmd;

constexpr Color kRed{1, 0, 0};
constexpr Color kBlue{0, 0, 1};

style::ShadowSpec shadow(Length dx, Length dy, Length blur, Color color = kRed, float alpha = 1.0f) {
  style::ShadowSpec s;
  s.offset_x = dx;
  s.offset_y = dy;
  s.blur_radius = blur;
  s.color = color;
  s.alpha = alpha;
  return s;
}
Length P(double v) { return Length::points(pt(v)); }

Paragraph shadowed(std::vector<style::ShadowSpec> shadows, bool underline = false) {
  style::TextStyle s;
  s.text_shadow = std::move(shadows);
  if (underline) s.text_decoration = style::TextDecorationLine::lines(true, false, false);
  return Paragraph("").with_style(std::move(s));
}

std::vector<Command> drawn(const Paragraph& p, std::string_view text = "ab") {
  Canvas canvas(pt(595.28), pt(841.89));
  p.draw_text_shadows(canvas, pt(10), pt(20), text, pt(30));
  return canvas.commands();
}

std::vector<float> opacities(const std::vector<Command>& commands) {
  std::vector<float> out;
  for (const auto& o : test::only<cmd::SetOpacity>(commands)) out.push_back(o.fill);
  return out;
}

TEST(ShadowLength, Units) {
  EXPECT_EQ(resolve_shadow_length(pt(12), pt(10), P(2)), pt(2));
  EXPECT_EQ(resolve_shadow_length(pt(12), pt(10), Length::em(0.5f)), pt(6));
  EXPECT_EQ(resolve_shadow_length(pt(12), pt(10), Length::rem(0.5f)), pt(5));
  // Both 0.5 factors scale the 12 pt font size: 1 + 6 + 6 = 13. Had one of them used the 10 pt
  // root size, the sum would be 12.
  EXPECT_EQ(resolve_shadow_length(pt(12), pt(10), Length::calc({pt(1), 0.5f, 0.5f, 0})), pt(13));
  for (Length l : {Length::percent(0.5f), Length::auto_(), Length::inherit(), Length::not_set()}) {
    EXPECT_EQ(resolve_shadow_length(pt(12), pt(10), l), Pt()) << l.code();
  }
}

TEST(TextShadows, NothingWithoutShadowsOrText) {
  EXPECT_TRUE(drawn(shadowed({})).empty());
  EXPECT_TRUE(drawn(shadowed({shadow(P(1), P(1), P(0))}), "").empty());
}

TEST(TextShadows, SharpCopy) {
  // The copies are one artifact that reads as no text.
  const std::vector<Command> expected = {cmd::BeginArtifact{std::nullopt, true},
                                         cmd::SaveState{},
                                         cmd::SetFillColor{kRed},
                                         cmd::SetOpacity{1, 1},
                                         cmd::DrawString{pt(12), pt(23), "ab"},
                                         cmd::RestoreState{},
                                         cmd::EndMarkedContent{}};
  // The offset is added to the drawing position: (10 + 2, 20 + 3) gives (12, 23). Colour and
  // opacity are set after the save, so the restore takes both back.
  EXPECT_EQ(drawn(shadowed({shadow(P(2), P(3), P(0))})), expected);
  // Em offsets follow the font size; a percentage has no base.
  EXPECT_EQ(placed_strings(drawn(shadowed({shadow(Length::em(0.5f), Length::percent(0.5f), P(0))}))),
            (std::vector<std::string>{"ab@16000,20000"}));
}

TEST(TextShadows, FaintShadowsAreSkipped) {
  struct Case {
    float alpha;
    std::vector<float> expected;
  };
  // An alpha of 0.001 is still dropped, while 0.002 is drawn. NaN compares false with every
  // number, so a plain "too small" test would let it through; it has to be dropped as well. An
  // alpha of 3 is clamped to 1.
  const std::vector<Case> cases = {
      {0.0f, {}},
      {0.001f, {}},
      {0.002f, {0.002f}},
      {std::numeric_limits<float>::quiet_NaN(), {}},
      {3.0f, {1.0f}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opacities(drawn(shadowed({shadow(P(1), P(1), P(0), kRed, c.alpha)}))), c.expected) << c.alpha;
  }
}

TEST(TextShadows, BlurDrawsNineWeightedCopies) {
  struct Case {
    double blur;
    std::size_t copies;
    double r;
  };
  // A blur up to 0.01 pt counts as sharp. Above that, the listed distances fit 0.45 times the blur
  // with a floor of 0.5: 1 gives 0.45, raised to 0.5, and 10 gives 4.5.
  const std::vector<Case> cases = {{0.005, 1, 0}, {0.01, 1, 0}, {0.011, 9, 0.5}, {1, 9, 0.5}, {10, 9, 4.5}};
  for (const Case& c : cases) {
    const std::vector<Command> commands = drawn(shadowed({shadow(P(0), P(0), P(c.blur), kRed, 0.5f)}));
    const std::vector<std::string> strings = placed_strings(commands);
    ASSERT_EQ(strings.size(), c.copies) << c.blur;
    if (c.copies == 1) continue;
    const auto at = [](double x, double y) {
      return "ab@" + std::to_string(pt(x).to_milli()) + "," + std::to_string(pt(y).to_milli());
    };
    const double r = c.r;
    // Centre first, then the four sides, then the four corners. The opacities below follow the
    // same order, so the two lists must change together.
    EXPECT_EQ(strings, (std::vector<std::string>{at(10, 20), at(10 + r, 20), at(10 - r, 20), at(10, 20 + r),
                                                 at(10, 20 - r), at(10 + r, 20 + r), at(10 - r, 20 + r),
                                                 at(10 + r, 20 - r), at(10 - r, 20 - r)}))
        << c.blur;
    // The weights add up to one: 0.36 + 4 × 0.1 + 4 × 0.06. At alpha 0.5 the copies get 0.18, 0.05
    // and 0.03. Opacities are compared exactly, so the products are formed in float here too.
    const float s = 0.5f * 0.1f, k = 0.5f * 0.06f;
    EXPECT_EQ(opacities(commands), (std::vector<float>{0.5f * 0.36f, s, s, s, s, k, k, k, k})) << c.blur;
    EXPECT_EQ(test::count_of<cmd::SaveState>(commands), 9u);
    EXPECT_EQ(test::count_of<cmd::RestoreState>(commands), 9u);
  }
  // At alpha 0.01 the side copies come to exactly 0.001 and the corners
  // below it: only the centre copy is left.
  EXPECT_EQ(opacities(drawn(shadowed({shadow(P(0), P(0), P(2), kRed, 0.01f)}))),
            (std::vector<float>{0.01f * 0.36f}));
}

// The list is painted backwards so that the first shadow ends up on top: blue at 10 + 2, then red
// at 10 + 1.
TEST(TextShadows, LastShadowIsDrawnFirst) {
  const std::vector<Command> commands =
      drawn(shadowed({shadow(P(1), P(0), P(0), kRed), shadow(P(2), P(0), P(0), kBlue)}));
  const auto fills = test::only<cmd::SetFillColor>(commands);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, kBlue);
  EXPECT_EQ(fills[1].color, kRed);
  EXPECT_EQ(placed_strings(commands), (std::vector<std::string>{"ab@12000,20000", "ab@11000,20000"}));
}

TEST(TextShadows, DecorationsInTheShadowColour) {
  const Paragraph p = shadowed({shadow(P(2), P(3), P(0), kRed)}, true);
  Canvas canvas(pt(595.28), pt(841.89));
  p.draw_text_shadows(canvas, pt(10), pt(20), "ab", pt(30));
  const auto strokes = test::only<cmd::SetStrokeColor>(canvas.commands());
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].color, kRed);
  const auto moves = test::only<cmd::MoveTo>(canvas.commands());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].x, pt(12));
  // The underline moves with its copy: 20 + 3 is the shifted position, and 12 + 1.2 further down
  // gives 36.2.
  EXPECT_EQ(moves[0].y, pt(23 + 12 + 1.2));
  // The stroke takes the shadow's colour without that colour being written into the paragraph's
  // style.
  EXPECT_EQ(p.style().text_decoration_color, Color{});
  // Nothing of the copy's state leaks: every save is restored, inside the
  // artifact.
  ASSERT_GE(canvas.commands().size(), 2u);
  EXPECT_EQ(canvas.commands().back(), Command(cmd::EndMarkedContent{}));
  EXPECT_EQ(canvas.commands()[canvas.commands().size() - 2], Command(cmd::RestoreState{}));
  EXPECT_EQ(canvas.state().fill_color, Color{});
  EXPECT_EQ(canvas.state().stroke_color, Color{});
}

}  // namespace
}  // namespace qv::layout
