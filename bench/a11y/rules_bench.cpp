// Facts, rule run and paged-media evaluation over a generated document of
// about 100 pages (1 MB: headings, tables, figures, forms, links, lists) and
// over a document nested as deep as the DOM keeps.

#include <benchmark/benchmark.h>

#include <string>

#include "a11y/dom_facts.h"
#include "a11y/pmr.h"
#include "a11y/rules.h"
#include "html/dom/dom.h"

namespace {

using namespace qv::a11y;

std::string page(int n) {
  const std::string i = std::to_string(n);
  std::string s;
  s += "<section id='page-" + i + "' aria-labelledby='h-" + i + "'><h2 id='h-" + i + "'>Chapter " + i + "</h2>\n";
  for (int p = 0; p < 12; ++p) {
    s += "<p>Paragraph " + std::to_string(p) +
         " of chapter " + i + ": the quarterly figures are summarised below in the table and the chart, with "
         "<a href='#note-" + i + "'>notes on method</a> and <em>emphasis</em> where the wording needs it. "
         "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt.</p>\n";
  }
  s += "<table><caption>Results " + i + "</caption><thead><tr>";
  for (int c = 0; c < 5; ++c) s += "<th scope='col'>Column " + std::to_string(c) + "</th>";
  s += "</tr></thead><tbody>";
  for (int r = 0; r < 12; ++r) {
    s += "<tr><th scope='row'>Row " + std::to_string(r) + "</th>";
    for (int c = 0; c < 4; ++c) s += "<td>" + std::to_string(r * c + n) + ".00</td>";
    s += "</tr>";
  }
  s += "</tbody></table>\n";
  s += "<figure><img src='chart" + i + ".png' alt='Bar chart of quarterly sales by region for chapter " + i +
       "'><figcaption>Quarterly sales by region, chapter " + i + "</figcaption></figure>\n";
  s += "<form><label for='f" + i + "'>Name</label><input id='f" + i + "' type='text'>"
       "<label>Amount <input type='number' aria-invalid='false'></label><select aria-label='Choice'>"
       "<option>a</option><option selected>b</option></select><textarea aria-label='Notes'></textarea>"
       "<button type='submit'>Send</button></form>\n";
  s += "<dl><dt>Term</dt><dd>Definition of the term used in chapter " + i + ".</dd><dt>Other</dt><dd>More.</dd></dl>\n";
  s += "<ul>";
  for (int l = 0; l < 6; ++l) s += "<li><a href='/c/" + i + "/" + std::to_string(l) + "'>Related item " + std::to_string(l) + "</a></li>";
  s += "</ul><p id='note-" + i + "'>Notes for chapter " + i + ".</p></section>\n";
  return s;
}

const std::string& hundred_pages() {
  static const std::string html = [] {
    std::string s = "<!doctype html><html lang='en'><head><title>Report</title>"
                    "<link rel='stylesheet' href='report.css'></head><body><main>\n";
    for (int n = 0; n < 100; ++n) s += page(n);
    // Pad to about 1 MB with more chapters of the same shape.
    for (int n = 100; s.size() < 1'000'000; ++n) s += page(n);
    s += "</main></body></html>";
    return s;
  }();
  return html;
}

// Nested figures, labels, lists and sections down to the DOM's depth bound,
// each level with a caption, an image and a little text.
const std::string& deep_document() {
  static const std::string html = [] {
    std::string s = "<!doctype html><html lang='en'><head><title>Deep</title></head><body>";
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

const std::string& input(int which) { return which == 0 ? hundred_pages() : deep_document(); }

void set_label(benchmark::State& state, int which) {
  state.SetLabel(which == 0 ? "100 pages, " + std::to_string(hundred_pages().size()) + " bytes"
                            : "deep, " + std::to_string(deep_document().size()) + " bytes");
}

void BM_Parse(benchmark::State& state) {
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
    DomFacts facts = collect_dom_facts(html);
    benchmark::DoNotOptimize(run_engine_rules(facts, engine, "cav"));
    benchmark::DoNotOptimize(evaluate_pmr_facts(engine, std::move(facts), html.size(), "cav", "error", inputs));
  }
  set_label(state, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Facts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PmrEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FactsRulesPmr)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
