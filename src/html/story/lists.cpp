// Lists, list items and definition lists.
#include "html/story/lists.h"

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "html/story/block.h"
#include "html/story/counters.h"
#include "html/story/generated.h"
#include "html/story/markers.h"
#include "html/story/match.h"
#include "html/story/replaced.h"
#include "html/story/text.h"
#include "html/story/text_content.h"
#include "layout/container/container.h"
#include "layout/list_item.h"
#include "layout/spacer.h"
#include "style/cascade/style_walk.h"
#include "style/resolve/record_apply.h"

namespace qv::html {
namespace {

using style::Display;

constexpr std::string_view kListItemCounter = "list-item";
constexpr std::string_view kRoleListItem = "LI";
constexpr std::string_view kRoleLabel = "Lbl";
constexpr std::string_view kRoleBody = "LBody";

bool is_list_item_display(Display display) {
  return display == Display::ListItem || display == Display::InlineListItem;
}

// Items with these displays are set in rows and get no marker.
bool is_inline_level_item(Display display) {
  return display == Display::Inline || display == Display::InlineBlock || display == Display::InlineTable ||
         display == Display::InlineFlex || display == Display::InlineGrid;
}

bool increments_list_item(const style::ComputedStyle& style) {
  for (const style::CounterEntry& entry : style.counter_increment) {
    if (entry.name == kListItemCounter) return true;
  }
  return false;
}

// Everything an element's descendants need while they are built: its record
// on the ancestor stack (and in the sharing cache while that still follows
// the stack), one more nesting level, and afterwards the release of its
// children's records from the walk's store.
class ChildScope {
 public:
  ChildScope(StoryWalkContext& ctx, NodeId element, const style::MatchElement& record)
      : ctx_(ctx), element_(element), record_(record), walk_(usable_style_walk(ctx)), depth_(ctx) {
    ctx_.ancestors.push_back(&record_);
    if (walk_ != nullptr) walk_->enter(record_);
  }
  ~ChildScope() {
    if (walk_ != nullptr) walk_->leave(record_);
    ctx_.ancestors.pop_back();
    if (ctx_.snapshots != nullptr) ctx_.snapshots->release_children(element_);
  }
  ChildScope(const ChildScope&) = delete;
  ChildScope& operator=(const ChildScope&) = delete;

 private:
  StoryWalkContext& ctx_;
  NodeId element_;
  const style::MatchElement& record_;
  style::StyleWalk* walk_;
  WalkDepthGuard depth_;
};

// RAII: the ancestor stack cut back to a shorter prefix, restored after.
class AncestorPrefix {
 public:
  AncestorPrefix(StoryWalkContext& ctx, std::size_t length) : ctx_(ctx) {
    if (length < ctx_.ancestors.size()) {
      removed_.assign(ctx_.ancestors.begin() + static_cast<std::ptrdiff_t>(length), ctx_.ancestors.end());
      ctx_.ancestors.resize(length);
    }
  }
  ~AncestorPrefix() { ctx_.ancestors.insert(ctx_.ancestors.end(), removed_.begin(), removed_.end()); }
  AncestorPrefix(const AncestorPrefix&) = delete;
  AncestorPrefix& operator=(const AncestorPrefix&) = delete;

