// The HTML table builder over a 10,000-row table of plain cells with a tfoot
// rule: rows per second with the row and cell style caches, and in the same
// run under an nth-child rule, which turns both caches off.
#include <benchmark/benchmark.h>

#include <string>

#include "html/dom/dom.h"
#include "html/story/match.h"
#include "html/story/tables.h"
#include "html/story/walk.h"
#include "style/cascade/stylesheet.h"
#include "style/resolve/record_apply.h"

namespace {

constexpr int kRows = 10000;

const std::string& table_html() {
  static const std::string html = [] {
    std::string out = "<table><thead><tr><th>a</th><th>b</th><th>c</th></tr></thead><tbody>";
    for (int i = 0; i < kRows; ++i) out += "<tr><td>one</td><td>two</td><td class=num>3</td></tr>";
    out += "</tbody><tfoot><tr><td>x</td><td>y</td><td>z</td></tr></tfoot></table>";
    return out;
  }();
  return html;
}

// The table builder alone: the document is parsed and html, body and table
// are styled once, outside the timed loop.
void run(benchmark::State& state, const char* css) {
  using namespace qv;
  const style::CompiledStylesheet sheet = style::build_stylesheet(css);
  const html::Dom dom = html::Dom::parse(table_html());
  std::vector<const style::MatchElement*> ancestors;
  html::CounterStacks counters;
  html::StoryWalkContext ctx{dom, sheet, ancestors, counters};
  std::vector<std::unique_ptr<html::ElementSnapshot>> records;
  std::vector<std::unique_ptr<style::ComputedStyle>> styles;
  styles.push_back(std::make_unique<style::ComputedStyle>(sheet.root_style()));
  html::NodeId table = html::kNoNode;
  for (const char* tag : {"html", "body", "table"}) {
    const html::NodeId node = dom.select_first(dom.document(), html::SimpleSelector::parse(tag));
    records.push_back(html::build_match_element(dom, node, sheet));
    styles.push_back(std::make_unique<style::ComputedStyle>(
        sheet.compute_element_style(records.back()->match(), *styles.back(), std::nullopt, ancestors)));
    style::set_container_state(records.back()->match(), *styles.back());
    ancestors.push_back(&records.back()->match());
    table = node;
  }
  for (auto _ : state) {
    layout::TableFlowable flowable = html::build_table_rows(table, *styles.back(), ctx);
    benchmark::DoNotOptimize(flowable.data().body_rows.data());
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TableRowsCached(benchmark::State& state) {
  run(state, "tfoot td { color: #333333 } td.num { text-align: right }");
}
void BM_TableRowsNthChild(benchmark::State& state) {
  run(state, "tfoot td { color: #333333 } td.num { text-align: right } tr:nth-child(2n) { background: #eeeeee }");
}

BENCHMARK(BM_TableRowsCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRowsNthChild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
