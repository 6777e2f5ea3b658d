/*
 * Builds small canvas documents, writes them to PDF, and checks the resulting bytes, object
 * numbers, statistics and log records. Two routes are exercised: one-call writing to memory or a
 * sink, and a stream writer that is begun, fed one document at a time and then finished. Most
 * tests search the output for exact text, so they depend on the order in which objects are
 * numbered and written. Where text is not enough, the cross-reference table is parsed, streams are
 * inflated, or an external reader is run on the file. Sinks with a byte budget or a small per-call
 * limit show what has reached the output when a write fails or comes in pieces.
 */
#include "pdf/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "diag/perf.h"
#include "pdf/stream_writer.h"
#include "pdf_support.h"
#include "writer_support.h"
#include "sink_support.h"

namespace qv::pdf {
namespace {

using canvas::Command;
using testing::as_string;
using testing::document_of;
using testing::pt;
namespace cmd = canvas::cmd;

// A failed write is recorded as a non-fatal failure and gives an empty string, so the calling test
// runs on and its later searches fail too. Offsets should not be parsed from the result without
// keeping that case in mind.
std::string pdf_of(const canvas::Document& doc, const PdfOptions& options = {}, diag::DiagLog debug_log = {},
                   diag::DiagLog perf_log = {}) {
  auto r = write_pdf(doc, nullptr, options, std::move(debug_log), std::move(perf_log));
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? as_string(*r) : std::string();
}

// The cross-reference entries, object 0 first: (offset or next free, in use).
std::vector<std::pair<std::uint64_t, bool>> xref_entries(const std::string& pdf) {
  std::vector<std::pair<std::uint64_t, bool>> out;
  // Searching backwards for "xref\n0 " finds the table itself. The later "startxref\n385" also
  // contains "xref\n", but is not followed by "0 " and so does not match.
  const std::size_t x = pdf.rfind("xref\n0 ");
  // Starting the search at x + 5 skips the newline inside "xref\n", so the newline found is the
  // one ending the "0 7" subsection line, and the first entry begins right after it.
  std::size_t at = pdf.find('\n', x + 5) + 1;
  while (at + 20 <= pdf.size() && pdf.compare(at, 7, "trailer") != 0) {
    // Each entry is exactly 20 bytes: ten digits, a space, five generation digits, a space, the
    // letter, a space and a newline. The letter is therefore at 10 + 1 + 5 + 1 = 17, and stepping
    // by 20 lands on the next entry.
    out.emplace_back(std::stoull(pdf.substr(at, 10)), pdf[at + 17] == 'n');
    at += 20;
  }
  return out;
}

// Reads the title, language and first optional content group name back through pypdf, joined by
// "|". The document must have all three, because a missing key raises an exception in the script.
// Standard error is merged into the result, so a Python traceback shows up in the caller's failed
// comparison.
std::string pypdf_metadata(const std::string& pdf) {
  const auto path = testing::scratch_path("pypdf");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    // The file has to be closed before the command starts, otherwise buffered bytes might not be
    // on disk when Python opens it.
    std::fclose(f);
  }
  const std::string command = "/usr/bin/python3 -c \"import sys, pypdf; r = pypdf.PdfReader(sys.argv[1]); "
                              "sys.stdout.buffer.write((r.metadata.title + '|' + r.trailer['/Root']['/Lang'] + '|' + "
                              "r.trailer['/Root']['/OCProperties']['/OCGs'][0].get_object()['/Name']).encode())\" '" +
                              path.string() + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  std::filesystem::remove(path);
  return out;
}

// Pins the whole file byte for byte. The header is 9 + 6 = 15 bytes, so object 5, written first,
// has offset 15; it is 49 bytes long, which puts object 6 at 64. Objects are written in the order
// 5, 6, 3, 4, 2, 1, while the table lists them by number, so its offsets do not ascend. Any change
// of spacing moves the later offsets, the startxref value and the total size.
TEST(WritePdf, EmptyA4PageIsTheWorkedExample) {
  const std::string pdf = pdf_of(document_of({{}}));
  const std::string expected =
      "%PDF-1.7\n\x25\xE2\xE3\xCF\xD3\n"
      "5 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"
      "6 0 obj\n<< /Type /Page /Parent 4 0 R /MediaBox [0 0 595.28 841.89] /Resources 3 0 R /Contents 5 0 R >>\n"
      "endobj\n"
      "3 0 obj\n<< /Font <<  >> >>\nendobj\n"
      "4 0 obj\n<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [6 0 R] >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Count 1 /Kids [4 0 R] >>\nendobj\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "xref\n0 7\n0000000000 65535 f \n0000000336 00000 n \n0000000279 00000 n \n0000000174 00000 n \n"
      "0000000208 00000 n \n0000000015 00000 n \n0000000064 00000 n \n"
      "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n385\n%%EOF";
  EXPECT_EQ(pdf, expected);
  EXPECT_EQ(pdf.size(), 587u);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(WritePdf, DocumentWithoutPages) {
  const std::string pdf = pdf_of(document_of({}));
  // Skips the 15 header bytes, so the expected text starts at the first object. Without pages no
  // leaf node is made: the page tree root has an empty /Kids and object 3 is the highest number.
  EXPECT_EQ(pdf.substr(15),
            "3 0 obj\n<< /Font <<  >> >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n"
            "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            "xref\n0 4\n0000000000 65535 f \n0000000101 00000 n \n0000000049 00000 n \n0000000015 00000 n \n"
            "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n150\n%%EOF");
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(WritePdf, PageSizesAndHeaders) {
  PdfOptions ua2;
  ua2.pdf_profile = PdfProfile::Pdfua2;
  // The version asked for is 1.7, yet the header below must say 2.0: this profile overrides the
  // requested version.
  ua2.pdf_version = PdfVersion::V1_7;
  const std::string letter = pdf_of(document_of({{}}, {pt(612), pt(792)}), ua2);
  EXPECT_EQ(letter.substr(0, 9), "%PDF-2.0\n");
  EXPECT_NE(letter.find("/MediaBox [0 0 612 792] /Resources 3 0 R /Contents 5 0 R /StructParents 0 /Tabs /S >>"),
            std::string::npos);
  EXPECT_QPDF_CLEAN(letter);

  PdfOptions x4;
  x4.pdf_profile = PdfProfile::Pdfx4;
  x4.output_intent = OutputIntent{testing::minimal_icc_profile(4), "FOGRA39", std::nullopt, 4};
  // No box sizes are given, so the trim, bleed and crop boxes all come out equal to the media box.
  const std::string boxed = pdf_of(document_of({{}}), x4);
  EXPECT_NE(boxed.find("/MediaBox [0 0 595.28 841.89] /TrimBox [0 0 595.28 841.89] /BleedBox [0 0 595.28 841.89] "
                       "/CropBox [0 0 595.28 841.89] /Resources"),
            std::string::npos);
  EXPECT_NE(boxed.find("<< /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(boxed);
}

TEST(WritePdf, OutputIntentFailureProducesNothing) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa2b;
  auto r = write_pdf(document_of({{}}), nullptr, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "pdfa2b requires an output intent");
  // The sink has ample room, so the empty data below shows that the options are checked before
  // even the header is written, not that the sink refused bytes.
  testing::LimitedSink sink(1 << 20);
  EXPECT_FALSE(write_pdf_to(document_of({{}}), nullptr, o, sink));
  EXPECT_EQ(sink.data, "");
}

TEST(WritePdf, PageTreeLeavesHoldAtMost256Pages) {
  const std::string pdf = pdf_of(document_of(std::vector<std::vector<Command>>(257)));
  // Leaf 4, then pages 5/6 .. 515/516; the 257th page opens leaf 517.
  EXPECT_NE(pdf.find("4 0 obj\n<< /Type /Pages /Parent 2 0 R /Count 256 /Kids [6 0 R 8 0 R "), std::string::npos);
  // A page takes two numbers, its content stream and then its page object, so page n of the first
  // leaf is object 4 + 2n: 6 for the first and 516 for the 256th. The new leaf takes 517 and
  // shifts what follows by one, so page 257 is object 519 and not 518.
  EXPECT_NE(pdf.find("517 0 obj\n<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [519 0 R] >>"), std::string::npos);
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Pages /Count 257 /Kids [4 0 R 517 0 R] >>"), std::string::npos);
  EXPECT_NE(pdf.find("516 0 obj\n<< /Type /Page /Parent 4 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("519 0 obj\n<< /Type /Page /Parent 517 0 R"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

// The last three arguments are the page count, the highest object number and the offset of the
// cross-reference table, as the trailer test below passes them. The two calls differ only in the
// title, absent against empty, and must give different identifiers, so the two cases may not be
// merged.
TEST(DocumentId, WorkedExamples) {
  EXPECT_EQ(compute_document_id(PdfProfile::Pdfua1, PdfVersion::V1_7, "en-US", std::nullopt, 1, 12, 4321),
            "EA20DCADE7245C135DE81A771A52B4F8");
  EXPECT_EQ(compute_document_id(PdfProfile::Pdfua1, PdfVersion::V1_7, "en-US", "", 1, 12, 4321),
            "0752C42DA6667F067452DC9F48D6CBF5");
}

TEST(WritePdf, TrailerIdForProfiles) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Tagged;
  o.document_title = "T";
  const std::string pdf = pdf_of(document_of({{}}), o);
  // The number after "startxref\n" (10 characters) is the table's offset; stoull stops at the
  // newline that follows it.
  const std::size_t x = std::stoull(pdf.substr(pdf.rfind("startxref\n") + 10));
  const std::size_t size = xref_entries(pdf).size();
  // The identifier depends on the finished layout, so it is recomputed from values read out of the
  // file. The entry count includes object 0, hence size - 1 for the highest object number.
  const std::string id = compute_document_id(PdfProfile::Tagged, PdfVersion::V1_7, std::nullopt, "T", 1, size - 1, x);
  EXPECT_NE(pdf.find(" /ID [<" + id + "> <" + id + ">] >>\nstartxref"), std::string::npos);
  // Writing the same input again must give identical bytes, so nothing that varies between runs,
  // such as the time, may enter the output.
  EXPECT_EQ(pdf_of(document_of({{}}), o), pdf);
  EXPECT_QPDF_CLEAN(pdf);
  // Profile none has no identifier in 1.7, but PDF 2.0 requires one.
  EXPECT_EQ(pdf_of(document_of({{}})).find("/ID"), std::string::npos);
  PdfOptions v2;
  v2.pdf_version = PdfVersion::V2_0;
  const std::string pdf2 = pdf_of(document_of({{}}), v2);
  const std::size_t x2 = std::stoull(pdf2.substr(pdf2.rfind("startxref\n") + 10));
  const std::string id2 =
      compute_document_id(PdfProfile::None, PdfVersion::V2_0, std::nullopt, std::nullopt, 1,
                          xref_entries(pdf2).size() - 1, x2);
  EXPECT_NE(pdf2.find(" /ID [<" + id2 + "> <" + id2 + ">] >>\nstartxref"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf2);
}

// An empty language or title counts as set: it is written as "()" instead of being dropped, and an
// empty title still turns on /DisplayDocTitle and creates the information dictionary. With the
// Pdfa4 profile the title keeps the viewer preference but produces no /Title entry anywhere.
TEST(WritePdf, CatalogInfoAndEmptyTexts) {
  PdfOptions o;
  o.document_lang = "";
  o.document_title = "";
  const std::string pdf = pdf_of(document_of({{}}), o);
  EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Lang () /ViewerPreferences << /DisplayDocTitle true >> >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("7 0 obj\n<< /Title () >>"), std::string::npos);
  EXPECT_NE(pdf.find("/Root 1 0 R /Info 7 0 R >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);

  PdfOptions a4;
  a4.pdf_profile = PdfProfile::Pdfa4;
  a4.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  a4.document_title = "T";
  const std::string archival = pdf_of(document_of({{}}), a4);
  EXPECT_NE(archival.find("/ViewerPreferences"), std::string::npos);
  // No information dictionary (the output intent has an /Info entry of its own).
  EXPECT_EQ(archival.find(" /Info ", archival.rfind("trailer\n")), std::string::npos);
  EXPECT_EQ(archival.find("/Title"), std::string::npos);
  EXPECT_NE(archival.find("/ID ["), std::string::npos);
}

TEST(WritePdf, NonAsciiTextStringsAreUtf16) {
  PdfOptions o;
  o.document_title = "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";  // Résumé 日本
  o.document_lang = "de-CH";
  const std::string pdf =
      pdf_of(document_of({{cmd::BeginOptionalContent{"Ebene \xC3\xBC"}, cmd::EndMarkedContent{}}}), o);
  // Text outside ASCII becomes a hex string of big-endian UTF-16 after the byte order mark FEFF.
  // For example the UTF-8 bytes C3 A9 become 00E9, and E6 97 A5 become 65E5. The language "de-CH"
  // is plain ASCII and stays a literal string.
  EXPECT_NE(pdf.find("/Title <FEFF005200E900730075006D00E9002065E5672C>"), std::string::npos);
  EXPECT_NE(pdf.find("/Name <FEFF004500620065006E0065002000FC>"), std::string::npos);
  EXPECT_NE(pdf.find("/Lang (de-CH)"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
  EXPECT_EQ(pypdf_metadata(pdf), "R\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC|de-CH|Ebene \xC3\xBC");
}

TEST(WritePdf, ReservedButUnwrittenNumbersAreFreeEntries) {
  PdfOptions vt;
  vt.pdf_profile = PdfProfile::Pdfvt1;
  vt.output_intent = OutputIntent{testing::minimal_icc_profile(4), "FOGRA39", std::nullopt, 4};
  // No pages: the document-part numbers 4 and 5 are never written.
  const std::string empty = pdf_of(document_of({}), vt);
  const auto entries = xref_entries(empty);
  // 6 fixed and reserved numbers, then metadata, ICC profile, output intent
  // and information dictionary.
  ASSERT_EQ(entries.size(), 10u);
  // Takes the 10 bytes of "xref\n0 10\n" and the first 20-byte entry. The leading newline in the
  // search keeps "startxref" from matching. Object 0 heads the list of free entries, so it holds
  // 4, the first unused number; the chain runs 0, 4, 5 and back to 0.
  EXPECT_EQ(empty.substr(empty.rfind("\nxref\n") + 1, 10 + 20), "xref\n0 10\n0000000004 65535 f \n");
  EXPECT_EQ(entries[4], std::make_pair(std::uint64_t{5}, false));  // object 4 links to 5
  EXPECT_EQ(entries[5], std::make_pair(std::uint64_t{0}, false));  // object 5 ends the list
  EXPECT_TRUE(entries[3].second);
  EXPECT_EQ(empty.find("/DPartRoot"), std::string::npos);
  EXPECT_QPDF_CLEAN(empty);

  // With pages every number is in use; pages name the one part node.
  const std::string three = pdf_of(document_of({{}, {}, {}}), vt);
  const auto in_use = xref_entries(three);
  // Starts at 1 because entry 0 is the head of the free list and is marked free even when no
  // number is unused.
  for (std::size_t n = 1; n < in_use.size(); ++n) EXPECT_TRUE(in_use[n].second) << n;
  EXPECT_NE(three.find("6 0 obj\n<< /Type /Pages"), std::string::npos);
  EXPECT_NE(three.find("/Contents 7 0 R /DPart 5 0 R >>"), std::string::npos);
  // The reserved numbers 4 and 5 push the page tree leaf to 6. The pages then use the pairs 7/8,
  // 9/10 and 11/12, so the part starts at page object 8 and ends at 12.
  EXPECT_NE(three.find("5 0 obj\n<< /Type /DPart /Parent 4 0 R /Start 8 0 R /End 12 0 R >>"), std::string::npos);
  EXPECT_NE(three.find("4 0 obj\n<< /Type /DPartRoot /DPartRootNode 5 0 R /NodeNameList [/Document] >>"),
            std::string::npos);
  EXPECT_NE(three.find("/DPartRoot 4 0 R"), std::string::npos);
  EXPECT_QPDF_CLEAN(three);
}

// Makes a page or form body of known size: 4 bytes for each line cap command plus 3 for the
// optional tail. Tests use it to land exactly on, or well past, the size at which streams are
// compressed.
std::vector<Command> caps(int n, bool tail) {
  std::vector<Command> c(static_cast<std::size_t>(n), cmd::SetLineCap{1});  // "1 J\n"
  if (tail) c.push_back(cmd::FillStrokeEvenOdd{});                        // "B*\n"
  return c;
}

TEST(WritePdf, StreamsFromTheThresholdOnAreCompressed) {
  struct Case {
    std::vector<Command> page;
    bool compressed;
  };
  // The two sizes sit on either side of the threshold: 31 * 4 + 3 = 127 bytes stays plain, and 32
  // * 4 = 128 bytes is compressed, so the limit itself is inclusive.
  const Case cases[] = {{caps(31, true), false}, {caps(32, false), true}};
  for (const Case& c : cases) {
    testing::LimitedSink sink(SIZE_MAX);
    auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, nullptr, {});
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->write_page(0, document_of({c.page})));
    // The counters are read while the writer is still open, since a page's stream reaches the sink
    // during write_page and does not wait for finish.
    const PdfWriter& s = w->state();
    const std::uint64_t raw = c.compressed ? 128 : 127;
    EXPECT_EQ(s.content_raw_bytes, raw);
    EXPECT_EQ(s.compressed_streams, c.compressed ? 1u : 0u);
    const auto streams = testing::streams_of(sink.data);
    ASSERT_EQ(streams.size(), 1u);
    // The encoded count covers only the bytes between the stream keywords. For an uncompressed
    // page it equals the raw count.
    EXPECT_EQ(s.content_encoded_bytes, streams[0].data.size());
    if (c.compressed) {
      EXPECT_EQ(streams[0].dict, "/Filter /FlateDecode /Length " + std::to_string(streams[0].data.size()));
      std::string plain;
      for (int i = 0; i < 32; ++i) plain += "1 J\n";
      EXPECT_EQ(testing::inflate_to_string(streams[0].data), plain);
    } else {
      EXPECT_EQ(streams[0].dict, "/Length 127");
    }
  }
}

TEST(WritePdf, CompressedPagesAndFormsInflate) {
  std::vector<std::vector<Command>> pages;
  for (int p = 0; p < 5; ++p) {
    std::vector<Command> page;
    // Names alternate between logo0 and logo1, so five definitions leave only two forms; a
    // repeated name has the same body each time. The bodies are 240 and 244 bytes, both large
    // enough to be compressed.
    page.push_back(cmd::DefineForm{"logo" + std::to_string(p % 2), pt(50), pt(20), caps(60 + p % 2, false)});
    for (int i = 0; i < 200; ++i) {
      page.push_back(cmd::SetFillColor{{i / 200.0f, 0.5f, 0.25f}});
      page.push_back(cmd::DrawRect{pt(i), pt(2 * i), pt(10), pt(5 + p)});
      page.push_back(cmd::DrawString{pt(72), pt(72 + i), "Line " + std::to_string(i)});
    }
    // Pages with an odd index define only logo1 but draw logo0, so a form defined on an earlier
    // page has to remain usable on later ones.
    page.push_back(cmd::DrawForm{pt(0), pt(0), pt(50), pt(20), "logo0"});
    pages.push_back(std::move(page));
  }
  const std::string pdf = pdf_of(document_of(pages));
  const auto plain = testing::inflated_streams(pdf);
  EXPECT_EQ(plain.size(), 5u + 2u);  // two forms, five pages
  const std::size_t form = pdf.find("/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 50 20] /Resources <<");
  ASSERT_NE(form, std::string::npos);
  EXPECT_NE(pdf.find(">> /Filter /FlateDecode /Length ", form), std::string::npos);
  // Form 7 and font 8 come after the first page's pair 5/6. The second page takes 9/10, which
  // leaves 11 for the second form. All pages share this one resource dictionary, object 3.
  EXPECT_NE(pdf.find("3 0 obj\n<< /Font << /F1 8 0 R >> /XObject << /Fm1 7 0 R /Fm2 11 0 R >> >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(StreamWriter, SameBytesAsWritePdf) {
  // The second page is 100 * 4 + 3 = 403 bytes, so the comparison covers a compressed stream as
  // well as a short plain one.
  const auto doc = document_of({{cmd::DrawString{pt(10), pt(10), "Hello"}}, caps(100, true)});
  PdfOptions o;
  o.pdf_profile = PdfProfile::Tagged;
  o.document_title = "Same";
  const std::string memory = pdf_of(doc, o);

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  FileSink file(f);
  ASSERT_TRUE(write_pdf_to(doc, nullptr, o, file));
  // The stream was last written to, so it must be flushed and rewound before it can be read from
  // the start.
  std::fflush(f);
  std::rewind(f);
  std::string from_file;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) from_file.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(from_file, memory);

  // A sink that takes few bytes per call gives the same file.
  testing::LimitedSink trickle(SIZE_MAX, 7);
  ASSERT_TRUE(write_pdf_to(doc, nullptr, o, trickle));
  EXPECT_EQ(trickle.data, memory);
}

TEST(StreamWriter, BeginThenFinishIsAnEmptyPdf) {
  testing::LimitedSink sink(SIZE_MAX);
  auto w = PdfStreamWriter::begin(sink, pt(100), pt(100), nullptr, {});
  ASSERT_TRUE(w);
  // finish returns the total number of bytes written, header and trailer included, which must
  // agree with what the sink holds.
  auto total = std::move(*w).finish();
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, sink.data.size());
  EXPECT_NE(sink.data.find("<< /Type /Pages /Count 0 /Kids [] >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(sink.data);
}

TEST(StreamWriter, PageSizeMustMatchWithinOneHundredthPoint) {
  testing::LimitedSink sink(SIZE_MAX);
  PdfOptions o;
  o.pdf_profile = PdfProfile::Tagged;
  auto w = PdfStreamWriter::begin(sink, pt(595.28), pt(841.89), nullptr, o);
  ASSERT_TRUE(w);
  // Both sides are off by exactly 0.01 (595.29 against 595.28, 841.88 against 841.89), which is
  // still accepted. Below, a difference of 0.011 in either width or height is enough for a
  // refusal.
  ASSERT_TRUE(w->write_page(0, document_of({{testing::tag("P", 0), cmd::EndTag{}}}, {pt(595.29), pt(841.88)})));
  const std::size_t before = sink.data.size();
  const auto refused = w->write_page(1, document_of({{}}, {pt(595.291), pt(841.89)}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, util::IoErrorKind::InvalidInput);
  EXPECT_EQ(refused.error().message, "mixed page sizes are not supported in a single PDF stream");
  EXPECT_FALSE(w->write_page(1, document_of({{}}, {pt(595.28), pt(841.879)})));
  // The size check comes before any output, so a refusal leaves the sink untouched. That is what
  // lets the same writer carry on, unlike after a sink error.
  EXPECT_EQ(sink.data.size(), before);
  // The writer stays usable; page indexes continue across documents.
  ASSERT_TRUE(w->write_page(1, document_of({{}, {}})));
  EXPECT_EQ(w->state().pages.size(), 3u);
  ASSERT_TRUE(std::move(*w).finish());
  EXPECT_NE(sink.data.find("/StructParents 2 /Tabs /S >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(sink.data);
}

// The first argument of write_page is the document's number, not a page number. Documents 0, 1 and
// 2 have 1, 2 and 1 pages, so the last page has index 3 in the file, and both its structure
// element and its /StructParents must use that index.
TEST(StreamWriter, DocumentsOfABatchContinueNumbering) {
  const auto path = testing::scratch_path("batch_log");
  testing::LimitedSink sink(SIZE_MAX);
  {
    auto log = diag::open_debug_log(path);
    ASSERT_TRUE(log);
    PdfOptions o;
    o.pdf_profile = PdfProfile::Tagged;
    auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, nullptr, o, *log);
    ASSERT_TRUE(w);
    const auto doc = document_of({{testing::tag("P", 0), cmd::DrawString{pt(1), pt(1), "a"}, cmd::EndTag{}}});
    ASSERT_TRUE(w->write_page(0, doc));
    // This document only selects a font and draws nothing, yet its log entry must list Courier,
    // and Courier alone. The other two set no font and are listed with Helvetica.
    ASSERT_TRUE(w->write_page(1, document_of({{cmd::SetFontName{"Courier"}}, {}})));
    ASSERT_TRUE(w->write_page(2, doc));
    EXPECT_EQ(w->state().struct_elems.size(), 2u);
    EXPECT_EQ(w->state().struct_elems[1].page_index, 3u);
    ASSERT_TRUE(std::move(*w).finish());
  }
  EXPECT_NE(sink.data.find("/StructParents 3 /Tabs /S >>"), std::string::npos);
  EXPECT_NE(testing::read_file(path).find(
                R"({"type":"jit.fonts","docs":[{"doc_id":0,"fonts":[{"name":"Helvetica","glyphs":0}]},)"
                R"({"doc_id":1,"fonts":[{"name":"Courier","glyphs":0}]},)"
                R"({"doc_id":2,"fonts":[{"name":"Helvetica","glyphs":0}]}]})"),
            std::string::npos);
  EXPECT_QPDF_CLEAN(sink.data);
  std::filesystem::remove(path);
}

// Runs out of room at several points, from the very first byte to the very last. Whichever of
// begin, write_page or finish hits the limit has to report it, and a budget of full - 1 shows that
// one missing byte at the end still counts as failure.
TEST(StreamWriter, SinkErrorsArePropagated) {
  const auto doc = document_of({caps(100, false), {}});
  const std::size_t full = as_string(write_pdf(doc, nullptr, {}).value()).size();
  for (std::size_t budget : {std::size_t{0}, std::size_t{20}, std::size_t{300}, full - 1}) {
    const auto path = testing::scratch_path("sink_error_log");
    bool failed = false;
    {
      auto log = diag::open_debug_log(path);
      ASSERT_TRUE(log);
      testing::LimitedSink sink(budget, SIZE_MAX, budget % 2 == 0);
      auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, nullptr, {}, *log);
      if (!w) {
        failed = true;
      } else if (auto st = w->write_page(0, doc); !st) {
        failed = true;
        EXPECT_FALSE(w->write_page(0, doc));  // a failed writer is not resumed
        EXPECT_FALSE(std::move(*w).finish());
      } else {
        failed = !std::move(*w).finish();
      }
      // The sink is filled right up to its budget, so the bytes that fit before the error are
      // written and are not taken back.
      EXPECT_EQ(sink.data.size(), budget) << budget;
      // Asking for the summary after a failure must still not log a "jit.link" record, since no
      // complete file was produced.
      diag::write_debug_summary(*log, {}, "t");
    }
    EXPECT_TRUE(failed) << budget;
    EXPECT_EQ(testing::read_file(path).find("jit.link"), std::string::npos) << budget;
    std::filesystem::remove(path);
  }
}

TEST(WritePdf, StatisticsRecords) {
  const auto debug_path = testing::scratch_path("stats_debug");
  const auto perf_path = testing::scratch_path("stats_perf");
  std::string pdf;
  {
    auto debug = diag::open_debug_log(debug_path);
    auto perf = diag::open_performance_log(perf_path);
    ASSERT_TRUE(debug && perf);
    // The first page's 35 bytes stay plain and the second's 40 * 4 = 160 are compressed. That
    // gives the 195 raw bytes and the single compressed stream expected below; the logs go out of
    // scope before their files are read.
    pdf = pdf_of(document_of({{cmd::DrawString{pt(1), pt(1), "a"}}, caps(40, false)}), {}, *debug, *perf);
  }
  const std::string debug_text = testing::read_file(debug_path);
  const std::string perf_text = testing::read_file(perf_path);
  EXPECT_EQ(debug_text.substr(0, debug_text.find('\n') + 1),
            R"({"type":"jit.fonts","docs":[{"doc_id":0,"fonts":[{"name":"Helvetica","glyphs":0}]}]})" "\n");
  const std::regex link(
      R"(\{"type":"jit\.link","ms":\d+\.\d{3},"bytes":)" + std::to_string(pdf.size()) +
      R"(,"pages":2,"fonts":1,"images":0,"forms":0,"shadings":0,"extgstates":0,"image_bytes":0,)"
      R"("content_stream_raw_bytes":195,"content_stream_encoded_bytes":(\d+),"content_stream_compressed":1,)"
      R"("content_stream_ratio_ppm":(\d+)\}\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(debug_text, m, link)) << debug_text;
  const std::uint64_t encoded = std::stoull(m[1]);
  // The ratio is encoded bytes per million raw bytes, rounded down by integer division. If 50
  // bytes were encoded, it would be 50000000 / 195 = 256410.
  EXPECT_EQ(std::stoull(m[2]), encoded * 1000000 / 195);
  EXPECT_NE(debug_text.find(
                R"({"type":"jit.pdf_profile","pdf_version":"1.7","pdf_profile":"none","metadata":false,)"
                R"("output_intent":false,"tagged_structure":false,"struct_tree_root":false,"page_boxes":false,)"
                R"("pdfvt_dpart_root":false,"embedded_files":false,"pdf_declaration":false,)"
                R"("requires_output_intent":false,"requires_embedded_fonts":false})"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(perf_text, std::regex(R"(\{"type":"perf\.span","name":"pdf\.link","doc_id":null,"unit":"ms","ms":\d+\.\d{3}\})")));
  EXPECT_NE(perf_text.find(R"("content_stream_compressed":1,"content_stream_ratio_ppm":)"), std::string::npos);
  EXPECT_NE(perf_text.find(R"("profile_metadata":0,"profile_output_intent":0,"profile_tagged_structure":0,)"
                           R"("profile_pdfvt_dpart_root":0,"profile_embedded_files":0}})"),
            std::string::npos);
  std::filesystem::remove(debug_path);
  std::filesystem::remove(perf_path);
  // The performance log has a companion report file next to it, which must be removed separately.
  std::filesystem::remove(diag::hot_report_path(perf_path));

  // No content-stream bytes at all: the ratio is 1000000.
  const auto empty_path = testing::scratch_path("stats_empty");
  {
    auto debug = diag::open_debug_log(empty_path);
    ASSERT_TRUE(debug);
    pdf_of(document_of({}), {}, *debug);
  }
  // With zero raw bytes the division has no result, so the fixed value stands for "same size as
  // the input".
  EXPECT_NE(testing::read_file(empty_path).find(R"("content_stream_ratio_ppm":1000000})"), std::string::npos);
  std::filesystem::remove(empty_path);
}

TEST(WritePdf, FontErrorsBeforeAnyPage) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa2b;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  testing::LimitedSink sink(SIZE_MAX);
  auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, nullptr, o);
  ASSERT_TRUE(w);
  const std::size_t header = sink.data.size();
  // The first page is fine and only the second needs a font, which cannot be resolved because no
  // registry was passed. The sink must still hold just what begin wrote, so the fonts of the whole
  // document are checked before its first page is output. Even an empty string drawn in that font
  // triggers the error.
  const auto st = w->write_page(0, document_of({{}, {cmd::SetFontName{"Foo"}, cmd::DrawString{}}}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "pdfa2b requires a font registry for embedded font resolution");
  EXPECT_EQ(sink.data.size(), header);
}

}  // namespace
}  // namespace qv::pdf
