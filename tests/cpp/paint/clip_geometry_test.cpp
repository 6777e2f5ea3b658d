/*
 * Checks the functions that turn clip-path shapes and reference boxes into absolute rectangles,
 * circles, ellipses and corner radii. The shape tests pass lengths, a font size and a reference
 * box straight to a resolver and compare the resulting struct, so no canvas is involved. The
 * reference box tests fill a BoxMetrics first and then ask for one box or its radii. Expected
 * values go through pt, which rounds to thousandths of a point.
 */
#include "paint/clip_geometry.h"

#include <gtest/gtest.h>

#include "paint_support.h"

namespace qv::paint {
namespace {

using namespace testing;
using style::Length;

const Pt kFont = pt(12);

Length P(double v) { return Length::points(pt(v)); }
Length pc(float f) { return Length::percent(f); }
ShapeRect box(double w, double h) { return {Pt(), Pt(), pt(w), pt(h)}; }

// Insets run top, right, bottom, left, with percentages taken of the side they cut into: 20% of
// 200 puts x at 40 and 10% of 100 puts y at 10. When opposite insets overlap, as with 60% twice,
// the origin stays at the left and top inset (120, 60) and the size stops at zero. A single inset
// longer than its side is cut to it, so 150 becomes 100.
TEST(ClipInset, ClampsEachInsetToItsSide) {
  EXPECT_EQ(clip_inset_shape(kFont, kFont, pc(0.1f), pc(0.2f), pc(0.1f), pc(0.2f), box(200, 100)),
            (ShapeRect{pt(40), pt(10), pt(120), pt(80)}));
  EXPECT_EQ(clip_inset_shape(kFont, kFont, pc(0.6f), pc(0.6f), pc(0.6f), pc(0.6f), box(200, 100)),
            (ShapeRect{pt(120), pt(60), Pt(), Pt()}));
  EXPECT_EQ(clip_inset_shape(kFont, kFont, P(150), P(150), P(150), P(150), box(100, 100)),
            (ShapeRect{pt(100), pt(100), Pt(), Pt()}));
}

ShapeCircle circle(Length x, Length y, style::ShapeRadius r, const ShapeRect& b) {
  return clip_circle_shape(kFont, kFont, style::ClipPathShape::Circle{x, y, r}, b);
}

TEST(ClipCircle, RadiusForms) {
  using style::ShapeRadius;
  const auto kw = [](std::uint32_t k) { return ShapeRadius::of(k); };
  // A plain percentage radius is taken of sqrt(w² + h²) / sqrt(2): for 300 by 400 that is 353.553,
  // and half of it 176.777. The calc row expects 35, which is 5 plus a tenth of the 300 width. A
  // centre outside the box uses absolute distances, so x = 150 is 50 from the right side. A
  // negative radius becomes 0.
  struct Case {
    Length x, y;
    ShapeRadius r;
    ShapeRect b;
    double cx, cy, radius;
  } cases[] = {
      {pc(0.25f), pc(0.5f), kw(ShapeRadius::kClosestSide), box(200, 100), 50, 50, 50},
      {pc(0.25f), pc(0.5f), kw(ShapeRadius::kFarthestSide), box(200, 100), 50, 50, 150},
      {pc(0.5f), pc(0.5f), ShapeRadius::of_length(pc(0.5f)), box(300, 400), 150, 200, 176.777},
      {pc(0.5f), pc(0.5f), ShapeRadius::of_length(pc(0.5f)), box(200, 100), 100, 50, 79.057},
      {pc(0.5f), pc(0.5f), ShapeRadius::of_length(pc(0.5f)), box(100, 100), 50, 50, 50},
      {P(0), P(0), kw(ShapeRadius::kFarthestCorner), box(300, 400), 0, 0, 500},
      {pc(0.5f), pc(0.5f), kw(ShapeRadius::kClosestCorner), box(300, 400), 150, 200, 250},
      {pc(0.5f), pc(0.5f), ShapeRadius::of_length(Length::calc({pt(5), 0.1f, 0, 0})), box(300, 400), 150, 200, 35},
      {pc(1.5f), pc(0.5f), kw(ShapeRadius::kClosestSide), box(100, 100), 150, 50, 50},
      {P(10), P(10), ShapeRadius::of_length(P(-4)), box(100, 100), 10, 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(circle(c.x, c.y, c.r, c.b), (ShapeCircle{pt(c.cx), pt(c.cy), pt(c.radius)})) << c.radius;
  }
}

// Keywords resolve on their own axis. From centre (50, 25) in a 200 by 100 box the nearer vertical
// side is 50 away and the farther horizontal side 75. The closest corner is (0, 0), whose
// distances 50 and 25 become the two radii.
TEST(ClipEllipse, KeywordsPerAxis) {
  using style::ShapeRadius;
  const style::ClipPathShape::Ellipse e{pc(0.25f), pc(0.25f), ShapeRadius::of(ShapeRadius::kClosestSide),
                                        ShapeRadius::of(ShapeRadius::kFarthestSide)};
  EXPECT_EQ(clip_ellipse_shape(kFont, kFont, e, box(200, 100)), (ShapeEllipse{pt(50), pt(25), pt(50), pt(75)}));
  const style::ClipPathShape::Ellipse corners{pc(0.25f), pc(0.25f), ShapeRadius::of(ShapeRadius::kClosestCorner),
                                              ShapeRadius::of(ShapeRadius::kClosestCorner)};
  EXPECT_EQ(clip_ellipse_shape(kFont, kFont, corners, box(200, 100)), (ShapeEllipse{pt(50), pt(25), pt(50), pt(25)}));
}

// A negative xywh size becomes zero without moving the origin. The rect arguments are edges
// measured from the box's top left, not insets: top 10, right 20, bottom 30, left 40 give height
// 20, and a width of 20 - 40 that ends at zero.
TEST(ClipRectForms, XywhAndRect) {
  EXPECT_EQ(clip_xywh_shape(kFont, kFont, P(10), P(10), P(-5), pc(0.5f), box(200, 100)),
            (ShapeRect{pt(10), pt(10), Pt(), pt(50)}));
  const Length a = Length::auto_();
  EXPECT_EQ(clip_rect_shape(kFont, kFont, a, a, a, a, box(200, 100)), box(200, 100));
  EXPECT_EQ(clip_rect_shape(kFont, kFont, P(10), P(20), P(30), P(40), box(200, 100)),
            (ShapeRect{pt(40), pt(10), Pt(), pt(20)}));
}

// Side values are ordered top, right, bottom, left. Borders of 4 and 2 therefore move the
// half-border box by (1, 2) and the padding box by (2, 4), shrinking the size by twice that.
TEST(ClipReferenceBox, BoxesAndTheirRadii) {
  BoxMetrics m;
  m.border_box_width = pt(100);
  m.border_box_height = pt(50);
  m.border_widths = {pt(4), pt(2), pt(4), pt(2)};
  EXPECT_EQ(clip_reference_box(GeometryBox::HalfBorderBox, m), (ShapeRect{pt(1), pt(2), pt(98), pt(46)}));
  EXPECT_EQ(clip_reference_box(GeometryBox::PaddingBox, m), (ShapeRect{pt(2), pt(4), pt(96), pt(42)}));

  BoxMetrics mm;
  mm.margins = {pt(10), pt(10), pt(10), pt(10)};
  mm.border_box_x = pt(10);
  mm.border_box_y = pt(10);
  mm.border_box_width = pt(100);
  mm.border_box_height = pt(50);
  EXPECT_EQ(clip_reference_box(GeometryBox::MarginBox, mm), (ShapeRect{Pt(), Pt(), pt(120), pt(70)}));
  // The margin box grows the radii, so a square border box with margin 10 ends up with radius 10.
  EXPECT_EQ(clip_reference_box_rounded(GeometryBox::MarginBox, CornerRadii{}, mm.margins, {}, {}),
            CornerRadii::uniform(pt(10)));

  // Inner boxes subtract what lies between them and the border edge: 10 - 4 = 6 for padding, 10 -
  // 4 - 4 = 2 for content. A border of 12 exceeds the radius and leaves a square corner instead of
  // a negative value.
  const BoxSides four{pt(4), pt(4), pt(4), pt(4)};
  const BoxSides twelve{pt(12), pt(12), pt(12), pt(12)};
  EXPECT_EQ(clip_reference_box_rounded(GeometryBox::PaddingBox, CornerRadii::uniform(pt(10)), {}, four, {}),
            CornerRadii::uniform(pt(6)));
  EXPECT_EQ(clip_reference_box_rounded(GeometryBox::PaddingBox, CornerRadii::uniform(pt(10)), {}, twelve, {}),
            CornerRadii{});
  EXPECT_EQ(clip_reference_box_rounded(GeometryBox::ContentBox, CornerRadii::uniform(pt(10)), {}, four, four),
            CornerRadii::uniform(pt(2)));

  BoxMetrics negative;
  negative.border_box_width = pt(-5);
  negative.content_width = pt(-3);
  EXPECT_EQ(clip_reference_box(GeometryBox::BorderBox, negative).width, Pt());
  EXPECT_EQ(clip_reference_box(GeometryBox::ContentBox, negative).width, Pt());
}

}  // namespace
}  // namespace qv::paint
