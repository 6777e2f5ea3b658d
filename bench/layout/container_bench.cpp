// Containers around a justified text story (DejaVu Serif 11 pt on 1.35, A4
// with 36 pt margins): pagination, layout and drawing into a Document on one
// thread, each case beside the same paragraphs without containers.
//   - Wrapped: the whole story in one container, against the bare story.
//   - Nested: boxes of two paragraphs, each inside four nested containers
//     with borders and backgrounds, against the same paragraphs bare.
//   - Effects: containers with opacity and a filter; time and the written
//     PDF size should grow linearly with the count.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/container/container.h"
#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "pdf/document.h"

namespace qv::layout {
namespace {

// Builds synthetic documents of justified paragraphs and times DocTemplate::build on them,
// reporting page and draw-command counts. Each benchmark function passes a case number and a bare
// flag to run, which has story assemble the flowables on a single A4 page template. Text depends
// on the seed alone, so a container case and its bare twin lay out identical words and differ just
// in the boxes. All paragraphs share the one font registry created here on first use, and the PDF
// writer is given the same one.
std::shared_ptr<const font::FontRegistry> serif() {
  static const std::shared_ptr<const font::FontRegistry> registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    (void)r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", font::FontSourceKind::File);
    return std::shared_ptr<const font::FontRegistry>(r);
  }();
  return registry;
}

// Picks words by a quadratic index into the 27-word pool, so equal arguments give equal text on
// every run. For seed 1 the first indices are 131 % 27 = 23, 149 % 27 = 14 and 169 % 27 = 7,
// giving "silent ember paragraph". Seeds that differ by a multiple of 27 produce the same text.
std::string words(std::size_t seed, std::size_t count) {
  static const std::vector<std::string> pool = {
      "the",     "of",      "and",     "a",        "in",      "to",     "layout",  "paragraph", "justified",
      "river",   "stone",   "lantern", "meadow",   "harbour", "ember",  "orchard", "willow",    "compass",
      "saffron", "granite", "beneath", "northern", "copper",  "silent", "morning", "across",    "valley"};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out.push_back(' ');
    out += pool[(seed * 131 + i * 17 + i * i) % pool.size()];
  }
  return out;
}

FlowablePtr paragraph(std::size_t seed, std::size_t count) {
  style::TextStyle s;
  s.font_name = style::make_shared_string("DejaVu Serif");
  s.font_size = Pt::from_milli(11000);
  // 11 pt times 1.35 is 14.85 pt; the flag below marks this height as explicit rather than normal.
  s.line_height = Pt::from_milli(14850);
  s.line_height_normal = false;
  auto p = std::make_unique<Paragraph>(Paragraph(words(seed, count)).with_style(s).with_font_registry(serif()));
  // Alignment is set on the paragraph itself, not through the text style.
  p->text_align = LineAlign::Justify;
  return p;
}

DocTemplate page_template() {
  DocTemplate t;
  // The frame is the A4 page less a 36 pt margin on each side: 595.28 - 72 = 523.28 wide and
  // 841.89 - 72 = 769.89 high.
  t.page_templates = {PageTemplate{"main",
                                   {Frame{Pt::from_milli(36000), Pt::from_milli(36000), Pt::from_milli(523280),
                                          Pt::from_milli(769890)}},
                                   Pt::from_milli(595280), Pt::from_milli(841890), nullptr}};
  return t;
}

std::vector<FlowablePtr> paragraphs(std::size_t n, std::size_t word_count) {
  std::vector<FlowablePtr> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(paragraph(i, word_count));
  return out;
}

ContainerFlowable box(std::vector<FlowablePtr> kids) {
  ContainerFlowable c(std::move(kids), Pt::from_milli(11000), Pt::from_milli(11000));
  return c;
}

