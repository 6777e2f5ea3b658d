/*
 * Checks outer and inset box shadows, the blur step count and the filter arithmetic on colours.
 * The outer and inset helpers paint one shadow for a box at (10, 20) and return the recorded
 * commands as text. Outer shadows are drawn as stacked shapes behind a clip that leaves out the
 * box, while inset shadows are built from rectangles along its inner edges and end by setting
 * opacity back to 1. Further tests give NaN, huge or cancelling values and expect little or no
 * output.
 */
#include "paint/shadow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;
using style::Length;

const Color kGrey{0.5f, 0.5f, 0.5f};

style::ShadowSpec shadow(double ox, double oy, double blur, double spread, float alpha = 1.0f) {
  style::ShadowSpec s;
  s.offset_x = Length::points(pt(ox));
  s.offset_y = Length::points(pt(oy));
  s.blur_radius = Length::points(pt(blur));
  s.spread = Length::points(pt(spread));
  s.color = kGrey;
  s.alpha = alpha;
  return s;
}

Lines outer(const style::ShadowSpec& s, double w = 100, double h = 50, double radius = 0,
            const std::optional<PaintFilterSpec>& filter = std::nullopt) {
  canvas::Canvas c = page();
  paint_box_shadow(c, filter, pt(12), pt(12), pt(10), pt(20), pt(w), pt(h), pt(radius), s);
  return describe(c);
}

// Mended: the shadow is clipped to outside the box and bracketed by a save
// and restore instead of ending with an unsaved opacity of 1.
TEST(BoxShadow, SharpShadowIsClippedOutsideTheBox) {
  // The first rectangle encloses box and shadow with a point to spare: the box starts at (10, 20)
  // and the shadow ends at (115, 75), giving (9, 19) to (116, 76). The second is the box itself,
  // which the even-odd rule turns into a hole.
  EXPECT_EQ(outer(shadow(5, 5, 0, 0, 0.5f)),
            (Lines{"save", "M 9 19", "L 116 19", "L 116 76", "L 9 76", "Z", "M 10 20", "L 110 20", "L 110 70", "L 10 70",
                   "Z", "clip evenodd", "opacity 0.5 0.5", "fill 0.5 0.5 0.5", "rect 15 25 100 50", "restore"}));
  // An inset spec is ignored here, since paint_inset_box_shadow draws those.
  style::ShadowSpec in = shadow(5, 5, 0, 0);
  in.inset = true;
  EXPECT_TRUE(outer(in).empty());
  // A spread of -10 takes 20 from a width of 15, so no shadow is left. Zero and NaN alpha also end
  // before the save.
  EXPECT_TRUE(outer(shadow(0, 0, 0, -10), 15).empty());
  EXPECT_TRUE(outer(shadow(0, 0, 4, 0, NAN)).empty());
  EXPECT_TRUE(outer(shadow(0, 0, 4, 0, 0.0f)).empty());
  // The box outline in the clip follows the radius.
  const Lines rounded = outer(shadow(5, 5, 0, 0), 100, 50, 6);
  // With a radius the box outline takes ten commands, entries 6 to 15, and the shadow is a filled
  // path instead of a rect. The starts are the left edge plus 6: 10 + 6 and 15 + 6.
  EXPECT_EQ(rounded[6], "M 16 20");
  EXPECT_EQ(rounded[16], "clip evenodd");
  EXPECT_EQ(rounded[19], "M 21 25");
  EXPECT_EQ(rounded[29], "F");
}