 private:
  StoryWalkContext& ctx_;
  std::vector<const style::MatchElement*> removed_;
};

// A list item's marker: none, a picture, or a text.
using Marker = std::variant<std::monostate, layout::FlowablePtr, std::string>;

// The ::marker content when a rule gives one; otherwise the list-style-image
// picture, else the list-style-type text. A ::marker rule that sets no
// content (a colour, say) keeps the ordinary marker; an explicitly empty
// content removes it. `ctx.ancestors` ends with the item's parent.
Marker choose_marker(NodeId element, const style::MatchElement& match, const style::ComputedStyle& style,
                     bool ordered, std::uint64_t value, StoryWalkContext& ctx) {
  MarkerContent content = marker_content_text(element, match, style, ctx);
  if (content.kind == MarkerContent::Kind::Text) {
    if (content.text.empty()) return std::monostate{};
    return std::move(content.text);
  }
  if (layout::FlowablePtr image =
          build_list_image_marker(style, ctx.assets, ctx.svg_form_xobjects, ctx.svg_raster_fallback,
                                  ctx.image_sources, ctx.warnings)) {
    return image;
  }
  if (std::optional<std::string> text = format_list_marker(style, ordered, value)) return std::move(*text);
  return std::monostate{};
}

// The shared, immutable texts of the two roles list containers carry.
const std::shared_ptr<const std::string>& role_text(std::string_view role) {
  static const std::shared_ptr<const std::string> item = std::make_shared<const std::string>(kRoleListItem);
  static const std::shared_ptr<const std::string> body = std::make_shared<const std::string>(kRoleBody);
  return role == kRoleListItem ? item : body;
}

// The body of a list item: its child flowables with the item's font sizes,
// positioned and visible flags and break rules, and nothing of its box,
// which the "LI" group around it carries.
layout::FlowablePtr list_body_container(std::vector<layout::FlowablePtr> children, const style::ComputedStyle& style) {
  auto body = std::make_unique<layout::ContainerFlowable>(std::move(children), style.font_size, style.root_font_size);
  body->containing_block = style.position != style::Position::Static || !style.transform.empty();
  body->visible = style.visibility == style::Visibility::Visible;
  body->break_props = break_props_of(style);
  body->role = role_text(kRoleBody);
  return body;
}

// The last text marker of a list, which the next item that shows a marker
// in the same settings draws too when it shows the same text, and else
// takes as the model of an item that keeps only its own text.
struct MarkerShare {
  std::shared_ptr<const layout::Paragraph> paragraph;
};

bool same_language_runs(const layout::Paragraph& a, const layout::Paragraph& b) {
  const std::vector<layout::LanguageRun>* ra = a.language_runs();
  const std::vector<layout::LanguageRun>* rb = b.language_runs();
  return ra == rb || (ra != nullptr && rb != nullptr && *ra == *rb);
}

// Everything but the text.
bool same_marker_settings(const layout::Paragraph& a, const layout::Paragraph& b) {
  return a.style() == b.style() && a.text_align == b.text_align &&
         a.text_align_last == b.text_align_last && a.preserve_spaces == b.preserve_spaces &&
         a.no_wrap == b.no_wrap && a.break_props == b.break_props &&
         a.font_registry() == b.font_registry() && (a.tag_role() == nullptr) == (b.tag_role() == nullptr) &&
         (a.tag_role() == nullptr || *a.tag_role() == *b.tag_role()) &&
         (a.tag_lang() == nullptr) == (b.tag_lang() == nullptr) &&
         (a.tag_lang() == nullptr || *a.tag_lang() == *b.tag_lang()) && a.break_long_words == b.break_long_words &&
         a.continuation() == b.continuation();
}

// An item's marker: a flowable, and for a numbered item that shows its own
// text in the settings of the list's model, that text (the flowable is then
// the model).
struct ItemMarker {
  std::shared_ptr<const layout::Flowable> flowable;
  std::optional<std::string> own_text;
};

// The marker of an item: the share's paragraph where it shows the same,
// its own text in the share's settings where only the text differs, else
// the item's own paragraph (the share's model from then on).
ItemMarker shared_text_marker(std::shared_ptr<const layout::Paragraph> paragraph, MarkerShare& share) {
  if (share.paragraph && same_marker_settings(*share.paragraph, *paragraph)) {
    if (paragraph->text() == share.paragraph->text() && same_language_runs(*paragraph, *share.paragraph)) {
      return {share.paragraph, std::nullopt};
    }
    if (paragraph->language_runs() == nullptr && share.paragraph->language_runs() == nullptr) {
      return {share.paragraph, paragraph->text()};
    }
  }
  share.paragraph = paragraph;
  return {std::move(paragraph), std::nullopt};
}

// The marker of an item in the share's settings, taken without a paragraph
// of the item's own when its marker paragraph would have exactly those
// settings (what make_text_paragraph gives for the text, the style and the
// role "Lbl"): the share's paragraph, with the item's own text where it
// differs. Nothing when the settings differ or the text has language marks.
ItemMarker marker_in_share_settings(std::string& text, const style::ComputedStyle& style, const StoryWalkContext& ctx,
                                    const MarkerShare& share) {
  if (!share.paragraph) return {};
  const layout::Paragraph& model = *share.paragraph;
  if (model.language_runs() != nullptr || text.find(kLanguageOpen) != std::string::npos ||
      text.find(kLanguageClose) != std::string::npos) {
    return {};
  }
  style::TextStyle run = style.text_style();
  if (style.overflow == style::Overflow::Visible) run.text_overflow = style::TextOverflow::Clip;
  const std::shared_ptr<const std::string>& lang = ctx.content_lang;
  const bool same = model.style() == run &&
                    model.text_align == layout::resolve_text_align(style.text_align, style.direction) &&
                    model.text_align_last ==
                        layout::resolve_text_align_last(style.text_align_last, style.text_align, style.direction) &&
                    model.preserve_spaces == layout::white_space_preserves_spaces(style.white_space) &&
                    model.no_wrap == (style.text_wrap_mode == style::TextWrapMode::NoWrap) &&
                    model.break_props == break_props_of(style) && model.font_registry() == ctx.fonts &&
                    !model.break_long_words && !model.continuation() && model.tag_role() != nullptr &&
                    *model.tag_role() == kRoleLabel && (model.tag_lang() == nullptr) == (lang == nullptr) &&
                    (lang == nullptr || *model.tag_lang() == *lang);
  if (!same) return {};
  {
    StoryPerfSpan span(ctx);
    report_glyphs(ctx.glyph_report, ctx.fonts.get(), run, text);
  }
  if (text == model.text()) return {share.paragraph, std::nullopt};
  return {share.paragraph, std::move(text)};
}

// The marker (when not used up) and the body side by side, or the body
// alone. A body of one child whose box the item leaves plain is that child
// itself, tagged by the item.
layout::FlowablePtr join_marker_and_body(Marker marker, std::vector<layout::FlowablePtr> children,
                                         const style::ComputedStyle& style, const StoryWalkContext& ctx,
                                         MarkerShare* share) {
  ItemMarker item_marker;
  if (auto* image = std::get_if<layout::FlowablePtr>(&marker)) {
    item_marker.flowable = std::move(*image);
  } else if (auto* text = std::get_if<std::string>(&marker)) {
    if (share != nullptr) item_marker = marker_in_share_settings(*text, style, ctx, *share);
    if (!item_marker.flowable) {
      std::shared_ptr<const layout::Paragraph> paragraph =
          make_text_paragraph(std::move(*text), style, kRoleLabel, ctx);
      if (share != nullptr) {
        item_marker = shared_text_marker(std::move(paragraph), *share);
      } else {
        item_marker.flowable = std::move(paragraph);
      }
    }
  }
  if (!item_marker.flowable) return list_body_container(std::move(children), style);
  const bool plain_body = style.position == style::Position::Static && style.transform.empty() &&
                          style.visibility == style::Visibility::Visible;
  const bool body_is_child = children.size() == 1 && plain_body;
  auto item = std::make_unique<layout::ListItemFlowable>(
      std::move(item_marker.flowable),
      body_is_child ? std::move(children.front()) : list_body_container(std::move(children), style),
      layout::kListMarkerGap);
  if (item_marker.own_text) {
    // The model is the share's paragraph, which the flowable just moved in.
    item->set_marker_text(share->paragraph, *item_marker.own_text);
  }
  item->set_break_props(break_props_of(style));
  item->rtl = style.direction == style::Direction::Rtl;
  if (body_is_child) item->body_role = layout::ItemTag::Role::Body;
  return item;
}

// The one paragraph of an inside marker followed by inline-only content.
// Text-transform applies to the marker too.
layout::FlowablePtr inside_marker_paragraph(std::string marker, NodeId element, const style::ComputedStyle& style,
                                            StoryWalkContext& ctx) {
  TextShows shows = TextShows::AsStyled;
  const std::string shown = shown_text(element, style, style.white_space, ctx, &shows);
  // A hidden item shows no marker, even where a descendant's text shows.
  std::string text = shows == TextShows::VisibleInside ? std::string() : std::move(marker);
  text += shown;
  std::unique_ptr<style::ComputedStyle> copy;
  return make_text_paragraph(apply_text_transform(text, style.text_transform), shown_style(style, shows, copy),
                             kRoleBody, ctx);
}

// The item flowable as a Block item with the item's basis.
LayoutItem list_item_layout_item(layout::FlowablePtr flowable, const style::ComputedStyle& style) {
  LayoutItem item = block_item(std::move(flowable));
  item.flex_basis = flex_basis_of(style);
  return item;
}

// An inline-level item's "LI" box as one Inline item; nothing when no box is
// built.
void push_inline_group(std::vector<LayoutItem>& out, LayoutItem item, const style::ComputedStyle& style,
                       layout::ContainerBoxTable* boxes) {
  std::vector<LayoutItem> items;
  items.push_back(std::move(item));
  std::unique_ptr<layout::ContainerFlowable> group =
      build_block_children(std::move(items), style, kRoleListItem, boxes);
  if (!group) return;
  LayoutItem inline_item;
  inline_item.kind = LayoutItemKind::Inline;
  inline_item.row_alignment = inline_box_alignment_of(style.vertical_align);
  // The item's own font size stands for its parent's here.
  inline_item.row_raise = baseline_raise_of(style, style.font_size);
  inline_item.flex_grow = style.flex_grow;
  inline_item.flex_shrink = style.flex_shrink;
  inline_item.flowable = std::move(group);
  inline_item.flex_basis = flex_basis_of(style);
  out.push_back(std::move(inline_item));
}

// An item box that draws nothing and takes no room of its own: no
// container is needed for it.
bool is_bare_item_box(const style::ComputedStyle& style) {
  const style::Length zero = style::Length::zero();
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(style.margin[i] == zero) || !(style.padding[i] == zero)) return false;
  }
  return has_plain_box(style) && style.position == style::Position::Static && style.transform.empty() &&
         style.visibility == style::Visibility::Visible && style.overflow == style::Overflow::Visible &&
         style.min_height.kind == style::Length::Kind::Auto && style.max_height.kind == style::Length::Kind::Auto &&
         style.min_width.kind == style::Length::Kind::Auto && style.max_width.kind == style::Length::Kind::Auto;
}

