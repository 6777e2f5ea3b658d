#include "pdf/fonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "font/font_face.h"
#include "font/font_registry.h"
#include "pdf/document.h"
#include "pdf/font_objects.h"
#include "pdf/stream_writer.h"
#include "pdf_support.h"
#include "reader_support.h"
#include "sink_support.h"

namespace qv::pdf {
namespace {

using testing::as_string;
using testing::document_of;
using testing::pt;
namespace cmd = canvas::cmd;

const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<const font::FontRegistry> dejavu_registry() {
  static const auto registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    r->register_file(kDejaVuSans, font::FontSourceKind::File);
    return std::shared_ptr<const font::FontRegistry>(std::move(r));
  }();
  return registry;
}

// A tiny CFF-outlined font built with fontTools: .notdef, space, A and the
// euro sign, 1000 units per em.
std::shared_ptr<const font::FontRegistry> cff_registry() {
  static const auto registry = [] {
    const auto path = testing::scratch_path("cff").replace_extension(".otf");
    const std::string script =
        "import sys\n"
        "from fontTools.fontBuilder import FontBuilder\n"
        "from fontTools.pens.t2CharStringPen import T2CharStringPen\n"
        "fb = FontBuilder(1000, isTTF=False)\n"
        "order = ['.notdef', 'space', 'A', 'Euro']\n"
        "fb.setupGlyphOrder(order)\n"
        "fb.setupCharacterMap({0x20: 'space', 0x41: 'A', 0x20AC: 'Euro'})\n"
        "cs = {}\n"
        "for g in order:\n"
        "    pen = T2CharStringPen(600, None)\n"
        "    if g in ('A', 'Euro'):\n"
        "        pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((550, 700)); pen.lineTo((550, 0));"
        " pen.closePath()\n"
        "    cs[g] = pen.getCharString()\n"
        "fb.setupCFF('QvPdfCff', {'FullName': 'Qv Pdf Cff'}, cs, {})\n"
        "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'space': (250, 0), 'A': (600, 50), 'Euro': (700, 50)})\n"
        "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
        "fb.setupNameTable({'familyName': 'Qv Pdf Cff', 'styleName': 'Regular', 'psName': 'QvPdfCff'})\n"
        "fb.setupOS2()\n"
        "fb.setupPost()\n"
        "fb.save(sys.argv[1])\n";
    const auto script_path = testing::write_scratch("cff_script", script);
    const auto out = testing::command_output("/usr/bin/python3 '" + script_path.string() + "' '" + path.string() + "'");
    std::filesystem::remove(script_path);
    EXPECT_TRUE(out.has_value()) << "fontTools could not build the CFF fixture";
    auto r = std::make_shared<font::FontRegistry>();
    r->register_file(path, font::FontSourceKind::File);
    // A font file is read whole on first use: use it before the file goes.
    if (!r->fonts().empty()) (void)r->fonts()[0].data.size();
    std::filesystem::remove(path);
    return std::shared_ptr<const font::FontRegistry>(std::move(r));
  }();
  return registry;
}

PdfOptions uncompressed(PdfOptions o = {}) {
  o.compress_streams = false;
  return o;
}

std::string pdf_with(const canvas::Document& doc, std::shared_ptr<const font::FontRegistry> registry,
                     const PdfOptions& options, diag::DiagLog debug_log = {}) {
  auto r = write_pdf(doc, std::move(registry), options, std::move(debug_log));
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? as_string(*r) : std::string();
}

// The body of object n of a file written by our writer.
std::string object_body(const std::string& pdf, std::uint64_t n) {
  const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  const std::size_t at = pdf.find(head);
  if (at == std::string::npos) return "<object " + std::to_string(n) + " missing>";
  const std::size_t start = at + head.size();
  return pdf.substr(start, pdf.find("\nendobj\n", start) - start);
}

// The advance of a glyph of DejaVu Sans in thousandths of an em, rounded
// half up, as a PDF reader must see it.
std::uint32_t dejavu_width(std::uint16_t glyph) {
  const font::RegisteredFont& f = dejavu_registry()->fonts().at(0);
  const auto face = font::FontFace::parse(f.data);
  const std::uint32_t u = face->units_per_em();
  return (std::uint32_t{face->glyph_advance(glyph).value()} * 1000 + u / 2) / u;
}

PdfOptions pdfa2b(bool unicode_support) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa2b;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB IEC61966-2.1", std::nullopt, 3};
  o.unicode_support = unicode_support;
  o.compress_streams = false;
  return o;
}

