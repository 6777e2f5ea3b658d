// Length::resolve as the layout code relies on it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_flowables.h"
#include "style/record/values.h"

namespace qv::layout {
namespace {

using style::Length;
using style::LengthMix;
using testing::pt;

// Comparison is exact, so percent(0.1f) has to give 10 pt although the float is not quite a tenth.
// Keywords and non-finite factors resolve to 0. In a calc only the non-finite term drops out: 10
// pt + nan + 1em + inf leaves 10 + 12 = 22, while the finite mix gives 10 + 0.5 * 100 + 12 = 72.
TEST(LengthResolution, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The numbers are in points; font is the base for em and root the base for rem.
  struct Case {
    Length length;
    double base, font, root, expected;
  } cases[] = {
      {Length::percent(0.5f), 100, 12, 16, 50},
      {Length::percent(0.1f), 100, 12, 16, 10},
      {Length::em(1.5f), 100, 12, 16, 18},
      {Length::rem(1.5f), 100, 12, 16, 24},
      {Length::auto_(), 100, 12, 16, 0},
      {Length::inherit(), 100, 12, 16, 0},
      {Length::initial(), 100, 12, 16, 0},
      {Length::percent(0.5f), 0, 12, 16, 0},
      {Length::em(-2.0f), 100, 12, 16, -24},
      {Length::em(inf), 100, 12, 16, 0},
      {Length::em(nan), 100, 12, 16, 0},
      {Length::em(3e38f), 100, 12, 16, 0},  // the product overflows the float range
      {Length::calc(LengthMix{pt(10), 0.5f, 1.0f, 0}), 100, 12, 16, 72},
      {Length::calc(LengthMix{pt(10), nan, 1.0f, inf}), 100, 12, 16, 22},
      {Length::calc(LengthMix{Pt(), 0.5f, 0, 0}), 0.0005, 12, 16, 0},
      {Length::points(pt(7.25)), 100, 12, 16, 7.25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.length.resolve(pt(c.base), pt(c.font), pt(c.root)), pt(c.expected))
        << "kind " << c.length.code() << " expected " << c.expected;
  }
}

// Here the products, such as 1e30 * 1000 = 1e33, still fit a float, so they are held at the bound
// rather than counted as 0 like the overflowing em in the table above.
TEST(LengthResolution, SaturatesAtTheUsedLengthBoundInsteadOfWrapping) {
  const Pt big = Pt::from_raw(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Length::percent(1e30f).resolve(pt(1000), pt(12), pt(12)), style::kMaxUsedLength);
  // The points part is already the largest raw value, so adding anything positive to it in 64 bits
  // would overflow.
  EXPECT_EQ(Length::calc(LengthMix{big, 0, 0, 1e30f}).resolve(Pt(), Pt(), pt(1000)), style::kMaxUsedLength);
  // The bound is symmetric: a huge negative length stops at its negation.
  EXPECT_EQ(Length::percent(-1e30f).resolve(pt(1000), pt(12), pt(12)), Pt().sub(style::kMaxUsedLength));
}

// The arguments are the offset, the percentage, then the bound, with a second bound for Clamp. The
// offset joins the percentage before the comparison: min(100% - 20pt, 300pt) against 400 is
// min(380, 300) = 300, where subtracting it afterwards would give 280. A bad percentage still
// leaves the offset, so max(5 + 0, 1) = 5.
TEST(LengthResolution, ComparisonsWithAPercentage) {
  using style::LengthCombine;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Length length;
    double base, expected;
  } cases[] = {
      // min(100%, 300pt) on both sides of its turning point.
      {Length::compared(LengthCombine::Min, Pt(), 1.0f, 300), 200, 200},
      {Length::compared(LengthCombine::Min, Pt(), 1.0f, 300), 500, 300},
      {Length::compared(LengthCombine::Max, Pt(), 0.5f, 100), 100, 100},
      {Length::compared(LengthCombine::Max, Pt(), 0.5f, 100), 400, 200},
      // min(100% - 20pt, 300pt): the offset belongs to the compared side.
      {Length::compared(LengthCombine::Min, pt(-20), 1.0f, 300), 200, 180},
      {Length::compared(LengthCombine::Min, pt(-20), 1.0f, 300), 400, 300},
      // clamp(100pt, 50%, 300pt): below, between and above.
      {Length::compared(LengthCombine::Clamp, Pt(), 0.5f, 100, 300), 100, 100},
      {Length::compared(LengthCombine::Clamp, Pt(), 0.5f, 100, 300), 400, 200},
      {Length::compared(LengthCombine::Clamp, Pt(), 0.5f, 100, 300), 1000, 300},
      // A non-finite bound counts as 0 pt, a non-finite percentage as 0.
      {Length::compared(LengthCombine::Min, Pt(), 1.0f, nan), 200, 0},
      {Length::compared(LengthCombine::Max, Pt(), 1.0f, inf), 200, 200},
      {Length::compared(LengthCombine::Max, pt(5), nan, 1), 200, 5},
  };
  // The font sizes are the same for all cases, since no comparison here has an em or rem part.
  for (const Case& c : cases) {
    EXPECT_EQ(c.length.resolve(pt(c.base), pt(12), pt(16)), pt(c.expected))
        << c.length.fmt_css() << " against " << c.base;
  }
  // The used-length bound holds for a huge base and a huge bound alike.
  EXPECT_EQ(Length::compared(LengthCombine::Max, Pt(), 1e30f, 0).resolve(pt(1000), pt(12), pt(12)),
            style::kMaxUsedLength);
  // 3e38 is still a finite float, so this bound is not counted as 0 but wins over the 1 pt
  // percentage and is then held at the limit.
  EXPECT_EQ(Length::compared(LengthCombine::Max, Pt(), 1.0f, 3e38f).resolve(pt(1), pt(12), pt(12)),
            style::kMaxUsedLength);
  // A comparison is not the sum of its parts.
  const Length a = Length::compared(LengthCombine::Min, Pt(), 1.0f, 300);
  // The mix is a's own, so equality has to look at how the parts are combined as well.
  EXPECT_FALSE(a == Length::calc(a.mix));
  EXPECT_FALSE(a == Length::compared(LengthCombine::Max, Pt(), 1.0f, 300));
  EXPECT_TRUE(a == Length::compared(LengthCombine::Min, Pt(), 1.0f, 300));
}

}  // namespace
}  // namespace qv::layout
