/*
 * Reads a length, or a custom-property name with its constant factor, out of a parsed token list,
 * and scales lengths. A length is sought first by writing the list back as text for the ordinary
 * length parser, then by scanning the top-level items one at a time. For a scaled reference the
 * list is flattened into calc terms, and the factor comes from the neighbours of the first name
 * among them. Applying a factor to a length is a separate step. Absolute units end up in points
 * and percentages as fractions of 1.
 */
#include "style/values/token_length.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "css/units.h"
#include "style/values/length.h"
#include "style/values/token_serialize.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using css::LengthUnit;
using css::TokenKind;
using css::TokenListItem;
using css::TokenListItemKind;
using Items = std::span<const TokenListItem>;

// 96 px and 72 pt both make an inch, so 16 px becomes 12 pt.
constexpr float kPxToPt = 0.75f;

bool is_dashed(std::string_view s) { return s.size() >= 2 && s[0] == '-' && s[1] == '-'; }

// "--name" as an identifier token or as the builder's dashed identifier item.
std::optional<std::string_view> dashed_ident(const TokenListItem& item) {
  if (item.kind == TokenListItemKind::DashedIdent && is_dashed(item.name)) return item.name;
  if (item.is_token(TokenKind::Ident) && is_dashed(item.token.text)) return item.token.text.view();
  return std::nullopt;
}

bool is_function_named(const TokenListItem& item, std::string_view name) {
  return item.kind == TokenListItemKind::Function && ascii_equals_ignoring_case(item.name, name);
}

// The first "--name" argument of a var function item.
std::optional<std::string_view> first_dashed_argument(const TokenListItem& function) {
  for (const TokenListItem& arg : function.args) {
    if (auto name = dashed_ident(arg)) return name;
  }
  return std::nullopt;
}

Length points(float pt) { return Length::points(Pt::from_f32(pt)); }

// A dimension token whose unit the list builder did not know as a length.
Length dimension_length(const css::Token& t) {
  // Lower case first, because the comparisons below are exact: "16PX" must take the px branch and
  // give 12 pt.
  const std::string unit = ascii_lowercase(t.text);
  const float v = t.value;
  if (unit == "px") return points(v * kPxToPt);
  if (unit == "pt") return points(v);
  if (unit == "in") return points(v * 72.0f);
  // 72 pt / 2.54 cm gives 28.346457 pt per centimetre, and a tenth of that per millimetre.
  if (unit == "cm") return points(v * 28.346457f);
  if (unit == "mm") return points(v * 2.8346457f);
  if (unit == "em") return Length::em(v);
  if (unit == "rem") return Length::rem(v);
  if (const auto u = css::length_unit_from_name(unit)) return element_relative_length(v, *u);
  return Length::not_set();
}

Length length_item(const TokenListItem& item) {
  if (auto px = css::absolute_length_to_px(item.value, item.length_unit)) return points(*px * kPxToPt);
  if (item.length_unit == LengthUnit::Em) return Length::em(item.value);
  if (item.length_unit == LengthUnit::Rem) return Length::rem(item.value);
  return element_relative_length(item.value, item.length_unit);
}

// An empty optional means the item is no candidate and the scan moves on, while a NotSet length is
// an answer and ends it. A dimension with an unknown unit therefore stops tokens_to_length even if
// a plain number follows.
std::optional<Length> scanned_length(Items items, std::size_t i) {
  const TokenListItem& item = items[i];
  if (item.kind == TokenListItemKind::Length) return length_item(item);
  if (item.kind != TokenListItemKind::Token) return std::nullopt;
  const css::Token& t = item.token;
  switch (t.kind) {
    case TokenKind::Number: {
      // Peeks past white space for the "%" delim: 50 followed by "%" gives 0.5, whereas a bare 50
      // means pixels and gives 37.5 pt.
      std::size_t j = i + 1;
      while (j < items.size() && items[j].is_token(TokenKind::Whitespace)) ++j;
      if (j < items.size() && items[j].is_token(TokenKind::Delim) && items[j].token.delim == U'%') {
        return Length::percent(t.value / 100.0f);
      }
      return points(t.value * kPxToPt);
    }
    case TokenKind::Percentage:
      // The token already holds a fraction, 0.5 for 50%, so it is not divided by 100 as the number
      // above is.
      return Length::percent(t.value);
    case TokenKind::Dimension:
      return dimension_length(t);
    default:
      return std::nullopt;
  }
}

