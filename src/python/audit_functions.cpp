/*
 * Exposes four reports on the audit contract and two measurements of PNG previews as Python module
 * functions. A call enters through guarded_object, has its arguments bound against a constant
 * Signature, and is answered with a new Python object built from the engine's result; a step that
 * fails returns null with the exception set. The Param arrays serve both the binder and the
 * docstrings, so an edit to one changes the accepted call and its documented signature together.
 * The method definitions at the end hold raw pointers into the docstring strings, which therefore
 * have to be initialised first and outlive them.
 */
#include "python/audit_functions.h"

#include <array>
#include <span>
#include <string>

#include "a11y/report/py_values.h"
#include "a11y/report/render_checks.h"
#include "a11y/report/report_common.h"
#include "audit_contract/coverage.h"
#include "audit_contract/registry.h"
#include "python/binder.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/py_ref.h"

namespace qv::python {
namespace {

namespace pyv = a11y::pyv;

// C++ has no zero-length built-in array, so the empty list is a std::array; it converts to the
// same span as the lists below.
constexpr std::array<Param, 0> kNoParams{};
// The null second field marks a parameter as required. None of the lists here has a default, so
// after a successful bind no slot is null.
constexpr Param kNameParams[] = {{"name", nullptr}};
constexpr Param kFindingsParams[] = {{"findings", nullptr}};
constexpr Param kPngParams[] = {{"png_path", nullptr}};
constexpr Param kPairParams[] = {{"source_png_path", nullptr}, {"render_png_path", nullptr}};

// The name with its parentheses goes straight into messages: calling the registry function with
// nothing gives "audit_contract_registry() missing 1 required positional argument: 'name'". The
// spans point at the constant arrays above, which live as long as the process.
constexpr Signature kMetadata{"audit_contract_metadata()", kNoParams};
constexpr Signature kRegistry{"audit_contract_registry()", kNameParams};
constexpr Signature kWcag{"audit_contract_wcag20aa_coverage()", kFindingsParams};
constexpr Signature kSection508{"audit_contract_section508_html_coverage()", kFindingsParams};
constexpr Signature kContrast{"audit_contrast_render_png()", kPngParams};
constexpr Signature kPair{"audit_sparse_page_visual_pair()", kPairParams};

// The argument as text, or the conversion TypeError naming it.
std::optional<std::string> str_argument(PyObject* value, std::string_view name) {
  // The type is checked first so that a non-string gets the conversion TypeError.
  // prefix_argument_error is given only the name and works on the pending exception, so it has to
  // come after the raise.
  if (!PyUnicode_Check(value)) {
    raise_conversion_error(value, kStrTypeName);
    prefix_argument_error(name);
    return std::nullopt;
  }
  // A str can still fail to convert; the empty optional then goes back to the caller with the
  // error prefixed in the same way.
  auto text = to_text(value);
  if (!text) prefix_argument_error(name);
  return text;
}

PyObject* audit_contract_metadata(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    // The bind is needed even without parameters, since it refuses stray arguments: one positional
    // gives "takes 0 positional arguments but 1 was given", and a keyword is reported as
    // unexpected. The empty slot span is never indexed.
    if (!bind_arguments(kMetadata, args, kwargs, {})) return nullptr;
    const audit_contract::AuditContractInfo info = audit_contract::audit_contract_info();
    // The PyRef owns the dict until release(), so each early return below frees it; d is only a
    // borrowed alias for the setters.
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return nullptr;
    PyObject* d = dict.get();
    // The chain stops at the first setter that fails, so its exception is the one the caller sees.
    // The fingerprint gets its "sha256:" prefix here, as the registry hashes do below.
    if (!pyv::set_str(d, "contract_id", info.contract_id) ||
        !pyv::set_str(d, "contract_version", info.contract_version) ||
        !pyv::set_str(d, "contract_fingerprint", "sha256:" + info.contract_fingerprint)) {
      return nullptr;
    }
    PyRef registries = PyRef::steal(PyList_New(0));
    if (!registries) return nullptr;
    for (const audit_contract::RegistryDigest& registry : info.registries) {
      PyRef entry = PyRef::steal(PyDict_New());
      // The null test on entry has to stay first, because the next calls use entry.get(). In the
      // last call release() gives the reference to append, after which entry owns nothing.
      if (!entry || !pyv::set_str(entry.get(), "id", registry.id) ||
          !pyv::set_str(entry.get(), "hash", "sha256:" + registry.sha256) ||
          !pyv::append(registries.get(), entry.release())) {
        return nullptr;
      }
    }
    // The list is attached once it is full, and its reference passes to the dict; a failure inside
    // the loop leaves it with its PyRef, which frees it.
    if (!pyv::set(d, "registries", registries.release())) return nullptr;
    return dict.release();
  });
}

