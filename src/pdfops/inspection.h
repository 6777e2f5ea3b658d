#pragma once
// Inspection of an existing PDF: version, pages, encryption, raw token
// probes, profile claims, PDF/VT document-part checks and seed blockers, as
// one plain record. Only an unreadable file and bytes the reader cannot load
// are errors.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfread/reader.h"
#include "util/result.h"

namespace qv::pdfops {

enum class PdfInspectErrorKind : std::uint8_t { Parse = 0, Encrypted = 1, NoPages = 2, Io = 3 };

// "PDF_PARSE_FAILED", "PDF_ENCRYPTED_UNSUPPORTED", "PDF_EMPTY_OR_NO_PAGES", "PDF_IO_ERROR".
std::string_view inspect_error_code(PdfInspectErrorKind kind);

struct PdfInspectError {
  PdfInspectErrorKind kind = PdfInspectErrorKind::Parse;
  std::string message;
  // The code, ": " and the message: the text a caller shows.
  std::string display() const;
  bool operator==(const PdfInspectError&) const = default;
};

// Fields in the order the inspection report shows them.
struct PdfInspection {
  std::string pdf_version;
  std::uint64_t page_count = 0;
  bool encrypted = false;
  std::uint64_t file_size_bytes = 0;
  std::vector<std::pair<std::string, std::string>> warnings;  // always empty
  std::vector<std::string> claims;                             // sorted, unique
  bool metadata_present = false;
  bool output_intent_present = false;
  bool struct_tree_root_present = false;
  bool mark_info_present = false;
  bool lang_present = false;
  std::uint64_t embedded_font_count = 0;
  bool embedded_files_present = false;
  bool pdf_declaration_present = false;
  bool dpart_root_present = false;
  bool dpart_present = false;
  bool page_dpart_present = false;
  bool pdfvt_dpart_root_node_valid = false;
  bool pdfvt_dpart_parent_valid = false;
  bool pdfvt_dpart_node_name_list_valid = false;
  bool pdfvt_dpart_leaf_valid = false;
  bool pdfvt_dpart_page_range_valid = false;
  bool pdfvt_dpart_graph_valid = false;
  std::optional<bool> pdfvt_mod_date_matches_xmp;  // only with a "pdfvt1" claim
  std::vector<std::string> seed_blockers;
  bool operator==(const PdfInspection&) const = default;
};

// Reads a regular file within the 1 GiB cap (a FIFO or device is refused
// with PDF_IO_ERROR, never read) and inspects its bytes.
util::Result<PdfInspection, PdfInspectError> inspect_pdf_path(const std::string& path);
util::Result<PdfInspection, PdfInspectError> inspect_pdf_bytes(std::span<const std::uint8_t> bytes);

// The reasons an inspected PDF cannot be composed: Encrypted, then NoPages.
std::vector<PdfInspectErrorKind> composition_issues(const PdfInspection& inspection);
// Why the PDF cannot be registered as an asset; none when it can.
std::optional<PdfInspectError> pdf_asset_rejection_message(const PdfInspection& inspection);

// Helpers of the part checks, exposed for their tests.
std::optional<pdfread::ObjectId> dict_reference(pdfread::PdfDocument& doc, const pdfread::PdfObject& dict,
                                                std::string_view key);
bool dict_type_is(pdfread::PdfDocument& doc, const pdfread::PdfObject& dict, std::string_view name);
bool pages_reference_dpart(const std::vector<pdfread::ObjectId>& pages, pdfread::PdfDocument& doc,
                           pdfread::ObjectId node);
// What the catalog itself holds, read through the reader (so a catalog in an
// object stream counts), and its /Metadata stream decoded.
struct CatalogFacts {
  bool struct_tree_root = false;
  bool mark_info = false;
  bool lang = false;  // a /Lang entry
  bool lang_text = false;  // a /Lang text string holding more than white space and invisible characters
  bool embedded_files = false;  // a /Names dictionary with /EmbeddedFiles
  bool metadata = false;
  bool output_intents = false;
  std::string xmp;  // the decoded /Metadata stream; empty when none or unreadable
};
// Nothing when the trailer's /Root does not resolve to a dictionary.
std::optional<CatalogFacts> read_catalog_facts(pdfread::PdfDocument& doc);
// Whether the XMP packet gives a dc:title whose entry holds more than white
// space; XMP that is not well formed gives none.
bool xmp_has_title(std::string_view xmp);

// The value between quotes right after the first occurrence of the token.
std::optional<std::string> quoted_value_after(std::string_view buffer, std::string_view token);

// Every start position of `token` in `buffer` (overlapping ones included).
std::uint64_t count_occurrences(std::string_view buffer, std::string_view token);
bool contains(std::string_view buffer, std::string_view token);

}  // namespace qv::pdfops
