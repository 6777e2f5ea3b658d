#pragma once
// Typed <color> values after CSS Color 4, and their conversion to sRGB.
//
// Forms: currentcolor; four 8-bit channels (hex notation, named colours,
// rgb()/rgba() with whole channel values); channels in a colour space
// (rgb() with fractional channels, hsl() and hwb() as sRGB floats; lab(),
// lch(), oklab(), oklch(); color() with a predefined space); light-dark();
// system colours. Relative colours (rgb(from red r g calc(b + 20)) and
// the like) are resolved while reading when their origin colour has a fixed
// value; with an origin such as currentcolor they stay unresolved and keep
// their text.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "css/token.h"
#include "css/token_list.h"

namespace qv::css::values {

enum class ColorSpace : std::uint8_t {
  Srgb, SrgbLinear, DisplayP3, A98Rgb, ProphotoRgb, Rec2020, XyzD50, XyzD65,
  Lab, Lch, Oklab, Oklch,
};

enum class ColorKind : std::uint8_t {
  CurrentColor,
  Rgba8,       // rgba8
  Components,  // space, c, alpha, none_mask
  LightDark,   // light_dark (two colours)
  System,      // keyword: the system colour name, lower case
  Unresolved,  // keyword: the colour's CSS text (a relative colour of a context-dependent origin)
};

struct CssColor {
  ColorKind kind = ColorKind::Rgba8;
  std::array<std::uint8_t, 4> rgba8{0, 0, 0, 255};
  ColorSpace space = ColorSpace::Srgb;
  // The three channels in the space's own ranges: sRGB-family spaces 0..1,
  // lab/lch lightness 0..100, oklab/oklch lightness 0..1, hues in degrees.
  std::array<float, 3> c{0.0f, 0.0f, 0.0f};
  float alpha = 1.0f;
  // Bit i set: channel i was written as none (bit 3: the alpha). A none
  // channel holds 0.
  std::uint8_t none_mask = 0;
  std::string keyword;
  std::shared_ptr<const std::array<CssColor, 2>> light_dark;

  bool operator==(const CssColor& o) const;

  static CssColor current_color() {
    CssColor c;
    c.kind = ColorKind::CurrentColor;
    return c;
  }
  static CssColor rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    CssColor c;
    c.rgba8 = {r, g, b, a};
    return c;
  }
  static CssColor in_space(ColorSpace space, float c0, float c1, float c2, float alpha = 1.0f) {
    CssColor c;
    c.kind = ColorKind::Components;
    c.space = space;
    c.c = {c0, c1, c2};
    c.alpha = alpha;
    return c;
  }
};

// sRGB channels and alpha as floats. Channels may lie outside 0..1 for
// colours outside the sRGB gamut; callers clamp.
struct Srgba {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// Reads the whole text as one colour.
std::optional<CssColor> parse_color_text(std::string_view text);
// Reads the whole span of component values as one colour.
std::optional<CssColor> read_color(ComponentSpan values);

// The colour in sRGB: 8-bit channels give byte / 255; other forms are
// converted. Absent for currentcolor, light-dark(), system colours and
// unresolved colours, which have no fixed value. Alpha is clamped to 0..1.
std::optional<Srgba> to_srgba(const CssColor& color);

// CSS text that reads back as the same colour: #rrggbb for opaque 8-bit
// colours, rgba(r, g, b, a) for translucent ones, rgb()/rgba() with
// fractional channels for sRGB floats within 0..1 (color(srgb ...) outside
// it, with none channels, or with whole channels and an alpha that is no
// multiple of 1/255, which rgba() would round to one), lab()/lch()/oklab()/oklch()/color() for the
// others, the keyword or the text as written for the forms without a fixed
// value. Absent when a channel is not finite.
std::optional<std::string> serialize_color(const CssColor& color);

// The reader that the token-list builder uses to recognise colours: colour
// functions only (rgb(), lab(), color(), light-dark(), ...); identifiers and
// hash tokens stay tokens, since a token list may be a font name or a
// selector-like text as much as a colour.
ColorReader token_list_color_reader();
// build_token_list with colour recognition.
TokenList build_value_token_list(ComponentSpan values, bool animation_names = false);

}  // namespace qv::css::values
