/*
 * Reads SVG style values, given as text or as CSS tokens, into numbers, colours, references and
 * dash lists, and writes them onto an SvgStyle. apply_svg_attribute takes a name and text, while
 * apply_svg_declarations takes declarations that are already typed. The two routes share readers:
 * lengths and color-mix() from the CSS side are written back to text and read like attributes. The
 * style passed in starts with the inherited values, so a length, colour or paint that can't be
 * read leaves the inherited one in place. currentColor is whatever the style's color field holds
 * when the paint is read.
 */
#include "svg/values.h"

#include <algorithm>
#include <cmath>

#include "css/serialize.h"
#include "css/values/color.h"
#include "svg/detail/number.h"

namespace qv::svg {

namespace {

using canvas::Color;
namespace cv = css::values;

// std::clamp hands a NaN back unchanged, so callers have to rule that out before they rely on the
// 0..1 range.
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Removes surrounding double quotes, then apostrophes.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  return s;
}

// A bare "#" names nothing and is refused, as is text without the "#". The id is copied, so it
// outlives the attribute or token it came from.
std::optional<std::string> hash_id(std::string_view s) {
  if (s.size() < 2 || s.front() != '#') return std::nullopt;
  return std::string(s.substr(1));
}

// Odd lists repeat once; overlong lists read as solid.
std::vector<float> finish_dashes(std::vector<float> d) {
  if (d.size() % 2 == 1) {
    // The count is taken before the list grows, since a loop up to d.size() would never end. 5 3 2
    // becomes 5 3 2 5 3 2, which pairs each dash with a gap.
    const std::size_t n = d.size();
    d.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) d.push_back(d[i]);
  }
  // The limit is tested after the doubling: 501 entries have become 1002 here and are dropped,
  // while an even list of 1000 stays. An empty list is the solid line.
  if (d.size() > kMaxDashEntries) d.clear();
  return d;
}

// The codes must agree with those apply_svg_declarations stores: 0 butt, 1 round, 2 square for
// caps, and 0 miter, 1 round, 2 bevel for joins.
std::uint8_t cap_keyword(std::string_view v) { return v == "round" ? 1 : v == "square" ? 2 : 0; }
std::uint8_t join_keyword(std::string_view v) { return v == "round" ? 1 : v == "bevel" ? 2 : 0; }

// Exactly one token may remain after trimming, so "2 3" gives none instead of its first number.
// Infinite and NaN values are refused here, which lets callers clamp the result directly.
std::optional<float> number_token(css::ComponentSpan values, bool percentage_too) {
  css::ComponentSpan v = css::trim_whitespace(values);
  if (v.size() != 1) return std::nullopt;
  const css::Token& t = v[0].token;
  if (t.kind == css::TokenKind::Number || (percentage_too && t.kind == css::TokenKind::Percentage)) {
    if (std::isfinite(t.value)) return t.value;
  }
  return std::nullopt;
}

// The result is a view of the token's text and must not be kept longer than the tokens themselves.
std::optional<std::string_view> single_ident(css::ComponentSpan values) {
  css::ComponentSpan v = css::trim_whitespace(values);
  if (v.size() == 1 && v[0].kind() == css::TokenKind::Ident) return std::string_view(v[0].token.text);
  return std::nullopt;
}

// Going through text gives CSS lengths the same unit removal as attributes: a 2px dimension is
// written as "2px" and read as 2.
std::optional<float> serialized_length(css::ComponentSpan values) {
  return parse_svg_length(css::serialize_component_values(css::trim_whitespace(values)));
}

// The grammar of a CSS dash list: lengths, percentages and numbers,
// separated by commas or white space.
bool is_dash_list(css::ComponentSpan values) {
  // Separators alone don't make a list, so an empty value or a lone comma is refused and the
  // caller keeps the dashes it had.
  bool any = false;
  for (const css::ComponentValue& c : values) {
    const css::TokenKind k = c.kind();
    if (k == css::TokenKind::Number || k == css::TokenKind::Dimension || k == css::TokenKind::Percentage) {
      any = true;
    } else if (k != css::TokenKind::Comma && k != css::TokenKind::Whitespace) {
      return false;
    }
  }
  return any;
}

