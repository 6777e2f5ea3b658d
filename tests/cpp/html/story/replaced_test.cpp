/*
 * Checks how img elements, inline svg elements and list-style images become layout flowables, and
 * how an element's children are classed as inline or as content. Most tests take one path: a
 * StoryFixture parses a fragment, enter() computes the element's style, a build function turns
 * node, style and context into a LayoutItem, and content_of() reaches the picture for the
 * assertions. Switches and caches are set on the fixture's context before the build call that
 * should see them. Expected sizes are in thousandths of a point, with a CSS pixel as 0.75 pt, so
 * 400 by 300 pixels are 300000 by 225000.
 */
#include "html/story/replaced.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/resolution.h"
#include "diag/diag_log.h"
#include "image/encode.h"
#include "layout/background_paint.h"
#include "layout/image_flowable.h"
#include "layout/svg_flowable.h"
#include "html/story/replaced_box.h"
#include "replaced_fixture.h"

namespace qv::html {
namespace {

using canvas::Pt;
using s5_testing::StoryFixture;

// Fills each channel, alpha included, with 90, since the tests look at the size of a picture and
// not at its colours. Widening w to size_t before the product keeps the byte count from wrapping
// in 32 bits.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
  image::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 90)};
  return image::encode_png(img).value();
}

// The sizes are chosen for easy ratios: photo.png is 4:3 (300 by 225 pt), wide.png is 2:1 (75 by
// 37.5 pt), and pic.svg has a square viewBox and no width or height. Names such as missing.png are
// left out on purpose by the cases that need a picture that is not found, so adding them here
// would change those results.
std::shared_ptr<const assets::AssetBundle> test_assets() {
  auto bundle = std::make_shared<assets::AssetBundle>();
  bundle->add(assets::Asset{"photo.png", png_of(400, 300), std::nullopt, false, assets::AssetKind::Image});
  bundle->add(assets::Asset{"wide.png", png_of(100, 50), std::nullopt, false, assets::AssetKind::Image});
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='5' height='5'/></svg>";
  bundle->add(assets::Asset{"pic.svg", {svg.begin(), svg.end()}, std::nullopt, false, assets::AssetKind::Svg});
  return bundle;
}

// The image or drawing inside a box sized at layout, else the flowable.
const layout::Flowable* content_of(const layout::Flowable* f) {
  // The result points into the item, which must outlive it. A null flowable passes through both
  // branches as null, so the callers' null assertions catch it.
  if (const auto* box = dynamic_cast<const ReplacedBoxFlowable*>(f)) return &box->content();
  return f;
}

// Takes the first svg in node order and serializes it together with its subtree. The result is an
// own string, so it outlives the local Dom.
std::string serialize_first_svg(std::string_view html) {
  const Dom dom = Dom::parse(html);
  for (NodeId n = 0; n < dom.size(); ++n) {
    if (dom.is_element(n) && dom.local_name(n) == "svg") return serialize_inline_svg(dom, n);
  }
  // Cannot equal a serialized svg, so a fragment that parsed without one fails the comparison
  // visibly.
  return "<no svg>";
}

// The namespace declaration as the serializer writes it, 34 characters long; the byte count in
// CompileIsTimedWithItsBytes depends on that length.
constexpr std::string_view kNs = "xmlns=\"http://www.w3.org/2000/svg\"";

