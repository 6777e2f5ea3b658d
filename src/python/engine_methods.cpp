/*
 * Implements the methods and properties of the Python PdfEngine type and builds the tables that
 * list them. A render converts its arguments in signature order, runs the engine inside
 * released(), turns a failure into a Python exception, and only then builds Python results.
 * Renders to a PDF file also call check_hash beforehand and pass an OutputTap along, which
 * hash_written reads once the output is complete. Property setters and register_bundle instead
 * take a mutable borrow of the payload, and those that touch engine settings rebuild the engine.
 * The method table also takes rows from the artifact, verify, trace and compose planning modules.
 */
#include "python/engine_methods.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/batch.h"
#include "python/asset_classes.h"
#include "python/binder.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/gil.h"
#include "python/hash_file.h"
#include "python/method_frame.h"
#include "python/artifact_methods.h"
#include "python/compose_plan_methods.h"
#include "python/trace_methods.h"
#include "python/verify_methods.h"
#include "python/pdf_engine.h"
#include "python/py_ref.h"
#include "python/results.h"
#include "util/utf8.h"

namespace qv::python {
namespace {

// --- in-memory renders ---

QV_SIGNATURE(kRenderPdf, "PdfEngine.render_pdf()", {"html", nullptr}, {"css", nullptr},
             {"deterministic_hash", "None"});

// Renders to memory and returns the PDF as bytes. The hash step comes between the render and the
// bytes object, so if it fails the caller gets the exception and no PDF.
PyObject* render_pdf(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 3> s{};
    auto me = enter(self, kRenderPdf, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    std::optional<std::string> hash;
    // None is a valid outcome here, so failure is reported through the bool and the text through
    // `hash`.
    if (!optional_text_arg(s[2], "deterministic_hash", hash)) return nullptr;
    // `eng` refers into the payload that `me` borrows, so `me` has to stay in scope until the
    // render is done.
    const engine::Engine& eng = (*me)->engine;
    // The lambda works on C++ values only. Its result is examined after released() returns,
    // because raising an exception or making bytes needs the interpreter.
    auto result = released([&] { return eng.render_to_buffer(*html, *css); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_bytes(hash, *result)) return nullptr;
    return bytes_object(*result);
  });
}

// The (html, css) methods that return a tuple.
#define QV_HTML_CSS_METHOD(fn, name)                                                     \
  QV_SIGNATURE(fn##_sig, "PdfEngine." name "()", {"html", nullptr}, {"css", nullptr}); \
  PyObject* fn(PyObject* self, PyObject* args, PyObject* kwargs) {                     \
    return guarded_object([&]() -> PyObject* {                                          \
      std::array<PyObject*, 2> s{};                                                     \
      auto me = enter(self, fn##_sig, args, kwargs, s);                                 \
      if (!me) return nullptr;                                                          \
      auto html = text_view_arg(s[0], "html");                                          \
      if (!html) return nullptr;                                                        \
      auto css = text_view_arg(s[1], "css");                                            \
      if (!css) return nullptr;                                                         \
      const engine::Engine& eng = (*me)->engine;                                        \
      auto result = released([&] { return eng.fn(*html, *css); });                      \
      if (!result) {                                                                    \
        engine_error_to_pyerr(std::move(result.error()));                               \
        return nullptr;                                                                 \
      }                                                                                 \
      return fn##_result(*result);                                                      \
    });                                                                                 \
  }

// The result parts are built in order, each only after the one before
// succeeded, so no Python call runs with an error pending.
PyObject* render_with_page_data_result(const engine::PdfWithPageData& r) {
  // page data comes first because it can fail on its own; the PyRef frees it if a later step
  // returns early.
  PyRef data = PyRef::steal(optional_page_data_dict(r.page_data));
  if (!data) return nullptr;
  return tuple_of({bytes_object(r.pdf), data.release()});
}
// Returns (pdf, page data, glyph report). Python callers unpack by position, so the order is part
// of the interface.
PyObject* render_with_page_data_and_glyph_report_result(const engine::PdfWithPageDataAndGlyphReport& r) {
  PyRef data = PyRef::steal(optional_page_data_dict(r.page_data));
  if (!data) return nullptr;
  PyRef glyphs = PyRef::steal(glyph_report_list(r.glyph_report));
  if (!glyphs) return nullptr;
  return tuple_of({bytes_object(r.pdf), data.release(), glyphs.release()});
}
// Returns (pdf, page data, template bindings). release() gives up ownership to the tuple, so it is
// left to the last statement, after the checks that may return early.
PyObject* render_with_page_data_and_template_bindings_result(const engine::PdfWithTemplateBindings& r) {
  PyRef data = PyRef::steal(optional_page_data_dict(r.page_data));
  if (!data) return nullptr;
  PyRef bindings = PyRef::steal(optional_template_bindings_list(r.template_bindings));
  if (!bindings) return nullptr;
  return tuple_of({bytes_object(r.pdf), data.release(), bindings.release()});
}
// Returns (pdf, page data, template bindings, glyph report): the glyph report stays last when both
// extras are asked for.
PyObject* render_with_page_data_and_template_bindings_and_glyph_report_result(
    const engine::PdfWithTemplateBindingsAndGlyphReport& r) {
  PyRef data = PyRef::steal(optional_page_data_dict(r.page_data));
  if (!data) return nullptr;
  PyRef bindings = PyRef::steal(optional_template_bindings_list(r.template_bindings));
  if (!bindings) return nullptr;
  PyRef glyphs = PyRef::steal(glyph_report_list(r.glyph_report));
  if (!glyphs) return nullptr;
  return tuple_of({bytes_object(r.pdf), data.release(), bindings.release(), glyphs.release()});
}
// Returns (pdf, glyph report), with no slot kept for page data.
PyObject* render_with_glyph_report_result(const engine::PdfWithGlyphReport& r) {
  PyRef glyphs = PyRef::steal(glyph_report_list(r.glyph_report));
  if (!glyphs) return nullptr;
  return tuple_of({bytes_object(r.pdf), glyphs.release()});
}

// The first argument does triple duty: it names the function defined here, the Engine member it
// calls and, with _result added, the tuple builder above, which therefore has to be declared
// before this line. The second is the name Python sees, which differs by its render_pdf_ prefix.
QV_HTML_CSS_METHOD(render_with_page_data, "render_pdf_with_page_data")
QV_HTML_CSS_METHOD(render_with_page_data_and_glyph_report, "render_pdf_with_page_data_and_glyph_report")
QV_HTML_CSS_METHOD(render_with_page_data_and_template_bindings, "render_pdf_with_page_data_and_template_bindings")
QV_HTML_CSS_METHOD(render_with_page_data_and_template_bindings_and_glyph_report,
                   "render_pdf_with_page_data_and_template_bindings_and_glyph_report")
QV_HTML_CSS_METHOD(render_with_glyph_report, "render_pdf_with_glyph_report")

// --- file render ---

QV_SIGNATURE(kRenderPdfToFile, "PdfEngine.render_pdf_to_file()", {"html", nullptr}, {"css", nullptr},
             {"path", nullptr}, {"deterministic_hash", "None"});

// Writes the PDF straight to `path` and returns a byte count instead of the PDF. The hash cannot
// be taken from a buffer as in render_pdf, so the tap gathers what is needed while the engine
// writes.
PyObject* render_pdf_to_file(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 4> s{};
    auto me = enter(self, kRenderPdfToFile, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    auto path_text = text_view_arg(s[2], "path");
    if (!path_text) return nullptr;
    std::optional<std::string> hash;
    if (!optional_text_arg(s[3], "deterministic_hash", hash)) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    // Builds an owned path from the text view, so the engine call does not depend on the view for
    // it.
    const std::filesystem::path path{std::string(*path_text)};
    // Runs before the render, so a refused hash argument costs no work and leaves `path` unwritten
    // by this call.
    if (!check_hash(hash, path)) return nullptr;
    // The flag tells the tap whether a hash was asked for. The tap is passed in either case, since
    // the return value is read from it.
    engine::OutputTap tap(hash.has_value());
    auto result = released([&] { return eng.render_to_writer(*html, *css, path, &tap); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    // Has to follow the result check: the tap describes the whole output only when the render
    // succeeded.
    if (!hash_written(hash, tap)) return nullptr;
    return PyLong_FromUnsignedLongLong(tap.bytes());
  });
}

// --- image pages ---

constexpr std::uint32_t kDefaultDpi = 150;

// The "150" is the text form of kDefaultDpi, which u32_arg is given as its fallback. Change both
// together, here and in the other three signatures with a dpi parameter.
QV_SIGNATURE(kRenderImagePages, "PdfEngine.render_image_pages()", {"html", nullptr}, {"css", nullptr},
             {"dpi", "150"});

// Renders the document to images held in memory and returns them as a list, so the result grows
// with page count and dpi; render_image_pages_to_dir is the variant that takes a directory.
PyObject* render_image_pages(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 3> s{};
    auto me = enter(self, kRenderImagePages, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    auto dpi = u32_arg(s[2], "dpi", kDefaultDpi);
    if (!dpi) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    auto result = released([&] { return eng.render_image_pages(*html, *css, *dpi); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    return png_list(*result);
  });
}

QV_SIGNATURE(kRenderImagePagesToDir, "PdfEngine.render_image_pages_to_dir()", {"html", nullptr},
             {"css", nullptr}, {"out_dir", nullptr}, {"dpi", "150"}, {"stem", "None"});

// Like render_image_pages, but the engine is given a directory and a file name stem, and the
// Python result is a list made from the paths it reports.
PyObject* render_image_pages_to_dir(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 5> s{};
    auto me = enter(self, kRenderImagePagesToDir, args, kwargs, s);
    if (!me) return nullptr;
    auto html = text_view_arg(s[0], "html");
    if (!html) return nullptr;
    auto css = text_view_arg(s[1], "css");
    if (!css) return nullptr;
    auto out_dir = text_view_arg(s[2], "out_dir");
    if (!out_dir) return nullptr;
    auto dpi = u32_arg(s[3], "dpi", kDefaultDpi);
    if (!dpi) return nullptr;
    std::optional<std::string> stem;
    if (!optional_text_arg(s[4], "stem", stem)) return nullptr;
    // The fallback applies only when no stem was given. The signature shows None as the default,
    // so "render" appears in no docstring default.
    const std::string stem_text = stem.value_or("render");
    const std::filesystem::path dir{std::string(*out_dir)};
    const engine::Engine& eng = (*me)->engine;
    // The engine takes the stem before the dpi, while the Python signature has dpi before stem.
    auto result = released([&] { return eng.render_image_pages_to_dir(*html, *css, dir, stem_text, *dpi); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    return path_list(*result);
  });
}


QV_SIGNATURE(kRenderFinalized, "PdfEngine.render_finalized_pdf_image_pages()", {"pdf_path", nullptr},
             {"dpi", "150"});

// Starts from an existing PDF on disk, so there is no HTML or CSS to convert; the conversion,
// release and error steps are those of render_image_pages.
PyObject* render_finalized_pdf_image_pages(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 2> s{};
    auto me = enter(self, kRenderFinalized, args, kwargs, s);
    if (!me) return nullptr;
    auto pdf_path = text_view_arg(s[0], "pdf_path");
    if (!pdf_path) return nullptr;
    auto dpi = u32_arg(s[1], "dpi", kDefaultDpi);
    if (!dpi) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    const std::filesystem::path path{std::string(*pdf_path)};
    auto result = released([&] { return eng.render_finalized_pdf_image_pages(path, *dpi); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    return png_list(*result);
  });
}

QV_SIGNATURE(kRenderFinalizedToDir, "PdfEngine.render_finalized_pdf_image_pages_to_dir()", {"pdf_path", nullptr},
             {"out_dir", nullptr}, {"dpi", "150"}, {"stem", "None"});

// Combines the PDF input of render_finalized_pdf_image_pages with the directory output of
// render_image_pages_to_dir, including the same "render" fallback for the stem.
PyObject* render_finalized_pdf_image_pages_to_dir(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 4> s{};
    auto me = enter(self, kRenderFinalizedToDir, args, kwargs, s);
    if (!me) return nullptr;
    auto pdf_path = text_view_arg(s[0], "pdf_path");
    if (!pdf_path) return nullptr;
    auto out_dir = text_view_arg(s[1], "out_dir");
    if (!out_dir) return nullptr;
    auto dpi = u32_arg(s[2], "dpi", kDefaultDpi);
    if (!dpi) return nullptr;
    std::optional<std::string> stem;
    if (!optional_text_arg(s[3], "stem", stem)) return nullptr;
    const std::string stem_text = stem.value_or("render");
    const std::filesystem::path path{std::string(*pdf_path)};
    const std::filesystem::path dir{std::string(*out_dir)};
    const engine::Engine& eng = (*me)->engine;
    // Two paths of the same type stand side by side here: the source PDF first, then the output
    // directory. Swapping them would still compile.
    auto result =
        released([&] { return eng.render_finalized_pdf_image_pages_to_dir(path, dir, stem_text, *dpi); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    return path_list(*result);
  });
}

// --- batches ---

// A sequence (not a str) of (html, css) tuples, copied.
std::optional<std::vector<engine::BatchJob>> jobs_arg(PyObject* o) {
  // Guarantees that each element is a tuple of exactly 2 entries, which the unchecked
  // PyTuple_GET_ITEM calls below rely on. An empty sequence passes and gives an empty job list.
  auto tuples = tuple_items(o, "jobs", 2, "a list of jobs");
  if (!tuples) return std::nullopt;
  std::vector<engine::BatchJob> jobs;
  jobs.reserve(tuples->size());
  for (const PyRef& t : *tuples) {
    auto html = to_text(PyTuple_GET_ITEM(t.get(), 0));
    std::optional<std::string> css;
    // The CSS is converted only if the HTML was, so no conversion starts with an error pending and
    // the one test of `css` covers both failures. A job ("<p>a</p>", 3) ends as "argument 'jobs':
    // 'int' object cannot be converted to 'str'".
    if (html) css = to_text(PyTuple_GET_ITEM(t.get(), 1));
    if (!css) {
      prefix_argument_error("jobs");
      return std::nullopt;
    }
    jobs.push_back(engine::BatchJob{std::move(*html), std::move(*css)});
  }
  return jobs;
}

// (html_list, css[, path], deterministic_hash) converted in order.
struct ListArgs {
  std::vector<std::string> html;
  // A view, unlike the other members, which own their data. Whatever holds the text has to outlive
  // this struct and the render that uses it.
  std::string_view css;
  // Stays empty for the in-memory batches, which have no path parameter.
  std::filesystem::path path;
  std::optional<std::string> hash;
};

// Shared by the batch methods that use one stylesheet for all documents. Without a path the slots
// are html_list, css, hash, so the hash is read from s[2]; with one they are html_list, css, path,
// hash, and it is read from s[3]. `with_path` therefore has to match the signature that filled
// `s`, and true needs an array of 4.
template <std::size_t N>
std::optional<ListArgs> list_args(const std::array<PyObject*, N>& s, bool with_path) {
  ListArgs a;
  auto html = text_list_arg(s[0], "html_list");
  if (!html) return std::nullopt;
  a.html = std::move(*html);
  auto css = text_view_arg(s[1], "css");
  if (!css) return std::nullopt;
  a.css = *css;
  std::size_t next = 2;
  if (with_path) {
    // The increment moves `next` on to the hash slot, so the hash line below serves both layouts.
    auto path = text_view_arg(s[next++], "path");
    if (!path) return std::nullopt;
    a.path = std::filesystem::path(std::string(*path));
  }
  if (!optional_text_arg(s[next], "deterministic_hash", a.hash)) return std::nullopt;
  return a;
}

QV_SIGNATURE(kBatch, "PdfEngine.render_pdf_batch()", {"html_list", nullptr}, {"css", nullptr},
             {"deterministic_hash", "None"});
// Same parameters as kBatch; a separate signature is needed so that messages and the docstring
// belong to the parallel method.
QV_SIGNATURE(kBatchParallel, "PdfEngine.render_pdf_batch_parallel()", {"html_list", nullptr}, {"css", nullptr},
             {"deterministic_hash", "None"});

// One body for the serial and the parallel method. The signature is a template argument because
// the interpreter calls a plain function pointer, which has no room for extra state. The two
// arguments have to be paired correctly in the method table: kBatch with false, kBatchParallel
// with true.
template <const Signature& Sig, bool Parallel>
PyObject* render_pdf_batch_in_memory(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 3> s{};
    auto me = enter(self, Sig, args, kwargs, s);
    if (!me) return nullptr;
    auto a = list_args(s, false);
    if (!a) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    auto result = released([&] {
      // Both calls have to give the same result type, since they are the two arms of one
      // conditional and the code after it is shared.
      return Parallel ? engine::render_many_parallel_to_buffer(eng, a->html, a->css)
                      : engine::render_many_to_buffer(eng, a->html, a->css);
    });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_bytes(a->hash, *result)) return nullptr;
    return bytes_object(*result);
  });
}

QV_SIGNATURE(kBatchToFile, "PdfEngine.render_pdf_batch_to_file()", {"html_list", nullptr}, {"css", nullptr},
             {"path", nullptr}, {"deterministic_hash", "None"});
QV_SIGNATURE(kBatchToFileParallel, "PdfEngine.render_pdf_batch_to_file_parallel()", {"html_list", nullptr},
             {"css", nullptr}, {"path", nullptr}, {"deterministic_hash", "None"});
QV_SIGNATURE(kBatchToFileParallelPageData, "PdfEngine.render_pdf_batch_to_file_parallel_with_page_data()",
             {"html_list", nullptr}, {"css", nullptr}, {"path", nullptr}, {"deterministic_hash", "None"});

// Serial batch render into one writer. It follows render_pdf_to_file step by step: hash check,
// tap, render, hash, byte count.
PyObject* render_pdf_batch_to_file(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 4> s{};
    auto me = enter(self, kBatchToFile, args, kwargs, s);
    if (!me) return nullptr;
    auto a = list_args(s, true);
    if (!a) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    if (!check_hash(a->hash, a->path)) return nullptr;
    engine::OutputTap tap(a->hash.has_value());
    auto result = released([&] { return engine::render_many_to_writer(eng, a->html, a->css, a->path, &tap); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_written(a->hash, tap)) return nullptr;
    return PyLong_FromUnsignedLongLong(tap.bytes());
  });
}

// Differs from render_pdf_batch_to_file in the engine call and in where the returned number comes
// from.
PyObject* render_pdf_batch_to_file_parallel(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 4> s{};
    auto me = enter(self, kBatchToFileParallel, args, kwargs, s);
    if (!me) return nullptr;
    auto a = list_args(s, true);
    if (!a) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    if (!check_hash(a->hash, a->path)) return nullptr;
    engine::OutputTap tap(a->hash.has_value());
    auto result =
        released([&] { return engine::render_many_parallel_to_writer(eng, a->html, a->css, a->path, &tap); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_written(a->hash, tap)) return nullptr;
    // The number is the one the parallel writer returns, whereas the serial method reports the
    // tap's count.
    return PyLong_FromUnsignedLongLong(*result);
  });
}

// Returns (byte count, list of page data). The engine result carries the page data here, so the
// byte count is taken from the tap.
PyObject* render_pdf_batch_to_file_parallel_with_page_data(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 4> s{};
    auto me = enter(self, kBatchToFileParallelPageData, args, kwargs, s);
    if (!me) return nullptr;
    auto a = list_args(s, true);
    if (!a) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    if (!check_hash(a->hash, a->path)) return nullptr;
    engine::OutputTap tap(a->hash.has_value());
    auto result = released(
        [&] { return engine::render_many_parallel_to_writer_with_page_data(eng, a->html, a->css, a->path, &tap); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_written(a->hash, tap)) return nullptr;
    PyRef list = PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    // Keeps the engine's order, with one list entry per result element. PyList_Append takes its
    // own reference, so `d` can drop its own at the end of each round.
    for (const auto& data : *result) {
      PyRef d = PyRef::steal(optional_page_data_dict(data));
      if (!d || PyList_Append(list.get(), d.get()) != 0) return nullptr;
    }
    // Made and checked on its own, so that tuple_of is handed two finished objects.
    PyRef count = PyRef::steal(PyLong_FromUnsignedLongLong(tap.bytes()));
    if (!count) return nullptr;
    return tuple_of({count.release(), list.release()});
  });
}

