/*
 * Checks the resolvers that turn a property's pending text, such as var(--x), into a typed
 * keyword, weight, size or line height. A call follows references through the style's custom
 * properties, takes a fallback where a name is missing, and reads the final text by the property's
 * own rules; std::nullopt means that no usable value came out. Shorthands travel as carrier texts,
 * a marker followed by the shorthand's text, from which a longhand's resolver takes its own part.
 * Keywords such as inherit are read against the style passed in, so some tests set fields on it
 * first.
 */
#include "style/resolve/deferred_keywords.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "style/cascade/custom_properties.h"
#include "style/values/font_shorthand.h"
#include "style/values/text_keywords.h"

namespace qv::style {
namespace {

// Declares the pairs in order on a root style of 12 pt. A value may name a property declared
// later, since references are followed when a resolver runs, not here.
ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

// --k1 .. --k<links-1> each refer to the next; the last holds "balance".
ComputedStyle keyword_chain(int links) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (int i = 1; i < links; ++i) {
    set_custom_property(s, "--k" + std::to_string(i), "var(--k" + std::to_string(i + 1) + ")");
  }
  set_custom_property(s, "--k" + std::to_string(links), "balance");
  return s;
}

DecorationThickness thickness_pt(std::int64_t milli) {
  return DecorationThickness::of_length(Length::points(Pt::from_milli(milli)));
}

// The two lengths bracket the limit: six links reach balance, while a seventh makes the whole
// lookup fail.
TEST(KeywordResolvers, ChainsOfSixLinksResolveAndSevenDoNot) {
  EXPECT_EQ(resolve_var_text_wrap_style(keyword_chain(6), "var(--k1)"), TextWrapStyle::Balance);
  EXPECT_EQ(resolve_var_text_wrap_style(keyword_chain(7), "var(--k1)"), std::nullopt);
  // With 13 as the third argument even one link is too many, though six pass without it.
  EXPECT_EQ(resolve_var_text_wrap_style(keyword_chain(1), "var(--k1)", 13), std::nullopt);
}

TEST(KeywordResolvers, DecorationThicknessAndItsLengthFallback) {
  const ComputedStyle s = style_with({{"--thick", "thick"}, {"--neg", "-2px"}, {"--self", "var(--self)"}});
  struct Case {
    const char* text;
    std::optional<DecorationThickness> expected;
  };
  // At 0.75 pt to the px, thick comes out as 5px (3.75 pt) and thin as 1px (0.75 pt). A fallback
  // is ignored when its name resolves, so var(--thick, thin) stays thick; a property that refers
  // to itself gives nothing.
  const Case cases[] = {
      {"var(--thick)", thickness_pt(3750)},
      {"var(--missing, thin)", thickness_pt(750)},
      {"var(--thick, thin)", thickness_pt(3750)},
      {"var(--neg)", thickness_pt(-1500)},  // the length fallback keeps it; the driver stores auto
      {"var(--self)", std::nullopt},
      {"from-font", DecorationThickness::of(DecorationThickness::kFromFont)},
      {"  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_var_text_decoration_thickness(s, c.text), c.expected) << c.text;
}

TEST(KeywordResolvers, KeywordRulesOfSingleMembers) {
  ComputedStyle s = style_with({{"--inh", "inherit"},
                                {"--rl", "revert-layer"},
                                {"--big", "larger"},
                                {"--init", "initial"},
                                {"--neg", "-4px"},
                                {"--m", "nowrap"}});
  s.vertical_align = VerticalAlign::Middle;
  s.white_space = WhiteSpace::PreLine;
  // The two sizes differ so that the checks can tell them apart: inherit gives the style's own 10
  // pt, initial the 16 pt root size.
  s.font_size = Pt::from_milli(10000);
  s.root_font_size = Pt::from_milli(16000);

  EXPECT_EQ(resolve_var_vertical_align(s, "var(--inh)"), VerticalAlign::Middle);
  EXPECT_EQ(resolve_var_vertical_align(s, "var(--rl)"), std::nullopt);
  EXPECT_EQ(resolve_var_white_space_collapse(s, "INITIAL"), WhiteSpace::Normal);
  EXPECT_EQ(resolve_var_white_space_collapse(s, "var(--inh)"), WhiteSpace::PreLine);
  EXPECT_EQ(resolve_var_text_justify(s, "distribute"), TextJustify::InterCharacter);
  EXPECT_EQ(resolve_var_hyphens(s, "var(--inh)"), std::nullopt);  // no CSS-wide keywords here

  // 1.2 × 10 pt in 32.32 fixed point, the fraction dropped: 12 pt less a
  // raw unit or two.
  const auto larger = resolve_var_font_size(s, "var(--big)", Pt(), Pt());
  ASSERT_TRUE(larger);
  EXPECT_EQ(larger->to_milli(), 12000);
  EXPECT_LT(*larger, Pt::from_milli(12000));
  EXPECT_EQ(resolve_var_font_size(s, "var(--init)", Pt(), Pt()), Pt::from_milli(16000));
  // A negative size is refused rather than clamped to 0.
  EXPECT_EQ(resolve_var_font_size(s, "var(--neg)", Pt(), Pt()), std::nullopt);
  EXPECT_EQ(resolve_var_font_size(s, "var(--inh)", Pt(), Pt()), Pt::from_milli(10000));
  // 10vw is a tenth of the first size argument: 500 pt gives 50 pt.
  EXPECT_EQ(resolve_var_font_size(s, "10vw", Pt::from_milli(500000), Pt()), Pt::from_milli(50000));

  EXPECT_EQ(resolve_var_text_wrap_mode(s, "var(--m)"), TextWrapMode::NoWrap);

  const auto lh = resolve_var_line_height(s, "var(--init)");
  ASSERT_TRUE(lh);
  EXPECT_EQ(lh->kind, LineHeight::Kind::Normal);
  s.line_height = LineHeight::of_number(1.5f);
  EXPECT_EQ(resolve_var_line_height(s, "var(--inh)"), LineHeight::of_number(1.5f));

  const auto oblique = resolve_var_font_style(s, "oblique");
  ASSERT_TRUE(oblique);
  EXPECT_EQ(oblique->angle, 1400);
}

TEST(KeywordResolvers, RelativeFontWeights) {
  struct Case {
    std::uint16_t current;
    const char* text;
    std::uint16_t expected;
  };
  // The steps depend on the current weight: bolder takes 300 to 400, 500 to 700 and 600 to 900,
  // and lighter takes 800 to 700, 600 to 400 and 500 to 100. A signed number is absolute: +300 on
  // 650 is 300, not 950.
  const Case cases[] = {
      {500, "bolder", 700}, {600, "bolder", 900},  {300, "bolder", 400}, {600, "lighter", 400},
      {800, "lighter", 700}, {500, "lighter", 100}, {650, "inherit", 650}, {650, "initial", 400},
      {650, "+300", 300},
  };
  for (const Case& c : cases) {
    ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
    s.font_weight = c.current;
    EXPECT_EQ(resolve_var_font_weight(s, c.text), c.expected) << c.current << " " << c.text;
  }
}

TEST(KeywordResolvers, HyphenateCharacterAndUnderlinePosition) {
  const ComputedStyle s = style_with({{"--q", "\"-\""}});
  const auto quoted = resolve_var_hyphenate_character(s, "var(--q)");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->kind, HyphenateCharacterValue::Kind::Text);
  EXPECT_EQ(quoted->text, "-");
  // An unquoted word other than auto is refused, so dash does not become a hyphen text.
  EXPECT_EQ(resolve_var_hyphenate_character(s, "dash"), std::nullopt);
  const auto upper_auto = resolve_var_hyphenate_character(s, "AUTO");
  ASSERT_TRUE(upper_auto);
  EXPECT_EQ(upper_auto->kind, HyphenateCharacterValue::Kind::Auto);

  const auto pos = resolve_var_text_underline_position(s, "left under");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->placement, TextUnderlinePosition::kUnder);
  EXPECT_EQ(pos->side, TextUnderlinePosition::kLeft);
  // auto can't be joined with a side, so the whole text fails.
  EXPECT_EQ(resolve_var_text_underline_position(s, "auto left"), std::nullopt);
}

// A reference is one balanced call; any other text holding var() is
// substituted and then read by the property's parser.
TEST(KeywordResolvers, TextsBesideReferencesAreSubstituted) {
  const ComputedStyle s = style_with({{"--m", "nowrap"}, {"--pos", "under"}, {"--Pos", "left"}});
  EXPECT_EQ(resolve_var_text_wrap_mode(s, "var(--m) balance"), std::nullopt);  // no single mode keyword
  // The two names differ in case alone and hold different words, so the text becomes "under left";
  // folding the case would lose one of them.
  const auto pos = resolve_var_text_underline_position(s, "var(--pos) var(--Pos)");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->placement, TextUnderlinePosition::kUnder);
  EXPECT_EQ(pos->side, TextUnderlinePosition::kLeft);
  // One missing reference spoils the whole text: under is not kept on its own.
  EXPECT_EQ(resolve_var_text_underline_position(s, "var(--pos) var(--missing)"), std::nullopt);
}

