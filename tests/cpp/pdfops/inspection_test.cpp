/*
 * Checks what PDF inspection reports for a buffer or a path: claimed standards, the blockers that
 * go with them, page count, encryption, the PDF/VT part graph and the kind of failure. Inputs come
 * from the project's own writer through our_pdf or from small object tables given to raw_pdf,
 * often with an XMP packet appended as a PDF comment. Most cases pass through inspect and compare
 * the result lists after join has flattened them into one string. Tests that expect an error or
 * need a real path call the inspection functions directly.
 */
#include "pdfops/inspection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pdfops_support.h"

namespace qv::pdfops {
namespace {

using testing::raw_pdf;

// Reports a failed inspection with EXPECT, since ASSERT needs a function returning void. The
// caller then goes on with a default PdfInspection, so its later checks can fail as well.
PdfInspection inspect(std::string_view bytes) {
  auto r = inspect_pdf_bytes(testing::bytes_of(bytes));
  EXPECT_TRUE(r) << (r ? "" : r.error().display());
  return r ? *r : PdfInspection{};
}

// Keeps the order of the list, so comparing the joined text also checks the order: {"a", "b"}
// gives "a,b" and an empty list gives "". The comma depends on s being non-empty, so a leading
// empty element leaves no trace.
std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += (s.empty() ? "" : ",") + e;
  return s;
}

TEST(Inspection, OurProfiles) {
  const struct {
    pdf::PdfProfile profile;
    std::string claims;
  } cases[] = {
      {pdf::PdfProfile::None, ""},
      {pdf::PdfProfile::Pdfa1a, "pdfa1a,tagged"},
      {pdf::PdfProfile::Pdfa1b, "pdfa1b"},
      {pdf::PdfProfile::Pdfa2a, "pdfa2a,tagged"},
      {pdf::PdfProfile::Pdfa2b, "pdfa2b"},
      {pdf::PdfProfile::Pdfa2u, "pdfa2u"},
      {pdf::PdfProfile::Pdfa3a, "pdfa3a,tagged"},
      {pdf::PdfProfile::Pdfa3b, "pdfa3b"},
      {pdf::PdfProfile::Pdfa3u, "pdfa3u"},
      {pdf::PdfProfile::Pdfa4, "pdfa4"},
      {pdf::PdfProfile::Pdfa4e, "pdfa4e"},
      {pdf::PdfProfile::Pdfa4f, "pdfa4f"},
      {pdf::PdfProfile::Pdfx4, "pdfx4"},
      {pdf::PdfProfile::Pdfua1, "pdfua1"},
      {pdf::PdfProfile::Pdfua2, "pdfua2"},
      {pdf::PdfProfile::Pdfvt1, "pdfvt1,pdfx4"},  // PDF/VT-1 files are PDF/X-4 files too
      {pdf::PdfProfile::Tagged, "tagged"},
      {pdf::PdfProfile::Wtpdf1r, "tagged,wtpdf1r"},
      {pdf::PdfProfile::Wtpdf1a, "tagged,wtpdf1a"},
  };
  for (const auto& c : cases) {
    const std::string pdf = testing::our_pdf(c.profile, 2);
    // our_pdf returns an empty string when the writer fails; stopping here keeps that from looking
    // like an inspection error.
    ASSERT_FALSE(pdf.empty()) << pdf::profile_name(c.profile);
    const PdfInspection r = inspect(pdf);
    const std::string name(pdf::profile_name(c.profile));
    EXPECT_EQ(join(r.claims), c.claims) << name;
    EXPECT_EQ(join(r.seed_blockers), "") << name;
    EXPECT_EQ(r.page_count, 2u) << name;
    EXPECT_FALSE(r.encrypted) << name;
    EXPECT_EQ(r.file_size_bytes, pdf.size()) << name;
    EXPECT_TRUE(r.warnings.empty());
    const bool vt = c.profile == pdf::PdfProfile::Pdfvt1;
    EXPECT_EQ(r.pdfvt_dpart_graph_valid, vt) << name;
    EXPECT_EQ(r.page_dpart_present, vt) << name;
    // The date comparison has three states: for the profiles other than PDF/VT the result is
    // unset, not false.
    EXPECT_EQ(r.pdfvt_mod_date_matches_xmp, vt ? std::optional<bool>(true) : std::nullopt) << name;
  }
}

// --- claims and blockers ---------------------------------------------------

// An XMP packet whose one description carries `attrs` and holds `body`.
std::string xmp(std::string_view attrs, std::string_view body = "") {
  // The prefixes used by the cases are declared here, so attrs and body need no declarations of
  // their own. Both are pasted in unescaped and must be valid markup, unless a case wants a broken
  // packet.
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
         " xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\""
         " xmlns:pdfvtid=\"http://www.npes.org/pdfvt/ns/id/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
         " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdfd=\"http://pdfa.org/declarations/\" " +
         std::string(attrs) + ">" + std::string(body) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A one-page file whose catalog carries `catalog_extra` and whose bytes hold
// `text` in a comment.
std::string with_text(std::string_view text, std::string_view catalog_extra = "") {
  // The comment goes behind the finished file, so no earlier byte moves and offsets written by
  // raw_pdf stay right. A line break inside text would end the PDF comment early; xmp returns a
  // single line.
  std::string pdf = raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_extra) + " >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R >>"}});
  return pdf + "% " + std::string(text) + "\n";
}

