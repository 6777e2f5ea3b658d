/*
 * Turns a property text into one Length, or into a bare factor, doing simple arithmetic itself and
 * leaving the rest to the length readers. resolve_var_length gives resolve_guarded a lookup in the
 * style's custom_lengths and plain_length_text, which tries a sum, then a product, then the plain
 * reader. Terms and operands go back through resolve_var_length or resolve_var_factor two levels
 * deeper with the same VarContext. A failed attempt returns nullopt and lets the next one run,
 * unless the context is exhausted.
 */
#include "style/resolve/deferred_length.h"

#include <cmath>
#include <string>
#include <vector>

#include "style/resolve/finishing_bases.h"
#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

// Divisors of this magnitude or less count as zero, which keeps the reciprocal in resolve_product
// below about a million.
constexpr float kTiny = 1e-6f;

// A set length with finite parts (the readers can fold calc(1px / 0) into
// NaN parts).
std::optional<Length> as_length(Length l) {
  if (!l.is_set() || !std::isfinite(l.mix.percent) || !std::isfinite(l.mix.em) || !std::isfinite(l.mix.rem) ||
      !std::isfinite(l.mix.unit_factor)) {
    return std::nullopt;
  }
  return l;
}

// parse_length, and while the element is finished the lengths only it can
// fold.
Length read_length(const VarContext& ctx, std::string_view t) {
  const Length l = parse_length(t);
  if (l.is_set() || ctx.finishing() == nullptr) return l;
  return read_length_against(*ctx.finishing(), ctx.style(), t);
}

// read_length of the whole text; a text still holding var() is read after
// substitution (its references replaced by the properties' texts).
std::optional<Length> plain_length(VarContext& ctx, std::string_view whole, int depth) {
  if (contains_var(whole)) {
    const auto s = substitute_var_references(ctx, whole, depth);
    if (!s) return std::nullopt;
    return as_length(read_length(ctx, trim_value(*s)));
  }
  return as_length(read_length(ctx, whole));
}

struct Term {
  float sign = 1.0f;
  std::string text;
};

// The terms of a top-level sum; none when the sum is abandoned (an empty
// term) or has fewer than two terms.
std::optional<std::vector<Term>> split_sum(std::string_view inner) {
  std::vector<Term> terms;
  int paren = 0;
  std::size_t start = 0;
  float sign = 1.0f;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if ((c == '+' || c == '-') && paren == 0) {
      // An operator right at the start of a term is its sign, not a separator: "-1em + 3em" gives
      // (-1, "1em") and (+1, "3em").
      if (i == start) {
        sign = c == '+' ? 1.0f : -1.0f;
        start = i + 1;
        continue;
      }
      const std::string_view term = trim_value(inner.substr(start, i - start));
      if (term.empty()) return std::nullopt;
      terms.push_back(Term{sign, std::string(term)});
      sign = c == '+' ? 1.0f : -1.0f;
      start = i + 1;
    }
  }
  if (start < inner.size()) {
    const std::string_view term = trim_value(inner.substr(start));
    if (term.empty()) return std::nullopt;
    terms.push_back(Term{sign, std::string(term)});
  } else if (!terms.empty() || start > 0) {
    // A trailing operator leaves an empty last term.
    return std::nullopt;
  }
  // A lone term must not count as a sum: resolve_sum would send the same text back through
  // resolve_var_length, round after round until the depth limit.
  if (terms.size() < 2) return std::nullopt;
  return terms;
}

bool is_keyword_kind(const Length& l) {
  return l.kind == Length::Kind::Auto || l.kind == Length::Kind::Inherit || l.kind == Length::Kind::Initial;
}

