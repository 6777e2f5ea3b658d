// Tokenizing and parsing CSS: a generated stylesheet of about 2 MB; the
// real-world corpus of 22 framework sheets read from their installed Debian
// paths (a missing file is skipped with a line saying so), each file on its
// own and all of them joined and repeated to 2.5 MB; a dense 10 MB value; and
// the hostile nested `a:{ ... } x` input at depth 250 and 1 MB.
//
// Peak memory is measured by counting the heap in use (malloc_usable_size of
// every operator new) over one untimed parse, and given per input byte.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "css/parser.h"
#include "css/tokenizer.h"

namespace {

// Counting is on only while a peak is measured, so that the timed runs use
// the plain allocator. The benchmarks run on one thread.
bool g_counting = false;
std::int64_t g_in_use = 0;
std::int64_t g_peak = 0;

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  if (g_counting) {
    g_in_use += static_cast<std::int64_t>(malloc_usable_size(p));
    g_peak = std::max(g_peak, g_in_use);
  }
  return p;
}

void counted_free(void* p) {
  if (!p) return;
  if (g_counting) g_in_use -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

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

// The corpus list (bench/css/corpus.txt), shared with css_peers.py.
std::vector<std::string> corpus_paths() {
  std::vector<std::string> paths;
  std::ifstream list(QV_CSS_CORPUS_LIST);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line[0] != '#') paths.push_back(line);
  }
  if (paths.empty()) std::fprintf(stderr, "css corpus: no list at %s\n", QV_CSS_CORPUS_LIST);
  return paths;
}

struct CorpusFile {
  std::string path;
  std::string text;
};

const std::vector<CorpusFile>& corpus() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<CorpusFile> out;
    for (const std::string& path : corpus_paths()) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "css corpus: %s is not installed, skipped\n", path.c_str());
        continue;
      }
      std::ostringstream ss;
      ss << in.rdbuf();
      out.push_back(CorpusFile{path, ss.str()});
    }
    return out;
  }();
  return files;
}

std::size_t corpus_bytes() {
  std::size_t n = 0;
  for (const CorpusFile& f : corpus()) n += f.text.size();
  return n;
}

// The corpus joined, repeated up to 2.5 MB.
const std::string& concatenation() {
  static const std::string text = [] {
    std::string out;
    const std::size_t target = std::size_t{5} << 19;
    while (!corpus().empty() && out.size() < target) {
      for (const CorpusFile& f : corpus()) {
        out += f.text;
        out += '\n';
      }
    }
    return out;
  }();
  return text;
}

// `a:{` nested to depth 250, each level closed by `} x `, repeated to 1 MB.
const std::string& hostile() {
  static const std::string text = [] {
    std::string level;
    for (int i = 0; i < 250; ++i) level += "a:{";
    for (int i = 0; i < 250; ++i) level += "} x ";
    std::string out = "p{";
    while (out.size() + level.size() + 8 < (std::size_t{1} << 20)) out += level;
    out += "} q{c:d}";
    return out;
  }();
  return text;
}

const std::string& dense_value() {
  static const std::string text = [] {
    std::string out = "a:";
    while (out.size() < std::size_t{10} << 20) out += "1,";
    return out;
  }();
  return text;
}

// The heap the parse holds at its peak, beyond what was in use before it,
// per input byte; `held` (when given) gets what the result keeps.
template <typename Parse>
double peak_bytes_per_input_byte(const std::string& text, Parse parse, double* held = nullptr) {
  g_in_use = 0;
  g_peak = 0;
  g_counting = true;
  {
    auto result = parse(text);
    benchmark::DoNotOptimize(&result);
    if (held) *held = static_cast<double>(g_in_use) / static_cast<double>(text.size());
  }
  g_counting = false;
  return static_cast<double>(g_peak) / static_cast<double>(text.size());
}

std::size_t count_tokens(const std::string& css) {
  qv::css::TokenStream stream(css);
  qv::css::Token token;
  std::size_t count = 0;
  while (stream.next(token)) ++count;
  return count;
}

