/*
 * Reads CSS colours from component values and writes them back as text. detail::read_color picks a
 * reader by token kind: hash, keyword, light-dark() or another colour function; the last goes
 * through read_color_function, which calls back for the origin of a relative colour. Plain 8-bit
 * colours stay bytes, others keep float channels with their colour space, and colours that depend
 * on context stay keywords or text. XYZ (D65) is the common ground for conversion between spaces.
 * serialize_color chooses its form so that the readers here get the same channels back where it
 * can.
 */
#include "css/values/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "css/parser.h"
#include "css/serialize.h"
#include "css/tokenizer.h"
#include "css/values/detail/color_space.h"
#include "css/values/detail/readers.h"

namespace qv::css::values {

// Compares only the fields that the kind uses. The same red held as Rgba8 and as Components is
// unequal, because the kinds differ.
bool CssColor::operator==(const CssColor& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case ColorKind::CurrentColor: return true;
    case ColorKind::Rgba8: return rgba8 == o.rgba8;
    case ColorKind::Components:
      return space == o.space && c == o.c && alpha == o.alpha && none_mask == o.none_mask;
    case ColorKind::LightDark:
      // The pairs are compared by content, since two colours read separately hold different
      // pointers. When either pointer is null they are equal only if both are.
      if (!light_dark || !o.light_dark) return light_dark == o.light_dark;
      return (*light_dark)[0] == (*o.light_dark)[0] && (*light_dark)[1] == (*o.light_dark)[1];
    case ColorKind::System:
    case ColorKind::Unresolved: return keyword == o.keyword;
  }
  return false;
}

namespace {

using detail::ChannelEnv;
using detail::Cursor;
using detail::Vec3;

struct NamedColor {
  std::string_view name;
  // Packed as 0xRRGGBB without alpha; from_keyword takes the bytes apart.
  std::uint32_t rgb;
};

// Sorted by name.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},

};

// In lower case, because from_keyword lowers the name before comparing. The list is scanned in
// full, so unlike the named colours it does not depend on order.
constexpr std::string_view kSystemColors[] = {
    "accentcolor", "accentcolortext", "activeborder", "activecaption", "activetext",
    "appworkspace", "background", "buttonborder", "buttonface", "buttonhighlight",
    "buttonshadow", "buttontext", "canvas", "canvastext", "captiontext", "field",
    "fieldtext", "graytext", "highlight", "highlighttext", "inactiveborder",
    "inactivecaption", "inactivecaptiontext", "infobackground", "infotext", "linktext",
    "mark", "marktext", "menu", "menutext", "scrollbar", "selecteditem", "selecteditemtext",
    "threeddarkshadow", "threedface", "threedhighlight", "threedlightshadow", "threedshadow",
    "visitedtext", "window", "windowframe", "windowtext"};

// Rounds halves up, so 127.5 gives 128. The negated test also sends NaN to 0, and the two limits
// keep the cast within a byte.
std::uint8_t to_byte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(std::floor(v + 0.5));
}

// A double as a finite float: NaN gives 0, values beyond the float range
// the largest floats (a plain cast of such a value is undefined).
float to_float(double v) {
  if (std::isnan(v)) return 0.0f;
  constexpr double kMax = 3.4028234663852886e38;
  if (v > kMax) return static_cast<float>(kMax);
  if (v < -kMax) return static_cast<float>(-kMax);
  return static_cast<float>(v);
}

// Written as a negated comparison so that NaN becomes 0 and does not pass through.
float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Takes the digits without the '#'. Lengths of 3, 4, 6 and 8 are colours; any other, including an
// empty text, gives nothing. Alpha stays 255 unless a fourth channel is written.
std::optional<CssColor> from_hex(std::string_view hex) {
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  // Every character is checked first, so the -1 of a bad digit never enters the arithmetic below.
  for (char ch : hex) {
    if (digit(ch) < 0) return std::nullopt;
  }
  std::array<std::uint8_t, 4> out{0, 0, 0, 255};
  if (hex.size() == 3 || hex.size() == 4) {
    // A short digit stands for itself doubled, and 0xF * 17 is 0xFF. So "f80" gives 255, 136, 0.
    for (std::size_t i = 0; i < hex.size(); ++i) out[i] = static_cast<std::uint8_t>(digit(hex[i]) * 17);
  } else if (hex.size() == 6 || hex.size() == 8) {
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
      out[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    }
  } else {
    return std::nullopt;
  }
  CssColor c;
  c.rgba8 = out;
  return c;
}

