#pragma once
// LengthTerms: a font-size or line-height value kept unresolved as a sum of
// seven fixed-point terms, resolved to points once its bases are known.

#include <cstdint>

#include "canvas/geometry.h"

namespace qv::style {

using canvas::Pt;

// A unitless signed 64-bit fixed-point number with 32 fraction bits, the
// representation of Pt (raw 2^32 is 1.0): em multiples, percentages as
// factors and viewport fractions.
using Factor = std::int64_t;

inline constexpr Factor kFactorOne = Factor{1} << 32;

// (factor × base) >> 32 from the exact 128-bit product, rounding toward
// negative infinity. A result beyond the Pt range saturates at its ends
// rather than wrapping, so a huge coefficient cannot flip the sign of a size.
Pt saturating_product(Factor factor, Pt base);

struct LengthTerms {
  Pt pt;            // absolute points, added unchanged
  Factor em = 0;    // × font size
  Factor rem = 0;   // × root font size
  Factor vw = 0;    // × viewport width (1vw is 0.01)
  Factor vh = 0;    // × viewport height
  Factor vmin = 0;  // × the smaller viewport side
  Factor vmax = 0;  // × the larger viewport side

  // pt plus each product, added in the order em, rem, vw, vh, vmin, vmax
  // with the thousandth-grid sum of Pt; every intermediate sum and the result
  // lie on that grid. Negative results are kept; never fails.
  Pt to_pt(Pt font_size, Pt root_font_size, Pt viewport_width, Pt viewport_height) const;

  friend constexpr bool operator==(const LengthTerms&, const LengthTerms&) = default;
};

}  // namespace qv::style
