/*
 * Pins the exact text that the debug printing functions produce for lengths, floats, quoted
 * strings, commands, shadings, backgrounds, blend modes, pages and documents. The early tests fix
 * the formats of the basic values, and the later ones check how these are combined into nested
 * structures. Most tests are tables of an input and its expected text, compared character by
 * character, so a change in spacing, field order or number format fails here. The last test checks
 * the property behind the format: different content gives different text.
 */
#include "canvas/debug_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv::canvas {
namespace {

// Takes thousandths of a point, so milli(12500) is 12.5 pt.
Pt milli(std::int64_t m) { return Pt::from_milli(m); }

TEST(DebugText, PtOnTheThousandthGrid) {
  struct Case {
    Pt in;
    const char* text;
  };
  // A raw step is 2^-32 pt: 595.276 * 2^32 is about 2556690952093.7, which rounds to the raw value
  // in the table. At least one decimal is printed, trailing zeros are dropped, and zeros after the
  // point are kept, as in -0.012. The sign must survive a whole part of 0, as in -0.5. The
  // smallest int64 has no positive counterpart in that type, so its magnitude cannot come from
  // plain negation.
  const Case cases[] = {
      {milli(12000), "Pt(12.0)"},
      {milli(12500), "Pt(12.5)"},
      {Pt::from_raw(2556690952094), "Pt(595.276)"},
      {milli(841890), "Pt(841.89)"},
      {milli(1), "Pt(0.001)"},
      {milli(-500), "Pt(-0.5)"},
      {milli(-12), "Pt(-0.012)"},
      {Pt::from_raw(0), "Pt(0.0)"},
      {milli(2147483647999), "Pt(2147483647.999)"},
      {Pt::from_raw(std::numeric_limits<std::int64_t>::min()), "Pt(-2147483648.0)"},
  };
  for (const Case& c : cases) {
    // The raw value is added to the failure message because the printed form of Pt is the very
    // thing under test.
    EXPECT_EQ(debug_text(c.in), c.text) << c.in.raw();
  }
}

TEST(DebugText, PtOffTheGridUsesUpToTenDigits) {
  // 1/3 pt to the nearest raw step: ten digits, the last one rounded up.
  EXPECT_EQ(debug_text(Pt::from_raw(1431655765)), "Pt(0.3333333333)");
  // The negative value has the same digits as the positive one, so only the sign may differ.
  EXPECT_EQ(debug_text(Pt::from_raw(-1431655765)), "Pt(-0.3333333333)");
  // Half of a raw step above 0.5: within the margin of the first digit.
  EXPECT_EQ(debug_text(Pt::from_raw((std::int64_t{1} << 31) + 1)), "Pt(0.5)");
  // The saturated top of the range lies within one raw step of 2^31.
  EXPECT_EQ(debug_text(Pt::from_raw(std::numeric_limits<std::int64_t>::max())),
            "Pt(2147483648.0)");
  // The raw value nearest to 0.10025 pt: stops where the rest is small.
  EXPECT_EQ(debug_text(Pt::from_raw(430570471)), "Pt(0.10025)");
  // 0.10025 * 2^32 is about 430570471.42. The raw value above is 0.42 of a step short of that and
  // prints as 0.10025. This one is 1.42 steps short, which is outside the margin, so it runs on to
  // all ten digits.
  EXPECT_EQ(debug_text(Pt::from_raw(430570470)), "Pt(0.1002499997)");
  // Just below 0.5: the rest lies within the margin of one unit.
  EXPECT_EQ(debug_text(Pt::from_raw((std::int64_t{1} << 31) - 1)), "Pt(0.5)");
}

TEST(DebugText, FloatForm) {
  struct Case {
    float in;
    const char* text;
  };
  // The digits are the shortest that read back as the same float, so 0.1f gives "0.1" and the
  // smallest subnormal gives "1e-45". Plain notation is used for 0.0001 and for 1e15, while 1.5e-5
  // and 1e16 take an exponent. Whole numbers in plain notation end in ".0", but those with an
  // exponent do not. Negative zero keeps its sign.
  const Case cases[] = {
      {1.0f, "1.0"},
      {0.5f, "0.5"},
      {-2.25f, "-2.25"},
      {0.1f, "0.1"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.0001f, "0.0001"},
      {0.00015f, "0.00015"},
      {1.5e-5f, "1.5e-5"},
      {1e16f, "1e16"},
      {1e15f, "1000000000000000.0"},
      {16777216.0f, "16777216.0"},
      {123456.79f, "123456.79"},
      {3.4028235e38f, "3.4028235e38"},
      {-3.4028235e38f, "-3.4028235e38"},
      {1e-45f, "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_float(c.in), c.text);
  }
}

TEST(DebugText, QuotedTextEscapes) {
  struct Case {
    std::string in;
    const char* text;
  };
  const Case cases[] = {
      {"plain 'single' quotes", R"("plain 'single' quotes")"},
      {"a\\b\"c", R"("a\\b\"c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\f\x1b\x7f", R"("\u{c}\u{1b}\u{7f}")"},
      {"\u00e9\u4e2d\U0001F600", "\"\u00e9\u4e2d\U0001F600\""},
      {"a\u00a0b", R"("a\u{a0}b")"},          // no-break space (separator)
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"\u200b\ufeff\u00ad", R"("\u{200b}\u{feff}\u{ad}")"},  // format characters
      {"\u0085", R"("\u{85}")"},              // C1 control
      {"\ue000\U0010fffd", R"("\u{e000}\u{10fffd}")"},  // private use
      {"\u0378", R"("\u{378}")"},             // unassigned
      {"\u0301e", R"("\u{301}e")"},           // combining mark first
      {"e\u0301", "\"e\u0301\""},             // ... but not after a base
      // Bytes that are not UTF-8 stay distinguishable.
      {"\xff", R"("\xff")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\x80", R"("\xc0\x80")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_quoted(c.in), c.text);
  }
}

TEST(DebugText, SpecimenTexts) {
  // 210 mm is 210 * 72 / 25.4 = 595.2756 pt, yet the text shows 595.276. The size is therefore
  // rounded to whole thousandths before it is printed, as an unrounded length would show more
  // digits.
  const Document doc{Size::from_mm(210.0f, 297.0f),
                     {Page{{cmd::SaveState{}, cmd::SetFontSize{milli(12000)}, cmd::RestoreState{}}}}};
  EXPECT_EQ(debug_text(doc),
            "Document { page_size: Size { width: Pt(595.276), height: Pt(841.89) }, pages: [Page { "
            "commands: [SaveState, SetFontSize(Pt(12.0)), RestoreState] }] }");

  EXPECT_EQ(debug_text(Command(cmd::DrawString{milli(72000), milli(769890), "Page"})),
            R"(DrawString { x: Pt(72.0), y: Pt(769.89), text: "Page" })");
  // An mcid of 0 prints as Some(0), which keeps it apart from an absent one, None. Fields left out
  // of the initializer are still printed with their defaults.
  EXPECT_EQ(debug_text(Command(cmd::BeginTag{.role = "P", .mcid = 0u})),
            "BeginTag { role: \"P\", mcid: Some(0), alt: None, scope: None, table_id: None, "
            "col_index: None, group_only: false }");

  // Empty lists print as "[]" with no inner space, both for pages and for commands.
  EXPECT_EQ(debug_text(Document{Size{}, {}}),
            "Document { page_size: Size { width: Pt(0.0), height: Pt(0.0) }, pages: [] }");
  EXPECT_EQ(debug_text(Page{}), "Page { commands: [] }");
  EXPECT_EQ(debug_text(Color{0.0f, 0.5f, 1.0f}), "Color { r: 0.0, g: 0.5, b: 1.0 }");
}

TEST(DebugText, MetaValuesNeverBreakTheLine) {
  // The value holds a real newline, a tab, quotes and a backslash. Each must come out as a
  // two-character escape, so the document stays on one line and the value cannot close its own
  // quotes early.
  Document doc{Size::from_inches(8.5f, 11.0f), {Page{{cmd::Meta{"__qv_pagination_event",
                                                                "{\"a\":\"x\ny\"}\t\\"}}}}};
  const std::string text = debug_text(doc);
  EXPECT_EQ(text,
            "Document { page_size: Size { width: Pt(612.0), height: Pt(792.0) }, pages: [Page { "
            "commands: [Meta { key: \"__qv_pagination_event\", value: "
            "\"{\\\"a\\\":\\\"x\\ny\\\"}\\t\\\\\" }] }] }");
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Every variant in command-number order with its exact text.
TEST(DebugText, EveryCommandVariantInOrder) {
  // Shared by the ApplyBackdropFilter and DrawFilteredForm rows, so both must print a filter in
  // the same way. The negative shadow offset and the flag set to true make those fields visible in
  // the text.
  const PaintFilterSpec filter{0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 90.0f, 1.0f, milli(2000),
                               {FilterDropShadowSpec{milli(1000), milli(-1000), milli(3000),
                                                     Color{0.0f, 0.0f, 0.0f}, 0.5f, true}}};
  const char* filter_text =
      "PaintFilterSpec { saturate: 0.5, brightness: 1.0, contrast: 1.0, invert: 0.0, sepia: 0.0, "
      "hue_rotate: 90.0, opacity: 1.0, blur_radius: Pt(2.0), drop_shadows: [FilterDropShadowSpec "
      "{ offset_x: Pt(1.0), offset_y: Pt(-1.0), blur_radius: Pt(3.0), color: Color { r: 0.0, g: "
      "0.0, b: 0.0 }, opacity: 0.5, color_is_current_color: true }] }";

  struct Case {
    Command c;
    std::string text;
  };
  // The position of a row is the expected kind() of its command, so rows cannot be reordered and a
  // new command needs its row at the matching index. Whether a command prints as Name(value) or as
  // Name { field: value } is fixed per command: SetBlendMode uses braces although it has one
  // field. In BeginTag, alt and scope are printed before table_id, although the designated
  // initializers, which must follow declaration order, set them last.
  const std::vector<Case> cases = {
      {cmd::SaveState{}, "SaveState"},
      {cmd::RestoreState{}, "RestoreState"},
      {cmd::Translate{milli(10000), milli(20500)}, "Translate(Pt(10.0), Pt(20.5))"},
      {cmd::Scale{2.0f, -1.0f}, "Scale(2.0, -1.0)"},
      {cmd::Rotate{1.5f}, "Rotate(1.5)"},
      {cmd::ConcatMatrix{1.0f, 0.0f, 0.25f, 1.0f, milli(5000), milli(-7000)},
       "ConcatMatrix { a: 1.0, b: 0.0, c: 0.25, d: 1.0, e: Pt(5.0), f: Pt(-7.0) }"},
      {cmd::Meta{"k", "v"}, R"(Meta { key: "k", value: "v" })"},
      {cmd::SetFillColor{Color{1.0f, 0.0f, 0.0f}},
       "SetFillColor(Color { r: 1.0, g: 0.0, b: 0.0 })"},
      {cmd::SetStrokeColor{Color{0.0f, 0.0f, 1.0f}},
       "SetStrokeColor(Color { r: 0.0, g: 0.0, b: 1.0 })"},
      {cmd::SetLineWidth{milli(1500)}, "SetLineWidth(Pt(1.5))"},
      {cmd::SetLineCap{255}, "SetLineCap(255)"},
      {cmd::SetLineJoin{1}, "SetLineJoin(1)"},
      {cmd::SetMiterLimit{milli(10000)}, "SetMiterLimit(Pt(10.0))"},
      {cmd::SetDash{{milli(3000), milli(1000)}, milli(500)},
       "SetDash { pattern: [Pt(3.0), Pt(1.0)], phase: Pt(0.5) }"},
      {cmd::SetOpacity{0.5f, 1.0f}, "SetOpacity { fill: 0.5, stroke: 1.0 }"},
      {cmd::SetBlendMode{BlendMode::ColorDodge}, "SetBlendMode { mode: ColorDodge }"},
      {cmd::ApplyBackdropFilter{milli(1000), milli(2000), milli(3000), milli(4000), milli(500),
                                filter},
       std::string("ApplyBackdropFilter { x: Pt(1.0), y: Pt(2.0), width: Pt(3.0), height: "
                   "Pt(4.0), radius: Pt(0.5), filter: ") +
           filter_text + " }"},
      {cmd::SetFontName{"DejaVu Sans"}, R"(SetFontName("DejaVu Sans"))"},
      {cmd::SetFontSize{milli(12000)}, "SetFontSize(Pt(12.0))"},
      {cmd::ClipRect{milli(0), milli(1), milli(2), milli(3)},
       "ClipRect { x: Pt(0.0), y: Pt(0.001), width: Pt(0.002), height: Pt(0.003) }"},
      {cmd::ClipPath{true}, "ClipPath { evenodd: true }"},
      {cmd::ShadingFill{shading::Axial{0.0f, 0.0f, 100.0f, 0.0f,
                                       {ShadingStop{0.0f, Color{1.0f, 0.0f, 0.0f}},
                                        ShadingStop{1.0f, Color{0.0f, 0.0f, 1.0f}}}}},
       "ShadingFill(Axial { x0: 0.0, y0: 0.0, x1: 100.0, y1: 0.0, stops: [ShadingStop { offset: "
       "0.0, color: Color { r: 1.0, g: 0.0, b: 0.0 } }, ShadingStop { offset: 1.0, color: Color { "
       "r: 0.0, g: 0.0, b: 1.0 } }] })"},
      {cmd::MoveTo{milli(0), milli(841890)}, "MoveTo { x: Pt(0.0), y: Pt(841.89) }"},
      {cmd::LineTo{milli(-1), milli(2)}, "LineTo { x: Pt(-0.001), y: Pt(0.002) }"},
      {cmd::CurveTo{milli(1000), milli(2000), milli(3000), milli(4000), milli(5000), milli(6000)},
       "CurveTo { x1: Pt(1.0), y1: Pt(2.0), x2: Pt(3.0), y2: Pt(4.0), x: Pt(5.0), y: Pt(6.0) }"},
      {cmd::ClosePath{}, "ClosePath"},
      {cmd::Fill{}, "Fill"},
      {cmd::FillEvenOdd{}, "FillEvenOdd"},
      {cmd::Stroke{}, "Stroke"},
      {cmd::FillStroke{}, "FillStroke"},
      {cmd::FillStrokeEvenOdd{}, "FillStrokeEvenOdd"},
      {cmd::DrawString{milli(72000), milli(769890), "Page"},
       R"(DrawString { x: Pt(72.0), y: Pt(769.89), text: "Page" })"},
      {cmd::DrawStringTransformed{milli(1000), milli(2000), "t", 0.0f, 1.0f, -1.0f, 0.0f},
       R"(DrawStringTransformed { x: Pt(1.0), y: Pt(2.0), text: "t", m00: 0.0, m01: 1.0, m10: -1.0, m11: 0.0 })"},
      {cmd::DrawGlyphRun{milli(1000), milli(2000), {3, 65535},
                         {{milli(5500), milli(0)}, {milli(6000), milli(-250)}}, 1.0f, 0.0f,
                         0.0f, 1.0f},
       "DrawGlyphRun { x: Pt(1.0), y: Pt(2.0), glyph_ids: [3, 65535], advances: [(Pt(5.5), "
       "Pt(0.0)), (Pt(6.0), Pt(-0.25))], m00: 1.0, m01: 0.0, m10: 0.0, m11: 1.0 }"},
      {cmd::DrawRect{milli(1000), milli(2000), milli(3000), milli(4000)},
       "DrawRect { x: Pt(1.0), y: Pt(2.0), width: Pt(3.0), height: Pt(4.0) }"},
      {cmd::DrawImage{milli(0), milli(0), milli(10000), milli(10000), "img.png"},
       R"(DrawImage { x: Pt(0.0), y: Pt(0.0), width: Pt(10.0), height: Pt(10.0), resource_id: "img.png" })"},
      {cmd::DefineForm{"f1", milli(10000), milli(20000),
                       {cmd::DefineForm{"inner", milli(1000), milli(1000), {cmd::Fill{}}},
                        cmd::DrawForm{milli(0), milli(0), milli(1000), milli(1000), "inner"}}},
       "DefineForm { resource_id: \"f1\", width: Pt(10.0), height: Pt(20.0), commands: "
       "[DefineForm { resource_id: \"inner\", width: Pt(1.0), height: Pt(1.0), commands: [Fill] "
       "}, DrawForm { x: Pt(0.0), y: Pt(0.0), width: Pt(1.0), height: Pt(1.0), resource_id: "
       "\"inner\" }] }"},
      {cmd::DefineIsolatedForm{"g", milli(1000), milli(2000), {}},
       R"(DefineIsolatedForm { resource_id: "g", width: Pt(1.0), height: Pt(2.0), commands: [] })"},
      {cmd::DrawForm{milli(1000), milli(2000), milli(3000), milli(4000), "f1"},
       R"(DrawForm { x: Pt(1.0), y: Pt(2.0), width: Pt(3.0), height: Pt(4.0), resource_id: "f1" })"},
      {cmd::DrawFilteredForm{milli(1000), milli(2000), milli(3000), milli(4000), "f1", filter},
       std::string("DrawFilteredForm { x: Pt(1.0), y: Pt(2.0), width: Pt(3.0), height: Pt(4.0), "
                   "resource_id: \"f1\", filter: ") +
           filter_text + " }"},
      {cmd::BeginTag{.role = "TH", .table_id = 7u, .col_index = std::uint16_t{2}, .group_only = true, .alt = std::string("Name"), .scope = std::string("Column")},
       "BeginTag { role: \"TH\", mcid: None, alt: Some(\"Name\"), scope: Some(\"Column\"), "
       "table_id: Some(7), col_index: Some(2), group_only: true }"},
      {cmd::EndTag{}, "EndTag"},
      {cmd::BeginArtifact{"Pagination"}, R"(BeginArtifact { subtype: Some("Pagination") })"},
      {cmd::BeginOptionalContent{"watermark"}, R"(BeginOptionalContent { name: "watermark" })"},
      {cmd::EndMarkedContent{}, "EndMarkedContent"},
  };
  // A command kind added without a row here fails at once instead of going unnoticed.
  ASSERT_EQ(cases.size(), kCommandKinds);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].c.kind(), i);
    EXPECT_EQ(debug_text(cases[i].c), cases[i].text) << "command " << i;
    // Starting from a non-empty string shows that the text is added at the end and that what was
    // there before is kept.
    std::string appended = "x";
    append_debug_text(appended, cases[i].c);
    EXPECT_EQ(appended, "x" + cases[i].text);
  }
  // This second form of BeginArtifact stands outside the table because another row would shift the
  // indices that must match kind().
  EXPECT_EQ(debug_text(Command(cmd::BeginArtifact{})), "BeginArtifact { subtype: None }");
}

