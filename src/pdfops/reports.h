#pragma once
// The reports of the PDF-file functions as plain records. Each record's
// fields stand in the order of its report's keys, so the Python layer turns
// them into dictionaries field by field.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdfops/inspection.h"
#include "util/result.h"

namespace qv::pdfops {

// Milliseconds since 1970-01-01 UTC from the wall clock; 0 before 1970.
std::uint64_t unix_ms_now();

// --- inspect_pdf ---------------------------------------------------------

struct CompositionVerdict {
  bool supported = true;
  std::vector<std::string> issues;  // code texts
  bool operator==(const CompositionVerdict&) const = default;
};
CompositionVerdict composition_verdict(const PdfInspection& inspection);

// Keys: "path", then the inspection's fields ("pdf_version" ... "warnings",
// "profile" holding "claims" ... "seed_blockers"), "composition", "ok".
struct InspectPdfReport {
  std::string path;
  PdfInspection inspection;
  CompositionVerdict composition;
  bool ok = true;
};
util::Result<InspectPdfReport, PdfInspectError> inspect_pdf_report(const std::string& path);

// --- template catalogs ----------------------------------------------------

struct TemplateCatalogItem {
  std::string template_id;
  std::string pdf_path;
};

struct TemplateCatalogEntry {
  std::string template_id;  // trimmed
  std::string pdf_path;     // trimmed
  PdfInspection inspection;
  std::vector<PdfInspectErrorKind> issues;
};

// A validation message, or the inspection error of a template file.
using TemplateCatalogError = std::variant<std::string, PdfInspectError>;
std::string catalog_error_text(const TemplateCatalogError& e);

util::Result<std::vector<TemplateCatalogEntry>, TemplateCatalogError> validate_template_catalog(
    const std::vector<TemplateCatalogItem>& items);

struct TemplateReportEntry {
  std::string template_id;
  std::string path;
  std::string pdf_version;
  std::uint64_t page_count = 0;
  bool encrypted = false;
  std::uint64_t file_size_bytes = 0;
  std::vector<std::pair<std::string, std::string>> warnings;  // always empty
  CompositionVerdict composition;
};
struct TemplateCatalogMetrics {
  std::uint64_t templates = 0;
  std::uint64_t compatible_templates = 0;
  std::uint64_t incompatible_templates = 0;
  std::uint64_t total_template_pages = 0;
  bool operator==(const TemplateCatalogMetrics&) const = default;
};
struct TemplateCatalogReport {
  bool ok = true;
  std::vector<TemplateReportEntry> templates;
  TemplateCatalogMetrics metrics;
};
TemplateCatalogReport template_catalog_report(const std::vector<TemplateCatalogEntry>& entries);

// --- file-based reports ----------------------------------------------------

// One entry of "warnings": "code", then "page" for page-level entries of the
// page text report, then "message" (that report's order is code, page,
// message; the others carry no page).
struct FileReportWarning {
  std::string code;
  std::optional<std::uint32_t> page;
  std::string message;
  bool operator==(const FileReportWarning&) const = default;
};

struct PageTextEntry {
  std::uint32_t page_index = 0;
  std::uint32_t page = 0;
  std::string text;
  std::uint64_t char_count = 0;
  std::uint64_t chunk_count = 0;
  std::uint64_t non_empty_chunk_count = 0;
};
struct PageTextSummary {
  std::uint64_t page_count = 0;
  std::uint64_t non_empty_pages = 0;
  std::uint64_t total_chars = 0;
};
// "quirevane.pdf.page_text_extract.v1"
struct PageTextExtractReport {
  std::string schema = "quirevane.pdf.page_text_extract.v1";
  int schema_version = 1;
  std::string pdf_path;
  std::string extractor;
  std::uint64_t generated_at_unix_ms = 0;
  bool ok = false;
  std::vector<PageTextEntry> pages;
  PageTextSummary summary;
  std::vector<FileReportWarning> warnings;
};
PageTextExtractReport extract_pdf_page_texts(const std::string& pdf_path);

struct ReadingBlock {
  std::uint64_t index = 0;
  std::string text;
  bool operator==(const ReadingBlock&) const = default;
};
struct ReadingPage {
  std::uint32_t page_index = 0;
  std::uint32_t page = 0;
  // "width" and "height" are always null.
  std::uint64_t block_count = 0;
  std::vector<ReadingBlock> blocks;
};
struct ReadingSummary {
  std::uint64_t page_count = 0;
  std::uint64_t total_blocks = 0;
  std::uint64_t non_empty_pages = 0;
};
// "quirevane.pdf.reading_order_trace.v1"; keys: schema, schema_version,
// seed_only, pdf_path, generated_at_unix_ms, extractor, ok, pages, summary,
// warnings.
struct ReadingOrderTrace {
  std::string schema = "quirevane.pdf.reading_order_trace.v1";
  int schema_version = 1;
  bool seed_only = true;
  std::string pdf_path;
  std::uint64_t generated_at_unix_ms = 0;
  std::string extractor;
  bool ok = false;
  std::vector<ReadingPage> pages;
  ReadingSummary summary;
  std::vector<FileReportWarning> warnings;
};
ReadingOrderTrace build_pdf_reading_order_trace(const std::string& pdf_path);

struct CatalogFlags {
  bool struct_tree_root_present = false;
  bool mark_info_present = false;
  bool marked_true_present = false;
  bool lang_token_present = false;
  bool title_token_present = false;
  std::uint64_t page_count = 0;
  bool operator==(const CatalogFlags&) const = default;
};
util::Result<CatalogFlags, std::string> read_pdf_catalog_flags(const std::string& path);

inline constexpr const char* kStructureTokens[12] = {"StructTreeRoot", "StructElem", "MarkInfo", "Marked",
                                                     "MCID",           "Alt",        "ActualText", "Figure",
                                                     "Table",          "TH",         "TD",       "TR"};
struct StructureSummary {
  std::uint64_t bytes_len = 0;
  bool struct_tree_root_present = false;
  bool mark_info_present = false;
  bool marked_true_present = false;
  bool lang_token_present = false;
  bool title_token_present = false;
};
// "quirevane.pdf.structure_trace.v1"
struct StructureTrace {
  std::string schema = "quirevane.pdf.structure_trace.v1";
  int schema_version = 1;
  bool seed_only = true;
  std::string pdf_path;
  std::string extractor;
  std::uint64_t generated_at_unix_ms = 0;
  bool ok = false;
  StructureSummary summary;
  std::vector<std::pair<std::string, std::uint64_t>> token_counts;  // the twelve tokens in order
  std::vector<FileReportWarning> warnings;
};
// Fails only when the file cannot be read: "failed to read pdf: " and the
// reason.
util::Result<StructureTrace, std::string> build_pdf_structure_trace(const std::string& pdf_path);

}  // namespace qv::pdfops
