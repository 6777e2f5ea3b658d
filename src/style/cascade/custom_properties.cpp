/*
 * Stores custom properties on a computed style as raw text plus one typed reading, and checks
 * values against @property registrations. set_custom_property first clears the name through
 * remove_custom_property, then tries the parsers in a fixed order and stops at the first that
 * accepts. apply_registered_property_initials uses both to prepare a style before its declarations
 * are applied. Validation is separate: it changes no style and only answers whether a value fits
 * the registered syntax.
 */
#include "style/cascade/custom_properties.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "style/values/color.h"
#include "style/values/font_family_tokens.h"
#include "style/values/length.h"
#include "style/values/token_color.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// The single-precision epsilon: a calc() part at most this large counts as
// absent when a registration asks for a pure length or percentage.
constexpr float kPartEpsilon = 1.1920929e-7f;

template <class T>
void erase_name(SharedCustomMap<T>& map, std::string_view name) {
  map.erase(name);
}

// The alphas need no look of their own, since set_custom_property writes one only together with a
// colour.
bool holds_name(const ComputedStyle& s, std::string_view name) {
  return s.custom_lengths.contains(name) || s.custom_colors.contains(name) || s.custom_texts.contains(name) ||
         s.custom_raw.contains(name) || s.custom_font_lists.contains(name);
}