// Adds the terms part by part, so unlike units stay apart in the mix. Splitting sums before
// products gives the usual precedence: in "1em + 2em * 3" the second term resolves to 6em first,
// and em ends at 7.
std::optional<Length> resolve_sum(VarContext& ctx, std::string_view inner, int depth) {
  const auto terms = split_sum(inner);
  if (!terms) return std::nullopt;
  LengthMix sum;
  LengthUnitTerm unit = LengthUnitTerm::None;
  for (const Term& term : *terms) {
    const auto l = resolve_var_length(ctx, term.text, depth + 2);
    // A comparison is no sum of parts: the whole text folds it instead.
    if (!l || is_keyword_kind(*l) || l->is_compared()) return std::nullopt;
    const LengthMix& m = l->mix;
    switch (l->kind) {
      case Length::Kind::Pt: sum.pt = sum.pt.add(m.pt.mul_f32(term.sign)); break;
      case Length::Kind::Percent: sum.percent += m.percent * term.sign; break;
      case Length::Kind::Em: sum.em += m.em * term.sign; break;
      case Length::Kind::Rem: sum.rem += m.rem * term.sign; break;
      case Length::Kind::Calc:
        sum.pt = sum.pt.add(m.pt.mul_f32(term.sign));
        sum.percent += m.percent * term.sign;
        sum.em += m.em * term.sign;
        sum.rem += m.rem * term.sign;
        if (l->has_unit_term()) {
          // One unit term per length: 1ex + 1ch does not fold.
          if (unit != LengthUnitTerm::None && unit != l->unit) return std::nullopt;
          unit = l->unit;
          sum.unit_factor += m.unit_factor * term.sign;
        }
        break;
      default: return std::nullopt;
    }
  }
  if (!std::isfinite(sum.percent) || !std::isfinite(sum.em) || !std::isfinite(sum.rem) ||
      !std::isfinite(sum.unit_factor)) {
    return std::nullopt;
  }
  return Length::from_mix(sum, unit);
}

// Passes a missing length on as nullopt, and tests the scaled parts again because even a finite
// factor can overflow them.
std::optional<Length> scaled(std::optional<Length> l, float factor) {
  if (!l || !std::isfinite(factor)) return std::nullopt;
  return as_length(l->scale(factor));
}

// For "50% * var(--n)" with --n stored as 3pt, the factor is 3 / 0.75 = 4 and 0.5 * 4 = 2, that is
// 200%.
std::optional<Length> percent_product(float fraction, std::optional<float> factor) {
  if (!factor) return std::nullopt;
  const float p = fraction * *factor;
  if (!std::isfinite(p)) return std::nullopt;
  return Length::percent(p);
}

// Splits at the first top-level operator only. "2 * 3 * 1em" works because the right side resolves
// to 3em and is then scaled by 2. In "2em * 3 * 2" neither side is a percentage or a plain number,
// so the whole text is left to the plain reader.
std::optional<Length> resolve_product(VarContext& ctx, std::string_view inner, int depth) {
  int paren = 0;
  std::size_t op = std::string_view::npos;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '(') {
      ++paren;
    } else if (c == ')') {
      if (paren > 0) --paren;
    } else if ((c == '*' || c == '/') && paren == 0) {
      op = i;
      break;
    }
  }
  if (op == std::string_view::npos) return std::nullopt;
  const std::string_view left = trim_value(inner.substr(0, op));
  const std::string_view right = trim_value(inner.substr(op + 1));
  if (left.empty() || right.empty()) return std::nullopt;
  if (inner[op] == '/') {
    // The divisor must be a literal number; if it holds var() this gives up, and plain_length
    // substitutes the whole text instead. "12em / 4" scales 12em by 0.25 to 3em.
    const auto divisor = parse_plain_number(right);
    if (!divisor || std::fabs(*divisor) <= kTiny) return std::nullopt;
    return scaled(resolve_var_length(ctx, left, depth + 2), 1.0f / *divisor);
  }
  // Percentages come first because their other operand is read as a factor, not as a length. A
  // branch that fails falls through to the next, so the number may stand on either side.
  if (const auto p = parse_percentage_fraction(right)) {
    if (auto r = percent_product(*p, resolve_var_factor(ctx, left, depth + 2))) return r;
  }
  if (const auto p = parse_percentage_fraction(left)) {
    if (auto r = percent_product(*p, resolve_var_factor(ctx, right, depth + 2))) return r;
  }
  if (const auto n = parse_plain_number(right)) {
    if (auto r = scaled(resolve_var_length(ctx, left, depth + 2), *n)) return r;
  }
  if (const auto n = parse_plain_number(left)) {
    if (auto r = scaled(resolve_var_length(ctx, right, depth + 2), *n)) return r;
  }
  return std::nullopt;
}

