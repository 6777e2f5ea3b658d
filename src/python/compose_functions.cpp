/*
 * Exposes PDF stamping and PDF composing as Python functions that return a small result dict. Both
 * turn their Python arguments into C++ values first, then run the engine inside released(), and go
 * back to Python objects only for the error or the result. The helpers at the top convert the
 * nested arguments and leave an exception set when they fail. Defaults shown in the parameter
 * lists are display text; the code that reads the slots applies the real ones.
 */
#include "python/compose_functions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdfops/compose.h"
#include "pdfops/pdf_copy.h"
#include "pdfops/stamp.h"
#include "python/binder.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/method_frame.h"
#include "python/pdf_file_args.h"
#include "python/py_ref.h"
#include "python/results.h"

namespace qv::python {
namespace {

// Omitted gives 0; anything the interpreter's float conversion refuses
// (None included) is a TypeError naming the parameter.
std::optional<float> offset_arg(PyObject* o, std::string_view name) {
  // Null occurs only for an omitted argument in finalize_stamp_pdf. Tuple entries passed in by
  // plan_arg are real objects, so a plan must spell out both offsets.
  if (o == nullptr) return 0.0f;
  auto v = to_f32(o);
  if (!v) prefix_argument_error(name);
  return v;
}

// An unsigned index of a tuple entry; the interpreter's errors (a negative
// int is an OverflowError) keep their type, a TypeError gets the prefix.
std::optional<std::uint64_t> index_entry(PyObject* o, std::string_view name) {
  auto v = to_u64(o);
  if (!v) prefix_argument_error(name);
  return v;
}

// None or a sequence of (template index, overlay index) pairs.
bool page_map_arg(PyObject* o, std::optional<std::vector<pdfops::StampPair>>& out) {
  // The bool reports failure and the optional reports absence: true with out left empty means that
  // no map was given, false means an exception is set.
  if (o == nullptr || o == Py_None) return true;
  // PyTuple_GET_ITEM checks neither type nor length, so the indexing below depends on the width of
  // 2 asked for here.
  auto tuples = pdf_args::tuple_items(o, "page_map", 2);
  if (!tuples) return false;
  std::vector<pdfops::StampPair> pairs;
  pairs.reserve(tuples->size());
  for (const PyRef& t : *tuples) {
    auto tpl = index_entry(PyTuple_GET_ITEM(t.get(), 0), "page_map");
    if (!tpl) return false;
    auto ovl = index_entry(PyTuple_GET_ITEM(t.get(), 1), "page_map");
    if (!ovl) return false;
    pairs.push_back(pdfops::StampPair{*tpl, *ovl});
  }
  // Assigned only after the whole list has converted, so a bad pair leaves out untouched.
  out = std::move(pairs);
  return true;
}

// (template_id, template_page, overlay_page, dx, dy) tuples.
std::optional<std::vector<pdfops::ComposePlanItem>> plan_arg(PyObject* o) {
  // The width of 5 has to match the entries read below, which are fetched without a bounds check.
  auto tuples = pdf_args::tuple_items(o, "plan", 5);
  if (!tuples) return std::nullopt;
  std::vector<pdfops::ComposePlanItem> plan;
  plan.reserve(tuples->size());
  for (const PyRef& t : *tuples) {
    pdfops::ComposePlanItem item;
    // Errors in any field are reported under "plan"; neither the field nor the tuple's position is
    // named.
    auto id = text_arg(PyTuple_GET_ITEM(t.get(), 0), "plan");
    if (!id) return std::nullopt;
    item.template_id = std::move(*id);
    auto tpl = index_entry(PyTuple_GET_ITEM(t.get(), 1), "plan");
    if (!tpl) return std::nullopt;
    auto ovl = index_entry(PyTuple_GET_ITEM(t.get(), 2), "plan");
    if (!ovl) return std::nullopt;
    auto dx = offset_arg(PyTuple_GET_ITEM(t.get(), 3), "plan");
    if (!dx) return std::nullopt;
    auto dy = offset_arg(PyTuple_GET_ITEM(t.get(), 4), "plan");
    if (!dy) return std::nullopt;
    item.template_page = *tpl;
    item.overlay_page = *ovl;
    item.dx = *dx;
    item.dy = *dy;
    plan.push_back(std::move(item));
  }
  return plan;
}

// The order here fixes the slot numbers used in finalize_stamp_pdf, so a new parameter must be
// added in both places. "None" and "0.0" must also agree with what page_map_arg and offset_arg do
// for a null slot.
constexpr Param kStampParams[] = {{"template", nullptr}, {"overlay", nullptr}, {"out", nullptr},
                                  {"page_map", "None"},  {"dx", "0.0"},        {"dy", "0.0"}};
constexpr Signature kStamp{"finalize_stamp_pdf()", kStampParams};

PyObject* finalize_stamp_pdf(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 6> s{};
    if (!bind_arguments(kStamp, args, kwargs, s)) return nullptr;
    auto template_path = text_arg(s[0], "template");
    if (!template_path) return nullptr;
    auto overlay_path = text_arg(s[1], "overlay");
    if (!overlay_path) return nullptr;
    auto out_path = text_arg(s[2], "out");
    if (!out_path) return nullptr;
    std::optional<std::vector<pdfops::StampPair>> page_map;
    if (!page_map_arg(s[3], page_map)) return nullptr;
    auto dx = offset_arg(s[4], "dx");
    if (!dx) return nullptr;
    auto dy = offset_arg(s[5], "dy");
    if (!dy) return nullptr;
    // Every argument is a plain C++ value by now, so the lambda touches no Python object, and it
    // must stay that way. The locals it captures by reference outlive the call.
    auto written = released([&] { return pdfops::stamp_pdf(*template_path, *overlay_path, *out_path, page_map, *dx, *dy); });
    if (!written) {
      // The error is translated here, outside the lambda, because setting an exception needs the
      // interpreter.
      engine_error_to_pyerr(std::move(written.error()));
      return nullptr;
    }
    // PyDict_SetItemString adds its own reference instead of taking ours, so these PyRefs keep
    // theirs and drop them on return. Py_True can be passed as it is for the same reason.
    PyRef result = PyRef::steal(PyDict_New());
    PyRef pages = PyRef::steal(PyLong_FromUnsignedLongLong(written->pages_written));
    if (!result || !pages || PyDict_SetItemString(result.get(), "ok", Py_True) != 0 ||
        PyDict_SetItemString(result.get(), "pages_written", pages.get()) != 0)
      return nullptr;
    // Only a stamp that broke a claim says so: the result stays as it was
    // for every other file.
    if (!written->removed_claims.empty()) {
      PyRef list = PyRef::steal(PyList_New(0));
      if (!list) return nullptr;
      for (const pdfops::RemovedClaim& c : written->removed_claims) {
        // The three objects are created first and tested together at the head of the chain, before
        // any of them is used.
        PyRef item = PyRef::steal(PyDict_New());
        PyRef claim = PyRef::steal(text_object(c.claim));
        PyRef reason =
            PyRef::steal(text_object(c.reason));
        if (!item || !claim || !reason || PyDict_SetItemString(item.get(), "claim", claim.get()) != 0 ||
            PyDict_SetItemString(item.get(), "reason", reason.get()) != 0 || PyList_Append(list.get(), item.get()) != 0)
          return nullptr;
      }
      // Without removed claims the key is absent, so readers must not expect an empty list.
      if (PyDict_SetItemString(result.get(), "claims_removed", list.get()) != 0) return nullptr;
    }
    return result.release();
  });
}

