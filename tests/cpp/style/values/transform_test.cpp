/*
 * Checks the text parsers for transform lists, for the single translate, rotate and scale values,
 * for transform origins, and for angles and number lists. Small helpers build one expected step
 * each, and rows compare whole results by value. An empty list and no value are different outcomes
 * throughout: the first is what "none" gives, the second means the text was refused. One function
 * that cannot be read refuses the whole list, including the steps before it.
 */
#include "style/values/transform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qv::style {
namespace {

Length pts(float p) { return Length::points(Pt::from_f32(p)); }
Transform tr(Length x, Length y) { return Transform{Transform::Translate{x, y}}; }
Transform sc(float x, float y) { return Transform{Transform::Scale{x, y}}; }
// Radians, as are the two angles of sk(): 45deg in a row's text is 0.7853982 here.
Transform ro(float a) { return Transform{Transform::Rotate{a}}; }
Transform sk(float x, float y) { return Transform{Transform::Skew{x, y}}; }
// The last two values are points, while matrix() text gives them as plain pixel numbers: 10 and 20
// become 7.5 and 15.
Transform mx(float a, float b, float c, float d, float e, float f) {
  return Transform{Transform::Matrix{a, b, c, d, Pt::from_f32(e), Pt::from_f32(f)}};
}

using List = std::optional<TransformList>;

// Functions may touch or be parted by whitespace, but a comma between them refuses the list.
// Inside a function, arguments may be parted by commas or by spaces. A single argument to scale()
// fills both axes, while a single one to translate() or skew() leaves the second at zero. An angle
// needs a unit unless it is 0.
TEST(ParseTransformList, Table) {
  struct Case {
    const char* text;
    List expected;
  };
  // The 3D forms pass only when they stay flat. In matrix3d() a z offset of 5 is refused, but
  // 0.0000005 is close enough to zero. rotate3d() needs an axis along z, whose sign sets the
  // direction: an axis of -2 turns 90deg into -1.5707964, and its length does not matter.
  // translate3d() is refused even with a zero z. Values that overflow a float are refused too:
  // 1e38turn times 2 pi is about 6.3e38, above the float limit of about 3.4e38.
  const Case cases[] = {
      {"none", TransformList{}},
      {"NONE", TransformList{}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"inherit", std::nullopt},
      {"rotate(45deg) scale(2)", TransformList{ro(0.7853982f), sc(2, 2)}},
      {"rotate(45deg)scale(2)", TransformList{ro(0.7853982f), sc(2, 2)}},
      {"rotate(45deg), scale(2)", std::nullopt},
      {"rotate (45deg)", std::nullopt},
      {"rotate(45deg", std::nullopt},
      {"rotate", std::nullopt},
      {"translate(10px)", TransformList{tr(pts(7.5f), Length::zero())}},
      {"translate(10px 20px)", TransformList{tr(pts(7.5f), pts(15))}},
      {"translate(10px, 20px)", TransformList{tr(pts(7.5f), pts(15))}},
      {"translate(10px, 20px, 30px)", std::nullopt},
      {"translate(10px,)", std::nullopt},
      {"translate(50%)", TransformList{tr(Length::percent(0.5f), Length::zero())}},
      {"translateX(10px, 20px)", std::nullopt},
      {"translateY(2em)", TransformList{tr(Length::zero(), Length::em(2))}},
      {"translate(calc(50% - 1px))", TransformList{tr(Length::calc(LengthMix{Pt::from_f32(-0.75f), 0.5f, 0, 0}),
                                                        Length::zero())}},
      {"scale(50%)", TransformList{sc(0.5f, 0.5f)}},
      {"scaleX(150%)", TransformList{sc(1.5f, 1)}},
      {"scale(2 3)", TransformList{sc(2, 3)}},
      {"scale(-1)", TransformList{sc(-1, -1)}},
      {"scale(0)", TransformList{sc(0, 0)}},
      {"scale(inf)", std::nullopt},
      {"scale(nan)", std::nullopt},
      {"rotate(90)", std::nullopt},
      {"rotate(0)", TransformList{ro(0)}},
      {"rotate(90 deg)", TransformList{ro(1.5707964f)}},
      {"rotate(100grad)", TransformList{ro(1.5707964f)}},
      {"rotate(0.25turn)", TransformList{ro(1.5707964f)}},
      {"ROTATE(1RAD)", TransformList{ro(1)}},
      {"rotateZ(1rad)", TransformList{ro(1)}},
      {"skew(10deg)", TransformList{sk(0.17453292f, 0)}},
      {"skewY(10deg)", TransformList{sk(0, 0.17453292f)}},
      {"skew(10deg, 20deg)", TransformList{sk(0.17453292f, 0.34906584f)}},
      {"matrix(1, 0, 0, 1, 10, 20)", TransformList{mx(1, 0, 0, 1, 7.5f, 15)}},
      {"matrix(1 0 0 1 10 20)", TransformList{mx(1, 0, 0, 1, 7.5f, 15)}},
      {"matrix(1, 0, 0, 1, 10)", std::nullopt},
      {"matrix(1, 0, 0, 1, 10px, 20px)", std::nullopt},
      {"matrix(1, 0, 0, 1, 1e39, 0)", std::nullopt},
      {"matrix3d(1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,0,1)", TransformList{mx(1, 0, 0, 1, 7.5f, 15)}},
      {"matrix3d(1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,5,1)", std::nullopt},
      {"matrix3d(1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,0.0000005,1)", TransformList{mx(1, 0, 0, 1, 7.5f, 15)}},
      {"matrix3d(1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,nan,1)", std::nullopt},
      {"scale3d(2, 3, 1)", TransformList{sc(2, 3)}},
      {"scale3d(2 3 1)", TransformList{sc(2, 3)}},
      {"scale3d(2, 3, 1.5)", std::nullopt},
      {"rotate3d(0, 0, 1, 90deg)", TransformList{ro(1.5707964f)}},
      {"rotate3d(0, 0, -2, 90deg)", TransformList{ro(-1.5707964f)}},
      {"rotate3d(1, 0, 0, 45deg)", std::nullopt},
      {"rotate3d(0, 0, 0, 45deg)", std::nullopt},
      {"translate3d(1px, 2px, 0)", std::nullopt},
      {"rotate(10deg) translate3d(1px, 2px, 0)", std::nullopt},
      {"perspective(100px)", std::nullopt},
      {"rotate(1e38turn)", std::nullopt},
  };
  for (const Case& c : cases) {
    const List got = parse_transform_list(c.text);
    EXPECT_EQ(got, c.expected) << c.text << (got ? " gave a list of " + std::to_string(got->size()) : " gave none");
  }
}

TEST(IndividualTransforms, OneStepOrNone) {
  EXPECT_EQ(parse_translate("10px 20px"), (List{TransformList{tr(pts(7.5f), pts(15))}}));
  EXPECT_EQ(parse_translate("10px 20px 30px"), std::nullopt);
  EXPECT_EQ(parse_rotate("45deg"), (List{TransformList{ro(0.7853982f)}}));
  // Only a lone angle is read here; a leading axis name refuses the value.
  EXPECT_EQ(parse_rotate("z 45deg"), std::nullopt);
  EXPECT_EQ(parse_scale("2"), (List{TransformList{sc(2, 2)}}));
  EXPECT_EQ(parse_scale("1 2 3"), std::nullopt);
  // The three parsers share one signature, which lets their pointers sit in one list. "none" in
  // any case must give an empty list rather than an identity step, and blank text no value.
  for (auto* parse : {&parse_translate, &parse_rotate, &parse_scale}) {
    EXPECT_EQ(parse("None"), (List{TransformList{}}));
    EXPECT_EQ(parse(" "), std::nullopt);
  }
}

TEST(TransformOrigin, Table) {
  using Pair = std::optional<std::pair<Length, Length>>;
  // Percentages are fractions, so p100 holds 1.
  const Length p0 = Length::percent(0), p50 = Length::percent(0.5f), p100 = Length::percent(1);
  struct Case {
    const char* text;
    Pair expected;
  };
  // Pairs are horizontal, then vertical. A lone value leaves the other axis at 50%, so "top"
  // becomes (50%, 0%). Two side keywords may come in either order, as in "bottom right", but a
  // horizontal keyword in second place is refused after "center" or a length.
  const Case cases[] = {
      {"left", Pair{{p0, p50}}},
      {"top", Pair{{p50, p0}}},
      {"center", Pair{{p50, p50}}},
      {"right bottom", Pair{{p100, p100}}},
      {"bottom right", Pair{{p100, p100}}},
      {"10px", Pair{{pts(7.5f), p50}}},
      {"center 10px", Pair{{p50, pts(7.5f)}}},
      {"center top", Pair{{p50, p0}}},
      {"left center", Pair{{p0, p50}}},
      {"LEFT TOP", Pair{{p0, p0}}},
      {"10px 20px", Pair{{pts(7.5f), pts(15)}}},
      {"center left", std::nullopt},
      {"center right", std::nullopt},
      {"left right", std::nullopt},
      {"10px left", std::nullopt},
      {"10px 20px 30px", std::nullopt},
      {"middle", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_transform_origin(c.text), c.expected) << c.text;
}

TEST(ParseAngle, UnitsAndRefusals) {
  struct Case {
    const char* text;
    std::optional<float> expected;
  };
  // There are 400grad in a turn, so 200grad is half a turn, 3.1415927. Only zero may go without a
  // unit, and a unit without a number is refused. Case and outer spaces do not matter.
  const Case cases[] = {
      {"0", 0.0f},       {"90deg", 1.5707964f}, {"rad", std::nullopt}, {"1rad", 1.0f},
      {"200grad", 3.1415927f}, {"1turn", 6.2831855f}, {"90", std::nullopt}, {"1", std::nullopt},
      {"", std::nullopt}, {"nan deg", std::nullopt}, {" 2 RAD ", 2.0f}, {"deg", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_angle(c.text);
    // Presence is checked first so that the dereferences below have a value on both sides. ASSERT
    // leaves the test at the first mismatch, so later rows do not run.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.expected) << c.text;
    }
  }
}

TEST(NumberLists, CountsAndSeparators) {
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(parse_number_list("1, 2, 3", 3), (std::optional<std::vector<float>>{{1, 2, 3}}));
  EXPECT_EQ(parse_number_list("1 2 3", 3), (std::optional<std::vector<float>>{{1, 2, 3}}));
  EXPECT_FALSE(parse_number_list("1, 2", 3).has_value());
  // Commas and spaces do not mix as separators in one list.
  EXPECT_FALSE(parse_number_list("1, 2 3", 3).has_value());
  EXPECT_FALSE(parse_number_list("1, 2,, 3", 3).has_value());
  // Empty text is refused even when the wanted count is zero.
  EXPECT_FALSE(parse_number_list("", 0).has_value());
  EXPECT_EQ(parse_scale_factor(" 25 % "), 0.25f);
}

}  // namespace
}  // namespace qv::style
