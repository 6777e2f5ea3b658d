/*
 * Checks the reading of linear, radial and conic gradients from CSS text into the paint types the
 * canvas draws. A gradient text is split into pieces; the first may be a direction or header, and
 * the others are stops whose missing offsets are filled in afterwards. The plain parsers are
 * tested first, then the variants that take a computed style and a variable lookup, for which a
 * small fake lookup is defined. The two families differ on a stop that does not read: the plain
 * one drops it, the other gives up the gradient.
 */
#include "style/values/gradient.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style {
namespace {

using canvas::background::ConicGradient;
using canvas::background::LinearGradient;
using canvas::background::RadialGradient;

const Color kRed{1.0f, 0.0f, 0.0f};
const Color kBlue{0.0f, 0.0f, 1.0f};

std::vector<float> offsets(const std::vector<ShadingStop>& stops) {
  std::vector<float> out;
  for (const ShadingStop& s : stops) out.push_back(s.offset);
  return out;
}

// Yields nothing both when parsing failed and when the paint holds another gradient type, so a
// has_value() check on the result covers both.
template <class T>
std::optional<T> as(const std::optional<BackgroundPaint>& p) {
  if (!p) return std::nullopt;
  if (const T* v = std::get_if<T>(&p->v)) return *v;
  return std::nullopt;
}

TEST(LinearGradient, DirectionsAndDefaults) {
  struct Case {
    const char* text;
    float angle;
  };
  // Corners are fixed multiples of 45 degrees and do not depend on the shape of the box. An
  // explicit angle is stored as written, so -30deg is not turned into 330. Where the first piece
  // is no direction, the angle falls back to 180, top to bottom.
  const Case cases[] = {
      {"linear-gradient(red, blue)", 180.0f},
      {"linear-gradient(to right, red, blue)", 90.0f},
      {"linear-gradient(to top, red, blue)", 0.0f},
      {"linear-gradient(to left, red, blue)", 270.0f},
      {"linear-gradient(to top right, red, blue)", 45.0f},
      {"linear-gradient(to bottom right, red, blue)", 135.0f},
      {"linear-gradient(to bottom left, red, blue)", 225.0f},
      {"linear-gradient(TO TOP LEFT, red, blue)", 315.0f},
      {"linear-gradient(45deg, red 0%, blue 100%)", 45.0f},
      {"linear-gradient(-30deg, red, blue)", -30.0f},
      {"linear-gradient(0.25turn, red, blue)", 180.0f},  // only degrees are a direction
      {"linear-gradient(to top top, red, blue)", 180.0f},
      {"linear-gradient(to left right, red, blue)", 180.0f},  // no direction; the piece fails as a stop
      {"repeating-linear-gradient(red 0%, blue 10%)", 180.0f},
      {"-webkit-linear-gradient(red, blue)", 180.0f},
  };
  for (const Case& c : cases) {
    const auto g = as<LinearGradient>(parse_linear_gradient(c.text));
    ASSERT_TRUE(g.has_value()) << c.text;
    EXPECT_FLOAT_EQ(g->angle_deg, c.angle) << c.text;
    // Two stops are expected even where the first piece was unreadable, which shows that it was
    // dropped and not counted as a stop.
    ASSERT_EQ(g->stops.size(), 2u) << c.text;
  }
  const auto g = as<LinearGradient>(parse_linear_gradient("linear-gradient(red, blue)"));
  EXPECT_EQ(g->stops[0], (ShadingStop{0.0f, kRed}));
  EXPECT_EQ(g->stops[1], (ShadingStop{1.0f, kBlue}));
  // The repeating form keeps its stops' offsets and repeats them when painted.
  const auto repeating = as<LinearGradient>(parse_linear_gradient("repeating-linear-gradient(red 0%, blue 10%)"));
  // The last offset stays at 0.1 and is not stretched to 1, because the distance between first and
  // last stop is the length of one repeat.
  EXPECT_EQ(offsets(repeating->stops), (std::vector<float>{0.0f, 0.1f}));
  EXPECT_TRUE(repeating->repeating);
  EXPECT_TRUE(as<RadialGradient>(parse_radial_gradient("repeating-radial-gradient(red, blue 10%)"))->repeating);
  EXPECT_FALSE(as<LinearGradient>(parse_linear_gradient("-webkit-linear-gradient(red, blue)"))->repeating);
  EXPECT_FALSE(as<LinearGradient>(parse_linear_gradient("linear-gradient(red, blue)"))->repeating);
}

TEST(LinearGradient, TooFewStopsAndUnreadableStops) {
  // A gradient needs two readable stops, its closing parenthesis and the right function name. With
  // "infdeg, red" the angle is dropped as a piece, which leaves one stop.
  for (const char* text : {"linear-gradient(red)", "linear-gradient(to right, red)", "linear-gradient()",
                           "linear-gradient(red, blue", "radial-gradient(red, blue)", "linear-gradient(infdeg, red)",
                           "linear-gradient(nonsense, bogus)"}) {
    EXPECT_FALSE(parse_linear_gradient(text).has_value()) << text;
  }
  const auto skipped = as<LinearGradient>(parse_linear_gradient("linear-gradient(red, nonsense, blue)"));
  ASSERT_TRUE(skipped.has_value());
  // The dropped middle piece takes no share of the spacing: the two stops left sit at 0 and 1, as
  // if it had not been written.
  EXPECT_EQ(offsets(skipped->stops), (std::vector<float>{0.0f, 1.0f}));
  // An infinite angle is no direction: the piece is tried as a stop and dropped.
  EXPECT_FLOAT_EQ(as<LinearGradient>(parse_linear_gradient("linear-gradient(infdeg, red, blue)"))->angle_deg, 180.0f);
}

TEST(GradientStops, OffsetResolution) {
  struct Case {
    const char* text;
    std::vector<float> expected;
  };
  // A missing first offset is 0, a missing last one is 1, and gaps between are spread evenly: with
  // blue at 0.5, green lands on 0.25. An offset smaller than one before it is raised, so in the
  // fifth case blue goes from 0.1 to 0.2, and green, lying between 0.2 and 0.2, gets 0.2 too.
  const Case cases[] = {
      {"linear-gradient(red, green, blue 50%)", {0.0f, 0.25f, 0.5f}},
      {"linear-gradient(red 80%, blue 20%)", {0.8f, 0.8f}},  // never decreasing
      {"linear-gradient(red 10px, blue)", {0.0f, 1.0f}},     // a length is resolved when painted
      {"linear-gradient(red, green, blue, white)", {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
      {"linear-gradient(red 20%, green, blue 10%, white)", {0.2f, 0.2f, 0.2f, 1.0f}},
      {"linear-gradient(red -50%, blue 150%)", {-0.5f, 1.5f}},  // kept outside the box
      {"linear-gradient(red nan%, blue 40%)", {0.0f, 0.4f}},  // not a number: no position
      {"linear-gradient(red 10%% 30%, blue)", {0.1f, 0.3f, 1.0f}},  // trailing "%" removed; two positions, two stops
  };
  for (const Case& c : cases) {
    const auto g = as<LinearGradient>(parse_linear_gradient(c.text));
    ASSERT_TRUE(g.has_value()) << c.text;
    const std::vector<float> got = offsets(g->stops);
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    // Filled-in offsets come from float arithmetic, so they are compared with a tolerance instead
    // of exactly.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << c.text << " #" << i;
  }
  // Called directly, the offset step answers a lone stop with an empty list.
  EXPECT_TRUE(parse_gradient_stops(std::vector<GradientStopSpec>{{kRed, 0.5f}}).empty());
}

TEST(GradientStops, LengthPositionsAreKeptForThePainter) {
  using Kind = canvas::background::StopPosition::Kind;
  using P = canvas::background::StopPosition;
  // A colour with two positions makes two stops of that colour, so two pieces give four stops. The
  // bare 0 counts as a length of 0 pt, and 10px and 20px become 7.5 and 15 pt.
  const auto g = as<LinearGradient>(
      parse_linear_gradient("repeating-linear-gradient(90deg, red 0 10px, white 10px 20px)"));
  ASSERT_TRUE(g.has_value());
  EXPECT_TRUE(g->repeating);
  ASSERT_EQ(g->stops.size(), 4u);
  EXPECT_EQ(g->positions, (std::vector<P>{{Kind::Length, 0.0f}, {Kind::Length, 7.5f}, {Kind::Length, 7.5f},
                                          {Kind::Length, 15.0f}}));
  // Fractions and missing positions beside a length; em is no absolute length.
  const auto mixed = as<LinearGradient>(parse_linear_gradient("linear-gradient(red 10%, green 2em, blue 30pt)"));
  // Once one stop has a length, positions holds an entry for each stop, and an empty entry marks
  // one that has no usable position.
  EXPECT_EQ(mixed->positions, (std::vector<P>{{Kind::Fraction, 0.1f}, {}, {Kind::Length, 30.0f}}));
  // Without a length the offsets are final.
  EXPECT_TRUE(as<LinearGradient>(parse_linear_gradient("linear-gradient(red 10%, blue)"))->positions.empty());
}

TEST(GradientStops, PlainReadingKeepsAlpha) {
  // A single stop leaves its position optional; offsets are filled in only when the whole list is
  // known.
  const auto stop = parse_gradient_stop("rgba(0, 0, 0, 0.5) 25%");
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(stop->color, (Color{0.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(stop->position, 0.25f);
  EXPECT_EQ(parse_gradient_stop("transparent")->color.a, 0.0f);
  // Without a style there is no current colour to look up, so the plain reader refuses the
  // keyword.
  EXPECT_FALSE(parse_gradient_stop("currentcolor").has_value());
  EXPECT_FALSE(parse_gradient_stop("").has_value());
}

TEST(RadialGradient, Headers) {
  struct Case {
    const char* text;
    float x, y;
  };
  // The centre is a fraction of the box from 0 to 1, despite the field's suffix, and is clamped to
  // it: "150% -20%" becomes 1 and 0. An axis that is not named stays at 0.5. With "at left 30%"
  // the number claims x, so "left" has no effect and y keeps its default.
  const Case cases[] = {
      {"radial-gradient(circle at 30% 40%, red, blue)", 0.3f, 0.4f},
      {"radial-gradient(circle, red, blue)", 0.5f, 0.5f},
      {"radial-gradient(circle at 10px 20px, red, blue)", 0.5f, 0.5f},  // no header; the piece is dropped
      {"radial-gradient(at left, red, blue)", 0.0f, 0.5f},
      {"radial-gradient(at right bottom, red, blue)", 1.0f, 1.0f},
      {"radial-gradient(ellipse farthest-corner at 0 100%, red, blue)", 0.0f, 1.0f},
      {"radial-gradient(farthest-corner, red, blue)", 0.5f, 0.5f},
      {"radial-gradient(at left 30%, red, blue)", 0.3f, 0.5f},  // a number goes to x first
      {"radial-gradient(at 150% -20%, red, blue)", 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const auto g = as<RadialGradient>(parse_radial_gradient(c.text));
    ASSERT_TRUE(g.has_value()) << c.text;
    EXPECT_FLOAT_EQ(g->center_x_pct, c.x) << c.text;
    EXPECT_FLOAT_EQ(g->center_y_pct, c.y) << c.text;
    EXPECT_EQ(g->stops.size(), 2u) << c.text;
  }
  // A piece that is no header must give nothing, because a plain colour can stand in the same
  // first place.
  EXPECT_FALSE(parse_radial_header("red").has_value());
  EXPECT_FALSE(parse_radial_header("circle at nowhere").has_value());
  EXPECT_FALSE(parse_gradient_position("inf%").has_value());
}

TEST(ConicGradient, HeadersAndStopPositions) {
  const auto g = as<ConicGradient>(parse_conic_gradient("conic-gradient(from 90deg at 25% 75%, red, blue)"));
  ASSERT_TRUE(g.has_value());
  EXPECT_FLOAT_EQ(g->start_angle_deg, 90.0f);
  EXPECT_FLOAT_EQ(g->center_x_pct, 0.25f);
  EXPECT_FLOAT_EQ(g->center_y_pct, 0.75f);

  // An angle without a unit is not read as degrees; the start stays at 0 and the gradient itself
  // survives.
  const auto no_unit = as<ConicGradient>(parse_conic_gradient("conic-gradient(from 45, red, blue)"));
  ASSERT_TRUE(no_unit.has_value());
  EXPECT_FLOAT_EQ(no_unit->start_angle_deg, 0.0f);

  // A full turn is offset 1, not wrapped to 0; otherwise both stops would fall on the same spot.
  EXPECT_EQ(offsets(as<ConicGradient>(parse_conic_gradient("conic-gradient(red 0deg, blue 360deg)"))->stops),
            (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(offsets(as<ConicGradient>(parse_conic_gradient("conic-gradient(red, green 0.5, blue)"))->stops),
            (std::vector<float>{0.0f, 0.5f, 1.0f}));
  // A bare 2 is beyond the range 0 to 1 and counts as no position, so green is placed midway, the
  // same result as an explicit 0.5.
  EXPECT_EQ(offsets(as<ConicGradient>(parse_conic_gradient("conic-gradient(red, green 2, blue)"))->stops),
            (std::vector<float>{0.0f, 0.5f, 1.0f}));

  struct Case {
    const char* word;
    std::optional<float> expected;
  };
  // Angles are divided by 360 and wrapped into one turn: -90deg gives 0.75 and 450deg gives 0.25.
  // A bare number is taken as a fraction and is refused outside 0 to 1, not wrapped.
  const Case cases[] = {{"90deg", 0.25f}, {"360deg", 1.0f}, {"0deg", 0.0f}, {"-90deg", 0.75f}, {"450deg", 0.25f},
                        {"50%", 0.5f},    {"1", 1.0f},      {"2", std::nullopt}, {"nan", std::nullopt},
                        {"10px", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_conic_stop_position(c.word), c.expected) << c.word;
}

// Resolves var(--name): colours and lengths from `values`, plain numbers
// from `numbers` (which resolve_var_length does not see, as a value that is
// no length).
class FakeVars : public VarLookup {
 public:
  using Map = std::map<std::string, std::string, std::less<>>;
  Map values;
  Map numbers;

  std::optional<Rgba> resolve_var_color(const ComputedStyle&, std::string_view text, int) const override {
    if (auto v = lookup(values, text)) return parse_color(*v);
    return std::nullopt;
  }
  Length resolve_var_length(const ComputedStyle&, std::string_view text) const override {
    if (auto v = lookup(values, text)) return parse_length(*v);
    return Length::not_set();
  }
  // Answers from numbers alone, so a name put only in values yields no number here, and the other
  // two overrides do not see a name put only in numbers.
  std::optional<float> expand_var_references(const ComputedStyle&, std::string_view text, int) const override {
    if (auto v = lookup(numbers, text)) return parse_finite_decimal(*v);
    return std::nullopt;
  }

 private:
  // Returns nothing both for text that is no var() reference and for a name the map does not have;
  // the overrides turn either into their own empty result.
  static std::optional<std::string> lookup(const Map& map, std::string_view text) {
    const auto name = var_reference_name(text);
    if (!name) return std::nullopt;
    const auto it = map.find(*name);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

TEST(StyleAwareGradient, TranslucentStopKeepsItsAlpha) {
  const ComputedStyle style = ComputedStyle::root(Pt::from_milli(12000));
  FakeVars vars;
  const auto plain = parse_gradient_stop("rgba(0, 0, 0, 0.5)");
  // The style-aware reader must agree with the plain one on a stop without variables, alpha
  // included.
  const auto aware = parse_gradient_stop_with_vars(style, vars, "rgba(0, 0, 0, 0.5)");
  ASSERT_TRUE(plain && aware);
  EXPECT_EQ(plain->color, (Color{0.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(aware->color, (Color{0.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(parse_gradient_stop_with_vars(style, vars, "transparent")->color.a, 0.0f);
}

TEST(StyleAwareGradient, ResolvesColoursAndPositions) {
  ComputedStyle style = ComputedStyle::root(Pt::from_milli(12000));
  // Green differs from the colours written in the gradient texts, so a stop showing it can only
  // have got it from currentColor.
  style.color = Color{0.0f, 1.0f, 0.0f};
  FakeVars vars;
  // The maps are kept apart on purpose: --n and --px hold the same digits, but one is offered as a
  // number and the other as a length, and they lead to different results below.
  vars.values = {{"--Start", "red"}, {"--at", "40%"}, {"--len", "10px"}, {"--px", "0.6"}};
  vars.numbers = {{"--n", "0.6"}, {"--big", "7"}};

  const auto g = as<LinearGradient>(
      parse_linear_gradient_with_vars(style, vars, "linear-gradient(to right, var(--Start), currentColor var(--at), blue)"));
  ASSERT_TRUE(g.has_value());
  EXPECT_FLOAT_EQ(g->angle_deg, 90.0f);
  ASSERT_EQ(g->stops.size(), 3u);
  EXPECT_EQ(g->stops[0].color, kRed);
  EXPECT_EQ(g->stops[1], (ShadingStop{0.4f, Color{0.0f, 1.0f, 0.0f}}));

  // A number from a variable is used as a fraction when it lies in range: 0.6 is taken, while 7
  // leaves the stop with its colour and no position.
  EXPECT_EQ(parse_gradient_stop_with_vars(style, vars, "red var(--n)")->position, 0.6f);
  EXPECT_FALSE(parse_gradient_stop_with_vars(style, vars, "red var(--big)")->position.has_value());
  EXPECT_FALSE(parse_gradient_stop_with_vars(style, vars, "red var(--len)")->position.has_value());
  // A bare number that reads as a length (pixels) is a length: no position.
  EXPECT_FALSE(parse_gradient_stop_with_vars(style, vars, "red var(--px)")->position.has_value());
  // A position whose variable is unknown fails the whole stop here, while one that resolves to
  // something unusable, as above, keeps it.
  EXPECT_FALSE(parse_gradient_stop_with_vars(style, vars, "red var(--missing)").has_value());
  EXPECT_FALSE(parse_gradient_stop_with_vars(style, vars, "var(--missing)").has_value());

  // A stop that does not read abandons the gradient (the plain frame skips it).
  EXPECT_FALSE(parse_linear_gradient_with_vars(style, vars, "linear-gradient(var(--nope), red, blue)").has_value());

  // Conic stops: an unresolved position leaves the stop without one.
  const auto c = as<ConicGradient>(
      parse_conic_gradient_with_vars(style, vars, "conic-gradient(var(--Start) var(--missing), blue 90deg)"));
  ASSERT_TRUE(c.has_value());
  // Red has lost its position and is the first stop, so it falls back to 0; 90deg is a quarter
  // turn, 0.25.
  EXPECT_EQ(offsets(c->stops), (std::vector<float>{0.0f, 0.25f}));
  const auto r = as<RadialGradient>(
      parse_radial_gradient_with_vars(style, vars, "radial-gradient(at top, var(--Start), blue var(--at))"));
  ASSERT_TRUE(r.has_value());
  EXPECT_FLOAT_EQ(r->center_y_pct, 0.0f);
  EXPECT_EQ(offsets(r->stops), (std::vector<float>{0.0f, 0.4f}));
}

}  // namespace
}  // namespace qv::style
