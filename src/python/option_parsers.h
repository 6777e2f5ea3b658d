#pragma once
// The constructor's option values that arrive as Python objects: lengths,
// margins, per-page margins and the template-binding dictionary. Each
// returns nullopt with a Python exception set (ValueError for a value the
// option cannot take; exceptions raised by the interpreter while a value is
// read pass through).

#include <Python.h>

#include <optional>

#include "engine/settings.h"

namespace qv::python {

// A number (anything the interpreter converts to a float, or an integer),
// or a length text, into `points`; an absent value (null) leaves it empty.
// False with the exception set on failure.
bool parse_page_length(PyObject* o, std::optional<float>& points);

// One number or length for all four sides, or a dict of "top", "right",
// "bottom" and "left" (missing sides 0).
std::optional<engine::Margins> parse_margins(PyObject* o);

// A dict from page number (an int, or digits with an optional "+"; 0 counts
// as 1) or "n"/"each" (the page after the largest number) to margins.
// Page numbers above kMaxPageMarginKey are refused.
std::optional<engine::PageMarginMap> parse_page_margins(PyObject* o);

std::optional<engine::TemplateBindingSpec> parse_template_binding(PyObject* o);

}  // namespace qv::python
