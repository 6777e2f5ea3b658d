/*
 * Turns CSS length text and typed values into Length. Typed values go through length_from_css,
 * which folds calc() trees recursively into a linear mix of points, percent, em, rem and at most
 * one ex, ch or viewport term; text the CSS parser rejects takes a lenient suffix-matching route
 * instead. When an element's bases are supplied, the same fold turns each dimension into points,
 * and a min(), max() or clamp() that sets a percentage against points can survive as a comparison
 * for layout to decide. Such a comparison borrows the em and rem slots of the mix for its bounds,
 * so code that adds, scales or compares mixes must first check which form it holds.
 */
#include "style/values/length.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "css/serialize.h"
#include "css/units.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

using css::LengthUnit;
using css::values::CalcNode;
using css::values::LengthPercentage;
using css::values::MathFunction;

// Tolerance for the tests on zero and on equal parts. It applies alike to points, percentages
// (stored as fractions, 50% is 0.5) and unit factors.
constexpr float kZeroEpsilon = 1e-6f;
constexpr float kPxToPt = 0.75f;

// The syntax layer clamps overflowing literals and products to +-FLT_MAX;
// such a magnitude stands for the overflow itself.
float typed_number(float v) {
  if (v == FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v == -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return v;
}

// Infinity fails this test too, so a non-finite part counts as present and is not dropped when a
// mix is simplified.
bool counts_as_zero(float v) { return std::fabs(v) <= kZeroEpsilon; }  // false for NaN
bool pt_counts_as_zero(Pt p) { return counts_as_zero(p.to_f32()); }

// Two infinities of the same sign are not within epsilon, since their difference is NaN.
bool within_epsilon(float a, float b) { return std::fabs(a - b) <= kZeroEpsilon; }

// The order is tied to the array in kind_of, which casts index + 1 to this type: a new kind needs
// the same position in both.
enum class MixKind { None, Pt, Percent, Em, Rem };

// Finds the single non-zero part of a mix. 3em gives Em; 50% + 1pt gives None because two parts
// are set, and an all-zero mix gives None as well, so a zero has no kind to compare by.
// unit_factor is not looked at; fold moves it into the em slot first.
MixKind kind_of(const LengthMix& m) {
  const bool nz[4] = {!pt_counts_as_zero(m.pt), !counts_as_zero(m.percent), !counts_as_zero(m.em),
                      !counts_as_zero(m.rem)};
  int count = 0;
  int which = -1;
  for (int i = 0; i < 4; ++i) {
    if (nz[i]) ++count, which = i;
  }
  if (count != 1) return MixKind::None;
  return static_cast<MixKind>(which + 1);
}

// Reads the slot that `only` writes, so a part can be taken out, compared as a plain float and put
// back under the same kind.
float component(const LengthMix& m, MixKind k) {
  switch (k) {
    case MixKind::Pt: return m.pt.to_f32();
    case MixKind::Percent: return m.percent;
    case MixKind::Em: return m.em;
    case MixKind::Rem: return m.rem;
    case MixKind::None: break;
  }
  return 0.0f;
}

LengthMix only(MixKind k, float v) {
  LengthMix m;
  switch (k) {
    case MixKind::Pt: m.pt = Pt::from_f32(v); break;
    case MixKind::Percent: m.percent = v; break;
    case MixKind::Em: m.em = v; break;
    case MixKind::Rem: m.rem = v; break;
    case MixKind::None: break;
  }
  return m;
}

// When this holds, the arguments differ in points alone, and the points decide the comparison
// whatever the percentage, em or rem resolve to.
bool shares_relative_parts(const LengthMix& a, const LengthMix& b) {
  return within_epsilon(a.percent, b.percent) && within_epsilon(a.em, b.em) && within_epsilon(a.rem, b.rem);
}

// The larger of two, the first when the second is NaN or equal.
float max_keep_first(float a, float b) { return b > a ? b : a; }
float min_keep_first(float a, float b) { return b < a ? b : a; }

// min(max(MIN, VAL), max(MIN, MAX)): MIN wins over a NaN VAL and over a
// smaller MAX.
float clamp3(float lo, float v, float hi) { return min_keep_first(max_keep_first(lo, v), max_keep_first(lo, hi)); }

// An absolute dimension in points: v × factor, then × 0.75, in single
// precision; NotSet-worthy units give none.
std::optional<Pt> absolute_points(float v, LengthUnit unit) {
  // None here means the unit is not absolute, which callers use as the cue to try the relative
  // units. For 1in the way is 96px, then 72pt.
  const auto px = css::absolute_length_to_px(typed_number(v), unit);
  if (!px) return std::nullopt;
  return Pt::from_f32(*px * kPxToPt);
}

// A folded calc() tree: its mix and the one unit its unit_factor is in;
// with a combine other than Sum, a comparison with its parts where
// Length::compared keeps them (only readings with compare_percentages make
// one).
struct Folded {
  // In a comparison the slots change meaning: pt and percent are the side with the percentage, em
  // is the bound in points, and rem is a clamp's upper bound, 0 for min and max.
  LengthMix mix;
  LengthUnitTerm unit = LengthUnitTerm::None;
  LengthCombine combine = LengthCombine::Sum;
};

bool is_compared(const Folded& f) { return f.combine != LengthCombine::Sum; }

// A sum of points alone: no relative part and no unit term.
bool points_only(const Folded& f) {
  return !is_compared(f) && f.unit == LengthUnitTerm::None && counts_as_zero(f.mix.percent) &&
         counts_as_zero(f.mix.em) && counts_as_zero(f.mix.rem);
}

// For comparisons, where em and rem are bounds. With min and max the rem slot is 0 and passes.
bool finite_bounds(const LengthMix& m) { return std::isfinite(m.em) && std::isfinite(m.rem); }

// A comparison plus `c` points: its compared value and its bounds move
// alike (min(a, b) + c is min(a + c, b + c)).
std::optional<Folded> shifted(Folded f, Pt c) {
  // min(50%, 100pt) + 10pt becomes min(50% + 10pt, 110pt): pt goes from 0 to 10 and the bound in
  // em from 100 to 110. The rem slot moves for a clamp alone, as it holds no bound otherwise.
  const float by = c.to_f32();
  f.mix.pt = f.mix.pt.add(c);
  f.mix.em += by;
  if (f.combine == LengthCombine::Clamp) f.mix.rem += by;
  if (!finite_bounds(f.mix)) return std::nullopt;
  return f;
}

// A comparison times `factor`; a negative factor turns min into max and
// exchanges a clamp's bounds, so that the lower stays the lower.
std::optional<Folded> scaled(Folded f, float factor) {
  if (!std::isfinite(factor)) return std::nullopt;
  // A zero factor gives a plain zero sum, no longer a comparison. scale_compared relies on this to
  // return zero.
  if (factor == 0.0f) return Folded{};
  LengthMix& m = f.mix;
  m.pt = m.pt.mul_f32(factor);
  m.percent *= factor;
  m.em *= factor;
  m.rem *= factor;
  if (!std::isfinite(m.percent) || !finite_bounds(m)) return std::nullopt;
  // Multiplying by -1 reverses the order of the sides: min(50%, 100pt) becomes max(-50%, -100pt).
  // A clamp between 10 and 20 has -10 and -20 in its slots by now, and the swap puts -20 back as
  // the lower bound.
  if (factor < 0.0f) {
    if (f.combine == LengthCombine::Min) {
      f.combine = LengthCombine::Max;
    } else if (f.combine == LengthCombine::Max) {
      f.combine = LengthCombine::Min;
    } else {
      // Reached by whatever is neither Min nor Max, so the function must be handed a comparison: a
      // plain sum would have its em and rem exchanged.
      std::swap(m.em, m.rem);
    }
  }
  return f;
}

bool has_percentage(const LengthMix& m) { return !counts_as_zero(m.percent); }

// min(), max() or clamp() whose arguments fold apart only because some hold
// a percentage and the others points: the comparison that layout decides.
// Arguments with a percentage must fold to one (50% and 50% - 1pt do);
// none when they do not, or when more than one clamp() argument holds one.
std::optional<Folded> compared_with_percentage(MathFunction function, std::span<const LengthMix> args) {
  // The em and rem slots are about to carry bounds, so an argument with an em or rem part of its
  // own has no place in the result.
  for (const LengthMix& a : args) {
    if (!counts_as_zero(a.em) || !counts_as_zero(a.rem)) return std::nullopt;
  }
  // Packs a comparison into the slots described at Folded; `upper` is dropped unless the form is a
  // clamp.
  auto compared = [](LengthCombine c, const LengthMix& side, Pt bound, Pt upper = Pt()) {
    return Folded{LengthMix{side.pt, side.percent, bound.to_f32(), c == LengthCombine::Clamp ? upper.to_f32() : 0.0f},
                  LengthUnitTerm::None, c};
  };
  if (function == MathFunction::Min || function == MathFunction::Max) {
    // Splits the arguments into those with a percentage and those without. The latter reduce to
    // their one best value on the way: in min(100%, 300px, 400px) the bound is 225pt, and 100% is
    // left as the relative side.
    const bool is_max = function == MathFunction::Max;
    std::vector<LengthMix> relative;
    std::optional<Pt> bound;
    for (const LengthMix& a : args) {
      if (has_percentage(a)) {
        relative.push_back(a);
      } else if (!bound || (is_max ? a.pt > *bound : a.pt < *bound)) {
        bound = a.pt;
      }
    }
    // Both groups are needed. Without a bound the arguments all hold percentages that could not be
    // compared among themselves, and there is nothing for layout to weigh them against.
    if (relative.empty() || !bound) return std::nullopt;
    const auto side = calc_mix_min_max(relative, is_max);
    if (!side || !has_percentage(*side)) return std::nullopt;
    return compared(is_max ? LengthCombine::Max : LengthCombine::Min, *side, *bound);
  }
  if (function != MathFunction::Clamp || args.size() != 3) return std::nullopt;
  // clamp(MIN, VAL, MAX) is max(MIN, min(VAL, MAX)).
  const LengthMix& low = args[0];
  const LengthMix& value = args[1];
  const LengthMix& high = args[2];
  // With the percentage in MIN, the inner min(VAL, MAX) is points against points and settles at
  // once, which leaves a max() with one bound: clamp(50%, 30pt, 20pt) is max(50%, 20pt).
  if (has_percentage(low)) {
    if (has_percentage(value) || has_percentage(high)) return std::nullopt;
    return compared(LengthCombine::Max, low, value.pt < high.pt ? value.pt : high.pt);
  }
  // Equal answers mean that both hold a percentage, or neither does; a clamp has room for exactly
  // one relative side.
  if (has_percentage(value) == has_percentage(high)) return std::nullopt;
  // VAL and MAX are interchangeable inside min(VAL, MAX), so clamp(10pt, 50%, 20pt) and
  // clamp(10pt, 20pt, 50%) give the same result: side 50%, lower 10pt, upper 20pt.
  const LengthMix& side = has_percentage(value) ? value : high;
  const Pt upper = has_percentage(value) ? high.pt : value.pt;
  // A lower bound at or above the upper one is the value whatever the base.
  if (!(low.pt < upper)) return Folded{LengthMix{low.pt, 0.0f, 0.0f, 0.0f}};
  return compared(LengthCombine::Clamp, side, low.pt, upper);
}

// The unit two terms share: none when both carry different units.
std::optional<LengthUnitTerm> common_unit(const Folded& a, const Folded& b) {
  // LengthUnitTerm::None is a valid answer, for two terms without a unit; an empty optional is the
  // conflict, such as 1ex beside 1vw, because a mix has a single unit_factor.
  if (a.unit == LengthUnitTerm::None) return b.unit;
  if (b.unit == LengthUnitTerm::None || b.unit == a.unit) return a.unit;
  return std::nullopt;
}

// A dimension against an element's bases: points for every unit.
std::optional<Pt> points_against(float v, LengthUnit unit, const ElementLengthBases& b) {
  // Absolute units need no base. The others become factor × base, where the base is a length in
  // points.
  if (auto p = absolute_points(v, unit)) return p;
  float base = 0.0f;
  float factor = v;
  if (unit == LengthUnit::Em) {
    base = b.font_size.to_f32();
  } else if (unit == LengthUnit::Rem) {
    base = b.root_font_size.to_f32();
  } else {
    // Reuses the unit mapping of element_relative_length, which also divides viewport values by
    // 100: 10vw on a page 600pt wide is 0.1 × 600 = 60pt.
    const Length l = element_relative_length(v, unit);
    if (!l.has_unit_term()) return std::nullopt;
    factor = l.mix.unit_factor;
    const float w = b.page_width.to_f32();
    const float h = b.page_height.to_f32();
    switch (l.unit) {
      // ex and ch are fractions of the font size: 0.5 at 12pt makes a base of 6pt. The flag is
      // mutable, so it can be set through the const reference and tells the caller that the font's
      // metrics mattered.
      case LengthUnitTerm::Ex: base = b.ex * b.font_size.to_f32(); b.used_font_units = true; break;
      case LengthUnitTerm::Ch: base = b.ch * b.font_size.to_f32(); b.used_font_units = true; break;
      case LengthUnitTerm::Vw: base = w; break;
      case LengthUnitTerm::Vh: base = h; break;
      case LengthUnitTerm::Vmin: base = std::min(w, h); break;
      case LengthUnitTerm::Vmax: base = std::max(w, h); break;
      case LengthUnitTerm::None: return std::nullopt;
    }
  }
  const float p = factor * base;
  // An infinite value, or infinity times a zero base, which is NaN, makes the dimension unreadable
  // instead of reaching the Pt conversion.
  if (!std::isfinite(p)) return std::nullopt;
  return Pt::from_f32(p);
}

// `bases` given, every dimension folds to points (see parse_length_against).
std::optional<Folded> fold(const CalcNode& n, const ElementLengthBases* bases = nullptr) {
  // A child that cannot be folded makes the whole tree fail: each level passes the empty result
  // up, and no partial sum is returned.
  switch (n.kind) {
    case CalcNode::Kind::Number:
      return std::nullopt;  // a bare number is not a length
    case CalcNode::Kind::Dimension: {
      Folded f;
      LengthMix& m = f.mix;
      if (bases != nullptr) {
        // With bases the result is in points, so no em, rem or unit term arises further up the
        // tree, and the em and rem slots are free for comparisons.
        const auto p = points_against(typed_number(n.value), n.unit, *bases);
        if (!p) return std::nullopt;
        m.pt = *p;
      } else if (auto p = absolute_points(n.value, n.unit)) {
        m.pt = *p;
      } else if (n.unit == LengthUnit::Em) {
        m.em = typed_number(n.value);
      } else if (n.unit == LengthUnit::Rem) {
        m.rem = typed_number(n.value);
      } else {
        // Without bases an ex, ch or viewport value stays as a factor beside its unit, to be
        // resolved once the element is known.
        const Length l = element_relative_length(typed_number(n.value), n.unit);
        if (!l.has_unit_term()) return std::nullopt;
        f.unit = l.unit;
        m.unit_factor = l.mix.unit_factor;
      }
      return f;
    }
    case CalcNode::Kind::Percentage: {
      Folded f;
      f.mix.percent = typed_number(n.value);
      return f;
    }
    case CalcNode::Kind::Sum: {
      // The chain of sums down the left operands (a + b + c ...) is as long
      // as the sum has terms: folded in a loop, innermost sum first, so that
      // the recursion follows nesting only.
      const auto terms = css::values::sum_terms(n);
      if (!terms) return std::nullopt;
      auto a = fold(*terms->first, bases);
      if (!a) return std::nullopt;
      for (const CalcNode* term : terms->added) {
        auto b = fold(*term, bases);
        if (!b) return std::nullopt;
        if (is_compared(*a) || is_compared(*b)) {
          // A comparison takes points alone beside it.
          const Folded& other = is_compared(*a) ? *b : *a;
          // Two comparisons in one sum also end here: `other` is then a comparison itself, which
          // points_only refuses.
          if (!points_only(other)) return std::nullopt;
          a = shifted(is_compared(*a) ? *a : *b, other.mix.pt);
          if (!a) return std::nullopt;
          continue;
        }
        // Without a shared unit the two factors could not be added: 1ex + 2ex is 3ex, but 1ex +
        // 1vw is none.
        const auto unit = common_unit(*a, *b);
        if (!unit) return std::nullopt;
        const LengthMix& x = a->mix;
        const LengthMix& y = b->mix;
        // x and y refer into the terms being added; the new value is built in full before it
        // replaces `a`, so the references stay good while they are read.
        a = Folded{LengthMix{x.pt.add(y.pt), x.percent + y.percent, x.em + y.em, x.rem + y.rem,
                             x.unit_factor + y.unit_factor},
                   *unit};
      }
      return a;
    }
    case CalcNode::Kind::Product: {
      if (n.children.size() != 1) return std::nullopt;
      auto a = fold(n.children[0], bases);
      if (!a) return std::nullopt;
      // The node carries its factor in `value` and its operand as the one child.
      const float f = typed_number(n.value);
      // A comparison must not take the plain product below: a negative factor has to swap min with
      // max or exchange the bounds.
      if (is_compared(*a)) return scaled(*a, f);
      const LengthMix& x = a->mix;
      return Folded{LengthMix{x.pt.mul_f32(f), x.percent * f, x.em * f, x.rem * f, x.unit_factor * f}, a->unit};
    }
    case CalcNode::Kind::Function: {
      // A nested calc() acts as parentheses, so a comparison inside it passes through unchanged.
      if (n.function == MathFunction::Calc) {
        if (n.children.size() != 1) return std::nullopt;
        return fold(n.children[0], bases);
      }
      std::vector<LengthMix> args;
      args.reserve(n.children.size());
      LengthUnitTerm unit = LengthUnitTerm::None;
      for (const CalcNode& c : n.children) {
        auto m = fold(c, bases);
        // A comparison cannot be an argument of another function, since one Folded has room for a
        // single level: min(max(50%, 10pt), 20pt) is none.
        if (!m || is_compared(*m)) return std::nullopt;
        // Arguments are compared part by part: one in a unit that waits for
        // the element compares only with others in that unit alone.
        if (m->unit != LengthUnitTerm::None) {
          if (unit != LengthUnitTerm::None && unit != m->unit) return std::nullopt;
          unit = m->unit;
        }
        args.push_back(m->mix);
      }
      if (unit != LengthUnitTerm::None) {
        // Once one argument has a unit term, the rest may hold nothing but a factor. min(1ex,
        // 10pt) fails here, because which is smaller depends on the font.
        for (const LengthMix& a : args) {
          if (!pt_counts_as_zero(a.pt) || !counts_as_zero(a.percent) || !counts_as_zero(a.em) ||
              !counts_as_zero(a.rem)) {
            return std::nullopt;
          }
        }
        // The factors stand in the em slot while the mix readers compare them.
        for (LengthMix& a : args) a = LengthMix{Pt(), 0.0f, a.unit_factor, 0.0f};
      }
      std::optional<LengthMix> out;
      switch (n.function) {
        case MathFunction::Min:
        case MathFunction::Max:
          out = calc_mix_min_max(args, n.function == MathFunction::Max);
          break;
        case MathFunction::Clamp:
          if (args.size() != 3) return std::nullopt;
          out = calc_mix_clamp(args[0], args[1], args[2]);
          break;
        case MathFunction::Abs: {
          if (args.size() != 1) return std::nullopt;
          // The sign must be known now. abs(-3em) is 3em, but abs(50% - 10pt) has two parts and
          // could go either way, so it gives none.
          const MixKind k = kind_of(args[0]);
          if (k == MixKind::None) return std::nullopt;
          out = only(k, std::fabs(component(args[0], k)));
          break;
        }
        default:
          return std::nullopt;
      }
      // Comparing part by part failed. A min(), max() or clamp() may still be left to layout, but
      // only if the bases ask for it; otherwise the reader has no form to hold it.
      if (!out) {
        if (bases == nullptr || !bases->compare_percentages || unit != LengthUnitTerm::None) return std::nullopt;
        return compared_with_percentage(n.function, args);
      }
      if (unit == LengthUnitTerm::None) return Folded{*out, unit};
      // Moves the winning factor out of the borrowed em slot: min(1ex, 2ex) gives a unit_factor of
      // 1 with unit Ex, not 1em.
      return Folded{LengthMix{Pt(), 0.0f, 0.0f, 0.0f, out->em}, unit};
    }
  }
  return std::nullopt;
}

// The lenient text route behind parse_length, for texts the CSS parser
// rejected. `t` is trimmed and not empty.
Length text_route(std::string_view t) {
  // Reads what stands before a suffix of the given length, trimmed again so that "12 px" is
  // accepted.
  auto number_before = [&](std::size_t suffix) -> std::optional<float> {
    return parse_decimal_number(trim_value(t.substr(0, t.size() - suffix)), true);
  };
  // A failed number is not final: control falls through the later forms and ends at NotSet if none
  // fits.
  if (t.back() == '%') {
    if (auto n = number_before(1)) return Length::percent(*n / 100.0f);
  }
  struct Unit {
    std::string_view name;
    float factor;  // to points; 0 marks em
  };
  static constexpr Unit kUnits[] = {{"px", 0.75f},       {"pt", 1.0f},         {"in", 72.0f},
                                    {"cm", 28.346457f}, {"mm", 2.8346457f}, {"em", 0.0f}};
  if (t.size() >= 2) {
    // Compares the last two characters exactly, which is why upper-case units do not match on this
    // route. The names differ from each other, so one match ends the search.
    const std::string_view tail = t.substr(t.size() - 2);
    for (const Unit& u : kUnits) {
      if (tail != u.name) continue;
      if (auto n = number_before(2)) {
        if (u.factor == 0.0f) return Length::em(*n);
        return Length::points(Pt::from_f32(*n * u.factor));
      }
      break;
    }
  }
  // "2rem" also ends in "em", so the loop above has tried it with "2r" as the number and failed.
  // Here the suffix is cut at three characters and leaves "2".
  if (t.size() >= 3 && t.substr(t.size() - 3) == "rem") {
    if (auto n = number_before(3)) return Length::rem(*n);
  }
  if (auto n = parse_decimal_number(t, true)) return Length::points(Pt::from_f32(*n * kPxToPt));
  return Length::not_set();
}

}  // namespace

