/*
 * Resolves a length kept as seven terms into points. to_pt scales each coefficient with
 * saturating_product, which works on raw 32-fraction-bit values, and Pt::add accumulates the
 * products onto the absolute part.
 */
#include "style/record/length_terms.h"

#include <algorithm>
#include <limits>

namespace qv::style {

Pt saturating_product(Factor factor, Pt base) {
  // Both operands are below 2^63 in magnitude, so the product fits 128 bits;
  // >> on a signed __int128 is arithmetic (rounds toward negative infinity).
  const __int128 p = (__int128{factor} * __int128{base.raw()}) >> 32;
  // The limits are held in 128 bits so that the comparison comes before the narrowing cast.
  constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
  constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
  if (p < lo) return Pt::from_raw(std::numeric_limits<std::int64_t>::min());
  if (p > hi) return Pt::from_raw(std::numeric_limits<std::int64_t>::max());
  return Pt::from_raw(static_cast<std::int64_t>(p));
}

Pt LengthTerms::to_pt(Pt font_size, Pt root_font_size, Pt viewport_width, Pt viewport_height) const {
  const Pt vmin_base = std::min(viewport_width, viewport_height);
  const Pt vmax_base = std::max(viewport_width, viewport_height);
  // With pt = 2, em = 1.5 and a 12 pt font, the sum is 2 + 18 = 20 pt.
  Pt sum = pt;
  sum = sum.add(saturating_product(em, font_size));
  sum = sum.add(saturating_product(rem, root_font_size));
  sum = sum.add(saturating_product(vw, viewport_width));
  sum = sum.add(saturating_product(vh, viewport_height));
  sum = sum.add(saturating_product(vmin, vmin_base));
  sum = sum.add(saturating_product(vmax, vmax_base));
  return sum;
}

}  // namespace qv::style
