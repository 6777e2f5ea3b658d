// DEFLATE throughput and ratio against zlib and libdeflate on content streams,
// mixed PDF data, random bytes and single small streams, the
// whole-file write of a 1,000-page document of draw commands, and the write of
// 1,000 lines of Arabic and Latin text in an embedded font, shaped and
// mapped character by character.

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifdef QV_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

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

// Coordinates in this file are whole thousandths of a point, so 36000 means 36 pt.
Pt milli(std::int64_t m) { return Pt::from_milli(m); }

// One page of typical drawing: boxes, borders, text lines, clipped groups.
std::vector<Command> page_commands(std::mt19937_64& rng, int rows) {
  // A filled box may start anywhere across the page width and is 120 pt wide, so it can run past
  // the right margin; the row's ClipRect cuts it off.
  std::uniform_int_distribution<std::int64_t> coord(0, 595000);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Command> c;
  for (int i = 0; i < rows; ++i) {
    // Rows are 18 pt apart. With the 40 rows used by the callers, the last starts at 742 pt and
    // ends at 760 pt, inside the 841.89 pt page.
    const std::int64_t y = 40000 + i * 18000;
    c.push_back(cmd::SaveState{});
    c.push_back(cmd::ClipRect{milli(36000), milli(y), milli(523000), milli(18000)});
    // Braced initialisers are evaluated from left to right, so the random draws happen in a fixed
    // order and a given seed yields the same page.
    c.push_back(cmd::SetFillColor{{unit(rng), unit(rng), unit(rng)}});
    c.push_back(cmd::DrawRect{milli(coord(rng)), milli(y), milli(120000), milli(14500)});
    c.push_back(cmd::SetStrokeColor{{0.2f, 0.2f, 0.2f}});
    c.push_back(cmd::SetLineWidth{milli(750)});
    c.push_back(cmd::MoveTo{milli(36000), milli(y + 17000)});
    c.push_back(cmd::LineTo{milli(559000), milli(y + 17000)});
    c.push_back(cmd::Stroke{});
    // Sets the fill back to black, as the text would otherwise take the random colour of the box.
    c.push_back(cmd::SetFillColor{{0, 0, 0}});
    c.push_back(cmd::DrawString{milli(40000), milli(y + 2000), "Row " + std::to_string(i) + " amount " +
                                                                    std::to_string(rng() % 100000) + ".00 EUR"});
    // Ends the row's clip. Without it each row would be clipped to the overlap with the rows
    // before it, which is empty.
    c.push_back(cmd::RestoreState{});
  }
  return c;
}

// Content-stream bytes as the writer produces them, n bytes in all.
const std::string& content_streams(std::size_t n) {
  // Kept for the whole run, so the stream is generated once and shared by the inputs that are cut
  // from it. The callers here all ask for 20 MiB.
  static std::string data;
  if (data.size() >= n) return data;
  // The fixed seed gives the same bytes in every run, which keeps ratios comparable between runs.
  std::mt19937_64 rng(42);
  qv::pdf::MemorySink sink;
  // The writer is here only because write_content_stream needs one; what lands in the sink is not
  // read.
  auto w = qv::pdf::PdfWriter::begin(sink, {milli(595280), milli(841890)}, nullptr, {}, {}, {}).value();
  while (data.size() < n) {
    data += qv::pdf::write_content_stream(w, page_commands(rng, 40), milli(841890), true, 0).value();
  }
  // Pages are appended whole, so the text usually overshoots n and the last page is cut in the
  // middle.
  data.resize(n);
  return data;
}

// Inputs of the DEFLATE comparison. Arg values of the benchmarks below.
enum DeflateInput { kContent20MiB, kMixed50MiB, kRandom3MiB, kStream1KiB, kStream16KiB };

// Returns an empty vector when the file can't be opened. mixed_pdf_data then simply goes without
// that font, so its mix, and with it the measured ratio, depends on the fonts installed.
std::vector<std::uint8_t> file_bytes(const char* path) {
  std::vector<std::uint8_t> v;
  if (FILE* f = std::fopen(path, "rb")) {
    std::uint8_t buf[65536];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) v.insert(v.end(), buf, buf + got);
    std::fclose(f);
  }
  return v;
}

