/*
 * Turns CSS generated content into text and layout items: the ::before and ::after boxes, a
 * ::marker's text, and the joining of pseudo-element items with an element's own. Both
 * ::before/::after entry points go through one evaluation that styles the pseudo-element, applies
 * its counter properties to the counter stacks in the walk context, and then reads its content
 * against them. Those stacks are shared by the whole walk, so each evaluation can change the
 * numbers later ones see, and calls belong in document order. The marker path reads the same
 * stacks without changing them.
 */
#include "html/story/generated.h"

#include <span>
#include <utility>
#include <variant>

#include "html/story/counters.h"
#include "html/story/item_ops.h"
#include "html/story/markers.h"
#include "html/story/text.h"
#include "html/story/text_content.h"
#include "style/record/text_style.h"

namespace qv::html {

namespace {

// The element's ancestors without the element itself: callers may already
// have pushed its record.
style::AncestorChain ancestors_of(const StoryWalkContext& ctx, const style::MatchElement& match) {
  std::span<const style::MatchElement* const> chain(ctx.ancestors);
  // Compared by address, not by content: only the very record at the end of the chain is dropped.
  // With ancestors html, body, p and `match` being that p, the chain becomes html, body; an equal
  // copy of p would leave it in.
  if (!chain.empty() && chain.back() == &match) chain = chain.first(chain.size() - 1);
  return chain;
}

bool has_box(style::Display display) {
  return display != style::Display::None && display != style::Display::Contents;
}

bool is_inline_level(style::Display display) {
  switch (display) {
    case style::Display::Inline:
    case style::Display::InlineBlock:
    case style::Display::InlineTable:
    case style::Display::InlineFlex:
    case style::Display::InlineGrid:
      return true;
    default:
      return false;
  }
}

// One evaluated ::before or ::after: its style and its transformed text.
struct PseudoText {
  style::ComputedStyle style;
  std::string text;
};

// Styles the pseudo-element, applies its counters to the shared counters
// and evaluates its content. Instances its resets opened are handed to
// `opened_names` or left again once the content is known.
std::optional<PseudoText> evaluate_pseudo(style::PseudoElementKind kind, const style::MatchElement& match,
                                          const style::ComputedStyle& element_style, StoryWalkContext& ctx,
                                          std::vector<std::string>* opened_names) {
  std::optional<style::ComputedStyle> pseudo =
      ctx.stylesheet.compute_pseudo_style(match, element_style, ancestors_of(ctx, match), kind);
  // Returns before the counters are touched, so a pseudo-element without a box neither resets nor
  // advances a counter.
  if (!pseudo || !has_box(pseudo->display)) return std::nullopt;

  // Applied before the content is evaluated, so the text shows the pseudo-element's own counter
  // changes.
  std::vector<std::string> opened = apply_counter_properties(pseudo->counter_reset, *pseudo, ctx.counters);
  std::optional<std::string> text = generated_content_text(*pseudo, ctx.counters);
  // With a list, the instances stay open and the caller has to leave them, even when nullopt is
  // returned below. Without one they are closed here, and not earlier, because the text may have
  // to show them.
  if (opened_names) {
    for (std::string& name : opened) opened_names->push_back(std::move(name));
  } else {
    counters_leave(ctx.counters, opened);
  }
  if (!text) return std::nullopt;
  // Built before the return moves the style away, since the transform is read from it.
  std::string transformed = apply_text_transform(*text, pseudo->text_transform);
  return PseudoText{std::move(*pseudo), std::move(transformed)};
}

}  // namespace

// An empty item list gives an empty string, not nullopt; callers treat the two differently.
// Without a list the result is whatever `content_text` holds.
std::optional<std::string> generated_content_text(const style::ComputedStyle& style, const CounterStacks& counters) {
  if (!style.content_items) return style.content_text;
  std::string text;
  for (const style::ContentItem& item : *style.content_items) {
    if (const auto* s = std::get_if<style::ContentItem::Text>(&item.v)) {
      text += s->text;
    } else if (const auto* c = std::get_if<style::ContentItem::Counter>(&item.v)) {
      const auto it = counters.find(c->name);
      // The innermost instance is the last on the stack; an unknown counter or an empty stack
      // reads as 0. For a stack of 2, 5 this shows 5, while the branch below with separator "."
      // and decimal style shows 2.5.
      const std::int32_t value = it != counters.end() && !it->second.empty() ? it->second.back() : 0;
      text += format_counter(c->style, value);
    } else if (const auto* cs = std::get_if<style::ContentItem::Counters>(&item.v)) {
      const auto it = counters.find(cs->name);
      // Stands in for an unknown counter, so it prints a single 0 as the branch above does,
      // instead of nothing.
      static constexpr std::int32_t kNoInstances[] = {0};
      std::span<const std::int32_t> instances(kNoInstances);
      if (it != counters.end() && !it->second.empty()) instances = it->second;
      const std::vector<std::string> values = format_counter_values(instances, cs->style);
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += cs->separator;
        text += values[i];
      }
    }
    // attr() and the quotes are resolved into strings by the cascade.
  }
  return text;
}

