#pragma once
// Value types of the draw-command model: lengths (Pt), sizes and colours.
//
// Pt is a signed 64-bit fixed-point number with 32 fraction bits. All of its
// arithmetic goes through whole thousandths of a point (milli-points), so
// every computed length lies on a 1/1000 pt grid and equal inputs give equal
// layouts on every machine. No operation fails: an unrepresentable result
// becomes raw 0 (non-finite inputs, division by zero) or saturates at the
// range ends (-2^31 pt .. 2^31 - 2^-32 pt).

#include <compare>
#include <cstdint>
#include <limits>

namespace qv::canvas {

class Pt {
 public:
  // Raw 0 (0 pt).
  constexpr Pt() = default;

  static constexpr Pt from_raw(std::int64_t raw) { return Pt(raw); }
  constexpr std::int64_t raw() const { return raw_; }

  // Nearest grid value to x points; NaN and infinities give raw 0, values at
  // or beyond about +-2^31 pt saturate.
  static Pt from_f32(float x);
  // The float nearest to the exact value (ties to even).
  float to_f32() const;

  // raw * 1000 / 2^32 rounded to the nearest, halves away from zero.
  constexpr std::int64_t to_milli() const {
    const __int128 r = raw_;
    const __int128 half = __int128{1} << 31;
    const __int128 t = r * 1000 + (r >= 0 ? half : -half);
    return static_cast<std::int64_t>(t / (__int128{1} << 32));
  }

  // The raw value nearest to m / 1000 pt, saturating at the Pt range.
  static constexpr Pt from_milli(__int128 m) {
    // Beyond this bound the result saturates anyway; clamping first keeps
    // m * 2^32 inside 128 bits.
    constexpr __int128 bound = __int128{1} << 80;
    if (m > bound) m = bound;
    if (m < -bound) m = -bound;
    const __int128 t = m * (__int128{1} << 32) + (m >= 0 ? 500 : -500);
    const __int128 q = t / 1000;
    constexpr __int128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr __int128 hi = std::numeric_limits<std::int64_t>::max();
    if (q < lo) return Pt(std::numeric_limits<std::int64_t>::min());
    if (q > hi) return Pt(std::numeric_limits<std::int64_t>::max());
    return Pt(static_cast<std::int64_t>(q));
  }

  // this * num / den through milli-points, rounded half away from zero;
  // den 0 gives raw 0.
  constexpr Pt mul_div(std::int32_t num, std::int32_t den) const {
    if (den == 0) return Pt();
    const __int128 t = __int128{to_milli()} * num;
    return from_milli(div_round(t, den));
  }

  // Exact sum / difference of the milli-point counts, saturating.
  constexpr Pt add(Pt b) const { return from_milli(__int128{to_milli()} + b.to_milli()); }
  constexpr Pt sub(Pt b) const { return from_milli(__int128{to_milli()} - b.to_milli()); }

  // this / n rounded half away from zero (negative dividends included);
  // n 0 gives raw 0.
  constexpr Pt div_int(std::int32_t n) const {
    if (n == 0) return Pt();
    return from_milli(div_round(to_milli(), n));
  }

  // to_f32() * f in single precision, then from_f32; a non-finite factor or
  // product gives raw 0 (not a saturated value).
  Pt mul_f32(float f) const;

  friend constexpr bool operator==(Pt, Pt) = default;
  friend constexpr auto operator<=>(Pt, Pt) = default;

 private:
  constexpr explicit Pt(std::int64_t raw) : raw_(raw) {}

  // t / den rounded to the nearest, halves away from zero.
  static constexpr __int128 div_round(__int128 t, std::int32_t den) {
    const __int128 d = den;
    const __int128 h = (d < 0 ? -d : d) / 2;
    return t >= 0 ? (t + h) / d : -((h - t) / d);
  }

  std::int64_t raw_ = 0;
};

// A page or canvas size.
struct Size {
  Pt width;
  Pt height;

  // w * 72 and h * 72 in single precision, each side through Pt::from_f32.
  static Size from_inches(float w, float h);
  // w * 72 / 25.4 in single precision (product first, then the division).
  static Size from_mm(float w, float h);

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// An RGB colour with its alpha, components nominally 0..1 and stored
// unclamped. Equality is float equality per component, so a colour holding
// NaN equals nothing.
//
// Styles keep a translucent colour's alpha; draw commands hold opaque
// colours only (the canvas's colour setters see to it), and translucency
// reaches a page as a constant alpha (SetOpacity, see ScopedAlpha).
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  // The same channels at alpha 1.
  constexpr Color opaque() const { return Color{r, g, b, 1.0f}; }
  // Below alpha 1 (an alpha that is not a number counts as opaque).
  constexpr bool translucent() const { return a < 1.0f; }
  // The colour composited over white (c × a + (1 − a)), alpha 1; an opaque
  // colour unchanged.
  Color over_white() const;

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace qv::canvas
