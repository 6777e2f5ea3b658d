/*
 * Checks parse_shape_function, which turns the text of a CSS shape() into a start point, a fill
 * rule and a list of commands, or into nothing when the text is invalid. Small helpers build the
 * expected values, and check() compares them with the parsed result case by case. The tests go
 * from the header, through straight segments, to curves and arcs. Endpoints after "to" may be
 * positions with keywords, while those after "by" must be plain offsets.
 */
#include "style/values/shape_function.h"

#include "style/values/transform.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qv::style {
namespace {

using Anchor = ControlPoint::Anchor;

// Values are in points, at 0.75 per CSS pixel, so 10px in a case is 7.5 in its expected shape.
Length pts(float p) { return Length::points(Pt::from_f32(p)); }
// Percentages are fractions: 0.5 stands for 50%.
Length pct(float f) { return Length::percent(f); }
// An unitless 0 in the text must compare equal to this.
const Length kZero = Length::zero();

ShapeCommand line(Length x, Length y, CoordMode m) { return {ShapeCommand::Line{x, y, m}}; }
ShapeCommand move(Length x, Length y, CoordMode m) { return {ShapeCommand::Move{x, y, m}}; }
ShapeCommand close() { return {ShapeCommand::Close{}}; }
// The anchor says what the coordinates are measured from, so the same x and y with another anchor
// is a different control point.
ControlPoint cp(Length x, Length y, Anchor a) { return {x, y, a}; }

// The two flags are separate because a written nonzero and a missing fill rule both leave evenodd
// false; only fill_rule_given tells them apart.
ShapeFunction shape(Length sx, Length sy, std::vector<ShapeCommand> commands, bool evenodd = false,
                    bool given = false) {
  ShapeFunction s;
  s.start_x = sx;
  s.start_y = sy;
  s.commands = std::move(commands);
  s.evenodd = evenodd;
  s.fill_rule_given = given;
  return s;
}

struct Case {
  const char* text;
  std::optional<ShapeFunction> expected;
};

// An expected std::nullopt means the text must be refused. A failing case prints its text and the
// remaining ones still run.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(parse_shape_function(c.text), c.expected) << c.text;
}

TEST(ParseShapeFunction, HeaderStartPointAndFillRule) {
  const auto by10 = line(pts(7.5f), kZero, CoordMode::By);
  // The start point and at least one command are required, and no comma may follow the fill rule.
  // "right 10px" is measured from the far edge, so it becomes 100% less 7.5 points. Keywords match
  // in any letter case. A box name after the closing parenthesis does not change the result, but a
  // missing parenthesis refuses the text.
  check({
      {"shape(from 0 0, line to 10px 10px, close)",
       shape(kZero, kZero, {line(pts(7.5f), pts(7.5f), CoordMode::To), close()})},
      {"shape(from 0 0)", std::nullopt},
      {"shape(line to 0 0, close)", std::nullopt},
      {"shape(from, close)", std::nullopt},
      {"shape(evenodd from 0 0, line by 10px 0)", shape(kZero, kZero, {by10}, true, true)},
      {"shape(nonzero from 0 0, line by 10px 0)", shape(kZero, kZero, {by10}, false, true)},
      {"shape(evenodd, from 0 0, line by 10px 0)", std::nullopt},
      {"shape(from center, line to left top)",
       shape(pct(0.5f), pct(0.5f), {line(pct(0), pct(0), CoordMode::To)})},
      {"shape(from right 10px bottom 10px, close)",
       shape(Length::calc({Pt::from_f32(-7.5f), 1, 0, 0}), Length::calc({Pt::from_f32(-7.5f), 1, 0, 0}),
             {close()})},
      {"SHAPE(FROM 0 0, LINE TO 1PX 1PX, CLOSE)",
       shape(kZero, kZero, {line(pts(0.75f), pts(0.75f), CoordMode::To), close()})},
      {"shape(from 0 0, close) border-box", shape(kZero, kZero, {close()})},
      {"shape(from 0 0, close", std::nullopt},
  });
}