// Decoded samples of a photo-like RGB image: smooth gradients with noise.
std::vector<std::uint8_t> image_samples(int w, int h, std::mt19937_64& rng) {
  std::vector<std::uint8_t> v;
  // The cast comes first so that the whole product is computed in std::size_t and not in int.
  v.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // One noise value from 0 to 8 is shared by the three channels of a pixel, so it changes
      // brightness more than hue.
      const unsigned noise = static_cast<unsigned>(rng() % 9);
      // Noise can push the value over 255, and the mask then wraps it round: at w = 400, x = 399
      // gives 254, and 254 + 8 becomes 6. The third channel stays below 200 and doesn't wrap.
      v.push_back(static_cast<std::uint8_t>((x * 255 / w + noise) & 0xFF));
      v.push_back(static_cast<std::uint8_t>((y * 255 / h + noise) & 0xFF));
      v.push_back(static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + 64 + noise) & 0xFF));
    }
  }
  return v;
}

// 50 MiB as a PDF's streams come: content streams, whole embedded font files
// and image samples, in turn.
std::vector<std::uint8_t> mixed_pdf_data(std::size_t n) {
  const std::string& content = content_streams(20u << 20);
  const std::vector<std::uint8_t> fonts[] = {
      file_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
      file_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
      file_bytes("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf")};
  std::mt19937_64 rng(5);
  std::vector<std::uint8_t> v;
  // The extra 4 MiB leaves room for the last round, which runs past n before the resize cuts it,
  // so the vector need not move while it grows.
  v.reserve(n + (4u << 20));
  std::size_t at = 0;
  for (int round = 0; v.size() < n; ++round) {
    const std::size_t piece = 1u << 20;
    // Starts over once no full piece is left. The 20 MiB of content hold 20 pieces, so round 20
    // would read the first piece again.
    if (at + piece > content.size()) at = 0;
    v.insert(v.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
             content.begin() + static_cast<std::ptrdiff_t>(at + piece));
    at += piece;
    // Three fonts and five image widths (400 to 560) change at different rates, so a pairing comes
    // back only after 15 rounds, and even then the image noise is new.
    const auto& font = fonts[round % 3];
    v.insert(v.end(), font.begin(), font.end());
    const auto image = image_samples(400 + 40 * (round % 5), 300, rng);
    v.insert(v.end(), image.begin(), image.end());
  }
  v.resize(n);
  return v;
}

// Builds each input on first use and keeps it, so the encoders compress identical bytes and the
// benchmarks pay for generation before their timed loops. The array is indexed by DeflateInput and
// needs one slot for each enumerator. The returned reference stays valid for the whole run, as a
// filled slot isn't touched again.
const std::vector<std::uint8_t>& deflate_input(int which) {
  static std::vector<std::uint8_t> inputs[5];
  std::vector<std::uint8_t>& v = inputs[which];
  // An empty slot means not built yet, so an input must never come out empty.
  if (!v.empty()) return v;
  switch (which) {
    case kContent20MiB: {
      const std::string& s = content_streams(20u << 20);
      v.assign(s.begin(), s.end());
      break;
    }
    case kMixed50MiB: v = mixed_pdf_data(50u << 20); break;
    case kRandom3MiB: {
      std::mt19937_64 rng(3);
      v.resize(3u << 20);
      // Keeps the low byte of each draw. Random bytes can't be compressed, so this input shows
      // what an encoder does when there is nothing to gain, with a ratio of about 1.
      for (auto& b : v) b = static_cast<std::uint8_t>(rng());
      break;
    }
    default: {
      // One page's content stream, cut to the size.
      const std::string& s = content_streams(20u << 20);
      const std::size_t size = which == kStream1KiB ? 1024 : 16384;
      // Skips the first 4 KiB, so the sample comes from the middle of the drawing commands and not
      // from the start of the stream.
      v.assign(s.begin() + 4096, s.begin() + 4096 + static_cast<std::ptrdiff_t>(size));
      break;
    }
  }
  return v;
}

// Throughput counts uncompressed input over all iterations, while out is the size of a single
// result. The ratio is out / in, so smaller is better: 5 MiB from 20 MiB gives 0.25. in must not
// be 0.
void set_counters(benchmark::State& state, std::size_t in, std::size_t out) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in);
}

