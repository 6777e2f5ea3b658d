/*
 * Checks how the PDF writer turns drawing commands into named resources: opacity and blend states,
 * shadings, forms and optional content groups. Tests either run commands through a WriterHarness,
 * whose writer tables can be read and altered, or write a whole document with pdf_of and pick
 * objects out by number with object_body; some call the helper functions directly. Expected texts
 * hold literal names and object numbers, so changing the order in which the writer allots them
 * breaks tests about other things too. Sharing is checked from both sides: equal values must reuse
 * one object, while a planted hash collision must not.
 */
#include "pdf/resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "pdf/document.h"
#include "pdf/forms.h"
#include "pdf/objects.h"
#include "util/siphash.h"
#include "writer_support.h"

namespace qv::pdf {
namespace {

using canvas::BlendMode;
using canvas::Color;
using canvas::Command;
using canvas::ShadingStop;
using testing::pt;
using testing::WriterHarness;
namespace cmd = canvas::cmd;
namespace shading = canvas::shading;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const Color kRed{1, 0, 0};
const Color kBlue{0, 0, 1};

// The body of object n in bytes written by our writer, or "<missing>".
std::string object_body(const std::string& pdf, std::uint64_t n) {
  // The leading newline anchors the number at the start of a line. Without it, a search for object
  // 4 would also match the end of "14 0 obj".
  const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  const std::size_t at = pdf.find(head);
  if (at == std::string::npos) return "<missing>";
  const std::size_t start = at + head.size();
  return pdf.substr(start, pdf.find("\nendobj\n", start) - start);
}

// A failed write is recorded as a test failure but does not stop the test: the caller goes on with
// an empty string, for which object_body answers "<missing>".
std::string pdf_of(const canvas::Document& doc, const PdfOptions& options = {}) {
  auto r = write_pdf(doc, nullptr, options);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? testing::as_string(*r) : std::string();
}

// Counts matches that do not overlap, since the search resumes after the whole piece. The piece
// must not be empty, because its length is what moves the search forward.
std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++n;
  return n;
}

TEST(OpacityStates, KeyIsTheRoundedClampedThousandths) {
  struct Case {
    float v;
    std::uint16_t expected;
  };
  // The value is scaled by 1000, rounded and clamped to 0..1000: 0.5004 gives 500.4 and so 500,
  // 0.5006 gives 501. NaN must map to a fixed key, here 0, because it compares unequal even to
  // itself and could never be found again.
  const Case cases[] = {{0.5f, 500},   {0.5004f, 500}, {0.5006f, 501}, {1.7f, 1000}, {-0.2f, 0},
                        {kNan, 0},     {kInf, 1000},   {-kInf, 0},     {1e30f, 1000}, {0.0f, 0},
                        {0.0015f, 2},  {1.0f, 1000}};
  for (const Case& c : cases) EXPECT_EQ(opacity_thousandths(c.v), c.expected) << c.v;
}

TEST(OpacityStates, EqualRoundedValuesShareOneState) {
  // A state is keyed by both rounded numbers. The five commands give the keys 500/500, 500/500,
  // 501/500, 1000/0 and 0/1000, so the second reuses GS1 and only four states exist.
  WriterHarness h;
  const std::string first = h.run({cmd::SetOpacity{0.5f, 0.5f}, cmd::SetOpacity{0.5004f, 0.5f},
                                   cmd::SetOpacity{0.5006f, 0.5f}, cmd::SetOpacity{1.7f, -0.2f},
                                   cmd::SetOpacity{kNan, 1.0f}});
  // A second page reuses the states by name.
  const std::string second = h.run({cmd::SetOpacity{0.5f, 0.5f}});
  EXPECT_EQ(first, "/GS1 gs\n/GS1 gs\n/GS2 gs\n/GS3 gs\n/GS4 gs\n");
  EXPECT_EQ(second, "/GS1 gs\n");
  const std::string pdf = h.written();
  EXPECT_EQ(object_body(pdf, 4), "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
  EXPECT_EQ(object_body(pdf, 5), "<< /Type /ExtGState /ca 0.501 /CA 0.5 >>");
  // The two numbers differ here, which fixes their order: the first operand of SetOpacity (1.7,
  // clamped to 1) goes to /ca, the fill opacity, and the second (-0.2, clamped to 0) to /CA, the
  // stroke opacity.
  EXPECT_EQ(object_body(pdf, 6), "<< /Type /ExtGState /ca 1 /CA 0 >>");
  EXPECT_EQ(object_body(pdf, 7), "<< /Type /ExtGState /ca 0 /CA 1 >>");
  // One entry per state in order of first use; the run for the second page has added nothing.
  EXPECT_EQ(h.writer.ext_gstate_resources,
            (std::vector<NamedObject>{{"GS1", 4}, {"GS2", 5}, {"GS3", 6}, {"GS4", 7}}));
}

TEST(BlendStates, NamesAndTheSharedCounter) {
  // PDF has no blend modes for PlusLighter and PlusDarker, so they borrow the names Lighten and
  // Darken. Normal, and a value outside the enumeration, give no name.
  const std::pair<BlendMode, std::optional<std::string_view>> names[] = {
      {BlendMode::Normal, std::nullopt},           {BlendMode::Multiply, "Multiply"},
      {BlendMode::Screen, "Screen"},               {BlendMode::Overlay, "Overlay"},
      {BlendMode::Darken, "Darken"},               {BlendMode::Lighten, "Lighten"},
      {BlendMode::ColorDodge, "ColorDodge"},       {BlendMode::ColorBurn, "ColorBurn"},
      {BlendMode::HardLight, "HardLight"},         {BlendMode::SoftLight, "SoftLight"},
      {BlendMode::Difference, "Difference"},       {BlendMode::Exclusion, "Exclusion"},
      {BlendMode::Hue, "Hue"},                     {BlendMode::Saturation, "Saturation"},
      {BlendMode::Color, "Color"},                 {BlendMode::Luminosity, "Luminosity"},
      {BlendMode::PlusLighter, "Lighten"},         {BlendMode::PlusDarker, "Darken"},
      {static_cast<BlendMode>(200), std::nullopt}};
  for (const auto& [mode, name] : names) EXPECT_EQ(blend_mode_pdf_name(mode), name) << static_cast<int>(mode);

  // Opacity and blend states draw their names from one GS counter. The opacity takes GS1, so the
  // first blend mode that is written becomes GS2, and the second PlusLighter finds GS2 again.
  WriterHarness h;
  const std::string out = h.run({cmd::SetBlendMode{BlendMode::Normal}, cmd::SetOpacity{0.25f, 1.0f},
                                 cmd::SetBlendMode{BlendMode::PlusLighter}, cmd::SetBlendMode{BlendMode::Lighten},
                                 cmd::SetBlendMode{BlendMode::PlusLighter}, cmd::SetBlendMode{BlendMode::Normal}});
  // Normal writes nothing; Lighten and PlusLighter are separate states with
  // the same /BM name.
  EXPECT_EQ(out, "/GS1 gs\n/GS2 gs\n/GS3 gs\n/GS2 gs\n");
  // Object 4 is the opacity state, so the blend states start at 5. Sharing goes by the mode and
  // not by the name written, hence two objects with the same body.
  EXPECT_EQ(object_body(h.written(), 5), "<< /Type /ExtGState /BM /Lighten >>");
  EXPECT_EQ(object_body(h.written(), 6), "<< /Type /ExtGState /BM /Lighten >>");
  EXPECT_EQ(h.writer.ext_gstate_resources.size(), 3u);
}

// The axis runs from x 0 to x 100, so callers vary only the stops and the two y values.
canvas::Shading axial(std::vector<ShadingStop> stops, float y0 = 0, float y1 = 0) {
  return shading::Axial{0, y0, 100, y1, std::move(stops)};
}

TEST(Shadings, InnerStopsGiveTheStitchedLayout) {
  // The offsets 0.2 and 0.8 leave gaps at both ends, which are filled by repeating the end colours
  // at 0 and 1. That makes three segments, functions 10 to 12, joined by the stitching function 13
  // whose /Bounds are the inner offsets. The y value 0 becomes 842 - 0 = 842.
  const ShadingObjects o = write_shading(axial({{0.2f, kRed}, {0.8f, kBlue}}), 10, pt(842), OutputColorSpace::Rgb);
  EXPECT_EQ(o.bodies, (std::vector<std::string>{
                          "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >>",
                          "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>",
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >>",
                          "<< /FunctionType 3 /Domain [0 1] /Functions [10 0 R 11 0 R 12 0 R] /Bounds [0.2 0.8] "
                          "/Encode [0 1 0 1 0 1] >>",
                          "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 842 100 842] /Function 13 0 R "
                          "/Extend [true true] >>"}));
  // The shading dictionary is the last body, as it refers to the functions before it: five bodies
  // from 10 on end at 14.
  EXPECT_EQ(o.shading_id, 14u);
  EXPECT_EQ(o.next_free, 15u);
}

TEST(Shadings, StopsAreNormalised) {
  struct Case {
    std::vector<ShadingStop> stops;
    std::vector<std::string> functions;  // every body but the shading dictionary
  };
  const std::string red_blue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
  const std::string red_red = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >>";
  // After the ends are filled in, n stops give n - 1 segment functions, and a stitching function
  // follows only if there is more than one. In the last case the offsets are 0, 0 and 1: the first
  // segment has no width and its bound is 0, which keeps the jump from red to blue.
  const Case cases[] = {
      // Stops exactly at 0 and 1: one function, no stitching.
      {{{0, kRed}, {1, kBlue}}, {red_blue}},
      // No stop: black from 0 to 1.
      {{}, {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 0] /N 1 >>"}},
      // One stop in the middle: a uniform colour through three stops.
      {{{0.5f, kRed}},
       {red_red, red_red, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"}},
      // Out of order, and 1.5 clamped to 1: sorted into one segment.
      {{{1.5f, kBlue}, {0, kRed}}, {red_blue}},
      // Equal offsets keep their order; NaN counts as 0.
      {{{kNan, kRed}, {0, kBlue}, {1, kRed}},
       {red_blue, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 0 0] /N 1 >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0] /Encode [0 1 0 1] >>"}},
  };
  for (const Case& c : cases) {
    ShadingObjects o = write_shading(axial(c.stops), 1, pt(10), OutputColorSpace::Rgb);
    // Guards the pop_back below, which must not be called on an empty vector.
    ASSERT_FALSE(o.bodies.empty());
    // Numbering starts at 1, so the shading comes right after its functions: the single stop at
    // 0.5 gives two segments and a stitching function, objects 1 to 3, and the shading is 4.
    EXPECT_EQ(o.shading_id, 1 + c.functions.size());
    o.bodies.pop_back();
    EXPECT_EQ(o.bodies, c.functions);
  }

  // Black goes into the K component alone (0 0 0 1) instead of full cyan, magenta and yellow; red
  // becomes 0 1 1 0. The colour space named in the dictionary has to change together with the
  // number of components in /C0 and /C1.
  const ShadingObjects cmyk = write_shading(axial({{0, kRed}, {1, Color{0, 0, 0}}}), 1, pt(10), OutputColorSpace::Cmyk);
  EXPECT_EQ(cmyk.bodies.front(), "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 1 0] /C1 [0 0 0 1] /N 1 >>");
  EXPECT_NE(cmyk.bodies.back().find("/ColorSpace /DeviceCMYK /Coords"), std::string::npos);
  EXPECT_EQ(shading_color_components(kRed, OutputColorSpace::Rgb), (std::vector<float>{1, 0, 0}));
}

TEST(Shadings, CoordinatesAreWrittenInTheStreamsOwnSpace) {
  // A shading dictionary has no /Matrix entry, so the y axis is flipped into
  // the coordinates themselves: against the page height on a page and
  // against the form's own height inside a form.
  const canvas::Shading a = shading::Axial{10, 100, 20, 300.5f, {}};
  // The members are x, y and radius of the first circle, then of the second, so -5 and NaN are the
  // radii. The y values 20 and 40 become 821.89 and 801.89 on a page 841.89 high.
  const canvas::Shading r = shading::Radial{10, 20, -5, 30, 40, kNan, {}};
  // Flipped, y 100 becomes 842 - 100 = 742 and 300.5 becomes 541.5. The empty stop list still
  // yields one function, object 1.
  EXPECT_EQ(write_shading(a, 1, pt(842), OutputColorSpace::Rgb).bodies.back(),
            "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 742 20 541.5] /Function 1 0 R /Extend [true true] >>");
  // Radii are never negative; non-finite numbers are written as 0.
  EXPECT_EQ(write_shading(r, 1, pt(841.89), OutputColorSpace::Rgb).bodies.back(),
            "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 821.89 0 30 801.89 0] /Function 1 0 R "
            "/Extend [true true] >>");

  WriterHarness h;
  // The same shading is painted in a form 50 high and on a page 842 high. Its flipped coordinates
  // differ, so the two cannot share an object; the form is recorded first and takes Sh1, while
  // both fills on the page share Sh2.
  const std::string page = h.run({cmd::DefineForm{"f", pt(100), pt(50), {cmd::ShadingFill{a}}}, cmd::ShadingFill{a},
                                  cmd::ShadingFill{a}},
                                 842);
  EXPECT_EQ(page, "/Sh2 sh\n/Sh2 sh\n");
  const std::string pdf = h.written();
  EXPECT_EQ(pdf.find("/Matrix"), std::string::npos);
  // Inside the form (object 5, its function 4) the height is 50.
  EXPECT_EQ(object_body(pdf, 5),
            "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 -50 20 -250.5] /Function 4 0 R /Extend [true true] >>");
  // The form's stream must use the name of its own shading, Sh1, and not the one placed for the
  // page.
  EXPECT_NE(object_body(pdf, 6).find("stream\n/Sh1 sh\n"), std::string::npos);
  EXPECT_NE(object_body(pdf, 8).find("/Coords [10 742 20 541.5]"), std::string::npos);
  EXPECT_EQ(h.writer.shading_resources, (std::vector<NamedObject>{{"Sh1", 5}, {"Sh2", 8}}));
}

TEST(Shadings, SharedOnlyWhenTheValueIsTheSame) {
  WriterHarness h;
  // This shading and the next differ only in the colour of the last stop, which is enough to keep
  // them apart.
  const canvas::Shading base = axial({{0, kRed}, {1, kBlue}}, 5, 6);
  const canvas::Shading recoloured = axial({{0, kRed}, {1, Color{0, 1, 0}}}, 5, 6);
  EXPECT_EQ(h.run({cmd::ShadingFill{base}, cmd::ShadingFill{base}, cmd::ShadingFill{recoloured}}),
            "/Sh1 sh\n/Sh1 sh\n/Sh2 sh\n");
  EXPECT_EQ(h.writer.shading_resources.size(), 2u);

  // A key that is taken by another shading (a hash collision) is not shared.
  const canvas::Shading third = axial({{0, kBlue}, {1, kBlue}});
  // The writer keys a shading by its flipped form. The height here must therefore equal the page
  // height that h.run uses by default, or the entries planted below would sit under a key that is
  // never looked up.
  const canvas::Shading placed = shading_in_stream_space(third, pt(842));
  // Plants a collision: the key of the third shading now leads to another name and another value.
  // The writer has to compare the values as well as the key, and so gives the shading the next
  // name, Sh3.
  h.writer.shading_names[shading_key(placed)] = "Sh99";
  h.writer.shading_values[shading_key(placed)] = shading_in_stream_space(base, pt(842));
  EXPECT_EQ(h.run({cmd::ShadingFill{third}}), "/Sh3 sh\n");
  // The earlier owner of the key keeps it; the newcomer does not overwrite the entry.
  EXPECT_EQ(h.writer.shading_names.at(shading_key(placed)), "Sh99");

  // The key covers kind, coordinates and every stop.
  EXPECT_NE(shading_key(axial({{0, kRed}})), shading_key(axial({{0, kRed}, {0, kRed}})));
  EXPECT_NE(shading_key(shading::Axial{1, 2, 3, 4, {}}), shading_key(shading::Radial{1, 2, 3, 4, 0, 0, {}}));
  // The shading is built a second time from scratch, so the key must depend on the contents and
  // not on where the stops are stored.
  EXPECT_EQ(shading_key(base), shading_key(axial({{0, kRed}, {1, kBlue}}, 5, 6)));
}

TEST(Forms, ContentHashIsSipHashOfLengthAndBytes) {
  const std::string body = "0 0 1 1 re\nf\n";
  // The hashed input starts with the length as eight bytes, lowest first. The body has 13 bytes,
  // so setting the first byte is enough; a body of 256 bytes or more would need the others too.
  std::string input(8, '\0');
  input[0] = static_cast<char>(body.size());
  EXPECT_EQ(form_content_hash(body), util::siphash13(input + body));
  // A single differing byte in front of equal content must change the hash. The bytes compared for
  // a form also begin with such a byte, as other_bytes in the next test shows.
  EXPECT_NE(form_content_hash(std::string("\x00", 1) + body), form_content_hash(std::string("\x01", 1) + body));
}

TEST(Forms, ReusedByContentHashOnlyWhenTheBytesAgree) {
  const std::vector<Command> body = {cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)}};
  WriterHarness h;
  // Both forms are 1 high, so the rectangle flips to the same "0 0 1 1 re" in each. With different
  // heights the bytes would differ and the forms would not be shared; the width does not enter the
  // content.
  h.run({cmd::DefineForm{"a", pt(1), pt(1), body}, cmd::DefineForm{"b", pt(2), pt(1), body},
         cmd::DrawForm{pt(0), pt(0), pt(4), pt(4), "b"}});
  // One object, one name; b keeps its own size for scaling.
  EXPECT_EQ(h.writer.form_resources, (std::vector<NamedObject>{{"Fm1", 4}}));
  EXPECT_EQ(h.writer.form_names.at("b"), "Fm1");
  // Sizes are kept per form name, not per object: drawing b must scale from 2 by 1 even though its
  // object was written for a, which is 1 by 1.
  EXPECT_EQ(h.writer.form_sizes.at("b"), std::make_pair(pt(2), pt(1)));

  // A different body whose hash is already taken (a collision) gets an
  // object of its own.
  const std::vector<Command> other = {cmd::DrawRect{pt(0), pt(0), pt(3), pt(3)}};
  // These must be exactly the bytes the writer hashes for form c: a zero byte, then the content.
  // The form is 841 high, so the rectangle's lower edge is 841 - 0 - 3 = 838.
  const std::string other_bytes = std::string(1, '\0') + "0 838 3 3 re\nf\n";
  const std::uint64_t h_other = form_content_hash(other_bytes);
  // The hash leads to Fm1 but the bytes stored for it differ, so the writer must not reuse that
  // object.
  h.writer.form_by_hash[h_other] = {"Fm1", 4};
  h.writer.form_hash_bytes[h_other] = "something else";
  h.run({cmd::DefineForm{"c", pt(3), pt(841), other}});
  EXPECT_EQ(h.writer.form_names.at("c"), "Fm2");
  // The entry of the first owner stays in place after the collision.
  EXPECT_EQ(h.writer.form_by_hash.at(h_other).name, "Fm1");
}

TEST(OptionalContent, GroupsInByteOrderInEveryArray) {
  // The layers are first used in the order b, a, c, "a b", across two pages. Their objects and all
  // lists are sorted by name instead, so the output does not depend on drawing order.
  const std::string pdf = pdf_of(testing::document_of(
      {{cmd::BeginOptionalContent{"b"}, cmd::EndMarkedContent{}, cmd::BeginOptionalContent{"a"},
        cmd::EndMarkedContent{}},
       {cmd::BeginOptionalContent{"c"}, cmd::EndMarkedContent{}, cmd::BeginOptionalContent{"a b"},
        cmd::EndMarkedContent{}}}));
  // Pages take 4 to 8; the groups 9 ("a"), 10 ("a b"), 11 ("b"), 12 ("c").
  EXPECT_EQ(object_body(pdf, 9),
            "<< /Type /OCG /Name (a) /Intent [/View /Design] /Usage << /View << /ViewState /ON >> /Print << "
            "/PrintState /ON >> >> >>");
  EXPECT_NE(object_body(pdf, 10).find("/Name (a b)"), std::string::npos);
  EXPECT_NE(object_body(pdf, 12).find("/Name (c)"), std::string::npos);
  // The space in the layer name cannot stand in a PDF name and is written as #20.
  EXPECT_NE(object_body(pdf, 3).find("/Properties << /a 9 0 R /a#20b 10 0 R /b 11 0 R /c 12 0 R >>"),
            std::string::npos);
  const std::string refs = "9 0 R 10 0 R 11 0 R 12 0 R";
  const std::vector<std::uint64_t> groups{9, 10, 11, 12};
  EXPECT_EQ(build_oc_properties(groups, PdfProfile::None),
            "<< /OCGs [" + refs + "] /D << /Name (Default) /Order [" + refs + "] /ON [" + refs +
                "] /AS [<< /Event /View /Category [/View] /OCGs [" + refs +
                "] >> << /Event /Print /Category [/Print] /OCGs [" + refs + "] >>] >> >>");
  // The catalog holds the list five times: in /OCGs, /Order and /ON, and once in each of the two
  // /AS entries for viewing and printing.
  EXPECT_EQ(count(object_body(pdf, 1), "[" + refs + "]"), 5u);
  // Without groups the result is an empty string and not an empty dictionary.
  EXPECT_EQ(build_oc_properties({}, PdfProfile::None), "");
  // A conforming configuration is named and has no usage-application array.
  for (PdfProfile p : {PdfProfile::Pdfa2b, PdfProfile::Pdfa4, PdfProfile::Pdfx4, PdfProfile::Pdfua1,
                       PdfProfile::Pdfua2, PdfProfile::Wtpdf1a}) {
    EXPECT_EQ(build_oc_properties(groups, p),
              "<< /OCGs [" + refs + "] /D << /Name (Default) /Order [" + refs + "] /ON [" + refs + "] >> >>")
        << profile_name(p);
  }
  // Tagged is not among the profiles treated as conforming above, so it keeps the /AS array just
  // as None does.
  EXPECT_NE(build_oc_properties(groups, PdfProfile::Tagged).find("/AS ["), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(ResourceDictionary, ListsEveryKindOnce) {
  const canvas::Shading s = axial({{0, kRed}, {1, kBlue}}, 0, 10);
  // Page 2 adds no entries: its opacity is the GS1 first used in the form, and the form is Fm1
  // again. Layer L is used only on the page, so its group is numbered after the pages, as 16.
  const std::string pdf = pdf_of(testing::document_of(
      {{cmd::DefineIsolatedForm{"f", pt(10), pt(10), {cmd::SetOpacity{0.5f, 0.5f}, cmd::ShadingFill{s}}},
        cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "f"}, cmd::SetBlendMode{BlendMode::Multiply},
        cmd::BeginOptionalContent{"L"}, cmd::ShadingFill{s}, cmd::EndMarkedContent{}},
       {cmd::SetOpacity{0.5f, 0.5f}, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "f"}}}));
  // Page 1: GS1 7, Sh1 8..9, Fm1 10, GS2 11, Sh2 12..13 (another height).
  EXPECT_EQ(object_body(pdf, 3),
            "<< /Font <<  >> /XObject << /Fm1 10 0 R >> /ExtGState << /GS1 7 0 R /GS2 11 0 R >> "
            "/Shading << /Sh1 9 0 R /Sh2 13 0 R >> /Properties << /L 16 0 R >> >>");
  // Two spaces remain because the entries are joined between an opening "<< " and a closing " >>".
  // The /Font entry expected above shows the same text.
  EXPECT_EQ(build_resource_subdict({}, false), "<<  >>");
  EXPECT_EQ(build_resource_subdict(std::vector<NamedObject>{{"a b", 4}}, true), "<< /a#20b 4 0 R >>");
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(ResourceDictionary, EachFormListsOnlyWhatItNames) {
  const canvas::Shading s = axial({{0, kRed}, {1, kBlue}}, 0, 10);
  // "outer" draws "inner", which paints with text, a state, a shading and a
  // layer; the page draws "outer" twice and "plain" (nothing named) once.
  const cmd::DefineForm inner{"inner", pt(10), pt(10),
                              {cmd::SetOpacity{0.5f, 0.5f}, cmd::ShadingFill{s}, cmd::BeginOptionalContent{"L"},
                               cmd::SetFontName{"Helvetica"}, cmd::DrawString{pt(0), pt(0), "x"},
                               cmd::EndMarkedContent{}}};
  // The definition of inner stands among the commands of outer, so inner is finished first and
  // gets the lower name and number: Fm1 as object 12, before Fm2 as object 14.
  const cmd::DefineIsolatedForm outer{"outer", pt(10), pt(10),
                                      {inner, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "inner"},
                                       cmd::SetBlendMode{BlendMode::Multiply}}};
  const std::string pdf = pdf_of(testing::document_of(
      {{outer, cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "outer"},
        cmd::DefineForm{"plain", pt(5), pt(5), {cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)}}},
        cmd::DrawForm{pt(0), pt(0), pt(5), pt(5), "plain"}},
       {cmd::DrawForm{pt(0), pt(0), pt(10), pt(10), "outer"}}}));
  // GS1 7, Sh1 8..9, group L 10, F1 11, Fm1 (inner) 12, GS2 13, Fm2 (outer) 14, Fm3 15.
  const auto resources = [&](int n) {
    const std::string body = object_body(pdf, n);
    const std::size_t at = body.find("/Resources ");
    // The first " >>" cannot mark the end, as the dictionary holds nested ones. It is cut at the
    // key that follows, /Length or /Group, whichever comes first; a key that is not found gives
    // npos, the largest value, so min picks the other.
    const std::size_t end = std::min(body.find(" /Length", at), body.find(" /Group", at));
    // If the dictionary cannot be located, the whole body is returned, so that the failed
    // comparison shows the object.
    return at == std::string::npos || end == std::string::npos ? body : body.substr(at, end - at);
  };
  EXPECT_EQ(resources(12), "/Resources << /Font << /F1 11 0 R >> /ExtGState << /GS1 7 0 R >> "
                           "/Shading << /Sh1 9 0 R >> /Properties << /L 10 0 R >> >>");
  // What inner paints with is listed in inner alone. The outer form names just the form it draws
  // and its own blend state, and kinds it does not use are left out.
  EXPECT_EQ(resources(14), "/Resources << /XObject << /Fm1 12 0 R >> /ExtGState << /GS2 13 0 R >> >>");
  EXPECT_EQ(resources(15), "/Resources << >>");
  // The pages still share object 3, which names every form; the group
  // object keeps the number its first use in a form gave it.
  EXPECT_NE(object_body(pdf, 3).find("/XObject << /Fm1 12 0 R /Fm2 14 0 R /Fm3 15 0 R >>"), std::string::npos);
  EXPECT_NE(object_body(pdf, 3).find("/Properties << /L 10 0 R >>"), std::string::npos);
  EXPECT_NE(object_body(pdf, 10).find("/Type /OCG /Name (L)"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(OptionalContent, NulAndCollidingNamesKeepEveryLayer) {
  using namespace std::string_literals;
  // The s suffix keeps all three characters. A plain literal converted to a string would end at
  // the NUL and leave just "a".
  const std::string nul_name = "a\0b"s;
  // A tagged file, so that a role and an artifact subtype with NUL bytes are
  // written as names too.
  PdfOptions tagged;
  tagged.pdf_profile = PdfProfile::Tagged;
  const std::string pdf = pdf_of(
      testing::document_of({{cmd::BeginOptionalContent{"Span"}, cmd::DrawRect{pt(0), pt(0), pt(1), pt(1)},
                             cmd::EndMarkedContent{}, cmd::BeginOptionalContent{""}, cmd::EndMarkedContent{},
                             cmd::BeginOptionalContent{"ab"}, cmd::EndMarkedContent{},
                             cmd::BeginOptionalContent{nul_name}, cmd::EndMarkedContent{},
                             testing::tag("P\0"s, 0), cmd::EndTag{},
                             cmd::BeginArtifact{"Pag\0ination"s}, cmd::EndMarkedContent{}}}),
      tagged);
  // Four groups in byte order of their names ("", "Span", "a\0b", "ab"),
  // each under a key of its own, given in order of first use.
  const std::size_t at = pdf.find("/Properties << ");
  ASSERT_NE(at, std::string::npos);
  // The entries are plain references, so the first " >>" closes this dictionary.
  const std::string properties = pdf.substr(at, pdf.find(" >>", at) - at);
  // Captures the key and the object number of each reference. The /Properties key itself does not
  // match, since no number follows it.
  const std::regex entry(R"(/(\S+) (\d+) 0 R)");
  std::vector<std::string> keys;
  std::vector<std::string> names;
  for (std::sregex_iterator it(properties.begin(), properties.end(), entry), end; it != end; ++it) {
    keys.push_back((*it)[1]);
    const std::string body = object_body(pdf, std::stoull((*it)[2]));
    const std::size_t name = body.find("/Name (");
    // The 7 is the length of "/Name (". The name is cut at the /Intent entry after it, so a NUL
    // inside it comes through unchanged.
    names.push_back(name == std::string::npos ? "<none>" : body.substr(name + 7, body.find(") /Intent") - name - 7));
  }
  // Keys drop NUL bytes, so "a\0b" wants the key "ab". The layer "ab" was used before it and owns
  // that key, which leaves "ab-2". The /Name values still hold the full names, so no two layers
  // merge.
  EXPECT_EQ(keys, (std::vector<std::string>{"Span-2", "Span", "ab-2", "ab"}));
  EXPECT_EQ(names, (std::vector<std::string>{"", "Span", nul_name, "ab"}));

  std::string page;
  for (const testing::RawStream& stream : testing::streams_of(pdf)) {
    // Streams may be compressed, so the operators can be searched only after inflating. A stream
    // that fails to inflate counts as empty and is passed over.
    const bool compressed = stream.dict.find("/FlateDecode") != std::string::npos;
    const std::string data = compressed ? testing::inflate_to_string(stream.data).value_or("") : stream.data;
    if (data.find("BDC") != std::string::npos) page = data;
  }
  // The operators must use the same keys as /Properties, or a layer's content would be tied to the
  // wrong group. The role and the artifact subtype lose their NUL bytes as well.
  for (const char* op : {"/OC /Span BDC", "/OC /Span-2 BDC", "/OC /ab BDC", "/OC /ab-2 BDC",
                         "/P <</MCID 0>> BDC", "/Artifact <</Subtype /Pagination>> BDC"}) {
    EXPECT_NE(page.find(op), std::string::npos) << op;
  }
  // NUL is not allowed in a PDF name even in escaped form, so it has to be dropped and not written
  // as #00.
  EXPECT_EQ(pdf.find("#00"), std::string::npos);
  EXPECT_NE(pdf.find("/S /P "), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(UniqueNameKeys, SuffixOnlyOnCollision) {
  // The object remembers which name owns which key, so the results below depend on the order of
  // the calls.
  UniqueNameKeys keys;
  using namespace std::string_literals;
  // A repeated name gets its first key back. A suffixed key can itself be taken: "Span-2" is
  // already in use when a layer of that name arrives, so it becomes "Span-2-2". A name made of a
  // NUL alone has nothing left and falls back to Span; with Span and Span-2 taken it gets Span-3.
  const std::pair<std::string, std::string> uses[] = {
      {"Span", "Span"}, {"", "Span-2"},   {"Span-2", "Span-2-2"}, {"Span", "Span"},
      {"x\0"s, "x"},   {"x", "x-2"},      {"\0"s, "Span-3"},     {"a b", "a#20b"},
  };
  for (const auto& [name, key] : uses) EXPECT_EQ(keys.key_for(name), key) << name;
}

}  // namespace
}  // namespace qv::pdf
