/*
 * Turns PDF files into plain report records along two routes. The inspection and template reports
 * go through inspect_pdf_path and judge a file by its composition issues, while the text, reading
 * order and catalog flag reports load a document and walk it directly. The two chunk-based reports
 * have no error return: a load failure becomes a warning, and ok keeps its initial false until the
 * page loop has finished. The catalog functions form a pair, the first checking and inspecting the
 * items and the second summing up the resulting entries. The structure trace joins counts over the
 * raw file bytes with the parsed catalog flags.
 */
#include "pdfops/reports.h"

#include <chrono>
#include <set>

#include "pdfops/inspection.h"
#include "pdfread/text_chunks.h"
#include "util/utf8.h"

namespace qv::pdfops {

using pdfread::PdfDocument;
using pdfread::PdfObject;
using pdfread::PdfObjectKind;

namespace {

// Trims Unicode white space at both ends.
std::string trim(std::string_view s) { return std::string(util::trim_unicode_white_space(s)); }

// A document loaded from a path, for the reports that never raise: the read
// and the load failures give one message.
util::Result<PdfDocument, std::string> load_path(const std::string& path) {
  auto bytes = pdfread::read_regular_file(path);
  if (!bytes) return util::unexpected("failed to read pdf: " + bytes.error().message);
  // The bytes are moved into the document, so they are not available here afterwards. A load
  // failure keeps the reader's own message, without the prefix that a read failure gets.
  auto doc = PdfDocument::load(std::move(*bytes));
  if (!doc) return util::unexpected(doc.error().message);
  return std::move(*doc);
}

// Turns a page number counted from 1 into an index counted from 0. Zero stays 0, since subtracting
// from an unsigned 0 would wrap to the largest value.
std::uint32_t index_of(std::uint32_t page) { return page == 0 ? 0 : page - 1; }

}  // namespace

std::uint64_t unix_ms_now() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  // Must come before the casts to unsigned below, where a negative count would become a huge
  // number.
  if (d.count() < 0) return 0;
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - s);
  // Whole seconds and the rest are converted apart, and the part below a millisecond is cut off:
  // 1.2345678 s gives 1 * 1000 + 234567800 / 1000000 = 1234.
  return static_cast<std::uint64_t>(s.count()) * 1000 + static_cast<std::uint64_t>(ns.count()) / 1'000'000;
}

CompositionVerdict composition_verdict(const PdfInspection& inspection) {
  CompositionVerdict v;
  for (PdfInspectErrorKind k : composition_issues(inspection)) v.issues.emplace_back(inspect_error_code(k));
  v.supported = v.issues.empty();
  return v;
}

util::Result<InspectPdfReport, PdfInspectError> inspect_pdf_report(const std::string& path) {
  auto r = inspect_pdf_path(path);
  if (!r) return util::unexpected(r.error());
  InspectPdfReport report;
  report.path = path;
  // The verdict reads the inspection, so it has to be taken before the next line moves that
  // inspection away.
  report.composition = composition_verdict(*r);
  report.inspection = std::move(*r);
  return report;
}

std::string catalog_error_text(const TemplateCatalogError& e) {
  if (const auto* s = std::get_if<std::string>(&e)) return *s;
  return std::get<PdfInspectError>(e).display();
}

// Stops at the first bad item and returns no partial list. A template with composition issues is
// not an error here: its issues are stored in the entry and counted later by
// template_catalog_report.
util::Result<std::vector<TemplateCatalogEntry>, TemplateCatalogError> validate_template_catalog(
    const std::vector<TemplateCatalogItem>& items) {
  if (items.empty()) return util::unexpected(TemplateCatalogError{std::string("template catalog cannot be empty")});
  std::vector<TemplateCatalogEntry> out;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string id = trim(items[i].template_id);
    if (id.empty()) {
      return util::unexpected(
          TemplateCatalogError{"template catalog item " + std::to_string(i) + " has empty template_id"});
    }
    // Uniqueness is judged on the trimmed id, so "a" and " a " collide, while "a" and "A" count as
    // different.
    if (!ids.insert(id).second) {
      return util::unexpected(TemplateCatalogError{"duplicate template_id in template catalog: " + id});
    }
    std::string path = trim(items[i].pdf_path);
    if (path.empty()) {
      return util::unexpected(TemplateCatalogError{"template catalog item " + std::to_string(i) + " has empty pdf_path"});
    }
    auto inspection = inspect_pdf_path(path);
    if (!inspection) return util::unexpected(TemplateCatalogError{inspection.error()});
    TemplateCatalogEntry e{std::move(id), std::move(path), std::move(*inspection), {}};
    // Read from e.inspection because the local inspection has already been moved into the entry.
    e.issues = composition_issues(e.inspection);
    out.push_back(std::move(e));
  }
  return out;
}

