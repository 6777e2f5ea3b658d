/*
 * Turns PDF inspection, page text, reading-order and structure traces, template catalogs and a
 * seed check into Python module functions that return plain dicts. A wrapper binds its arguments
 * into an array of slots, converts them, calls pdfops, and hands the report to a converter that
 * copies it into nested dicts and lists. Failure travels as a null pointer: a null inner value
 * fails the DictBuilder or list around it, so the caller gets a whole report or none. No state is
 * kept between calls. The parameter tables serve both argument binding and the docstrings of the
 * method definitions at the end.
 */
#include "python/pdf_file_functions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdfops/inspection.h"
#include "pdfops/reports.h"
#include "pdfops/ua_seed.h"
#include "python/binder.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/method_frame.h"
#include "python/pdf_file_args.h"
#include "python/py_ref.h"
#include "python/results.h"

namespace qv::python {
namespace {

// A dict filled key by key in report order. Every put takes over the new
// reference it is given (null means the value could not be built); after the
// first failure the builder stays failed and release() gives null.
class DictBuilder {
 public:
  // If PyDict_New fails, d_ starts out empty, which is the same failed state a bad put leaves
  // behind, so the constructor needs no separate error path.
  DictBuilder() : d_(PyRef::steal(PyDict_New())) {}

  DictBuilder& put(const char* key, PyObject* value) {
    // Ownership is taken before the check for a failed builder. With the order reversed, a value
    // passed to an already failed builder would leak.
    PyRef v = PyRef::steal(value);
    if (!d_) return *this;
    // PyDict_SetItemString adds its own reference and does not consume the caller's, so v still
    // drops one on return. Emptying d_ frees the partly filled dict along with the values already
    // in it.
    if (!v || PyDict_SetItemString(d_.get(), key, v.get()) != 0) d_ = PyRef();
    return *this;
  }
  DictBuilder& text(const char* key, std::string_view value) { return put(key, text_object(value)); }
  DictBuilder& flag(const char* key, bool value) { return put(key, PyBool_FromLong(value ? 1 : 0)); }
  DictBuilder& count(const char* key, std::uint64_t value) { return put(key, PyLong_FromUnsignedLongLong(value)); }
  // put consumes a reference, so None needs a new one here; passing plain Py_None would give away
  // a reference this code does not own.
  DictBuilder& none(const char* key) { return put(key, Py_NewRef(Py_None)); }

  // Hands the dict to the caller and leaves the builder empty, so it is the last call on a
  // builder. A second call would give null, just like a failure.
  PyObject* release() { return d_.release(); }

