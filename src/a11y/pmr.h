#pragma once
// The paged-media rank of one emitted HTML artifact: thirteen audits in a
// fixed order, category scores, an overall score with a confidence and a
// band, and a gate under a mode and a profile.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/dom_facts.h"
#include "a11y/engine_view.h"
#include "a11y/pmr_audit.h"
#include "a11y/signals.h"

namespace qv::a11y {

// The caller's measurements; every field may be absent.
struct PmrInputs {
  std::optional<std::int64_t> overflow_count;
  std::optional<std::int64_t> known_loss_count;
  std::optional<std::int64_t> source_page_count;
  std::optional<std::int64_t> render_page_count;
  std::optional<std::int64_t> review_queue_items;
  std::optional<std::size_t> html_bytes;
  std::optional<std::size_t> css_bytes;
  std::optional<PaginationTraceSummary> pagination_trace_summary;
  std::optional<DiagnosticSignals> diagnostic_signals;  // carried, not read here
};

// Working notes that must not leak into the body of a CAV deliverable.
inline constexpr std::array<std::string_view, 8> CAV_LEAKAGE_PHRASES{
    "review queue",  "parity report",         "source analysis", "component validation",
    "a11y validation", "transcription sidecar", "debug log",       "remediation note"};

struct PmrReviewItem {
  std::string id;
  std::string reason;
  std::string severity;
  std::optional<std::string> category;

  bool operator==(const PmrReviewItem&) const = default;
};

struct PmrCategory {
  std::string_view id;
  std::string_view name;
  double weight;
};

// No audit belongs to "reading-order-structure": it scores 100 with
// confidence 100 and still weighs 20 in the overall mean.
inline constexpr std::array<PmrCategory, 5> PMR_CATEGORIES{{
    {"document-semantics", "Document Semantics", 20.0},
    {"reading-order-structure", "Reading Order & Structure", 20.0},
    {"paged-layout-integrity", "Paged Layout Integrity", 25.0},
    {"field-table-form-integrity", "Field/Table/Form Integrity", 20.0},
    {"artifact-packaging-reproducibility", "Artifact Packaging & Reproducibility", 15.0},
}};

struct PmrCategoryScore {
  std::string id;
  std::string name;
  double weight = 0.0;
  double score = 0.0;       // 0 to 100, two decimals
  double confidence = 0.0;  // 0 to 100, two decimals
  std::uint64_t audit_count = 0;
  std::uint64_t fail_count = 0;
  std::uint64_t warn_count = 0;

  bool operator==(const PmrCategoryScore&) const = default;
};

struct PmrGate {
  std::string mode;  // normalised
  std::vector<std::string> failed_audit_ids;
  std::uint64_t error_count = 0;
  std::uint64_t warn_count = 0;
  bool ok = true;

  bool operator==(const PmrGate&) const = default;
};

struct PmrResult {
  std::string profile;
  std::string mode;
  std::vector<PmrAudit> audits;  // evaluation order
  std::vector<PmrCategoryScore> categories;
  std::vector<PmrReviewItem> manual_debt_items;
  std::string band;  // "excellent", "good", "watch" or "poor"
  double score = 0.0;
  double confidence = 0.0;
  double raw_score = 0.0;
  PmrGate gate;
  DomFacts facts;
  std::uint64_t manual_debt_item_count = 0;
  std::uint64_t manual_debt_high_risk_count = 0;
  std::uint64_t evaluated_audit_count = 0;
  std::uint64_t applicable_audit_count = 0;
  std::uint64_t scored_audit_count = 0;
  std::uint64_t manual_needed_count = 0;
  std::uint64_t not_evaluated_audit_count = 0;

  bool operator==(const PmrResult&) const = default;
};

// Parses `html` into facts and evaluates it. `profile` is kept as given and
// compared ASCII case-insensitively; `mode` is normalised for the gate. The
// only failure is audit_contract::InternalError for an audit missing from
// the contract, which the shipped contract rules out.
PmrResult evaluate_pmr_audits(const EngineView& engine, std::string_view html, std::string_view profile,
                              std::string_view mode, const PmrInputs& inputs);

// The same over facts already collected; `html_length` stands in for an
// absent `html_bytes`.
PmrResult evaluate_pmr_facts(const EngineView& engine, DomFacts facts, std::size_t html_length,
                             std::string_view profile, std::string_view mode, const PmrInputs& inputs);

// The band of an overall score before rounding.
std::string_view pmr_band(double score);
// Trimmed, ASCII-lower-cased, empty as "error"; any other text is kept.
std::string normalize_pmr_mode(std::string_view mode);
// Steps after the audits: the manual-debt item of `review_count` (the
// review-queue items, 0 when below 1), category scores, rank, band, gate and
// counts.
PmrResult score_pmr_audits(std::vector<PmrAudit> audits, std::uint64_t review_count, DomFacts facts,
                           std::string_view profile, std::string_view mode);

}  // namespace qv::a11y
