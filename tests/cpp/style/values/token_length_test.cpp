/*
 * Checks the readers that pull a length, a custom property name or a scaled var() reference out of
 * a CSS token list, along with Length::scale and a plain text test for var() and color-mix(). The
 * list readers get their input through tokens(), so a row covers the parser, the list builder and
 * the reader together. A table row pairs an input with its expected result, and the loop prints
 * the input when the two differ.
 */
#include "style/values/token_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

// Uses the typed value builder, so a colour function arrives as a colour item. The rgb() row of
// LastDashedName relies on this to check that a var() inside such an item is still found.
css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// Takes points, not pixels. An inch is 96px or 72pt, so 10px in a row's text is pts(7.5f).
Length pts(float p) { return Length::points(Pt::from_f32(p)); }

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(TokensToLength, Table) {
  struct Case {
    const char* css;
    Length expected;
  };
  // Percentages and vw are held as fractions (5vw is 0.05), while em, ex and ch keep the written
  // number. In the fallback rows a bare number still counts as pixels: "var(--a) 4 x" gives 4 *
  // 0.75 = 3pt. A "%" set apart by a space still makes the number a percentage.
  const Case cases[] = {
      {"10px", pts(7.5f)},
      {"10pt", pts(10)},
      {"1in", pts(72)},
      {"12", pts(9)},  // a bare number is pixels
      {"2em", Length::em(2)},
      {"50%", Length::percent(0.5f)},
      {"calc(10px + 2em)", Length::calc(LengthMix{Pt::from_f32(7.5f), 0, 2, 0})},
      // The parser refuses these texts; the first number decides.
      {"var(--a) 5%", Length::percent(0.05f)},
      {"var(--a) 12px", pts(9)},
      {"var(--a) 2rem 3px", Length::rem(2)},
      {"var(--a) 4 x", pts(3)},
      {"var(--a) 4 %", Length::percent(0.04f)},
      {"3 %", Length::percent(0.03f)},
      {"var(--a) 3foo 5px", Length::not_set()},  // an unknown unit decides too
      {"5vw", Length::of_unit(LengthUnitTerm::Vw, 0.05f)},
      {"var(--a) 5vw 2px", Length::of_unit(LengthUnitTerm::Vw, 0.05f)},
      {"2ex", Length::of_unit(LengthUnitTerm::Ex, 2)},
      {"var(--a) 3ch", Length::of_unit(LengthUnitTerm::Ch, 3)},
      {"var(--a) 2cqw 3px", Length::not_set()},
      {"var(--a)", Length::not_set()},
      {"f(2px)", Length::not_set()},  // nested lists are not scanned
      {"", Length::not_set()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_to_length(tokens(c.css)), c.expected) << c.css;
  }
}

TEST(FirstVarName, Table) {
  struct Case {
    const char* css;
    std::optional<std::string> expected;
  };
  // A name comes from a var() function or from the bare word var, in any case, with a dashed name
  // somewhere after it. In "var a --x" the word between is passed over. The first match wins, so
  // the --c row gives --b.
  const Case cases[] = {
      {"var(--Gap)", "--Gap"},  // names are case-sensitive
      {"a b 12px", std::nullopt},
      {"VAR --x", "--x"},
      {"var a --x", "--x"},
      {"--x var", std::nullopt},  // a name before the word var
      {"calc(var(--a))", std::nullopt},  // other functions are not searched
      {"var(--a junk)", "--a"},  // a var function that is no reference
      {"1px var(--b) var(--c)", "--b"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_var_name(tokens(c.css)), c.expected) << c.css;
  }
}

TEST(LastDashedName, Table) {
  struct Case {
    const char* css;
    std::optional<std::string> expected;
  };
  // The last name wins, and functions are searched at any depth. This differs from first_var_name,
  // which finds nothing in "calc(var(--a))".
  const Case cases[] = {
      {"calc(var(--a) + var(--b))", "--b"},
      {"var(--a) --B", "--B"},
      {"var(--a) calc(1px)", "--a"},  // a function without a name keeps the candidate
      {"var(--a junk, --b)", "--a"},  // only the first argument of a var function
      {"f(g(--deep)) 1px", "--deep"},
      {"rgb(0 0 0 / var(--alpha))", "--alpha"},
      {"red", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_dashed_name(tokens(c.css)), c.expected) << c.css;
  }
}

