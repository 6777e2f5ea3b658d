#include "canvas/gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::canvas {
namespace {

const Color kRed{1.0f, 0.0f, 0.0f};
const Color kClear{0.0f, 0.0f, 0.0f, 0.0f};

// Premultiplied interpolation: from transparent the colour is the other
// end's throughout, only the alpha ramps; between two partial alphas the
// colour leans to the more opaque end.
TEST(GradientRamp, TranslucentStopsInterpolatePremultiplied) {
  const std::vector<ShadingStop> fade{{0.0f, kClear}, {1.0f, kRed}};
  EXPECT_EQ(premultiplied_stops(fade),
            (std::vector<ShadingStop>{{0.0f, Color{1, 0, 0, 0}}, {1.0f, Color{1, 0, 0, 1}}}));
  const Color mid = ramp_color_at(fade, 0.5f);
  EXPECT_EQ(mid, (Color{1.0f, 0.0f, 0.0f, 0.5f}));

  const std::vector<ShadingStop> partial{{0.0f, Color{0, 0, 1, 0.25f}}, {1.0f, Color{1, 0, 0, 0.75f}}};
  const std::vector<ShadingStop> cut = premultiplied_stops(partial);
  ASSERT_EQ(cut.size(), kPremultipliedPieces + 1);
  const Color half = cut[kPremultipliedPieces / 2].color;
  EXPECT_FLOAT_EQ(half.a, 0.5f);
  EXPECT_FLOAT_EQ(half.r, 0.75f);  // (0.5 * 0.75) / 0.5
  EXPECT_FLOAT_EQ(half.b, 0.25f);

  // Opaque ramps are left exactly as they are.
  const std::vector<ShadingStop> opaque{{0.0f, kRed}, {0.5f, kRed}, {0.5f, Color{0, 0, 1}}, {1.0f, Color{0, 0, 1}}};
  EXPECT_EQ(premultiplied_stops(opaque), opaque);
  EXPECT_FALSE(has_translucent_stop(opaque));
  EXPECT_TRUE(has_translucent_stop(fade));
}

TEST(GradientRamp, RepeatsCoverTheLineAndTooFineOnesAverage) {
  // Stripes: red on [0, 0.1), white on [0.1, 0.2), over [0, 1].
  const std::vector<ShadingStop> period{{0.0f, kRed}, {0.1f, kRed}, {0.1f, Color{1, 1, 1}}, {0.2f, Color{1, 1, 1}}};
  const std::vector<ShadingStop> out = repeated_stops(period);
  EXPECT_EQ(out.front().offset, 0.0f);
  EXPECT_EQ(out.back().offset, 1.0f);
  for (float t : {0.05f, 0.25f, 0.45f, 0.85f}) EXPECT_EQ(ramp_color_at(out, t), kRed) << t;
  for (float t : {0.15f, 0.35f, 0.55f}) EXPECT_EQ(ramp_color_at(out, t), (Color{1, 1, 1})) << t;
  // A span that starts past 0 repeats backwards too.
  const std::vector<ShadingStop> late = repeated_stops({{0.3f, kRed}, {0.5f, Color{0, 0, 1}}});
  EXPECT_NEAR(ramp_color_at(late, 0.15f).r, 0.75f, 1e-5f);
  // Nothing to repeat, or far too many repeats: the mean colour.
  for (const auto& stops : {std::vector<ShadingStop>{{0.5f, kRed}, {0.5f, Color{0, 0, 1}}},
                            std::vector<ShadingStop>{{0.0f, kRed}, {1e-5f, Color{0, 0, 1}}}}) {
    const std::vector<ShadingStop> mean = repeated_stops(stops);
    ASSERT_EQ(mean.size(), 2u);
    EXPECT_NEAR(mean[0].color.r, 0.5f, 1e-5f);
    EXPECT_NEAR(mean[0].color.b, 0.5f, 1e-5f);
  }
}

TEST(GradientRamp, LengthsResolveAgainstTheLine) {
  using P = background::StopPosition;
  const std::vector<ShadingStop> stops{{0, kRed}, {0, kRed}, {0, kRed}, {0, kRed}};
  const std::vector<P> positions{{P::Kind::Length, 0.0f}, {}, {P::Kind::Fraction, 0.5f}, {P::Kind::Length, 150.0f}};
  std::vector<float> offsets;
  for (const ShadingStop& s : stops_for_line(stops, positions, 200.0f)) offsets.push_back(s.offset);
  EXPECT_EQ(offsets, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  // A line of no length puts every length at 0.
  offsets.clear();
  for (const ShadingStop& s : stops_for_line(stops, positions, 0.0f)) offsets.push_back(s.offset);
  EXPECT_EQ(offsets, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.5f}));
}

