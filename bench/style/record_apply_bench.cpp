// Laying a declared record over a computed style, and the revert-layer
// restore of a rule without flags, each against the per-layer snapshot
// (ComputedStyle::clone) of the same style in the same run.

#include <benchmark/benchmark.h>

#include "style/resolve/record_apply.h"

namespace qv::style {
namespace {

// Times three operations on style records held in memory: cloning one, cascading a populated
// declaration record into one, and restoring one from a snapshot with value-initialised flags.
// parent_style and twenty_properties prepare the inputs before the loops, and the styles worked on
// are children of that parent. Cloning makes a new record each pass, while the other two keep
// working on one target. Lengths are given to pts in thousandths of a point, so pts(8000) is 8pt.
Length pts(std::int64_t milli) { return Length::points(Pt::from_milli(milli)); }

ComputedStyle parent_style() {
  ComputedStyle s = ComputedStyle::root(Pt::from_milli(12000));
  s.font_family = {make_shared_string("Georgia"), make_shared_string("Times-Roman")};
  s.font_name = s.font_family[0];
  // Each custom property is entered by hand both as raw text and as its typed value, so the two
  // must agree: "8pt" with pts(8000), "red" with (1, 0, 0) and alpha 1.
  s.custom_raw["--gap"] = "8pt";
  s.custom_lengths["--gap"] = pts(8000);
  s.custom_raw["--accent"] = "red";
  s.custom_colors["--accent"] = Color{1.0f, 0.0f, 0.0f};
  s.custom_alphas["--accent"] = 1.0f;
  return s;
}

// Twenty declared properties of a typical rule.
DeclaredStyle twenty_properties() {
  DeclaredStyle d;
  // A scaled size, like the bolder weight below, is relative, so applying this record depends on
  // the parent's values as well as its own.
  d.font_size = FontSizeValue{FontSizeValue::Kind::Scale, {}, kFactorLarger, {}};
  d.line_height = LineHeight::of_number(1.4f);
  d.color = StyleColor::rgb(Color{0.2f, 0.2f, 0.2f});
  d.background = StyleColor::rgb(Color{1.0f, 1.0f, 0.9f});
  d.font_weight = FontWeightValue{FontWeightValue::Kind::Bolder, 0};
  d.letter_spacing = Length::em(0.05f);
  d.text_align = DeclaredStyle::NoWide<TextAlign>::of(TextAlign::Justify);
  d.display = DeclaredStyle::KeepsWide<Display>::of(Display::Block);
  d.margin.lengths = {pts(6000), pts(0), pts(6000), pts(0)};
  d.padding.lengths = {pts(4000), pts(4000), pts(4000), pts(4000)};
  d.width = Length::percent(0.5f);
  d.max_width = pts(400000);
  d.border_width.lengths = {pts(1000), pts(1000), pts(1000), pts(1000)};
  d.border_style = {0, 0, 0, 0};
  d.border_color = StyleColor::rgb(Color{0.5f, 0.5f, 0.5f});
  d.opacity = OpacityValue{OpacityValue::Kind::Number, 0.9f};
  d.position = DeclaredStyle::NoWide<Position>::of(Position::Relative);
  d.text_indent = pts(12000);
  d.custom_raw["--inner"] = "4pt";
  d.custom_lengths["--inner"] = pts(4000);
  // Declared alongside d.margin, so the record carries a physical and a logical margin at once.
  d.margin_inline_start = pts(2000);
  return d;
}

void BM_Clone(benchmark::State& state) {
  const ComputedStyle s = ComputedStyle::child_of(parent_style());
  for (auto _ : state) {
    // The copy dies at the end of each pass, so its destruction is part of the measured time.
    ComputedStyle copy = s.clone();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Clone);

void BM_CascadeFromTwentyProperties(benchmark::State& state) {
  const ComputedStyle parent = parent_style();
  const ComputedStyle start = ComputedStyle::child_of(parent);
  const DeclaredStyle d = twenty_properties();
  const PropertyRegistrations registered;
  const MatchElement element;
  // Copied once, outside the loop: from the second pass on, the declarations land on a record that
  // already holds them, and no copy of the start style is timed.
  ComputedStyle t = start;
  for (auto _ : state) {
    // The parent supplies the font size, line height and root font size, so these arguments must
    // come from the same style that start was derived from.
    cascade_from(t, d, registered, parent, parent.font_size, parent.line_height, parent.root_font_size, element,
                 Pt(), Pt());
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_CascadeFromTwentyProperties);

void BM_RestoreWithoutFlags(benchmark::State& state) {
  const ComputedStyle snapshot = ComputedStyle::child_of(parent_style());
  // Starts equal to the snapshot and is reused by every pass, which leaves the copy out of the
  // figure.
  ComputedStyle s = snapshot;
  const RevertFlags flags{};
  for (auto _ : state) {
    restore_reverted(s, flags, snapshot);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_RestoreWithoutFlags);

}  // namespace
}  // namespace qv::style

BENCHMARK_MAIN();
