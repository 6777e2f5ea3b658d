/*
 * Pins down the exact text written for clip-path shapes, from the basic ones to polygon, path and
 * shape command lists. fmt_clip_path picks the form from the alternative stored in the
 * ClipPathShape, while the writers for insets, radii and control points are also tested alone.
 * Lengths carry three decimals, and optional parts that are absent are left out. Strings are
 * compared whole, so a changed space or comma fails a test.
 */
#include "style/resolve/clip_path_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::style {
namespace {

using CP = ClipPathShape;
using SC = ShapeCommand;

// Rounds to the nearest thousandth, so a product just under a whole number still gives that
// number, where a plain cast would lose one thousandth.
Pt pt(double points) { return Pt::from_milli(static_cast<std::int64_t>(std::llround(points * 1000))); }
Length P(double points) { return Length::points(pt(points)); }
LengthQuad all(Length l) { return {l, l, l, l}; }

TEST(InsetText, InsetsStayFourWhileRadiiShorten) {
  // Four equal insets are still written four times, while four equal radii shrink to one and the
  // second radius list is dropped because it equals the first.
  InsetRect r{P(10), P(10), P(10), P(10), CornerRadii{all(P(5)), all(P(5))}};
  EXPECT_EQ(fmt_clip_path(CP{CP::Inset{r}}), "inset(10.000pt 10.000pt 10.000pt 10.000pt round 5.000pt)");
  r.round.reset();
  EXPECT_EQ(fmt_inset(r), "10.000pt 10.000pt 10.000pt 10.000pt");
  // Rounded corners whose first radius is not set count as absent.
  r.round = CornerRadii{all(Length::not_set()), all(Length::not_set())};
  EXPECT_EQ(fmt_inset(r), "10.000pt 10.000pt 10.000pt 10.000pt");
  // The radius lists differ here, so each is shortened on its own and a slash stands between them.
  // Percentages are held as fractions, so 0.1 prints as 10.000%.
  r = InsetRect{P(1), Length::percent(0.1f), P(3), P(4), CornerRadii{all(P(4)), all(P(2))}};
  EXPECT_EQ(fmt_inset(r), "1.000pt 10.000% 3.000pt 4.000pt round 4.000pt / 2.000pt");
}

TEST(ClipPathText, BasicShapes) {
  struct Case {
    ClipPathShape shape;
    const char* text;
  };
  // The fields hold the centre before the radius, but the text names the radius first. In rect()
  // auto is written as a word, and BoxOnly gives an empty string.
  const Case cases[] = {
      {{CP::Circle{Length::percent(0.5f), Length::percent(0.5f), ShapeRadius::of(ShapeRadius::kClosestSide)}},
       "circle(closest-side at 50.000% 50.000%)"},
      {{CP::Circle{P(1), P(2), ShapeRadius::of_length(P(3))}}, "circle(3.000pt at 1.000pt 2.000pt)"},
      {{CP::Ellipse{P(1), P(2), ShapeRadius::of(ShapeRadius::kFarthestSide),
                    ShapeRadius::of(ShapeRadius::kFarthestCorner)}},
       "ellipse(farthest-side farthest-corner at 1.000pt 2.000pt)"},
      {{CP::Ellipse{P(0), P(0), ShapeRadius::of(ShapeRadius::kClosestCorner), ShapeRadius::of_length(Length::em(1))}},
       "ellipse(closest-corner 1.000em at 0.000pt 0.000pt)"},
      {{CP::Xywh{P(1), P(2), Length::percent(1), P(4), std::nullopt}},
       "xywh(1.000pt 2.000pt 100.000% 4.000pt)"},
      {{CP::Xywh{P(1), P(2), P(3), P(4), CornerRadii{all(P(1)), all(P(1))}}},
       "xywh(1.000pt 2.000pt 3.000pt 4.000pt round 1.000pt)"},
      {{CP::Rect{P(1), Length::auto_(), P(3), Length::auto_(), CornerRadii{all(P(4)), all(P(2))}}},
       "rect(1.000pt auto 3.000pt auto round 4.000pt / 2.000pt)"},
      {{CP::BoxOnly{}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_clip_path(c.shape), c.text);
}

TEST(ClipPathText, PolygonFillRules) {
  const std::vector<std::pair<Length, Length>> points{
      {P(0), P(0)}, {Length::percent(1), P(0)}, {Length::percent(0.5f), Length::percent(1)}};
  struct Case {
    bool evenodd, given;
    const char* text;
  };
  // evenodd selects the rule and given tells whether it is printed, so nonzero appears only when
  // given is true.
  const Case cases[] = {
      {true, true, "polygon(evenodd, 0.000pt 0.000pt, 100.000% 0.000pt, 50.000% 100.000%)"},
      {false, true, "polygon(nonzero, 0.000pt 0.000pt, 100.000% 0.000pt, 50.000% 100.000%)"},
      {false, false, "polygon(0.000pt 0.000pt, 100.000% 0.000pt, 50.000% 100.000%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_clip_path(CP{CP::Polygon{points, c.evenodd, c.given}}), c.text);
  EXPECT_EQ(fmt_clip_path(CP{CP::Polygon{{}, false, false}}), "polygon()");
  // With no points there must be no comma after the rule.
  EXPECT_EQ(fmt_clip_path(CP{CP::Polygon{{}, true, true}}), "polygon(evenodd)");
}

TEST(ClipPathText, PathDataEscapesAndFillRule) {
  struct Case {
    std::string data;
    bool evenodd, given;
    const char* text;
  };
  // A quote or backslash gets a backslash before it. Tab, line feed and carriage return become the
  // hex escapes 9, a and d, each closed by a space; without it the letter d after the tab would be
  // read as another hex digit. The UTF-8 bytes pass through unchanged.
  const Case cases[] = {
      {"M0 0L10 0Z", false, false, R"(path("M0 0L10 0Z"))"},
      {"M0 0", true, true, R"(path(evenodd, "M0 0"))"},
      {"M0 0", false, true, R"(path(nonzero, "M0 0"))"},
      {"a\"b\\c\td\ne\rf", false, false, R"(path("a\"b\\c\9 d\a e\d f"))"},
      {"M0 0 \xC3\xA9", false, false, "path(\"M0 0 \xC3\xA9\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt_clip_path(CP{CP::Path{c.data, {}, c.evenodd, c.given}}), c.text);
  }
}

TEST(ClipPathText, ShapeCommands) {
  using A = ControlPoint::Anchor;
  // A control point left at its defaults is not printed, nor is the word or slash that would
  // introduce it.
  const ControlPoint absent{};
  struct Case {
    ShapeCommand command;
    const char* text;
  };
  // Equal arc radii print once. The angle is dropped when it would show as zero at three decimals:
  // 0.0004 goes, while -0.0006 rounds to -0.001 and stays. A NaN angle is dropped as well. The
  // words large and cw appear only when their flags are set.
  const Case cases[] = {
      {{SC::Move{P(1), P(2), CoordMode::To}}, "move to 1.000pt 2.000pt"},
      {{SC::Line{P(10), P(0), CoordMode::By}}, "line by 10.000pt 0.000pt"},
      {{SC::HLine{Length::percent(0.5f), CoordMode::To}}, "hline to 50.000%"},
      {{SC::VLine{P(-3), CoordMode::By}}, "vline by -3.000pt"},
      {{SC::Curve{P(1), P(2), ControlPoint{P(3), P(4), A::End}, absent, CoordMode::To}},
       "curve to 1.000pt 2.000pt with 3.000pt 4.000pt from end"},
      {{SC::Curve{P(1), P(2), ControlPoint{P(3), P(4), A::Start}, ControlPoint{P(5), P(6), A::Origin},
                  CoordMode::By}},
       "curve by 1.000pt 2.000pt with 3.000pt 4.000pt / 5.000pt 6.000pt from origin"},
      // A control point with an unset coordinate counts as absent.
      {{SC::Curve{P(1), P(2), ControlPoint{P(3), P(4), A::Start}, ControlPoint{Length::not_set(), P(6), A::End},
                  CoordMode::To}},
       "curve to 1.000pt 2.000pt with 3.000pt 4.000pt"},
      {{SC::Smooth{P(1), P(2), absent, CoordMode::To}}, "smooth to 1.000pt 2.000pt"},
      {{SC::Smooth{P(1), P(2), ControlPoint{P(3), P(4), A::Start}, CoordMode::By}},
       "smooth by 1.000pt 2.000pt with 3.000pt 4.000pt"},
      {{SC::Arc{P(10), P(10), P(5), P(5), true, true, 45.0f, CoordMode::To}},
       "arc to 10.000pt 10.000pt of 5.000pt large cw rotate 45.000deg"},
      {{SC::Arc{P(10), P(10), P(5), P(5), false, false, 0.0004f, CoordMode::To}},
       "arc to 10.000pt 10.000pt of 5.000pt"},
      {{SC::Arc{P(10), P(10), P(5), P(5), false, false, -0.0006f, CoordMode::To}},
       "arc to 10.000pt 10.000pt of 5.000pt rotate -0.001deg"},
      {{SC::Arc{P(10), P(10), P(5), P(6), false, true, std::numeric_limits<float>::quiet_NaN(), CoordMode::By}},
       "arc by 10.000pt 10.000pt of 5.000pt 6.000pt cw"},
      {{SC::Close{}}, "close"},
  };
  for (const Case& c : cases) {
    // Wraps the command alone in a shape without a given fill rule, so the text before it is the
    // same in each case.
    const CP shape{CP::Shape{P(0), P(0), {c.command}, false, false}};
    EXPECT_EQ(fmt_clip_path(shape), std::string("shape(from 0.000pt 0.000pt, ") + c.text + ")");
  }
}

TEST(ClipPathText, ShapeFillRulePrefix) {
  const std::vector<ShapeCommand> commands{{SC::Line{P(10), P(0), CoordMode::By}}, {SC::Close{}}};
  // Unlike in polygon(), no comma follows the fill rule; the first one comes after the start
  // point.
  EXPECT_EQ(fmt_clip_path(CP{CP::Shape{P(0), P(0), commands, true, true}}),
            "shape(evenodd from 0.000pt 0.000pt, line by 10.000pt 0.000pt, close)");
  EXPECT_EQ(fmt_clip_path(CP{CP::Shape{P(0), P(0), commands, false, true}}),
            "shape(nonzero from 0.000pt 0.000pt, line by 10.000pt 0.000pt, close)");
}

TEST(ClipPathPieces, RadiusAndControlPoint) {
  EXPECT_EQ(fmt_shape_radius(ShapeRadius::of(ShapeRadius::kFarthestCorner)), "farthest-corner");
  EXPECT_EQ(fmt_shape_radius(ShapeRadius::of_length(Length::percent(0.25f))), "25.000%");
  EXPECT_EQ(fmt_control_point(P(1), P(2), ControlPoint::Anchor::Start), "1.000pt 2.000pt");
  // Start is the anchor that goes unsaid; End and Origin add a from part.
  EXPECT_EQ(fmt_control_point(P(1), P(2), ControlPoint::Anchor::End), "1.000pt 2.000pt from end");
  EXPECT_EQ(fmt_control_point(P(1), P(2), ControlPoint::Anchor::Origin), "1.000pt 2.000pt from origin");
}

}  // namespace
}  // namespace qv::style
