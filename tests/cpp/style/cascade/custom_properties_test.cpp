/*
 * Checks how one custom property ends up on a ComputedStyle: its raw text plus at most one typed
 * reading, held in parallel maps under the property's name. The first tests set and remove values
 * directly on a style, without a stylesheet, and group_of reads the maps back while checking that
 * they agree. The later ones cover registered properties: normalizing the syntax text, testing a
 * value against it, and filling in initial values on a child that has already inherited from its
 * parent.
 */
#include "style/cascade/custom_properties.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::style {
namespace {

// None stands for a name that no typed map holds; group_of then also requires custom_raw to have
// no entry for it.
enum class Group { None, Color, Length, FontList, Text };

// Which typed group holds `name`, checking that exactly one does (colours
// come with their alpha) and that custom_raw agrees.
Group group_of(const ComputedStyle& s, const std::string& name) {
  // Counts every map instead of stopping at the first hit, so an old reading left behind in a
  // second map gives 2 and fails the check below.
  int groups = 0;
  Group g = Group::None;
  if (s.custom_colors.contains(name)) {
    ++groups;
    g = Group::Color;
    EXPECT_TRUE(s.custom_alphas.contains(name)) << name;
  } else {
    EXPECT_FALSE(s.custom_alphas.contains(name)) << name;
  }
  // The comma operator keeps both assignments under the one if. With several hits the last map
  // decides g, but the count has then already failed the test.
  if (s.custom_lengths.contains(name)) ++groups, g = Group::Length;
  if (s.custom_font_lists.contains(name)) ++groups, g = Group::FontList;
  if (s.custom_texts.contains(name)) ++groups, g = Group::Text;
  EXPECT_LE(groups, 1) << name;
  // The raw text and the typed reading come and go together: a raw entry without a reading fails
  // here, and so does a reading without raw text.
  EXPECT_EQ(s.custom_raw.contains(name), groups == 1) << name;
  return g;
}

TEST(SetCustomProperty, StoresTheRawTextAndOneTypedReading) {
  struct Case {
    std::string value;
    Group group;
    std::string raw;
  };
  // Only the outer blanks go from the raw text; inner spacing and letter case stay, as "Red" and
  // "VAR(--Y)" show. A var() anywhere in the value, even inside calc(), makes it Text, because it
  // has no type until it is substituted.
  const Case cases[] = {
      {"  rgba(255, 0, 0, 0.5) ", Group::Color, "rgba(255, 0, 0, 0.5)"},
      {"transparent", Group::Color, "transparent"},
      {"255, 128, 0", Group::Color, "255, 128, 0"},
      // No triple without commas; like any word list it reads as families.
      {"255 128 0", Group::FontList, "255 128 0"},
      {"12px", Group::Length, "12px"},
      {"\"Open Sans\", serif", Group::FontList, "\"Open Sans\", serif"},
      {"VAR(--Y)", Group::Text, "VAR(--Y)"},
      {"calc(var(--a) * 2)", Group::Text, "calc(var(--a) * 2)"},
      {"Red", Group::Color, "Red"},
  };
  for (const Case& c : cases) {
    // A new style for each case, so a reading left by the case before cannot satisfy group_of.
    ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
    set_custom_property(s, "--x", c.value);
    EXPECT_EQ(group_of(s, "--x"), c.group) << c.value;
    EXPECT_EQ(s.custom_raw.at("--x"), c.raw) << c.value;
  }
}

TEST(SetCustomProperty, TypedValues) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  set_custom_property(s, "--half", "rgba(255, 0, 0, 0.5)");
  // The colour is stored already blended over white: red at alpha 0.5 gives 0.5 * 0 + 0.5 * 1 =
  // 0.5 for green and blue. In the same way transparent below is stored as plain white with alpha
  // 0.
  EXPECT_EQ(s.custom_colors.at("--half"), (Color{1.0f, 0.5f, 0.5f}));
  EXPECT_EQ(s.custom_alphas.at("--half"), 0.5f);