// Tries the two special keywords, then the named colours, then the system colours. A system colour
// keeps its lowered name, so differently cased spellings compare equal.
std::optional<CssColor> from_keyword(std::string_view ident) {
  std::string name = ascii_lower(ident);
  if (name == "currentcolor") return CssColor::current_color();
  if (name == "transparent") return CssColor::rgba(0, 0, 0, 0);
  auto it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), name,
                             [](const NamedColor& n, const std::string& k) { return n.name < k; });
  // lower_bound gives the first name not less than the one sought, which may be another colour or
  // the end, so the match has to be confirmed. The search relies on the table staying sorted.
  if (it != std::end(kNamedColors) && it->name == name) {
    // Each cast keeps the low byte of the shifted value: 0xff7f50 gives 0xff, 0x7f and 0x50.
    return CssColor::rgba(static_cast<std::uint8_t>(it->rgb >> 16), static_cast<std::uint8_t>(it->rgb >> 8),
                          static_cast<std::uint8_t>(it->rgb));
  }
  for (std::string_view s : kSystemColors) {
    if (s == name) {
      CssColor c;
      c.kind = ColorKind::System;
      c.keyword = name;
      return c;
    }
  }
  return std::nullopt;
}

// How one channel of a colour function reads: what 100% stands for, and
// whether it is a hue.
struct ChannelSpec {
  // Multiplied by the percentage as a fraction: 50% of a 255 channel is 127.5. Hues have 0 here
  // because read_channel refuses a percentage for them.
  float percent_full;
  bool hue;
};

enum class Func { Rgb, Hsl, Hwb, Lab, Lch, Oklab, Oklch, Color };

// The names are those by which a relative colour refers to the channels of its origin, in the same
// order as the channels.
struct FuncSpec {
  std::array<ChannelSpec, 3> channels;
  std::array<std::string_view, 3> names;
};

// The ranges are those of the written syntax, and origin_env must scale its channels to match.
// `space` matters for color() alone, where the XYZ spaces name their channels x, y, z.
FuncSpec spec_of(Func f, ColorSpace space) {
  switch (f) {
    case Func::Rgb: return {{{{255, false}, {255, false}, {255, false}}}, {"r", "g", "b"}};
    case Func::Hsl: return {{{{0, true}, {100, false}, {100, false}}}, {"h", "s", "l"}};
    case Func::Hwb: return {{{{0, true}, {100, false}, {100, false}}}, {"h", "w", "b"}};
    case Func::Lab: return {{{{100, false}, {125, false}, {125, false}}}, {"l", "a", "b"}};
    case Func::Lch: return {{{{100, false}, {150, false}, {0, true}}}, {"l", "c", "h"}};
    case Func::Oklab: return {{{{1, false}, {0.4f, false}, {0.4f, false}}}, {"l", "a", "b"}};
    case Func::Oklch: return {{{{1, false}, {0.4f, false}, {0, true}}}, {"l", "c", "h"}};
    case Func::Color:
      if (space == ColorSpace::XyzD50 || space == ColorSpace::XyzD65) {
        return {{{{1, false}, {1, false}, {1, false}}}, {"x", "y", "z"}};
      }
      return {{{{1, false}, {1, false}, {1, false}}}, {"r", "g", "b"}};
  }
  return {};
}

struct ChannelValue {
  float value = 0.0f;
  // Written as none. The value is then 0, and the flag ends up as a bit of none_mask.
  bool none = false;
  // Needed for the legacy syntax, which has rules on mixing percentages with numbers.
  bool percent = false;
};

