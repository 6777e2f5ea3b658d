/*
 * Checks the text chunks taken from a page, first against chunks written out by hand and then
 * against the words pdftotext finds. The first tests feed content streams through `chunks_of` and
 * compare whole chunk lists, error chunks included. The later ones make PDFs with this project's
 * writer and with outside tools, and `expect_same_words` runs both extractors on the same bytes.
 * That comparison is by words per page, so differences in spacing and line breaks do not count.
 * Tests that need an outside tool skip, or leave out that part, when it is not installed.
 */
#include "pdfread/text_chunks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "pdf/document.h"
#include "pdf_support.h"
#include "raw_pdf.h"

namespace qv::pdfread {
namespace {

namespace cmd = canvas::cmd;
using canvas::Pt;

// Gives one list of chunks per page, in page order. A file that does not load records a failure
// and gives no pages, so callers check the page count before indexing.
std::vector<std::vector<TextChunk>> chunks_of(std::string_view pdf) {
  auto doc = PdfDocument::load(testing::bytes_of(pdf));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
  if (!doc) return {};
  auto pages = doc->pages();
  EXPECT_TRUE(pages);
  std::vector<std::vector<TextChunk>> out;
  for (ObjectId p : *pages) out.push_back(extract_page_text_chunks(*doc, p));
  return out;
}

// An ordinary chunk; the first field is the error flag, which the failure tests set to true.
TextChunk text(std::string t) { return TextChunk{false, std::move(t)}; }

// These two go together: the resources name the font as /F1 and point at object 10, and the map
// supplies that object.
constexpr const char* kHelv = "<< /Font << /F1 10 0 R >> >>";
const std::map<int, std::string> kHelvObj = {
    {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};

TEST(TextChunks, LinesGapsAndSpacing) {
  // The gaps follow from Helvetica's widths. "Hello" at 10 points is 22.78 wide, so moving 40
  // leaves 17.22, above the 2 points that make 0.2 em. "Hel" is 15 wide and ends at 87, so a start
  // at 88.7 leaves 1.7 and joins. In TJ, -250 moves 2.5 points to the right and gives a space,
  // while -50 moves 0.5 and does not.
  const struct {
    std::string content;
    std::vector<TextChunk> expected;
  } cases[] = {
      {"BT /F1 10 Tf 72 700 Td (Hello) Tj ( world) Tj ET", {text("Hello world")}},
      // Same baseline, a gap of more than 0.2 em: a space.
      {"BT /F1 10 Tf 72 700 Td (Hello) Tj 40 0 Td (world) Tj ET", {text("Hello world")}},
      // A small gap joins without a space.
      {"BT /F1 10 Tf 72 700 Td (Hel) Tj ET BT /F1 10 Tf 88.7 700 Td (lo) Tj ET", {text("Hello")}},
      {"BT /F1 10 Tf 72 700 Td [(Hello) -250 (world)] TJ ET", {text("Hello world")}},
      {"BT /F1 10 Tf 72 700 Td [(Hel) -50 (lo)] TJ ET", {text("Hello")}},
      // A new baseline is a new chunk; T*, ' and " move down by the leading.
      {"BT /F1 10 Tf 14 TL 72 700 Td (one) Tj T* (two) Tj (three) ' 0 0 (four) \" ET",
       {text("one"), text("two"), text("three"), text("four")}},
      // The CTM scales positions and the em.
      {"q 2 0 0 2 0 0 cm BT /F1 10 Tf 10 300 Td (a) Tj 12 0 Td (b) Tj ET Q", {text("a b")}},
      {"BT /F1 10 Tf 72 700 Td ET", {}},
      // A show without a font decodes its bytes as a text string.
      {"BT /F9 10 Tf 72 700 Td (x) Tj ET", {text("x")}},
      {"BT /F1 10 Tf 72 700 Td <48C920> Tj ET", {text("H\u00C9 ")}},
  };
  for (const auto& c : cases) {
    // Each case gets the same resources, which define /F1 only. The case that selects /F9 relies
    // on that to show text without a font.
    auto pages = chunks_of(testing::one_page_pdf(c.content, kHelv, kHelvObj));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], c.expected) << c.content;
  }
}

TEST(TextChunks, InheritedResourcesAndForms) {
  // The form ends by drawing itself, and it has no /Resources of its own. Both its font and its
  // own name must be found in the resources the page inherits from object 2.
  const std::string form = "BT /F1 10 Tf 0 0 Td (in form) Tj ET /Fm0 Do";
  const std::string pdf = testing::raw_pdf({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Resources << /Font << /F1 10 0 R >> /XObject << /Fm0 5 0 R >> >> >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
      {4, testing::stream_object("", "BT /F1 10 Tf 72 700 Td (page) Tj ET q 1 0 0 1 72 600 cm /Fm0 Do Q")},
      // The form draws itself: followed once on the path.
      {5, testing::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", form)},
      {10, kHelvObj.at(10)},
  });
  auto pages = chunks_of(pdf);
  ASSERT_EQ(pages.size(), 1u);
  // The `cm` before the form moves it to a baseline at 600, so its text is a chunk of its own. It
  // appears once, which shows that the inner call was not followed.
  EXPECT_EQ(pages[0], (std::vector<TextChunk>{text("page"), text("in form")}));
}

TEST(TextChunks, FailuresBecomeErrorChunks) {
  // A font that refers to a missing object fails the page's resources.
  auto bad_font = chunks_of(testing::one_page_pdf("BT /F1 10 Tf (x) Tj ET", "<< /Font << /F1 99 0 R >> >>"));
  ASSERT_EQ(bad_font.size(), 1u);
  // The error stands for the whole page: the "x" that the page shows does not appear beside it.
  EXPECT_EQ(bad_font[0], (std::vector<TextChunk>{TextChunk{true, "pdf raster error: object ID 99 0 not found"}}));
  // A form whose stream cannot be decoded: an error chunk, and the page goes on.
  auto bad_form = chunks_of(testing::one_page_pdf(
      "BT /F1 10 Tf 72 700 Td (before) Tj ET /X Do BT /F1 10 Tf 72 600 Td (after) Tj ET",
      "<< /Font << /F1 10 0 R >> /XObject << /X 11 0 R >> >>",
      {{10, kHelvObj.at(10)}, {11, testing::stream_object("/Subtype /Form /Filter /FlateDecode", "not deflate")}}));
  ASSERT_EQ(bad_form.size(), 1u);
  ASSERT_EQ(bad_form[0].size(), 3u);
  EXPECT_EQ(bad_form[0][0], text("before"));
  // Only the flag is checked here, so the wording of the decoding error is left open.
  EXPECT_TRUE(bad_form[0][1].is_error);
  EXPECT_EQ(bad_form[0][2], text("after"));
  // Operands nested too deep fail the page's stream.
  auto deep = chunks_of(testing::one_page_pdf(std::string(100, '[') + " TJ", "<< >>"));
  ASSERT_EQ(deep.size(), 1u);
  // A hundred open brackets exceed the limit of 64, and the parser's message becomes the chunk's
  // text unchanged.
  EXPECT_EQ(deep[0], (std::vector<TextChunk>{TextChunk{true, "content stream: operands nested deeper than 64"}}));
}

TEST(TextChunks, DamagedFilesStillGiveTheirText) {
  // A /Length that lies: the stream ends at its endstream.
  const std::string lie = testing::one_page_pdf(
      "", kHelv, {{4, "<< /Length 99999 >>\nstream\nBT /F1 10 Tf 72 700 Td (recovered) Tj ET\nendstream"},
                  {10, kHelvObj.at(10)}});
  EXPECT_EQ(chunks_of(lie), (std::vector<std::vector<TextChunk>>{{text("recovered")}}));
  // A file cut before its trailer is refused with the reader's message.
  const std::string whole = testing::one_page_pdf("BT /F1 10 Tf 72 700 Td (cut) Tj ET", kHelv, kHelvObj);
  // The cut falls at the first "xref", so the page's objects are whole but the trailer that names
  // the /Root is gone.
  auto cut = PdfDocument::load(testing::bytes_of(whole.substr(0, whole.find("xref"))));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "pdf: unable to find trailer dictionary while recovering damaged file");
}

// --- against an independent extractor ------------------------------------

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Each page's words, from our chunks and from pdftotext.
void expect_same_words(const std::string& pdf, std::string_view label) {
  const auto path = testing::write_temp("words", pdf);
  auto theirs = testing::run_command("pdftotext -enc UTF-8 '" + path.string() + "' - 2>/dev/null");
  ASSERT_TRUE(theirs) << label;
  std::vector<std::string> their_pages;
  std::size_t start = 0;
  // pdftotext ends each page with a form feed, so "a\fb\f" gives two pages, and whatever follows
  // the last form feed is left out. Splitting as if it were a separator would add an empty page
  // and break the count below.
  for (std::size_t ff; (ff = theirs->find('\f', start)) != std::string::npos; start = ff + 1) {
    their_pages.push_back(theirs->substr(start, ff - start));
  }
  auto ours = chunks_of(pdf);
  ASSERT_EQ(ours.size(), their_pages.size()) << label;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::string joined;
    for (const TextChunk& c : ours[i]) {
      EXPECT_FALSE(c.is_error) << label << ": " << c.text;
      // The line end keeps the last word of one chunk from running into the first word of the
      // next.
      joined += c.text + "\n";
    }
    // Two empty lists would compare as equal, so a page on which neither side found text must fail
    // here.
    EXPECT_FALSE(words(their_pages[i]).empty()) << label << " page " << i + 1;
    EXPECT_EQ(words(joined), words(their_pages[i])) << label << " page " << i + 1;
  }
  std::filesystem::remove(path);
}

