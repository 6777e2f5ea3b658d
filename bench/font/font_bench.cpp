// Text measurement and shaping throughput, and registration.
//
// measure_text over 1 MB of mixed Latin text (ASCII and Latin-1 letters),
// word by word as line breaking asks, with a cold cache (fresh registry) and
// a warm one (every word already measured); and the shaping path for Arabic
// and Devanagari text with DejaVu Sans, each call at a new size so that no
// width comes from the cache. Registration: the Debian DejaVu and
// Liberation folders registered into a fresh registry (what an engine build
// with those font folders does), and then every font asked for one glyph
// (the character maps and shaping faces made on first use).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/font_registry.h"

namespace {

using qv::canvas::Pt;
using qv::font::FontRegistry;
using qv::font::FontSourceKind;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::unique_ptr<FontRegistry> make_registry() {
  auto reg = std::make_unique<FontRegistry>();
  reg->register_file(kDejaVuSans, FontSourceKind::File);
  return reg;
}

// About 1 MB of words drawn from a fixed vocabulary of 3000 words (fewer than
// the cache holds), deterministic.
const std::vector<std::string>& latin_words() {
  static const std::vector<std::string> words = [] {
    const char* syllables[] = {"la", "ver", "t\xC3\xA9", "qu", "ond", "\xC3\xBC" "ber", "stra", "\xC3\x9F" "e",
                               "ment", "ni", "\xC3\xA7" "a", "po", "ra", "el", "AV", "To", "wa", "y\xC3\xB1"};
    std::vector<std::string> vocabulary;
    std::uint32_t state = 7;
    for (int i = 0; i < 3000; ++i) {
      std::string w;
      const int n = 1 + static_cast<int>(i % 4);
      for (int k = 0; k < n; ++k) {
        state = state * 1664525u + 1013904223u;
        w += syllables[(state >> 16) % std::size(syllables)];
      }
      if (i % 7 == 0) w += ",";
      if (i % 11 == 0) w[0] = static_cast<char>(w[0] >= 'a' && w[0] <= 'z' ? w[0] - 32 : w[0]);
      vocabulary.push_back(w);
    }
    std::vector<std::string> out;
    std::size_t bytes = 0;
    while (bytes < (1u << 20)) {
      state = state * 1664525u + 1013904223u;
      out.push_back(vocabulary[(state >> 8) % vocabulary.size()]);
      bytes += out.back().size() + 1;
    }
    return out;
  }();
  return words;
}

std::int64_t total_bytes(const std::vector<std::string>& words) {
  std::int64_t n = 0;
  for (const auto& w : words) n += static_cast<std::int64_t>(w.size()) + 1;
  return n;
}

void BM_MeasureLatin1MB_Cold(benchmark::State& state) {
  const auto& words = latin_words();
  for (auto _ : state) {
    state.PauseTiming();
    auto reg = make_registry();
    state.ResumeTiming();
    for (const auto& w : words) benchmark::DoNotOptimize(reg->measure_text("DejaVu Sans", Pt::from_milli(10000), w));
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(words));
}
BENCHMARK(BM_MeasureLatin1MB_Cold)->Unit(benchmark::kMillisecond);

void BM_MeasureLatin1MB_Warm(benchmark::State& state) {
  const auto& words = latin_words();
  auto reg = make_registry();
  for (const auto& w : words) reg->measure_text("DejaVu Sans", Pt::from_milli(10000), w);
  for (auto _ : state) {
    for (const auto& w : words) benchmark::DoNotOptimize(reg->measure_text("DejaVu Sans", Pt::from_milli(10000), w));
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(words));
}
BENCHMARK(BM_MeasureLatin1MB_Warm)->Unit(benchmark::kMillisecond);

// Whole lines of about 80 bytes: every line is a new cache key.
void BM_MeasureLatin1MB_Lines(benchmark::State& state) {
  const auto& words = latin_words();
  std::vector<std::string> lines(1);
  for (const auto& w : words) {
    if (lines.back().size() + w.size() > 80) lines.emplace_back();
    lines.back() += w + " ";
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto reg = make_registry();
    state.ResumeTiming();
    for (const auto& l : lines) benchmark::DoNotOptimize(reg->measure_text("DejaVu Sans", Pt::from_milli(10000), l));
  }
  state.SetBytesProcessed(state.iterations() * total_bytes(words));
}
BENCHMARK(BM_MeasureLatin1MB_Lines)->Unit(benchmark::kMillisecond);

void shaping(benchmark::State& state, const std::string& text) {
  auto reg = make_registry();
  std::int64_t size_milli = 1000;
  std::int64_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  for (auto _ : state) {
    // A new size every call: a cache miss, so the text is shaped.
    benchmark::DoNotOptimize(reg->measure_text("DejaVu Sans", Pt::from_milli(++size_milli), text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(state.iterations() * chars),
                                                 benchmark::Counter::kIsRate);
}

// About 130 characters of each script, words separated by spaces.
const std::string kArabic =
    "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 "
    "\xD9\x88\xD8\xB1\xD8\xAD\xD9\x85\xD8\xA9 \xD8\xA7\xD9\x84\xD9\x84\xD9\x87 \xD9\x88\xD8\xA8\xD8\xB1\xD9\x83\xD8\xA7\xD8\xAA\xD9\x87 "
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 "
    "\xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xD9\x84\xD9\x84\xD9\x82\xD9\x8A\xD8\xA7\xD8\xB3 "
    "\xD8\xA7\xD9\x84\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8\xD8\xA9 \xD9\x88\xD8\xA7\xD9\x84\xD8\xAA\xD8\xB4\xD9\x83\xD9\x8A\xD9\x84 "
    "\xD9\x84\xD8\xA7 \xD8\xA5\xD9\x84\xD9\x87 \xD8\xA5\xD9\x84\xD8\xA7 \xD8\xA7\xD9\x84\xD9\x84\xD9\x87 "
    "\xD9\x83\xD8\xAA\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xB7\xD8\xA7\xD9\x84\xD8\xA8 \xD8\xA7\xD9\x84\xD8\xAF\xD8\xB1\xD8\xB3 "
    "\xD9\x81\xD9\x8A \xD8\xA7\xD9\x84\xD9\x85\xD9\x83\xD8\xAA\xD8\xA8\xD8\xA9";
const std::string kDevanagari =
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE "
    "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80 \xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB7\xE0\xA4\xBE "
    "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF "
    "\xE0\xA4\xB6\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA5\x80 \xE0\xA4\xB5\xE0\xA4\xBF\xE0\xA4\xA6\xE0\xA5\x8D\xE0\xA4\xAF\xE0\xA4\xBE\xE0\xA4\xB2\xE0\xA4\xAF "
    "\xE0\xA4\xAA\xE0\xA5\x81\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA4\x95 \xE0\xA4\xAA\xE0\xA4\xA2\xE0\xA4\xBC\xE0\xA4\xA8\xE0\xA4\xBE "
    "\xE0\xA4\x85\xE0\xA4\x9A\xE0\xA5\x8D\xE0\xA4\x9B\xE0\xA4\xBE \xE0\xA4\xB2\xE0\xA4\x97\xE0\xA4\xA4\xE0\xA4\xBE "
    "\xE0\xA4\xB9\xE0\xA5\x88 \xE0\xA4\xB8\xE0\xA4\x82\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\x95\xE0\xA5\x83\xE0\xA4\xA4 "
    "\xE0\xA4\x95\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xAE \xE0\xA4\xA7\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xAE";

void BM_ShapeArabic(benchmark::State& state) { shaping(state, kArabic); }
BENCHMARK(BM_ShapeArabic);

void BM_ShapeDevanagari(benchmark::State& state) { shaping(state, kDevanagari); }
BENCHMARK(BM_ShapeDevanagari);

const char* const kDebianFolders[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"};

void BM_RegisterDebianFolders(benchmark::State& state) {
  std::size_t fonts = 0;
  for (auto _ : state) {
    FontRegistry reg;
    for (const char* dir : kDebianFolders) reg.register_dir(dir);
    fonts = reg.fonts().size();
    benchmark::DoNotOptimize(reg.fonts().data());
  }
  state.counters["fonts"] = static_cast<double>(fonts);
}
BENCHMARK(BM_RegisterDebianFolders)->Unit(benchmark::kMillisecond);

void BM_FirstGlyphOfEveryFont(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto reg = std::make_unique<FontRegistry>();
    for (const char* dir : kDebianFolders) reg->register_dir(dir);
    state.ResumeTiming();
    for (const auto& font : reg->fonts()) benchmark::DoNotOptimize(reg->glyph_index(font, U'A'));
    state.PauseTiming();
    reg.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstGlyphOfEveryFont)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
