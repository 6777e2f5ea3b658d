/*
 * Loads fonts and page resources from tiny in-memory PDFs and checks the tables read from them.
 * FontDoc adds a catalog and an empty page tree to the given objects, parses the file and passes a
 * chosen object to load_pdf_font. Odd or absent entries inside a font are expected to fall back to
 * defaults, whereas a page resource naming a font object that is not there is an error.
 */
#include "pdfread/fonts.h"

#include <gtest/gtest.h>

#include "raw_pdf.h"

namespace qv::pdfread {
namespace {

// A document whose object 10 is the font under test, with helpers at 11+.
struct FontDoc {
  PdfDocument doc;
  explicit FontDoc(std::map<int, std::string> objs)
      : doc([&] {
          objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
          objs[2] = "<< /Type /Pages /Kids [] >>";
          return PdfDocument::load(testing::bytes_of(testing::raw_pdf(objs))).value();
        }()) {}
  // The lookup result is dereferenced unchecked, so n must be an object the test has put in the
  // file.
  util::Result<PdfFont, std::string> font(int n = 10) { return load_pdf_font(doc, *doc.lookup({static_cast<std::uint32_t>(n), 0})); }
};

TEST(Fonts, BaseFontNames) {
  // A subset prefix goes only when exactly six letters stand before the plus: five letters, or a
  // digit among them, keep it. Lower case counts as well, and only the first prefix is cut, so
  // abcdef+X+Y leaves X+Y.
  const std::pair<std::string, std::string> cases[] = {
      {"ABCDEF+Helvetica-Bold", "Helvetica-Bold"}, {"ABCDE+Arial", "ABCDE+Arial"}, {"AB1DEF+Arial", "AB1DEF+Arial"},
      {"/Arial", "Arial"},                         {"'Arial'", "Arial"},           {" \"Arial\" ", "Arial"},
      {"abcdef+X+Y", "X+Y"},                       {"Arial+ABCDEF", "Arial+ABCDEF"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(normalize_base_font_name(raw), expected) << raw;
}

TEST(Fonts, SimpleFontTables) {
  FontDoc d({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FirstChar 32 /Widths [500 /x 600 -5] "
                  "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A /B 200 /bullet /g123 /space] >> "
                  "/FontDescriptor 11 0 R >>"},
             {11, "<< /Type /FontDescriptor /MissingWidth 250 /FontFile2 12 0 R >>"},
             {12, testing::stream_object("", "PROGRAM")}});
  auto f = d.font();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->base_font, "Arial");
  // Codes count up from FirstChar. The non-number /x gets no entry but still uses up code 33, so
  // 600 belongs to 34, and the negative width at 35 becomes 0.
  EXPECT_EQ(f->widths, (std::unordered_map<std::uint16_t, float>{{32, 500}, {34, 600}, {35, 0}}));
  EXPECT_EQ(f->default_width, 250.0f);
  EXPECT_TRUE(f->win_ansi);
  EXPECT_FALSE(f->two_byte);
  // A number sets the code and each name after it takes the next one. /g123 has no text and gets
  // no entry, yet it uses up 201, so the space lands on 202.
  EXPECT_EQ(f->differences,
            (std::unordered_map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}, {200, "\u2022"}, {202, " "}}));
  ASSERT_TRUE(f->program);
  EXPECT_EQ(std::string(f->program->begin(), f->program->end()), "PROGRAM");
  EXPECT_FALSE(f->cid_to_gid);
}

TEST(Fonts, DefaultsForOddObjects) {
  FontDoc d({{10, "<< /Type /Font /Subtype /Type1 /BaseFont (NotAName) >>"},
             {11, "42"},
             {12, "<< /Type /Font /Subtype /Type0 /BaseFont /X >>"},
             {13, "<< /Type /Font /Subtype /Type1 /BaseFont /Y /ToUnicode 99 0 R >>"}});
  auto simple = d.font(10);
  ASSERT_TRUE(simple);
  // The BaseFont here is a string, not a name, and so is not used.
  EXPECT_EQ(simple->base_font, "Helvetica");
  EXPECT_EQ(simple->default_width, 500.0f);
  auto not_dict = d.font(11);
  ASSERT_TRUE(not_dict);
  // An object that is not even a dictionary still loads, with width 0; a simple font without
  // widths defaults to 500 and a Type0 font to 1000.
  EXPECT_EQ(not_dict->default_width, 0.0f);
  EXPECT_EQ(d.font(12)->default_width, 1000.0f);
  auto missing_cmap = d.font(13);
  ASSERT_TRUE(missing_cmap);
  // Object 99 does not exist. A lost ToUnicode only leaves the map empty and does not fail the
  // font.
  EXPECT_TRUE(missing_cmap->to_unicode.empty());
}

