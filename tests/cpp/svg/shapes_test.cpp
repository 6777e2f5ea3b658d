/*
 * Tests how SVG attributes and style sheets become plain values: shapes become path segments,
 * transform lists become matrices, and style rules become a list in cascade order. shape_of() and
 * rules_of() parse a text snippet and hand it to the code under test, so the tables hold markup
 * and results only. The style tests follow the order of real use: collect the rules, find those
 * that match an element, then sort the matches.
 */
#include "svg/shapes.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "svg/style_rules.h"

namespace qv::svg {
namespace {

using S = SvgPathSegment;

// Chooses the parser by the first element's local name; a name not listed is read as an open list
// of points. An empty result means that the element draws nothing, and XML that does not parse
// also fails the test.
std::optional<std::vector<S>> shape_of(const std::string& xml) {
  auto doc = XmlDocument::parse(xml);
  EXPECT_TRUE(doc) << xml;
  if (!doc) return std::nullopt;
  const XmlElement e = doc->first_element();
  const std::string_view n = e.local_name();
  if (n == "rect") return parse_svg_rect(e);
  if (n == "circle") return parse_svg_circle(e);
  if (n == "ellipse") return parse_svg_ellipse(e);
  if (n == "line") return parse_svg_line(e);
  if (n == "polygon") return parse_svg_points(e, true);
  return parse_svg_points(e, false);
}

TEST(BasicShapes, Table) {
  struct Case {
    const char* xml;
    std::optional<std::vector<S>> expected;
  };
  const std::vector<S> rect{S::move_to(0, 2), S::line_to(10, 2), S::line_to(10, 7), S::line_to(0, 7),
                            S::close_path()};
  // Units are dropped, so 2in is 2, but a percentage is no length here and leaves the rect without
  // a height. Pieces that are no numbers vanish before the points are paired: 0,0 10px,0 20,0
  // becomes 0 0 0 20 0, which pairs to (0,0) and (0,20) with one number left over. One point alone
  // draws nothing.
  const Case cases[] = {
      {"<rect width='10'/>", std::nullopt},
      {"<rect width='10' height='0'/>", std::nullopt},
      {"<rect width='10' height='-5'/>", std::nullopt},
      {"<rect width='10' height='50%'/>", std::nullopt},
      {"<rect y='2in' width='10' height='5'/>", rect},
      {"<rect y='2' rx='5' width='10' height='5'/>", rect},
      {"<rect x='nan' y='2' width='10' height='5'/>", rect},
      {"<circle r='0'/>", std::nullopt},
      {"<ellipse rx='10'/>", std::nullopt},
      {"<line/>", std::vector<S>{S::move_to(0, 0), S::line_to(0, 0)}},
      {"<polygon points='0,0 10,0 10,10 5'/>",
       std::vector<S>{S::move_to(0, 0), S::line_to(10, 0), S::line_to(10, 10), S::close_path()}},
      {"<polyline points='0,0 10px,0 20,0'/>", std::vector<S>{S::move_to(0, 0), S::line_to(0, 20)}},
      {"<polyline points='3 4'/>", std::nullopt},
      {"<polyline/>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_of(c.xml), c.expected) << c.xml;
}

TEST(BasicShapes, CircleIsFourQuartersFromTheRight) {
  const auto c = shape_of("<circle r='10'/>");
  ASSERT_TRUE(c);
  const auto expected = ellipse_to_cubics(0, 0, 10, 10);
  EXPECT_EQ(*c, expected);
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(expected[0], S::move_to(10, 0));
  // The first quarter runs from the right to (0, 10), the bottom, as y grows downwards. Its
  // control arms are 0.5522848 times the radius, about 5.52.
  EXPECT_EQ(expected[1], S::curve_to(10, 0.5522848f * 10.0f, 0.5522848f * 10.0f, 10, 0, 10));
  EXPECT_EQ(expected[5].kind, SvgSegmentKind::ClosePath);
}

TEST(NumberList, SkipsPiecesThatAreNotNumbers) {
  EXPECT_EQ(parse_svg_number_list("1,2 3\t4"), (std::vector<float>{1, 2, 3, 4}));
  // Pieces are split at commas and white space only, so 5-3 is one piece and not a number, whereas
  // path data reads 10-5 as two.
  EXPECT_EQ(parse_svg_number_list("5-3 10px 7 nan"), (std::vector<float>{7}));
}

// The matrix holds its columns one after another: m[0] and m[1] are the image of the x axis, m[2]
// and m[3] of the y axis, m[4] and m[5] the shift.
void expect_maps(const SvgTransform& m, float x, float y, float ex, float ey) {
  EXPECT_NEAR(m[0] * x + m[2] * y + m[4], ex, 1e-4f);
  EXPECT_NEAR(m[1] * x + m[3] * y + m[5], ey, 1e-4f);
}

TEST(Transform, Lists) {
  // The last function in a list acts on the point first: 1 is doubled and then moved by 10, giving
  // 12. In the next row the comma ends the list after the translation, giving 11.
  expect_maps(parse_svg_transform("translate(10, 20) scale(2)"), 1, 1, 12, 22);
  expect_maps(parse_svg_transform("translate(10, 20), scale(2)"), 1, 1, 11, 21);
  expect_maps(parse_svg_transform("translate(5)"), 0, 0, 5, 0);
  expect_maps(parse_svg_transform("scale(2, 3)"), 1, 1, 2, 3);
  expect_maps(parse_svg_transform("rotate(90)"), 1, 0, 0, 1);
  // About the centre (10, 10) the point lies at (0, -10); a quarter turn takes it to (10, 0),
  // which is (20, 10). In the next row a lone third-party-free second number is ignored and the
  // turn is about the origin.
  expect_maps(parse_svg_transform("rotate(90 10 10)"), 10, 0, 20, 10);
  expect_maps(parse_svg_transform("rotate(90, 10)"), 1, 0, 0, 1);
  expect_maps(parse_svg_transform("matrix(1 0 0 1 3 4)"), 0, 0, 3, 4);
  // A matrix needs six numbers; with five it changes nothing. Likewise the skew below has no
  // effect and an unclosed scale is dropped, while the translation beside each still counts.
  expect_maps(parse_svg_transform("matrix(2 0 0 2 3)"), 1, 1, 1, 1);
  expect_maps(parse_svg_transform("skewX(30) translate(1 1)"), 0, 0, 1, 1);
  expect_maps(parse_svg_transform("translate(1 1) scale(2"), 0, 0, 1, 1);
  // The nan is dropped before the arguments are counted, so 1 becomes the x shift.
  expect_maps(parse_svg_transform("translate(nan 1)"), 0, 0, 1, 0);
  EXPECT_EQ(parse_svg_transform(""), kIdentityTransform);
}

// The flag tells a fraction from an absolute number. Text that is missing or cannot be read gives
// the default, as a fraction.
TEST(GradientCoord, Table) {
  struct Case {
    std::optional<std::string_view> text;
    SvgGradientCoord expected;
  };
  const Case cases[] = {
      {std::nullopt, {0.25f, true}}, {"50%", {0.5f, true}},   {" 10 % ", {0.1f, true}}, {"x%", {0.25f, true}},
      {"100px", {100.0f, false}},    {"2mm", {2.0f, false}},  {"abc", {0.25f, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_svg_gradient_coord(c.text, 0.25f), c.expected) << c.text.value_or("-");
}

std::vector<SvgCssRule> rules_of(std::string_view css) {
  std::vector<SvgCssRule> rules;
  std::uint64_t order = 0;
  collect_svg_css_rules(css::parse_stylesheet(css), rules, order);
  return rules;
}

TEST(StyleRules, SupportedSelectorsOnly) {
  // Child combinators, pseudo-classes, attribute selectors and the bare star give no rule, and
  // neither does an empty block; rules inside @media are collected. Selectors of one list share an
  // order number. Specificity counts ids, classes and tags: g rect.a is 0, 1, 2.
  const auto rules = rules_of(
      "g rect.a, g > rect { fill: red } @media print { #x.b.c { stroke: blue } } :hover {fill: red}"
      " * { fill: red } *.k, Rect#i { fill: red } rect {} a[b] { fill: red }");
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].compounds.size(), 2u);
  EXPECT_EQ(rules[0].compounds[0].tag, "g");
  EXPECT_EQ(rules[0].specificity, (std::array<std::uint16_t, 3>{0, 1, 2}));
  EXPECT_EQ(rules[0].order, 0u);
  EXPECT_EQ(rules[1].specificity, (std::array<std::uint16_t, 3>{1, 2, 0}));
  EXPECT_EQ(rules[1].order, 1u);
  EXPECT_EQ(rules[2].compounds[0].classes, (std::vector<std::string>{"k"}));
  EXPECT_EQ(rules[3].compounds[0].tag, "rect");
  EXPECT_EQ(rules[3].compounds[0].id, "i");
  EXPECT_EQ(rules[2].order, rules[3].order);
}

TEST(StyleRules, MatchingAndCascadeOrder) {
  auto doc = XmlDocument::parse("<svg><g class='outer'><g><rect id='r' class='a  b'/></g></g></svg>");
  ASSERT_TRUE(doc);
  XmlElement rect = doc->first_element().first_child().first_child().first_child();
  ASSERT_EQ(rect.local_name(), "rect");
  const auto rules = rules_of(
      "#r { fill: red } .outer rect { fill: blue } RECT.a.b { fill: green } svg g g rect { fill: red }"
      " .c { fill: red } .outer .outer rect { fill: red } rect { fill: red }");
  std::vector<std::size_t> m = svg_matching_rules(rules, rect);
  // Rule 4 asks for a class the rect lacks, and rule 5 for two outer ancestors where there is one.
  EXPECT_EQ(m, (std::vector<std::size_t>{0, 1, 2, 3, 6}));
  sort_svg_cascade_order(rules, m);
  // Weakest first, so that a later entry overrides an earlier one: one tag, four tags, one class,
  // two classes, then the id.
  EXPECT_EQ(m, (std::vector<std::size_t>{6, 3, 1, 2, 0}));
  // The steps are a budget shared between calls: the first match uses up the only step, and the
  // same match then fails.
  std::uint64_t steps = 1;
  EXPECT_TRUE(svg_selector_matches(rect, rules[0], &steps));
  EXPECT_FALSE(svg_selector_matches(rect, rules[0], &steps));
}

// The two passes read normal and important declarations apart. An unreadable colour does not
// replace the valid one before it.
TEST(StyleRules, StopColorPasses) {
  const char* d = "stop-color: #ff0000; STOP-COLOR: bogus; stop-color: #0000ff !important; color: red";
  EXPECT_EQ(svg_rule_stop_color(d, false), (canvas::Color{1, 0, 0}));
  EXPECT_EQ(svg_rule_stop_color(d, true), (canvas::Color{0, 0, 1}));
  EXPECT_EQ(svg_rule_stop_color("fill: red", false), std::nullopt);
}

}  // namespace
}  // namespace qv::svg