// Takes the issues as stored in the entries and opens no file. The report's ok stays true even
// when some templates are incompatible.
TemplateCatalogReport template_catalog_report(const std::vector<TemplateCatalogEntry>& entries) {
  TemplateCatalogReport r;
  for (const TemplateCatalogEntry& e : entries) {
    TemplateReportEntry t;
    t.template_id = e.template_id;
    t.path = e.pdf_path;
    t.pdf_version = e.inspection.pdf_version;
    t.page_count = e.inspection.page_count;
    t.encrypted = e.inspection.encrypted;
    t.file_size_bytes = e.inspection.file_size_bytes;
    for (PdfInspectErrorKind k : e.issues) t.composition.issues.emplace_back(inspect_error_code(k));
    t.composition.supported = e.issues.empty();
    if (t.composition.supported) ++r.metrics.compatible_templates;
    r.metrics.total_template_pages += t.page_count;
    r.templates.push_back(std::move(t));
  }
  r.metrics.templates = r.templates.size();
  // Cannot wrap below zero, because the loop raises the compatible count at most once per entry.
  r.metrics.incompatible_templates = r.metrics.templates - r.metrics.compatible_templates;
  return r;
}

PageTextExtractReport extract_pdf_page_texts(const std::string& pdf_path) {
  PageTextExtractReport r;
  r.pdf_path = pdf_path;
  r.extractor = pdfread::kExtractorName;
  r.generated_at_unix_ms = unix_ms_now();
  auto doc = load_path(pdf_path);
  if (!doc) {
    r.warnings.push_back({"PDF_PARSE_ERROR", std::nullopt, doc.error()});
    return r;
  }
  auto pages = doc->pages();
  if (!pages) {
    r.warnings.push_back({"PDF_PARSE_ERROR", std::nullopt, pages.error().message});
    return r;
  }
  bool unreadable_page = false;
  // One cache serves the whole page loop and belongs to this document's run.
  pdfread::PdfFontCache fonts;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    const auto number = static_cast<std::uint32_t>(i + 1);
    PageTextEntry p;
    p.page = number;
    p.page_index = index_of(number);
    bool failed = false;
    for (const pdfread::TextChunk& c : pdfread::extract_page_text_chunks(*doc, (*pages)[i], &fonts)) {
      // Counts error and blank chunks too, so chunk_count can exceed non_empty_chunk_count.
      ++p.chunk_count;
      if (c.is_error) {
        r.warnings.push_back({"PAGE_TEXT_CHUNK_ERROR", number, c.text});
        failed = true;
        continue;
      }
      const std::string t = trim(c.text);
      if (t.empty()) continue;
      if (!p.text.empty()) p.text += '\n';
      p.text += t;
      ++p.non_empty_chunk_count;
    }
    // This is the byte length of the joined text, separators included: chunks "ab", " " and "cd"
    // give "ab\ncd", so 5, with 3 chunks of which 2 are non-empty.
    p.char_count = p.text.size();
    if (!p.text.empty()) {
      ++r.summary.non_empty_pages;
      r.summary.total_chars += p.char_count;
    }
    // A page whose text could not be read is not a page without text.
    if (failed && p.text.empty()) unreadable_page = true;
    r.pages.push_back(std::move(p));
  }
  // A page that had a chunk error but still gave some text does not clear ok; its warning remains
  // in the report.
  r.ok = !unreadable_page;
  r.summary.page_count = pages->size();
  return r;
}

ReadingOrderTrace build_pdf_reading_order_trace(const std::string& pdf_path) {
  ReadingOrderTrace r;
  r.pdf_path = pdf_path;
  r.generated_at_unix_ms = unix_ms_now();
  r.extractor = pdfread::kExtractorName;
  auto doc = load_path(pdf_path);
  std::vector<pdfread::ObjectId> pages;
  if (doc) {
    auto p = doc->pages();
    if (!p) {
      r.warnings.push_back({"PDF_PARSE_ERROR", std::nullopt, p.error().message});
      return r;
    }
    pages = std::move(*p);
  } else {
    r.warnings.push_back({"PDF_PARSE_ERROR", std::nullopt, doc.error()});
    return r;
  }
  pdfread::PdfFontCache fonts;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto number = static_cast<std::uint32_t>(i + 1);
    ReadingPage p;
    p.page = number;
    p.page_index = index_of(number);
    std::uint64_t counter = 0;
    for (const pdfread::TextChunk& c : pdfread::extract_page_text_chunks(*doc, pages[i], &fonts)) {
      // The index is taken before the error and blank checks, so a block keeps its position among
      // all chunks of the page. Chunks "A", an error, " " and "B" give blocks with indexes 0 and
      // 3.
      const std::uint64_t index = counter++;
      if (c.is_error) {
        // The page number goes into the message, because the page field is left empty in this
        // report.
        r.warnings.push_back({"READING_TRACE_CHUNK_ERROR", std::nullopt,
                              "page " + std::to_string(number) + ": " + c.text});
        continue;
      }
      std::string t = trim(c.text);
      if (!t.empty()) p.blocks.push_back({index, std::move(t)});
    }
    p.block_count = p.blocks.size();
    r.summary.total_blocks += p.block_count;
    if (p.block_count > 0) ++r.summary.non_empty_pages;
    r.pages.push_back(std::move(p));
  }
  // Reached once the pages have been listed; chunk errors leave warnings but do not make ok false.
  r.ok = true;
  r.summary.page_count = pages.size();
  return r;
}