QV_SIGNATURE(kBatchWithCss, "PdfEngine.render_pdf_batch_with_css()", {"jobs", nullptr},
             {"deterministic_hash", "None"});

// Each job brings its own CSS, so the inputs come from jobs_arg and not from list_args. The rest
// matches the in-memory batch: render, hash the buffer, return bytes.
PyObject* render_pdf_batch_with_css(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 2> s{};
    auto me = enter(self, kBatchWithCss, args, kwargs, s);
    if (!me) return nullptr;
    auto jobs = jobs_arg(s[0]);
    if (!jobs) return nullptr;
    std::optional<std::string> hash;
    // Converted after the jobs, so when both arguments are wrong the exception is about `jobs`.
    if (!optional_text_arg(s[1], "deterministic_hash", hash)) return nullptr;
    const engine::Engine& eng = (*me)->engine;
    auto result = released([&] { return engine::render_many_with_css_to_buffer(eng, *jobs); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_bytes(hash, *result)) return nullptr;
    return bytes_object(*result);
  });
}

QV_SIGNATURE(kBatchWithCssToFile, "PdfEngine.render_pdf_batch_with_css_to_file()", {"jobs", nullptr},
             {"path", nullptr}, {"deterministic_hash", "None"});

// File variant of render_pdf_batch_with_css. The jobs are converted before the path and the hash,
// in signature order, and all three before anything is written.
PyObject* render_pdf_batch_with_css_to_file(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 3> s{};
    auto me = enter(self, kBatchWithCssToFile, args, kwargs, s);
    if (!me) return nullptr;
    auto jobs = jobs_arg(s[0]);
    if (!jobs) return nullptr;
    auto path_text = text_view_arg(s[1], "path");
    if (!path_text) return nullptr;
    std::optional<std::string> hash;
    if (!optional_text_arg(s[2], "deterministic_hash", hash)) return nullptr;
    const std::filesystem::path path{std::string(*path_text)};
    const engine::Engine& eng = (*me)->engine;
    if (!check_hash(hash, path)) return nullptr;
    engine::OutputTap tap(hash.has_value());
    // `jobs` is captured by reference and owns copies of the texts, so the render does not read
    // from the Python tuples.
    auto result = released([&] { return engine::render_many_with_css_to_writer(eng, *jobs, path, &tap); });
    if (!result) {
      engine_error_to_pyerr(std::move(result.error()));
      return nullptr;
    }
    if (!hash_written(hash, tap)) return nullptr;
    return PyLong_FromUnsignedLongLong(tap.bytes());
  });
}