TEST(DebugText, ShadingsAndBackgroundLayers) {
  // The shading is printed on its own here, so the text starts with the name of the alternative
  // and lacks the ShadingFill( ) around it.
  EXPECT_EQ(debug_text(Shading(shading::Radial{1.0f, 2.0f, 0.0f, 1.0f, 2.0f, 50.0f,
                                               {ShadingStop{0.5f, Color{}}}})),
            "Radial { x0: 1.0, y0: 2.0, r0: 0.0, x1: 1.0, y1: 2.0, r1: 50.0, stops: [ShadingStop "
            "{ offset: 0.5, color: Color { r: 0.0, g: 0.0, b: 0.0 } }] }");
  EXPECT_EQ(debug_text(Shading(shading::Axial{})),
            "Axial { x0: 0.0, y0: 0.0, x1: 0.0, y1: 0.0, stops: [] }");

  // One list of stops and its text serve both the linear and the radial gradient, so the two must
  // print stops identically. The conic row covers an empty list.
  const std::vector<ShadingStop> stops = {ShadingStop{0.0f, Color{1.0f, 1.0f, 1.0f}}};
  const char* stops_text = "[ShadingStop { offset: 0.0, color: Color { r: 1.0, g: 1.0, b: 1.0 } }]";
  struct Case {
    BackgroundPaint in;
    std::string text;
  };
  // The image source is printed as a quoted string exactly as given. Angles and percentages follow
  // the float format, so 180 becomes "180.0" with no unit.
  const Case cases[] = {
      {background::Image{"data:image/png;base64,AA=="},
       R"(Image { source: "data:image/png;base64,AA==" })"},
      {background::LinearGradient{180.0f, stops},
       std::string("LinearGradient { angle_deg: 180.0, stops: ") + stops_text + " }"},
      {background::RadialGradient{50.0f, 25.5f, stops},
       std::string("RadialGradient { center_x_pct: 50.0, center_y_pct: 25.5, stops: ") +
           stops_text + " }"},
      {background::ConicGradient{-90.0f, 50.0f, 50.0f, {}},
       "ConicGradient { start_angle_deg: -90.0, center_x_pct: 50.0, center_y_pct: 50.0, stops: "
       "[] }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_text(c.in), c.text);
  }
}

TEST(DebugText, BlendModeNamesInOrder) {
  // The index of each name is the numeric value of its mode, so the order matters.
  const char* names[] = {"Normal",     "Multiply",  "Screen",     "Overlay",    "Darken",
                         "Lighten",    "ColorDodge", "ColorBurn", "HardLight",  "SoftLight",
                         "Difference", "Exclusion", "Hue",        "Saturation", "Color",
                         "Luminosity", "PlusLighter", "PlusDarker"};
  // The bound equals the number of names above and has to change together with that list.
  for (std::uint8_t i = 0; i < 18; ++i) {
    EXPECT_EQ(debug_text(static_cast<BlendMode>(i)), names[i]);
  }
  // A value beyond the named modes prints its number, so it still differs from every named one.
  EXPECT_EQ(debug_text(static_cast<BlendMode>(200)), "BlendMode(200)");
}

// The lazy layout compares passes by their text: any difference in content
// must show, and equal content must print the same.
TEST(DebugText, DistinctDocumentsPrintDistinctly) {
  // Wraps a single command in a one-page document, so the pairs below are compared as whole
  // documents.
  const auto doc = [](Command c) {
    return Document{Size::from_mm(210.0f, 297.0f), {Page{{std::move(c)}}}};
  };
  // Each pair differs as little as possible. The float next above 1.0 prints as 1.0000001, so
  // shortening must not round it back to 1.0. The two zeros compare equal as floats but must
  // differ as text. The bytes \xff and \xfe would look alike if invalid input were replaced by a
  // common substitute. A backslash followed by n is told from a newline because the backslash is
  // doubled. The key containing quotes tries to imitate the start of a value field, which escaping
  // prevents.
  const std::pair<Command, Command> pairs[] = {
      {cmd::Translate{milli(1000), milli(0)}, cmd::Translate{milli(1001), milli(0)}},
      {cmd::Translate{milli(-1), milli(0)}, cmd::Translate{milli(1), milli(0)}},
      {cmd::Scale{1.0f, 1.0f}, cmd::Scale{1.0f, std::nextafter(1.0f, 2.0f)}},
      {cmd::Scale{0.0f, 1.0f}, cmd::Scale{-0.0f, 1.0f}},
      {cmd::SetLineCap{1}, cmd::SetLineCap{2}},
      {cmd::DrawString{Pt(), Pt(), "a\u00e9"}, cmd::DrawString{Pt(), Pt(), "ae"}},
      {cmd::DrawString{Pt(), Pt(), "\xff"}, cmd::DrawString{Pt(), Pt(), "\xfe"}},
      {cmd::DrawString{Pt(), Pt(), "\\n"}, cmd::DrawString{Pt(), Pt(), "\n"}},
      {cmd::Meta{"a", "b,c"}, cmd::Meta{"a\", value: \"b", "c"}},
      {cmd::BeginTag{.role = "P", .mcid = 0u}, cmd::BeginTag{.role = "P", .mcid = 1u}},
  };
  for (const auto& [a, b] : pairs) {
    EXPECT_NE(debug_text(doc(a)), debug_text(doc(b))) << debug_text(a);
    // A copy must print the same text, so nothing that varies between equal objects, such as an
    // address, may appear in it.
    EXPECT_EQ(debug_text(doc(a)), debug_text(doc(Command(a))));
  }
  // One page of two commands vs two pages of one command each.
  const Document one{Size{}, {Page{{cmd::Fill{}, cmd::Fill{}}}}};
  const Document two{Size{}, {Page{{cmd::Fill{}}}, Page{{cmd::Fill{}}}}};
  // The page boundary must show: the first has "[Fill, Fill]" inside one Page, the second has two
  // Page entries with "[Fill]" each.
  EXPECT_NE(debug_text(one), debug_text(two));
}

}  // namespace
}  // namespace qv::canvas