Length Length::from_mix(const LengthMix& mix, LengthUnitTerm unit) {
  // A live unit term keeps the full mix, even if the other parts are zero, since the factor is
  // stored there. With a factor of about zero the unit is dropped and the simpler forms below
  // apply.
  if (unit != LengthUnitTerm::None && !counts_as_zero(mix.unit_factor)) return Length{Kind::Calc, unit, {}, mix};
  const bool pt0 = pt_counts_as_zero(mix.pt);
  const bool pc0 = counts_as_zero(mix.percent);
  const bool em0 = counts_as_zero(mix.em);
  const bool rem0 = counts_as_zero(mix.rem);
  // Picks the simplest kind that holds the value: {0pt, 0.5} becomes a plain 50%, and two or more
  // parts stay a calc. An all-zero mix would satisfy each of the four tests; with this one first
  // it becomes 0 points.
  if (pc0 && em0 && rem0) return Length::points(mix.pt);
  if (pt0 && em0 && rem0) return Length::percent(mix.percent);
  if (pt0 && pc0 && rem0) return Length::em(mix.em);
  if (pt0 && pc0 && em0) return Length::rem(mix.rem);
  return Length::calc(mix);
}

// Two ways to a result. Arguments with equal relative parts are ranked by points, so max(50% +
// 1pt, 50% + 3pt) is the second; otherwise each must consist of one part of the same kind, so
// min(2em, 3em) is 2em. Anything else is none, including a zero beside a non-zero relative length,
// as zero has no kind.
std::optional<LengthMix> calc_mix_min_max(std::span<const LengthMix> arguments, bool is_max) {
  if (arguments.empty()) return std::nullopt;
  const LengthMix& first = arguments.front();
  bool shared = true;
  for (const LengthMix& a : arguments) shared = shared && shares_relative_parts(a, first);
  if (shared) {
    const LengthMix* best = &first;
    for (const LengthMix& a : arguments) {
      // Strict comparison, so the earlier argument is kept on a tie.
      if (is_max ? a.pt.raw() > best->pt.raw() : a.pt.raw() < best->pt.raw()) best = &a;
    }
    return *best;
  }
  const MixKind k = kind_of(first);
  if (k == MixKind::None) return std::nullopt;
  float v = component(first, k);
  for (const LengthMix& a : arguments) {
    if (kind_of(a) != k) return std::nullopt;
    v = is_max ? max_keep_first(v, component(a, k)) : min_keep_first(v, component(a, k));
  }
  return only(k, v);
}

