/*
 * Checks how SVG attribute text and typed CSS declarations become lengths, colours, paints and the
 * fields of an SvgStyle. The tests mostly walk tables of input and expected result, with the input
 * printed on failure. Single-value readers come first, then the functions that apply attributes,
 * style text or declarations to a style that already holds values, where it matters as much what
 * is left alone as what is written. The last test reads references out of small XML documents.
 */
#include "svg/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "css/parser.h"

namespace qv::svg {
namespace {

using canvas::Color;

// A unit is accepted but not converted: "2mm" and "2in" both give 2. Trailing units are
// order-sensitive, since "5ptpx" reads as 5 while "5pxpt" fails. Too large and too small differ:
// 1e39 is past the float range and is refused, but 1e-50 rounds to 0 and is accepted.
TEST(SvgLength, Table) {
  struct Case {
    const char* text;
    std::optional<float> expected;
  };
  const Case cases[] = {
      {" 3.5px ", 3.5f}, {"3.5 px", 3.5f}, {"1e2px", 100.0f}, {"2mm", 2.0f}, {"2in", 2.0f},
      {"5ptpx", 5.0f},   {"5pxpt", std::nullopt}, {"50%", std::nullopt}, {"-2", -2.0f}, {"+.5", 0.5f},
      {"5.", 5.0f},      {".", std::nullopt},  {"", std::nullopt}, {"1e", std::nullopt}, {"abc", std::nullopt},
      // Words and out-of-range numbers would bring NaN and infinities in.
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt}, {"1e39", std::nullopt},
      {"1e-50", 0.0f},
  };
  // Both sides are optionals, so a refused text equals only std::nullopt; a result of 0 would fail
  // the row.
  for (const Case& c : cases) EXPECT_EQ(parse_svg_length(c.text), c.expected) << c.text;
}

TEST(SvgColor, Table) {
  struct Case {
    const char* text;
    std::optional<Color> expected;
  };
  // Hex digits pair up to bytes over 255: 0x33 is 51, and 51 / 255 is 0.2. An empty result stands
  // both for text that cannot be read and for "none" or "transparent", so this reader alone cannot
  // tell the two apart.
  const Case cases[] = {
      {"#FF0000", Color{1, 0, 0}},     {"#ff0000", Color{1, 0, 0}},  {" #336699 ", Color{0.2f, 0.4f, 0.6f}},
      {"#ff00zz", std::nullopt},       {"RED", Color{1, 0, 0}},
      {"green", Color{0, 128 / 255.0f, 0}}, {"orange", Color{1, 165 / 255.0f, 0}}, {"none", std::nullopt},
      {" Navy ", Color{0, 0, 128 / 255.0f}}, {"gray", Color{128 / 255.0f, 128 / 255.0f, 128 / 255.0f}},
      {"currentColor", Color{0.2f, 0.4f, 0.6f}}, {"", std::nullopt},
      {"transparent", std::nullopt},   {"canvastext", std::nullopt},  {"oranges", std::nullopt},
      {"red !important", std::nullopt}, {"light-dark(red, blue)", std::nullopt}, {"inherit", std::nullopt},
  };
  // The second argument is what currentColor resolves to. It is not a fallback, as the refused
  // rows still expect nothing.
  for (const Case& c : cases) EXPECT_EQ(parse_svg_color(c.text, Color{0.2f, 0.4f, 0.6f}), c.expected) << c.text;
  EXPECT_EQ(parse_svg_color("currentcolor"), Color{});  // the initial color is black
}

// Every notation the CSS colour reader takes, with the alpha it carries.
TEST(SvgColor, EveryCssForm) {
  struct Case {
    const char* text;
    // Channels are in steps of 0 to 255, while alpha runs from 0 to 1.
    int r, g, b;
    float alpha;
  };
  // The rows with a fraction over 255 show alpha rounded to a byte: 25% of 255 is 63.75, which
  // becomes 64, and 0.5 gives 127.5, which becomes 128. The hsla row keeps a plain 0.5. Short hex
  // doubles each digit, so the last 8 in "#36c8" is 0x88.
  const Case cases[] = {
      {"#36c", 0x33, 0x66, 0xcc, 1.0f},
      {"#3366CC", 0x33, 0x66, 0xcc, 1.0f},
      {"#3366cc80", 0x33, 0x66, 0xcc, 128 / 255.0f},
      {"#36c8", 0x33, 0x66, 0xcc, 0x88 / 255.0f},
      {"rgb(51,102,204)", 51, 102, 204, 1.0f},
      {"rgb(51 102 204 / 25%)", 51, 102, 204, 64 / 255.0f},
      {"rgba(51, 102, 204, 0.5)", 51, 102, 204, 128 / 255.0f},
      {"rgb(20%, 40%, 80%)", 51, 102, 204, 1.0f},
      {"hsl(220, 60%, 50%)", 51, 102, 204, 1.0f},
      {"hsla(220deg 60% 50% / .5)", 51, 102, 204, 0.5f},
      {"hwb(220 20% 20%)", 51, 102, 204, 1.0f},
      {"  CornflowerBlue ", 100, 149, 237, 1.0f},
      {"color(srgb 0.2 0.4 0.8)", 51, 102, 204, 1.0f},
      {"color(srgb 1.5 0.4 -1)", 255, 102, 0, 1.0f},  // clipped to sRGB
      {"transparent", 0, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const auto v = parse_svg_color_value(c.text);
    ASSERT_TRUE(v) << c.text;
    // The margin of 0.6 of a step accepts both an exact fraction and one rounded to the nearest
    // byte, which is off by at most 0.5, but not a channel that is a whole step out.
    EXPECT_NEAR(v->color.r * 255.0f, c.r, 0.6f) << c.text;
    EXPECT_NEAR(v->color.g * 255.0f, c.g, 0.6f) << c.text;
    EXPECT_NEAR(v->color.b * 255.0f, c.b, 0.6f) << c.text;
    // This margin is tight enough to tell 128 / 255 (about 0.50196) from 0.5, so a row fails if
    // its alpha is rounded when it should not be, or the reverse.
    EXPECT_NEAR(v->alpha, c.alpha, 1e-3f) << c.text;
  }
}

// A paint's alpha belongs to the paint: fill-opacity stays what it says
// and multiplies the alpha only when painting; a child's own paint
// replaces the inherited one, alpha and all; a fully transparent paint is
// no paint.
TEST(SvgAttributes, PaintAlphaBelongsToThePaint) {
  struct Case {
    // Applied in this order to one style, so a repeated name acts like a child's value over its
    // parent's.
    std::vector<std::pair<const char*, const char*>> attributes;
    std::optional<Color> fill;
    std::optional<Color> stroke;
    float fill_opacity;
    float stroke_opacity;
  };
  // The rgba() alpha of 0.5 comes out as 128 / 255, the same as the hex byte 80. The hsl() row
  // below keeps its 0.25 exactly.
  const float half = 128 / 255.0f;
  // In a mix the colours are weighted by their alpha: blue 50% with transparent stays pure blue
  // and only its alpha drops to 0.5. With 25% and 25% the weights are scaled up to half each,
  // giving 0.5 red and 0.5 blue, and their sum of 50% becomes the alpha.
  const Case cases[] = {
      {{{"fill", "rgba(255,0,0,0.5)"}, {"fill-opacity", "0.5"}}, Color{1, 0, 0, half}, std::nullopt, 0.5f, 1.0f},
      {{{"fill-opacity", "0.5"}, {"fill", "#ff000080"}}, Color{1, 0, 0, half}, std::nullopt, 0.5f, 1.0f},
      {{{"stroke", "hsl(0 100% 50% / 0.25)"}, {"stroke-opacity", "0.5"}}, Color{}, Color{1, 0, 0, 0.25f}, 1.0f, 0.5f},
      {{{"fill", "rgba(0,0,255,0)"}}, std::nullopt, std::nullopt, 1.0f, 1.0f},
      {{{"fill", "#00f"}}, Color{0, 0, 1}, std::nullopt, 1.0f, 1.0f},
      // The group's translucent red, then the child's own blue.
      {{{"fill", "rgba(255,0,0,0.5)"}, {"fill", "blue"}}, Color{0, 0, 1}, std::nullopt, 1.0f, 1.0f},
      {{{"fill", "color-mix(in srgb, blue 50%, transparent)"}}, Color{0, 0, 1, 0.5f}, std::nullopt, 1.0f, 1.0f},
      {{{"fill", "color-mix(in srgb, red, blue)"}}, Color{0.5f, 0, 0.5f}, std::nullopt, 1.0f, 1.0f},
      {{{"fill", "color-mix(in srgb, red 30%, blue)"}}, Color{0.3f, 0, 0.7f}, std::nullopt, 1.0f, 1.0f},
      // Weights under 100% make the mix translucent; other spaces are not read.
      {{{"fill", "color-mix(in srgb, red 25%, blue 25%)"}}, Color{0.5f, 0, 0.5f, 0.5f}, std::nullopt, 1.0f, 1.0f},
      {{{"fill", "blue"}, {"fill", "color-mix(in oklab, red, blue)"}}, Color{0, 0, 1}, std::nullopt, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    // A new style has a black fill, no stroke and both opacities at 1, which is what the rows
    // expect for fields they do not set.
    SvgStyle s;
    for (const auto& [name, value] : c.attributes) apply_svg_attribute(name, value, s);
    const std::string what = c.attributes.back().second;
    // Must stop the test on a mismatch, because the channel checks below dereference both
    // optionals.
    ASSERT_EQ(s.fill.has_value(), c.fill.has_value()) << what;
    if (c.fill) {
      EXPECT_NEAR(s.fill->r, c.fill->r, 1e-6f) << what;
      EXPECT_NEAR(s.fill->g, c.fill->g, 1e-6f) << what;
      EXPECT_NEAR(s.fill->b, c.fill->b, 1e-6f) << what;
      EXPECT_NEAR(s.fill->a, c.fill->a, 1e-6f) << what;
    }
    EXPECT_EQ(s.stroke, c.stroke) << what;
    EXPECT_NEAR(s.fill_opacity, c.fill_opacity, 1e-6f) << what;
    EXPECT_NEAR(s.stroke_opacity, c.stroke_opacity, 1e-6f) << what;
  }
}

// Only a fragment in the same document counts, so a file name before the "#" or an empty fragment
// is refused. The name "url" matches in any case, spaces and quotes around the target are dropped,
// and text after the closing bracket, such as a fallback colour, is ignored.
TEST(SvgUrlRef, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"url(#g)", "g"},           {"URL( '#g' )", "g"},    {"url(\"#a b\") red", "a b"},
      {"url(#)", std::nullopt},   {"url(other.svg#g)", std::nullopt}, {"url(#g", std::nullopt},
      {"#g", std::nullopt},       {"url()", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_svg_url_ref(c.text), c.expected) << c.text;
}

// Colour and reference are passed in holding the inherited paint and change together. A readable
// colour clears the reference, a reference clears the colour, and "none" or "transparent" clears
// both. Unreadable text leaves both as they were, and "inherit" ends the same way.
TEST(SvgPaint, KeepsTheInheritedPaintWhenUnreadable) {
  struct Case {
    const char* text;
    std::optional<Color> color;
    std::optional<std::string> ref;
  };
  const Color inherited{0.5f, 0.5f, 0.5f};
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt}, {"url(#g)", std::nullopt, "g"},  {"blue", Color{0, 0, 1}, std::nullopt},
      {"#12345", inherited, "old"},          {"orange", Color{1, 165 / 255.0f, 0}, std::nullopt},
      {"url(#)", inherited, "old"},          {"currentColor", Color{0, 1, 0}, std::nullopt},
      {"transparent", std::nullopt, std::nullopt}, {"", inherited, "old"},
      {"rgb(0,0,255)", Color{0, 0, 1}, std::nullopt}, {"inherit", inherited, "old"},
  };
  for (const Case& c : cases) {
    std::optional<Color> color = inherited;
    std::optional<std::string> ref = "old";
    // Green as the current colour differs from the inherited grey, so the currentColor row cannot
    // pass by leaving the paint alone.
    parse_svg_paint(c.text, color, ref, Color{0, 1, 0});
    EXPECT_EQ(color, c.color) << c.text;
    EXPECT_EQ(ref, c.ref) << c.text;
  }
}