constexpr Param kComposeParams[] = {{"templates", nullptr},
                                    {"plan", nullptr},
                                    {"overlay", nullptr},
                                    {"out", nullptr},
                                    {"annotation_mode", "None"}};
constexpr Signature kCompose{"finalize_compose_pdf()", kComposeParams};

PyObject* finalize_compose_pdf(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 5> s{};
    if (!bind_arguments(kCompose, args, kwargs, s)) return nullptr;
    auto catalog = pdf_args::catalog_items(s[0], "templates");
    if (!catalog) return nullptr;
    auto plan = plan_arg(s[1]);
    if (!plan) return nullptr;
    auto overlay_path = text_arg(s[2], "overlay");
    if (!overlay_path) return nullptr;
    auto out_path = text_arg(s[3], "out");
    if (!out_path) return nullptr;
    // Omitting the argument and passing None both keep LinkOnly. The result dict reports the mode
    // actually used, so a caller can see which default applied.
    pdfops::AnnotationMode mode = pdfops::AnnotationMode::LinkOnly;
    if (s[4] != nullptr && s[4] != Py_None) {
      auto text = text_arg(s[4], "annotation_mode");
      if (!text) return nullptr;
      auto parsed = pdfops::parse_annotation_mode(*text);
      // A string outside the known modes is a ValueError, whereas a value that text_arg refuses
      // has already returned above.
      if (!parsed) {
        raise_value_error("annotation_mode must be one of: link_only, none, carry_widgets");
        return nullptr;
      }
      mode = *parsed;
    }
    // The whole catalog is indexed before composing begins, so the first template that can't be
    // indexed ends the call before compose_pdf is reached.
    pdfops::TemplateIndex index;
    for (const pdfops::TemplateCatalogItem& item : *catalog) {
      auto added = pdfops::index_template_catalog(index, item);
      if (!added) {
        engine_error_to_pyerr(std::move(added.error()));
        return nullptr;
      }
    }
    // The engine takes overlay and output ahead of the plan, unlike the Python signature. Both
    // paths have the same type, so the compiler would not notice a swap.
    auto written = released([&] { return pdfops::compose_pdf(index, *overlay_path, *out_path, *plan, mode); });
    if (!written) {
      engine_error_to_pyerr(std::move(written.error()));
      return nullptr;
    }
    PyRef result = PyRef::steal(PyDict_New());
    // Here the engine's success value is the page count itself, not a struct as with stamp_pdf.
    PyRef pages = PyRef::steal(PyLong_FromUnsignedLongLong(*written));
    PyRef name = PyRef::steal(text_object(pdfops::annotation_mode_name(mode)));
    if (!result || !pages || !name || PyDict_SetItemString(result.get(), "ok", Py_True) != 0 ||
        PyDict_SetItemString(result.get(), "pages_written", pages.get()) != 0 ||
        PyDict_SetItemString(result.get(), "annotation_mode", name.get()) != 0)
      return nullptr;
    return result.release();
  });
}

}  // namespace

// function_docstring stores the text for the life of the process, so these definitions need no
// string constants of their own.
PyMethodDef kFinalizeStampPdfDef{"finalize_stamp_pdf", as_cfunction(finalize_stamp_pdf), METH_VARARGS | METH_KEYWORDS,
                                 function_docstring("finalize_stamp_pdf", kStampParams)};
PyMethodDef kFinalizeComposePdfDef{"finalize_compose_pdf", as_cfunction(finalize_compose_pdf),
                                   METH_VARARGS | METH_KEYWORDS, function_docstring("finalize_compose_pdf", kComposeParams)};

}  // namespace qv::python