// Each inner list is one A4 page, and each string one line on it. The lines are 16 points apart at
// a font size of 11, so no two share a baseline.
canvas::Document text_document(const std::string& font, const std::vector<std::vector<std::string>>& pages) {
  canvas::Document d;
  d.page_size = canvas::Size{Pt::from_f32(595), Pt::from_f32(842)};
  for (const auto& lines : pages) {
    canvas::Page p;
    p.commands.push_back(cmd::SetFontName{font});
    p.commands.push_back(cmd::SetFontSize{Pt::from_f32(11)});
    float y = 72;
    // `y` starts again at 72 on each page.
    for (const std::string& line : lines) {
      p.commands.push_back(cmd::DrawString{Pt::from_f32(72), Pt::from_f32(y), line});
      y += 16;
    }
    d.pages.push_back(std::move(p));
  }
  return d;
}

// Beyond plain letters this has accents, a euro sign, and the parentheses and backslash that need
// escaping in a PDF string.
const std::vector<std::vector<std::string>> kLatin = {
    {"The quick brown fox jumps", "over the lazy dog, caf\u00E9 na\u00EFve \u20AC5"},
    {"Second page: 12 + 30 = 42", "(parentheses) and back\\slash"}};
// Greek and Cyrillic lie outside WinAnsi, so this text is used only with the embedded font.
const std::vector<std::vector<std::string>> kScripts = {
    {"Latin text here", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u03BA\u03B5\u03AF\u03BC\u03B5\u03BD\u03BF",
     "\u0420\u0443\u0441\u0441\u043A\u0438\u0439 \u0442\u0435\u043A\u0441\u0442"}};

