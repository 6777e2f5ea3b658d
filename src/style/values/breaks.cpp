/*
 * Maps page-break, fragmentation and line-count declarations to the codes kept in a DeclaredStyle.
 * A break declaration is judged by its first identifier, and the property name decides whether the
 * short page-break keyword set or the full one applies. A line count comes from a CSS-wide keyword
 * or from the first number in the list. The apply functions write a field only when the value
 * reads, so an unreadable declaration leaves the earlier one in force.
 */
#include "style/values/breaks.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

using BreakCode = DeclaredStyle::NoWide<BreakValue>;
using InsideCode = DeclaredStyle::NoWide<BreakInside>;

constexpr std::uint8_t code_of(BreakValue v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint8_t code_of(BreakInside v) { return static_cast<std::uint8_t>(v); }

// Comparison is exact, so the value must already be lower case. inherit, revert and revert-layer
// have no code here and give kNotSet.
std::uint8_t break_side(bool legacy, std::string_view value) {
  if (value == "auto" || value == "initial" || value == "unset") return code_of(BreakValue::Auto);
  if (value == "avoid") return code_of(BreakValue::Avoid);
  // page-break-before: always gives Page, while break-before: always keeps its own code, Always.
  if (value == "always") return code_of(legacy ? BreakValue::Page : BreakValue::Always);
  if (value == "left") return code_of(BreakValue::Left);
  if (value == "right") return code_of(BreakValue::Right);
  // The older properties stop here: page-break-after: column is not set, although break-after:
  // column reads.
  if (legacy) return BreakCode::kNotSet;
  if (value == "all") return code_of(BreakValue::All);
  if (value == "avoid-page") return code_of(BreakValue::AvoidPage);
  if (value == "page") return code_of(BreakValue::Page);
  if (value == "recto") return code_of(BreakValue::Recto);
  if (value == "verso") return code_of(BreakValue::Verso);
  if (value == "avoid-column") return code_of(BreakValue::AvoidColumn);
  if (value == "column") return code_of(BreakValue::Column);
  if (value == "avoid-region") return code_of(BreakValue::AvoidRegion);
  if (value == "region") return code_of(BreakValue::Region);
  return BreakCode::kNotSet;
}

// A float truncated toward zero into the signed 32-bit range: saturated at
// both ends (a plain cast of an out-of-range float is undefined), NaN 0.
std::int32_t truncate_saturated(float v) {
  // Must come first: comparisons with NaN are false, so it would pass both range tests and reach
  // the cast.
  if (std::isnan(v)) return 0;
  // The bound is 2 to the power 31, one above the largest int32; that maximum has no exact float,
  // so the test uses >= here. The lower bound is itself a valid int32, hence the strict < below.
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

// Just the exact name "page-break-before" selects the short keyword set; other names get the full
// one.
std::uint8_t parse_break_before(std::string_view property, std::string_view value) {
  return break_side(property == "page-break-before", value);
}

std::uint8_t parse_break_after(std::string_view property, std::string_view value) {
  return break_side(property == "page-break-after", value);
}

std::uint8_t parse_break_inside(std::string_view property, std::string_view value) {
  const bool legacy = property == "page-break-inside";
  if (value == "auto" || value == "initial" || value == "unset") return code_of(BreakInside::Auto);
  if (value == "avoid") return code_of(BreakInside::Avoid);
  // page-break-inside reads no more than auto, avoid, initial and unset, so avoid-page is refused
  // for it.
  if (legacy) return InsideCode::kNotSet;
  if (value == "avoid-page") return code_of(BreakInside::AvoidPage);
  if (value == "avoid-column") return code_of(BreakInside::AvoidColumn);
  if (value == "avoid-region") return code_of(BreakInside::AvoidRegion);
  return InsideCode::kNotSet;
}

LineCountValue tokens_to_line_count(const css::TokenList& tokens) {
  using Kind = LineCountValue::Kind;
  // An identifier decides the result even when a number stands beside it: "3 foo" is not set.
  if (const std::optional<std::string> ident = first_ident_lowercase(tokens)) {
    const std::string& word = *ident;
    // unset joins inherit because orphans and widows are inherited properties; for the breaks,
    // which are not, unset means auto.
    if (word == "inherit" || word == "unset" || word == "revert" || word == "revert-layer") {
      return LineCountValue{Kind::Inherit, 0};
    }
    if (word == "initial") return LineCountValue{Kind::Initial, 0};
    return LineCountValue{};
  }
  for (const css::TokenListItem& item : tokens) {
    if (!item.is_token(css::TokenKind::Number)) continue;
    // Fractions are cut toward zero: 2.7 gives 2, and 0.5 gives 0, which the next test refuses.
    const std::int32_t count = item.token.is_integer ? item.token.int_value : truncate_saturated(item.token.value);
    // The first number settles the matter, so "0 3" is not set rather than 3.
    if (count <= 0) return LineCountValue{};
    return LineCountValue{Kind::Count, count};
  }
  return LineCountValue{};
}

void apply_break_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens) {
  const bool before = property == "break-before" || property == "page-break-before";
  const bool after = property == "break-after" || property == "page-break-after";
  const bool inside = property == "break-inside" || property == "page-break-inside";
  if (!before && !after && !inside) return;
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  // A value without a plain identifier, such as a lone number, changes nothing.
  if (!ident) return;
  if (inside) {
    const std::uint8_t code = parse_break_inside(property, *ident);
    if (code != InsideCode::kNotSet) d.break_inside.code = code;
    return;
  }
  const std::uint8_t code = before ? parse_break_before(property, *ident) : parse_break_after(property, *ident);
  // The parsers report an unknown keyword as kNotSet; storing that would erase a value set by an
  // earlier declaration.
  if (code == BreakCode::kNotSet) return;
  (before ? d.break_before : d.break_after).code = code;
}

void apply_line_count_tokens(DeclaredStyle& d, std::string_view property, const css::TokenList& tokens) {
  LineCountValue* field = property == "orphans" ? &d.orphans : property == "widows" ? &d.widows : nullptr;
  // Names other than orphans and widows are ignored, so the pointer is not null where it is
  // written through.
  if (field == nullptr) return;
  const LineCountValue value = tokens_to_line_count(tokens);
  if (value.is_set()) *field = value;
}

}  // namespace qv::style
