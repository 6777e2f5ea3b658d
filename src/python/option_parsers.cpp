/*
 * Converts the loosely typed values of the constructor (numbers, length texts, nested dicts) into
 * engine types. Lengths and margins are tried as a number first, then as text, and margins last as
 * a dict. The parsers nest: parse_page_margins hands each dict value to parse_margins, which hands
 * each side to parse_page_length. A failure travels up as nullopt or false with the Python error
 * already set, so a caller just returns. Dicts of unknown keys are walked over a list copy of
 * their items, while fixed keys are looked up one by one.
 */
#include "python/option_parsers.h"

#include <limits>
#include <string>

#include "python/convert.h"
#include "python/errors.h"
#include "python/py_ref.h"
#include "python/text_values.h"
#include "util/utf8.h"

namespace qv::python {
namespace {

constexpr const char* kLengthTypeMessage =
    "page_width/page_height must be a number (points) or a string like '8.5in'/'210mm'";
constexpr const char* kMarginsTypeMessage =
    "page_margins values must be a number (points) or a dict like "
    "{'top':'20mm','right':'10mm','bottom':'10mm','left':'10mm'}";
constexpr const char* kPageMarginsTypeMessage =
    "page_margins must be a dict like {1: {'top':'30mm',...}, 2: 24, 'n': {'top':'20mm',...}}";
constexpr const char* kPageMarginsKeyTypeMessage =
    "page_margins keys must be integers (1, 2, ...) or strings ('n'/'each')";
constexpr const char* kTemplateBindingTypeMessage =
    "template_binding must be a dict like {'default_template_id':'tpl-default','by_page_template':"
    "{'Page1':'tpl-a'},'by_feature':{'i9':'tpl-b'},'feature_prefix':'qv.feature.'}";

// The number a value converts to, trying the float conversion and then the
// signed 64-bit one; their errors are dropped.
std::optional<float> number_value(PyObject* o) {
  // -1.0 is both a legal result and the C API's error mark, so the pending error decides which it
  // is. A str has no float conversion and ends in nullopt, which lets the callers go on to read it
  // as a length text.
  const double d = PyFloat_AsDouble(o);
  if (!(d == -1.0 && PyErr_Occurred())) return f64_to_f32(d);
  // The failed attempt's error has to go before the next conversion, or the check after it would
  // see the old error and reject a good -1.
  PyErr_Clear();
  const long long i = PyLong_AsLongLong(o);
  if (!(i == -1 && PyErr_Occurred())) return static_cast<float>(i);
  PyErr_Clear();
  return std::nullopt;
}

// A str read as a length; ValueError "Invalid length: {quoted}" when it is
// none. Outer nullopt: an error is set.
std::optional<float> length_text_value(PyObject* o) {
  auto text = to_text(o);
  if (!text) return std::nullopt;
  auto length = parse_length_text(*text);
  if (!length) {
    raise_value_error("Invalid length: " + quote_text(*text));
    return std::nullopt;
  }
  return length;
}

// The object's integer value as an unsigned 64-bit page number, if it has
// one; conversion errors are dropped.
std::optional<std::uint64_t> u64_key(PyObject* o) {
  // PyNumber_Index refuses floats and strs, so 2.0 is no page number and "2" is left to
  // digits_value. True passes as 1.
  PyRef index = PyRef::steal(PyNumber_Index(o));
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  // Negative numbers and those of 2^64 or more fail here and come back as nullopt, the same answer
  // as for an object that is no integer.
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(v);
}

// Decimal digits with an optional leading "+" that fit 64 bits.
std::optional<std::uint64_t> digits_value(std::string_view text) {
  // One plus sign is dropped, so "+7" and "007" both give 7, while "+", "++7" and "-7" give
  // nullopt.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Both steps need the check: for 18446744073709551616 the last multiplication still fits,
    // giving 18446744073709551610, and adding the 6 overflows.
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

// The dict's items as a list of pairs: later steps may run Python code
// (__index__, __float__) that changes the dict itself.
PyRef dict_items(PyObject* dict) { return PyRef::steal(PyDict_Items(dict)); }

// A `str` for the template-binding fields, as given; `what` names the field
// in the messages.
std::optional<std::string> binding_text(PyObject* value, const std::string& what) {
  if (!PyUnicode_Check(value)) {
    raise_value_error("template_binding." + what + " must be a string");
    return std::nullopt;
  }
  auto text = to_text(value);
  if (!text) return std::nullopt;
  // Trimming serves the emptiness test alone; the text is returned with its surrounding spaces.
  if (util::trim_unicode_white_space(*text).empty()) {
    raise_value_error("template_binding." + what + " cannot be empty");
    return std::nullopt;
  }
  return text;
}

// Entries reach out as they pass, so after a false return it may hold some of them;
// parse_template_binding then drops the whole spec.
bool read_binding_map(PyObject* value, const std::string& what, std::map<std::string, std::string>& out) {
  const std::string field = "template_binding." + what;
  if (!PyDict_Check(value)) {
    raise_value_error(field + " must be a dict[str, str]");
    return false;
  }
  PyRef items = dict_items(value);
  if (!items) return false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    // Item, key and value are borrowed from the list, so items must live until the loop ends.
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    PyObject* k = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    if (!PyUnicode_Check(k)) {
      raise_value_error(field + " keys must be strings");
      return false;
    }
    if (!PyUnicode_Check(v)) {
      raise_value_error(field + " values must be strings");
      return false;
    }
    auto key = to_text(k);
    if (!key) return false;
    auto text = to_text(v);
    if (!text) return false;
    if (util::trim_unicode_white_space(*key).empty() || util::trim_unicode_white_space(*text).empty()) {
      raise_value_error(field + " entries cannot be empty");
      return false;
    }
    out.insert_or_assign(std::move(*key), std::move(*text));
  }
  return true;
}

// The value under a str key of a dict, as a new reference; null without an
// error when absent.
PyRef dict_lookup(PyObject* dict, const char* key) {
  // A null result has two meanings, absent key or failed lookup, and the callers tell them apart
  // with PyErr_Occurred.
  PyRef k = PyRef::steal(PyUnicode_FromString(key));
  if (!k) return PyRef();
  return PyRef::borrow(PyDict_GetItemWithError(dict, k.get()));
}

}  // namespace

// Null means absent, but a Python None is a value here: it is neither number nor str, so {'top':
// None} in a margins dict is an error, not a missing side.
bool parse_page_length(PyObject* o, std::optional<float>& points) {
  points.reset();
  if (o == nullptr) return true;
  if (auto n = number_value(o)) {
    points = *n;
    return true;
  }
  if (PyUnicode_Check(o)) {
    points = length_text_value(o);
    return points.has_value();
  }
  raise_value_error(kLengthTypeMessage);
  return false;
}

std::optional<engine::Margins> parse_margins(PyObject* o) {
  if (auto n = number_value(o)) return engine::Margins::uniform(pt_from_points(*n));
  if (PyUnicode_Check(o)) {
    auto length = length_text_value(o);
    if (!length) return std::nullopt;
    return engine::Margins::uniform(pt_from_points(*length));
  }
  if (PyDict_Check(o)) {
    engine::Margins m;
    // The two arrays run in parallel, so their order must match. Other keys of the dict are not
    // looked at.
    canvas::Pt* sides[] = {&m.top, &m.right, &m.bottom, &m.left};
    const char* names[] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; ++i) {
      PyRef value = dict_lookup(o, names[i]);
      if (!value) {
        if (PyErr_Occurred()) return std::nullopt;
        continue;  // a missing side is 0
      }
      std::optional<float> length;
      if (!parse_page_length(value.get(), length)) return std::nullopt;
      *sides[i] = pt_from_points(length.value_or(0.0f));
    }
    return m;
  }
  raise_value_error(kMarginsTypeMessage);
  return std::nullopt;
}

