#pragma once
// The "quirevane.pmr.v1" report of one paged-media rank evaluation, built as
// Python objects with the interpreter lock held. Every function returns a
// new reference, or null with the Python exception set.

#include <Python.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "a11y/pmr.h"
#include "a11y/signals.h"

namespace qv::a11y {

PyObject* build_pmr_report(const PmrResult& result, const std::string& html_path, const std::string& css_path,
                           const std::optional<PaginationTraceSummary>& summary,
                           const std::optional<DiagnosticSignals>& signals);

PyObject* pmr_audit_to_py(const PmrAudit& audit);
PyObject* pmr_evidence_to_py(const PmrEvidence& evidence);

// The blocking audits, worst first, at most 20 considered, deduplicated by
// (audit id, selector, diagnostic reference).
PyObject* pmr_blocking_audit_summary(std::span<const PmrAudit> audits, std::span<const std::string> failed_ids);

// "+"? digits, below 2^64; nullopt otherwise.
std::optional<std::uint64_t> parse_page_number(std::string_view text);

}  // namespace qv::a11y
