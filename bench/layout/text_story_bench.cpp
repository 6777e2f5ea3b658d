// A justified text story built in C++ (DejaVu Serif 11 pt on 1.35, A4 with
// 36 pt margins, paragraphs of about 95 words): pagination, line layout and
// drawing into a Document on one thread, fonts registered beforehand. The
// 4,000-paragraph run also reports the peak resident-set growth per 100
// pages with the Document held. The same story in Hebrew, right to left
// (DejaVu Sans, one number and one Latin word in every sentence or so), for
// the cost of ordering mixed-direction lines.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "text_story.h"

namespace qv::layout {
namespace {

using bench::serif;
using bench::story;

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_JustifiedStory(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::size_t pages = 0;
  double growth_per_100_pages_mib = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DocTemplate t = story(n);
    const long before = peak_rss_kib();
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    pages = doc ? doc->pages.size() : 0;
    const long after = peak_rss_kib();
    if (pages > 0) growth_per_100_pages_mib = static_cast<double>(after - before) / 1024.0 * 100.0 / pages;
    benchmark::DoNotOptimize(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["peak_rss_growth_MiB_per_100_pages"] = growth_per_100_pages_mib;
}
BENCHMARK(BM_JustifiedStory)->Arg(400)->Unit(benchmark::kMillisecond);
// Peak RSS only grows: run the large case alone (--benchmark_filter=/4000)
// for a memory figure that earlier runs did not already raise.
BENCHMARK(BM_JustifiedStory)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

std::shared_ptr<const font::FontRegistry> sans() {
  static const std::shared_ptr<const font::FontRegistry> registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    (void)r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font::FontSourceKind::File);
    return std::shared_ptr<const font::FontRegistry>(r);
  }();
  return registry;
}

std::string hebrew_words(std::size_t seed) {
  static const std::vector<std::string> pool = {
      "של",    "את",     "על",    "הזמנה", "חשבונית", "לקוח",  "תאריך", "סכום",  "מספר",   "כתובת",
      "משלוח", "תשלום",  "מחיר",  "פריט",  "כמות",    "הנחה",  "מע״מ",  "סה״כ",  "שירות",  "אישור",
      "עולם",  "שלום",   "ספק",   "מחסן",  "2026",    "PDF",   "14.50", "(ראה)", "הערה,",  "סוף."};
  std::string out;
  for (std::size_t i = 0; i < 95; ++i) {
    if (i) out.push_back(' ');
    out += pool[(seed * 131 + i * 17 + i * i) % pool.size()];
  }
  return out;
}

DocTemplate rtl_story(std::size_t n) {
  DocTemplate t = story(0);
  style::TextStyle s;
  s.font_name = style::make_shared_string("DejaVu Sans");
  s.font_size = Pt::from_milli(11000);
  s.line_height = Pt::from_milli(14850);
  s.line_height_normal = false;
  s.direction = style::Direction::Rtl;
  t.flowables.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto p = std::make_unique<Paragraph>(
        Paragraph(hebrew_words(i)).with_style(s).with_font_registry(sans()).with_tag("P"));
    p->text_align = LineAlign::Justify;
    t.flowables.push_back(std::move(p));
  }
  return t;
}

void BM_RightToLeftStory(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DocTemplate t = rtl_story(n);
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    pages = doc ? doc->pages.size() : 0;
    benchmark::DoNotOptimize(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_RightToLeftStory)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::layout

BENCHMARK_MAIN();
