/*
 * Checks lengths from text to points. The plain reader turns absolute units into points at once
 * and keeps em, rem, percentages and one further unit term symbolic. Texts it cannot hold that way
 * go to a second reader, which is given the sizes of the element, root and page and folds them,
 * and which may keep a comparison with a percentage until its base is known. A predicate says when
 * that second pass is worthwhile. The remaining tests cover scaling, reduction, equality, lists,
 * wide keywords and copying of box sides.
 */
#include "style/values/length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "css/parser.h"
#include "css/values/value.h"
#include "style/record/declared_style.h"

namespace qv::style {
namespace {

using LK = Length::Kind;

Pt pts(float p) { return Pt::from_f32(p); }

css::TokenList tokens(std::string_view text) {
  return css::build_token_list(css::parse_component_values(text));
}

struct LengthCase {
  const char* text;
  Length expected;
};

TEST(ParseLength, Table) {
  // A pixel is 0.75 pt. The last LengthMix field is the amount of the one extra unit, with
  // viewport units as fractions: 100vw is 1. Equal units fold, so 2ex - 1ex leaves 1ex, and 2ex -
  // 2ex frees the slot entirely. min() and max() work when the operands differ in one component
  // alone: "10% + 5px" against "10% + 8px" is decided by 3.75 pt against 6 pt, while 10px against
  // 2em is left undecided.
  const LengthCase cases[] = {
      {"", Length::not_set()},
      {"   ", Length::not_set()},
      {"auto", Length::not_set()},
      {"inherit", Length::not_set()},
      {"initial", Length::not_set()},
      {"0", Length::points(Pt())},
      {"12", Length::points(pts(9))},  // a bare number is pixels
      {"-5px", Length::points(pts(-3.75f))},
      {"12px", Length::points(pts(9))},
      {"12pt", Length::points(pts(12))},
      {"1in", Length::points(pts(72))},
      {"2.54cm", Length::points(pts(72))},
      {"10mm", Length::points(pts(28.346f))},
      {"1pc", Length::points(pts(12))},
      {"4q", Length::points(pts(2.835f))},
      {"12PX", Length::points(pts(9))},
      {"12 PX", Length::not_set()},
      {"10 px", Length::points(pts(7.5f))},
      {"50 %", Length::percent(0.5f)},
      {"2 rem", Length::rem(2)},
      {"1.5em", Length::em(1.5f)},
      {"50%", Length::percent(0.5f)},
      {"\t 3em \n", Length::em(3)},
      {"10vw", Length::of_unit(LengthUnitTerm::Vw, 0.1f)},
      {"2ex", Length::of_unit(LengthUnitTerm::Ex, 2)},
      {"3CH", Length::of_unit(LengthUnitTerm::Ch, 3)},
      {"50vmin", Length::of_unit(LengthUnitTerm::Vmin, 0.5f)},
      {"25dvh", Length::of_unit(LengthUnitTerm::Vh, 0.25f)},
      {"2lh", Length::not_set()},
      {"3cqw", Length::not_set()},
      {"calc(100vw - 10px)", Length{LK::Calc, LengthUnitTerm::Vw, {}, LengthMix{pts(-7.5f), 0, 0, 0, 1}}},
      {"calc(50% + 2ex - 1ex)", Length{LK::Calc, LengthUnitTerm::Ex, {}, LengthMix{Pt(), 0.5f, 0, 0, 1}}},
      {"calc(2 * 1ch)", Length::of_unit(LengthUnitTerm::Ch, 2)},
      {"calc(1ex + 1ch)", Length::not_set()},  // one unit term per length
      {"calc(1vw + 1vh)", Length::not_set()},
      {"min(10vw, 20vw)", Length::of_unit(LengthUnitTerm::Vw, 0.1f)},
      {"max(1ex, 3ex)", Length::of_unit(LengthUnitTerm::Ex, 3)},
      {"min(10vw, 20px)", Length::not_set()},  // not comparable before the page is known
      {"calc(2ex - 2ex + 3px)", Length::points(pts(2.25f))},
      {"1e39pt", Length::points(Pt())},
      {"1e39px", Length::points(Pt())},
      {"12px 4px", Length::not_set()},
      {"+4 px", Length::points(pts(3))},
      {"inf px", Length::points(Pt())},
      {"0x10", Length::not_set()},
      {". px", Length::not_set()},
      {"calc(50% + 2em)", Length::calc(LengthMix{Pt(), 0.5f, 2, 0})},
      {"calc(100% - 10px)", Length::calc(LengthMix{pts(-7.5f), 1, 0, 0})},
      {"calc(2 * 3px)", Length::points(pts(4.5f))},
      {"calc(10px / 4)", Length::points(pts(1.875f))},
      {"min(10px, 2em)", Length::not_set()},
      {"min(10% + 5px, 10% + 8px)", Length::calc(LengthMix{pts(3.75f), 0.1f, 0, 0})},
      {"max(10% + 5px, 10% + 8px)", Length::calc(LengthMix{pts(6), 0.1f, 0, 0})},
      {"max(1em, 3em, 2em)", Length::em(3)},
      {"clamp(2em, 1em, 3em)", Length::em(2)},
      {"clamp(1em, 5em, 3em)", Length::em(3)},
      {"clamp(10px, 20px, 5px)", Length::points(pts(7.5f))},  // MIN wins over a smaller MAX
      {"abs(10% - 5px)", Length::not_set()},
      {"abs(-4px)", Length::points(pts(3))},
      {"round(10px, 3px)", Length::not_set()},
      {"calc(1px * 0)", Length::points(Pt())},
  };
  for (const LengthCase& c : cases) {
    const Length got = parse_length(c.text);
    EXPECT_EQ(got, c.expected) << "'" << c.text << "' gave kind " << got.code() << " pt "
                               << got.mix.pt.to_f32() << " % " << got.mix.percent << " em "
                               << got.mix.em << " rem " << got.mix.rem;
  }
}

TEST(ParseLength, TextRouteKeepsNonFiniteRelativeValues) {
  // A text the CSS parser rejects: infinity and NaN only reach the
  // relative kinds unchanged; in points they become 0.
  const Length em = parse_length("inf em");
  ASSERT_EQ(em.kind, LK::Em);
  EXPECT_TRUE(std::isinf(em.mix.em));
  const Length pct = parse_length("nan %");
  ASSERT_EQ(pct.kind, LK::Percent);
  EXPECT_TRUE(std::isnan(pct.mix.percent));
  // A bare number is pixels, so NaN takes the points path and becomes 0 where the relative kinds
  // above keep it.
  EXPECT_EQ(parse_length("NaN"), Length::points(Pt()));
}

TEST(LengthFromCss, UnitsAndCalcTrees) {
  using css::LengthUnit;
  using css::values::LengthPercentage;
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(1, LengthUnit::Pt)), Length::points(pts(1)));
  // One centimetre is 72 / 2.54 = 28.3465 pt, kept as 28346 thousandths. A quarter millimetre is
  // 0.70866 pt and rounds to 709.
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(1, LengthUnit::Cm)).mix.pt.to_milli(), 28346);
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(1, LengthUnit::Mm)).mix.pt.to_milli(), 2835);
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(1, LengthUnit::Q)).mix.pt.to_milli(), 709);
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(2, LengthUnit::Rem)), Length::rem(2));
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(2, LengthUnit::Lh)), Length::not_set());
  // A clamped literal of the syntax layer is an overflow: 0 pt, not a huge length.
  EXPECT_EQ(length_from_css(LengthPercentage::dimension(std::numeric_limits<float>::max(), LengthUnit::Px)),
            Length::points(Pt()));

  css::values::CalcNode bare;  // a bare number is not a length
  bare.kind = css::values::CalcNode::Kind::Number;
  bare.value = 3;
  EXPECT_FALSE(calc_to_length_mix(bare).has_value());
}