TEST(Inspection, ClaimsAndBlockers) {
  const std::string oi = "/OutputIntents []";
  // The structure tree root is null on purpose: the "tagged" case still expects the claim and no
  // blocker, so the presence of the key counts, not its value.
  const std::string tags = "/StructTreeRoot null /MarkInfo << /Marked true >>";
  const std::string ua_reuse = "http://pdfa.org/declarations/wtpdf#reuse1.0";
  const std::string ua_access = "http://pdfa.org/declarations/wtpdf#accessibility1.0";
  // The conformsTo element sits inside a full declarations bag. The "wtpdf1a" case has the bare
  // element instead, which still yields the claim but adds wtpdf_missing_pdf_declaration.
  const std::string declared = "<pdfd:declarations><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfd:conformsTo>" +
                               ua_reuse + "</pdfd:conformsTo></rdf:li></rdf:Bag></pdfd:declarations>";
  // In "two parts" the single conformance A applies to both part numbers, so 1 and 2 become pdfa1a
  // and pdfa2a. With a PDF/UA claim the separate "tagged" claim is not expected, while the WTPDF
  // rows keep it.
  const struct {
    std::string label;
    std::string text;
    std::string catalog;
    // Sorted by name, whatever the order in the packet: "sorted" writes pdfuaid before pdfaid and
    // still expects "pdfa2a,pdfua1".
    std::string claims;
    // In the order the inspection emits them, which is not alphabetical: struct_tree_root comes
    // before mark_info and lang.
    std::string blockers;
  } cases[] = {
      {"pdfa2b", xmp("pdfaid:part=\"2\" pdfaid:conformance=\"B\""), oi, "pdfa2b", ""},
      {"pdfa2b without intent", xmp("pdfaid:part=\"2\" pdfaid:conformance=\"B\""), "", "pdfa2b",
       "profile_requires_output_intent"},
      {"pdfa4", xmp("pdfaid:part=\"4\" pdfaid:rev=\"2020\""), oi, "pdfa4", ""},
      {"pdfa4f", xmp("pdfaid:part=\"4\" pdfaid:rev=\"2020\" pdfaid:conformance=\"F\""), oi, "pdfa4f",
       "pdfa4f_missing_embedded_files"},
      {"two parts", xmp("", "<pdfaid:part>1</pdfaid:part><pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"),
       oi, "pdfa1a,pdfa2a", "pdfa_missing_struct_tree_root,pdfa_missing_mark_info,pdfa_missing_lang"},
      {"tagged", "", tags, "tagged", ""},
      {"tagged ua1", xmp("pdfuaid:part=\"1\""), tags, "pdfua1", "pdfua_missing_lang,pdfua_missing_title"},
      {"ua1 with an empty title", xmp("pdfuaid:part=\"1\"", "<dc:title><rdf:Alt><rdf:li> </rdf:li></rdf:Alt></dc:title>"),
       tags + " /Lang (en)", "pdfua1", "pdfua_missing_title"},
      {"ua1 with a blank language", xmp("pdfuaid:part=\"1\"", "<dc:title>T</dc:title>"), tags + " /Lang ( )", "pdfua1",
       "pdfua_missing_lang"},
      // Tokens outside any packet claim nothing.
      {"bare tokens", "pdfuaid:part=\"1\" pdfaid:part=\"2\" pdfaid:conformance=\"B\"", tags, "tagged", ""},
      {"wtpdf1a", xmp("", "<pdfd:conformsTo>" + ua_access + "</pdfd:conformsTo>"), tags, "tagged,wtpdf1a",
       "pdfua_missing_lang,pdfua_missing_title,wtpdf_missing_pdf_declaration"},
      {"wtpdf1r declared", xmp("", declared + "<dc:title/>"), tags + " /Lang (en)", "tagged,wtpdf1r",
       "pdfua_missing_title"},
      {"single quotes", xmp("pdfaid:part='2' pdfaid:conformance='B'"), oi, "pdfa2b", ""},
      {"elements", xmp("", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance> B </pdfaid:conformance>"), oi, "pdfa2b", ""},
      {"claim quoted in the title", xmp("", "<dc:title><rdf:Alt><rdf:li>pdfuaid:part=\"1\"</rdf:li></rdf:Alt></dc:title>"),
       tags, "tagged", ""},
      {"sorted", xmp("pdfuaid:part=\"1\" pdfaid:part=\"2\" pdfaid:conformance=\"A\"", "<dc:title/>"),
       oi + " " + tags + " /Lang (x)", "pdfa2a,pdfua1", "pdfua_missing_title"},
      {"x4", xmp("", "<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>"), "", "pdfx4",
       "profile_requires_output_intent"},
      {"not well formed", xmp("pdfuaid:part=\"1\"", "<dc:title>"), tags, "tagged", ""},
  };
  for (const auto& c : cases) {
    const PdfInspection r = inspect(with_text(c.text, c.catalog));
    EXPECT_EQ(join(r.claims), c.claims) << c.label;
    EXPECT_EQ(join(r.seed_blockers), c.blockers) << c.label;
  }
}

// The nine blockers of a file whose part graph is unusable, in the order of emission, since the
// tests compare the joined text.
const char* kAllPart =
    "pdfvt_missing_dpart_root,pdfvt_missing_dpart,pdfvt_missing_page_dpart,pdfvt_invalid_dpart_root_node,"
    "pdfvt_invalid_dpart_parent,pdfvt_invalid_dpart_node_name_list,pdfvt_invalid_dpart_leaf,"
    "pdfvt_invalid_dpart_page_range,pdfvt_invalid_dpart_graph";

TEST(Inspection, PdfVtParts) {
  // The two dates are equal but quoted differently. The mismatch case below relies on that:
  // searching for 'D:1' with single quotes finds GTS_PDFVTModDate and leaves xmp:ModifyDate alone.
  const std::string vt = "pdfvtid:GTS_PDFVTVersion=\"PDF/VT-1\" pdfvtid:GTS_PDFVTModDate='D:1' xmp:ModifyDate=\"D:1\"";
  // Builds a file whose pages share one part node, object 11, which starts at the first page.
  // Pages take the numbers from 3 upwards, so seven fit (3 to 9); an eighth would overwrite the
  // part root in object 10.
  auto vt_file = [&](int pages, std::string node_extra, std::string catalog_part = "/DPartRoot 10 0 R") {
    std::map<int, std::string> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [] " + catalog_part + " >>"},
        {10, "<< /Type /DPartRoot /NodeNameList [/Document] /DPartRootNode 11 0 R >>"},
        {11, "<< /Type /DPart /Parent 10 0 R /Start 3 0 R " + node_extra + " >>"},
    };
    std::string kids;
    for (int i = 0; i < pages; ++i) {
      objs[3 + i] = "<< /Type /Page /Parent 2 0 R /DPart 11 0 R >>";
      kids += std::to_string(3 + i) + " 0 R ";
    }
    objs[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return raw_pdf(objs) + "% " + xmp(vt) + "\n";
  };
  PdfInspection one = inspect(vt_file(1, ""));
  EXPECT_TRUE(one.pdfvt_dpart_graph_valid);
  EXPECT_EQ(one.pdfvt_mod_date_matches_xmp, true);
  EXPECT_EQ(join(one.seed_blockers), "");
  // A part of one page must leave out /End, even if it names the right page. The bad range also
  // makes the graph as a whole invalid, hence two blockers.
  PdfInspection one_end = inspect(vt_file(1, "/End 3 0 R"));
  EXPECT_FALSE(one_end.pdfvt_dpart_page_range_valid);
  EXPECT_EQ(join(one_end.seed_blockers), "pdfvt_invalid_dpart_page_range,pdfvt_invalid_dpart_graph");
  PdfInspection two = inspect(vt_file(2, "/End 4 0 R"));
  EXPECT_TRUE(two.pdfvt_dpart_graph_valid);
  // A /DParts key spoils the leaf even when its value is null.
  PdfInspection leaf = inspect(vt_file(1, "/DParts null"));
  EXPECT_FALSE(leaf.pdfvt_dpart_leaf_valid);
  // A part root written as a direct dictionary counts as absent. Nothing below it is credited
  // then, not even the page's own /DPart entry, so the full list of part blockers appears.
  PdfInspection direct = inspect(vt_file(1, "", "/DPartRoot << /Type /DPartRoot >>"));
  EXPECT_FALSE(direct.dpart_root_present || direct.dpart_present || direct.page_dpart_present ||
               direct.pdfvt_dpart_node_name_list_valid || direct.pdfvt_dpart_graph_valid);
  EXPECT_EQ(join(direct.seed_blockers), kAllPart);
  // Differing dates come before the part blockers.
  std::string differ = vt_file(1, "", "/DPartRoot << >>");
  differ.replace(differ.find("'D:1'"), 5, "'D:2'");
  EXPECT_EQ(join(inspect(differ).seed_blockers), std::string("pdfvt_mod_date_mismatch,") + kAllPart);
  // No pages: every part blocker.
  const PdfInspection none = inspect(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [] >>"},
                                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}) + "% " + xmp(vt) + "\n");
  EXPECT_EQ(none.page_count, 0u);
  EXPECT_EQ(join(none.seed_blockers), kAllPart);
}