TEST(GradientRamp, ManyStopsAreSampledDown) {
  std::vector<ShadingStop> many;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    many.push_back({static_cast<float>(i) / (n - 1), i % 2 == 0 ? kRed : Color{0, 0, 1}});
  }
  const std::vector<ShadingStop> few = resampled_stops(many, 4096);
  ASSERT_EQ(few.size(), 4096u);
  EXPECT_EQ(few.front().offset, 0.0f);
  EXPECT_EQ(few.back().offset, 1.0f);
  for (std::size_t i = 1; i < few.size(); ++i) EXPECT_LE(few[i - 1].offset, few[i].offset);
  const std::vector<ShadingStop> two{{0.0f, kRed}, {1.0f, kClear}};
  EXPECT_EQ(resampled_stops(two, 4096), two);
}

}  // namespace
}  // namespace qv::canvas

namespace qv::canvas {
namespace {

// Stops keep their place on the line outside 0..1; cut to the line, the
// colours at its ends are interpolated from them.
TEST(GradientRamp, StopsOutsideTheLineKeepTheirPlace) {
  const std::optional<float> given[] = {-1.0f, std::nullopt, 2.0f};
  EXPECT_EQ(resolve_stop_offsets(given), (std::vector<float>{-1.0f, 0.5f, 2.0f}));
  const std::optional<float> backwards[] = {0.5f, -0.5f, 1.5f};
  EXPECT_EQ(resolve_stop_offsets(backwards), (std::vector<float>{0.5f, 0.5f, 1.5f}));

  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, lime{0, 1, 0, 1};
  const auto cut = stops_within_line({{-1.0f, red}, {1.0f, blue}});
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].offset, 0.0f);
  EXPECT_NEAR(cut[0].color.r, 0.5f, 1e-6f);
  EXPECT_NEAR(cut[0].color.b, 0.5f, 1e-6f);
  EXPECT_EQ(cut[1].offset, 1.0f);

  const auto both = stops_within_line({{-0.5f, red}, {0.5f, lime}, {1.5f, blue}});
  ASSERT_EQ(both.size(), 3u);
  EXPECT_NEAR(both[0].color.r, 0.5f, 1e-6f);
  EXPECT_NEAR(both[0].color.g, 0.5f, 1e-6f);
  EXPECT_EQ(both[1].offset, 0.5f);
  EXPECT_NEAR(both[2].color.g, 0.5f, 1e-6f);
  EXPECT_NEAR(both[2].color.b, 0.5f, 1e-6f);

  // A hard stop at 0 is kept; cut from before the line, the colour after
  // it starts the line.
  const auto hard = stops_within_line({{0.0f, red}, {0.0f, blue}, {2.0f, lime}});
  ASSERT_EQ(hard.size(), 3u);
  EXPECT_EQ(hard[1].offset, 0.0f);
  EXPECT_EQ(hard[1].color.b, 1.0f);
  EXPECT_NEAR(hard[2].color.g, 0.5f, 1e-6f);
  const auto hard_before = stops_within_line({{-1.0f, lime}, {0.0f, red}, {0.0f, blue}, {1.0f, blue}});
  EXPECT_EQ(hard_before.front().color.b, 1.0f);
  EXPECT_EQ(hard_before.front().color.r, 0.0f);

  // A ramp within the line is returned as it was.
  const std::vector<ShadingStop> inside{{0.0f, red}, {1.0f, blue}};
  EXPECT_EQ(stops_within_line(inside), inside);
}

}  // namespace
}  // namespace qv::canvas
