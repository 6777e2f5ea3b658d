// Translucent colours: every painter draws with the opaque channels under a
// constant alpha over what lies beneath, and an opaque colour records no
// opacity at all (its commands stay what they were).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "paint/background.h"
#include "paint/border.h"
#include "paint/rounded_border.h"
#include "paint/shadow.h"
#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;
namespace bs = border_style;
using style::Length;

using Painter = std::function<void(canvas::Canvas&, const Color&)>;

// The name goes into failure messages, and the opaque test also searches it for "shadow" to leave
// shadow painters out, so a new shadow case needs that word in its name.
struct Case {
  const char* name;
  Painter paint;
};

const CornerRadii kRound{pt(6), pt(6), pt(6), pt(6), pt(6), pt(6), pt(6), pt(6)};
const SideWidths kWidths{pt(6), pt(6), pt(6), pt(6)};

// Sets both offsets to 4pt and leaves the spec's own alpha untouched, so translucency comes in
// through the colour unless the caller changes `s.alpha` afterwards.
style::ShadowSpec shadow_of(const Color& c, double blur, bool inset = false) {
  style::ShadowSpec s;
  s.offset_x = Length::points(pt(4));
  s.offset_y = Length::points(pt(4));
  s.blur_radius = Length::points(pt(blur));
  s.color = c;
  s.inset = inset;
  return s;
}

// Builds 22 cases: three painters for each of five border styles, then seven single ones. The
// lambdas capture by value because they run after this function has returned and its locals are
// gone.
std::vector<Case> painters() {
  const Pt x = pt(20), y = pt(20), w = pt(100), h = pt(60);
  std::vector<Case> out;
  for (std::uint8_t style : {bs::kSolid, bs::kDotted, bs::kDouble, bs::kGroove, bs::kInset}) {
    out.push_back({"edge", [=](canvas::Canvas& c, const Color& k) {
                     paint_border_edge(c, BorderSide::Top, x, y, w, h, kWidths, k, style);
                   }});
    out.push_back({"outline", [=](canvas::Canvas& c, const Color& k) {
                     paint_outline(c, x, y, w, h, pt(4), pt(2), style, k, CornerRadii{});
                   }});
    out.push_back({"rounded outline", [=](canvas::Canvas& c, const Color& k) {
                     paint_outline(c, x, y, w, h, pt(4), pt(2), style, k, kRound);
                   }});
  }
  out.push_back({"rounded line", [=](canvas::Canvas& c, const Color& k) {
                   stroke_rounded_border_line(c, x, y, w, h, pt(6), k, bs::kDashed, kRound);
                 }});
  out.push_back({"rounded double", [=](canvas::Canvas& c, const Color& k) {
                   stroke_rounded_double_border(c, x, y, w, h, pt(6), k, kRound);
                 }});
  out.push_back({"rounded ridge", [=](canvas::Canvas& c, const Color& k) {
                   paint_rounded_border(c, x, y, w, h, pt(6), k, bs::kRidge, kRound);
                 }});
  out.push_back({"sharp shadow", [=](canvas::Canvas& c, const Color& k) {
                   paint_box_shadow(c, std::nullopt, pt(12), pt(12), x, y, w, h, Pt(), shadow_of(k, 0));
                 }});
  out.push_back({"blurred shadow", [=](canvas::Canvas& c, const Color& k) {
                   paint_box_shadow(c, std::nullopt, pt(12), pt(12), x, y, w, h, Pt(), shadow_of(k, 9));
                 }});
  out.push_back({"inset shadow", [=](canvas::Canvas& c, const Color& k) {
                   // Brackets the inset painter in its own save and restore, so the state it sets
                   // ends with this case; `alphas_at_paint` follows the same nesting.
                   canvas::ScopedSave save(c);
                   paint_inset_box_shadow(c, x, y, w, h, pt(4), pt(4), pt(2), Pt(), 1.0f, k);
                 }});
  // The conic painter sets each wedge's colour on its own: the canvas gives
  // it the colour's alpha.
  out.push_back({"conic gradient", [=](canvas::Canvas& c, const Color& k) {
                   // Both stops hold the same colour, so blending between them cannot move the
                   // alpha away from the one under test.
                   paint_background(c, x, y, w, h,
                                    canvas::background::ConicGradient{0.0f, 0.5f, 0.5f, {{0.0f, k}, {1.0f, k}}});
                 }});
  return out;
}

// Picks out painting commands by their described text. Clips do not count, since "cliprect" and
// "clip" match none of the three forms, and neither do the commands that only build a path.
bool paints(const std::string& line) {
  return line.starts_with("rect ") || line == "F" || line == "S";
}

