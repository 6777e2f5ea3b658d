/*
 * Turns font-size and line-height, given as text or as the CSS parser's typed values, into
 * declared values whose relative parts wait as fixed-point factors. The text readers trim and
 * lower-case, match keywords and the plain numbers they accept, and hand the rest through the
 * length parser to the typed readers. Those turn absolute units into points at once, em and
 * percentages into a single factor, and rem, viewport units and calc() into a LengthSum. For a
 * value that gives no such result, font_length_waits_for_element tells whether the element's own
 * bases could still fold it.
 */
#include "style/values/font_size.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

using css::LengthUnit;
using css::values::CalcNode;
using css::values::LengthPercentage;
using css::values::MathFunction;

// The syntax layer clamps an overflowing literal to +-FLT_MAX; it stands for
// the overflow, which has no factor.
float typed_number(float v) {
  // Only the exact clamp value is replaced, so a second pass changes nothing. The readers below
  // rely on this: they convert a number and then pass it to absolute_points, which converts it
  // again.
  if (v == FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v == -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return v;
}

// Signed overflow needs two operands of the same sign, so the sign of a alone picks the end of the
// range to stop at.
Factor saturating_add(Factor a, Factor b) {
  Factor r;
  if (__builtin_add_overflow(a, b, &r)) {
    return a < 0 ? std::numeric_limits<Factor>::min() : std::numeric_limits<Factor>::max();
  }
  return r;
}

// The word is wrapped as a raw Pt only to reuse saturating_product; no point length is meant.
Factor saturating_scale(Factor word, Factor factor) {
  return saturating_product(factor, Pt::from_raw(word)).raw();
}

bool is_viewport(LengthUnit u) {
  return u == LengthUnit::Vw || u == LengthUnit::Vh || u == LengthUnit::Vmin || u == LengthUnit::Vmax;
}

// Empty when the unit is not absolute, which callers use as the signal to try the relative units
// next. 96 CSS pixels are 72 points, hence 0.75: 16px gives 12pt.
std::optional<Pt> absolute_points(float v, LengthUnit unit) {
  const auto px = css::absolute_length_to_px(typed_number(v), unit);
  if (!px) return std::nullopt;
  return Pt::from_f32(*px * 0.75f);
}

bool negative_or_nan(float v) { return !(v >= 0.0f); }

bool any_negative(const LengthSum& s) {
  return s.pt.raw() < 0 || s.em < 0 || s.rem < 0 || s.vw < 0 || s.vh < 0 || s.vmin < 0 || s.vmax < 0;
}

FontSizeValue font_size_kind(FontSizeValue::Kind k) {
  FontSizeValue v;
  v.kind = k;
  return v;
}
FontSizeValue font_size_absolute(Pt p) {
  FontSizeValue v = font_size_kind(FontSizeValue::Kind::Absolute);
  v.size = p;
  return v;
}
// An empty factor, from a number out of range, becomes the not-set value here, so readers can pass
// factor_from_f32 straight in.
FontSizeValue font_size_scale(std::optional<Factor> f) {
  if (!f) return FontSizeValue{};
  FontSizeValue v = font_size_kind(FontSizeValue::Kind::Scale);
  v.factor = *f;
  return v;
}
FontSizeValue font_size_sum(std::optional<LengthSum> s) {
  if (!s) return FontSizeValue{};
  FontSizeValue v = font_size_kind(FontSizeValue::Kind::Sum);
  v.terms = *s;
  return v;
}

LineHeightValue line_height_kind(LineHeightValue::Kind k) {
  LineHeightValue v;
  v.kind = k;
  return v;
}
LineHeightValue line_height_scale(std::optional<Factor> f) {
  if (!f) return LineHeightValue{};
  return LineHeightValue::of_multiple(*f);
}
LineHeightValue line_height_sum(std::optional<LengthSum> s) {
  if (!s) return LineHeightValue{};
  return LineHeightValue::of_terms(*s);
}

std::optional<LengthSum> rem_only(float v) {
  const auto f = factor_from_f32(v);
  if (!f) return std::nullopt;
  LengthSum s;
  s.rem = *f;
  return s;
}

}  // namespace

std::optional<Factor> factor_from_f32(float value) {
  // Below 2^31 the scaled value stays under 2^63, so the cast to 64 bits further down cannot
  // overflow.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return std::nullopt;
  // Exact in double: a float times a power of two.
  const double x = static_cast<double>(value) * 4294967296.0;
  const double below = std::floor(x);
  // floor leaves a non-negative fraction for negative inputs too, so one rule serves both signs: a
  // scaled 2.5 stays at 2, 3.5 goes to 4, and -2.5 has floor -3, which is odd, and goes to -2.
  const double fraction = x - below;
  auto r = static_cast<std::int64_t>(below);
  if (fraction > 0.5 || (fraction == 0.5 && (r & 1) != 0)) ++r;
  return r;
}

