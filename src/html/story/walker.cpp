// The element walker: one DOM node and its subtree into layout items. Per
// element it styles, decides owner information, enters counters, builds the
// ::before/::after items, dispatches on display and tag to the builders,
// and finishes their items (positioning, flex values, owner wrappers,
// inline-level rows).
//
// Stack use: every level of element nesting costs a few frames of this file
// and of the builders in between, so the large per-element records (the
// computed style) live on the heap and the recursion stops at
// kMaxWalkDepth.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "html/story/block.h"
#include "html/story/counters.h"
#include "html/story/css_tables.h"
#include "html/story/flex_grid.h"
#include "html/story/generated.h"
#include "html/story/item_ops.h"
#include "html/story/lists.h"
#include "html/story/match.h"
#include "html/story/replaced.h"
#include "html/story/services.h"
#include "html/story/tables.h"
#include "html/story/text.h"
#include "html/story/text_content.h"
#include "html/story/walk.h"
#include "layout/container/container.h"
#include "layout/list_item.h"
#include "layout/positioned.h"
#include "layout/spacer.h"
#include "style/cascade/style_walk.h"
#include "style/record/text_style.h"
#include "style/resolve/record_apply.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::html {

namespace {

using style::Display;

bool is_flex_or_grid(Display d) {
  return d == Display::Flex || d == Display::InlineFlex || d == Display::Grid || d == Display::InlineGrid;
}

bool is_inline_level_box(Display d) {
  return d == Display::InlineBlock || d == Display::InlineTable || d == Display::InlineFlex ||
         d == Display::InlineGrid;
}

bool length_is_given(const style::Length& length) {
  using K = style::Length::Kind;
  return length.kind != K::Auto && length.kind != K::Inherit && length.kind != K::Initial &&
         length.kind != K::NotSet;
}

constexpr std::array<std::string_view, 17> kOwnerTags = {
    "tr",     "td",     "th",     "dl",    "nav",    "main",   "form",    "aside",  "table",
    "thead",  "tbody",  "tfoot",  "header", "footer", "figure", "section", "article"};

constexpr std::array<std::string_view, 13> kGenericTags = {"dl",     "dt",     "dd",      "div",    "nav",
                                                           "span",   "main",   "aside",   "header", "footer",
                                                           "section", "article", "blockquote"};

template <std::size_t N>
bool one_of(std::string_view tag, const std::array<std::string_view, N>& tags) {
  for (std::string_view t : tags) {
    if (t == tag) return true;
  }
  return false;
}

// The structure role of a generic box that holds blocks: its list role, a
// quotation, or a Div that groups several children; none for one child,
// which carries its own role.
std::optional<std::string_view> container_role(std::string_view tag, std::size_t item_count) {
  if (const auto role = definition_list_role(tag)) return role;
  if (tag == "blockquote") return "BlockQuote";
  static constexpr std::array<std::string_view, 9> kGrouping = {"div",    "nav",    "span",    "main",   "aside",
                                                                "header", "footer", "section", "article"};
  if (item_count >= 2 && one_of(tag, kGrouping)) return "Div";
  return std::nullopt;
}

std::optional<std::string_view> heading_role(std::string_view tag) {
  static constexpr std::array<std::string_view, 6> kTags = {"h1", "h2", "h3", "h4", "h5", "h6"};
  static constexpr std::array<std::string_view, 6> kRoles = {"H1", "H2", "H3", "H4", "H5", "H6"};
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    if (tag == kTags[i]) return kRoles[i];
  }
  return std::nullopt;
}

