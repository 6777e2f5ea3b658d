/*
 * Small content streams are run through the interpreter, and the commands they emit, the state
 * they leave or the error they give are compared with expected values; no pixels are drawn. The
 * helper record() does the whole chain: it wraps the content in a one-page document, loads the
 * page's resources, decodes the operations and interprets them from a fresh state and an empty
 * stack. Expected coordinates are already transformed and measured from the top of a page 792
 * high, so a PDF height y appears as 792 - y.
 */
#include <gtest/gtest.h>

#include "pdfread/reader.h"
#include "raster/pdf_interpret.h"
#include "raw_pdf.h"

namespace qv::raster {
namespace {

using canvas::Command;
using canvas::Pt;
namespace cmd = canvas::cmd;
using qv::testing::one_page_pdf;
using qv::testing::stream_object;

// Commands are compared exactly, so expected values are rounded to the nearest thousandth, halves
// away from zero, instead of being cut off by the cast.
Pt pt(double v) { return Pt::from_milli(static_cast<__int128>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }

// What one run leaves behind. An empty `error` means success, and `state` is the graphics state
// after the last operator, which lets tests read the text matrix even after ET.
struct Recorded {
  std::vector<Command> commands;
  PdfGraphicsState state;
  std::string error;
};

// Interprets `content` on a 612 x 792 page with the given resources.
Recorded record(std::string_view content, std::string_view resources = "<< >>",
                std::map<int, std::string> extra = {}) {
  Recorded out;
  auto doc = pdfread::PdfDocument::load(qv::testing::bytes_of(one_page_pdf(content, resources, std::move(extra))));
  EXPECT_TRUE(doc.has_value());
  if (!doc) return out;
  auto page = doc->lookup(doc->pages()->front());
  PdfRasterCall call(*doc);
  auto res = load_raster_resources(call, *doc->get(*page, "Resources"));
  EXPECT_TRUE(res.has_value());
  auto ops = decode_pdf_content_operations(qv::testing::bytes_of(content));
  EXPECT_TRUE(ops.has_value());
  std::vector<PdfGraphicsState> stack;
  // 792 is the page height used to turn PDF's upward y into the downward y of the commands.
  auto r = interpret_pdf_content_stream(call, *ops, *res, 792, out.state, stack, out.commands);
  if (!r) out.error = r.error();
  return out;
}

// Drops the error text, so a test about failures has to call record() itself.
std::vector<Command> commands_of(std::string_view content, std::string_view resources = "<< >>") {
  return record(content, resources).commands;
}

// Takes canvas coordinates with y already flipped: "10 20 m" is move(10, 772).
Command move(double x, double y) { return cmd::MoveTo{pt(x), pt(y)}; }
Command line(double x, double y) { return cmd::LineTo{pt(x), pt(y)}; }
Command fill_rgb(float r, float g, float b) { return cmd::SetFillColor{{r, g, b}}; }

// The table fixes how odd operands behave. A cap of 5 and a join of -1 are clamped to 2 and 0, and
// a negative width becomes 0, but colour components above 1 pass through unchanged. An integer
// operand given as 1.0, or a missing operand as in "[3] d", makes the operator emit nothing.
TEST(PdfInterpreter, OperatorsEmitTheirCommands) {
  struct Case {
    const char* content;
    // Widths come out in device units and are sent again when the scale has changed by the time of
    // a stroke: "2 w" emits 2, and after a scale of 3 the S emits 6 first. A path that is both
    // clipped and painted is emitted twice, for the paint and then for the clip, as painting uses
    // up the path.
    std::vector<Command> expected;
  } cases[] = {
      {"10 20 m", {move(10, 772)}},
      {"100 100 50 50 re f",
       {move(100, 692), line(150, 692), line(150, 642), line(100, 642), cmd::ClosePath{}, cmd::Fill{}}},
      {"2 0 0 2 0 0 cm 10 10 m", {move(20, 772)}},
      {"Q", {cmd::RestoreState{}}},
      {"q Q", {cmd::SaveState{}, cmd::RestoreState{}}},
      {"-3 w", {cmd::SetLineWidth{Pt()}}},
      {"5 J", {cmd::SetLineCap{2}}},
      {"1.0 J", {}},
      {"-1 j", {cmd::SetLineJoin{0}}},
      {"[3 -2] 1 d", {cmd::SetDash{{pt(3), pt(2)}, pt(1)}}},
      {"/N 1 d", {cmd::SetDash{{}, pt(1)}}},
      {"[3] d", {}},
      {"1 0 0 0 k", {fill_rgb(0, 1, 1)}},
      {"2 0 0 rg", {fill_rgb(2, 0, 0)}},
      {"1.5 g", {fill_rgb(1.5f, 1.5f, 1.5f)}},
      {"0 0 0 1 K", {cmd::SetStrokeColor{{0, 0, 0}}}},
      {"/DeviceRGB cs 0.2 0.4 0.6 sc", {fill_rgb(0.2f, 0.4f, 0.6f)}},
      {"/Pattern cs /P1 scn", {}},
      {"/Nope cs 0.5 sc 0 0 0 1 sc 1 1 sc", {fill_rgb(0.5f, 0.5f, 0.5f), fill_rgb(0, 0, 0)}},
      {"/G CS 0.25 SC", {cmd::SetStrokeColor{{0.25f, 0.25f, 0.25f}}}},
      {"/X1 BDC 1 2 m EMC", {move(1, 790)}},
      {"2 2 m 4 4 6 6 v", {move(2, 790), cmd::CurveTo{pt(2), pt(790), pt(4), pt(788), pt(6), pt(786)}}},
      {"2 2 m 4 4 6 6 y", {move(2, 790), cmd::CurveTo{pt(4), pt(788), pt(6), pt(786), pt(6), pt(786)}}},
      // Width and dash follow the transformation.
      {"0.1 0 0 0.1 0 0 cm 10 w", {cmd::SetLineWidth{pt(1)}}},
      {"2 w 3 0 0 3 0 0 cm 0 0 m 1 1 l S",
       {cmd::SetLineWidth{pt(2)}, move(0, 792), line(3, 789), cmd::SetLineWidth{pt(6)}, cmd::Stroke{}}},
      {"2 0 0 2 0 0 cm [3 1] 0 d",
       {cmd::SetLineWidth{pt(2)}, cmd::SetDash{{pt(6), pt(2)}, pt(0)}}},
      // A clip followed by a paint paints too; W n is one clip; n alone
      // drops its path.
      {"0 0 m 1 0 l W f",
       {move(0, 792), line(1, 792), cmd::Fill{}, move(0, 792), line(1, 792), cmd::ClipPath{false}}},
      {"0 0 m 1 0 l W* n", {move(0, 792), line(1, 792), cmd::ClipPath{true}}},
      {"0 0 m 1 0 l n 1 g", {fill_rgb(1, 1, 1)}},
      {"xyzw 12 foo", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands_of(c.content), c.expected) << c.content;
}

TEST(PdfInterpreter, ColourSpacesFromResources) {
  // 256-entry palette: entry i is (i, 0, 255 - i).
  std::string hex;
  for (int i = 0; i < 256; ++i) {
    char b[8];
    // Six hex digits and the closing null fit in the 8 bytes. Entry 2 is written as 0200fd.
    std::snprintf(b, sizeof b, "%02x00%02x", i, 255 - i);
    hex += b;
  }
  const std::string res = "<< /ColorSpace << /Ix [/Indexed /DeviceRGB 255 <" + hex +
                          ">] /Sp [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                          "/C1 [0 1 0 0] /N 1 >>] >> >>";
  // Gives the colour expected for a palette index. Index 300 lies past the end and must give the
  // last entry, 255.
  auto entry = [](int i) { return fill_rgb(i / 255.0f, 0, (255 - i) / 255.0f); };
  EXPECT_EQ(commands_of("/Ix cs 0 sc 1 sc 2 sc 300 sc", res),
            (std::vector<Command>{entry(0), entry(1), entry(2), entry(255)}));
  const auto sep = commands_of("/Sp cs 1 sc 0.5 sc", res);
  ASSERT_EQ(sep.size(), 2u);
  // Full tint is C1, pure magenta in CMYK, which leaves red and blue at 1 and green at 0.
  EXPECT_EQ(sep[0], fill_rgb(1, 0, 1));
  // The function itself gives magenta 0.5, but the expected green is 126/255, about 0.494: tints
  // are taken in steps, so this value is not an exact half.
  EXPECT_EQ(sep[1], fill_rgb(1, 126 / 255.0f, 1));  // entry 128
}

TEST(PdfInterpreter, GraphicsStateAlphaFoldsTheGroupMultiplier) {
  const std::string res = "<< /ExtGState << /A << /ca 0.5 /CA 2 >> /B << >> >> >>";
  // /ca is the fill alpha and /CA the stroke alpha, whose 2 is clamped to 1. /B names no alpha yet
  // still emits full opacity, while a state missing from the resources emits nothing.
  EXPECT_EQ(commands_of("/A gs /B gs /Missing gs", res),
            (std::vector<Command>{cmd::SetOpacity{0.5f, 1}, cmd::SetOpacity{1, 1}}));
}

// The text operators, through the commands they emit.
TEST(PdfInterpreter, TextStateAndShowing) {
  // DrawString takes the top of the text, one font size above the baseline: 792 - 700 - 2 (rise) -
  // 12 = 78. Under a scale of 0.5 the size 24 is sent again as 12, and the top is 792 - 50 - 12 =
  // 730. The leading set by TD counts again at T*, so two steps of 14 give 28. Render modes 3 and
  // 7 draw nothing. The turned string keeps its PDF origin (100, 200) without the flip.
  struct Case {
    const char* content;
    std::vector<Command> expected;
  } cases[] = {
      {"/F9 10 Tf", {cmd::SetFontName{"F9"}, cmd::SetFontSize{pt(10)}}},
      {"/F9 -8 Tf", {cmd::SetFontName{"F9"}, cmd::SetFontSize{pt(8)}}},
      {"/F9 Tf", {cmd::SetFontName{"F9"}, cmd::SetFontSize{pt(12)}}},
      {"BT 1 0 0 1 100 700 Tm 12 Tf 2 Ts (Hi) Tj ET",
       {cmd::SetFontSize{pt(12)}, cmd::DrawString{pt(100), pt(78), "Hi"}}},
      {"0.5 0 0 0.5 0 0 cm /F1 24 Tf BT 100 100 Td (x) Tj ET",
       {cmd::SetFontName{"F1"}, cmd::SetFontSize{pt(24)}, cmd::SetFontSize{pt(12)},
        cmd::DrawString{pt(50), pt(730), "x"}}},
      {"BT 0 -14 TD T* (a) Tj ET", {cmd::SetFontSize{pt(12)}, cmd::DrawString{pt(0), pt(792 + 28 - 12), "a"}}},
      {"BT 3 Tr (a) Tj 7 Tr (b) Tj ET", {}},
      {"BT 20 TL 10 700 Td (a) ' ET", {cmd::SetFontSize{pt(12)}, cmd::DrawString{pt(10), pt(792 - 680 - 12), "a"}}},
      {"BT 1 2 (a) \" ET", {cmd::SetFontSize{pt(12)}, cmd::DrawString{pt(0), pt(792 - 12), "a"}}},
      {"BT (a) /N TJ [/N /M] TJ ET", {}},
      {"BT 1 0 0 1 5 5 Tm BT (a) Tj ET", {cmd::SetFontSize{pt(12)}, cmd::DrawString{pt(0), pt(780), "a"}}},
      // Rotated text names the Tf size before its transformed string.
      {"BT 0 1 -1 0 100 200 Tm (r) Tj ET",
       {cmd::SetFontSize{pt(12)}, cmd::DrawStringTransformed{pt(100), pt(200), "r", 0, -1, 1, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands_of(c.content), c.expected) << c.content;
}

TEST(PdfInterpreter, AdvancesFollowWidthsSpacingAndScale) {
  // Only code 65, the letter A, has a width of its own; other codes, such as the space, take
  // MissingWidth 250.
  const std::string res =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [500] "
      "/FontDescriptor << /MissingWidth 250 >> >> >> >>";
  struct Case {
    const char* content;
    // The horizontal offset in the text matrix after showing, which starts at 0 with BT. At size
    // 10 an A moves it by 500 / 1000 * 10 = 5. With 1 Tc and 5 Tw, "A A" gives 6 + 8.5 + 6 = 20.5,
    // as word spacing applies to the space alone. In TJ, -1000 adds a full 10. A negative Tz
    // counts as 0, and invisible text (mode 3) still advances.
    float tx;
  } cases[] = {
      {"BT /F1 10 Tf (A) Tj ET", 5},
      {"BT /F1 10 Tf 1 Tc 5 Tw (A A) Tj ET", 6 + (2.5f + 1 + 5) + 6},
      {"BT /F1 10 Tf 50 Tz (AA) Tj ET", 5},
      {"BT /F1 10 Tf -20 Tz (AA) Tj ET", 0},
      {"BT /F1 10 Tf [(A) -1000 (A)] TJ ET", 5 + 10 + 5},
      {"BT /F1 10 Tf () Tj ET", 0},
      {"BT /F1 10 Tf 3 Tr (AA) Tj ET", 10},
      {"BT /F1 10 Tf 9 Tr (A) Tj 2.0 Tr (A) Tj ET", 10},
  };
  for (const Case& c : cases) {
    const Recorded r = record(c.content, res);
    EXPECT_FLOAT_EQ(r.state.text.text_matrix[4], c.tx) << c.content;
  }
  // Render modes are clamped to 0 through 7, so 9 becomes 7 and -1 becomes 0.
  EXPECT_EQ(record("BT 9 Tr ET").state.text.text_render_mode, 7);
  EXPECT_EQ(record("BT -1 Tr ET").state.text.text_render_mode, 0);
  EXPECT_EQ(record("BT 2 Tr 2.0 Tr ET").state.text.text_render_mode, 2);
  // TD moves down 14 and also stores 14 as the leading, which T* then uses for a second step.
  EXPECT_FLOAT_EQ(record("BT 0 -14 TD T* ET").state.text.text_matrix[5], -28);
}

TEST(PdfInterpreter, FormsAreBracketedClippedAndGuarded) {
  const std::string res = "<< /XObject << /Fm 5 0 R /Me 6 0 R >> >>";
  // Form 6 lists itself in its own resources, so without a guard drawing it would never end.
  std::map<int, std::string> extra = {
      {5, stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10]", "0 0 1 1 re f 1 w")},
      {6, stream_object("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /XObject << /Me 6 0 R >> >>",
                        "1 g /Me Do")},
  };
  const auto form = record("/Fm Do", res, extra).commands;
  // The form's matrix maps its box from 0..10 to 10..30, which is 782 up to 762 after the flip.
  // The clip to that box has to come after the save and before the content, so that the restore at
  // the end removes it again. The width 1 is doubled by the same matrix.
  const std::vector<Command> expected{
      cmd::SaveState{}, move(10, 782), line(30, 782), line(30, 762), line(10, 762), cmd::ClosePath{},
      cmd::ClipPath{false}, move(10, 782), line(12, 782), line(12, 780), line(10, 780), cmd::ClosePath{},
      cmd::Fill{}, cmd::SetLineWidth{pt(2)}, cmd::RestoreState{}};
  EXPECT_EQ(form, expected);
  // A form drawing itself draws its content once; drawn twice it is drawn twice.
  const auto self = record("/Me Do /Me Do", res, extra).commands;
  // One fill for each outer Do. A count of 1 would mean that the guard against recursion stays set
  // after the form has ended.
  EXPECT_EQ(std::count(self.begin(), self.end(), Command{fill_rgb(1, 1, 1)}), 2);
}

TEST(PdfInterpreter, ImagesArePlacedByTheTransformation) {
  const std::string res = "<< /XObject << /Im 5 0 R >> >>";
  std::map<int, std::string> extra = {
      {5, stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                        std::string(1, '\x80'))}};
  // Places the same 1 x 1 grey image with the given matrix and also checks that no error arises.
  auto placed = [&](const std::string& cm) {
    auto doc_cmds = record(cm + " cm /Im Do", res, extra);
    EXPECT_EQ(doc_cmds.error, "");
    return doc_cmds.commands;
  };
  const auto up = placed("100 0 0 50 20 700");
  ASSERT_EQ(up.size(), 1u);
  const auto* img = up[0].get_if<cmd::DrawImage>();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->x, pt(20));
  // The matrix puts the lower edge at 700 and the height is 50, so the top is at 750 and y is 42.
  EXPECT_EQ(img->y, pt(792 - 750));
  EXPECT_EQ(img->width, pt(100));
  EXPECT_EQ(img->height, pt(50));
  EXPECT_TRUE(img->resource_id.starts_with("data:image/png;base64,"));
  // Mirrored and turned images keep their orientation through the matrix.
  for (const char* cm : {"100 0 0 -50 20 750", "0 100 -100 0 200 200"}) {
    const auto c = placed(cm);
    ASSERT_EQ(c.size(), 4u) << cm;
    EXPECT_TRUE(c[1].is<cmd::ConcatMatrix>()) << cm;
    // The image is drawn as a unit square standing on the bottom of the page, hence y 792 - 1 =
    // 791; the matrix before it does all the placing and turning.
    EXPECT_EQ(c[2], (Command{cmd::DrawImage{Pt(), pt(791), pt(1), pt(1), img->resource_id}})) << cm;
  }
  // A matrix that flattens the image to nothing emits no commands and is no error.
  EXPECT_TRUE(placed("0 0 0 0 0 0").empty());
}

TEST(PdfInterpreter, XObjectFailuresAndSilentCases) {
  std::map<int, std::string> extra = {
      {5, stream_object("/Type /XObject /Subtype /Image /Width 2 /Height 2", "BM this is no image")},
      {6, stream_object("/Type /XObject /Subtype /PS", "")},
      {7, "<< /Subtype /Form >>"},
  };
  const std::string res = "<< /XObject << /Bm 5 0 R /Ps 6 0 R /Dict 7 0 R /Gone 40 0 R >> >>";
  // Image data that cannot be recognised stops the run with an error.
  EXPECT_EQ(record("/Bm Do", res, extra).error, "pdf raster error: unsupported image xobject encoding");
  // An XObject of subtype PS and a name missing from the resources are both passed over silently.
  EXPECT_EQ(record("/Ps Do /Unknown Do", res, extra).error, "");
  EXPECT_EQ(record("/Dict Do", res, extra).error,
            "pdf raster error: object has wrong type; expected type Stream but found type Dictionary");
  // Object 40 does not exist. Searching back from position 0 only tests the start of the message,
  // so the rest of the wording is free to change.
  EXPECT_EQ(record("/Gone Do", res, extra).error.rfind("pdf raster error: ", 0), 0u);
}

TEST(PdfInterpreter, InlineImagesAreCutOut) {
  // The image data holds the letters EI between x and \x02, which must not end the image; the EI
  // with white space around it does. The escape \x01 stops before the x because x is not a hex
  // digit.
  const std::string content = "1 g BI /W 1 /H 1 /BPC 8 /CS /G ID \x01xEI\x02 EI 0 0 5 5 re f";
  auto ops = decode_pdf_content_operations(qv::testing::bytes_of(content));
  ASSERT_TRUE(ops.has_value());
  std::vector<std::string> names;
  for (const auto& op : *ops) names.push_back(op.op);
  // BI, its dictionary, the data and EI leave no operation behind, and the operators after the
  // image are still read.
  EXPECT_EQ(names, (std::vector<std::string>{"g", "re", "f"}));
  // Brackets are delimiters, so BI at offset 1 stands alone. At offset 5 the x before it makes it
  // part of a longer word.
  const std::uint8_t data[] = {'(', 'B', 'I', ')', 'x', 'B', 'I'};
  EXPECT_TRUE(is_delimited_token(data, 1, "BI"));
  EXPECT_FALSE(is_delimited_token(data, 5, "BI"));
  // The stray closing bracket and the string left open cannot be parsed, and the error must carry
  // the raster prefix.
  auto bad = decode_pdf_content_operations(qv::testing::bytes_of("1 g ) ("));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().rfind("pdf raster error: ", 0), 0u);
}

}  // namespace
}  // namespace qv::raster
