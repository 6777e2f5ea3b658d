/*
 * Parses small SVG texts and checks the flat list of shapes and images that comes out, with
 * coordinates, stroke widths, paints and clips already resolved into the target box. Text first
 * loses its DOCTYPE, then the root's size and viewBox give the base transform, and the walker
 * carries transforms and style down to each drawn element. Most tests wrap a body with the parse
 * helper and read items back through shape; those that need a special root or prolog call
 * SvgDocument::parse themselves. The last group checks that oversized or circular input ends
 * within limits tied to the document's size.
 */
#include "svg/document.h"
#include "svg/xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "svg/shape_items.h"

namespace qv::svg {
namespace {

using canvas::Color;
using canvas::Pt;

// One user unit per point unless `attrs` says otherwise: a viewBox equal to
// the box.
SvgDocument parse(const std::string& body, float w = 200, float h = 200, const std::string& attrs = "") {
  // A viewBox equal to the box makes the base transform the identity, so expected coordinates can
  // be read straight from the markup. The check is a plain substring search in attrs; a test that
  // needs a root with no viewBox at all has to bypass this helper.
  const std::string view_box = attrs.find("viewBox") == std::string::npos
                                   ? "viewBox='0 0 " + std::to_string(w) + " " + std::to_string(h) + "' "
                                   : "";
  return SvgDocument::parse("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
                                view_box + attrs + ">" + body + "</svg>",
                            Pt::from_f32(w), Pt::from_f32(h));
}

// Both at and std::get throw, so a missing item or an image in this position fails the test
// instead of reading something else.
const SvgShapeItem& shape(const SvgDocument& d, std::size_t i = 0) { return std::get<SvgShapeItem>(d.items().at(i)); }

TEST(SvgDocumentParse, UnusableTextIsAnEmptyDrawing) {
  // One XML error drops the whole drawing, not just the part after it. The html text is well
  // formed but has no svg element anywhere, so it is empty too.
  const char* texts[] = {
      "<!DOCTYPE svg [<!ENTITY a 'x'><svg><rect width='1' height='1'/></svg>",  // never closed
      "<svg><!DOCTYPE svg><rect width='1' height='1'/></svg>",
      "<svg><rect width='1' height='1'></svg>",
      "<html><rect width='1' height='1'/></html>",
      "",
  };
  for (const char* t : texts) EXPECT_TRUE(SvgDocument::parse(t, Pt::from_f32(10), Pt::from_f32(10)).empty()) << t;
}

TEST(SvgDocumentParse, SourceText) {
  const auto text = std::make_shared<const std::string>("<svg><rect width='1' height='1'/></svg>");
  const SvgDocument kept = SvgDocument::parse(text, Pt::from_f32(10), Pt::from_f32(10));
  // This compares pointers: the document keeps the caller's string itself, not a copy.
  EXPECT_EQ(kept.source(), text);
  const SvgDocument read = SvgDocument::parse(std::string_view(*text), Pt::from_f32(10), Pt::from_f32(10));
  // A view owns nothing that could be kept, so there is no source to hand back.
  EXPECT_EQ(read.source(), nullptr);
  EXPECT_EQ(read.items(), kept.items());
  // A null text reads as an empty one, and is kept as that.
  const SvgDocument blank = SvgDocument::parse(std::shared_ptr<const std::string>(), Pt(), Pt());
  ASSERT_NE(blank.source(), nullptr);
  EXPECT_EQ(*blank.source(), "");
  EXPECT_TRUE(blank.empty());
  const auto other = std::make_shared<const std::string>("<svg/>");
  const SvgDocument moved = kept.with_source(other);
  EXPECT_EQ(moved.source(), other);
  // with_source yields a document that shares the same item list, so swapping the text parses
  // nothing again, and the original keeps its own source.
  EXPECT_EQ(moved.shared_items(), kept.shared_items());
  EXPECT_EQ(kept.source(), text);
}

// What drawing tools write before the root: read past, the DOCTYPE's
// subset unread but for plain quoted entities, nothing fetched.
TEST(SvgDocumentParse, PrologBeforeTheRootIsSkipped) {
  const std::string rect = "<rect width='1' height='1'/>";
  // The third text hides "] >" in a comment and "]>" in a quoted default, so the search for the
  // end of the subset has to step over comments and quotes. The fourth needs its entity inside an
  // attribute, and the fifth refers to an external one, which must not spoil the rect after it.
  const std::string texts[] = {
      "\xef\xbb\xbf<?xml version='1.0' encoding='UTF-8'?>\n<!-- c -->\n<?pi x?>\n<svg>" + rect + "</svg>",
      "<?xml version='1.0'?><!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.0//EN' 'http://example.invalid/svg10.dtd'><svg>" +
          rect + "</svg>",
      "<!DOCTYPE svg [<!ENTITY a 'x'> <!-- ] > --> <!ATTLIST svg x CDATA \"]>\">]><svg>" + rect + "</svg>",
      "<!DOCTYPE svg [<!ENTITY ns 'http://www.w3.org/2000/svg'>]><svg xmlns='&ns;'>" + rect + "</svg>",
      "<!DOCTYPE svg [<!ENTITY e SYSTEM '/etc/passwd'>]><svg><desc>&e;</desc>" + rect + "</svg>",
  };
  for (const std::string& t : texts) {
    EXPECT_EQ(SvgDocument::parse(t, Pt::from_f32(10), Pt::from_f32(10)).items().size(), 1u) << t;
  }
}

TEST(SvgXml, DoctypeIsCutAndOnlyPlainEntitiesAreReplaced) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"<svg/>", std::nullopt},
      {"<?xml version='1.0'?><svg/>", std::nullopt},
      {"<!DOCTYPE svg><svg/>", "<svg/>"},
      {"<?xml version='1.0'?>\n<!DOCTYPE svg>\n<svg/>", "<?xml version='1.0'?>\n\n<svg/>"},
      {"<!DOCTYPE svg [<!ENTITY a 'x&amp;'><!ENTITY b \"y\"><!ENTITY % p 'z'><!ENTITY c SYSTEM 'f'>]>"
       "<svg t='&a;&b;&c;&p;&amp;&#65;&lt;'/>",
       "<svg t='y&amp;&#65;&lt;'/>"},
      {"<!DOCTYPE svg [<!ENTITY b 'one'><!ENTITY b 'two'>]><svg>&b;</svg>", "<svg>one</svg>"},
      {"<!DOCTYPE svg [<!ENTITY a 'x'>", std::nullopt},  // never closed
      {"<svg/><!DOCTYPE svg>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(without_doctype(c.text), c.expected) << c.text;
  // Replacements stop at a bound: a short text cannot grow without limit.
  std::string big = "<!DOCTYPE svg [<!ENTITY a '" + std::string(4096, 'x') + "'>]><svg>";
  for (int i = 0; i < 100000; ++i) big += "&a;";
  big += "</svg>";
  const auto cut = without_doctype(big);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), big.size() * 4 + (std::size_t{1} << 20));
}