// --- properties ---

// Trimmed; blank counts as unset.
std::optional<std::string> trimmed_or_unset(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // `t` is a view into `text`, hence the copy on return. "  a.css " gives "a.css", and a text of
  // blanks alone gives nullopt, which Python sees as None.
  const std::string_view t = util::trim_unicode_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Both paths give a new reference, so callers can steal the result without asking which one was
// taken.
PyObject* optional_text_object(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return text_object(*text);
}

// What a property reads: the stored settings for lang and title, the
// payload's own fields for the CSS link.
enum class Prop { Lang, Title, CssHref, CssSourcePath, CssMedia, CssRequired };

// Used by the getters and by document_metadata, so both report the same values. The CSS fields are
// trimmed on reading as well as in set_prop, so a value that reached the payload by another route
// is normalized too; lang and title are returned as stored.
std::optional<std::string> read_text_prop(const PdfEnginePayload& p, Prop which) {
  switch (which) {
    case Prop::Lang: return p.settings.settings().pdf_options.document_lang;
    case Prop::Title: return p.settings.settings().pdf_options.document_title;
    case Prop::CssHref: return trimmed_or_unset(p.document_css_href);
    case Prop::CssSourcePath: return trimmed_or_unset(p.document_css_source_path);
    case Prop::CssMedia: return trimmed_or_unset(p.document_css_media);
    // A bool, not a text. get_prop and document_metadata read that field directly, so this case
    // only completes the switch.
    case Prop::CssRequired: break;
  }
  return std::nullopt;
}

// The closure pointer carries the enum value itself and is never dereferenced. Prop::Lang is 0, so
// document_lang has a null closure; a null must not be taken to mean that no property was given.
Prop prop_of(void* closure) { return static_cast<Prop>(reinterpret_cast<std::uintptr_t>(closure)); }
void* closure_of(Prop p) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(p)); }