PyObject* audit_contract_registry(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    // bind_arguments writes by parameter index and doesn't compare the span's size with the list,
    // so this array must have as many entries as kNameParams. The pointer it receives is borrowed
    // from the call's arguments.
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kRegistry, args, kwargs, s)) return nullptr;
    const auto name = str_argument(s[0], "name");
    if (!name) return nullptr;
    const auto text = audit_contract::registry_text(*name);
    // An unknown name is a ValueError that quotes the name as given, while an argument of the
    // wrong type has already ended in a TypeError above.
    if (!text) {
      raise_value_error("unknown audit contract registry: " + *name);
      return nullptr;
    }
    return pyv::str(*text);
  });
}

PyObject* wcag20aa_coverage(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kWcag, args, kwargs, s)) return nullptr;
    // The findings become C++ values before the coverage is computed; an empty optional means that
    // the conversion has set the exception.
    const auto pairs = a11y::rule_verdicts_from_py(s[0]);
    if (!pairs) return nullptr;
    // A registry of the contract's own data that fails to parse escapes as
    // the internal error through `guarded`.
    const auto coverage = audit_contract::wcag20aa_coverage(*pairs);
    return a11y::wcag20aa_coverage_to_py(coverage);
  });
}

PyObject* section508_html_coverage(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kSection508, args, kwargs, s)) return nullptr;
    // Uses the same conversion as wcag20aa_coverage, so both functions take findings of the same
    // shape.
    const auto pairs = a11y::rule_verdicts_from_py(s[0]);
    if (!pairs) return nullptr;
    const auto coverage = audit_contract::section508_html_coverage_pairs(*pairs);
    return a11y::section508_coverage_to_py(coverage);
  });
}

// Returns a new reference in both cases, which the caller passes on to pyv::set. A missing
// measurement becomes None instead of a missing key, so the result keeps the same set of keys.
PyObject* optional_float(const std::optional<double>& value) {
  if (value) return PyFloat_FromDouble(*value);
  Py_RETURN_NONE;
}

PyObject* contrast_render_png(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kContrast, args, kwargs, s)) return nullptr;
    const auto path = str_argument(s[0], "png_path");
    if (!path) return nullptr;
    // Failures come back as a value, not an exception; whatever the cause, the engine's text
    // becomes the message of a ValueError.
    const auto seed = a11y::estimate_render_contrast(*path);
    if (!seed) {
      raise_value_error(seed.error());
      return nullptr;
    }
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return nullptr;
    PyObject* d = dict.get();
    // Only the foreground luminance and the contrast ratio can be None. The schema string names
    // this layout, so a changed key or meaning affects readers that rely on it.
    if (!pyv::set_str(d, "schema", "quirevane.contrast.render_seed.v1") || !pyv::set_u64(d, "width", seed->width) ||
        !pyv::set_u64(d, "height", seed->height) ||
        !pyv::set_u64(d, "opaque_pixel_count", seed->opaque_pixel_count) ||
        !pyv::set_u64(d, "ink_pixel_count", seed->ink_pixel_count) ||
        !pyv::set_f64(d, "background_luminance", seed->background_luminance) ||
        !pyv::set(d, "foreground_luminance", optional_float(seed->foreground_luminance)) ||
        !pyv::set(d, "estimated_contrast_ratio", optional_float(seed->estimated_contrast_ratio)) ||
        !pyv::set_str(d, "verdict", seed->verdict) || !pyv::set_str(d, "confidence", seed->confidence) ||
        !pyv::set_str(d, "message", seed->message)) {
      return nullptr;
    }
    return dict.release();
  });
}

