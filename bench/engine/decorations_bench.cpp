// render_to_buffer of a generated 200-page document with and without page
// decorations: an HTML header band holding "{page}", a text footer and an
// HTML watermark without placeholders. Reports the pages and the seconds per
// page ("s_per_page"); the decoration cost per page is the difference.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/engine.h"

namespace {

using qv::engine::EngineBuilder;

std::string two_hundred_pages() {
  std::string html;
  for (int i = 0; i < 200; ++i) {
    html += "<div style=\"break-before: page\"><h2>Section " + std::to_string(i) +
            "</h2><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p></div>";
  }
  return html;
}

EngineBuilder base() { return EngineBuilder().font_dir("/usr/share/fonts/truetype/dejavu"); }

void run(benchmark::State& state, EngineBuilder builder) {
  auto built = std::move(builder).build();
  if (!built) {
    state.SkipWithError("engine build failed");
    return;
  }
  const qv::engine::Engine engine = std::move(built).value();
  const std::string html = two_hundred_pages();
  auto doc = engine.render_html_to_document(html, "");
  const double pages = doc ? static_cast<double>(doc->pages.size()) : 0.0;
  for (auto _ : state) {
    auto pdf = engine.render_to_buffer(html, "");
    if (!pdf) {
      state.SkipWithError("render failed");
      return;
    }
    benchmark::DoNotOptimize(pdf->data());
  }
  // Seconds per page (the time of one render divided by its pages).
  state.counters["pages"] = pages;
  state.counters["s_per_page"] =
      benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Plain(benchmark::State& state) { run(state, base()); }

void BM_Decorated(benchmark::State& state) {
  run(state, base()
                 .header_html(std::nullopt, std::string("<p>Report page {page} of {pages}</p>"), std::nullopt, 36,
                              10, 520, 30)
                 .footer(std::nullopt, std::string("Footer {page}"), std::nullopt, 36, 24, "Helvetica", 9,
                         qv::canvas::Color{})
                 .watermark(qv::engine::Watermark::html("<p style=\"font-size: 60pt\">DRAFT</p>")));
}

}  // namespace

BENCHMARK(BM_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decorated)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
