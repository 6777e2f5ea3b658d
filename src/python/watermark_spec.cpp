/*
 * Defines the Python class that holds one watermark's settings and copies those settings out for
 * C++ callers. Construction binds the call's arguments to one slot per parameter, converts each
 * slot into a newly allocated fields struct, and moves that struct into the instance. Extraction
 * goes the other way, through a borrow of the instance. One parameter table drives both the
 * binding and the docstring, and its order fixes the slot numbers used in the constructor.
 */
#include "python/watermark_spec.h"

#include <array>
#include <memory>

#include "python/binder.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/instance.h"
#include "python/type_objects.h"

namespace qv::python {
namespace {

using WatermarkSpecInstance = Instance<WatermarkSpecFields>;

// The default texts reach Python only through the signature. An omitted argument leaves the struct
// member at its own initial value, so the two have to agree.
constexpr std::array<Param, 9> kParams = {{
    {"kind", nullptr},
    {"value", nullptr},
    {"layer", "\"overlay\""},
    {"semantics", "None"},
    {"opacity", "0.15"},
    {"rotation_deg", "0.0"},
    {"font_name", "None"},
    {"font_size", "None"},
    {"color", "None"},
}};

constexpr Signature kSignature{"WatermarkSpec.__new__()", kParams};

// Converts slot `i` (present) as parameter kParams[i]; false with the
// argument error set.
template <typename T, typename F>
bool convert_slot(PyObject* value, std::size_t i, T& out, F&& convert) {
  auto v = convert(value);
  if (!v) {
    prefix_argument_error(kParams[i].name);
    return false;
  }
  out = std::move(*v);
  return true;
}

// An omitted argument and an explicit None both leave `out` untouched, whereas convert_slot hands
// None to the converter like any other value.
template <typename T, typename F>
bool convert_optional_slot(PyObject* value, std::size_t i, std::optional<T>& out, F&& convert) {
  if (value == nullptr || value == Py_None) return true;
  auto v = convert(value);
  if (!v) {
    prefix_argument_error(kParams[i].name);
    return false;
  }
  out = std::move(*v);
  return true;
}

// Slots are converted in parameter order, so the first bad argument is the one reported; an early
// return frees the half-filled struct.
PyObject* watermark_spec_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, kParams.size()> slots{};
    if (!bind_arguments(kSignature, args, kwargs, slots)) return nullptr;
    auto fields = std::make_unique<WatermarkSpecFields>();
    if (!convert_slot(slots[0], 0, fields->kind, to_text)) return nullptr;
    if (!convert_slot(slots[1], 1, fields->value, to_text)) return nullptr;
    if (slots[2] != nullptr && !convert_slot(slots[2], 2, fields->layer, to_text)) return nullptr;
    if (!convert_optional_slot(slots[3], 3, fields->semantics, to_text)) return nullptr;
    if (slots[4] != nullptr && !convert_slot(slots[4], 4, fields->opacity, to_f32)) return nullptr;
    if (slots[5] != nullptr && !convert_slot(slots[5], 5, fields->rotation_deg, to_f32)) return nullptr;
    if (!convert_optional_slot(slots[6], 6, fields->font_name, to_text)) return nullptr;
    if (!convert_optional_slot(slots[7], 7, fields->font_size, to_f32)) return nullptr;
    if (!convert_optional_slot(slots[8], 8, fields->color, to_text)) return nullptr;
    return new_instance(type, std::move(fields));
  });
}

}  // namespace

PyObject* watermark_spec_type_object() {
  // Process-wide: created once under the interpreter lock and kept.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    // Static because the class spec takes its address. If creation fails, `type` stays null and
    // the next call tries again.
    static const std::string doc = signature_docstring("WatermarkSpec", kParams);
    type = create_heap_type(ClassSpec{"_quirevane.WatermarkSpec", &doc, static_cast<int>(sizeof(WatermarkSpecInstance)),
                                      instance_dealloc<WatermarkSpecFields>, watermark_spec_new, nullptr,
                                      nullptr});
  }
  return type;
}

std::optional<WatermarkSpecFields> extract_watermark_spec(PyObject* o) {
  PyTypeObject* type = require_type(watermark_spec_type_object, "WatermarkSpec");
  auto borrow = borrow_instance<WatermarkSpecFields>(o, type, "WatermarkSpec", BorrowKind::Shared);
  if (!borrow) return std::nullopt;
  // Returns a copy, so the result does not depend on the borrow, which ends here.
  return borrow->value();
}

}  // namespace qv::python
