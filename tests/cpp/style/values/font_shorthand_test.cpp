/*
 * Checks the font shorthand parser, the tokenizer for its text, and the writers that store font
 * properties in a DeclaredStyle. The parser yields size, line height, weight, style and family
 * together, or an invalid result. The writers keep two forms of each property: a typed value, and
 * a raw text for values that contain var() and cannot be read yet. Storing one form clears the
 * other, and unusable text changes neither, so several tests reuse one record and depend on the
 * order of the calls.
 */
#include "style/values/font_shorthand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/values/font_family_tokens.h"

namespace qv::style {
namespace {

using SK = FontSizeValue::Kind;
using LK = LineHeightValue::Kind;
using WK = FontWeightValue::Kind;
using StK = FontStyleValue::Kind;

std::vector<std::string> names_of(const FontFamilyValue& v) {
  std::vector<std::string> out;
  for (const SharedString& s : v.items) out.push_back(*s);
  return out;
}

// Builds the expected size in points, the unit in which the parser stores it; 12px is therefore
// absolute(9).
FontSizeValue absolute(float pt) {
  FontSizeValue v;
  v.kind = SK::Absolute;
  v.size = Pt::from_f32(pt);
  return v;
}

TEST(FontShorthand, ValidForms) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    float size_pt;
    LK line_height;
    float number;  // LK::Number only
    StK style;
    int angle;
    WK weight;
    int weight_value;
    V family;
  };
  // Parts not written are reset, not left unset: "12px Arial" reports normal line height, normal
  // style and initial weight. Angles are in hundredths of a degree, so 10deg is 1000 and a bare
  // oblique means 14 degrees, 1400. Spaces around the slash are optional on either side. Stretch
  // and small-caps words are accepted without affecting the fields compared here, and a style word
  // may repeat.
  const Case cases[] = {
      {"italic bold 12px/1.5 Georgia, serif", 9, LK::Number, 1.5f, StK::Italic, 0, WK::Absolute, 700,
       {"Georgia", "Times-Roman"}},
      {"12px Arial", 9, LK::Normal, 0, StK::Normal, 0, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"12px / 1.5 Arial", 9, LK::Number, 1.5f, StK::Normal, 0, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"12px /1.5 Arial", 9, LK::Number, 1.5f, StK::Normal, 0, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"12px/ 1.5 Arial", 9, LK::Number, 1.5f, StK::Normal, 0, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"700 12px Arial", 9, LK::Normal, 0, StK::Normal, 0, WK::Absolute, 700, {"Arial", "Helvetica"}},
      {"oblique 10deg 12px Arial", 9, LK::Normal, 0, StK::Oblique, 1000, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"oblique 12px Arial", 9, LK::Normal, 0, StK::Oblique, 1400, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"oblique bold 12px Arial", 9, LK::Normal, 0, StK::Oblique, 1400, WK::Absolute, 700, {"Arial", "Helvetica"}},
      {"condensed small-caps 12px Arial", 9, LK::Normal, 0, StK::Normal, 0, WK::Initial, 0, {"Arial", "Helvetica"}},
      {"bolder 12px Arial", 9, LK::Normal, 0, StK::Normal, 0, WK::Bolder, 0, {"Arial", "Helvetica"}},
      {"12px \"Times New Roman\"", 9, LK::Normal, 0, StK::Normal, 0, WK::Initial, 0,
       {"Times New Roman", "Helvetica"}},
      {"bold italic 12px/normal serif", 9, LK::Normal, 0, StK::Italic, 0, WK::Absolute, 700, {"Times-Roman"}},
      {"italic bold italic 16px Arial", 12, LK::Normal, 0, StK::Italic, 0, WK::Absolute, 700, {"Arial", "Helvetica"}},
  };
  for (const Case& c : cases) {
    const FontShorthand r = parse_font_shorthand(c.text);
    ASSERT_TRUE(r.is_valid()) << c.text;
    EXPECT_EQ(r.size, absolute(c.size_pt)) << c.text;
    EXPECT_EQ(r.line_height.kind, c.line_height) << c.text;
    if (c.line_height == LK::Number) {
      EXPECT_EQ(r.line_height.number, c.number) << c.text;
    }
    // The table holds plain ints for short rows; the casts are needed because braces do not allow
    // an int variable to narrow to 16 bits.
    EXPECT_EQ(r.style, (FontStyleValue{c.style, static_cast<std::int16_t>(c.angle)})) << c.text;
    EXPECT_EQ(r.weight, (FontWeightValue{c.weight, static_cast<std::uint16_t>(c.weight_value)})) << c.text;
    EXPECT_EQ(names_of(r.family), c.family) << c.text;
  }
}

TEST(FontShorthand, CalcLineHeightStaysOneToken) {
  // The spaces inside the parentheses must not end the size part, or the family would begin in the
  // middle of the calc. Its two terms stay separate: one em as a factor, and 2px as 1.5pt.
  const FontShorthand r = parse_font_shorthand("12px/calc(1em + 2px) Arial");
  ASSERT_TRUE(r.is_valid());
  EXPECT_EQ(r.line_height.kind, LK::Terms);
  EXPECT_EQ(r.line_height.terms.em, kFactorOne);
  EXPECT_EQ(r.line_height.terms.pt, Pt::from_f32(1.5f));
}

