// Flex rows in a paginated story (DejaVu Serif 11 pt on 1.35, A4 with 36 pt
// margins): pagination, layout and drawing into a Document on one thread.
//   - Rows: 500 wrapping flex rows of four cards (a bordered container of
//     two paragraphs each, about 50 pages), against the same cards stacked
//     as plain containers, alone or four to a row container; the rows
//     should take at most twice the time of the stack.
//   - Nested: flex rows nested in containers, each level holding one
//     paragraph and the next level; the counters give the layouts of each
//     level, which should grow at most linearly with the depth (a layout
//     repeated per level would make them grow geometrically).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layout/container/container.h"
#include "layout/flex/flex.h"
#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"
#include "pdf/document.h"

namespace qv::layout {
namespace {

constexpr Pt kFontSize = Pt::from_milli(11000);

std::shared_ptr<const font::FontRegistry> serif() {
  static const std::shared_ptr<const font::FontRegistry> registry = [] {
    auto r = std::make_shared<font::FontRegistry>();
    (void)r->register_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", font::FontSourceKind::File);
    return std::shared_ptr<const font::FontRegistry>(r);
  }();
  return registry;
}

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
  s.font_size = kFontSize;
  s.line_height = Pt::from_milli(14850);
  s.line_height_normal = false;
  return std::make_unique<Paragraph>(Paragraph(words(seed, count)).with_style(s).with_font_registry(serif()));
}

DocTemplate page_template() {
  DocTemplate t;
  t.page_templates = {PageTemplate{"main",
                                   {Frame{Pt::from_milli(36000), Pt::from_milli(36000), Pt::from_milli(523280),
                                          Pt::from_milli(769890)}},
                                   Pt::from_milli(595280), Pt::from_milli(841890), nullptr}};
  return t;
}

// A card: a bordered, padded container of two short paragraphs.
constexpr std::size_t kCardWords = 4;

FlowablePtr card(std::size_t index) {
  std::vector<FlowablePtr> kids;
  kids.push_back(paragraph(2 * index, kCardWords));
  kids.push_back(paragraph(2 * index + 1, kCardWords));
  ContainerFlowable c(std::move(kids), kFontSize, kFontSize);
  const style::Length one = style::Length::points(Pt::from_milli(1000));
  const style::Length four = style::Length::points(Pt::from_milli(4000));
  const canvas::Color edge{0.3f, 0.3f, 0.3f};
  c.edit_box().border_width = {one, one, one, one};
  c.edit_box().padding = {four, four, four, four};
  c.edit_box().border_color = {edge, edge, edge, edge};
  c.edit_box().background = canvas::Color{0.96f, 0.95f, 0.9f};
  return std::make_unique<ContainerFlowable>(std::move(c));
}

// A wrapping row of four cards, inside the container that carries the
// row's box (as the story builder makes it).
FlowablePtr flex_row(std::size_t row) {
  std::vector<FlexItem> items;
  for (std::size_t k = 0; k < 4; ++k) {
    FlexItem item;
    item.child = card(4 * row + k);
    item.flex_grow = 1.0f;
    item.flex_basis = style::Length::percent(0.23f);
    items.push_back(std::move(item));
  }
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<FlexFlowable>(
      std::move(items), style::FlexDirection::Row, style::JustifyContent::FlexStart, style::AlignItems::Stretch,
      style::JustifyContent::FlexStart, style::Length::points(Pt::from_milli(6000)), style::FlexWrap::Wrap,
      kFontSize, kFontSize));
  ContainerFlowable c(std::move(kids), kFontSize, kFontSize);
  c.edit_box().margin[2] = style::Length::points(Pt::from_milli(6000));
  return std::make_unique<ContainerFlowable>(std::move(c));
}

// The same four cards stacked in a plain container, with the row's margin.
FlowablePtr stacked_row(std::size_t row) {
  std::vector<FlowablePtr> kids;
  for (std::size_t k = 0; k < 4; ++k) kids.push_back(card(4 * row + k));
  ContainerFlowable c(std::move(kids), kFontSize, kFontSize);
  c.edit_box().margin[2] = style::Length::points(Pt::from_milli(6000));
  return std::make_unique<ContainerFlowable>(std::move(c));
}

enum class Cards { FlexRows, Stacked, StackedRows };

DocTemplate cards_story(Cards kind, std::size_t rows) {
  DocTemplate t = page_template();
  for (std::size_t r = 0; r < rows; ++r) {
    if (kind == Cards::FlexRows) {
      t.flowables.push_back(flex_row(r));
    } else if (kind == Cards::StackedRows) {
      t.flowables.push_back(stacked_row(r));
    } else {
      for (std::size_t k = 0; k < 4; ++k) t.flowables.push_back(card(4 * r + k));
    }
  }
  return t;
}

void run_cards(benchmark::State& state, Cards flex) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  std::size_t pages = 0;
  std::size_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DocTemplate t = cards_story(flex, rows);
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    pages = doc ? doc->pages.size() : 0;
    commands = 0;
    if (doc)
      for (const auto& p : doc->pages) commands += p.commands.size();
    benchmark::DoNotOptimize(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["commands"] = static_cast<double>(commands);
}

void BM_FlexRows(benchmark::State& s) { run_cards(s, Cards::FlexRows); }
// Every card a top-level container of the story.
void BM_StackedCards(benchmark::State& s) { run_cards(s, Cards::Stacked); }
// Every row a plain container of its four cards: the flex rows' nesting
// without the flex container.
void BM_StackedRows(benchmark::State& s) { run_cards(s, Cards::StackedRows); }