// Follows the two ways of calc_mix_min_max. With shared relative parts MIN supplies them and the
// points are clamped; otherwise the three must be of one kind, and clamp3 lets MIN win when the
// bounds cross.
std::optional<LengthMix> calc_mix_clamp(const LengthMix& min, const LengthMix& value, const LengthMix& max) {
  if (shares_relative_parts(value, min) && shares_relative_parts(max, min)) {
    LengthMix out = min;
    out.pt = Pt::from_f32(clamp3(min.pt.to_f32(), value.pt.to_f32(), max.pt.to_f32()));
    return out;
  }
  const MixKind k = kind_of(min);
  if (k == MixKind::None || kind_of(value) != k || kind_of(max) != k) return std::nullopt;
  return only(k, clamp3(component(min, k), component(value, k), component(max, k)));
}

std::optional<LengthMix> calc_to_length_mix(const CalcNode& tree) {
  auto f = fold(tree);
  // A LengthMix alone does not say which unit its factor is in, so a tree with a unit term is
  // refused. Comparisons do not occur here because no bases are passed.
  if (!f || f->unit != LengthUnitTerm::None) return std::nullopt;
  return f->mix;
}

Length element_relative_length(float value, LengthUnit unit) {
  switch (unit) {
    // ex and ch keep their number as written, so 2ex is 2, while the viewport units below become
    // fractions.
    case LengthUnit::Ex: return Length::of_unit(LengthUnitTerm::Ex, value);
    case LengthUnit::Ch: return Length::of_unit(LengthUnitTerm::Ch, value);
    // A page does not change size under its content: the small, large and
    // dynamic viewports are the one page box, and the inline and block
    // axes are the horizontal and vertical ones.
    case LengthUnit::Vw:
    case LengthUnit::Vi:
    case LengthUnit::Svw:
    case LengthUnit::Svi:
    case LengthUnit::Lvw:
    case LengthUnit::Lvi:
    case LengthUnit::Dvw:
    case LengthUnit::Dvi: return Length::of_unit(LengthUnitTerm::Vw, value / 100.0f);
    case LengthUnit::Vh:
    case LengthUnit::Vb:
    case LengthUnit::Svh:
    case LengthUnit::Svb:
    case LengthUnit::Lvh:
    case LengthUnit::Lvb:
    case LengthUnit::Dvh:
    case LengthUnit::Dvb: return Length::of_unit(LengthUnitTerm::Vh, value / 100.0f);
    case LengthUnit::Vmin:
    case LengthUnit::Svmin:
    case LengthUnit::Lvmin:
    case LengthUnit::Dvmin: return Length::of_unit(LengthUnitTerm::Vmin, value / 100.0f);
    case LengthUnit::Vmax:
    case LengthUnit::Svmax:
    case LengthUnit::Lvmax:
    case LengthUnit::Dvmax: return Length::of_unit(LengthUnitTerm::Vmax, value / 100.0f);
    default: return Length::not_set();
  }
}

