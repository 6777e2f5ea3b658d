#include "canvas/geometry.h"

#include <cmath>

namespace qv::canvas {

Pt Pt::from_f32(float x) {
  if (!std::isfinite(x)) return Pt();
  const double scaled = std::round(static_cast<double>(x) * 1000.0);
  // 2^63 as a double; anything at or above it saturates.
  constexpr double limit = 9223372036854775808.0;
  std::int64_t m;
  if (scaled >= limit) {
    m = std::numeric_limits<std::int64_t>::max();
  } else if (scaled < -limit) {
    m = std::numeric_limits<std::int64_t>::min();
  } else {
    m = static_cast<std::int64_t>(scaled);
  }
  return from_milli(m);
}

float Pt::to_f32() const {
  // The integer-to-float conversion rounds once, to nearest-even; scaling by
  // a power of two is exact in the float range reached here.
  return static_cast<float>(raw_) * 0x1p-32f;
}

Pt Pt::mul_f32(float f) const {
  if (!std::isfinite(f)) return Pt();
  const float y = to_f32() * f;
  if (!std::isfinite(y)) return Pt();
  return from_f32(y);
}

Size Size::from_inches(float w, float h) {
  return Size{Pt::from_f32(w * 72.0f), Pt::from_f32(h * 72.0f)};
}

Size Size::from_mm(float w, float h) {
  return Size{Pt::from_f32(w * 72.0f / 25.4f), Pt::from_f32(h * 72.0f / 25.4f)};
}

Color Color::over_white() const {
  if (!translucent()) return opaque();
  const auto blend = [k = a](float v) { return v * k + (1.0f - k); };
  return Color{blend(r), blend(g), blend(b), 1.0f};
}

}  // namespace qv::canvas
