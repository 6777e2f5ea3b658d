// Style record copies: the per-layer snapshot (ComputedStyle::clone) of a
// root style and of a rich style against a flat copy of a buffer of the same
// size, and the allocations of DeclaredStyle::empty.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "style/record/computed_style.h"
#include "style/record/declared_style.h"

namespace {
// Measures what copying a whole style record costs and how many heap allocations an empty declared
// record makes. The replaced global operator new raises one shared counter on each call, and the
// declared-record benchmark reads that counter before and after its loop. The two clone benchmarks
// build their source once and copy it in the loop, while the buffer benchmark moves the same
// number of bytes with memcpy as a lower reference. The counter is process-wide, so whatever
// allocates between the two reads is counted too.
std::atomic<long> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions, for this
// program only. GCC sees malloc/free behind new/delete once they are
// inlined and warns about a mismatch that cannot happen here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  // Relaxed order is enough because the counter is just a number: no other data is published
  // through it.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form, so it has to be replaced as well; free needs no size and
// ignores it.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv::style {
namespace {

ComputedStyle rich_style() {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  s.font_family = {make_shared_string("Georgia"), make_shared_string("Times-Roman"),
                   make_shared_string("Helvetica")};
  // Reads the list set just above, so the font list has to be filled first; background_paint,
  // rotate and scale below depend on their lists in the same way.
  s.font_name = s.font_family[0];
  ShadowSpec shadow;
  shadow.color_text = "var(--shadow-colour-of-the-card)";
  s.text_shadow = {shadow, shadow};
  s.box_shadow = {shadow};
  s.box_shadow_first = shadow;
  s.background_layers = {canvas::background::Image{"https://example.invalid/a/long/image/path.png"}};
  s.background_paint = s.background_layers[0];
  s.transform = {Transform{Transform::Rotate{0.5f}}, Transform{Transform::Scale{2.0f, 2.0f}}};
  s.rotate = {s.transform[0]};
  s.scale = {s.transform[1]};
  ClipPathShape::Polygon poly;
  // Gives six points whose x runs from 0 to 0.5 in steps of 0.1, all with y zero.
  for (int i = 0; i < 6; ++i) poly.points.push_back({Length::percent(0.1f * i), Length::zero()});
  s.clip_path = ClipPathShape{poly};
  s.counter_reset = {CounterEntry{"section-counter-name", 0, false, false}};
  for (const char* name : {"--brand-primary", "--brand-secondary", "--gap-large", "--font-stack",
                           "--card-shadow-colour"}) {
    // Both maps get the same five keys. The names are distinct, so no emplace is dropped as a
    // duplicate.
    s.custom_raw.emplace(name, "some declared custom property text");
    s.custom_texts.emplace(name, "some declared custom property text");
  }
  return s;
}

void BM_CloneRootStyle(benchmark::State& state) {
  const ComputedStyle src = ComputedStyle::root(Pt::from_milli(12000));
  for (auto _ : state) {
    // The copy dies at the end of the loop body, so the time covers destroying it as well as
    // making it.
    ComputedStyle copy = src.clone();
    benchmark::DoNotOptimize(copy);
  }
  state.counters["sizeof_ComputedStyle"] = sizeof(ComputedStyle);
}
BENCHMARK(BM_CloneRootStyle);

void BM_CloneRichStyle(benchmark::State& state) {
  const ComputedStyle src = rich_style();
  for (auto _ : state) {
    ComputedStyle copy = src.clone();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CloneRichStyle);

void BM_CopyStyleSizedBuffer(benchmark::State& state) {
  // Covers just the bytes of the record itself; storage that a record's members hold elsewhere is
  // not part of sizeof.
  std::vector<unsigned char> src(sizeof(ComputedStyle), 1);
  std::vector<unsigned char> dst(sizeof(ComputedStyle));
  for (auto _ : state) {
    // With the pointer exposed here and memory clobbered below, the compiler must assume the
    // source bytes may change between rounds and cannot treat them as known constants.
    benchmark::DoNotOptimize(src.data());
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyStyleSizedBuffer);

void BM_DeclaredStyleEmpty(benchmark::State& state) {
  // Read right before the loop so that allocations made earlier in the program stay out of the
  // difference.
  const long before = g_allocations.load();
  long iterations = 0;
  for (auto _ : state) {
    DeclaredStyle d = DeclaredStyle::empty();
    benchmark::DoNotOptimize(d);
    ++iterations;
  }
  // Both sides become double so a fraction survives: 300 allocations over 200 rounds gives 1.5,
  // not 1.
  state.counters["allocations_per_record"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(iterations);
  state.counters["sizeof_DeclaredStyle"] = sizeof(DeclaredStyle);
}
BENCHMARK(BM_DeclaredStyleEmpty);

void BM_IsEmpty(benchmark::State& state) {
  const DeclaredStyle d = DeclaredStyle::empty();
  for (auto _ : state) benchmark::DoNotOptimize(is_empty(d));
}
BENCHMARK(BM_IsEmpty);

}  // namespace
}  // namespace qv::style

BENCHMARK_MAIN();