void tokenize_bench(benchmark::State& state, const std::string& css) {
  for (auto _ : state) benchmark::DoNotOptimize(count_tokens(css));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * css.size()));
}

void parse_bench(benchmark::State& state, const std::string& css) {
  for (auto _ : state) {
    qv::css::Stylesheet s = qv::css::parse_stylesheet(css);
    benchmark::DoNotOptimize(s.rules.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * css.size()));
  double held = 0.0;
  state.counters["peak_per_byte"] = peak_bytes_per_input_byte(
      css, [](const std::string& t) { return qv::css::parse_stylesheet(t); }, &held);
  state.counters["held_per_byte"] = held;
  const double tokens = static_cast<double>(count_tokens(css));
  state.counters["tokens"] = tokens;
  state.counters["reads_per_token"] =
      static_cast<double>(qv::css::parse_stylesheet(css).tokens_read) / tokens;
}

// Every token read once, as the parser reads them (none kept).
void BM_Tokenize(benchmark::State& state) { tokenize_bench(state, sheet()); }
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_ParseStylesheet(benchmark::State& state) { parse_bench(state, sheet()); }
BENCHMARK(BM_ParseStylesheet)->Unit(benchmark::kMillisecond);

void BM_CorpusTokenize(benchmark::State& state) {
  for (auto _ : state) {
    for (const CorpusFile& f : corpus()) benchmark::DoNotOptimize(count_tokens(f.text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
  state.counters["files"] = static_cast<double>(corpus().size());
}
BENCHMARK(BM_CorpusTokenize)->Unit(benchmark::kMillisecond);

// Each file parsed on its own; the peak is the largest over the files.
void BM_CorpusParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const CorpusFile& f : corpus()) {
      qv::css::Stylesheet s = qv::css::parse_stylesheet(f.text);
      benchmark::DoNotOptimize(s.rules.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
  double worst = 0.0;
  double total_peak = 0.0;
  for (const CorpusFile& f : corpus()) {
    double per_byte = peak_bytes_per_input_byte(
        f.text, [](const std::string& t) { return qv::css::parse_stylesheet(t); });
    worst = std::max(worst, per_byte);
    total_peak += per_byte * static_cast<double>(f.text.size());
  }
  state.counters["files"] = static_cast<double>(corpus().size());
  state.counters["peak_per_byte_max"] = worst;
  state.counters["peak_per_byte_mean"] =
      corpus_bytes() > 0 ? total_peak / static_cast<double>(corpus_bytes()) : 0.0;
}
BENCHMARK(BM_CorpusParse)->Unit(benchmark::kMillisecond);

void BM_ConcatTokenize(benchmark::State& state) { tokenize_bench(state, concatenation()); }
BENCHMARK(BM_ConcatTokenize)->Unit(benchmark::kMillisecond);

void BM_ConcatParse(benchmark::State& state) { parse_bench(state, concatenation()); }
BENCHMARK(BM_ConcatParse)->Unit(benchmark::kMillisecond);

void BM_HostileNested(benchmark::State& state) { parse_bench(state, hostile()); }
BENCHMARK(BM_HostileNested)->Unit(benchmark::kMillisecond);

// One declaration whose value is 10 MB of "1,": the peak per token parsed.
void BM_DenseValue(benchmark::State& state) {
  const std::string& text = dense_value();
  for (auto _ : state) {
    qv::css::ParsedDeclarations d = qv::css::parse_declaration_list(text);
    benchmark::DoNotOptimize(d.declarations.normal.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  const double per_byte = peak_bytes_per_input_byte(
      text, [](const std::string& t) { return qv::css::parse_declaration_list(t); });
  const double tokens = static_cast<double>(count_tokens(text));
  state.counters["peak_per_token"] = per_byte * static_cast<double>(text.size()) / tokens;
}
BENCHMARK(BM_DenseValue)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
