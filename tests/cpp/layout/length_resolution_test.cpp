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

TEST(LengthResolution, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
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

TEST(LengthResolution, SaturatesAtTheUsedLengthBoundInsteadOfWrapping) {
  const Pt big = Pt::from_raw(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Length::percent(1e30f).resolve(pt(1000), pt(12), pt(12)), style::kMaxUsedLength);
  EXPECT_EQ(Length::calc(LengthMix{big, 0, 0, 1e30f}).resolve(Pt(), Pt(), pt(1000)), style::kMaxUsedLength);
  EXPECT_EQ(Length::percent(-1e30f).resolve(pt(1000), pt(12), pt(12)), Pt().sub(style::kMaxUsedLength));
}

}  // namespace
}  // namespace qv::layout
