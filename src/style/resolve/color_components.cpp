/*
 * Turns the text of one colour component into a float on the scale its caller needs: degrees, a
 * fraction from 0 to 1, or a channel from 0 to 255. The component resolvers try literal syntax
 * first, otherwise pass the text to resolve_var_number and fit its answer to their own range. That
 * function follows references through the style's custom properties. Nested calls share one
 * VarContext and pass on a growing depth, which together end long or circular chains.
 */
#include "style/resolve/color_components.h"

#include <algorithm>
#include <cmath>

#include "style/values/color.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// With the bounds as first arguments, a NaN comes out as 0 and not as NaN.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The text without every trailing "%", trimmed again.
std::string_view without_percent_signs(std::string_view t) {
  while (!t.empty() && t.back() == '%') t.remove_suffix(1);
  return trim_value(t);
}

std::optional<float> finite(std::optional<float> v) {
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

// Runs one resolver on a context of its own. The check after the call discards even a value that
// was found if the context ran out on the way.
template <class F>
std::optional<float> fresh(const ComputedStyle& style, std::string_view text, int depth, F&& f) {
  VarContext ctx(style);
  const auto v = f(ctx, text, depth);
  if (ctx.exhausted()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<float> resolve_var_number(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kColorDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  if (const auto ref = parse_var_function(t)) {
    // The name goes through this same function and lands in the custom property branch below; the
    // fallback is read only when that gives no number.
    if (const auto v = resolve_var_number(ctx, ref->name, depth + 1)) return v;
    if (ctx.exhausted() || !ref->fallback) return std::nullopt;
    return resolve_var_number(ctx, *ref->fallback, depth + 1);
  }
  if (is_custom_property_name(t)) {
    if (!ctx.take_lookup()) return std::nullopt;
    const ComputedStyle& style = ctx.style();
    // The typed length is preferred to the raw text. Kinds without a case here, and names with no
    // stored length, go on to the raw text.
    if (const auto it = style.custom_lengths.find(t); it != style.custom_lengths.end()) {
      const Length& l = it->second;
      switch (l.kind) {
        // A point is 1/0.75 CSS pixels, so a stored 12pt gives 16.
        case Length::Kind::Pt: return finite(l.mix.pt.to_f32() / 0.75f);
        case Length::Kind::Percent: return finite(l.mix.percent);
        case Length::Kind::Em: return finite(l.mix.em);
        case Length::Kind::Rem: return finite(l.mix.rem);
        default: break;
      }
    }
    const auto raw = style.custom_raw.find(t);
    if (raw == style.custom_raw.end()) return std::nullopt;
    return resolve_var_number(ctx, raw->second, depth + 1);
  }
  // Must come before the percent test: "var(--n)%" also ends in "%" but is no number until --n is
  // filled in. With --n as 40 it becomes "40%" and then 0.4.
  if (contains_var(t)) {
    const auto s = substitute_var_references(ctx, t, depth + 1);
    if (!s) return std::nullopt;
    return resolve_var_number(ctx, *s, depth + 1);
  }
  if (t.back() == '%') {
    const auto n = parse_finite_decimal(without_percent_signs(t));
    if (!n) return std::nullopt;
    return clamp01(*n / 100.0f);
  }
  return parse_finite_decimal(t);
}

std::optional<float> resolve_hue_component(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kColorDepthLimit || ctx.exhausted()) return std::nullopt;
  if (const auto h = finite(parse_hue(text))) return h;
  return resolve_var_number(ctx, text, depth + 1);
}

std::optional<float> resolve_fraction_component(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kColorDepthLimit || ctx.exhausted()) return std::nullopt;
  if (const auto f = finite(parse_number_or_percent(text))) return clamp01(*f);
  const auto v = resolve_var_number(ctx, text, depth + 1);
  if (!v) return std::nullopt;
  // Resolved numbers above 1 are read as percentages: 40 gives 0.4 and 250 is capped at 1, while
  // 0.4 stays as it is.
  if (*v <= 1.0f) return clamp01(*v);
  return std::min(1.0f, *v / 100.0f);
}

std::optional<float> resolve_alpha_component(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kColorDepthLimit || ctx.exhausted()) return std::nullopt;
  if (const auto a = finite(parse_alpha(text))) return clamp01(*a);
  const auto v = resolve_var_number(ctx, text, depth + 1);
  if (!v) return std::nullopt;
  // Unlike the fraction above, a resolved alpha is not divided by 100; anything over 1 is simply
  // opaque.
  return clamp01(*v);
}

std::optional<float> resolve_channel_component(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kColorDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (!t.empty() && t.back() == '%') {
    const auto x = parse_finite_decimal(without_percent_signs(t));
    if (!x) return std::nullopt;
    // Percentages are limited before scaling, so "50%" gives 127.5 and "120%" gives 255.
    return std::min(100.0f, std::max(0.0f, *x)) / 100.0f * 255.0f;
  }
  if (const auto x = parse_finite_decimal(t)) return std::min(255.0f, std::max(0.0f, *x));
  const auto v = resolve_var_number(ctx, t, depth + 1);
  if (!v) return std::nullopt;
  if (*v > 1.0f) return v;
  // resolve_var_number returns percentages as fractions, so small values are scaled up: "50%"
  // behind a var() arrives as 0.5 and becomes 127.5, while 128 has passed unchanged above.
  return *v * 255.0f;
}

std::optional<float> resolve_var_number(const ComputedStyle& style, std::string_view text, int depth) {
  // The lambda is needed because the resolver's name is overloaded and could not be deduced as a
  // template argument.
  return fresh(style, text, depth, [](VarContext& c, std::string_view t, int d) { return resolve_var_number(c, t, d); });
}
std::optional<float> resolve_hue_component(const ComputedStyle& style, std::string_view text, int depth) {
  return fresh(style, text, depth,
               [](VarContext& c, std::string_view t, int d) { return resolve_hue_component(c, t, d); });
}
std::optional<float> resolve_fraction_component(const ComputedStyle& style, std::string_view text, int depth) {
  return fresh(style, text, depth,
               [](VarContext& c, std::string_view t, int d) { return resolve_fraction_component(c, t, d); });
}
std::optional<float> resolve_alpha_component(const ComputedStyle& style, std::string_view text, int depth) {
  return fresh(style, text, depth,
               [](VarContext& c, std::string_view t, int d) { return resolve_alpha_component(c, t, d); });
}
std::optional<float> resolve_channel_component(const ComputedStyle& style, std::string_view text, int depth) {
  return fresh(style, text, depth,
               [](VarContext& c, std::string_view t, int d) { return resolve_channel_component(c, t, d); });
}

}  // namespace qv::style
