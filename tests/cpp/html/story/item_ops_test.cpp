/*
 * Checks the small helpers that rework lists of layout items, and two helpers for plain text. The
 * item helpers take a list, change some fields or wrap the flowables, and must leave the other
 * fields as they were, so each test sets unusual values first and looks for them afterwards.
 * Spacers stand in for real content, their heights telling the items apart. The text helpers split
 * a declared key=value pair and turn tabs and newlines into spaces.
 */
#include "html/story/item_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "layout/meta_flowable.h"
#include "layout/spacer.h"

namespace qv::html {
namespace {

using canvas::Pt;

// The height is given in whole points and stored in thousandths, so 2 becomes 2000.
LayoutItem spacer_item(int height_pt, LayoutItemKind kind = LayoutItemKind::Block, std::uint8_t align = 0) {
  LayoutItem item = block_item(std::make_unique<layout::Spacer>(Pt::from_milli(height_pt * 1000)));
  item.kind = kind;
  item.row_alignment = align;
  return item;
}

// An item that is not a spacer gives a negative height, which no test expects.
Pt spacer_height(const LayoutItem& item) {
  const auto* s = dynamic_cast<const layout::Spacer*>(item.flowable.get());
  return s ? s->height : Pt::from_milli(-1);
}

// The given alignment 1 goes to the block item only; the item that was already inline keeps its 2.
TEST(ItemOps, ItemsToInline) {
  std::vector<LayoutItem> items;
  items.push_back(spacer_item(1));
  items.push_back(spacer_item(2, LayoutItemKind::Inline, 2));
  items[0].flex_grow = 3.0f;
  const auto out = items_to_inline(std::move(items), 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, LayoutItemKind::Inline);
  EXPECT_EQ(out[0].row_alignment, 1);
  EXPECT_EQ(out[0].flex_grow, 3.0f);
  EXPECT_EQ(spacer_height(out[0]), Pt::from_milli(1000));
  EXPECT_EQ(out[1].kind, LayoutItemKind::Inline);
  EXPECT_EQ(out[1].row_alignment, 2);
}

TEST(ItemOps, WrapItemsWithOwner) {
  // An empty list stays empty: no wrapper is made around nothing.
  EXPECT_TRUE(wrap_items_with_owner({}, ElementInfo{}).empty());
  ElementInfo info;
  info.pairs = {{"qv.owner.tag", "div"}, {"k", "v"}};
  std::vector<LayoutItem> items;
  items.push_back(spacer_item(1, LayoutItemKind::Inline, 2));
  items.push_back(spacer_item(2));
  items[1].order = 7;
  items[1].flex_basis = style::Length::percent(0.25f);
  const auto out = wrap_items_with_owner(std::move(items), info);
  info.pairs.clear();  // the wrappers hold their own copy
  ASSERT_EQ(out.size(), 2u);
  for (const LayoutItem& item : out) {
    const auto* meta = dynamic_cast<const layout::MetaFlowable*>(item.flowable.get());
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->entries(), (layout::MetaEntries{{"qv.owner.tag", "div"}, {"k", "v"}}));
    EXPECT_EQ(meta->child().type_name(), layout::Spacer::kTypeName);
  }
  // The flowable is now the wrapper, but kind, alignment, order and basis must have moved over to
  // the outer item.
  EXPECT_EQ(out[0].kind, LayoutItemKind::Inline);
  EXPECT_EQ(out[0].row_alignment, 2);
  EXPECT_EQ(out[1].order, 7);
  EXPECT_EQ(out[1].flex_basis, style::Length::percent(0.25f));
}

// Negative and NaN factors both become 0, while a negative order is valid and kept. A missing
// basis leaves each item's own basis alone, so the first keeps 50 percent and the second stays
// unset.
TEST(ItemOps, ApplyFlexItemProperties) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<LayoutItem> items;
  items.push_back(spacer_item(1, LayoutItemKind::Inline, 1));
  items.push_back(spacer_item(2));
  items[0].flex_basis = style::Length::percent(0.5f);
  auto out = apply_flex_item_properties(std::move(items), -1.0f, nan, -4, std::nullopt);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].flex_grow, 0.0f);
  EXPECT_EQ(out[0].flex_shrink, 0.0f);
  EXPECT_EQ(out[0].order, -4);
  EXPECT_EQ(out[0].flex_basis, style::Length::percent(0.5f));  // kept without a new basis
  EXPECT_FALSE(out[1].flex_basis.has_value());
  EXPECT_EQ(out[0].kind, LayoutItemKind::Inline);
  EXPECT_EQ(out[0].row_alignment, 1);

  // The second call runs on the result of the first and shows that a given basis replaces an
  // existing one.
  out = apply_flex_item_properties(std::move(out), 2.5f, 0.5f, 3, style::Length::em(2.0f));
  for (const LayoutItem& item : out) {
    EXPECT_EQ(item.flex_grow, 2.5f);
    EXPECT_EQ(item.flex_shrink, 0.5f);
    EXPECT_EQ(item.order, 3);
    EXPECT_EQ(item.flex_basis, style::Length::em(2.0f));
  }
  EXPECT_EQ(spacer_height(out[1]), Pt::from_milli(2000));
}

