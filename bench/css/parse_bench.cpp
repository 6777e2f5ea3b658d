// Tokenizing and parsing a generated stylesheet of about 2 MB: many style
// rules with class, id and descendant selectors, media queries, custom
// properties with var() references, and the other at-rules in between.

#include <benchmark/benchmark.h>

#include <string>

#include "css/parser.h"
#include "css/tokenizer.h"

namespace {

std::string generated_stylesheet(std::size_t target_bytes) {
  std::string css = ":root { --gap: 8px; --accent: #3366cc; --font: \"Helvetica Neue\", Arial; }\n";
  std::size_t i = 0;
  while (css.size() < target_bytes) {
    std::string n = std::to_string(i);
    css += ".card-" + n + " > .title, #item-" + n + " p.note:not(.x, .y)::before {\n"
           "  color: var(--accent, #112233); margin: calc(var(--gap) * 2) 0 0 1.5em;\n"
           "  font: 600 12px/1.4 var(--font); --local-" + n + ": " + n + "px;\n"
           "  background: url(\"img/" + n + ".png\") no-repeat 50% 0 / cover !important;\n"
           "  transition: opacity .3s ease-in-out, transform 250ms;\n"
           "}\n";
    if (i % 8 == 0) {
      css += "@media print and (min-width: " + n + "px), screen and (400px <= width <= 900px) {\n"
             "  .col-" + n + " { width: 50%; padding: 4mm 2mm; }\n"
             "  @supports (display: grid) { .grid-" + n + " { display: grid; gap: var(--gap); } }\n"
             "}\n";
    }
    if (i % 32 == 0) {
      css += "@layer base.l" + n + " { h1 { font-size: 2em; } }\n"
             "@container side (width > 20em) { .side-" + n + " { float: left; } }\n"
             "@keyframes k" + n + " { from { opacity: 0; } 50% { opacity: .5; } to { opacity: 1; } }\n"
             "/* section " + n + " */\n";
    }
    ++i;
  }
  return css;
}

const std::string& sheet() {
  static const std::string text = generated_stylesheet(2u << 20);
  return text;
}

// Every token read once, as the parser reads them (none kept).
void BM_Tokenize(benchmark::State& state) {
  const std::string& css = sheet();
  for (auto _ : state) {
    qv::css::TokenStream stream(css);
    qv::css::Token token;
    std::size_t count = 0;
    while (stream.next(token)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * css.size()));
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_ParseStylesheet(benchmark::State& state) {
  const std::string& css = sheet();
  for (auto _ : state) {
    qv::css::Stylesheet s = qv::css::parse_stylesheet(css);
    benchmark::DoNotOptimize(s.rules.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * css.size()));
}
BENCHMARK(BM_ParseStylesheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