// The colour of one color-mix() argument and its weight (0..1), if given.
struct MixPart {
  SvgColorValue color;
  // Missing is not the same as 0%: a missing weight takes what the other part leaves over, or half
  // when neither is given.
  std::optional<float> weight;
};

std::optional<MixPart> mix_part(std::string_view text, Color current) {
  const std::string_view t = detail::trim(text);
  // The weight, when given, is the last word and ends in "%".
  const std::size_t space = t.find_last_of(" \t\n\r\f");
  MixPart part;
  std::string_view colour = t;
  if (space != std::string_view::npos && t.ends_with('%')) {
    // For "red 30%" the space is at 3 and the size is 7, so two characters from index 4 are read,
    // "30", and the colour is "red". A percentage inside a function isn't mistaken for a weight,
    // because "hsl(0 100% 50%)" ends in a parenthesis.
    const auto n = detail::parse_float(t.substr(space + 1, t.size() - space - 2));
    if (!n || !std::isfinite(*n) || *n < 0.0f || *n > 100.0f) return std::nullopt;
    part.weight = *n / 100.0f;
    colour = detail::trim(t.substr(0, space));
  }
  auto c = parse_svg_color_value(colour, current);
  if (!c) {
    // "transparent" and "none" have no colour value of their own here.
    if (!detail::iequals(colour, "transparent")) return std::nullopt;
    // Zero alpha keeps this part out of the mixed channels, which are weighted by alpha, yet its
    // weight still lowers the alpha of the result.
    c = SvgColorValue{Color{}, 0.0f};
  }
  part.color = *c;
  return part;
}

// color-mix(in srgb, <colour> [<p>%], <colour> [<p>%]), mixed in
// premultiplied sRGB as CSS mixes it; other spaces give none.
std::optional<SvgColorValue> svg_color_mix(std::string_view text, Color current, int depth) {
  if (depth > 8) return std::nullopt;
  if (!text.ends_with(')')) return std::nullopt;
  // "color-mix(" is 10 characters, and the closing parenthesis makes 11. The caller has checked
  // the prefix and a size above 10, so the subtraction can't wrap around.
  const std::string_view args = text.substr(10, text.size() - 11);
  std::vector<std::string_view> pieces;
  // Only commas outside inner parentheses separate arguments: "in srgb, rgb(255, 0, 0) 30%, blue"
  // splits into three pieces, not five.
  int nesting = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == '(') ++nesting;
    else if (args[i] == ')') --nesting;
    else if (args[i] == ',' && nesting == 0) {
      pieces.push_back(args.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(args.substr(start));
  if (pieces.size() != 3) return std::nullopt;
  const std::string space = detail::lower(detail::trim(pieces[0]));
  if (space != "in srgb") return std::nullopt;
  const auto a = mix_part(pieces[1], current);
  const auto b = mix_part(pieces[2], current);
  if (!a || !b) return std::nullopt;
  // With "red 30%, blue" the weights are 0.3 and 0.7; with no percentages they are 0.5 each.
  float pa = a->weight.value_or(b->weight ? 1.0f - *b->weight : 0.5f);
  float pb = b->weight.value_or(a->weight ? 1.0f - *a->weight : 0.5f);
  const float sum = pa + pb;
  // Two weights of 0% leave nothing to mix, and the divisions below would be by zero.
  if (!(sum > 0.0f)) return std::nullopt;
  const float scale = sum < 1.0f ? sum : 1.0f;  // weights below 100% make it translucent
  // The scale has to be taken before this step, which makes the weights add up to 1. "red 20%,
  // blue 40%" has sum and scale 0.6 and weights of 1/3 and 2/3, so red is 1/3, blue 2/3 and the
  // alpha 0.6.
  pa /= sum;
  pb /= sum;
  const float alpha = a->color.alpha * pa + b->color.alpha * pb;
  SvgColorValue out{Color{}, clamp01(alpha * scale)};
  // Channels are weighted by alpha and then divided by the mixed alpha to undo the
  // premultiplication. When both colours are fully transparent there is nothing to divide by, and
  // the default colour stays.
  if (alpha > 0.0f) {
    const auto channel = [&](float ca, float cb) {
      return clamp01((ca * a->color.alpha * pa + cb * b->color.alpha * pb) / alpha);
    };
    out.color = Color{channel(a->color.color.r, b->color.color.r), channel(a->color.color.g, b->color.color.g),
                      channel(a->color.color.b, b->color.color.b)};
  }
  return out;
}

}  // namespace

