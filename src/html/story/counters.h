#pragma once
// CSS counters of one document while the story walk runs: entering an
// element (counter-reset, counter-increment, counter-set, reversed resets
// whose start value is computed from the element's subtree), leaving it, and
// the ordinal list markers show. All arithmetic is on 32-bit signed values:
// increments wrap around, the reversed-start sums saturate.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/story/walk.h"
#include "style/cascade/match_element.h"
#include "style/record/computed_style.h"
#include "style/record/values.h"

namespace qv::html {

// What the subtree of a reversed counter's owner adds up to.
struct CounterSummary {
  std::int32_t sum = 0;
  std::int32_t last_increment = 0;
  bool stopped = false;
  bool operator==(const CounterSummary&) const = default;
};

// Adds `delta` (wrapping) to the innermost instance of `name`, creating an
// instance 0 first when the name has none.
void counter_increment(CounterStacks& counters, std::string_view name, std::int32_t delta);

// Removes, last name first, the innermost instance of every name an element
// opened; a name left without instances leaves the map. Unknown names are
// skipped.
void counters_leave(CounterStacks& counters, std::span<const std::string> opened);

// Pushes the given resets (the caller's list, so reversed starts can be
// filled in), then applies the style's increments and sets. Returns the
// names of the instances created by the resets, in order.
std::vector<std::string> apply_counter_properties(std::span<const style::CounterEntry> counter_reset,
                                                  const style::ComputedStyle& style, CounterStacks& counters);

// apply_counter_properties with the style's own resets, a reversed reset
// taking its start value from reversed_counter_start. `match` is the
// element's record; ctx.ancestors holds its ancestors only. Changes
// ctx.counters.
std::vector<std::string> enter_element_counters(NodeId element, const style::ComputedStyle& style,
                                                const style::MatchElement& match, StoryWalkContext& ctx);

// The innermost "list-item" instance when it is above 0, else 1.
std::uint32_t list_item_ordinal(const CounterStacks& counters);

// The negated increments of the boxes in the element's subtree that count
// `name` in its scope (see CounterSummary), styling the subtree on the way.
// ctx.ancestors holds the element's ancestors only and is the same on return.
// The recursion is bounded by kMaxWalkDepth levels below ctx.depth; deeper
// elements count nothing.
CounterSummary reversed_counter_start(NodeId element, const style::ComputedStyle& style,
                                      const style::MatchElement& match, StoryWalkContext& ctx,
                                      std::string_view name, bool top);

}  // namespace qv::html
