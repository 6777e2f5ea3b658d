/*
 * Checks how custom properties are stored in a DeclaredStyle. apply_custom_property_tokens keeps
 * the raw text of a value and, beside it, one interpreted form: a colour with its alpha, a length,
 * a font list or, failing those, plain text. The forms live in separate maps keyed by the property
 * name, so a later declaration has to clear what an earlier one left in the others. maps_holding
 * sums up which maps know a name, and most tests compare that summary.
 */
#include "style/values/custom_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/parser.h"
#include "css/values/color.h"

namespace qv::style {
namespace {

css::TokenList tokens(std::string_view text) {
  return css::values::build_value_token_list(css::parse_component_values(text));
}

// Which maps hold `name`, as one letter each: r raw, c colour, a alpha,
// t text, l length, f font list.
std::string maps_holding(const DeclaredStyle& d, const std::string& name) {
  // The letters are added in a fixed order, so the result can be compared as a plain string.
  std::string out;
  if (d.custom_raw.count(name)) out += 'r';
  if (d.custom_colors.count(name)) out += 'c';
  if (d.custom_alphas.count(name)) out += 'a';
  if (d.custom_texts.count(name)) out += 't';
  if (d.custom_lengths.count(name)) out += 'l';
  if (d.custom_font_lists.count(name)) out += 'f';
  return out;
}

// Starts from an empty style, so whatever the maps hold comes from this one value.
DeclaredStyle declared(std::string_view name, std::string_view value) {
  DeclaredStyle d;
  apply_custom_property_tokens(d, name, tokens(value));
  return d;
}

TEST(CustomProperty, EachValueLandsInRawAndOneForm) {
  struct Case {
    const char* value;
    const char* maps;
  };
  // Colour and alpha are written together, hence ca as a pair. A value containing a var()
  // reference stays text, even inside calc(), as its type is unknown until the reference is
  // resolved. An empty value is still stored and differs from a property that was never declared.
  const Case cases[] = {
      {"#ff0000", "rca"},
      {"transparent", "rca"},   // read from the text: white, alpha 0
      {"255, 128, 0", "rca"},   // three numbers on the byte scale
      {"var(--C)", "rt"},
      {"calc(var(--w) * 2)", "rt"},
      {"VAR --x", "rt"},        // a reference without var( in the text
      {"12pt", "rl"},
      {"Georgia, serif", "rf"},
      {"url(A.png)", "rt"},     // nothing else takes it
      {"1s", "rt"},
      {"", "rt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maps_holding(declared("--v", c.value), "--v"), c.maps) << c.value;
  }
}

TEST(CustomProperty, StoredValues) {
  {
    const DeclaredStyle d = declared("--C", "#ff0000");
    EXPECT_EQ(d.custom_raw.at("--C"), "#ff0000");
    EXPECT_EQ(d.custom_colors.at("--C"), (Color{1, 0, 0}));
    EXPECT_EQ(d.custom_alphas.at("--C"), 1.0f);
  }
  {
    const DeclaredStyle d = declared("--t", "transparent");
    // The colour map holds only the channels; the transparency is visible in the alpha map alone.
    EXPECT_EQ(d.custom_colors.at("--t"), (Color{1, 1, 1}));
    EXPECT_EQ(d.custom_alphas.at("--t"), 0.0f);
  }
  {
    const DeclaredStyle d = declared("--rgb", "255, 0, 0");
    // Three bare numbers are divided by 255, so 255, 0, 0 gives 1, 0, 0.
    EXPECT_EQ(d.custom_colors.at("--rgb"), (Color{1, 0, 0}));
    EXPECT_EQ(d.custom_alphas.at("--rgb"), 1.0f);
  }
  {
    // Texts and referenced names keep the author's case: --Gap and --gap
    // are different properties, and a url is case-sensitive.
    EXPECT_EQ(declared("--g", "  var(--Gap)  ").custom_texts.at("--g"), "var(--Gap)");
    // Without var( in the text only the referenced name is stored, not the word before it.
    EXPECT_EQ(declared("--g", "VAR --Gap").custom_texts.at("--g"), "--Gap");
    const DeclaredStyle u = declared("--img", "url(Logo.PNG)");
    EXPECT_EQ(u.custom_texts.at("--img"), u.custom_raw.at("--img"));
    // Looks for the file name only, so the test does not depend on how the url is written back as
    // text.
    EXPECT_NE(u.custom_texts.at("--img").find("Logo.PNG"), std::string::npos);
  }
  {
    const DeclaredStyle d = declared("--len", "12pt");
    EXPECT_EQ(d.custom_lengths.at("--len"), Length::points(Pt::from_f32(12)));
    // A px is 0.75pt, so 10px is stored as 7.5 points.
    EXPECT_EQ(declared("--len", "10px").custom_lengths.at("--len"), Length::points(Pt::from_f32(7.5f)));
  }
  {
    const DeclaredStyle d = declared("--f", "Georgia, serif");
    const FontFamilyList& list = d.custom_font_lists.at("--f");
    // An ASSERT because the lines below index the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0], "Georgia");
    // The generic serif is stored as a concrete font name, while Georgia stays as written.
    EXPECT_EQ(*list[1], "Times-Roman");
  }
  // Strings are kept quoted in the raw text.
  EXPECT_EQ(declared("--s", "\"a b\"").custom_raw.at("--s"), "\"a b\"");
}

// Walks one name through colour, length, font list and text. If an old form were left behind, the
// second step would show rcal instead of rl, and a reader of the colour map would still find red.
TEST(CustomProperty, LaterDeclarationReplacesEveryForm) {
  DeclaredStyle d;
  apply_custom_property_tokens(d, "--a", tokens("red"));
  ASSERT_EQ(maps_holding(d, "--a"), "rca");
  apply_custom_property_tokens(d, "--a", tokens("12pt"));
  EXPECT_EQ(maps_holding(d, "--a"), "rl");
  apply_custom_property_tokens(d, "--a", tokens("Georgia"));
  EXPECT_EQ(maps_holding(d, "--a"), "rf");
  apply_custom_property_tokens(d, "--a", tokens("var(--b)"));
  EXPECT_EQ(maps_holding(d, "--a"), "rt");
  EXPECT_EQ(d.custom_raw.at("--a"), "var(--b)");
}

TEST(CustomProperty, NamesAreCaseSensitive) {
  DeclaredStyle d;
  apply_custom_property_tokens(d, "--A", tokens("red"));
  apply_custom_property_tokens(d, "--a", tokens("4pt"));
  EXPECT_EQ(maps_holding(d, "--A"), "rca");
  EXPECT_EQ(maps_holding(d, "--a"), "rl");

  // Removal takes the raw text and the length together and must not reach the name that differs
  // only in case.
  remove_custom_property(d, "--a");
  EXPECT_EQ(maps_holding(d, "--a"), "");
  EXPECT_EQ(maps_holding(d, "--A"), "rca");

  remove_custom_property(d, "--never");  // not stored: nothing happens
  remove_custom_property(d, "--A");
  // Once both names are gone the style counts as empty again, so removal leaves no trace in the
  // maps.
  EXPECT_TRUE(is_empty(d));
}

}  // namespace
}  // namespace qv::style
