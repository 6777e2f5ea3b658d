#pragma once
// Elements that CSS lays out as tables without being `table` elements
// (display table or inline-table): a "Table" container of captions,
// "THead"/"TBody"/"TFoot" groups and "TR" rows, each row a flex row of its
// cells. The cells of a row share it equally, except in an inline table,
// whose columns are as wide as their widest cell. No spans or repeated
// headers.

#include <vector>

#include "html/story/walk.h"
#include "style/record/computed_style.h"

namespace qv::html {

// Appends at most one item: the table container (Inline for InlineTable).
// ctx.ancestors ends with the element's own record.
void build_table(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& style,
                 StoryWalkContext& ctx);

}  // namespace qv::html
