/*
 * Pins down, mostly byte for byte, the profile-dependent parts of the PDF output: the XMP packet,
 * output intents, the associated seed file, the information dictionary, page boxes and document
 * parts. Expected packets are assembled from a shared head and tail with a profile block between
 * them, and compared with what build_xmp_metadata returns. Whole-file tests go through pdf_of, cut
 * single objects out by number with object_body, and hand the bytes to outside tools for a second
 * opinion. Object numbers are written into the expectations, so a change in the order in which the
 * writer allocates objects shows up here. Tests that need the system sRGB profile skip themselves
 * when it is absent.
 */
#include "pdf/metadata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "pdf/document.h"
#include "pdf/stream_writer.h"
#include "pdf_support.h"
#include "sink_support.h"
#include "writer_support.h"

namespace qv::pdf {
namespace {

using canvas::Command;
using testing::pt;
namespace cmd = canvas::cmd;

// Ends just after the opening quote of pdf:PDFVersion, because packet() appends the version text
// and closes the attribute itself. The three dates are the fixed epoch value; the exact
// comparisons depend on the packet holding no clock time.
constexpr std::string_view kHead =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)" "\n"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">)" "\n"
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)" "\n"
    R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:CreateDate="1970-01-01T00:00:00Z" )"
    R"(xmp:ModifyDate="1970-01-01T00:00:00Z" xmp:MetadataDate="1970-01-01T00:00:00Z"/>)" "\n"
    R"(<rdf:Description rdf:about="" xmlns:pdf="http://ns.adobe.com/pdf/1.3/" pdf:Producer="QuireVane" pdf:PDFVersion=")";
constexpr std::string_view kTail = "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";

// Completes the open attribute, then places the profile's blocks between head and tail. With
// version "1.7" and no middle, the Description line ends in pdf:PDFVersion="1.7"/> and the closing
// rdf:RDF tag follows on the next line. Blocks passed as middle must bring their own line feed.
std::string packet(std::string_view version, std::string_view middle) {
  return std::string(kHead) + std::string(version) + "\"/>\n" + std::string(middle) + std::string(kTail);
}

std::string pdfaid(std::string_view attributes) {
  return R"(<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" )" + std::string(attributes) + "/>\n";
}
std::string pdfuaid(std::string_view attributes) {
  return R"(<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" )" + std::string(attributes) + "/>\n";
}
// Carries the version as element text, where the PDF/A and PDF/UA blocks use attributes. The
// PDF/VT-1 case reuses it as its first block, so a change here alters the expectations of both
// print profiles.
const std::string kPdfx =
    R"(<rdf:Description rdf:about="" xmlns:pdfxid="http://www.npes.org/pdfx/ns/id/"><pdfxid:GTS_PDFXVersion>PDF/X-4)"
    R"(</pdfxid:GTS_PDFXVersion></rdf:Description>)" "\n";
// The URI goes in without escaping, so callers must pass text that is already valid as XML
// content.
std::string declaration(std::string_view uri) {
  return R"(<rdf:Description rdf:about="" xmlns:pdfd="http://pdfa.org/declarations/"><pdfd:declarations>)"
         R"(<rdf:Bag><rdf:li rdf:parseType="Resource"><pdfd:conformsTo>)" +
         std::string(uri) + "</pdfd:conformsTo></rdf:li></rdf:Bag></pdfd:declarations></rdf:Description>\n";
}

