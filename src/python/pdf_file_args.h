#pragma once
// Argument converters shared by the PDF-file module functions: sequences of
// fixed-length tuples (catalogs, plans, page maps). Each sets the Python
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

// The items of a sequence (not a str) whose elements are tuples of exactly
// `length` entries, as new references. A wrong element type is a TypeError;
// a tuple of another length is a ValueError without the argument prefix.
inline std::optional<std::vector<PyRef>> tuple_items(PyObject* o, std::string_view name, Py_ssize_t length) {
  const auto fail = [&]() -> std::optional<std::vector<PyRef>> {
    prefix_argument_error(name);
    return std::nullopt;
  };
  if (PyUnicode_Check(o)) {
    raise_type_error("a 'str' cannot be taken as a sequence of tuples");
    return fail();
  }
  if (!PySequence_Check(o)) {
    raise_conversion_error(o, kSequenceTypeName);
    return fail();
  }
  PyRef iter = PyRef::steal(PyObject_GetIter(o));
  if (!iter) return fail();
  std::vector<PyRef> items;
  while (PyRef item = PyRef::steal(PyIter_Next(iter.get()))) {
    if (!PyTuple_Check(item.get())) {
      raise_conversion_error(item.get(), "PyTuple");
      return fail();
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(item.get());
    if (n != length) {
      raise_value_error("expected tuple of length " + std::to_string(length) + ", but got tuple of length " +
                        std::to_string(n));
      return std::nullopt;
    }
    items.push_back(std::move(item));
  }
  if (PyErr_Occurred()) return fail();
  return items;
}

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
