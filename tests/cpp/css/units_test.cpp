/*
 * Checks that absolute CSS lengths convert to pixels by a fixed factor, that relative ones give no
 * result, and that unit names are found in any letter case.
 */
#include "css/units.h"

#include <gtest/gtest.h>

namespace qv::css {
namespace {

TEST(Units, AbsoluteLengthsToPixels) {
  struct Case {
    LengthUnit unit;
    float px_per_unit;
  };
  // The factors follow from 96 pixels to the inch: a centimetre is 96 / 2.54, a point 96 / 72 and
  // a pica 16.
  const Case cases[] = {
      {LengthUnit::Px, 1.0f},        {LengthUnit::In, 96.0f},      {LengthUnit::Cm, 37.795277f},
      {LengthUnit::Mm, 3.7795277f},  {LengthUnit::Q, 0.9448819f},  {LengthUnit::Pt, 1.3333334f},
      {LengthUnit::Pc, 16.0f},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ compares floats exactly, so a factor that differs in its last bit can fail here.
    EXPECT_EQ(absolute_length_to_px(2.5f, c.unit), 2.5f * c.px_per_unit) << unit_name(c.unit);
    EXPECT_TRUE(is_absolute(c.unit));
  }
  for (LengthUnit relative : {LengthUnit::Em, LengthUnit::Rem, LengthUnit::Vw, LengthUnit::Ch,
                              LengthUnit::Cqmin, LengthUnit::Dvh}) {
    EXPECT_FALSE(absolute_length_to_px(1.0f, relative)) << unit_name(relative);
  }
}

TEST(Units, NamesInAnyCase) {
  EXPECT_EQ(length_unit_from_name("PX"), LengthUnit::Px);
  EXPECT_EQ(length_unit_from_name("Q"), LengthUnit::Q);
  EXPECT_EQ(length_unit_from_name("vMax"), LengthUnit::Vmax);
  EXPECT_FALSE(length_unit_from_name("p x"));
  EXPECT_FALSE(length_unit_from_name(""));
  EXPECT_EQ(angle_unit_from_name("TURN"), AngleUnit::Turn);
  EXPECT_EQ(time_unit_from_name("MS"), TimeUnit::Ms);
  EXPECT_EQ(resolution_unit_from_name("x"), ResolutionUnit::Dppx);
  EXPECT_EQ(resolution_unit_from_name("DPPX"), ResolutionUnit::Dppx);
  EXPECT_FALSE(resolution_unit_from_name("dpp"));
  // Every length unit name reads back as its unit.
  for (int u = 0; u <= static_cast<int>(LengthUnit::Cqmax); ++u) {
    auto unit = static_cast<LengthUnit>(u);
    EXPECT_EQ(length_unit_from_name(unit_name(unit)), unit) << unit_name(unit);
  }
}

}  // namespace
}  // namespace qv::css
