/*
 * Turns text settings into typed values and compares each result, or its exact error text, with a
 * fixed answer. Lengths, colours, option keywords, watermark specs and output-intent sources each
 * go through their own parser. Refused input comes back as an empty optional or as an error whose
 * wording is part of the contract. The watermark spec tests show the smaller parsers at work
 * together, since a bad layer in a spec gives the same message as the layer parser alone. Apart
 * from one temporary file, the tests share no state.
 */
#include "python/text_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include <unistd.h>

namespace qv::python {
namespace {

// Results are whole thousandths of a point, rounded half away from zero. For example 210mm is 210
// * 72 / 25.4 = 595.2756, which becomes 595.276, and 0.0005pt becomes 0.001 while 0.0004pt becomes
// 0. Blanks around the number and the unit are dropped, including the no-break and ideographic
// spaces, but a blank inside the unit is refused.
TEST(ParseLengthText, ExactDecimalIntoThousandths) {
  struct Case {
    const char* text;
    std::optional<float> points;
  };
  const Case cases[] = {
      {"8.5in", 612.0f},
      {"210mm", 595.276f},
      {"297mm", 841.89f},
      {"1px", 0.75f},
      {"2.54cm", 72.0f},
      {"0.5cm", 14.173f},
      {"5mm", 14.173f},
      {"12", 12.0f},
      {"12pt", 12.0f},
      {" 12 PT ", 12.0f},
      {"\u3000" "12\u00a0pt", 12.0f},
      {".5in", 36.0f},
      {"5.", 5.0f},
      {"+5", 5.0f},
      {"-3.5pt", -3.5f},
      {"0.0005pt", 0.001f},
      {"-0.0005pt", -0.001f},
      {"0.0004pt", 0.0f},
      {"1.23456789012pt", 1.235f},
      {"0.0000000005pt", 0.0f},
      {"0.9999999995", 1.0f},  // the rounded ninth digit carries into the integer part
      {"1e3", std::nullopt},
      {"1,5mm", std::nullopt},
      {"1pc", std::nullopt},
      {"1 p t", std::nullopt},
      {"5%", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"--5", std::nullopt},
      {"5-", std::nullopt},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {"pt", std::nullopt},
      // Beyond 64-bit thousandths: no value rather than a wrapped one.
      {"9223372036854775.808", std::nullopt},
      {"9223372036854775.807", 9223372036854775.807f},
      {"-9223372036854775.808", -9223372036854775.808f},
      {"99999999999999999999999999999999999999999999999999", std::nullopt},
      {"340282366920938463463374607431768211456", std::nullopt},  // 2^128: too long for 128 bits
  };
  // The comparison is exact, so an ordinary length that is off by one thousandth fails. Near
  // 9223372036854775.807 neighbouring floats lie over a billion points apart, so those rows show
  // only that a value comes back and has the right size and sign.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_length_text(c.text), c.points) << c.text;
  }
}

TEST(RoundedDivFitsI64, HalfAwayFromZeroWithinRange) {
  // The limits are held in 128 bits so that kMax + 1 and kMin - 1 below are real values and do not
  // overflow in the test itself.
  constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
  constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(rounded_div_fits_i64(5, 10), 1);
  EXPECT_EQ(rounded_div_fits_i64(4, 10), 0);
  EXPECT_EQ(rounded_div_fits_i64(-5, 10), -1);
  // The sign of the quotient decides the direction, whichever operand carries it: 5 / -10 is -0.5
  // and goes to -1, while -15 / -10 is 1.5 and goes to 2.
  EXPECT_EQ(rounded_div_fits_i64(5, -10), -1);
  EXPECT_EQ(rounded_div_fits_i64(-15, -10), 2);
  EXPECT_EQ(rounded_div_fits_i64(7, 0), std::nullopt);
  EXPECT_EQ(rounded_div_fits_i64(kMax, 1), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(rounded_div_fits_i64(kMax + 1, 1), std::nullopt);
  EXPECT_EQ(rounded_div_fits_i64(kMin, 1), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(rounded_div_fits_i64(kMin - 1, 1), std::nullopt);
  // The smallest 128-bit value, -2^127, has no positive counterpart, so code that simply negates
  // it to get a magnitude would overflow. Divided by 3 it is still far outside 64 bits, and
  // divided by itself it must give 1.
  const __int128 i128_min = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
  EXPECT_EQ(rounded_div_fits_i64(i128_min, 3), std::nullopt);
  EXPECT_EQ(rounded_div_fits_i64(i128_min, i128_min), 1);
}

TEST(ParseWatermarkColor, OnlyHashAndThreePairs) {
  // Each pair is one channel out of 255, so 80 is 128 / 255 and not exactly one half.
  EXPECT_EQ(parse_watermark_color("#FF8000"), (canvas::Color{1.0f, 128.0f / 255.0f, 0.0f}));
  EXPECT_EQ(parse_watermark_color(" #ff8000 "), (canvas::Color{1.0f, 128.0f / 255.0f, 0.0f}));
  // A plus sign followed by one hex digit counts as a pair, so +f reads as 15. The list below
  // shows that the sign must come first and that a minus is refused.
  EXPECT_EQ(parse_watermark_color("#+f+f+f"), (canvas::Color{15.0f / 255.0f, 15.0f / 255.0f, 15.0f / 255.0f}));
  // The last entry holds a two-byte character and four zeros, six bytes after the hash, so a
  // length check alone would let it through. Its literal is split because a hex escape would
  // otherwise swallow the zeros.
  for (const char* bad : {"#FF800", "FF8000", "#GG0000", "#FF80000", "#-f0000", "#f+0000", "#ff80 0", "red", "",
                          "#\xc3\xa9" "0000"})
    EXPECT_EQ(parse_watermark_color(bad), std::nullopt) << bad;
}

TEST(QuoteText, EscapesControlsKeepsPrintable) {
  EXPECT_EQ(quote_text("3 furlongs"), "\"3 furlongs\"");
  EXPECT_EQ(quote_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The length is passed explicitly because the text starts with a NUL, which would end a C string
  // at once.
  EXPECT_EQ(quote_text(std::string("\0\t\r\n", 4)), "\"\\0\\t\\r\\n\"");
  EXPECT_EQ(quote_text("\x01\x1b\x7f"), "\"\\u{1}\\u{1b}\\u{7f}\"");
  // Escapes name the decoded code point and not the bytes: c2 85 is U+0085, a control character,
  // and e2 80 8b below is U+200B, the zero-width space.
  EXPECT_EQ(quote_text("\xc2\x85"), "\"\\u{85}\"");
  EXPECT_EQ(quote_text("\xe2\x80\x8b"), "\"\\u{200b}\"");
  EXPECT_EQ(quote_text("zwölf €"), "\"zwölf €\"");
}

TEST(KeywordOptions, TrimmedAndFolded) {
  EXPECT_EQ(*parse_color_space(" sRGB "), pdf::OutputColorSpace::Rgb);
  EXPECT_EQ(*parse_color_space("CMYK"), pdf::OutputColorSpace::Cmyk);
  EXPECT_EQ(parse_color_space("gray").error(), "unsupported color_space: gray (expected 'rgb' or 'cmyk')");
  EXPECT_EQ(*parse_layout_strategy("Lazy "), engine::LayoutStrategy::Lazy);
  EXPECT_EQ(parse_layout_strategy("fast").error(), "invalid layout_strategy 'fast' (expected 'eager' or 'lazy')");
  EXPECT_EQ(*parse_watermark_layer("FG"), engine::WatermarkLayer::Overlay);
  EXPECT_EQ(*parse_watermark_layer(" back "), engine::WatermarkLayer::Background);
  EXPECT_EQ(parse_watermark_layer("under").error(),
            "Invalid watermark layer: \"under\". Expected 'background' or 'overlay'.");
  EXPECT_EQ(*parse_watermark_semantics("Visual"), engine::WatermarkSemantics::Visual);
  EXPECT_EQ(*parse_jit_mode(" Plan_Only "), engine::JitMode::Plan);
  EXPECT_EQ(*parse_jit_mode("replay"), engine::JitMode::PlanAndReplay);
  EXPECT_EQ(*parse_pdf_version(" PDF2.0 "), pdf::PdfVersion::V2_0);
  // Blank text is a success that holds no version, unlike an error: the dereference reaches the
  // inner optional, which is empty.
  EXPECT_EQ(*parse_pdf_version("\t"), std::nullopt);
  EXPECT_EQ(*parse_pdf_profile("PDF/A-2U"), pdf::PdfProfile::Pdfa2u);
  EXPECT_EQ(*parse_pdf_profile("a"), pdf::PdfProfile::Pdfa2b);
  EXPECT_EQ(*parse_pdf_profile(""), pdf::PdfProfile::None);
  EXPECT_EQ(*parse_pdf_profile("PDF/VT"), pdf::PdfProfile::Pdfvt1);
  EXPECT_FALSE(parse_pdf_profile("pdf/a-2b"));
}

TEST(ParseWatermarkSpec, DefaultsAndReadingOrder) {
  WatermarkSpecFields spec;
  spec.kind = "text";
  spec.value = "DRAFT";
  auto w = parse_watermark_spec(spec);
  ASSERT_TRUE(w);
  engine::Watermark expected = engine::Watermark::text("DRAFT");
  EXPECT_EQ(*w, expected);
  EXPECT_EQ(w->font_name, "Helvetica");
  EXPECT_EQ(w->font_size, canvas::Pt::from_milli(48000));
  EXPECT_EQ(w->layer, engine::WatermarkLayer::Overlay);
  EXPECT_EQ(w->semantics, engine::WatermarkSemantics::Artifact);

  // The same spec object is changed step by step, so fields not set again, such as the value,
  // carry over into the next parse.
  spec.kind = "IMG";
  spec.opacity = 1.7f;
  spec.rotation_deg = -30.0f;
  spec.font_size = 30.0f;
  spec.color = "#00FF00";
  spec.layer = "bg";
  w = parse_watermark_spec(spec);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->kind, engine::WatermarkKind::Image);
  EXPECT_EQ(w->opacity, 1.0f);
  EXPECT_EQ(w->rotation_deg, -30.0f);
  EXPECT_EQ(w->font_size, canvas::Pt::from_milli(30000));
  EXPECT_EQ(w->color, (canvas::Color{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(w->layer, engine::WatermarkLayer::Background);

  // Out-of-range opacity is clamped, 1.7 to 1 above and -1 to 0 here. An infinite font size turns
  // into a zero size without an error, whereas a NaN opacity is refused further down.
  spec.opacity = -1.0f;
  spec.font_size = INFINITY;
  w = parse_watermark_spec(spec);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->opacity, 0.0f);
  EXPECT_EQ(w->font_size, canvas::Pt());

  // With both fields wrong the layer's message is the one returned, which fixes the order of the
  // checks: a caller sees the layer error before the kind error.
  WatermarkSpecFields both_bad;
  both_bad.kind = "banner";
  both_bad.layer = "under";
  EXPECT_EQ(parse_watermark_spec(both_bad).error(),
            "Invalid watermark layer: \"under\". Expected 'background' or 'overlay'.");
  WatermarkSpecFields nan_opacity;
  nan_opacity.kind = "html";
  nan_opacity.opacity = NAN;
  EXPECT_EQ(parse_watermark_spec(nan_opacity).error(), "WatermarkSpec opacity must be a finite number");
}

TEST(ResolveOutputIntentIcc, DataUrisAndRegularFilesOnly) {
  EXPECT_EQ(*resolve_output_intent_icc("data:,abc"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  // The payload starts after the comma, and only a base64 marker before it turns on decoding.
  EXPECT_EQ(*resolve_output_intent_icc("data:x;base64,YWJj"), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  // No percent-decoding of a plain payload; "base64" is matched case-sensitively.
  EXPECT_EQ(*resolve_output_intent_icc("data:;BASE64,%41"), (std::vector<std::uint8_t>{'%', '4', '1'}));
  EXPECT_TRUE(resolve_output_intent_icc("data:;base64,").value().empty());
  // Without a comma there is no payload at all, which is an error, while an empty payload after
  // the comma is a valid empty result.
  EXPECT_EQ(resolve_output_intent_icc("data:abc").error(), "output_intent_icc data URI is missing payload");
  // YWJ lacks the fourth character of its base64 group and the next input has a blank inside; both
  // are refused and not repaired.
  EXPECT_FALSE(resolve_output_intent_icc("data:;base64,YWJ"));
  EXPECT_FALSE(resolve_output_intent_icc("data:;base64,YW Jj"));

  // The process id in the name keeps test runs going on at the same time from using each other's
  // file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("qv_python_test_profile_" + std::to_string(::getpid()) + ".icc");
  {
    // The inner block closes the stream, so the seven bytes are on disk before the resolver reads
    // them.
    std::ofstream out(file, std::ios::binary);
    out << "profile";
  }
  EXPECT_EQ(resolve_output_intent_icc(file.string()).value().size(), 7u);
  std::filesystem::remove(file);
  EXPECT_EQ(resolve_output_intent_icc(file.string()).error(),
            "failed to read output_intent_icc path " + file.string() + ": No such file or directory (os error 2)");
  // Reading this device never reaches an end, so the kind of file has to be checked before its
  // content is read.
  EXPECT_EQ(resolve_output_intent_icc("/dev/zero").error(),
            "failed to read output_intent_icc path /dev/zero: not a regular file (character device)");
}

}  // namespace
}  // namespace qv::python
