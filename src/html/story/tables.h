#pragma once
// HTML tables in the story: the walker's branch for a `table` element
// (captions, the table, the untagged box that holds them) and the table
// builder behind it (rows, sections, column specifications and cells of
// one TableFlowable).

#include <cstdint>
#include <optional>
#include <string_view>

#include "html/story/walk.h"
#include "layout/table/table.h"
#include "style/cascade/match_element.h"
#include "style/record/computed_style.h"

namespace qv::html {

// The walker's branch for an element named `table` (display not None,
// Inline, Contents or a list item). `match` is the table's own record;
// ctx.ancestors ends with it while the branch runs. Always one Block item:
// the wrapper of the top captions, the table and the bottom captions.
LayoutItem build_table_element_branch(NodeId table, const style::ComputedStyle& style,
                                      const style::MatchElement& match, StoryWalkContext& ctx);

// The TableFlowable of a `table` element: header and body rows, per-row
// owner entries, column lists and break properties. ctx.ancestors must end
// with the table's own record; it is handed back as given. The caller sets
// the role and the table-box fields.
layout::TableFlowable build_table_rows(NodeId table, const style::ComputedStyle& style, StoryWalkContext& ctx);

// A `span`/`colspan` attribute text as a count: absent, blank, signed other
// than a single leading "+", not all ASCII digits, beyond 64 bits or 0 give
// 1; values above layout::kMaxColspan count as layout::kMaxColspan.
std::uint64_t parse_span_value(std::optional<std::string_view> text);

// The scope of a `th` from its attribute: trimmed; empty gives none; "row",
// "col", "rowgroup", "colgroup" and "both" in any ASCII case give "Row",
// "Column", "RowGroup", "ColGroup" and "Both"; other words stay as written.
std::optional<std::string> table_cell_scope(std::optional<std::string_view> attribute);

}  // namespace qv::html