TEST(ParseLength, LongFlatSums) {
  // The parenthesis is left open so that the loop below can go on extending the same text.
  std::string text = "calc(1px";
  for (int i = 1; i < 1000; ++i) text += " + 1px";
  // 1000 px folded term by term.
  EXPECT_EQ(parse_length(text + ")"), Length::points(pts(750)));
  // A sum of 50,000 terms (300 KB) used to overflow the stack in the fold.
  for (int i = 1000; i < 50000; ++i) text += " + 1px";
  // Too long a sum must be refused as a whole; a partial total would look like a valid length.
  EXPECT_EQ(parse_length(text + ")"), Length::not_set());
}

TEST(ParseLengthAgainst, EveryUnitFoldsToPointsButThePercentage) {
  // 16 pt font, 12 pt root, a 400 x 300 pt page, a face with an x-height of
  // 0.5 em and a "0" of 0.6 em.
  ElementLengthBases bases{0.5f, 0.6f, pts(16), pts(12), pts(400), pts(300)};
  struct Case {
    const char* text;
    Length expected;  // NotSet: no length even so
    bool face;        // whether the face's sizes were read
  };
  // With these bases 1ex is 0.5 * 16 = 8 pt, 1ch is 9.6 pt and 10vw is 40 pt. So 10vw + 2ex = 40 +
  // 16 = 56, 1ex + 1ch = 17.6, and the clamp limits 40 to 2em = 32. In the percentage case the
  // rest folds to 40 - 8 = 32 beside the kept 50%. The min() with a percentage fails because
  // comparing them is not switched on here.
  const Case cases[] = {
      {"calc(10vw + 2ex)", Length::points(pts(56)), true},
      {"calc(1ex + 1ch)", Length::points(pts(17.6f)), true},
      {"calc(10vw + 10vh)", Length::points(pts(70)), false},
      {"calc(50% + 10vw - 1ex)", Length::calc(LengthMix{pts(32), 0.5f, 0, 0}), true},
      {"min(10vw, 10ex)", Length::points(pts(40)), true},
      {"max(10vw, 10ex)", Length::points(pts(80)), true},
      {"clamp(1ex, 10vw, 2em)", Length::points(pts(32)), true},
      {"max(5em, 1rem + 2vh)", Length::points(pts(80)), false},
      {"2ch", Length::points(pts(19.2f)), true},
      {"50%", Length::percent(0.5f), false},
      {"min(50%, 10px)", Length::not_set(), false},
      {"calc(10vw + 5deg)", Length::not_set(), false},
      {"auto", Length::not_set(), false},
  };
  for (const Case& c : cases) {
    // The reader reports through this field of its argument, so it is cleared before each call;
    // otherwise one ex or ch case would mark those after it.
    bases.used_font_units = false;
    const Length got = parse_length_against(c.text, bases);
    EXPECT_EQ(got.kind, c.expected.kind) << c.text;
    // Whatever the outcome, no ex, ch or viewport term may be left, since the caller has already
    // supplied the sizes for them.
    EXPECT_FALSE(got.has_unit_term()) << c.text;
    EXPECT_NEAR(got.mix.pt.to_f32(), c.expected.mix.pt.to_f32(), 0.002f) << c.text;
    EXPECT_NEAR(got.mix.percent, c.expected.mix.percent, 1e-6f) << c.text;
    if (c.expected.is_set()) {
      EXPECT_EQ(bases.used_font_units, c.face) << c.text;
    }
  }
}

