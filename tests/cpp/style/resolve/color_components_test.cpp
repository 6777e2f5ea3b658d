/*
 * Checks how single colour components are read from text, either directly or through a var()
 * reference to the style's custom properties. The resolvers share one signature, so a table of
 * function pointers runs them through the same loop. They differ in the scale of the answer: up to
 * 255 for channels, up to 1 for fractions and alpha, degrees for hue.
 */
#include "style/resolve/color_components.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <utility>

#include "style/cascade/custom_properties.h"

namespace qv::style {
namespace {

ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

using Resolver = std::optional<float> (*)(const ComputedStyle&, std::string_view, int);

TEST(ColorComponents, NumbersAndComponentsThroughReferences) {
  ComputedStyle s = style_with({{"--px", "12px"},
                                {"--pct", "50%"},
                                {"--two", "200"},
                                {"--frac", "0.4"},
                                {"--forty", "40"},
                                {"--self", "var(--self)"},
                                {"--Case", "7"}});
  // Put straight into the typed lengths, past set_custom_property, as 0.75pt plus 50%.
  s.custom_lengths.insert_or_assign("--mix", Length::calc(LengthMix{Pt::from_milli(750), 0.5f, 0, 0}));
  struct Case {
    Resolver resolve;
    const char* text;
    std::optional<float> expected;
  };
  // 12px reads as the bare number 12, not as 9pt. 250% stops at 1, while -3 stays as it is. For a
  // channel, 50% means 0.5 * 255 = 127.5. As a fraction, 50 becomes 0.5, and through a reference
  // both 0.4 and 40 end as 0.4. Names keep their case, so --case misses --Case.
  const Case cases[] = {
      {resolve_var_number, "50%", 0.5f},
      {resolve_var_number, "250%", 1.0f},
      {resolve_var_number, "50%%", 0.5f},
      {resolve_var_number, "-3", -3.0f},
      {resolve_var_number, "var(--px)", 12.0f},
      {resolve_var_number, "var(--pct)", 0.5f},
      {resolve_var_number, "var(--mix)", std::nullopt},  // no number, and no text to read
      {resolve_var_number, "var(--missing, 40)", 40.0f},
      {resolve_var_number, "var(--missing)", std::nullopt},
      {resolve_var_number, "var(--self)", std::nullopt},
      {resolve_var_number, "var(--Case)", 7.0f},
      {resolve_var_number, "var(--case)", std::nullopt},
      {resolve_var_number, "nan", std::nullopt},
      {resolve_var_number, "-inf", std::nullopt},
      {resolve_var_number, "infinity%", std::nullopt},
      {resolve_channel_component, "128", 128.0f},
      {resolve_channel_component, "300", 255.0f},
      {resolve_channel_component, "50%", 127.5f},
      {resolve_channel_component, "var(--pct)", 127.5f},
      {resolve_channel_component, "var(--two)", 200.0f},
      {resolve_channel_component, "nan", std::nullopt},
      {resolve_fraction_component, "50", 0.5f},
      {resolve_fraction_component, "var(--frac)", 0.4f},
      {resolve_fraction_component, "var(--forty)", 0.4f},
      {resolve_alpha_component, "none", 1.0f},
      {resolve_alpha_component, "150%", 1.0f},
      {resolve_alpha_component, "var(--frac)", 0.4f},
      {resolve_hue_component, "0.5turn", 180.0f},
      {resolve_hue_component, "var(--forty)", 40.0f},
  };
  for (const Case& c : cases) {
    const auto got = c.resolve(s, c.text, 0);
    // Stops the test on a mismatch, so both optionals hold a value where they are dereferenced
    // below.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-4) << c.text;
    }
  }
}

TEST(ColorComponents, NothingBeyondDepthTwelve) {
  const ComputedStyle s = style_with({{"--x", "50%"}});
  // The five resolvers can all read "1", so the empty answer at 13 comes from the depth alone; 12
  // is still allowed.
  for (Resolver r : {Resolver{resolve_var_number}, Resolver{resolve_hue_component},
                     Resolver{resolve_fraction_component}, Resolver{resolve_alpha_component},
                     Resolver{resolve_channel_component}}) {
    EXPECT_EQ(r(s, "1", 13), std::nullopt);
    EXPECT_TRUE(r(s, "1", 12).has_value());
  }
}

}  // namespace
}  // namespace qv::style
