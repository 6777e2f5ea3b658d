/*
 * Checks reading and writing of transform lists, of the separate translate, rotate and scale
 * properties, and the test for whether a 3D matrix stays in the plane. Texts become component
 * values, then typed functions whose lengths, numbers and angles are inspected. Serialised results
 * go back through the same readers and must compare equal.
 */
#include "css/values/transform.h"

#include <gtest/gtest.h>

#include "css/parser.h"

namespace qv::css::values {
namespace {

std::optional<TransformList> transforms(const char* text) {
  ComponentValues v = parse_component_values(text);
  return read_transform_list(v);
}

TEST(Transform, Matrix3dTwoDimensionalTest) {
  struct Case {
    std::array<float, 16> m;
    bool is_2d;
  };
  // The numbers are in column order, so indexes 12 and 13 are the x and y translation, and 0, 1, 4
  // and 5 are the flat linear part. Those six are free. The other ten must match the identity, and
  // each false row changes one of them.
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
      {{2, 0.5f, 0, 0, -0.5f, 2, 0, 0, 0, 0, 1, 0, 30, 40, 0, 1}, true},
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}, false},   // translateZ
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, false},   // scaleZ
      {{1, 0, 0, 0.1f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},  // perspective term
      {{1, 0, 0.2f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(matrix3d_is_2d(c.m), c.is_2d);
  // Picks indexes 0, 1, 4, 5, 12 and 13, the order that the six numbers of matrix() use.
  EXPECT_EQ(matrix3d_to_2d(cases[1].m), (std::array<float, 6>{2, 0.5f, -0.5f, 2, 30, 40}));

  auto list = transforms("matrix3d(2, 0.5, 0, 0, -0.5, 2, 0, 0, 0, 0, 1, 0, 30, 40, 0, 1)");
  ASSERT_TRUE(list);
  // The copy below fills a fixed array of 16, so the size must be settled before it runs.
  ASSERT_EQ(list->at(0).numbers.size(), 16u);
  std::array<float, 16> m{};
  std::copy(list->at(0).numbers.begin(), list->at(0).numbers.end(), m.begin());
  EXPECT_TRUE(matrix3d_is_2d(m));
}

TEST(Transform, Lists) {
  auto list = transforms("translateX(10px) rotate(90deg) scale(50%, 2) skew(10deg) rotate3d(0, 0, -1, 90deg)");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 5u);
  EXPECT_EQ((*list)[0].kind, TransformKind::TranslateX);
  EXPECT_EQ((*list)[0].lengths[0], LengthPercentage::dimension(10, LengthUnit::Px));
  EXPECT_EQ((*list)[1].angle, (Angle{90, AngleUnit::Deg}));
  // Scale percentages are stored as plain numbers, which is why 50% is written as 0.5 further
  // down.
  EXPECT_EQ((*list)[2].numbers, (std::vector<float>{0.5f, 2.0f}));
  // With one argument the flag stays false, and skew(10deg) is written back without a second
  // angle.
  EXPECT_FALSE((*list)[3].second_written);
  EXPECT_EQ((*list)[4].numbers, (std::vector<float>{0, 0, -1}));
  // The keyword none reads as an empty list, which differs from the empty optional of a failed
  // read.
  EXPECT_EQ(transforms("none"), TransformList{});
  EXPECT_TRUE(transforms("rotate(0) translate(1px, 50%) perspective(none) translate3d(1px, 2px, 3px)"));
  for (const char* bad : {"translate(10px 20px)", "translateZ(10%)", "rotate(10px)", "rotate(5)", "matrix(1, 0, 0, 1, 0)",
                          "none none", "scale()", "translate(1px,)", "foo(1)", "rotate(90deg),", ""}) {
    EXPECT_FALSE(transforms(bad)) << bad;
  }
  auto text = serialize_transform_list(*list);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "translateX(10px) rotate(90deg) scale(0.5, 2) skew(10deg) rotate3d(0, 0, -1, 90deg)");
  EXPECT_EQ(transforms(text->c_str()), list);
}

TEST(Transform, IndividualProperties) {
  ComponentValues t = parse_component_values("10px 20% 5px");
  auto tr = read_translate(t);
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->count, 3);
  EXPECT_EQ(tr->z, LengthPercentage::dimension(5, LengthUnit::Px));
  // The third component takes a length only, so a percentage there refuses the whole value.
  EXPECT_FALSE(read_translate(parse_component_values("10px 20px 5%")));
  EXPECT_TRUE(read_translate(parse_component_values("none"))->none);

  auto r = read_rotate(parse_component_values("0 0 -1 45deg"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->z, -1.0f);
  EXPECT_EQ(r->axis_form, RotateValue::AxisForm::Vector);
  auto rx = read_rotate(parse_component_values("45deg x"));
  ASSERT_TRUE(rx);
  // The axis letter may follow the angle and is turned into a vector, here 1 in x. Two letters, or
  // a vector with two numbers, are refused.
  EXPECT_EQ(rx->x, 1.0f);
  EXPECT_FALSE(read_rotate(parse_component_values("x y 45deg")));
  EXPECT_FALSE(read_rotate(parse_component_values("1 0 45deg")));

  auto s = read_scale(parse_component_values("2 50%"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->x, 2.0f);
  EXPECT_EQ(s->y, 0.5f);
  // A scale on z that was not written defaults to 1, which leaves that axis unchanged.
  EXPECT_EQ(s->z, 1.0f);
  for (const char* text : {"10px 20% 5px", "none", "1em"}) {
    auto v = read_translate(parse_component_values(text));
    EXPECT_EQ(read_translate(parse_component_values(*serialize_translate(*v))), v) << text;
  }
  for (const char* text : {"45deg", "z 1turn", "1 2 3 10deg"}) {
    auto v = read_rotate(parse_component_values(text));
    EXPECT_EQ(read_rotate(parse_component_values(*serialize_rotate(*v))), v) << text;
  }
}

}  // namespace
}  // namespace qv::css::values
