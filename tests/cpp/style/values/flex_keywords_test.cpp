/*
 * Checks the parsers that turn flex and alignment keywords into small numeric codes, with a
 * reserved "not set" code for refused text. The two-part parsers return a pair whose halves are
 * either both filled or both not set. Several CSS keywords fold onto one code, so the tables
 * mostly pin which words share a code and which are refused. Expected pairs are built from enum
 * values, while the place-items and place-self table uses raw codes because those two number the
 * same words differently.
 */
#include "style/values/flex_keywords.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::style {
namespace {

FlexFlowCodes flow(FlexDirection d, FlexWrap w) {
  return {DeclaredFlexDirection::of(d), DeclaredFlexWrap::of(w)};
}
const FlexFlowCodes kBadFlow{};

TEST(ParseFlexFlow, Table) {
  using D = FlexDirection;
  using W = FlexWrap;
  // A missing half gets its default, so "wrap" alone means Row with Wrap and "column-reverse"
  // means Column with NoWrap. The reverse forms compare equal to the plain ones. A single unknown
  // word such as "dense" refuses the whole text, even after a valid one.
  const std::pair<std::string, FlexFlowCodes> cases[] = {
      {"column wrap", flow(D::Column, W::Wrap)},
      {"wrap", flow(D::Row, W::Wrap)},
      {"column-reverse", flow(D::Column, W::NoWrap)},
      {"row-reverse wrap-reverse", flow(D::Row, W::Wrap)},
      {"row column", flow(D::Column, W::NoWrap)},  // later words win
      {"wrap nowrap column row column", flow(D::Column, W::NoWrap)},
      {"ROW WRAP-REVERSE", flow(D::Row, W::Wrap)},
      {"\t column \n\r\f wrap ", flow(D::Column, W::Wrap)},
      {"row dense", kBadFlow},
      {"", kBadFlow},
      {" \t ", kBadFlow},
      {"row\vwrap", kBadFlow},  // a vertical tab does not separate words
      {"row,wrap", kBadFlow},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_flex_flow(text), expected) << text;
  // These two checks prove that the value expected for refused rows really means "not set" and is
  // not a valid pair such as Row with NoWrap.
  EXPECT_EQ(kBadFlow.direction.code, DeclaredFlexDirection::kNotSet);
  EXPECT_EQ(kBadFlow.wrap.code, DeclaredFlexWrap::kNotSet);
}

TEST(ParsePlaceContent, Table) {
  using J = JustifyContent;
  // The align half comes first, as in the CSS text; a single word fills both halves.
  auto both = [](J a, J j) { return PlaceContentCodes{DeclaredJustifyContent::of(a), DeclaredJustifyContent::of(j)}; };
  const PlaceContentCodes bad{};
  const std::pair<const char*, PlaceContentCodes> cases[] = {
      {"center", both(J::Center, J::Center)},
      {"space-between center", both(J::SpaceBetween, J::Center)},
      {"Stretch SPACE-EVENLY", both(J::FlexStart, J::SpaceEvenly)},
      {"normal end", both(J::FlexStart, J::FlexEnd)},
      {"space-around", both(J::SpaceAround, J::SpaceAround)},
      {"center left", bad},
      {"left", bad},
      {"safe center", bad},
      {"center center center", bad},
      {"", bad},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_place_content(text), expected) << text;
  EXPECT_EQ(bad.align_content.code, DeclaredJustifyContent::kNotSet);
}

TEST(MatchContentKeyword, FoldsAndRefusals) {
  using J = JustifyContent;
  constexpr std::uint8_t kNone = DeclaredJustifyContent::kNotSet;
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"flex-start", 0}, {"start", 0},         {"normal", 0},        {"stretch", 0},
      {"flex-end", 1},   {"end", 1},           {"center", 2},        {"space-between", 3},
      {"space-around", 4}, {"space-evenly", 5}, {"baseline", kNone},  {"right", kNone},
      {"CENTER", kNone},  // the caller lower-cases first
  };
  // This matcher works on one word and does no case folding of its own, unlike
  // parse_place_content, which accepts "SPACE-EVENLY".
  for (const auto& [word, code] : cases) EXPECT_EQ(match_content_keyword(word).code, code) << word;
  EXPECT_EQ(match_content_keyword("space-evenly").value(), J::SpaceEvenly);
}

TEST(ParsePlaceItemsAndSelf, Table) {
  // Self codes run one above the item codes for shared words, because self has 0 for auto: center
  // is 2 against 3, stretch 3 against 4. In a two-word text the second word is not checked, so
  // "center whatever" reads as center, but three words are refused. Words such as self-end are
  // known to place-self alone.
  struct Case {
    const char* text;
    std::uint8_t items;
    std::uint8_t self;
  };
  // not-set codes: 6 for align-items (after its inherit and initial codes), 5 for align-self
  const Case cases[] = {
      {"baseline", 0, 1},
      {"center whatever", 2, 3},
      {"center center center", 6, 5},
      {"auto", 6, 0},
      {"normal", 0, 0},
      {"stretch", 3, 4},
      {"end", 1, 2},
      {"self-end", 6, 2},
      {"self-start", 6, 1},
      {"last baseline", 6, 1},  // last folds onto the start, not the end
      {"first baseline", 6, 1},
      {"FLEX-END", 1, 2},
      {"left", 6, 5},
      {"", 6, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_place_items(c.text).code, c.items) << c.text;
    EXPECT_EQ(parse_place_self(c.text).code, c.self) << c.text;
  }
}

}  // namespace
}  // namespace qv::style
