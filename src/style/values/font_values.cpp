/*
 * Reads font-weight and font-style from text, and font-family from the parser's typed list, into
 * declared values that resolve nothing against a parent. The text readers trim and lower-case
 * first, match keywords before numbers or angles, and report what they cannot read as NotSet.
 * font_family_from_css walks the list once in written order, turning generic families into fixed
 * font names and dropping repeats.
 */
#include "style/values/font_values.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "style/values/transform.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using css::values::GenericFamily;

FontWeightValue weight_kind(FontWeightValue::Kind k) { return FontWeightValue{k, 0}; }

// The standard PDF font a generic family stands for.
const char* generic_family_font(GenericFamily g) {
  // The CSS-wide keywords belong to the same enum, but font_family_from_css returns on them before
  // calling this, so they do not fall into the default from there.
  switch (g) {
    case GenericFamily::Serif:
    case GenericFamily::UiSerif:
      return "Times-Roman";
    case GenericFamily::Monospace:
    case GenericFamily::UiMonospace:
      return "Courier";
    default:
      return "Helvetica";
  }
}

// Every leading and trailing `quote` removed.
std::string_view strip_all(std::string_view s, char quote) {
  while (!s.empty() && s.front() == quote) s.remove_prefix(1);
  while (!s.empty() && s.back() == quote) s.remove_suffix(1);
  return s;
}

}  // namespace

FontWeightValue parse_font_weight(std::string_view text) {
  using K = FontWeightValue::Kind;
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return weight_kind(K::NotSet);
  if (t == "inherit" || t == "unset" || t == "revert" || t == "revert-layer") return weight_kind(K::Inherit);
  if (t == "initial") return weight_kind(K::Initial);
  if (t == "bolder") return weight_kind(K::Bolder);
  if (t == "lighter") return weight_kind(K::Lighter);
  if (const auto w = parse_font_weight_number(t)) return FontWeightValue{K::Absolute, *w};
  return weight_kind(K::NotSet);
}

std::optional<std::uint16_t> parse_font_weight_number(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return std::nullopt;
  if (t == "normal") return std::uint16_t{400};
  if (t == "bold") return std::uint16_t{700};
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after every digit so that a long run cannot wrap the 32-bit value: from at most 65535
    // the next step reaches at most 655359. Leading zeros pass, so 0700 is 700.
    if (value > 65535) return std::nullopt;
  }
  if (value < 1 || value > 1000) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

FontStyleValue parse_font_style(std::string_view text) {
  using K = FontStyleValue::Kind;
  const std::string t = ascii_lowercase(trim_value(text));
  if (t == "normal") return FontStyleValue{K::Normal, 0};
  if (t == "italic") return FontStyleValue{K::Italic, 0};
  if (t == "oblique") return FontStyleValue{K::Oblique, 1400};
  constexpr std::string_view kPrefix = "oblique ";
  if (t.size() > kPrefix.size() - 1 && t.starts_with(kPrefix)) {
    const auto radians = parse_angle(std::string_view(t).substr(kPrefix.size()));
    if (!radians) return FontStyleValue{K::NotSet, 0};
    const float degrees = *radians * 57.29578f;
    // NaN has to go before the clamp, which would let it through to an integer cast with no
    // defined result.
    if (std::isnan(degrees)) return FontStyleValue{K::NotSet, 0};
    // An angle of 20deg is about 0.349 radians and is stored as 2000; 100deg is held at 9000,
    // which fits 16 bits.
    const float hundredths = std::round(std::clamp(degrees, -90.0f, 90.0f) * 100.0f);
    const float bounded = std::clamp(hundredths, -32768.0f, 32767.0f);
    return FontStyleValue{K::Oblique, static_cast<std::int16_t>(bounded)};
  }
  return FontStyleValue{K::NotSet, 0};
}

FontFamilyValue font_family_from_css(const css::values::FontFamilyList& list) {
  std::vector<SharedString> names;
  std::unordered_set<std::string_view> seen;
  for (const css::values::FontFamily& entry : list) {
    std::string name;
    if (entry.generic) {
      switch (entry.keyword) {
        case GenericFamily::Inherit:
          // A CSS-wide keyword ends the walk and drops the names gathered so far; with two of them
          // the first decides.
          return FontFamilyValue::inherit();
        case GenericFamily::Initial:
        case GenericFamily::Unset:
        case GenericFamily::Default:
        case GenericFamily::Revert:
        case GenericFamily::RevertLayer:
          return FontFamilyValue::initial();
        default:
          name = generic_family_font(entry.keyword);
      }
    } else {
      const std::string written = css::values::serialize_family_name(entry.name);
      // Double quotes go first, then the single ones inside them; quotes in the middle of the name
      // stay.
      name = std::string(strip_all(strip_all(written, '"'), '\''));
      if (name.empty()) continue;
    }
    // A set of the names kept so far: a list of many names stays linear.
    if (seen.contains(name)) continue;
    names.push_back(make_shared_string(std::move(name)));
    // The view must point into the stored string, since name was moved from and ends with this
    // iteration. Different generics can share a font name: serif with ui-serif leaves one
    // Times-Roman.
    seen.insert(std::string_view(*names.back()));
  }
  if (names.empty()) return FontFamilyValue{};
  return FontFamilyValue::list(std::move(names));
}

}  // namespace qv::style