std::optional<std::string> attribute_copy(const Dom& dom, NodeId node, std::string_view name) {
  const auto value = dom.attribute(node, name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

// The owner pairs of an element: its declared pairs, then the owner keys.
ElementInfo owner_info(const Dom& dom, NodeId node, const style::MatchElement& match, ElementInfo declared,
                       std::span<const style::MatchElement* const> ancestors) {
  ElementInfo info = std::move(declared);
  info.set("qv.owner.tag", std::string(match.tag));
  std::string own_step = element_selector(match);
  std::string path;
  for (const style::MatchElement* ancestor : ancestors) {
    if (ancestor == nullptr || ancestor->tag.empty()) continue;
    path += element_selector(*ancestor);
    path += " > ";
  }
  path += own_step;
  info.set("qv.owner.selector", std::move(own_step));
  info.set("qv.owner.dom_path", std::move(path));
  if (match.id) info.set("qv.owner.id", std::string(*match.id));
  if (!match.classes.empty()) {
    std::string classes;
    for (const std::string& c : match.classes) {
      if (!classes.empty()) classes += ' ';
      classes += c;
    }
    info.set("qv.owner.classes", std::move(classes));
  }
  info.set("qv.owner.role", attribute_copy(dom, node, "data-qv-role"));
  info.set("qv.owner.page", attribute_copy(dom, node, "data-qv-page"));
  std::optional<std::string> component;
  for (const auto& [key, value] : info.pairs) {
    if (key == "qv.owner.component" || key == "qv.component" || key == "component") {
      component = value;
      break;
    }
  }
  if (!component) component = attribute_copy(dom, node, "data-qv-component");
  info.set("qv.owner.component", std::move(component));
  return info;
}

bool is_owner(const Dom& dom, NodeId node, const style::MatchElement& match, const ElementInfo& declared,
              const style::ComputedStyle& style) {
  return !declared.pairs.empty() || match.id.has_value() || !match.classes.empty() ||
         dom.attribute(node, "data-qv-role").has_value() || dom.attribute(node, "data-qv-component").has_value() ||
         one_of(match.tag, kOwnerTags) || style.position == style::Position::Absolute ||
         style.position == style::Position::Fixed;
}

// The element's record: from the walk's store when there is one, else built
// for this element alone.
struct ElementRecord {
  std::unique_ptr<ElementSnapshot> owned;
  style::MatchElement* match = nullptr;
};

// A lang attribute's value (xml:lang where lang is absent), trimmed; none
// when absent or blank.
std::optional<std::string_view> lang_attribute(const Dom& dom, NodeId node) {
  auto value = dom.attribute(node, "lang");
  if (!value) value = dom.attribute(node, "xml:lang");
  if (!value) return std::nullopt;
  const std::string_view v = util::trim_unicode_white_space(*value);
  if (v.empty()) return std::nullopt;
  return v;
}

// Sets the context's content language for an element whose lang differs
// from the one it inherits (its nearest ancestor's that has one); true
// when it changed. The root element's language is the document's. Back in
// the root's language the tags say so too: an element in between may have
// declared another.
bool enter_element_language(const Dom& dom, NodeId node, StoryWalkContext& ctx) {
  const std::optional<std::string_view> own = lang_attribute(dom, node);
  if (!own) return false;
  std::optional<std::string_view> inherited;
  NodeId root = node;
  constexpr std::size_t kMaxAncestors = 4096;
  std::size_t steps = 0;
  for (NodeId p = dom.node(node).parent; p != kNoNode && steps < kMaxAncestors; p = dom.node(p).parent, ++steps) {
    if (!dom.is_element(p)) continue;
    root = p;
    if (!inherited) inherited = lang_attribute(dom, p);
  }
  if (root == node) return false;  // the root: the document's own language
  if (inherited && util::ascii_iequals(*own, *inherited)) return false;
  ctx.content_lang = std::make_shared<const std::string>(*own);
  return true;
}


ElementRecord element_record(NodeId node, StoryWalkContext& ctx) {
  ElementRecord record;
  if (ctx.snapshots != nullptr) {
    record.match = &ctx.snapshots->snapshot(node);
  } else {
    record.owned = build_match_element(ctx.dom, node, ctx.stylesheet);
    record.match = &record.owned->match();
  }
  return record;
}

// The element on the ancestor stack (and entered in the style walk when
// that still describes the stack) while its children are built.
class ElementScope {
 public:
  ElementScope(StoryWalkContext& ctx, const style::MatchElement& element) : ctx_(ctx), element_(element) {
    walk_ = usable_style_walk(ctx);
    ctx_.ancestors.push_back(&element);
    if (walk_ != nullptr) walk_->enter(element);
  }
  ~ElementScope() {
    if (walk_ != nullptr) walk_->leave(element_);
    ctx_.ancestors.pop_back();
  }
  ElementScope(const ElementScope&) = delete;
  ElementScope& operator=(const ElementScope&) = delete;

 private:
  StoryWalkContext& ctx_;
  const style::MatchElement& element_;
  style::StyleWalk* walk_ = nullptr;
};

// The element's style on the heap, built in a frame of its own: the record
// is large and the walk recurses once per nesting level.
[[gnu::noinline]] std::unique_ptr<style::ComputedStyle> element_style(const style::MatchElement& match,
                                                                      NodeId node,
                                                                      const style::ComputedStyle& parent_style,
                                                                      StoryWalkContext& ctx) {
  auto style = std::make_unique<style::ComputedStyle>(ctx.stylesheet.compute_element_style(
      match, parent_style, ctx.dom.attribute(node, "style"), ctx.ancestors, usable_style_walk(ctx)));
  apply_auto_direction(ctx.dom, node, *style);
  return style;
}

// The heights of the br and hr spacers (the run style stays in this frame).
[[gnu::noinline]] canvas::Pt line_box_height(const style::ComputedStyle& style) {
  const style::TextStyle text = style.text_style();
  return std::max(text.font_size, text.line_height);
}
[[gnu::noinline]] canvas::Pt half_line_height(const style::ComputedStyle& style) {
  return style.text_style().line_height.div_int(2);
}

LayoutItem spacer_item(canvas::Pt height, const style::ComputedStyle& style) {
  LayoutItem item = block_item(std::make_unique<layout::Spacer>(height));
  item.flex_basis = flex_basis_of(style);
  return item;
}

bool is_source_text_element(const Dom& dom, NodeId node) {
  if (dom.node(node).ns != ElementNamespace::Html) return false;
  const std::string_view name = dom.local_name(node);
  return name == "script" || name == "style";
}

// Elements that are boxes of their own however they are styled.
bool is_replaced_or_rule(std::string_view tag) {
  static constexpr std::array<std::string_view, 10> kTags = {"hr",    "img",    "svg",    "video",  "audio",
                                                             "embed", "input",  "canvas", "iframe", "object"};
  return one_of(tag, kTags);
}

// A run of sibling nodes that holds only inline content: text, inline
// elements whose own content is inline, br, and nodes that show nothing.
// Its pieces are one line of text, so a run of two or more pieces becomes
// one paragraph in the style of the box around it (an anonymous block);
// a run of one piece is walked as it is and keeps that piece's style.
struct InlineRun {
  NodeId parent = kNoNode;
  NodeId first = kNoNode;
  NodeId last = kNoNode;
  std::size_t pieces = 0;
  NodeId sole = kNoNode;                            // the piece when pieces == 1
  std::unique_ptr<style::ComputedStyle> sole_style;  // its style when it is an element

  // Absolutely placed elements inside the run: built where they stand, not
  // part of its text.
  std::vector<NodeId> placed;

  void add(NodeId node) {
    if (first == kNoNode) first = node;
    last = node;
  }
  void add_piece(NodeId node, std::unique_ptr<style::ComputedStyle> style) {
    add(node);
    if (++pieces == 1) {
      sole = node;
      sole_style = std::move(style);
    } else {
      sole_style.reset();
    }
  }
};

enum class RunRole : std::uint8_t { Neutral, Piece, Block };

void walk_element(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
                  StoryWalkContext& ctx, std::unique_ptr<style::ComputedStyle> given_style, InlineRun* run);

// What an element child is to the run around it. `ctx.ancestors` ends with
// its parent.
RunRole run_role(NodeId node, const style::MatchElement& match, const style::ComputedStyle& style,
                 StoryWalkContext& ctx) {
  const Display display = style.display;
  if (display == Display::None || match.tag == "br") return RunRole::Neutral;
  if ((display != Display::Inline && display != Display::Contents) || is_replaced_or_rule(match.tag)) {
    return RunRole::Block;
  }
  ElementScope scope(ctx, match);
  return has_only_inline_content(node, style, ctx) ? RunRole::Piece : RunRole::Block;
}

// Whether the run's text, as written, starts and ends with white space:
// the first and the last text below its nodes that is not empty.
std::pair<bool, bool> run_edge_spaces(const Dom& dom, NodeId first, NodeId last) {
  std::string_view head, tail;
  for (NodeId node = first;; node = dom.node(node).next_sibling) {
    const auto visit = [&](NodeId n) {
      if (!dom.is_text(n) || dom.node(n).name_or_data.empty()) return;
      if (head.empty()) head = dom.node(n).name_or_data;
      tail = dom.node(n).name_or_data;
    };
    visit(node);
    if (dom.is_element(node) && !is_source_text_element(dom, node)) {
      for (NodeId n = dom.next_in_subtree(node, node); n != kNoNode; n = dom.next_in_subtree(n, node)) visit(n);
    }
    if (node == last) break;
  }
  const auto starts = [](std::string_view t) {
    return !t.empty() && is_unicode_white_space(util::decode_utf8(t, 0).code);
  };
  const auto ends = [](std::string_view t) {
    if (t.empty()) return false;
    std::size_t pos = t.size() - 1;
    while (pos > 0 && (static_cast<unsigned char>(t[pos]) & 0xC0) == 0x80) --pos;
    return is_unicode_white_space(util::decode_utf8(t, pos).code);
  };
  return {starts(head), ends(tail)};
}

void flush_inline_run(std::vector<LayoutItem>& out, InlineRun& run, const style::ComputedStyle& element_style,
                      StoryWalkContext& ctx) {
  if (run.first == kNoNode) return;
  InlineRun done = std::move(run);
  run = InlineRun{};
  run.parent = done.parent;
  const Dom& dom = ctx.dom;
  const bool collapses = !layout::white_space_preserves_spaces(element_style.white_space);
  if (done.pieces >= 2) {
    TextShows shows = TextShows::AsStyled;
    std::string text;
    {
      const InlineLanguageMarks marks(ctx);
      text = shown_text_of_children(done.parent, done.first, dom.node(done.last).next_sibling, element_style,
                                    element_style.white_space, ctx, !done.placed.empty(), &shows);
    }
    if (!text.empty()) {
      text = apply_text_transform(text, element_style.text_transform);
      std::unique_ptr<style::ComputedStyle> copy;
      auto paragraph = make_text_paragraph(std::move(text), shown_style(element_style, shows, copy), "P", ctx);
      // As for a text run: the box's forced breaks are the box's, once.
      paragraph->break_props.break_before = style::BreakValue::Auto;
      paragraph->break_props.break_after = style::BreakValue::Auto;
      LayoutItem item = block_item(std::move(paragraph));
      item.inline_text = true;
      if (collapses) std::tie(item.space_before, item.space_after) = run_edge_spaces(dom, done.first, done.last);
      out.push_back(std::move(item));
      ctx.line_open = true;
    }
    return;
  }
  // One piece keeps its own style. The white space around it and a br
  // after it are other nodes of the run: they mark its text items.
  const std::size_t begin = out.size();
  bool before_piece = true;
  bool space_before = false;
  bool space_after = false;
  for (NodeId node = done.first;; node = dom.node(node).next_sibling) {
    if (std::find(done.placed.begin(), done.placed.end(), node) != done.placed.end()) {
      if (node == done.last) break;
      continue;
    }
    const bool is_piece = node == done.sole;
    if (!is_piece && dom.is_text(node) && collapses) {
      (before_piece ? space_before : space_after) = true;
    }
    const bool open_line = ctx.line_open;
    const std::size_t count = out.size();
    if (is_piece && done.sole_style) {
      WalkDepthGuard depth(ctx);
      walk_element(out, node, element_style, ctx, std::move(done.sole_style), nullptr);
    } else {
      walk_node(out, node, element_style, ctx);
    }
    // A br that only ended the line before it.
    if (open_line && !ctx.line_open && out.size() == count && out.size() > begin && dom.is_element(node) &&
        out.back().inline_text) {
      out.back().break_after = true;
    }
    if (is_piece) before_piece = false;
    if (node == done.last) break;
  }
  if (out.size() > begin) {
    if (space_before && out[begin].inline_text) out[begin].space_before = true;
    if (space_after && out.back().inline_text) out.back().space_after = true;
  }
}

void walk_child_nodes(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& element_style,
                      StoryWalkContext& ctx) {
  const Dom& dom = ctx.dom;
  if (out.empty()) {
    // Most children give one item: the list is sized for that once rather
    // than grown by doubling (which holds up to twice the items at the end).
    std::size_t children = 0;
    for (NodeId child = dom.node(element).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
      children += dom.is_element(child) ? 1 : 0;
    }
    out.reserve(children);
  }
  // Flex and grid items are boxes each, text runs included.
  if (is_flex_or_grid(element_style.display)) {
    for (NodeId child = dom.node(element).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
      walk_node(out, child, element_style, ctx);
    }
    return;
  }
  InlineRun run;
  run.parent = element;
  for (NodeId child = dom.node(element).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_text(child)) {
      if (normalize_white_space(dom.node(child).name_or_data, element_style.white_space).empty()) {
        run.add(child);
      } else {
        run.add_piece(child, nullptr);
      }
      continue;
    }
    if (!dom.is_element(child) || is_source_text_element(dom, child) || ctx.depth >= kMaxWalkDepth) {
      run.add(child);
      continue;
    }
    // The child's walk styles it and tells the run whether it is a piece.
    WalkDepthGuard depth(ctx);
    walk_element(out, child, element_style, ctx, nullptr, &run);
  }
  flush_inline_run(out, run, element_style, ctx);
}

// The walk of an element's children, surrounded with its pseudo items. An
// inline element's children continue the line around it.
std::vector<LayoutItem> surrounded_children(NodeId node, const style::ComputedStyle& style,
                                            std::vector<LayoutItem>& before, DeferredPseudoAfter& after,
                                            StoryWalkContext& ctx, bool inline_flow = false) {
  std::vector<LayoutItem> own;
  if (inline_flow) {
    walk_child_nodes(own, node, style, ctx);
  } else {
    walk_children(own, node, style, ctx);
  }
  return join_pseudo_items(std::move(before), std::move(own), after.items(ctx));
}

// Generic branch: tables, flex and grid, collapsed blocks, and grouped
// children.
std::vector<LayoutItem> generic_branch(const BranchElement& element, StoryWalkContext& ctx) {
  std::vector<LayoutItem> items;
  const Display display = element.style.display;
  if (display == Display::Table || display == Display::InlineTable) {
    build_table(items, element.node, element.style, ctx);
    return items;
  }
  if (is_flex_or_grid(display)) {
    build_flex_or_grid(items, element.node, element.style, ctx);
    return items;
  }
  if ((display == Display::Block || display == Display::InlineBlock) &&
      has_only_inline_content(element.node, element.style, ctx)) {
    return build_collapsed_block_branch(element, ctx);
  }
  std::vector<LayoutItem> own;
  if (element.match.tag == "dl") {
    build_definition_list(own, element.node, element.style, ctx);
  } else {
    walk_children(own, element.node, element.style, ctx);
  }
  std::vector<LayoutItem> joined = join_pseudo_items(std::move(element.before), std::move(own), element.after.items(ctx));
  const std::optional<std::string_view> role = container_role(element.match.tag, joined.size());
  build_tagged_group(items, std::move(joined), element.style, role, ctx.container_boxes);
  return items;
}

// The nesting levels a builder adds below the element before it walks
// children again: a table's row groups and rows are built without passing
// through walk_node (its cells count themselves), and a flex or grid
// container lays its items out in frames several times an element's; both
// cost stack like elements of their own.
std::uint32_t builder_levels(std::string_view tag, Display display) {
  if (tag == "table" || display == Display::Table || display == Display::InlineTable) return 2;
  if (is_flex_or_grid(display)) return 2;
  return 0;
}

struct Dispatched {
  std::vector<LayoutItem> items;
  bool finish = true;
};

Dispatched dispatch(const BranchElement& element, std::span<const style::MatchElement* const> ancestors_before,
                    StoryWalkContext& ctx) {
  const std::string_view tag = element.match.tag;
  const style::ComputedStyle& style = element.style;
  const Display display = style.display;
  Dispatched result;
  if ((display == Display::Inline || display == Display::Contents) && tag != "br" && tag != "img" &&
      tag != "svg") {
    result.items = surrounded_children(element.node, style, element.before, element.after, ctx, true);
    result.finish = false;
    return result;
  }
  if (display == Display::ListItem || display == Display::InlineListItem) {
    build_list_item_branch(result.items, element.node, style, element.match, ancestors_before, ctx);
    return result;
  }
  if (tag == "p") {
    result.items = build_paragraph_branch(element, "P", ctx);
    return result;
  }
  if (const auto role = heading_role(tag)) {
    result.items = build_paragraph_branch(element, *role, ctx);
    return result;
  }
  if (tag == "br") {
    // After a text run the br only ends that run's line (the run is a
    // paragraph of its own); between blocks it is one empty line.
    if (ctx.line_open) {
      ctx.line_open = false;
    } else {
      result.items.push_back(spacer_item(line_box_height(style), style));
    }
    return result;
  }
  if (tag == "hr") {
    // A rule is a block box that draws its borders (the user-agent sheet
    // gives it a top border); one styled with no box at all keeps its
    // place as a spacer.
    build_tagged_group(result.items, {}, style, std::nullopt, ctx.container_boxes);
    if (result.items.empty()) result.items.push_back(spacer_item(half_line_height(style), style));
    return result;
  }
  // A list that is a flex or grid container lays its items out as such.
  if ((tag == "ul" || tag == "ol") && !is_flex_or_grid(display)) {
    std::vector<LayoutItem> own;
    build_list(own, element.node, style, ctx);
    std::vector<LayoutItem> joined = join_pseudo_items(std::move(element.before), std::move(own), element.after.items(ctx));
    build_tagged_group(result.items, std::move(joined), style, "L", ctx.container_boxes);
    return result;
  }
  // An li outside a list is text with a dash before it; one that is a flex
  // or grid item is a box like any other.
  if (tag == "li" && !element.flex_item) {
    result.items = build_list_text_branch(element, ctx);
    return result;
  }
  if (tag == "img") {
    result.items.push_back(build_image_item(element.node, style, ctx));
    return result;
  }
  if (tag == "svg") {
    result.items.push_back(build_inline_svg_item(element.node, style, ctx));
    return result;
  }
  if (tag == "pre") {
    result.items = build_preformatted_branch(element, ctx);
    return result;
  }
  if (tag == "table") {
    result.items.push_back(build_table_element_branch(element.node, style, element.match, ctx));
    return result;
  }
  // Block-level boxes of any tag (form, figure, fieldset, address, ...) get
  // their container like a div; otherwise their border, background and
  // padding would be lost. Flex and grid boxes likewise get their layout.
  if (one_of(tag, kGenericTags) || element.flex_item || display == Display::Block || display == Display::InlineBlock ||
      is_flex_or_grid(display)) {
    result.items = generic_branch(element, ctx);
    return result;
  }
  if (display == Display::Table || display == Display::InlineTable) {
    build_table(result.items, element.node, style, ctx);
    return result;
  }
  result.items = surrounded_children(element.node, style, element.before, element.after, ctx);
  return result;
}

std::vector<LayoutItem> position_items(std::vector<LayoutItem> items, const style::ComputedStyle& style) {
  if (items.empty() || style.position == style::Position::Static) return items;
  layout::FlowablePtr child;
  if (items.size() == 1) {
    child = std::move(items.front().flowable);
  } else {
    auto container = std::make_unique<layout::ContainerFlowable>(push_child_flowable(std::move(items), std::nullopt),
                                                                 style.font_size, style.root_font_size);
    container->containing_block = true;
    container->visible = style.visibility == style::Visibility::Visible;
    child = std::move(container);
  }
  std::vector<LayoutItem> positioned;
  if (style.position == style::Position::Absolute || style.position == style::Position::Fixed) {
    auto box = std::make_unique<layout::AbsolutePositionedFlowable>(std::move(child));
    box->left = style.inset_left;
    box->top = style.inset_top;
    box->right = style.inset_right;
    box->bottom = style.inset_bottom;
    box->width = style.width;
    box->height = style.height;
    box->break_props = break_props_of(style);
    box->font_size = style.font_size;
    box->root_font_size = style.root_font_size;
    box->z = style.z_index;
    box->fixed = style.position == style::Position::Fixed;
    positioned.push_back(block_item(std::move(box)));
  } else {
    auto box = std::make_unique<layout::RelativePositionedFlowable>(std::move(child));
    box->left = style.inset_left;
    box->top = style.inset_top;
    box->right = style.inset_right;
    box->bottom = style.inset_bottom;
    box->break_props = break_props_of(style);
    box->font_size = style.font_size;
    box->root_font_size = style.root_font_size;
    positioned.push_back(block_item(std::move(box)));
  }
  return positioned;
}

// An atomic inline box that shows nothing: it takes no room, and the line
// around it goes on (with the spaces on either side).
LayoutItem empty_inline_box(const style::ComputedStyle& style) {
  auto box = std::make_unique<layout::ContainerFlowable>(std::vector<layout::FlowablePtr>{}, style.font_size,
                                                         style.root_font_size);
  box->edit_box().width = style::Length::zero();
  box->break_props = break_props_of(style);
  LayoutItem item = block_item(std::move(box));
  item.flex_basis = flex_basis_of(style);
  return item;
}

std::vector<LayoutItem> finish_items(std::vector<LayoutItem> items, const style::ComputedStyle& style,
                                     canvas::Pt parent_font_size, const ElementInfo& info,
                                     const std::optional<style::Length>& flex_item_basis) {
  const bool placed = style.position == style::Position::Absolute || style.position == style::Position::Fixed;
  if (items.empty() && is_inline_level_box(style.display) && !placed) items.push_back(empty_inline_box(style));
  if (items.empty() && !info.pairs.empty()) {
    // 0.01 pt, not 0: an empty owner still takes a place that carries its
    // markers.
    LayoutItem item = block_item(std::make_unique<layout::Spacer>(canvas::Pt::from_raw(42949673),
                                                                  break_props_of(style)));
    item.flex_grow = style.flex_grow;
    item.flex_shrink = style.flex_shrink;
    item.flex_basis = flex_basis_of(style);
    items.push_back(std::move(item));
  }
  items = position_items(std::move(items), style);
  items = apply_flex_item_properties(std::move(items), style.flex_grow, style.flex_shrink, style.order,
                                     flex_item_basis);
  if (!info.pairs.empty()) items = wrap_items_with_owner(std::move(items), info);
  // An absolutely placed box leaves the line: it is no row entry, whatever
  // its display (CSS makes it block-level).
  if (is_inline_level_box(style.display) && !placed) {
    const std::uint8_t alignment = inline_box_alignment_of(style.vertical_align);
    const canvas::Pt raise = baseline_raise_of(style, parent_font_size);
    for (LayoutItem& item : items) {
      item.kind = LayoutItemKind::Inline;
      item.row_alignment = alignment;
      item.row_raise = raise;
    }
  }
  return items;
}

void walk_element(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
                  StoryWalkContext& ctx, std::unique_ptr<style::ComputedStyle> given_style, InlineRun* run) {
  const Dom& dom = ctx.dom;
  // An element styled before (a run of one piece) has had its records.
  const bool perf = ctx.perf_log.attached() && !given_style;
  if (perf) ctx.perf_log.perf_counts("story.elements", ctx.doc_id, {{"count", 1}});

  // The element's record is dropped when its walk is over; made before the
  // record, it is left after everything that refers to the record.
  struct ReleaseRecord {
    StoryWalkContext& ctx;
    NodeId node;
    bool armed = true;
    ~ReleaseRecord() {
      if (armed && ctx.snapshots != nullptr) ctx.snapshots->release(node);
    }
  } release_record{ctx, node};
  StoryPerfSpan info_span(ctx);
  ElementRecord record = element_record(node, ctx);
  style::MatchElement& match = *record.match;
  if (perf) {
    info_span.finish("story.element_info");
    ctx.perf_log.perf_counts("story.classes", ctx.doc_id, {{"count", match.classes.size()}});
    ctx.perf_log.perf_counts("story.attrs", ctx.doc_id, {{"count", match.attributes.size()}});
  }

  const std::optional<std::string_view> inline_style = dom.attribute(node, "style");
  ElementInfo declared;
  if (const auto data_qv = dom.attribute(node, "data-qv")) declared.pairs = collect_declared_pairs(*data_qv);
  if (perf && inline_style) ctx.perf_log.perf_counts("story.inline_style", ctx.doc_id, {{"count", 1}});

  std::unique_ptr<style::ComputedStyle> style = std::move(given_style);
  if (!style) {
    StoryPerfSpan style_span(ctx);
    style = element_style(match, node, parent_style, ctx);
    style_span.finish("story.style.compute");
  }
  style::set_container_state(match, *style);
  // A flex or grid container's children are boxes of their own: an inline
  // element among them is an item with its own box, like a div.
  if (is_flex_or_grid(parent_style.display) && style->display == Display::Inline) {
    style->display = Display::Block;
  }
  // An absolutely placed element leaves the flow whatever its display: it
  // is a box of its own (CSS makes it block-level).
  const bool placed = style->position == style::Position::Absolute || style->position == style::Position::Fixed;
  if (placed && style->display == Display::Inline) style->display = Display::Block;

  if (run != nullptr) {
    // A piece of the run around it waits for the run's end; anything else
    // ends the run before its own items.
    switch (run_role(node, match, *style, ctx)) {
      case RunRole::Neutral:
        run->add(node);
        return;
      case RunRole::Piece:
        // Its record serves the run's text.
        release_record.armed = false;
        run->add_piece(node, std::move(style));
        return;
      case RunRole::Block:
        // A placed box takes no room in the line: the text around it stays
        // one run, and the box stands before it (its static position is the
        // line's top).
        if (placed && run->first != kNoNode) {
          run->add(node);
          run->placed.push_back(node);
          break;
        }
        flush_inline_run(out, *run, parent_style, ctx);
        break;
    }
  }

  std::optional<style::Length> flex_item_basis;
  if (is_flex_or_grid(parent_style.display)) {
    if (const auto basis = flex_basis_of(*style)) {
      flex_item_basis = basis;
    } else if (length_is_given(style->width)) {
      flex_item_basis = style->width;
      if (element_has_content(dom, node)) style->width = style::Length::auto_();
    }
  }

  for (const std::string& c : match.classes) {
    if (c == "keep-together") {
      style->break_inside = style::BreakInside::Avoid;
      break;
    }
  }

  ElementInfo info;
  if (is_owner(dom, node, match, declared, *style)) {
    info = owner_info(dom, node, match, std::move(declared), ctx.ancestors);
  }

  if (style->display == Display::None) return;

  std::vector<std::string> opened;
  if (style->display != Display::Contents) opened = enter_element_counters(node, *style, match, ctx);
  if (style->display == Display::ListItem || style->display == Display::InlineListItem) {
    bool explicit_list_item = false;
    for (const auto& entry : style->counter_increment) {
      if (entry.name == "list-item") explicit_list_item = true;
    }
    if (!explicit_list_item) counter_increment(ctx.counters, "list-item", 1);
  }

  // The pseudo-elements count on the document's counters, so that a
  // ::before that increments a counter numbers successive elements (on
  // copies every heading would show 1); the instances their resets open
  // are the element's and are left with it. ::after waits for the children.
  std::vector<LayoutItem> before =
      pseudo_element_items(node, style::PseudoElementKind::Before, match, *style, ctx, &opened);
  DeferredPseudoAfter after(node, match, *style, &opened);

  // An element in another language than its parent's: its tags say so.
  struct RestoreLang {
    StoryWalkContext& ctx;
    std::shared_ptr<const std::string> saved;
    ~RestoreLang() { ctx.content_lang = std::move(saved); }
  } restore_lang{ctx, ctx.content_lang};
  const bool own_lang = enter_element_language(dom, node, ctx);

  Dispatched dispatched;
  {
    const std::size_t ancestors_before = ctx.ancestors.size();
    ElementScope scope(ctx, match);
    WalkDepthGuard levels(ctx, builder_levels(match.tag, style->display));
    const std::span<const style::MatchElement* const> before_stack(ctx.ancestors.data(), ancestors_before);
    const BranchElement element{node, match, *style, before, after, &opened, is_flex_or_grid(parent_style.display)};
    dispatched = dispatch(element, before_stack, ctx);
    // A block-level box ends the line of any text before it.
    if (dispatched.finish) ctx.line_open = false;
    if (dispatched.finish) {
      dispatched.items = finish_items(std::move(dispatched.items), *style, parent_style.font_size, info, flex_item_basis);
    }
  }
  if (own_lang) tag_containers_with_language(dispatched.items, ctx.content_lang);
  counters_leave(ctx.counters, opened);
  if (ctx.snapshots != nullptr) ctx.snapshots->release_children(node);
  // A fixed box is drawn on every page, as the story's own boxes are.
  std::vector<LayoutItem>& target =
      style->position == style::Position::Fixed && ctx.fixed_boxes != nullptr ? *ctx.fixed_boxes : out;
  for (LayoutItem& item : dispatched.items) target.push_back(std::move(item));
}

}  // namespace

