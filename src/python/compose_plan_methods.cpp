/*
 * Renders HTML and CSS and works out, for each template binding of the result, which page of which
 * catalog PDF it is paired with. Arguments are converted and the catalog is validated before the
 * render, so a bad argument or an unusable template is reported without any layout work. The
 * bindings are then sorted by page and joined to the catalog's page counts by template id. The
 * answer is a dict holding the plan together with the data it was made from; no composed PDF is
 * written here.
 */
#include "python/compose_plan_methods.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdfops/inspection.h"
#include "pdfops/reports.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/pdf_file_args.h"
#include "python/pdf_file_functions.h"
#include "python/py_ref.h"
#include "python/results.h"

namespace qv::python {
namespace {

// Takes over `value`; false with the error set.
bool put(PyObject* dict, const char* key, PyObject* value) {
  // A null `value` means the call that made it failed and left its error set, which is why results
  // of PyLong_* and the like can be passed in unchecked. The dict takes its own reference, so `v`
  // drops the one handed over.
  PyRef v = PyRef::steal(value);
  return v && PyDict_SetItemString(dict, key, v.get()) == 0;
}

// Gives a new reference, as put() needs, since put() releases what it is given.
PyObject* bool_object(bool b) { return PyBool_FromLong(b ? 1 : 0); }

// Omitted gives 0; None is refused like any other non-number.
std::optional<float> offset_arg(PyObject* o, std::string_view name) {
  // The value passes through f32, so a Python 0.1 comes back in the plan as 0.10000000149011612.
  if (o == nullptr) return 0.0f;
  auto v = to_f32(o);
  if (!v) prefix_argument_error(name);
  return v;
}

// ["CODE", "CODE"]
std::string issue_list_text(const std::vector<pdfops::PdfInspectErrorKind>& issues) {
  std::string out = "[";
  for (std::size_t i = 0; i < issues.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += pdfops::inspect_error_code(issues[i]);
    out += '"';
  }
  return out + "]";
}

// The page count of every template, or null with the error of the first
// template that cannot be composed (a catalog with one unusable template is
// refused even when no page would use it).
std::optional<std::map<std::string, std::uint64_t>> template_page_counts(
    const std::vector<pdfops::TemplateCatalogEntry>& entries) {
  std::map<std::string, std::uint64_t> counts;
  for (const auto& e : entries) {
    if (!e.issues.empty()) {
      raise_value_error("template catalog item is not composition-compatible for template_id=" + e.template_id +
                        ": " + e.pdf_path + " (issues=" + issue_list_text(e.issues) + ")");
      return std::nullopt;
    }
    counts.emplace(e.template_id, e.inspection.page_count);
  }
  return counts;
}


// Makes one dict per binding in the order given, so the caller sorts first. Indexes count from 0
// except `page`, which counts from 1. A template shorter than the document repeats: with 2
// template pages, page_index 3 gives template_page 1 and page_index 4 gives 0.
PyObject* plan_items(const engine::TemplateBindings& bindings, const std::map<std::string, std::uint64_t>& counts,
                     float dx, float dy) {
  PyRef plan = PyRef::steal(PyList_New(0));
  if (!plan) return nullptr;
  for (const auto& b : bindings) {
    const auto found = counts.find(b.template_id);
    if (found == counts.end()) {
      raise_value_error("binding references unknown template_id at page " + std::to_string(b.page_index + 1) +
                        ": " + b.template_id);
      return nullptr;
    }
    // Compatible templates have pages; the guard keeps a zero from dividing.
    const std::uint64_t template_page = found->second == 0 ? 0 : b.page_index % found->second;
    PyRef item = PyRef::steal(PyDict_New());
    // The || chain stops at the first failure, so no later Python call runs with an error pending,
    // and the PyRefs free the unfinished list and dict.
    if (!item || !put(item.get(), "page_index", PyLong_FromUnsignedLongLong(b.page_index)) ||
        !put(item.get(), "page", PyLong_FromUnsignedLongLong(b.page_index + 1)) ||
        !put(item.get(), "template_id", text_object(b.template_id)) ||
        !put(item.get(), "template_page", PyLong_FromUnsignedLongLong(template_page)) ||
        !put(item.get(), "overlay_page", PyLong_FromUnsignedLongLong(b.page_index)) ||
        !put(item.get(), "dx", PyFloat_FromDouble(dx)) || !put(item.get(), "dy", PyFloat_FromDouble(dy)) ||
        PyList_Append(plan.get(), item.get()) != 0)
      return nullptr;
  }
  return plan.release();
}

// For an omitted dx or dy the number itself comes from offset_arg, so its 0.0f and the default
// texts here have to agree.
QV_SIGNATURE(kPlanTemplateCompose, "PdfEngine.plan_template_compose()", {"html", nullptr}, {"css", nullptr},
             {"templates", nullptr}, {"dx", "0.0"}, {"dy", "0.0"});

PyObject* plan_template_compose(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 5> s{};
    auto me = enter(self, kPlanTemplateCompose, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    auto items = pdf_args::catalog_items(s[2], "templates");
    if (!items) return nullptr;
    auto dx = offset_arg(s[3], "dx");
    if (!dx) return nullptr;
    auto dy = offset_arg(s[4], "dy");
    if (!dy) return nullptr;

    auto entries = pdfops::validate_template_catalog(*items);
    if (!entries) {
      raise_template_catalog_error(std::move(entries.error()));
      return nullptr;
    }
    auto counts = template_page_counts(*entries);
    if (!counts) return nullptr;

    const engine::Engine& eng = (*me)->engine;
    // The lambda handed to released() uses only C++ values; the error becomes a Python exception
    // after it has returned.
    auto rendered = released([&] { return eng.render_with_page_data_and_template_bindings(*html, *css); });
    if (!rendered) {
      engine_error_to_pyerr(std::move(rendered.error()));
      return nullptr;
    }
    if (!rendered->template_bindings) {
      raise_value_error("template compose planning requires template_binding on PdfEngine and non-empty bindings");
      return nullptr;
    }
    engine::TemplateBindings bindings = std::move(*rendered->template_bindings);
    if (bindings.empty()) {
      raise_value_error("template compose planning requires non-empty template bindings");
      return nullptr;
    }
    // Stable, so bindings that share a page keep the order the engine gave them. Both `bindings`
    // and `plan` in the result are built from this sorted list.
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const auto& a, const auto& b) { return a.page_index < b.page_index; });

