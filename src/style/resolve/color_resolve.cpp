/*
 * Resolves colour text that may hold var() into an Rgba with finite components from 0 to 1.
 * resolve_var_color limits what resolve_color_steps finds; the latter goes from the special words
 * and references to the colour functions, then the plain parser, then substitution. The function
 * forms and resolve_custom_color call back into resolve_var_color for nested colours, passing a
 * greater depth and the same VarContext, so one budget covers the whole tree. The overloads taking
 * a ComputedStyle start a fresh context and return none if it was exhausted, even when a colour
 * was found.
 */
#include "style/resolve/color_resolve.h"

#include <algorithm>
#include <cmath>

#include "style/resolve/carriers.h"
#include "style/resolve/color_components.h"
#include "style/resolve/color_text.h"
#include "style/resolve/deferred.h"
#include "style/values/color.h"
#include "style/values/token_color.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// Weight sums and alphas up to this size count as zero in mix_form, which divides by both.
constexpr float kEpsilon = 1.1920929e-07f;
// Limits how many property names resolve_custom_color follows from one to the next.
constexpr int kCustomColorChain = 9;

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Channels and alpha limited to 0..1; none when one is not a number.
std::optional<Rgba> clamped(std::optional<Rgba> c) {
  if (!c) return std::nullopt;
  // This test has to precede the clamping, which would turn an infinite channel into 1 and a NaN
  // into 0 and so hide the failure.
  if (!std::isfinite(c->r) || !std::isfinite(c->g) || !std::isfinite(c->b) || !std::isfinite(c->a)) {
    return std::nullopt;
  }
  return Rgba{clamp01(c->r), clamp01(c->g), clamp01(c->b), clamp01(c->a)};
}

Rgba current_color(const ComputedStyle& style) {
  return Rgba{style.color.r, style.color.g, style.color.b, style.color.a};
}

bool ends_with_paren(std::string_view t) { return !t.empty() && t.back() == ')'; }

// The text between the first "(" and the final ")".
std::string_view function_args(std::string_view t) {
  // Needs a text with "(" that ends in ")", which callers check first. For "rgb(1 2 3)" the
  // bracket is at 3 and the size is 10, so five characters from position 4 are taken: "1 2 3".
  const std::size_t open = t.find('(');
  return t.substr(open + 1, t.size() - open - 2);
}

std::optional<Rgba> with_alpha_factor(std::optional<Rgba> c, float factor) {
  if (!c) return std::nullopt;
  // The colour's own alpha is kept as a factor: 0.8 with a factor of 0.5 gives 0.4.
  c->a = clamp01(c->a * factor);
  return c;
}

// Applicable forms answer an engaged outer optional only when they decide;
// a form that fails passes on (nullopt), like one that does not apply.
std::optional<Rgba> rgb_form(VarContext& ctx, std::string_view t, const std::string& lower, int depth) {
  // The lowercase copy serves the name test alone. Arguments are cut from t, because custom
  // property names are case-sensitive.
  if (!(lower.starts_with("rgb(") || lower.starts_with("rgba(")) || !ends_with_paren(t)) return std::nullopt;
  const std::vector<std::string> parts = split_top_level_commas(function_args(t));
  const int d = depth + 2;
  if (parts.empty()) return std::nullopt;
  if (parts.size() == 1) {
    const std::string& p = parts[0];
    // A lone var() stands for the whole colour here, so the property may hold a complete colour or
    // a bare channel triple.
    if (parse_var_function(p)) return resolve_var_color(ctx, p, d);
    std::string components = p;
    std::optional<std::string> alpha_text;
    if (auto split = split_color_args(p)) {
      components = std::move(split->first);
      alpha_text = std::move(split->second);
    }
    const std::vector<std::string> comps = split_top_level_ascii_whitespace(components);
    float factor = 1.0f;
    // An alpha after the slash that does not resolve rejects this form, whereas the comma forms
    // below fall back to 1.
    if ((comps.size() == 3 || comps.size() == 1) && alpha_text) {
      const auto a = resolve_alpha_component(ctx, *alpha_text, d);
      if (!a) return std::nullopt;
      factor = *a;
    }
    if (comps.size() == 3) {
      const auto r = resolve_channel_component(ctx, comps[0], d);
      // Each channel is resolved only if the one before it succeeded, which spares the context's
      // lookups. Testing b alone therefore proves r and g as well.
      const auto g = r ? resolve_channel_component(ctx, comps[1], d) : std::nullopt;
      const auto b = g ? resolve_channel_component(ctx, comps[2], d) : std::nullopt;
      if (!b) return std::nullopt;
      return Rgba{clamp01(*r / 255.0f), clamp01(*g / 255.0f), clamp01(*b / 255.0f), factor};
    }
    if (comps.size() == 1 && ascii_starts_with_ignoring_case(comps[0], "var(")) {
      // In "rgb(var(--c) / 50%)" the alpha multiplies that of the referenced colour: a stored
      // alpha of 0.5 ends up as 0.25.
      return with_alpha_factor(resolve_var_color(ctx, comps[0], d), factor);
    }
    return std::nullopt;
  }
  // The form "rgba(var(--c), 0.5)": a colour reference followed by an alpha. The number may lie
  // outside 0 to 1, as with_alpha_factor clamps the product.
  if (parts.size() == 2) {
    if (!ascii_starts_with_ignoring_case(parts[0], "var(")) return std::nullopt;
    const auto c = resolve_var_color(ctx, parts[0], d);
    if (!c) return std::nullopt;
    return with_alpha_factor(c, resolve_var_number(ctx, parts[1], d).value_or(1.0f));
  }
  const auto r = resolve_channel_component(ctx, parts[0], d);
  const auto g = r ? resolve_channel_component(ctx, parts[1], d) : std::nullopt;
  const auto b = g ? resolve_channel_component(ctx, parts[2], d) : std::nullopt;
  if (!b) return std::nullopt;
  float alpha = 1.0f;
  if (parts.size() > 3) alpha = resolve_alpha_component(ctx, parts[3], d).value_or(1.0f);
  return Rgba{clamp01(*r / 255.0f), clamp01(*g / 255.0f), clamp01(*b / 255.0f), alpha};
}

