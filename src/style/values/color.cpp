/*
 * Reads colour texts, converts typed colours and writes colour keywords into a DeclaredStyle.
 * parse_color tries its own readers first and falls back to the CSS parser, whose typed result
 * passes through color_from_css_rgba. The rgb, hsl and hwb readers share one path:
 * function_arguments strips the name and parentheses, split_function_args separates components
 * from alpha, and the component readers turn each piece into a number. The keyword writers instead
 * map the first identifier through keyword_color and store the outcome in the record. Readers
 * report failure with an empty optional.
 */
#include "style/values/color.h"

#include <cmath>
#include <vector>

#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

using css::values::ColorKind;
using css::values::CssColor;

// 0..1, with NaN as 0.
float clamp01(float v) {
  // The negated test catches NaN, because every comparison with NaN is false. Written as v <= 0,
  // it would let NaN through to the return below.
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Gives -1 for a character that is no hexadecimal digit, and callers must check for it before
// combining digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<float> number(std::string_view text) { return parse_finite_decimal(trim_value(text)); }

// A "%" text: every trailing "%" removed, the rest read and divided by 100.
// None when the text has no "%" or the number before it is no number.
std::optional<float> percent_value(std::string_view t) {
  if (t.empty() || t.back() != '%') return std::nullopt;
  std::string_view body = t;
  while (!body.empty() && body.back() == '%') body.remove_suffix(1);
  if (auto n = number(body)) return *n / 100.0f;
  return std::nullopt;
}

// A colour function's components and alpha text.
struct FunctionArgs {
  // Holds exactly three entries whenever split_function_args succeeds, so the readers index 0 to 2
  // without a size check.
  std::vector<std::string> components;
  // None means that no alpha was written, which alpha_of reads as opaque. A written alpha that is
  // invalid is detected there, not here.
  std::optional<std::string> alpha;
};

// The arguments of `text` (trimmed) when it starts with one of the names
// (each with its "(", tried in order) and ends with ")"; none otherwise or
// for relative colour syntax, which the CSS parser handles.
std::optional<std::string> function_arguments(std::string_view text, std::initializer_list<std::string_view> names) {
  const std::string_view t = trim_value(text);
  for (std::string_view name : names) {
    // Each name includes its parenthesis, so "rgb(" cannot match a text that starts with "rgba(".
    if (!ascii_starts_with_ignoring_case(t, name)) continue;
    // The length test guarantees room for the closing parenthesis and keeps the subtraction in the
    // next statement from wrapping below zero.
    if (t.size() < name.size() + 1 || t.back() != ')') return std::nullopt;
    const std::string_view args = trim_value(t.substr(name.size(), t.size() - name.size() - 1));
    if (ascii_starts_with_ignoring_case(args, "from ")) return std::nullopt;
    return std::string(args);
  }
  return std::nullopt;
}

// Space syntax (an optional "/ alpha") for `allow_commas` false; with it,
// also three or four comma-separated pieces.
std::optional<FunctionArgs> split_function_args(const std::string& args, bool allow_commas) {
  const std::vector<std::string> commas = split_top_level_commas(args);
  FunctionArgs out;
  // One piece or none means that there are no top-level commas, so the components are separated by
  // white space and the alpha by a slash.
  if (commas.size() <= 1) {
    if (!allow_commas && commas.size() != 1) return std::nullopt;
    std::string components = args;
    // When a slash has an empty side the pair is none and the text stays whole. "1 2 3 /" then
    // splits into four words and fails the count of three.
    if (auto pair = split_color_args(args)) {
      components = std::move(pair->first);
      out.alpha = std::move(pair->second);
    }
    out.components = split_top_level_ascii_whitespace(components);
    if (out.components.size() != 3) return std::nullopt;
    return out;
  }
  if (!allow_commas) return std::nullopt;
  if (commas.size() == 3 || commas.size() == 4) {
    // In the comma form the alpha is the fourth piece. rgb() and rgba() are treated alike, so
    // either name may carry three or four values.
    out.components.assign(commas.begin(), commas.begin() + 3);
    if (commas.size() == 4) out.alpha = commas[3];
    return out;
  }
  return std::nullopt;
}

std::optional<float> alpha_of(const FunctionArgs& a) {
  if (!a.alpha) return 1.0f;
  return parse_alpha(*a.alpha);
}

std::optional<Rgba> parse_rgb_function(std::string_view text) {
  const auto args = function_arguments(text, {"rgba(", "rgb("});
  if (!args) return std::nullopt;
  const auto parts = split_function_args(*args, true);
  if (!parts) return std::nullopt;
  const auto r = parse_rgb_channel(parts->components[0]);
  const auto g = parse_rgb_channel(parts->components[1]);
  const auto b = parse_rgb_channel(parts->components[2]);
  const auto a = alpha_of(*parts);
  // One unreadable component refuses the colour. Nothing is replaced by a default except an alpha
  // that was never written.
  if (!r || !g || !b || !a) return std::nullopt;
  return Rgba{*r, *g, *b, *a};
}

// Lets the hsl and hwb readers pass alpha_of straight in: an invalid alpha arrives as none and
// makes the whole colour none.
std::optional<Rgba> with_alpha(Color c, std::optional<float> a) {
  if (!a) return std::nullopt;
  return Rgba{c.r, c.g, c.b, *a};
}

// The reduction of a hue fraction to 0..1.
float unit_fraction(float x) {
  // fmod keeps the sign of its input, so -0.25 stays -0.25 and needs the added turn to become
  // 0.75.
  float f = std::fmod(x, 1.0f);
  if (f < 0.0f) f += 1.0f;
  return f;
}

}  // namespace

