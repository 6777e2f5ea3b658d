// Paragraph layout against the cost of plain measuring. A story of 400
// paragraphs of about 95 words (DejaVu Serif 11 pt) is laid out at a
// 523.28 pt frame, cold (new paragraphs, warm registry) and warm (the
// paragraphs' line caches hold the width); the baseline measures every word
// and every finished line once through the registry. The same for a 1 MB
// paragraph, and a 1 MB no-wrap line with an ellipsis against measuring the
// whole line once. Peak RSS growth is reported as a counter (MiB).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "font/font_registry.h"
#include "layout/paragraph/paragraph.h"

namespace {

using qv::canvas::Pt;
using qv::layout::Paragraph;

// The A4 width of 595.28 pt less two margins of 36 pt.
const Pt kFrame = Pt::from_milli(523280);
const Pt kSize = Pt::from_milli(11000);
constexpr const char* kFont = "DejaVu Serif";

// Registers the font on the first call only. All benchmarks of the process share this registry, so
// whatever measuring leaves in it carries over from one to the next.
std::shared_ptr<const qv::font::FontRegistry> registry() {
  static const auto reg = [] {
    auto r = std::make_shared<qv::font::FontRegistry>();
    r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", qv::font::FontSourceKind::File);
    return std::shared_ptr<const qv::font::FontRegistry>(std::move(r));
  }();
  return reg;
}

// A fixed vocabulary and a fixed generator: the same story every run.
std::string words_text(std::size_t words, std::uint64_t seed) {
  static const char* kVocabulary[] = {
      "the",     "layout",   "of",       "paragraph", "text",    "engine",  "measures", "every",  "word",
      "once",    "and",      "breaks",   "lines",     "between", "them",    "where",    "white",  "space",
      "allows",  "document", "rendering", "pages",    "frames",  "a",       "into",     "with",   "fonts",
      "metrics", "kerning",  "justified", "columns",  "story",   "builder", "style",    "records", "cached",
      "widths",  "quickly",  "without",  "mistakes",  "in",      "is",      "to",       "for",    "on",
      "typesetting", "hyphenation", "orphans", "widows", "splitting"};
  // Derived from the array (50 words now), so words can be added without touching the generator;
  // any change to the list changes every text, though, and with it the comparison with earlier
  // results.
  constexpr std::size_t n = sizeof(kVocabulary) / sizeof(kVocabulary[0]);
  // One step of the generator mixes the seed before the first word is drawn. The arithmetic is
  // unsigned and wraps modulo 2^64, so the overflow is well defined.
  std::uint64_t x = seed * 6364136223846793005ull + 1442695040888963407ull;
  std::string out;
  for (std::size_t i = 0; i < words; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    if (i > 0) out.push_back(' ');
    // Uses the top 31 bits, since the low bits of such a generator repeat after short periods; the
    // lowest one merely alternates.
    out += kVocabulary[(x >> 33) % n];
  }
  return out;
}

const std::vector<std::string>& story() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    // Lengths cycle through 90 to 100 words, which averages about 95, and the index is also the
    // seed, so the texts differ from each other.
    for (std::uint64_t i = 0; i < 400; ++i) t.push_back(words_text(90 + i % 11, i));
    return t;
  }();
  return texts;
}

// Each call returns a new paragraph that has not been laid out, which the cold benchmarks depend
// on. With no_wrap it also asks for an ellipsis, so that the single line is cut at the frame.
Paragraph make(const std::string& text, bool no_wrap = false) {
  qv::style::TextStyle s;
  s.font_name = qv::style::make_shared_string(kFont);
  s.font_size = kSize;
  if (no_wrap) s.text_overflow = qv::style::TextOverflow::Ellipsis;
  Paragraph p = Paragraph(text).with_style(s).with_font_registry(registry());
  p.no_wrap = no_wrap;
  return p;
}

// The words of a text and its lines at the frame, for the baseline.
std::vector<std::string> baseline_texts(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    std::string word;
    for (char c : t) {
      if (c != ' ') {
        word.push_back(c);
      } else if (!word.empty()) {
        // A moved-from string has an unspecified value, so the clear below is needed before the
        // next word is collected. Repeated words are kept, and the baseline measures a word as
        // often as the text has it.
        out.push_back(std::move(word));
        word.clear();
      }
    }
    // The last word has no space after it and would otherwise be lost.
    if (!word.empty()) out.push_back(std::move(word));
    // The lines come from a real layout at kFrame, so the baseline measures the same line strings
    // that the layout produces.
    const qv::layout::LineLayout lines = make(t).layout_lines(kFrame);
    for (const auto& line : *lines) out.push_back(line.text);
  }
  return out;
}

