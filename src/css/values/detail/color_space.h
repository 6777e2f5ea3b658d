#pragma once
// Colour space conversions of CSS Color 4 (double precision inside).

#include <array>

#include "css/values/color.h"

namespace qv::css::values::detail {

using Vec3 = std::array<double, 3>;

// Channels of `space` (in the ranges of CssColor::c) to CIE XYZ with the D65
// white point, and back.
Vec3 to_xyz_d65(ColorSpace space, const Vec3& c);
Vec3 from_xyz_d65(ColorSpace space, const Vec3& xyz);

// Gamma-encoded sRGB 0..1 from hue (degrees), saturation and lightness
// (fractions 0..1), and from hue, whiteness and blackness (fractions).
Vec3 hsl_to_srgb(double hue, double s, double l);
Vec3 hwb_to_srgb(double hue, double w, double b);
// The inverses: hue in degrees, the other two as fractions.
Vec3 srgb_to_hsl(const Vec3& rgb);
Vec3 srgb_to_hwb(const Vec3& rgb);

}  // namespace qv::css::values::detail
