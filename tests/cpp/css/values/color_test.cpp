/*
 * Checks CSS colours from text to value and back. parse_color_text() yields a colour in the form
 * it was written in, to_srgba() reduces it to sRGB where it has a fixed value, and
 * serialize_color() writes text that must parse to the same colour again. The tables cover
 * conversions between colour spaces, 8-bit forms, relative colours, rejected input and alpha
 * precision. The last test goes through the token list instead, where colour functions turn into
 * single items.
 */
#include "css/values/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "css/parser.h"

namespace qv::css::values {
namespace {

// One step of an 8-bit channel on the 0..1 scale, about 0.0039.
constexpr float kByte = 1.0f / 255.0f;

// All four values are fractions of 1, and the channels are not multiplied by the alpha:
// half-transparent blue is {0, 0, 1, 0.5}.
struct Expected {
  float r, g, b, a;
};

// The ASSERT macros return from this helper only, which is why it must be void, and the caller's
// loop goes on to its next row. Alpha has a much tighter limit than the channels because it takes
// no part in the colour space conversion.
void expect_srgba(const char* text, Expected e, float tolerance = kByte) {
  auto color = parse_color_text(text);
  ASSERT_TRUE(color) << text;
  auto s = to_srgba(*color);
  ASSERT_TRUE(s) << text;
  EXPECT_NEAR(s->r, e.r, tolerance) << text;
  EXPECT_NEAR(s->g, e.g, tolerance) << text;
  EXPECT_NEAR(s->b, e.b, tolerance) << text;
  EXPECT_NEAR(s->a, e.a, 1e-6) << text;
}

TEST(Color, KnownConversionsToSrgb) {
  struct Case {
    const char* text;
    Expected srgba;
  };
  // For hsl(30 50% 50%) the largest channel is 0.5 + 0.5 * 0.5 = 0.75 and the smallest 0.25; hue
  // 30 lies halfway from red to yellow, which puts green at 0.5. In hwb(0 60% 60%) white and black
  // add up to more than 100%, so they are scaled to a grey of 0.6 / 1.2 = 0.5. Percentages in
  // oklab() count 0.4 as 100% for the a and b axes: 56.215% is 0.22486.
  const Case cases[] = {
      {"hsl(30 50% 50%)", {0.75f, 0.5f, 0.25f, 1}},
      {"hsl(120, 100%, 50%)", {0, 1, 0, 1}},
      {"hsla(240deg 100% 50% / 50%)", {0, 0, 1, 0.5f}},
      {"hsl(0.5turn 100% 50%)", {0, 1, 1, 1}},
      {"hsl(-120deg 100% 50%)", {0, 0, 1, 1}},
      {"hwb(0 60% 60%)", {0.5f, 0.5f, 0.5f, 1}},
      {"hwb(120 0% 0%)", {0, 1, 0, 1}},
      // sRGB red in each of the other spaces.
      {"lab(54.2905 80.8049 69.891)", {1, 0, 0, 1}},
      {"lch(54.2905 106.8372 40.8526)", {1, 0, 0, 1}},
      {"oklab(0.62796 0.22486 0.12585)", {1, 0, 0, 1}},
      {"oklab(62.796% 56.215% 31.4625%)", {1, 0, 0, 1}},
      {"oklch(0.62796 0.25768 29.2339)", {1, 0, 0, 1}},
      {"oklch(62.796% 0.25768 29.2339deg / 0.25)", {1, 0, 0, 0.25f}},
      {"color(display-p3 0.91749 0.20029 0.13856)", {1, 0, 0, 1}},
      {"color(a98-rgb 0.8584 0 0)", {1, 0, 0, 1}},
      {"color(xyz-d65 0.41239 0.21264 0.01933)", {1, 0, 0, 1}},
      {"color(xyz 0.41239 0.21264 0.01933)", {1, 0, 0, 1}},
      {"color(xyz-d50 0.43607 0.22249 0.01392)", {1, 0, 0, 1}},
      {"color(srgb-linear 0.21404 0.21404 0.21404)", {0.5f, 0.5f, 0.5f, 1}},
      {"color(srgb 1 0.5 0 / 50%)", {1, 0.5f, 0, 0.5f}},
      // White is white everywhere.
      {"lab(100 0 0)", {1, 1, 1, 1}},
      {"oklch(1 0 0)", {1, 1, 1, 1}},
      {"color(prophoto-rgb 1 1 1)", {1, 1, 1, 1}},
      {"color(rec2020 1 1 1)", {1, 1, 1, 1}},
      {"lab(0 0 0)", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) expect_srgba(c.text, c.srgba);
}

TEST(Color, EightBitForms) {
  struct Case {
    const char* text;
    std::array<std::uint8_t, 4> bytes;
  };
  // Channels and alpha are clamped and then rounded to bytes: 300 becomes 255, -20 becomes 0, an
  // alpha of 2 becomes 255, and 25% is 63.75, stored as 64. Short hex digits are doubled, so the
  // "c" in "#f00c" is 0xcc.
  const Case cases[] = {
      {"red", {255, 0, 0, 255}},
      {"RebeccaPurple", {0x66, 0x33, 0x99, 255}},
      {"transparent", {0, 0, 0, 0}},
      {"#fff", {255, 255, 255, 255}},
      {"#C0FFEE", {0xc0, 0xff, 0xee, 255}},
      {"#f00c", {255, 0, 0, 0xcc}},
      {"#11223344", {0x11, 0x22, 0x33, 0x44}},
      {"rgb(255, 0, 0)", {255, 0, 0, 255}},
      {"rgba(0, 0, 255, 0.5)", {0, 0, 255, 128}},
      {"rgb(300 -20 0 / 2)", {255, 0, 0, 255}},
      {"rgb(0 0 0 / 25%)", {0, 0, 0, 64}},
      {"rgba(0, 0, 0)", {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    auto color = parse_color_text(c.text);
    ASSERT_TRUE(color) << c.text;
    // The kind is checked as well as the bytes, since another kind could hold the same colour as
    // floats.
    EXPECT_EQ(color->kind, ColorKind::Rgba8) << c.text;
    EXPECT_EQ(color->rgba8, c.bytes) << c.text;
  }
}

TEST(Color, Rejected) {
  // Among the reasons for refusal are commas mixed with spaces, percentages mixed with numbers in
  // the comma form, "none" in the comma form, and commas in hwb(), which has no such form. var()
  // and "inherit" have no colour of their own until the cascade supplies one.
  const char* bad[] = {
      "", "redd", "#ff", "#12345", "#ggg", "rgb(1 2, 3)", "rgb(10%, 0, 0)", "rgb(0, 0, 0, 0, 0)",
      "hsl(120, 100, 50)", "hwb(0, 0%, 0%)", "rgb(none, 0, 0)", "lab(50 0)", "color(foo 1 1 1)",
      "color-mix(in srgb, red, blue)", "rgb(var(--x) 0 0)", "light-dark(red)", "red blue", "inherit",
      "rgb(from)", "rgb(from red r g)",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_color_text(text)) << text;
}

TEST(Color, RelativeColors) {
  struct Case {
    const char* text;
    Expected srgba;
  };
  // Inside rgb() the origin's channels are numbers from 0 to 255, so calc(b + 51) on red gives 51
  // / 255 = 0.2. In hsl() the hue is in degrees, and red's 0 + 120 is green. For the grey row,
  // 0.62796 cubed is about 0.2476, which the sRGB curve turns into 0.5347.
  const Case cases[] = {
      {"rgb(from red r g calc(b + 51))", {1, 0, 0.2f, 1}},
      {"rgb(from #336699 b g r)", {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}},
      {"rgb(from red r g b / 0.5)", {1, 0, 0, 0.5f}},
      {"rgb(from rgba(255, 0, 0, 0.5) r g b / calc(alpha * 2))", {1, 0, 0, 1}},
      {"hsl(from red calc(h + 120) s l)", {0, 1, 0, 1}},
      {"hwb(from white h w b)", {1, 1, 1, 1}},
      {"lab(from red l a b)", {1, 0, 0, 1}},
      {"oklch(from red l c h)", {1, 0, 0, 1}},
      // Lightness 0.62796 without chroma: Y = L^3, then the sRGB curve.
      {"oklch(from red l 0 h)", {0.5347f, 0.5347f, 0.5347f, 1}},
      {"color(from red display-p3 r g b)", {1, 0, 0, 1}},
      {"color(from red rec2020 r g b)", {1, 0, 0, 1}},
      {"color(from red prophoto-rgb r g b)", {1, 0, 0, 1}},
      {"color(from red xyz x y z)", {1, 0, 0, 1}},
      {"rgb(from oklab(from red l a b) r g b)", {1, 0, 0, 1}},
  };
  // The origin is converted into the function's space and the result back to sRGB, so two byte
  // steps are allowed here instead of one.
  for (const Case& c : cases) expect_srgba(c.text, c.srgba, 2 * kByte);

  // An origin without a fixed value keeps the colour unresolved.
  auto u = parse_color_text("rgb(from currentcolor r g b)");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->kind, ColorKind::Unresolved);
  EXPECT_FALSE(to_srgba(*u));
  // Asserted first because the next line dereferences the result. Text must exist even though
  // there is no sRGB value.
  ASSERT_TRUE(serialize_color(*u));
  // Both sides are optionals and u is known to hold a colour, so a failed parse cannot pass as
  // equal.
  EXPECT_EQ(parse_color_text(*serialize_color(*u)), u);
}

TEST(Color, FormsWithoutFixedValue) {
  // light-dark(red, blue) belongs here although both of its colours are fixed: which one applies
  // depends on the colour scheme.
  for (const char* text : {"currentcolor", "CurrentColor", "Canvas", "canvastext", "light-dark(red, blue)",
                           "light-dark(currentcolor, #000)"}) {
    auto color = parse_color_text(text);
    ASSERT_TRUE(color) << text;
    EXPECT_FALSE(to_srgba(*color)) << text;
  }
  EXPECT_EQ(parse_color_text("currentcolor")->kind, ColorKind::CurrentColor);
  EXPECT_EQ(parse_color_text("Canvas")->kind, ColorKind::System);
  EXPECT_EQ(parse_color_text("light-dark(red, blue)")->kind, ColorKind::LightDark);
}

TEST(Color, NoneChannelsAndNonFiniteValues) {
  auto c = parse_color_text("lab(none 20 30 / none)");
  ASSERT_TRUE(c);
  // There is one bit for each component. The outer two are set for the first channel and the
  // alpha, and the inner two stay clear for 20 and 30. A "none" channel still stores 0, as the
  // next line checks.
  EXPECT_EQ(c->none_mask, 0b1001);
  EXPECT_EQ(c->c[0], 0.0f);
  // Infinity and NaN from calc() do not make a colour invalid. Parsing succeeds, and the numbers
  // must have become finite by the time they reach sRGB.
  for (const char* text : {"rgb(calc(infinity) 0 0)", "rgb(calc(NaN) 0 0)", "hsl(calc(infinity) 50% 50%)",
                           "lab(calc(infinity) calc(-infinity) calc(NaN))", "oklch(0.5 calc(infinity) 10)",
                           "rgb(0 0 0 / calc(NaN))", "color(srgb calc(infinity) 0 0)"}) {
    auto color = parse_color_text(text);
    ASSERT_TRUE(color) << text;
    auto s = to_srgba(*color);
    ASSERT_TRUE(s) << text;
    EXPECT_TRUE(std::isfinite(s->r) && std::isfinite(s->g) && std::isfinite(s->b) && std::isfinite(s->a)) << text;
    EXPECT_TRUE(serialize_color(*color)) << text;
  }
}

TEST(Color, DeepNestingIsRefused) {
  // Every bracket is closed in both texts, so it is the depth of 2000 levels that gets them
  // refused. light-dark() nests through its arguments and rgb() through its origin, so each path
  // needs its own limit.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "light-dark(red, ";
  deep += "red";
  for (int i = 0; i < 2000; ++i) deep += ")";
  EXPECT_FALSE(parse_color_text(deep));
  std::string relative;
  for (int i = 0; i < 2000; ++i) relative += "rgb(from ";
  relative += "red";
  for (int i = 0; i < 2000; ++i) relative += " r g b)";
  EXPECT_FALSE(parse_color_text(relative));
}

TEST(Color, SerialisationReadsBack) {
  struct Case {
    const char* text;
    const char* written;
  };
  // An 8-bit alpha is written as a short decimal that rounds back to the same byte: 0x80 is 128 /
  // 255, about 0.502, but "0.5" gives 127.5 and rounds to 128. In the same way 33% is stored as 84
  // and written as 0.33. The hsl() row has fractional channels such as 0.75 * 255 = 191.25, and
  // these are written in full.
  const Case cases[] = {
      {"red", "#ff0000"},
      {"rgba(0, 0, 255, 0.5)", "rgba(0, 0, 255, 0.5)"},
      {"transparent", "rgba(0, 0, 0, 0)"},
      {"#0000ff80", "rgba(0, 0, 255, 0.5)"},
      {"rgb(0 0 0 / 33%)", "rgba(0, 0, 0, 0.33)"},
      {"hsl(30 50% 50%)", "rgb(191.25, 127.5, 63.75)"},
      {"rgb(100% 50% 0 / 25%)", "rgba(255, 127.5, 0, 0.25)"},
      {"lab(50% 40 59.5)", "lab(50 40 59.5)"},
      {"lch(50 30 270 / 0.5)", "lch(50 30 270 / 0.5)"},
      {"oklch(0.5 0.1 none)", "oklch(0.5 0.1 none)"},
      {"color(display-p3 1 0.5 0)", "color(display-p3 1 0.5 0)"},
      {"color(xyz 0.1 0.2 0.3)", "color(xyz-d65 0.1 0.2 0.3)"},
      {"currentColor", "currentcolor"},
      {"Canvas", "canvas"},
      {"light-dark(red, #00f)", "light-dark(#ff0000, #0000ff)"},
  };
  for (const Case& c : cases) {
    auto color = parse_color_text(c.text);
    ASSERT_TRUE(color) << c.text;
    auto text = serialize_color(*color);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.written) << c.text;
    auto again = parse_color_text(*text);
    ASSERT_TRUE(again) << *text;
    // Whole colours are compared, so the form must survive as well as the visible result.
    EXPECT_EQ(*again, *color) << *text;
  }
}

TEST(Color, FloatChannelsReadBackExactly) {
  for (const char* text : {"hsl(17 33% 71%)", "hsl(300 80% 12%)", "hwb(200 10% 20% / 0.3)", "rgb(10.1 20.2 30.3)",
                           "rgb(0.001 254.999 100.5)", "color(srgb 0.1 0.2 0.3)", "color(srgb 1.5 -0.2 0.3)",
                           "color(srgb none 0.5 0)", "color(rec2020 0.1 0.7 1.2)", "oklab(0.4 -0.1 0.05)"}) {
    auto color = parse_color_text(text);
    ASSERT_TRUE(color) << text;
    auto written = serialize_color(*color);
    ASSERT_TRUE(written) << text;
    // The comparison is exact, so the text must carry enough digits to restore each float, and
    // "none" must come back as "none" and not as 0.
    EXPECT_EQ(parse_color_text(*written), color) << text << " -> " << *written;
  }
  // Out of the 0..1 range the rgb() form would clamp: color() keeps it.
  EXPECT_EQ(serialize_color(*parse_color_text("color(srgb 1.5 -0.2 0.3)")), "color(srgb 1.5 -0.2 0.3)");
}

// Whole sRGB channels with an alpha between two bytes: rgba() would read back
// with the alpha rounded to a byte (0.25 as 64/255), so these are written in
// a form that keeps it; 8-bit colours keep their short forms.
TEST(Color, TranslucentColoursReadBackWithTheirAlpha) {
  struct Case {
    const char* text;
    const char* written;  // empty: any text that reads back equal
  };
  // An alpha of 0.25 is 63.75 as a byte, and the rounded 64 / 255 is about 0.251, so the hsl()
  // form moves to color(). The same alpha in rgba(0, 0, 0, 0.25) was already rounded when it was
  // parsed, so the short text loses nothing more. The row with channel 191.25 can stay rgba()
  // because its channels are not whole.
  const Case cases[] = {
      {"hsl(0 0 0 / 0.25)", "color(srgb 0 0 0 / 0.25)"},
      {"hsl(0 100% 50% / 0.55)", "color(srgb 1 0 0 / 0.55)"},
      {"hwb(120 0% 0% / 0.5)", "color(srgb 0 1 0 / 0.5)"},
      {"hwb(0 100% 0% / 0.25)", ""},
      {"color(srgb 0 0 1 / 0.5)", "color(srgb 0 0 1 / 0.5)"},
      {"color(srgb 1 1 1 / 0.55)", ""},
      {"hsl(30 50% 50% / 0.25)", "rgba(191.25, 127.5, 63.75, 0.25)"},
      {"hsl(0 0 0)", "rgb(0, 0, 0)"},
      {"hsl(0 0 0 / 0.2)", "rgba(0, 0, 0, 0.2)"},  // 0.2 is 51/255
      {"rgba(0, 0, 0, 0.25)", "rgba(0, 0, 0, 0.25)"},
      {"rgb(10 20 30 / 50%)", "rgba(10, 20, 30, 0.5)"},
      {"#11223380", "rgba(17, 34, 51, 0.5)"},
      {"#112233", "#112233"},
  };
  for (const Case& c : cases) {
    auto color = parse_color_text(c.text);
    ASSERT_TRUE(color) << c.text;
    auto written = serialize_color(*color);
    ASSERT_TRUE(written) << c.text;
    // A row without expected text still goes through the read-back check below.
    if (*c.written) {
      EXPECT_EQ(*written, c.written) << c.text;
    }
    auto again = parse_color_text(*written);
    ASSERT_TRUE(again) << *written;
    auto a = to_srgba(*color);
    auto b = to_srgba(*again);
    ASSERT_TRUE(a && b) << c.text;
    // Only the sRGB values are compared, exactly, so the colour may come back stored in another
    // form as long as its value is unchanged.
    EXPECT_TRUE(a->r == b->r && a->g == b->g && a->b == b->b && a->a == b->a)
        << c.text << " -> " << *written << ": alpha " << a->a << " vs " << b->a;
  }
}

TEST(Color, TokenListRecognisesColourFunctions) {
  ComponentValues values = parse_component_values("red rgb(0 0 255 / 0.5) #fff lab(100 0 0) foo(1)");
  TokenList list = build_value_token_list(values);
  int colors = 0;
  for (const TokenListItem& item : list) {
    if (item.kind != TokenListItemKind::Color) continue;
    ++colors;
    // A colour with a fixed value carries its sRGB result in the item, so readers of the list need
    // not convert it.
    ASSERT_TRUE(item.color && item.color->srgba);
  }
  // Identifiers and hashes stay tokens (a list may be a font name).
  EXPECT_EQ(colors, 2);
  ComponentValues cc = parse_component_values("rgb(from currentcolor r g b)");
  TokenList l2 = build_value_token_list(cc);
  // The function and its arguments collapse into one item, even when the colour cannot be resolved
  // yet.
  ASSERT_EQ(l2.size(), 1u);
  EXPECT_EQ(l2[0].kind, TokenListItemKind::Color);
  ASSERT_TRUE(l2[0].color);
  // The item is still a colour, but its sRGB value is empty because currentcolor is not known
  // here.
  EXPECT_FALSE(l2[0].color->srgba);
}

}  // namespace
}  // namespace qv::css::values