using ToRgb = Color (*)(float, float, float);

// The one-part (space) syntax of hsl() and hwb(): three components, one of
// which may be a var() standing for all three, and an optional alpha.
std::optional<Rgba> space_syntax_hue_form(VarContext& ctx, std::string_view arg, int d, ToRgb to_rgb) {
  std::string components(arg);
  std::optional<std::string> alpha_text;
  if (auto split = split_color_args(arg)) {
    components = std::move(split->first);
    alpha_text = std::move(split->second);
  }
  std::vector<std::string> comps = split_top_level_ascii_whitespace(components);
  // A single component must be a var() whose text supplies all three, such as "210 50% 40%". The
  // fallback is used only if the property has no text; a text that does not split into three is
  // not replaced by it.
  if (comps.size() == 1) {
    const auto ref = parse_var_function(comps[0]);
    if (!ref) return std::nullopt;
    std::string replacement;
    if (const std::string* raw = ctx.raw_text(ref->name)) {
      replacement = *raw;
    } else if (ref->fallback && !ctx.exhausted()) {
      replacement = *ref->fallback;
    } else {
      return std::nullopt;
    }
    comps = split_top_level_ascii_whitespace(replacement);
  }
  if (comps.size() != 3) return std::nullopt;
  // For hwb() the second and third values are whiteness and blackness. Both conversions take
  // degrees and two fractions, so the same code serves either.
  const auto h = resolve_hue_component(ctx, comps[0], d);
  const auto s = h ? resolve_fraction_component(ctx, comps[1], d) : std::nullopt;
  const auto l = s ? resolve_fraction_component(ctx, comps[2], d) : std::nullopt;
  if (!l) return std::nullopt;
  float alpha = 1.0f;
  if (alpha_text) {
    const auto a = resolve_alpha_component(ctx, *alpha_text, d);
    if (!a) return std::nullopt;
    alpha = *a;
  }
  const Color c = to_rgb(*h, *s, *l);
  return Rgba{c.r, c.g, c.b, alpha};
}

std::optional<Rgba> hsl_form(VarContext& ctx, std::string_view t, const std::string& lower, int depth) {
  if (!(lower.starts_with("hsl(") || lower.starts_with("hsla(")) || !ends_with_paren(t)) return std::nullopt;
  const std::string_view arg = function_args(t);
  // Relative colours ("from ...") are not handled here and pass on to the later steps of
  // resolve_color_steps.
  if (ascii_starts_with_ignoring_case(trim_value(arg), "from ")) return std::nullopt;
  const std::vector<std::string> parts = split_top_level_commas(arg);
  const int d = depth + 2;
  if (parts.size() == 3 || parts.size() == 4) {
    const auto h = resolve_hue_component(ctx, parts[0], d);
    const auto s = h ? resolve_fraction_component(ctx, parts[1], d) : std::nullopt;
    const auto l = s ? resolve_fraction_component(ctx, parts[2], d) : std::nullopt;
    if (!l) return std::nullopt;
    // In the comma syntax an alpha that cannot be read counts as opaque; the space syntax rejects
    // the colour instead.
    const float alpha = parts.size() == 4 ? resolve_alpha_component(ctx, parts[3], d).value_or(1.0f) : 1.0f;
    const Color c = hsl_to_rgb(*h, *s, *l);
    return Rgba{c.r, c.g, c.b, alpha};
  }
  if (parts.size() == 1) return space_syntax_hue_form(ctx, parts[0], d, hsl_to_rgb);
  return std::nullopt;
}