// The reading without an element. em, rem, ex, ch and viewport units stay unresolved, and a calc()
// that needs actual bases to compare or add its parts gives NotSet.
Length length_from_css(const LengthPercentage& value) {
  switch (value.kind) {
    case LengthPercentage::Kind::Percentage:
      return Length::percent(typed_number(value.value));
    case LengthPercentage::Kind::Dimension:
      if (auto p = absolute_points(value.value, value.unit)) return Length::points(*p);
      if (value.unit == LengthUnit::Em) return Length::em(typed_number(value.value));
      if (value.unit == LengthUnit::Rem) return Length::rem(typed_number(value.value));
      return element_relative_length(typed_number(value.value), value.unit);
    case LengthPercentage::Kind::Calc: {
      auto folded = fold(value.calc);
      if (!folded) return Length::not_set();
      return Length::from_mix(folded->mix, folded->unit);
    }
  }
  return Length::not_set();
}

namespace {

// The counterpart of length_from_css with bases: a dimension comes out in points, and a percentage
// stays relative because its base is known at layout.
Length length_against(const LengthPercentage& typed, const ElementLengthBases& bases) {
  switch (typed.kind) {
    case LengthPercentage::Kind::Percentage: return Length::percent(typed_number(typed.value));
    case LengthPercentage::Kind::Dimension: {
      const auto p = points_against(typed_number(typed.value), typed.unit, bases);
      return p ? Length::points(*p) : Length::not_set();
    }
    case LengthPercentage::Kind::Calc: {
      const auto folded = fold(typed.calc, &bases);
      if (!folded) return Length::not_set();
      const LengthMix& m = folded->mix;
      if (!std::isfinite(m.percent)) return Length::not_set();
      // Must come before from_mix, which would take the bounds in the em and rem slots for real em
      // and rem parts.
      if (is_compared(*folded)) {
        if (!finite_bounds(m)) return Length::not_set();
        return Length::compared(folded->combine, m.pt, m.percent, m.em, m.rem);
      }
      return Length::from_mix(m);
    }
  }
  return Length::not_set();
}

// Stand-in bases, fresh for each reading (it notes its use of ex and ch):
// only whether a text folds against them matters.
ElementLengthBases probe_bases(bool compare_percentages) {
  // The values are positional and follow the field order of ElementLengthBases; used_font_units is
  // left at its default of false.
  return ElementLengthBases{0.5f, 0.5f, Pt::from_f32(12.0f), Pt::from_f32(12.0f), Pt::from_f32(600.0f),
                            Pt::from_f32(800.0f), compare_percentages};
}

}  // namespace

