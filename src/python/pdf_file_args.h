#pragma once
// Argument converters shared by the PDF-file module functions: catalogs,
// plans and page maps, read as sequences of fixed-length tuples. Each sets the Python
// error, prefixed with the parameter's name where it is a TypeError, and
// returns nullopt.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfops/reports.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/py_ref.h"

namespace qv::python::pdf_args {

using python::tuple_items;

// (template_id, pdf_path) tuples of two str, in order.
inline std::optional<std::vector<pdfops::TemplateCatalogItem>> catalog_items(PyObject* o, std::string_view name) {
  auto tuples = tuple_items(o, name, 2);
  if (!tuples) return std::nullopt;
  std::vector<pdfops::TemplateCatalogItem> items;
  items.reserve(tuples->size());
  for (const PyRef& t : *tuples) {
    auto id = to_text(PyTuple_GET_ITEM(t.get(), 0));
    std::optional<std::string> path;
    if (id) path = to_text(PyTuple_GET_ITEM(t.get(), 1));
    if (!path) {
      prefix_argument_error(name);
      return std::nullopt;
    }
    items.push_back(pdfops::TemplateCatalogItem{std::move(*id), std::move(*path)});
  }
  return items;
}

}  // namespace qv::python::pdf_args
