/*
 * Checks how a colour text turns into an Rgba against one style: currentcolor, custom names, var()
 * references, component forms and color-mix(). Resolving works with a depth whose limit turns
 * cycles and overlong chains into an empty answer. Smaller steps, such as replacing references by
 * their texts, splitting a mix argument and collecting shadow colours, are tested on their own. An
 * empty optional means no colour and is an expected result in many cases.
 */
#include "style/resolve/color_resolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "style/cascade/custom_properties.h"
#include "style/resolve/deferred.h"

namespace qv::style {
namespace {

ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  s.color = Color{0.2f, 0.4f, 0.6f};
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

// The assertion returns from this helper only, so a table loop goes on with its next case after a
// mismatch.
void expect_near(const std::optional<Rgba>& got, const std::optional<Rgba>& want, const std::string& text) {
  ASSERT_EQ(got.has_value(), want.has_value()) << text;
  if (!got) return;
  EXPECT_NEAR(got->r, want->r, 1e-5) << text;
  EXPECT_NEAR(got->g, want->g, 1e-5) << text;
  EXPECT_NEAR(got->b, want->b, 1e-5) << text;
  EXPECT_NEAR(got->a, want->a, 1e-5) << text;
}

const Rgba kRed{1, 0, 0, 1};

TEST(ResolveVarColor, FormsReferencesAndMixes) {
  const ComputedStyle s = style_with({{"--brand", "#00ff00"},
                                      {"--c", "red"},
                                      {"--half", "rgba(255, 0, 0, 0.5)"},
                                      {"--hsl", "120 100% 50%"},
                                      {"--r", "128"},
                                      {"--cur", "currentcolor"},
                                      {"--chain1", "var(--chain2)"},
                                      {"--chain2", "blue"}});
  // Some refusals depend on the separators: four values parted by spaces alone give no colour, and
  // oops after a slash spoils the form although it does not as a fourth comma value. In the hwb()
  // case the amounts sum to 1.5, so the grey is 1 / 1.5 = 2/3.
  struct Case {
    const char* text;
    std::optional<Rgba> expected;
  };
  // The mixes, traced: 30% and 30% sum to 0.6, so each side counts half and the alpha becomes 0.6.
  // Transparent blue with red gives pure red at alpha 0.5, because channels are weighted by their
  // alpha. currentcolor with red averages to (0.2 + 1) / 2 = 0.6, 0.4 / 2 = 0.2 and 0.6 / 2 = 0.3.
  const Case cases[] = {
      {"  CurrentColor ", Rgba{0.2f, 0.4f, 0.6f, 1}},
      {"--brand", Rgba{0, 1, 0, 1}},
      {"var(--missing)", std::nullopt},
      {"var(--missing, red)", kRed},
      {"var(--chain1)", Rgba{0, 0, 1, 1}},
      {"var(--cur)", Rgba{0.2f, 0.4f, 0.6f, 1}},
      {"rgba(var(--c), 50%)", Rgba{1, 0, 0, 0.5f}},
      {"rgb(var(--c) / 0.5)", Rgba{1, 0, 0, 0.5f}},
      {"rgb(var(--half) / 0.5)", Rgba{1, 0, 0, 0.25f}},  // its own alpha multiplies
      {"rgb(255, 0, 0, oops)", kRed},                    // a bad alpha counts as 1 here
      {"rgb(var(--r) 0 0 / oops)", std::nullopt},
      {"rgb(255 0 0 0)", std::nullopt},
      {"hsl(120, 100%, 50%, 1, 2)", std::nullopt},
      {"hsl(var(--hsl))", Rgba{0, 1, 0, 1}},
      {"hsl(var(--none))", std::nullopt},
      {"hwb(var(--hsl))", Rgba{2.0f / 3, 2.0f / 3, 2.0f / 3, 1}},  // whiteness 1, blackness 0.5: grey
      {"rgb(var(--r) 0 0)", Rgba{128.0f / 255.0f, 0, 0, 1}},
      {"color-mix(in srgb, red, blue)", Rgba{0.5f, 0, 0.5f, 1}},
      {"color-mix(in srgb, red 30%, blue 30%)", Rgba{0.5f, 0, 0.5f, 0.6f}},
      {"color-mix(in srgb, red 0%, blue 0%)", std::nullopt},
      {"color-mix(in srgb, rgb(0 0 255 / 0), red)", Rgba{1, 0, 0, 0.5f}},
      {"color-mix(in srgb, 50% red, blue)", std::nullopt},
      {"color-mix(in srgb, currentcolor, var(--c))", Rgba{0.6f, 0.2f, 0.3f, 1}},
      {"255, 128, 0", Rgba{1, 128.0f / 255.0f, 0, 1}},
      {"510, 0, 0", kRed},  // channels are clamped
      {"rgb(nan, 0, 0)", std::nullopt},
      {"rgb(var(--nan) 0 0)", std::nullopt},
      {"linear-gradient(red, blue)", std::nullopt},
  };
  for (const Case& c : cases) expect_near(resolve_var_color(s, c.text), c.expected, c.text);
}

TEST(ResolveVarColor, WhiteOfHwbAndNumbersThroughReferences) {
  // Each component is its own reference here, whereas --hsl in the table above supplies all three
  // at once.
  const ComputedStyle s = style_with({{"--h", "120"}, {"--w", "0%"}, {"--b", "0%"}});
  expect_near(resolve_var_color(s, "hwb(var(--h) var(--w) var(--b))"), Rgba{0, 1, 0, 1}, "hwb");
  expect_near(resolve_var_color(s, "hsl(var(--h), 100%, 50%)"), Rgba{0, 1, 0, 1}, "hsl commas");
}

// A translucent custom colour keeps its own alpha (it is composited once,
// by whoever stores it into an opaque field).
TEST(ResolveCustomColor, AnswersTheColourUncomposited) {
  // --t holds a bare triple, which is accepted as a colour without rgb() around it.
  const ComputedStyle s = style_with({{"--c", "rgba(0, 0, 0, 0.5)"}, {"--t", "255, 0, 0"}});
  expect_near(resolve_custom_color(s, "--c"), Rgba{0, 0, 0, 0.5f}, "--c");
  expect_near(resolve_var_color(s, "var(--c)"), Rgba{0, 0, 0, 0.5f}, "var(--c)");
  expect_near(resolve_custom_color(s, "--t"), kRed, "triple");
}

TEST(ResolveCustomColor, ChainsEndAfterNineLookUps) {
  // Links --n0 onwards, each name to the next, until the last one holds red. chain(8) needs
  // look-ups of --n0 to --n8, exactly nine; chain(10) needs eleven and runs out first.
  auto chain = [](int names) {
    ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
    for (int i = 0; i < names; ++i) {
      set_custom_property(s, "--n" + std::to_string(i), "--n" + std::to_string(i + 1));
    }
    set_custom_property(s, "--n" + std::to_string(names), "red");
    return s;
  };
  // --n0 holds the name --n1 ... : nine look-ups reach a colour only when
  // it sits within them.
  expect_near(resolve_custom_color(chain(8), "--n0"), kRed, "eight names");
  expect_near(resolve_custom_color(chain(10), "--n0"), std::nullopt, "ten names");
}

TEST(ResolveVarColor, DepthLimitsAndCycles) {
  // --a refers to itself, while --x and --y form a loop that passes through an rgb() component, so
  // component reading has to be bounded too.
  const ComputedStyle s = style_with({{"--a", "var(--a)"}, {"--c", "red"}, {"--x", "rgb(var(--y) 0 0)"},
                                      {"--y", "var(--x)"}});
  EXPECT_EQ(resolve_var_color(s, "var(--a)"), std::nullopt);
  EXPECT_EQ(resolve_var_color(s, "var(--x)"), std::nullopt);
  // The form reads its component two levels deeper.
  expect_near(resolve_var_color(s, "rgb(var(--c) / 0.5)", 10), Rgba{1, 0, 0, 0.5f}, "depth 10");
  // From depth 10 the component is read at 12, which is still allowed; from 11 it would be 13.
  EXPECT_EQ(resolve_var_color(s, "rgb(var(--c) / 0.5)", 11), std::nullopt);
  // At depth 12 the component forms are not tried at all.
  EXPECT_EQ(resolve_var_color(s, "rgb(var(--c) / 0.5)", 12), std::nullopt);
  expect_near(resolve_var_color(s, "red", 12), kRed, "plain at 12");
  EXPECT_EQ(resolve_var_color(s, "red", 13), std::nullopt);
}

TEST(SubstituteColorVars, ReferencesBecomeTheirTexts) {
  ComputedStyle s = style_with({{"--c", "Red"}});
  // A colour without an author's text is written back as rgb() text.
  s.custom_colors.insert_or_assign("--typed", Color{1, 0.5f, 0});
  EXPECT_EQ(substitute_color_vars(s, "a var(--c) b"), "a Red b");
  // The green channel is 0.5 * 255 = 127.5, written as 128.
  EXPECT_EQ(substitute_color_vars(s, "var(--typed)"), "rgb(255 128 0 / 1)");
  EXPECT_EQ(substitute_color_vars(s, "var(--missing, blue)"), "blue");
  EXPECT_EQ(substitute_color_vars(s, "var(--missing)"), std::nullopt);
  // A text without var() also answers empty, not itself, so a caller has to keep its own text for
  // that case.
  EXPECT_EQ(substitute_color_vars(s, "red"), std::nullopt);
  EXPECT_EQ(substitute_color_vars(s, "var(--c"), std::nullopt);
  EXPECT_EQ(substitute_color_vars(s, "var(--c)", 13), std::nullopt);
}

TEST(ParseColorMixArg, WeightAfterTheColour) {
  using Arg = std::pair<std::string, std::optional<float>>;
  struct Case {
    const char* text;
    std::optional<Arg> expected;
  };
  // Only a number with a percent sign at the end counts as a weight, and 150% is held to 1.
  // Otherwise the whole text stays the colour, as 50% red does with its leading weight. A blank
  // argument is refused.
  const Case cases[] = {
      {"red 30%", Arg{"red", 0.3f}},
      {" rgb(1 2 3) 150% ", Arg{"rgb(1 2 3)", 1.0f}},
      {"red", Arg{"red", std::nullopt}},
      {"50% red", Arg{"50% red", std::nullopt}},
      {"red x%", Arg{"red x%", std::nullopt}},
      {"rgb(1 2 3)", Arg{"rgb(1 2 3)", std::nullopt}},
      {"  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_color_mix_arg(c.text), c.expected) << c.text;
}

TEST(CollectResolvedColors, OneEntryPerPendingText) {
  const ComputedStyle s = style_with({{"--c", "red"}});
  // Only the second of three shadows has a text waiting. The entry pairs its index in the vector
  // with the colour, so it can be matched back although the others are skipped.
  std::vector<ShadowSpec> shadows(3);
  shadows[1].color_text = "var(--c)";
  const auto entries = collect_resolved_colors(shadows, s);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, 1u);
  expect_near(entries[0].second, kRed, "second shadow");
}

}  // namespace
}  // namespace qv::style
