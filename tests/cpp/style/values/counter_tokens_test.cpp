/*
 * Checks two helpers for counter and content values: the test for words allowed as counter names,
 * and the one that adds text both to a running string and to an item list.
 */
#include "style/values/counter_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::style {
namespace {

TEST(IsCounterName, Table) {
  // Reserved words are refused in any letter case, and so is the empty name. The whole word has to
  // match without trimming, which is why none2 and " none" pass below.
  for (const char* word : {"NONE", "none", "Inherit", "initial", "unset", "REVERT", "revert-layer", ""}) {
    EXPECT_FALSE(is_counter_name(word)) << word;
  }
  for (const char* word : {"nonexistent", "none2", " none", "chapter", "Section"}) {
    EXPECT_TRUE(is_counter_name(word)) << word;
  }
}

ContentItem text(std::string s) { return ContentItem{ContentItem::Text{std::move(s)}}; }
ContentItem counter(std::string name) { return ContentItem{ContentItem::Counter{std::move(name), {}}}; }

TEST(PushContentText, JoinsTextRunsAroundOtherItems) {
  std::string content;
  std::vector<ContentItem> items;
  push_content_text("a", content, items);
  push_content_text("b", content, items);
  EXPECT_EQ(items, (std::vector<ContentItem>{text("ab")}));
  // The counter ends the text run: c starts a new item instead of joining ab, while the plain
  // string goes on to abcd.
  items.push_back(counter("c1"));
  push_content_text("", content, items);  // adds no item after the counter
  push_content_text("c", content, items);
  push_content_text("d", content, items);
  EXPECT_EQ(content, "abcd");
  EXPECT_EQ(items, (std::vector<ContentItem>{text("ab"), counter("c1"), text("cd")}));
}

// Empty text must not leave an empty Text item behind, even when the list has nothing in it yet.
TEST(PushContentText, EmptyTextOnEmptyInputs) {
  std::string content;
  std::vector<ContentItem> items;
  push_content_text("", content, items);
  EXPECT_TRUE(content.empty());
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace qv::style