// Attributes come out sorted by name and in double quotes, elements without children still get an
// end tag, and comments are dropped. Character references are decoded by the parser and escaped
// again on output, so an apostrophe inside a value becomes &apos; even though the html held it
// plainly. For the two lang attributes the unprefixed one wins although it stands second in the
// html.
TEST(SerializeInlineSvg, Markup) {
  struct Case {
    const char* html;
    std::string expected;
  };
  const Case cases[] = {
      {"<svg viewBox='0 0 10 10'><rect width=1 /></svg>",
       "<svg viewBox=\"0 0 10 10\" " + std::string(kNs) + "><rect width=\"1\"></rect></svg>"},
      // An own xmlns is kept once (it sorts after the plain attributes).
      {"<svg xmlns='http://www.w3.org/2000/svg' width=4></svg>", "<svg width=\"4\" " + std::string(kNs) + "></svg>"},
      // Nested svg elements get their own namespace.
      {"<svg><svg></svg></svg>", "<svg " + std::string(kNs) + "><svg " + std::string(kNs) + "></svg></svg>"},
      {"<svg><text data-x=\"a&quot;b'c&amp;d<>\">1 &lt; 2 &amp; 3 > 0</text><!-- gone --></svg>",
       "<svg " + std::string(kNs) +
           "><text data-x=\"a&quot;b&apos;c&amp;d&lt;&gt;\">1 &lt; 2 &amp; 3 &gt; 0</text></svg>"},
      // Prefixes are dropped; the first of two equal names is written.
      {"<svg xmlns:xlink='http://www.w3.org/1999/xlink'><a href='#a' xlink:href='#b'></a></svg>",
       "<svg xlink=\"http://www.w3.org/1999/xlink\" " + std::string(kNs) + "><a href=\"#a\"></a></svg>"},
      {"<svg><g xml:lang='de' lang='fr'></g></svg>", "<svg " + std::string(kNs) + "><g lang=\"fr\"></g></svg>"},
      {"<svg><use xlink:href='#c'></use></svg>", "<svg " + std::string(kNs) + "><use href=\"#c\"></use></svg>"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize_first_svg(c.html), c.expected) << c.html;
}

// Two attributes that differ only by their prefix once made the markup
// unreadable and the drawing vanished.
TEST(SerializeInlineSvg, PrefixedTwinsStillDraw) {
  // The first case pairs lang with xml:lang, the second href with xlink:href. XML forbids two
  // equal attribute names on one element, so writing both without their prefixes would give markup
  // an XML parser rejects.
  const char* cases[] = {
      "<svg viewBox='0 0 10 10'><rect xml:lang='de' lang='fr' width=5 height=5 /></svg>",
      "<svg viewBox='0 0 10 10' xmlns:xlink='http://www.w3.org/1999/xlink'><defs><rect id=r width=5 height=5 />"
      "</defs><use href='#r' xlink:href='#r' /></svg>",
  };
  for (const char* html : cases) {
    StoryFixture fx(html);
    const NodeId svg = fx.by_tag("svg");
    // The style that enter() returns by reference is kept on the heap by the fixture, so it stays
    // valid through the build and through later enter() calls.
    const LayoutItem item = build_inline_svg_item(svg, fx.enter(svg, false), fx.ctx);
    const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(content_of(item.flowable.get()));
    ASSERT_NE(drawing, nullptr);
    // Checked before the document is dereferenced. The emptiness check after it is the real point:
    // a document can exist and still hold nothing to draw.
    ASSERT_TRUE(drawing->document());
    EXPECT_FALSE(drawing->document()->empty()) << drawing->svg();
  }
}

// The 3000 open groups are never closed in the html; the parser closes them when it meets the svg
// end tag. The serializer may leave out what lies deeper than kMaxWalkDepth, but must still write
// an end tag for each start tag it wrote.
TEST(SerializeInlineSvg, DeepNestingStaysBalanced) {
  std::string html = "<svg>";
  for (int i = 0; i < 3000; ++i) html += "<g>";
  html += "</svg>";
  const std::string out = serialize_first_svg(html);
  std::size_t opens = 0, closes = 0;
  // Neither search finds the other's tag, because the slash breaks the match, so the two counts
  // are independent.
  for (std::size_t p = out.find("<g>"); p != std::string::npos; p = out.find("<g>", p + 1)) ++opens;
  for (std::size_t p = out.find("</g>"); p != std::string::npos; p = out.find("</g>", p + 1)) ++closes;
  EXPECT_EQ(opens, closes);
  // Without this, output with no groups at all would pass as balanced.
  EXPECT_GT(opens, 0u);
  EXPECT_LE(opens, kMaxWalkDepth);
  EXPECT_TRUE(out.ends_with("</svg>"));
}

// A fragment placed after the body tag, its stylesheet, and the expected content size in
// thousandths of a point.
struct ImageCase {
  const char* html;
  const char* css;
  int width_milli;
  int height_milli;
};

// Reads the sizes given at build time; wrap() is not called, so no containing block is known yet.
// width=200 gives 200 * 0.75 = 150 pt, and the 4:3 ratio gives 112.5 pt of height. A picture that
// is not found gets a box of 4 by 3 times the font size: 80 by 60 at 20 pt, 48 by 36 at 12 pt. An
// unreadable width such as abc is ignored, a style width beats the attribute, and a side that
// would come out as zero is raised to 1 pt.
TEST(BuildImageItem, BoxSizes) {
  const ImageCase cases[] = {
      {"<img src=photo.png width=200>", "", 150000, 112500},
      {"<img src=photo.png width='200px'>", "", 150000, 112500},
      {"<img src=photo.png height=75>", "", 75000, 56250},
      {"<img src=missing.png>", "", 48000, 36000},
      {"<img src=wide.png>", "", 75000, 37500},
      {"<img src=missing.png class=half>", ".half{width:50%}", 150000, 36000},
      // A drawing's viewBox gives its ratio (pic.svg is square).
      {"<img src=pic.svg style='height:90pt'>", "", 90000, 90000},
      {"<img src=photo.png width=0>", "", 1000, 1000},
      {"<img src=missing.png width=abc height=20>", "", 48000, 15000},
      {"<img src=photo.png style='width:30pt' width=400 height=20>", "", 30000, 15000},
      {"<img src=missing.png style='font-size:20pt'>", "", 80000, 60000},
      {"<img src=missing.png width=inf>", "", 1000, 36000},
  };
  for (const ImageCase& c : cases) {
    StoryFixture fx(std::string("<body>") + c.html, c.css, test_assets());
    const NodeId img = fx.by_tag("img");
    const style::ComputedStyle& style = fx.enter(img, false);
    const LayoutItem item = build_image_item(img, style, fx.ctx);
    const layout::Flowable* f = content_of(item.flowable.get());
    canvas::Size size;
    if (const auto* image = dynamic_cast<const layout::ImageFlowable*>(f)) {
      size = {image->width, image->height};
    } else if (const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(f)) {
      size = {drawing->width(), drawing->height()};
    } else {
      // A non-fatal failure and a skip, so one wrong flowable type does not hide the results of
      // the remaining cases.
      ADD_FAILURE() << "no image flowable for " << c.html;
      continue;
    }
    EXPECT_EQ(size.width.to_milli(), c.width_milli) << c.html;
    EXPECT_EQ(size.height.to_milli(), c.height_milli) << c.html;
  }
}

// The same builders, but with the size settled by wrap(). A picture without a given size shrinks
// to the available width, while a given one may overflow: width=800 is 600 pt and stays so in a
// 200 pt block until max-width: 100% brings it to 200 by 150. A limit on one side moves the other
// by the ratio: max-height: 75pt on a 300 by 225 picture gives a width of 75 * 4 / 3 = 100 pt.
// With both sides given, the ratio no longer ties them.
TEST(BuildImageItem, SizesSettleAgainstTheContainingBlock) {
  struct Case {
    const char* html;
    const char* css;
    // Whole points, unlike the expected sizes; they are multiplied by 1000 at the wrap() call.
    int available_width;  // points
    int available_height;
    int width_milli;
    int height_milli;
  };
  // photo.png is 300 x 225 pt, wide.png 75 x 37.5 pt.
  const Case cases[] = {
      {"<img src=photo.png>", "", 150, 800, 150000, 112500},
      {"<img src=photo.png>", "", 500, 800, 300000, 225000},
      {"<img src=photo.png>", "img { width: 50% }", 200, 800, 100000, 75000},
      {"<img src=photo.png>", "img { max-width: 100pt }", 500, 800, 100000, 75000},
      {"<img src=photo.png>", "img { max-width: 50% }", 100, 800, 50000, 37500},
      {"<img src=photo.png>", "img { max-height: 75pt }", 500, 800, 100000, 75000},
      {"<img src=wide.png>", "img { min-width: 150pt }", 500, 800, 150000, 75000},
      {"<img src=photo.png width=800>", "", 200, 800, 600000, 450000},
      {"<img src=photo.png width=800>", "img { max-width: 100% }", 200, 800, 200000, 150000},
      // Both sides given: each is limited on its own.
      {"<img src=photo.png width=400 height=20>", "img { max-width: 100pt }", 500, 800, 100000, 15000},
      // A share of a height that is not known counts as no height.
      {"<img src=photo.png>", "img { height: 50% }", 500, 800, 300000, 225000},
      {"<img src=photo.png>", "img { position: absolute; width: 100%; height: 100% }", 300, 200, 300000, 200000},
      {"<svg viewBox='0 0 200 100' style='width: 100%'></svg>", "", 300, 800, 300000, 150000},
      {"<svg style='position: absolute; width: 100%; height: 100%'></svg>", "", 300, 225, 300000, 225000},
      {"<svg viewBox='0 0 200 100' style='max-width: 50pt'></svg>", "", 500, 800, 50000, 25000},
      // A drawing with only a viewBox has a ratio and no size: as wide as
      // the containing block, as an image with a ratio alone.
      {"<svg viewBox='0 0 200 100'></svg>", "", 50, 800, 50000, 25000},
      {"<svg viewBox='0 0 200 100'></svg>", "", 500, 800, 500000, 250000},
      {"<img src=pic.svg>", "", 120, 800, 120000, 120000},
      // With a size of its own, it keeps it.
      {"<svg width='200' viewBox='0 0 200 100'></svg>", "", 500, 800, 150000, 75000},
  };
  for (const Case& c : cases) {
    StoryFixture fx(std::string("<body>") + c.html, c.css, test_assets());
    // The start of the case's html picks both the element to look up and the builder, so a case
    // for an inline drawing has to begin with its svg tag.
    const bool drawing = std::string_view(c.html).starts_with("<svg");
    const NodeId node = fx.by_tag(drawing ? "svg" : "img");
    const style::ComputedStyle& style = fx.enter(node, false);
    const LayoutItem item = drawing ? build_inline_svg_item(node, style, fx.ctx) : build_image_item(node, style, fx.ctx);
    const canvas::Size size =
        item.flowable->wrap(layout::LayoutContext{}, Pt::from_milli(c.available_width * 1000), Pt::from_milli(c.available_height * 1000));
    EXPECT_EQ(size.width.to_milli(), c.width_milli) << c.html << " " << c.css;
    EXPECT_EQ(size.height.to_milli(), c.height_milli) << c.html << " " << c.css;
  }
}

// wrap() has to come before draw(), because the drawn size is the one the last wrap() settled and
// not the width passed to draw().
TEST(BuildImageItem, DrawnAtTheSettledSize) {
  StoryFixture fx("<body><img src=photo.png><svg viewBox='0 0 10 10' style='width: 50%'><rect width='10' "
                  "height='10'/></svg>",
                  "", test_assets());
  const NodeId img = fx.by_tag("img");
  const LayoutItem image = build_image_item(img, fx.enter(img, false), fx.ctx);
  // 120 pt are available for a picture 300 pt wide, so it shrinks to 120 by 90.
  ASSERT_EQ(image.flowable->wrap(layout::LayoutContext{}, Pt::from_milli(120000), Pt::from_milli(800000)).width.to_milli(), 120000);
  canvas::Canvas canvas(Pt::from_milli(595000), Pt::from_milli(842000));
  // Passes 500 pt of width on purpose: the picture must still be drawn 120 pt wide, as wrapped
  // above.
  image.flowable->draw(layout::LayoutContext{}, canvas, Pt::from_milli(10000), Pt::from_milli(20000), Pt::from_milli(500000),
                       Pt::from_milli(800000));
  std::vector<canvas::cmd::DrawImage> images;
  for (const canvas::Command& c : canvas.commands()) {
    if (const auto* d = c.get_if<canvas::cmd::DrawImage>()) images.push_back(*d);
  }
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width.to_milli(), 120000);
  EXPECT_EQ(images[0].height.to_milli(), 90000);
  // The story's box is kept for the next layout.
  EXPECT_EQ(image.flowable->wrap(layout::LayoutContext{}, Pt::from_milli(800000), Pt::from_milli(800000)).width.to_milli(), 300000);
  // The sizing box answers with the type name of its content, so code that goes by the name sees
  // an image.
  EXPECT_EQ(image.flowable->type_name(), layout::ImageFlowable::kTypeName);
  // Its minimum is its own width (a table column narrower than that still
  // scales it down).
  EXPECT_EQ(image.flowable->preferred_width(), std::optional<Pt>(Pt::from_milli(300000)));
  EXPECT_EQ(image.flowable->min_content_width(), std::optional<Pt>(Pt::from_milli(300000)));

  const NodeId svg = fx.by_tag("svg");
  const LayoutItem drawing = build_inline_svg_item(svg, fx.enter(svg, false), fx.ctx);
  // 50% of the 100 pt available.
  ASSERT_EQ(drawing.flowable->wrap(layout::LayoutContext{}, Pt::from_milli(100000), Pt::from_milli(800000)).width.to_milli(), 50000);
  // The clone is wrapped on its own before it is drawn. Its height of 50 pt shows that both the
  // percentage and the square ratio were carried over: 50% of 100 is 50, and 50 again by the
  // ratio.
  const auto clone = drawing.flowable->clone_box();
  ASSERT_EQ(clone->wrap(layout::LayoutContext{}, Pt::from_milli(100000), Pt::from_milli(800000)).height.to_milli(), 50000);
  canvas::Canvas svg_canvas(Pt::from_milli(595000), Pt::from_milli(842000));
  clone->draw(layout::LayoutContext{}, svg_canvas, Pt(), Pt(), Pt::from_milli(100000), Pt::from_milli(800000));
  EXPECT_FALSE(svg_canvas.commands().empty());
  EXPECT_EQ(clone->type_name(), layout::SvgFlowable::kTypeName);
}