// Each row gives a profile, the file version and the exact block expected between head and tail.
// The version matters as much as the profile: Pdfa1b yields its part 1 block with 1.7 but nothing
// with 2.0, whereas Pdfua1 keeps its block with either.
TEST(Xmp, IdentificationBlockOfEachProfile) {
  struct Case {
    PdfProfile profile;
    PdfVersion version;
    std::string block;
  };
  const PdfVersion v17 = PdfVersion::V1_7;
  const PdfVersion v20 = PdfVersion::V2_0;
  const Case cases[] = {
      {PdfProfile::Pdfa1a, v17, pdfaid(R"(pdfaid:part="1" pdfaid:conformance="A")")},
      {PdfProfile::Pdfa1b, v17, pdfaid(R"(pdfaid:part="1" pdfaid:conformance="B")")},
      {PdfProfile::Pdfa2a, v17, pdfaid(R"(pdfaid:part="2" pdfaid:conformance="A")")},
      {PdfProfile::Pdfa2b, v17, pdfaid(R"(pdfaid:part="2" pdfaid:conformance="B")")},
      {PdfProfile::Pdfa2u, v17, pdfaid(R"(pdfaid:part="2" pdfaid:conformance="U")")},
      {PdfProfile::Pdfa3a, v17, pdfaid(R"(pdfaid:part="3" pdfaid:conformance="A")")},
      {PdfProfile::Pdfa3b, v17, pdfaid(R"(pdfaid:part="3" pdfaid:conformance="B")")},
      {PdfProfile::Pdfa3u, v17, pdfaid(R"(pdfaid:part="3" pdfaid:conformance="U")")},
      {PdfProfile::Pdfa4, v20, pdfaid(R"(pdfaid:part="4" pdfaid:rev="2020")")},
      {PdfProfile::Pdfa4e, v20, pdfaid(R"(pdfaid:part="4" pdfaid:conformance="E" pdfaid:rev="2020")")},
      {PdfProfile::Pdfa4f, v20, pdfaid(R"(pdfaid:part="4" pdfaid:conformance="F" pdfaid:rev="2020")")},
      {PdfProfile::Pdfx4, v17, kPdfx},
      {PdfProfile::Pdfua1, v17, pdfuaid(R"(pdfuaid:part="1")")},
      {PdfProfile::Pdfua2, v20, pdfuaid(R"(pdfuaid:part="2" pdfuaid:rev="2024")")},
      {PdfProfile::Pdfvt1, v17,
       kPdfx + R"(<rdf:Description rdf:about="" xmlns:pdfvtid="http://www.npes.org/pdfvt/ns/id/" )"
               R"(pdfvtid:GTS_PDFVTVersion="PDF/VT-1" pdfvtid:GTS_PDFVTModDate="1970-01-01T00:00:00Z"/>)" "\n"},
      {PdfProfile::Wtpdf1r, v20, declaration("http://pdfa.org/declarations/wtpdf#reuse1.0")},
      {PdfProfile::Wtpdf1a, v20, declaration("http://pdfa.org/declarations/wtpdf#accessibility1.0")},
      {PdfProfile::Tagged, v17, ""},
      {PdfProfile::Tagged, v20, ""},
      // A PDF/A-1 to -3 claim would contradict a PDF 2.0 file: not made.
      {PdfProfile::Pdfa1b, v20, ""},
      {PdfProfile::Pdfa2u, v20, ""},
      {PdfProfile::Pdfa3a, v20, ""},
      // Kept as asked, though the standard is built on PDF 1.7.
      {PdfProfile::Pdfua1, v20, pdfuaid(R"(pdfuaid:part="1")")},
  };
  // The PDF/X trapping state and media management block: checked below.
  const std::regex pdfx_extras(R"( pdf:Trapped="False"|<rdf:Description[^>]*xmlns:xmpMM=[^>]*/>\n)");
  for (const Case& c : cases) {
    const std::string xmp = build_xmp_metadata(c.profile, c.version, std::nullopt, std::nullopt);
    // Stripping the PDF/X extras lets one comparison serve all rows. The first alternative of the
    // pattern starts with a space, so PDFVersion="1.7" pdf:Trapped="False"/> shrinks to
    // PDFVersion="1.7"/>, which is what packet() builds.
    EXPECT_EQ(std::regex_replace(xmp, pdfx_extras, ""), packet(version_text(c.version), c.block))
        << profile_name(c.profile);
  }
  const std::string tagged = build_xmp_metadata(PdfProfile::Tagged, PdfVersion::V1_7, std::nullopt, std::nullopt);
  // The header line is 50 bytes long, so its line feed sits at index 50. Any byte added to the
  // header moves it.
  EXPECT_EQ(tagged.find('\n'), 50u);  // the packet header
  EXPECT_EQ(tagged.back(), '>');      // no line feed after the trailer
}

