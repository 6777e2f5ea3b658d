/*
 * Checks how a deferred length text becomes a Length. resolve_var_length copes with references,
 * sums, products and plain lengths, following custom properties of one style, in some calls
 * through a VarContext; resolve_var_factor reads a bare number instead, and small helpers strip
 * calc() and parse numbers and percentages. Depth is counted as a text is taken apart, which ends
 * chains and nested sums that go too deep.
 */
#include "style/resolve/deferred_length.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "style/cascade/custom_properties.h"
#include "style/resolve/deferred.h"

namespace qv::style {
namespace {

ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

Length pts(std::int64_t milli) { return Length::points(Pt::from_milli(milli)); }

ComputedStyle chain_style(int links) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (int i = 1; i < links; ++i) {
    set_custom_property(s, "--p" + std::to_string(i), "var(--p" + std::to_string(i + 1) + ")");
  }
  set_custom_property(s, "--p" + std::to_string(links), "10px");
  return s;
}

TEST(ResolveVarLength, ReferencesSumsAndProducts) {
  ComputedStyle s = style_with({{"--w", "100px"},
                                {"--g", "10px"},
                                {"--a", "10px"},
                                {"--n", "3"},
                                {"--n3px", "3px"},
                                {"--c", "var(--c)"},
                                {"--pct", "50%"},
                                {"--W", "1px"},
                                {"--nan", "calc(1px / 0)"}});
  // Stored directly, so that the table has a reference to a Length that is auto rather than to a
  // text.
  s.custom_lengths.insert_or_assign("--auto", Length::auto_());
  struct Case {
    const char* text;
    std::optional<Length> expected;
  };
  // Lengths come out in points at 0.75 per px: 100px is 75 pt, and 100px - 20px is 60 pt. A
  // percentage with a length stays a mix, here 1.0 of the base less 7.5 pt. A sum is read without
  // calc() or blanks too, so 10px-5px is 5px, 3.75 pt; a self-reference fails unless a fallback is
  // given.
  const Case cases[] = {
      {"var(--w)", pts(75000)},
      {"VAR(--w)", pts(75000)},
      {"var(--W)", pts(750)},  // names are case-sensitive
      {"--w", pts(75000)},
      {"var(--pct)", Length::percent(0.5f)},
      {"calc(var(--w) - 20px)", pts(60000)},
      {"calc(100% - var(--g))", Length::calc(LengthMix{Pt::from_milli(-7500), 1.0f, 0.0f, 0.0f})},
      {"calc(var(--a) * 2)", pts(15000)},
      {"calc(2 * var(--a))", pts(15000)},
      {"calc(var(--a) / 2)", pts(3750)},
      {"calc(50% * var(--n3px))", Length::percent(1.5f)},  // 3px counts as the number 3
      {"calc(var(--n) * 50%)", Length::percent(1.5f)},
      {"10px-5px", pts(3750)},
      {"calc(-5px + var(--a))", pts(3750)},
      // A blank after "(" no longer abandons the sum.
      {"calc( -5px + var(--a))", pts(3750)},
      {"calc(var(--w) / 0)", std::nullopt},
      {"var(--nan)", std::nullopt},  // never a length with non-finite parts
      {"calc(var(--auto) + 1px)", std::nullopt},  // an auto term abandons the sum
      {"var(--auto)", Length::auto_()},           // a stored length comes as it is
      {"var(--missing)", std::nullopt},
      {"var(--missing, 4px)", pts(3000)},
      {"var(--c)", std::nullopt},
      {"var(--c, 5px)", pts(3750)},
      {"var(--w) var(--w)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = resolve_var_length(s, c.text);
    EXPECT_EQ(got, c.expected) << c.text << " gave " << (got ? got->fmt_css() : "nothing");
  }
}

// Texts that hold var() beside other tokens are substituted and read by
// the length reader (a factor beside a length used to fail).
TEST(ResolveVarLength, OtherTextsAreSubstitutedThenRead) {
  // Here the reference is one token among others: 3 * 10px is 30px, 22.5 pt, and max(10px, 20px)
  // is 20px, 15 pt.
  const ComputedStyle s = style_with({{"--n", "3"}, {"--u", "px"}, {"--a", "10px"}});
  EXPECT_EQ(resolve_var_length(s, "calc(var(--n) * 10px)"), pts(22500));
  EXPECT_EQ(resolve_var_length(s, "max(var(--a), 20px)"), pts(15000));
  EXPECT_EQ(resolve_var_length(s, "calc(var(--missing) * 10px)"), std::nullopt);
}

// Eight links end at 10px, 7.5 pt; with a ninth the call gives up.
TEST(ResolveVarLength, ChainsOfEightLinksResolveAndNineDoNot) {
  EXPECT_EQ(resolve_var_length(chain_style(8), "var(--p1)"), pts(7500));
  EXPECT_EQ(resolve_var_length(chain_style(9), "var(--p1)"), std::nullopt);
}

TEST(ResolveVarLength, AtTheDepthLimitOnlyThePlainReaderIsTried) {
  const ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  {
    VarContext ctx(s);
    // The terms are read two levels down, at 16, the last depth that is accepted; 1px + 1px is
    // 2px, 1.5 pt.
    EXPECT_EQ(resolve_var_length(ctx, "1px + 1px", 14), pts(1500));
  }
  {
    // Its terms would be read at depth 17.
    VarContext ctx(s);
    EXPECT_EQ(resolve_var_length(ctx, "1px + 1px", 15), std::nullopt);
  }
  {
    VarContext ctx(s);
    // The sum itself is at the last depth here, so it is not split, and the plain reader can't
    // take it whole.
    EXPECT_EQ(resolve_var_length(ctx, "1px + 1px", 16), std::nullopt);
  }
  {
    VarContext ctx(s);
    // Beyond 16 even a plain length is refused.
    EXPECT_EQ(resolve_var_length(ctx, "2px", 17), std::nullopt);
  }
}

TEST(ResolveVarFactor, NumbersOfLengthsAndTexts) {
  const ComputedStyle s = style_with({{"--px", "12px"}, {"--pct", "50%"}, {"--em", "2em"}, {"--t", "var(--px)"}});
  struct Case {
    const char* text;
    std::optional<float> expected;
  };
  // The unit is dropped, so 12px counts as 12 and 2em as 2, but a percentage becomes a fraction.
  // 1e39 is past the largest float and is refused like nan and inf.
  const Case cases[] = {
      {"var(--px)", 12.0f}, {"var(--pct)", 0.5f}, {"var(--em)", 2.0f}, {"var(--t)", 12.0f},
      {"25%", 0.25f},       {"-3", -3.0f},       {"nan", std::nullopt}, {"inf", std::nullopt},
      {"1e39", std::nullopt}, {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    VarContext ctx(s);
    EXPECT_EQ(resolve_var_factor(ctx, c.text, 0), c.expected) << c.text;
  }
}

TEST(LengthTextHelpers, CalcWrapperNumbersAndPercentages) {
  EXPECT_EQ(strip_calc_wrapper(" calc( 1px + 2px ) "), "1px + 2px");
  EXPECT_EQ(strip_calc_wrapper("CALC(1px)"), "1px");
  // The first "calc(" and the last ")" belong to different calls, so removing them would break the
  // text.
  EXPECT_EQ(strip_calc_wrapper("calc(1px) + calc(2px)"), "calc(1px) + calc(2px)");
  // Stripping this would leave an empty text, so it is returned as it stands.
  EXPECT_EQ(strip_calc_wrapper("calc()"), "calc()");
  EXPECT_EQ(strip_calc_wrapper("min(1px, 2px)"), "min(1px, 2px)");

  EXPECT_EQ(parse_plain_number(" 2.5 "), 2.5f);
  EXPECT_EQ(parse_plain_number("1e2"), 100.0f);
  EXPECT_EQ(parse_plain_number("NaN"), std::nullopt);
  EXPECT_EQ(parse_plain_number("2px"), std::nullopt);

  EXPECT_EQ(parse_percentage_fraction("50%"), 0.5f);
  // Blanks are allowed around the number and before the sign, but the sign itself is required.
  EXPECT_EQ(parse_percentage_fraction(" 50 % "), 0.5f);
  EXPECT_EQ(parse_percentage_fraction("50"), std::nullopt);
  EXPECT_EQ(parse_percentage_fraction("%"), std::nullopt);
  EXPECT_EQ(parse_percentage_fraction("inf%"), std::nullopt);
}

}  // namespace
}  // namespace qv::style