TEST(FontShorthand, InvalidForms) {
  // A valid form needs both a size and a family. "700 Arial" has no size, since the bare number
  // does not serve as one, and "0 Arial" is refused too. A slash must be followed by a line
  // height, a comma is no family name, and an unknown word before the size refuses the text. var()
  // is also invalid at this level; the writer deals with it.
  const char* cases[] = {
      "",            "   ",           "12px",          "0 Arial",       "12px / Arial",
      "12px /",      "12px /x Arial", "wide 12px Arial", "Arial",       "700 Arial",
      "12px/ Arial", "bold",          "12px , ",       "var(--s) Arial",
      // An open parenthesis swallows the rest; a stray byte is no prefix word.
      "12px/(",      "(((( 12px Arial", "\xff 12px Arial",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parse_font_shorthand(text).is_valid()) << text;
  }
}

TEST(FontShorthand, KeywordsAlone) {
  // revert-layer is treated as inherit and fills each longhand checked here.
  const FontShorthand inh = parse_font_shorthand(" REVERT-LAYER ");
  EXPECT_EQ(inh.size.kind, SK::Inherit);
  EXPECT_EQ(inh.line_height.kind, LK::Inherit);
  EXPECT_EQ(inh.weight.kind, WK::Inherit);
  EXPECT_EQ(inh.family.state, FontFamilyValue::State::Inherit);
  // System font names such as caption select no font; they reset the longhands just as initial
  // does.
  for (const char* text : {"initial", "caption", "Status-Bar"}) {
    const FontShorthand r = parse_font_shorthand(text);
    EXPECT_EQ(r.size.kind, SK::Initial) << text;
    EXPECT_EQ(r.line_height.kind, LK::Initial) << text;
    EXPECT_EQ(r.weight.kind, WK::Initial) << text;
    EXPECT_EQ(r.family.state, FontFamilyValue::State::Initial) << text;
  }
}

TEST(FontShorthandTokens, QuotesParenthesesAndOffsets) {
  // The sample packs the hard cases together: spaces inside parentheses, an escaped quote inside a
  // string, two spaces between tokens, and single quotes.
  const std::string text = "12px/calc(1em + 2px) \"A \\\" B\"  'c d'";
  const std::vector<FontShorthandToken> tokens = split_font_shorthand_tokens(text);
  ASSERT_EQ(tokens.size(), 3u);
  // The number is the offset just past the token: "12px/calc(1em + 2px)" has 20 characters and
  // starts at 0.
  EXPECT_EQ(tokens[0], (FontShorthandToken{"12px/calc(1em + 2px)", 20}));
  EXPECT_EQ(tokens[1].text, "\"A \\\" B\"");
  // Reading the source from that offset must give the two separating spaces, which shows that the
  // end excludes them and that the escaped quote did not close the string early.
  EXPECT_EQ(text.substr(tokens[1].end, 2), "  ");
  EXPECT_EQ(tokens[2], (FontShorthandToken{"'c d'", text.size()}));
  // No-break space separates; an unclosed quote runs to the end.
  const auto nbsp = split_font_shorthand_tokens("a\u00a0b \"c d");
  // In UTF-8 a no-break space takes two bytes, so a test of single bytes for ASCII spaces would
  // miss it and give two tokens.
  ASSERT_EQ(nbsp.size(), 3u);
  EXPECT_EQ(nbsp[2].text, "\"c d");
}

TEST(FontShorthandWriter, VarTextBecomesTheMarkerInAllFive) {
  DeclaredStyle d;
  // A readable shorthand goes first so the typed values are set; the var() text after it must then
  // clear them, or stale values would remain beside the raw text.
  apply_font_shorthand_text(d, "12px Arial");
  apply_font_shorthand_text(d, "  italic VAR(--Size) Arial ");
  // The raw text is a fixed prefix plus the trimmed source with its case kept, because custom
  // property names are case-sensitive. The same text goes into all five longhands, so each can be
  // worked out from the whole shorthand later.
  const std::string marker = "__quirevane_font_shorthand__:italic VAR(--Size) Arial";
  EXPECT_EQ(d.font_size_raw, marker);
  EXPECT_EQ(d.line_height_raw, marker);
  EXPECT_EQ(d.font_family_raw, marker);
  EXPECT_EQ(d.font_weight_raw, marker);
  EXPECT_EQ(d.font_style_raw, marker);
  EXPECT_FALSE(d.font_size.is_set());
  EXPECT_FALSE(d.line_height.is_set());
  EXPECT_FALSE(d.font_family.is_set());
  EXPECT_FALSE(d.font_weight.is_set());
  EXPECT_FALSE(d.font_style.is_set());
  // Pins the prefix length at 29 characters, colon included.
  EXPECT_EQ(marker.substr(0, kFontShorthandMarker.size()).size(), 29u);

  // A later longhand clears only its own raw text.
  apply_font_weight_text(d, "bold");
  EXPECT_FALSE(d.font_weight_raw.has_value());
  EXPECT_EQ(d.font_size_raw, marker);

  // A valid shorthand clears all five; an invalid one without var() changes nothing.
  apply_font_shorthand_text(d, "bold 10pt serif");
  EXPECT_FALSE(d.font_size_raw || d.line_height_raw || d.font_family_raw || d.font_weight_raw || d.font_style_raw);
  // A full copy lets one comparison show that the refused text "12px", which lacks a family, left
  // the record as it was.
  const DeclaredStyle before = d;
  apply_font_shorthand_text(d, "12px");
  EXPECT_EQ(d, before);
}

