// render_to_buffer of the generated report (gen_report.py: about 100 pages of
// headings, paragraphs and a 2,000-row table) with the DejaVu fonts, plain
// and under the tagged pdfua1 profile (structure tree, marked content). Reports
// pages per second ("pages_per_second") and, from a performance log written
// during the timed runs, the milliseconds per render of each stage span
// ("ms_<span>"). engine_peers.py times the peer tools on the same files.
//
// The inputs are read from the directory the build generated them into, or
// from $QV_ENGINE_BENCH_DIR when set.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "diag/perf.h"
#include "engine/engine.h"

#ifndef QV_ENGINE_BENCH_DIR
#define QV_ENGINE_BENCH_DIR "."
#endif

namespace {

namespace fs = std::filesystem;

std::string read_input(const char* name) {
  const char* env = std::getenv("QV_ENGINE_BENCH_DIR");
  const std::string path = std::string(env != nullptr && *env != '\0' ? env : QV_ENGINE_BENCH_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path + " (run gen_report.py)");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

qv::engine::Engine make_engine(const std::optional<fs::path>& perf_out, qv::pdf::PdfProfile profile) {
  qv::engine::EngineBuilder b;
  b.font_dir("/usr/share/fonts/truetype/dejavu");
  b.pdf_profile(profile);
  if (perf_out) b.perf_out(*perf_out);
  auto built = std::move(b).build();
  if (!built) throw std::runtime_error(built.error().display());
  return std::move(built).value();
}

void BM_RenderReport(benchmark::State& state, qv::pdf::PdfProfile profile) {
  const std::string html = read_input("report.html");
  const std::string css = read_input("report.css");
  const fs::path perf_path = fs::temp_directory_path() / ("qv_bench_engine_perf_" + std::to_string(::getpid()) + ".log");
  std::size_t pages = 0;
  std::int64_t renders = 0;
  {
    const qv::engine::Engine engine = make_engine(perf_path, profile);
    {
      auto doc = engine.render_html_to_document(html, css);
      if (!doc) {
        state.SkipWithError(doc.error().display().c_str());
        return;
      }
      pages = doc->pages.size();
    }
    // The warm-up render above also wrote spans; start the log's file again
    // by flushing and remembering its size.
    qv::diag::write_debug_summary(engine.debug_log(), engine.perf_log(), "bench.warmup");
    const auto skip_bytes = fs::file_size(perf_path);
    for (auto _ : state) {
      auto pdf = engine.render_to_buffer(html, css);
      if (!pdf) {
        state.SkipWithError(pdf.error().display().c_str());
        return;
      }
      benchmark::DoNotOptimize(pdf->data());
      ++renders;
    }
    qv::diag::write_debug_summary(engine.debug_log(), engine.perf_log(), "bench.done");
    std::ifstream in(perf_path);
    in.seekg(static_cast<std::streamoff>(skip_bytes));
    std::map<std::string, double> totals;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || j.value("type", "") != "perf.span" || !j["ms"].is_number()) continue;
      totals[j["name"].get<std::string>()] += j["ms"].get<double>();
    }
    for (const auto& [name, ms] : totals) {
      state.counters["ms_" + name] = renders > 0 ? ms / static_cast<double>(renders) : 0;
    }
  }
  std::error_code ec;
  fs::remove(perf_path, ec);
  fs::remove(qv::diag::hot_report_path(perf_path), ec);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(pages) * static_cast<double>(renders), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_RenderReport, none, qv::pdf::PdfProfile::None)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(BM_RenderReport, pdfua1, qv::pdf::PdfProfile::Pdfua1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
