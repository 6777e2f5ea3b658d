// The pagination, font-resolution and reading-order traces over one
// rendered document (the justified DejaVu Serif story of the layout
// benchmarks, 400 paragraphs), rendered once; the render itself is timed
// too, for the ratio. Counters give ms per 100 pages.
#include <benchmark/benchmark.h>

#include <Python.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "../layout/text_story.h"
#include "traces/py_builders.h"
#include "traces/text_draws.h"
#include "traces/text_stats.h"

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

}  // namespace
}  // namespace qv::layout

int main(int argc, char** argv) {
  Py_InitializeEx(0);
  (void)qv::layout::document();  // rendered once, outside every timing
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