void tag_containers_with_language(std::vector<LayoutItem>& items, const std::shared_ptr<const std::string>& lang,
                                  std::size_t from) {
  for (std::size_t i = from; i < items.size(); ++i) {
    auto* container = dynamic_cast<layout::ContainerFlowable*>(items[i].flowable.get());
    if (container != nullptr && container->role && !container->tag_lang) container->tag_lang = lang;
    auto* list_item = dynamic_cast<layout::ListItemFlowable*>(items[i].flowable.get());
    if (list_item != nullptr && list_item->role && !list_item->tag_lang) list_item->tag_lang = lang;
  }
}

ElementLanguageScope::ElementLanguageScope(NodeId node, StoryWalkContext& ctx) : ctx_(ctx), saved_(ctx.content_lang) {
  const Dom& dom = ctx.dom;
  constexpr std::size_t kMaxAncestors = 4096;
  std::optional<std::string_view> found;
  NodeId at = node;
  NodeId root = node;
  std::size_t steps = 0;
  for (NodeId p = node; p != kNoNode && steps < kMaxAncestors; p = dom.node(p).parent, ++steps) {
    if (!dom.is_element(p)) continue;
    root = p;
    if (!found) {
      found = lang_attribute(dom, p);
      at = p;
    }
  }
  if (!found) return;
  // The root's language is the document's: no declaration unless the
  // content around said otherwise.
  if (at == root) {
    if (!ctx.content_lang || util::ascii_iequals(*ctx.content_lang, *found)) return;
  } else if (ctx.content_lang && util::ascii_iequals(*ctx.content_lang, *found)) {
    return;
  }
  ctx.content_lang = std::make_shared<const std::string>(*found);
  changed_ = true;
}