std::optional<float> parse_svg_length(std::string_view text) {
  std::string_view t = detail::trim(text);
  // Each unit is tried once in this order, so "5inpx" loses px and then in, while "5pxin" loses
  // only in and is left as "5px". Nothing is converted: "12pt" reads as 12.
  for (std::string_view unit : {"px", "pt", "mm", "cm", "in"}) {
    while (t.ends_with(unit)) t.remove_suffix(unit.size());
  }
  return detail::parse_float(detail::trim(t));
}

std::optional<SvgColorValue> parse_svg_color_value(std::string_view text, Color current) {
  const std::string_view t = detail::trim(text);
  if (t.empty() || detail::iequals(t, "none")) return std::nullopt;
  // The size test guarantees a character after the opening parenthesis, which the argument slicing
  // in svg_color_mix depends on.
  if (t.size() > 10 && detail::iequals(t.substr(0, 10), "color-mix(")) return svg_color_mix(t, current, 0);
  // The CSS colour reader, so that every notation CSS takes reads here too.
  const std::optional<cv::CssColor> parsed = cv::parse_color_text(t);
  if (!parsed) return std::nullopt;
  if (parsed->kind == cv::ColorKind::CurrentColor) return SvgColorValue{current, 1.0f};
  if (parsed->kind == cv::ColorKind::Rgba8) {
    const auto& b = parsed->rgba8;
    return SvgColorValue{Color{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f}, b[3] / 255.0f};
  }
  // Light-dark pairs, system and unresolved colours have no fixed value.
  if (parsed->kind != cv::ColorKind::Components) return std::nullopt;
  const auto srgb = cv::to_srgba(*parsed);
  // A conversion may fail or give a value that isn't finite, and clamp01 would let a NaN through
  // into the style, so this test comes before the clipping.
  if (!srgb || !std::isfinite(srgb->r) || !std::isfinite(srgb->g) || !std::isfinite(srgb->b) ||
      !std::isfinite(srgb->a)) {
    return std::nullopt;
  }
  // Colours outside the sRGB gamut are clipped to it.
  return SvgColorValue{Color{clamp01(srgb->r), clamp01(srgb->g), clamp01(srgb->b)}, clamp01(srgb->a)};
}

std::optional<Color> parse_svg_color(std::string_view text, Color current) {
  const auto v = parse_svg_color_value(text, current);
  // A colour with no alpha at all paints nothing, as "transparent" does.
  if (!v || !(v->alpha > 0.0f)) return std::nullopt;
  return v->color;
}

std::optional<std::string> parse_svg_url_ref(std::string_view text) {
  const std::string_view t = detail::trim(text);
  if (t.size() < 4 || !detail::iequals(t.substr(0, 4), "url(")) return std::nullopt;
  const std::size_t close = t.rfind(')');
  // In "url()" the parenthesis closes at index 4, leaving no reference. In "url(#a)" it closes at
  // 6, so the two characters from index 4 are taken and the id is "a".
  if (close == std::string_view::npos || close <= 4) return std::nullopt;
  return hash_id(strip_quotes(detail::trim(t.substr(4, close - 4))));
}

std::optional<std::string> svg_href(const XmlElement& element) {
  std::optional<std::string_view> v = element.attribute("href");
  // The XLink form is consulted only when href is absent. An href that is present but isn't a "#"
  // reference still hides it, and the result is none.
  if (!v) v = element.xlink_href();
  if (!v) return std::nullopt;
  return hash_id(strip_quotes(detail::trim(*v)));
}

std::vector<float> parse_svg_dash_list(std::string_view text) {
  std::vector<float> out;
  for (std::string_view piece : detail::split_list(text)) {
    if (auto v = parse_svg_length(piece)) out.push_back(*v);
  }
  return out;
}

