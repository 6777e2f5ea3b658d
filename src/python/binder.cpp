/*
 * Matches a Python call's tuple and keyword dict against a parameter list, and renders such lists
 * as text signatures. Binding runs in three passes over the caller's slots: positionals, keywords,
 * then a search for required parameters still empty. A null slot means "not given" throughout, and
 * the duplicate check, the missing list and the callers' own defaults all rest on that.
 */
#include "python/binder.h"

#include <cstring>
#include <deque>
#include <vector>

#include "python/errors.h"
#include "python/py_ref.h"

namespace qv::python {
namespace {

std::string decimal(std::size_t n) { return std::to_string(n); }

// A keyword's text for a message; lone surrogates are shown escaped.
std::string keyword_text(PyObject* key) {
  PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(key, "utf-8", "backslashreplace"));
  if (!bytes) {
    // The encoding error is dropped because the caller is about to raise its own TypeError, which
    // only needs some text for the name.
    PyErr_Clear();
    return "?";
  }
  return std::string(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
}

// The parameter named by a keyword, or params.size() for none.
std::size_t find_param(std::span<const Param> params, PyObject* key) {
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(key, &size);
  if (text == nullptr) {
    // Lone surrogates: no parameter has such a name.
    PyErr_Clear();
    return params.size();
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Comparing lengths first keeps memcmp inside both strings and stops a keyword with an
    // embedded NUL from matching on its first part alone.
    if (std::strlen(params[i].name) == static_cast<std::size_t>(size) &&
        std::memcmp(params[i].name, text, static_cast<std::size_t>(size)) == 0)
      return i;
  }
  return params.size();
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
std::string name_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() == 2) {
        out += " and ";
      } else {
        out += i + 1 == names.size() ? ", and " : ", ";
      }
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

}  // namespace

std::size_t Signature::required_count() const {
  std::size_t n = 0;
  for (const Param& p : params)
    if (p.default_literal == nullptr) ++n;
  return n;
}

bool bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots) {
  // Old pointers must go first, or a leftover would look like a given argument in the passes
  // below.
  for (PyObject*& s : slots) s = nullptr;
  const std::size_t n_params = sig.params.size();
  const std::size_t n_args = args == nullptr ? 0 : static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  // This check also bounds the copy loop below. With six parameters of which three are required,
  // seven arguments give "takes from 3 to 6 positional arguments but 7 were given".
  if (n_args > n_params) {
    const std::size_t required = sig.required_count();
    std::string msg(sig.full_name);
    if (required == n_params) {
      msg += " takes " + decimal(n_params);
    } else {
      msg += " takes from " + decimal(required) + " to " + decimal(n_params);
    }
    msg += " positional arguments but " + decimal(n_args) + (n_args == 1 ? " was given" : " were given");
    raise_type_error(msg);
    return false;
  }
  for (std::size_t i = 0; i < n_args; ++i) slots[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));

  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) {
        raise_type_error(std::string(sig.full_name) + " keywords must be strings");
        return false;
      }
      const std::size_t index = find_param(sig.params, key);
      if (index == n_params) {
        raise_type_error(std::string(sig.full_name) + " got an unexpected keyword argument '" +
                         keyword_text(key) + "'");
        return false;
      }
      // The slot was already filled by position, as in f(1, name=2) where name is the first
      // parameter.
      if (slots[index] != nullptr) {
        raise_type_error(std::string(sig.full_name) + " got multiple values for argument '" +
                         sig.params[index].name + "'");
        return false;
      }
      slots[index] = value;
    }
  }

  // Gathers the names before raising, so one error lists them all: "missing 2 required positional
  // arguments: 'source_png_path' and 'render_png_path'". Optional parameters simply stay null;
  // default_literal is never evaluated, so the caller must apply the default it shows.
  std::vector<const char*> missing;
  for (std::size_t i = 0; i < n_params; ++i)
    if (sig.params[i].default_literal == nullptr && slots[i] == nullptr) missing.push_back(sig.params[i].name);
  if (!missing.empty()) {
    raise_type_error(std::string(sig.full_name) + " missing " + decimal(missing.size()) + " required positional " +
                     (missing.size() == 1 ? "argument" : "arguments") + ": " + name_list(missing));
    return false;
  }
  return true;
}

std::string text_signature(std::span<const Param> params) {
  std::string out = "(";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ", ";
    out += params[i].name;
    if (params[i].default_literal != nullptr) {
      out += '=';
      out += params[i].default_literal;
    }
  }
  out += ')';
  return out;
}

std::string signature_docstring(std::string_view name, std::span<const Param> params) {
  std::string out(name);
  out += text_signature(params);
  out += "\n--\n\n";
  return out;
}

std::string method_signature_docstring(std::string_view name, std::span<const Param> params) {
  const std::string sig = text_signature(params);
  // The opening parenthesis is replaced by "($self". "(a)" has size 3 and gives "($self, a)"; "()"
  // has size 2 and gives "($self)" without a stray comma.
  std::string doc = std::string(name) + "($self";
  doc += sig.size() > 2 ? ", " + sig.substr(1) : ")";
  return doc + "\n--\n\n";
}

const char* function_docstring(const char* name, std::span<const Param> params) {
  // Process-wide: made while the module's tables are set up, never freed.
  static std::deque<std::string> docs;
  // A deque's push_back leaves existing elements where they are, so pointers returned earlier stay
  // valid; a vector could move its strings on growth. Being local to the function, the deque is
  // ready even when another file's static initialiser makes the first call.
  docs.push_back(signature_docstring(name, params));
  return docs.back().c_str();
}

}  // namespace qv::python
