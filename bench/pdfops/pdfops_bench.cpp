// Inspection and text extraction of a large PDF of ours (2,000 text pages,
// an image each) and of a small ps2pdf file, in MB/s, with `qpdf --check` and
// `pdftotext` timed in the same run as yardsticks (counters "tool_ms").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "canvas/command.h"
#include "image/encode.h"
#include "pdf/document.h"
#include "pdfops/inspection.h"
#include "pdfops/reports.h"
#include "util/base64.h"

namespace {

namespace cmd = qv::canvas::cmd;
using qv::canvas::Pt;

// Makes a noise image as a data URI. The seed is the page number, which gives the pages different
// pictures, so they can't be stored as one shared image.
std::string image_uri(std::uint32_t seed) {
  qv::image::RgbaImage img{96, 96, std::vector<std::uint8_t>(96 * 96 * 4)};
  // The + 1 lets seed 0 start at 1; the xorshift step below would turn a zero state into zero
  // forever.
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Every fourth byte is alpha and stays opaque. The other 27,648 bytes of an image are noise
    // that hardly compresses, so 2,000 pages come to roughly 55 MB.
    img.pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(x);
  }
  auto png = qv::image::encode_png(img);
  return "data:image/png;base64," + qv::util::base64_encode(*png);
}

// The PDF is generated on the first call only, and the inspection and extraction benchmarks then
// read the same file.
const std::filesystem::path& big_pdf() {
  static const std::filesystem::path path = [] {
    qv::canvas::Document d;
    d.page_size = qv::canvas::Size{Pt::from_f32(595), Pt::from_f32(842)};
    for (int p = 0; p < 2000; ++p) {
      qv::canvas::Page page;
      page.commands.push_back(cmd::SetFontName{"Helvetica"});
      page.commands.push_back(cmd::SetFontSize{Pt::from_f32(10)});
      for (int l = 0; l < 45; ++l) {
        // The last of the 45 lines sits at 60 + 16 * 44 = 764, still inside the 842 pt page.
        page.commands.push_back(cmd::DrawString{Pt::from_f32(50), Pt::from_f32(60 + 16 * l),
                                                "Line " + std::to_string(l) + " of page " + std::to_string(p) +
                                                    ": the quick brown fox jumps over the lazy dog"});
      }
      page.commands.push_back(cmd::DrawImage{Pt::from_f32(400), Pt::from_f32(700), Pt::from_f32(96),
                                             Pt::from_f32(96), image_uri(static_cast<std::uint32_t>(p))});
      d.pages.push_back(std::move(page));
    }
    auto bytes = qv::pdf::write_pdf(d, nullptr, {});
    const auto out = std::filesystem::temp_directory_path() / "qv_bench_pdfops_big.pdf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                               static_cast<std::streamsize>(bytes->size()));
    return out;
  }();
  return path;
}

const std::filesystem::path& ps2pdf_file() {
  static const std::filesystem::path path = [] {
    const auto dir = std::filesystem::temp_directory_path();
    const auto ps = dir / "qv_bench_pdfops.ps";
    std::ofstream out(ps);
    out << "%!PS\n/Helvetica findfont 11 scalefont setfont\n";
    for (int p = 0; p < 20; ++p) {
      // PostScript measures y from the bottom of the page, so lines count down from 780 to 94.
      for (int l = 0; l < 50; ++l) out << "50 " << 780 - 14 * l << " moveto (Page " << p << " line " << l << " text) show\n";
      out << "showpage\n";
    }
    // Must come before ps2pdf starts, or the tool could read a file whose end is still in the
    // stream's buffer.
    out.close();
    const auto pdf = dir / "qv_bench_pdfops_ps2pdf.pdf";
    // The exit status isn't looked at. If no PDF exists afterwards, file_size in run throws.
    std::system(("ps2pdf '" + ps.string() + "' '" + pdf.string() + "' >/dev/null 2>&1").c_str());
    return pdf;
  }();
  return path;
}

// Wall-clock time of one command, including the start of the shell and of the process. Its output
// is discarded.
double tool_ms(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  std::system((command + " >/dev/null 2>&1").c_str());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs f on the file in the timed loop, then times the external tool once, after the loop, so the
// tool adds nothing to the benchmark's own time. Throughput is based on the size of the PDF on
// disk.
template <typename F>
void run(benchmark::State& state, const std::filesystem::path& file, F&& f, const std::string& tool) {
  const auto size = std::filesystem::file_size(file);
  for (auto _ : state) f(file.string());
  state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
  // The dash sends pdftotext's output to stdout, where tool_ms drops it; without it a text file
  // would be left beside the PDF.
  state.counters["tool_ms"] = tool_ms(tool + " '" + file.string() + "'" + (tool == "pdftotext" ? " -" : ""));
}

// Takes a function and not a path, so the input is generated when the benchmark runs. Registration
// happens before main, and a benchmark that is filtered out builds nothing.
void BM_Inspect(benchmark::State& state, const std::filesystem::path& (*file)()) {
  run(state, file(), [](const std::string& p) { benchmark::DoNotOptimize(qv::pdfops::inspect_pdf_path(p)); },
      "qpdf --check");
}

void BM_Extract(benchmark::State& state, const std::filesystem::path& (*file)()) {
  run(state, file(), [](const std::string& p) { benchmark::DoNotOptimize(qv::pdfops::extract_pdf_page_texts(p)); },
      "pdftotext");
}

// Fixing the count at three keeps the framework from repeating the run on the large file to find a
// count of its own.
BENCHMARK_CAPTURE(BM_Inspect, ours_50mb, &big_pdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Extract, ours_50mb, &big_pdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Inspect, ps2pdf, &ps2pdf_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, ps2pdf, &ps2pdf_file)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
