#pragma once
// The trace reports as Python objects. Every function runs with the
// interpreter lock held and returns a new reference, or null with the
// Python error of the first interpreter operation that failed.

#include <Python.h>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "traces/owner.h"

namespace qv::traces {

// None when none of selector, dom_path, role, component, tag, id is present.
PyObject* owner_to_py_dict(const OwnerRecord& owner);

PyObject* build_pagination_trace(const canvas::Document& document, const font::FontRegistry& registry);
PyObject* build_font_resolution_trace(const std::vector<canvas::Page>& pages, const font::FontRegistry& registry);
PyObject* build_render_reading_order_trace(const canvas::Document& document, const font::FontRegistry& registry);

}  // namespace qv::traces
