/*
 * Checks lengths, percentages, angles and the calc expressions they may hold. Plain values and
 * expression trees are parsed from text and compared with trees made by the builder helpers.
 * Further tests cover refused syntax, non-finite numbers, and the limits on nesting and on the
 * number of terms. Serialised values are parsed again and must give an equal value, so the reader
 * and the writer have to agree on one tree shape.
 */
#include "css/values/length.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "css/parser.h"

namespace qv::css::values {
namespace {

// Percentages are given as fractions, 0.5 for 50%, and keep the default unit.
CalcNode leaf(CalcNode::Kind kind, float value, LengthUnit unit = LengthUnit::Px) {
  CalcNode n;
  n.kind = kind;
  n.value = value;
  n.unit = unit;
  return n;
}

// In a Product, value is the folded numeric factor and the children hold what it multiplies. A Sum
// leaves it at 0.
CalcNode node(CalcNode::Kind kind, std::vector<CalcNode> children, float value = 0.0f) {
  CalcNode n;
  n.kind = kind;
  n.value = value;
  n.children = std::move(children);
  return n;
}

CalcNode fn(MathFunction f, std::vector<CalcNode> children) {
  CalcNode n = node(CalcNode::Kind::Function, std::move(children));
  n.function = f;
  return n;
}

using K = CalcNode::Kind;

TEST(LengthPercentage, PlainValues) {
  struct Case {
    const char* text;
    LengthPercentage expected;
  };
  // Units match in any letter case, and white space around the value is ignored. A bare 0 becomes
  // 0px, while other numbers without a unit are refused in the list below.
  const Case cases[] = {
      {"12px", LengthPercentage::dimension(12.0f, LengthUnit::Px)},
      {"12PX", LengthPercentage::dimension(12.0f, LengthUnit::Px)},
      {"  -5.5em  ", LengthPercentage::dimension(-5.5f, LengthUnit::Em)},
      {"2rem", LengthPercentage::dimension(2.0f, LengthUnit::Rem)},
      {"10vw", LengthPercentage::dimension(10.0f, LengthUnit::Vw)},
      {"4Q", LengthPercentage::dimension(4.0f, LengthUnit::Q)},
      {"50%", LengthPercentage::percentage(0.5f)},
      {"0", LengthPercentage::dimension(0.0f, LengthUnit::Px)},
  };
  for (const Case& c : cases) {
    auto v = parse_length_percentage_text(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text;
  }
  for (const char* bad : {"", "12", "12 px", "12px 4px", "10deg", "auto", "inherit", "calc(", "5%%"}) {
    EXPECT_FALSE(parse_length_percentage_text(bad)) << bad;
  }
  // Turning percentages off reaches inside calc as well, whereas the ban on negatives applies to
  // the plain literal and lets calc(-1px) through.
  LengthOptions no_percent;
  no_percent.percentages = false;
  EXPECT_FALSE(parse_length_percentage_text("50%", no_percent));
  EXPECT_FALSE(parse_length_percentage_text("calc(50% + 1px)", no_percent));
  LengthOptions nonneg;
  nonneg.negative = false;
  EXPECT_FALSE(parse_length_percentage_text("-1px", nonneg));
  EXPECT_TRUE(parse_length_percentage_text("calc(-1px)", nonneg));  // clamped where used
}

TEST(LengthPercentage, CalcTrees) {
  struct Case {
    const char* text;
    CalcNode tree;
  };
  // Subtraction and division have no node of their own. Taking away 10px gives a Dimension of -10,
  // dividing 10px by 4 gives a Product with factor 0.25, and taking away 2 * 1em gives a Product
  // with factor -2. The function the text was written with stays as the root, and a calc inside a
  // calc is kept as a nested node.
  const Case cases[] = {
      {"calc(100% - 10px)",
       fn(MathFunction::Calc, {node(K::Sum, {leaf(K::Percentage, 1.0f), leaf(K::Dimension, -10.0f)})})},
      {"calc(50% + 2em)",
       fn(MathFunction::Calc, {node(K::Sum, {leaf(K::Percentage, 0.5f), leaf(K::Dimension, 2.0f, LengthUnit::Em)})})},
      {"calc(10px / 4)", fn(MathFunction::Calc, {node(K::Product, {leaf(K::Dimension, 10.0f)}, 0.25f)})},
      {"calc(2 * (10px + 5%))",
       fn(MathFunction::Calc,
          {node(K::Product, {node(K::Sum, {leaf(K::Dimension, 10.0f), leaf(K::Percentage, 0.05f)})}, 2.0f)})},
      // Numbers fold: (1 + 2) * 3 is 9.
      {"calc((1 + 2) * 3 * 1px)", fn(MathFunction::Calc, {node(K::Product, {leaf(K::Dimension, 1.0f)}, 9.0f)})},
      {"calc(1px - 2 * 1em)",
       fn(MathFunction::Calc,
          {node(K::Sum, {leaf(K::Dimension, 1.0f), node(K::Product, {leaf(K::Dimension, 1.0f, LengthUnit::Em)}, -2.0f)})})},
      {"min(10px, 2em)", fn(MathFunction::Min, {leaf(K::Dimension, 10.0f), leaf(K::Dimension, 2.0f, LengthUnit::Em)})},
      {"clamp(2em, 1em, 3em)",
       fn(MathFunction::Clamp, {leaf(K::Dimension, 2.0f, LengthUnit::Em), leaf(K::Dimension, 1.0f, LengthUnit::Em),
                                leaf(K::Dimension, 3.0f, LengthUnit::Em)})},
      {"abs(10% - 5px)",
       fn(MathFunction::Abs, {node(K::Sum, {leaf(K::Percentage, 0.1f), leaf(K::Dimension, -5.0f)})})},
      {"calc(calc(1px))", fn(MathFunction::Calc, {fn(MathFunction::Calc, {leaf(K::Dimension, 1.0f)})})},
      {"CALC(1PX)", fn(MathFunction::Calc, {leaf(K::Dimension, 1.0f)})},
  };
  for (const Case& c : cases) {
    auto v = parse_length_percentage_text(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind, LengthPercentage::Kind::Calc) << c.text;
    // On a mismatch the tree is printed as CSS text, with a question mark if it cannot be written.
    EXPECT_EQ(v->calc, c.tree) << c.text << " -> " << serialize_calc(v->calc).value_or("?");
  }
}

TEST(LengthPercentage, CalcErrors) {
  const char* bad[] = {
      "calc(100%-10px)",   // a minus needs white space around it
      "calc(100% -10px)",
      "calc(1px + 2)",     // a length and a number do not add
      "calc(1 + 2)",       // a number is not a length
      "calc(1px * 2px)",
      "calc(1px / 1px)",
      "calc(10px / 1em)",
      "calc()",
      "calc(1px,)",
      "min()",
      "calc(sign(1em) * 10px)",  // the sign of a length is not known here
      "calc(1px + 10deg)",
      "calc(1px +)",
      "foo(1px)",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_length_percentage_text(text)) << text;
}

TEST(LengthPercentage, NonFiniteNumbersAreGuarded) {
  // Each text gives a calc whose first child is a Product with a factor that would not be finite.
  // The last one gets there by overflow: 1e38 * 1e38 is far above the largest float, about 3.4e38.
  // The stored factor must still be finite, or the value could not be written as CSS.
  for (const char* text : {"calc(infinity * 1px)", "calc(-infinity * 1px)", "calc(NaN * 1px)",
                           "calc(1px / 0)", "calc(1e38 * 1e38 * 1px)"}) {
    auto v = parse_length_percentage_text(text);
    ASSERT_TRUE(v) << text;
    const CalcNode& product = v->calc.children.at(0);
    ASSERT_EQ(product.kind, K::Product) << text;
    EXPECT_TRUE(std::isfinite(product.value)) << text;
    EXPECT_TRUE(serialize_length_percentage(*v)) << text;
  }
  // NaN becomes 0 and infinity becomes the largest finite float. The same holds for plain numbers
  // below.
  EXPECT_EQ(parse_length_percentage_text("calc(NaN * 1px)")->calc.children[0].value, 0.0f);
  EXPECT_EQ(parse_length_percentage_text("calc(infinity * 1px)")->calc.children[0].value, FLT_MAX);
  EXPECT_EQ(parse_number_text("calc(infinity)"), FLT_MAX);
  EXPECT_EQ(parse_number_text("calc(0 / 0)"), 0.0f);
  EXPECT_EQ(parse_number_text("round(up, 2.1, 1)"), 3.0f);
  // The two differ in how the quotient is rounded. For mod, -7 / 3 goes down to -3 and leaves -7 +
  // 9 = 2, with the sign of the divisor. For rem it goes towards zero to -2 and leaves -7 + 6 =
  // -1, with the sign of the dividend.
  EXPECT_EQ(parse_number_text("mod(-7, 3)"), 2.0f);
  EXPECT_EQ(parse_number_text("rem(-7, 3)"), -1.0f);
  EXPECT_EQ(parse_number_text("max(1, 5, 3)"), 5.0f);
  // A length built by hand with a non-finite number cannot be written.
  EXPECT_FALSE(serialize_length_percentage(LengthPercentage::dimension(INFINITY, LengthUnit::Px)));
}

TEST(LengthPercentage, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "calc(";
  deep += "1px";
  for (int i = 0; i < 10000; ++i) deep += ")";
  EXPECT_FALSE(parse_length_percentage_text(deep));
  // Plain parentheses are limited as functions are: 200 pairs are refused here, and the four pairs
  // inside the calc below are accepted.
  std::string parens = "calc(";
  for (int i = 0; i < 200; ++i) parens += "(";
  parens += "1px";
  for (int i = 0; i < 200; ++i) parens += ")";
  parens += ")";
  EXPECT_FALSE(parse_length_percentage_text(parens));
  std::string shallow = "calc(((((1px)))))";
  EXPECT_TRUE(parse_length_percentage_text(shallow));
}

// A flat sum is a tree as deep as it has terms; the term cap keeps every
// walk of it (serialise, compare, copy, free) bounded.
std::string flat_sum(std::size_t terms, std::string_view term) {
  std::string text = "calc(";
  for (std::size_t i = 0; i < terms; ++i) {
    if (i > 0) text += " + ";
    text += term;
  }
  return text + ")";
}

TEST(LengthPercentage, TermsPerExpressionAreCapped) {
  // 1024 terms is the largest sum accepted, and at that size the value must still copy, compare
  // and serialise. One more term is refused.
  const auto at_cap = parse_length_percentage_text(flat_sum(1024, "1px"));
  ASSERT_TRUE(at_cap);
  const auto copy = *at_cap;
  EXPECT_EQ(copy, *at_cap);
  const auto text = serialize_length_percentage(copy);
  ASSERT_TRUE(text);
  // The input already has the spacing the writer uses, so the sizes match: 6 for the calc wrapper,
  // 1024 * 3 for the terms and 1023 * 3 for the plus signs, 6147 in all.
  EXPECT_EQ(text->size(), flat_sum(1024, "1px").size());
  EXPECT_FALSE(parse_length_percentage_text(flat_sum(1025, "1px")));
  // Far past the cap, as from a hostile style attribute: refused, no crash.
  EXPECT_FALSE(parse_length_percentage_text(flat_sum(200000, "1px")));
  EXPECT_FALSE(parse_length_percentage_text(flat_sum(100000, "min(1px, 2%)")));
  // Operands of nested functions and blocks count too.
  EXPECT_FALSE(parse_length_percentage_text(flat_sum(600, "(1px + 2%)")));
  // 300 blocks hold 600 inner terms, and even with the 300 outer ones that is 900, under the cap.
  // The 600 blocks above hold 1200 inner terms and go past it.
  EXPECT_TRUE(parse_length_percentage_text(flat_sum(300, "(1px + 2%)")));
  // Numbers fold as they are read but are bounded the same way.
  EXPECT_FALSE(parse_number_text(flat_sum(5000, "1")));
  // Whole numbers of this size are exact in a float, so the folded sum can be compared for
  // equality.
  EXPECT_EQ(parse_number_text(flat_sum(1000, "1")), 1000.0f);
}

TEST(LengthPercentage, SerialisationReadsBack) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Signs are normalised within a sum: adding -10px is written as taking away 10px, and taking
  // away -1 * min(...) as adding 1 * min(...). The factor 1 stays in the text, and so do the
  // parentheses of a nested sum, because reading the text again has to give the same tree.
  const Case cases[] = {
      {"12px", "12px"},
      {"0.5EM", "0.5em"},
      {"33.3%", "33.3%"},
      {"12.5%", "12.5%"},
      {"calc(100% - 10px)", "calc(100% - 10px)"},
      {"calc(100% + -10px)", "calc(100% - 10px)"},
      {"calc(1px - 2 * 1em)", "calc(1px - 2 * 1em)"},
      {"calc(1px - (2em + 3%))", "calc(1px - (2em + 3%))"},
      {"calc(1px + (2em + 3%))", "calc(1px + (2em + 3%))"},
      {"calc(-1 * 1em)", "calc(-1 * 1em)"},
      {"calc(1px - -1 * min(1em, 2px))", "calc(1px + 1 * min(1em, 2px))"},
      {"calc(1px - min(1em, 2px))", "calc(1px - min(1em, 2px))"},
      {"min(10% + 5px, 10% + 8px)", "min(10% + 5px, 10% + 8px)"},
      {"round(down, 10px, 3px)", "round(down, 10px, 3px)"},
      {"hypot(3px, 4px)", "hypot(3px, 4px)"},
  };
  for (const Case& c : cases) {
    auto v = parse_length_percentage_text(c.text);
    ASSERT_TRUE(v) << c.text;
    auto text = serialize_length_percentage(*v);
    ASSERT_TRUE(text) << c.text;
    EXPECT_EQ(*text, c.written) << c.text;
    auto again = parse_length_percentage_text(*text);
    ASSERT_TRUE(again) << *text;
    EXPECT_EQ(*again, *v) << *text;
  }
}

TEST(Angle, ReadAndDegrees) {
  struct Case {
    const char* text;
    bool unitless_zero;
    std::optional<float> degrees;
  };
  // A 0 without a unit is an angle only when the caller allows it, and a bare 5 is refused even
  // then.
  const Case cases[] = {
      {"90deg", false, 90.0f},   {"0.25turn", false, 90.0f}, {"100grad", false, 90.0f},
      {"3.1415927rad", false, 180.0f}, {"0", true, 0.0f},    {"0", false, std::nullopt},
      {"5", true, std::nullopt}, {"calc(45deg * 2)", false, 90.0f}, {"calc(1turn - 90deg)", false, 270.0f},
      {"10px", false, std::nullopt},
  };
  for (const Case& c : cases) {
    ComponentValues values;
    auto a = [&]() -> std::optional<Angle> {
      auto lp = parse_component_values(c.text);
      values = lp;
      return read_angle(values, c.unitless_zero);
    }();
    // Once this holds, an angle that was read has an expected value to compare with, so the
    // dereference below is valid.
    ASSERT_EQ(a.has_value(), c.degrees.has_value()) << c.text;
    if (a) {
      // Conversion from radians is inexact in floats, hence the tolerance instead of equality.
      EXPECT_NEAR(a->degrees(), *c.degrees, 1e-3) << c.text;
    }
  }
}

}  // namespace
}  // namespace qv::css::values