TEST(Xmp, PdfxPacketsCarryTrappingAndStableDocumentIds) {
  // The id must have the shape of a version 4 UUID: a 4 opens the third group and one of 8, 9, a
  // or b opens the fourth. The shape says random, yet the value has to be repeatable, as the
  // equality check in the loop demands.
  const std::regex id(R"(xmpMM:DocumentID="uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")"
                      R"( xmpMM:VersionID="1" xmpMM:RenditionClass="default")");
  for (const PdfProfile p : {PdfProfile::Pdfx4, PdfProfile::Pdfvt1}) {
    const std::string xmp = build_xmp_metadata(p, PdfVersion::V1_7, "en", "Report");
    EXPECT_NE(xmp.find(R"(pdf:PDFVersion="1.7" pdf:Trapped="False"/>)"), std::string::npos) << profile_name(p);
    EXPECT_TRUE(std::regex_search(xmp, id)) << xmp;
    // The same input gives the same packet; another title another id.
    EXPECT_EQ(xmp, build_xmp_metadata(p, PdfVersion::V1_7, "en", "Report"));
    EXPECT_NE(xmp, build_xmp_metadata(p, PdfVersion::V1_7, "en", "Other"));
  }
  // The reverse check: profiles outside PDF/X and PDF/VT must not carry the trapping state or the
  // media management block. The table test cannot show this, since it removes both before
  // comparing.
  for (const PdfProfile p : {PdfProfile::Pdfa2b, PdfProfile::Pdfua1, PdfProfile::None}) {
    const std::string xmp = build_xmp_metadata(p, PdfVersion::V1_7, "en", "Report");
    EXPECT_EQ(xmp.find("Trapped"), std::string::npos) << profile_name(p);
    EXPECT_EQ(xmp.find("xmpMM"), std::string::npos) << profile_name(p);
  }
}

TEST(Xmp, LanguageAndTitleElements) {
  // Language and title each get a Description of their own, language first, after the profile
  // block. The title holds an ampersand and quotes so that the escaped form is seen inside a
  // complete packet.
  const std::string xmp = build_xmp_metadata(PdfProfile::Pdfa2u, PdfVersion::V1_7, "en-US", "Fish & \"Chips\"");
  EXPECT_EQ(xmp, packet("1.7", pdfaid(R"(pdfaid:part="2" pdfaid:conformance="U")") +
                                   R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:language>)"
                                   R"(<rdf:Bag><rdf:li>en-US</rdf:li></rdf:Bag></dc:language></rdf:Description>)"
                                   "\n"
                                   R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>)"
                                   R"(<rdf:Alt><rdf:li xml:lang="x-default">Fish &amp; &quot;Chips&quot;</rdf:li>)"
                                   R"(</rdf:Alt></dc:title></rdf:Description>)"
                                   "\n"));
  // An empty language still gets its element.
  EXPECT_NE(build_xmp_metadata(PdfProfile::Tagged, PdfVersion::V1_7, "", std::nullopt)
                .find("<rdf:Bag><rdf:li></rdf:li></rdf:Bag>"),
            std::string::npos);
}

