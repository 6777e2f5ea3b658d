#include "html/dom/detail/gumbo_arena.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::html::detail {
namespace {

std::string sample_document() {
  std::string html = "<!doctype html><title>t</title><table>";
  for (int i = 0; i < 40; ++i) html += "<tr><td class=c" + std::to_string(i) + ">cell<b>bold</b>";
  html += "</table><p>tail";
  return html;
}

std::size_t count_nodes(const GumboNode* node) {
  std::size_t n = 1;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
      n += count_nodes(static_cast<const GumboNode*>(node->v.element.children.data[i]));
  } else if (node->type == GUMBO_NODE_DOCUMENT) {
    for (unsigned i = 0; i < node->v.document.children.length; ++i)
      n += count_nodes(static_cast<const GumboNode*>(node->v.document.children.data[i]));
  }
  return n;
}

// Running out at any point of the parse gives no tree and leaves nothing
// held; with enough room the tree is the same as an unlimited parse's.
TEST(GumboArena, RunningOutAtAnyPointFreesEverythingAndEnoughRoomGivesTheWholeTree) {
  const std::string html = sample_document();
  GumboArena unlimited;
  const GumboOutput* full = unlimited.parse(kGumboDefaultOptions, html.data(), html.size());
  ASSERT_NE(full, nullptr);
  const std::size_t nodes = count_nodes(full->document);
  const std::size_t needed = unlimited.bytes_held();
  ASSERT_GT(needed, 0u);

  std::size_t failures = 0;
  for (std::size_t limit = 0; limit < needed * 3; limit += 97) {
    GumboArena arena(limit);
    const GumboOutput* out = arena.parse(kGumboDefaultOptions, html.data(), html.size());
    if (out == nullptr) {
      ++failures;
      EXPECT_EQ(arena.bytes_held(), 0u) << "limit " << limit;
    } else {
      EXPECT_EQ(count_nodes(out->document), nodes) << "limit " << limit;
      EXPECT_LE(arena.bytes_held(), limit);
    }
  }
  EXPECT_GT(failures, 0u);
  // Past the peak of the parse every limit succeeds.
  GumboArena roomy(needed * 4);
  EXPECT_NE(roomy.parse(kGumboDefaultOptions, html.data(), html.size()), nullptr);
}

TEST(GumboArena, EmptyInputParsesToTheRepairedSkeleton) {
  GumboArena arena;
  const GumboOutput* out = arena.parse(kGumboDefaultOptions, "", 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out->root, nullptr);
  EXPECT_EQ(out->root->v.element.tag, GUMBO_TAG_HTML);
}

}  // namespace
}  // namespace qv::html::detail
