// Declaration application: the typed declaration blocks of a generated
// 2,000-rule sheet applied into their record pairs, as stylesheet
// compilation does once per rule. Reports declarations per second and the
// size of one declared record.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "css/parser.h"
#include "css/values/declaration.h"
#include "style/declare/apply.h"

namespace {

namespace cv = qv::css::values;

// A deterministic mix of the declarations style sheets carry: colours,
// boxes, borders, flex, fonts, text, and a few var() and !important ones.
const char* const kDeclarations[] = {
    "color: #333",
    "background-color: rgba(0, 0, 0, 0.05)",
    "background: url(img/bg.png) no-repeat center / cover",
    "margin: 0 auto",
    "padding: 4px 8px",
    "border: 1px solid #ccc",
    "border-radius: 4px",
    "display: flex",
    "flex: 1 1 auto",
    "justify-content: space-between",
    "align-items: center",
    "font: italic bold 12px/1.4 Georgia, serif",
    "font-size: 14px",
    "line-height: 1.5",
    "width: 100%",
    "max-width: 640px",
    "position: relative",
    "top: 2px",
    "box-shadow: 0 1px 2px rgba(0, 0, 0, 0.2)",
    "text-align: center",
    "text-decoration: underline",
    "transform: rotate(2deg)",
    "color: var(--text)",
    "margin-top: var(--gap)",
    "gap: 8px",
    "grid-template-columns: repeat(3, 1fr)",
    "opacity: 0.8",
    "overflow: hidden",
    "white-space: nowrap",
    "border-bottom: 2px dashed currentcolor",
    "outline: none",
    "z-index: 2",
};
constexpr std::size_t kDeclarationKinds = sizeof(kDeclarations) / sizeof(kDeclarations[0]);

struct Sheet {
  std::vector<cv::TypedDeclarationBlock> blocks;
  std::size_t declarations = 0;
};

Sheet generated_sheet(std::size_t rules) {
  Sheet sheet;
  sheet.blocks.reserve(rules);
  for (std::size_t r = 0; r < rules; ++r) {
    std::string text;
    const std::size_t count = 3 + r % 6;
    for (std::size_t k = 0; k < count; ++k) {
      text += kDeclarations[(r * 7 + k * 5) % kDeclarationKinds];
      text += (r + k) % 17 == 0 ? " !important; " : "; ";
    }
    const qv::css::ParsedDeclarations parsed = qv::css::parse_declaration_list(text);
    sheet.declarations += parsed.declarations.normal.size() + parsed.declarations.important.size();
    sheet.blocks.push_back(cv::type_declaration_block(parsed.declarations));
  }
  return sheet;
}

void BM_DeclarationsToStylePairs(benchmark::State& state) {
  const Sheet sheet = generated_sheet(2000);
  for (auto _ : state) {
    for (const cv::TypedDeclarationBlock& block : sheet.blocks) {
      qv::style::DeclaredStylePair pair = qv::style::declarations_to_style_pair(block);
      benchmark::DoNotOptimize(pair);
    }
  }
  state.counters["declarations/s"] = benchmark::Counter(
      static_cast<double>(sheet.declarations) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sizeof(DeclaredStyle)"] = static_cast<double>(sizeof(qv::style::DeclaredStyle));
}
BENCHMARK(BM_DeclarationsToStylePairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
