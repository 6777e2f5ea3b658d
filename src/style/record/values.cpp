/*
 * Turns Length values into points and compares style values. Length::resolve picks the reference
 * that fits the kind: the percent base, the font size or the root font size. Sums go on to
 * resolve_calc and min, max or clamp to compared_length, and the results they compute pass through
 * clamp_used_length. The equality operators look only at the fields that the kind puts to use.
 */
#include "style/record/values.h"

#include <cmath>
#include <type_traits>

namespace qv::style {

namespace {

// factor × reference in single precision, then onto the thousandth grid; a
// non-finite factor or product contributes nothing.
Pt product_term(float factor, Pt reference) {
  if (!std::isfinite(factor)) return Pt();
  const float p = reference.to_f32() * factor;
  // Catches a product of finite operands that overflows a float, before it reaches the conversion.
  if (!std::isfinite(p)) return Pt();
  return Pt::from_f32(p);
}

// A comparison's value: pt + percent term against the bounds held in em
// (and rem for a clamp) as points.
Pt compared_length(const Length& l, Pt percent_base) {
  const Pt v = l.mix.pt.add(product_term(l.mix.percent, percent_base));
  // In a comparison mix.em is already a number of points, not a multiple of the font size, which
  // is why no font size is passed in.
  const Pt bound = Pt::from_f32(l.mix.em);
  switch (l.combine) {
    case LengthCombine::Min: return clamp_used_length(v < bound ? v : bound);
    case LengthCombine::Max: return clamp_used_length(v > bound ? v : bound);
    case LengthCombine::Clamp: {
      const Pt upper = Pt::from_f32(l.mix.rem);
      // The upper bound is applied first and the lower one last, so the lower wins when they
      // cross: a value of 50 with bounds 30 and 20 becomes 20, then 30.
      const Pt below = v < upper ? v : upper;
      return clamp_used_length(below > bound ? below : bound);
    }
    case LengthCombine::Sum: break;
  }
  return clamp_used_length(v);
}

}  // namespace

// Comparisons live in what was padding: a Length stays four words.
static_assert(sizeof(Length) == 32 && std::is_trivially_copyable_v<Length>);

const SharedString& helvetica_name() {
  // Built once, on the first call, and thread-safe as a function-local static; later calls return
  // the same object.
  static const SharedString kName = make_shared_string("Helvetica");
  return kName;
}

const SharedFamilyList& helvetica_family() {
  // Calling helvetica_name() here makes sure the name exists first, whichever of the two functions
  // is called first.
  static const SharedFamilyList kFamily{helvetica_name()};
  return kFamily;
}

const SharedQuoteList& default_quote_list() {
  static const SharedQuoteList kQuotes(default_quotes());
  return kQuotes;
}

Pt Length::resolve_calc(const LengthMix& mix, Pt percent_base, Pt font_size, Pt root_font_size) {
  return clamp_used_length(mix.pt.add(product_term(mix.percent, percent_base))
                               .add(product_term(mix.em, font_size))
                               .add(product_term(mix.rem, root_font_size)));
}

Pt Length::resolve(Pt percent_base, Pt font_size, Pt root_font_size) const {
  switch (kind) {
    case Kind::Pt:
      return clamp_used_length(mix.pt);
    case Kind::Percent:
      return clamp_used_length(product_term(mix.percent, percent_base));
    case Kind::Em:
      return clamp_used_length(product_term(mix.em, font_size));
    case Kind::Rem:
      return clamp_used_length(product_term(mix.rem, root_font_size));
    case Kind::Calc:
      // This test has to come before the sums: resolve_calc would multiply the bounds in em and
      // rem by font sizes.
      if (combine != LengthCombine::Sum) return compared_length(*this, percent_base);
      if (unit == LengthUnitTerm::Ex || unit == LengthUnitTerm::Ch) {
        // Only a style the cascade never finished keeps one: half an em,
        // the fallback for a face without the metric.
        LengthMix m = mix;
        // Folds the unit into the em term of a copy: em = 1 with unit_factor = 2 gives 2 em.
        m.em += m.unit_factor * 0.5f;
        return resolve_calc(m, percent_base, font_size, root_font_size);
      }
      return resolve_calc(mix, percent_base, font_size, root_font_size);
    // Keywords resolve to a zero length, so a caller that treats auto differently has to check the
    // kind first.
    case Kind::Auto:
    case Kind::Inherit:
    case Kind::Initial:
    case Kind::NotSet:
      break;
  }
  return Pt();
}

bool operator==(const Length& a, const Length& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Length::Kind::Pt:
      return a.mix.pt == b.mix.pt;
    case Length::Kind::Percent:
      return a.mix.percent == b.mix.percent;
    case Length::Kind::Em:
      return a.mix.em == b.mix.em;
    case Length::Kind::Rem:
      return a.mix.rem == b.mix.rem;
    case Length::Kind::Calc:
      // unit_factor counts only when a unit is set; with None, differing leftovers still compare
      // equal.
      return a.mix.percent == b.mix.percent && a.mix.em == b.mix.em && a.mix.rem == b.mix.rem &&
             a.mix.pt == b.mix.pt && a.unit == b.unit && a.combine == b.combine &&
             (a.unit == LengthUnitTerm::None || a.mix.unit_factor == b.mix.unit_factor);
    default:
      return true;
  }
}

bool operator==(const FontSizeValue& a, const FontSizeValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case FontSizeValue::Kind::Absolute:
      return a.size == b.size;
    case FontSizeValue::Kind::Scale:
      return a.factor == b.factor;
    case FontSizeValue::Kind::Sum:
      return a.terms == b.terms;
    // The remaining kinds are equal by kind alone.
    default:
      return true;
  }
}

bool operator==(const LineHeight& a, const LineHeight& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case LineHeight::Kind::Number:
      return a.number == b.number;
    case LineHeight::Kind::Length:
      return a.length == b.length;
    case LineHeight::Kind::Multiple:
      return a.factor == b.factor;
    case LineHeight::Kind::Terms:
      return a.terms == b.terms;
    default:
      return true;
  }
}

}  // namespace qv::style