TEST(Fonts, CompositeFontTables) {
  const std::string cmap = "1 beginbfchar\n<0101> <0041>\nendbfchar\n";
  FontDoc d({{10, "<< /Type /Font /Subtype /Type0 /BaseFont /GHIJKL+Dejavu /Encoding /Identity-H "
                  "/DescendantFonts [11 0 R] >>"},
             {11, "<< /Type /Font /Subtype /CIDFontType2 /DW 700 /W [1 [500 600] 10 12 250 5 3 99] "
                  "/CIDToGIDMap 12 0 R /FontDescriptor 13 0 R >>"},
             {12, testing::stream_object("", std::string("\x00\x05\x00\x07\x09", 5))},
             {13, "<< /FontFile2 14 0 R >>"},
             {14, testing::stream_object("", "TTF")},
             {20, "<< /Type /Font /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [21 0 R] /ToUnicode 22 0 R >>"},
             {21, "<< /CIDToGIDMap /Identity >>"},
             {22, testing::stream_object("", cmap)},
             {23, "<< /Type /Font /Subtype /Type0 /Encoding /UniJIS-UCS2-H >>"}});
  auto f = d.font();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->base_font, "Dejavu");
  EXPECT_TRUE(f->two_byte);
  EXPECT_EQ(f->default_width, 700.0f);
  // W mixes two forms: "1 [500 600]" lists widths from CID 1 on, and "10 12 250" gives one width
  // to a whole range. The last range, 5 to 3, runs backwards and adds nothing.
  EXPECT_EQ(f->widths,
            (std::unordered_map<std::uint16_t, float>{{1, 500}, {2, 600}, {10, 250}, {11, 250}, {12, 250}}));
  ASSERT_TRUE(f->cid_to_gid);
  EXPECT_EQ(f->cid_to_gid->kind, CidToGidMap::Kind::Table);
  // The map holds big-endian pairs: 00 05 and 00 07 give 5 and 7, and the odd fifth byte is
  // dropped. The string is built with an explicit length because its zero bytes would otherwise
  // end it.
  EXPECT_EQ(f->cid_to_gid->table, (std::vector<std::uint16_t>{5, 7}));
  ASSERT_TRUE(f->program);
  auto g = d.font(20);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->two_byte);  // its ToUnicode maps a code above 255
  EXPECT_EQ(g->cid_to_gid->kind, CidToGidMap::Kind::Identity);
  // Object 23 has the same Encoding as object 20 but no ToUnicode, so that encoding name alone
  // does not make a font two-byte.
  EXPECT_FALSE(d.font(23)->two_byte);
}

TEST(Fonts, PageResources) {
  FontDoc d({{10, "<< /Font << /F1 11 0 R /F2 12 0 R >> /XObject << /Im1 13 0 R /Direct << >> >> "
                  "/ExtGState << /G1 << /ca 1.5 /CA -2 >> /G2 << >> >> >>"},
             {11, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor 14 0 R >>"},
             {12, "<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+Arial /FontDescriptor 15 0 R >>"},
             {13, testing::stream_object("/Subtype /Form", "")},
             {14, "<< /FontFile2 16 0 R >>"},
             {15, "<< /FontFile2 17 0 R >>"},
             {16, testing::stream_object("", "FIRST")},
             {17, testing::stream_object("", "SECOND")},
             {30, "<< /Font << /F1 99 0 R >> >>"}});
  FontProgramTable programs;
  auto r = load_pdf_page_resources(d.doc, *d.doc.lookup({10, 0}), programs);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->fonts.size(), 2u);
  // /Direct is a dictionary written in place, with no object number to record, so only Im1 is
  // listed.
  EXPECT_EQ(r->xobjects, (std::map<std::string, ObjectId>{{"Im1", {13, 0}}}));
  // The pair is ca, then CA, each clamped to 0 to 1: 1.5 becomes 1 and -2 becomes 0. Absent values
  // count as 1, as G2 shows.
  EXPECT_EQ(r->ext_g_states.at("G1"), std::make_pair(1.0f, 0.0f));
  EXPECT_EQ(r->ext_g_states.at("G2"), std::make_pair(1.0f, 1.0f));
  // Both names reduce to Arial once the prefix is cut, so the two fonts share one key, and the
  // first program stored is kept.
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(std::string(programs.at("Arial")->begin(), programs.at("Arial")->end()), "FIRST");
  auto bad = load_pdf_page_resources(d.doc, *d.doc.lookup({30, 0}), programs);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "pdf raster error: object ID 99 0 not found");
}

}  // namespace
}  // namespace qv::pdfread
