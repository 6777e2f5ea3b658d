// Deferred resolution: one var() length, one rgb() colour of three
// references, the hostile fan-out that the budget cuts off, and a cascade
// over a document whose rules use var() in one of ten declarations (50
// custom properties), with and without the deferred steps' share.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "style/cascade/custom_properties.h"
#include "style/cascade/match_element.h"
#include "style/cascade/stylesheet.h"
#include "style/resolve/deferred.h"

namespace qv::style {
namespace {

ComputedStyle fifty_properties() {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (int i = 0; i < 50; ++i) set_custom_property(s, "--p" + std::to_string(i), std::to_string(i) + "px");
  set_custom_property(s, "--x", "12px");
  set_custom_property(s, "--r", "200");
  set_custom_property(s, "--g", "100");
  set_custom_property(s, "--b", "50");
  return s;
}

void BM_VarLength(benchmark::State& state) {
  const ComputedStyle s = fifty_properties();
  for (auto _ : state) benchmark::DoNotOptimize(resolve_var_length(s, "var(--x)"));
}
BENCHMARK(BM_VarLength);

void BM_VarRgbColor(benchmark::State& state) {
  const ComputedStyle s = fifty_properties();
  for (auto _ : state) benchmark::DoNotOptimize(resolve_var_color(s, "rgb(var(--r) var(--g) var(--b))"));
}
BENCHMARK(BM_VarRgbColor);

void BM_HostileFanOut(benchmark::State& state) {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  for (int level = 0; level < 12; ++level) {
    const std::string next = "var(--l" + std::to_string(level + 1) + ")";
    set_custom_property(s, "--l" + std::to_string(level), next + " " + next + " " + next + " " + next);
  }
  set_custom_property(s, "--l12", "1px");
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolve_var_length(s, "var(--l0)"));
    benchmark::DoNotOptimize(resolve_var_color(s, "var(--l0)"));
  }
}
BENCHMARK(BM_HostileFanOut);

// 200 rules; every tenth declaration refers to one of the 50 custom
// properties declared on :root.
std::string var_document_css() {
  std::string css = ":root {";
  for (int i = 0; i < 50; ++i) css += " --p" + std::to_string(i) + ": " + std::to_string(i + 1) + "px;";
  css += " --c: #336699; }\n";
  const char* plain[] = {"color: #222", "margin-top: 4px", "padding: 2px 3px", "font-size: 11pt",
                         "line-height: 1.4", "border-top-width: 1px", "font-weight: 600", "text-align: left",
                         "display: block"};
  for (int r = 0; r < 200; ++r) {
    css += ".c" + std::to_string(r) + " { ";
    for (int d = 0; d < 10; ++d) {
      if (d == r % 10) {
        css += (r % 2 == 0 ? "width: var(--p" : "gap: calc(var(--p") + std::to_string(r % 50) +
               (r % 2 == 0 ? ")" : ") * 2)") + "; ";
      } else {
        css += std::string(plain[(r + d) % 9]) + "; ";
      }
    }
    css += "color: var(--c); }\n";
  }
  return css;
}

void BM_CascadeWithVarRules(benchmark::State& state) {
  const CompiledStylesheet sheet = build_stylesheet(var_document_css());
  const ComputedStyle root = sheet.root_style();
  std::vector<std::string> classes;
  for (int i = 0; i < 200; ++i) classes.push_back("c" + std::to_string(i));
  std::vector<MatchElement> elements(200);
  for (int i = 0; i < 200; ++i) {
    elements[i].tag = "div";
    elements[i].classes = std::span<const std::string>(&classes[i], 1);
    elements[i].bind(sheet.names);
  }
  for (auto _ : state) {
    for (const MatchElement& e : elements) {
      benchmark::DoNotOptimize(sheet.compute_element_style(e, root, std::nullopt, {}));
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CascadeWithVarRules);

// The deferred steps alone on records holding the texts such a cascade
// leaves (two pending texts and a custom-property map of 51 entries).
void BM_DeferredStepsPerElement(benchmark::State& state) {
  ComputedStyle base = fifty_properties();
  set_custom_property(base, "--c", "#336699");
  base.width_raw = "var(--p7)";
  base.color_raw = "var(--c)";
  for (auto _ : state) {
    ComputedStyle s = base;
    resolve_deferred_font_size(s, Pt(), Pt());
    resolve_deferred_line_height(s);
    resolve_deferred_properties(s);
    benchmark::DoNotOptimize(s.width);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeferredStepsPerElement);

// The copy of the record alone, to subtract from the line above.
void BM_RecordCopy(benchmark::State& state) {
  ComputedStyle base = fifty_properties();
  for (auto _ : state) {
    ComputedStyle s = base;
    benchmark::DoNotOptimize(s.width);
  }
}
BENCHMARK(BM_RecordCopy);

}  // namespace
}  // namespace qv::style

BENCHMARK_MAIN();