// One channel: a number, a percentage, a hue angle, none, a channel keyword
// of a relative colour, or a math function over those.
std::optional<ChannelValue> read_channel(Cursor& c, const ChannelSpec& spec, const ChannelEnv* env, bool allow_none) {
  // The order decides the reading: none, then a percentage, then for a hue an angle, and last a
  // number. A failure gives nothing, and callers that want to try another syntax reset the cursor
  // themselves.
  if (allow_none && c.consume_ident("none")) return ChannelValue{0.0f, true, false};
  if (auto p = detail::read_percentage(c)) {
    if (spec.hue) return std::nullopt;
    return ChannelValue{*p * spec.percent_full, false, true};
  }
  if (spec.hue) {
    if (auto a = detail::read_angle(c, false)) return ChannelValue{a->degrees(), false, false};
    const ComponentValue* v = c.peek();
    if (v && v->is_function()) {
      detail::CalcContext ctx;
      ctx.angles = true;
      ctx.env = env;
      // The function is only peeked at and is consumed once it has been read. If it does not work
      // out here, read_number below can still try it.
      if (auto r = detail::read_math_function(*v, ctx, 1)) {
        c.next();
        return ChannelValue{r->node.value, false, false};
      }
    }
  }
  // Also reached for a hue without a unit, which counts as degrees. With a null env there are no
  // channel keywords to look up.
  if (auto n = detail::read_number(c, env)) return ChannelValue{*n, false, false};
  return std::nullopt;
}

// Gives alpha clamped to 0..1. `*none` is set only when the keyword is read and is otherwise left
// alone, so the caller must start it as false.
std::optional<float> read_alpha(Cursor& c, const ChannelEnv* env, bool allow_none, bool* none) {
  if (allow_none && c.consume_ident("none")) {
    *none = true;
    return 0.0f;
  }
  if (auto p = detail::read_percentage(c)) return clamp01(*p);
  if (auto n = detail::read_number(c, env)) return clamp01(*n);
  return std::nullopt;
}

std::optional<ColorSpace> predefined_space(std::string_view ident) {
  std::string n = ascii_lower(ident);
  if (n == "srgb") return ColorSpace::Srgb;
  if (n == "srgb-linear") return ColorSpace::SrgbLinear;
  if (n == "display-p3") return ColorSpace::DisplayP3;
  if (n == "a98-rgb") return ColorSpace::A98Rgb;
  if (n == "prophoto-rgb") return ColorSpace::ProphotoRgb;
  if (n == "rec2020") return ColorSpace::Rec2020;
  // Both spellings give one space, which space_name writes as "xyz-d65".
  if (n == "xyz" || n == "xyz-d65") return ColorSpace::XyzD65;
  if (n == "xyz-d50") return ColorSpace::XyzD50;
  return std::nullopt;
}

// XYZ (D65) and alpha of a colour with a fixed value.
std::optional<std::pair<Vec3, float>> to_xyz(const CssColor& color) {
  if (color.kind == ColorKind::Rgba8) {
    Vec3 rgb{color.rgba8[0] / 255.0, color.rgba8[1] / 255.0, color.rgba8[2] / 255.0};
    return std::pair{detail::to_xyz_d65(ColorSpace::Srgb, rgb), color.rgba8[3] / 255.0f};
  }
  if (color.kind == ColorKind::Components) {
    Vec3 ch{color.c[0], color.c[1], color.c[2]};
    return std::pair{detail::to_xyz_d65(color.space, ch), color.alpha};
  }
  // The other kinds have no fixed value; read_color_function then keeps the relative colour as
  // text.
  return std::nullopt;
}

// The channels of an origin colour as the keywords of a relative colour of
// function `f` see them.
ChannelEnv origin_env(Func f, ColorSpace space, const Vec3& xyz, float alpha) {
  FuncSpec spec = spec_of(f, space);
  Vec3 ch;
  switch (f) {
    case Func::Rgb: {
      Vec3 rgb = detail::from_xyz_d65(ColorSpace::Srgb, xyz);
      // Scaled to the range the function is written in, so that keywords mix with plain numbers:
      // for a red origin, r is 255 inside rgb() and 1 inside color(srgb ...).
      ch = {rgb[0] * 255.0, rgb[1] * 255.0, rgb[2] * 255.0};
      break;
    }
    case Func::Hsl: {
      Vec3 hsl = detail::srgb_to_hsl(detail::from_xyz_d65(ColorSpace::Srgb, xyz));
      // The helper gives saturation and lightness as fractions, while hsl() counts them to 100.
      // The hue is in degrees already.
      ch = {hsl[0], hsl[1] * 100.0, hsl[2] * 100.0};
      break;
    }
    case Func::Hwb: {
      Vec3 hwb = detail::srgb_to_hwb(detail::from_xyz_d65(ColorSpace::Srgb, xyz));
      ch = {hwb[0], hwb[1] * 100.0, hwb[2] * 100.0};
      break;
    }
    case Func::Lab: ch = detail::from_xyz_d65(ColorSpace::Lab, xyz); break;
    case Func::Lch: ch = detail::from_xyz_d65(ColorSpace::Lch, xyz); break;
    case Func::Oklab: ch = detail::from_xyz_d65(ColorSpace::Oklab, xyz); break;
    case Func::Oklch: ch = detail::from_xyz_d65(ColorSpace::Oklch, xyz); break;
    case Func::Color: ch = detail::from_xyz_d65(space, xyz); break;
  }
  ChannelEnv env;
  for (int i = 0; i < 3; ++i) env.emplace_back(std::string(spec.names[i]), to_float(ch[i]));
  // Alpha must stay the fourth entry, because read_color_function fetches it by index 3.
  env.emplace_back("alpha", alpha);
  return env;
}