// Replays the save/restore nesting: the alpha in effect at each painting
// command, as the readers see it.
std::vector<float> alphas_at_paint(const std::vector<canvas::Command>& commands) {
  // The bottom entry is full opacity, the value in effect until a command sets another.
  std::vector<float> stack{1.0f};
  std::vector<float> out;
  for (const canvas::Command& c : commands) {
    // A save copies the current alpha, so the nested state starts from the value outside it and
    // can change it without touching the outer one.
    if (c.is<canvas::cmd::SaveState>()) stack.push_back(stack.back());
    // The size check keeps the bottom entry in place, so `stack.back()` stays valid even when
    // there are more restores than saves.
    if (c.is<canvas::cmd::RestoreState>() && stack.size() > 1) stack.pop_back();
    // A new opacity replaces the current one and is not multiplied into it. The fill value is the
    // one recorded, for strokes as well.
    if (const auto* o = c.get_if<canvas::cmd::SetOpacity>()) stack.back() = o->fill;
    if (paints(describe(c))) out.push_back(stack.back());
  }
  return out;
}

TEST(TranslucentPaint, EveryPainterDrawsUnderTheColoursAlpha) {
  const Color half{0.2f, 0.4f, 0.8f, 0.5f};
  for (const Case& k : painters()) {
    canvas::Canvas c = page();
    k.paint(c, half);
    const std::vector<float> alphas = alphas_at_paint(c.commands());
    // Without this check a painter that drew nothing would pass, because the loop below would have
    // no alpha to look at.
    ASSERT_FALSE(alphas.empty()) << k.name;
    for (float a : alphas) {
      EXPECT_GT(a, 0.0f) << k.name;
      // The bound is an upper limit and not an equality, which leaves room for painters that build
      // their result from fainter layers, as blurred shadows may.
      EXPECT_LE(a, 0.5f) << k.name;
    }
    // The channels are never composited over white on the way.
    for (const std::string& line : describe(c)) {
      // The searched text is the colour blended half and half with white: 0.2 * 0.5 + 0.5 = 0.6,
      // and likewise 0.7 and 0.9.
      EXPECT_EQ(line.find("0.6 0.7 0.9"), std::string::npos) << k.name << ": " << line;
    }
  }
}

TEST(TranslucentPaint, OpaqueColoursRecordNoOpacity) {
  const Color opaque{0.2f, 0.4f, 0.8f};
  for (const Case& k : painters()) {
    canvas::Canvas c = page();
    k.paint(c, opaque);
    if (std::string(k.name).find("shadow") != std::string::npos) continue;  // shadows blur with opacity
    for (float a : alphas_at_paint(c.commands())) EXPECT_EQ(a, 1.0f) << k.name;
    // Stricter than the alpha check above, which an explicit opacity of 1 would also pass: here no
    // opacity command may be recorded at all.
    for (const std::string& line : describe(c)) EXPECT_FALSE(line.starts_with("opacity")) << k.name;
  }
}

TEST(TranslucentPaint, ShadowAlphaMultipliesTheColours) {
  // The colour's alpha and the spec's alpha multiply, 0.5 * 0.5 = 0.25. With a blur of 0 the
  // shadow is painted once, so exactly one value is expected.
  style::ShadowSpec s = shadow_of(Color{0.0f, 0.0f, 0.0f, 0.5f}, 0);
  s.alpha = 0.5f;
  canvas::Canvas c = page();
  paint_box_shadow(c, std::nullopt, pt(12), pt(12), pt(20), pt(20), pt(100), pt(60), Pt(), s);
  EXPECT_EQ(alphas_at_paint(c.commands()), (std::vector<float>{0.25f}));
}

// A long list costs at most kMaxShadowsPerBox shadows, the first ones of the
// list, and the first still ends on top.
TEST(ShadowBound, LongListsDrawOnlyTheirFirstEntries) {
  // The lengths lie below the limit, on it, one past it and far past it.
  for (std::size_t n : {std::size_t{3}, kMaxShadowsPerBox, kMaxShadowsPerBox + 1, std::size_t{5000}}) {
    std::vector<style::ShadowSpec> list;
    for (std::size_t i = 0; i < n; ++i) {
      style::ShadowSpec s = shadow_of(Color{0.0f, 0.0f, 0.0f}, 0);
      // Shifts each entry by its index in thousandths of a point, so the rectangles tell which
      // entry they came from: entry 0 starts at x 20, entry 1 at 20.001.
      s.offset_x = Length::points(Pt::from_milli(static_cast<std::int64_t>(i)));
      list.push_back(s);
    }
    canvas::Canvas c = page();
    paint_box_shadows(c, std::nullopt, pt(12), pt(12), pt(20), pt(20), pt(100), pt(60), Pt(), list);
    std::vector<std::string> rects;
    for (const std::string& line : describe(c)) {
      if (line.starts_with("rect ")) rects.push_back(line);
    }
    ASSERT_EQ(rects.size(), std::min(n, kMaxShadowsPerBox)) << n;
    // Entry 0 has no horizontal shift and keeps the 4pt vertical one from `shadow_of`, so the box
    // at 20 20 lands at 20 24.
    EXPECT_EQ(rects.back(), "rect 20 24 100 60") << n;  // entry 0, drawn last
    // `drawn_shadows` has to apply the same limit as the painter, so that callers who ask it agree
    // with what is drawn.
    EXPECT_EQ(drawn_shadows(list).size(), rects.size());
  }
}

}  // namespace
}  // namespace qv::paint
