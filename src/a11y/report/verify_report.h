#pragma once
// The "quirevane.a11y.verify.v1" report of one accessibility verification,
// built as Python objects with the interpreter lock held. Returns a new
// reference, or null with the Python exception set; nothing partial is ever
// returned. Running out of memory (std::bad_alloc) and a broken invariant
// of the embedded registries throw; every Python object made so far is
// released either way.

#include <Python.h>

#include <optional>
#include <string>

#include "a11y/rules.h"
#include "a11y/signals.h"

namespace qv::a11y {

// `engine`: the rule run over the HTML text and the caller's profile.
// `html_path`, `css_path`: the files the report judges (shown as given and
// hashed). `mode`: the gate mode as the caller gave it; an invalid one raises
// ValueError before any other work. `a11y_report` and `claim_evidence` are
// borrowed Python objects, null when the caller passed None.
PyObject* build_a11y_verify_report(const A11yEngineResult& engine, const std::string& html_path,
                                   const std::string& css_path, const std::string& mode,
                                   const std::optional<std::string>& render_preview_png_path,
                                   PyObject* a11y_report, PyObject* claim_evidence,
                                   const std::optional<PaginationTraceSummary>& pagination_trace_summary,
                                   const std::optional<DiagnosticSignals>& diagnostic_signals);

}  // namespace qv::a11y