std::optional<CssColor> read_color_function(const ComponentValue& fn, int depth) {
  // The depth grows with each nested origin or light-dark() half, which bounds the recursion on
  // input such as "rgb(from rgb(from ...". Too deep a colour is refused.
  if (depth > detail::kMaxValueDepth) return std::nullopt;
  std::string name = ascii_lower(fn.token.text);
  Func f;
  if (name == "rgb" || name == "rgba") f = Func::Rgb;
  else if (name == "hsl" || name == "hsla") f = Func::Hsl;
  else if (name == "hwb") f = Func::Hwb;
  else if (name == "lab") f = Func::Lab;
  else if (name == "lch") f = Func::Lch;
  else if (name == "oklab") f = Func::Oklab;
  else if (name == "oklch") f = Func::Oklch;
  else if (name == "color") f = Func::Color;
  else return std::nullopt;

  Cursor c(detail::children_of(fn));
  std::optional<ChannelEnv> env;
  bool relative = false;
  CssColor origin;
  // A leading "from" makes the colour relative. Its origin is read as a full colour of its own,
  // one level deeper.
  if (c.consume_ident("from")) {
    relative = true;
    auto o = detail::read_color(c, depth + 1);
    if (!o) return std::nullopt;
    origin = std::move(*o);
  }
  ColorSpace space = ColorSpace::Srgb;
  // color() names its space before the channels. This has to be read before origin_env runs, as
  // the origin is converted into that space.
  if (f == Func::Color) {
    const ComponentValue* v = c.peek();
    if (!v || v->kind() != TokenKind::Ident) return std::nullopt;
    auto s = predefined_space(v->token.text);
    if (!s) return std::nullopt;
    space = *s;
    c.next();
  }
  if (relative) {
    auto xyz = to_xyz(origin);
    if (!xyz) {
      // The origin has no fixed value yet (currentcolor, a system colour):
      // keep the colour as written.
      CssColor u;
      u.kind = ColorKind::Unresolved;
      // The whole function is written out again, not just its origin, so the text can be parsed
      // afresh once the context is known. The local copy provides the single-element span.
      ComponentValue whole = fn;
      u.keyword = serialize_component_values(ComponentSpan(&whole, 1));
      return u;
    }
    env = origin_env(f, space, xyz->first, xyz->second);
  }
  // Null for a colour without an origin, so that channel keywords such as r are refused there.
  const ChannelEnv* envp = env ? &*env : nullptr;
  FuncSpec spec = spec_of(f, space);

  std::array<ChannelValue, 3> ch;
  float alpha = 1.0f;
  bool alpha_none = false;
  bool legacy = false;
  // The legacy comma syntax of rgb(), rgba(), hsl() and hsla().
  std::size_t start = c.position();
  // The syntax shows only after the first channel, so that channel is read on trial. A comma
  // commits to the legacy form, where any later error rejects the colour; otherwise the cursor
  // goes back and the modern form is tried.
  if (!relative && (f == Func::Rgb || f == Func::Hsl)) {
    auto first = read_channel(c, spec.channels[0], nullptr, false);
    if (first && c.peek_kind(TokenKind::Comma)) {
      legacy = true;
      ch[0] = *first;
      for (int i = 1; i < 3; ++i) {
        if (!c.consume_comma()) return std::nullopt;
        auto v = read_channel(c, spec.channels[i], nullptr, false);
        if (!v) return std::nullopt;
        ch[i] = *v;
      }
      // Legacy rgb() takes three numbers or three percentages: "rgb(10%, 20%, 30%)" passes and
      // "rgb(10%, 20, 30)" does not.
      if (f == Func::Rgb && (ch[0].percent != ch[1].percent || ch[1].percent != ch[2].percent)) return std::nullopt;
      // Legacy hsl() requires percentages for saturation and lightness. The modern form further
      // down takes plain numbers too.
      if (f == Func::Hsl && (!ch[1].percent || !ch[2].percent)) return std::nullopt;
      if (c.consume_comma()) {
        auto a = read_alpha(c, nullptr, false, &alpha_none);
        if (!a) return std::nullopt;
        alpha = *a;
      }
      if (!c.at_end()) return std::nullopt;
    } else {
      // Back to the first channel, since the trial may have consumed it and none or another modern
      // value may stand there.
      c.reset(start);
    }
  }
  if (!legacy) {
    for (int i = 0; i < 3; ++i) {
      auto v = read_channel(c, spec.channels[i], envp, true);
      if (!v) return std::nullopt;
      ch[i] = *v;
    }
    if (relative) {
      // A relative colour takes the alpha of its origin unless a slash gives another one.
      alpha = (*env)[3].second;
    }
    if (c.consume_delim(U'/')) {
      auto a = read_alpha(c, envp, true, &alpha_none);
      if (!a) return std::nullopt;
      alpha = *a;
    }
    if (!c.at_end()) return std::nullopt;
  }
  // The channels and alpha go through finite_or_clamped before they are stored, because
  // serialize_color gives nothing for a non-finite one.
  alpha = clamp01(detail::finite_or_clamped(alpha));
  for (auto& v : ch) v.value = detail::finite_or_clamped(v.value);

  // Bits 0 to 2 mark the channels and bit 3 the alpha. "rgb(none 0 0 / none)" gives 1 | 8, which
  // is 9.
  std::uint8_t none_mask = 0;
  for (int i = 0; i < 3; ++i) {
    if (ch[i].none) none_mask |= static_cast<std::uint8_t>(1u << i);
  }
  if (alpha_none) none_mask |= 8;

  switch (f) {
    case Func::Rgb: {
      // Decides between bytes and floats. A colour with whole channels after clamping becomes
      // Rgba8, so "rgb(300 0 0)" is plain red. A fraction, a none or an origin colour keeps it as
      // Components, where nothing is rounded to a byte.
      bool whole = !relative && none_mask == 0;
      for (const auto& v : ch) {
        float cl = std::clamp(v.value, 0.0f, 255.0f);
        if (cl != std::floor(cl)) whole = false;
      }
      if (whole) {
        return CssColor::rgba(to_byte(ch[0].value), to_byte(ch[1].value), to_byte(ch[2].value), to_byte(alpha * 255.0));
      }
      CssColor out = CssColor::in_space(ColorSpace::Srgb, std::clamp(ch[0].value, 0.0f, 255.0f) / 255.0f,
                                        std::clamp(ch[1].value, 0.0f, 255.0f) / 255.0f,
                                        std::clamp(ch[2].value, 0.0f, 255.0f) / 255.0f, alpha);
      out.none_mask = none_mask;
      return out;
    }
    case Func::Hsl:
    case Func::Hwb: {
      // Saturation, lightness, whiteness and blackness are divided back into fractions for the
      // helpers; the hue stays in degrees.
      Vec3 rgb = f == Func::Hsl ? detail::hsl_to_srgb(ch[0].value, ch[1].value / 100.0, ch[2].value / 100.0)
                                : detail::hwb_to_srgb(ch[0].value, ch[1].value / 100.0, ch[2].value / 100.0);
      CssColor out = CssColor::in_space(ColorSpace::Srgb, to_float(rgb[0]), to_float(rgb[1]), to_float(rgb[2]), alpha);
      // Only the alpha bit survives. The stored channels are now red, green and blue, so a bit for
      // a missing hue would mark the red one.
      out.none_mask = none_mask & 8;
      return out;
    }
    case Func::Lab:
    case Func::Oklab:
    case Func::Lch:
    case Func::Oklch: {
      ColorSpace s = f == Func::Lab ? ColorSpace::Lab : f == Func::Oklab ? ColorSpace::Oklab
                   : f == Func::Lch ? ColorSpace::Lch : ColorSpace::Oklch;
      // Lightness runs to 100 in lab() and lch() and to 1 in oklab() and oklch(), the same as
      // their 100% in spec_of.
      float lmax = (f == Func::Lab || f == Func::Lch) ? 100.0f : 1.0f;
      float l = std::clamp(ch[0].value, 0.0f, lmax);
      float c1 = ch[1].value;
      float c2 = ch[2].value;
      // A chroma cannot be negative, so it stops at 0. The a and b axes of lab() and oklab() are
      // signed and are left alone.
      if (f == Func::Lch || f == Func::Oklch) c1 = std::max(c1, 0.0f);
      CssColor out = CssColor::in_space(s, l, c1, c2, alpha);
      out.none_mask = none_mask;
      return out;
    }
    case Func::Color: {
      // The channels are not clamped: a value outside 0..1 is a colour outside the gamut of the
      // space and is kept.
      CssColor out = CssColor::in_space(space, ch[0].value, ch[1].value, ch[2].value, alpha);
      out.none_mask = none_mask;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

// Reads one colour and moves the cursor past it only on success, so a caller can try something
// else at the same place after a failure.
std::optional<CssColor> read_color(Cursor& c, int depth) {
  const ComponentValue* v = c.peek();
  if (!v || depth > kMaxValueDepth) return std::nullopt;
  std::optional<CssColor> out;
  switch (v->kind()) {
    // Both kinds are needed: "#abc" is tokenized as HashId, while "#123" starts with a digit and
    // is HashUnrestricted.
    case TokenKind::HashId:
    case TokenKind::HashUnrestricted:
      out = from_hex(v->token.text);
      break;
    case TokenKind::Ident:
      out = from_keyword(v->token.text);
      break;
    case TokenKind::Function:
      if (v->is_function("light-dark")) {
        Cursor args(children_of(*v));
        auto light = read_color(args, depth + 1);
        // Both halves and the comma between them are required, and nothing may follow. Each half
        // may be a colour of any kind, including another light-dark().
        if (!light || !args.consume_comma()) return std::nullopt;
        auto dark = read_color(args, depth + 1);
        if (!dark || !args.at_end()) return std::nullopt;
        CssColor ld;
        ld.kind = ColorKind::LightDark;
        // Copies of the colour share this pair; it is const, so none of them can change it for the
        // others.
        ld.light_dark = std::make_shared<const std::array<CssColor, 2>>(
            std::array<CssColor, 2>{std::move(*light), std::move(*dark)});
        out = std::move(ld);
      } else {
        out = read_color_function(*v, depth);
      }
      break;
    default:
      break;
  }
  if (out) c.next();
  return out;
}

}  // namespace detail

std::optional<CssColor> read_color(ComponentSpan values) {
  Cursor c(values);
  auto color = detail::read_color(c, 0);
  // The colour must be the whole input: "red blue" gives nothing, although detail::read_color
  // accepts its first word.
  if (!color || !c.at_end()) return std::nullopt;
  return color;
}

std::optional<CssColor> parse_color_text(std::string_view text) {
  bool too_deep = false;
  ComponentValues values = parse_component_values(text, &too_deep);
  // Checked before reading, so input nested beyond the parser's limit gives no colour at all.
  if (too_deep) return std::nullopt;
  return read_color(values);
}

// Gives nothing for the kinds that need a context to have a value. The colour channels may lie
// outside 0..1 when the source space is wider than sRGB; only alpha is clamped.
std::optional<Srgba> to_srgba(const CssColor& color) {
  if (color.kind == ColorKind::Rgba8) {
    return Srgba{color.rgba8[0] / 255.0f, color.rgba8[1] / 255.0f, color.rgba8[2] / 255.0f, color.rgba8[3] / 255.0f};
  }
  if (color.kind != ColorKind::Components) return std::nullopt;
  Vec3 rgb;
  if (color.space == ColorSpace::Srgb) {
    // Channels already in sRGB are taken as they are, which spares them the rounding of a trip
    // through XYZ.
    rgb = {color.c[0], color.c[1], color.c[2]};
  } else {
    rgb = detail::from_xyz_d65(ColorSpace::Srgb, detail::to_xyz_d65(color.space, {color.c[0], color.c[1], color.c[2]}));
  }
  Srgba out;
  out.r = to_float(rgb[0]);
  out.g = to_float(rgb[1]);
  out.b = to_float(rgb[2]);
  out.a = clamp01(color.alpha);
  return out;
}

namespace {

std::string hex2(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The high four bits give the first digit, so a byte below 16 keeps its leading zero: 10 gives
  // "0a".
  return {kDigits[b >> 4], kDigits[b & 15]};
}

// An alpha byte as the shortest decimal that maps back to the same byte.
std::string alpha_byte_text(std::uint8_t a) {
  // Byte 128 is 0.50196, and "0.5" reads back as 127.5, rounded up to 128, so two digits do. Byte
  // 127 would also round to 0.50 and come back as 128, so it takes three digits: "0.498".
  for (int digits : {2, 3}) {
    double scale = digits == 2 ? 100.0 : 1000.0;
    double rounded = std::round(a / 255.0 * scale) / scale;
    if (to_byte(rounded * 255.0) == a) return format_number(static_cast<float>(rounded));
  }
  return format_number(a / 255.0f);
}

// A channel 0..1 as the shortest number n that reads back as n / 255 = c;
// absent when no short decimal does.
std::optional<std::string> byte_scale_text(float c) {
  double wide = static_cast<double>(c) * 255.0;
  // Adds one decimal at a time and keeps the first text that passes the check. For 0.5 the scaled
  // value is 127.5: no decimals give "128", which fails, and one gives "127.5", which passes.
  for (int precision = 0; precision <= 9; ++precision) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, wide, std::chars_format::fixed, precision);
    if (res.ec != std::errc{}) break;
    std::string t(buf, res.ptr);
    // Zeros may go only after a decimal point; without this test "100" would shrink to "1".
    if (t.find('.') != std::string::npos) {
      while (t.back() == '0') t.pop_back();
      if (t.back() == '.') t.pop_back();
    }
    auto n = qv::css::read_number(t);
    // Repeats the clamp and division that read_color_function applies to rgb() channels. The
    // equality is meant to be exact, so a change to the arithmetic there has to be made here as
    // well.
    if (n && std::clamp(n->value, 0.0f, 255.0f) / 255.0f == c) return t;
  }
  return std::nullopt;
}

// The names must match what predefined_space and read_color_function accept, or the written colour
// could not be read back.
std::string_view space_name(ColorSpace s) {
  switch (s) {
    case ColorSpace::Srgb: return "srgb";
    case ColorSpace::SrgbLinear: return "srgb-linear";
    case ColorSpace::DisplayP3: return "display-p3";
    case ColorSpace::A98Rgb: return "a98-rgb";
    case ColorSpace::ProphotoRgb: return "prophoto-rgb";
    case ColorSpace::Rec2020: return "rec2020";
    case ColorSpace::XyzD50: return "xyz-d50";
    case ColorSpace::XyzD65: return "xyz-d65";
    case ColorSpace::Lab: return "lab";
    case ColorSpace::Lch: return "lch";
    case ColorSpace::Oklab: return "oklab";
    case ColorSpace::Oklch: return "oklch";
  }
  return "srgb";
}

}  // namespace

