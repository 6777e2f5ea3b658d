/*
 * Fonts and images from PDF resources are followed into the resource tables, the drawing commands
 * and the final pixels. The font tests load resources through a PdfRasterCall, which collects the
 * font programs by name across loads, and then look at the tables or the interpreted commands. The
 * image tests render whole pages at 72, where one point is one pixel, and probe single pixels.
 * Pixel rows count from the top of a page 792 high, so a PDF height y is probed at 792 - y.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include "pdfread/reader.h"
#include "pdfraster_support.h"
#include "raster/pdf_interpret.h"

namespace qv::raster::pdftest {
namespace {

using canvas::Command;
namespace cmd = canvas::cmd;
using qv::testing::one_page_pdf;
using qv::testing::stream_object;

std::string font_file(const char* path) { return qv::testing::read_all(path); }
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Identity-H reads a string two bytes at a time, each pair being one CID. Together with the
// identity CIDToGIDMap in cid_font, <00010002> therefore names glyphs 1 and 2.
std::string type0_font(int descendant) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" +
         std::to_string(descendant) + " 0 R] >>";
}
// There is no /W array, so each glyph takes the default width DW, 600 thousandths of the font
// size.
std::string cid_font(const std::string& base, int descriptor) {
  return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base + " /CIDToGIDMap /Identity /DW 600 /FontDescriptor " +
         std::to_string(descriptor) + " 0 R >>";
}

// Two subsets of one family, each with its own program: the second keeps
// its full name so that its text finds its own glyphs.
TEST(PdfRasterFonts, SubsetsOfOneNameKeepTheirOwnPrograms) {
  const std::string a = font_file(kDejaVu), b = font_file(kDejaVuBold);
  // FA and FC share descriptor 11 and so the same program, while FB brings the bold one. Object 2
  // is a loose resource dictionary that the test looks up directly, which is why the page tree can
  // be empty.
  std::map<int, std::string> objs = {
      {1, "<< /Type /Catalog /Pages 9 0 R >>"},
      {9, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {2, "<< /Font << /FA 10 0 R /FB 20 0 R /FC 30 0 R >> >>"},
      {10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans /FontDescriptor 11 0 R >>"},
      {11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>"},
      {12, stream_object("", a)},
      {20, "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+Sans /FontDescriptor 21 0 R >>"},
      {21, "<< /Type /FontDescriptor /FontFile2 22 0 R >>"},
      {22, stream_object("", b)},
      {30, "<< /Type /Font /Subtype /TrueType /BaseFont /MNOPQR+Sans /FontDescriptor 11 0 R >>"},
  };
  auto doc = pdfread::PdfDocument::load(qv::testing::bytes_of(qv::testing::raw_pdf(objs)));
  ASSERT_TRUE(doc.has_value());
  PdfRasterCall call(*doc);
  auto res = load_raster_resources(call, *doc->lookup({2, 0}));
  ASSERT_TRUE(res.has_value());
  // The first program claims the bare name with its subset tag removed. FB has other bytes under
  // the same bare name, so it has to keep its tag or its text would be drawn with FA's glyphs.
  EXPECT_EQ(res->tables.fonts.at("FA").base_font, "Sans");
  EXPECT_EQ(res->tables.fonts.at("FB").base_font, "GHIJKL+Sans");
  EXPECT_EQ(res->tables.fonts.at("FC").base_font, "Sans");  // the same program as FA
  // Three fonts but two programs: FC adds none of its own.
  ASSERT_EQ(call.programs.size(), 2u);
  EXPECT_EQ(call.programs.at("Sans")->size(), a.size());
  EXPECT_EQ(call.programs.at("GHIJKL+Sans")->size(), b.size());
  // Loading the same resources again names them the same way.
  auto again = load_raster_resources(call, *doc->lookup({2, 0}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->tables.fonts.at("FB").base_font, "GHIJKL+Sans");
}

// The content is placed in the document and also decoded straight from the string. Only the
// resources are read back from the document, so both uses must get the same text.
std::vector<Command> page_commands(const std::string& content, const std::string& resources,
                                   std::map<int, std::string> extra) {
  auto doc = pdfread::PdfDocument::load(qv::testing::bytes_of(one_page_pdf(content, resources, std::move(extra))));
  EXPECT_TRUE(doc.has_value());
  PdfRasterCall call(*doc);
  auto page = doc->lookup(doc->pages()->front());
  auto res = load_raster_resources(call, *doc->get(*page, "Resources"));
  EXPECT_TRUE(res.has_value());
  auto ops = decode_pdf_content_operations(qv::testing::bytes_of(content));
  PdfGraphicsState state;
  std::vector<PdfGraphicsState> stack;
  std::vector<Command> out;
  EXPECT_TRUE(interpret_pdf_content_stream(call, *ops, *res, 792, state, stack, out).has_value());
  return out;
}

TEST(PdfRasterFonts, GlyphRunsUseTheTfSizeAfterAScaledString) {
  const std::string face = font_file(kDejaVu);
  std::map<int, std::string> extra = {
      {10, type0_font(11)}, {11, cid_font("Sans", 12)}, {12, "<< /Type /FontDescriptor /FontFile2 13 0 R >>"},
      {13, stream_object("", face)},
  };
  const auto c = page_commands("2 0 0 2 0 0 cm BT /F0 10 Tf (x) Tj /F1 10 Tf <00010002> Tj ET",
                               "<< /Font << /F1 10 0 R >> >>", extra);
  // F0 is not a font of the page: its string is drawn at the device size 20;
  // the glyph run that follows names the Tf size 10 again.
  std::vector<std::size_t> kinds;
  const cmd::DrawGlyphRun* run = nullptr;
  for (std::size_t i = 0; i < c.size(); ++i) {
    // The assignment in the condition leaves `run` null when no command matches, and otherwise
    // pointing into `c`.
    if ((run = c[i].get_if<cmd::DrawGlyphRun>())) {
      ASSERT_GT(i, 0u);
      // 10000 thousandths is 10 pt. Without this command the run would inherit the size 20 left by
      // the string before it.
      EXPECT_EQ(c[i - 1], (Command{cmd::SetFontSize{canvas::Pt::from_milli(10000)}}));
      break;
    }
  }
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->glyph_ids, (std::vector<std::uint16_t>{1, 2}));
  EXPECT_FLOAT_EQ(run->m00, 2);  // the text matrix through the ctm; the size applies apart
  // 600 / 1000 * 10 pt is 6 pt, and the scale of 2 makes it 12 pt.
  EXPECT_EQ(run->advances[0].first, canvas::Pt::from_milli(12000));  // DW 600 at 10 pt, doubled
}

// One flat colour at quality 95 without chroma subsampling keeps the decoded pixels close to the
// input, so the test can use a narrow tolerance.
std::string jpeg_of(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b});
  tjhandle t = tjInitCompress();
  // A null buffer makes turbojpeg allocate the output itself. It has to be released with tjFree,
  // after the bytes have been copied into the string.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(t, px.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
  std::string s(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(t);
  return s;
}

std::string deflated(const std::string& s) {
  // Room for the worst case; compress then sets n to the real length and the string is cut to it.
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size());
  out.resize(n);
  return out;
}

TEST(PdfRasterImages, JpegsBehindOtherFiltersAreDecoded) {
  const std::string jpeg = jpeg_of(16, 16, 200, 30, 30);
  const std::string res = "<< /XObject << /J 5 0 R /K 6 0 R >> >>";
  // Filters apply in array order, so K must be inflated before its JPEG can be decoded. J is the
  // plain case beside it.
  const std::string pdf = one_page_pdf(
      "q 100 0 0 100 0 600 cm /J Do Q q 100 0 0 100 200 600 cm /K Do Q", res,
      {{5, stream_object("/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter /DCTDecode",
                         jpeg)},
       {6, stream_object("/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                         "/Filter [/FlateDecode /DCTDecode]",
                         deflated(jpeg))}});
  auto pages = render_pdf(pdf, 72);
  ASSERT_EQ(pages.size(), 1u);
  // The images cover x 0 to 100 and 200 to 300, and y 600 to 700, so both probes hit a centre.
  for (int x : {50, 250}) {
    const Rgb p = pages[0].at(x, 792 - 650);
    EXPECT_NEAR(p.r, 200, 6) << x;
    EXPECT_NEAR(p.g, 30, 6) << x;
  }
}

TEST(PdfRasterImages, TurnedImagesAreDrawnTurned) {
  // Left column red, right column blue; a quarter turn puts red at the bottom.
  const std::string data("\xff\x00\x00\x00\x00\xff\xff\x00\x00\x00\x00\xff", 12);
  const std::string res = "<< /XObject << /I 5 0 R >> >>";
  // The pixel data contains zero bytes, so its length is given explicitly wherever a string is
  // made from it.
  const std::map<int, std::string> img = {
      {5, "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 >>\nstream\n" +
              std::string(data.data(), 12) + "\nendstream"}};
  // The matrix sends (x, y) of the unit square to (200 - 100y, 200 + 100x). The left edge, x = 0,
  // lands at height 200 and the right edge at 300, so the probes at 205 and 295 see red and blue.
  auto turned = render_pdf(one_page_pdf("q 0 100 -100 0 200 200 cm /I Do Q", res, img), 72);
  ASSERT_EQ(turned.size(), 1u);
  // Turned a quarter anticlockwise: the image's left edge lies along the bottom.
  EXPECT_GT(turned[0].at(150, 792 - 205).r, 200);
  EXPECT_GT(turned[0].at(150, 792 - 295).b, 200);
  // Here x goes to 300 - 100x, so the red left column ends up on the right, near 295.
  auto mirrored = render_pdf(one_page_pdf("q -100 0 0 100 300 200 cm /I Do Q", res, img), 72);
  ASSERT_EQ(mirrored.size(), 1u);
  EXPECT_GT(mirrored[0].at(205, 792 - 250).b, 200);
  EXPECT_GT(mirrored[0].at(295, 792 - 250).r, 200);
}

}  // namespace
}  // namespace qv::raster::pdftest
