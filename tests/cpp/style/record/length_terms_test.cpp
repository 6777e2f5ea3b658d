/*
 * Checks how lengths become points in fixed-point arithmetic. LengthTerms combines a fixed amount
 * with multiples of font, root and viewport sizes, and to_pt adds them up and rounds to a
 * thousandth of a point. Length carries float factors and resolves against a base, a font size and
 * a root size. The two treat extremes differently: fixed-point products saturate at the limits of
 * Pt, while Length drops non-finite terms and clamps the result to kMaxUsedLength.
 */
#include "style/record/length_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "style/record/values.h"

namespace qv::style {
namespace {

Pt pt(std::int64_t milli) { return Pt::from_milli(milli); }
// A Factor has 32 fractional bits, so one is 2^32 and a half is 2^31.
constexpr Factor kHalf = Factor{1} << 31;
constexpr Pt kMax = Pt::from_raw(std::numeric_limits<std::int64_t>::max());
constexpr Pt kMin = Pt::from_raw(std::numeric_limits<std::int64_t>::min());

TEST(LengthTerms, ResolvesOntoTheThousandthGrid) {
  struct Case {
    const char* what;
    LengthTerms terms;
    Pt font, root, vw, vh;
    Pt want;
  };
  LengthTerms third;
  // Integer division truncates, so 10 pt times this factor falls just short of 3.3333 pt and
  // rounds to 3.333.
  third.em = (Factor{1} << 32) / 3;  // just below 1/3
  LengthTerms em15;
  em15.pt = pt(2000);
  // Three halves make 1.5 em; with a 10 pt font and the fixed 2 pt the total is 2 + 15 = 17 pt.
  em15.em = 3 * kHalf;
  LengthTerms vw50;
  vw50.vw = kHalf;
  LengthTerms vmin50;
  vmin50.vmin = kHalf;
  LengthTerms vmax50;
  vmax50.vmax = kHalf;
  LengthTerms rem2;
  rem2.rem = 2 * kFactorOne;
  LengthTerms negative;
  negative.em = -kFactorOne;
  LengthTerms fine_pos;
  // Scaling by 2^32 writes the raw value directly, since from_milli cannot express a fraction of a
  // thousandth.
  fine_pos.pt = Pt::from_raw(static_cast<std::int64_t>(0.0006 * 4294967296.0));
  LengthTerms fine_small;
  fine_small.pt = Pt::from_raw(static_cast<std::int64_t>(0.0004 * 4294967296.0));
  LengthTerms fine_neg;
  fine_neg.pt = Pt::from_raw(static_cast<std::int64_t>(-0.0006 * 4294967296.0));
  // The table passes these as (w, h) for portrait and (h, w) for landscape. Half of vmin is 595.28
  // / 2 = 297.64 either way, and half of vmax is 841.89 / 2 = 420.945.
  const Pt w = Pt::from_f32(595.28f), h = Pt::from_f32(841.89f);

  const Case cases[] = {
      {"all zero", LengthTerms{}, pt(10000), pt(12000), w, h, Pt()},
      {"2pt + 1.5em", em15, pt(10000), pt(12000), Pt(), Pt(), pt(17000)},
      {"em 1/3", third, pt(10000), pt(12000), Pt(), Pt(), pt(3333)},
      {"0.0006pt", fine_pos, Pt(), Pt(), Pt(), Pt(), pt(1)},
      {"0.0004pt", fine_small, Pt(), Pt(), Pt(), Pt(), Pt()},
      {"-0.0006pt", fine_neg, Pt(), Pt(), Pt(), Pt(), pt(-1)},
      {"50vw", vw50, Pt(), Pt(), w, h, pt(297640)},
      {"50vw no viewport", vw50, Pt(), Pt(), Pt(), Pt(), Pt()},
      {"50vmin landscape", vmin50, Pt(), Pt(), h, w, pt(297640)},
      {"50vmin portrait", vmin50, Pt(), Pt(), w, h, pt(297640)},
      {"50vmax landscape", vmax50, Pt(), Pt(), h, w, pt(420945)},
      {"2rem uses root", rem2, pt(10000), pt(12000), Pt(), Pt(), pt(24000)},
      {"negative em", negative, pt(10000), pt(12000), Pt(), Pt(), pt(-10000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.terms.to_pt(c.font, c.root, c.vw, c.vh), c.want) << c.what;
  }
}

TEST(LengthTerms, HugeProductsSaturateInsteadOfWrapping) {
  // The low 64 bits of these products would wrap to a wrong, often
  // sign-flipped size.
  EXPECT_EQ(saturating_product(std::numeric_limits<Factor>::max(), pt(1000000)), kMax);
  // The sign of the true product picks the limit: negative times positive gives the minimum, and
  // two negatives give the maximum.
  EXPECT_EQ(saturating_product(std::numeric_limits<Factor>::min(), pt(1000000)), kMin);
  EXPECT_EQ(saturating_product(std::numeric_limits<Factor>::min(), pt(-1000000)), kMax);
  // In range the product is exact, rounded toward negative infinity.
  EXPECT_EQ(saturating_product(kHalf, Pt::from_raw(3)), Pt::from_raw(1));
  // The true product is -1.5 raw units, so flooring gives -2 where truncation would give -1.
  EXPECT_EQ(saturating_product(-kHalf, Pt::from_raw(3)), Pt::from_raw(-2));

  LengthTerms huge;
  // 2^60 over 2^32 is 2^28 em, about 2.7e11 pt at this font size, far above the roughly 2.1e9 pt
  // that Pt can hold.
  huge.em = Factor{1} << 60;  // 2^28 em of 1000 pt
  EXPECT_EQ(huge.to_pt(pt(1000000), Pt(), Pt(), Pt()), kMax);
  huge.em = -(Factor{1} << 60);
  EXPECT_EQ(huge.to_pt(pt(1000000), Pt(), Pt(), Pt()), kMin);
  // Saturated terms keep saturating through the sum.
  LengthTerms both;
  // Both the fixed part and the em product already sit at the maximum, so a plain addition would
  // overflow.
  both.pt = kMax;
  both.em = kFactorOne;
  EXPECT_EQ(both.to_pt(kMax, Pt(), Pt(), Pt()), kMax);
}

TEST(LengthResolve, ProductTermsAndCalc) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Length length;
    Pt base, font, root;
    Pt want;
  };
  // calc takes its parts in the order points, percent, em, rem. The first calc case is 10 + 0.5 *
  // 100 + 1 * 12 = 72 pt; with a NaN percent only that term drops out, leaving 10 + 12 = 22. A
  // product beyond float range, such as 1e38 * 100, counts as zero, whereas a finite one such as
  // 1e6 * 100 is clamped to the limit.
  const Case cases[] = {
      {"50% of 100", Length::percent(0.5f), pt(100000), pt(12000), pt(16000), pt(50000)},
      {"10% of 100", Length::percent(0.1f), pt(100000), pt(12000), pt(16000), pt(10000)},
      {"1.5em", Length::em(1.5f), pt(100000), pt(12000), pt(16000), pt(18000)},
      {"1.5rem", Length::rem(1.5f), pt(100000), pt(12000), pt(16000), pt(24000)},
      {"pt", Length::points(pt(-2500)), pt(100000), pt(12000), pt(16000), pt(-2500)},
      {"auto", Length::auto_(), pt(100000), pt(12000), pt(16000), Pt()},
      {"inherit", Length::inherit(), pt(100000), pt(12000), pt(16000), Pt()},
      {"initial", Length::initial(), pt(100000), pt(12000), pt(16000), Pt()},
      {"base 0", Length::percent(0.5f), Pt(), pt(12000), pt(16000), Pt()},
      {"negative", Length::percent(-0.25f), pt(100000), pt(12000), pt(16000), pt(-25000)},
      {"NaN factor", Length::em(nan), pt(100000), pt(12000), pt(16000), Pt()},
      {"inf factor", Length::em(inf), pt(100000), pt(12000), pt(16000), Pt()},
      {"overflowing product", Length::percent(1e38f), pt(100000), pt(12000), pt(16000), Pt()},
      {"calc 10pt+50%+1em", Length::calc({pt(10000), 0.5f, 1.0f, 0.0f}), pt(100000), pt(12000),
       pt(16000), pt(72000)},
      {"calc NaN term", Length::calc({pt(10000), nan, 1.0f, 0.0f}), pt(100000), pt(12000),
       pt(16000), pt(22000)},
      {"calc tiny term", Length::calc({pt(10000), 0.5f, 0.0f, 0.0f}),
       Pt::from_raw(static_cast<std::int64_t>(0.0005 * 4294967296.0)), pt(12000), pt(16000),
       pt(10000)},
      // Used lengths stop at 2^25 px either way, however large the input.
      {"calc saturates", Length::calc({kMax, 0.5f, 0.0f, 0.0f}), pt(100000), pt(12000), pt(16000),
       kMaxUsedLength},
      {"1e9px", Length::points(Pt::from_f32(7.5e8f)), pt(100000), pt(12000), pt(16000), kMaxUsedLength},
      {"-1e9px", Length::points(Pt::from_f32(-7.5e8f)), pt(100000), pt(12000), pt(16000),
       Pt().sub(kMaxUsedLength)},
      {"just inside", Length::points(kMaxUsedLength), pt(100000), pt(12000), pt(16000), kMaxUsedLength},
      {"huge percent", Length::percent(1e6f), pt(100000), pt(12000), pt(16000), kMaxUsedLength},
      {"huge em", Length::em(-1e9f), pt(100000), pt(12000), pt(16000), Pt().sub(kMaxUsedLength)},
      {"huge calc rem", Length::calc({pt(10000), 0.0f, 0.0f, 1e9f}), pt(100000), pt(12000), pt(16000),
       kMaxUsedLength},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.length.resolve(c.base, c.font, c.root), c.want) << c.what;
  }
}

TEST(LengthEquality, KindsThenPayloads) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Length::percent(0.5f), Length::percent(0.5f));
  EXPECT_NE(Length::percent(0.5f), Length::em(0.5f));
  // Payloads compare as floats, so a NaN length is unequal even to one built the same way.
  EXPECT_NE(Length::em(nan), Length::em(nan));
  // A payload left behind in a payload-free kind does not count.
  Length a = Length::auto_();
  // Only kinds that use the payload compare it, so writing mix.pt on an auto length must not
  // affect equality.
  a.mix.pt = pt(5000);
  EXPECT_EQ(a, Length::auto_());
  EXPECT_NE(Length::calc({pt(1000), 0.5f, 0, 0}), Length::calc({pt(2000), 0.5f, 0, 0}));
}

}  // namespace
}  // namespace qv::style