std::optional<Color> parse_hex_color(std::string_view text) {
  std::string_view t = trim_value(text);
  if (!t.empty() && t.front() == '#') t.remove_prefix(1);
  if (t.size() != 3 && t.size() != 6) return std::nullopt;
  char six[6];
  // Three digits are doubled through i / 2, which runs 0, 0, 1, 1, 2, 2: "1af" becomes "11aaff".
  // Its first channel is then 17 / 255.
  for (std::size_t i = 0; i < 6; ++i) six[i] = t.size() == 3 ? t[i / 2] : t[i];
  float channel[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hex_digit(six[2 * i]);
    const int lo = hex_digit(six[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channel[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Color{channel[0], channel[1], channel[2]};
}

std::optional<float> parse_rgb_channel(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (ascii_equals_ignoring_case(t, "none")) return 0.0f;
  // A text that ends in a percent sign is decided in this branch alone, and a failure does not go
  // on to the plain number reader. "50%" gives 0.5, while a plain 300 is clamped to 1.
  if (!t.empty() && t.back() == '%') {
    if (auto p = percent_value(t)) return clamp01(*p);
    return std::nullopt;
  }
  if (auto n = number(t)) return clamp01(*n / 255.0f);
  return std::nullopt;
}

std::optional<float> parse_alpha(std::string_view text) {
  const std::string_view t = trim_value(text);
  // A missing alpha component counts as opaque here, unlike the colour channels, where the same
  // keyword gives 0.
  if (ascii_equals_ignoring_case(t, "none")) return 1.0f;
  if (!t.empty() && t.back() == '%') {
    if (auto p = percent_value(t)) return clamp01(*p);
    return std::nullopt;
  }
  if (auto n = number(t)) return clamp01(*n);
  return std::nullopt;
}

std::optional<float> parse_number_or_percent(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (ascii_equals_ignoring_case(t, "none")) return 0.0f;
  if (!t.empty() && t.back() == '%') {
    if (auto p = percent_value(t)) return clamp01(*p);
    return std::nullopt;
  }
  // A bare number is read on the percentage scale, so "40" and "40%" both give 0.4.
  if (auto n = number(t)) return clamp01(*n / 100.0f);
  return std::nullopt;
}

std::optional<float> parse_gradient_angle(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.size() < 3) return std::nullopt;
  struct Unit {
    std::string_view suffix;
    float factor;
    bool needs_longer;
  };
  // The order matters: "100grad" also ends in "rad", so grad has to be tested first. With its
  // factor of 0.9 the text gives 90 degrees.
  static constexpr Unit kUnits[] = {
      {"deg", 1.0f, false}, {"turn", 360.0f, true}, {"grad", 0.9f, true}, {"rad", 57.2957763671875f, false}};
  const std::string_view v = t;
  for (const Unit& u : kUnits) {
    if (u.needs_longer && v.size() <= 3) continue;
    if (!v.ends_with(u.suffix)) continue;
    const auto n = number(v.substr(0, v.size() - u.suffix.size()));
    // Once a suffix matches, an unreadable number ends the search, and no later unit is tried.
    if (!n) return std::nullopt;
    const float degrees = *n * u.factor;
    // The number is finite, but the multiplication can still overflow: 1e38turn exceeds the float
    // range and is refused.
    if (!std::isfinite(degrees)) return std::nullopt;
    return degrees;
  }
  return std::nullopt;
}

std::optional<float> parse_hue(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (ascii_equals_ignoring_case(t, "none")) return 0.0f;
  // The unit reader goes first and gives none for a bare number, which the last line then takes as
  // degrees. The hue is not reduced here, since hsl_to_rgb does that.
  if (auto a = parse_gradient_angle(t)) return a;
  return number(t);
}

std::optional<std::pair<std::string, std::string>> split_color_args(std::string_view text) {
  int parens = 0;
  int brackets = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      ++parens;
    } else if (c == ')') {
      // The depth never drops below zero, so a stray closing parenthesis cannot hide a later
      // slash. In "calc(1 / 2) 0 0 / 0.5" the first slash lies at depth 1 and is skipped.
      if (parens > 0) --parens;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets > 0) --brackets;
    } else if (c == '/' && parens == 0 && brackets == 0) {
      const std::string_view before = trim_value(text.substr(0, i));
      const std::string_view after = trim_value(text.substr(i + 1));
      if (before.empty() || after.empty()) return std::nullopt;
      return std::make_pair(std::string(before), std::string(after));
    }
  }
  return std::nullopt;
}

