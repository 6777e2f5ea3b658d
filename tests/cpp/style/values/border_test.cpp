#include "style/values/border.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"
#include "style/values/length.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

Length px(float v) { return Length::points(Pt::from_f32(v * 0.75f)); }

TEST(BorderStyle, FirstStyleKeywordAmongTheTokens) {
  struct Case {
    const char* css;
    std::uint8_t border;
    std::uint8_t outline;
  };
  const Case cases[] = {
      {"SOLID", 0, 0},
      {"1px solid red", 0, 0},
      {"red thick", 10, 9},
      {"none dashed", 8, 8},  // the first keyword wins
      {"hidden", 9, 9},       // no hidden outline: passed over, nothing found
      {"auto", 10, 0},        // auto is a solid outline, no border style
      {"hidden dotted", 9, 1},
      {"thin Outset", 7, 7},
      {"\"solid\" 2px", 10, 9},  // a string is not an identifier
      {"", 10, 9},
  };
  for (const Case& c : cases) {
    const css::TokenList t = tokens(c.css);
    EXPECT_EQ(parse_border_style(t), c.border) << c.css;
    EXPECT_EQ(parse_outline_style(t), c.outline) << c.css;
  }
}

TEST(BorderRadius, CornersExpandAndSlashSplitsTheAxes) {
  const CornerRadii one = parse_border_radius("10px");
  for (const Length& l : one.horizontal) EXPECT_EQ(l, px(10));
  EXPECT_EQ(one.vertical, one.horizontal);

  const CornerRadii slash = parse_border_radius("10px / 5px");
  EXPECT_EQ(slash.horizontal[2], px(10));
  EXPECT_EQ(slash.vertical[0], px(5));
  EXPECT_EQ(slash.vertical[3], px(5));

  const LengthQuad three = parse_corner_radii("1px 2px 3px");
  EXPECT_EQ(three[0], px(1));
  EXPECT_EQ(three[1], px(2));
  EXPECT_EQ(three[2], px(3));
  EXPECT_EQ(three[3], px(2));
  const LengthQuad two = parse_corner_radii("1px 2px");
  EXPECT_EQ(two[2], px(1));
  EXPECT_EQ(two[3], px(2));

  // A slash with nothing after it is read as the first half alone.
  EXPECT_EQ(parse_border_radius("10px /"), one);
}

TEST(BorderRadius, UnreadableValuesMarkTheFirstCorner) {
  for (const char* text : {"-1px", "1px -5%", "-2em", "/ 5px", "1px / 2px / 3px", "1px 2px 3px 4px 5px", "red",
                           "", "10px / -1px", "nan%"}) {
    EXPECT_FALSE(parse_border_radius(text).horizontal[0].is_set()) << text;
  }
  // calc() is taken whatever its sign.
  const CornerRadii calc = parse_border_radius("calc(10% - 20px)");
  EXPECT_EQ(calc.horizontal[0].kind, Length::Kind::Calc);
  EXPECT_EQ(parse_corner_radii("0 50%")[1], Length::percent(0.5f));
}

TEST(BorderRadius, RadiiOnlyTheElementCanFoldWaitAndReadThroughTheReader) {
  struct Case {
    const char* css;
    bool waits;
  };
  const Case cases[] = {
      {"calc(1ex + 5vw)", true},
      {"10px calc(1ex + 1ch) / 2ex", true},
      {"20% / calc(1em + 1vw + 1ex)", true},
      {"10px", false},           // read as it stands
      {"2ex", false},            // one unit term: read as it stands
      {"calc(1ex + 5deg)", false},  // no length at all
      {"calc(1ex + 5vw) 1px 2px 3px 4px", false},  // five radii
      {"calc(1ex + 5vw) / red", false},
      {"calc(1ex + 5vw) / 1px / 2px", false},
  };
  for (const Case& c : cases) EXPECT_EQ(radius_needs_element_bases(c.css), c.waits) << c.css;

  // The reader stands in for parse_length; the rest of the reading is kept.
  const RadiusReader read = [](std::string_view piece) {
    return piece == "calc(1ex + 5vw)" ? px(31) : parse_length(piece);
  };
  const CornerRadii r = parse_border_radius("calc(1ex + 5vw) 2px / 50%", read);
  EXPECT_EQ(r.horizontal[0], px(31));
  EXPECT_EQ(r.horizontal[1], px(2));
  EXPECT_EQ(r.horizontal[2], px(31));
  EXPECT_EQ(r.vertical[3], Length::percent(0.5f));
  EXPECT_FALSE(parse_border_radius("calc(1ex + 5vw) -1px", read).horizontal[0].is_set());
}

}  // namespace
}  // namespace qv::style
