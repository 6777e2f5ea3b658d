#pragma once
// Texts of the records this folder writes itself. Internal to src/diag.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diag_log.h"

namespace qv::diag::detail {

void append_u64(std::string& out, std::uint64_t value);
// A document id, or null when absent.
void append_doc_id(std::string& out, std::optional<std::uint64_t> doc_id);

std::string perf_span_record(std::string_view name, std::optional<std::uint64_t> doc_id,
                             double ms);
std::string perf_counts_record(std::string_view group, std::optional<std::uint64_t> doc_id,
                               std::span<const PerfCount> counts);
std::string hot_span_record(std::uint64_t rank, std::string_view name, double total_ms,
                            std::uint64_t count);
std::string hot_count_record(std::uint64_t rank, std::string_view name, std::uint64_t value);
// `counts` must already be in output order.
std::string debug_summary_record(std::string_view context,
                                 const std::vector<std::pair<std::string, std::uint64_t>>& counts);

}  // namespace qv::diag::detail