TEST(BoxShadow, BlurSteps) {
  // The count stays between 6 and 24, with 30 giving 20 in between. NaN falls to the lower limit
  // and infinity to the upper one, so the drawing loop is bounded for all of these.
  EXPECT_EQ(blur_step_count(3), 6);
  EXPECT_EQ(blur_step_count(30), 20);
  EXPECT_EQ(blur_step_count(60), 24);
  EXPECT_EQ(blur_step_count(NAN), 6);
  EXPECT_EQ(blur_step_count(INFINITY), 24);
  const Lines b = outer(shadow(0, 0, 6, 0, 1.0f));
  std::vector<std::string> opacities;
  std::vector<std::string> rects;
  for (const std::string& l : b) {
    // rfind with position 0 tests for a prefix without searching the rest of the string.
    if (l.rfind("opacity", 0) == 0) opacities.push_back(l);
    if (l.rfind("M ", 0) == 0) rects.push_back(l);
  }
  ASSERT_EQ(opacities.size(), 6u);
  // Weights 0.976 .. 0.0545 over their sum 2.835: outermost first.
  EXPECT_EQ(opacities.front(), "opacity 0.019 0.019");
  EXPECT_EQ(opacities.back(), "opacity 0.344 0.344");
  // Steps are rounded by their own expansion: the first (4, 14, 112, 62)
  // with radius 6, the last (9, 19, 102, 52) with radius 1; the first two
  // moves belong to the clip.
  ASSERT_EQ(rects.size(), 8u);
  EXPECT_EQ(rects[2], "M 10 14");
  EXPECT_EQ(rects.back(), "M 10 19");
  EXPECT_EQ(b.back(), "restore");
  // A radius of 4 with spread −6 leaves 0: each blurred step is rounded
  // with its own expansion.
  const Lines r = outer(shadow(0, 0, 6, -6), 100, 50, 4);
  // Six fills mean that all steps are drawn as rounded paths although the shadow's own radius is
  // down to zero. The sharp shadow has no expansion to round it and stays a rect.
  EXPECT_EQ(std::count(r.begin(), r.end(), "F"), 6);
  const Lines sharp = outer(shadow(0, 0, 0, -6), 100, 50, 4);
  EXPECT_EQ(sharp[sharp.size() - 2], "rect 16 26 88 38");
}

TEST(BoxShadow, HostileLengthsEndAtOnce) {
  const Lines far = outer(shadow(1e6, 1e6, 1e6, 1e6));
  // The limit is 24 steps of at most 12 commands (opacity, ten for the path, fill) plus some room
  // for the clip. Output size must not depend on the lengths.
  EXPECT_LT(far.size(), 24u * 12u + 20u);
  const Lines huge = outer(shadow(0, 0, 10, 0), 100, 50, 1073741824.0);
  EXPECT_LT(huge.size(), 24u * 12u + 30u);
}

TEST(FilterColour, Maths) {
  const Color c{0.6f, 0.2f, 0.1f};
  EXPECT_EQ(apply_to_color(std::nullopt, c), c);
  // Opacity and blur don't act on the colour itself, so a filter with nothing else set has to
  // return it exactly.
  PaintFilterSpec neutral;
  neutral.opacity = 0.3f;
  neutral.blur_radius = pt(4);
  EXPECT_EQ(apply_to_color(neutral, c), c);
  PaintFilterSpec bright;
  bright.brightness = 2;
  // Brightness multiplies the channels and clamps them: 0.6 × 2 = 1.2 becomes 1.
  EXPECT_EQ(colour(apply_to_color(bright, c)), "1 0.4 0.2");
  PaintFilterSpec inv;
  inv.invert = 1;
  EXPECT_EQ(colour(apply_to_color(inv, Color{0.2f, 0.5f, 1.0f})), "0.8 0.5 0");
  PaintFilterSpec grey;
  grey.saturate = 0;
  // Without saturation all three channels fall to the weighted luminance, about 0.278 for this
  // colour.
  const float l = 0.2126f * 0.6f + 0.7152f * 0.2f + 0.0722f * 0.1f;
  const Color g = apply_to_color(grey, c);
  EXPECT_NEAR(g.r, l, 1e-6);
  EXPECT_NEAR(g.g, l, 1e-6);
  EXPECT_NEAR(g.b, l, 1e-6);
  PaintFilterSpec sepia;
  sepia.sepia = 0.5f;
  const Color s = apply_to_color(sepia, Color{1, 1, 1});
  EXPECT_NEAR(s.r, 1.0f, 1e-6);  // clamped
  // An amount of 0.5 lies halfway between the unchanged colour and full sepia. For white, blue is
  // 0.937 × 0.5 + 0.5 = 0.9685, while red would go above 1.
  EXPECT_NEAR(s.b, (0.272f + 0.534f + 0.131f) * 0.5f + 0.5f, 1e-6);
  PaintFilterSpec hue;
  // The angle is in radians, so this is half a turn, which takes red to nearly nothing and raises
  // green.
  hue.hue_rotate = 3.14159265f;
  const Color h = apply_to_color(hue, Color{1, 0, 0});
  EXPECT_LT(h.r, 0.01f);
  EXPECT_GT(h.g, 0.2f);
  PaintFilterSpec bad;
  bad.brightness = NAN;
  const Color n = apply_to_color(bad, c);
  EXPECT_FALSE(std::isnan(n.r));
}

Lines inset(double w, double h, double ox, double oy, double spread, double blur, float opacity = 0.5f) {
  canvas::Canvas c = page();
  paint_inset_box_shadow(c, pt(10), pt(20), pt(w), pt(h), pt(ox), pt(oy), pt(spread), pt(blur), opacity, kGrey);
  return describe(c);
}

