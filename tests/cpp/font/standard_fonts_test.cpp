#include "font/standard_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font_registry.h"
#include "test_fonts.h"

namespace qv::font {
namespace {

using canvas::Pt;

// Advances from the AFM files of fonts-urw-base35 (WX of the named glyph),
// the metric-compatible faces the table was generated from.
TEST(StandardFonts, WidthsAreTheAfmAdvances) {
  struct Case {
    const char* font;
    char32_t c;
    std::int32_t afm;  // thousandths of an em
  };
  const Case cases[] = {
      {"Courier", U'W', 600},           {"Courier-Bold", U'i', 600},
      {"Courier-Oblique", 0xE9, 600},   {"Courier-BoldOblique", 0x20AC, 600},
      {"Helvetica", U'W', 944},         {"Helvetica", U'i', 222},
      {"Helvetica", 0xE9, 556},         {"Helvetica", 0x2014, 1000},
      {"Helvetica-Bold", U'i', 278},    {"Helvetica-Oblique", U'i', 222},
      {"Helvetica-BoldOblique", 0x20AC, 556},
      {"Times-Roman", U'W', 944},       {"Times-Roman", 0xE9, 444},
      {"Times-Bold", U'W', 1000},       {"Times-Italic", U'W', 833},
      {"Times-Italic", 0x2014, 889},    {"Times-BoldItalic", U'W', 889},
      // The symbolic fonts through their built-in codes.
      {"Symbol", U'A', 722},            {"Symbol", U'a', 631},
      {"Symbol", U'"', 713},            {"ZapfDingbats", U'!', 974},
      {"ZapfDingbats", U'A', 692},      {"ZapfDingbats", U'n', 761},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " U+" + std::to_string(static_cast<std::uint32_t>(c.c)));
    const auto font = standard_font(c.font);
    ASSERT_TRUE(font);
    EXPECT_EQ(standard_advance(*font, c.c), c.afm);
  }
}

TEST(StandardFonts, NamesAndWinAnsiBytes) {
  EXPECT_EQ(standard_font(" 'HELVETICA-bold' "), StandardFont::HelveticaBold);
  EXPECT_EQ(standard_font("zapfdingbats"), StandardFont::ZapfDingbats);
  EXPECT_EQ(standard_font("Times"), std::nullopt);
  EXPECT_EQ(standard_font("DejaVu Sans"), std::nullopt);
  EXPECT_EQ(winansi_byte(U'a'), 'a');
  EXPECT_EQ(winansi_byte(0xE9), 0xE9);
  EXPECT_EQ(winansi_byte(0x20AC), 0x80);
  EXPECT_EQ(winansi_byte(0x2019), 0x92);
  EXPECT_EQ(winansi_byte(0x2192), std::nullopt);  // an arrow
  EXPECT_EQ(winansi_byte(0x85), std::nullopt);    // a C1 control
}

TEST(StandardFonts, TextWidthsMatchWhatTheWriterDraws) {
  const StandardFont helvetica = *standard_font("Helvetica");
  // "Hi": 722 + 222 at 10 pt.
  EXPECT_EQ(standard_text_width(helvetica, Pt::from_milli(10000), "Hi"), Pt::from_milli(9440));
  // A character without a WinAnsi byte is drawn (and measured) as "?", and
  // U+2264 as "<=".
  EXPECT_EQ(standard_advance(helvetica, 0x2192), standard_advance(helvetica, U'?'));
  EXPECT_EQ(standard_advance(helvetica, 0x2264), standard_advance(helvetica, U'<') + standard_advance(helvetica, U'='));
  EXPECT_EQ(standard_text_width(helvetica, Pt::from_milli(12000), ""), Pt());
  // Registry measuring of an unregistered standard name uses the table;
  // another unregistered name keeps the estimate.
  const FontRegistry empty;
  EXPECT_EQ(empty.measure_text("Helvetica", Pt::from_milli(10000), "Hi"), Pt::from_milli(9440));
  EXPECT_EQ(empty.measure_text("Courier", Pt::from_milli(10000), "abc"), Pt::from_milli(18000));
  EXPECT_EQ(empty.measure_text("Arial", Pt::from_milli(10000), "Hi"), Pt::from_milli(12000));
}

TEST(StandardFonts, CharactersTheyCannotEncodeGoToARegisteredFont) {
  FontRegistry reg;
  reg.register_file(test::kDejaVuSans, FontSourceKind::File);
  const std::string arrow = "\xE2\x86\x92";  // U+2192
  const std::string omega = "\xCE\xA9";      // U+03A9
  using Runs = std::vector<std::pair<std::string, std::string>>;
  const auto runs = [&](const std::string& primary, const std::string& text) {
    Runs out;
    for (const FallbackRun& r : reg.split_fallback_runs(primary, {}, text)) out.emplace_back(r.text, *r.font);
    return out;
  };
  EXPECT_EQ(runs("Helvetica", "a " + arrow + omega + " \xC3\xA9"),
            (Runs{{"a ", "Helvetica"}, {arrow + omega, "DejaVuSans"}, {" \xC3\xA9", "Helvetica"}}));
  // Not for a registered primary, nor for a name that is no standard font.
  EXPECT_EQ(runs("DejaVu Sans", "a" + arrow), (Runs{{"a" + arrow, "DejaVu Sans"}}));
  EXPECT_EQ(runs("Arial", "a" + arrow), (Runs{{"a" + arrow, "Arial"}}));
  // Nothing registered has the character: it stays with the primary.
  EXPECT_EQ(runs("Times-Roman", "\xE0\xB8\x81"), (Runs{{"\xE0\xB8\x81", "Times-Roman"}}));
  const Pt ten = Pt::from_milli(10000);
  EXPECT_EQ(reg.measure_with_fallback("Helvetica", {}, ten, "a" + arrow),
            reg.measure_text("Helvetica", ten, "a").add(reg.measure_text("DejaVuSans", ten, arrow)));
}

TEST(StandardFonts, StandInIsAPlainFaceOfTheWidestCoverage) {
  // Registered in this order: a bold face, a plain face of fewer glyphs,
  // then the family's regular face.
  FontRegistry reg;
  reg.register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", FontSourceKind::File);
  reg.register_file(test::kDejaVuSansMono, FontSourceKind::File);
  reg.register_file(test::kDejaVuSans, FontSourceKind::File);
  const auto runs = reg.split_fallback_runs("Helvetica", {}, "\xE2\x86\x92");  // U+2192
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(*runs[0].font, "DejaVuSans");
}

}  // namespace
}  // namespace qv::font

