/*
 * Checks Pt, a fixed-point length kept as a signed 64-bit raw value with 32 fractional bits,
 * together with the Size and Color values beside it. Arithmetic is expected to work on whole
 * thousandths, so results land on that grid and halves go away from zero. Finite results outside
 * the range saturate to kMax or kMin, while non-finite floats and zero divisors give 0.
 */
#include "canvas/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::canvas {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// The raw value of 1.0, so 1.5 is kOne + kOne / 2.
constexpr std::int64_t kOne = std::int64_t{1} << 32;

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

TEST(PtFromF32, RoundsToThousandthsAndGuardsNonFinite) {
  struct Case {
    float in;
    std::int64_t raw;
  };
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {1e30f, kMax},
      {-1e30f, kMin},
      {1.5f, kOne + kOne / 2},
      // The 64-bit product 0.50000002... goes up, not to zero.
      {0.0005f, milli(1).raw()},
      {-0.0005f, milli(-1).raw()},
      {0.0004f, 0},
      {12.3456f, milli(12346).raw()},
      {12.0f, 12 * kOne},
      {-0.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pt::from_f32(c.in).raw(), c.raw) << c.in;
  }
  EXPECT_EQ(Pt::from_f32(12.3456f), Pt::from_milli(12346));
}

TEST(PtMilli, RoundTripsEveryCountInRangeAndRoundsHalvesAway) {
  // Neighbouring counts lie about 4294967 raw steps apart, so rounding to a whole step cannot
  // change the count read back. The last two are the ends of the range; -2147483648000 maps
  // exactly to kMin.
  for (std::int64_t m : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{999},
                         std::int64_t{595276}, std::int64_t{-841890},
                         std::int64_t{2147483647999}, std::int64_t{-2147483648000}}) {
    EXPECT_EQ(Pt::from_milli(m).to_milli(), m) << m;
  }
  // The exact quotients end in .696 and .44, so this raw value is rounded up and the next one
  // down.
  EXPECT_EQ(Pt::from_milli(595276).raw(), 2556690952094);
  EXPECT_EQ(Pt::from_milli(841890).raw(), 3615890016829);
  // raw * 1000 / 2^32 == 7812.5 exactly.
  EXPECT_EQ(Pt::from_raw(125 * (std::int64_t{1} << 28)).to_milli(), 7813);
  // Adding a half and flooring would give -7812 here.
  EXPECT_EQ(Pt::from_raw(-125 * (std::int64_t{1} << 28)).to_milli(), -7813);
  EXPECT_EQ(Pt::from_raw(kMax).to_milli(), 2147483648000);
  EXPECT_EQ(Pt::from_raw(kMin).to_milli(), -2147483648000);
}

TEST(PtMilli, SaturatesOutsideTheRangeEvenForHugeCounts) {
  // Scales to exactly 2^63, one more than kMax.
  EXPECT_EQ(Pt::from_milli(2147483648000).raw(), kMax);
  EXPECT_EQ(Pt::from_milli(-2147483648001).raw(), kMin);
  // Scaling 2^120 by 2^32 overflows even 128 bits, so the count has to be bounded before it is
  // multiplied.
  const __int128 huge = __int128{1} << 120;
  EXPECT_EQ(Pt::from_milli(huge).raw(), kMax);
  EXPECT_EQ(Pt::from_milli(-huge).raw(), kMin);
  EXPECT_EQ(Pt::from_milli(std::numeric_limits<__int128>::min()).raw(), kMin);
}

TEST(PtArithmetic, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    std::int64_t m;
    std::int32_t num, den;
    std::int64_t expected_milli;
  };
  // Halving 5 thousandths must give 3, which only works on counts: the raw value 21474836 halves
  // to 10737418, just under 2.5 thousandths, and would round to 2. The sign may come from any of
  // the three operands.
  const Case cases[] = {
      {12000, 556, 1000, 6672},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {5, -1, 2, -3},
      {5, 1, -2, -3},
      {12000, 7, 0, 0},
      {0, 7, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(milli(c.m).mul_div(c.num, c.den), milli(c.expected_milli))
        << c.m << " * " << c.num << " / " << c.den;
  }
  // Out-of-range quotients saturate by sign; the 128-bit product never wraps.
  constexpr std::int32_t i32max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t i32min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(milli(2147483647000).mul_div(i32max, 1).raw(), kMax);
  EXPECT_EQ(milli(-2147483648000).mul_div(i32min, -1).raw(), kMin);
  // The quotient is in range and equals kMin exactly, though the product before the division needs
  // more than 64 bits.
  EXPECT_EQ(milli(-2147483648000).mul_div(i32min, i32min).raw(), kMin);
}