PyObject* get_prop(PyObject* self, void* closure) {
  return guarded_object([&]() -> PyObject* {
    auto me = borrow_pdf_engine(self);
    if (!me) return nullptr;
    const Prop which = prop_of(closure);
    // Answered before the text path, because read_text_prop would give None for it.
    if (which == Prop::CssRequired) return PyBool_FromLong((*me)->document_css_required ? 1 : 0);
    return optional_text_object(read_text_prop(me->value(), which));
  });
}

// Returns 0 on success and -1 with an exception set, as the interpreter expects of a setter. The
// value is converted before the mutable borrow is taken, so a value of the wrong type leaves the
// payload untouched.
int set_prop(PyObject* self, PyObject* value, void* closure) {
  return guarded<int>(-1, [&]() -> int {
    // The interpreter passes a null value for `del engine.document_lang`. Clearing a text property
    // is done by assigning None instead.
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
      return -1;
    }
    const Prop which = prop_of(closure);
    if (which == Prop::CssRequired) {
      // Needs a real boolean: to_bool refuses None and integers, so this property cannot be unset.
      auto flag = to_bool(value);
      if (!flag) {
        prefix_argument_error("value");
        return -1;
      }
      auto me = borrow_pdf_engine_mut(self);
      if (!me) return -1;
      (*me)->document_css_required = *flag;
      return 0;
    }
    std::optional<std::string> text;
    if (!optional_text_arg(value, "value", text)) return -1;
    auto me = borrow_pdf_engine_mut(self);
    if (!me) return -1;
    PdfEnginePayload& p = me->value();
    switch (which) {
      case Prop::Lang:
      case Prop::Title: {
        // Lang and title are part of the engine's settings, so the change goes through the builder
        // and a rebuild, which can fail. The CSS fields below are plain payload members and are
        // simply assigned.
        auto rebuilt = rebuild_pdf_engine(p, [&](engine::EngineBuilder& b) {
          if (which == Prop::Lang) {
            b.document_lang(text);
          } else {
            b.document_title(text);
          }
        });
        if (!rebuilt) {
          engine_error_to_pyerr(std::move(rebuilt.error()));
          return -1;
        }
        return 0;
      }
      // Blank text is stored as unset, so assigning "   " has the same effect as assigning None.
      case Prop::CssHref: p.document_css_href = trimmed_or_unset(text); return 0;
      case Prop::CssSourcePath: p.document_css_source_path = trimmed_or_unset(text); return 0;
      case Prop::CssMedia: p.document_css_media = trimmed_or_unset(text); return 0;
      // Already handled above; listed so that the switch names each Prop value.
      case Prop::CssRequired: break;
    }
    return 0;
  });
}

