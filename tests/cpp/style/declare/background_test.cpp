// Backgrounds, colour, box shadows, opacity, display and visibility.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "apply_fixture.h"

namespace qv::style {
namespace {

using test::declare;
using test::declare_into;
using test::kEps;
using CK = StyleColor::Kind;

// The ASSERT on the kind returns from this helper only, so a colour that is not Rgb gives one
// failure instead of four channel mismatches and the calling test still runs on. Channels run from
// 0 to 1, and a call that leaves out the alpha demands an opaque colour.
void expect_rgb(const StyleColor& c, float r, float g, float b, float a = 1.0f) {
  ASSERT_EQ(c.kind, CK::Rgb);
  EXPECT_NEAR(c.color.r, r, kEps);
  EXPECT_NEAR(c.color.g, g, kEps);
  EXPECT_NEAR(c.color.b, b, kEps);
  // Half opacity held in eight bits reads back as 128/255, about 0.50196, which misses 0.5 by just
  // under 0.002. The wider tolerance is chosen to admit that.
  EXPECT_NEAR(c.color.a, a, 0.002f);  // an 8-bit alpha may be read
}

// get_if yields null for a paint that is not an image, and that becomes an empty string. The layer
// tests below rely on this to write a gradient as "".
std::string image_source(const BackgroundPaint& p) {
  const auto* image = std::get_if<canvas::background::Image>(&p.v);
  return image == nullptr ? std::string() : image->source;
}

// Mended: translucent colours keep their alpha (they were blended over
// white, which hid what lies beneath).
TEST(DeclareColors, TranslucentColoursKeepTheirAlpha) {
  struct Case {
    const char* css;
    float r, g, b, a;
  } cases[] = {
      {"background-color: rgba(255, 0, 0, 0.5)", 1.0f, 0.0f, 0.0f, 0.5f},
      {"background-color: rgba(0, 0, 255, 0.5)", 0.0f, 0.0f, 1.0f, 0.5f},
      {"background-color: #00ff00", 0.0f, 1.0f, 0.0f, 1.0f},
      {"background-color: hsl(0 100% 50% / 25%)", 1.0f, 0.0f, 0.0f, 0.25f},
  };
  for (const Case& c : cases) {
    // Failures inside expect_rgb would all point at the same helper lines, so the trace is what
    // tells which declaration failed.
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = declare(c.css);
    expect_rgb(d.background, c.r, c.g, c.b, c.a);
    // A colour with a known value must not leave pending text behind, since background_raw is
    // where an unresolved value such as var() waits.
    EXPECT_FALSE(d.background_raw.has_value());
  }
  expect_rgb(declare("color: rgb(0 0 0 / 0.5)").color, 0.0f, 0.0f, 0.0f, 0.5f);
}

// A transparent background is "no background", not a white box painted
// over the parent's background; other colour fields keep the alpha 0.
TEST(DeclareColors, TransparentBackgroundDeclaresNoBackground) {
  // The cases reach the same result by different routes: an explicit alpha of 0 (the last pair of
  // digits in #0000ff00), or a shorthand that names no colour and so resets it.
  for (const char* css : {"background-color: transparent", "background-color: rgb(10 20 30 / 0)",
                          "background-color: #0000ff00", "background: transparent", "background: url(a.png)",
                          "background: none"}) {
    SCOPED_TRACE(css);
    const DeclaredStyle d = declare(css);
    // Initial differs from NotSet: the declaration did speak about the colour, so it can override
    // an earlier one. The state is held in the colour's kind, and the revert flag stays 0.
    EXPECT_EQ(d.background.kind, CK::Initial);
    EXPECT_EQ(d.revert_flags[revert_flag::kBackgroundColor], 0);
  }
  expect_rgb(declare("color: transparent").color, 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(DeclareColors, CurrentColorByField) {
  // An element's own colour cannot refer to itself, so currentcolor on color means the inherited
  // value. On a background it stays symbolic, because the element's colour may not be known yet.
  EXPECT_EQ(declare("color: currentcolor").color.kind, CK::Inherit);
  EXPECT_EQ(declare("background-color: currentColor").background.kind, CK::CurrentColor);
  EXPECT_EQ(declare("background: currentcolor").background.kind, CK::CurrentColor);
}

TEST(DeclareColors, ColourWithoutFixedValueLeavesTheField) {
  DeclaredStyle d = declare("color: red");
  // light-dark() depends on the colour scheme, so there is no single value to store. Storing
  // either branch would give (1, 1, 1) or (0, 0, 0), and both fail against the red kept from the
  // first declaration.
  declare_into(d, "color: light-dark(white, black)");
  expect_rgb(d.color, 1.0f, 0.0f, 0.0f);
}

TEST(DeclareColors, StoredColourDropsPendingTextAndFlag) {
  DeclaredStyle d = DeclaredStyle::empty();
  // Both leftovers are planted by hand, pending text on the background and a revert flag on color.
  // If either outlived the new declaration, the style would hold two conflicting answers for one
  // property.
  set_background_color_pending(d, "var(--x)");
  d.revert_flags[revert_flag::kColor] = 1;
  declare_into(d, "background-color: blue; color: red");
  expect_rgb(d.background, 0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(d.background_raw.has_value());
  expect_rgb(d.color, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(d.revert_flags[revert_flag::kColor], 0);
}

TEST(DeclareBackground, ImageLayersAndTheirLists) {
  const DeclaredStyle one = declare("background: url(a.png)");
  ASSERT_TRUE(one.background_paint.has_value());
  // background_paint repeats the first entry of background_layers, so code that changes one must
  // keep the other in step.
  EXPECT_EQ(image_source(*one.background_paint), "a.png");
  ASSERT_TRUE(one.background_layers.has_value());
  EXPECT_EQ(one.background_layers->size(), 1u);

  const DeclaredStyle two = declare("background: url(a.png) no-repeat, url(B.png) repeat-x");
  ASSERT_TRUE(two.background_layers.has_value());
  ASSERT_EQ(two.background_layers->size(), 2u);
  EXPECT_EQ(image_source((*two.background_layers)[0]), "a.png");
  EXPECT_EQ(image_source((*two.background_layers)[1]), "B.png");
  ASSERT_TRUE(two.background_repeats.has_value());
  ASSERT_EQ(two.background_repeats->size(), 2u);
  // In a BackgroundRepeat 1 means the axis does not repeat and 0 means it does, with the
  // horizontal axis first. So no-repeat is {1, 1} and repeat-x is {0, 1}.
  EXPECT_EQ((*two.background_repeats)[0], (BackgroundRepeat{1, 1}));
  EXPECT_EQ((*two.background_repeats)[1], (BackgroundRepeat{0, 1}));
}

TEST(DeclareBackground, ImageLayersBesideGradientsKeepTheirPlace) {
  // These cases mix images and gradients in one list, where a layer of one sort could be dropped
  // or moved behind the other.
  struct Case {
    const char* css;
    std::vector<std::string> kinds;  // per layer: the image source, or "" for a gradient
  };
  const Case cases[] = {
      {"background: url(a.png) no-repeat 10px 10px / 40px, linear-gradient(green, green)", {"a.png", ""}},
      {"background: linear-gradient(red, blue), url(b.png) center / cover repeat-x", {"", "b.png"}},
      {"background: url(a.png) 0 0, url(b.png), linear-gradient(red, blue)", {"a.png", "b.png", ""}},
      {"background: linear-gradient(red, blue), radial-gradient(red, blue)", {"", ""}},
  };
  for (const Case& c : cases) {
    const DeclaredStyle d = declare(c.css);
    ASSERT_TRUE(d.background_layers.has_value()) << c.css;
    // The loop below indexes the layers by the expected count, so a shorter list has to stop the
    // test here.
    ASSERT_EQ(d.background_layers->size(), c.kinds.size()) << c.css;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(image_source((*d.background_layers)[i]), c.kinds[i]) << c.css << " layer " << i;
    }
    ASSERT_TRUE(d.background_positions && d.background_repeats && d.background_sizes) << c.css;
    // The per-layer lists must match the layers one to one, even where a layer gives no value of
    // its own. In the third case only a.png names a position, yet all three layers need an entry.
    EXPECT_EQ(d.background_positions->size(), c.kinds.size()) << c.css;
    EXPECT_EQ(d.background_repeats->size(), c.kinds.size()) << c.css;
    EXPECT_EQ(d.background_sizes->size(), c.kinds.size()) << c.css;
    // When the first layer is a gradient, as in the second case, this compares "" with "": the
    // paint must not skip ahead to b.png.
    EXPECT_EQ(image_source(*d.background_paint), c.kinds[0]) << c.css;
  }
}

TEST(DeclareBackground, ColourOfTheLastLayer) {
  expect_rgb(declare("background: red").background, 1.0f, 0.0f, 0.0f);
  // A colour is allowed only in the final layer of the shorthand. Here the single layer is also
  // the last, so the image, position, size and colour must all come out of one entry.
  const DeclaredStyle d = declare("background: url(a.png) center / cover no-repeat #0000ff");
  expect_rgb(d.background, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(d.background_sizes.has_value());
  EXPECT_EQ(d.background_sizes->front().kind, BackgroundSize::Kind::Cover);
  ASSERT_TRUE(d.background_positions.has_value());
  EXPECT_EQ(d.background_positions->front().x.anchor, PositionComponent::Anchor::Center);
}

// none removes an image an earlier declaration (or, in the cascade, an
// earlier rule) set: the declared list is empty.
TEST(DeclareBackground, NoneClearsTheImage) {
  for (const char* css : {"background-image: none", "background: none", "background-image: none, none"}) {
    SCOPED_TRACE(css);
    // Starting from a real image is what makes the clearing visible. On a fresh style the check
    // for a missing paint would pass even if none did nothing.
    DeclaredStyle d = declare("background-image: url(a.png)");
    ASSERT_TRUE(d.background_paint.has_value());
    declare_into(d, css);
    // The optional must hold a value while its vector is empty: that is how "declared to have no
    // image" differs from "not declared". Even "none, none" gives an empty list, not two blank
    // layers.
    ASSERT_TRUE(d.background_layers.has_value());
    EXPECT_TRUE(d.background_layers->empty());
    EXPECT_FALSE(d.background_paint.has_value());
  }
}

TEST(DeclareBackground, NoneResetsTheLayerLists) {
  // The earlier 10px size must not survive, because the shorthand resets the longhands it leaves
  // out.
  const DeclaredStyle d = declare("background-size: 10px; background: none");
  EXPECT_EQ(d.background.kind, CK::Initial);
  ASSERT_TRUE(d.background_sizes && d.background_positions && d.background_repeats && d.background_origins &&
              d.background_clips);
  // Each reset list holds one default entry instead of being empty or unset: repeat on both axes,
  // origin at the padding box and clip at the border box. For positions only the count is checked.
  EXPECT_EQ(*d.background_sizes, (std::vector<BackgroundSize>{BackgroundSize{}}));
  EXPECT_EQ(d.background_positions->size(), 1u);
  EXPECT_EQ(*d.background_repeats, (std::vector<BackgroundRepeat>{BackgroundRepeat{0, 0}}));
  EXPECT_EQ(*d.background_origins, (std::vector<std::uint8_t>{background_box::kPaddingBox}));
  EXPECT_EQ(*d.background_clips, (std::vector<std::uint8_t>{background_box::kBorderBox}));
}

TEST(DeclareBackground, ImageKeepsTheUrlAsWritten) {
  const DeclaredStyle d = declare("background-image: url(Logo.PNG), linear-gradient(red, blue)");
  ASSERT_TRUE(d.background_layers.has_value());
  ASSERT_EQ(d.background_layers->size(), 2u);
  // The mixed case shows that the URL is not lowercased along with keywords, which would break
  // lookups on case-sensitive paths.
  EXPECT_EQ(image_source(d.background_layers->front()), "Logo.PNG");
  // The longhand leaves the colour NotSet, whereas the background shorthand would have made it
  // Initial.
  EXPECT_EQ(d.background.kind, CK::NotSet);
}

TEST(DeclareBackground, ListPropertiesReplaceWholeOrNotAtAll) {
  DeclaredStyle d = declare("background-position: 10px 20px, center");
  ASSERT_TRUE(d.background_positions.has_value());
  ASSERT_EQ(d.background_positions->size(), 2u);
  // CSS pixels are stored as points at 0.75 pt each, so 10px becomes 7.5 pt.
  EXPECT_EQ(d.background_positions->front().x.offset, Length::points(Pt::from_f32(7.5f)));
  // This is a copy, so the comparison after the failed declaration covers the whole old list and
  // not just its length.
  const auto before = d.background_positions;
  declare_into(d, "background-position: 10cqw 5cqh");  // no entry converts
  EXPECT_EQ(d.background_positions, before);

  const DeclaredStyle sizes = declare("background-size: cover; background-size: 10px");
  ASSERT_TRUE(sizes.background_sizes.has_value());
  // One entry shows that 10px replaced cover and was not appended to it.
  ASSERT_EQ(sizes.background_sizes->size(), 1u);
  EXPECT_EQ(sizes.background_sizes->front().width, Length::points(Pt::from_f32(7.5f)));

  // Origin and clip keep their own lengths, two entries and one here. Neither is padded to match
  // the other.
  const DeclaredStyle boxes = declare("background-origin: content-box, border-box; background-clip: padding-box");
  EXPECT_EQ(boxes.background_origins,
            (std::vector<std::uint8_t>{background_box::kContentBox, background_box::kBorderBox}));
  EXPECT_EQ(boxes.background_clips, (std::vector<std::uint8_t>{background_box::kPaddingBox}));
  EXPECT_EQ(declare("background-repeat: repeat-y").background_repeats,
            (std::vector<BackgroundRepeat>{BackgroundRepeat{1, 0}}));
}

TEST(DeclareBoxShadow, ListAndFirstShadow) {
  const DeclaredStyle none = declare("box-shadow: none");
  // As with background layers, none is stored as a present but empty list, and so there is no
  // first shadow.
  ASSERT_TRUE(none.box_shadow.has_value());
  EXPECT_TRUE(none.box_shadow->empty());
  EXPECT_FALSE(none.box_shadow_first.has_value());

  DeclaredStyle d = DeclaredStyle::empty();
  d.revert_flags[revert_flag::kBoxShadow] = 1;
  declare_into(d, "box-shadow: 1px 2px 3px red, inset 0 0 4px blue");
  ASSERT_TRUE(d.box_shadow.has_value());
  ASSERT_EQ(d.box_shadow->size(), 2u);
  ASSERT_TRUE(d.box_shadow_first.has_value());
  // The separate first shadow must equal the head of the list. Source order matters too, as the
  // inset shadow has to stay second.
  EXPECT_EQ(*d.box_shadow_first, d.box_shadow->front());
  EXPECT_TRUE((*d.box_shadow)[1].inset);
  EXPECT_EQ(d.revert_flags[revert_flag::kBoxShadow], 0);
}

TEST(DeclareOpacity, ClampedToTheUnitRange) {
  struct Case {
    const char* css;
    float value;
  } cases[] = {{"opacity: 1.5", 1.0f}, {"opacity: -1", 0.0f}, {"opacity: 0.25", 0.25f}, {"opacity: 40%", 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    const DeclaredStyle d = declare(c.css);
    // A percentage is turned into a plain number as well, so 40% is stored as 0.4 and readers need
    // no second kind.
    EXPECT_EQ(d.opacity.kind, OpacityValue::Kind::Number);
    EXPECT_NEAR(d.opacity.value, c.value, kEps);
  }
}

// Several values share a code because the record has fewer display types than CSS: flow-root,
// run-in, ruby-text and -webkit-box all become Block, while ruby and -webkit-inline-box become
// Inline.
TEST(DeclareDisplay, TypedValuesMapOntoTheRecordCodes) {
  struct Case {
    const char* value;
    Display display;
  } cases[] = {
      {"inline-block", Display::InlineBlock},   {"flow-root", Display::Block},
      {"inline flow-root", Display::InlineBlock}, {"ruby", Display::Inline},
      {"-webkit-box", Display::Block},          {"-webkit-inline-box", Display::Inline},
      {"inline list-item", Display::InlineListItem}, {"list-item", Display::ListItem},
      {"ruby-text", Display::Block},            {"inline-grid", Display::InlineGrid},
      {"grid", Display::Grid},                  {"inline-flex", Display::InlineFlex},
      {"-webkit-flex", Display::Flex},          {"inline-table", Display::InlineTable},
      {"table", Display::Table},                {"table-header-group", Display::TableHeaderGroup},
      {"table-caption", Display::TableCaption}, {"none", Display::None},
      {"contents", Display::Contents},          {"run-in", Display::Block},
      {"inline", Display::Inline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DeclaredStyle d = DeclaredStyle::empty();
    d.revert_flags[revert_flag::kDisplay] = 1;
    declare_into(d, std::string("display: ") + c.value);
    // value() is read only after is_value() has passed. The style starts empty, so the value can
    // come only from this declaration.
    ASSERT_TRUE(d.display.is_value());
    EXPECT_EQ(d.display.value(), c.display);
    EXPECT_EQ(d.revert_flags[revert_flag::kDisplay], 0);
  }
}

TEST(DeclareVisibility, Keywords) {
  EXPECT_EQ(declare("visibility: visible").visibility.code, 0);
  EXPECT_EQ(declare("visibility: hidden").visibility.code, 1);
  // collapse keeps a code of its own and is not folded into hidden at this stage.
  EXPECT_EQ(declare("visibility: collapse").visibility.code, 2);
}

}  // namespace
}  // namespace qv::style