// Registers every input with every second argument, so two arguments give 5 x 2 = 10 runs. The
// loop walks the enumerators by value, so a new input must lie between kContent20MiB and
// kStream16KiB to be included.
void deflate_inputs(benchmark::internal::Benchmark* b, std::initializer_list<std::int64_t> second) {
  for (int input = kContent20MiB; input <= kStream16KiB; ++input) {
    for (std::int64_t arg : second) b->Args({input, arg});
  }
}

int thread_count(int arg) { return arg == 0 ? tbb::info::default_concurrency() : arg; }

// Our encoder; args: input, threads (0 = all).
void BM_QvDeflate(benchmark::State& state) {
  const auto& data = deflate_input(static_cast<int>(state.range(0)));
  // The arena caps how many threads TBB work started inside it may use. It is made before the loop
  // so that its set-up isn't timed.
  tbb::task_arena arena(thread_count(static_cast<int>(state.range(1))));
  std::size_t out = 0;
  for (auto _ : state) {
    arena.execute([&] { out = qv::pdf::deflate::zlib_compress(data).size(); });
    benchmark::DoNotOptimize(out);
  }
  set_counters(state, data.size(), out);
  state.counters["threads"] = thread_count(static_cast<int>(state.range(1)));
}
// Wall-clock time is needed here, since CPU time by default covers only the benchmark's own thread
// and would miss the work done by TBB workers.
BENCHMARK(BM_QvDeflate)
    ->Apply([](benchmark::internal::Benchmark* b) { deflate_inputs(b, {1, 0}); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// zlib's compress2 into a buffer made once; args: input, level.
void BM_ZlibCompress(benchmark::State& state) {
  const auto& data = deflate_input(static_cast<int>(state.range(0)));
  // compressBound gives the worst-case size, so compress2 can't run out of room even on the random
  // input.
  std::vector<Bytef> out(compressBound(data.size()));
  uLongf len = 0;
  for (auto _ : state) {
    // len goes in as the buffer's capacity and comes out as the compressed size, so it has to be
    // reset before each call. Otherwise the next call would be told that the buffer is only as
    // large as the last result.
    len = out.size();
    compress2(out.data(), &len, data.data(), data.size(), static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(len);
  }
  set_counters(state, data.size(), len);
}
BENCHMARK(BM_ZlibCompress)
    ->Apply([](benchmark::internal::Benchmark* b) { deflate_inputs(b, {1, 6}); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef QV_BENCH_LIBDEFLATE
// libdeflate's zlib format into a buffer made once; args: input, level.
void BM_LibdeflateCompress(benchmark::State& state) {
  const auto& data = deflate_input(static_cast<int>(state.range(0)));
  // One compressor serves all iterations, so its allocation stays out of the timing. The size
  // bound below also depends on it.
  libdeflate_compressor* c = libdeflate_alloc_compressor(static_cast<int>(state.range(1)));
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, data.size()));
  std::size_t len = 0;
  for (auto _ : state) {
    // Returns 0 when the output doesn't fit, which the bound computed above rules out.
    len = libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size());
    benchmark::DoNotOptimize(len);
  }
  libdeflate_free_compressor(c);
  set_counters(state, data.size(), len);
}
BENCHMARK(BM_LibdeflateCompress)
    ->Apply([](benchmark::internal::Benchmark* b) { deflate_inputs(b, {1, 6}); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// Measures writing only: the pages are built before the loop. One generator runs through all of
// them, so their colours, positions and amounts differ. At 12 commands a row and 40 rows a page,
// the document holds 480,000 commands.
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
  // kIsRate divides the total by the elapsed time, so 10 iterations in 2 s report 5,000 pages per
  // second. The 1000 must match the page count above.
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
  // 25 pages of 40 lines make the 1,000 lines that the lines_per_s counter assumes.
  for (int p = 0; p < 25; ++p) {
    std::vector<Command> c;
    c.push_back(cmd::SetFontName{"DejaVu Sans"});
    c.push_back(cmd::SetFontSize{milli(11000)});
    for (int i = 0; i < 40; ++i) {
      std::string line;
      for (int k = 0; k < 6; ++k) line.append(kWords[rng() % std::size(kWords)]).push_back(' ');
      // The number runs from 0 to 999 over the whole document (p = 24, i = 39 gives 999), so no
      // two lines are the same even if their six random words are.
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
  // The registry and the document are made once, before the loop, so registering the font file
  // isn't timed.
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