ElementLanguageScope::~ElementLanguageScope() { ctx_.content_lang = std::move(saved_); }

std::optional<std::string_view> element_lang_attribute(const Dom& dom, NodeId node) { return lang_attribute(dom, node); }

std::optional<std::string_view> language_in_effect(const Dom& dom, NodeId node) {
  constexpr std::size_t kMaxAncestors = 4096;
  std::size_t steps = 0;
  for (NodeId p = node; p != kNoNode && steps < kMaxAncestors; p = dom.node(p).parent, ++steps) {
    if (!dom.is_element(p)) continue;
    if (const auto found = lang_attribute(dom, p)) return found;
  }
  return std::nullopt;
}

style::StyleWalk* usable_style_walk(const StoryWalkContext& ctx) {
  if (ctx.style_walk == nullptr || ctx.style_walk->depth() != ctx.ancestors.size()) return nullptr;
  return ctx.style_walk;
}

void walk_node(std::vector<LayoutItem>& out, NodeId node, const style::ComputedStyle& parent_style,
               StoryWalkContext& ctx) {
  if (node >= ctx.dom.size()) return;
  if (ctx.dom.is_text(node)) {
    walk_text_node(out, node, parent_style, ctx);
    return;
  }
  if (!ctx.dom.is_element(node)) return;
  // Script and style bodies are source text, never content: every collected
  // text leaves them out too.
  if (ctx.dom.node(node).ns == ElementNamespace::Html) {
    const std::string_view name = ctx.dom.local_name(node);
    if (name == "script" || name == "style") return;
  }
  // Deeper elements give nothing: the recursion below runs through several
  // builders per level and must not exhaust a worker's stack.
  if (ctx.depth >= kMaxWalkDepth) return;
  WalkDepthGuard depth(ctx);
  walk_element(out, node, parent_style, ctx, nullptr, nullptr);
}

void walk_children(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& element_style,
                   StoryWalkContext& ctx) {
  if (element >= ctx.dom.size()) return;
  ctx.line_open = false;
  walk_child_nodes(out, element, element_style, ctx);
  ctx.line_open = false;
}

}  // namespace qv::html