TEST(Inspection, ProbesAndQuotedValues) {
  // The font file names share a prefix, so a plain search for /FontFile would hit all three; a
  // total of 3 shows that none is counted twice.
  const PdfInspection r = inspect(with_text("(/FontFile2 /FontFile /FontFile3) /Metadata /Lang /EmbeddedFiles"));
  EXPECT_EQ(r.embedded_font_count, 3u);
  EXPECT_TRUE(r.metadata_present && r.embedded_files_present);
  // A /Lang outside the catalog is not the document's language.
  EXPECT_FALSE(r.lang_present || r.output_intent_present || r.struct_tree_root_present || r.pdf_declaration_present);
  // The first match wins and either quote character works. An empty quoted value is a value,
  // unlike a missing quote, an unclosed one or bytes that are not UTF-8, which give nullopt.
  EXPECT_EQ(quoted_value_after("a=\"x\" a=\"y\"", "a="), "x");
  EXPECT_EQ(quoted_value_after("a='' ", "a="), "");
  EXPECT_EQ(quoted_value_after("a=x", "a="), std::nullopt);
  EXPECT_EQ(quoted_value_after("a=\"x", "a="), std::nullopt);
  EXPECT_EQ(quoted_value_after("a=\"\xFF\"", "a="), std::nullopt);
  // Matches may overlap: "aa" starts at offsets 0, 1 and 2.
  EXPECT_EQ(count_occurrences("aaaa", "aa"), 3u);
  // Binary buffers: NUL bytes do not end the search; a token at the very end counts.
  using namespace std::string_view_literals;
  // The sv suffix takes the length from the literal; a conversion from const char* would stop at
  // the first NUL and leave just "x".
  EXPECT_EQ(count_occurrences("x\0/Lang\0\xFF/Lang"sv, "/Lang"), 2u);
  EXPECT_TRUE(contains("\0\0/MarkInfo"sv, "/MarkInfo"));
  EXPECT_FALSE(contains("/MarkInf"sv, "/MarkInfo"));
  // An empty buffer without storage (an empty file) is searched safely.
  EXPECT_EQ(count_occurrences(std::string_view(), "/Lang"), 0u);
  EXPECT_FALSE(contains(std::string_view(), "/Lang"));
  // Three bytes against a token of five: a last start offset computed as the difference of the
  // sizes would wrap around in unsigned arithmetic.
  EXPECT_EQ(count_occurrences("/La"sv, "/Lang"), 0u);
}