  set_custom_property(s, "--clear", "transparent");
  EXPECT_EQ(s.custom_colors.at("--clear"), (Color{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(s.custom_alphas.at("--clear"), 0.0f);

  set_custom_property(s, "--triple", "255, 128, 0");
  EXPECT_EQ(s.custom_colors.at("--triple"), (Color{1.0f, 128.0f / 255.0f, 0.0f}));
  EXPECT_EQ(s.custom_alphas.at("--triple"), 1.0f);

  set_custom_property(s, "--gap", "12px");
  // A pixel is 0.75 pt, so 12px is 9 pt, or 9000 thousandths.
  EXPECT_EQ(s.custom_lengths.at("--gap"), Length::points(Pt::from_milli(9000)));

  set_custom_property(s, "--face", "\"Open Sans\", serif");
  const FontFamilyList& faces = s.custom_font_lists.at("--face");
  ASSERT_GE(faces.size(), 2u);
  EXPECT_EQ(*faces[0], "Open Sans");

  // The text keeps the author's spelling, so the reference still names --Y.
  set_custom_property(s, "--ref", "VAR(--Y)");
  EXPECT_EQ(s.custom_texts.at("--ref"), "VAR(--Y)");
}

TEST(SetCustomProperty, ReplacesEarlierValuesAndEmptyRemoves) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  set_custom_property(s, "--x", "12px");
  set_custom_property(s, "--x", "red");
  EXPECT_EQ(group_of(s, "--x"), Group::Color);
  EXPECT_FALSE(s.custom_lengths.contains("--x"));

  // Names are as written: --X is another property.
  set_custom_property(s, "--X", "4pt");
  EXPECT_EQ(group_of(s, "--x"), Group::Color);
  EXPECT_EQ(group_of(s, "--X"), Group::Length);

  // The child starts with the parent's custom properties as its own copy. A value of nothing but
  // blanks removes --x from the child, and the parent must keep its red.
  ComputedStyle child = ComputedStyle::child_of(s);
  set_custom_property(child, "--x", " \t ");
  EXPECT_EQ(group_of(child, "--x"), Group::None);
  EXPECT_EQ(group_of(s, "--x"), Group::Color);

  remove_custom_property(child, "--X");
  // Removing a name that was never set has to be harmless.
  remove_custom_property(child, "--missing");
  EXPECT_EQ(group_of(child, "--X"), Group::None);
}

TEST(NormalizePropertySyntax, StripsQuotesAndLowerCases) {
  // Blanks are trimmed both outside and inside the quotes, and nested quotes of both kinds come
  // off: a '*' within double quotes becomes a bare *.
  const std::pair<std::string, std::string> cases[] = {
      {"\"<length>\"", "<length>"},
      {"  '<Color> | <LENGTH>'  ", "<color> | <length>"},
      {"\"'*'\"", "*"},
      {" \" <number> \" ", "<number>"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_property_syntax(in), out) << in;
}

TEST(ValidateRegisteredPropertyValue, BySyntax) {
  struct Case {
    std::string syntax;
    std::string value;
    bool accepted;
  };
  // Empty values, wide keywords and var() pass even for <length>. A percentage inside calc() is
  // enough to fail <length>, while <length-percentage> takes it. Integers must fit 32 signed bits,
  // so 2147483647 is the largest. <custom-ident> alone takes any text here, but beside <length> it
  // does not let red through.
  const Case cases[] = {
      {"\"<length>\"", "12pt", true},
      {"\"<length>\"", "calc(10pt + 2em)", true},
      {"\"<length>\"", "var(--other)", true},
      {"\"<length>\"", "50%", false},
      {"\"<length>\"", "calc(50% + 10pt)", false},
      {"\"<length>\"", "auto", false},
      {"\"<length>\"", "red", false},
      {"\"<length>\"", "", true},
      {"\"<length>\"", "  ", true},
      {"\"<length>\"", "INHERIT", true},
      {"\"<length>\"", "revert-layer", true},
      {"\"<length> | <color>\"", "red", true},
      {"\"<length> | <color>\"", "bold", false},
      {"\"<length>+\"", "3px", true},
      {"\"<color>#\"", "blue", true},
      {"\"<custom-ident>\"", "anything at all", true},
      {"\"<custom-ident> | <length>\"", "red", false},
      {"\"*\"", "red", true},
      {"\"<number>\"", "1.5", true},
      {"\"<number>\"", "-2e3", true},
      {"\"<number>\"", "nan", false},
      {"\"<number>\"", "12px", false},
      {"\"<integer>\"", "5", true},
      {"\"<integer>\"", "+7", true},
      {"\"<integer>\"", "-2147483648", true},
      {"\"<integer>\"", "2147483648", false},
      {"\"<integer>\"", "5.5", false},
      {"\"<integer>\"", "+-7", false},
      {"\"<percentage>\"", "50%", true},
      {"\"<percentage>\"", "10pt", false},
      {"\"<percentage>\"", "calc(50% + 10pt)", false},
      {"\"<length-percentage>\"", "50%", true},
      {"\"<length-percentage>\"", "calc(50% + 10pt)", true},
      {"\"<length-percentage>\"", "auto", false},
  };
  for (const Case& c : cases) {
    const PropertyRegistration reg{c.syntax, false, std::nullopt};
    EXPECT_EQ(validate_registered_property_value(reg, c.value), c.accepted) << c.syntax << " / " << c.value;
  }
}

TEST(ApplyRegisteredPropertyInitials, InheritanceDecidesWhetherTheParentsValueStays) {
  PropertyRegistrations registered;
  registered["--own"] = PropertyRegistration{"\"<length>\"", false, std::string("4pt")};
  registered["--bare"] = PropertyRegistration{"\"<length>\"", false, std::nullopt};
  registered["--flows"] = PropertyRegistration{"\"<color>\"", true, std::string("blue")};
  registered["--unset"] = PropertyRegistration{"\"<color>\"", true, std::string("green")};

  ComputedStyle parent = ComputedStyle::root(Pt::from_milli(12000));
  set_custom_property(parent, "--own", "10pt");
  set_custom_property(parent, "--bare", "10pt");
  set_custom_property(parent, "--flows", "red");

  // child_of has to come first: the initials are decided against what was inherited. --own is
  // replaced by its 4pt, --bare has no initial and is removed, --flows keeps the parent's red, and
  // --unset gets green because the parent had none.
  ComputedStyle child = ComputedStyle::child_of(parent);
  apply_registered_property_initials(child, registered);
  EXPECT_EQ(child.custom_lengths.at("--own"), Length::points(Pt::from_milli(4000)));
  EXPECT_EQ(group_of(child, "--bare"), Group::None);
  EXPECT_EQ(child.custom_raw.at("--flows"), "red");
  EXPECT_EQ(child.custom_raw.at("--unset"), "green");
  EXPECT_EQ(child.custom_colors.at("--unset"), (Color{0.0f, 128.0f / 255.0f, 0.0f}));
}

}  // namespace
}  // namespace qv::style
