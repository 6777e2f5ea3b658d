/*
 * Turns the walk's layout items and an element's computed style into container flowables. Items go
 * through push_child_flowable, which sets lines holding inline boxes as rows and passes the rest
 * through. The resulting children go to build_box_container, which writes the style onto a fresh
 * container. build_block_children joins the two steps and decides when an empty box needs no
 * container at all, and build_tagged_group wraps its result as a flex-aware item. Nothing is kept
 * between calls except in the box table the caller may pass, through which finished boxes are
 * shared, so a box is handed to it only once its fields are set.
 */
#include "html/story/block.h"

#include <cmath>
#include <utility>

#include "assets/resolution.h"
#include "html/story/services.h"
#include "layout/flex/inline_block.h"

namespace qv::html {

namespace {

// Code 2 has no case of its own and falls to Bottom with every unknown code, so a new alignment
// needs its case here or it is silently set at the bottom.
layout::InlineItemAlign row_align(std::uint8_t code) {
  switch (code) {
    case 0: return layout::InlineItemAlign::Top;
    case 1: return layout::InlineItemAlign::Middle;
    case 3: return layout::InlineItemAlign::Baseline;
    default: return layout::InlineItemAlign::Bottom;
  }
}

// The range check comes before the cast: a code at or past the number of LineStyle variants would
// otherwise become a value that names no style.
style::LineStyle drawn_style(std::uint8_t code) {
  // None and hidden sides have zero width already; they draw as solid.
  return code < style::variant_count<style::LineStyle> ? static_cast<style::LineStyle>(code)
                                                         : style::LineStyle::Solid;
}

// A NaN opacity counts as opaque; the rest is clamped to 0..1.
float clamped_opacity(float opacity) {
  // Tested first because both comparisons below are false for NaN, which would then be returned
  // unchanged.
  if (std::isnan(opacity)) return 1.0f;
  return opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
}

// In CSS such a box is the containing block of its absolutely positioned descendants. A static
// position with an empty transform list is the one combination that gives false.
bool positioned_or_transformed(const style::ComputedStyle& style) {
  return style.position != style::Position::Static || !style.transform.empty();
}

// The few properties an empty plain box that forces a break still carries.
void set_flags_and_breaks(layout::ContainerFlowable& c, const style::ComputedStyle& style,
                          layout::ContainerBoxTable* boxes) {
  // Margins and padding are left as the container was constructed. The box is edited as a copy and
  // then put back through the table, so equal boxes still end up sharing a record.
  c.containing_block = positioned_or_transformed(style);
  layout::ContainerBox box = c.box();
  box.transforms = style.transform;
  box.transform_origin = style.transform_origin;
  c.set_box(layout::share_container_box(boxes, std::move(box)));
  c.visible = style.visibility == style::Visibility::Visible;
  c.break_props = break_props_of(style);
}

// The one-space text run walk_text_node keeps after an inline box.
bool is_kept_space(const LayoutItem& item) {
  // Text items are Block items marked inline_text. Only a paragraph of exactly one space matches:
  // two spaces, or another kind of flowable, count as content.
  if (!item.inline_text || item.kind != LayoutItemKind::Block) return false;
  const auto* paragraph = dynamic_cast<const layout::Paragraph*>(item.flowable.get());
  return paragraph != nullptr && paragraph->text() == " ";
}

}  // namespace

// Gathers items into a line until a block item closes it. For example, the text "a", an inline
// box, a lone space, a block and another lone space give two flowables: a row of three entries,
// then the block. The last space stands in a line without boxes and is dropped.
void push_child_flowable(std::vector<layout::FlowablePtr>& out, std::vector<LayoutItem> items,
                         std::optional<canvas::Pt> min_row_height, layout::LineAlign align) {
  // At most one flowable per item: sized once rather than grown by doubling.
  if (out.empty()) out.reserve(items.size());
  // A line: consecutive inline boxes and the runs of text beside them. A
  // line of text alone stays its paragraphs.
  std::vector<LayoutItem> line;
  // Empties the pending line into `out`. It must run before a block item is appended and once
  // after the loop, or the line would land out of order or be lost.
  const auto flush = [&] {
    if (line.empty()) return;
    bool boxes = false;
    // One inline box anywhere makes the whole line a row, texts before it included, so the line
    // has to be complete before this is decided.
    for (const LayoutItem& item : line) boxes = boxes || item.kind == LayoutItemKind::Inline;
    if (!boxes) {
      for (LayoutItem& item : line) {
        // A lone space kept for a row of boxes draws nothing without one.
        if (is_kept_space(item)) continue;
        out.push_back(std::move(item.flowable));
      }
      line.clear();
      return;
    }
    std::vector<layout::InlineBlockItem> run;
    run.reserve(line.size());
    for (LayoutItem& item : line) {
      // Only the flowable is moved out of the item here; its alignment, spacing and break fields
      // are still read below.
      layout::InlineBlockItem entry{std::move(item.flowable), row_align(item.row_alignment)};
      // The raise is copied for baseline entries only; the other alignments keep the entry's
      // default.
      if (entry.align == layout::InlineItemAlign::Baseline) entry.raise = item.row_raise;
      // A line holds only Inline items and inline_text ones, so a Block item in it is a run of
      // text.
      entry.text = item.kind == LayoutItemKind::Block;
      entry.space_before = item.space_before;
      entry.space_after = item.space_after;
      entry.break_after = item.break_after;
      run.push_back(std::move(entry));
    }
    auto row = std::make_unique<layout::InlineBlockLayoutFlowable>(std::move(run), min_row_height);
    row->text_align = align;
    out.push_back(std::move(row));
    line.clear();
  };
  for (LayoutItem& item : items) {
    // An item without a flowable is skipped without closing the line, so inline boxes on either
    // side of it still share a row. It also means no entry of a line is null.
    if (!item.flowable) continue;
    if (item.kind == LayoutItemKind::Inline || item.inline_text) {
      line.push_back(std::move(item));
    } else {
      flush();
      out.push_back(std::move(item.flowable));
    }
  }
  // No block item follows the last line to close it.
  flush();
}

std::vector<layout::FlowablePtr> push_child_flowable(std::vector<LayoutItem> items,
                                                     std::optional<canvas::Pt> min_row_height,
                                                     layout::LineAlign align) {
  std::vector<layout::FlowablePtr> out;
  push_child_flowable(out, std::move(items), min_row_height, align);
  return out;
}

// Lengths are compared by kind as well as amount, so a radius of 0% already makes the box not
// plain. The answer matters for boxes without items: build_block_children may leave a plain one
// out entirely.
bool has_plain_box(const style::ComputedStyle& style) {
  const style::Length zero = style::Length::zero();
  for (const style::Length& r : style.border_radius.horizontal) {
    if (!(r == zero)) return false;
  }
  for (const style::Length& r : style.border_radius.vertical) {
    if (!(r == zero)) return false;
  }
  for (const style::Length& w : style.border_width) {
    // A width never settled by the border finishing draws nothing.
    if (!(w == zero) && w.kind != style::Length::Kind::Initial) return false;
  }
  // Opacity goes through the same clamp as when it is written, so NaN or 1.5 counts as opaque here
  // too.
  return style.width.kind == style::Length::Kind::Auto && style.height.kind == style::Length::Kind::Auto &&
         !style.background && !style.background_paint && !style.clip_path && !style.paint_filter &&
         !style.backdrop_filter && !style.will_change_backdrop_root && !style.mask_backdrop_root &&
         style.mix_blend_mode == style::BlendMode::Normal && !style.isolation &&
         clamped_opacity(style.opacity) >= 0.999999f && !style.outline_visible;
}

// The container is repeatedly moved through its with_ methods and assigned back, so references to
// its box are taken afresh after those steps rather than held across them. Sharing the box comes
// last, when each field has its final value.
layout::ContainerFlowable build_box_container(std::vector<layout::FlowablePtr> children,
                                              const style::ComputedStyle& style, layout::ContainerBoxTable* boxes) {
  layout::ContainerFlowable c(std::move(children), style.font_size, style.root_font_size);
  c.containing_block = positioned_or_transformed(style);
  {
    layout::ContainerBox& b = c.edit_box();
    b.margin = style.margin;
    b.border_color = resolve_border_side_colors(style, style.color);
    b.border_width = style.border_width;
    // Horizontal radii fill slots 0 to 3 and vertical ones 4 to 7, so corner 2 has its pair in
    // slots 2 and 6.
    for (std::size_t i = 0; i < 4; ++i) {
      b.border_radius[i] = style.border_radius.horizontal[i];
      b.border_radius[4 + i] = style.border_radius.vertical[i];
    }
    // An outline without a colour of its own takes the element's text colour.
    b.outline_color = style.outline_color.value_or(style.color);
    b.outline_style = drawn_style(style.outline_style);
    b.outline_visible = style.outline_visible;
    b.outline_width = style.outline_width;
    b.outline_offset = style.outline_offset;
    b.padding = style.padding;
    b.box_sizing = style.box_sizing;
    b.width = style.width;
    b.max_width = style.max_width;
    b.min_width = style.min_width;
    b.height = style.height;
    b.min_height = style.min_height;
    b.max_height = style.max_height;
    b.background = style.background;
    for (std::size_t i = 0; i < 4; ++i) b.border_style[i] = drawn_style(style.border_style[i]);
  }

  c = std::move(c).with_background_layers(style.background_layers, style.background_sizes,
                                          style.background_positions, style.background_repeats,
                                          style.background_origins, style.background_clips);
  c.edit_box().background_blend_modes = style.background_blend_modes;
  // Needs both a table and its image sources; without them the container gets no drawings. The map
  // is made at the first image layer, so a box with only other kinds of layer passes on a null
  // pointer, and an image without SVG text adds no entry.
  if (boxes != nullptr && boxes->image_sources != nullptr) {
    // Drawings are read here, with the story's images, so that a file both
    // name is read once.
    std::shared_ptr<layout::BackgroundDrawings> drawings;
    for (const canvas::BackgroundPaint& paint : style.background_layers) {
      const auto* image = std::get_if<canvas::background::Image>(&paint.v);
      if (image == nullptr) continue;
      if (!drawings) drawings = std::make_shared<layout::BackgroundDrawings>();
      if (auto text = assets::shared_svg_source_text(*boxes->image_sources, boxes->bundle, image->source))
        drawings->emplace(image->source, std::move(text));
    }
    c.set_background_drawings(std::move(drawings));
  }
  // The reference box is written only along with a path, so boxes without a clip path do not
  // differ by it and can still share a record.
  if (style.clip_path) {
    c = std::move(c).with_clip_path(style.clip_path.as_optional());
    c.edit_box().clip_path_box = style.clip_path_box;
  }
  // Box shadows are the container's to paint like the rest of the box.
  c = std::move(c).with_box_shadows(style.box_shadow);
  c = std::move(c).with_filter(style.paint_filter);
  c = std::move(c).with_backdrop_filter(style.backdrop_filter);
  // Taken after the last with_ call, since each of those reassigns the container. Its contents are
  // moved into the table at the end, so nothing may read it after that.
  layout::ContainerBox& last = c.edit_box();
  last.will_change_backdrop_root = style.will_change_backdrop_root;
  last.mask_backdrop_root = style.mask_backdrop_root;
  last.isolation = style.isolation;
  last.mix_blend_mode = style.mix_blend_mode;
  last.opacity = clamped_opacity(style.opacity);
  last.transforms = style.transform;
  last.transform_origin = style.transform_origin;
  last.overflow = style.overflow;
  // Visibility and break rules sit on the container, not in the box, so boxes that differ only in
  // these still share one record.
  c.visible = style.visibility == style::Visibility::Visible;
  c.break_props = break_props_of(style);
  // Most boxes of a story are alike: one record for each distinct one.
  c.set_box(layout::share_container_box(boxes, std::move(last)));
  return c;
}

std::unique_ptr<layout::ContainerFlowable> build_block_children(std::vector<LayoutItem> items,
                                                                const style::ComputedStyle& style,
                                                                std::optional<std::string_view> role,
                                                                layout::ContainerBoxTable* boxes) {
  // Tests the item count, not what the items draw: a single kept space is enough to take the full
  // path below, giving a container with no children.
  if (items.empty() && has_plain_box(style)) {
    if (style.break_before == style::BreakValue::Auto && style.break_after == style::BreakValue::Auto) {
      return nullptr;
    }
    auto c = std::make_unique<layout::ContainerFlowable>(std::vector<layout::FlowablePtr>{}, style.font_size,
                                                         style.root_font_size);
    set_flags_and_breaks(*c, style, boxes);
    if (role) *c = std::move(*c).with_tag_role(*role);
    return c;
  }
  // Only a positive height in points sets a floor for the rows: 20pt gives rows at least 20pt
  // tall, while auto, 50% or 0pt gives none.
  std::optional<canvas::Pt> min_row_height;
  if (style.height.kind == style::Length::Kind::Pt && style.height.mix.pt > canvas::Pt()) {
    min_row_height = style.height.mix.pt;
  }
  layout::ContainerFlowable c = build_box_container(
      push_child_flowable(std::move(items), min_row_height, layout::resolve_text_align(style.text_align, style.direction)),
      style, boxes);
  if (role) c = std::move(c).with_tag_role(*role);
  return std::make_unique<layout::ContainerFlowable>(std::move(c));
}

// The flex values go on the item rather than into the container, so they are lost if the flowable
// is taken out of its item.
void build_tagged_group(std::vector<LayoutItem>& out, std::vector<LayoutItem> items, const style::ComputedStyle& style,
                        std::optional<std::string_view> role, layout::ContainerBoxTable* boxes) {
  std::unique_ptr<layout::ContainerFlowable> c = build_block_children(std::move(items), style, role, boxes);
  if (!c) return;
  LayoutItem item;
  item.kind = LayoutItemKind::Block;
  item.flex_grow = style.flex_grow;
  item.flex_shrink = style.flex_shrink;
  item.order = 0;
  item.flowable = std::move(c);
  item.flex_basis = flex_basis_of(style);
  out.push_back(std::move(item));
}

}  // namespace qv::html