TEST(FontResources, Type0TextIsExtractedExactly) {
  struct Case {
    const char* script;
    std::string text;
    bool needs_shaping;  // right to left: only the shaped line is in visual order
    // The extractor's own word-gap guess splits a mark placed over its base
    // from it; the characters and their order must still be exact.
    bool ignore_spaces = false;
  };
  const Case cases[] = {
      {"latin", "Quirky fjord waltz, déjà vu: 1/2 ≤ 3!", false},
      {"greek", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία", false},
      {"cyrillic", "Съешь же ещё этих мягких булок", false},
      {"arabic", "مرحبا بالعالم", true},
      {"arabic with vowel marks", "\xD9\x83\xD9\x8E\xD8\xAA\xD9\x8E\xD8\xA8\xD9\x8E", true, true},
      // Bases with marks the font has no composed glyph for, and one it has.
      {"combining marks", "x\xCC\xA3 q\xCC\x81 a\xCC\x8A", false},
  };
  const auto without_spaces = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  for (const bool shaped : {true, false}) {
    for (const Case& c : cases) {
      if (c.needs_shaping && !shaped) continue;
      PdfOptions o;
      o.shape_text = shaped;
      const std::string pdf = pdf_with(
          document_of({{cmd::SetFontName{"DejaVu Sans"}, cmd::SetFontSize{pt(14)},
                        cmd::DrawString{pt(20), pt(30), c.text}}},
                      {pt(400), pt(100)}),
          dejavu_registry(), o);
      EXPECT_QPDF_CLEAN(pdf);
      const std::string extracted = testing::extracted_text(pdf);
      if (c.ignore_spaces) {
        EXPECT_EQ(without_spaces(extracted), c.text) << c.script;
      } else {
        EXPECT_EQ(extracted, c.text) << c.script << (shaped ? " shaped" : " by cmap");
      }
      // The glyphs are painted on the line: baseline at 100 - 30 - 14 = 56 pt
      // from the bottom, so ink lies between about 30 and 48 pt from the top.
      const auto raster = testing::rendered_page(pdf);
      ASSERT_TRUE(raster);
      EXPECT_GT(raster->dark_pixels(20, 30, 380, 48), 40) << c.script;
      EXPECT_EQ(raster->dark_pixels(0, 0, 400, 26), 0) << c.script;
      EXPECT_EQ(raster->dark_pixels(0, 52, 400, 100), 0) << c.script;
    }
  }
}

// Reads every "<gid> n" pair of a TJ array and the /W widths, and returns the
// pen advance in thousandths of an em.
std::int64_t tj_advance(const std::string& tj, const std::map<int, int>& widths) {
  std::int64_t total = 0;
  const std::regex item(R"(<([0-9A-F]{4})>|(-?\d+))");
  for (auto it = std::sregex_iterator(tj.begin(), tj.end(), item); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      total += widths.at(std::stoi((*it)[1].str(), nullptr, 16));
    } else {
      total -= std::stoll((*it)[2].str());
    }
  }
  return total;
}