TEST(PtArithmetic, AddAndSubSaturateAndSnapToTheGrid) {
  const Pt top = Pt::from_raw(kMax - 5);
  EXPECT_EQ(top.add(top).raw(), kMax);
  const Pt bottom = Pt::from_raw(kMin + 5);
  EXPECT_EQ(bottom.add(bottom).raw(), kMin);
  EXPECT_EQ(bottom.sub(top).raw(), kMin);
  EXPECT_EQ(top.sub(bottom).raw(), kMax);
  // Operands below half a thousandth vanish.
  EXPECT_EQ(Pt::from_raw(1).add(Pt::from_raw(1)).raw(), 0);
  EXPECT_EQ(milli(1500).add(milli(-2250)), milli(-750));
  EXPECT_EQ(milli(1500).sub(milli(-2250)), milli(3750));
}

TEST(PtArithmetic, DivInt) {
  EXPECT_EQ(milli(12000).div_int(0).raw(), 0);
  EXPECT_EQ(milli(10000).div_int(3), milli(3333));
  EXPECT_EQ(milli(5).div_int(2), milli(3));
  EXPECT_EQ(milli(-5).div_int(2), milli(-3));
  // The quotient 2147483648000 is one thousandth past the largest count in range.
  EXPECT_EQ(milli(-2147483648000).div_int(-1).raw(), kMax);
}

TEST(PtArithmetic, MulF32) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(milli(12000).mul_f32(nan).raw(), 0);
  EXPECT_EQ(milli(12000).mul_f32(std::numeric_limits<float>::infinity()).raw(), 0);
  // The float product overflows: zero, not a saturated value.
  EXPECT_EQ(Pt::from_f32(1e9f).mul_f32(1e38f).raw(), 0);
  EXPECT_EQ(milli(2000).mul_f32(1.5f), milli(3000));
  EXPECT_EQ(milli(10000).mul_f32(-0.3333f), milli(-3333));
  // Finite but beyond the range: saturates through from_f32.
  EXPECT_EQ(Pt::from_f32(1e9f).mul_f32(10.0f).raw(), kMax);
}

TEST(PtToF32, NearestFloat) {
  EXPECT_EQ(Pt::from_raw(1).to_f32(), 0x1p-32f);
  EXPECT_FLOAT_EQ(Pt::from_raw(1).to_f32(), 2.3283064e-10f);
  EXPECT_EQ(Pt::from_raw(kMin).to_f32(), -2147483648.0f);
  // kMax is 2^31 - 2^-32, which no float can hold, so it rounds up to 2^31.
  EXPECT_EQ(Pt::from_raw(kMax).to_f32(), 2147483648.0f);
  EXPECT_EQ(Pt::from_raw(0).to_f32(), 0.0f);
  // -0.0f compares equal to 0.0f, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(Pt::from_raw(0).to_f32()));
  EXPECT_EQ(milli(12500).to_f32(), 12.5f);
  // 2^24 + 1 is not a float: ties to the even neighbour 2^24.
  EXPECT_EQ(Pt::from_raw((std::int64_t{1} << 24) + 1).to_f32(), 0x1p-8f);
}

TEST(Size, FromInchesAndMillimetres) {
  const Size letter = Size::from_inches(8.5f, 11.0f);
  EXPECT_EQ(letter.width, milli(612000));
  EXPECT_EQ(letter.height, milli(792000));

  // 210 / 25.4 * 72 is about 595.2756, which snaps to 595276 thousandths.
  const Size a4 = Size::from_mm(210.0f, 297.0f);
  EXPECT_EQ(a4.width.raw(), 2556690952094);
  EXPECT_EQ(a4.height.raw(), 3615890016829);
  EXPECT_EQ(Size::from_mm(148.0f, 210.0f).width.raw(), 1801859039756);

  // A non-finite product zeroes that side only.
  const Size half = Size::from_inches(std::numeric_limits<float>::infinity(), 1.0f);
  EXPECT_EQ(half.width.raw(), 0);
  EXPECT_EQ(half.height, milli(72000));
  // The factor 72 has to be applied first: 1e38 * 72 overflows a float and gives 0, whereas 1e38 /
  // 25.4 * 72 stays finite at about 2.8e38 and would saturate.
  EXPECT_EQ(Size::from_mm(1e38f, 1.0f).width.raw(), 0);
}

TEST(Color, EqualityIsFloatEquality) {
  EXPECT_EQ((Color{0.0f, 0.5f, 1.0f}), (Color{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ((Color{-0.0f, 0.0f, 0.0f}), Color{});
  EXPECT_NE((Color{0.0f, 0.5f, 1.0f}), (Color{0.0f, 0.5f, 0.999f}));
  const Color nan{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  EXPECT_FALSE(nan == nan);
}

}  // namespace
}  // namespace qv::canvas