 private:
  PyRef d_;
};

// Builds a list from `items` with `make` (a new reference per item).
template <typename T, typename F>
PyObject* list_of(const std::vector<T>& items, F&& make) {
  // An empty vector gives an empty list, not None. The PyRef frees the partial list on an early
  // return, so a failure at the third item also drops the first two.
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const T& item : items) {
    PyRef v = PyRef::steal(make(item));
    // PyList_Append takes its own reference, unlike PyList_SetItem, which is why v keeps ownership
    // and releases it at the end of each pass.
    if (!v || PyList_Append(list.get(), v.get()) != 0) return nullptr;
  }
  return list.release();
}

PyObject* text_list(const std::vector<std::string>& texts) {
  return list_of(texts, [](const std::string& t) { return text_object(t); });
}

// Keeps three states apart for Python: None when there is no value, otherwise True or False.
// Callers that test only for truth will treat None and False alike.
PyObject* optional_flag(const std::optional<bool>& value) {
  if (!value) return Py_NewRef(Py_None);
  return PyBool_FromLong(*value ? 1 : 0);
}

// The pair is positional: first is the code, second the message. Swapping them would still
// compile, since both are strings.
PyObject* inspection_warnings(const std::vector<std::pair<std::string, std::string>>& warnings) {
  return list_of(warnings, [](const std::pair<std::string, std::string>& w) {
    return DictBuilder().text("code", w.first).text("message", w.second).release();
  });
}

// "code", "page" (page-level entries only), "message".
PyObject* file_warnings(const std::vector<pdfops::FileReportWarning>& warnings) {
  return list_of(warnings, [](const pdfops::FileReportWarning& w) {
    DictBuilder d;
    d.text("code", w.code);
    // Tests whether a page is present, not its value, so a page number of 0 would still be
    // written. Without a page the key is left out rather than set to None, so Python code must
    // look it up with a default.
    if (w.page) d.count("page", *w.page);
    return d.text("message", w.message).release();
  });
}

// An empty issues vector still produces the key, with an empty list as its value.
PyObject* composition_dict(const pdfops::CompositionVerdict& c) {
  return DictBuilder().flag("supported", c.supported).put("issues", text_list(c.issues)).release();
}

// Takes the whole inspection but copies only the profile part; inspect_report_dict puts the
// remaining fields one level up.
PyObject* profile_dict(const pdfops::PdfInspection& i) {
  return DictBuilder()
      .put("claims", text_list(i.claims))
      .flag("metadata_present", i.metadata_present)
      .flag("output_intent_present", i.output_intent_present)
      .flag("struct_tree_root_present", i.struct_tree_root_present)
      .flag("mark_info_present", i.mark_info_present)
      .flag("lang_present", i.lang_present)
      .count("embedded_font_count", i.embedded_font_count)
      .flag("embedded_files_present", i.embedded_files_present)
      .flag("pdf_declaration_present", i.pdf_declaration_present)
      .flag("dpart_root_present", i.dpart_root_present)
      .flag("dpart_present", i.dpart_present)
      .flag("page_dpart_present", i.page_dpart_present)
      .flag("pdfvt_dpart_root_node_valid", i.pdfvt_dpart_root_node_valid)
      .flag("pdfvt_dpart_parent_valid", i.pdfvt_dpart_parent_valid)
      .flag("pdfvt_dpart_node_name_list_valid", i.pdfvt_dpart_node_name_list_valid)
      .flag("pdfvt_dpart_leaf_valid", i.pdfvt_dpart_leaf_valid)
      .flag("pdfvt_dpart_page_range_valid", i.pdfvt_dpart_page_range_valid)
      .flag("pdfvt_dpart_graph_valid", i.pdfvt_dpart_graph_valid)
      .put("pdfvt_mod_date_matches_xmp", optional_flag(i.pdfvt_mod_date_matches_xmp))
      .put("seed_blockers", text_list(i.seed_blockers))
      .release();
}

// Merges two levels: path, composition and ok come from the report itself, the rest from the
// inspection inside it, which is also passed on whole to build the nested profile.
PyObject* inspect_report_dict(const pdfops::InspectPdfReport& r) {
  const pdfops::PdfInspection& i = r.inspection;
  return DictBuilder()
      .text("path", r.path)
      .text("pdf_version", i.pdf_version)
      .count("page_count", i.page_count)
      .flag("encrypted", i.encrypted)
      .count("file_size_bytes", i.file_size_bytes)
      .put("warnings", inspection_warnings(i.warnings))
      .put("profile", profile_dict(i))
      .put("composition", composition_dict(r.composition))
      .flag("ok", r.ok)
      .release();
}

// pages and summary are raw new references until put takes them over. Each must reach exactly one
// put: leaving one out leaks it, and using one twice releases it twice. If either is null, its put
// fails the outer dict and the result is null.
PyObject* page_text_dict(const pdfops::PageTextExtractReport& r) {
  PyObject* pages = list_of(r.pages, [](const pdfops::PageTextEntry& p) {
    return DictBuilder()
        .count("page_index", p.page_index)
        .count("page", p.page)
        .text("text", p.text)
        .count("char_count", p.char_count)
        .count("chunk_count", p.chunk_count)
        .count("non_empty_chunk_count", p.non_empty_chunk_count)
        .release();
  });
  PyObject* summary = DictBuilder()
                          .count("page_count", r.summary.page_count)
                          .count("non_empty_pages", r.summary.non_empty_pages)
                          .count("total_chars", r.summary.total_chars)
                          .release();
  return DictBuilder()
      .text("schema", r.schema)
      .count("schema_version", static_cast<std::uint64_t>(r.schema_version))
      .text("pdf_path", r.pdf_path)
      .text("extractor", r.extractor)
      .count("generated_at_unix_ms", r.generated_at_unix_ms)
      .flag("ok", r.ok)
      .put("pages", pages)
      .put("summary", summary)
      .put("warnings", file_warnings(r.warnings))
      .release();
}

PyObject* reading_order_dict(const pdfops::ReadingOrderTrace& r) {
  PyObject* pages = list_of(r.pages, [](const pdfops::ReadingPage& p) {
    // Nested list_of calls pass failure outwards: a block that cannot be built makes blocks null,
    // which fails the page dict, then pages, then the whole trace.
    PyObject* blocks = list_of(p.blocks, [](const pdfops::ReadingBlock& b) {
      return DictBuilder().count("index", b.index).text("text", b.text).release();
    });
    return DictBuilder()
        .count("page_index", p.page_index)
        .count("page", p.page)
        .none("width")
        .none("height")
        .count("block_count", p.block_count)
        .put("blocks", blocks)
        .release();
  });
  PyObject* summary = DictBuilder()
                          .count("page_count", r.summary.page_count)
                          .count("total_blocks", r.summary.total_blocks)
                          .count("non_empty_pages", r.summary.non_empty_pages)
                          .release();
  return DictBuilder()
      .text("schema", r.schema)
      .count("schema_version", static_cast<std::uint64_t>(r.schema_version))
      .flag("seed_only", r.seed_only)
      .text("pdf_path", r.pdf_path)
      .count("generated_at_unix_ms", r.generated_at_unix_ms)
      .text("extractor", r.extractor)
      .flag("ok", r.ok)
      .put("pages", pages)
      .put("summary", summary)
      .put("warnings", file_warnings(r.warnings))
      .release();
}

PyObject* structure_dict(const pdfops::StructureTrace& r) {
  const pdfops::StructureSummary& s = r.summary;
  PyObject* summary = DictBuilder()
                          .count("bytes_len", s.bytes_len)
                          .flag("struct_tree_root_present", s.struct_tree_root_present)
                          .flag("mark_info_present", s.mark_info_present)
                          .flag("marked_true_present", s.marked_true_present)
                          .flag("lang_token_present", s.lang_token_present)
                          .flag("title_token_present", s.title_token_present)
                          .release();
  DictBuilder counts;
  // The keys are data, so this dict's contents vary with the trace, and their order is the
  // iteration order of token_counts. With no counts the result is an empty dict, not a missing
  // key.
  for (const auto& [key, n] : r.token_counts) counts.count(key.c_str(), n);
  return DictBuilder()
      .text("schema", r.schema)
      .count("schema_version", static_cast<std::uint64_t>(r.schema_version))
      .flag("seed_only", r.seed_only)
      .text("pdf_path", r.pdf_path)
      .text("extractor", r.extractor)
      .count("generated_at_unix_ms", r.generated_at_unix_ms)
      .flag("ok", r.ok)
      .put("summary", summary)
      .put("token_counts", counts.release())
      .put("warnings", file_warnings(r.warnings))
      .release();
}

// Passed directly to list_of as the item converter by ua_seed_dict. The evidence key appears only
// when the check carries evidence.
PyObject* ua_check_dict(const pdfops::UaSeedCheck& c) {
  DictBuilder d;
  d.text("id", c.id)
      .text("verdict", c.verdict)
      .text("severity", c.severity)
      .flag("critical", c.critical)
      .text("message", c.message);
  if (c.evidence) {
    const pdfops::UaSeedEvidence& e = *c.evidence;
    DictBuilder evidence;
    evidence.text("extractor", e.extractor);
    // Optional evidence fields are skipped when absent, while a present zero or false is written.
    // A count of 0 therefore differs from a count that was not taken.
    if (e.total_blocks) evidence.count("total_blocks", *e.total_blocks);
    if (e.struct_tree_root_present) evidence.flag("struct_tree_root_present", *e.struct_tree_root_present);
    if (e.marked_true_present) evidence.flag("marked_true_present", *e.marked_true_present);
    if (e.unmarked_operator_count) evidence.count("unmarked_operator_count", *e.unmarked_operator_count);
    if (e.first_unmarked_page) evidence.count("first_unmarked_page", *e.first_unmarked_page);
    // Here the key name itself comes from the report, so both halves are needed. A fault_key of
    // "x" with a fault_count of 3 adds "x": 3; either one alone adds nothing. It is written last,
    // so a name equal to an earlier key would replace that entry.
    if (e.fault_key && e.fault_count) evidence.count(e.fault_key->c_str(), *e.fault_count);
    d.put("evidence", evidence.release());
  }
  return d.release();
}

// ok and mode appear twice, at the top level and inside gate. They are copied from separate fields
// and not compared here, so keeping them in step is up to whatever fills the report.
PyObject* ua_seed_dict(const pdfops::UaSeedReport& r) {
  PyObject* gate = DictBuilder()
                       .flag("ok", r.gate.ok)
                       .count("critical_fail_count", r.gate.critical_fail_count)
                       .count("nonpass_count", r.gate.nonpass_count)
                       .text("mode", r.gate.mode)
                       .release();
  PyObject* tooling = DictBuilder()
                          .text("audit_contract_id", r.tooling.audit_contract_id)
                          .text("audit_contract_version", r.tooling.audit_contract_version)
                          .text("audit_contract_fingerprint", r.tooling.audit_contract_fingerprint)
                          .release();
  return DictBuilder()
      .text("schema", r.schema)
      .count("schema_version", static_cast<std::uint64_t>(r.schema_version))
      .flag("seed_only", r.seed_only)
      .text("pdf_path", r.pdf_path)
      .text("mode", r.mode)
      .flag("ok", r.ok)
      .put("gate", gate)
      .put("checks", list_of(r.checks, ua_check_dict))
      .put("warnings", file_warnings(r.warnings))
      .count("generated_at_unix_ms", r.generated_at_unix_ms)
      .put("tooling", tooling)
      .release();
}

// --- the module functions ---

constexpr Param kPathParams[] = {{"path", nullptr}};
constexpr Signature kInspectPdf{"inspect_pdf()", kPathParams};

// Each early return of null relies on the failing step having set the Python exception; only the
// inspection error has to be translated here, and it is moved into the translator.
PyObject* inspect_pdf(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kInspectPdf, args, kwargs, s)) return nullptr;
    auto path = text_arg(s[0], "path");
    if (!path) return nullptr;
    auto report = pdfops::inspect_pdf_report(*path);
    if (!report) {
      pdf_inspect_error_to_pyerr(std::move(report.error()));
      return nullptr;
    }
    return inspect_report_dict(*report);
  });
}

