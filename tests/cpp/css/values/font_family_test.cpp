/*
 * Checks how a font-family list is read into generic and named entries, and how it is written
 * back. The table test turns each text into component values, compares the typed list, then sends
 * the serialised text through the same reader and expects an equal list. The second test takes
 * single names, where quotes keep a name from being read as a keyword or losing its spacing.
 */
#include "css/values/font_family.h"

#include <gtest/gtest.h>

#include "css/parser.h"

namespace qv::css::values {
namespace {

std::optional<FontFamilyList> families(const char* text) {
  ComponentValues v = parse_component_values(text);
  return read_font_family_list(v);
}

FontFamily generic(GenericFamily g) { return FontFamily{true, g, ""}; }
FontFamily named(const char* n) { return FontFamily{false, GenericFamily::Serif, n}; }

TEST(FontFamily, Lists) {
  struct Case {
    const char* text;
    FontFamilyList expected;
  };
  const Case cases[] = {
      {"serif, Arial, monospace", {generic(GenericFamily::Serif), named("Arial"), generic(GenericFamily::Monospace)}},
      {"Times   New Roman, SANS-SERIF", {named("Times New Roman"), generic(GenericFamily::SansSerif)}},
      {"\"serif\"", {named("serif")}},
      {"'Font Awesome 5'", {named("Font Awesome 5")}},
      {"system-ui, ui-rounded, emoji", {generic(GenericFamily::SystemUi), generic(GenericFamily::UiRounded),
                                        generic(GenericFamily::Emoji)}},
      // A CSS-wide keyword inside a longer list is kept as an entry.
      {"Arial, inherit", {named("Arial"), generic(GenericFamily::Inherit)}},
      {"Arial, unset", {named("Arial"), generic(GenericFamily::Unset)}},
      {"serif Pro", {named("serif Pro")}},
  };
  for (const Case& c : cases) {
    auto list = families(c.text);
    ASSERT_TRUE(list) << c.text;
    EXPECT_EQ(*list, c.expected) << c.text;
    auto text = serialize_font_family_list(*list);
    ASSERT_TRUE(text) << c.text;
    // Both sides are optionals, so written text that no longer reads shows up as a mismatch.
    EXPECT_EQ(families(text->c_str()), list) << *text;
  }
  // An empty item anywhere refuses the whole list, and so does a number after a valid name, as in
  // Arial 3.
  for (const char* bad : {"", "Arial,", ", Arial", "Arial,,serif", "12px", "Arial 3", "url(a)"}) {
    EXPECT_FALSE(families(bad)) << bad;
  }
}

TEST(FontFamily, NameSerialisation) {
  EXPECT_EQ(serialize_family_name("Arial"), "Arial");
  EXPECT_EQ(serialize_family_name("Times New Roman"), "Times New Roman");
  EXPECT_EQ(serialize_family_name("serif"), "\"serif\"");
  EXPECT_EQ(serialize_family_name("inherit"), "\"inherit\"");
  // Unquoted runs of white space shrink to one space on reading, so two spaces survive only in
  // quotes.
  EXPECT_EQ(serialize_family_name("a  b"), "\"a  b\"");
  EXPECT_EQ(serialize_family_name("5th Avenue"), "\"5th Avenue\"");
  EXPECT_EQ(serialize_family_name(""), "\"\"");
}

}  // namespace
}  // namespace qv::css::values
