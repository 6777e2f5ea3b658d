/*
 * Checks how raw font names become lookup keys. A table runs each name through
 * normalize_font_family_name and compares both the key and the style found in the name; a second
 * test covers fallback_family_key, where only the key matters.
 */
#include <gtest/gtest.h>

#include "raster/font_names.h"

namespace qv::raster {
namespace {

TEST(FontFamilyNames, NormalisedToKeyAndStyle) {
  struct Case {
    const char* name;
    const char* key;
    // A set of bits: 1 is bold and 2 is italic, so BoldItalic gives 3.
    FontStyle style;
  };
  // ABCDEF+ is dropped as a subset prefix, but abcde+ and AB1DEF+ stay because the prefix must be
  // six capitals. A width word can change the family: Helvetica-Condensed ends as arial narrow.
  const Case cases[] = {
      {"ABCDEF+Helvetica-Bold", "helvetica", 1},
      {"abcde+Arial", "abcde+arial", 0},
      {"AB1DEF+Arial", "ab1def+arial", 0},
      {"Times-Roman", "times", 0},
      {"Times-BoldItalic", "times", 3},
      {"TimesNewRomanPSMT", "times", 0},
      {"TimesNewRoman", "times", 0},
      {"Times New Roman", "times new", 0},
      {"ArialMT", "arial", 0},
      {"Arial-BoldMT", "arial boldmt", 0},
      {"Arial Narrow Bold Italic", "arial narrow", 3},
      {"Helvetica-Condensed", "arial narrow", 0},
      {"Liberation Sans Narrow", "liberation sans", 0},
      {"Helvetica Neue", "helvetica", 0},
      {"Courier New", "courier", 0},
      {"Segoe UI", "segoe ui", 0},
      {"sans-serif", "sans-serif", 0},
      {"Noto Sans CJK SC", "noto sans", 0},
      {"NewCenturySchlbk-BoldItalic", "century schoolbook", 3},
      {"HelveticaNeueLTStd-Roman", "helvetica", 0},
      {"Segoe UI Semi-Bold", "segoe ui", 1},
      {"Segoe UI Semibold", "segoe ui", 1},
      {"Arial Black", "arial", 1},
      {"Blackadder ITC", "itc", 1},
      {"Bold", "bold", 1},
      {"  'Liberation_Serif'  ", "liberation serif", 0},
      {"", "", 0},
      {"ABCDEF+", "", 0},
      {"Verdana-BI", "verdana", 3},
      {"Foo-It", "foo", 2},
      {"Arial Cn", "arial narrow", 0},
      {"ArialCn", "arialcn", 0},  // the only word is dropped: the whole name stays
      {"Helvetica Light", "helvetica light", 0},
  };
  for (const Case& c : cases) {
    const FamilyKey got = normalize_font_family_name(c.name);
    EXPECT_EQ(got.key, c.key) << c.name;
    EXPECT_EQ(got.style, c.style) << c.name;
  }
}

TEST(FontFamilyNames, KeyTrimsThenStripsQuotes) {
  EXPECT_EQ(fallback_family_key("  \"'Arial'\"  "), "arial");
  EXPECT_EQ(fallback_family_key("\" Arial \""), " arial ");  // no second trim
  // The trim also takes the no-break space (U+00A0) and the ideographic space (U+3000).
  EXPECT_EQ(fallback_family_key("\xc2\xa0MyFont\xe3\x80\x80"), "myfont");
  // Lowercasing touches ASCII only: T becomes t, the bytes of É stay.
  EXPECT_EQ(fallback_family_key("\xc3\x89T\xc3\xa9"), "\xc3\x89t\xc3\xa9");
}

}  // namespace
}  // namespace qv::raster
