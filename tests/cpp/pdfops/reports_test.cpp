/*
 * Checks the reports built on top of inspection and text reading: the composition verdict, the
 * template catalog, page texts, reading order and structure tokens. Each test writes small PDFs to
 * temporary files, because the report functions take paths, and removes them at the end. The
 * reports differ in how they fail: some return an error, while others return a report with ok set
 * to false and a warning.
 */
#include "pdfops/reports.h"

#include <gtest/gtest.h>

#include "pdfops_support.h"

namespace qv::pdfops {
namespace {

using testing::raw_pdf;

std::string pages_pdf(int n) { return testing::our_pdf(pdf::PdfProfile::None, n); }

TEST(InspectReport, CompositionVerdict) {
  const auto file = testing::write_temp("one", pages_pdf(1));
  auto r = inspect_pdf_report(file.string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, file.string());
  EXPECT_EQ(r->composition, (CompositionVerdict{true, {}}));
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->inspection.pdfvt_mod_date_matches_xmp, std::nullopt);
  // A default inspection has zero pages, so setting encrypted raises both issues. The verdict
  // lists encryption first, and the rejection message names that first issue alone.
  PdfInspection both;
  both.encrypted = true;
  EXPECT_EQ(composition_verdict(both),
            (CompositionVerdict{false, {"PDF_ENCRYPTED_UNSUPPORTED", "PDF_EMPTY_OR_NO_PAGES"}}));
  EXPECT_EQ(pdf_asset_rejection_message(both)->kind, PdfInspectErrorKind::Encrypted);
  // The path reaches the file system unchanged, blanks included.
  EXPECT_EQ(inspect_pdf_report(" " + file.string()).error().kind, PdfInspectErrorKind::Io);
  std::filesystem::remove(file);
}

TEST(TemplateCatalog, ValidationErrors) {
  const auto file = testing::write_temp("tpl", pages_pdf(1));
  const std::string good = file.string();
  const struct {
    // Items are checked completely one after the other. In the last case the missing file of item
    // 0 is reported before the blank path of item 1. Ids are compared after trimming, so "a" and "
    // a " collide, and the message shows the trimmed id.
    std::vector<TemplateCatalogItem> items;
    std::string error;
  } cases[] = {
      {{}, "template catalog cannot be empty"},
      {{{"  ", good}}, "template catalog item 0 has empty template_id"},
      {{{"a", good}, {" a ", good}}, "duplicate template_id in template catalog: a"},
      {{{"a", good}, {"b", " "}}, "template catalog item 1 has empty pdf_path"},
      {{{"a", "/nonexistent.pdf"}, {"b", " "}}, "PDF_IO_ERROR: No such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = validate_template_catalog(c.items);
    ASSERT_FALSE(r);
    EXPECT_EQ(catalog_error_text(r.error()), c.error);
  }
  // Ids are case-sensitive, and two templates may share one file.
  EXPECT_TRUE(validate_template_catalog({{"A", good}, {"a", good}}));
  auto trimmed = validate_template_catalog({{" id\t", " " + good + " "}});
  ASSERT_TRUE(trimmed);
  EXPECT_EQ((*trimmed)[0].template_id, "id");
  EXPECT_EQ((*trimmed)[0].pdf_path, good);
  std::filesystem::remove(file);
}

TEST(TemplateCatalog, ReportAndMetrics) {
  if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const auto one = testing::write_temp("one", pages_pdf(1));
  const auto three = testing::write_temp("three", pages_pdf(3));
  const auto two = testing::write_temp("two", pages_pdf(2));
  const auto enc = testing::temp_file("enc");
  ASSERT_TRUE(testing::run_command("qpdf --encrypt '' o 256 -- '" + two.string() + "' '" + enc.string() + "'"));
  // Validation accepts the encrypted file; it is the report that marks it as unfit for
  // composition.
  auto entries = validate_template_catalog({{"one", one.string()}, {"three", three.string()}, {"enc", enc.string()}});
  ASSERT_TRUE(entries);
  const TemplateCatalogReport r = template_catalog_report(*entries);
  // One unusable template does not make the whole report fail.
  EXPECT_TRUE(r.ok);
  // Three templates, two of them usable and one not, with 1 + 3 + 2 = 6 pages: the pages of the
  // encrypted file count too.
  EXPECT_EQ(r.metrics, (TemplateCatalogMetrics{3, 2, 1, 6}));
  ASSERT_EQ(r.templates.size(), 3u);
  EXPECT_EQ(r.templates[2].template_id, "enc");
  EXPECT_EQ(r.templates[2].composition, (CompositionVerdict{false, {"PDF_ENCRYPTED_UNSUPPORTED"}}));
  EXPECT_EQ(r.templates[1].page_count, 3u);
  for (const auto& p : {one, three, two, enc}) std::filesystem::remove(p);
}

TEST(PageTextReport, PagesSummaryAndWarnings) {
  const std::string helv = "<< /Font << /F1 10 0 R >> >>";
  const std::map<int, std::string> font = {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  // Three strings shown on separate lines. The blanks around "Hello" are there to be trimmed, and
  // the hex string holds bytes above ASCII.
  const auto file = testing::write_temp(
      "text", testing::one_page_pdf("BT /F1 10 Tf 72 700 Td (  Hello  ) Tj 0 -20 Td (world) Tj 0 -20 Td "
                                    "<C3A9C3A9> Tj ET",
                                    helv, font));
  const PageTextExtractReport r = extract_pdf_page_texts(file.string());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.extractor, "quirevane-pdfread");
  EXPECT_GT(r.generated_at_unix_ms, 0u);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(r.pages[0].page_index, 0u);
  EXPECT_EQ(r.pages[0].page, 1u);
  // Latin-1 bytes of the simple font: four characters, two bytes each.
  EXPECT_EQ(r.pages[0].text, "Hello\nworld\n\u00C3\u00A9\u00C3\u00A9");
  // The count is in UTF-8 bytes, line breaks included, not in characters: 5 + 1 + 5 + 1 + 8 = 20,
  // although the last line shows four characters.
  EXPECT_EQ(r.pages[0].char_count, 5u + 1 + 5 + 1 + 8);
  EXPECT_EQ(r.pages[0].chunk_count, 3u);
  EXPECT_EQ(r.summary.page_count, 1u);
  EXPECT_EQ(r.summary.non_empty_pages, 1u);
  EXPECT_EQ(r.summary.total_chars, r.pages[0].char_count);
  EXPECT_TRUE(r.warnings.empty());

  // The font resource points to object 77, which the file does not contain.
  const auto bad_font = testing::write_temp("badfont", testing::one_page_pdf("BT /F1 9 Tf (x) Tj ET", "<< /Font << /F1 77 0 R >> >>"));
  const PageTextExtractReport b = extract_pdf_page_texts(bad_font.string());
  // Its text could not be read: not a success with an empty text.
  EXPECT_FALSE(b.ok);
  ASSERT_EQ(b.warnings.size(), 1u);
  EXPECT_EQ(b.warnings[0], (FileReportWarning{"PAGE_TEXT_CHUNK_ERROR", 1, "pdf raster error: object ID 77 0 not found"}));
  // A chunk that failed still counts as a chunk, but not as a non-empty one.
  EXPECT_EQ(b.pages[0].chunk_count, 1u);
  EXPECT_EQ(b.pages[0].non_empty_chunk_count, 0u);

  // An unreadable path gives a report without pages and with one warning, so callers must look at
  // ok.
  const PageTextExtractReport missing = extract_pdf_page_texts("/nonexistent.pdf");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.pages.empty());
  ASSERT_EQ(missing.warnings.size(), 1u);
  EXPECT_EQ(missing.warnings[0].code, "PDF_PARSE_ERROR");
  // A FIFO is refused, not read for ever.
  EXPECT_FALSE(extract_pdf_page_texts("/dev/zero").ok);
  for (const auto& p : {file, bad_font}) std::filesystem::remove(p);
}

TEST(ReadingOrderTrace, BlocksIndicesAndWarnings) {
  // Object 11 announces deflated data but holds plain text, so drawing the form fails between the
  // two text blocks.
  const std::map<int, std::string> objs = {
      {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {11, testing::stream_object("/Subtype /Form /Filter /FlateDecode", "broken")}};
  // Chunks: a blank line, an error (the form), then a word with blanks.
  const auto file = testing::write_temp(
      "order", testing::one_page_pdf("BT /F1 10 Tf 72 700 Td (   ) Tj ET /X Do BT /F1 10 Tf 72 600 Td ( word ) Tj ET",
                                     "<< /Font << /F1 10 0 R >> /XObject << /X 11 0 R >> >>", objs));
  const ReadingOrderTrace r = build_pdf_reading_order_trace(file.string());
  // The word after the broken form was still read, so the trace succeeds and the form shows up as
  // a warning.
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.pages.size(), 1u);
  // The index counts chunks, not blocks: the blank line is 0, the error 1 and the word 2. Skipped
  // chunks leave gaps in the numbering.
  EXPECT_EQ(r.pages[0].blocks, (std::vector<ReadingBlock>{{2, "word"}}));
  EXPECT_EQ(r.pages[0].block_count, 1u);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].code, "READING_TRACE_CHUNK_ERROR");
  EXPECT_EQ(r.warnings[0].message.rfind("page 1: ", 0), 0u);
  EXPECT_EQ(r.summary.total_blocks, 1u);
  const ReadingOrderTrace missing = build_pdf_reading_order_trace("/nonexistent.pdf");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.extractor, "quirevane-pdfread");
  EXPECT_EQ(missing.warnings.size(), 1u);
  std::filesystem::remove(file);
}