TEST(Inspection, ErrorKinds) {
  auto missing = inspect_pdf_path("/nonexistent/file.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "PDF_IO_ERROR: No such file or directory");
  const auto dir = testing::temp_file("dir", "");
  std::filesystem::create_directories(dir);
  EXPECT_EQ(inspect_pdf_path(dir.string()).error().kind, PdfInspectErrorKind::Io);
  const auto fifo = testing::temp_file("fifo", "");
  // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test. The
  // file type has to be found out without waiting.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(inspect_pdf_path(fifo.string()).error().display(), "PDF_IO_ERROR: not a regular file");
  // A read to the end of this device would not finish.
  EXPECT_EQ(inspect_pdf_path("/dev/zero").error().kind, PdfInspectErrorKind::Io);
  for (std::string_view bad : {std::string_view(""), std::string_view("just some text\n")}) {
    auto r = inspect_pdf_bytes(testing::bytes_of(bad));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, PdfInspectErrorKind::Parse);
    EXPECT_EQ(r.error().display().rfind("PDF_PARSE_FAILED: ", 0), 0u);
  }
  const std::string ours = testing::our_pdf(pdf::PdfProfile::None);
  const auto file = testing::write_temp("plain", ours);
  auto ok = inspect_pdf_path(file.string());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->file_size_bytes, std::filesystem::file_size(file));
  EXPECT_TRUE(composition_issues(*ok).empty());
  EXPECT_EQ(pdf_asset_rejection_message(*ok), std::nullopt);
  std::filesystem::remove(fifo);
  std::filesystem::remove(file);
  std::filesystem::remove(dir);
}