std::optional<Rgba> hwb_form(VarContext& ctx, std::string_view t, const std::string& lower, int depth) {
  if (!lower.starts_with("hwb(") || !ends_with_paren(t)) return std::nullopt;
  // The prefix takes four characters and the closing bracket one. Both were checked above, so the
  // size is at least 5 and the subtraction cannot wrap.
  const std::string_view arg = trim_value(t.substr(4, t.size() - 5));
  if (ascii_starts_with_ignoring_case(arg, "from ")) return std::nullopt;
  const std::vector<std::string> parts = split_top_level_commas(arg);
  // There is no comma syntax for hwb(), so more than one part is no match.
  if (parts.size() != 1) return std::nullopt;
  return space_syntax_hue_form(ctx, parts[0], depth + 2, hwb_to_rgb);
}

std::optional<Rgba> mix_form(VarContext& ctx, std::string_view t, const std::string& lower, int depth) {
  if (!lower.starts_with("color-mix(") || !ends_with_paren(t)) return std::nullopt;
  const auto args = find_function_args(t, "color-mix(");
  if (!args) return std::nullopt;
  const std::vector<std::string> parts = split_top_level_commas(*args);
  if (parts.size() < 3) return std::nullopt;
  const std::string space = ascii_lowercase(trim_value(parts[0]));
  // Only mixes in a space named with "srgb" are computed here, since the blend works directly on
  // the stored channels. Others, such as "in oklab", pass on.
  if (!space.starts_with("in ") || space.find("srgb") == std::string::npos) return std::nullopt;
  const auto a1 = parse_color_mix_arg(parts[1]);
  const auto a2 = parse_color_mix_arg(parts[2]);
  if (!a1 || !a2) return std::nullopt;
  const auto c1 = resolve_mix_color(ctx, a1->first, depth + 2);
  const auto c2 = c1 ? resolve_mix_color(ctx, a2->first, depth + 2) : std::nullopt;
  if (!c2) return std::nullopt;
  const std::optional<float> p1 = a1->second;
  const std::optional<float> p2 = a2->second;
  // Without percentages both colours weigh half. With one given, the other gets the remainder: 30%
  // leaves 0.7.
  float w1 = 0.5f, w2 = 0.5f, m = 1.0f;
  if (p1 && p2) {
    w1 = clamp01(*p1);
    w2 = clamp01(*p2);
    // Percentages that add up to less than 1 also make the result more transparent. With 20% and
    // 30%, m is 0.5 and the shares become 0.4 and 0.6.
    m = std::min(1.0f, w1 + w2);
  } else if (p1) {
    w1 = clamp01(*p1);
    w2 = clamp01(1.0f - w1);
  } else if (p2) {
    w2 = clamp01(*p2);
    w1 = clamp01(1.0f - w2);
  }
  const float sum = w1 + w2;
  // Two zero weights give no colour, and the divisions below never meet a zero sum.
  if (sum <= kEpsilon) return std::nullopt;
  // The blend is weighted by alpha, so a transparent colour adds no tint. Opaque red mixed evenly
  // with fully transparent blue has k1 = 0.5 and k2 = 0: alpha is 0.5 and red is 0.5 / 0.5 = 1, a
  // pure half-transparent red.
  const float k1 = c1->a * (w1 / sum);
  const float k2 = c2->a * (w2 / sum);
  const float alpha = clamp01(k1 + k2);
  Rgba out{0.0f, 0.0f, 0.0f, 0.0f};
  // A mix with no visible part stays transparent black, which avoids dividing by zero.
  if (alpha > kEpsilon) {
    out.r = (c1->r * k1 + c2->r * k2) / alpha;
    out.g = (c1->g * k1 + c2->g * k2) / alpha;
    out.b = (c1->b * k1 + c2->b * k2) / alpha;
  }
  return Rgba{clamp01(out.r), clamp01(out.g), clamp01(out.b), clamp01(m * alpha)};
}

