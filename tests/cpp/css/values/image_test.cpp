/*
 * Checks reading and writing of CSS positions and of images, that is gradients, urls and none.
 * Positions go from text to component values to a pair of components, which is compared with pairs
 * made by the small builders. Gradients are read from text and inspected field by field, using the
 * same builders for lengths and centres. Both kinds are also serialised and read again, and the
 * result must equal the first value.
 */
#include "css/values/image.h"

#include <gtest/gtest.h>

#include "css/parser.h"

namespace qv::css::values {
namespace {

using Edge = PositionComponent::Edge;

std::optional<Position> position(const char* text) {
  ComponentValues v = parse_component_values(text);
  return read_position(v);
}

// Start serves for left in the horizontal slot and for top in the vertical one, and End likewise
// for right and bottom. The offset is the distance from that edge and stays empty when none was
// written.
PositionComponent kw(Edge e, std::optional<LengthPercentage> off = std::nullopt) {
  PositionComponent c;
  c.edge = e;
  c.keyword = true;
  c.offset = std::move(off);
  return c;
}

// A length without a keyword counts from Start, with keyword false to keep it apart from a written
// left or top.
PositionComponent bare(LengthPercentage off) {
  PositionComponent c;
  c.edge = Edge::Start;
  c.keyword = false;
  c.offset = std::move(off);
  return c;
}

LengthPercentage px(float v) { return LengthPercentage::dimension(v, LengthUnit::Px); }
// Takes a fraction, so 30% is pct(0.3f).
LengthPercentage pct(float f) { return LengthPercentage::percentage(f); }

TEST(Position, Forms) {
  struct Case {
    const char* text;
    Position expected;
  };
  // The horizontal component comes first whatever order was written: bottom 20px right 10px gives
  // the same pair as right 10px bottom 20px, and a lone bottom leaves Center in the first slot. In
  // left 10px the length is the vertical position. It becomes an offset from the named edge only
  // in the longer forms, as in right 10px top.
  const Case cases[] = {
      {"center", {kw(Edge::Center), kw(Edge::Center)}},
      {"left", {kw(Edge::Start), kw(Edge::Center)}},
      {"bottom", {kw(Edge::Center), kw(Edge::End)}},
      {"10px", {bare(px(10)), kw(Edge::Center)}},
      {"30% 40%", {bare(pct(0.3f)), bare(pct(0.4f))}},
      {"top left", {kw(Edge::Start), kw(Edge::Start)}},
      {"center top", {kw(Edge::Center), kw(Edge::Start)}},
      {"left 10px", {kw(Edge::Start), bare(px(10))}},
      {"right 10px bottom 20px", {kw(Edge::End, px(10)), kw(Edge::End, px(20))}},
      {"bottom 20px right 10px", {kw(Edge::End, px(10)), kw(Edge::End, px(20))}},
      {"right 10px top", {kw(Edge::End, px(10)), kw(Edge::Start)}},
      {"x-end y-start", {kw(Edge::End), kw(Edge::Start)}},
  };
  for (const Case& c : cases) {
    auto p = position(c.text);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(*p, c.expected) << c.text;
    auto text = serialize_position(*p);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(position(text->c_str()), p) << *text;
  }
  // Two keywords of one axis clash, a horizontal keyword cannot follow a length, and center takes
  // no offset.
  for (const char* bad : {"left right", "top bottom", "10px left", "center 10px top", "left 10px right 5px",
                          "left top 10px 20px", "red", ""}) {
    EXPECT_FALSE(position(bad)) << bad;
  }
}

TEST(Image, Gradients) {
  auto lin = parse_image_text("linear-gradient(to right, red, blue)");
  ASSERT_TRUE(lin);
  ASSERT_EQ(lin->kind, Image::Kind::Linear);
  EXPECT_EQ(lin->linear.direction, LinearGradient::Direction::SideOrCorner);
  // The side is held as a sign for each axis: 1 and 0 mean right with no vertical part.
  EXPECT_EQ(lin->linear.to_x, 1);
  EXPECT_EQ(lin->linear.to_y, 0);
  ASSERT_EQ(lin->linear.stops.size(), 2u);
  EXPECT_EQ(lin->linear.stops[0].color, CssColor::rgba(255, 0, 0));

  auto angled = parse_image_text("repeating-linear-gradient(45deg, red 0%, 30%, blue 10px 100%)");
  ASSERT_TRUE(angled);
  EXPECT_TRUE(angled->linear.repeating);
  EXPECT_EQ(angled->linear.angle, (Angle{45, AngleUnit::Deg}));
  // The bare 30% between the colours is a hint and takes a stop of its own, which makes three. The
  // last stop has two positions, 10px and 100%, the second held in position2.
  ASSERT_EQ(angled->linear.stops.size(), 3u);
  EXPECT_TRUE(angled->linear.stops[1].hint);
  ASSERT_TRUE(angled->linear.stops[2].position2);
  EXPECT_EQ(angled->linear.stops[2].position2->length, pct(1.0f));

  auto radial = parse_image_text("radial-gradient(circle at 30% 40%, red, blue)");
  ASSERT_TRUE(radial);
  EXPECT_EQ(radial->radial.shape, RadialGradient::Shape::Circle);
  ASSERT_TRUE(radial->radial.position);
  EXPECT_EQ(radial->radial.position->x, bare(pct(0.3f)));

  auto sized = parse_image_text("radial-gradient(farthest-side ellipse, red, blue)");
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->radial.extent, RadialGradient::Extent::FarthestSide);
  EXPECT_EQ(sized->radial.shape, RadialGradient::Shape::Ellipse);