// Gives nothing when there is no text for the colour: an empty keyword, a missing light-dark pair
// or half, or a channel that is not finite.
std::optional<std::string> serialize_color(const CssColor& color) {
  switch (color.kind) {
    case ColorKind::CurrentColor: return std::string("currentcolor");
    case ColorKind::System:
    case ColorKind::Unresolved:
      if (color.keyword.empty()) return std::nullopt;
      return color.keyword;
    case ColorKind::Rgba8: {
      const auto& b = color.rgba8;
      // An opaque colour takes the hex form, any other the comma form, whose alpha is chosen to
      // return to the same byte.
      if (b[3] == 255) return "#" + hex2(b[0]) + hex2(b[1]) + hex2(b[2]);
      return "rgba(" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) + ", " +
             alpha_byte_text(b[3]) + ")";
    }
    case ColorKind::LightDark: {
      if (!color.light_dark) return std::nullopt;
      auto a = serialize_color((*color.light_dark)[0]);
      auto b = serialize_color((*color.light_dark)[1]);
      if (!a || !b) return std::nullopt;
      return "light-dark(" + *a + ", " + *b + ")";
    }
    case ColorKind::Components: {
      for (float v : color.c) {
        // Checked before any formatting, since an infinity or NaN has no plain CSS number.
        if (!std::isfinite(v)) return std::nullopt;
      }
      if (!std::isfinite(color.alpha)) return std::nullopt;
      auto channel = [&](int i, float scale) {
        if (color.none_mask & (1u << i)) return std::string("none");
        return format_number(color.c[static_cast<std::size_t>(i)] * scale);
      };
      std::string alpha = (color.none_mask & 8) ? "none" : format_number(color.alpha);
      bool opaque = color.alpha == 1.0f && !(color.none_mask & 8);
      bool in_range = color.c[0] >= 0.0f && color.c[0] <= 1.0f && color.c[1] >= 0.0f && color.c[1] <= 1.0f &&
                      color.c[2] >= 0.0f && color.c[2] <= 1.0f;
      // A none cannot be written in the comma syntax, and a channel outside 0..1 would be clamped
      // when read back, so both take the color() form below.
      if (color.space == ColorSpace::Srgb && color.none_mask == 0 && in_range) {
        // Readable by the simple rgb() readers: channels 0..255, commas.
        // Whole channels read back as an 8-bit colour, whose alpha is a
        // byte too: an alpha between two bytes (0.25, 0.5) would come back
        // changed, so such a colour takes the color(srgb ...) form below.
        auto r = byte_scale_text(color.c[0]);
        auto g = byte_scale_text(color.c[1]);
        auto b = byte_scale_text(color.c[2]);
        bool whole = r && g && b && r->find('.') == std::string::npos &&
                     g->find('.') == std::string::npos && b->find('.') == std::string::npos;
        // With whole channels the alpha has to equal some byte over 255: 0.2 is 51 / 255 and is
        // kept, while 0.5 would return as 128 / 255. With a fractional channel the reader keeps
        // alpha as a float, so any value will do.
        bool alpha_kept = !whole || to_byte(color.alpha * 255.0) / 255.0f == color.alpha;
        if (r && g && b && alpha_kept) {
          std::string out = opaque ? "rgb(" : "rgba(";
          out += *r + ", " + *g + ", " + *b;
          if (!opaque) out += ", " + alpha;
          return out + ")";
        }
      }
      std::string out;
      bool is_function_space = color.space == ColorSpace::Lab || color.space == ColorSpace::Lch ||
                               color.space == ColorSpace::Oklab || color.space == ColorSpace::Oklch;
      // The Lab and LCH families have functions of their own, while the other spaces are written
      // as an argument of color().
      if (is_function_space) {
        out = std::string(space_name(color.space)) + "(";
      } else {
        out = "color(" + std::string(space_name(color.space)) + " ";
      }
      out += channel(0, 1.0f) + " " + channel(1, 1.0f) + " " + channel(2, 1.0f);
      // An alpha of none is not opaque, so it is written as " / none" and survives reading.
      if (!opaque) out += " / " + alpha;
      return out + ")";
    }
  }
  return std::nullopt;
}

