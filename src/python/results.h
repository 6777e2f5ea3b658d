#pragma once
// Engine records as Python objects: page data, template bindings and glyph
// reports. Each returns a new reference, or null with the Python error set.

#include <Python.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/engine.h"
#include "engine/page_data.h"
#include "font/font_registry.h"

namespace qv::python {

PyObject* page_data_value_dict(const engine::PageValue& value);
// {"page_count", "pages": [{"page": n, key: value...}], "totals": {...}}.
PyObject* page_data_dict(const engine::PageData& data);
// None for an absent record.
PyObject* optional_page_data_dict(const std::optional<engine::PageData>& data);
PyObject* template_bindings_list(const engine::TemplateBindings& bindings);
PyObject* optional_template_bindings_list(const std::optional<engine::TemplateBindings>& bindings);
// In ascending code point order (the map's order).
PyObject* glyph_report_list(const font::GlyphReport& report);

PyObject* bytes_object(std::span<const std::uint8_t> bytes);
// UTF-8 with invalid sequences replaced by U+FFFD.
PyObject* text_object(std::string_view text);

}  // namespace qv::python
