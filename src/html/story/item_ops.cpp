/*
 * Reworks finished lists of layout items and parses or cleans small pieces of text. The list
 * functions that return a vector take theirs by value, change the items in place and hand the same
 * vector back, so a caller moves its list in and uses the result. Copying is separate and
 * explicit, because an item owns its flowable. Nothing is kept between calls.
 */
#include "html/story/item_ops.h"

#include <cmath>
#include <memory>

#include "html/story/text_content.h"
#include "layout/meta_flowable.h"

namespace qv::html {

std::vector<LayoutItem> items_to_inline(std::vector<LayoutItem> items, std::uint8_t row_alignment) {
  for (LayoutItem& item : items) {
    // Runs of text are set in the row word by word.
    if (item.kind == LayoutItemKind::Block && !item.inline_text) {
      // An item that is already Inline fails the test above, so a second call with another
      // alignment leaves the first one standing.
      item.kind = LayoutItemKind::Inline;
      item.row_alignment = row_alignment;
    }
  }
  return items;
}

std::vector<LayoutItem> wrap_items_with_owner(std::vector<LayoutItem> items, const ElementInfo& info) {
  if (items.empty()) return items;
  // The pairs never change once attached, so every wrapper of the element
  // holds the same immutable copy.
  const auto entries = std::make_shared<const layout::MetaEntries>(info.pairs.begin(), info.pairs.end());
  for (LayoutItem& item : items) {
    // The old flowable moves into the wrapper, which then takes its place. Wrapping a list again
    // nests, with the later owner outermost.
    item.flowable = std::make_unique<layout::MetaFlowable>(std::move(item.flowable), entries);
  }
  return items;
}

namespace {
// NaN needs its own test because NaN < 0 is false and it would pass through: -1 and NaN give 0,
// 2.5 stays 2.5.
float non_negative(float v) { return std::isnan(v) || v < 0.0f ? 0.0f : v; }
}  // namespace

std::vector<LayoutItem> apply_flex_item_properties(std::vector<LayoutItem> items, float flex_grow,
                                                   float flex_shrink, std::int32_t order,
                                                   std::optional<style::Length> flex_basis) {
  const float grow = non_negative(flex_grow);
  const float shrink = non_negative(flex_shrink);
  for (LayoutItem& item : items) {
    item.flex_grow = grow;
    item.flex_shrink = shrink;
    item.order = order;
    if (flex_basis) item.flex_basis = flex_basis;
  }
  return items;
}

void clone_layout_items(std::vector<LayoutItem>& out, std::span<const LayoutItem> items) {
  // `items` must not view `out` itself, since growing the vector can move its storage and leave
  // the span dangling.
  out.reserve(out.size() + items.size());
  for (const LayoutItem& item : items) {
    LayoutItem copy;
    copy.kind = item.kind;
    copy.row_alignment = item.row_alignment;
    copy.row_raise = item.row_raise;
    copy.flex_grow = item.flex_grow;
    copy.flex_shrink = item.flex_shrink;
    copy.order = item.order;
    // An item without a flowable gives a copy without one.
    copy.flowable = item.flowable ? item.flowable->clone_box() : nullptr;
    copy.flex_basis = item.flex_basis;
    out.push_back(std::move(copy));
  }
}

std::optional<std::pair<std::string, std::string>> parse_declared_pair(std::string_view item) {
  item = trim_unicode_white_space(item);
  // Only the first "=" splits: " a = b=c " gives "a" and "b=c", "a=" gives "a" with an empty
  // value, and "=x" gives none.
  const std::size_t eq = item.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim_unicode_white_space(item.substr(0, eq));
  if (key.empty()) return std::nullopt;
  const std::string_view value = trim_unicode_white_space(item.substr(eq + 1));
  return std::pair<std::string, std::string>{std::string(key), std::string(value)};
}

void spaces_for_tabs_and_newlines(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  // One byte replaces one byte, so the length is kept; of a "\r\n" pair only the "\n" changes.
  for (const char c : text) out.push_back(c == '\t' || c == '\n' ? ' ' : c);
}

}  // namespace qv::html