// Numbers are clamped only where a range applies: a width of -2 becomes 0, while a dash offset may
// be negative and keeps its sign.
TEST(SvgAttributes, NumbersKeywordsAndDashes) {
  SvgStyle s;
  apply_svg_attribute("stroke-width", "-2", s);
  EXPECT_EQ(s.stroke_width, 0.0f);
  apply_svg_attribute("stroke-dashoffset", "-2", s);
  EXPECT_EQ(s.dash_offset, -2.0f);
  // NaN must not reach the width, which keeps the 0 from the clamp above.
  apply_svg_attribute("stroke-width", "nan", s);
  EXPECT_EQ(s.stroke_width, 0.0f);

  struct Opacity {
    const char* value;
    float expected;
  };
  // The opacity attribute sets both the fill and the stroke opacity, clamped to 0 to 1. A
  // percentage is not read here, so "50%" leaves the initial 1; the typed declarations further
  // down do read percentages.
  for (const Opacity& o : {Opacity{"1.5", 1.0f}, Opacity{"-1", 0.0f}, Opacity{"50%", 1.0f}, Opacity{"0.5", 0.5f}}) {
    SvgStyle t;
    apply_svg_attribute("opacity", o.value, t);
    EXPECT_EQ(t.fill_opacity, o.expected) << o.value;
    EXPECT_EQ(t.stroke_opacity, o.expected) << o.value;
  }

  struct Keyword {
    const char* name;
    const char* value;
    int expected;
  };
  // Line cap and join keywords must match in case, so "Round" counts as unknown and gives 0, while
  // fill-rule accepts "EvenOdd". Spaces around a keyword are dropped.
  const Keyword keywords[] = {{"stroke-linecap", "round", 1}, {"stroke-linecap", " square ", 2},
                              {"stroke-linecap", "Round", 0}, {"stroke-linejoin", "bevel", 2},
                              {"stroke-linejoin", "round", 1}, {"stroke-linejoin", "arcs", 0},
                              {"fill-rule", "EvenOdd", 1},      {"fill-rule", "nonzero", 0}};
  for (const Keyword& k : keywords) {
    SvgStyle t;
    // Starting away from 0 makes the rows that expect 0 prove a write: an unknown keyword resets
    // the field instead of keeping the old value.
    t.line_cap = t.line_join = 2;
    t.fill_evenodd = true;
    apply_svg_attribute(k.name, k.value, t);
    const int got = std::string_view(k.name) == "stroke-linecap"    ? t.line_cap
                    : std::string_view(k.name) == "stroke-linejoin" ? t.line_join
                                                                    : t.fill_evenodd;
    EXPECT_EQ(got, k.expected) << k.name << ": " << k.value;
  }

  struct Dash {
    const char* value;
    std::vector<float> expected;
  };
  // Commas and spaces both separate, and empty or unreadable entries are skipped, so "5, ,3 x 2"
  // yields 5, 3, 2. An odd count is then repeated to make it even, giving six values. Negative and
  // all-zero lists are stored as written.
  const Dash dashes[] = {{"5, ,3 x 2", {5, 3, 2, 5, 3, 2}}, {"NONE", {}}, {"x", {}}, {"4 2", {4, 2}},
                         {"0 0", {0, 0}},                  {"-5 5", {-5, 5}}};
  for (const Dash& d : dashes) {
    SvgStyle t;
    // The old dashes must be gone even when the new value holds no numbers.
    t.dash_array = {9, 9};
    apply_svg_attribute("stroke-dasharray", d.value, t);
    EXPECT_EQ(t.dash_array, d.expected) << d.value;
  }
  // A list of 100000 numbers ends up as no dashes at all, not as a shortened list.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "1 ";
  apply_svg_attribute("stroke-dasharray", many, s);
  EXPECT_TRUE(s.dash_array.empty());
}

