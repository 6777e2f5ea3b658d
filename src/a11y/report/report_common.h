#pragma once
// Pieces the accessibility and paged-media reports share: the coverage
// dictionaries, the claim-evidence reader, the per-stage and per-source
// tallies of findings; the verdict and severity ranks come with findings.h. The Python
// functions need the interpreter lock; they set a Python exception and return
// null on failure.

#include <Python.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "a11y/findings.h"
#include "audit_contract/coverage.h"

namespace qv::a11y {

// A text to its count, iterated in ascending byte order of the text.
using Tally = std::map<std::string, std::uint64_t>;

struct StageSourceTallies {
  Tally stage_counts;
  Tally source_counts;
};

// Adds one to the text's count (saturating).
void tally_add(Tally& tally, std::string_view key);

StageSourceTallies count_findings_by_stage_and_source(std::span<const Finding> findings);

// The tally as a new dict of int values in key order; null on failure.
PyObject* tally_to_py(const Tally& tally);

// True when the value is a NumPy boolean scalar. NumPy is never linked: the
// type is compared by identity with the one of the loaded module; without
// the module loaded no such scalar exists.
bool is_numpy_bool(PyObject* value);

// True only when `claim_evidence` is a dict whose value under `first` is a
// dict whose value under `second` is True, or a NumPy boolean that is true.
// Never raises: a failing lookup is discarded.
bool claim_evidence_flag(PyObject* claim_evidence, std::string_view first, std::string_view second);

// The coverage records as new dicts in their fixed key orders; null on
// failure.
PyObject* wcag20aa_coverage_to_py(const audit_contract::Wcag20aaCoverage& coverage);
PyObject* section508_coverage_to_py(const audit_contract::Section508HtmlCoverage& coverage);
PyObject* result_counts_to_py(const audit_contract::ResultCounts& counts);

// Reads (rule_id, verdict) pairs from any iterable of dicts, as the coverage
// functions accept them: a non-iterable raises ValueError "findings must be
// an iterable of mappings with rule_id/verdict", a non-dict item ValueError
// "findings entries must be dict-like mappings"; a rule_id that is not a str
// or is blank skips the item, a verdict that is not a str counts as "".
// Errors of the iterator and of the lookups propagate. nullopt on failure.
std::optional<std::vector<audit_contract::RuleVerdict>> rule_verdicts_from_py(PyObject* findings);

}  // namespace qv::a11y
