#pragma once
// Lists, list items and definition lists. `build_list` turns the children
// of a `ul` or `ol` into one "LI" group per item (marker "Lbl" and body
// "LBody" side by side); `build_list_item_branch` serves every other element
// whose display is list-item; `build_definition_list` groups the terms and
// descriptions of a `dl` into "LI" groups.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/walk.h"
#include "style/cascade/match_element.h"
#include "style/record/computed_style.h"

namespace qv::html {

// The children of a `ul` or `ol` into layout items, in document order.
// `ctx.ancestors` already ends with the list's own record.
void build_list(std::vector<LayoutItem>& out, NodeId list, const style::ComputedStyle& list_style,
                StoryWalkContext& ctx);

// The walker's branch for an element whose display is ListItem or
// InlineListItem: marker and body joined, grouped with the role "LI".
// `ancestors_before` is the ancestor stack without the element's own record;
// `ctx.ancestors` holds it on top. Appends at most one item.
void build_list_item_branch(std::vector<LayoutItem>& out, NodeId element, const style::ComputedStyle& style,
                            const style::MatchElement& match,
                            std::span<const style::MatchElement* const> ancestors_before, StoryWalkContext& ctx);

// The children of a `dl`: runs of terms followed by their descriptions
// become "LI" groups; anything else stands between groups.
// `ctx.ancestors` already ends with the list's own record.
void build_definition_list(std::vector<LayoutItem>& out, NodeId dl, const style::ComputedStyle& dl_style,
                           StoryWalkContext& ctx);

// One "LI" container around the items of a group; nothing for no items.
void build_list_item_group(std::vector<LayoutItem>& out, std::vector<LayoutItem> items,
                           const style::ComputedStyle& dl_style);

// The container role of `dl`, `dt` and `dd` ("L", "Lbl", "LBody").
std::optional<std::string_view> definition_list_role(std::string_view tag);
// The role of the single paragraph of a `dt` or `dd` ("Lbl", "LBody").
std::optional<std::string_view> definition_item_role(std::string_view tag);

}  // namespace qv::html