// A source found in the bundle is replaced by a data URI and brings its intrinsic size. One that
// is not found keeps the attribute's text, spaces included, and has no intrinsic size; a missing
// src attribute reads as "image", while an empty one stays empty.
TEST(BuildImageItem, SourcesRolesAndItem) {
  StoryFixture fx("<img src=photo.png class=b><img id=nosrc><img id=empty src=''><img id=raw src=' nowhere.png '>"
                  "<img id=svg src=pic.svg>",
                  ".b{flex-basis:20pt;object-fit:contain}", test_assets());
  {
    const NodeId img = fx.by_tag("img");
    const LayoutItem item = build_image_item(img, fx.enter(img, false), fx.ctx);
    const auto* image = dynamic_cast<const layout::ImageFlowable*>(content_of(item.flowable.get()));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->source().starts_with("data:image/png;base64,"));
    ASSERT_TRUE(image->intrinsic_size());
    EXPECT_EQ(image->intrinsic_size()->width.to_milli(), 300000);
    EXPECT_EQ(image->intrinsic_size()->height.to_milli(), 225000);
    ASSERT_TRUE(image->role);
    EXPECT_EQ(*image->role, "Figure");
    EXPECT_EQ(item.kind, LayoutItemKind::Block);
    // The flex basis is copied from the style to the item. The images without class b, checked
    // below, must leave it unset.
    EXPECT_EQ(item.flex_basis, style::Length::points(Pt::from_milli(20000)));
  }
  const std::pair<const char*, const char*> sources[] = {{"nosrc", "image"}, {"empty", ""}, {"raw", " nowhere.png "}};
  for (const auto& [id, expected] : sources) {
    const NodeId img = fx.by_id(id);
    const LayoutItem item = build_image_item(img, fx.enter(img, false), fx.ctx);
    const auto* image = dynamic_cast<const layout::ImageFlowable*>(content_of(item.flowable.get()));
    ASSERT_NE(image, nullptr) << id;
    EXPECT_EQ(image->source(), expected) << id;
    EXPECT_FALSE(image->intrinsic_size()) << id;
    EXPECT_FALSE(item.flex_basis) << id;
  }
  // This is the id of an img element and not a tag name: the svg comes from the bundle, so
  // build_image_item makes the drawing.
  const NodeId svg_img = fx.by_id("svg");
  const LayoutItem item = build_image_item(svg_img, fx.enter(svg_img, false), fx.ctx);
  const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(content_of(item.flowable.get()));
  ASSERT_NE(drawing, nullptr);
  EXPECT_NE(drawing->svg().find("<rect"), std::string::npos);
  ASSERT_TRUE(drawing->role());
  EXPECT_EQ(*drawing->role(), "Figure");
}