std::optional<LengthSum> length_sum_from_dimension(LengthUnit unit, float number) {
  number = typed_number(number);
  LengthSum s;
  if (auto p = absolute_points(number, unit)) {
    s.pt = *p;
    return s;
  }
  std::optional<Factor> f;
  if (unit == LengthUnit::Em || unit == LengthUnit::Rem) {
    f = factor_from_f32(number);
  } else if (is_viewport(unit)) {
    f = factor_from_f32(number / 100.0f);
  } else {
    return std::nullopt;
  }
  if (!f) return std::nullopt;
  switch (unit) {
    case LengthUnit::Em: s.em = *f; break;
    case LengthUnit::Rem: s.rem = *f; break;
    case LengthUnit::Vw: s.vw = *f; break;
    case LengthUnit::Vh: s.vh = *f; break;
    case LengthUnit::Vmin: s.vmin = *f; break;
    default: s.vmax = *f; break;
  }
  return s;
}

std::optional<LengthSum> length_sum_from_calc(const CalcNode& node) {
  switch (node.kind) {
    case CalcNode::Kind::Dimension:
      return length_sum_from_dimension(node.unit, node.value);
    case CalcNode::Kind::Percentage: {
      // The stored value is taken as it is, with no division by 100 as for viewport units: a value
      // of 0.5 becomes half an em.
      const auto f = factor_from_f32(typed_number(node.value));
      if (!f) return std::nullopt;
      LengthSum s;
      s.em = *f;
      return s;
    }
    case CalcNode::Kind::Number:
      // A bare number as a term makes the whole sum fail. A product's multiplier sits in the
      // Product node's own value and does not pass here.
      return std::nullopt;
    case CalcNode::Kind::Sum: {
      // The left operands chain as long as the sum has terms: a loop, so
      // that the recursion follows nesting only.
      const auto terms = css::values::sum_terms(node);
      if (!terms) return std::nullopt;
      auto s = length_sum_from_calc(*terms->first);
      if (!s) return std::nullopt;
      for (const CalcNode* term : terms->added) {
        const auto b = length_sum_from_calc(*term);
        if (!b) return std::nullopt;
        // Each unit keeps its own word and nothing is converted between them: calc(1em + 4px +
        // 2em) gives em 3 and pt 3.
        s->pt = s->pt.add(b->pt);
        s->em = saturating_add(s->em, b->em);
        s->rem = saturating_add(s->rem, b->rem);
        s->vw = saturating_add(s->vw, b->vw);
        s->vh = saturating_add(s->vh, b->vh);
        s->vmin = saturating_add(s->vmin, b->vmin);
        s->vmax = saturating_add(s->vmax, b->vmax);
      }
      return s;
    }
    case CalcNode::Kind::Product: {
      // The one child is the operand and node.value the multiplier: 2 * (1em + 4px) doubles every
      // word, giving em 2 and pt 6.
      if (node.children.size() != 1) return std::nullopt;
      const auto f = factor_from_f32(typed_number(node.value));
      if (!f) return std::nullopt;
      auto s = length_sum_from_calc(node.children[0]);
      if (!s) return std::nullopt;
      s->pt = saturating_product(*f, s->pt);
      for (Factor* w : {&s->em, &s->rem, &s->vw, &s->vh, &s->vmin, &s->vmax}) *w = saturating_scale(*w, *f);
      return s;
    }
    case CalcNode::Kind::Function:
      // A nested calc() is only a grouping and is unwrapped. A comparison such as min() cannot be
      // written as one sum, because which operand wins may depend on bases not yet known.
      if (node.function != MathFunction::Calc || node.children.size() != 1) return std::nullopt;
      return length_sum_from_calc(node.children[0]);
  }
  return std::nullopt;
}

FontSizeValue font_size_from_css(const LengthPercentage& value) {
  switch (value.kind) {
    case LengthPercentage::Kind::Dimension: {
      const float v = typed_number(value.value);
      if (auto p = absolute_points(v, value.unit)) {
        if (p->raw() < 0) return FontSizeValue{};
        return font_size_absolute(*p);
      }
      if (value.unit == LengthUnit::Em) {
        if (negative_or_nan(v)) return FontSizeValue{};
        return font_size_scale(factor_from_f32(v));
      }
      if (value.unit == LengthUnit::Rem) {
        if (negative_or_nan(v)) return FontSizeValue{};
        return font_size_sum(rem_only(v));
      }
      if (is_viewport(value.unit)) {
        const auto s = length_sum_from_dimension(value.unit, v);
        if (!s || any_negative(*s)) return FontSizeValue{};
        return font_size_sum(s);
      }
      return FontSizeValue{};
    }
    case LengthPercentage::Kind::Percentage: {
      const float v = typed_number(value.value);
      if (negative_or_nan(v)) return FontSizeValue{};
      return font_size_scale(factor_from_f32(v));
    }
    case LengthPercentage::Kind::Calc:
      // No sign test here: a sum such as 2em - 20px has no sign until em is known, so negative
      // words are kept as they are.
      return font_size_sum(length_sum_from_calc(value.calc));
  }
  return FontSizeValue{};
}