util::Result<CatalogFlags, std::string> read_pdf_catalog_flags(const std::string& path) {
  auto loaded = load_path(path);
  if (!loaded) return util::unexpected(loaded.error());
  PdfDocument& doc = *loaded;
  CatalogFlags f;
  auto pages = doc.pages();
  // A page list that cannot be read gives 0 here instead of failing the call.
  f.page_count = pages ? pages->size() : 0;
  const PdfObject trailer = doc.trailer();
  // References are followed with the reader's bound: a loop or an overlong
  // chain is an error, never a hang.
  auto resolved = [&](const PdfObject& dict, std::string_view key) -> util::Result<std::optional<PdfObject>, std::string> {
    auto v = doc.get(dict, key);
    // A missing key is a success with an empty optional, which callers must tell apart from an
    // error while resolving.
    if (!v) return std::optional<PdfObject>{};
    auto r = doc.resolve(*v);
    if (!r) return util::unexpected(r.error().message);
    return std::optional<PdfObject>{std::move(*r)};
  };
  auto root = resolved(trailer, "Root");
  if (!root) return util::unexpected(root.error());
  if (*root && (*root)->is(PdfObjectKind::Dictionary)) {
    const PdfObject& catalog = **root;
    // These flags record that the key is there, whatever its value. If the root is missing or not
    // a dictionary, they all stay false.
    f.struct_tree_root_present = doc.get(catalog, "StructTreeRoot").has_value();
    f.lang_token_present = doc.get(catalog, "Lang").has_value();
    f.mark_info_present = doc.get(catalog, "MarkInfo").has_value();
    if (f.mark_info_present) {
      auto mark = resolved(catalog, "MarkInfo");
      if (!mark) return util::unexpected(mark.error());
      if (*mark && (*mark)->is(PdfObjectKind::Dictionary)) {
        auto marked = doc.get(**mark, "Marked");
        // Needs a Boolean that is true; a missing entry or another type gives false.
        f.marked_true_present = marked && marked->is(PdfObjectKind::Boolean) && marked->boolean();
      }
    }
  }
  auto info = resolved(trailer, "Info");
  if (!info) return util::unexpected(info.error());
  if (*info && (*info)->is(PdfObjectKind::Dictionary)) f.title_token_present = doc.get(**info, "Title").has_value();
  // A PDF 2.0 file gives its title in the XMP alone.
  if (!f.title_token_present) {
    // If the facts cannot be read, the title simply counts as absent and the call still succeeds.
    const auto facts = read_catalog_facts(doc);
    f.title_token_present = facts && xmp_has_title(facts->xmp);
  }
  return f;
}

util::Result<StructureTrace, std::string> build_pdf_structure_trace(const std::string& pdf_path) {
  StructureTrace r;
  r.pdf_path = pdf_path;
  r.extractor = pdfread::kExtractorName;
  r.generated_at_unix_ms = unix_ms_now();
  auto bytes = pdfread::read_regular_file(pdf_path);
  if (!bytes) return util::unexpected("failed to read pdf: " + bytes.error().message);
  const std::string_view buf(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Searches the file bytes as stored, so names inside compressed streams are not counted. This
  // runs before parsing, which lets a file that fails to parse still report its counts and length.
  for (const char* key : kStructureTokens) {
    r.token_counts.emplace_back(key, count_occurrences(buf, "/" + std::string(key)));
  }
  r.summary.bytes_len = bytes->size();
  // Reads and loads the file a second time from its path; a failure at this point becomes a
  // warning with ok left false, not an error result.
  auto flags = read_pdf_catalog_flags(pdf_path);
  if (flags) {
    r.ok = true;
    r.summary.struct_tree_root_present = flags->struct_tree_root_present;
    r.summary.mark_info_present = flags->mark_info_present;
    r.summary.marked_true_present = flags->marked_true_present;
    r.summary.lang_token_present = flags->lang_token_present;
    r.summary.title_token_present = flags->title_token_present;
  } else {
    r.warnings.push_back({"PDF_PARSE_ERROR", std::nullopt, flags.error()});
  }
  return r;
}

}  // namespace qv::pdfops