PyObject* sparse_page_visual_pair(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    // Two slots for the two entries of kPairParams, in the same order: s[0] is the source and s[1]
    // the render.
    std::array<PyObject*, 2> s{};
    if (!bind_arguments(kPair, args, kwargs, s)) return nullptr;
    // The paths are converted in order, so when both have the wrong type the error names
    // source_png_path.
    const auto source_path = str_argument(s[0], "source_png_path");
    if (!source_path) return nullptr;
    const auto render_path = str_argument(s[1], "render_png_path");
    if (!render_path) return nullptr;
    const auto pair = a11y::sparse_page_visual_pair(*source_path, *render_path);
    if (!pair) {
      raise_value_error(pair.error());
      return nullptr;
    }
    PyRef dict = PyRef::steal(PyDict_New());
    if (!dict) return nullptr;
    PyObject* d = dict.get();
    // The paths are echoed as the caller gave them. Width and height are the engine's fixed
    // preview constants, not the sizes of the two images.
    if (!pyv::set_str(d, "schema", "quirevane.visual.sparse_page_pair.v1") ||
        !pyv::set_str(d, "source_preview_png_path", *source_path) ||
        !pyv::set_str(d, "render_preview_png_path", *render_path) || !pyv::set_u64(d, "width", a11y::kPreviewWidth) ||
        !pyv::set_u64(d, "height", a11y::kPreviewHeight) ||
        !pyv::set_bool(d, "sparse_source_page", pair->sparse_source_page) ||
        !pyv::set_bool(d, "header_omission_detected", pair->header_omission_detected) ||
        !pyv::set_f64(d, "source_ink_ratio", pair->source_ink_ratio) ||
        !pyv::set_f64(d, "render_ink_ratio", pair->render_ink_ratio) ||
        !pyv::set_f64(d, "source_header_ink_ratio", pair->source_header_ink_ratio) ||
        !pyv::set_f64(d, "render_header_ink_ratio", pair->render_header_ink_ratio) ||
        !pyv::set_u64(d, "source_header_occupied_cells", pair->source_header_occupied_cells) ||
        !pyv::set_u64(d, "render_header_occupied_cells", pair->render_header_occupied_cells) ||
        !pyv::set_u64(d, "missing_header_cell_count", pair->missing_header_cell_count) ||
        !pyv::set_f64(d, "header_omission_ratio", pair->header_omission_ratio) ||
        !pyv::set_str(d, "verdict", pair->verdict) || !pyv::set_str(d, "confidence", pair->confidence) ||
        !pyv::set_str(d, "message", pair->message)) {
      return nullptr;
    }
    return dict.release();
  });
}

// Docstrings carry only the text signature; made before the definitions
// below, in this file's order of initialisation.
const std::string kMetadataDoc = signature_docstring("audit_contract_metadata", kNoParams);
const std::string kRegistryDoc = signature_docstring("audit_contract_registry", kNameParams);
const std::string kWcagDoc = signature_docstring("audit_contract_wcag20aa_coverage", kFindingsParams);
const std::string kSection508Doc = signature_docstring("audit_contract_section508_html_coverage", kFindingsParams);
const std::string kContrastDoc = signature_docstring("audit_contrast_render_png", kPngParams);
const std::string kPairDoc = signature_docstring("audit_sparse_page_visual_pair", kPairParams);

}  // namespace

// The flags make the interpreter pass a tuple and a dict or null, the forms bind_arguments
// expects. Since c_str() is called at start-up, these definitions are filled in during dynamic
// initialisation, and a static initialiser in another source file must not rely on their contents.
PyMethodDef kAuditContractMetadataDef{"audit_contract_metadata", as_cfunction(audit_contract_metadata),
                                      METH_VARARGS | METH_KEYWORDS, kMetadataDoc.c_str()};
PyMethodDef kAuditContractRegistryDef{"audit_contract_registry", as_cfunction(audit_contract_registry),
                                      METH_VARARGS | METH_KEYWORDS, kRegistryDoc.c_str()};
PyMethodDef kAuditContractWcag20aaCoverageDef{"audit_contract_wcag20aa_coverage", as_cfunction(wcag20aa_coverage),
                                              METH_VARARGS | METH_KEYWORDS, kWcagDoc.c_str()};
PyMethodDef kAuditContractSection508HtmlCoverageDef{"audit_contract_section508_html_coverage",
                                                    as_cfunction(section508_html_coverage),
                                                    METH_VARARGS | METH_KEYWORDS, kSection508Doc.c_str()};
PyMethodDef kAuditContrastRenderPngDef{"audit_contrast_render_png", as_cfunction(contrast_render_png),
                                       METH_VARARGS | METH_KEYWORDS, kContrastDoc.c_str()};
PyMethodDef kAuditSparsePageVisualPairDef{"audit_sparse_page_visual_pair", as_cfunction(sparse_page_visual_pair),
                                          METH_VARARGS | METH_KEYWORDS, kPairDoc.c_str()};

}  // namespace qv::python