// Like pictures of one story hold one copy of what they have in common: a
// drawing's text and parsed document per text and box, the sizing of boxes
// sized at layout, the tag role, an image's source text. A drawing of the
// same text in another box is parsed for its own box.
TEST(BuildReplacedItems, LikePicturesShareTheirRecords) {
  const std::string rect = "<svg><rect width=20 height=10 fill=red /></svg>";
  StoryFixture fx("<div>" + rect + rect + "<img src=photo.png><img src=photo.png></div><div class=wide>" + rect +
                      "<img src=photo.png class=half></div>",
                  "svg{width:15pt;height:7.5pt}.wide svg{width:40pt;height:20pt}.half{max-width:50%}", test_assets());
  // The context stores only the addresses of the two caches, so both must live until the last
  // build call. Sharing happens only between items built while the same caches are set.
  ParagraphShares shares;
  fx.ctx.paragraph_shares = &shares;
  assets::ImageSourceCache sources;
  fx.ctx.image_sources = &sources;
  std::vector<LayoutItem> svgs, imgs;
  // Node order is document order, so index 0 and 1 are the twins in the first div, and index 2 is
  // the one in div.wide.
  for (NodeId n = 0; n < fx.dom().size(); ++n) {
    if (!fx.dom().is_element(n)) continue;
    if (fx.dom().local_name(n) == "svg") svgs.push_back(build_inline_svg_item(n, fx.enter(n, false), fx.ctx));
    if (fx.dom().local_name(n) == "img") imgs.push_back(build_image_item(n, fx.enter(n, false), fx.ctx));
  }
  ASSERT_EQ(svgs.size(), 3u);
  ASSERT_EQ(imgs.size(), 3u);
  std::vector<const layout::SvgFlowable*> d;
  for (const LayoutItem& item : svgs) {
    d.push_back(dynamic_cast<const layout::SvgFlowable*>(content_of(item.flowable.get())));
    ASSERT_NE(d.back(), nullptr);
  }
  EXPECT_EQ(d[0]->document(), d[1]->document());
  EXPECT_EQ(d[0]->shared_svg(), d[1]->shared_svg());
  EXPECT_EQ(d[0]->role(), d[1]->role());
  // The equal text is asserted first, so that the differing documents below can only come from the
  // box: 40 by 20 pt against 15 by 7.5 pt.
  ASSERT_EQ(d[2]->svg(), d[0]->svg());
  EXPECT_NE(d[2]->document(), d[0]->document());
  EXPECT_EQ(d[2]->width().to_milli(), 40000);
  EXPECT_EQ(d[0]->width().to_milli(), 15000);
  // Each draws as a drawing of its own would.
  for (const layout::SvgFlowable* shared : d) {
    // Built from the same size and text but without the caches. The Figure tag is needed because
    // the built drawings carry that role, and the command lists are compared whole.
    const layout::SvgFlowable alone =
        layout::SvgFlowable(shared->width(), shared->height(), shared->svg()).with_tag("Figure");
    canvas::Canvas a(Pt::from_milli(100000), Pt::from_milli(100000));
    canvas::Canvas b(Pt::from_milli(100000), Pt::from_milli(100000));
    shared->draw(layout::LayoutContext{}, a, Pt(), Pt(), shared->width(), shared->height());
    alone.draw(layout::LayoutContext{}, b, Pt(), Pt(), alone.width(), alone.height());
    // finish() consumes its canvas, hence the moves; each canvas is used for a single comparison.
    EXPECT_EQ(std::move(a).finish().pages.front().commands, std::move(b).finish().pages.front().commands);
  }

  // Here the sizing boxes themselves are wanted, so content_of() is not used.
  std::vector<const ReplacedBoxFlowable*> boxes;
  for (const LayoutItem& item : imgs) {
    boxes.push_back(dynamic_cast<const ReplacedBoxFlowable*>(item.flowable.get()));
    ASSERT_NE(boxes.back(), nullptr);
  }
  EXPECT_EQ(boxes[0]->shared_sizing(), boxes[1]->shared_sizing());
  EXPECT_NE(boxes[2]->shared_sizing(), boxes[0]->shared_sizing());
  // Percentages are held as fractions, so 50% is 0.5. This differing limit is why the third image
  // cannot share the sizing of the first two, although it shares their source text.
  EXPECT_EQ(boxes[2]->sizing().max_width, style::Length::percent(0.5f));
  const auto& first = dynamic_cast<const layout::ImageFlowable&>(boxes[0]->content());
  const auto& second = dynamic_cast<const layout::ImageFlowable&>(boxes[1]->content());
  const auto& third = dynamic_cast<const layout::ImageFlowable&>(boxes[2]->content());
  EXPECT_EQ(first.role, third.role);
  EXPECT_EQ(first.role, d[0]->role());
  ASSERT_TRUE(first.source().starts_with("data:image/png;base64,"));
  EXPECT_EQ(first.shared_source(), second.shared_source());
  EXPECT_EQ(first.shared_source(), third.shared_source());
}

