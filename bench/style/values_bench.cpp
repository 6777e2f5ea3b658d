// The length and colour text readers over 100,000 mixed value texts, each
// against the CSS layer's typed reader on the same texts: parse_length adds
// the conversion (and the text route for what the typed reader refuses);
// parse_color answers hex and rgb() texts by its own fast paths.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "css/values/color.h"
#include "css/values/length.h"
#include "style/values/color.h"
#include "style/values/length.h"

namespace qv::style {
namespace {

// Times text readers for lengths and colours on large lists of generated values. Three lists are
// made from small sets of shapes, each on first use and then kept, and the readers being compared
// run over the same list. The benchmarks fetch their list before the loop, so making the texts is
// not timed. Rates are given in texts per second, which lets lists of different shapes be set side
// by side.
constexpr std::size_t kTexts = 100000;

// A fixed linear congruential sequence, so every run reads the same texts.
std::uint32_t next(std::uint32_t& state) {
  // Unsigned arithmetic wraps at 2^32, which is the modulus of the sequence.
  state = state * 1664525u + 1013904223u;
  // Drops the low eight bits, which repeat with short periods, and leaves a 24-bit value.
  return state >> 8;
}

// Picks a shape for each text and puts a number in place of every capital N, so a shape cannot
// contain that letter for any other purpose. The sequence restarts at the same value on each call,
// so a list does not depend on which others were made first.
std::vector<std::string> make_texts(const std::vector<std::string>& shapes) {
  std::vector<std::string> out;
  out.reserve(kTexts);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < kTexts; ++i) {
    std::string t = shapes[next(state) % shapes.size()];
    // A number from 0 to 399, drawn even for shapes without an N so that each text uses two draws.
    const std::string n = std::to_string(next(state) % 400);
    // Digits contain no N, so the search runs out. All places in one text get the same number:
    // with 37, "calc(N% + 2em)" becomes "calc(37% + 2em)".
    for (std::size_t at = t.find('N'); at != std::string::npos; at = t.find('N')) t.replace(at, 1, n);
    out.push_back(std::move(t));
  }
  return out;
}

// Fifteen equally likely shapes, about 6,667 texts each. They mix plain units with calc() and
// min(), a bare zero, negative values and an upper-case unit.
const std::vector<std::string>& length_texts() {
  static const std::vector<std::string> texts = make_texts(
      {"Npx", "N.5em", "N%", "Npt", "0", "-Npx", "N.25rem", "2.54cm", "Nmm", "calc(100% - Npx)",
       "calc(N% + 2em)", "min(Npx, 10%)", "Nin", "N.5PX", "Nvw"});
  return texts;
}

// N reaches 399, so some rgb() texts carry a channel above 255 and the readers meet out-of-range
// input as well.
const std::vector<std::string>& color_texts() {
  static const std::vector<std::string> texts = make_texts(
      {"#ff8000", "#abc", "rgb(N, 20, 30)", "rgba(N, 0, 0, 0.5)", "rgb(N 128 0 / 50%)", "red", "steelblue",
       "hsl(N 50% 50%)", "transparent", "#11223344", "hwb(N 10% 10%)", "color(srgb 0.5 0.2 0.1)"});
  return texts;
}

// Just the hex and rgb() forms, without names or other colour functions, so the figures show those
// forms alone; one shape is hex digits with no leading #.
const std::vector<std::string>& hex_rgb_texts() {
  static const std::vector<std::string> texts =
      make_texts({"#ff8000", "#abc", "c0ffee", "rgb(N, 20, 30)", "rgba(N, 0, 0, 0.5)", "rgb(N 128 0 / 50%)"});
  return texts;
}

void BM_ParseLength(benchmark::State& state) {
  const auto& texts = length_texts();
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(parse_length(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseLength)->Unit(benchmark::kMillisecond);

void BM_TypedLengthReader(benchmark::State& state) {
  const auto& texts = length_texts();
  for (auto _ : state) {
    // Stops at the typed result, with no conversion after it, so the gap to BM_ParseLength
    // includes what parse_length does beyond this reader.
    for (const std::string& t : texts) benchmark::DoNotOptimize(css::values::parse_length_percentage_text(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_TypedLengthReader)->Unit(benchmark::kMillisecond);

void BM_ParseColorMixed(benchmark::State& state) {
  const auto& texts = color_texts();
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(parse_color(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseColorMixed)->Unit(benchmark::kMillisecond);

void BM_TypedColorReaderMixed(benchmark::State& state) {
  const auto& texts = color_texts();
  for (auto _ : state) {
    for (const std::string& t : texts) {
      auto c = css::values::parse_color_text(t);
      // A refused text costs the parse alone; for an accepted one the conversion to sRGB is timed
      // as well.
      if (c) benchmark::DoNotOptimize(css::values::to_srgba(*c));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_TypedColorReaderMixed)->Unit(benchmark::kMillisecond);

void BM_ParseColorHexRgb(benchmark::State& state) {
  const auto& texts = hex_rgb_texts();
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(parse_color(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseColorHexRgb)->Unit(benchmark::kMillisecond);

void BM_TypedColorReaderHexRgb(benchmark::State& state) {
  const auto& texts = hex_rgb_texts();
  for (auto _ : state) {
    for (const std::string& t : texts) {
      auto c = css::values::parse_color_text(t);
      // The conversion is part of the measured work here too, so this compares with
      // BM_ParseColorHexRgb on reading plus conversion.
      if (c) benchmark::DoNotOptimize(css::values::to_srgba(*c));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_TypedColorReaderHexRgb)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::style

BENCHMARK_MAIN();
