// The story build of a generated 10 MB document: 50,000 paragraphs with
// classes under 500 class rules. Elements per second for the parse alone and
// for the whole build (parse, cascade, walk and flowables), and the whole
// build again with a `p + p` rule, which asks for preceding siblings.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "html/dom/dom.h"
#include "html/story/story.h"
#include "style/cascade/stylesheet.h"

namespace {

constexpr int kParagraphs = 50000;
constexpr int kRules = 500;

const std::string& document_html() {
  static const std::string html = [] {
    std::string out = "<!doctype html><html><body>";
    const std::string words =
        "Paper began as a sheet of matted fibres lifted from water on a fine screen; early makers beat bark "
        "and rags into pulp, spread it thin, pressed out the water and dried the sheets in the sun.";
    char buf[64];
    for (int i = 0; i < kParagraphs; ++i) {
      std::snprintf(buf, sizeof buf, "<p class=\"c%d k%d\">", i % kRules, i % 7);
      out += buf;
      out += words;
      out += "</p>\n";
    }
    out += "</body></html>";
    return out;
  }();
  return html;
}

std::string rules(bool sibling_rule) {
  std::string css;
  char buf[96];
  for (int i = 0; i < kRules; ++i) {
    std::snprintf(buf, sizeof buf, ".c%d { margin-bottom: %dpt; color: #%06x }\n", i, i % 9, (i * 2654435) & 0xFFFFFF);
    css += buf;
  }
  if (sibling_rule) css += "p + p { margin-top: 2pt }\n";
  return css;
}

void set_rate(benchmark::State& state) {
  state.counters["elements_per_s"] =
      benchmark::Counter(static_cast<double>(kParagraphs), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Parse(benchmark::State& state) {
  document_html();  // generated outside the timed loop
  for (auto _ : state) {
    const qv::html::Dom dom = qv::html::Dom::parse(document_html());
    benchmark::DoNotOptimize(dom.size());
  }
  set_rate(state);
}

void build(benchmark::State& state, bool sibling_rule) {
  const qv::style::CompiledStylesheet sheet = qv::style::build_stylesheet(rules(sibling_rule));
  document_html();
  for (auto _ : state) {
    qv::html::Story story =
        qv::html::parse_html_story(document_html(), sheet, nullptr, nullptr, nullptr, false, false, {}, std::nullopt);
    benchmark::DoNotOptimize(story.flowables.data());
  }
  set_rate(state);
}

void BM_StoryBuild(benchmark::State& state) { build(state, false); }
void BM_StoryBuildSiblingRule(benchmark::State& state) { build(state, true); }

}  // namespace

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryBuildSiblingRule)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