// A custom property's stored colour: its author's text read again, so the
// alpha is its own; the stored (opaque) entry when that text is no colour.
std::optional<Rgba> stored_color(const ComputedStyle& style, std::string_view key) {
  const auto it = style.custom_colors.find(key);
  if (it == style.custom_colors.end()) return std::nullopt;
  if (const auto raw = style.custom_raw.find(key); raw != style.custom_raw.end()) {
    if (auto c = clamped(parse_color(trim_value(raw->second)))) return c;
  }
  // A property without a recorded alpha counts as opaque.
  const auto a = style.custom_alphas.find(key);
  const float alpha = a == style.custom_alphas.end() ? 1.0f : a->second;
  return clamped(Rgba{it->second.r, it->second.g, it->second.b, alpha});
}

std::optional<std::string> custom_color_text(VarContext& ctx, std::string_view name, int depth) {
  // Serves as the lookup for substitute_var_references: it writes the referenced colour as CSS
  // text that can stand inside a larger expression.
  const auto c = resolve_custom_color(ctx, name, depth);
  if (!c) return std::nullopt;
  return rgb_css_text(*c);
}

std::optional<Rgba> resolve_color_steps(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kColorDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  const ComputedStyle& style = ctx.style();
  if (ascii_equals_ignoring_case(t, "currentcolor")) return current_color(style);
  if (is_custom_property_name(t)) return resolve_custom_color(ctx, t, depth);
  if (const auto ref = parse_var_function(t)) {
    // The fallback is used when the name gives no colour, even if the property exists. It is read
    // one level deeper, so nested fallbacks run into the depth limit.
    if (auto c = resolve_custom_color(ctx, ref->name, depth)) return c;
    if (ctx.exhausted() || !ref->fallback) return std::nullopt;
    return resolve_var_color(ctx, *ref->fallback, depth + 1);
  }
  const std::string lower = ascii_lowercase(t);
  // The forms resolve their parts two levels deeper, which at the limit would fail anyway. They
  // are skipped there, while a plain colour can still be read by parse_color.
  if (depth != kColorDepthLimit) {
    if (auto c = rgb_form(ctx, t, lower, depth)) return c;
    if (auto c = hsl_form(ctx, t, lower, depth)) return c;
    if (auto c = hwb_form(ctx, t, lower, depth)) return c;
    if (auto c = mix_form(ctx, t, lower, depth)) return c;
    // A form that fails hands the text on to the steps below, except when it used up the context.
    if (ctx.exhausted()) return std::nullopt;
  }
  if (auto c = parse_color(t)) return c;
  if (lower.find("var(") != std::string::npos) {
    const auto s = substitute_color_vars(ctx, t, depth + 1);
    // Recursion needs a changed text; otherwise the same string would be tried again at every
    // level down to the limit.
    if (s && trim_value(*s) != t) return resolve_var_color(ctx, *s, depth + 1);
    return std::nullopt;
  }
  // Last comes a bare channel triple, the form often kept in a property for use inside rgb(); it
  // is taken as opaque.
  if (const auto c = parse_rgb_triple(t)) return Rgba{c->r, c->g, c->b, 1.0f};
  return std::nullopt;
}

}  // namespace

std::optional<Rgba> resolve_var_color(VarContext& ctx, std::string_view text, int depth) {
  // A negative depth is treated as 0, so it cannot buy extra levels. Limiting happens on each
  // nested call too, so callers get components within range.
  return clamped(resolve_color_steps(ctx, text, depth < 0 ? 0 : depth));
}

std::optional<Rgba> resolve_var_color(const ComputedStyle& style, std::string_view text, int depth) {
  // Carriers are recognised in this overload alone. The context form does not look for them, and
  // since the border reader in carriers.cpp uses that form, the two cannot call each other in a
  // circle.
  if (has_box_sides_carrier_marker(text)) {
    const std::optional<BoxSidesPart> part = resolve_box_sides_carrier(style, text);
    // A carrier for a width or a style longhand holds no colour and gives none.
    if (!part || part->kind != BoxSidesKind::Color) return std::nullopt;
    // Read as written, never as a carrier again.
    VarContext ctx(style);
    const auto c = resolve_var_color(ctx, part->text, depth);
    if (ctx.exhausted()) return std::nullopt;
    return c;
  }
  VarContext ctx(style);
  const auto c = resolve_var_color(ctx, text, depth);
  if (ctx.exhausted()) return std::nullopt;
  return c;
}