void collect_terms(Items items, std::vector<CalcTerm>& terms) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TokenListItem& item = items[i];
    // Tested before the switch, because a dashed name may arrive as an identifier token, which the
    // Token case would drop.
    if (auto name = dashed_ident(item)) {
      terms.push_back(CalcTerm::of_name(std::string(*name)));
      continue;
    }
    switch (item.kind) {
      case TokenListItemKind::Token: {
        const css::Token& t = item.token;
        if (t.kind == TokenKind::Number) {
          terms.push_back(CalcTerm::of_number(t.value));
        } else if (t.kind == TokenKind::Delim && (t.delim == U'*' || t.delim == U'/')) {
          terms.push_back(CalcTerm::of_operator(static_cast<char>(t.delim)));
        } else if (t.kind == TokenKind::Delim && t.delim == U'-') {
          // A minus before a number is folded into it, so "- 2" becomes the single term -2. Before
          // anything else it stays an operator, which scaled_var_reference may read as a negation.
          std::size_t j = i + 1;
          while (j < items.size() && items[j].is_token(TokenKind::Whitespace)) ++j;
          if (j < items.size() && items[j].is_token(TokenKind::Number)) {
            terms.push_back(CalcTerm::of_number(-items[j].token.value));
            // Skips the number just folded in; without this the loop would add it again as a
            // positive term.
            i = j;
          } else {
            terms.push_back(CalcTerm::of_operator('-'));
          }
        }
        break;
      }
      case TokenListItemKind::Var:
        terms.push_back(CalcTerm::of_name(item.name));
        break;
      case TokenListItemKind::Function:
        if (ascii_equals_ignoring_case(item.name, "calc")) {
          // The inner terms are spliced in with no mark of where the brackets stood, so later
          // steps see one flat sequence.
          collect_terms(item.args, terms);
        } else if (ascii_equals_ignoring_case(item.name, "var")) {
          if (auto name = first_var_name(item.args)) terms.push_back(CalcTerm::of_name(std::move(*name)));
        }
        break;
      default:
        break;
    }
  }
}

const float* number_of(const CalcTerm& t) { return t.kind == CalcTerm::Kind::Number ? &t.number : nullptr; }

bool is_operator(const CalcTerm& t, char op) { return t.kind == CalcTerm::Kind::Operator && t.op == op; }

bool is_any_operator(const CalcTerm& t) { return t.kind == CalcTerm::Kind::Operator; }

// f × factor in single precision; 0 when the factor or the product is not
// finite, so that no infinity or NaN enters a style record.
float scaled_part(float f, float factor) {
  const float p = f * factor;
  return std::isfinite(factor) && std::isfinite(p) ? p : 0.0f;
}

}  // namespace

Length tokens_to_length(Items items) {
  const std::string text = serialize_tokens(items, false);
  Length parsed = parse_length(trim_value(text));
  if (parsed.is_set()) return parsed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto l = scanned_length(items, i)) return *l;
  }
  return Length::not_set();
}