void push_block_group(std::vector<LayoutItem>& out, LayoutItem item, const style::ComputedStyle& style,
                      layout::ContainerBoxTable* boxes) {
  if (auto* list_item = dynamic_cast<layout::ListItemFlowable*>(item.flowable.get());
      list_item != nullptr && is_bare_item_box(style)) {
    list_item->role = layout::ItemTag::Role::ListItem;
    item.flex_grow = style.flex_grow;
    item.flex_shrink = style.flex_shrink;
    out.push_back(std::move(item));
    return;
  }
  std::vector<LayoutItem> items;
  items.push_back(std::move(item));
  build_tagged_group(out, std::move(items), style, kRoleListItem, boxes);
}

// An optional leading "+", then decimal digits only, fitting 64 bits, after
// trimming Unicode white space.
std::optional<std::uint64_t> parse_list_start(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The numbering of one list: the next item's number and its direction.
struct ListNumbering {
  std::uint64_t next = 1;
  bool reversed = false;

  void advance() {
    if (reversed) {
      if (next > 0) --next;
    } else if (next != std::numeric_limits<std::uint64_t>::max()) {
      ++next;
    }
  }
};

// One list item of a `ul` or `ol` (display neither None nor Contents).
// `ctx.ancestors` ends with the list.
void build_list_member(std::vector<LayoutItem>& out, NodeId element, style::MatchElement& match,
                       const style::ComputedStyle& style, bool ordered, ListNumbering& numbering,
                       MarkerShare* share, StoryWalkContext& ctx) {
  const std::vector<std::string> opened = enter_element_counters(element, style, match, ctx);
  if (!increments_list_item(style)) counter_increment(ctx.counters, kListItemCounter, 1);

  // An item's value attribute renumbers it and the items after it.
  if (ordered) {
    if (auto value = ctx.dom.attribute(element, "value")) {
      if (auto parsed = parse_list_start(*value)) numbering.next = *parsed;
    }
  }
  const bool inline_level = is_inline_level_item(style.display);
  Marker marker;
  if (!inline_level) marker = choose_marker(element, match, style, ordered, numbering.next, ctx);
  numbering.advance();

  // The item is walked here, not by the walker: its language too.
  const ElementLanguageScope language(element, ctx);
  layout::FlowablePtr flowable;
  {
    ChildScope scope(ctx, element, match);
    auto* marker_text = std::get_if<std::string>(&marker);
    if (marker_text != nullptr && style.list_style_position == style::ListStylePosition::Inside &&
        has_only_inline_content(element, style, ctx)) {
      flowable = inside_marker_paragraph(std::move(*marker_text), element, style, ctx);
    } else {
      std::vector<LayoutItem> items;
      walk_children(items, element, style, ctx);
      if (!items.empty()) {
        std::vector<layout::FlowablePtr> children = push_child_flowable(
            std::move(items), std::nullopt, layout::resolve_text_align(style.text_align, style.direction));
        if (!children.empty()) flowable = join_marker_and_body(std::move(marker), std::move(children), style, ctx, share);
      }
    }
  }
  if (flowable) {
    const std::size_t first = out.size();
    LayoutItem item = list_item_layout_item(std::move(flowable), style);
    if (inline_level) {
      push_inline_group(out, std::move(item), style, ctx.container_boxes);
    } else {
      push_block_group(out, std::move(item), style, ctx.container_boxes);
    }
    if (language.changed()) tag_containers_with_language(out, ctx.content_lang, first);
  }
  counters_leave(ctx.counters, opened);
}

}  // namespace

