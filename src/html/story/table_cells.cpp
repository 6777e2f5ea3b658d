// The cells of an HTML table: style (with the cell style cache), content
// (plain text, or the walker's flowables when the cell holds elements),
// alignments, border set, role and scope, and the row and section copies
// the table layout reads.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "html/story/block.h"
#include "html/story/counters.h"
#include "html/story/generated.h"
#include "html/story/match.h"
#include "html/story/replaced.h"
#include "html/story/replaced_box.h"
#include "html/story/text.h"
#include "html/story/services.h"
#include "html/story/table_build.h"
#include "html/story/tables.h"
#include "html/story/text_content.h"
#include "layout/container/container.h"
#include "layout/meta_flowable.h"
#include "layout/paragraph/paragraph.h"
#include "style/resolve/record_apply.h"
#include "util/ascii.h"

namespace qv::html {

std::optional<std::string> table_cell_scope(std::optional<std::string_view> attribute) {
  if (!attribute) return std::nullopt;
  const std::string_view scope = trim_unicode_white_space(*attribute);
  if (scope.empty()) return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> kScopes[] = {
      {"row", "Row"}, {"col", "Column"}, {"rowgroup", "RowGroup"}, {"colgroup", "ColGroup"}, {"both", "Both"},
  };
  for (const auto& [word, name] : kScopes) {
    if (util::ascii_iequals(scope, word)) return std::string(name);
  }
  return std::string(scope);
}

namespace table_build {

namespace {

std::uint64_t count_code_points(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool has_element_child(const Dom& dom, NodeId node) {
  for (NodeId child = dom.node(node).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
    if (dom.is_element(child)) return true;
  }
  return false;
}

// No attributes, or only a class attribute naming exactly the class "num".
// Any other attribute may be tested by a selector (td[colspan],
// th[scope=row]), so such cells are styled on their own.
struct CellPlainness {
  bool plain = false;
  bool num = false;
};

CellPlainness cell_plainness(const Dom& dom, NodeId cell) {
  const std::span<const Attribute> attributes = dom.node(cell).attributes;
  if (attributes.empty()) return {true, false};
  if (attributes.size() == 1 && attributes[0].namespace_uri.empty() && attributes[0].name == "class") {
    if (attributes[0].value == "num") return {true, true};
    const std::vector<std::string> classes = class_list(attributes[0].value);
    if (classes.size() == 1 && classes[0] == "num") return {true, true};
  }
  return {};
}

// The text of a paragraph item (a generated ::before or ::after), or none
// when some item is another kind of box.
std::optional<std::string> items_text(const std::vector<LayoutItem>& items) {
  std::string text;
  for (const LayoutItem& item : items) {
    const auto* paragraph = dynamic_cast<const layout::Paragraph*>(item.flowable.get());
    if (paragraph == nullptr) return std::nullopt;
    text += paragraph->text();
  }
  return text;
}

// The line text of a cell whose elements are all inline (br, hidden
// children and generated text included): the cell is then a text cell like
// one without elements. None when the cell holds boxes of its own.
[[gnu::noinline]] std::optional<std::string> inline_cell_text(NodeId cell, const style::MatchElement& record,
                                                              const style::ComputedStyle& style,
                                                              StoryWalkContext& ctx, TextShows* shows) {
  {
    ChainEntry chain(ctx, record);
    if (!has_only_inline_content(cell, style, ctx)) return std::nullopt;
  }
  std::vector<LayoutItem> before = pseudo_element_items(cell, style::PseudoElementKind::Before, record, style, ctx);
  std::optional<std::string> before_text = items_text(before);
  if (!before_text) return std::nullopt;
  std::string text;
  {
    ChainEntry chain(ctx, record);
    text = shown_text(cell, style, style.white_space, ctx, shows);
  }
  std::vector<LayoutItem> after = pseudo_element_items(cell, style::PseudoElementKind::After, record, style, ctx);
  std::optional<std::string> after_text = items_text(after);
  if (!after_text) return std::nullopt;
  return *before_text + text + *after_text;
}

// The walker's flowable of a cell that holds elements, or null when the walk
// gives none.
[[gnu::noinline]] std::shared_ptr<const layout::Flowable> rich_cell_content(NodeId cell,
                                                                           const style::MatchElement& record,
                                                                           const style::ComputedStyle& style,
                                                                           StoryWalkContext& ctx) {
  // Counters in document order: ::before, the children, then ::after.
  std::vector<LayoutItem> before = pseudo_element_items(cell, style::PseudoElementKind::Before, record, style, ctx);
  std::vector<LayoutItem> own;
  {
    // The cell is a level of nesting the walker does not see: count it, so
    // tables nested in cells stay within the walk's depth bound.
    WalkDepthGuard depth(ctx);
    ChainEntry chain(ctx, record);
    // The cell is walked here, not by the walker: its row's and its own
    // language too.
    const ElementLanguageScope language(cell, ctx);
    if (ctx.depth < kMaxWalkDepth) walk_children(own, cell, style, ctx);
  }
  std::vector<LayoutItem> after = pseudo_element_items(cell, style::PseudoElementKind::After, record, style, ctx);
  std::vector<LayoutItem> items = join_pseudo_items(std::move(before), std::move(own), after);
  // One inline-level box alone (a logo, say) needs no row around it: the
  // cell sizes its column by the box itself, which may give way to it. A
  // row places it by the cell's text-align otherwise.
  const layout::LineAlign row_align = layout::resolve_text_align(style.text_align, style.direction);
  if (items.size() == 1 && row_align == layout::LineAlign::Left) items.front().kind = LayoutItemKind::Block;
  std::vector<layout::FlowablePtr> flowables = push_child_flowable(std::move(items), std::nullopt, row_align);
  if (flowables.empty()) return nullptr;
  if (flowables.size() == 1) return std::shared_ptr<const layout::Flowable>(std::move(flowables.front()));
  auto container = std::make_shared<layout::ContainerFlowable>(std::move(flowables), style.font_size,
                                                               style.root_font_size);
  container->visible = style.visibility == style::Visibility::Visible;
  container->containing_block = style.position != style::Position::Static || !style.transform.empty();
  return container;
}

// Whether the content is one image or drawing that scales down to the
// space it is offered (through owner markers and boxes of one child).
bool content_scales(const layout::Flowable* f) {
  for (int depth = 0; f != nullptr && depth < 8; ++depth) {
    if (const auto* box = dynamic_cast<const ReplacedBoxFlowable*>(f)) return box->sizing().fit_to_width;
    if (const auto* meta = dynamic_cast<const layout::MetaFlowable*>(f)) {
      f = &meta->child();
      continue;
    }
    const auto* container = dynamic_cast<const layout::ContainerFlowable*>(f);
    if (container == nullptr || container->children.size() != 1) return false;
    f = container->children[0].get();
  }
  return false;
}

void report_cell_glyphs(const style::TextStyle& text_style, const std::string& text, TableStats& stats,
                        StoryWalkContext& ctx) {
  StepClock clock(ctx.perf_log.attached());
  record_glyph_coverage(ctx.glyph_report, ctx.fonts.get(), text_style, text);
  stats.glyph_report_ms += clock.elapsed_ms();
  bump(stats.glyph_report_calls);
}

// A cell's own height is a least height for its row (a percentage of the
// row, whose height is not known yet, counts as none).
canvas::Pt cell_min_height(const style::ComputedStyle& style) {
  const std::optional<style::Length> height = width_of(style.height);
  if (!height) return canvas::Pt();
  return std::max(canvas::Pt(), height->resolve(canvas::Pt(), style.font_size, style.root_font_size));
}

[[gnu::noinline]] void make_cell(NodeId cell, const style::ComputedStyle& style, std::string text,
                                 std::shared_ptr<const layout::Flowable> content, const RowContext& row,
                                 TableStats& stats, StoryWalkContext& ctx, layout::TableRow& row_cells) {
  const Dom& dom = ctx.dom;
  const bool is_th = dom.local_name(cell) == "th";
  const style::ComputedStyle& row_style = *row.row_style;
  const style::ComputedStyle& parent_style = *row.parent_style;

  style::TextStyle text_style = style.text_style();
  if (style.overflow == style::Overflow::Visible) text_style.text_overflow = style::TextOverflow::Clip;

  if (!text.empty()) report_cell_glyphs(text_style, text, stats, ctx);

  layout::SideLengths border = style.border_width;
  canvas::Color border_color = style.border_color.value_or(style.color);
  if (!row.collapse_borders) {
    for (const std::size_t side : {std::size_t{0}, std::size_t{2}}) {
      if (!length_is_positive(border[side]) && length_is_positive(row_style.border_width[side])) {
        border[side] = row_style.border_width[side];
      }
    }
    border_color = style.border_color ? *style.border_color : row_style.border_color.value_or(style.color);
  }

  const std::uint8_t align = static_cast<std::uint8_t>(layout::resolve_text_align(style.text_align, style.direction));
  const std::uint8_t vertical_align = row_alignment_of(style.vertical_align);
  const std::optional<std::string> scope = is_th ? table_cell_scope(dom.attribute(cell, "scope")) : std::nullopt;

  // The row's background, else its row group's, shows behind a cell that
  // has none of its own.
  std::optional<canvas::Color> background = style.background;
  if (!background) background = row_style.background;
  if (!background && row.in_section) background = parent_style.background;
  const ElementLanguageScope language(cell, ctx);
  layout::TableCell& out = row_cells.emplace_back(
      std::move(text), std::move(text_style), scope, style.box_shadow_first.as_optional(), background,
      style.padding, border, border_color, is_th ? "TH" : "TD", parse_span_value(dom.attribute(cell, "colspan")),
      style.root_font_size, ctx.fonts, layout::white_space_preserves_spaces(style.white_space),
      style.text_wrap_mode == style::TextWrapMode::NoWrap, vertical_align, align);
  // The table's own tag declares no language: each cell in another one
  // than the document's says so.
  if (ctx.content_lang) out.lang = ctx.content_lang;
  out.row_border_widths = row_style.border_width;
  out.group_border_widths = parent_style.border_width;
  out.width = width_of(style.width);
  out.row_border_colors = resolve_border_side_colors(row_style, row_style.color);
  out.group_border_colors = resolve_border_side_colors(parent_style, parent_style.color);
  out.min_height = std::max(row.min_height, cell_min_height(style));
  out.content_scales = content_scales(content.get());
  out.content = std::move(content);
  out.border_hidden = hidden_sides(style);
  out.row_border_hidden = hidden_sides(row_style);
  out.group_border_hidden = hidden_sides(parent_style);
  out.border_styles = table_line_styles(style);
  out.row_border_styles = table_line_styles(row_style);
  out.group_border_styles = table_line_styles(parent_style);
  out.visible = style.visibility == style::Visibility::Visible;
  out.text_visible = out.visible;
  out.row_collapsed = row.collapsed;
  out.first_in_group = row.first;
  out.last_in_group = row.last;
  out.empty_cells_hide = style.empty_cells != 0;
}

// Shares the parts of a new cell that equal those of the cells made before
// it (its own kind's first), and keeps it as the last made of its kind.
void share_parts(layout::TableCell& made, CellStyleCache& cache, std::size_t kind) {
  if (cache.made[kind]) made.share_with(*cache.made[kind]);
  for (std::size_t i = 0; i < cache.made.size(); ++i) {
    if (i != kind && cache.made[i]) made.share_with(*cache.made[i]);
  }
  layout::TableCell& last = cache.made[kind].emplace(made);
  last.text.clear();
  last.content.reset();
  last.line_cache.reset();
}

// The line cache of a recent cell of the same text and style, else a new
// one from the pool (the cell is then kept as a recent one).
void take_line_cache(layout::TableCell& made, CellStyleCache& cache) {
  for (const std::optional<layout::TableCell>& recent : cache.recent) {
    if (recent && made.share_lines_with(*recent)) return;
  }
  made.line_cache.reset();
  made.reset_caches(cache.cache_boxes);
  layout::TableCell& kept = cache.recent[cache.next_recent].emplace(made);
  kept.content.reset();
  cache.next_recent = (cache.next_recent + 1) % cache.recent.size();
}

// share_parts, then the cell's line cache: the caches the constructor made
// are given up, its width cache for the shared one.
void share_pooled(layout::TableCell& made, CellStyleCache& cache, std::size_t kind) {
  share_parts(made, cache, kind);
  take_line_cache(made, cache);
}

}  // namespace

bool build_table_cell(NodeId cell, CellRecord& record, const RowContext& row, CellStyleCache& cache,
                      TableStats& stats, StoryWalkContext& ctx, layout::TableRow& out) {
  const Dom& dom = ctx.dom;
  const bool timed = ctx.perf_log.attached();
  bump(stats.cells);
  const bool is_th = dom.local_name(cell) == "th";

  StepClock style_clock(timed);
  const CellPlainness plainness = cell_plainness(dom, cell);
  const bool cacheable = plainness.plain && row.row_style_cacheable && is_th == row.header;
  std::unique_ptr<style::ComputedStyle> own_style;
  const style::ComputedStyle* style = nullptr;
  const std::size_t slot_index = (row.header ? 0 : 2) + (plainness.num ? 1 : 0);
  if (cacheable) {
    std::unique_ptr<style::ComputedStyle>& slot = cache.slots[slot_index];
    if (slot) {
      bump(stats.cell_style_cache_hit);
    } else {
      bump(stats.cell_style_cache_miss);
      slot = compute_style(ctx, record.get(), *row.row_style, std::nullopt);
    }
    style = slot.get();
  } else {
    bump(stats.cell_style_cache_miss);
    own_style = compute_style(ctx, record.get(), *row.row_style, dom.attribute(cell, "style"));
    // A cell with attributes never comes from the cache, so dir="auto" is
    // resolved here only.
    apply_auto_direction(dom, cell, *own_style);
    style = own_style.get();
  }
  stats.cell_style_ms += style_clock.elapsed_ms();
  if (style->display == style::Display::None) return false;
  const bool rich = has_element_child(dom, cell);
  // Only the cell's content and later matching read its container state.
  if (record.made() || rich) style::set_container_state(record.get(), *style);

  const std::vector<std::string> opened = has_counter_properties(*style)
                                              ? apply_counter_properties(style->counter_reset, *style, ctx.counters)
                                              : std::vector<std::string>();
  std::shared_ptr<const layout::Flowable> content;
  std::optional<std::string> inline_text;
  TextShows shows = TextShows::AsStyled;
  if (rich) {
    inline_text = inline_cell_text(cell, record.get(), *style, ctx, &shows);
    if (!inline_text) content = rich_cell_content(cell, record.get(), *style, ctx);
  }
  std::string text;
  if (inline_text) {
    StepClock text_clock(timed);
    text = std::move(*inline_text);
    if (trim_unicode_white_space(text).empty()) {
      text.clear();
    } else {
      if (style->text_transform != style::TextTransform::None) text = apply_text_transform(text, style->text_transform);
      bump(stats.text_chars, count_code_points(text));
    }
    stats.cell_text_ms += text_clock.elapsed_ms();
  } else if (!content) {
    StepClock text_clock(timed);
    // The run goes through the cell's white-space mode like every text of
    // the story: a source line break inside a cell is no line of its own.
    text = collect_text(dom, cell);
    // Printable ASCII without spaces is kept as it is by every white-space
    // mode and needs no trimming: the usual short cell text.
    const bool plain_word = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return c > ' ' && c < 0x7F;
    });
    if (!plain_word) text = apply_white_space(text, style->white_space);
    if (!plain_word && trim_unicode_white_space(text).empty()) {
      text.clear();
    } else {
      if (style->text_transform != style::TextTransform::None) text = apply_text_transform(text, style->text_transform);
      bump(stats.text_chars, count_code_points(text));
    }
    stats.cell_text_ms += text_clock.elapsed_ms();
  }
  if (!opened.empty()) counters_leave(ctx.counters, opened);
  // The text of a hidden cell with a visible descendant shows that text; a
  // visible cell whose text is all hidden keeps its place and draws none.
  const bool text_visible = shows == TextShows::AsStyled ? style->visibility == style::Visibility::Visible
                                                         : shows == TextShows::VisibleInside;
  if (!cacheable) {
    make_cell(cell, *style, std::move(text), std::move(content), row, stats, ctx, out);
    out.back().text_visible = text_visible;
    share_pooled(out.back(), cache, cache.made.size() - 1);
    return true;
  }
  std::optional<layout::TableCell>& first = cache.cells[slot_index];
  if (!first) {
    make_cell(cell, *style, std::move(text), std::move(content), row, stats, ctx, out);
    out.back().text_visible = text_visible;
    share_pooled(out.back(), cache, slot_index);
    first.emplace(out.back());
    first->text.clear();
    first->content.reset();
    // Each copy gets a line cache of its own below and shares the model's
    // width cache.
    first->line_cache.reset();
    return true;
  }
  if (!text.empty()) report_cell_glyphs(first->style(), text, stats, ctx);
  layout::TableCell& made = out.emplace_back(*first);
  made.text = std::move(text);
  take_line_cache(made, cache);
  made.content_scales = content_scales(content.get());
  made.content = std::move(content);
  made.min_height = std::max(row.min_height, cell_min_height(*style));
  made.row_collapsed = row.collapsed;
  made.first_in_group = row.first;
  made.last_in_group = row.last;
  made.text_visible = text_visible;
  return true;
}

}  // namespace table_build

}  // namespace qv::html