TEST(StructureTrace, TokensAndFlags) {
  // The file can go before the result is checked, because the trace has been built by then.
  auto trace_of = [](const std::string& bytes) {
    const auto f = testing::write_temp("structure", bytes);
    auto r = build_pdf_structure_trace(f.string());
    std::filesystem::remove(f);
    EXPECT_TRUE(r);
    return r ? *r : StructureTrace{};
  };
  // Tokens are counted in the raw bytes, so the counts are filled in even though the text does not
  // parse as a PDF and ok is false.
  const StructureTrace text = trace_of("not a pdf /StructTreeRoot /StructElem /TRUE");
  EXPECT_FALSE(text.ok);
  ASSERT_EQ(text.warnings.size(), 1u);
  EXPECT_EQ(text.warnings[0].code, "PDF_PARSE_ERROR");
  EXPECT_EQ(text.token_counts[0], std::make_pair(std::string("StructTreeRoot"), std::uint64_t{1}));
  EXPECT_EQ(text.token_counts[1].second, 1u);
  // Matching is by prefix: the /TR token is found inside "/TRUE".
  EXPECT_EQ(text.token_counts[11], std::make_pair(std::string("TR"), std::uint64_t{1}));

  // /Marked refers to object 5, which holds true, but the flag is expected to be false: the
  // reference is not followed. The null structure tree root still counts as present.
  const StructureTrace marked_ref = trace_of(raw_pdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot null /MarkInfo << /Marked 5 0 R >> >>"},
       {2, "<< /Type /Pages /Kids [] >>"},
       {5, "true"}}));
  EXPECT_TRUE(marked_ref.ok);
  EXPECT_TRUE(marked_ref.summary.struct_tree_root_present);
  EXPECT_TRUE(marked_ref.summary.mark_info_present);
  EXPECT_FALSE(marked_ref.summary.marked_true_present);
  EXPECT_FALSE(marked_ref.summary.title_token_present);

  const StructureTrace tagged = trace_of(testing::our_pdf(pdf::PdfProfile::Pdfua1));
  EXPECT_TRUE(tagged.ok);
  EXPECT_TRUE(tagged.summary.struct_tree_root_present && tagged.summary.marked_true_present &&
              tagged.summary.lang_token_present && tagged.summary.title_token_present);

  // A catalog reference to a missing object fails the flags, not the call.
  const StructureTrace dangling =
      trace_of(raw_pdf({{2, "<< /Type /Pages /Kids [] >>"}}, "/Root 1 0 R"));
  EXPECT_FALSE(dangling.ok);
  EXPECT_EQ(dangling.warnings.size(), 1u);

  // A catalog whose body refers to itself ends, bounded.
  const StructureTrace self_ref = trace_of(raw_pdf({{5, "5 0 R"}}, "/Root 5 0 R"));
  EXPECT_FALSE(self_ref.summary.struct_tree_root_present);

  // Devices and FIFOs are refused instead of read for ever.
  EXPECT_EQ(build_pdf_structure_trace("/dev/zero").error(), "failed to read pdf: not a regular file");
  auto missing = build_pdf_structure_trace("/nonexistent.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to read pdf: No such file or directory");
}

}  // namespace
}  // namespace qv::pdfops