Color hsl_to_rgb(float hue_degrees, float saturation, float lightness) {
  // The hue may have any size or sign: 480 degrees and -240 degrees both reduce to a third of a
  // turn.
  const float h = unit_fraction(hue_degrees / 360.0f);
  const float s = clamp01(saturation);
  const float l = clamp01(lightness);
  // With almost no saturation the hue has no effect, so the result is plain grey at the given
  // lightness.
  if (s <= 1.1920929e-7f) return Color{l, l, l};
  // q and p are the highest and lowest channel values, and each channel moves between them by its
  // place on the hue circle. For hue 120, saturation 1 and lightness 0.5, q is 1 and p is 0, which
  // gives green.
  const float q = l < 0.5f ? (s + 1.0f) * l : s + l - s * l;
  const float p = 2.0f * l - q;
  auto channel = [&](float t) {
    // The offsets of a third of a turn can leave 0..1, so the position is reduced again before the
    // ranges are compared.
    t = unit_fraction(t);
    if (t < 0.16666667f) return (q - p) * 6.0f * t + p;
    if (t < 0.5f) return q;
    if (t < 0.6666667f) return (0.6666667f - t) * (q - p) * 6.0f + p;
    return p;
  };
  return Color{channel(h + 0.33333334f), channel(h), channel(h - 0.33333334f)};
}

Color hwb_to_rgb(float hue_degrees, float whiteness, float blackness) {
  const float w = clamp01(whiteness);
  const float b = clamp01(blackness);
  // When whiteness and blackness fill the whole range no hue remains, and their ratio sets the
  // grey: 0.6 and 0.6 give 0.5. The sum is at least 1 here, so the division is defined.
  if (w + b >= 1.0f) {
    const float grey = w / (w + b);
    return Color{grey, grey, grey};
  }
  const Color pure = hsl_to_rgb(hue_degrees, 1.0f, 0.5f);
  // Squeezes the pure hue into the range from w to 1 - b. With w 0.2 and b 0.3, a channel of 0
  // becomes 0.2 and a channel of 1 becomes 0.7.
  auto map = [&](float c) { return c * (1.0f - w - b) + w; };
  return Color{map(pure.r), map(pure.g), map(pure.b)};
}

