// The computed-style dump: ComputedStyle::dump_json over 10,000 varied
// styles, against building an ordered nlohmann-json object of the same 116
// keys and values and serialising it. The nlohmann side gets its values
// ready-made (read back from our own dump once, outside the timing), so it
// measures only the building and writing that the dump does in one pass.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "style/record/computed_style.h"

namespace qv::style {
namespace {

// Compares two ways of writing styles as JSON text: the record's own dump and a general JSON
// library. Both benchmarks walk the same list of styles, built on first use and then shared, and
// add up the bytes they write so that throughput can be reported next to items. The library side
// first parses the dumps into ready values, then rebuilds and serialises an object from them in
// the timed loop. Its input therefore depends on dump_json giving text that parses.
constexpr int kStyles = 10000;

Pt milli(std::int64_t m) { return Pt::from_milli(m); }

// Each property follows a remainder of the index, so the list is varied yet the same in every run.
// Index 0 meets all the optional conditions at once; the next index to do so would be 60060,
// beyond the list.
std::vector<ComputedStyle> varied_styles() {
  std::vector<ComputedStyle> styles;
  styles.reserve(kStyles);
  const ComputedStyle base = ComputedStyle::root(milli(12000));
  for (int i = 0; i < kStyles; ++i) {
    ComputedStyle s = ComputedStyle::child_of(base);
    // Runs from 0 to 96/97 and so stays below 1; index 97 starts again at 0.
    const float t = static_cast<float>(i % 97) / 97.0f;
    // The remainder keeps the cast value below variant_count<Display>.
    s.display = static_cast<Display>(i % variant_count<Display>);
    // Sizes run from 8000 to 8000 + 399 * 37 = 22763 thousandths of a point.
    s.font_size = milli(8000 + (i % 400) * 37);
    if (i % 3 == 0) s.line_height = LineHeight::of_number(1.2f + t);
    s.color = Color{t, 1.0f - t, 0.5f};
    // Spans -300 to 450, so negative, zero-crossing and positive spacings all reach the dump.
    s.letter_spacing = milli((i % 7) * 125 - 300);
    s.margin = {Length::points(milli(i % 50 * 1000)), Length::percent(t), Length::em(1.5f), Length::auto_()};
    s.padding = {Length::points(milli(4000)), Length::points(milli(4000)), Length::points(milli(4000)),
                 Length::points(milli(4000))};
    // Odd indices get a plain percentage and even ones a calc mix, so half of the styles carry the
    // longer form.
    s.width = i % 2 ? Length::percent(0.5f) : Length::calc(LengthMix{milli(10000), 0.25f, 0.0f, -0.5f});
    if (i % 4 == 0) {
      s.background = Color{0.9f, 0.9f, t};
      s.border_style = {0, 0, 1, 8};
      s.border_width = {Length::points(milli(1000)), Length::points(milli(1000)), Length::points(milli(2000)),
                        Length::zero()};
      s.border_top_color = Color{0.1f, 0.2f, 0.3f};
    }
    if (i % 5 == 0) {
      s.transform = {Transform{Transform::Rotate{t}}, Transform{Transform::Translate{Length::points(milli(5000)),
                                                                                     Length::percent(0.1f)}}};
      ShadowSpec shadow;
      shadow.offset_x = Length::points(milli(1000));
      shadow.alpha = t;
      s.text_shadow = {shadow};
    }
    if (i % 7 == 0) {
      s.clip_path = ClipPathShape{ClipPathShape::Circle{Length::percent(0.5f), Length::percent(0.5f),
                                                        ShapeRadius::of(ShapeRadius::kClosestSide)}};
      PaintFilterSpec f;
      f.brightness = 1.0f + t;
      s.paint_filter = f;
    }
    // The index is part of the path, so no two styles share an image text: 0 gives img/p0.png and
    // 11 gives img/p11.png.
    if (i % 11 == 0) s.background_paint = BackgroundPaint{canvas::background::Image{"img/p" + std::to_string(i) + ".png"}};
    if (i % 13 == 0) s.list_style_marker = "\xE2\x80\xA2";
    // Ranges from -4 to 4, so negative integers are written too.
    s.order = i % 9 - 4;
    styles.push_back(std::move(s));
  }
  return styles;
}

const std::vector<ComputedStyle>& styles() {
  // A function-local static is built on the first call. Both benchmarks make that call before
  // their loop, which keeps the building out of the timing.
  static const std::vector<ComputedStyle> kStylesList = varied_styles();
  return kStylesList;
}

void BM_DumpJson(benchmark::State& state) {
  const auto& list = styles();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const ComputedStyle& s : list) {
      std::string text = s.dump_json();
      // Summed over all rounds, because SetBytesProcessed expects the total for the run and not
      // the size of one pass.
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kStyles);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DumpJson)->Unit(benchmark::kMillisecond);

void BM_NlohmannSameKeys(benchmark::State& state) {
  const auto& list = styles();
  std::vector<nlohmann::ordered_json> values;
  values.reserve(list.size());
  // The ordered type keeps keys in the order they were parsed, so the rebuilt objects list them as
  // the dump did.
  for (const ComputedStyle& s : list) values.push_back(nlohmann::ordered_json::parse(s.dump_json()));
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const nlohmann::ordered_json& ready : values) {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      // The ordered object stores its entries in a sequence and searches it on insertion, so the
      // cost per key grows with the keys already there. The value is copied, leaving ready intact
      // for the next round.
      for (const auto& [key, value] : ready.items()) object[key] = value;
      std::string text = object.dump();
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kStyles);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NlohmannSameKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::style

BENCHMARK_MAIN();