std::optional<float> parse_svg_paint(std::string_view text, std::optional<Color>& color,
                                     std::optional<std::string>& ref, Color current) {
  const std::string_view t = detail::trim(text);
  // These words have to be caught before the colour reader, whose empty answer for "none" would be
  // taken as unreadable and keep the inherited paint. Every value that applies clears the half of
  // the pair it doesn't set, so colour and reference are not both left in force.
  if (detail::iequals(t, "none") || detail::iequals(t, "transparent")) {
    color.reset();
    ref.reset();
    return 1.0f;
  }
  if (auto id = parse_svg_url_ref(t)) {
    ref = std::move(*id);
    color.reset();
    return 1.0f;
  }
  if (auto c = parse_svg_color_value(t, current)) {
    // Without any alpha it paints nothing at all. The alpha belongs to this
    // paint: a child that sets its own paint replaces it.
    if (c->alpha > 0.0f) color = Color{c->color.r, c->color.g, c->color.b, c->alpha};
    else color.reset();
    ref.reset();
    return c->alpha > 0.0f ? c->alpha : 1.0f;
  }
  return std::nullopt;
}

bool apply_svg_attribute(std::string_view name, std::string_view value, SvgStyle& s) {
  // A failed read leaves the field untouched, and a negative number becomes 0 where the property
  // can't be negative: a stroke-width of "-3" is stored as 0.
  const auto number = [&](float& field, bool non_negative) {
    if (auto v = parse_svg_length(value)) field = non_negative ? std::max(*v, 0.0f) : *v;
  };
  // The opacity property has no field of its own but is multiplied into both paints, so 0.5 on a
  // group and 0.5 on a shape inside it give 0.25 for the shape's fill and stroke.
  const auto opacity = [&](bool fill, bool stroke) {
    if (auto v = parse_svg_length(value)) {
      const float f = clamp01(*v);
      if (fill) s.fill_opacity *= f;
      if (stroke) s.stroke_opacity *= f;
    }
  };
  const std::string_view trimmed = detail::trim(value);
  if (name == "fill") {
    parse_svg_paint(value, s.fill, s.fill_ref, s.color);
  } else if (name == "stroke") {
    parse_svg_paint(value, s.stroke, s.stroke_ref, s.color);
  } else if (name == "color") {
    // The alpha is left out: currentColor paints at the paint's opacity.
    if (auto c = parse_svg_color(value, s.color)) s.color = *c;
  } else if (name == "stroke-width") {
    number(s.stroke_width, true);
  } else if (name == "stroke-miterlimit") {
    number(s.miter_limit, true);
  } else if (name == "stroke-linecap") {
    s.line_cap = cap_keyword(trimmed);
  } else if (name == "stroke-linejoin") {
    s.line_join = join_keyword(trimmed);
  } else if (name == "fill-rule") {
    s.fill_evenodd = detail::iequals(trimmed, "evenodd");
  } else if (name == "stroke-dasharray") {
    if (detail::iequals(trimmed, "none")) {
      s.dash_array.clear();
    } else {
      s.dash_array = finish_dashes(parse_svg_dash_list(value));
    }
  } else if (name == "stroke-dashoffset") {
    number(s.dash_offset, false);
  } else if (name == "opacity") {
    opacity(true, true);
  } else if (name == "fill-opacity") {
    opacity(true, false);
  } else if (name == "stroke-opacity") {
    opacity(false, true);
  } else {
    return false;
  }
  return true;
}

void apply_svg_style_text(std::string_view text, SvgStyle& style) {
  std::size_t start = 0;
  // A start equal to the size is still a valid, empty piece. With "fill:red;stroke:blue", 20
  // characters long, start goes 0, 9, 21 and the loop ends; empty text makes one pass and applies
  // nothing.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = detail::trim(text.substr(start, end - start));
    const std::size_t colon = piece.find(':');
    if (!piece.empty() && colon != std::string_view::npos) {
      // Names are lowered because apply_svg_attribute compares them exactly. Only the first colon
      // splits, so later ones stay in the value.
      const std::string name = detail::lower(detail::trim(piece.substr(0, colon)));
      apply_svg_attribute(name, detail::trim(piece.substr(colon + 1)), style);
    }
    start = end + 1;
  }
}

