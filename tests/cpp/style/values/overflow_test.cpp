/*
 * Checks how overflow, object-fit and object-position text becomes compact codes or positions. The
 * text parsers are tested on their own first, then the token writers that store results in a
 * DeclaredStyle. The two can differ: the object-fit parser refuses extra words, while its writer
 * reads just the first identifier. A refused value must leave the style as it was, which the tests
 * prove by comparing it with an earlier copy or value.
 */
#include "style/values/overflow.h"

#include <gtest/gtest.h>

#include "css/parser.h"
#include "css/values/color.h"
#include "style/values/background.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

using FitCode = DeclaredStyle::KeepsWide<ObjectFit>;

TEST(Overflow, Keywords) {
  struct Case {
    const char* text;
    std::uint8_t code;
  };
  // Code 0 is visible and code 1 covers hidden, clip, scroll and auto alike. Code 2 means the text
  // is not one such keyword, which takes in wide keywords, pairs, var() and empty text. Outer
  // spaces and letter case do not matter.
  const Case cases[] = {
      {"visible", 0}, {" VISIBLE ", 0}, {"hidden", 1}, {"clip", 1}, {"scroll", 1}, {"Auto", 1},
      {"inherit", 2}, {"initial", 2}, {"", 2},     {"hidden visible", 2}, {"var(--o)", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_overflow_keyword(c.text), c.code) << c.text;
}

TEST(Overflow, Pairs) {
  struct Case {
    const char* text;
    std::uint8_t x, y;
  };
  // The first word is x and the second is y, so "Hidden Visible" gives 1 and 0. A single word
  // serves both axes, and a tab separates words as well as a space does.
  const Case cases[] = {
      {"Hidden Visible", 1, 0},
      {"auto", 1, 1},
      {"visible\tclip", 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_overflow_pair(c.text), std::make_pair(c.x, c.y)) << c.text;
  }
  for (const char* refused : {"hidden visible auto", "", "   ", "hidden bogus", "inherit"}) {
    // The first member alone marks a refused pair. "hidden bogus" shows that a good first word
    // does not survive a bad second one.
    EXPECT_EQ(parse_overflow_pair(refused).first, overflow_code::kInvalid) << refused;
  }
}

TEST(Overflow, ApplyRevertLayerThenValue) {
  DeclaredStyle d;
  // The shorthand raises one flag per axis, so the plain value below has to lower both.
  apply_overflow_tokens(d, "overflow", tokens("Revert-Layer"));
  EXPECT_EQ(d.overflow_x, kByteNotSet);
  EXPECT_EQ(d.overflow_y, kByteNotSet);
  EXPECT_EQ(d.revert_flags[revert_flag::kOverflowX], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kOverflowY], 1);

  apply_overflow_tokens(d, "overflow", tokens("visible"));
  EXPECT_EQ(d.overflow_x, 0);
  EXPECT_EQ(d.overflow_y, 0);
  EXPECT_TRUE(revert_flags_empty(d.revert_flags));
}

TEST(Overflow, ApplyLonghandsAndRefusals) {
  DeclaredStyle d;
  apply_overflow_tokens(d, "overflow-x", tokens("hidden"));
  apply_overflow_tokens(d, "overflow-block", tokens("revert-layer"));
  apply_overflow_tokens(d, "overflow-inline", tokens("scroll"));
  // The logical axes have fields of their own: scroll on overflow-inline and revert-layer on
  // overflow-block leave the x and y codes alone.
  EXPECT_EQ(d.overflow_x, 1);
  EXPECT_EQ(d.overflow_y, kByteNotSet);
  EXPECT_EQ(d.overflow_inline, 1);
  EXPECT_EQ(d.overflow_block, kByteNotSet);
  EXPECT_EQ(d.revert_flags[revert_flag::kOverflowBlock], 1);

  // Refused values leave everything as it was.
  const DeclaredStyle before = d;
  // The copy still has the overflow-block flag raised, so these calls also show that a refusal
  // does not lower flags. An unknown property name is refused like a bad value.
  apply_overflow_tokens(d, "overflow-x", tokens("inherit"));
  apply_overflow_tokens(d, "overflow", tokens("hidden visible auto"));
  apply_overflow_tokens(d, "overflow-y", tokens("var(--o)"));
  apply_overflow_tokens(d, "overflow-z", tokens("visible"));
  apply_overflow_tokens(d, "OVERFLOW", tokens("visible"));  // names are matched exactly
  EXPECT_EQ(d, before);
}