constexpr Param kTemplatesParams[] = {{"templates", nullptr}};
constexpr Signature kInspectTemplateCatalog{"inspect_template_catalog()", kTemplatesParams};

// Works in two stages: the whole catalog must validate before a report is made from the entries.
// One validation error therefore raises and no partial report is returned.
PyObject* inspect_template_catalog(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kInspectTemplateCatalog, args, kwargs, s)) return nullptr;
    auto items = pdf_args::catalog_items(s[0], "templates");
    if (!items) return nullptr;
    auto entries = pdfops::validate_template_catalog(*items);
    if (!entries) {
      raise_template_catalog_error(std::move(entries.error()));
      return nullptr;
    }
    return template_catalog_report_dict(pdfops::template_catalog_report(*entries));
  });
}

constexpr Param kPdfPathParams[] = {{"pdf_path", nullptr}};
constexpr Signature kExtractPdfPageTexts{"extract_pdf_page_texts()", kPdfPathParams};

// Has no error branch after the extraction, unlike inspect_pdf: the report is converted as it is,
// and the caller reads its ok flag and warnings.
PyObject* extract_pdf_page_texts(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kExtractPdfPageTexts, args, kwargs, s)) return nullptr;
    auto path = text_arg(s[0], "pdf_path");
    if (!path) return nullptr;
    return page_text_dict(pdfops::extract_pdf_page_texts(*path));
  });
}

