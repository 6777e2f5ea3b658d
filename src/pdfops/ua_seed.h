#pragma once
// The PDF/UA seed check: seven presence checks read from the structure and
// reading-order traces of one file, then a walk of the page content for
// marks that are neither tagged nor artifacts, then the checks a claim of
// accessible output adds (figures with alternative text; under a PDF/UA
// claim the XMP title with /DisplayDocTitle, and named optional-content
// configurations without /AS), with a gate and the audit
// contract's identity. A failed check never raises; only an unreadable file
// does.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdfops/reports.h"
#include "pdfread/reader.h"

namespace qv::pdfops {

struct UaSeedEvidence {
  std::string extractor;
  // "pdf.trace.reading_order.emitted": total_blocks; the structure check:
  // the two structure flags.
  std::optional<std::uint64_t> total_blocks;
  std::optional<bool> struct_tree_root_present;
  std::optional<bool> marked_true_present;
  // "pdf.content.tagged_or_artifact": painting and text operators outside
  // both, and the first page (from 1) that has one.
  std::optional<std::uint64_t> unmarked_operator_count;
  std::optional<std::uint64_t> first_unmarked_page;
  // The checks that count definite faults: the key the count is shown
  // under ("nested_mcid_count", ...) and the count.
  std::optional<std::string> fault_key;
  std::optional<std::uint64_t> fault_count;
};

// Keys: id, verdict, severity, critical, message, then evidence when present.
struct UaSeedCheck {
  std::string id;
  std::string verdict;   // "pass", "fail", "warn", "manual_needed"
  std::string severity;  // "error" or "warn"
  bool critical = false;
  std::string message;
  std::optional<UaSeedEvidence> evidence;
};

struct UaSeedGate {
  bool ok = true;
  std::uint64_t critical_fail_count = 0;
  std::uint64_t nonpass_count = 0;
  std::string mode;
};

struct UaSeedTooling {
  std::string audit_contract_id;
  std::string audit_contract_version;
  std::string audit_contract_fingerprint;
};

// "quirevane.pdf.ua_seed_verify.v1"
struct UaSeedReport {
  std::string schema = "quirevane.pdf.ua_seed_verify.v1";
  int schema_version = 1;
  bool seed_only = true;
  std::string pdf_path;
  std::string mode;
  bool ok = true;
  UaSeedGate gate;
  std::vector<UaSeedCheck> checks;
  std::vector<FileReportWarning> warnings;
  std::uint64_t generated_at_unix_ms = 0;
  UaSeedTooling tooling;
};

// Painting and text operators of the pages' content streams that stand
// outside every marked-content sequence with a content id (tagged content)
// and every /Artifact sequence; a form drawn outside both is judged by its
// own content (which may be tagged in its stream), an image by its Do.
// The same walk counts marked-content sequences with a content id opened
// inside another one, and glyphs with id 0 shown through Identity-encoded
// composite fonts; forms are walked in every state for those. Each form is
// judged once per covering state and its result reused; `bounded` is set
// (and the counts are incomplete) past max_form_draws_per_page form draws
// on one page. Nothing when the file or a page's content cannot be read.
// The walk also counts sequences with a content id opened inside an
// /Artifact one, glyphs of Identity-encoded composite fonts that neither
// the font's /ToUnicode nor an enclosing /ActualText gives a text, and
// notes each content id with the stream (page or form) that holds it.
struct UnmarkedContent {
  std::uint64_t operator_count = 0;
  std::optional<std::uint64_t> first_page;  // from 1
  std::uint64_t nested_mcid_count = 0;
  std::uint64_t glyph_zero_count = 0;
  std::uint64_t mcid_in_artifact_count = 0;
  std::uint64_t unmapped_glyph_count = 0;
  std::set<std::pair<pdfread::ObjectId, std::int64_t>> content_ids;  // (page or form, MCID)
  bool bounded = false;
};
std::optional<UnmarkedContent> find_unmarked_content(const std::string& pdf_path);

// Fails with the structure trace's "failed to read pdf: " message.
util::Result<UaSeedReport, std::string> verify_pdf_ua_seed(const std::string& pdf_path, const std::string& mode = "error");

}  // namespace qv::pdfops