TEST(FontResources, WidthsAndShapedPositionsAgreeWithTheShaper) {
  // Kerning, a ligature-free Latin run, a mark with no advance, and an RTL
  // run: in every case the pen must end where the shaper put it.
  const std::string texts[] = {"AVAVA Ty", "e\xCC\x81\xCC\x81z", "\xD8\xA8\xD9\x8E\xD8\xA7\xD8\xA8",
                               "x\xCC\xA3\xCC\x87y"};
  for (const std::string& text : texts) {
    const std::string pdf = pdf_with(document_of({{cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(0), pt(0), text}}}),
                                     dejavu_registry(), uncompressed());
    // A cluster its glyphs cannot spell has a TJ of its own (in its span).
    std::string tj;
    // Found by hand: a pattern over the whole file (the font program
    // included) recurses as deep as its longest bracket run.
    for (std::size_t end = pdf.find("] TJ"); end != std::string::npos; end = pdf.find("] TJ", end + 1)) {
      const std::size_t open = pdf.rfind('[', end);
      if (open != std::string::npos) tj += pdf.substr(open + 1, end - open - 1) + " ";
    }
    ASSERT_FALSE(tj.empty()) << text;
    std::smatch w;
    ASSERT_TRUE(std::regex_search(pdf, w, std::regex(R"(/W \[((?:\d+ \[\d+\] ?)*)\])"))) << text;
    std::map<int, int> widths;
    const std::string list = w[1];
    const std::regex entry(R"((\d+) \[(\d+)\])");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), entry); it != std::sregex_iterator(); ++it) {
      widths[std::stoi((*it)[1])] = std::stoi((*it)[2]);
      EXPECT_EQ(static_cast<std::uint32_t>(std::stoi((*it)[2])), dejavu_width(static_cast<std::uint16_t>(std::stoi((*it)[1]))));
    }
    // The shaped width at 1000 pt is the advance in thousandths of an em.
    const std::int64_t shaped = dejavu_registry()->measure_text("DejaVuSans", pt(1000), text).to_milli() / 1000;
    EXPECT_NEAR(static_cast<double>(tj_advance(tj, widths)), static_cast<double>(shaped), 4.0) << text << ": " << tj;
    EXPECT_QPDF_CLEAN(pdf);
  }
  // The combining acute has no advance: /W says 0, not the missing width.
  EXPECT_EQ(dejavu_width(690), 0u);
  EXPECT_EQ(build_cid_widths({{690, "\xCC\x81"}, {72, "e"}}, dejavu_registry().get(), "DejaVuSans"),
            "/W [72 [" + std::to_string(dejavu_width(72)) + "] 690 [0]]");
}