constexpr Signature kExportReadingOrder{"export_pdf_reading_order_trace()", kPdfPathParams};

PyObject* export_pdf_reading_order_trace(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kExportReadingOrder, args, kwargs, s)) return nullptr;
    auto path = text_arg(s[0], "pdf_path");
    if (!path) return nullptr;
    return reading_order_dict(pdfops::build_pdf_reading_order_trace(*path));
  });
}

constexpr Signature kExportStructure{"export_pdf_structure_trace()", kPdfPathParams};

PyObject* export_pdf_structure_trace(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kExportStructure, args, kwargs, s)) return nullptr;
    auto path = text_arg(s[0], "pdf_path");
    if (!path) return nullptr;
    auto trace = pdfops::build_pdf_structure_trace(*path);
    // The structure trace can fail outright, unlike the reading-order trace above, and its error
    // is raised as a ValueError instead of being put into the dict.
    if (!trace) {
      raise_value_error(trace.error());
      return nullptr;
    }
    return structure_dict(*trace);
  });
}

// The second string is the default written as Python source, hence the inner quotes. The value
// really used when mode is left out is set separately in verify_pdf_ua_seed, so change both
// together.
constexpr Param kUaSeedParams[] = {{"pdf_path", nullptr}, {"mode", "\"error\""}};
constexpr Signature kVerifyUaSeed{"verify_pdf_ua_seed()", kUaSeedParams};