std::optional<float> svg_paint_from_css(css::ComponentSpan values, std::optional<Color>& color,
                                        std::optional<std::string>& ref, Color current) {
  css::ComponentSpan v = css::trim_whitespace(values);
  if (v.empty()) return std::nullopt;
  // Used for a plain colour and for the fallback after a url. It changes the pair only once the
  // value has been read, so an unreadable one leaves both halves as they were.
  const auto apply_colour = [&](css::ComponentSpan c) -> std::optional<float> {
    if (auto id = single_ident(c); id && detail::iequals(*id, "none")) {
      color.reset();
      ref.reset();
      return 1.0f;
    }
    // Written back to text so that svg_color_mix does the mixing for style sheets and attributes
    // alike.
    if (c.size() == 1 && c[0].is_function("color-mix")) {
      const auto mixed = parse_svg_color_value(css::serialize_component_values(c), current);
      if (!mixed) return std::nullopt;
      if (mixed->alpha > 0.0f) color = Color{mixed->color.r, mixed->color.g, mixed->color.b, mixed->alpha};
      else color.reset();
      ref.reset();
      return mixed->alpha;
    }
    auto parsed = cv::read_color(c);
    if (!parsed) return std::nullopt;
    if (parsed->kind == cv::ColorKind::CurrentColor) {
      color = current;
      ref.reset();
      return 1.0f;
    }
    if (parsed->kind == cv::ColorKind::Rgba8) {
      const auto& b = parsed->rgba8;
      const float alpha = std::min(b[3] / 255.0f, 1.0f);
      if (alpha > 0.0f) color = Color{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, alpha};
      else color.reset();
      ref.reset();
      return alpha;
    }
    if (parsed->kind != cv::ColorKind::Components) return std::nullopt;
    auto srgb = cv::to_srgba(*parsed);
    // Only the three channels must be finite for the colour to count; an alpha that isn't finite
    // is read as opaque.
    if (!srgb || !std::isfinite(srgb->r) || !std::isfinite(srgb->g) || !std::isfinite(srgb->b)) {
      return std::nullopt;
    }
    // Colours outside the sRGB gamut are clipped to it; the alpha is the
    // paint's, as in the attribute.
    const float alpha = std::isfinite(srgb->a) ? clamp01(srgb->a) : 1.0f;
    if (alpha > 0.0f) color = Color{clamp01(srgb->r), clamp01(srgb->g), clamp01(srgb->b), alpha};
    else color.reset();
    ref.reset();
    return alpha;
  };
  // url(#id) [fallback]
  const css::ComponentValue& first = v[0];
  std::optional<std::string> url;
  // CSS makes an unquoted url(#a) a single token but a quoted url("#a") a function with a string
  // argument, so both shapes are needed.
  if (first.kind() == css::TokenKind::Url) {
    url = first.token.text;
  } else if (first.is_function("url")) {
    css::ComponentSpan args = css::trim_whitespace(first.children);
    if (args.size() == 1 && args[0].kind() == css::TokenKind::String) url = args[0].token.text;
    else return std::nullopt;
  }
  if (url) {
    const std::string_view u = detail::trim(*url);
    // A bare "#" has no id, so like a reference into another file it goes on to the fallback:
    // url(other.svg#a) red paints red.
    if (u.size() >= 2 && u.front() == '#') {
      ref = std::string(u.substr(1));
      color.reset();
      return 1.0f;
    }
    css::ComponentSpan fallback = css::trim_whitespace(v.subspan(1));
    if (fallback.empty()) return std::nullopt;
    return apply_colour(fallback);
  }
  if (auto id = single_ident(v); id && (detail::iequals(*id, "context-fill") || detail::iequals(*id, "context-stroke"))) {
    return std::nullopt;
  }
  return apply_colour(v);
}

std::vector<float> svg_dash_list_from_css(css::ComponentSpan values) {
  std::vector<float> out;
  css::ComponentSpan v = css::trim_whitespace(values);
  std::size_t start = 0;
  // The loop runs one step past the end so that the last item is closed too; the size test comes
  // first, so v[i] isn't read there. In "5, 3" the comma closes 5, the space finds nothing
  // pending, and the extra step closes 3.
  for (std::size_t i = 0; i <= v.size(); ++i) {
    if (i < v.size() && v[i].kind() != css::TokenKind::Comma && !v[i].is_whitespace()) continue;
    if (i > start) {
      if (auto f = serialized_length(v.subspan(start, i - start))) out.push_back(*f);
    }
    start = i + 1;
  }
  return out;
}