TEST(SvgDocumentParse, RootInAnyCaseIsWalkedAsAGroup) {
  // The root is found by its local name in any case, even below other elements and with an
  // unrelated namespace bound to its prefix.
  for (const char* t : {"<SVG><rect width='1' height='1'/></SVG>",
                        "<html><body><svg:Svg xmlns:svg='x'><rect width='1' height='1'/></svg:Svg></body></html>"}) {
    EXPECT_EQ(SvgDocument::parse(t, Pt::from_f32(10), Pt::from_f32(10)).items().size(), 1u) << t;
  }
}

// preserveAspectRatio: none stretches, slice covers (the box clips), the
// alignment keywords place what is left over; anything unreadable is the
// default, xMidYMid meet. A viewBox of 100 x 50 in a 200 x 200 box.
TEST(SvgDocumentParse, PreserveAspectRatio) {
  struct Case {
    const char* value;
    SvgTransform expected;
  };
  // The two candidate scales are 200/100 = 2 and 200/50 = 4. With meet the smaller one wins and
  // leaves 200 - 50 * 2 = 100 of height, so Mid shifts by 50 and Max by 100. With slice the larger
  // one wins and the width overshoots by 200, so Mid shifts by -100 and Max by -200. A leading
  // defer is ignored, but an unknown second word voids the whole value, alignment included.
  const Case cases[] = {
      {"", {2, 0, 0, 2, 0, 50}},
      {"xMidYMid meet", {2, 0, 0, 2, 0, 50}},
      {"none", {2, 0, 0, 4, 0, 0}},
      {"xMidYMid slice", {4, 0, 0, 4, -100, 0}},
      {"xMinYMin", {2, 0, 0, 2, 0, 0}},
      {"xMaxYMax meet", {2, 0, 0, 2, 0, 100}},
      {"xMinYMax slice", {4, 0, 0, 4, 0, 0}},
      {"xMaxYMin slice", {4, 0, 0, 4, -200, 0}},
      {"defer xMinYMin", {2, 0, 0, 2, 0, 0}},
      {"xMinYMin sideways", {2, 0, 0, 2, 0, 50}},
      {"xLeftYTop", {2, 0, 0, 2, 0, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(svg_viewbox_transform("0 0 100 50", 200, 200, parse_svg_aspect(c.value)), c.expected) << c.value;
  }
}

TEST(SvgDocumentParse, IntrinsicSize) {
  struct Case {
    const char* attributes;
    SvgIntrinsicSize expected;
  };
  // Sizes are in points and the third value is width over height. 200 pixels are 200 * 0.75 = 150
  // points, and a missing side follows from the ratio: 150 / 2 = 75. Percentages, em lengths, zero
  // and negative sizes count as absent, because nothing here gives them a base or a meaning.
  // Without a viewBox the ratio needs both sides.
  const Case cases[] = {
      {"width='200' height='100' viewBox='0 0 100 50'", {150.0f, 75.0f, 2.0f}},
      {"width='2in' height='72pt'", {144.0f, 72.0f, 2.0f}},
      {"width='200px' viewBox='0 0 100 50'", {150.0f, 75.0f, 2.0f}},
      {"height='100' viewBox='0 0 100 50'", {150.0f, 75.0f, 2.0f}},
      {"viewBox='0 0 100 50'", {std::nullopt, std::nullopt, 2.0f}},
      {"width='50%' height='2em' viewBox='0 0 30 10'", {std::nullopt, std::nullopt, 3.0f}},
      {"width='100'", {75.0f, std::nullopt, std::nullopt}},
      {"width='-5' height='0'", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + c.attributes + "/>";
    EXPECT_EQ(svg_intrinsic_size(text), c.expected) << c.attributes;
  }
  // A DOCTYPE does not get in the way of the root's attributes, and the ratio here comes from
  // width and height alone.
  EXPECT_EQ(svg_intrinsic_size("<!DOCTYPE svg><svg width='10' height='10'/>"),
            (SvgIntrinsicSize{7.5f, 7.5f, 1.0f}));
}

TEST(SvgDocumentParse, ViewBoxFit) {
  struct Case {
    const char* view_box;
    SvgTransform expected;
  };
  // Second row: the scale is min(200/50, 200/100) = 2. The width uses 100 of 200, so centring adds
  // 50 and the origin takes off 10 * 2, giving 30. The height fits exactly, which leaves 0 - 20 =
  // -20.
  const Case cases[] = {
      {"0 0 100 50", {2, 0, 0, 2, 0, 50}},
      {"10,10,50,100", {2, 0, 0, 2, 30, -20}},
      // Unusable viewBoxes count as none: user units are CSS pixels.
      {"", kSvgPixelTransform},
      {"0 0 0 50", kSvgPixelTransform},
      {"0 0 -1 50", kSvgPixelTransform},
      {"0 0 100", kSvgPixelTransform},
      {"0 0 nan 50", kSvgPixelTransform},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_viewbox_transform(c.view_box, 200, 200), c.expected) << c.view_box;
  const auto d = parse("<rect width='100' height='50'/>", 200, 200, "viewBox='0 0 100 50'");
  // Segment 2 of a rect is the corner opposite its start: (100, 50) becomes (100 * 2, 50 * 2 +
  // 50).
  EXPECT_EQ(shape(d).path[2], SvgPathSegment::line_to(200, 150));
}

// <svg width="100" height="60"> gets a 75 x 45 pt box; without a viewBox its
// user units are pixels, so the corner rect ends at the box's corner and
// strokes scale with it.
TEST(SvgDocumentParse, NoViewBoxDrawsPixelsIntoThePointBox) {
  const auto d = SvgDocument::parse(
      "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='60'>"
      "<rect x='90' y='50' width='10' height='10' fill='red' stroke='blue' stroke-width='4'/></svg>",
      Pt::from_f32(75), Pt::from_f32(45));
  ASSERT_EQ(d.items().size(), 1u);
  // A pixel is 0.75 points: 90 * 0.75 = 67.5 and 50 * 0.75 = 37.5.
  EXPECT_EQ(shape(d).path[0], SvgPathSegment::move_to(67.5f, 37.5f));
  EXPECT_EQ(shape(d).path[2], SvgPathSegment::line_to(75, 45));
  EXPECT_FLOAT_EQ(shape(d).style.stroke_width, 3.0f);
}

TEST(SvgWalker, OpacitiesMultiply) {
  const auto d = parse("<g opacity='0.5' fill-opacity='0.5'><rect width='1' height='1' fill-opacity='0.5'/></g>");
  // The group's opacity and both fill opacities multiply, 0.5 * 0.5 * 0.5 = 0.125. The stroke sees
  // only the group's opacity.
  EXPECT_FLOAT_EQ(shape(d).style.fill_opacity, 0.125f);
  EXPECT_FLOAT_EQ(shape(d).style.stroke_opacity, 0.5f);
}

TEST(SvgWalker, CascadeStrength) {
  struct Case {
    const char* css;
    const char* attrs;
    Color expected;
  };
  // From weak to strong: presentation attribute, style rule, inline style. Among rules an id beats
  // a type, the later of two equals wins, and !important beats specificity. Within one inline
  // style, !important also beats a later declaration. A declaration that cannot be read is skipped
  // without losing its neighbours.
  const Case cases[] = {
      {"rect { fill: red }", "fill='blue'", Color{1, 0, 0}},
      {"rect { fill: red }", "fill='blue' style='fill: green'", Color{0, 128.0f / 255.0f, 0}},
      {"rect { fill: blue !important }", "style='fill: green'", Color{0, 128.0f / 255.0f, 0}},
      {"#r { fill: red } rect { fill: blue }", "id='r'", Color{1, 0, 0}},
      {"rect { fill: blue } rect { fill: red }", "", Color{1, 0, 0}},
      {"rect { fill: red !important } #r { fill: blue }", "id='r'", Color{1, 0, 0}},
      {"rect { fill: red }", "style='fill: blue !important; fill: green'", Color{0, 0, 1}},
      {"rect { fill: red; junk; stroke-width: 3 }", "", Color{1, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto d = parse(std::string("<style>") + c.css + "</style><rect width='1' height='1' " + c.attrs + "/>");
    ASSERT_EQ(d.items().size(), 1u) << c.css;
    EXPECT_EQ(shape(d).style.fill, c.expected) << c.css << " / " << c.attrs;
  }
  // Drawing tools often wrap their style sheets in CDATA, so its content has to reach the CSS
  // reader like plain text.
  const auto cdata = parse("<style><![CDATA[ rect { stroke: blue; stroke-width: 2mm } ]]></style>"
                           "<rect width='1' height='1'/>");
  EXPECT_EQ(shape(cdata).style.stroke, (Color{0, 0, 1}));
  EXPECT_EQ(shape(cdata).style.stroke_width, 2.0f);
}

TEST(SvgWalker, UseAppliesItsTranslationUnderItsTransform) {
  const auto d = parse(
      "<defs><path id='p' d='M1 0 L2 0' transform='rotate(90)' stroke='black'/></defs>"
      "<use href='#p' x='10' y='5' transform='scale(2)'/>");
  // The path inside defs is not drawn where it stands, so the one item is the copy made by use.
  ASSERT_EQ(d.items().size(), 1u);
  // (1, 0) -> rotate -> (0, 1) -> +(10, 5) -> (10, 6) -> scale 2 -> (20, 12)
  EXPECT_EQ(shape(d).path[0], SvgPathSegment::move_to(20, 12));
}

TEST(SvgWalker, WhatIsNotDrawn) {
  // The reasons differ from row to row. References that are missing, external or absent draw
  // nothing, and neither do elements the walker does not enter. Below the root, names are
  // case-sensitive, so Rect is unknown. An image item holds only an upright rectangle, so a
  // rotated image cannot be expressed. Shapes are dropped when they have no area, no path data or
  // nothing to paint them with; a stroke of width 0 does not count as paint.
  const char* bodies[] = {
      "<use href='#missing'/>",
      "<use href='other.svg#r'/><rect id='r0' width='0' height='1'/>",
      "<use/>",
      "<Rect width='1' height='1'/>",
      "<a><rect width='1' height='1'/></a>",
      "<defs><rect width='1' height='1'/></defs>",
      "<symbol id='s'><rect width='1' height='1'/></symbol><use href='#s'/>",
      "<image href='x.png' width='10' height='10' transform='rotate(30)'/>",
      "<image width='10' height='10'/>",
      "<path/>",
      "<path d=''/>",
      "<path d='#'/>",
      "<rect width='1' height='1' fill='none'/>",
      "<rect width='1' height='1' fill='none' stroke='red' stroke-width='0'/>",
  };
  for (const char* b : bodies) EXPECT_TRUE(parse(b).empty()) << b;
}

TEST(SvgWalker, NestedSvgAndDefsGroups) {
  const auto d = parse("<svg x='50' width='10'><rect width='100' height='1'/></svg>"
                       "<defs><g id='g'><rect x='3' width='1' height='1'/></g></defs><use xlink:href='#g'/>");
  ASSERT_EQ(d.items().size(), 2u);
  // The inner svg is walked as a plain group: its x of 50 and width of 10 neither move nor cut the
  // rect.
  EXPECT_EQ(shape(d, 0).path[1], SvgPathSegment::line_to(100, 0));
  EXPECT_EQ(shape(d, 1).path[0], SvgPathSegment::move_to(3, 0));
}

TEST(SvgWalker, Images) {
  const auto d = parse("<image href='a.png' x='10' y='20' width='30' height='40' transform='scale(-1, 1)'/>");
  ASSERT_EQ(d.items().size(), 1u);
  const auto& img = std::get<SvgImageItem>(d.items()[0]);
  // Mirroring maps the span 10 to 40 onto -40 to -10. The item stores the new left edge and a
  // positive width, so the flip itself is not recorded.
  EXPECT_EQ(img, (SvgImageItem{"a.png", -40, 20, 30, 40}));
}

TEST(SvgWalker, StrokeScale) {
  struct Case {
    const char* transform;
    float width, dash;
  };
  // One number has to stand for both axes, and the results fit the square root of the area scale:
  // sqrt(3 * 3) = 3 and sqrt(2 * 0.5) = 1. Dashes use the same factor, 5 * 3 = 15 and 5 * 1 = 5.
  for (const Case& c : {Case{"scale(3)", 3, 15}, Case{"scale(2, 0.5)", 1, 5}}) {
    const auto d = parse(std::string("<line x2='1' stroke='red' stroke-dasharray='5 5' transform='") + c.transform +
                         "'/>");
    EXPECT_FLOAT_EQ(shape(d).style.stroke_width, c.width) << c.transform;
    EXPECT_EQ(shape(d).style.dash_array, (std::vector<float>{c.dash, c.dash})) << c.transform;
  }
}

TEST(SvgGradients, MappingOntoTheBox) {
  struct Case {
    const char* gradient;
    canvas::Shading expected;
  };
  const std::vector<canvas::ShadingStop> stops{{0, Color{1, 0, 0}}, {1, Color{0, 0, 1}}};
  // The second offset lies past the end and is clamped, so 150% is expected as 1.
  const std::string stop_xml = "<stop offset='0' stop-color='red'/><stop offset='150%' stop-color='blue'/>";
  // Scaled by 2, the rect covers x 20 to 220 and y 20 to 120. A linear gradient without
  // coordinates runs along the top edge of that box. The plain radial one is centred at (120, 70),
  // and its radius of 50 is half of the shorter side, so it stays a circle in a box that is not
  // square.
  const Case cases[] = {
      {"<linearGradient id='g'>", canvas::shading::Axial{20, 20, 220, 20, stops}},
      {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='100' y2='0'>",
       canvas::shading::Axial{0, 0, 100, 0, stops}},
      {"<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='100'>",
       canvas::shading::Axial{0, 20, 100, 20, stops}},
      {"<radialGradient id='g'>", canvas::shading::Radial{120, 70, 0, 120, 70, 50, stops}},
      {"<radialGradient id='g' gradientTransform='scale(2)'>", canvas::shading::Radial{240, 140, 0, 240, 140, 100, stops}},
  };
  for (const Case& c : cases) {
    // Cuts the element name out of the opening tag, from after the bracket to the first space, to
    // build the matching end tag.
    const std::string tag = std::string(c.gradient).substr(1, std::string(c.gradient).find(' ') - 1);
    const auto d = parse("<defs>" + std::string(c.gradient) + stop_xml + "</" + tag +
                         "></defs><rect x='10' y='10' width='100' height='50' fill='url(#g)' transform='scale(2)'/>");
    ASSERT_EQ(d.items().size(), 1u) << c.gradient;
    EXPECT_EQ(shape(d).style.fill_shading, c.expected) << c.gradient;
  }
}

TEST(SvgGradients, StopsAndReferences) {
  // Gradient b has no stops and borrows those of a through its link, while keeping its own x1. The
  // stop with the unreadable offset is dropped. A class rule beats the attribute, but its bogus
  // colour falls back to the attribute's white, and an inline style beats both.
  const auto d = parse(
      "<style>.s { stop-color: blue } .t { stop-color: bogus }</style>"
      "<linearGradient id='a'><stop offset='0.5' class='s' stop-color='red'/><stop offset='x' stop-color='red'/>"
      "<stop offset='1'/><stop offset='1' class='t' stop-color='white'/>"
      "<stop offset='1' stop-color='red' style='stop-color: orange'/></linearGradient>"
      "<linearGradient id='b' xlink:href='#a' x1='0.5'/>"
      "<linearGradient id='c'><stop offset='0' stop-color='red'/></linearGradient>"
      "<linearGradient id='c'><stop offset='0' stop-color='green'/></linearGradient>"
      "<rect width='10' height='10' fill='url(#b)'/><rect width='10' height='10' fill='url(#c)'/>"
      "<rect width='10' height='0.000' fill='url(#c)' stroke='red'/><rect width='10' height='10' fill='url(#none)'/>");
  // Four rects give three items: the last one names a gradient that does not exist and has no
  // stroke, so nothing is left to paint.
  ASSERT_EQ(d.items().size(), 3u);
  const auto& a = std::get<canvas::shading::Axial>(shape(d, 0).style.fill_shading->v);
  // The stop without any stop-color is black, its initial value.
  EXPECT_EQ(a.stops, (std::vector<canvas::ShadingStop>{{0.5f, Color{0, 0, 1}},
                                                       {1, Color{0, 0, 0}},
                                                       {1, Color{1, 1, 1}},
                                                       {1, Color{1, 165 / 255.0f, 0}}}));
  // x1 is a fraction of the box: 0.5 * 10 = 5.
  EXPECT_EQ(a.x0, 5.0f);
  const auto& c = std::get<canvas::shading::Axial>(shape(d, 1).style.fill_shading->v);
  // Of two gradients with one id the later wins, the reverse of the rule for entities above.
  EXPECT_EQ(c.stops[0].color, (Color{0, 128 / 255.0f, 0}));  // the CSS green
  // A box without height gives the gradient nothing to map onto, so the fill is dropped and only
  // the red stroke keeps the item alive.
  EXPECT_FALSE(shape(d, 2).style.fill_shading);
  EXPECT_FALSE(shape(d, 2).style.fill);
}

TEST(SvgClipPaths, Resolution) {
  struct Case {
    const char* defs;
    bool clipped;
    bool evenodd;
    std::size_t segments;
  };
  // A reference to something other than a clipPath, or to one without usable shapes, leaves the
  // rect unclipped instead of hiding it. A circle is six segments and a rect five, so two circles
  // make 12. The use that points back at its own clipPath is skipped, and the rect next to it
  // still counts.
  const Case cases[] = {
      {"<rect id='c' width='5' height='5'/>", false, false, 0},
      {"<clipPath id='c'><text>x</text></clipPath>", false, false, 0},
      {"<clipPath id='c' clip-rule='EvenOdd'><circle r='3'/><circle cx='2' r='3'/></clipPath>", true, true, 12},
      {"<clipPath id='c'><use href='#c'/><rect width='5' height='5'/></clipPath>", true, false, 5},
  };
  for (const Case& c : cases) {
    const auto d = parse(std::string("<defs>") + c.defs + "</defs><rect width='9' height='9' clip-path='url(#c)'/>");
    ASSERT_EQ(d.items().size(), 1u) << c.defs;
    EXPECT_EQ(shape(d).clip.has_value(), c.clipped) << c.defs;
    if (!c.clipped) continue;
    EXPECT_EQ(shape(d).clip_evenodd, c.evenodd) << c.defs;
    EXPECT_EQ(shape(d).clip->size(), c.segments) << c.defs;
  }
  // The clip's own transform comes first, then that of the clipped shape. The corner (0, 0) moves
  // to (10, 0) and scales to (20, 0), and (10, 10) goes to (20, 10) and then (40, 20). The copy
  // made by use starts at 5 + 10 = 15, scaled to 30. The rect r is not drawn for lack of paint,
  // yet its outline still adds to the clip.
  const auto t = parse("<clipPath id='c' transform='translate(10, 0)'><rect width='10' height='10'/>"
                       "<use href='#r' x='5'/></clipPath><rect id='r' width='1' height='1' fill='none'/>"
                       "<g clip-path='url(#c)'><rect width='9' height='9' clip-path='url(#c)' transform='scale(2)'/>"
                       "<rect width='1' height='1'/></g>");
  ASSERT_EQ(t.items().size(), 2u);
  EXPECT_EQ(shape(t).clip->at(0), SvgPathSegment::move_to(20, 0));
  EXPECT_EQ(shape(t).clip->at(2), SvgPathSegment::line_to(40, 20));
  EXPECT_EQ(shape(t).clip->at(5), SvgPathSegment::move_to(30, 0));
  EXPECT_FALSE(shape(t, 1).clip);
}

TEST(SvgShapeItems, RoundingAndBoundingBoxes) {
  std::vector<SvgItem> items;
  SvgStyle s;
  // A default style fills with black, so the colour has to go for the gradient reference to be the
  // only fill.
  s.fill.reset();
  s.fill_ref = "g";
  SvgGradientMap g;
  g.emplace("g", SvgLinearGradient{{{0, Color{}}}, {0.0f}, {0.0f}, {1.0f}, {1.0f}, false, std::nullopt});
  push_svg_shape(items, {SvgPathSegment::move_to(1.0f / 3.0f, 0), SvgPathSegment::curve_to(0, -5, 10, 15, 10, 10)},
                 s, kIdentityTransform, g, std::nullopt);
  ASSERT_EQ(items.size(), 1u);
  const auto& item = std::get<SvgShapeItem>(items[0]);
  // Coordinates are kept to three decimals.
  EXPECT_EQ(item.path[0].p[0], 0.333f);
  // The box covers the curve's control points, not just the curve: y runs from -5 to 15 although
  // the end points lie at 0 and 10. The gradient from (0, 0) to (1, 1) therefore spans (0, -5) to
  // (10, 15).
  EXPECT_EQ(item.style.fill_shading, (canvas::Shading(canvas::shading::Axial{0, -5, 10, 15, {{0, Color{}}}})));
  // Non-finite coordinates become 0.
  items.clear();
  push_svg_shape(items, {SvgPathSegment::move_to(NAN, INFINITY)}, SvgStyle{}, kIdentityTransform, {}, std::nullopt);
  EXPECT_EQ(std::get<SvgShapeItem>(items[0]).path[0], SvgPathSegment::move_to(0, 0));
}

// Hostile documents end bounded (the caps mark them truncated) and without
// non-finite numbers.
TEST(SvgHostile, DocumentsEndBounded) {
  // Each level refers ten times to the one below, so full expansion would draw 10^10 rects from a
  // short text.
  std::string fan = "<defs><g id='l0'><rect width='1' height='1'/></g>";
  for (int i = 1; i <= 10; ++i) {
    fan += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) fan += "<use href='#l" + std::to_string(i - 1) + "'/>";
    fan += "</g>";
  }
  fan += "</defs><use href='#l10'/>";
  // 100,000 nested groups test the depth limit; a walk that recursed this far could exhaust the
  // stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<g>";
  deep += "<rect width='1' height='1'/>";
  for (int i = 0; i < 100000; ++i) deep += "</g>";
  struct Case {
    std::string body;
    bool truncated;
  };
  // A cycle is not a truncation: the use that closes the loop is skipped and the rest is complete,
  // so only the fan and the deep nesting set the flag. In the path, 1e39 overflows a float, whose
  // largest value is about 3.4e38.
  const Case cases[] = {
      {fan, true},
      {"<g id='a'><use href='#a'/><rect width='1' height='1'/></g>", false},
      {"<use id='u' href='#u'/>", false},
      {"<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>", false},
      {deep, true},
      {"<path d='M nan 0 L 1e39 1 L inf inf A 1e38 1e38 0 1 1 3e38 -3e38' stroke='red'/>", false},
  };
  for (const Case& c : cases) {
    const auto d = parse(c.body);
    EXPECT_EQ(d.truncated(), c.truncated) << c.body.substr(0, 60);
    // The budget follows the document's size: a drawing of a few kilobytes
    // gets a few tens of thousands of shapes, however far `use` fans out.
    EXPECT_LE(d.items().size(), std::size_t{70000});
    for (const SvgItem& item : d.items()) {
      if (const auto* s = std::get_if<SvgShapeItem>(&item)) {
        for (const SvgPathSegment& seg : s->path)
          for (float v : seg.p) ASSERT_TRUE(std::isfinite(v));
      }
    }
  }
}

// The budget grows with the document: large drawings that need no `use`
// are drawn whole, while reuse of a long path stops at its segment share.
TEST(SvgHostile, BudgetFollowsTheDocumentSize) {
  std::string many;
  for (int i = 0; i < 150000; ++i) many += "<rect width='1' height='1'/>";
  const auto big = parse(many);
  EXPECT_FALSE(big.truncated());
  // More than twice the 70,000 allowed above, and still complete, because each rect has its own
  // text in the source.
  EXPECT_EQ(big.items().size(), 150000u);

  std::string long_path = "<path d='M0 0";
  for (int i = 0; i < 300000; ++i) long_path += " L1 1";
  long_path += "'/>";
  const auto drawn = parse(long_path);
  EXPECT_FALSE(drawn.truncated());
  ASSERT_EQ(drawn.items().size(), 1u);
  // One move plus 300,000 lines.
  EXPECT_EQ(std::get<SvgShapeItem>(drawn.items()[0]).path.size(), 300001u);

  // The path has 1,001 segments, so 2,000 uses would give about two million from some 37,000 bytes
  // of text. The limit checked below is close to 299,000.
  std::string reused = "<defs><path id='p' d='M0 0";
  for (int i = 0; i < 1000; ++i) reused += " L1 1";
  reused += "'/></defs>";
  for (int i = 0; i < 2000; ++i) reused += "<use href='#p'/>";
  const auto capped = parse(reused);
  EXPECT_TRUE(capped.truncated());
  std::size_t segments = 0;
  for (const SvgItem& item : capped.items()) segments += std::get<SvgShapeItem>(item).path.size();
  EXPECT_LE(segments, reused.size() + 256 + (std::size_t{1} << 18));  // with the svg element around it
}

}  // namespace
}  // namespace qv::svg