PyObject* verify_pdf_ua_seed(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 2> s{};
    if (!bind_arguments(kVerifyUaSeed, args, kwargs, s)) return nullptr;
    auto path = text_arg(s[0], "pdf_path");
    if (!path) return nullptr;
    std::string mode = "error";
    // A null slot means the argument was not given, and mode keeps "error". A given string is not
    // checked here but passed on as it is.
    if (s[1] != nullptr) {
      auto given = text_arg(s[1], "mode");
      if (!given) return nullptr;
      mode = std::move(*given);
    }
    auto report = pdfops::verify_pdf_ua_seed(*path, mode);
    // Only a missing report raises. A report whose ok is false is still returned as a dict, so
    // Python callers must look at ok or gate themselves.
    if (!report) {
      raise_value_error(report.error());
      return nullptr;
    }
    return ua_seed_dict(*report);
  });
}

}  // namespace

// Stands outside the unnamed namespace, so other source files can link to it, yet it uses the
// helpers private to this one. Returns a new reference, or null if any nested part could not be
// built.
PyObject* template_catalog_report_dict(const pdfops::TemplateCatalogReport& r) {
  PyObject* templates = list_of(r.templates, [](const pdfops::TemplateReportEntry& t) {
    return DictBuilder()
        .text("template_id", t.template_id)
        .text("path", t.path)
        .text("pdf_version", t.pdf_version)
        .count("page_count", t.page_count)
        .flag("encrypted", t.encrypted)
        .count("file_size_bytes", t.file_size_bytes)
        .put("warnings", inspection_warnings(t.warnings))
        .put("composition", composition_dict(t.composition))
        .release();
  });
  const pdfops::TemplateCatalogMetrics& m = r.metrics;
  PyObject* metrics = DictBuilder()
                          .count("templates", m.templates)
                          .count("compatible_templates", m.compatible_templates)
                          .count("incompatible_templates", m.incompatible_templates)
                          .count("total_template_pages", m.total_template_pages)
                          .release();
  return DictBuilder().flag("ok", r.ok).put("templates", templates).put("metrics", metrics).release();
}

// The error holds either a plain message, raised as a ValueError, or an inspection error, which
// takes the same translation as in inspect_pdf. It is taken by value so that the second kind can
// be moved out.
void raise_template_catalog_error(pdfops::TemplateCatalogError error) {
  if (auto* message = std::get_if<std::string>(&error)) {
    raise_value_error(*message);
  } else {
    pdf_inspect_error_to_pyerr(std::get<pdfops::PdfInspectError>(std::move(error)));
  }
}

// The flags must match the three-argument wrapper: METH_KEYWORDS is what makes Python pass kwargs.
// Function objects keep a pointer to their PyMethodDef, so these definitions need static lifetime.
// Use the same parameter table here as in the wrapper's Signature, or the documented and accepted
// arguments drift apart.
PyMethodDef kInspectPdfDef{"inspect_pdf", as_cfunction(inspect_pdf), METH_VARARGS | METH_KEYWORDS,
                           function_docstring("inspect_pdf", kPathParams)};
PyMethodDef kInspectTemplateCatalogDef{"inspect_template_catalog", as_cfunction(inspect_template_catalog),
                                       METH_VARARGS | METH_KEYWORDS,
                                       function_docstring("inspect_template_catalog", kTemplatesParams)};
PyMethodDef kExtractPdfPageTextsDef{"extract_pdf_page_texts", as_cfunction(extract_pdf_page_texts),
                                    METH_VARARGS | METH_KEYWORDS, function_docstring("extract_pdf_page_texts", kPdfPathParams)};
PyMethodDef kExportPdfReadingOrderTraceDef{"export_pdf_reading_order_trace",
                                           as_cfunction(export_pdf_reading_order_trace), METH_VARARGS | METH_KEYWORDS,
                                           function_docstring("export_pdf_reading_order_trace", kPdfPathParams)};
PyMethodDef kExportPdfStructureTraceDef{"export_pdf_structure_trace", as_cfunction(export_pdf_structure_trace),
                                        METH_VARARGS | METH_KEYWORDS,
                                        function_docstring("export_pdf_structure_trace", kPdfPathParams)};
PyMethodDef kVerifyPdfUaSeedDef{"verify_pdf_ua_seed", as_cfunction(verify_pdf_ua_seed), METH_VARARGS | METH_KEYWORDS,
                                function_docstring("verify_pdf_ua_seed", kUaSeedParams)};

}  // namespace qv::python