void build_list(std::vector<LayoutItem>& out, NodeId list, const style::ComputedStyle& list_style,
                StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  const bool ordered = dom.local_name(list) == "ol";
  ListNumbering numbering;
  MarkerShare marker_share;
  if (ordered) {
    numbering.reversed = dom.attribute(list, "reversed").has_value();
    std::optional<std::uint64_t> start;
    if (auto text = dom.attribute(list, "start")) start = parse_list_start(*text);
    if (numbering.reversed) {
      // Counting down from the start, else from the number of items.
      if (start) {
        numbering.next = *start;
      } else {
        numbering.next = 0;
        for (NodeId child = dom.node(list).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
          if (dom.is_element(child) && dom.local_name(child) == "li") ++numbering.next;
        }
      }
    } else if (start) {
      numbering.next = *start == 0 ? 1 : *start;
    }
  }

  // The records of the list's children: from the walk's store when there
  // is one (the walker releases them after the list), else built here.
  std::unique_ptr<ChildSnapshots> own_records;
  if (ctx.snapshots == nullptr) {
    own_records = std::make_unique<ChildSnapshots>(dom, list, ctx.stylesheet.has_sibling_selectors,
                                                   ctx.stylesheet.names);
  }
  // Most children give one item each: room for them at once rather than
  // growth by doubling, which holds up to three times as much while a long
  // list is built.
  std::size_t element_children = 0;
  for (NodeId child = dom.node(list).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_element(child)) ++element_children;
  }
  out.reserve(out.size() + element_children);
  for (NodeId child = dom.node(list).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    // Text and elements that are not list items are laid out in place.
    if (!dom.is_element(child)) {
      walk_node(out, child, list_style, ctx);
      continue;
    }
    // A member's record is dropped once it is built (unless later siblings
    // view it), so that a long list holds one record at a time, as other
    // parents do; elements walked in place drop theirs themselves.
    struct ReleaseRecord {
      StoryWalkContext& ctx;
      ChildSnapshots* own;
      NodeId node;
      ~ReleaseRecord() {
        if (own != nullptr) {
          own->release(node);
        } else if (ctx.snapshots != nullptr) {
          ctx.snapshots->release(node);
        }
      }
    } release_record{ctx, own_records.get(), child};
    style::MatchElement& match = own_records ? own_records->get(child) : ctx.snapshots->snapshot(child);
    // On the heap: the record is large and lists nest through this frame.
    auto style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
        match, list_style, dom.attribute(child, "style"), ctx.ancestors, usable_style_walk(ctx)));
    apply_auto_direction(dom, child, *style);
    style::set_container_state(match, *style);

    if (match.tag != "li" && !is_list_item_display(style->display)) {
      walk_node(out, child, list_style, ctx);
      continue;
    }
    if (style->display == Display::None) continue;
    if (style->display == Display::Contents) {
      ChildScope scope(ctx, child, match);
      walk_children(out, child, *style, ctx);
      continue;
    }
    build_list_member(out, child, match, *style, ordered, numbering, &marker_share, ctx);
  }
}