// The first attribute present decides, in the order alt, aria-label, title. An alt that is empty
// or blank still counts as present: it ends the search and leaves the image without alternative
// text, so the label and title after it are not used.
TEST(BuildImageItem, AlternativeTextPrecedence) {
  struct Case {
    const char* attributes;
    std::optional<std::string> alt;
  };
  const Case cases[] = {
      {"alt='A' aria-label='L' title='T'", "A"},
      {"alt='' aria-label='L' title='T'", std::nullopt},
      {"alt='   ' aria-label='L'", std::nullopt},
      {"aria-label='L' title='T'", "L"},
      {"title='T'", "T"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    StoryFixture fx(std::string("<img src=x.png ") + c.attributes + ">");
    const NodeId img = fx.by_tag("img");
    const LayoutItem item = build_image_item(img, fx.enter(img, false), fx.ctx);
    const auto* image = dynamic_cast<const layout::ImageFlowable*>(content_of(item.flowable.get()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->alt(), c.alt) << c.attributes;
  }
}

// The blanks before "/>" matter: in HTML an unquoted value runs on to the next blank or ">", so
// without them the slash would become part of the value.
constexpr const char* kFilterSvg =
    "<svg width=40 height=20 aria-label='Chart'><filter id=f><feGaussianBlur stdDeviation=2 /></filter>"
    "<rect width=10 height=10 filter='url(#f)' /></svg>";

// The same drawing with a filter is built twice. Without the fallback it stays a vector drawing,
// and the form switch reaches it as as_form; with the fallback it becomes a PNG image. Size (40 by
// 20 pixels, so 30 by 15 pt) and alternative text must agree on both roads.
TEST(BuildInlineSvgItem, VectorOrRasterFallback) {
  for (const bool fallback : {false, true}) {
    StoryFixture fx(kFilterSvg);
    fx.ctx.svg_raster_fallback = fallback;
    fx.ctx.svg_form_xobjects = true;
    const NodeId svg = fx.by_tag("svg");
    const LayoutItem item = build_inline_svg_item(svg, fx.enter(svg, false), fx.ctx);
    if (!fallback) {
      const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(content_of(item.flowable.get()));
      ASSERT_NE(drawing, nullptr);
      EXPECT_EQ(drawing->width().to_milli(), 30000);
      EXPECT_EQ(drawing->height().to_milli(), 15000);
      EXPECT_TRUE(drawing->as_form);
      EXPECT_EQ(drawing->alt(), "Chart");
      // The html has width, height, aria-label; the serializer's sorting turns that order round.
      EXPECT_TRUE(drawing->svg().starts_with("<svg aria-label=\"Chart\" height=\"20\" width=\"40\" xmlns="));
    } else {
      const auto* image = dynamic_cast<const layout::ImageFlowable*>(content_of(item.flowable.get()));
      ASSERT_NE(image, nullptr);
      EXPECT_TRUE(image->source().starts_with("data:image/png;base64,"));
      // The raster carries no size of its own; its width and height below are those of the svg
      // box.
      EXPECT_FALSE(image->intrinsic_size());
      EXPECT_EQ(image->width.to_milli(), 30000);
      EXPECT_EQ(image->height.to_milli(), 15000);
      EXPECT_EQ(image->alt(), "Chart");
      ASSERT_TRUE(image->role);
      EXPECT_EQ(*image->role, "Figure");
    }
  }
}

// Build-time sizes, without wrap(). With no size and no viewBox the CSS default of 300 by 150
// pixels applies, which is 225 by 112.5 pt. A viewBox alone gives 200 by 100 pixels, so 150 by 75
// pt, until layout knows the containing block. width=80 gives 60 pt, and the 2:1 ratio 30 pt. Zero
// sides are raised to 1 pt, and a title serves as alternative text.
TEST(BuildInlineSvgItem, SizesAndTitle) {
  struct Case {
    const char* html;
    int width_milli;
    int height_milli;
    std::optional<std::string> alt;
  };
  const Case cases[] = {
      {"<svg></svg>", 225000, 112500, std::nullopt},
      {"<svg viewBox='0 0 200 100' title='T'></svg>", 150000, 75000, "T"},
      {"<svg width=80 viewBox='0 0 200 100'></svg>", 60000, 30000, std::nullopt},
      {"<svg style='width:0pt;height:0pt'></svg>", 1000, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    StoryFixture fx(c.html);
    const NodeId svg = fx.by_tag("svg");
    const LayoutItem item = build_inline_svg_item(svg, fx.enter(svg, false), fx.ctx);
    const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(content_of(item.flowable.get()));
    ASSERT_NE(drawing, nullptr) << c.html;
    EXPECT_EQ(drawing->width().to_milli(), c.width_milli) << c.html;
    EXPECT_EQ(drawing->height().to_milli(), c.height_milli) << c.html;
    EXPECT_EQ(drawing->alt(), c.alt) << c.html;
  }
}

// Reads one JSON value per line and skips blank lines. A file that cannot be opened gives an empty
// list, and a malformed line throws, which fails the test.
std::vector<nlohmann::json> read_records(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

TEST(BuildInlineSvgItem, CompileIsTimedWithItsBytes) {
  // The process id keeps test processes that run at the same time from writing to one file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qv_s5_svg_perf_" + std::to_string(::getpid()) + ".jsonl");
  std::string svg_text;
  {
    // Log and fixture live in this inner scope, so their handles are gone before the file is read
    // back.
    auto log = diag::open_performance_log(path);
    ASSERT_TRUE(log.has_value());
    StoryFixture fx("<svg><rect width='5'/></svg><svg id=r><filter id=f></filter></svg>");
    fx.ctx.perf_log = log.value();
    fx.ctx.doc_id = 7;
    const NodeId svg = fx.by_tag("svg");
    const LayoutItem item = build_inline_svg_item(svg, fx.enter(svg, false), fx.ctx);
    // Casts the item's flowable directly, without content_of(): a drawing wrapped in a sizing box
    // would throw std::bad_cast here.
    svg_text = dynamic_cast<const layout::SvgFlowable&>(*item.flowable).svg();
    // The raster road writes nothing.
    fx.ctx.svg_raster_fallback = true;
    const NodeId plain = fx.by_id("r");
    (void)build_inline_svg_item(plain, fx.enter(plain, false), fx.ctx);
    fx.ctx.perf_log = diag::DiagLog();
  }
  const std::vector<nlohmann::json> records = read_records(path);
  std::filesystem::remove(path);
  EXPECT_EQ(svg_text, "<svg " + std::string(kNs) + "><rect width=\"5\"></rect></svg>");
  std::vector<std::string> kinds;
  for (const auto& r : records) {
    // The span and the count are matched by either name or group; other records in the log are
    // passed over.
    if (r.value("name", "") != "svg.compile" && r.value("group", "") != "svg.compile") continue;
    kinds.push_back(r.dump());
    // The doc_id is expected to be null even though the context was given 7. contains() comes
    // first because operator[] on a const JSON object must not be used with a missing key.
    EXPECT_TRUE(r.contains("doc_id") && r["doc_id"].is_null()) << r.dump();
  }
  ASSERT_EQ(kinds.size(), 2u) << "one drawing compiled: a span and a count";
  // The count is written after the span. Its 69 bytes are the length of svg_text: 40 for the svg
  // start tag with its namespace, 16 for the rect start tag, 7 and 6 for the two end tags.
  EXPECT_NE(kinds[1].find("\"bytes\":69"), std::string::npos) << kinds[1];
}

TEST(BuildListImageMarker, Kinds) {
  const auto assets = test_assets();
  // One style is changed from step to step, so what a step sets, such as the hidden visibility,
  // still holds in the later ones.
  style::ComputedStyle s;
  s.font_size = Pt::from_milli(10000);
  EXPECT_EQ(build_list_image_marker(s, assets, false, false), nullptr);
  s.list_style_image = "  ";
  EXPECT_EQ(build_list_image_marker(s, assets, false, false), nullptr);

  s.list_style_image = "linear-gradient(red, blue)";
  // With a paint set, the marker is a square as wide as the font size, here 10 pt.
  s.list_style_image_paint = canvas::BackgroundPaint{};
  {
    const auto marker = build_list_image_marker(s, assets, false, false);
    const auto* paint = dynamic_cast<const layout::BackgroundPaintFlowable*>(marker.get());
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->width.to_milli(), 10000);
    EXPECT_EQ(paint->height.to_milli(), 10000);
    ASSERT_TRUE(paint->role);
    EXPECT_EQ(*paint->role, "Lbl");
  }
  // Cleared so that the next marker comes from the picture's name alone.
  s.list_style_image_paint.reset();
  // The blanks around the name are trimmed before the lookup; the data URI below shows that the
  // asset was found.
  s.list_style_image = " wide.png ";
  // Set to show that the list item's object-fit does not reach the marker, which stays at Fill,
  // whereas its visibility does.
  s.object_fit = style::ObjectFit::Cover;
  s.visibility = style::Visibility::Hidden;
  {
    const auto marker = build_list_image_marker(s, assets, false, false);
    const auto* image = dynamic_cast<const layout::ImageFlowable*>(marker.get());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->source().starts_with("data:image/png;base64,"));
    EXPECT_EQ(image->fit(), style::ObjectFit::Fill);
    EXPECT_EQ(image->width.to_milli(), 10000);
    EXPECT_FALSE(image->visible);
    EXPECT_FALSE(image->alt());
    ASSERT_TRUE(image->role);
    EXPECT_EQ(*image->role, "Lbl");
  }
  s.list_style_image = "pic.svg";
  // At 0.4 pt the marker would be narrower than the least side, so its width becomes 1 pt.
  s.font_size = Pt::from_milli(400);
  {
    const auto marker = build_list_image_marker(s, assets, true, false);
    const auto* drawing = dynamic_cast<const layout::SvgFlowable*>(marker.get());
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(drawing->as_form);
    EXPECT_EQ(drawing->width().to_milli(), 1000);
    ASSERT_TRUE(drawing->role());
    EXPECT_EQ(*drawing->role(), "Lbl");
  }
  // A picture that cannot be read gives no image marker: the item falls
  // back to its text marker.
  s.list_style_image = "nowhere.png";
  EXPECT_EQ(build_list_image_marker(s, assets, false, false), nullptr);
}

// Children with display: none are skipped whatever their tag, and display: contents is looked
// through to the children. Pictures, form fields, blocks and inline blocks each make the answer
// false, also when nested inside inline elements.
TEST(HasOnlyInlineContent, Children) {
  struct Case {
    const char* inner;
    bool expected;
  };
  const Case cases[] = {
      {"<span>a</span><b>b</b> text", true},
      {"", true},
      {"<span>a</span><img src=x>", false},
      {"a<br>b", true},
      {"a<span class=none>b</span><img src=x class=none>", true},
      {"a<hr class=none><div class=none></div>", true},
      {"<span class=blk>a</span>", false},
      {"<span>a</span><em class=ct>b</em>", true},
      // An inline block keeps its own box.
      {"<span class=ib>a</span>", false},
      // Inline elements are looked into at any depth.
      {"<b><i>a</i> <span>b<br>c</span></b>", true},
      {"<a href=x><img src=x></a>", false},
      {"<span><em><svg></svg></em></span>", false},
      {"<span><p>a</p></span>", false},
      {"<span class=ct><span class=ib>a</span></span>", false},
      {"<span><img src=x class=none></span>", true},
      {"<input>", false},
      {"<div>a</div>", false},
      {"<!-- c --> <i>x</i>", true},
  };
  for (const Case& c : cases) {
    StoryFixture fx(std::string("<div id=t>") + c.inner + "</div>",
                    ".blk{display:block}.ib{display:inline-block}.ct{display:contents}.none{display:none}");
    const NodeId p = fx.by_id("t");
    // Pushes the element itself, because its children are styled during the check and need it as
    // the last entry of the ancestor stack.
    const style::ComputedStyle& style = fx.enter(p, true);
    EXPECT_EQ(has_only_inline_content(p, style, fx.ctx), c.expected) << c.inner;
  }
}

// Works on the bare Dom with no styles. Any child element counts, even an empty span, while
// comments and white space do not; the bytes C2 A0 are the UTF-8 form of a no-break space, which
// is treated as white space too.
TEST(ElementHasContent, TextAndElements) {
  struct Case {
    const char* inner;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {" \n\t<!-- note --> ", false},
      {"\xC2\xA0\xC2\xA0", false},
      {"<span></span>", true},
      {" x ", true},
  };
  for (const Case& c : cases) {
    const Dom dom = Dom::parse(std::string("<div id=t>") + c.inner + "</div>");
    NodeId div = kNoNode;
    for (NodeId n = 0; n < dom.size(); ++n) {
      // There is no early exit, so the last div would win; each case holds just one.
      if (dom.is_element(n) && dom.local_name(n) == "div") div = n;
    }
    ASSERT_NE(div, kNoNode);
    EXPECT_EQ(element_has_content(dom, div), c.expected) << c.inner;
  }
}

}  // namespace
}  // namespace qv::html