// --- register_bundle and document_metadata ---

QV_SIGNATURE(kRegisterBundle, "PdfEngine.register_bundle()", {"bundle", nullptr});

// Adds the assets of a bundle to this engine by rebuilding it. Arguments are bound first and the
// mutable borrow is taken as a separate step, where the render methods use enter() for both.
PyObject* register_bundle(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 1> s{};
    if (!bind_arguments(kRegisterBundle, args, kwargs, s)) return nullptr;
    auto me = borrow_pdf_engine_mut(self);
    if (!me) return nullptr;
    auto bundle = borrow_asset_bundle(s[0]);
    if (!bundle) {
      prefix_argument_error("bundle");
      return nullptr;
    }
    // A copy, because the builder call below moves from it; the bundle keeps its assets and can be
    // registered with another engine.
    std::vector<assets::Asset> list = bundle->value().assets;
    // The lambda moves out of `list`, which it holds by reference, so it can supply the assets for
    // one call only.
    auto rebuilt = rebuild_pdf_engine(me->value(), [&](engine::EngineBuilder& b) { b.assets(std::move(list)); });
    if (!rebuilt) {
      engine_error_to_pyerr(std::move(rebuilt.error()));
      return nullptr;
    }
    Py_RETURN_NONE;
  });
}

// Written out instead of using QV_SIGNATURE, since there are no parameters; the method table
// accordingly gives this method an empty parameter list.
constexpr Signature kDocumentMetadata{"PdfEngine.document_metadata()", {}};