ColorReader token_list_color_reader() {
  return [](const ComponentValue& v) -> std::optional<ColorValue> {
    // Only colour functions: identifiers and hash tokens stay tokens, since a
    // list may be a font name or a selector-like text as well as a colour.
    if (!v.is_function()) return std::nullopt;
    // A span over the single value, so read_color also confirms that the function alone makes up
    // the colour.
    ComponentSpan one(&v, 1);
    auto color = read_color(one);
    if (!color) return std::nullopt;
    ColorValue out;
    out.current_color = color->kind == ColorKind::CurrentColor;
    out.rgba8 = color->kind == ColorKind::Rgba8;
    // A colour that depends on context, such as light-dark(), leaves srgba unset but is still
    // returned as a colour.
    if (auto s = to_srgba(*color)) {
      // Channels outside the sRGB gamut are cut to 0..1 here, so a wide-gamut colour loses its
      // excess in the token list.
      out.srgba = std::array<float, 4>{clamp01(s->r), clamp01(s->g), clamp01(s->b), clamp01(s->a)};
    }
    return out;
  };
}

// Supplies the colour reader above to build_token_list, so that colour functions in the list are
// recognised as colours.
TokenList build_value_token_list(ComponentSpan values, bool animation_names) {
  TokenListOptions options;
  options.read_color = token_list_color_reader();
  options.animation_names = animation_names;
  return build_token_list(values, options);
}

}  // namespace qv::css::values
