// A long ordered list (DejaVu Serif, 5,000 items of a few words, some of
// them wrapping) built from its HTML and laid out on A4 pages: the story
// build, then every page cut from the list, wrapped and drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "html/story/story.h"
#include "style/cascade/stylesheet.h"
#include "text_story.h"

namespace qv::layout {
namespace {

constexpr int kItems = 5000;

const std::string& list_html() {
  static const std::string html = [] {
    std::string out = "<!doctype html><html><body><ol>";
    for (int i = 0; i < kItems; ++i) {
      out += "<li>";
      out += i % 10 == 0 ? bench::words(static_cast<std::size_t>(i)).substr(0, 160) : "item " + std::to_string(i);
      out += "</li>";
    }
    out += "</ol></body></html>";
    return out;
  }();
  return html;
}

void BM_OrderedListLayout(benchmark::State& state) {
  const style::CompiledStylesheet sheet = style::build_stylesheet("body { font-family: 'DejaVu Serif' }");
  list_html();
  std::size_t pages = 0;
  for (auto _ : state) {
    html::Story story =
        html::parse_html_story(list_html(), sheet, bench::serif(), nullptr, nullptr, false, false, {}, std::nullopt);
    DocTemplate t = bench::story(0);
    t.flowables = std::move(story.flowables);
    auto doc = DocTemplate::build(std::move(t));
    pages = doc ? doc->pages.size() : 0;
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kItems);
}

BENCHMARK(BM_OrderedListLayout)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::layout

BENCHMARK_MAIN();
