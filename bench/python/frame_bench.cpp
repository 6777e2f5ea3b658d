// One-page render_pdf through the Python method against render_to_buffer
// called directly, on the same engine and document: the difference is the
// frame (binding, borrow, lock release, the bytes object).

#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "python/pdf_engine.h"
#include "python/py_ref.h"

namespace {

using qv::python::PyRef;

constexpr const char* kHtml = "<h1>Item</h1><p>A small document with a paragraph of text.</p>";
constexpr const char* kCss = "h1 { color: #234 } p { margin: 4pt 0 }";

// The interpreter and one PdfEngine for the whole run.
PyObject* engine_object() {
  static PyObject* engine = [] {
    Py_InitializeEx(0);
    PyObject* type = qv::python::pdf_engine_type_object();
    if (type == nullptr) std::abort();
    PyObject* e = PyObject_CallNoArgs(type);
    if (e == nullptr) std::abort();
    return e;
  }();
  return engine;
}

void BM_RenderToBufferDirect(benchmark::State& state) {
  PyObject* e = engine_object();
  auto borrow = qv::python::borrow_pdf_engine(e);
  for (auto _ : state) {
    auto pdf = (*borrow)->engine.render_to_buffer(kHtml, kCss);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_RenderToBufferDirect);

void BM_RenderPdfThroughPython(benchmark::State& state) {
  PyObject* e = engine_object();
  PyRef html = PyRef::steal(PyUnicode_FromString(kHtml));
  PyRef css = PyRef::steal(PyUnicode_FromString(kCss));
  PyRef name = PyRef::steal(PyUnicode_FromString("render_pdf"));
  for (auto _ : state) {
    PyRef pdf = PyRef::steal(PyObject_CallMethodObjArgs(e, name.get(), html.get(), css.get(), nullptr));
    if (!pdf) std::abort();
  }
}
BENCHMARK(BM_RenderPdfThroughPython);

}  // namespace

BENCHMARK_MAIN();
