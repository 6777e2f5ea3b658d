/*
 * Checks how shorthand texts with var() references are read once a style can supply the custom
 * properties. The resolvers substitute the references, parse the result as the shorthand and
 * answer its values, or nothing when a reference cannot be settled. Marker prefixes tell which
 * shorthand a held-back text belongs to.
 */
#include "style/resolve/carriers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "style/cascade/custom_properties.h"

namespace qv::style {
namespace {

ComputedStyle style_with(std::initializer_list<std::pair<const char*, const char*>> props) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (const auto& [name, value] : props) set_custom_property(s, name, value);
  return s;
}

TEST(WhiteSpaceCarrier, ValuesAndKeywords) {
  ComputedStyle s = style_with({{"--n", "nowrap"},
                                {"--pn", "preserve nowrap"},
                                {"--bs", "break-spaces"},
                                {"--inh", "inherit"},
                                {"--init", "INITIAL"}});
  // These two fields are what the inherit keyword answers, so they are set to a pair that no other
  // case expects.
  s.white_space = WhiteSpace::PreLine;
  s.text_wrap_mode = TextWrapMode::NoWrap;
  using Pair = std::pair<WhiteSpace, TextWrapMode>;
  struct Case {
    const char* value;
    std::optional<Pair> expected;
  };
  // Two references combine: nowrap followed by break-spaces takes the space handling from the
  // second and the no-wrap mode from the first. INITIAL in capitals is still read as the keyword.
  const Case cases[] = {
      {"var(--n)", Pair{WhiteSpace::NoWrap, TextWrapMode::NoWrap}},
      {"var(--pn)", Pair{WhiteSpace::Pre, TextWrapMode::NoWrap}},
      {"var(--bs)", Pair{WhiteSpace::BreakSpaces, TextWrapMode::Wrap}},
      {"var(--inh)", Pair{WhiteSpace::PreLine, TextWrapMode::NoWrap}},
      {"var(--init)", Pair{WhiteSpace::Normal, TextWrapMode::Wrap}},
      {"var(--n) var(--bs)", Pair{WhiteSpace::BreakSpaces, TextWrapMode::NoWrap}},
      {"var(--missing)", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_white_space_carrier(s, white_space_shorthand_marker(c.value)), c.expected) << c.value;
  }
  EXPECT_EQ(resolve_white_space_carrier(s, "var(--n)", 13), std::nullopt);
}

TEST(FontCarrier, ShorthandsThroughReferencesKeepTheirCase) {
  const ComputedStyle s = style_with({{"--font", "bold 16px/1.5 \"Open Sans\", serif"},
                                      {"--fs", "20px"},
                                      {"--a", "var(--b)"},
                                      {"--b", "var(--a)"}});
  // The text goes in without a marker here, and the family comes back unquoted with its capitals
  // intact.
  const auto whole = resolve_font_shorthand_carrier(s, "var(--font)");
  ASSERT_TRUE(whole);
  ASSERT_TRUE(whole->family.is_list());
  EXPECT_EQ(*whole->family.items.front(), "Open Sans");
  EXPECT_EQ(whole->weight.weight, 700);

  // font: bold var(--fs)/1.2 serif: substituted, then read as a shorthand.
  const auto mixed = resolve_font_shorthand_carrier(s, "bold var(--fs)/1.2 serif");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->size.kind, FontSizeValue::Kind::Absolute);
  // 20px is 15pt, at 0.75pt to the pixel.
  EXPECT_EQ(mixed->size.size, Pt::from_milli(15000));
  EXPECT_EQ(mixed->weight.weight, 700);

  // --a and --b refer to each other, so the lookup must end with no value rather than run on.
  EXPECT_EQ(resolve_font_shorthand_carrier(s, "var(--a)"), std::nullopt);
  EXPECT_EQ(resolve_font_shorthand_carrier(s, "var(--missing)"), std::nullopt);
  EXPECT_EQ(resolve_font_shorthand_carrier(s, "var(--missing, italic 10px Arial)")->style.kind,
            FontStyleValue::Kind::Italic);
}

TEST(CarrierMarkers, ComparedByteForByteAtTheStart) {
  EXPECT_TRUE(has_font_carrier_marker(std::string(kFontShorthandMarker) + "x"));
  EXPECT_TRUE(has_font_carrier_marker(kFontShorthandMarker));
  EXPECT_FALSE(has_font_carrier_marker("__QUIREVANE_font_shorthand__:x"));
  EXPECT_FALSE(has_font_carrier_marker(" " + std::string(kFontShorthandMarker)));
  EXPECT_FALSE(has_font_carrier_marker("__quirevane_font"));
  EXPECT_TRUE(has_text_wrap_carrier_marker(text_wrap_shorthand_marker("wrap")));
  // The value is wrap under either marker, so only the prefix separates the two shorthands.
  EXPECT_FALSE(has_text_wrap_carrier_marker(white_space_shorthand_marker("wrap")));
  EXPECT_TRUE(has_white_space_carrier_marker(white_space_shorthand_marker("wrap")));
}

}  // namespace
}  // namespace qv::style