std::optional<Rgba> parse_hsl_color(std::string_view text) {
  const auto args = function_arguments(text, {"hsla(", "hsl("});
  if (!args) return std::nullopt;
  const auto parts = split_function_args(*args, true);
  if (!parts) return std::nullopt;
  const auto h = parse_hue(parts->components[0]);
  const auto s = parse_number_or_percent(parts->components[1]);
  const auto l = parse_number_or_percent(parts->components[2]);
  if (!h || !s || !l) return std::nullopt;
  return with_alpha(hsl_to_rgb(*h, *s, *l), alpha_of(*parts));
}

std::optional<Rgba> parse_hwb_color(std::string_view text) {
  const auto args = function_arguments(text, {"hwb("});
  if (!args) return std::nullopt;
  // Commas are not allowed for hwb, so "hwb(0, 0%, 0%)" gives none here.
  const auto parts = split_function_args(*args, false);
  if (!parts) return std::nullopt;
  const auto h = parse_hue(parts->components[0]);
  const auto w = parse_number_or_percent(parts->components[1]);
  const auto b = parse_number_or_percent(parts->components[2]);
  if (!h || !w || !b) return std::nullopt;
  return with_alpha(hwb_to_rgb(*h, *w, *b), alpha_of(*parts));
}

std::optional<Rgba> color_from_css_rgba(const CssColor& color) {
  // Bytes divided by 255 already lie in 0..1 and need no clamping. The other kinds go through the
  // sRGB conversion, whose channels are clamped below.
  if (color.kind == ColorKind::Rgba8) {
    return Rgba{color.rgba8[0] / 255.0f, color.rgba8[1] / 255.0f, color.rgba8[2] / 255.0f,
                color.rgba8[3] / 255.0f};
  }
  const auto s = css::values::to_srgba(color);
  if (!s) return std::nullopt;
  return Rgba{clamp01(s->r), clamp01(s->g), clamp01(s->b), clamp01(s->a)};
}

Color blend_over_white(const Rgba& c) {
  const float a = c.a > 1.0f ? 1.0f : c.a;
  // An opaque colour is returned unchanged, and so is one whose alpha is NaN, because the negated
  // test holds for it. Otherwise white adds 1 - a to every channel: black at alpha 0.25 becomes
  // 0.75.
  if (!(a < 1.0f)) return Color{c.r, c.g, c.b};
  auto blend = [a](float v) { return v * a + (1.0f - a); };
  return Color{blend(c.r), blend(c.g), blend(c.b)};
}

Color kept_color(const Rgba& c) {
  // The outer comparison is false for NaN, which therefore ends as 1, the opposite of clamp01,
  // which would give 0 and make the colour invisible.
  const float a = c.a < 1.0f ? (c.a > 0.0f ? c.a : 0.0f) : 1.0f;
  return Color{c.r, c.g, c.b, a};
}

StyleColor color_from_css(const CssColor& color) {
  // Tested before the conversion because currentcolor has no fixed value and would otherwise end
  // as NotSet.
  if (color.kind == ColorKind::CurrentColor) return StyleColor::of(StyleColor::Kind::CurrentColor);
  const auto rgba = color_from_css_rgba(color);
  if (!rgba) return StyleColor{};
  return StyleColor::rgb(kept_color(*rgba));
}

std::optional<Rgba> parse_color(std::string_view text) {
  // Trailing commas are dropped before anything else is tried, so a piece cut from a list with its
  // comma still attached can be read.
  std::string_view t = trim_value(text);
  while (!t.empty() && t.back() == ',') t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  if (auto hex = parse_hex_color(t)) return Rgba{hex->r, hex->g, hex->b, 1.0f};
  const std::string lowered = ascii_lowercase(t);
  if (lowered == "black") return Rgba{0, 0, 0, 1};
  if (lowered == "white") return Rgba{1, 1, 1, 1};
  if (lowered == "transparent") return Rgba{1, 1, 1, 0};
  if (lowered.size() >= 4) {
    const std::string_view l = lowered;
    if (l.starts_with("rgb(") || l.starts_with("rgba(")) {
      // A failure here is not final: the text goes on to the CSS parser below, which is how
      // relative colours starting with "from" get read.
      if (auto c = parse_rgb_function(t)) return c;
    } else if (l.starts_with("hsl(") || l.starts_with("hsla(")) {
      if (auto c = parse_hsl_color(t)) return c;
    } else if (l.starts_with("hwb(")) {
      if (auto c = parse_hwb_color(t)) return c;
    }
  }
  const auto typed = css::values::parse_color_text(t);
  if (!typed) return std::nullopt;
  return color_from_css_rgba(*typed);
}