TEST(SvgStyleText, SimpleReader) {
  SvgStyle s;
  // Entries are split at semicolons. One without a colon is skipped without losing those after it,
  // and property names match in any case with spaces before the colon.
  apply_svg_style_text("fill: red; stroke-width: 3; junk; STROKE : blue; fill-opacity: 0.5 !important", s);
  EXPECT_EQ(s.fill, (Color{1, 0, 0}));
  EXPECT_EQ(s.stroke, (Color{0, 0, 1}));
  EXPECT_EQ(s.stroke_width, 3.0f);
  EXPECT_EQ(s.fill_opacity, 1.0f);  // "!important" makes the number unreadable
}

// Takes text through the CSS parser and the typing step to get the input apply_svg_declarations
// expects. Callers use a member of the returned temporary within the same expression, so it lives
// until their call ends.
css::values::TypedDeclarationBlock typed(std::string_view text) {
  return css::values::type_declaration_block(css::parse_declaration_list(text).declarations);
}

TEST(SvgDeclarations, TypedValues) {
  struct Case {
    const char* text;
    std::optional<Color> fill;
    float fill_opacity;
  };
  // Channels out of range are clipped, so 1.5 becomes 1 and -1 becomes 0. A url() to another file
  // uses its fallback paint if it has one and otherwise changes nothing. In the last row opacity
  // multiplies fill-opacity: 0.5 times 0.5 is 0.25.
  const Case cases[] = {
      {"fill: rgb(255 0 0 / 50%)", Color{1, 0, 0, 128.0f / 255.0f}, 1.0f},
      {"fill: transparent", std::nullopt, 1.0f},
      {"fill: #00f", Color{0, 0, 1}, 1.0f},
      {"fill: color(srgb 1.5 0.25 -1 / 0.5)", Color{1, 0.25f, 0, 0.5f}, 1.0f},
      {"fill: color-mix(in srgb, blue 50%, transparent)", Color{0, 0, 1, 0.5f}, 1.0f},
      {"fill: none", std::nullopt, 1.0f},
      {"fill: currentColor", Color{0, 0, 0}, 1.0f},  // the color property, black unless set
      {"color: teal; fill: currentColor", Color{0, 128 / 255.0f, 128 / 255.0f}, 1.0f},
      {"fill: context-fill", Color{0.5f, 0.5f, 0.5f}, 1.0f},
      {"fill: url(other.svg) none", std::nullopt, 1.0f},
      {"fill: url(other.svg)", Color{0.5f, 0.5f, 0.5f}, 1.0f},
      {"fill: url(other.svg) rgb(0 0 255 / 0.2)", Color{0, 0, 1, 51.0f / 255.0f}, 1.0f},
      {"fill: inherit", Color{0.5f, 0.5f, 0.5f}, 1.0f},
      {"fill-opacity: 40%", Color{0.5f, 0.5f, 0.5f}, 0.4f},
      {"fill-opacity: 2", Color{0.5f, 0.5f, 0.5f}, 1.0f},
      {"opacity: 0.5; fill-opacity: 0.5", Color{0.5f, 0.5f, 0.5f}, 0.25f},
  };
  for (const Case& c : cases) {
    SvgStyle s;
    // Grey marks a fill that was not touched, as no row sets that colour itself.
    s.fill = Color{0.5f, 0.5f, 0.5f};
    apply_svg_declarations(typed(c.text).normal, s);
    EXPECT_EQ(s.fill, c.fill) << c.text;
    EXPECT_NEAR(s.fill_opacity, c.fill_opacity, 1e-6f) << c.text;
  }

  SvgStyle s;
  apply_svg_declarations(typed("fill: url(#g) red; stroke: url( '#s' ); stroke-width: 2px; stroke-dashoffset: -3;"
                               "stroke-miterlimit: -1; stroke-linejoin: miter-clip; stroke-linecap: square;"
                               "stroke-dasharray: 5, 3 2; fill-rule: evenodd")
                             .normal,
                         s);
  EXPECT_EQ(s.fill_ref, "g");
  // The red after url(#g) is not kept: a local reference clears the colour.
  EXPECT_EQ(s.fill, std::nullopt);
  EXPECT_EQ(s.stroke_ref, "s");
  EXPECT_EQ(s.stroke_width, 2.0f);
  EXPECT_EQ(s.dash_offset, -3.0f);
  // A negative miter limit is clamped to 0, and miter-clip just below is stored with the same code
  // 0 as an unknown join keyword.
  EXPECT_EQ(s.miter_limit, 0.0f);
  EXPECT_EQ(s.line_join, 0);
  EXPECT_EQ(s.line_cap, 2);
  EXPECT_EQ(s.dash_array, (std::vector<float>{5, 3, 2, 5, 3, 2}));
  EXPECT_TRUE(s.fill_evenodd);

  // Values outside the grammar, percentages and em widths change nothing.
  apply_svg_declarations(typed("stroke-width: 10%; stroke-width: 1em; stroke-dasharray: a b; stroke-linecap: x;"
                               "stroke-dasharray: 1 10% 2")
                             .normal,
                         s);
  EXPECT_EQ(s.stroke_width, 2.0f);
  EXPECT_EQ(s.line_cap, 2);
  // In the last dash list only the 10% entry is dropped. The 1 and 2 that remain are an even
  // count, so they are not repeated.
  EXPECT_EQ(s.dash_array, (std::vector<float>{1, 2}));
}

// A plain href decides the result even when it is unusable: "a" has no "#", yet the valid
// namespaced "#b" beside it is not tried. The namespaced form is found by its namespace URI, so
// any prefix works and the prefix "xlink" bound to another URI does not.
TEST(SvgHref, PlainBeforeXlink) {
  struct Case {
    const char* xml;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"(<use href=" '#a' "/>)", "a"},
      {R"(<use href="a" xmlns:x="http://www.w3.org/1999/xlink" x:href="#b"/>)", std::nullopt},
      {R"(<use xmlns:q="http://www.w3.org/1999/xlink" q:href="#b"/>)", "b"},
      {R"(<use xmlns:xlink="urn:other" xlink:href="#b"/>)", std::nullopt},
      {R"(<use href="other.svg#a"/>)", std::nullopt},
      {R"(<use/>)", std::nullopt},
  };
  for (const Case& c : cases) {
    auto doc = XmlDocument::parse(c.xml);
    ASSERT_TRUE(doc) << c.xml;
    EXPECT_EQ(svg_href(doc->first_element()), c.expected) << c.xml;
  }
}

}  // namespace
}  // namespace qv::svg
