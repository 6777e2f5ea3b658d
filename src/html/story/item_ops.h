#pragma once
// Operations on the lists of layout items the walk produces, and two small
// text operations (one declared key=value item, and the tab and line-feed
// replacement of preserve-spaces). Every list operation keeps item order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/story/walk.h"
#include "style/record/values.h"

namespace qv::html {

// Block items become inline items with `row_alignment`; inline items keep
// their own alignment. Nothing else changes.
std::vector<LayoutItem> items_to_inline(std::vector<LayoutItem> items, std::uint8_t row_alignment);

// Every item's flowable wrapped in a MetaFlowable carrying the owner pairs
// (one shared immutable copy of them for the whole list).
std::vector<LayoutItem> wrap_items_with_owner(std::vector<LayoutItem> items, const ElementInfo& info);

// Grow and shrink (negative or NaN become 0) and order set on every item;
// the basis replaced only when one is given.
std::vector<LayoutItem> apply_flex_item_properties(std::vector<LayoutItem> items, float flex_grow,
                                                   float flex_shrink, std::int32_t order,
                                                   std::optional<style::Length> flex_basis);

// Appends a copy of every item of `items` (flowables through clone_box).
void clone_layout_items(std::vector<LayoutItem>& out, std::span<const LayoutItem> items);

// One declared item "key = value": trimmed of Unicode white space, split at
// the first "=", both sides trimmed. None without "=" or with an empty key;
// an empty value is kept.
std::optional<std::pair<std::string, std::string>> parse_declared_pair(std::string_view item);

// Appends `text` with every tab and line feed replaced by one space.
void spaces_for_tabs_and_newlines(std::string_view text, std::string& out);

}  // namespace qv::html
