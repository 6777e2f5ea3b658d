#pragma once
// Flex and grid containers. `build_flex_or_grid` walks the children of an
// element whose display is Flex, InlineFlex, Grid or InlineGrid, makes one
// flex item of each child's layout items and lays them out with a
// FlexFlowable inside a container that carries the element's own box. A
// grid is a wrapping flex row whose items are ordered by the cell they
// occupy, with empty cells before the last occupied one filled by
// placeholders, and whose items are one column wide unless they have a
// basis of their own.

#include <cstdint>
#include <optional>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/walk.h"
#include "style/record/computed_style.h"
#include "style/record/values.h"

namespace qv::html {

// Grid line numbers are read within 1..kMaxGridLine and column counts up to
// kMaxGridLine; a placed item's cell is at most kMaxPlacedGridCell. So a few
// bytes of CSS ask for at most that many placeholder cells before an item,
// never billions (auto-placed items still take one cell each).
inline constexpr std::uint64_t kMaxGridLine = 1000;
inline constexpr std::uint64_t kMaxPlacedGridCell = 10000;

// Writes exactly one Block item for the element. `ctx.ancestors` already
// ends with the element's own record.
void build_flex_or_grid(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& style,
                        StoryWalkContext& ctx);

// The number of grid columns of an element with `element_children` element
// children: grid-template-columns' track count, else the element count
// spread over grid-template-rows' tracks, else 1. Within 1..kMaxGridLine.
std::uint64_t grid_column_count(const style::ComputedStyle& style, std::uint64_t element_children);

// The basis of one grid column among `columns`: 1/n of the width less its
// share of the gaps between columns.
style::Length grid_column_basis(std::uint64_t columns, const style::Length& gap);

}  // namespace qv::html
