/*
 * Checks the text parsers for spacing, tab size and text indent, then the token writers that store
 * keywords in a DeclaredStyle. The parsers report refused text through a not-set value, which the
 * tables compare like any other result. The writer test sends one DeclaredStyle through a chain of
 * calls, so its expectations rely on what earlier calls left behind. There revert-layer clears the
 * value and raises the property's revert flag, and a later "initial" lowers it again.
 */
#include "style/values/spacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "css/parser.h"
#include "style/values/length.h"

namespace qv::style {
namespace {

css::TokenList tokens_of(std::string_view text) {
  return css::build_token_list(css::parse_component_values(text));
}

Length pt(float p) { return Length::points(Pt::from_f32(p)); }

// "normal" is stored as a zero length, and negative spacing is allowed. "inherit" gives the same
// not_set() as empty text, so a caller cannot tell them apart from the result.
TEST(Spacing, Parser) {
  EXPECT_EQ(parse_spacing(" NORMAL "), Length::zero());
  EXPECT_EQ(parse_spacing("-2px"), pt(-1.5f));
  EXPECT_EQ(parse_spacing("10%"), Length::percent(0.1f));
  EXPECT_EQ(parse_spacing("0.5em"), Length::em(0.5f));
  EXPECT_EQ(parse_spacing("inherit"), Length::not_set());
  EXPECT_EQ(parse_spacing(""), Length::not_set());
}

TEST(TabSize, Parser) {
  // The expected calc comes from the length parser itself. The assertion makes sure it really is a
  // Calc, since a failed parse would make the row below meaningless.
  const Length calc = parse_length("calc(1em + 2px)");
  ASSERT_EQ(calc.kind, Length::Kind::Calc);
  struct Case {
    const char* text;
    TabSize want;
  };
  // A bare number counts spaces and any unit makes a length. Negative, non-finite and percentage
  // values are refused, and a calc is refused as soon as it has a percentage or a negative term,
  // as in 1em - 2px.
  const Case cases[] = {
      {"4", TabSize::of_spaces(4)},
      {"2.5", TabSize::of_spaces(2.5f)},
      {"1e1", TabSize::of_spaces(10)},
      {"-0", TabSize::of_spaces(0)},
      {"-1", TabSize{}},
      {"inf", TabSize{}},
      {"NaN", TabSize{}},
      {"2em", TabSize::of_length(Length::em(2))},
      {"-2em", TabSize{}},
      {"12pt", TabSize::of_length(pt(12))},
      {"10%", TabSize{}},
      {"calc(1em + 2px)", TabSize::of_length(calc)},
      {"calc(10% + 2px)", TabSize{}},
      {"calc(1em - 2px)", TabSize{}},
      {"INHERIT", TabSize{TabSize::kInherit, {}, 0}},
      {"revert", TabSize{TabSize::kInherit, {}, 0}},
      {"initial", TabSize{TabSize::kInitial, {}, 0}},
      {"revert-layer", TabSize{}},
      {"", TabSize{}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tab_size(c.text), c.want) << c.text;
  // -0 and 0 compare equal, so the table row cannot see the sign that is checked here.
  EXPECT_FALSE(std::signbit(parse_tab_size("-0").spaces));
  // A percentage is refused for its kind, even when it is zero.
  EXPECT_FALSE(tab_size_length_allowed(Length::percent(0)));
  // NaN < 0 is false, so a plain test for negative values would let this one through.
  EXPECT_FALSE(tab_size_length_allowed(Length::em(NAN)));
}

TEST(TextIndent, Parser) {
  struct Case {
    const char* text;
    Length length;
    bool hanging, each_line;
  };
  // A valid text has exactly one length and each flag at most once, in any order. Wide keywords
  // must stand alone, and flags without a length are refused.
  const Case cases[] = {
      {"2em hanging", Length::em(2), true, false},
      {"each-line hanging 5%", Length::percent(0.05f), true, true},
      {"HANGING 1px", pt(0.75f), true, false},
      {"calc(1em + 2px) each-line", parse_length("calc(1em + 2px)"), false, true},
      {"initial", Length::initial(), false, false},
      {"unset", Length::inherit(), false, false},
      {"hanging", Length::not_set(), false, false},
      {"1px 2px", Length::not_set(), false, false},
      {"hanging hanging 1em", Length::not_set(), false, false},
      {"10px inherit", Length::not_set(), false, false},
      {"hanging initial", Length::not_set(), false, false},
      {"bogus", Length::not_set(), false, false},
      {"  ", Length::not_set(), false, false},
      // Runs of spaces between and around the pieces count as one.
      {"  2em \t  hanging  ", Length::em(2), true, false},
      {"  Revert  ", Length::inherit(), false, false},
      {"revert-layer", Length::not_set(), false, false},
      {"inherit  inherit", Length::not_set(), false, false},
  };
  for (const Case& c : cases) {
    const TextIndent r = parse_text_indent(c.text);
    EXPECT_EQ(r.length, c.length) << c.text;
    // The flags are compared only for accepted texts; what they hold after a refusal is left open.
    if (r.length.is_set()) {
      EXPECT_EQ(r.hanging, c.hanging) << c.text;
      EXPECT_EQ(r.each_line, c.each_line) << c.text;
    }
  }
}

TEST(SpacingTokenWriters, KeywordsAndFlags) {
  DeclaredStyle d;
  apply_normal_keyword_token_a(tokens_of("Normal"), d);
  EXPECT_EQ(d.letter_spacing, Length::zero());
  apply_normal_keyword_token_b(tokens_of("revert-layer"), d);
  EXPECT_EQ(d.word_spacing, Length::not_set());
  EXPECT_EQ(d.revert_flags[revert_flag::kWordSpacing], 1);
  // "initial" is stored as the zero length that "normal" gives, not as a separate initial state.
  apply_normal_keyword_token_b(tokens_of("initial"), d);
  EXPECT_EQ(d.word_spacing, Length::zero());
  EXPECT_EQ(d.revert_flags[revert_flag::kWordSpacing], 0);
  // Plain revert becomes inherit here; only revert-layer works through the flag.
  apply_normal_keyword_token_a(tokens_of("revert"), d);
  EXPECT_EQ(d.letter_spacing, Length::inherit());

  apply_wide_keyword_token_e(tokens_of("inherit"), d);
  EXPECT_EQ(d.tab_size.tag, TabSize::kInherit);
  apply_wide_keyword_token_e(tokens_of("normal"), d);  // not a tab-size keyword
  EXPECT_EQ(d.tab_size.tag, TabSize::kInherit);
  apply_wide_keyword_token_e(tokens_of("revert-layer"), d);
  EXPECT_EQ(d.tab_size.tag, TabSize::kNotSet);
  EXPECT_EQ(d.revert_flags[revert_flag::kTabSize], 1);

  // Both fields start with non-default values, so a writer that leaves one alone can be told from
  // one that resets it.
  d.text_indent = Length::em(1);
  d.text_indent_hanging = 1;
  apply_wide_keyword_token_d(tokens_of("revert-layer"), d);
  EXPECT_EQ(d.text_indent, Length::not_set());
  EXPECT_EQ(d.text_indent_hanging, 1);  // untouched
  EXPECT_EQ(d.revert_flags[revert_flag::kTextIndent], 1);
  // Unlike revert-layer above, initial also resets the hanging flag.
  apply_wide_keyword_token_d(tokens_of("initial"), d);
  EXPECT_EQ(d.text_indent, Length::initial());
  EXPECT_EQ(d.text_indent_hanging, 0);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextIndent], 0);
}

}  // namespace
}  // namespace qv::style
