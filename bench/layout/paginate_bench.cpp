// Pagination of many fixed-height boxes with every marker, with and without
// a debug log attached.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "layout/paginate/paginator.h"

namespace qv::layout {
namespace {

// Takes the full width it is offered and a height fixed at construction, and leaves drawing to the
// Flowable base, so a build spends its time on pagination and markers and not on content.
class Box final : public Flowable {
 public:
  explicit Box(Pt h) : h_(h) {}
  FlowablePtr clone_box() const override { return std::make_unique<Box>(h_); }
  Size wrap(const LayoutContext&, Pt w, Pt) const override { return Size{w, h_}; }
  BreakProps pagination() const override { return {}; }
  // The name is a string literal, so the returned view stays valid after the box is gone.
  std::string_view type_name() const override { return "quirevane::flowable::Spacer"; }

 private:
  Pt h_;
};

DocTemplate story(std::size_t n, diag::DiagLog log) {
  DocTemplate t;
  t.page_templates = {PageTemplate{"main",
                                   {Frame{Pt::from_milli(36000), Pt::from_milli(36000), Pt::from_milli(523280),
                                          Pt::from_milli(769890)}},
                                   Pt::from_milli(595280), Pt::from_milli(841890), nullptr}};
  t.flowables.reserve(n);
  // At 19 pt, no more than 40 boxes fit the 769.89 pt frame (40 * 19 = 760), so 100,000 boxes need
  // at least 2,500 pages.
  for (std::size_t i = 0; i < n; ++i) t.flowables.push_back(std::make_unique<Box>(Pt::from_milli(19000)));
  t.debug_log = std::move(log);
  return t;
}

void run(benchmark::State& state, bool with_log) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto path = std::filesystem::temp_directory_path() / "qv_bench_paginate.log";
  std::size_t pages = 0, marker_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    diag::DiagLog log;
    if (with_log) log = *diag::open_debug_log(path);
    DocTemplate t = story(n, log);
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    pages = doc->pages.size();
    // Starts again for each build, so the counter describes the last document and not the sum of
    // the iterations.
    marker_bytes = 0;
    for (const auto& p : doc->pages) {
      for (const auto& c : p.commands) {
        if (const auto* m = std::get_if<canvas::cmd::Meta>(&c.v)) marker_bytes += m->key.size() + m->value.size();
      }
    }
    // Frees the pages while the timer is still paused; left to the end of the scope, the release
    // would run after ResumeTiming and be measured.
    doc = canvas::Document{};
    state.ResumeTiming();
  }
  // Removing a path that does not exist is no error, so the run without a log needs no check.
  std::filesystem::remove(path);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["marker_bytes_per_page"] = pages ? static_cast<double>(marker_bytes) / pages : 0;
}

void BM_Paginate(benchmark::State& s) { run(s, false); }
void BM_PaginateWithDebugLog(benchmark::State& s) { run(s, true); }
BENCHMARK(BM_Paginate)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaginateWithDebugLog)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::layout

BENCHMARK_MAIN();
