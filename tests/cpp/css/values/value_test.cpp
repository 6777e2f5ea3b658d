/*
 * Checks property values end to end, from a property name and a text to a typed value, to its
 * normal written form and back to an equal value. One large table covers colours, boxes, flex,
 * grid, fonts, text, backgrounds, masks and more through the same loop. Two smaller tests build
 * values by hand, to show which ones have no CSS text and how the parts of a background layer are
 * written.
 */
#include "css/values/value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "css/values/declaration.h"

namespace qv::css::values {
namespace {

struct Case {
  const char* property;
  const char* text;
  const char* written;  // nullptr: only the round trip is checked
};

// The written text is compared first, then parsed again. That second step guards against a form
// that looks right but loses something the typed value holds.
TEST(Serialisation, TypedValuesReadBackAsTheSameValue) {
  // The third column is the normal form. Colours become hex, or rgba when partly transparent, and
  // keywords become lower case with single spaces. Parts come in a fixed order whatever was typed,
  // so outline auto 2px is written 2px auto. Some omitted parts are filled in: flex 3 becomes 3 1
  // 0%, and list-style square inside gains none for the image. Other shorthands stay short, as
  // background red shows.
  const Case cases[] = {
      {"color", "RED", "#ff0000"},
      {"background-color", "rgba(255, 0, 0, 0.5)", "rgba(255, 0, 0, 0.5)"},
      {"border-color", "red green blue black", "#ff0000 #008000 #0000ff #000000"},
      {"display", "Inline  Flow-Root", "inline flow-root"},
      {"visibility", "COLLAPSE", "collapse"},
      {"opacity", "50%", "0.5"},
      {"width", "calc(100% - 10px)", "calc(100% - 10px)"},
      {"width", "fit-content(20em)", "fit-content(20em)"},
      {"max-width", "none", "none"},
      {"margin", "1pt auto", "1pt auto"},
      {"padding-inline", "2pt 4pt", "2pt 4pt"},
      {"inset", "1pt 2vw 3pt 4pt", "1pt 2vw 3pt 4pt"},
      {"border-width", "thin medium thick 2px", "thin medium thick 2px"},
      {"border-style", "solid dotted", "solid dotted"},
      {"border", "1px solid rgb(0 0 255 / 0)", "1px solid rgba(0, 0, 255, 0)"},
      {"border-left", "blue", "#0000ff"},
      {"outline", "auto 2px", "2px auto"},
      {"border-radius", "5px 10% / 2px", "5px 10% / 2px"},
      {"border-spacing", "2px 4px", "2px 4px"},
      {"overflow", "clip auto", "clip auto"},
      {"flex", "2 1 5vw", "2 1 5vw"},
      {"flex", "none", "none"},
      {"flex", "3", "3 1 0%"},
      {"flex-flow", "row wrap", "row wrap"},
      {"justify-content", "safe center", "safe center"},
      {"align-self", "first baseline", "first baseline"},
      {"place-items", "center start", "center start"},
      {"gap", "10px 20px", "10px 20px"},
      {"grid-template-columns", "repeat(3, 1fr) 100px", "repeat(3, 1fr) 100px"},
      {"grid-row", "2 / 4", "2 / 4"},
      {"grid-area", "2 / 3", "2 / 3"},
      {"font-weight", "bolder", "bolder"},
      {"font-size", "xx-small", "xx-small"},
      {"font-style", "oblique 10deg", "oblique 10deg"},
      {"line-height", "1.5", "1.5"},
      {"font-family", "\"Times New Roman\", serif", "Times New Roman, serif"},
      {"font", "italic bold 12px/1.4 serif", "italic bold 12px/1.4 serif"},
      {"font", "small-caps 700 condensed 10pt Arial, sans-serif", "small-caps 700 condensed 10pt Arial, sans-serif"},
      {"vertical-align", "text-top", "text-top"},
      {"transform", "translateX(10px) rotate(90deg)", "translateX(10px) rotate(90deg)"},
      {"transform", "none", "none"},
      {"transform-origin", "right 10px bottom 20px", "right 10px bottom 20px"},
      {"transform-origin", "center top", "center top"},
      {"translate", "10px 20px 5px", "10px 20px 5px"},
      {"rotate", "0 0 -1 90deg", "0 0 -1 90deg"},
      {"scale", "2 3", "2 3"},
      {"text-transform", "uppercase full-width", "uppercase full-width"},
      {"white-space", "pre-wrap", "pre-wrap"},
      {"tab-size", "4", "4"},
      {"word-spacing", "normal", "normal"},
      {"letter-spacing", "0.1em", "0.1em"},
      {"text-indent", "5% each-line hanging", "5% hanging each-line"},
      {"text-decoration-line", "underline overline", "underline overline"},
      {"text-decoration-thickness", "from-font", "from-font"},
      {"text-decoration", "underline wavy red", "underline wavy red"},
      {"text-shadow", "1px 1px 2px black, 0 0 1em red", "1px 1px 2px #000000, 0px 0px 1em #ff0000"},
      {"box-shadow", "inset 0 0 0 1px red", "inset 0px 0px 0px 1px #ff0000"},
      {"box-shadow", "none", "none"},
      {"background-image", "url(a.png), linear-gradient(red, blue)",
       "url(\"a.png\"), linear-gradient(#ff0000, #0000ff)"},
      {"background-position", "10px 20px, center", "10px 20px, center center"},
      {"background-size", "cover, 10px auto", "cover, 10px auto"},
      {"background-repeat", "repeat-x, space round", "repeat-x, space round"},
      {"background-clip", "padding-box, text", "padding-box, text"},
      {"background", "url(a.png) no-repeat, url(b.png) repeat-x", "url(\"a.png\") no-repeat, url(\"b.png\") repeat-x"},
      {"background", "red", "#ff0000"},
      {"background", "none", "none"},
      {"background", "left 10px top / 50% auto fixed content-box padding-box url(x.png) blue",
       "url(\"x.png\") left 10px top / 50% auto fixed content-box padding-box #0000ff"},
      {"list-style-type", "lower-latin", "lower-latin"},
      {"list-style-type", "symbols(cyclic \"a\" \"b\")", "symbols(cyclic \"a\" \"b\")"},
      {"list-style", "square inside", "square none inside"},
      {"list-style-image", "linear-gradient(red, blue)", "linear-gradient(#ff0000, #0000ff)"},
      {"clip-path", "circle(closest-side at 50% 50%)", "circle(closest-side at 50% 50%)"},
      {"mask", "none, url(a.svg)", "none, url(a.svg)"},
      {"filter", "blur(1em) brightness(50%)", "blur(1em) brightness(50%)"},
      {"z-index", "-3", "-3"},
      {"order", "2", "2"},
      {"container-name", "a b", "a b"},
      {"container", "card / inline-size", "card / inline-size"},
      {"container-type", "inline-size scroll-state", "inline-size scroll-state"},
      {"cursor", "pointer", "pointer"},
  };
  for (const Case& c : cases) {
    // The grammar depends on the property, so the name is resolved first and the same id is used
    // for both parses.
    auto id = property_from_name(c.property);
    ASSERT_TRUE(id) << c.property;
    auto v = parse_property_value(*id, c.text);
    ASSERT_TRUE(v) << c.property << ": " << c.text;
    auto text = serialize_value(*v);
    ASSERT_TRUE(text) << c.property << ": " << c.text;
    if (c.written) {
      EXPECT_EQ(*text, c.written) << c.property << ": " << c.text;
    }
    auto again = parse_property_value(*id, *text);
    ASSERT_TRUE(again) << c.property << ": " << *text;
    // Typed values are compared here, not texts.
    EXPECT_EQ(*again, *v) << c.property << ": " << *text;
  }
}

TEST(Serialisation, CanFail) {
  // Values built by hand with numbers that have no CSS text.
  EXPECT_FALSE(serialize_value(Number{NAN}));
  // The infinite number sits two levels down, in a length inside an Amount, and its failure has to
  // reach the outermost call.
  EXPECT_FALSE(serialize_value(Amount::of_length(LengthPercentage::dimension(INFINITY, LengthUnit::Px))));
  // One channel that is not a number is enough to refuse the whole colour.
  EXPECT_FALSE(serialize_value(CssColor::in_space(ColorSpace::Lab, NAN, 0, 0)));
  // A default Keyword or Tokens has nothing to write. The result is a failure and not an empty
  // string, which would not be a valid value.
  EXPECT_FALSE(serialize_value(Keyword{}));
  EXPECT_FALSE(serialize_value(Tokens{}));
}

TEST(Serialisation, Pieces) {
  BackgroundLayer layer;
  layer.image.kind = Image::Kind::Url;
  layer.image.url = "a.png";
  // The flag marks the image as given in the source. A layer filled in by hand needs it as well as
  // the image itself.
  layer.image_written = true;
  EXPECT_EQ(serialize_background_layer(layer), "url(\"a.png\")");
  // A layer with no part marked as written would give empty text, so none stands in for it.
  EXPECT_EQ(serialize_background_layer(BackgroundLayer{}), "none");
  auto bg = parse_property_value(PropertyId::Background, "none");
  // This refers into the parsed value, so bg has to outlive it. The get throws if the background
  // was parsed into another type.
  const auto& l = std::get<BackgroundValue>(*bg).layers.at(0);
  // Parts that the text leaves out still hold their initial values, so a reader of the layer finds
  // a usable position, size and repeat even after none.
  EXPECT_EQ(serialize_position(l.position), "0% 0%");
  EXPECT_EQ(serialize_background_size(l.size), "auto");
  EXPECT_EQ(serialize_background_repeat(l.repeat), "repeat");
}

}  // namespace
}  // namespace qv::css::values