TEST(NeedsElementBases, OnlyTextsThePlainReaderRejects) {
  struct Case {
    const char* text;
    bool needs;
  };
  // The answer is true when the plain reader fails and the element's sizes would help. A lone
  // "2ex" and "1em + 1ch" are false because the plain reader can store one such unit, and "5deg"
  // is false because no sizes make it a length.
  const Case cases[] = {
      {"calc(10vw + 2ex)", true}, {"min(10vw, 10ex)", true}, {"clamp(1ch, 2em, 3rem)", true},
      {"max(5em, 10px)", true},   {"2ex", false},           {"calc(10vw - 1px)", false},
      {"calc(1em + 1ch)", false}, {"min(50%, 2ex)", false},  {"calc(1ex + 5deg)", false},
      {"auto", false},            {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_element_bases(c.text), c.needs) << c.text;
}

TEST(ParseLengthAgainst, ComparisonsWithAPercentageWaitForTheirBase) {
  // 16 pt font, 12 pt root, a 400 x 300 pt page; 1px is 0.75 pt.
  ElementLengthBases bases{0.5f, 0.6f, pts(16), pts(12), pts(400), pts(300)};
  // Off unless the caller asks; the end of this test shows the same text refused without it.
  bases.compare_percentages = true;
  struct Case {
    const char* text;
    float at_100, at_1000;  // the length against a base of 100 pt and 1000 pt
  };
  // 300px is 225 pt, so min(100%, 300px) is 100 against a base of 100 and 225 against 1000.
  // Arithmetic around a comparison moves into it: 10px + max(10%, 20px) * 2 is 7.5 + 15 * 2 = 37.5
  // at the small base and 7.5 + 100 * 2 = 207.5 at the large one. Operands that can be compared
  // beforehand fold first, as 10vw and 300px do to 40 pt.
  const Case cases[] = {
      {"min(100%, 300px)", 100, 225},
      {"min(300px, 100%)", 100, 225},
      {"max(50%, 2em)", 50, 500},
      {"min(100% - 2rem, 60rem)", 76, 720},
      {"min(50%, 10vw, 300px)", 40, 40},
      {"max(50%, 50% - 1px, 10px)", 50, 500},
      {"clamp(100px, 50%, 400px)", 75, 300},
      {"clamp(10pt, 200pt, 50%)", 50, 200},
      {"clamp(50%, 100pt, 300pt)", 100, 500},
      {"clamp(300pt, 50%, 100pt)", 300, 300},  // the lower bound wins
      {"calc(min(100%, 300px) - 2rem)", 76, 201},
      {"calc(10px + max(10%, 20px) * 2)", 37.5, 207.5},
      {"calc(-1 * min(-25%, -30pt))", 30, 250},
      {"calc(-2 * clamp(10pt, 50%, 100pt))", -100, -200},
      {"calc(0 * min(50%, 1px))", 0, 0},
  };
  for (const Case& c : cases) {
    const Length got = parse_length_against(c.text, bases);
    ASSERT_TRUE(got.is_set()) << c.text;
    EXPECT_FALSE(got.has_unit_term()) << c.text;
    for (const auto& [base, want] : {std::pair{100.0f, c.at_100}, std::pair{1000.0f, c.at_1000}}) {
      // The three arguments are the percentage base, the font size and the root font size; the
      // last two are the same as in bases.
      EXPECT_NEAR(got.resolve(pts(base), pts(16), pts(12)).to_f32(), want, 0.002f) << c.text << " at " << base;
    }
  }
  // What one comparison cannot hold stays no length.
  for (const char* text : {"min(50%, 30% + 1px)", "clamp(10%, 20%, 100px)", "min(max(50%, 10px), 100px)",
                           "calc(min(50%, 10px) + 10%)", "abs(min(50%, 10px))", "calc(min(50%, 10px) * 1e38 * 1e38)"}) {
    EXPECT_EQ(parse_length_against(text, bases), Length::not_set()) << text;
  }
  // Without the leave to compare, as every other length reads them.
  bases.compare_percentages = false;
  EXPECT_EQ(parse_length_against("min(100%, 300px)", bases), Length::not_set());
}

TEST(NeedsElementBases, ComparisonsOnlyWhenThePropertyTakesThem) {
  struct Case {
    const char* text;
    bool plain, comparing;
  };
  // The second argument says whether the property accepts such comparisons. "min(50%, 20%)" is
  // false both ways, because two plain percentages can be compared without a base.
  const Case cases[] = {
      {"min(100%, 300px)", false, true}, {"clamp(1em, 50%, 30em)", false, true}, {"max(10%, 2ex)", false, true},
      {"min(50%, 20%)", false, false},   {"calc(50% + 1px)", false, false},      {"min(10vw, 10ex)", true, true},
      {"min(50%, 5deg)", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_element_bases(c.text), c.plain) << c.text;
    EXPECT_EQ(needs_element_bases(c.text, true), c.comparing) << c.text;
  }
}

TEST(LengthScale, ComparisonsTurnUnderANegativeFactor) {
  ElementLengthBases bases{0.5f, 0.5f, pts(16), pts(12), pts(400), pts(300)};
  bases.compare_percentages = true;
  // Multiplying by a negative number reverses order, so a min must become a max. At a base of 200
  // the first text is min(190, 300) = 190, and times -1 that is -190. Keeping min over the negated
  // operands would give min(-190, -300) = -300.
  for (const char* text : {"min(100% - 10pt, 300pt)", "max(50%, 40pt)", "clamp(20pt, 50% + 5pt, 300pt)"}) {
    const Length l = parse_length_against(text, bases);
    ASSERT_TRUE(l.is_compared()) << text;
    for (const float factor : {2.0f, -1.0f, -0.5f}) {
      const Length scaled = l.scale(factor);
      // The bases are spread so that a comparison is decided by different operands: for the first
      // text the percentage side wins at 10 and 200, and the fixed 300 pt at 2000.
      for (const float base : {10.0f, 200.0f, 2000.0f}) {
        EXPECT_NEAR(scaled.resolve(pts(base), pts(16), pts(12)).to_f32(),
                    l.resolve(pts(base), pts(16), pts(12)).to_f32() * factor, 0.002f)
            << text << " x" << factor << " at " << base;
      }
    }
    // A factor of 0 drops the comparison and leaves plain zero points, while an infinite factor
    // has no usable result and gives no length.
    EXPECT_EQ(l.scale(0.0f), Length::zero()) << text;
    EXPECT_EQ(l.scale(std::numeric_limits<float>::infinity()), Length::not_set()) << text;
  }
}

TEST(LengthFromMix, Reduction) {
  // Components within 1e-6 count as zero; the pt part is judged in points.
  EXPECT_EQ(Length::from_mix(LengthMix{pts(5), 1e-7f, 0, 0}), Length::points(pts(5)));
  // A single raw unit of points is small enough to be dropped, which lets the mix shrink to a
  // plain percentage.
  EXPECT_EQ(Length::from_mix(LengthMix{Pt::from_raw(1), 0.25f, 0, 0}), Length::percent(0.25f));
  EXPECT_EQ(Length::from_mix(LengthMix{}), Length::points(Pt()));
  EXPECT_EQ(Length::from_mix(LengthMix{Pt(), 0, 0, 3}), Length::rem(3));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN never counts as zero, so the mix stays whole.
  const Length l = Length::from_mix(LengthMix{pts(1), nan, 0, 0});
  EXPECT_EQ(l.kind, LK::Calc);
}

TEST(LengthEquality, NanAndPayloadFreeKinds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Payloads compare as floats, so a NaN length differs even from itself. Code that looks for
  // changes by comparing will see one here each time.
  EXPECT_FALSE(Length::percent(nan) == Length::percent(nan));
  EXPECT_TRUE(Length::not_set() == Length::not_set());
  EXPECT_FALSE(Length::em(1) == Length::rem(1));
  const LengthQuad a{Length::zero(), Length::em(1), Length::auto_(), Length::percent(0.5f)};
  LengthQuad b = a;
  EXPECT_TRUE(length_pair_eq(a, b));
  // One differing side out of four is enough, and the last is used so that a comparison stopping
  // after two would be noticed.
  b[3] = Length::percent(0.25f);
  EXPECT_FALSE(length_pair_eq(a, b));
  b[3] = Length::percent(nan);
  LengthQuad c = b;
  EXPECT_FALSE(length_pair_eq(b, c));
}

TEST(LengthPairsAndLists, SplittingAndDropping) {
  // One value fills both places. Parts that do not read are skipped before the pair is formed, so
  // in the next case 20px moves up to second place.
  EXPECT_EQ(parse_length_pair("10px"), std::make_pair(Length::points(pts(7.5f)), Length::points(pts(7.5f))));
  EXPECT_EQ(parse_length_pair("10px foo 20px"),
            std::make_pair(Length::points(pts(7.5f)), Length::points(pts(15))));
  EXPECT_EQ(parse_length_pair("foo"), std::make_pair(Length::not_set(), Length::not_set()));

  const std::vector<std::string> good_then_bad{"1px", "x"};
  // One bad entry fails the whole collection, unlike parse_length_list below, which skips it. An
  // empty input is a valid empty list, not a failure.
  EXPECT_FALSE(collect_lengths(good_then_bad).has_value());
  EXPECT_EQ(collect_lengths(std::vector<std::string>{}), std::vector<Length>{});

  const std::vector<Length> two{Length::points(pts(0.75f)), Length::points(pts(2))};
  EXPECT_EQ(parse_length_list("1px  2pt"), two);
  EXPECT_EQ(parse_length_list("1px foo 2pt"), two);
  EXPECT_EQ(parse_length_list("1px\u00a02pt"), two);  // no-break space
  EXPECT_EQ(parse_length_list("1px\u30002pt"), two);  // ideographic space
  EXPECT_TRUE(parse_length_list("").empty());
  EXPECT_TRUE(parse_length_list(" \t ").empty());
}

TEST(ContainerNames, SerialisedInOrder) {
  css::values::CustomIdents names;
  names.names = {"sidebar", "Main", ""};
  EXPECT_EQ(container_name_texts(names), (std::vector<std::string>{"sidebar", "Main"}));
  EXPECT_TRUE(container_name_texts(css::values::CustomIdents{}).empty());
}

TEST(WideKeywordLength, FirstIdentifierDecides) {
  struct Case {
    const char* tokens;
    Length expected;
  };
  const Case cases[] = {
      {"INHERIT", Length::inherit()},
      {"  revert-layer", Length::initial()},
      {"unset", Length::initial()},
      {"revert", Length::initial()},
      {"initial", Length::initial()},
      {"auto", Length::em(7)},     // unchanged
      {"12px", Length::em(7)},     // no identifier
      {"12px inherit", Length::inherit()},
  };
  for (const Case& c : cases) {
    // Seven em serves as a marker that no case produces, so finding it afterwards proves that the
    // field was left untouched.
    Length field = Length::em(7);
    apply_wide_keyword_length(tokens(c.tokens), field);
    EXPECT_EQ(field, c.expected) << c.tokens;
  }
}

TEST(BoxSidesClone, IndependentCopy) {
  BoxSides sides;
  // The last side is filled and the others stay empty, so a clone that mixed up positions or
  // invented values would show.
  sides.lengths[3] = Length::points(pts(4));
  sides.raw[3] = RawSideText{"var(--Gap)", 2.0f};
  BoxSides copy = sides.clone();
  EXPECT_EQ(copy, sides);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(copy.lengths[i].is_set());
    EXPECT_FALSE(copy.raw[i].has_value());
  }
  // Changing the copy must not reach the source; if the two shared the text, the next check would
  // read "other".
  copy.raw[3]->text = "other";
  EXPECT_EQ(sides.raw[3]->text, "var(--Gap)");
}

}  // namespace
}  // namespace qv::style
