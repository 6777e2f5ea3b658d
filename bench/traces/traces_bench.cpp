// The pagination, font-resolution and reading-order traces over one
// rendered document (the justified DejaVu Serif story of the layout
// benchmarks, 400 paragraphs), rendered once; the render itself is timed
// too, for the ratio. Counters give ms per 100 pages.
#include <benchmark/benchmark.h>

#include <Python.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "layout/paginate/paginator.h"
#include "python/py_ref.h"
#include "layout/paragraph/paragraph.h"
#include "../layout/text_story.h"
#include "traces/py_builders.h"
#include "traces/text_draws.h"
#include "traces/text_stats.h"

using qv::python::PyRef;

namespace qv::layout {
namespace {

using bench::serif;
using bench::story;

const canvas::Document& document() {
  static const canvas::Document doc = [] {
    auto d = DocTemplate::build(story(400));
    return d ? std::move(*d) : canvas::Document{};
  }();
  return doc;
}

void BM_Render(benchmark::State& state) {
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DocTemplate t = story(400);
    state.ResumeTiming();
    auto d = DocTemplate::build(std::move(t));
    pages = d ? d->pages.size() : 0;
    benchmark::DoNotOptimize(d);
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

template <PyObject* (*Build)(const canvas::Document&, const font::FontRegistry&)>
void run(benchmark::State& state) {
  const canvas::Document& d = document();
  for (auto _ : state) {
    PyObject* r = Build(d, *serif());
    if (r == nullptr) state.SkipWithError("trace failed");
    Py_XDECREF(r);
  }
  state.counters["pages"] = static_cast<double>(d.pages.size());
  std::size_t commands = 0;
  for (const auto& p : d.pages) commands += p.commands.size();
  state.counters["commands"] = static_cast<double>(commands);
  std::size_t draws = 0, deepest = 0;
  for (const auto& p : d.pages) {
    const auto td = traces::collect_text_draws(p.commands, *serif());
    draws += td.draws.size();
    for (const auto& t : td.draws) deepest = std::max(deepest, t.tag_path.size());
  }
  state.counters["text_draws"] = static_cast<double>(draws);
  state.counters["deepest_tag_path"] = static_cast<double>(deepest);
}

void BM_CollectTextDraws(benchmark::State& state) {
  const canvas::Document& d = document();
  for (auto _ : state) {
    traces::PageTextDraws td;
    for (const auto& p : d.pages) {
      traces::collect_text_draws_into(p.commands, *serif(), td);
      benchmark::DoNotOptimize(td);
    }
  }
}
BENCHMARK(BM_CollectTextDraws)->Unit(benchmark::kMillisecond);

// The form the report builders walk: no per-draw copies, widths remembered
// across the pages of the document.
void BM_CollectDrawTables(benchmark::State& state) {
  const canvas::Document& d = document();
  for (auto _ : state) {
    traces::TextDrawCollector collector(*serif());
    traces::PageDrawTable table;
    for (const auto& p : d.pages) {
      collector.collect(p.commands, table);
      benchmark::DoNotOptimize(table);
    }
  }
}
BENCHMARK(BM_CollectDrawTables)->Unit(benchmark::kMillisecond);

// The collection of one page as many times as the document has pages: its
// commands stay in the near caches, so against BM_CollectDrawTables this
// shows what the walk pays for reading the document's commands from memory.
void BM_CollectDrawTablesOnePage(benchmark::State& state) {
  const canvas::Document& d = document();
  const auto& page = d.pages[d.pages.size() / 2].commands;
  for (auto _ : state) {
    traces::TextDrawCollector collector(*serif());
    traces::PageDrawTable table;
    for (std::size_t i = 0; i < d.pages.size(); ++i) {
      collector.collect(page, table);
      benchmark::DoNotOptimize(table);
    }
  }
  state.counters["page_commands"] = static_cast<double>(page.size());
}
BENCHMARK(BM_CollectDrawTablesOnePage)->Unit(benchmark::kMillisecond);

// The same plus the overlapping pairs of each page's draws (the pagination
// trace's largest stage after the collection itself).
void BM_CollectAndTextOverlaps(benchmark::State& state) {
  const canvas::Document& d = document();
  for (auto _ : state) {
    traces::TextDrawCollector collector(*serif());
    traces::PageDrawTable table;
    for (const auto& p : d.pages) {
      collector.collect(p.commands, table);
      benchmark::DoNotOptimize(traces::collect_text_overlap_samples(table));
    }
  }
}
BENCHMARK(BM_CollectAndTextOverlaps)->Unit(benchmark::kMillisecond);

PyObject* font_trace(const canvas::Document& d, const font::FontRegistry& r) {
  return traces::build_font_resolution_trace(d.pages, r);
}

BENCHMARK(run<traces::build_pagination_trace>)->Name("BM_PaginationTrace")->Unit(benchmark::kMillisecond);
BENCHMARK(run<font_trace>)->Name("BM_FontResolutionTrace")->Unit(benchmark::kMillisecond);
BENCHMARK(run<traces::build_render_reading_order_trace>)->Name("BM_ReadingOrderTrace")->Unit(benchmark::kMillisecond);

// What CPython alone needs to make the reading-order trace's objects for
// this document: per block a 12-key dict, a 4-key bbox dict, a one-role
// tag-path list and four new floats (x, y, w, h, shared with the bbox),
// the other values shared, in one list per page; freed again, as the trace
// benchmark frees its report. Nothing of the trace runs, so this is the
// floor that the reading-order trace stands against. Arg 0 copies
// key-complete templates and replaces the values (as the trace does), arg 1
// inserts into presized dictionaries.
void BM_ReadingOrderFloor(benchmark::State& state) {
  const canvas::Document& d = document();
  const bool presized = state.range(0) == 1;
  std::vector<std::size_t> per_page;
  for (const auto& p : d.pages) per_page.push_back(traces::collect_text_draws(p.commands, *serif()).draws.size());
  const char* const block_keys[] = {"index", "command_index", "kind", "text", "x", "y", "w", "h", "bbox", "top_role",
                                    "tag_path", "owner"};
  const char* const box_keys[] = {"x", "y", "w", "h"};
  PyObject* keys[12];
  PyObject* block_template = PyDict_New();
  PyObject* box_template = PyDict_New();
  for (int k = 0; k < 12; ++k) {
    keys[k] = PyUnicode_InternFromString(block_keys[k]);
    PyDict_SetItem(block_template, keys[k], Py_None);
    if (k >= 4 && k < 8) PyDict_SetItem(box_template, keys[k], Py_None);
  }
  (void)box_keys;
  PyObject* number = PyLong_FromLong(1000);
  PyObject* text = PyUnicode_FromString("word");
  PyObject* kind = PyUnicode_FromString("draw_string");
  PyObject* role = PyUnicode_FromString("P");
  const bool gc_was_on = PyGC_Disable() != 0;
  for (auto _ : state) {
    PyObject* pages = PyList_New(0);
    double v = 0.0;
    for (std::size_t n : per_page) {
      PyObject* blocks = PyList_New(static_cast<Py_ssize_t>(n));
      for (std::size_t i = 0; i < n; ++i) {
        PyObject* f[4];
        for (auto& o : f) o = PyFloat_FromDouble(v += 1.0);
        PyObject* box = presized ? PyDict_New() : PyDict_Copy(box_template);
        for (int k = 0; k < 4; ++k) PyDict_SetItem(box, keys[4 + k], f[k]);
        PyObject* path = PyList_New(1);
        Py_INCREF(role);
        PyList_SET_ITEM(path, 0, role);
        PyObject* values[12] = {number, number, kind, text, f[0], f[1], f[2], f[3], box, role, path, Py_None};
        PyObject* b = presized ? _PyDict_NewPresized(12) : PyDict_Copy(block_template);
        for (int k = 0; k < 12; ++k) PyDict_SetItem(b, keys[k], values[k]);
        for (auto& o : f) Py_DECREF(o);
        Py_DECREF(box);
        Py_DECREF(path);
        PyList_SET_ITEM(blocks, static_cast<Py_ssize_t>(i), b);
      }
      PyList_Append(pages, blocks);
      Py_DECREF(blocks);
    }
    Py_DECREF(pages);
  }
  if (gc_was_on) PyGC_Enable();
  for (PyObject* o : {number, text, kind, role, block_template, box_template}) Py_DECREF(o);
  for (PyObject* k : keys) Py_DECREF(k);
  std::size_t blocks = 0;
  for (std::size_t n : per_page) blocks += n;
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ReadingOrderFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::layout

namespace {

// With QV_TRACES_DUMP=<dir>, writes each trace of the benchmark document as
// JSON (without its time stamp) to <dir>/<name>.json instead of timing: a
// change meant only to speed a trace up must leave these files unchanged.
int dump_traces(const char* dir) {
  using qv::layout::document;
  PyRef json = PyRef::steal(PyImport_ImportModule("json"));
  if (!json) return 1;
  const std::pair<const char*, PyObject* (*)(const qv::canvas::Document&, const qv::font::FontRegistry&)> traces[] = {
      {"pagination", qv::traces::build_pagination_trace},
      {"font_resolution", qv::layout::font_trace},
      {"reading_order", qv::traces::build_render_reading_order_trace}};
  for (const auto& [name, build] : traces) {
    PyRef report = PyRef::steal(build(document(), *qv::layout::bench::serif()));
    if (!report) break;
    if (PyDict_Check(report.get()) && PyDict_GetItemString(report.get(), "generated_at_unix_ms") != nullptr &&
        PyDict_DelItemString(report.get(), "generated_at_unix_ms") != 0)
      break;
    PyRef text = PyRef::steal(PyObject_CallMethod(json.get(), "dumps", "O", report.get()));
    if (!text) break;
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (bytes == nullptr) break;
    const std::string path = std::string(dir) + "/" + name + ".json";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    const bool ok = std::fwrite(bytes, 1, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size);
    if (std::fclose(f) != 0 || !ok) return 1;
  }
  if (PyErr_Occurred()) {
    PyErr_Print();
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Py_InitializeEx(0);
  (void)qv::layout::document();  // rendered once, outside every timing
  if (const char* dir = std::getenv("QV_TRACES_DUMP")) return dump_traces(dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
