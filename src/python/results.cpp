/*
 * Builds Python dicts, lists, strings and bytes from engine and font records. Each container sits
 * in a PyRef while it is filled, so an early return drops the half-built object, and release hands
 * it over only when it is complete. The parts share one rule: a builder returns a new reference,
 * or null with the Python error set, and set_item accepts either. Chained calls therefore stop at
 * the first failure and null travels up to the caller.
 */
#include "python/results.h"

#include <string>

#include "pdfops/template_binding.h"
#include "python/py_ref.h"

namespace qv::python {
namespace {

// Sets d[key] = value, taking over the new reference `value`.
bool set_item(PyObject* d, const char* key, PyObject* value) {
  // Owning the value before the check frees it on every way out, since PyDict_SetItemString takes
  // a reference of its own. A null value means its builder failed with the error already set,
  // which lets callers nest the builder call in the argument.
  PyRef v = PyRef::steal(value);
  if (!v) return false;
  return PyDict_SetItemString(d, key, v.get()) == 0;
}

// For keys that come from data. They pass through text_object, so a key with invalid UTF-8 is
// still stored, and keys that decode to the same string share one entry, the last one set.
bool set_item_text_key(PyObject* d, std::string_view key, PyObject* value) {
  PyRef v = PyRef::steal(value);
  if (!v) return false;
  PyRef k = PyRef::steal(text_object(key));
  if (!k) return false;
  return PyDict_SetItem(d, k.get(), v.get()) == 0;
}

PyObject* text_list(const std::vector<std::string>& items) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const std::string& item : items) {
    PyRef text = PyRef::steal(text_object(item));
    // PyList_Append takes its own reference, so the PyRef must still release the one it holds.
    if (!text || PyList_Append(list.get(), text.get()) != 0) return nullptr;
  }
  return list.release();
}

// Adds to whatever the dict already holds, and an equal key replaces the earlier value. On false
// the dict may be partly filled, so callers discard it.
bool fill_value_map(PyObject* d, const engine::PageValueMap& map) {
  for (const auto& [key, value] : map)
    if (!set_item_text_key(d, key, page_data_value_dict(value))) return false;
  return true;
}

}  // namespace