// Covers the markup characters, valid text that must pass unchanged, and input that XML cannot
// hold. Tab, line feed and carriage return stay raw, while other control characters and broken
// UTF-8 each turn into U+FFFD (EF BF BD).
TEST(Xmp, EscapingKeepsThePacketWellFormed) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The control character row is built in pieces because a plain literal converted to std::string
  // would stop at the NUL. Its expected text keeps "b" in a separate literal, since the \xBD
  // escape would otherwise take the b as another hex digit. "a", 01, 1F, NUL, "b" thus becomes
  // "a", three replacements, "b".
  const Case cases[] = {
      {R"(<a href='x'>&"</a>)", "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 \xEF\xBF\xBD", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80 \xEF\xBF\xBD"},
      // XML cannot carry these: U+FFFD in their place.
      {std::string("a\x01\x1F", 3) + std::string(1, '\0') + "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
      {"bad \xC3 utf\xFF-8", "bad \xEF\xBF\xBD utf\xEF\xBF\xBD-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

// Gives nullopt when the file cannot be opened, which callers turn into a skipped test rather than
// a failure.
std::optional<std::vector<std::uint8_t>> srgb_profile() {
  std::ifstream in("/usr/share/color/icc/sRGB.icc", std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Returns the text between an object's header line and its endobj line. The leading line feed in
// the search text keeps object 1 from matching inside "11 0 obj". An absent object gives
// "<missing>" rather than an error, so a test can also assert that a number is unused.
std::string object_body(const std::string& pdf, std::uint64_t n) {
  const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  const std::size_t at = pdf.find(head);
  if (at == std::string::npos) return "<missing>";
  const std::size_t start = at + head.size();
  return pdf.substr(start, pdf.find("\nendobj\n", start) - start);
}

// A failed write is recorded as a test failure but does not stop the caller, which then goes on
// with an empty string.
std::string pdf_of(const canvas::Document& doc, const PdfOptions& options) {
  auto r = write_pdf(doc, nullptr, options);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? testing::as_string(*r) : std::string();
}

// Relies on the writer giving the catalog object number 1.
std::string catalog_of(const std::string& pdf) { return object_body(pdf, 1); }

// The standard output of a tool run on the file, or nothing when it fails.
std::optional<std::string> tool_output(const std::string& tool, const std::string& pdf) {
  const auto path = testing::scratch_path("tool");
  {
    // The inner block closes the stream, and so flushes it, before the tool opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  }
  // The path is appended as the last argument, so the tool string must be a command that takes its
  // input file last. The tool's error output is dropped; only its exit status tells failure from
  // success.
  std::FILE* p = popen((tool + " '" + path.string() + "' 2>/dev/null").c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n = 0;
  while (p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // A pipe that never opened counts as status -1, so it takes the same path as a tool that exits
  // with an error. The scratch file is removed before either return.
  const int status = p == nullptr ? -1 : pclose(p);
  std::filesystem::remove(path);
  if (status != 0) return std::nullopt;
  return out;
}

// The fields are the ICC bytes, the condition identifier, an optional info text and the number of
// colour components. Without an info text, the identifier is expected under /Info as well.
OutputIntent srgb_intent(std::vector<std::uint8_t> icc) { return {std::move(icc), "sRGB IEC61966-2.1", std::nullopt, 3}; }

TEST(OutputIntents, IccStreamAndDictionary) {
  const auto icc = srgb_profile();
  if (!icc) GTEST_SKIP() << "no sRGB profile in /usr/share/color/icc";
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa2b;
  o.output_intent = srgb_intent(*icc);
  const std::string pdf = pdf_of(testing::document_of({{}}), o);
  // Pages 4..6, resources, tree, then metadata 7, ICC 8, intent 9.
  EXPECT_NE(object_body(pdf, 7).find("<< /Type /Metadata /Subtype /XML /Length "), std::string::npos);
  // The profile must be stored raw: /Length equals the input size, and the comparison covers the
  // whole stream. /N comes out as 3, the component count of the intent.
  const std::string icc_head = "<< /N 3 /Length " + std::to_string(icc->size()) + " >>\nstream\n";
  EXPECT_EQ(object_body(pdf, 8), icc_head + std::string(icc->begin(), icc->end()) + "\nendstream");
  EXPECT_EQ(object_body(pdf, 9),
            "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 8 0 R /OutputConditionIdentifier "
            "(sRGB IEC61966-2.1) /OutputCondition (sRGB IEC61966-2.1) /RegistryName (http://www.color.org) "
            "/Info (sRGB IEC61966-2.1) >>");
  EXPECT_NE(catalog_of(pdf).find(" /Metadata 7 0 R /OutputIntents [9 0 R] >>"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
  // Has qpdf parse the file and list its objects, so the intent is confirmed by a reader other
  // than the string search above.
  const auto listed = tool_output("qpdf --json --json-key=qpdf", pdf);
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->find("\"/S\": \"/GTS_PDFA1\""), std::string::npos);

  // PDF/X profiles; an info text of its own; texts beyond ASCII as UTF-16.
  OutputIntent coated{*icc, "FOGRA39 (\xC3\xA9)", "Coated (FOGRA39)", 3};
  // One dictionary shows both string forms. The é forces the identifier into UTF-16 hex with a
  // leading FEFF, where parentheses need no escape (0028 and 0029), while the plain ASCII info
  // text stays a literal and has its parentheses escaped.
  EXPECT_EQ(write_output_intent(coated, 12, PdfProfile::Pdfx4),
            "<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 12 0 R /OutputConditionIdentifier "
            "<FEFF0046004F004700520041003300390020002800E90029> /OutputCondition "
            "<FEFF0046004F004700520041003300390020002800E90029> /RegistryName (http://www.color.org) "
            "/Info (Coated \\(FOGRA39\\)) >>");
  EXPECT_NE(write_output_intent(coated, 12, PdfProfile::Pdfvt1).find("/S /GTS_PDFX "), std::string::npos);
  EXPECT_NE(write_output_intent(coated, 12, PdfProfile::Wtpdf1a).find("/S /GTS_PDFA1 "), std::string::npos);
}

TEST(OutputIntents, WhenTheyAreWritten) {
  // A usable three-component intent, so that in the rows using it the outcome depends on the
  // profile alone.
  const OutputIntent tiny{testing::minimal_icc_profile(3), "X", std::nullopt, 3};
  struct Case {
    PdfProfile profile;
    std::optional<OutputIntent> intent;
    bool written;
  };
  const Case cases[] = {
      {PdfProfile::None, tiny, false},  // profile none ignores it
      {PdfProfile::Pdfua1, std::nullopt, false},
      {PdfProfile::Pdfua1, tiny, true},
      {PdfProfile::Tagged, tiny, true},
      // Unchecked profiles: an intent that would give an invalid ICC stream
      // is left out rather than written.
      {PdfProfile::Pdfua2, OutputIntent{{1, 2, 3}, "X", std::nullopt, 2}, false},
      {PdfProfile::Wtpdf1r, OutputIntent{{}, "X", std::nullopt, 3}, false},
      {PdfProfile::Tagged, OutputIntent{{1, 2, 3}, "X", std::nullopt, 3}, false},
      {PdfProfile::Pdfua1, OutputIntent{testing::minimal_icc_profile(4), "X", std::nullopt, 3}, false},
  };
  // The catalog entry and the intent object have to appear or vanish together; one without the
  // other would leave a dangling reference or an orphan. The last row fails on a mismatch: a
  // profile made for 4 components is declared with 3.
  for (const Case& c : cases) {
    PdfOptions o;
    o.pdf_profile = c.profile;
    o.output_intent = c.intent;
    const std::string pdf = pdf_of(testing::document_of({{}}), o);
    EXPECT_EQ(pdf.find("/OutputIntents [") != std::string::npos, c.written) << profile_name(c.profile);
    EXPECT_EQ(pdf.find("/DestOutputProfile") != std::string::npos, c.written) << profile_name(c.profile);
    EXPECT_QPDF_CLEAN(pdf);
  }
}

// Unlike the unchecked profiles, which drop a bad intent silently, PDF/A-2b must refuse to write.
// An ICC profile starts with its own size in four bytes; here these are 5A5A5A5A, or 1515870810,
// far above the 4096 bytes supplied, and the message reports both numbers.
TEST(OutputIntents, GarbageProfileFailsACheckedProfileAndWritesNothing) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa2b;
  std::vector<std::uint8_t> garbage(4096, 0x5A);  // long enough, but no ICC header
  o.output_intent = OutputIntent{garbage, "sRGB", std::nullopt, 3};
  auto r = write_pdf(testing::document_of({{}}), nullptr, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "pdfa2b output intent ICC profile is invalid: the declared size of 1515870810 bytes exceeds the 4096 "
            "bytes given");
  EXPECT_EQ(r.error().kind, util::IoErrorKind::InvalidInput);
}

TEST(SeedFile, Pdfa4fCarriesTheAssociatedFile) {
  // The same 54 must reappear as /Size and /Length of the embedded stream, so editing the seed
  // text means updating those expectations too.
  EXPECT_EQ(kSeedFileText.size(), 54u);
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa4f;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  o.document_title = "Seed";
  const std::string pdf = pdf_of(testing::document_of({{}}), o);
  // Metadata 7, ICC 8, intent 9, then the seed file objects 10, 11, 12.
  EXPECT_EQ(object_body(pdf, 10),
            "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Params << /Size 54 /CreationDate (D:19700101000000Z) "
            "/ModDate (D:19700101000000Z) >> /Length 54 >>\nstream\n"
            "QuireVane deterministic PDF/A-4f associated file seed.\nendstream");
  EXPECT_EQ(object_body(pdf, 11),
            "<< /Type /Filespec /F (quirevane-pdfa4f-seed.txt) /UF (quirevane-pdfa4f-seed.txt) /Desc (QuireVane "
            "PDF/A-4f associated file seed) /AFRelationship /Data /EF << /F 10 0 R /UF 10 0 R >> >>");
  EXPECT_EQ(object_body(pdf, 12), "<< /Names [(quirevane-pdfa4f-seed.txt) 11 0 R] >>");
  // The seed file is reachable in two ways: by name through the EmbeddedFiles tree in object 12,
  // and as an associated file through /AF, which points straight at the file specification in
  // object 11.
  EXPECT_NE(catalog_of(pdf).find(" /OutputIntents [9 0 R] /Names << /EmbeddedFiles 12 0 R >> /AF [11 0 R] >>"),
            std::string::npos);
  // No information dictionary for PDF/A-4, title or not.
  EXPECT_EQ(object_body(pdf, 13), "<missing>");
  EXPECT_EQ(pdf.find("/Title"), std::string::npos);
  EXPECT_EQ(pdf.substr(0, 9), "%PDF-2.0\n");
  EXPECT_QPDF_CLEAN(pdf);
  // Extracts the attachment through qpdf and compares its contents. A tool failure yields nullopt,
  // which never equals the text, so it fails the check as well.
  EXPECT_EQ(tool_output("qpdf --show-attachment=quirevane-pdfa4f-seed.txt", pdf), std::string(kSeedFileText));

  PdfOptions a4 = o;
  a4.pdf_profile = PdfProfile::Pdfa4e;
  // "/EmbeddedFile" is also the start of "/EmbeddedFiles", so this one search rules out both the
  // stream and the name tree for PDF/A-4e.
  EXPECT_EQ(pdf_of(testing::document_of({{}}), a4).find("/EmbeddedFile"), std::string::npos);
}

// A dictionary is expected when the profile demands entries of its own or a title is given, except
// for PDF/A-4, which gets none even with a title. The title comes first, with parentheses escaped
// for a PDF string; the ampersand stays as it is because this is not XML.
TEST(InfoDictionary, PrintProfilesAndTitles) {
  struct Case {
    PdfProfile profile;
    std::optional<std::string> title;
    std::optional<std::string> info;
  };
  const Case cases[] = {
      {PdfProfile::Pdfx4, std::nullopt, "<< /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>"},
      {PdfProfile::Pdfx4, "T", "<< /Title (T) /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>"},
      {PdfProfile::Pdfvt1, std::nullopt,
       "<< /GTS_PDFXVersion (PDF/X-4) /Trapped /False /GTS_PDFVTVersion (PDF/VT-1) >>"},
      {PdfProfile::Pdfua2, "A & (B)", "<< /Title (A & \\(B\\)) >>"},
      {PdfProfile::None, "T", "<< /Title (T) >>"},
      {PdfProfile::Pdfua1, std::nullopt, std::nullopt},
      {PdfProfile::Pdfa4, "T", std::nullopt},
  };
  for (const Case& c : cases) {
    // Asserts rather than expects, and asks for the body only in rows that have one, so
    // write_info_dict is not called where no dictionary is due.
    ASSERT_EQ(writes_info_dict(c.title, c.profile), c.info.has_value()) << profile_name(c.profile);
    if (c.info) {
      EXPECT_EQ(write_info_dict(c.title, c.profile), *c.info) << profile_name(c.profile);
    }
  }
}

TEST(PageBoxes, PrintProfilesBoxEveryPage) {
  // The text starts with a space so that it can be appended directly after the MediaBox entry. All
  // three boxes span the full page, and other profiles get an empty string, leaving the page
  // object unchanged.
  EXPECT_EQ(page_boxes(PdfProfile::Pdfx4, pt(595.28), pt(841.89)),
            " /TrimBox [0 0 595.28 841.89] /BleedBox [0 0 595.28 841.89] /CropBox [0 0 595.28 841.89]");
  EXPECT_EQ(page_boxes(PdfProfile::Pdfvt1, pt(612), pt(792)),
            " /TrimBox [0 0 612 792] /BleedBox [0 0 612 792] /CropBox [0 0 612 792]");
  EXPECT_EQ(page_boxes(PdfProfile::Pdfa2b, pt(612), pt(792)), "");

  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfx4;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(4), "FOGRA39", std::nullopt, 4};
  const std::string pdf = pdf_of(testing::document_of({{}, {}}, {pt(612), pt(792)}), o);
  const std::string boxed =
      "/MediaBox [0 0 612 792] /TrimBox [0 0 612 792] /BleedBox [0 0 612 792] /CropBox [0 0 612 792] /Resources";
  // With two pages, the page objects are 6 and 8: the numbers advance by two because a content
  // stream sits between them.
  EXPECT_NE(object_body(pdf, 6).find(boxed), std::string::npos);
  EXPECT_NE(object_body(pdf, 8).find(boxed), std::string::npos);
  EXPECT_NE(pdf.find("<< /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>"), std::string::npos);
  EXPECT_NE(pdf.find("/S /GTS_PDFX /DestOutputProfile"), std::string::npos);
  EXPECT_QPDF_CLEAN(pdf);
}

TEST(DocumentParts, OneNodeCoversEveryPage) {
  // /End is left out when the first and last page are the same object. The root and the node have
  // the fixed numbers 4 and 5, which refer to each other.
  EXPECT_EQ(dpart_node_body(7, 7), "<< /Type /DPart /Parent 4 0 R /Start 7 0 R >>");
  EXPECT_EQ(dpart_node_body(7, 11), "<< /Type /DPart /Parent 4 0 R /Start 7 0 R /End 11 0 R >>");
  EXPECT_EQ(dpart_root_body(), "<< /Type /DPartRoot /DPartRootNode 5 0 R /NodeNameList [/Document] >>");

  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfvt1;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(4), "FOGRA39", std::nullopt, 4};
  const std::string one = pdf_of(testing::document_of({{}}), o);
  // The two document part objects take numbers 4 and 5, which moves the first page from 6, as in
  // the PDF/X-4 file above, to 8.
  EXPECT_EQ(object_body(one, 5), "<< /Type /DPart /Parent 4 0 R /Start 8 0 R >>");
  EXPECT_QPDF_CLEAN(one);

  // A batch of two documents streamed into one file still has one node.
  testing::LimitedSink sink(SIZE_MAX);
  auto w = PdfStreamWriter::begin(sink, testing::a4().width, testing::a4().height, nullptr, o);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->write_page(0, testing::document_of({{}, {}})));
  ASSERT_TRUE(w->write_page(1, testing::document_of({{}})));
  // Finishing consumes the writer, hence the move; the file is complete only after this call.
  // Pages already refer to node 5 while they are streamed, but its /End can be known only once the
  // last page is in.
  ASSERT_TRUE(std::move(*w).finish());
  // Three pages in all, two from the first document and one from the second, at two objects each:
  // 8, 10 and 12. The node spans 8 to 12, and the last page has its content in 11.
  EXPECT_EQ(object_body(sink.data, 5), "<< /Type /DPart /Parent 4 0 R /Start 8 0 R /End 12 0 R >>");
  EXPECT_NE(sink.data.find("/Contents 11 0 R /DPart 5 0 R >>"), std::string::npos);
  EXPECT_NE(catalog_of(sink.data).find(" /DPartRoot 4 0 R"), std::string::npos);
  EXPECT_QPDF_CLEAN(sink.data);
}

// Writes complete reference files first, then repeats the write into a sink that gives out inside
// a chosen object. This works only because output is deterministic: an offset found in the
// reference marks the same object in the second run. The PDF/UA-2 file adds a tagged paragraph so
// that the structure objects exist.
TEST(ProfileFiles, SinkErrorsInTheFinishAreReturned) {
  PdfOptions o;
  o.pdf_profile = PdfProfile::Pdfa4f;
  o.output_intent = OutputIntent{testing::minimal_icc_profile(3), "sRGB", std::nullopt, 3};
  const auto doc = testing::document_of({{}});
  const std::string full = pdf_of(doc, o);
  PdfOptions ua = o;
  ua.pdf_profile = PdfProfile::Pdfua2;
  const std::string tagged = pdf_of(testing::document_of({{testing::tag("P", 0), cmd::EndTag{}}}), ua);
  struct Case {
    const PdfOptions* options;
    const std::string* file;
    std::string object;  // the write that fails
  };
  const Case cases[] = {{&o, &full, "<< /Type /Metadata"}, {&o, &full, "<< /N 3"},
                        {&o, &full, "<< /Type /OutputIntent"}, {&o, &full, "<< /Type /EmbeddedFile"},
                        {&o, &full, "<< /Type /Filespec"},     {&o, &full, "<< /Names ["},
                        {&ua, &tagged, "<< /Type /StructElem /S /P"}, {&ua, &tagged, "<< /Nums"},
                        {&ua, &tagged, "<< /Type /Namespace"},  {&ua, &tagged, "<< /Type /StructTreeRoot"}};
  for (const Case& c : cases) {
    const std::size_t at = c.file->find(c.object);
    ASSERT_NE(at, std::string::npos) << c.object;
    // The limit falls three bytes into the object, just after "<< ", so the failure hits that
    // object's write and not the one before it.
    testing::LimitedSink sink(at + 3, SIZE_MAX, true);
    // The conditional yields a temporary, and binding it to a const reference keeps it alive
    // through the write. The document must match the options that made the reference file, or the
    // offsets would not line up.
    const auto& document = c.options == &o ? doc : testing::document_of({{testing::tag("P", 0), cmd::EndTag{}}});
    const auto st = write_pdf_to(document, nullptr, *c.options, sink);
    ASSERT_FALSE(st) << c.object;
    EXPECT_EQ(st.error().message, "disk full");
    // Everything up to the limit must have arrived, and nothing after it: the sink holds exactly
    // the matching prefix of the reference file.
    EXPECT_EQ(sink.data, c.file->substr(0, at + 3)) << c.object;
  }
}

TEST(ProfileFiles, EveryProfilePassesTheCheckerAndItsXmpReadsBack) {
  const auto icc = srgb_profile();
  if (!icc) GTEST_SKIP() << "no sRGB profile in /usr/share/color/icc";
  const std::vector<Command> page = {testing::tag("P", 0), cmd::DrawRect{pt(10), pt(10), pt(50), pt(20)},
                                     cmd::EndTag{}};
  // Casts each number below kProfileCount to a profile, so the enumerators must run from 0 without
  // gaps for a new profile to be covered here automatically.
  for (std::uint8_t v = 0; v < kProfileCount; ++v) {
    const auto profile = static_cast<PdfProfile>(v);
    PdfOptions o;
    o.pdf_profile = profile;
    o.output_intent = srgb_intent(*icc);
    o.document_lang = "en-US";
    o.document_title = "Profiles & \"quotes\" \xC3\xA9";
    const std::string pdf = pdf_of(testing::document_of({page, page}), o);
    SCOPED_TRACE(std::string(profile_name(profile)));
    EXPECT_QPDF_CLEAN(pdf);
    const auto meta = tool_output("pdfinfo -meta", pdf);
    ASSERT_TRUE(meta);
    // Profile none is still written and read by both tools, but it must carry neither metadata nor
    // the output intent that was set, so the packet checks below do not apply.
    if (profile == PdfProfile::None) {
      EXPECT_EQ(pdf.find("/Metadata"), std::string::npos);
      EXPECT_EQ(pdf.find("/OutputIntents"), std::string::npos);
      continue;
    }
    // The version follows from the options, so it is computed here the same way for the expected
    // packet. Comparing with build_xmp_metadata shows that the packet reaches the file intact; its
    // exact wording is fixed by the Xmp tests.
    const PdfVersion version = effective_pdf_version(o);
    const std::string xmp = build_xmp_metadata(profile, version, o.document_lang, o.document_title);
    EXPECT_NE(meta->find(xmp), std::string::npos) << *meta;
    EXPECT_NE(xmp.find("pdf:PDFVersion=\"" + std::string(version_text(version)) + "\""), std::string::npos);
    EXPECT_NE(xmp.find("Profiles &amp; &quot;quotes&quot; \xC3\xA9"), std::string::npos);
    // The packet is stored as it is, never compressed.
    EXPECT_NE(pdf.find("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" +
                       xmp + "\nendstream"),
              std::string::npos);
    EXPECT_NE(pdf.find(" /OutputIntents ["), std::string::npos);
    if (profile == PdfProfile::Pdfua1 || profile == PdfProfile::Wtpdf1a || profile == PdfProfile::Pdfvt1) {
      // An XML reader of its own parses the packet.
      const auto read = tool_output(
          "/usr/bin/python3 -c \"import sys, pypdf; x = pypdf.PdfReader(sys.argv[1]).xmp_metadata; "
          "sys.stdout.buffer.write((x.dc_title['x-default'] + '|' + ','.join(x.dc_language) + '|' + "
          "x.pdf_producer + '|' + x.xmp_create_date.isoformat()).encode())\"",
          pdf);
      // The title comes back unescaped, which proves that the entities decode to the original
      // text. The script writes encoded bytes to the raw output so that the é does not depend on
      // the locale, and the date is read back without its zone suffix.
      EXPECT_EQ(read, "Profiles & \"quotes\" \xC3\xA9|en-US|QuireVane|1970-01-01T00:00:00");
    }
  }
}

}  // namespace
}  // namespace qv::pdf