TEST(ItemOps, CloneLayoutItems) {
  std::vector<LayoutItem> source;
  source.push_back(spacer_item(5, LayoutItemKind::Inline, 2));
  source[0].flex_grow = 1.5f;
  source[0].flex_shrink = 0.0f;
  source[0].order = 9;
  source[0].flex_basis = style::Length::points(Pt::from_milli(7000));
  std::vector<LayoutItem> out;
  // The list starts with one item because cloning appends: the copy must land at index 1 behind
  // it.
  out.push_back(spacer_item(1));
  clone_layout_items(out, source);
  ASSERT_EQ(out.size(), 2u);
  const LayoutItem& copy = out[1];
  EXPECT_NE(copy.flowable.get(), source[0].flowable.get());
  EXPECT_EQ(spacer_height(copy), Pt::from_milli(5000));
  EXPECT_EQ(copy.kind, LayoutItemKind::Inline);
  EXPECT_EQ(copy.row_alignment, 2);
  EXPECT_EQ(copy.flex_grow, 1.5f);
  EXPECT_EQ(copy.flex_shrink, 0.0f);
  EXPECT_EQ(copy.order, 9);
  EXPECT_EQ(copy.flex_basis, source[0].flex_basis);
}

// The split is at the first equals sign, so a=b=c gives the value b=c. Both sides are trimmed,
// also of Unicode spaces such as U+00A0. An empty value is accepted, but an empty key or a missing
// sign gives nullopt.
TEST(ItemOps, ParseDeclaredPair) {
  using Pair = std::optional<std::pair<std::string, std::string>>;
  const std::pair<std::string, Pair> cases[] = {
      {"  a = b  ", Pair{{"a", "b"}}},
      {"a=b=c", Pair{{"a", "b=c"}}},
      {"a=", Pair{{"a", ""}}},
      {"\u00A0a\u2003=\u3000", Pair{{"a", ""}}},
      {"=b", std::nullopt},
      {" = b", std::nullopt},
      {"ab", std::nullopt},
      {"", std::nullopt},
  };
  // The brackets make leading and trailing blanks visible in a failure message.
  for (const auto& [item, expected] : cases) EXPECT_EQ(parse_declared_pair(item), expected) << "[" << item << "]";
}

// The result is appended to what out already holds. Form feed and carriage return pass through
// unchanged.
TEST(ItemOps, SpacesForTabsAndNewlines) {
  std::string out = "x";
  spaces_for_tabs_and_newlines("\t\n\f\r", out);
  EXPECT_EQ(out, "x  \f\r");
}

}  // namespace
}  // namespace qv::html
