#pragma once
// What a kept layout was made for: the size offered and the fields of the
// LayoutContext that sizes read. Every layout cache (flex layouts, column
// heights, line tables, containers) keys on it, so a field that comes to
// change a size joins it here, and with it every cache's key.
//
// Sizes (`wrap`, and every layout a cache keeps) read only
// `percent_heights_definite` of the context; the other fields decide cuts
// (`relaxed_line_rules`, `page_area`) and drawing (`group_depth`,
// `page_area`, `overflow`), which no cache keeps.

#include <cstdint>

#include "canvas/geometry.h"
#include "layout/layout_context.h"

namespace qv::layout {

struct LayoutKey {
  std::int64_t width = 0;   // thousandths of a point
  std::int64_t height = 0;  // thousandths of a point
  bool percent_heights_definite = false;

  static LayoutKey of(const LayoutContext& ctx, canvas::Pt width, canvas::Pt height) {
    return LayoutKey{width.to_milli(), height.to_milli(), ctx.percent_heights_definite};
  }
  friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

}  // namespace qv::layout
