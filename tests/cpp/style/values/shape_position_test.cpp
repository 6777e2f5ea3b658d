/*
 * Checks how position text becomes a pair of lengths, horizontal first, and how a single text
 * becomes a length on one axis. Each pair row goes through point(), which splits the text into
 * words before parsing, and the whole result is compared with lengths made by the small builders.
 * Edge keywords become fractions of the axis, 0 for the start and 1 for the end. Refused text
 * gives nullopt for a pair and not_set() for a single axis.
 */
#include "style/values/shape_position.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::style {
namespace {

// Takes points, while the rows are written in CSS pixels: 1px is 0.75pt, so 10px is expected as
// pts(7.5f).
Length pts(float p) { return Length::points(Pt::from_f32(p)); }
Length pct(float f) { return Length::percent(f); }
// Percent is a fraction here too, so a 1 in the second place means 100%.
Length mix(float pt, float percent, float em, float rem) {
  return Length::calc(LengthMix{Pt::from_f32(pt), percent, em, rem});
}

using Point = std::optional<ShapePoint>;

Point point(const char* text) { return parse_shape_point(shape_words(text)); }

TEST(ParseShapePoint, OneAndTwoWords) {
  struct Case {
    const char* text;
    Point expected;
  };
  // One word leaves the other axis at 50%. Two words are read as x then y, but are swapped when
  // the first can only be vertical, so "top left" and "left top" agree. Two words for the same
  // axis are refused.
  const Case cases[] = {
      {"10px", ShapePoint{pts(7.5f), pct(0.5f)}},
      {"center", ShapePoint{pct(0.5f), pct(0.5f)}},
      {"CENTER", ShapePoint{pct(0.5f), pct(0.5f)}},
      {"top", ShapePoint{pct(0.5f), pct(0)}},
      {"block-end", ShapePoint{pct(0.5f), pct(1)}},
      {"start", ShapePoint{pct(0), pct(0.5f)}},  // in both tables: horizontal first
      {"end", ShapePoint{pct(1), pct(0.5f)}},
      {"middle", std::nullopt},
      {"top left", ShapePoint{pct(0), pct(0)}},
      {"left top", ShapePoint{pct(0), pct(0)}},
      {"left right", std::nullopt},
      {"top bottom", std::nullopt},
      {"center 10px", ShapePoint{pct(0.5f), pts(7.5f)}},
      {"10px top", ShapePoint{pts(7.5f), pct(0)}},
      {"top 10px", ShapePoint{pts(7.5f), pct(0)}},  // swapped: x = 10px, y = top
      {"10% 20%", ShapePoint{pct(0.1f), pct(0.2f)}},
      {"calc(10px + 5%) 2em", ShapePoint{mix(7.5f, 0.05f, 0, 0), Length::em(2)}},
  };
  for (const Case& c : cases) EXPECT_EQ(point(c.text), c.expected) << c.text;
}

TEST(ParseShapePoint, FourWordsMeasureFromTheNamedEdge) {
  struct Case {
    const char* text;
    Point expected;
  };
  // An offset from the far edge is subtracted from 100%: "right 5px" is 100% - 3.75pt, hence
  // mix(-3.75f, 1, 0, 0). A pure percentage folds into a plain percent instead, and an offset from
  // the near edge stays as written. For a calc offset each term changes sign.
  const Case cases[] = {
      {"right 10% bottom 20%", ShapePoint{pct(1.0f - 0.1f), pct(1.0f - 0.2f)}},
      {"bottom 20% right 10%", ShapePoint{pct(1.0f - 0.1f), pct(1.0f - 0.2f)}},
      {"right 5px bottom 10px", ShapePoint{mix(-3.75f, 1, 0, 0), mix(-7.5f, 1, 0, 0)}},
      {"left 2em top 3em", ShapePoint{Length::em(2), Length::em(3)}},
      {"right 2em top 0", ShapePoint{mix(0, 1, -2, 0), Length::zero()}},
      {"x-end 1rem y-start 1px", ShapePoint{mix(0, 1, 0, -1), pts(0.75f)}},
      {"inline-end calc(10px + 10% + 1em + 2rem) top 0",
       ShapePoint{mix(-7.5f, 1.0f - 0.1f, -1, -2), Length::zero()}},
      {"RIGHT 5PX BOTTOM 10PX", ShapePoint{mix(-3.75f, 1, 0, 0), mix(-7.5f, 1, 0, 0)}},
      // center takes no offset, and the offsets must be lengths
      {"center 10px bottom 5px", std::nullopt},
      {"right top bottom 5px", std::nullopt},
      {"left 5px right 5px", std::nullopt},
      {"top 5px bottom 5px", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(point(c.text), c.expected) << c.text;
}

TEST(ParseShapePoint, OtherWordCountsAreRefused) {
  for (const char* text : {"", "left top 10px", "right 10px bottom 10px 5px", "1px 2px 3px"}) {
    EXPECT_EQ(point(text), std::nullopt) << text;
  }
}

TEST(ParseShapePoint, FarEdgeOfAHugeOffsetStaysNegative) {
  // A saturated offset is negated on the thousandth grid without wrapping.
  const Point p = point("right 1e30px top 0");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->first.kind, Length::Kind::Calc);
  EXPECT_EQ(p->first.mix.percent, 1.0f);
  // Only the sign and a rough size are pinned, not the saturated value itself. A negation that
  // wrapped would come out positive and fail here.
  EXPECT_LT(p->first.mix.pt, Pt::from_f32(-1e6f));
}

// A keyword of the other axis is refused rather than moved across, while "end" also works
// vertically although the one-word pair form reads it as horizontal.
TEST(ParseAxisPosition, KeywordsOfTheirOwnAxisOnly) {
  EXPECT_EQ(parse_horizontal_position("right"), pct(1));
  EXPECT_EQ(parse_horizontal_position("inline-start"), pct(0));
  EXPECT_EQ(parse_horizontal_position("Center"), pct(0.5f));
  EXPECT_EQ(parse_horizontal_position("top"), Length::not_set());
  EXPECT_EQ(parse_horizontal_position("12px"), pts(9));
  EXPECT_EQ(parse_vertical_position("block-end"), pct(1));
  EXPECT_EQ(parse_vertical_position("y-start"), pct(0));
  EXPECT_EQ(parse_vertical_position("left"), Length::not_set());
  EXPECT_EQ(parse_vertical_position("end"), pct(1));
}

}  // namespace
}  // namespace qv::style
