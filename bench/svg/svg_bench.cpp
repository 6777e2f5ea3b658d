// SVG reader figures: parse + emit of 10,000 generated paths (curves, arcs,
// dashes, gradients, rules), the same through write_pdf, and the raster
// fallback at 600 x 600. rsvg-convert on the same file, in the same run,
// is the yardstick (its start-up, measured on an empty document, is
// subtracted).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "canvas/canvas.h"
#include "pdf/document.h"
#include "svg/document.h"
#include "svg/emit.h"
#include "svg/raster_fallback.h"

namespace {

using qv::canvas::Pt;

// Measures an SVG reader on one large generated drawing that is built on first use and shared by
// all the benchmarks. Three of them work in process: parsing and emitting canvas commands, the
// same followed by writing a PDF, and rasterising the source text to a PNG data URI. The other two
// write the drawing to a temporary directory and time an external converter on it, reporting that
// time by hand. Those two need the converter on the command path and are skipped without it.
const std::string& document() {
  static const std::string doc = [] {
    std::string s =
        "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600' viewBox='0 0 600 600'>"
        "<style>.a { stroke: #336699; stroke-width: 1.5 } .b { fill: url(#g) } g .c { stroke-dasharray: 4 2 }</style>"
        "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
        "</linearGradient></defs><g>";
    // A fixed start value makes the drawing the same sequence of numbers in each run; the first
    // draw is 236.
    std::uint32_t r = 12345;
    const auto next = [&] {
      r = r * 1103515245u + 12345u;
      // Gives 0 to 599, so the drawn coordinates fall inside the 600 by 600 view box.
      return static_cast<int>((r >> 16) % 600);
    };
    for (int i = 0; i < 10000; ++i) {
      // The classes rotate through plain strokes, gradient fills and dashed strokes. The dash rule
      // asks for a .c inside a g, which is why the paths are wrapped in one.
      const char* cls = i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "a c";
      // Each path takes twelve draws: two for the start, six for the cubic curve and two each for
      // the ends of the arc and the quadratic curve.
      s += "<path class='" + std::string(cls) + "' d='M" + std::to_string(next()) + " " + std::to_string(next()) +
           " C " + std::to_string(next()) + " " + std::to_string(next()) + " " + std::to_string(next()) + " " +
           std::to_string(next()) + " " + std::to_string(next()) + " " + std::to_string(next()) + " A 20 10 30 0 1 " +
           std::to_string(next()) + " " + std::to_string(next()) + " Q 5 5 " + std::to_string(next()) + " " +
           std::to_string(next()) + " Z' fill-opacity='0.5'/>";
    }
    return s + "</g></svg>";
  }();
  return doc;
}

// Linux gives ru_maxrss in KiB. It is the high-water mark of the whole process and never falls, so
// it includes whatever ran before.
long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_ParseEmit(benchmark::State& state) {
  for (auto _ : state) {
    const auto doc = qv::svg::SvgDocument::parse(document(), Pt::from_f32(600), Pt::from_f32(600));
    // A new canvas for each round; commands would otherwise pile up from one round to the next.
    qv::canvas::Canvas c(Pt::from_f32(600), Pt::from_f32(600));
    qv::svg::emit_svg_commands(doc.items(), c, Pt(), Pt());
    benchmark::DoNotOptimize(c.commands().size());
  }
  // kIsRate divides the total by the measured time: 20 rounds in 2 seconds are 200,000 paths,
  // shown as 100,000 per second.
  state.counters["paths/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_KiB"] = static_cast<double>(peak_kib());
}
BENCHMARK(BM_ParseEmit)->Unit(benchmark::kMillisecond);

void BM_ParseEmitWritePdf(benchmark::State& state) {
  for (auto _ : state) {
    const auto doc = qv::svg::SvgDocument::parse(document(), Pt::from_f32(600), Pt::from_f32(600));
    qv::canvas::Canvas c(Pt::from_f32(600), Pt::from_f32(600));
    qv::svg::emit_svg_commands(doc.items(), c, Pt(), Pt());
    // finish() is called on the moved canvas, so c must not be used after this line.
    auto pdf = qv::pdf::write_pdf(std::move(c).finish(), nullptr, {});
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_ParseEmitWritePdf)->Unit(benchmark::kMillisecond);

void BM_Fallback600(benchmark::State& state) {
  for (auto _ : state) {
    // Takes the source text and not a parsed document, so each round starts again from the text.
    auto uri = qv::svg::rasterize_svg_to_png_data_uri(document(), Pt::from_f32(600), Pt::from_f32(600));
    benchmark::DoNotOptimize(uri);
  }
}
BENCHMARK(BM_Fallback600)->Unit(benchmark::kMillisecond);

// Wall time of rsvg-convert on the document minus its time on an empty one.
void rsvg(benchmark::State& state, const char* format) {
  // The process id keeps two runs at the same time from sharing files.
  const std::string dir = "/tmp/qv_svg_bench_" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the converter opens it.
  std::ofstream(dir + "/doc.svg") << document();
  std::ofstream(dir + "/empty.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'/>";
  if (std::system("command -v rsvg-convert >/dev/null") != 0) {
    state.SkipWithError("rsvg-convert missing");
    return;
  }
  const auto timed = [&](const std::string& file) {
    const auto t0 = std::chrono::steady_clock::now();
    // system() waits for the command to end, so the time covers the shell, the converter's start
    // and the writing of its output.
    std::system(("rsvg-convert -f " + std::string(format) + " -o " + dir + "/out '" + file + "'").c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    const double startup = timed(dir + "/empty.svg");
    const double full = timed(dir + "/doc.svg");
    // Timing noise can make the difference negative, so it is held at zero: 0.50 s against 0.02 s
    // reports 0.48 s, while 0.019 s against 0.020 s reports 0.
    state.SetIterationTime(std::max(full - startup, 0.0));
  }
  std::system(("rm -rf " + dir).c_str());
}
void BM_RsvgConvertPdf(benchmark::State& state) { rsvg(state, "pdf"); }
void BM_RsvgConvertPng(benchmark::State& state) { rsvg(state, "png"); }
// Manual time is needed for the value given to SetIterationTime to be reported; otherwise the
// figure would include both converter runs.
BENCHMARK(BM_RsvgConvertPdf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsvgConvertPng)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
