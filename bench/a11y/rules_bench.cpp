// Facts, rule run and paged-media evaluation over a generated document of
// about 100 pages (1 MB: headings, tables, figures, forms, links, lists) and
// over a document nested as deep as the DOM keeps.

#include <benchmark/benchmark.h>

#include <string>

#include "a11y/dom_facts.h"
#include "a11y/pmr.h"
#include "a11y/rules.h"
#include "html/dom/dom.h"
#include "hundred_pages.h"

namespace {

using namespace qv::a11y;
using qv::a11y::bench::hundred_pages;

// Nested figures, labels, lists and sections down to the DOM's depth bound,
// each level with a caption, an image and a little text.
const std::string& deep_document() {
  // Built once, on the first call, and kept until the program exits, so the returned reference
  // stays valid across benchmarks.
  static const std::string html = [] {
    std::string s = "<!doctype html><html lang='en'><head><title>Deep</title></head><body>";
    // The kind of level repeats every four steps: 0 opens a figure, 1 a section, 2 a dl with its
    // dd, 3 a label. These container tags are never closed, which is what makes each level nest in
    // the one before. With 175 rounds of five open tags, the source leaves 875 elements open
    // inside body.
    for (int d = 0; d < 700; ++d) {
      switch (d % 4) {
        case 0: s += "<figure><figcaption>Level caption " + std::to_string(d) + "</figcaption><img alt='level image'>"; break;
        case 1: s += "<section><h3>Level " + std::to_string(d) + "</h3>"; break;
        case 2: s += "<dl><dt>t</dt><dd>"; break;
        default: s += "<label>Label <input>"; break;
      }
    }
    s += "</body></html>";
    return s;
  }();
  return html;
}

// Maps the benchmark argument to a document: 0 is the paged one, any other value the deep one.
const std::string& input(int which) { return which == 0 ? hundred_pages() : deep_document(); }

// Uses the same mapping as input(), so the two must change together or the label would name the
// wrong document.
void set_label(benchmark::State& state, int which) {
  state.SetLabel(which == 0 ? "100 pages, " + std::to_string(hundred_pages().size()) + " bytes"
                            : "deep, " + std::to_string(deep_document().size()) + " bytes");
}

void BM_Parse(benchmark::State& state) {
  // Fetched before the loop, so generating the document on first use is not timed.
  const std::string& html = input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::html::Dom::parse(html));
  set_label(state, static_cast<int>(state.range(0)));
}

void BM_Facts(benchmark::State& state) {
  const std::string& html = input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(collect_dom_facts(html));
  set_label(state, static_cast<int>(state.range(0)));
}

void BM_RuleRun(benchmark::State& state) {
  // Facts are collected once outside the loop, which leaves the rules alone in the timing.
  const DomFacts facts = collect_dom_facts(input(static_cast<int>(state.range(0))));
  const EngineView engine{"en", "Report"};
  for (auto _ : state) benchmark::DoNotOptimize(run_engine_rules(facts, engine, "cav"));
  set_label(state, static_cast<int>(state.range(0)));
}

void BM_PmrEvaluation(benchmark::State& state) {
  const std::string& html = input(static_cast<int>(state.range(0)));
  const DomFacts facts = collect_dom_facts(html);
  const EngineView engine{"en", "Report"};
  PmrInputs inputs;
  inputs.html_bytes = html.size();
  inputs.css_bytes = 1000;
  for (auto _ : state) {
    // The facts are passed without a move because every iteration needs them again.
    benchmark::DoNotOptimize(evaluate_pmr_facts(engine, facts, html.size(), "cav", "error", inputs));
  }
  set_label(state, static_cast<int>(state.range(0)));
}

// What a caller runs: facts once, then both judgements.
void BM_FactsRulesPmr(benchmark::State& state) {
  const std::string& html = input(static_cast<int>(state.range(0)));
  const EngineView engine{"en", "Report"};
  PmrInputs inputs;
  inputs.html_bytes = html.size();
  for (auto _ : state) {
    // Collected anew in each iteration, since the evaluation below is handed the facts by move.
    DomFacts facts = collect_dom_facts(html);
    // Must run before the move, while the facts are still intact.
    benchmark::DoNotOptimize(run_engine_rules(facts, engine, "cav"));
    benchmark::DoNotOptimize(evaluate_pmr_facts(engine, std::move(facts), html.size(), "cav", "error", inputs));
  }
  set_label(state, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Facts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Microseconds here and for the next benchmark, as neither times the parsing or the collecting of
// facts.
BENCHMARK(BM_RuleRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PmrEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FactsRulesPmr)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
