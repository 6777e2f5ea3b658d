/*
 * Checks the readers for font weight, font style and font family. Weight and style go straight
 * from text to a value and are compared by kind, with the number looked at where the kind has one.
 * Family has two routes into the same value type: the typed one runs the CSS parser, reads a
 * family list and converts it, while the text reader takes the string directly. The last test pins
 * where those two routes disagree, so a change to one must not be copied blindly to the other.
 */
#include "style/values/font_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css/parser.h"
#include "css/values/font_family.h"
#include "style/values/font_family_tokens.h"

namespace qv::style {
namespace {

using WK = FontWeightValue::Kind;
using SK = FontStyleValue::Kind;

TEST(FontWeight, Table) {
  struct Case {
    const char* text;
    WK kind;
    int weight;  // Absolute only
  };
  // A number must be a plain integer from 1 to 1000, both ends included; a leading plus is fine,
  // but "700.0" is not. Digits too many for an integer type give NotSet rather than a wrapped
  // weight.
  const Case cases[] = {
      {"bold", WK::Absolute, 700},  {"700", WK::Absolute, 700},     {"+700", WK::Absolute, 700},
      {"550", WK::Absolute, 550},   {"1", WK::Absolute, 1},         {"1000", WK::Absolute, 1000},
      {"NORMAL", WK::Absolute, 400}, {" BOLDER ", WK::Bolder, 0},   {"lighter", WK::Lighter, 0},
      {"revert-layer", WK::Inherit, 0}, {"unset", WK::Inherit, 0}, {"initial", WK::Initial, 0},
      {"0", WK::NotSet, 0},         {"-100", WK::NotSet, 0},        {"1001", WK::NotSet, 0},
      {"700.0", WK::NotSet, 0},     {"70000", WK::NotSet, 0},       {"+", WK::NotSet, 0},
      {"", WK::NotSet, 0},          {"99999999999999999999", WK::NotSet, 0}, {"7 00", WK::NotSet, 0},
  };
  for (const Case& c : cases) {
    const FontWeightValue v = parse_font_weight(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    // The weight column holds 0 as a filler for the other kinds, so it is compared for Absolute
    // alone.
    if (c.kind == WK::Absolute) {
      EXPECT_EQ(v.weight, c.weight) << c.text;
    }
  }
  EXPECT_EQ(parse_font_weight_number("bolder"), std::nullopt);
}

TEST(FontStyle, Table) {
  struct Case {
    const char* text;
    SK kind;
    int angle;  // Oblique only
  };
  // Angles are in hundredths of a degree and clamped to 90 degrees either way: 120deg gives 9000
  // and -1turn, which is -360 degrees, gives -9000. 0.1rad is 5.7296 degrees and rounds to 573. A
  // bare "oblique" means 14 degrees. The wide keywords are NotSet here, unlike in the weight
  // table.
  const Case cases[] = {
      {" ITALIC ", SK::Italic, 0},          {"normal", SK::Normal, 0},
      {"oblique", SK::Oblique, 1400},       {"oblique 20deg", SK::Oblique, 2000},
      {"OBLIQUE -30DEG", SK::Oblique, -3000}, {"oblique 120deg", SK::Oblique, 9000},
      {"oblique -1turn", SK::Oblique, -9000}, {"oblique 0.1rad", SK::Oblique, 573},
      {"oblique 0", SK::Oblique, 0},        {"oblique 1e30deg", SK::Oblique, 9000},
      {"oblique foo", SK::NotSet, 0},       {"oblique\t20deg", SK::NotSet, 0},
      {"inherit", SK::NotSet, 0},           {"initial", SK::NotSet, 0},
      {"", SK::NotSet, 0},                  {"obliquely", SK::NotSet, 0},
  };
  for (const Case& c : cases) {
    const FontStyleValue v = parse_font_style(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    if (c.kind == SK::Oblique) {
      EXPECT_EQ(v.angle, c.angle) << c.text;
    }
  }
}

std::vector<std::string> names_of(const FontFamilyValue& v) {
  std::vector<std::string> out;
  for (const SharedString& s : v.items) out.push_back(*s);
  return out;
}

FontFamilyValue typed(std::string_view css_text) {
  const auto list = css::values::read_font_family_list(css::parse_component_values(css_text));
  // A non-void function cannot use ASSERT_TRUE, which returns without a value, so a list that does
  // not read is reported here and an empty value is returned.
  EXPECT_TRUE(list.has_value()) << css_text;
  return list ? font_family_from_css(*list) : FontFamilyValue{};
}

TEST(FontFamilyFromCss, GenericsDuplicatesAndKeywords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names_of(typed("serif, Arial, monospace")), (V{"Times-Roman", "Arial", "Courier"}));
  EXPECT_EQ(names_of(typed("cursive")), (V{"Helvetica"}));
  EXPECT_EQ(names_of(typed("Arial, Arial")), (V{"Arial"}));
  // Duplicates are dropped after the generics are mapped: both names become Helvetica, and one
  // entry remains.
  EXPECT_EQ(names_of(typed("sans-serif, system-ui")), (V{"Helvetica"}));
  EXPECT_EQ(names_of(typed("\"Times New Roman\", ui-serif")), (V{"Times New Roman", "Times-Roman"}));
  EXPECT_EQ(names_of(typed("My  Font")), (V{"My Font"}));
  // A wide keyword at any place takes over the whole list, and the names around it do not matter.
  // Here unset and revert-layer mean Initial, while a font weight reads them as Inherit.
  EXPECT_EQ(typed("Arial, inherit, serif").state, FontFamilyValue::State::Inherit);
  EXPECT_EQ(typed("Arial, unset").state, FontFamilyValue::State::Initial);
  EXPECT_EQ(typed("revert-layer, Arial").state, FontFamilyValue::State::Initial);
  EXPECT_EQ(font_family_from_css({}).state, FontFamilyValue::State::NotSet);
  // An empty name serialises to nothing but quotes and adds nothing.
  const css::values::FontFamilyList empty_name{css::values::FontFamily{false, {}, ""}};
  EXPECT_EQ(font_family_from_css(empty_name).state, FontFamilyValue::State::NotSet);
}

// The text reader feeds the same field with other rules: only serif,
// sans-serif, monospace (and ui- forms) map, duplicates stay, and a fallback
// is appended.
TEST(FontFamilyFromCss, DiffersFromTheTextReader) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names_of(parse_font_family_value("cursive")), (V{"cursive", "Helvetica"}));
  EXPECT_EQ(names_of(parse_font_family_value("Arial, Arial")), (V{"Arial", "Arial", "Helvetica"}));
  EXPECT_EQ(names_of(typed("Arial")), (V{"Arial"}));
  // The text reader does not look for wide keywords behind a first name, so this stays a list
  // where the typed route gives Initial.
  EXPECT_EQ(parse_font_family_value("Arial, unset").state, FontFamilyValue::State::List);
}

}  // namespace
}  // namespace qv::style