TEST(InsetShadow, SolidBands) {
  EXPECT_TRUE(inset(100, 50, 4, 0, 0, 0, 0.0f).empty());
  EXPECT_TRUE(inset(100, 50, 4, 0, 0, 0, NAN).empty());
  EXPECT_TRUE(inset(100, 50, 0, 0, 0, 0).empty());
  // An offset to the right uncovers a band on the left as wide as the offset.
  EXPECT_EQ(inset(100, 50, 4, 0, 0, 0),
            (Lines{"fill 0.5 0.5 0.5", "opacity 0.5 0.5", "rect 10 20 4 50", "opacity 1 1"}));
  // The side bands start below the top one and are 50 - 6 = 44 high. Overlapping corners would
  // come out darker at half opacity.
  EXPECT_EQ(inset(100, 50, 0, 0, 3, 0), (Lines{"fill 0.5 0.5 0.5", "opacity 0.5 0.5", "rect 10 20 100 3",
                                               "rect 10 67 100 3", "rect 10 23 3 44", "rect 107 23 3 44", "opacity 1 1"}));
  // A spread of 40 exceeds half the height, so top and bottom take 15 each, fill the box and leave
  // no height for side bands.
  EXPECT_EQ(inset(60, 30, 0, 0, 40, 0),
            (Lines{"fill 0.5 0.5 0.5", "opacity 0.5 0.5", "rect 10 20 60 15", "rect 10 35 60 15", "opacity 1 1"}));
  // A negative spread counts as zero and doesn't eat into the band made by the offset.
  EXPECT_EQ(inset(100, 50, 4, 0, -3, 0), inset(100, 50, 4, 0, 0, 0));
}

TEST(InsetShadow, BlurredRings) {
  const Lines b = inset(100, 50, 0, 0, 0, 6, 1.0f);
  // Blur 6 gives six rings one point thick, fading inwards. The next ring starts at (11, 21),
  // inside the first, so the rings don't add up.
  const Lines want_start = {"fill 0.5 0.5 0.5", "opacity 0.983 0.983", "rect 10 20 100 1", "rect 10 69 100 1",
                            "rect 10 21 1 48", "rect 109 21 1 48", "opacity 0.857 0.857", "rect 11 21 98 1"};
  EXPECT_EQ(Lines(b.begin(), b.begin() + 8), want_start);
  std::vector<std::string> opacities;
  for (const std::string& l : b) {
    if (l.rfind("opacity", 0) == 0) opacities.push_back(l);
  }
  EXPECT_EQ(opacities, (Lines{"opacity 0.983 0.983", "opacity 0.857 0.857", "opacity 0.651 0.651",
                              "opacity 0.432 0.432", "opacity 0.249 0.249", "opacity 0.126 0.126", "opacity 1 1"}));
  // Offset down without spread: the top band, then rings growing down only.
  const Lines down = inset(100, 50, 0, 5, 0, 6, 1.0f);
  EXPECT_EQ(Lines(down.begin(), down.begin() + 5),
            (Lines{"fill 0.5 0.5 0.5", "opacity 1 1", "rect 10 20 100 5", "opacity 0.983 0.983", "rect 10 25 100 1"}));
  // A ring along the bottom edge would begin with "rect 10 69", as in the centred case above, and
  // this prefix catches it.
  for (const std::string& l : down) EXPECT_EQ(l.find("rect 10 6"), std::string::npos) << l;
}

TEST(InsetShadow, RingHelpers) {
  const SideInsets thick{pt(1), pt(2), pt(3), pt(4)};
  const SideInsets ext{pt(10), pt(10), Pt(), pt(10)};
  // Half of each extension is added to its side and the sum is capped at 8: 1 + 5 = 6, 2 + 5 = 7,
  // 3 + 0 = 3, and 4 + 5 = 9 becomes 8. A NaN fraction adds nothing.
  EXPECT_EQ(inset_shadow_edges_at(thick, ext, 0.5f, pt(8)), (SideInsets{pt(6), pt(7), pt(3), pt(8)}));
  EXPECT_EQ(inset_shadow_edges_at(thick, ext, NAN, pt(8)), thick);
  canvas::Canvas c = page();
  // Equal outer and inner insets enclose no area, so neither rectangles nor state changes are
  // recorded.
  fill_inset_ring(c, Pt(), Pt(), pt(10), pt(10), thick, thick);
  EXPECT_TRUE(c.commands().empty());
}

}  // namespace
}  // namespace qv::paint