std::optional<std::string> first_var_name(Items items) {
  // Stays set once "var" is seen, so items between it and the name are passed over. Dashed
  // identifiers that come before it are ignored.
  bool seen_var = false;
  for (const TokenListItem& item : items) {
    if (auto name = dashed_ident(item)) {
      if (seen_var) return std::string(*name);
      continue;
    }
    switch (item.kind) {
      case TokenListItemKind::Token:
        if (item.token.kind == TokenKind::Ident || item.token.kind == TokenKind::Function) {
          if (ascii_equals_ignoring_case(item.token.text, "var")) seen_var = true;
        }
        break;
      case TokenListItemKind::Var:
        if (is_dashed(item.name)) return item.name;
        break;
      case TokenListItemKind::Function:
        if (is_function_named(item, "var")) {
          seen_var = true;
          if (auto name = first_dashed_argument(item)) return std::string(*name);
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> last_dashed_name(Items items) {
  std::optional<std::string> candidate;
  for (const TokenListItem& item : items) {
    if (auto name = dashed_ident(item)) {
      candidate = std::string(*name);
      continue;
    }
    switch (item.kind) {
      case TokenListItemKind::Var:
        if (is_dashed(item.name)) candidate = item.name;
        break;
      case TokenListItemKind::Function:
      case TokenListItemKind::UnresolvedColor:
        // An unresolved colour fails this test whatever its name, since the helper demands a
        // Function item, and so goes to the recursive search.
        if (is_function_named(item, "var")) {
          if (auto name = first_dashed_argument(item)) candidate = std::string(*name);
        } else if (auto inner = last_dashed_name(item.args)) {
          // Replaced only when the recursion found a name; a function without one keeps the
          // earlier candidate.
          candidate = std::move(inner);
        }
        break;
      default:
        break;
    }
  }
  return candidate;
}

void collect_calc_terms(Items items, std::vector<CalcTerm>& terms) { collect_terms(items, terms); }

// For calc(2 * var(--gap) / 4) with a var() item, the terms are 2, *, --gap, /, 4, so k is 2. The
// factor starts as 2 from the term before the "*" and is multiplied by 1/4, giving 0.5.
std::optional<ScaledVarReference> scaled_var_reference(Items items) {
  std::vector<CalcTerm> terms;
  collect_terms(items, terms);
  std::size_t k = 0;
  while (k < terms.size() && terms[k].kind != CalcTerm::Kind::Name) ++k;
  if (k == terms.size()) return std::nullopt;
  float factor = 1.0f;
  if (k >= 2 && is_operator(terms[k - 1], '*')) {
    if (const float* n = number_of(terms[k - 2])) factor = *n;
  }
  if (k + 2 < terms.size()) {
    if (const float* n = number_of(terms[k + 2])) {
      if (is_operator(terms[k + 1], '/')) {
        if (*n != 0.0f) factor *= 1.0f / *n;
      } else if (is_operator(terms[k + 1], '*')) {
        factor *= *n;
      }
    }
  }
  // A minus is unary only at the start or after another operator. In "10 - var(--a)" a number
  // precedes it, so the sign is left alone; in "- var(--a) * 3" k is 1 and the factor 3 becomes
  // -3.
  if (k >= 1 && is_operator(terms[k - 1], '-') && (k == 1 || is_any_operator(terms[k - 2]))) {
    factor = -factor;
  }
  return ScaledVarReference{std::move(terms[k].name), factor};
}

bool contains_var_or_color_mix(std::string_view text) {
  auto contains = [text](std::string_view needle) {
    if (text.size() < needle.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
      if (ascii_equals_ignoring_case(text.substr(i, needle.size()), needle)) return true;
    }
    return false;
  };
  return contains("var(") || contains("color-mix(");
}

Length Length::scale(float factor) const {
  switch (kind) {
    case Kind::Pt:
    case Kind::Percent:
    case Kind::Em:
    case Kind::Rem:
    case Kind::Calc: {
      if (is_compared()) return scale_compared(*this, factor);
      // The parts of the sum all get the same factor, so 10pt + 50% scaled by -0.5 becomes -5pt -
      // 25%. Kind, unit and combine carry over unchanged.
      LengthMix m = mix;
      m.pt = mix.pt.mul_f32(factor);
      m.percent = scaled_part(mix.percent, factor);
      m.em = scaled_part(mix.em, factor);
      m.rem = scaled_part(mix.rem, factor);
      m.unit_factor = scaled_part(mix.unit_factor, factor);
      return Length{kind, unit, combine, m};
    }
    default:
      return *this;
  }
}

}  // namespace qv::style