namespace qv::font {
namespace {

TEST(FamilyAliases, CommonNamesMapToTheirClass) {
  const std::pair<const char*, std::optional<FontClass>> cases[] = {
      {"Arial", FontClass::Sans},         {" 'Helvetica Neue' ", FontClass::Sans},
      {"ARIMO", FontClass::Sans},         {"Times New Roman", FontClass::Serif},
      {"\"Georgia\"", FontClass::Serif},  {"Cambria", FontClass::Serif},
      {"Courier New", FontClass::Mono},   {"consolas", FontClass::Mono},
      {"Menlo", FontClass::Mono},         {"Lucida Console", FontClass::Mono},
      {"Barlow Condensed", std::nullopt}, {"", std::nullopt},
      {"Arial Black", std::nullopt},      {"a very long family name indeed", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(font_class_of_family(name), want) << name;
  EXPECT_EQ(standard_family_name(FontClass::Mono), "Courier");
  EXPECT_EQ(standard_stand_in_families(FontClass::Serif).front(), "Liberation Serif");
  const auto style = standard_face_style(StandardFont::TimesBoldItalic);
  ASSERT_TRUE(style);
  EXPECT_EQ(style->font_class, FontClass::Serif);
  EXPECT_TRUE(style->bold && style->italic);
  EXPECT_FALSE(standard_face_style(StandardFont::Symbol));
}

}  // namespace
}  // namespace qv::font