// Takes ownership of the child and returns it inside one new container with 1 pt borders and
// padding. The depth only shifts the green part of the background: 0.95 at depth 0, 0.80 at depth
// 3.
FlowablePtr decorated(FlowablePtr child, int depth) {
  std::vector<FlowablePtr> kids;
  kids.push_back(std::move(child));
  ContainerFlowable c = box(std::move(kids));
  const style::Length one = style::Length::points(Pt::from_milli(1000));
  c.edit_box().border_width = {one, one, one, one};
  c.edit_box().padding = {one, one, one, one};
  c.edit_box().border_color = {canvas::Color{0.2f, 0.2f, 0.2f}, canvas::Color{0.2f, 0.2f, 0.2f},
                    canvas::Color{0.2f, 0.2f, 0.2f}, canvas::Color{0.2f, 0.2f, 0.2f}};
  c.edit_box().background = canvas::Color{0.95f, 0.95f - 0.05f * static_cast<float>(depth), 0.9f};
  return std::make_unique<ContainerFlowable>(std::move(c));
}

// A case: 0 wrapped, 1 nested, 2 effects; each with a bare twin.
DocTemplate story(int kind, bool bare, std::size_t n) {
  DocTemplate t = page_template();
  if (kind == 0) {
    // Here n counts paragraphs, while in the other cases it counts pairs, so those hold 2n
    // paragraphs.
    auto kids = paragraphs(n, 95);
    if (bare) {
      t.flowables = std::move(kids);
    } else {
      t.flowables.push_back(std::make_unique<ContainerFlowable>(box(std::move(kids))));
    }
    return t;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (bare) {
      // Seeds 2i and 2i + 1 match the ones used for the boxed pair below, which keeps the twin's
      // text the same.
      t.flowables.push_back(paragraph(2 * i, 30));
      t.flowables.push_back(paragraph(2 * i + 1, 30));
      continue;
    }
    std::vector<FlowablePtr> kids;
    kids.push_back(paragraph(2 * i, 30));
    kids.push_back(paragraph(2 * i + 1, 30));
    FlowablePtr f = std::make_unique<ContainerFlowable>(box(std::move(kids)));
    if (kind == 1) {
      // Each pass wraps the previous result, so depth 0 is the innermost decorated box. With the
      // plain box around the pair, that makes five containers per pair.
      for (int d = 0; d < 4; ++d) f = decorated(std::move(f), d);
    } else {
      // The cast holds because f was created as a ContainerFlowable just above and is not
      // rewrapped on this branch.
      auto* c = static_cast<ContainerFlowable*>(f.get());
      c->edit_box().opacity = 0.8f;
      canvas::PaintFilterSpec filter;
      filter.sepia = 0.3f;
      *c = std::move(*c).with_filter(filter);
    }
    t.flowables.push_back(std::move(f));
  }
  return t;
}

void run(benchmark::State& state, int kind, bool bare) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::size_t pages = 0;
  std::size_t pdf_bytes = 0;
  std::size_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The build consumes its template, so each iteration needs a fresh story, made while the clock
    // is stopped.
    DocTemplate t = story(kind, bare, n);
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    // A failed build is reported as zero pages and zero commands instead of ending the benchmark.
    pages = doc ? doc->pages.size() : 0;
    // Reset on each iteration; otherwise three iterations would report three times the commands of
    // one document.
    commands = 0;
    if (doc)
      for (const auto& p : doc->pages) commands += p.commands.size();
    if (doc && kind == 2) {
      // Written with the clock stopped, so the effects case reports the file size without the
      // writing time.
      auto bytes = pdf::write_pdf(*doc, serif(), pdf::PdfOptions{});
      pdf_bytes = bytes ? bytes->size() : 0;
    }
    benchmark::DoNotOptimize(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["commands"] = static_cast<double>(commands);
  if (kind == 2) state.counters["pdf_bytes"] = static_cast<double>(pdf_bytes);
}

void BM_WrappedStory(benchmark::State& s) { run(s, 0, false); }
void BM_BareStory(benchmark::State& s) { run(s, 0, true); }
void BM_NestedBoxes(benchmark::State& s) { run(s, 1, false); }
void BM_NestedBoxesBare(benchmark::State& s) { run(s, 1, true); }
void BM_EffectBoxes(benchmark::State& s) { run(s, 2, false); }

BENCHMARK(BM_BareStory)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WrappedStory)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NestedBoxesBare)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NestedBoxes)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The count doubles at each step, so linear growth shows as time and PDF size roughly doubling
// too.
BENCHMARK(BM_EffectBoxes)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qv::layout

BENCHMARK_MAIN();
