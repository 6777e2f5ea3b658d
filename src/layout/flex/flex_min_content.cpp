// The min-content width of a flex or grid container: what a table column
// holding it needs so that its items' longest words stay inside.

#include <algorithm>

#include "layout/flex/flex.h"

namespace qv::layout {

std::optional<Pt> FlexFlowable::min_content_width() const {
  Pt widest;
  Pt sum;
  std::size_t counted = 0;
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

}  // namespace qv::layout
