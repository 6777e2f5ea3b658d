#pragma once
// The caller's optional pagination summary and diagnostic signals, handed to
// the verification methods as dictionaries and parsed before the call.
// Values are stored unchanged: zero and negative counts pass.

#include <cstdint>
#include <optional>

namespace qv::a11y {

struct PaginationTraceSummary {
  std::optional<std::int64_t> page_count;
  std::optional<std::int64_t> event_count;
  std::optional<std::int64_t> transition_count;
  std::optional<std::int64_t> page_transition_count;
  std::optional<std::int64_t> frame_transition_count;
  std::optional<std::int64_t> placement_count;
  std::optional<std::int64_t> split_count;
  std::optional<std::int64_t> overflow_event_count;
  std::optional<std::int64_t> recoverable_overflow_count;
  std::optional<std::int64_t> fatal_overflow_count;
  std::optional<std::int64_t> low_coverage_page_count;
  std::optional<std::int64_t> flowable_overlap_count;
  std::optional<std::int64_t> text_overlap_count;

  bool operator==(const PaginationTraceSummary&) const = default;
};

// A flag is raised only when present and true.
struct DiagnosticSignals {
  std::optional<bool> page_count_mismatch;
  std::optional<bool> layout_collapse_detected;
  std::optional<bool> pagination_overflow_detected;
  std::optional<bool> token_fragmentation_detected;
  std::optional<bool> typography_wrap_drift_detected;
  std::optional<bool> typography_spacing_drift_detected;
  std::optional<bool> sparse_page_header_omission_detected;
  std::optional<bool> semantic_table_alignment_drift;
  std::optional<std::int64_t> low_coverage_page_count;
  std::optional<std::int64_t> token_fragmentation_block_count;
  std::optional<std::int64_t> wrap_drift_block_count;
  std::optional<std::int64_t> suspicious_char_width_block_count;
  std::optional<std::int64_t> missing_header_cell_count;
  std::optional<std::int64_t> semantic_table_row_risk_count;
  std::optional<std::int64_t> fragmented_table_cell_count;

  bool operator==(const DiagnosticSignals&) const = default;
};

}  // namespace qv::a11y