// Collects the six document properties in one dict. Unset texts appear as None, so the keys are
// the same for each engine and callers need not test for them.
PyObject* document_metadata(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_object([&]() -> PyObject* {
    std::array<PyObject*, 0> s{};
    auto me = enter(self, kDocumentMetadata, args, kwargs, s);
    if (!me) return nullptr;
    PyRef d = PyRef::steal(PyDict_New());
    if (!d) return nullptr;
    const std::pair<const char*, Prop> keys[] = {
        {"document_lang", Prop::Lang},         {"document_title", Prop::Title},
        {"document_css_href", Prop::CssHref}, {"document_css_source_path", Prop::CssSourcePath},
        {"document_css_media", Prop::CssMedia}};
    for (const auto& [key, which] : keys) {
      PyRef v = PyRef::steal(optional_text_object(read_text_prop(me->value(), which)));
      if (!v || PyDict_SetItemString(d.get(), key, v.get()) != 0) return nullptr;
    }
    // PyDict_SetItemString takes its own reference, so the borrowed Py_True or Py_False can be
    // passed directly.
    if (PyDict_SetItemString(d.get(), "document_css_required", (*me)->document_css_required ? Py_True : Py_False) != 0)
      return nullptr;
    return d.release();
  });
}

// --- the tables ---

}  // namespace