TEST(ScaledVarReference, Table) {
  struct Case {
    const char* css;
    std::optional<ScaledVarReference> expected;
  };
  // Numbers multiply or divide into the factor: 3 * var(--x) / 2 gives 3 / 2 = 1.5. Division by
  // zero leaves the factor at 1. After a number a minus is binary and changes nothing, but a
  // length leaves no term, so in "10px - var(--x)" the minus comes first and reads as a sign.
  const Case cases[] = {
      {"var(--x)", ScaledVarReference{"--x", 1}},
      {"calc(var(--x) * 2)", ScaledVarReference{"--x", 2}},
      {"calc(-1 * var(--x))", ScaledVarReference{"--x", -1}},
      {"calc(var(--x) * -1)", ScaledVarReference{"--x", -1}},
      {"calc(var(--x) / 4)", ScaledVarReference{"--x", 0.25f}},
      {"calc(var(--x) / 0)", ScaledVarReference{"--x", 1}},
      {"calc(3 * var(--x) / 2)", ScaledVarReference{"--x", 1.5f}},
      {"calc(2 - var(--x))", ScaledVarReference{"--x", 1}},  // binary minus
      {"calc(10px - var(--x))", ScaledVarReference{"--x", -1}},  // a length is no term
      {"calc(- var(--x))", ScaledVarReference{"--x", -1}},
      {"calc(- 3 * var(--x))", ScaledVarReference{"--x", -3}},  // "-" then a number is -3
      {"calc(var(--Gap) * 2)", ScaledVarReference{"--Gap", 2}},
      {"calc(1px + 2px)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaled_var_reference(tokens(c.css)), c.expected) << c.css;
  }
}

TEST(CollectCalcTerms, AppendsToTheList) {
  // The list starts with a 7 to show that earlier terms survive the call.
  std::vector<CalcTerm> terms{CalcTerm::of_number(7)};
  // The calc() adds no term of its own, only its contents. "- 2" folds into the number -2, while
  // the last minus has no number after it and stays an operator.
  collect_calc_terms(tokens("calc(var(--a) / - 2) -"), terms);
  const std::vector<CalcTerm> expected{CalcTerm::of_number(7), CalcTerm::of_name("--a"),
                                       CalcTerm::of_operator('/'), CalcTerm::of_number(-2),
                                       CalcTerm::of_operator('-')};
  EXPECT_EQ(terms, expected);
}

// The recursive readers walk the deepest list the parser keeps.
TEST(TokenLengthReaders, DeepestNesting) {
  // Two levels short of the cap, which leaves room for the var() inside the innermost calc().
  const int depth = css::kMaxNestingDepth - 2;
  const css::TokenList calc = tokens(repeat("calc(", depth) + "var(--x) * 2" + repeat(")", depth));
  EXPECT_EQ(scaled_var_reference(calc), (ScaledVarReference{"--x", 2}));
  const css::TokenList fns = tokens(repeat("f(", depth) + "--y" + repeat(")", depth));
  EXPECT_EQ(last_dashed_name(fns), "--y");
  // Nothing closes these functions and no name is inside, so both readers must come back with no
  // value from however deep the parser kept the list.
  const css::TokenList cut = tokens(repeat("calc(", 10000));
  EXPECT_EQ(scaled_var_reference(cut), std::nullopt);
  EXPECT_EQ(last_dashed_name(cut), std::nullopt);
}

TEST(LengthScale, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Length length;
    float factor;
    Length expected;
  };
  // A factor or product that is not finite gives zero in the same unit: 3e38 * 10 overflows a
  // float, so the percentage becomes 0. Points saturate instead, and pts(8e9f) reaches the same
  // limit through from_f32. A calc mix scales all four parts. The keyword lengths and the unset
  // length come back unchanged, even for an infinite factor.
  const Case cases[] = {
      {pts(10), 0.5f, pts(5)},
      {pts(10), -1, pts(-10)},
      {pts(10), inf, pts(0)},
      {pts(10), nan, pts(0)},
      {Length::points(Pt::from_f32(2e9f)), 4, pts(8e9f)},  // the product saturates
      {Length::percent(0.5f), 2, Length::percent(1)},
      {Length::em(1.5f), -2, Length::em(-3)},
      {Length::rem(2), inf, Length::rem(0)},
      {Length::percent(3e38f), 10, Length::percent(0)},
      {Length::calc(LengthMix{Pt::from_f32(4), 0.5f, 1, 2}), 0.5f,
       Length::calc(LengthMix{Pt::from_f32(2), 0.25f, 0.5f, 1})},
      {Length::of_unit(LengthUnitTerm::Ex, 2), -0.5f, Length::of_unit(LengthUnitTerm::Ex, -1)},
      {Length::of_unit(LengthUnitTerm::Vh, 0.1f), nan, Length::of_unit(LengthUnitTerm::Vh, 0)},
      {Length::auto_(), 3, Length::auto_()},
      {Length::inherit(), inf, Length::inherit()},
      {Length::initial(), 2, Length::initial()},
      {Length::not_set(), 2, Length::not_set()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.length.scale(c.factor), c.expected) << c.length.code() << " x " << c.factor;
  }
}

TEST(ContainsVarOrColorMix, Table) {
  EXPECT_TRUE(contains_var_or_color_mix("VAR(--x)"));
  EXPECT_TRUE(contains_var_or_color_mix("1px calc(var(--a))"));
  EXPECT_TRUE(contains_var_or_color_mix("Color-Mix(in srgb, red, blue)"));
  // The opening parenthesis belongs to the match and must follow the name directly, so "variable"
  // and "var (" both fail. "color-mi" ends before the marker is complete.
  EXPECT_FALSE(contains_var_or_color_mix("variable"));
  EXPECT_FALSE(contains_var_or_color_mix("var (--x)"));
  EXPECT_FALSE(contains_var_or_color_mix("color-mi"));
  EXPECT_FALSE(contains_var_or_color_mix(""));
}

}  // namespace
}  // namespace qv::style
