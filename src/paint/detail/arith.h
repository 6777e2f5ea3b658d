#pragma once
// Length arithmetic shared by the painters: sums on the thousandth grid,
// halves, thirds and doubles through single precision.

#include <algorithm>

#include "canvas/geometry.h"

namespace qv::paint::detail {

using canvas::Pt;

inline Pt half(Pt v) { return v.mul_f32(0.5f); }
inline Pt third(Pt v) { return Pt::from_f32(v.to_f32() / 3.0f); }
inline Pt twice(Pt v) { return Pt::from_f32(v.to_f32() + v.to_f32()); }
inline Pt floor0(Pt v) { return std::max(v, Pt()); }
inline float clamp01(float v) {
  // NaN counts as 0.
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

}  // namespace qv::paint::detail