void apply_svg_declarations(const std::vector<cv::TypedDeclarationForm>& declarations, SvgStyle& s) {
  using P = cv::PropertyId;
  for (const cv::TypedDeclarationForm& form : declarations) {
    const auto* d = std::get_if<cv::TypedDeclaration>(&form);
    if (d == nullptr) continue;
    if (d->id == P::Opacity) {
      if (const auto* n = std::get_if<cv::Number>(&d->value); n && std::isfinite(n->value)) {
        const float f = clamp01(n->value);
        s.fill_opacity *= f;
        s.stroke_opacity *= f;
      }
      continue;
    }
    if (d->id == P::Color) {
      // The alpha is left out: currentColor paints at the paint's opacity.
      if (const auto* c = std::get_if<cv::CssColor>(&d->value)) {
        if (const auto srgb = cv::to_srgba(*c); srgb && std::isfinite(srgb->r) && std::isfinite(srgb->g) &&
                                                std::isfinite(srgb->b)) {
          s.color = Color{clamp01(srgb->r), clamp01(srgb->g), clamp01(srgb->b)};
        }
      }
      continue;
    }
    // Opacity and color arrive as typed values and were dealt with above. The remaining properties
    // are read from their tokens, and one held in any other form is skipped.
    const auto* tokens = std::get_if<cv::Tokens>(&d->value);
    if (tokens == nullptr) continue;
    const css::ComponentSpan v = tokens->values;
    switch (d->id) {
      case P::Fill:
        svg_paint_from_css(v, s.fill, s.fill_ref, s.color);
        break;
      case P::Stroke:
        svg_paint_from_css(v, s.stroke, s.stroke_ref, s.color);
        break;
      case P::FillRule:
        // Unlike the attribute route, an unknown keyword here changes nothing; the cap and join
        // cases below do the same.
        if (auto k = single_ident(v)) {
          if (detail::iequals(*k, "nonzero")) s.fill_evenodd = false;
          else if (detail::iequals(*k, "evenodd")) s.fill_evenodd = true;
        }
        break;
      case P::FillOpacity:
        if (auto n = number_token(v, true)) s.fill_opacity *= clamp01(*n);
        break;
      case P::StrokeOpacity:
        if (auto n = number_token(v, true)) s.stroke_opacity *= clamp01(*n);
        break;
      case P::StrokeWidth:
        if (auto n = serialized_length(v)) s.stroke_width = std::max(*n, 0.0f);
        break;
      case P::StrokeDashoffset:
        if (auto n = serialized_length(v)) s.dash_offset = *n;
        break;
      case P::StrokeMiterlimit:
        if (auto n = number_token(v, false)) s.miter_limit = *n > 0.0f ? *n : 0.0f;
        break;
      case P::StrokeLinecap:
        if (auto k = single_ident(v)) {
          const std::string l = detail::lower(*k);
          if (l == "butt") s.line_cap = 0;
          else if (l == "round") s.line_cap = 1;
          else if (l == "square") s.line_cap = 2;
        }
        break;
      case P::StrokeLinejoin:
        if (auto k = single_ident(v)) {
          const std::string l = detail::lower(*k);
          // The two newer join styles are drawn as plain miters, having no code of their own.
          if (l == "miter" || l == "miter-clip" || l == "arcs") s.line_join = 0;
          else if (l == "round") s.line_join = 1;
          else if (l == "bevel") s.line_join = 2;
        }
        break;
      case P::StrokeDasharray:
        // "none" has to be tested first, because is_dash_list refuses words. A list containing any
        // other word is refused whole, so the earlier dashes stay.
        if (auto k = single_ident(v); k && detail::iequals(*k, "none")) {
          s.dash_array.clear();
        } else if (is_dash_list(v)) {
          s.dash_array = finish_dashes(svg_dash_list_from_css(v));
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace qv::svg