TEST(KeywordResolvers, NamesAreCaseSensitive) {
  const ComputedStyle s = style_with({{"--A", "balance"}, {"--a", "pretty"}});
  EXPECT_EQ(resolve_var_text_wrap_style(s, "var(--A)"), TextWrapStyle::Balance);
  EXPECT_EQ(resolve_var_text_wrap_style(s, "var(--a)"), TextWrapStyle::Pretty);
  // A bare custom property name is followed like a var() of it.
  EXPECT_EQ(resolve_var_text_wrap_style(s, "--A"), TextWrapStyle::Balance);
}

TEST(KeywordResolvers, FontCarrierPartsAndCarrierFailures) {
  const ComputedStyle s =
      style_with({{"--font", "italic bold 16px/2 Georgia"}, {"--x", "var(--y)"}, {"--y", "var(--x)"}});
  // The resolvers below get the same carrier and pick from the one font text: 16px gives 12 pt,
  // bold 700, and the 2 after the slash a unitless line height.
  const std::string carrier = std::string(kFontShorthandMarker) + "var(--font)";
  EXPECT_EQ(resolve_var_font_size(s, carrier, Pt(), Pt()), Pt::from_milli(12000));
  EXPECT_EQ(resolve_var_font_weight(s, carrier), 700);
  const auto style = resolve_var_font_style(s, carrier);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->kind, FontStyleValue::Kind::Italic);
  EXPECT_EQ(resolve_var_line_height(s, carrier), LineHeight::of_number(2.0f));

  // --x and --y refer to each other, so there is no font text to split and the longhands get
  // nothing.
  const std::string cycle = std::string(kFontShorthandMarker) + "var(--x)";
  EXPECT_EQ(resolve_var_font_size(s, cycle, Pt(), Pt()), std::nullopt);
  EXPECT_EQ(resolve_var_font_weight(s, cycle), std::nullopt);
}