// No lenient route here, unlike parse_length: text the CSS parser rejects is NotSet.
Length parse_length_against(std::string_view text, const ElementLengthBases& bases) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return Length::not_set();
  const auto typed = css::values::parse_length_percentage_text(t);
  if (!typed) return Length::not_set();
  return length_against(*typed, bases);
}

bool needs_element_bases(const LengthPercentage& value, bool compare_percentages) {
  // A plain percentage or dimension reads the same way with or without bases as far as success
  // goes, so only a calc() tree can need them.
  if (value.kind != LengthPercentage::Kind::Calc || length_from_css(value).is_set()) return false;
  return length_against(value, probe_bases(compare_percentages)).is_set();
}

bool needs_element_bases(std::string_view text, bool compare_percentages) {
  // min(1em, 10px) shows the case: em and points cannot be compared, so parse_length gives NotSet,
  // while against the probe it is 12pt against 7.5pt and folds.
  if (parse_length(text).is_set()) return false;
  return parse_length_against(text, probe_bases(compare_percentages)).is_set();
}

Length scale_compared(const Length& l, float factor) {
  // Wraps the stored comparison as a Folded, so the rules for negative and non-finite factors are
  // those that apply inside calc(). The length must be a comparison already.
  const auto f = scaled(Folded{l.mix, LengthUnitTerm::None, l.combine}, factor);
  if (!f) return Length::not_set();
  if (!is_compared(*f)) return Length::zero();
  return Length::compared(f->combine, f->mix.pt, f->mix.percent, f->mix.em, f->mix.rem);
}