std::optional<engine::PageMarginMap> parse_page_margins(PyObject* o) {
  if (!PyDict_Check(o)) {
    raise_value_error(kPageMarginsTypeMessage);
    return std::nullopt;
  }
  PyRef items = dict_items(o);
  if (!items) return std::nullopt;
  const Py_ssize_t count = PyList_GET_SIZE(items.get());

  // First pass: the largest explicit page number decides where "n" and
  // "each" go. Values are not read.
  std::uint64_t largest = 1;
  // With keys 1, 3 and "n" the largest is 3 and "n" becomes page 4; with "n" alone it becomes page
  // 2, because largest starts at 1. A text that is neither digits nor a keyword is passed over
  // here and refused in the second pass.
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* key = PyTuple_GET_ITEM(PyList_GET_ITEM(items.get(), i), 0);
    std::optional<std::uint64_t> page = u64_key(key);
    if (!page && PyUnicode_Check(key)) {
      auto text = to_text(key);
      if (!text) return std::nullopt;
      const std::string folded = trim_fold(*text);
      if (folded != "n" && folded != "each") page = digits_value(folded);
    }
    if (page && *page > largest) largest = *page;
  }
  const std::uint64_t after_largest =
      largest == std::numeric_limits<std::uint64_t>::max() ? largest : largest + 1;

  engine::PageMarginMap out;
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    PyObject* key = PyTuple_GET_ITEM(item, 0);
    PyObject* value = PyTuple_GET_ITEM(item, 1);
    std::uint64_t page = 0;
    if (auto n = u64_key(key)) {
      page = *n;
    } else if (PyUnicode_Check(key)) {
      auto text = to_text(key);
      if (!text) return std::nullopt;
      const std::string folded = trim_fold(*text);
      if (folded == "n" || folded == "each") {
        page = after_largest;
      } else if (auto d = digits_value(folded)) {
        page = *d;
      } else {
        raise_value_error("page_margins key must be an int page number or 'n'/'each', got " + folded);
        return std::nullopt;
      }
    } else {
      raise_value_error(kPageMarginsKeyTypeMessage);
      return std::nullopt;
    }
    // Pages 0 and 1 now share one entry, as do 2 and "2"; the later one in dict order wins, so {0:
    // 10, 1: 20} leaves 20 for page 1.
    if (page == 0) page = 1;
    // The engine makes one page template per page number up to the largest
    // key; an unbounded key would exhaust memory there.
    if (page > engine::kMaxPageMarginKey) {
      raise_value_error("page_margins page number " + std::to_string(page) + " exceeds " +
                        std::to_string(engine::kMaxPageMarginKey));
      return std::nullopt;
    }
    auto margins = parse_margins(value);
    if (!margins) return std::nullopt;
    out.insert_or_assign(page, *margins);
  }
  return out;
}

