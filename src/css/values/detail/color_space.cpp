/*
 * Converts colours between the spaces of ColorSpace by way of CIE XYZ with the D65 white point, so
 * a new space needs one path in and one path out instead of a formula per pair. Going in, encoded
 * RGB channels are made linear and then multiplied into XYZ; coming out, the same steps run
 * backwards with the inverted matrices. Lab, Lch and ProPhoto also pass a D50 adaptation, and the
 * polar spaces go through their rectangular twins. These paths do not clamp, so channels may leave
 * 0..1. HSL and HWB work on gamma-encoded sRGB directly and skip XYZ.
 */
#include "css/values/detail/color_space.h"

#include <algorithm>
#include <cmath>

namespace qv::css::values::detail {
namespace {

using Mat3 = std::array<Vec3, 3>;

// Row-major matrix times column vector, so in nested calls the innermost matrix applies first.
Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Rows give X, Y and Z, columns the share of linear red, green and blue. White {1,1,1} therefore
// yields the row sums, and the Y row adds up to 1.
constexpr Mat3 kLinSrgbToXyz{{{506752.0 / 1228815, 87881.0 / 245763, 12673.0 / 70218},
                             {87098.0 / 409605, 175762.0 / 245763, 12673.0 / 175545},
                             {7918.0 / 409605, 87881.0 / 737289, 1001167.0 / 1053270}}};
constexpr Mat3 kLinP3ToXyz{{{608311.0 / 1250200, 189793.0 / 714400, 198249.0 / 1000160},
                           {35783.0 / 156275, 247089.0 / 357200, 198249.0 / 2500400},
                           {0.0, 32229.0 / 714400, 5220557.0 / 5000800}}};
constexpr Mat3 kLinA98ToXyz{{{573536.0 / 994567, 263643.0 / 1420810, 187206.0 / 994567},
                            {591459.0 / 1989134, 6239551.0 / 9945670, 374412.0 / 4972835},
                            {53769.0 / 1989134, 351524.0 / 4972835, 4929758.0 / 4972835}}};
// ProPhoto is defined against D50.
constexpr Mat3 kLinProphotoToXyzD50{{{0.79776664490064230, 0.13518129740053308, 0.03134773412839220},
                                    {0.28807482881940130, 0.71183523424187300, 0.00008993693872564},
                                    {0.0, 0.0, 0.82510460251046020}}};
constexpr Mat3 kLinRec2020ToXyz{{{63426534.0 / 99577255, 20160776.0 / 139408157, 47086771.0 / 278816314},
                                {26158966.0 / 99577255, 472592308.0 / 697040785, 8267143.0 / 139408157},
                                {0.0, 19567812.0 / 697040785, 295819943.0 / 278816314}}};
// Bradford chromatic adaptation.
constexpr Mat3 kD65ToD50{{{1.0479297925449969, 0.022946870601609652, -0.05019226628920524},
                         {0.02962780877005599, 0.9904344267538799, -0.017073799063418826},
                         {-0.009243040646204504, 0.015055191490298152, 0.7518742814281371}}};
constexpr Mat3 kD50ToD65{{{0.955473421488075, -0.02309845494876471, 0.06325924320057072},
                         {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
                         {0.012314014864481998, -0.020507649298898964, 1.330365926242124}}};
// OKLab.
constexpr Mat3 kXyzToLms{{{0.8190224379967030, 0.3619062600528904, -0.1288737815209879},
                         {0.0329836539323885, 0.9292868615863434, 0.0361446663506424},
                         {0.0481771893596242, 0.2642395317527308, 0.6335478284694309}}};
constexpr Mat3 kLmsToXyz{{{1.2268798758459243, -0.5578149944602171, 0.2813910456659647},
                         {-0.0405757452148008, 1.1122868032803170, -0.0717110580655164},
                         {-0.0763729366746601, -0.4214933324022432, 1.5869240198367816}}};
constexpr Mat3 kLmsToOklab{{{0.2104542683093140, 0.7936177747023054, -0.0040720430116193},
                           {1.9779985324311684, -2.4285922420485799, 0.4505937096174110},
                           {0.0259040424655478, 0.7827717124575296, -0.8086757549230774}}};
constexpr Mat3 kOklabToLms{{{1.0, 0.3963377773761749, 0.2158037573099136},
                           {1.0, -0.1055613458156586, -0.0638541728258133},
                           {1.0, -0.0894841775298119, -1.2914855480194092}}};

// Adjugate over determinant: A, B and C are the cofactors of the first row and serve both det and
// the first column of the result. The matrix must be non-singular, since every entry is divided by
// det.
Mat3 invert(const Mat3& m) {
  double a = m[0][0], b = m[0][1], c = m[0][2];
  double d = m[1][0], e = m[1][1], f = m[1][2];
  double g = m[2][0], h = m[2][1], i = m[2][2];
  double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  double det = a * A + b * B + c * C;
  return {{{A / det, -(b * i - c * h) / det, (b * f - c * e) / det},
           {B / det, (a * i - c * g) / det, -(a * f - c * d) / det},
           {C / det, -(a * h - b * g) / det, (a * e - b * d) / det}}};
}

// The inverses, computed once (process-wide read-only constants).
struct Inverses {
  // Derived from the forward matrices instead of written out, so an edit to a forward matrix
  // reaches its inverse too.
  Mat3 srgb = invert(kLinSrgbToXyz);
  Mat3 p3 = invert(kLinP3ToXyz);
  Mat3 a98 = invert(kLinA98ToXyz);
  // Undoes a D50 matrix, so its input must already be adapted with kD65ToD50.
  Mat3 prophoto = invert(kLinProphotoToXyzD50);
  Mat3 rec2020 = invert(kLinRec2020ToXyz);
};
const Inverses& inverses() {
  // A function-local static is built on the first call, and the language makes concurrent first
  // callers wait for it.
  static const Inverses inv;
  return inv;
}

// X and Z of the white with chromaticity x 0.3457, y 0.3585, scaled to Y = 1: about {0.9643, 1,
// 0.8251}.
constexpr Vec3 kD50White{0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585};

// Transfer functions, odd-extended to negative values.
double srgb_to_linear(double c) {
  // The curve runs on the magnitude and copysign restores the sign, because pow of a negative base
  // with a fractional exponent is NaN. Example: 0.5 becomes about 0.214, and -0.5 about -0.214.
  double a = std::fabs(c);
  double v = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return std::copysign(v, c);
}
double linear_to_srgb(double c) {
  double a = std::fabs(c);
  // The threshold is the linear image of the one above, 0.04045 / 12.92, so both directions switch
  // branch at the same colour.
  double v = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
  return std::copysign(v, c);
}
double a98_to_linear(double c) { return std::copysign(std::pow(std::fabs(c), 563.0 / 256.0), c); }
double linear_to_a98(double c) { return std::copysign(std::pow(std::fabs(c), 256.0 / 563.0), c); }
double prophoto_to_linear(double c) {
  double a = std::fabs(c);
  // Both branches meet here: 0.03125 / 16 and 0.03125 to the power 1.8 are each 1/512, the
  // threshold of the inverse below.
  double v = a <= 16.0 / 512.0 ? a / 16.0 : std::pow(a, 1.8);
  return std::copysign(v, c);
}
double linear_to_prophoto(double c) {
  double a = std::fabs(c);
  double v = a >= 1.0 / 512.0 ? std::pow(a, 1.0 / 1.8) : 16.0 * a;
  return std::copysign(v, c);
}
constexpr double kRecAlpha = 1.09929682680944;
constexpr double kRecBeta = 0.018053968510807;
double rec2020_to_linear(double c) {
  double a = std::fabs(c);
  // kRecBeta is a linear value, so it is scaled by the slope 4.5 to compare with an encoded one,
  // about 0.0812.
  double v = a < kRecBeta * 4.5 ? a / 4.5 : std::pow((a + kRecAlpha - 1.0) / kRecAlpha, 1.0 / 0.45);
  return std::copysign(v, c);
}
double linear_to_rec2020(double c) {
  double a = std::fabs(c);
  double v = a > kRecBeta ? kRecAlpha * std::pow(a, 0.45) - (kRecAlpha - 1.0) : 4.5 * a;
  return std::copysign(v, c);
}

template <typename F>
Vec3 each(const Vec3& v, F f) {
  return {f(v[0]), f(v[1]), f(v[2])};
}

constexpr double kPi = 3.14159265358979323846;

Vec3 lab_to_xyz_d50(const Vec3& lab) {
  constexpr double kappa = 24389.0 / 27.0;
  constexpr double epsilon = 216.0 / 24389.0;
  // f1 comes from lightness alone; a and b shift it for X and Z. L = 100 with a = b = 0 gives 1
  // for all three, which is the D50 white.
  double f1 = (lab[0] + 16.0) / 116.0;
  double f0 = lab[1] / 500.0 + f1;
  double f2 = f1 - lab[2] / 200.0;
  double x = f0 * f0 * f0 > epsilon ? f0 * f0 * f0 : (116.0 * f0 - 16.0) / kappa;
  // kappa * epsilon is 8, so the linear segment covers L up to 8.
  double y = lab[0] > kappa * epsilon ? std::pow((lab[0] + 16.0) / 116.0, 3.0) : lab[0] / kappa;
  double z = f2 * f2 * f2 > epsilon ? f2 * f2 * f2 : (116.0 * f2 - 16.0) / kappa;
  return {x * kD50White[0], y * kD50White[1], z * kD50White[2]};
}

Vec3 xyz_d50_to_lab(const Vec3& xyz) {
  constexpr double kappa = 24389.0 / 27.0;
  constexpr double epsilon = 216.0 / 24389.0;
  Vec3 f;
  for (int i = 0; i < 3; ++i) {
    double v = xyz[i] / kD50White[i];
    // Small and negative ratios take the linear segment; a ratio of 0 gives 16/116, which makes L
    // exactly the zero point of the scale.
    f[i] = v > epsilon ? std::cbrt(v) : (kappa * v + 16.0) / 116.0;
  }
  return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

Vec3 polar_to_rect(const Vec3& lch) {
  double h = lch[2] * kPi / 180.0;
  return {lch[0], lch[1] * std::cos(h), lch[1] * std::sin(h)};
}

Vec3 rect_to_polar(const Vec3& lab) {
  double c = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
  double h = std::atan2(lab[2], lab[1]) * 180.0 / kPi;
  // atan2 answers in -180..180 degrees; the shift brings hues into 0..360.
  if (h < 0) h += 360.0;
  // An achromatic colour has no hue; CSS treats it as missing (0 here).
  if (c < 1e-9) h = 0.0;
  return {lab[0], c, h};
}

Vec3 oklab_to_xyz(const Vec3& lab) {
  Vec3 lms = mul(kOklabToLms, lab);
  return mul(kLmsToXyz, each(lms, [](double v) { return v * v * v; }));
}

Vec3 xyz_to_oklab(const Vec3& xyz) {
  Vec3 lms = mul(kXyzToLms, xyz);
  // cbrt accepts negative cone responses, which out-of-gamut colours can produce; pow would return
  // NaN for them.
  return mul(kLmsToOklab, each(lms, [](double v) { return std::cbrt(v); }));
}

}  // namespace

// Read each case from the inside out: polar to rectangular or transfer function, matrix, then
// white point adaptation where the space is based on D50. sRGB white {1,1,1} gives about {0.9505,
// 1, 1.0891}.
Vec3 to_xyz_d65(ColorSpace space, const Vec3& c) {
  switch (space) {
    case ColorSpace::Srgb: return mul(kLinSrgbToXyz, each(c, srgb_to_linear));
    case ColorSpace::SrgbLinear: return mul(kLinSrgbToXyz, c);
    // Display P3 has its own primaries but shares the sRGB transfer curve.
    case ColorSpace::DisplayP3: return mul(kLinP3ToXyz, each(c, srgb_to_linear));
    case ColorSpace::A98Rgb: return mul(kLinA98ToXyz, each(c, a98_to_linear));
    case ColorSpace::ProphotoRgb: return mul(kD50ToD65, mul(kLinProphotoToXyzD50, each(c, prophoto_to_linear)));
    case ColorSpace::Rec2020: return mul(kLinRec2020ToXyz, each(c, rec2020_to_linear));
    case ColorSpace::XyzD50: return mul(kD50ToD65, c);
    case ColorSpace::XyzD65: return c;
    case ColorSpace::Lab: return mul(kD50ToD65, lab_to_xyz_d50(c));
    case ColorSpace::Lch: return mul(kD50ToD65, lab_to_xyz_d50(polar_to_rect(c)));
    case ColorSpace::Oklab: return oklab_to_xyz(c);
    case ColorSpace::Oklch: return oklab_to_xyz(polar_to_rect(c));
  }
  return c;
}

// Mirrors to_xyz_d65 step by step, so a change to one case needs the matching change in the other.
// The matrix comes before the transfer function here.
Vec3 from_xyz_d65(ColorSpace space, const Vec3& xyz) {
  switch (space) {
    case ColorSpace::Srgb: return each(mul(inverses().srgb, xyz), linear_to_srgb);
    case ColorSpace::SrgbLinear: return mul(inverses().srgb, xyz);
    case ColorSpace::DisplayP3: return each(mul(inverses().p3, xyz), linear_to_srgb);
    case ColorSpace::A98Rgb: return each(mul(inverses().a98, xyz), linear_to_a98);
    case ColorSpace::ProphotoRgb: return each(mul(inverses().prophoto, mul(kD65ToD50, xyz)), linear_to_prophoto);
    case ColorSpace::Rec2020: return each(mul(inverses().rec2020, xyz), linear_to_rec2020);
    case ColorSpace::XyzD50: return mul(kD65ToD50, xyz);
    case ColorSpace::XyzD65: return xyz;
    case ColorSpace::Lab: return xyz_d50_to_lab(mul(kD65ToD50, xyz));
    case ColorSpace::Lch: return rect_to_polar(xyz_d50_to_lab(mul(kD65ToD50, xyz)));
    case ColorSpace::Oklab: return xyz_to_oklab(xyz);
    case ColorSpace::Oklch: return rect_to_polar(xyz_to_oklab(xyz));
  }
  return xyz;
}

Vec3 hsl_to_srgb(double hue, double s, double l) {
  // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330.
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360.0;
  s = std::clamp(s, 0.0, 1.0);
  l = std::clamp(l, 0.0, 1.0);
  // One formula serves all channels, with offsets 0, 8 and 4 for red, green and blue. For hue 120,
  // s = 1, l = 0.5, k is 4, 0 and 8, which gives {0, 1, 0}.
  auto f = [&](double n) {
    double k = std::fmod(n + h / 30.0, 12.0);
    double a = s * std::min(l, 1.0 - l);
    return l - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
  };
  return {f(0), f(8), f(4)};
}

Vec3 hwb_to_srgb(double hue, double w, double b) {
  w = std::clamp(w, 0.0, 1.0);
  b = std::clamp(b, 0.0, 1.0);
  // Whiteness and blackness that fill the whole range leave no hue, only their ratio: 0.8 and 0.4
  // give a grey of 0.667.
  if (w + b >= 1.0) {
    double g = w / (w + b);
    return {g, g, g};
  }
  // The pure hue is squeezed into the range from w to 1 - b, so a channel of 0 becomes w and a
  // channel of 1 becomes 1 - b.
  Vec3 rgb = hsl_to_srgb(hue, 1.0, 0.5);
  return each(rgb, [&](double c) { return c * (1.0 - w - b) + w; });
}

Vec3 srgb_to_hsl(const Vec3& rgb) {
  double mx = std::max({rgb[0], rgb[1], rgb[2]});
  double mn = std::min({rgb[0], rgb[1], rgb[2]});
  double l = (mn + mx) / 2.0;
  double d = mx - mn;
  double h = 0.0, s = 0.0;
  if (d != 0.0) {
    // With unequal channels, l can reach 0 or 1 only if a channel lies outside 0..1; the test
    // avoids dividing by zero then.
    s = (l == 0.0 || l == 1.0) ? 0.0 : (mx - l) / std::min(l, 1.0 - l);
    // The added 6 keeps hues between magenta and red positive: {1, 0, 0.5} gives -0.5 + 6 = 5.5
    // sextants, or 330 degrees.
    if (mx == rgb[0]) h = (rgb[1] - rgb[2]) / d + (rgb[1] < rgb[2] ? 6.0 : 0.0);
    else if (mx == rgb[1]) h = (rgb[2] - rgb[0]) / d + 2.0;
    else h = (rgb[0] - rgb[1]) / d + 4.0;
    h *= 60.0;
  }
  return {h, s, l};
}

Vec3 srgb_to_hwb(const Vec3& rgb) {
  Vec3 hsl = srgb_to_hsl(rgb);
  double w = std::min({rgb[0], rgb[1], rgb[2]});
  double b = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
  return {hsl[0], w, b};
}

}  // namespace qv::css::values::detail