// Forwards to a child and counts the child's layouts (wraps) into a counter
// shared by its copies and split parts.
class CountedFlowable final : public Flowable {
 public:
  CountedFlowable(FlowablePtr child, std::shared_ptr<std::atomic<std::int64_t>> wraps)
      : child_(std::move(child)), wraps_(std::move(wraps)) {}
  FlowablePtr clone_box() const override { return std::make_unique<CountedFlowable>(child_->clone_box(), wraps_); }
  Size wrap(const LayoutContext&, Pt w, Pt h) const override {
    wraps_->fetch_add(1, std::memory_order_relaxed);
    return child_->wrap(LayoutContext{}, w, h);
  }
  std::optional<SplitParts> split(const LayoutContext& ctx, Pt w, Pt h) const override {
    auto parts = child_->split(ctx, w, h);
    if (!parts) return std::nullopt;
    return SplitParts{std::make_unique<CountedFlowable>(std::move(parts->first), wraps_),
                      std::make_unique<CountedFlowable>(std::move(parts->rest), wraps_)};
  }
  void draw(const LayoutContext& ctx, canvas::Canvas& canvas, Pt x, Pt y, Pt w, Pt h) const override {
    child_->draw(ctx, canvas, x, y, w, h);
  }
  std::optional<Pt> preferred_width() const override { return child_->preferred_width(); }
  BreakProps pagination() const override { return child_->pagination(); }
  std::string_view type_name() const override { return child_->type_name(); }

 private:
  FlowablePtr child_;
  std::shared_ptr<std::atomic<std::int64_t>> wraps_;
};

using Counters = std::vector<std::shared_ptr<std::atomic<std::int64_t>>>;

// Level `level`: a container around a wrapping row of the level's counted
// paragraph and the next level. Side by side, the paragraph takes 30% and
// the next level grows into the rest; stacked, each takes a whole line, so
// long paragraphs make the rows split over pages at every level.
FlowablePtr nested(int depth, std::size_t words, bool stacked, const Counters& leaves, const Counters& subtrees,
                   int level = 0) {
  const auto at = static_cast<std::size_t>(level);
  std::vector<FlexItem> items;
  FlexItem leaf;
  leaf.child = std::make_unique<CountedFlowable>(paragraph(at, words), leaves[at]);
  leaf.flex_basis = style::Length::percent(stacked ? 1.0f : 0.3f);
  items.push_back(std::move(leaf));
  if (level + 1 < depth) {
    FlexItem inner;
    inner.child = std::make_unique<CountedFlowable>(nested(depth, words, stacked, leaves, subtrees, level + 1),
                                                    subtrees[at + 1]);
    inner.flex_grow = 1.0f;
    if (stacked) inner.flex_basis = style::Length::percent(1.0f);
    items.push_back(std::move(inner));
  }
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<FlexFlowable>(std::move(items), style::FlexDirection::Row,
                                                style::JustifyContent::FlexStart, style::AlignItems::Stretch,
                                                style::JustifyContent::FlexStart, style::Length::zero(),
                                                style::FlexWrap::Wrap, kFontSize, kFontSize));
  ContainerFlowable c(std::move(kids), kFontSize, kFontSize);
  const style::Length two = style::Length::points(Pt::from_milli(2000));
  c.edit_box().padding = {two, two, two, two};
  return std::make_unique<ContainerFlowable>(std::move(c));
}

// One nested tree per story, paginated and drawn (arguments: the depth, the
// words of each level's paragraph, and 1 for stacked levels). In the last
// build, level_N counts the layouts (wraps) of level N's paragraph and
// nest_N those of the subtree that is level N (nest_0, the story's own
// child, is not counted); total sums the level_N.
void BM_NestedFlex(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const auto words = static_cast<std::size_t>(state.range(1));
  const bool stacked = state.range(2) != 0;
  Counters leaves, subtrees;
  for (int i = 0; i < depth; ++i) {
    leaves.push_back(std::make_shared<std::atomic<std::int64_t>>(0));
    subtrees.push_back(std::make_shared<std::atomic<std::int64_t>>(0));
  }
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& c : leaves) c->store(0);
    for (auto& c : subtrees) c->store(0);
    DocTemplate t = page_template();
    t.flowables.push_back(nested(depth, words, stacked, leaves, subtrees));
    state.ResumeTiming();
    auto doc = DocTemplate::build(std::move(t));
    state.PauseTiming();
    pages = doc ? doc->pages.size() : 0;
    benchmark::DoNotOptimize(doc);
    state.ResumeTiming();
  }
  std::int64_t total = 0;
  for (int i = 0; i < depth; ++i) {
    const std::int64_t n = leaves[static_cast<std::size_t>(i)]->load();
    total += n;
    state.counters["level_" + std::to_string(i)] = static_cast<double>(n);
    if (i > 0) {
      state.counters["nest_" + std::to_string(i)] =
          static_cast<double>(subtrees[static_cast<std::size_t>(i)]->load());
    }
  }
  state.counters["total"] = static_cast<double>(total);
  state.counters["pages"] = static_cast<double>(pages);
}

BENCHMARK(BM_StackedCards)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StackedRows)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FlexRows)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NestedFlex)
    ->Args({2, 6, 0})
    ->Args({4, 6, 0})
    ->Args({8, 6, 0})
    ->Args({2, 400, 1})
    ->Args({4, 400, 1})
    ->Args({8, 400, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10);

}  // namespace
}  // namespace qv::layout

BENCHMARK_MAIN();