TEST(Inspection, EncryptedAndPagelessFiles) {
  if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const auto plain = testing::write_temp("plain", testing::our_pdf(pdf::PdfProfile::None, 2));
  const auto enc = testing::temp_file("encrypted");
  // The user password is empty and the owner password is not, so the file opens without a password
  // and its 2 pages can be counted although it is encrypted. Encryption is therefore the single
  // issue listed.
  ASSERT_TRUE(testing::run_command("qpdf --encrypt '' owner 256 -- '" + plain.string() + "' '" + enc.string() + "'"));
  auto r = inspect_pdf_path(enc.string());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->encrypted);
  EXPECT_EQ(r->page_count, 2u);
  EXPECT_EQ(composition_issues(*r), (std::vector<PdfInspectErrorKind>{PdfInspectErrorKind::Encrypted}));
  EXPECT_EQ(pdf_asset_rejection_message(*r),
            (PdfInspectError{PdfInspectErrorKind::Encrypted, "encrypted pdf assets are not supported"}));

  const PdfInspection empty = inspect(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                               {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}));
  EXPECT_EQ(empty.page_count, 0u);
  EXPECT_EQ(pdf_asset_rejection_message(empty), (PdfInspectError{PdfInspectErrorKind::NoPages, "pdf has no pages"}));
  std::filesystem::remove(plain);
  std::filesystem::remove(enc);
}

TEST(Inspection, HostileFilesEndBounded) {
  const std::string ours = testing::our_pdf(pdf::PdfProfile::Tagged, 3);
  std::map<int, std::string> kids_cycle = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                           {2, "<< /Type /Pages /Kids [2 0 R 3 0 R] >>"},
                                           {3, "<< /Type /Page /Parent 2 0 R >>"}};
  // Two truncated files, a page tree that contains itself, and a million nested array openings,
  // which would exhaust the stack of a parser that recurses without a depth limit.
  const std::string files[] = {ours.substr(0, ours.size() * 2 / 3), ours.substr(0, 100), raw_pdf(kids_cycle),
                               "%PDF-1.7\n" + std::string(1'000'000, '[')};
  for (const std::string& f : files) {
    auto r = inspect_pdf_bytes(testing::bytes_of(f));
    // Failing and recovering are both acceptable; what matters is that the call returns and finds
    // no more pages than the three that were written.
    if (r) {
      EXPECT_LE(r->page_count, 3u);
    }
  }
  // Node 2 lists itself before page 3. Skipping the repeated node leaves page 3, counted once.
  EXPECT_EQ(inspect(raw_pdf(kids_cycle)).page_count, 1u);
}

}  // namespace
}  // namespace qv::pdfops