TEST(ObjectFit, Keywords) {
  struct Case {
    const char* text;
    std::uint8_t code;
  };
  // Codes 0 to 4 are the real keywords. inherit has its own code, the other wide keywords share 6
  // with initial, and 7 stands for refused text, including two valid words in a row.
  const Case cases[] = {
      {"fill", 0},    {"contain", 1},      {"cover", 2},      {"none", 3},   {"SCALE-DOWN", 4},
      {"inherit", 5}, {"initial", 6},      {"unset", 6},      {"revert", 6}, {"revert-layer", 6},
      {"auto", 7},    {"cover none", 7},   {"", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_object_fit(c.text), c.code) << c.text;
}

TEST(ObjectFit, ApplyReadsTheFirstIdentifier) {
  struct Case {
    const char* css;
    std::uint8_t code;
  };
  const Case cases[] = {
      {"SCALE-DOWN", 4},
      {"cover none", 2},  // only the first identifier counts
      {"unset", 6},
      {"inherit", 5},
      {"bogus", FitCode::kNotSet},
      {"var(--fit)", FitCode::kNotSet},
      {"12px", FitCode::kNotSet},
  };
  for (const auto& c : cases) {
    // A fresh style per case makes kNotSet mean that nothing was written.
    DeclaredStyle d;
    apply_object_fit_tokens(d, tokens(c.css));
    EXPECT_EQ(d.object_fit.code, c.code) << c.css;
  }
  DeclaredStyle d;
  apply_object_fit_tokens(d, tokens("contain"));
  apply_object_fit_tokens(d, tokens("bogus"));
  EXPECT_EQ(d.object_fit.code, 1);  // a refused value keeps the earlier one
}

TEST(ObjectPosition, WideKeywordsAndPositions) {
  using State = ObjectPositionValue::State;
  // Here unset inherits, unlike object-fit, where it shares the code of initial. revert still
  // gives Initial.
  EXPECT_EQ(parse_object_position(" UNSET ").state, State::Inherit);
  EXPECT_EQ(parse_object_position("inherit").state, State::Inherit);
  EXPECT_EQ(parse_object_position("initial").state, State::Initial);
  EXPECT_EQ(parse_object_position("revert").state, State::Initial);
  EXPECT_EQ(parse_object_position("revert-layer").state, State::Initial);

  const ObjectPositionValue v = parse_object_position("right 10px");
  ASSERT_EQ(v.state, State::Value);
  EXPECT_EQ(v.position.x.anchor, PositionComponent::Anchor::End);
  // The background parser serves as the reference, so both properties must read the same text
  // alike.
  EXPECT_EQ(v.position, *parse_background_position("right 10px"));

  EXPECT_EQ(parse_object_position("bogus words").state, State::NotSet);

  DeclaredStyle d;
  apply_object_position_tokens(d, tokens("left top"));
  ASSERT_EQ(d.object_position.state, State::Value);
  const DeclaredStyle before = d;
  // The parser answers NotSet for this text, but the writer must not store that over the earlier
  // "left top".
  apply_object_position_tokens(d, tokens("bogus words"));
  apply_object_position_tokens(d, tokens("var(--p)"));
  EXPECT_EQ(d, before);
  apply_object_position_tokens(d, tokens("revert-layer"));
  EXPECT_EQ(d.object_position.state, State::Initial);
  EXPECT_TRUE(revert_flags_empty(d.revert_flags));  // no flag of its own
}

}  // namespace
}  // namespace qv::style