std::optional<engine::TemplateBindingSpec> parse_template_binding(PyObject* o) {
  if (!PyDict_Check(o)) {
    raise_value_error(kTemplateBindingTypeMessage);
    return std::nullopt;
  }
  // Keys that are absent keep these starting values, so an empty dict still yields a spec, with
  // the default prefix.
  engine::TemplateBindingSpec spec;
  spec.feature_prefix = "qv.feature.";
  // The else branch runs for an absent key too; just a pending error makes it a failure.
  if (PyRef v = dict_lookup(o, "default_template_id")) {
    auto text = binding_text(v.get(), "default_template_id");
    if (!text) return std::nullopt;
    spec.default_template_id = std::move(*text);
  } else if (PyErr_Occurred()) {
    return std::nullopt;
  }
  if (PyRef v = dict_lookup(o, "feature_prefix")) {
    auto text = binding_text(v.get(), "feature_prefix");
    if (!text) return std::nullopt;
    spec.feature_prefix = std::move(*text);
  } else if (PyErr_Occurred()) {
    return std::nullopt;
  }
  if (PyRef v = dict_lookup(o, "by_page_template")) {
    if (!read_binding_map(v.get(), "by_page_template", spec.by_page_template)) return std::nullopt;
  } else if (PyErr_Occurred()) {
    return std::nullopt;
  }
  if (PyRef v = dict_lookup(o, "by_feature")) {
    if (!read_binding_map(v.get(), "by_feature", spec.by_feature)) return std::nullopt;
  } else if (PyErr_Occurred()) {
    return std::nullopt;
  }
  return spec;
}

}  // namespace qv::python
