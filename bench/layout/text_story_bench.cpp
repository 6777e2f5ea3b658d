// A justified text story built in C++ (DejaVu Serif 11 pt on 1.35, A4 with
// 36 pt margins, paragraphs of about 95 words): pagination, line layout and
// drawing into a Document on one thread, fonts registered beforehand. The
// 4,000-paragraph run also reports the peak resident-set growth per 100
// pages with the Document held.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "text_story.h"

namespace qv::layout {
namespace {

using bench::serif;
using bench::story;

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_JustifiedStory(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::size_t pages = 0;
  double growth_per_100_pages_mib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DocTemplate t = story(n);
    const long before = peak_rss_kib();
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    pages = doc ? doc->pages.size() : 0;
    const long after = peak_rss_kib();
    if (pages > 0) growth_per_100_pages_mib = static_cast<double>(after - before) / 1024.0 * 100.0 / pages;
    benchmark::DoNotOptimize(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["peak_rss_growth_MiB_per_100_pages"] = growth_per_100_pages_mib;
}
BENCHMARK(BM_JustifiedStory)->Arg(400)->Unit(benchmark::kMillisecond);
// Peak RSS only grows: run the large case alone (--benchmark_filter=/4000)
// for a memory figure that earlier runs did not already raise.
BENCHMARK(BM_JustifiedStory)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qv::layout

BENCHMARK_MAIN();