void build_list_item_branch(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& style,
                            const style::MatchElement& match,
                            std::span<const style::MatchElement* const> ancestors_before, StoryWalkContext& ctx) {
  Marker marker;
  {
    AncestorPrefix prefix(ctx, ancestors_before.size());
    marker = choose_marker(element, match, style, false, list_item_ordinal(ctx.counters), ctx);
  }

  layout::FlowablePtr flowable;
  auto* marker_text = std::get_if<std::string>(&marker);
  if (marker_text != nullptr && style.list_style_position == style::ListStylePosition::Inside &&
      has_only_inline_content(element, style, ctx)) {
    flowable = inside_marker_paragraph(std::move(*marker_text), element, style, ctx);
  } else {
    std::vector<LayoutItem> items;
    walk_children(items, element, style, ctx);
    std::vector<layout::FlowablePtr> children = push_child_flowable(
        std::move(items), std::nullopt, layout::resolve_text_align(style.text_align, style.direction));
    // The element's own box goes to the "LI" group only; an empty body
    // still holds the marker's place.
    if (children.empty()) {
      layout::FlowablePtr spacer = std::make_unique<layout::Spacer>(canvas::Pt{});
      if (auto* text = std::get_if<std::string>(&marker)) {
        auto item = std::make_unique<layout::ListItemFlowable>(
            std::shared_ptr<const layout::Flowable>(make_text_paragraph(std::move(*text), style, kRoleLabel, ctx)),
            std::move(spacer), layout::kListMarkerGap);
        item->set_break_props(break_props_of(style));
        item->rtl = style.direction == style::Direction::Rtl;
        flowable = std::move(item);
      } else if (auto* image = std::get_if<layout::FlowablePtr>(&marker)) {
        auto item =
            std::make_unique<layout::ListItemFlowable>(std::move(*image), std::move(spacer), layout::kListMarkerGap);
        item->set_break_props(break_props_of(style));
        item->rtl = style.direction == style::Direction::Rtl;
        flowable = std::move(item);
      } else {
        flowable = std::move(spacer);
      }
    } else {
      flowable = join_marker_and_body(std::move(marker), std::move(children), style, ctx, nullptr);
    }
  }

  LayoutItem item = list_item_layout_item(std::move(flowable), style);
  if (style.display == Display::InlineListItem) {
    push_inline_group(out, std::move(item), style, ctx.container_boxes);
  } else {
    push_block_group(out, std::move(item), style, ctx.container_boxes);
  }
}