TEST(ParseShapeFunction, MoveLineHlineVline) {
  auto hline = [](Length x, CoordMode m) { return ShapeCommand{ShapeCommand::HLine{x, m}}; };
  auto vline = [](Length y, CoordMode m) { return ShapeCommand{ShapeCommand::VLine{y, m}}; };
  // "right 5%" folds into one percentage, 1 - 0.05 = 0.95, measured from the left. hline takes
  // horizontal keywords only and vline vertical ones only, and neither takes a keyword after "by".
  // Leftover words, as in "close now" or a second hline coordinate, refuse the whole shape.
  check({
      {"shape(from 0 0, move to 50% 50%, move by 1px -1px)",
       shape(kZero, kZero, {move(pct(0.5f), pct(0.5f), CoordMode::To), move(pts(0.75f), pts(-0.75f), CoordMode::By)})},
      {"shape(from 0 0, line to right 5% top 0)",
       shape(kZero, kZero, {line(pct(1.0f - 0.05f), kZero, CoordMode::To)})},
      {"shape(from 0 0, line by left top)", std::nullopt},
      {"shape(from 0 0, line by 1px)", std::nullopt},
      {"shape(from 0 0, line to)", std::nullopt},
      {"shape(from 0 0, line up 1px 1px)", std::nullopt},
      {"shape(from 0 0, hline to right, vline by 10px)",
       shape(kZero, kZero, {hline(pct(1), CoordMode::To), vline(pts(7.5f), CoordMode::By)})},
      {"shape(from 0 0, vline to bottom, hline by -2px)",
       shape(kZero, kZero, {vline(pct(1), CoordMode::To), hline(pts(-1.5f), CoordMode::By)})},
      {"shape(from 0 0, hline to top)", std::nullopt},
      {"shape(from 0 0, vline to left)", std::nullopt},
      {"shape(from 0 0, hline by right)", std::nullopt},
      {"shape(from 0 0, hline to 10px 20px)", std::nullopt},
      {"shape(from 0 0, close now)", std::nullopt},
      {"shape(from 0 0, curl to 1px 1px)", std::nullopt},
  });
}

TEST(ParseShapeFunction, CurvesAndControlPoints) {
  // A default ControlPoint stands for one that was not written: the second one of a curve, or the
  // single one of a smooth.
  const ControlPoint absent;
  // The curve cases share the endpoint "100px 0", hence the fixed 75 and zero.
  auto curve = [](ControlPoint c1, ControlPoint c2, CoordMode m = CoordMode::To) {
    return ShapeCommand{ShapeCommand::Curve{pts(75), kZero, c1, c2, m}};
  };
  auto smooth = [](Length x, Length y, ControlPoint c, CoordMode m) {
    return ShapeCommand{ShapeCommand::Smooth{x, y, c, m}};
  };
  // Two plain lengths are measured from the start point unless "from" names another anchor. A
  // position with a keyword is measured from the origin and may not carry "from". A slash
  // separates control points, with two at most. curve needs "with" and at least one point, while
  // smooth may leave the whole part out, but a bare "with" is refused.
  check({
      {"shape(from 0 0, curve to 100px 0 with 50px 50px)",
       shape(kZero, kZero, {curve(cp(pts(37.5f), pts(37.5f), Anchor::Start), absent)})},
      {"shape(from 0 0, curve to 100px 0 with 10px 10px / 90px 10px)",
       shape(kZero, kZero,
             {curve(cp(pts(7.5f), pts(7.5f), Anchor::Start), cp(pts(67.5f), pts(7.5f), Anchor::Start))})},
      {"shape(from 0 0, curve to 100px 0 with 10px 10px from end)",
       shape(kZero, kZero, {curve(cp(pts(7.5f), pts(7.5f), Anchor::End), absent)})},
      {"shape(from 0 0, curve to 100px 0 with 10px 10px FROM ORIGIN / 1px 1px from start)",
       shape(kZero, kZero,
             {curve(cp(pts(7.5f), pts(7.5f), Anchor::Origin), cp(pts(0.75f), pts(0.75f), Anchor::Start))})},
      {"shape(from 0 0, curve to 100px 0 with left top)",
       shape(kZero, kZero, {curve(cp(pct(0), pct(0), Anchor::Origin), absent)})},
      {"shape(from 0 0, curve to 100px 0 with 10px 10px from middle)", std::nullopt},
      {"shape(from 0 0, curve to 100px 0 with left top from end)", std::nullopt},
      {"shape(from 0 0, curve to 100px 0 with 1px 1px / 2px 2px / 3px 3px)", std::nullopt},
      {"shape(from 0 0, curve to 100px 0)", std::nullopt},
      {"shape(from 0 0, curve to with 1px 1px / 2px 2px)", std::nullopt},
      // one word is a position: x 1px, y centred, from the origin
      {"shape(from 0 0, curve by 100px 0 with 1px)",
       shape(kZero, kZero, {curve(cp(pts(0.75f), pct(0.5f), Anchor::Origin), absent, CoordMode::By)})},
      {"shape(from 0 0, curve by 100px 0 with 1px 2px)",
       shape(kZero, kZero, {curve(cp(pts(0.75f), pts(1.5f), Anchor::Start), absent, CoordMode::By)})},
      {"shape(from 0 0, smooth to 100px 0)",
       shape(kZero, kZero, {smooth(pts(75), kZero, absent, CoordMode::To)})},
      {"shape(from 0 0, smooth by 10px 10px with 5px 5px)",
       shape(kZero, kZero, {smooth(pts(7.5f), pts(7.5f), cp(pts(3.75f), pts(3.75f), Anchor::Start), CoordMode::By)})},
      {"shape(from 0 0, smooth to center with 1px 1px)",
       shape(kZero, kZero, {smooth(pct(0.5f), pct(0.5f), cp(pts(0.75f), pts(0.75f), Anchor::Start), CoordMode::To)})},
      {"shape(from 0 0, smooth to with 1px 1px)", std::nullopt},
      {"shape(from 0 0, smooth to 1px 1px with)", std::nullopt},
  });
}