TEST(KeywordResolvers, WrapCarriersGiveEachLonghandItsPart) {
  const ComputedStyle s = style_with({{"--b", "balance"}, {"--n", "nowrap"}, {"--two", "nowrap wrap"},
                                      {"--ws", "preserve nowrap"}});
  const std::string tw = text_wrap_shorthand_marker("var(--b)");
  // The text names a style but no mode, so the mode takes wrap, as an omitted part of a shorthand
  // does.
  EXPECT_EQ(resolve_var_text_wrap_mode(s, tw), TextWrapMode::Wrap);
  EXPECT_EQ(resolve_var_text_wrap_style(s, tw), TextWrapStyle::Balance);
  // nowrap wrap gives the mode twice, which makes the shorthand invalid for both longhands, not
  // just for the mode.
  const std::string tw_two = text_wrap_shorthand_marker("var(--two)");
  EXPECT_EQ(resolve_var_text_wrap_mode(s, tw_two), std::nullopt);
  EXPECT_EQ(resolve_var_text_wrap_style(s, tw_two), std::nullopt);

  const std::string ws = white_space_shorthand_marker("var(--ws)");
  EXPECT_EQ(resolve_var_white_space_collapse(s, ws), WhiteSpace::Pre);
  EXPECT_EQ(resolve_var_text_wrap_mode(s, ws), TextWrapMode::NoWrap);
  // The marker anywhere but at the start is no carrier.
  EXPECT_EQ(resolve_var_text_wrap_style(s, "x" + tw), std::nullopt);
  // text-wrap: var(--n) balance: substituted inside the carrier.
  const std::string mixed = text_wrap_shorthand_marker("var(--n) balance");
  EXPECT_EQ(resolve_var_text_wrap_mode(s, mixed), TextWrapMode::NoWrap);
  EXPECT_EQ(resolve_var_text_wrap_style(s, mixed), TextWrapStyle::Balance);
}

}  // namespace
}  // namespace qv::style