  auto conic = parse_image_text("conic-gradient(from 90deg at 25% 75%, red 0deg, blue 50%)");
  ASSERT_TRUE(conic);
  EXPECT_EQ(conic->conic.from, (Angle{90, AngleUnit::Deg}));
  ASSERT_TRUE(conic->conic.stops[0].position);
  // Conic stops accept angles as well as percentages, and the flag tells which one was written.
  EXPECT_TRUE(conic->conic.stops[0].position->is_angle);

  auto legacy = parse_image_text("-webkit-linear-gradient(left, red, blue)");
  ASSERT_TRUE(legacy);
  // The prefix has to stay with the value because it changes the meaning of the side: the prefixed
  // form names where the gradient starts, while the standard form names where it ends after the
  // word to.
  EXPECT_EQ(legacy->linear.vendor_prefix, "-webkit-");
  EXPECT_EQ(legacy->linear.to_x, -1);

  // A gradient needs two colours, and a hint must stand between colours, so a leading or trailing
  // 10% fails. A circle takes neither a percentage radius nor two radii, and conic stops take no
  // lengths. Text left over after a complete image, as in url(a.png) red, also refuses the value.
  for (const char* bad : {"linear-gradient(red)", "linear-gradient(to right, red)", "linear-gradient(red, 10%)",
                          "linear-gradient(10%, red, blue)", "linear-gradient(red, nonsense, blue)",
                          "linear-gradient(to middle, red, blue)", "radial-gradient(circle 10% at center, red, blue)",
                          "radial-gradient(circle 1px 2px, red, blue)", "conic-gradient(red 10px, blue)",
                          "linear-gradient(red, var(--x))", "image-set(url(a.png) 1x)", "url(a.png) red"}) {
    EXPECT_FALSE(parse_image_text(bad)) << bad;
  }
}

TEST(Image, UrlsAndNone) {
  auto plain = parse_image_text("url(a.png)");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind, Image::Kind::Url);
  EXPECT_EQ(plain->url, "a.png");
  auto quoted = parse_image_text("url('a b.png')");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->url, "a b.png");
  auto none = parse_image_text("NONE");
  ASSERT_TRUE(none);
  // The keyword none gives a real value with its own kind, so an empty optional is left to mean
  // that reading failed.
  EXPECT_EQ(none->kind, Image::Kind::None);
}

TEST(Image, SerialisationReadsBack) {
  struct Case {
    const char* text;
    const char* written;
  };
  // The written text is a normal form: named colours become hex, a half transparent colour stays
  // rgba, urls gain double quotes and a lone left gains center. Units are kept, so 0.25turn is not
  // turned into degrees.
  const Case cases[] = {
      {"linear-gradient(red, blue)", "linear-gradient(#ff0000, #0000ff)"},
      {"linear-gradient(to top left, red, blue)", "linear-gradient(to top left, #ff0000, #0000ff)"},
      {"linear-gradient(0.25turn, red 10%, 20%, rgba(0,0,0,0.5) 30% 40%)",
       "linear-gradient(0.25turn, #ff0000 10%, 20%, rgba(0, 0, 0, 0.5) 30% 40%)"},
      {"radial-gradient(circle at 30% 40%, red, blue)", "radial-gradient(circle at 30% 40%, #ff0000, #0000ff)"},
      {"radial-gradient(at left, red, blue)", "radial-gradient(at left center, #ff0000, #0000ff)"},
      {"radial-gradient(10px 20%, red, blue)", "radial-gradient(10px 20%, #ff0000, #0000ff)"},
      {"conic-gradient(from 90deg at 25% 75%, red, blue)", "conic-gradient(from 90deg at 25% 75%, #ff0000, #0000ff)"},
      {"-webkit-linear-gradient(top, red, blue)", "-webkit-linear-gradient(top, #ff0000, #0000ff)"},
      {"url(a.png)", "url(\"a.png\")"},
      {"none", "none"},
  };
  for (const Case& c : cases) {
    auto img = parse_image_text(c.text);
    ASSERT_TRUE(img) << c.text;
    auto text = serialize_image(*img);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.written) << c.text;
    EXPECT_EQ(parse_image_text(*text), img) << *text;
  }
}

}  // namespace
}  // namespace qv::css::values