TEST(ParseShapeFunction, ArcRadiiAndOptions) {
  // The mode is not set here, so the "to" cases rely on To being the default of Arc.
  auto arc = [](Length rx, Length ry, bool large, bool cw, float rotation) {
    ShapeCommand::Arc a;
    a.x = pts(75);
    a.y = kZero;
    a.radius_x = rx;
    a.radius_y = ry;
    a.large = large;
    a.clockwise = cw;
    a.rotation = rotation;
    return ShapeCommand{a};
  };
  // Angles are read in radians and stored in degrees.
  const float deg45 = parse_angle("45deg").value() * 57.29578f;
  const float quarter_turn = parse_angle("0.25turn").value() * 57.29578f;
  EXPECT_NEAR(deg45, 45.0f, 1e-4f);
  EXPECT_NEAR(quarter_turn, 90.0f, 1e-4f);
  // One radius serves both axes: "of 50px" gives 37.5 twice. Without options the arc is small,
  // counter-clockwise and unrotated, so writing "CCW SMALL" gives the same flags as writing
  // neither. Each choice may be made once: "cw ccw", "small large" and a second rotate are
  // refused. rotate needs an angle, so 10px does not do, and a radius must be a length, not a
  // keyword.
  check({
      {"shape(from 0 0, arc to 100px 0 of 50px)", shape(kZero, kZero, {arc(pts(37.5f), pts(37.5f), false, false, 0)})},
      {"shape(from 0 0, arc to 100px 0 of 50px 20px cw large rotate 45deg)",
       shape(kZero, kZero, {arc(pts(37.5f), pts(15), true, true, deg45)})},
      {"shape(from 0 0, arc to 100px 0 of 50px CCW SMALL ROTATE 0.25turn)",
       shape(kZero, kZero, {arc(pts(37.5f), pts(37.5f), false, false, quarter_turn)})},
      {"shape(from 0 0, arc to 100px 0 of 50px large)", shape(kZero, kZero, {arc(pts(37.5f), pts(37.5f), true, false, 0)})},
      {"shape(from 0 0, arc by 100px 0 of 50px cw)", [&] {
         ShapeCommand by = arc(pts(37.5f), pts(37.5f), false, true, 0);
         // Only the mode differs from the "to" form. std::get would throw if the command held
         // something other than an Arc.
         std::get<ShapeCommand::Arc>(by.v).mode = CoordMode::By;
         return shape(kZero, kZero, {by});
       }()},
      {"shape(from 0 0, arc by right 0 of 50px)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of 50px cw ccw)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of 50px small large)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of 50px rotate)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of 50px rotate 10deg rotate 10deg)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of 50px rotate 10px)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of 50px 20px 10px)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of left)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 of)", std::nullopt},
      {"shape(from 0 0, arc to 100px 0 50px)", std::nullopt},
      {"shape(from 0 0, arc to of 50px 50px)", std::nullopt},
  });
}

}  // namespace
}  // namespace qv::style
