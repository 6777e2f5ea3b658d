#pragma once
// Block boxes from the walk's output: layout items into the children of a
// container (runs of inline items set in rows), and an element's box into a
// ContainerFlowable carrying its decorations, sizes, effects and break rules.
// Plain functions without state: the walk context is not needed. Given a
// table (`boxes`), containers with equal boxes share one box record.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "html/story/walk.h"
#include "layout/paragraph/paragraph.h"
#include "layout/container/container.h"
#include "layout/flowable.h"
#include "style/record/computed_style.h"

namespace qv::html {

// The child flowables of a container: block items as they are, every run of
// consecutive inline items, with the runs of text beside them, as one
// InlineBlockLayoutFlowable (no gap, default break rules, rows at least
// `min_row_height` tall when given, placed in the width by `align`). Text
// runs without an inline box beside them stay their paragraphs. Consumes
// the items; keeps their order.
std::vector<layout::FlowablePtr> push_child_flowable(std::vector<LayoutItem> items,
                                                     std::optional<canvas::Pt> min_row_height,
                                                     layout::LineAlign align = layout::LineAlign::Left);
// The same, appended to `out`.
void push_child_flowable(std::vector<layout::FlowablePtr>& out, std::vector<LayoutItem> items,
                         std::optional<canvas::Pt> min_row_height, layout::LineAlign align = layout::LineAlign::Left);

// True when the style draws nothing of its own box and sets no size or
// effect (margins and padding aside): no width or height, background,
// clip, filter, backdrop root, blend, isolation, opacity below 0.999999,
// radius, outline or border width. A zero in a unit other than points
// (0%, 0em) does not count as zero.
bool has_plain_box(const style::ComputedStyle& style);

// Writes the element's whole box onto a container: margins, border colours,
// widths, radii and styles, outline, padding, sizes, background colour and
// layers, blend modes, clip path, box shadows, filters, backdrop roots,
// isolation, blend mode, opacity (clamped to 0..1), transform and origin,
// overflow, visibility, the positioned-or-transformed flag and the break
// rules. No role. For the builders that box content their own way (table
// wrapper, flex box) and for build_block_children.
layout::ContainerFlowable build_box_container(std::vector<layout::FlowablePtr> children,
                                              const style::ComputedStyle& style,
                                              layout::ContainerBoxTable* boxes = nullptr);

// The container of an element's box holding its items, or nothing for a
// plain box without items and without a forced break. A plain box without
// items but with break-before or break-after not auto gives an empty
// container carrying only the break rules, transform, visibility,
// positioned flag and role. `role` tags the container when given.
std::unique_ptr<layout::ContainerFlowable> build_block_children(std::vector<LayoutItem> items,
                                                                const style::ComputedStyle& style,
                                                                std::optional<std::string_view> role,
                                                                layout::ContainerBoxTable* boxes = nullptr);

// build_block_children wrapped as one block item of `out` (flex grow and
// shrink and basis from the style, order 0); nothing appended when it gives
// no container.
void build_tagged_group(std::vector<LayoutItem>& out, std::vector<LayoutItem> items, const style::ComputedStyle& style,
                        std::optional<std::string_view> role, layout::ContainerBoxTable* boxes = nullptr);

}  // namespace qv::html