std::vector<LayoutItem> pseudo_element_items(NodeId, style::PseudoElementKind kind, const style::MatchElement& match,
                                             const style::ComputedStyle& style, StoryWalkContext& ctx,
                                             std::vector<std::string>* opened_names) {
  std::vector<LayoutItem> out;
  std::optional<PseudoText> pseudo = evaluate_pseudo(kind, match, style, ctx, opened_names);
  // Empty text makes no item, but the counter changes have already taken effect.
  if (!pseudo || pseudo->text.empty()) return out;

  const style::ComputedStyle& ps = pseudo->style;
  LayoutItem item;
  if (is_inline_level(ps.display)) {
    item.kind = LayoutItemKind::Inline;
    item.row_alignment = row_alignment_of(ps.vertical_align);
  }
  item.flex_grow = ps.flex_grow;
  item.flex_shrink = ps.flex_shrink;
  item.order = 0;
  item.flex_basis = flex_basis_of(ps);
  // Only the text is moved out; `ps` refers to the style beside it and stays valid.
  item.flowable = make_text_paragraph(std::move(pseudo->text), ps, std::nullopt, ctx);
  out.push_back(std::move(item));
  return out;
}

// Returns nullopt when there is no box or no content, and an empty string when the text is hidden.
std::optional<std::string> pseudo_element_text(NodeId, style::PseudoElementKind kind, const style::MatchElement& match,
                                               const style::ComputedStyle& style, StoryWalkContext& ctx,
                                               std::vector<std::string>* opened_names) {
  std::optional<PseudoText> pseudo = evaluate_pseudo(kind, match, style, ctx, opened_names);
  if (!pseudo) return std::nullopt;
  // Its counters count, but hidden text shows nothing.
  if (pseudo->style.visibility != style::Visibility::Visible) return std::string();
  style::TextStyle run = pseudo->style.text_style();
  // text-overflow has an effect only where overflow is not visible, so it is reset before the
  // glyphs are reported.
  if (pseudo->style.overflow == style::Overflow::Visible) run.text_overflow = style::TextOverflow::Clip;
  report_glyphs(ctx.glyph_report, ctx.fonts.get(), run, pseudo->text);
  return std::move(pseudo->text);
}

// A default result means no ::marker style applies, NoText that the style yields no content, and
// Text carries the string, which may be empty.
MarkerContent marker_content_text(NodeId, const style::MatchElement& match, const style::ComputedStyle& style,
                                  StoryWalkContext& ctx) {
  std::optional<style::ComputedStyle> marker = ctx.stylesheet.compute_pseudo_style(
      match, style, ancestors_of(ctx, match), style::PseudoElementKind::Marker);
  if (!marker) return {};
  std::optional<std::string> text = generated_content_text(*marker, ctx.counters);
  if (!text) return MarkerContent{MarkerContent::Kind::NoText, {}};
  return MarkerContent{MarkerContent::Kind::Text, apply_text_transform(*text, marker->text_transform)};
}

LastLineAlignment last_line_alignment(const style::ComputedStyle& style) {
  const bool ltr = style.direction == style::Direction::Ltr;
  const LastLineAlignment start = ltr ? LastLineAlignment::Left : LastLineAlignment::Right;
  const LastLineAlignment end = ltr ? LastLineAlignment::Right : LastLineAlignment::Left;
  // Auto defers to text-align: plain justify leaves the last line at the start edge, which is
  // Right in right-to-left text, and only justify-all stretches it.
  switch (style.text_align_last) {
    case style::TextAlignLast::Auto:
      if (style.text_align == style::TextAlign::JustifyAll) return LastLineAlignment::Justify;
      if (style.text_align == style::TextAlign::Justify) return start;
      return LastLineAlignment::None;
    case style::TextAlignLast::Start:
      return start;
    case style::TextAlignLast::End:
      return end;
    case style::TextAlignLast::Left:
      return LastLineAlignment::Left;
    case style::TextAlignLast::Center:
      return LastLineAlignment::Center;
    case style::TextAlignLast::Right:
      return LastLineAlignment::Right;
    case style::TextAlignLast::Justify:
      return LastLineAlignment::Justify;
  }
  return LastLineAlignment::None;
}

// The result runs before, own, after. `after` is cloned, so the caller's list stays intact, while
// the other two are consumed.
std::vector<LayoutItem> join_pseudo_items(std::vector<LayoutItem> before, std::vector<LayoutItem> own,
                                          const std::vector<LayoutItem>& after) {
  if (before.empty()) {
    clone_layout_items(own, after);
    return own;
  }
  // `before` is ours already: its items move instead of being copied.
  before.reserve(before.size() + own.size() + after.size());
  for (LayoutItem& item : own) before.push_back(std::move(item));
  clone_layout_items(before, after);
  return before;
}

}  // namespace qv::html