Length parse_length(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (t.empty()) return Length::not_set();
  // A calc() that parses but does not fold returns NotSet from here and does not go on to
  // text_route.
  if (auto typed = css::values::parse_length_percentage_text(t)) return length_from_css(*typed);
  return text_route(t);
}

bool length_pair_eq(const LengthQuad& a, const LengthQuad& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// Pieces that are no length are dropped before counting: "4px x 8px" gives 4px and 8px, and "x
// 8px" gives 8px twice.
std::pair<Length, Length> parse_length_pair(std::string_view text) {
  const std::vector<Length> list = parse_length_list(text);
  if (list.empty()) return {Length::not_set(), Length::not_set()};
  if (list.size() == 1) return {list[0], list[0]};
  return {list[0], list[1]};
}

// All or nothing, where parse_length_list skips bad pieces. An empty span gives an empty vector,
// not none.
std::optional<std::vector<Length>> collect_lengths(std::span<const std::string> pieces) {
  std::vector<Length> out;
  out.reserve(pieces.size());
  for (const std::string& p : pieces) {
    const Length l = parse_length(p);
    if (!l.is_set()) return std::nullopt;
    out.push_back(l);
  }
  return out;
}

std::vector<Length> parse_length_list(std::string_view text) {
  std::vector<Length> out;
  for (const std::string& piece : collect_trimmed_strings(text)) {
    const Length l = parse_length(piece);
    if (l.is_set()) out.push_back(l);
  }
  return out;
}

// The result keeps the order of the names but can be shorter than the input, so positions in the
// two need not match.
std::vector<std::string> container_name_texts(const css::values::CustomIdents& names) {
  std::vector<std::string> out;
  out.reserve(names.names.size());
  for (const std::string& name : names.names) {
    std::string text = css::serialize_identifier(name);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// Both early returns leave the field as it was, so an earlier value survives a declaration without
// a CSS-wide keyword.
void apply_wide_keyword_length(const css::TokenList& tokens, Length& field) {
  const auto ident = first_ident_lowercase(tokens);
  if (!ident) return;
  const auto keyword = css_wide_keyword(*ident);
  if (!keyword) return;
  field = *keyword == CssWideKeyword::Inherit ? Length::inherit() : Length::initial();
}

}  // namespace qv::style