    PyRef page_data = PyRef::steal(optional_page_data_dict(rendered->page_data));
    if (!page_data) return nullptr;
    PyRef bindings_list = PyRef::steal(template_bindings_list(bindings));
    if (!bindings_list) return nullptr;
    PyRef plan = PyRef::steal(plan_items(bindings, *counts, *dx, *dy));
    if (!plan) return nullptr;
    PyRef catalog = PyRef::steal(template_catalog_report_dict(pdfops::template_catalog_report(*entries)));
    if (!catalog) return nullptr;
    PyRef metrics = PyRef::steal(PyDict_New());
    // `pages` is the number of bindings, which is also the number of plan items.
    if (!metrics || !put(metrics.get(), "pages", PyLong_FromSize_t(bindings.size())) ||
        !put(metrics.get(), "templates", PyLong_FromSize_t(entries->size())) ||
        !put(metrics.get(), "dx", PyFloat_FromDouble(*dx)) || !put(metrics.get(), "dy", PyFloat_FromDouble(*dy)))
      return nullptr;

    PyRef result = PyRef::steal(PyDict_New());
    // A release() runs only when its own put() is reached, so after an early failure the remaining
    // PyRefs still own and free their objects.
    if (!result || !put(result.get(), "ok", bool_object(true)) || !put(result.get(), "dx", PyFloat_FromDouble(*dx)) ||
        !put(result.get(), "dy", PyFloat_FromDouble(*dy)) || !put(result.get(), "page_data", page_data.release()) ||
        !put(result.get(), "bindings", bindings_list.release()) || !put(result.get(), "plan", plan.release()) ||
        !put(result.get(), "template_catalog", catalog.release()) || !put(result.get(), "metrics", metrics.release()))
      return nullptr;
    return result.release();
  });
}

}  // namespace

MethodRow plan_template_compose_row() {
  return {"plan_template_compose", plan_template_compose, kPlanTemplateCompose_params};
}

}  // namespace qv::python