void build_list_item_group(std::vector<LayoutItem>& out, std::vector<LayoutItem> items,
                           const style::ComputedStyle& dl_style) {
  if (items.empty()) return;
  auto group = std::make_unique<layout::ContainerFlowable>(push_child_flowable(std::move(items), std::nullopt),
                                                           dl_style.font_size, dl_style.root_font_size);
  group->visible = dl_style.visibility == style::Visibility::Visible;
  group->role = role_text(kRoleListItem);
  out.push_back(block_item(std::move(group)));
}

void build_definition_list(std::vector<LayoutItem>& out, NodeId dl, const style::ComputedStyle& dl_style,
                           StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  std::vector<LayoutItem> group;
  bool has_description = false;
  auto close_group = [&] {
    build_list_item_group(out, std::move(group), dl_style);
    group.clear();
    has_description = false;
  };

  for (NodeId child = dom.node(dl).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    std::string tag;
    if (dom.is_element(child)) {
      tag = dom.local_name(child);
      for (char& c : tag) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    std::vector<LayoutItem> items;
    walk_node(items, child, dl_style, ctx);
    // Only what is laid out takes part in the grouping: the white space
    // between the elements of a pretty-printed list, comments and hidden
    // elements give no items and leave the open group as it is.
    if (items.empty()) continue;
    if (tag == "dt") {
      if (!group.empty() && has_description) close_group();
      for (LayoutItem& item : items) group.push_back(std::move(item));
    } else if (tag == "dd") {
      for (LayoutItem& item : items) group.push_back(std::move(item));
      has_description = true;
    } else {
      if (!group.empty()) close_group();
      for (LayoutItem& item : items) out.push_back(std::move(item));
    }
  }
  if (!group.empty()) close_group();
}

std::optional<std::string_view> definition_list_role(std::string_view tag) {
  if (tag == "dl") return "L";
  return definition_item_role(tag);
}

std::optional<std::string_view> definition_item_role(std::string_view tag) {
  if (tag == "dt") return kRoleLabel;
  if (tag == "dd") return kRoleBody;
  return std::nullopt;
}

}  // namespace qv::html