// Lays out and measures every text once. The paragraphs used for this are temporaries, so the
// registry is warmed while the paragraphs a benchmark builds later still start without lines.
void warm_registry(const std::vector<std::string>& texts) {
  for (const std::string& t : baseline_texts(texts)) registry()->measure_text(kFont, kSize, t);
}

// Returns the number after a key at the start of a line, such as 1234 for "VmRSS: 1234 kB"; stol
// skips the blanks and stops at the unit. The key must include its colon. The result is 0 if the
// file cannot be read or has no such line.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return 0;
}

// Resets the peak to the current RSS and returns it.
long reset_peak() {
  // On Linux, writing 5 here sets the peak (VmHWM) back to the current resident size. The
  // temporary stream is closed at the end of the statement, so the reset has happened before the
  // status is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS:");
}

void BM_StoryBaseline(benchmark::State& state) {
  warm_registry(story());
  const std::vector<std::string> texts = baseline_texts(story());
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(registry()->measure_text(kFont, kSize, t));
  }
}
BENCHMARK(BM_StoryBaseline)->Unit(benchmark::kMillisecond);

void BM_StoryCold(benchmark::State& state) {
  warm_registry(story());
  std::vector<Paragraph> paragraphs;
  for (auto _ : state) {
    // Building and dropping the paragraphs is not layout: untimed.
    state.PauseTiming();
    // Drops the paragraphs of the previous iteration together with their cached lines, so that
    // every timed layout starts cold.
    paragraphs.clear();
    for (const std::string& t : story()) paragraphs.push_back(make(t));
    state.ResumeTiming();
    for (const Paragraph& p : paragraphs) benchmark::DoNotOptimize(p.layout_lines(kFrame));
  }
}
BENCHMARK(BM_StoryCold)->Unit(benchmark::kMillisecond);

void BM_StoryWarm(benchmark::State& state) {
  warm_registry(story());
  std::vector<Paragraph> paragraphs;
  for (const std::string& t : story()) paragraphs.push_back(make(t));
  // Fills each paragraph's line cache before timing. The width must be the one used in the loop,
  // or the loop would measure new layouts.
  for (const Paragraph& p : paragraphs) p.layout_lines(kFrame);
  for (auto _ : state) {
    for (const Paragraph& p : paragraphs) benchmark::DoNotOptimize(p.layout_lines(kFrame));
  }
}
BENCHMARK(BM_StoryWarm)->Unit(benchmark::kMicrosecond);

const std::string& megabyte() {
  static const std::string text = [] {
    std::string t;
    // Adds chunks of 100 words until the text reaches 2^20 bytes, so it ends less than one chunk
    // above that. Seeds from 1000 up keep clear of the story's 0 to 399.
    for (std::uint64_t i = 0; t.size() < (1u << 20); ++i) t += (i ? " " : "") + words_text(100, 1000 + i);
    return t;
  }();
  return text;
}

void BM_MegabyteBaseline(benchmark::State& state) {
  const std::vector<std::string> texts = baseline_texts({megabyte()});
  // Warms the registry from the list already built; warm_registry would lay out the megabyte a
  // second time to get the same texts.
  for (const std::string& t : texts) registry()->measure_text(kFont, kSize, t);
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(registry()->measure_text(kFont, kSize, t));
  }
}
BENCHMARK(BM_MegabyteBaseline)->Unit(benchmark::kMillisecond);

void BM_MegabyteCold(benchmark::State& state) {
  warm_registry({megabyte()});
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Paragraph p = make(megabyte());
    // Taken after the paragraph is built, so its own copy of the text is part of the starting size
    // and the growth shows only what the layout adds.
    const long before = reset_peak();
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.layout_lines(kFrame));
    state.PauseTiming();
    // Keeps the largest growth of all iterations, in KiB; the counter divides by 1024 to report
    // MiB.
    growth = std::max(growth, status_kib("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["peak_rss_growth_mib"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_MegabyteCold)->Unit(benchmark::kMillisecond);

void BM_MegabyteLineWhole(benchmark::State& state) {
  // One untimed call first, so the loop measures the whole line with a warm registry.
  registry()->measure_text(kFont, kSize, megabyte());
  for (auto _ : state) benchmark::DoNotOptimize(registry()->measure_text(kFont, kSize, megabyte()));
}
BENCHMARK(BM_MegabyteLineWhole)->Unit(benchmark::kMillisecond);

void BM_MegabyteLineEllipsis(benchmark::State& state) {
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new paragraph for each iteration, since a reused one would answer from its line cache
    // after the first.
    const Paragraph p = make(megabyte(), true);
    const long before = reset_peak();
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.layout_lines(kFrame));
    state.PauseTiming();
    growth = std::max(growth, status_kib("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["peak_rss_growth_mib"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(BM_MegabyteLineEllipsis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