std::optional<Rgba> resolve_custom_color(VarContext& ctx, std::string_view name, int depth) {
  if (ctx.exhausted()) return std::nullopt;
  const ComputedStyle& style = ctx.style();
  std::string key(trim_value(name));
  if (!ctx.take_lookup()) return std::nullopt;
  // A colour stored under the name itself wins before any text is followed.
  if (auto c = stored_color(style, key)) return c;
  // Follows properties whose text is just another property's name: with --a as "--b" and --b as
  // "red", the second name settles it. Any other text, var() included, leaves the loop for
  // resolve_var_color one level deeper. A circle of bare names ends with none when the count runs
  // out.
  for (int i = 0; i < kCustomColorChain; ++i) {
    const std::string* raw = ctx.raw_text(key);
    if (raw == nullptr) return std::nullopt;
    const std::string_view value = trim_value(*raw);
    if (auto c = stored_color(style, value)) return c;
    if (!is_custom_property_name(value)) return resolve_var_color(ctx, value, depth + 1);
    key = std::string(value);
  }
  return std::nullopt;
}

std::optional<Rgba> resolve_custom_color(const ComputedStyle& style, std::string_view name, int depth) {
  VarContext ctx(style);
  const auto c = resolve_custom_color(ctx, name, depth);
  if (ctx.exhausted()) return std::nullopt;
  return c;
}

std::optional<std::string> substitute_color_vars(VarContext& ctx, std::string_view text, int depth) {
  // Passing custom_color_text makes a reference turn into the text of its resolved colour instead
  // of the property's raw text.
  return substitute_var_references(ctx, text, depth, custom_color_text);
}

std::optional<std::string> substitute_color_vars(const ComputedStyle& style, std::string_view text, int depth) {
  VarContext ctx(style);
  auto s = substitute_color_vars(ctx, text, depth);
  if (ctx.exhausted()) return std::nullopt;
  return s;
}

// Splits a color-mix() argument into colour and weight. For "red 30%" the last blank is at 3, so
// the result is "red" and 0.3. The weight is none when no percentage ends the text, and mix_form
// then works it out from the other colour.
std::optional<std::pair<std::string, std::optional<float>>> parse_color_mix_arg(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  int paren = 0;
  std::size_t last_space = std::string_view::npos;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '(') {
      ++paren;
    } else if (c == ')') {
      // A stray ")" leaves the depth at 0; a negative depth would hide later blanks from the test
      // below.
      if (paren > 0) --paren;
    } else if (paren == 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) {
      last_space = i;
    }
  }
  const auto whole = std::pair<std::string, std::optional<float>>{std::string(t), std::nullopt};
  if (last_space == std::string_view::npos) return whole;
  const std::string_view colour = trim_value(t.substr(0, last_space));
  const std::string_view rest = trim_value(t.substr(last_space));
  // When the last word is no percentage, the blank belongs to the colour, and the text is returned
  // uncut.
  if (colour.empty() || rest.empty() || rest.back() != '%') return whole;
  const auto n = parse_finite_decimal(trim_value(rest.substr(0, rest.size() - 1)));
  if (!n) return whole;
  return std::pair<std::string, std::optional<float>>{std::string(colour), clamp01(*n / 100.0f)};
}

std::optional<Rgba> resolve_mix_color(VarContext& ctx, std::string_view text, int depth) {
  const std::string_view t = trim_value(text);
  // Answered ahead of any depth check, so this word works even below the limit. Other texts go one
  // level deeper: a mix at depth 9 reads its colours at 12, the last level allowed.
  if (ascii_equals_ignoring_case(t, "currentcolor")) return current_color(ctx.style());
  return resolve_var_color(ctx, t, depth + 1);
}

std::vector<std::pair<std::size_t, std::optional<Rgba>>> collect_resolved_colors(
    const std::vector<ShadowSpec>& shadows, const ComputedStyle& style) {
  std::vector<std::pair<std::size_t, std::optional<Rgba>>> out;
  for (std::size_t i = 0; i < shadows.size(); ++i) {
    // Shadows without colour text are skipped, which is why each entry carries its index. A text
    // that does not resolve still gets an entry, with none as its colour.
    if (!shadows[i].color_text) continue;
    // Every text gets its own context, so one that exhausts it does not spoil the shadows after
    // it.
    out.emplace_back(i, resolve_var_color(style, *shadows[i].color_text, 0));
  }
  return out;
}

}  // namespace qv::style