// The data is copied, so the span only has to live through the call.
PyObject* bytes_object(std::span<const std::uint8_t> bytes) {
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* text_object(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// The "op" entry tells the reader how to take "value": a list of strings for "every", an integer
// for "count" and "sum".
PyObject* page_data_value_dict(const engine::PageValue& value) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  if (const auto* every = std::get_if<engine::PageValue::Every>(&value.v)) {
    if (!set_item(d.get(), "op", PyUnicode_FromString("every")) ||
        !set_item(d.get(), "value", text_list(every->values)))
      return nullptr;
  } else if (const auto* count = std::get_if<engine::PageValue::Count>(&value.v)) {
    if (!set_item(d.get(), "op", PyUnicode_FromString("count")) ||
        !set_item(d.get(), "value", PyLong_FromUnsignedLongLong(count->count)))
      return nullptr;
  } else {
    // std::get throws std::bad_variant_access for anything but Sum, so a new alternative needs its
    // own branch before this one.
    const auto& sum = std::get<engine::PageValue::Sum>(value.v);
    // "value" is the unscaled integer total and means little without "scale"; "formatted" is the
    // same total as text.
    if (!set_item(d.get(), "op", PyUnicode_FromString("sum")) ||
        !set_item(d.get(), "scale", PyLong_FromUnsignedLong(sum.scale)) ||
        !set_item(d.get(), "value", PyLong_FromLongLong(sum.total)) ||
        !set_item(d.get(), "formatted", text_object(engine::format_scaled_value(sum.total, sum.scale))))
      return nullptr;
  }
  return d.release();
}

PyObject* page_data_dict(const engine::PageData& data) {
  PyRef d = PyRef::steal(PyDict_New());
  if (!d) return nullptr;
  if (!set_item(d.get(), "page_count", PyLong_FromUnsignedLongLong(data.page_count))) return nullptr;
  PyRef pages = PyRef::steal(PyList_New(0));
  if (!pages) return nullptr;
  // Pages are numbered by their position in data.pages, and the increment before use makes the
  // first one 1. The page_count entry is copied from the record, not derived from this list.
  unsigned long long n = 0;
  for (const engine::PageValueMap& page : data.pages) {
    PyRef entry = PyRef::steal(PyDict_New());
    if (!entry) return nullptr;
    if (!set_item(entry.get(), "page", PyLong_FromUnsignedLongLong(++n))) return nullptr;
    if (!fill_value_map(entry.get(), page)) return nullptr;
    if (PyList_Append(pages.get(), entry.get()) != 0) return nullptr;
  }
  // release leaves the PyRef empty, so set_item becomes the sole owner and frees the list if the
  // insert fails.
  if (!set_item(d.get(), "pages", pages.release())) return nullptr;
  PyRef totals = PyRef::steal(PyDict_New());
  if (!totals || !fill_value_map(totals.get(), data.totals)) return nullptr;
  if (!set_item(d.get(), "totals", totals.release())) return nullptr;
  return d.release();
}

PyObject* optional_page_data_dict(const std::optional<engine::PageData>& data) {
  // The macro returns None as a new reference, so the caller owns the result in both cases.
  if (!data) Py_RETURN_NONE;
  return page_data_dict(*data);
}

PyObject* template_bindings_list(const engine::TemplateBindings& bindings) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const pdfops::TemplateBinding& b : bindings) {
    PyRef d = PyRef::steal(PyDict_New());
    if (!d) return nullptr;
    // page_index counts from 0 and page from 1, so index 0 is also given as page 1. A missing name
    // needs Py_NewRef on None because set_item gives up one reference to whatever it receives.
    if (!set_item(d.get(), "page_index", PyLong_FromUnsignedLongLong(b.page_index)) ||
        !set_item(d.get(), "page", PyLong_FromUnsignedLongLong(b.page_index + 1)) ||
        !set_item(d.get(), "page_template_name",
                  b.page_template_name ? text_object(*b.page_template_name) : Py_NewRef(Py_None)) ||
        !set_item(d.get(), "feature_hits", text_list(b.feature_hits)) ||
        !set_item(d.get(), "template_id", text_object(b.template_id)) ||
        !set_item(d.get(), "source", text_object(pdfops::template_binding_source_name(b.source))))
      return nullptr;
    if (PyList_Append(list.get(), d.get()) != 0) return nullptr;
  }
  return list.release();
}

PyObject* optional_template_bindings_list(const std::optional<engine::TemplateBindings>& bindings) {
  if (!bindings) Py_RETURN_NONE;
  return template_bindings_list(*bindings);
}

PyObject* glyph_report_list(const font::GlyphReport& report) {
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [codepoint, entry] : report) {
    PyRef d = PyRef::steal(PyDict_New());
    if (!d) return nullptr;
    // PyUnicode_FromKindAndData reads from memory, so the code point needs a local of exactly four
    // bytes to match the 4-byte kind.
    const Py_UCS4 ch = static_cast<Py_UCS4>(entry.character);
    if (!set_item(d.get(), "codepoint", PyLong_FromUnsignedLong(codepoint)) ||
        !set_item(d.get(), "char", PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &ch, 1)) ||
        !set_item(d.get(), "fonts_tried", text_list(entry.fonts_tried)) ||
        !set_item(d.get(), "count", PyLong_FromUnsignedLongLong(entry.count)) ||
        !set_item(d.get(), "drawn_with", entry.drawn_with ? text_object(*entry.drawn_with) : Py_NewRef(Py_None)))
      return nullptr;
    if (PyList_Append(list.get(), d.get()) != 0) return nullptr;
  }
  return list.release();
}

}  // namespace qv::python
