// The min-content width of a flex or grid container: what a table column
// holding it needs so that its items' longest words stay inside; and the
// max-content width of a flex container, which a box sized to its content
// (a flex item, an absolutely placed box) takes.

#include <algorithm>

#include "layout/container/container.h"
#include "layout/flex/flex.h"

namespace qv::layout {

std::optional<Pt> FlexFlowable::min_content_width() const {
  Pt widest;
  Pt sum;
  std::size_t counted = 0;
  if (band) {
    // The empty slots of a band need nothing.
    for (const FlexItem& item : band->live) {
      const Pt w = std::max(item.child->min_content_width().value_or(Pt()), Pt());
      widest = std::max(widest, w);
      sum = sum.add(w);
    }
    counted = band->slots->main_sizes.size();
  }
  for (const FlexItem& item : items) {
    if (!item.child || item.child->is_absolute()) continue;
    const Pt w = std::max(item.child->min_content_width().value_or(Pt()), Pt());
    widest = std::max(widest, w);
    sum = sum.add(w);
    ++counted;
  }
  const Pt gap = resolved_gap(Pt());
  const auto gaps = [&](std::size_t n) { return n < 2 ? Pt() : Pt::from_milli(__int128{gap.to_milli()} * (n - 1)); };
  if (grid_columns > 0) {
    const std::size_t tracks = static_cast<std::size_t>(std::min<std::uint64_t>(grid_columns, std::max<std::size_t>(counted, 1)));
    return Pt::from_milli(__int128{widest.to_milli()} * tracks).add(gaps(tracks));
  }
  if (flex_direction == style::FlexDirection::Row && flex_wrap == style::FlexWrap::NoWrap) return sum.add(gaps(counted));
  return widest;
}

std::optional<Pt> FlexFlowable::preferred_width() const {
  // Grid tracks share the line out; a percentage gap or basis has no width
  // of its own.
  if ((grid_columns > 0 && !shrink_to_fit) || item_count() == 0) return std::nullopt;
  const bool percent_gap = gap.kind == style::Length::Kind::Percent ||
                           (gap.kind == style::Length::Kind::Calc && gap.mix.percent != 0.0f);
  if (percent_gap) return std::nullopt;
  if (grid_columns > 0) {
    // Equal tracks, each as wide as the widest item.
    Pt widest;
    std::size_t counted = 0;
    for (const FlexItem& item : items) {
      if (!item.child || item.child->is_absolute()) continue;
      const std::optional<Pt> w = item.child->preferred_width();
      if (!w) return std::nullopt;
      widest = std::max(widest, *w);
      ++counted;
    }
    const std::uint64_t tracks = std::min<std::uint64_t>(grid_columns, std::max<std::size_t>(counted, 1));
    const Pt g = resolved_gap(Pt());
    return Pt::from_milli(__int128{widest.to_milli()} * tracks + __int128{g.to_milli()} * (tracks - 1));
  }
  Pt widest;
  Pt sum;
  std::size_t counted = 0;
  if (band) {
    // Every slot of a band is as wide as its item was in the whole row.
    for (const Pt w : band->slots->main_sizes) {
      widest = std::max(widest, w);
      sum = sum.add(std::max(w, Pt()));
    }
    counted = band->slots->main_sizes.size();
  }
  for (const FlexItem& item : items) {
    if (!item.child || item.child->is_absolute()) continue;
    std::optional<Pt> w;
    if (flex_direction == style::FlexDirection::Row && item.has_definite_basis()) {
      const style::Length& basis = *item.flex_basis;
      if (basis.kind == style::Length::Kind::Percent || basis.mix.percent != 0.0f) return std::nullopt;
      const auto* box = dynamic_cast<const ContainerFlowable*>(item.child.get());
      const Pt edges = box == nullptr ? Pt() : std::max(box->main_axis_edges(Pt()), Pt());
      w = std::max(basis.resolve(Pt(), font_size, root_font_size), Pt()).add(edges);
    } else {
      w = item.child->preferred_width();
    }
    if (!w) return std::nullopt;
    widest = std::max(widest, *w);
    sum = sum.add(std::max(*w, Pt()));
    ++counted;
  }
  if (flex_direction == style::FlexDirection::Column) return widest;
  const Pt g = resolved_gap(Pt());
  return sum.add(counted < 2 ? Pt() : Pt::from_milli(__int128{g.to_milli()} * (counted - 1)));
}

}  // namespace qv::layout
