#include "html/story/block.h"

#include <cmath>
#include <utility>

#include "html/story/services.h"
#include "layout/flex/inline_block.h"

namespace qv::html {

namespace {

layout::InlineItemAlign row_align(std::uint8_t code) {
  switch (code) {
    case 0: return layout::InlineItemAlign::Top;
    case 1: return layout::InlineItemAlign::Middle;
    default: return layout::InlineItemAlign::Bottom;
  }
}

style::LineStyle drawn_style(std::uint8_t code) {
  // None and hidden sides have zero width already; they draw as solid.
  return code < style::variant_count<style::LineStyle> ? static_cast<style::LineStyle>(code)
                                                         : style::LineStyle::Solid;
}

// A NaN opacity counts as opaque; the rest is clamped to 0..1.
float clamped_opacity(float opacity) {
  if (std::isnan(opacity)) return 1.0f;
  return opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
}

bool positioned_or_transformed(const style::ComputedStyle& style) {
  return style.position != style::Position::Static || !style.transform.empty();
}

// The few properties an empty plain box that forces a break still carries.
void set_flags_and_breaks(layout::ContainerFlowable& c, const style::ComputedStyle& style) {
  c.containing_block = positioned_or_transformed(style);
  c.transforms = style.transform;
  c.transform_origin = style.transform_origin;
  c.visible = style.visibility == style::Visibility::Visible;
  c.break_props = break_props_of(style);
}

}  // namespace

void push_child_flowable(std::vector<layout::FlowablePtr>& out, std::vector<LayoutItem> items,
                         std::optional<canvas::Pt> min_row_height) {
  std::vector<layout::InlineBlockItem> run;
  const auto flush = [&] {
    if (run.empty()) return;
    out.push_back(std::make_unique<layout::InlineBlockLayoutFlowable>(std::move(run), min_row_height));
    run.clear();
  };
  for (LayoutItem& item : items) {
    if (!item.flowable) continue;
    if (item.kind == LayoutItemKind::Inline) {
      run.push_back(layout::InlineBlockItem{std::move(item.flowable), row_align(item.row_alignment)});
    } else {
      flush();
      out.push_back(std::move(item.flowable));
    }
  }
  flush();
}

std::vector<layout::FlowablePtr> push_child_flowable(std::vector<LayoutItem> items,
                                                     std::optional<canvas::Pt> min_row_height) {
  std::vector<layout::FlowablePtr> out;
  push_child_flowable(out, std::move(items), min_row_height);
  return out;
}

bool has_plain_box(const style::ComputedStyle& style) {
  const style::Length zero = style::Length::zero();
  for (const style::Length& r : style.border_radius.horizontal) {
    if (!(r == zero)) return false;
  }
  for (const style::Length& r : style.border_radius.vertical) {
    if (!(r == zero)) return false;
  }
  for (const style::Length& w : style.border_width) {
    if (!(w == zero)) return false;
  }
  return style.width.kind == style::Length::Kind::Auto && style.height.kind == style::Length::Kind::Auto &&
         !style.background && !style.background_paint && !style.clip_path && !style.paint_filter &&
         !style.backdrop_filter && !style.will_change_backdrop_root && !style.mask_backdrop_root &&
         style.mix_blend_mode == style::BlendMode::Normal && !style.isolation &&
         clamped_opacity(style.opacity) >= 0.999999f && !style.outline_visible;
}

layout::ContainerFlowable build_box_container(std::vector<layout::FlowablePtr> children,
                                              const style::ComputedStyle& style) {
  layout::ContainerFlowable c(std::move(children), style.font_size, style.root_font_size);
  c.containing_block = positioned_or_transformed(style);
  c.margin = style.margin;
  c.border_color = resolve_border_side_colors(style, style.color);
  c.border_width = style.border_width;
  for (std::size_t i = 0; i < 4; ++i) {
    c.border_radius[i] = style.border_radius.horizontal[i];
    c.border_radius[4 + i] = style.border_radius.vertical[i];
  }
  c.outline_color = style.outline_color.value_or(style.color);
  c.outline_style = drawn_style(style.outline_style);
  c.outline_visible = style.outline_visible;
  c.outline_width = style.outline_width;
  c.outline_offset = style.outline_offset;
  c.padding = style.padding;
  c.box_sizing = style.box_sizing;
  c.width = style.width;
  c.max_width = style.max_width;
  c.min_width = style.min_width;
  c.height = style.height;
  c.min_height = style.min_height;
  c.max_height = style.max_height;
  c.background = style.background;
  for (std::size_t i = 0; i < 4; ++i) c.border_style[i] = drawn_style(style.border_style[i]);

  c = std::move(c).with_background_layers(style.background_layers, style.background_sizes,
                                          style.background_positions, style.background_repeats,
                                          style.background_origins, style.background_clips);
  c.background_blend_modes = style.background_blend_modes;
  if (style.clip_path) {
    c = std::move(c).with_clip_path(style.clip_path.as_optional());
    c.clip_path_box = style.clip_path_box;
  }
  // Box shadows are the container's to paint like the rest of the box.
  c = std::move(c).with_box_shadows(style.box_shadow);
  c = std::move(c).with_filter(style.paint_filter);
  c = std::move(c).with_backdrop_filter(style.backdrop_filter);
  c.will_change_backdrop_root = style.will_change_backdrop_root;
  c.mask_backdrop_root = style.mask_backdrop_root;
  c.isolation = style.isolation;
  c.mix_blend_mode = style.mix_blend_mode;
  c.opacity = clamped_opacity(style.opacity);
  c.transforms = style.transform;
  c.transform_origin = style.transform_origin;
  c.overflow = style.overflow;
  c.visible = style.visibility == style::Visibility::Visible;
  c.break_props = break_props_of(style);
  return c;
}

std::unique_ptr<layout::ContainerFlowable> build_block_children(std::vector<LayoutItem> items,
                                                                const style::ComputedStyle& style,
                                                                std::optional<std::string_view> role) {
  if (items.empty() && has_plain_box(style)) {
    if (style.break_before == style::BreakValue::Auto && style.break_after == style::BreakValue::Auto) {
      return nullptr;
    }
    auto c = std::make_unique<layout::ContainerFlowable>(std::vector<layout::FlowablePtr>{}, style.font_size,
                                                         style.root_font_size);
    set_flags_and_breaks(*c, style);
    if (role) *c = std::move(*c).with_tag_role(*role);
    return c;
  }
  std::optional<canvas::Pt> min_row_height;
  if (style.height.kind == style::Length::Kind::Pt && style.height.mix.pt > canvas::Pt()) {
    min_row_height = style.height.mix.pt;
  }
  layout::ContainerFlowable c = build_box_container(push_child_flowable(std::move(items), min_row_height), style);
  if (role) c = std::move(c).with_tag_role(*role);
  return std::make_unique<layout::ContainerFlowable>(std::move(c));
}

void build_tagged_group(std::vector<LayoutItem>& out, std::vector<LayoutItem> items, const style::ComputedStyle& style,
                        std::optional<std::string_view> role) {
  std::unique_ptr<layout::ContainerFlowable> c = build_block_children(std::move(items), style, role);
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