float clamp_unit(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

// NaN is not negligible, because the comparison is false for it.
bool negligible(float part) { return std::fabs(part) <= kPartEpsilon; }

// Of a calc() only the percentage part matters: 10px + 0% is a pure length, 10px + 5% is not.
bool is_pure_length(const Length& l) {
  switch (l.kind) {
    case Length::Kind::Pt:
    case Length::Kind::Em:
    case Length::Kind::Rem:
      return true;
    case Length::Kind::Calc:
      return negligible(l.mix.percent);
    default:
      return false;
  }
}

// Stricter than the length test: the percentage must itself be present, so a calc() whose parts
// are all zero passes as a length but not as a percentage. NaN needs its own test, since
// negligible lets it through as a present part.
bool is_pure_percentage(const Length& l) {
  if (l.kind == Length::Kind::Percent) return true;
  if (l.kind != Length::Kind::Calc) return false;
  return l.mix.pt.raw() == 0 && negligible(l.mix.em) && negligible(l.mix.rem) && !negligible(l.mix.percent) &&
         !std::isnan(l.mix.percent);
}

// std::from_chars takes a minus but no plus, so one plus is removed first and "+-5" is refused.
// The whole text must be consumed and fit: "12px", "1.5" and "2147483648" all fail.
bool is_int32(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return false;
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// How one syntax alternative judges the value: nullopt when the alternative
// is none of the recognised type names.
std::optional<bool> alternative_accepts(std::string_view alternative, std::string_view value) {
  if (alternative == "<color>") return parse_color(value).has_value();
  if (alternative == "<length>") return is_pure_length(parse_length(value));
  if (alternative == "<number>") return parse_finite_decimal(value).has_value();
  if (alternative == "<integer>") return is_int32(value);
  if (alternative == "<percentage>") return is_pure_percentage(parse_length(value));
  if (alternative == "<length-percentage>") return parse_length(value).is_set();
  return std::nullopt;
}

}  // namespace

// All six maps are cleared together; an entry left in one would survive next to a later value of
// another type.
void remove_custom_property(ComputedStyle& style, std::string_view name) {
  erase_name(style.custom_raw, name);
  erase_name(style.custom_colors, name);
  erase_name(style.custom_alphas, name);
  erase_name(style.custom_lengths, name);
  erase_name(style.custom_font_lists, name);
  erase_name(style.custom_texts, name);
}

void set_custom_property(ComputedStyle& style, std::string_view name, std::string_view value) {
  // This is a view into `value`, copied only after the old entries are erased, so `value` should
  // not point into this style's own entry for the name.
  const std::string_view trimmed = trim_value(value);
  remove_custom_property(style, name);
  if (trimmed.empty()) return;

  const std::string key(name);
  const std::string text(trimmed);
  style.custom_raw.insert_or_assign(key, text);

  // The order of the attempts decides the type. Colours come before font families, so that a word
  // such as red is not taken for a family name.
  if (const auto c = parse_color(text)) {
    const float alpha = clamp_unit(c->a);
    style.custom_colors.insert_or_assign(key, blend_over_white(Rgba{c->r, c->g, c->b, alpha}));
    style.custom_alphas.insert_or_assign(key, alpha);
    return;
  }
  if (const auto c = parse_rgb_triple(text)) {
    // The alpha of 1 is stored too, so that each colour has its entry in custom_alphas.
    style.custom_colors.insert_or_assign(key, *c);
    style.custom_alphas.insert_or_assign(key, 1.0f);
    return;
  }
  // A value holding var( is typed only once it is resolved. Its text keeps
  // the author's spelling, so the referenced names stay as written.
  if (contains_var(text)) {
    style.custom_texts.insert_or_assign(key, text);
    return;
  }
  if (const Length length = parse_length(text); length.is_set()) {
    style.custom_lengths.insert_or_assign(key, length);
    return;
  }
  if (auto families = parse_font_family_list(text)) {
    style.custom_font_lists.insert_or_assign(key, std::move(*families));
    return;
  }
  style.custom_texts.insert_or_assign(key, text);
}

void apply_registered_property_initials(ComputedStyle& style, const PropertyRegistrations& registered) {
  for (const auto& [name, registration] : registered) {
    if (registration.inherits) {
      if (holds_name(style, name)) continue;
    } else {
      // The style may start with values taken from the parent, so a non-inheriting name is dropped
      // even when no initial value replaces it.
      remove_custom_property(style, name);
    }
    if (registration.initial_value) set_custom_property(style, name, *registration.initial_value);
  }
}

std::string normalize_property_syntax(std::string_view syntax) {
  // Trimmed before the quotes are stripped, since outer blanks would hide them, and again
  // afterwards for blanks inside them: '" <Length> "' becomes "<length>".
  std::string_view s = trim_value(syntax);
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return ascii_lowercase(trim_value(s));
}

bool validate_registered_property_value(const PropertyRegistration& registration, std::string_view value) {
  const std::string_view trimmed = trim_value(value);
  if (trimmed.empty()) return true;
  const std::string lower = ascii_lowercase(trimmed);
  static constexpr std::array<std::string_view, 5> kWide = {"inherit", "initial", "unset", "revert",
                                                             "revert-layer"};
  for (const std::string_view keyword : kWide) {
    if (lower == keyword) return true;
  }
  if (lower.find("var(") != std::string::npos) return true;

  const std::string syntax = normalize_property_syntax(registration.syntax);
  if (syntax == "*") return true;

  bool any_recognised = false;
  std::string_view rest = syntax;
  while (true) {
    const std::size_t bar = rest.find('|');
    // For the last alternative `bar` is npos, and substr then takes all that is left. With
    // "<length> | <percentage>" and the value 50%, the first alternative refuses and the second
    // accepts.
    std::string_view alternative = trim_value(rest.substr(0, bar));
    // The list marks are dropped, so "<length>+" is looked up as "<length>"; the trim after the
    // loop covers a blank before the mark.
    while (!alternative.empty() && (alternative.back() == '+' || alternative.back() == '#')) {
      alternative.remove_suffix(1);
    }
    alternative = trim_value(alternative);
    if (const auto verdict = alternative_accepts(alternative, trimmed)) {
      if (*verdict) return true;
      // Remembers that a known type refused the value; without this a refusal would end as
      // acceptance below.
      any_recognised = true;
    }
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  // A syntax that names no type this check knows accepts everything.
  return !any_recognised;
}

}  // namespace qv::style