std::shared_ptr<const font::FontRegistry> dejavu() {
  auto r = std::make_shared<font::FontRegistry>();
  r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font::FontSourceKind::File);
  return r;
}

// Writes the document as a PDF. A failed write is recorded and gives an empty string. The registry
// may be null, as it is for the Helvetica document.
std::string ours(const canvas::Document& d, std::shared_ptr<const font::FontRegistry> registry, pdf::PdfOptions o = {}) {
  auto bytes = pdf::write_pdf(d, std::move(registry), o);
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

struct Producer {
  std::string label;
  std::string pdf;
};

// One PDF for each way of storing fonts named in the labels. The labels end up in the failure
// messages, so they should stay distinct.
std::vector<Producer> our_pdfs() {
  std::vector<Producer> out;
  out.push_back({"base-14 WinAnsi", ours(text_document("Helvetica", kLatin), nullptr)});
  out.push_back({"embedded Type0 Latin", ours(text_document("DejaVu Sans", kLatin), dejavu())});
  out.push_back({"embedded Type0 Greek and Cyrillic", ours(text_document("DejaVu Sans", kScripts), dejavu())});
  // Turning Unicode support off selects the single-byte font. PDF/A requires fonts to be embedded,
  // and the output intent supplies its colour profile; the 3 passed to the profile and the 3 in
  // the intent have to agree.
  pdf::PdfOptions simple;
  simple.unicode_support = false;
  simple.pdf_profile = pdf::PdfProfile::Pdfa2b;
  simple.output_intent = pdf::OutputIntent{pdf::testing::minimal_icc_profile(3), "X", std::nullopt, 3};
  out.push_back(
      {"embedded simple TrueType", ours(text_document("DejaVu Sans", {{"Plain simple words"}}), dejavu(), simple)});
  return out;
}

TEST(TextChunks, OurPdfsMatchPdftotext) {
  if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  for (const Producer& p : our_pdfs()) expect_same_words(p.pdf, p.label);
}

TEST(TextChunks, RewrittenPdfsMatchPdftotext) {
  if (!testing::have_tool("pdftotext") || !testing::have_tool("pdftocairo")) GTEST_SKIP() << "poppler tools missing";
  for (const Producer& p : our_pdfs()) {
    const auto in = testing::write_temp("cairo_in", p.pdf);
    const auto out = testing::temp_file("cairo_out");
    // The PDF is written anew by another program, so fonts and content are laid out differently
    // from what our writer produces.
    ASSERT_TRUE(testing::run_command("pdftocairo -pdf '" + in.string() + "' '" + out.string() + "' 2>&1"));
    // Both extractors read the rewritten file. The original text is not compared, so words lost in
    // the rewriting would go unnoticed as long as some remain on each page.
    expect_same_words(testing::read_all(out), "pdftocairo " + p.label);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
  }
}

TEST(TextChunks, OtherProducersMatchPdftotext) {
  if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  // Each producer is optional by itself: if it is missing, its part is left out and the test still
  // runs.
  if (testing::have_tool("ps2pdf")) {
    // Each `showpage` ends a page, so this gives two pages, the first with two baselines.
    const auto ps = testing::write_temp("ps", "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
                                                "72 700 moveto (Hello from PostScript) show\n"
                                                "72 680 moveto (second line, 3 words) show\nshowpage\n"
                                                "72 700 moveto (Page two) show\nshowpage\n", ".ps");
    const auto out = testing::temp_file("ps2pdf");
    ASSERT_TRUE(testing::run_command("ps2pdf '" + ps.string() + "' '" + out.string() + "' 2>&1"));
    expect_same_words(testing::read_all(out), "ps2pdf");
    std::filesystem::remove(ps);
    std::filesystem::remove(out);
  }
  if (testing::have_tool("mutool")) {
    // The lines starting with %% are directives to mutool that set the page size and the font. At
    // 12 points the -300 moves 3.6 to the right, more than 0.2 em or 2.4, so "kern" and "ed" count
    // as two words.
    const auto src = testing::write_temp("mutool", "%%MediaBox 0 0 300 300\n%%Font F1 Times-Roman\n"
                                                   "BT /F1 12 Tf 20 250 Td (Made by mutool create) Tj ET\n"
                                                   "BT /F1 12 Tf 20 230 Td [(kern) -300 (ed)] TJ ET\n", ".txt");
    const auto out = testing::temp_file("mutool_out");
    ASSERT_TRUE(testing::run_command("mutool create -o '" + out.string() + "' '" + src.string() + "' 2>&1"));
    expect_same_words(testing::read_all(out), "mutool create");
    std::filesystem::remove(src);
    std::filesystem::remove(out);
  }
}

}  // namespace
}  // namespace qv::pdfread