TEST(FontShorthandWriter, InheritAndInitial) {
  DeclaredStyle d;
  // A style set by hand beforehand shows that inherit really clears it. Style has no inherit kind
  // to check, unlike the other four; being unset is what expresses it.
  d.font_style = FontStyleValue{StK::Italic, 0};
  apply_font_shorthand_text(d, "inherit");
  EXPECT_EQ(d.font_size.kind, SK::Inherit);
  EXPECT_EQ(d.line_height.kind, LK::Inherit);
  EXPECT_EQ(d.font_weight.kind, WK::Inherit);
  EXPECT_EQ(d.font_family.state, FontFamilyValue::State::Inherit);
  EXPECT_FALSE(d.font_style.is_set());  // the inherited style stays
  EXPECT_TRUE(revert_flags_empty(d.revert_flags));

  // caption differs from inherit for the style as well: it stores an explicit normal, which stops
  // an inherited italic.
  apply_font_shorthand_text(d, "caption");
  EXPECT_EQ(d.font_size.kind, SK::Initial);
  EXPECT_EQ(d.font_family.state, FontFamilyValue::State::Initial);
  EXPECT_EQ(d.font_style, FontStyleValue::normal());

  apply_font_shorthand_text(d, "italic 12px Arial");
  EXPECT_EQ(d.font_style.kind, StK::Italic);
  // The shorthand names no weight, so the weight must be reset to initial.
  EXPECT_EQ(d.font_weight.kind, WK::Initial);
}

TEST(FontLonghandWriters, ValuesRawTextsAndNoEffect) {
  DeclaredStyle d;
  apply_font_size_text(d, "12PX");
  EXPECT_EQ(d.font_size, absolute(9));
  // The var() search ignores case. The typed size of 9pt is cleared and the trimmed text is kept
  // for later.
  apply_font_size_text(d, " calc(VAR(--A) * 2) ");
  EXPECT_FALSE(d.font_size.is_set());
  EXPECT_EQ(d.font_size_raw, "calc(VAR(--A) * 2)");
  // Text that is neither readable nor a var() value leaves the earlier raw text in place.
  apply_font_size_text(d, "bogus");
  EXPECT_EQ(d.font_size_raw, "calc(VAR(--A) * 2)");

  apply_font_family_text(d, "Var(--Fam)");
  EXPECT_EQ(d.font_family_raw, "Var(--Fam)");
  EXPECT_FALSE(d.font_family.is_set());
  // A readable value replaces the pending var() text, so the two forms do not exist side by side.
  apply_font_family_text(d, "'My Font', monospace");
  EXPECT_FALSE(d.font_family_raw.has_value());
  EXPECT_EQ(names_of(d.font_family), (std::vector<std::string>{"My Font", "Courier"}));

  apply_line_height_text(d, "1.25");
  EXPECT_EQ(d.line_height, LineHeightValue::of_number(1.25f));
  // A negative line height is refused, so 1.25 stays.
  apply_line_height_text(d, "-1");
  EXPECT_EQ(d.line_height, LineHeightValue::of_number(1.25f));

  apply_font_weight_text(d, "revert-layer");
  EXPECT_EQ(d.font_weight.kind, WK::Inherit);
  EXPECT_TRUE(revert_flags_empty(d.revert_flags));  // font writers set no flag

  // The style writer takes the CSS-wide keywords itself.
  apply_font_style_text(d, "var(--st)");
  EXPECT_EQ(d.font_style_raw, "var(--st)");
  // revert leaves the style unset and also drops the pending var() text, whereas initial below
  // stores an explicit normal.
  apply_font_style_text(d, "revert");
  EXPECT_FALSE(d.font_style.is_set());
  EXPECT_FALSE(d.font_style_raw.has_value());
  apply_font_style_text(d, "INITIAL");
  EXPECT_EQ(d.font_style, FontStyleValue::normal());
  // Five degrees are stored as 500 hundredths.
  apply_font_style_text(d, "oblique 5deg");
  EXPECT_EQ(d.font_style, (FontStyleValue{StK::Oblique, 500}));
}

}  // namespace
}  // namespace qv::style