TEST(FontResources, CompositeFontObjects) {
  const auto path = testing::scratch_path("fonts_log");
  std::string pdf;
  {
    auto log = diag::open_debug_log(path);
    ASSERT_TRUE(log);
    PdfOptions o = uncompressed();
    o.shape_text = false;
    pdf = pdf_with(document_of({{cmd::SetFontName{"'dejavu sans'"}, cmd::DrawString{pt(10), pt(10), "Ab\xE2\x82\xAC"},
                                 cmd::DrawString{pt(10), pt(30), "bA"}}}),
                   dejavu_registry(), o, *log);
  }
  // Objects 7 to 11 are the font, reserved at its first use, after the
  // page tree leaf (4), the content stream (5) and the page (6).
  const font::RegisteredFont& f = dejavu_registry()->fonts().at(0);
  const font::FontMetrics& m = f.metrics();
  EXPECT_NE(pdf.find("7 0 obj\n<< /Length1 " + std::to_string(f.data.size()) + " /Length " +
                     std::to_string(f.data.size()) + " >>\nstream\n"),
            std::string::npos);
  EXPECT_EQ(object_body(pdf, 8),
            "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [" +
                std::to_string(m.bbox[0]) + " " + std::to_string(m.bbox[1]) + " " + std::to_string(m.bbox[2]) + " " +
                std::to_string(m.bbox[3]) + "] /ItalicAngle 0 /Ascent " + std::to_string(m.ascender) + " /Descent " +
                std::to_string(m.descender) + " /CapHeight " + std::to_string(m.cap_height) + " /StemV " +
                std::to_string(m.stem_v) + " /MissingWidth " + std::to_string(m.missing_width) + " /FontFile2 7 0 R >>");
  EXPECT_EQ(object_body(pdf, 9),
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /W [36 [" +
                std::to_string(dejavu_width(36)) + "] 69 [" + std::to_string(dejavu_width(69)) + "] 2948 [" +
                std::to_string(dejavu_width(2948)) + "]] /CIDToGIDMap /Identity >>");
  EXPECT_NE(object_body(pdf, 10).find("3 beginbfchar\n<0024> <0041>\n<0045> <0062>\n<0B84> <20AC>\nendbfchar\n"),
            std::string::npos);
  EXPECT_EQ(object_body(pdf, 11),
            "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [9 0 R] "
            "/ToUnicode 10 0 R >>");
  EXPECT_NE(pdf.find("<002400450B84> Tj\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Font << /F1 11 0 R >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
  const std::string log_text = testing::read_file(path);
  EXPECT_EQ(log_text.substr(0, log_text.find('\n')),
            R"({"type":"jit.fonts","docs":[{"doc_id":0,"fonts":[{"name":"DejaVuSans","glyphs":3}]}]})");
  std::filesystem::remove(path);
}

TEST(FontResources, UnusedCompositeFontMapsItsSpace) {
  const std::string pdf =
      pdf_with(document_of({{cmd::SetFontName{"DejaVuSans"}}}), dejavu_registry(), uncompressed());
  EXPECT_NE(pdf.find("/FontDescriptor 8 0 R /W [3 [" + std::to_string(dejavu_width(3)) + "]] /CIDToGIDMap"),
            std::string::npos);
  EXPECT_NE(object_body(pdf, 10).find("1 beginbfchar\n<0003> <0020>\nendbfchar\n"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(FontResources, KindByProfileAndSwitches) {
  struct Case {
    const char* name;
    PdfOptions options;
    std::string font;
    std::string dictionary;  // the start of the font dictionary expected
  };
  PdfOptions no_unicode = uncompressed();
  no_unicode.unicode_support = false;
  const Case cases[] = {
      {"standard name wins over the registry", uncompressed(), "Times-Bold",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>"},
      {"no unicode support: not embedded", no_unicode, "DejaVu Sans",
       "<< /Type /Font /Subtype /Type1 /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding >>"},
      {"unregistered name", uncompressed(), "My Font!",
       "<< /Type /Font /Subtype /Type1 /BaseFont /My-Font /Encoding /WinAnsiEncoding >>"},
      {"archival profile without unicode: simple TrueType", pdfa2b(false), "DejaVu Sans",
       "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 /Widths ["},
      {"archival profile with unicode: Type0", pdfa2b(true), "DejaVu Sans",
       "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H"},
  };
  for (const Case& c : cases) {
    const std::string pdf = pdf_with(document_of({{cmd::SetFontName{c.font}, cmd::DrawString{pt(5), pt(5), "Hi"}}}),
                                     dejavu_registry(), c.options);
    EXPECT_NE(pdf.find("obj\n" + c.dictionary), std::string::npos) << c.name;
    EXPECT_QPDF_CLEAN(pdf);
  }
}

TEST(FontResources, SimpleFontWidthsFollowWinAnsi) {
  const std::string pdf =
      pdf_with(document_of({{cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{pt(5), pt(5), "A\xE2\x82\xAC\xE2\x80\x99"}}}),
               dejavu_registry(), pdfa2b(false));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/Widths \[([\d ]+)\])")));
  std::vector<int> widths;
  std::istringstream in(m[1].str());
  for (int v; in >> v;) widths.push_back(v);
  ASSERT_EQ(widths.size(), 224u);
  const font::RegisteredFont& f = dejavu_registry()->fonts().at(0);
  const auto at = [&](int code) { return widths[static_cast<std::size_t>(code - 32)]; };
  EXPECT_EQ(at(65), f.metrics().widths[65 - 32]);
  EXPECT_EQ(at(128), static_cast<int>(dejavu_width(2948)));  // euro sign
  EXPECT_EQ(at(146), static_cast<int>(dejavu_width(2812)));  // right single quotation mark
  for (int code : {129, 141, 143, 144, 157}) EXPECT_EQ(at(code), 0) << code;
  EXPECT_NE(pdf.find("(A\\200\\222) Tj"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
  EXPECT_EQ(testing::extracted_text(pdf), "A\xE2\x82\xAC\xE2\x80\x99");
}

TEST(FontResources, CffFontIsASimpleType1WithFontFile3) {
  const auto registry = cff_registry();
  ASSERT_EQ(registry->fonts().size(), 1u);
  const font::RegisteredFont& f = registry->fonts()[0];
  ASSERT_TRUE(f.is_cff);
  const std::string pdf = pdf_with(
      document_of({{cmd::SetFontName{"QvPdfCff"}, cmd::SetFontSize{pt(40)}, cmd::DrawString{pt(10), pt(10), "A\xE2\x82\xAC"}}},
                  {pt(200), pt(100)}),
      registry, uncompressed());
  EXPECT_NE(pdf.find("7 0 obj\n<< /Length1 " + std::to_string(f.data.size()) + " /Subtype /OpenType /Length " +
                     std::to_string(f.data.size()) + " >>"),
            std::string::npos);
  EXPECT_NE(object_body(pdf, 8).find("/FontFile3 7 0 R >>"), std::string::npos);
  EXPECT_NE(object_body(pdf, 9).find("<< /Type /Font /Subtype /Type1 /BaseFont /QvPdfCff /FirstChar 32"),
            std::string::npos);
  // The euro sign's code 128 carries its glyph's width (700 units of 1000).
  EXPECT_NE(object_body(pdf, 9).find("/Widths [250 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                     "0 600 "),
            std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
  // Both boxes are painted: 40 pt text at the top 10 pt, A from x = 10.
  const auto raster = testing::rendered_page(pdf);
  ASSERT_TRUE(raster);
  EXPECT_GT(raster->dark_pixels(13, 25, 30, 45), 200);  // A: 12 to 32 pt across
  EXPECT_GT(raster->dark_pixels(37, 25, 56, 45), 200);  // the euro box after 24 pt of advance
  EXPECT_EQ(raster->dark_pixels(60, 0, 200, 100), 0);
}

// A collection of Liberation Sans (its first face) and DejaVu Sans, built
// with fontTools, registered as a file and as bytes.
TEST(FontResources, CollectionFaceIsEmbeddedAsAFontOfItsOwn) {
  const auto path = testing::scratch_path("collection").replace_extension(".ttf");
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.ttCollection import TTCollection\n"
      "c = TTCollection()\n"
      "c.fonts = [TTFont(sys.argv[2]), TTFont(sys.argv[3])]\n"
      "c.save(sys.argv[1])\n";
  const auto script_path = testing::write_scratch("collection_script", script);
  const auto built = testing::command_output("/usr/bin/python3 '" + script_path.string() + "' '" + path.string() +
                                             "' /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf '" +
                                             kDejaVuSans.string() + "'");
  std::filesystem::remove(script_path);
  ASSERT_TRUE(built.has_value()) << "fontTools could not build the collection";
  const std::string collection = testing::read_file(path);
  ASSERT_TRUE(collection.starts_with("ttcf"));

  auto registry = std::make_shared<font::FontRegistry>();
  EXPECT_EQ(registry->register_file(path, font::FontSourceKind::File), std::nullopt);
  std::filesystem::remove(path);
  ASSERT_EQ(registry->fonts().size(), 1u);
  const font::RegisteredFont& f = registry->fonts()[0];
  EXPECT_EQ(f.name, "LiberationSans");
  ASSERT_GT(f.data.size(), 4u);
  EXPECT_EQ(std::string(f.data.begin(), f.data.begin() + 4), std::string("\0\1\0\0", 4));
  EXPECT_LT(f.data.size(), collection.size());

  const std::string text = "Quirky fjord waltz, d\xC3\xA9j\xC3\xA0 vu \xE2\x89\xA4 3!";
  const std::string pdf =
      pdf_with(document_of({{cmd::SetFontName{"Liberation Sans"}, cmd::SetFontSize{pt(14)},
                             cmd::DrawString{pt(20), pt(30), text}}},
                           {pt(400), pt(100)}),
               registry, uncompressed());
  // The embedded program is the face alone.
  EXPECT_NE(pdf.find("<< /Length1 " + std::to_string(f.data.size()) + " /Length " + std::to_string(f.data.size()) +
                     " >>\nstream\n" + std::string(f.data.begin(), f.data.begin() + 12)),
            std::string::npos);
  EXPECT_EQ(pdf.find("ttcf"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
  EXPECT_EQ(testing::extracted_text(pdf), text);
  const auto raster = testing::rendered_page(pdf);
  ASSERT_TRUE(raster);
  EXPECT_GT(raster->dark_pixels(20, 30, 380, 48), 40);
  // The renderer has nothing to say about the font program.
  const auto pdf_path = testing::write_scratch("collection_render", pdf);
  const auto complaints =
      testing::command_output("pdftoppm -r 72 -f 1 -l 1 '" + pdf_path.string() + "' 2>&1 >/dev/null");
  std::filesystem::remove(pdf_path);
  EXPECT_EQ(complaints, std::optional<std::string>(""));
}

TEST(FontResources, ProfilesNeedingEmbeddedFontsFailBeforeAnyPage) {
  struct Case {
    std::vector<std::vector<canvas::Command>> pages;
    std::shared_ptr<const font::FontRegistry> registry;
    std::string message;
  };
  const Case cases[] = {
      {{{cmd::SetFontName{"DejaVuSans"}, cmd::DrawString{}}, {cmd::SetFontName{"Foo"}, cmd::DrawString{}}},
       dejavu_registry(),
       "pdfa2b requires embedded fonts; unresolved font 'Foo'. register an embeddable font asset."},
      // The standard names get no exception.
      {{{cmd::DrawString{pt(1), pt(1), "x"}}},
       dejavu_registry(),
       "pdfa2b requires embedded fonts; unresolved font 'Helvetica'. register an embeddable font asset."},
      // Text in a form counts.
      {{{cmd::DefineForm{"f", pt(1), pt(1), {cmd::SetFontName{"Zed"}, cmd::DrawString{}}}}},
       dejavu_registry(),
       "pdfa2b requires embedded fonts; unresolved font 'Zed'. register an embeddable font asset."},
      {{{cmd::DrawString{}}}, nullptr, "pdfa2b requires a font registry for embedded font resolution"},
  };
  for (const Case& c : cases) {
    auto whole = write_pdf(document_of(c.pages), c.registry, pdfa2b(true));
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().kind, util::IoErrorKind::InvalidInput);
    EXPECT_EQ(whole.error().message, c.message);

    testing::LimitedSink sink(SIZE_MAX);
    auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, c.registry, pdfa2b(true));
    ASSERT_TRUE(w);
    const std::size_t header = sink.data.size();
    const auto st = w->write_page(0, document_of(c.pages));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, c.message);
    EXPECT_EQ(sink.data.size(), header);
  }
  // A registered font passes and is embedded.
  const std::string pdf = pdf_with(document_of({{cmd::SetFontName{"DejaVu Sans"}, cmd::DrawString{pt(1), pt(1), "ok"}}}),
                                   dejavu_registry(), pdfa2b(true));
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(FontResources, ToUnicodeBlocks) {
  GlyphTextMap glyphs;
  for (std::uint16_t g = 1; g <= 101; ++g) glyphs.emplace(g, "a");
  const std::string many = build_to_unicode_cmap(glyphs);
  EXPECT_NE(many.find("100 beginbfchar\n<0001> <0061>\n"), std::string::npos);
  EXPECT_NE(many.find("<0064> <0061>\nendbfchar\n1 beginbfchar\n<0065> <0061>\nendbfchar\nendcmap\n"),
            std::string::npos);

  const std::string none = build_to_unicode_cmap({});
  EXPECT_EQ(none,
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
            "endcodespacerange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  // A character beyond the BMP becomes a surrogate pair; a ligature maps to
  // both its letters; a glyph with no text of its own gets no entry.
  const std::string mixed = build_to_unicode_cmap({{7, "\xF0\x9F\x98\x80"}, {9, "fi"}, {12, ""}});
  EXPECT_NE(mixed.find("2 beginbfchar\n<0007> <D83DDE00>\n<0009> <00660069>\nendbfchar\n"), std::string::npos);
}

TEST(FontResources, CidWidthsWhereTheAdvanceCannotBeRead) {
  const std::uint16_t missing = dejavu_registry()->fonts()[0].metrics().missing_width;
  EXPECT_EQ(build_cid_widths({}, dejavu_registry().get(), "DejaVuSans"), "");
  // A glyph id beyond the font gets the missing width; an unknown font has
  // none to give.
  EXPECT_EQ(build_cid_widths({{3, " "}, {65000, "?"}}, dejavu_registry().get(), "DejaVuSans"),
            "/W [3 [" + std::to_string(dejavu_width(3)) + "] 65000 [" + std::to_string(missing) + "]]");
  EXPECT_EQ(build_cid_widths({{3, " "}}, dejavu_registry().get(), "Nope"), "/W [3 [0]]");
  EXPECT_EQ(build_cid_widths({{3, " "}}, nullptr, "DejaVuSans"), "/W [3 [0]]");
}

}  // namespace
}  // namespace qv::pdf
