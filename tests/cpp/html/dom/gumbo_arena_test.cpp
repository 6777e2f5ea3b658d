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

// Tag, attributes and text of every node, in document order.
void describe(const GumboNode* node, std::string& out) {
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      for (unsigned i = 0; i < node->v.document.children.length; ++i)
        describe(static_cast<const GumboNode*>(node->v.document.children.data[i]), out);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      out += "<" + std::to_string(node->v.element.tag);
      for (unsigned i = 0; i < node->v.element.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(node->v.element.attributes.data[i]);
        out += std::string(" ") + a->name + "=" + a->value;
      }
      out += ">";
      for (unsigned i = 0; i < node->v.element.children.length; ++i)
        describe(static_cast<const GumboNode*>(node->v.element.children.data[i]), out);
      out += "</>";
      return;
    }
    default:
      out += "[" + std::string(node->v.text.text) + "]";
  }
}

// Blocks of every size, small ones given back and reused while the parse
// goes on (attribute and text buffers grow by copying) and large ones past
// the chunk size, give the tree the system allocator gives.
TEST(GumboArena, TreeEqualsTheSystemAllocatorsForBlocksOfEverySize) {
  std::string html = "<!doctype html><body>";
  for (int i = 0; i < 300; ++i) {
    html += "<div id=d" + std::to_string(i) + " title='" + std::string(static_cast<std::size_t>(i * 7), 'a') +
            "'>" + std::string(static_cast<std::size_t>(i * 13 % 1500), 'x') + "<i>&amp;" + std::to_string(i) +
            "</i></div>";
  }
  html += "<p>" + std::string(200000, 'y') + "</p><table><tr><td>z";
  GumboOutput* plain = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::string expected;
  describe(plain->document, expected);
  gumbo_destroy_output(&kGumboDefaultOptions, plain);

  GumboArena arena;
  const GumboOutput* out = arena.parse(kGumboDefaultOptions, html.data(), html.size());
  ASSERT_NE(out, nullptr);
  std::string got;
  describe(out->document, got);
  EXPECT_EQ(got, expected);
  EXPECT_GT(arena.bytes_held(), html.size());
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