std::optional<Length> plain_length_text(VarContext& ctx, std::string_view whole, int depth) {
  if (depth >= kLengthDepthLimit) return plain_length(ctx, whole, depth);
  const std::string_view inner = strip_calc_wrapper(whole);
  if (auto sum = resolve_sum(ctx, inner, depth)) return sum;
  if (ctx.exhausted()) return std::nullopt;
  if (auto product = resolve_product(ctx, inner, depth)) return product;
  if (ctx.exhausted()) return std::nullopt;
  // The plain reader gets whole rather than inner, so that a calc( ... ) wrapper is still there
  // for it to read.
  return plain_length(ctx, whole, depth);
}

// A 12pt length gives 12 / 0.75 = 16. Calc and the keyword kinds have no single number and give
// nullopt.
std::optional<float> length_factor(const Length& l) {
  switch (l.kind) {
    case Length::Kind::Pt: {
      const float px = l.mix.pt.to_f32() / 0.75f;
      if (std::isfinite(px)) return px;
      return std::nullopt;
    }
    case Length::Kind::Percent: return l.mix.percent;
    case Length::Kind::Em: return l.mix.em;
    case Length::Kind::Rem: return l.mix.rem;
    default: return std::nullopt;
  }
}

// Expects trimmed text, because the "%" is looked for at the very last byte; "25%" gives 0.25.
std::optional<float> plain_factor(std::string_view t) {
  if (t.ends_with('%')) {
    if (const auto n = parse_plain_number(t.substr(0, t.size() - 1))) {
      const float f = *n / 100.0f;
      if (std::isfinite(f)) return f;
    }
    return std::nullopt;
  }
  return parse_plain_number(t);
}

}  // namespace

std::string_view strip_calc_wrapper(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.size() >= 7 && ascii_starts_with_ignoring_case(t, "calc(") && t.back() == ')') {
    // The parenthesis opened at index 4 has to close at the end of the text. In "calc(1px) +
    // calc(2px)" it closes after 9 of 21 bytes, so the text stays whole and can split as a sum.
    // "calc(1px + 2px)" has 15 bytes and keeps the 9 from index 5.
    const auto end = matching_paren_end(t, 4);
    if (end && *end == t.size()) return trim_value(t.substr(5, t.size() - 6));
  }
  return t;
}

std::optional<float> parse_plain_number(std::string_view text) {
  return parse_finite_decimal(trim_value(text));
}

std::optional<float> parse_percentage_fraction(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (!t.ends_with('%')) return std::nullopt;
  const auto n = parse_plain_number(t.substr(0, t.size() - 1));
  if (!n) return std::nullopt;
  const float f = *n / 100.0f;
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::optional<Length> resolve_var_length(VarContext& ctx, std::string_view text, int depth) {
  return resolve_guarded<Length>(
      ctx, text, depth, kLengthDepthLimit,
      [](VarContext& c, std::string_view t, int d) { return resolve_var_length(c, t, d); },
      [](const ComputedStyle& style, std::string_view name) -> std::optional<Length> {
        const auto it = style.custom_lengths.find(name);
        if (it == style.custom_lengths.end()) return std::nullopt;
        // A stored length that is unset or has a non-finite part counts as unresolved, just as a
        // parsed one does.
        return as_length(it->second);
      },
      [&ctx](std::string_view t, int d) { return plain_length_text(ctx, t, d); });
}

std::optional<float> resolve_var_factor(VarContext& ctx, std::string_view text, int depth) {
  return resolve_guarded<float>(
      ctx, text, depth, kLengthDepthLimit,
      [](VarContext& c, std::string_view t, int d) { return resolve_var_factor(c, t, d); },
      [](const ComputedStyle& style, std::string_view name) -> std::optional<float> {
        const auto it = style.custom_lengths.find(name);
        if (it == style.custom_lengths.end()) return std::nullopt;
        return length_factor(it->second);
      },
      [&ctx](std::string_view t, int d) -> std::optional<float> {
        // Substituted text is read as a single number or percentage; no arithmetic is tried, so
        // the text "2 * 3" gives no factor.
        if (contains_var(t)) {
          const auto s = substitute_var_references(ctx, t, d);
          if (!s) return std::nullopt;
          return plain_factor(trim_value(*s));
        }
        return plain_factor(t);
      });
}

}  // namespace qv::style
