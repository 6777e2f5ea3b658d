// DEFLATE throughput and ratio against zlib on generated content streams, the
// whole-file write of a 1,000-page document of draw commands, and the write of
// 1,000 lines of Arabic and Latin text in an embedded font, shaped and
// mapped character by character.

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "canvas/command.h"
#include "font/font_registry.h"
#include "pdf/content_stream.h"
#include "pdf/deflate/zlib_compress.h"
#include "pdf/document.h"
#include "pdf/pdf_writer.h"

namespace {

using qv::canvas::Command;
using qv::canvas::Pt;
namespace cmd = qv::canvas::cmd;

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

// One page of typical drawing: boxes, borders, text lines, clipped groups.
std::vector<Command> page_commands(std::mt19937_64& rng, int rows) {
  std::uniform_int_distribution<std::int64_t> coord(0, 595000);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Command> c;
  for (int i = 0; i < rows; ++i) {
    const std::int64_t y = 40000 + i * 18000;
    c.push_back(cmd::SaveState{});
    c.push_back(cmd::ClipRect{milli(36000), milli(y), milli(523000), milli(18000)});
    c.push_back(cmd::SetFillColor{{unit(rng), unit(rng), unit(rng)}});
    c.push_back(cmd::DrawRect{milli(coord(rng)), milli(y), milli(120000), milli(14500)});
    c.push_back(cmd::SetStrokeColor{{0.2f, 0.2f, 0.2f}});
    c.push_back(cmd::SetLineWidth{milli(750)});
    c.push_back(cmd::MoveTo{milli(36000), milli(y + 17000)});
    c.push_back(cmd::LineTo{milli(559000), milli(y + 17000)});
    c.push_back(cmd::Stroke{});
    c.push_back(cmd::SetFillColor{{0, 0, 0}});
    c.push_back(cmd::DrawString{milli(40000), milli(y + 2000), "Row " + std::to_string(i) + " amount " +
                                                                    std::to_string(rng() % 100000) + ".00 EUR"});
    c.push_back(cmd::RestoreState{});
  }
  return c;
}

// Content-stream bytes as the writer produces them, n bytes in all.
const std::string& content_streams(std::size_t n) {
  static std::string data;
  if (data.size() >= n) return data;
  std::mt19937_64 rng(42);
  qv::pdf::MemorySink sink;
  auto w = qv::pdf::PdfWriter::begin(sink, {milli(595280), milli(841890)}, nullptr, {}, {}, {}).value();
  while (data.size() < n) {
    data += qv::pdf::write_content_stream(w, page_commands(rng, 40), milli(841890), true, 0).value();
  }
  data.resize(n);
  return data;
}

constexpr std::size_t k16MiB = 16u << 20;

int thread_count(int arg) { return arg == 0 ? tbb::info::default_concurrency() : arg; }

void BM_QvDeflate(benchmark::State& state) {
  const std::string& data = content_streams(k16MiB);
  tbb::task_arena arena(thread_count(static_cast<int>(state.range(0))));
  std::size_t out = 0;
  for (auto _ : state) {
    arena.execute([&] { out = qv::pdf::deflate::zlib_compress(data).size(); });
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(data.size());
  state.counters["threads"] = thread_count(static_cast<int>(state.range(0)));
}
BENCHMARK(BM_QvDeflate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCompress(benchmark::State& state) {
  const std::string& data = content_streams(k16MiB);
  std::vector<Bytef> out(compressBound(data.size()));
  uLongf len = 0;
  for (auto _ : state) {
    len = out.size();
    compress2(out.data(), &len, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(len) / static_cast<double>(data.size());
  state.counters["level"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ZlibCompress)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePdf1000Pages(benchmark::State& state) {
  std::mt19937_64 rng(7);
  qv::canvas::Document doc;
  doc.page_size = {milli(595280), milli(841890)};
  for (int p = 0; p < 1000; ++p) doc.pages.push_back({page_commands(rng, 40)});
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = qv::pdf::write_pdf(doc, nullptr, {}).value().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["pages_per_s"] =
      benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritePdf1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 lines of mixed Arabic and Latin text in DejaVu Sans, 40 lines to a
// page. A line number in each keeps almost every run distinct, so the text-run
// cache seldom spares the shaper.
qv::canvas::Document mixed_script_document() {
  static const char* const kWords[] = {
      "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",  // greeting
      "\xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85",
      "\xD9\x84\xD8\xA7",  // lam alef
      "\xD8\xA7\xD9\x84\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8\xD8\xA9",
      "invoice", "total", "Quirky", "office", "naive", "\xC3\xA9t\xC3\xA9"};
  std::mt19937_64 rng(11);
  qv::canvas::Document doc;
  doc.page_size = {milli(595280), milli(841890)};
  for (int p = 0; p < 25; ++p) {
    std::vector<Command> c;
    c.push_back(cmd::SetFontName{"DejaVu Sans"});
    c.push_back(cmd::SetFontSize{milli(11000)});
    for (int i = 0; i < 40; ++i) {
      std::string line;
      for (int k = 0; k < 6; ++k) line.append(kWords[rng() % std::size(kWords)]).push_back(' ');
      line += std::to_string(p * 40 + i);
      c.push_back(cmd::DrawString{milli(40000), milli(40000 + i * 18000), line});
    }
    doc.pages.push_back({std::move(c)});
  }
  return doc;
}

// arg 1: shape_text on (a TJ line per run); arg 0: off (glyph ids through
// the character map).
void BM_WritePdfMixedScript1000Lines(benchmark::State& state) {
  auto registry = std::make_shared<qv::font::FontRegistry>();
  registry->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", qv::font::FontSourceKind::File);
  const qv::canvas::Document doc = mixed_script_document();
  qv::pdf::PdfOptions options;
  options.shape_text = state.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = qv::pdf::write_pdf(doc, registry, options).value().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["lines_per_s"] =
      benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritePdfMixedScript1000Lines)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