namespace {

// The keyword of a colour keyword writer, as the kind it stores; none for
// any other identifier. `unset_inherits` tells how unset, revert and
// revert-layer behave.
std::optional<StyleColor> keyword_color(const css::TokenList& tokens, bool unset_inherits) {
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return std::nullopt;
  using K = StyleColor::Kind;
  if (*ident == "currentcolor") return StyleColor::of(K::CurrentColor);
  const auto k = css_wide_keyword(*ident);
  if (!k) return std::nullopt;
  if (*k == CssWideKeyword::Inherit) return StyleColor::of(K::Inherit);
  if (*k == CssWideKeyword::Initial) return StyleColor::of(K::Initial);
  // Reached by the CSS-wide keywords other than inherit and initial, whose meaning depends on
  // whether the property inherits.
  return StyleColor::of(unset_inherits ? K::Inherit : K::Initial);
}

}  // namespace

void apply_color_keyword_tokens_a(const css::TokenList& tokens, DeclaredStyle& d) {
  // The color property is inherited in CSS, so this writer asks for unset to inherit, while the
  // background and border writers pass false.
  if (const auto c = keyword_color(tokens, true)) commit_color_a(d, *c);
}

void apply_color_keyword_tokens_b(const css::TokenList& tokens, DeclaredStyle& d) {
  if (const auto c = keyword_color(tokens, false)) commit_color_b(d, *c);
}

void apply_color_keyword_tokens_c(const css::TokenList& tokens, DeclaredStyle& d, BoxSide side) {
  if (const auto c = keyword_color(tokens, false)) set_box_side(d, side, *c);
}

void set_box_side(DeclaredStyle& d, BoxSide side, StyleColor color) {
  struct Side {
    StyleColor DeclaredStyle::*value;
    std::size_t flag;
  };
  // Entry i belongs to side code i + 1, so the order must follow the BoxSide codes, with the four
  // physical sides first. The code 0 loop relies on that too.
  static constexpr Side kSides[8] = {
      {&DeclaredStyle::border_top_color, revert_flag::kBorderTopColor},
      {&DeclaredStyle::border_right_color, revert_flag::kBorderRightColor},
      {&DeclaredStyle::border_bottom_color, revert_flag::kBorderBottomColor},
      {&DeclaredStyle::border_left_color, revert_flag::kBorderLeftColor},
      {&DeclaredStyle::border_inline_start_color, revert_flag::kBorderInlineStartColor},
      {&DeclaredStyle::border_inline_end_color, revert_flag::kBorderInlineEndColor},
      {&DeclaredStyle::border_block_start_color, revert_flag::kBorderBlockStartColor},
      {&DeclaredStyle::border_block_end_color, revert_flag::kBorderBlockEndColor},
  };
  const auto code = static_cast<std::uint8_t>(side);
  // An unknown code leaves before the record is touched, which also keeps the table index in
  // range.
  if (code > 8) return;
  // Expands the whole-border colour, then clears the addressed side(s).
  clear_border_color_side(d, side);
  if (code == 0) {
    // Code 0 stores the colour in the shared field as well as in the first four table entries;
    // this loop does not write the logical sides.
    d.border_color = color;
    for (std::size_t i = 0; i < 4; ++i) {
      d.*kSides[i].value = color;
      d.revert_flags[kSides[i].flag] = 0;
    }
    return;
  }
  // A single side changes only its own field and flag here, and the shared border colour is not
  // assigned the new value.
  d.*kSides[code - 1].value = color;
  d.revert_flags[kSides[code - 1].flag] = 0;
}

}  // namespace qv::style
