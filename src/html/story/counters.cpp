/*
 * Keeps the CSS counters of the story walk as one stack of values per name, the innermost scope
 * last. Entering an element pushes a scope for each counter it resets, then applies its increments
 * and sets. The names returned must go to counters_leave when the element ends, or its scopes
 * would stay open for what follows. A reversed counter needs its start value before its content is
 * walked, so the subtree is styled and summed ahead of time, without touching the stacks.
 */
#include "html/story/counters.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "html/story/match.h"
#include "style/resolve/record_apply.h"
#include "util/saturating.h"

namespace qv::html {

namespace {

// Adds as unsigned because signed overflow is undefined: 2147483647 plus 1 gives -2147483648.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

// A name without a scope gets one starting at 0, so a first increment by 1 leaves 1. Only the
// innermost scope changes.
void counter_increment(CounterStacks& counters, std::string_view name, std::int32_t delta) {
  auto it = counters.find(name);
  if (it == counters.end()) it = counters.emplace(std::string(name), std::vector<std::int32_t>{}).first;
  if (it->second.empty()) it->second.push_back(0);
  it->second.back() = wrapping_add(it->second.back(), delta);
}

// Pops one scope per listed name, last opened first; a name listed twice loses two scopes. Names
// no longer present are skipped.
void counters_leave(CounterStacks& counters, std::span<const std::string> opened) {
  for (auto name = opened.rbegin(); name != opened.rend(); ++name) {
    auto it = counters.find(*name);
    if (it == counters.end()) continue;
    if (!it->second.empty()) it->second.pop_back();
    // Empty stacks are erased so that names out of scope do not pile up in the map.
    if (it->second.empty()) counters.erase(it);
  }
}

// The order is reset, increment, set: a reset to 5 with an increment of 2 leaves 7, and a set to 1
// then leaves 1. Resets come as their own parameter because enter_element_counters replaces the
// values of reversed ones. Only names from the resets are returned; a scope first made by an
// increment or a set is not among them.
std::vector<std::string> apply_counter_properties(std::span<const style::CounterEntry> counter_reset,
                                                  const style::ComputedStyle& style, CounterStacks& counters) {
  std::vector<std::string> opened;
  opened.reserve(counter_reset.size());
  for (const auto& entry : counter_reset) {
    auto it = counters.find(entry.name);
    if (it == counters.end()) it = counters.emplace(entry.name, std::vector<std::int32_t>{}).first;
    it->second.push_back(entry.value);
    opened.push_back(entry.name);
  }
  for (const auto& entry : style.counter_increment) counter_increment(counters, entry.name, entry.value);
  for (const auto& entry : style.counter_set) {
    auto it = counters.find(entry.name);
    if (it == counters.end()) it = counters.emplace(entry.name, std::vector<std::int32_t>{}).first;
    // The stack is empty when the name was just added above, and back() on an empty vector is
    // undefined.
    if (it->second.empty()) {
      it->second.push_back(entry.value);
    } else {
      it->second.back() = entry.value;
    }
  }
  return opened;
}

// Values of 0 or below give 1, as a missing counter does, so the cast to unsigned cannot wrap a
// negative number.
std::uint32_t list_item_ordinal(const CounterStacks& counters) {
  auto it = counters.find(std::string_view("list-item"));
  if (it == counters.end() || it->second.empty() || it->second.back() <= 0) return 1;
  return static_cast<std::uint32_t>(it->second.back());
}

namespace {

using util::saturating_add;

// The smallest value has no positive counterpart and negating it would overflow, so it becomes the
// largest one.
std::int32_t saturating_negate(std::int32_t v) {
  return v == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -v;
}

// An element with display contents adds no counts of its own, yet summarize still goes through its
// children; with display none the whole subtree is skipped.
bool has_box(const style::ComputedStyle& style) {
  return style.display != style::Display::None && style.display != style::Display::Contents;
}

// Entries of the same name add up: increments of 1 and 2 give -3.
std::int32_t negated_increments(const style::ComputedStyle& style, std::string_view name) {
  std::int32_t sum = 0;
  for (const auto& entry : style.counter_increment) {
    if (entry.name == name) sum = saturating_add(sum, saturating_negate(entry.value));
  }
  return sum;
}

// Searched from the end because apply_counter_properties writes the sets in order, so the last one
// is the value that remains.
const style::CounterEntry* last_set(const style::ComputedStyle& style, std::string_view name) {
  for (auto it = style.counter_set.rbegin(); it != style.counter_set.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

// One pseudo-element's share: its negated increments are added (and become
// the last increment when not 0) unless it sets the counter, which ends the
// count with the set value added.
bool add_pseudo(const std::optional<style::ComputedStyle>& pseudo, std::string_view name, CounterSummary& summary) {
  // Returns true only when the pseudo-element sets the counter, which tells the caller to stop
  // counting.
  if (!pseudo || !has_box(*pseudo)) return false;
  const std::int32_t b = negated_increments(*pseudo, name);
  if (b != 0) summary.last_increment = b;
  if (const auto* set = last_set(*pseudo, name)) {
    summary.sum = saturating_add(summary.sum, set->value);
    summary.stopped = true;
    return true;
  }
  summary.sum = saturating_add(summary.sum, b);
  return false;
}

// The pseudo-element's style lives in this frame only, not in the
// recursion's.
[[gnu::noinline]] bool add_pseudo_of(const style::CompiledStylesheet& sheet, const style::MatchElement& match,
                                     const style::ComputedStyle& style, style::AncestorChain ancestors,
                                     style::PseudoElementKind kind, std::string_view name,
                                     CounterSummary& summary) {
  return add_pseudo(sheet.compute_pseudo_style(match, style, ancestors, kind), name, summary);
}

// The style is held on the heap so that each level of summarize's recursion keeps only a pointer
// to it in its frame.
[[gnu::noinline]] std::unique_ptr<style::ComputedStyle> boxed_child_style(const style::CompiledStylesheet& sheet,
                                                                          const Dom& dom, NodeId child,
                                                                          const style::MatchElement& match,
                                                                          const style::ComputedStyle& parent,
                                                                          style::AncestorChain ancestors) {
  return std::make_unique<style::ComputedStyle>(
      sheet.compute_element_style(match, parent, dom.attribute(child, "style"), ancestors));
}

// Sums the negated increments of one counter over a subtree in document order: the element, its
// ::before, its children, its ::after. The first set met ends the count, and `stopped` carries
// that up through the callers. `top` marks the element whose own reset is being worked out.
CounterSummary summarize(NodeId element, const style::ComputedStyle& style, const style::MatchElement& match,
                         StoryWalkContext& ctx, std::string_view name, bool top, std::uint32_t level) {
  const bool boxed = has_box(style);
  // A nested element that resets the same name opens its own scope, so nothing in its subtree
  // counts towards the outer one.
  if (!top && boxed) {
    for (const auto& entry : style.counter_reset) {
      if (entry.name == name) return {};
    }
  }
  CounterSummary summary;
  if (boxed) {
    summary.sum = negated_increments(style, name);
    if (const auto* set = last_set(style, name)) return {set->value, summary.sum, true};
  }
  const style::CompiledStylesheet& sheet = ctx.stylesheet;
  summary.last_increment = summary.sum;
  if (add_pseudo_of(sheet, match, style, ctx.ancestors, style::PseudoElementKind::Before, name, summary)) {
    return summary;
  }

  // Deeper elements count nothing, as the walk builds nothing for them.
  if (ctx.depth + level < kMaxWalkDepth) {
    const Dom& dom = ctx.dom;
    // Lives only in this block, so the children see the element as an ancestor while its ::after
    // is matched against the same chain as its ::before.
    AncestorGuard pushed(ctx, match);
    const auto children = std::make_unique<ChildSnapshots>(dom, element, sheet.has_sibling_selectors, sheet.names);
    for (NodeId child = dom.node(element).first_child; child != kNoNode; child = dom.node(child).next_sibling) {
      if (!dom.is_element(child)) continue;
      style::MatchElement& child_match = children->get(child);
      const auto child_style = boxed_child_style(sheet, dom, child, child_match, style, ctx.ancestors);
      if (child_style->display == style::Display::None) continue;
      // Needs the child's computed style and has to come before the recursion, which matches the
      // child's descendants against this same element.
      style::set_container_state(child_match, *child_style);
      const CounterSummary c = summarize(child, *child_style, child_match, ctx, name, false, level + 1);
      summary.sum = saturating_add(summary.sum, c.sum);
      // Elements without an increment leave the last non-zero one in place, as it is added once
      // more to the start value.
      if (c.last_increment != 0) summary.last_increment = c.last_increment;
      if (c.stopped) {
        summary.stopped = true;
        return summary;
      }
    }
  }

  // The result can be ignored: nothing follows ::after within the element, and `stopped` in the
  // summary already tells the parent.
  add_pseudo_of(sheet, match, style, ctx.ancestors, style::PseudoElementKind::After, name, summary);
  return summary;
}

}  // namespace

CounterSummary reversed_counter_start(NodeId element, const style::ComputedStyle& style,
                                      const style::MatchElement& match, StoryWalkContext& ctx,
                                      std::string_view name, bool top) {
  return summarize(element, style, match, ctx, name, top, 0);
}

std::vector<std::string> enter_element_counters(NodeId element, const style::ComputedStyle& style,
                                                const style::MatchElement& match, StoryWalkContext& ctx) {
  const bool any_reversed =
      std::any_of(style.counter_reset.begin(), style.counter_reset.end(), [](const auto& e) { return e.reversed; });
  // The usual case: without a reversed counter there is no look-ahead and no copy of the resets.
  if (!any_reversed) return apply_counter_properties(style.counter_reset, style, ctx.counters);
  std::vector<style::CounterEntry> resets = style.counter_reset;
  for (auto& entry : resets) {
    if (!entry.reversed) continue;
    // Three items that each increment by -1 give a sum of 3 and a last increment of 1, so the
    // counter starts at 4 and the items read 3, 2, 1.
    const CounterSummary start = reversed_counter_start(element, style, match, ctx, entry.name, true);
    entry.value = saturating_add(start.sum, start.last_increment);
  }
  return apply_counter_properties(resets, style, ctx.counters);
}

}  // namespace qv::html