FontSizeValue parse_font_size(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return FontSizeValue{};
  using K = FontSizeValue::Kind;
  if (t == "0" || t == "+0") return font_size_absolute(Pt());
  if (t == "inherit" || t == "unset" || t == "revert" || t == "revert-layer") return font_size_kind(K::Inherit);
  if (t == "initial") return font_size_kind(K::Initial);
  struct Keyword {
    std::string_view name;
    float points;
  };
  // These are points, the CSS pixel sizes times 0.75: medium is 16px and gives 12, small is 13px
  // and gives 9.75.
  static constexpr Keyword kSizes[] = {{"xx-small", 6.75f}, {"x-small", 7.5f}, {"small", 9.75f},
                                       {"medium", 12.0f},   {"large", 13.5f},  {"x-large", 18.0f},
                                       {"xx-large", 24.0f}, {"xxx-large", 30.0f}};
  for (const Keyword& k : kSizes) {
    if (t == k.name) return font_size_absolute(Pt::from_f32(k.points));
  }
  if (t == "larger") return font_size_scale(kFactorLarger);
  if (t == "smaller") return font_size_scale(kFactorSmaller);
  const auto typed = css::values::parse_length_percentage_text(t);
  if (!typed) return FontSizeValue{};
  return font_size_from_css(*typed);
}

bool font_length_waits_for_element(const LengthPercentage& value) {
  switch (value.kind) {
    case LengthPercentage::Kind::Dimension: {
      if (value.unit != LengthUnit::Ex && value.unit != LengthUnit::Ch) return false;
      // An overflowing literal is no size, as in the other units.
      const float v = typed_number(value.value);
      // Negative and overflowing numbers are refused for good, so 2ex waits while -2ex does not.
      return std::isfinite(v) && v >= 0.0f;
    }
    case LengthPercentage::Kind::Percentage:
      return false;
    case LengthPercentage::Kind::Calc:
      // Whatever the sum readers take needs no element; the rest must fold
      // against stand-in bases to be a length at all.
      if (length_sum_from_calc(value.calc)) return false;
      // calc(1em + 1ex) gets this far because ex has no word in the sum; calc(1em + 2px) has
      // already returned false.
      return length_from_css(value).is_set() || needs_element_bases(value);
  }
  return false;
}

bool font_length_waits_for_element(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return false;
  const auto typed = css::values::parse_length_percentage_text(t);
  return typed && font_length_waits_for_element(*typed);
}

// Em and percentages become a Multiple, a kind kept apart from the plain-number multiplier that
// parse_line_height gives for unitless text.
LineHeightValue line_height_from_css(const LengthPercentage& value) {
  switch (value.kind) {
    case LengthPercentage::Kind::Dimension: {
      const float v = typed_number(value.value);
      if (auto p = absolute_points(v, value.unit)) {
        if (p->raw() < 0) return LineHeightValue{};
        return LineHeightValue::of_length(*p);
      }
      if (value.unit == LengthUnit::Em) {
        if (negative_or_nan(v)) return LineHeightValue{};
        return line_height_scale(factor_from_f32(v));
      }
      if (value.unit == LengthUnit::Rem) {
        if (negative_or_nan(v)) return LineHeightValue{};
        return line_height_sum(rem_only(v));
      }
      if (is_viewport(value.unit)) return line_height_sum(length_sum_from_dimension(value.unit, v));
      return LineHeightValue{};
    }
    case LengthPercentage::Kind::Percentage: {
      const float v = typed_number(value.value);
      if (negative_or_nan(v)) return LineHeightValue{};
      return line_height_scale(factor_from_f32(v));
    }
    case LengthPercentage::Kind::Calc:
      return line_height_sum(length_sum_from_calc(value.calc));
  }
  return LineHeightValue{};
}

LineHeightValue parse_line_height(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return LineHeightValue{};
  using K = LineHeightValue::Kind;
  if (t == "normal") return LineHeightValue::normal();
  if (t == "inherit" || t == "unset" || t == "revert" || t == "revert-layer") return line_height_kind(K::Inherit);
  if (t == "initial") return line_height_kind(K::Initial);
  // Tried before the length parser, so 0 is the multiplier zero and not a length of 0pt, unlike in
  // parse_font_size. A negative number ends as not set without a second try.
  if (const auto n = parse_finite_decimal(t)) {
    if (*n >= 0.0f) return LineHeightValue::of_number(*n);
    return LineHeightValue{};
  }
  const auto typed = css::values::parse_length_percentage_text(t);
  if (!typed) return LineHeightValue{};
  return line_height_from_css(*typed);
}

}  // namespace qv::style