// Returns the method table for the type, ending in an all-null entry. The pointer stays valid
// because the table is filled once, before its address is first handed out, and does not grow
// afterwards.
PyMethodDef* pdf_engine_methods() {
  // Process-wide: built once under the interpreter lock and kept.
  static std::vector<PyMethodDef> table;
  // Each PyMethodDef keeps a raw pointer into its docstring. A deque does not move its elements on
  // push_back; in a growing vector short strings could move and leave those pointers dangling.
  static std::deque<std::string> docs;
  if (table.empty()) {
    const MethodRow rows[] = {
        {"register_bundle", register_bundle, kRegisterBundle_params},
        {"document_metadata", document_metadata, {}},
        emit_html_row(),
        emit_css_row(),
        emit_artifacts_row(),
        verify_accessibility_html_row(),
        verify_accessibility_artifacts_row(),
        verify_paged_media_rank_html_row(),
        verify_paged_media_rank_artifacts_row(),
        {"render_pdf", render_pdf, kRenderPdf_params},
        {"render_image_pages", render_image_pages, kRenderImagePages_params},
        {"render_image_pages_to_dir", render_image_pages_to_dir, kRenderImagePagesToDir_params},
        {"render_finalized_pdf_image_pages", render_finalized_pdf_image_pages, kRenderFinalized_params},
        {"render_finalized_pdf_image_pages_to_dir", render_finalized_pdf_image_pages_to_dir,
         kRenderFinalizedToDir_params},
        {"render_pdf_with_page_data", render_with_page_data, render_with_page_data_sig_params},
        {"render_pdf_with_page_data_and_glyph_report", render_with_page_data_and_glyph_report,
         render_with_page_data_and_glyph_report_sig_params},
        export_render_time_reading_order_trace_row(),
        export_render_time_structure_trace_row(),
        export_render_time_font_resolution_trace_row(),
        export_render_time_asset_resolution_trace_row(),
        export_render_time_pagination_trace_row(),
        export_render_time_typography_drift_trace_row(),
        export_render_time_region_text_alignment_trace_row(),
        {"render_pdf_with_page_data_and_template_bindings", render_with_page_data_and_template_bindings,
         render_with_page_data_and_template_bindings_sig_params},
        {"render_pdf_with_page_data_and_template_bindings_and_glyph_report",
         render_with_page_data_and_template_bindings_and_glyph_report,
         render_with_page_data_and_template_bindings_and_glyph_report_sig_params},
        plan_template_compose_row(),
        {"render_pdf_with_glyph_report", render_with_glyph_report, render_with_glyph_report_sig_params},
        render_pdf_with_glyph_report_and_render_time_reading_order_trace_row(),
        {"render_pdf_to_file", render_pdf_to_file, kRenderPdfToFile_params},
        {"render_pdf_batch", render_pdf_batch_in_memory<kBatch, false>, kBatch_params},
        {"render_pdf_batch_to_file", render_pdf_batch_to_file, kBatchToFile_params},
        {"render_pdf_batch_with_css", render_pdf_batch_with_css, kBatchWithCss_params},
        {"render_pdf_batch_with_css_to_file", render_pdf_batch_with_css_to_file, kBatchWithCssToFile_params},
        {"render_pdf_batch_parallel", render_pdf_batch_in_memory<kBatchParallel, true>, kBatchParallel_params},
        {"render_pdf_batch_to_file_parallel_with_page_data", render_pdf_batch_to_file_parallel_with_page_data,
         kBatchToFileParallelPageData_params},
        {"render_pdf_batch_to_file_parallel", render_pdf_batch_to_file_parallel, kBatchToFileParallel_params},
    };
    // The docstring is stored before the table entry that points to it, so docs.back() is the text
    // of the current row.
    for (const MethodRow& row : rows) {
      docs.push_back(method_signature_docstring(row.name, row.params));
      // The functions take three arguments while PyCFunction has two. METH_KEYWORDS makes the
      // interpreter call them with the keyword dict as the third, so this flag and the cast belong
      // together; the step through void (*)() is the usual way to convert between unlike function
      // types.
      table.push_back(PyMethodDef{row.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(row.fn)),
                                  METH_VARARGS | METH_KEYWORDS, docs.back().c_str()});
    }
    // The interpreter stops reading at the null name, so this entry has to come last.
    table.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  }
  return table.data();
}

// One getter and one setter serve the six properties; the closure tells them which is meant. A new
// text property needs a Prop value, a case in read_text_prop and in set_prop, and an entry here
// before the null one.
PyGetSetDef* pdf_engine_properties() {
  static PyGetSetDef table[] = {
      {"document_lang", get_prop, set_prop, nullptr, closure_of(Prop::Lang)},
      {"document_title", get_prop, set_prop, nullptr, closure_of(Prop::Title)},
      {"document_css_href", get_prop, set_prop, nullptr, closure_of(Prop::CssHref)},
      {"document_css_source_path", get_prop, set_prop, nullptr, closure_of(Prop::CssSourcePath)},
      {"document_css_media", get_prop, set_prop, nullptr, closure_of(Prop::CssMedia)},
      {"document_css_required", get_prop, set_prop, nullptr, closure_of(Prop::CssRequired)},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table;
}

}  // namespace qv::python
