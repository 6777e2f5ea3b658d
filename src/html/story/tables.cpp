// The walker's branch for a `table` element: its captions, the table from
// the table builder with its role and table box, and the untagged box that
// holds them and carries the element's box styling.
#include <memory>
#include <string>
#include <utility>

#include "html/story/block.h"
#include "html/story/match.h"
#include "html/story/services.h"
#include "html/story/table_build.h"
#include "html/story/tables.h"
#include "html/story/text.h"
#include "html/story/text_content.h"
#include "layout/container/container.h"
#include "layout/paragraph/paragraph.h"

namespace qv::html {

namespace {

// One caption child: its box goes to the top or the bottom list, or nothing
// when it is not displayed or holds only white space.
[[gnu::noinline]] void build_caption(NodeId caption, const style::ComputedStyle& table_style, StoryWalkContext& ctx,
                                     std::vector<layout::FlowablePtr>& top,
                                     std::vector<layout::FlowablePtr>& bottom) {
  const Dom& dom = ctx.dom;
  // The store numbers the table's children in one scan and keeps their
  // records: many captions are placed in constant time each.
  std::unique_ptr<ElementSnapshot> own;
  style::MatchElement* record = nullptr;
  if (ctx.snapshots != nullptr) {
    record = &ctx.snapshots->snapshot(caption);
  } else {
    own = build_match_element(dom, caption, ctx.stylesheet);
    record = &own->match();
  }
  const std::unique_ptr<style::ComputedStyle> style =
      table_build::compute_style(ctx, *record, table_style, dom.attribute(caption, "style"));
  if (style->display == style::Display::None) return;
  std::unique_ptr<layout::ContainerFlowable> box = table_build::build_caption_box(caption, *record, *style, ctx);
  if (!box) return;
  (style->caption_side == style::CaptionSide::Bottom ? bottom : top).push_back(std::move(box));
}

layout::TableLayoutMode table_layout_mode(const style::ComputedStyle& style) {
  if (style.table_layout != 1) return layout::TableLayoutMode::Auto;
  using Kind = style::Length::Kind;
  const Kind width = style.width.kind;
  if (width == Kind::Auto || width == Kind::Inherit || width == Kind::Initial) return layout::TableLayoutMode::Auto;
  return layout::TableLayoutMode::Fixed;
}

// The role and the table box from the element's style.
[[gnu::noinline]] std::unique_ptr<layout::TableFlowable> finish_table_box(
    std::unique_ptr<layout::TableFlowable> flowable,
                                                                          const style::ComputedStyle& style) {
  *flowable = std::move(*flowable).with_tag_role("Table");
  flowable->border_spacing_x = style.border_spacing[0];
  flowable->border_spacing_y = style.border_spacing[1];
  flowable->border_widths = style.border_width;
  flowable->border_styles = table_build::table_line_styles(style);
  flowable->border_hidden = table_build::hidden_sides(style);
  flowable->border_colors = resolve_border_side_colors(style, style.color);
  flowable->font_size = style.font_size;
  flowable->root_font_size = style.root_font_size;
  flowable->separate_borders = style.border_collapse != 0;
  flowable->rtl = style.direction == style::Direction::Rtl;
  flowable->mode = table_layout_mode(style);
  // An inline table is an atomic inline box: as wide as its content asks.
  flowable->shrink_to_fit = style.display == style::Display::InlineTable;
  // A height is a least height for the rows (a percentage of an unknown
  // height counts as none).
  if (const std::optional<style::Length> height = table_build::width_of(style.height)) {
    flowable->min_height = std::max(canvas::Pt(), height->resolve(canvas::Pt(), style.font_size, style.root_font_size));
  }
  return flowable;
}

// The untagged wrapper with the element's box; collapsed borders are drawn
// by the table itself.
[[gnu::noinline]] std::unique_ptr<layout::ContainerFlowable> make_wrapper(std::vector<layout::FlowablePtr> children,
                                                                          const style::ComputedStyle& style,
                                                                          layout::ContainerBoxTable* boxes) {
  auto wrapper = std::make_unique<layout::ContainerFlowable>(build_box_container(std::move(children), style, boxes));
  if (style.border_collapse == 0) wrapper->edit_box().border_width = layout::kZeroSides;
  // The table's height is a least height, which its rows take up: a box of
  // that fixed height would let taller rows run into what follows.
  if (style.height.kind != style::Length::Kind::Auto) wrapper->edit_box().height = style::Length::auto_();
  return wrapper;
}

}  // namespace

namespace table_build {

std::unique_ptr<layout::ContainerFlowable> build_caption_box(NodeId caption, const style::MatchElement& record,
                                                             const style::ComputedStyle& style,
                                                             StoryWalkContext& ctx) {
  std::string text;
  const ElementLanguageScope language(caption, ctx);
  {
    ChainEntry chain(ctx, record);
    const InlineLanguageMarks marks(ctx);
    text = shown_text(caption, style, style.white_space, ctx);
  }
  if (ctx.snapshots != nullptr) ctx.snapshots->release_children(caption);
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.empty()) return nullptr;
  if (!layout::white_space_preserves_spaces(style.white_space)) text = std::string(trimmed);
  text = apply_text_transform(text, style.text_transform);
  std::vector<LayoutItem> items;
  // One Caption element: the text carries the tag, its box none.
  items.push_back(text_paragraph_item(std::move(text), style, "Caption", ctx));
  return build_block_children(std::move(items), style, std::nullopt, ctx.container_boxes);
}

}  // namespace table_build

LayoutItem build_table_element_branch(NodeId table, const style::ComputedStyle& style, const style::MatchElement&,
                                      StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  std::vector<layout::FlowablePtr> top;
  std::vector<layout::FlowablePtr> bottom;
  for (NodeId child = dom.node(table).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_element(child) && dom.local_name(child) == "caption") build_caption(child, style, ctx, top, bottom);
  }

  std::vector<layout::FlowablePtr> children = std::move(top);
  std::unique_ptr<layout::TableFlowable> grid = finish_table_box(table_build::build_table_flowable(table, style, ctx), style);
  // The box around the table carries its tag, so that the captions are
  // the Table's own children.
  grid->tag_outer = false;
  grid->tag_lang = ctx.content_lang;
  children.push_back(std::move(grid));
  for (layout::FlowablePtr& caption : bottom) children.push_back(std::move(caption));

  LayoutItem item;
  item.flex_grow = style.flex_grow;
  item.flex_shrink = style.flex_shrink;
  auto wrapper = make_wrapper(std::move(children), style, ctx.container_boxes);
  wrapper->role = std::make_shared<const std::string>("Table");
  wrapper->tag_lang = ctx.content_lang;
  item.flowable = std::move(wrapper);
  item.flex_basis = flex_basis_of(style);
  return item;
}

}  // namespace qv::html
