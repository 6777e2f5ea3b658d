#include "html/dom/detail/gumbo_arena.h"

#include <gtest/gtest.h>

#include <limits>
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

// An element's start tag as describe() writes it.
void describe_start_tag(const GumboElement& el, std::string& out) {
  out += "<" + std::to_string(el.tag);
  for (unsigned a = 0; a < el.attributes.length; ++a) {
    const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[a]);
    out += std::string(" ") + attr->name + "=" + attr->value;
  }
  out += ">";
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
      describe_start_tag(node->v.element, out);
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

// Reads a node as describe() does and gives back each of its blocks once
// read, the node's own before its children are read (as the Dom's copy does).
void describe_giving_back(GumboArena& arena, GumboNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    GumboElement& el = node->v.element;
    out += "<" + std::to_string(el.tag);
    for (unsigned i = 0; i < el.attributes.length; ++i) {
      auto* a = static_cast<GumboAttribute*>(el.attributes.data[i]);
      out += std::string(" ") + a->name + "=" + a->value;
      arena.give_back(const_cast<char*>(a->name));
      arena.give_back(const_cast<char*>(a->value));
      arena.give_back(a);
    }
    arena.give_back(el.attributes.data);
    out += ">";
    const GumboVector children = el.children;
    arena.give_back(node);
    for (unsigned i = 0; i < children.length; ++i)
      describe_giving_back(arena, static_cast<GumboNode*>(children.data[i]), out);
    arena.give_back(children.data);
    out += "</>";
    return;
  }
  out += "[" + std::string(node->v.text.text) + "]";
  arena.give_back(const_cast<char*>(node->v.text.text));
  arena.give_back(node);
}

// An element read whole: its attributes, lists and record.
void give_back_element(GumboArena& arena, GumboNode* node) {
  GumboElement& el = node->v.element;
  for (unsigned a = 0; a < el.attributes.length; ++a) {
    auto* attr = static_cast<GumboAttribute*>(el.attributes.data[a]);
    arena.give_back(const_cast<char*>(attr->name));
    arena.give_back(const_cast<char*>(attr->value));
    arena.give_back(attr);
  }
  arena.give_back(el.attributes.data);
  arena.give_back(el.children.data);
  arena.give_back(node);
}

class GumboArenaChunks : public ::testing::TestWithParam<LargeChunks> {};

// A document whose blocks the parse gives back and reuses out of order
// (attribute and text buffers that grow, misnested formatting elements that
// are cloned, text moved out of tables, duplicate attributes dropped), with
// large blocks and enough elements for many chunks. Given back block by
// block in document order, it reads as the system allocator's tree, chunks
// go back while the walk goes on, and once every block is back nothing is
// held.
// The document is large enough for the largest chunks, whichever source
// they come from.
TEST_P(GumboArenaChunks, GivingBackEveryBlockReturnsEveryChunkAsItEmpties) {
  std::string html = "<!doctype html><html lang=en><body class=b>";
  for (int i = 0; i < 4000; ++i) {
    const std::string n = std::to_string(i);
    html += "<div id=d" + n + " id=dup title='" + std::string(static_cast<std::size_t>(i % 50 * 9), 't') + "'>";
    html += "<b class=x" + n + ">b" + n + "<p>p" + n + "</b>q" + n + "</p>";
    html += "<table><tr><td>c" + n + "</td></tr>f" + n + "</table>";
    if (i % 500 == 0) html += "<pre>" + std::string(3000 + static_cast<std::size_t>(i), 'L') + "</pre>";
    html += "<svg viewBox='0 0 4 4'><rect width=" + n + " /></svg></div>";
  }
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* plain = gumbo_parse_with_options(&options, html.data(), html.size());
  std::string expected;
  describe(plain->document, expected);
  gumbo_destroy_output(&options, plain);

  GumboArena arena(std::numeric_limits<std::size_t>::max(), GetParam());
  GumboOutput* out = arena.parse(options, html.data(), html.size());
  ASSERT_NE(out, nullptr);
  const std::size_t start = arena.bytes_held();
  ASSERT_GT(start, 4u << 20);
  GumboNode* document = out->document;
  const GumboVector top = document->v.document.children;
  std::string got;
  std::size_t held_halfway = start;
  for (unsigned i = 0; i < top.length; ++i) {
    auto* child = static_cast<GumboNode*>(top.data[i]);
    if (child->type != GUMBO_NODE_ELEMENT) {
      describe_giving_back(arena, child, got);
      continue;
    }
    // The html element: its head and body, read child by child so that
    // the body's children can be counted.
    GumboElement& html_el = child->v.element;
    describe_start_tag(html_el, got);
    for (unsigned h = 0; h < html_el.children.length; ++h) {
      auto* part = static_cast<GumboNode*>(html_el.children.data[h]);
      if (part->type != GUMBO_NODE_ELEMENT || part->v.element.tag != GUMBO_TAG_BODY) {
        describe_giving_back(arena, part, got);
        continue;
      }
      GumboElement& body = part->v.element;
      describe_start_tag(body, got);
      for (unsigned k = 0; k < body.children.length; ++k) {
        describe_giving_back(arena, static_cast<GumboNode*>(body.children.data[k]), got);
        if (k == body.children.length / 2) held_halfway = arena.bytes_held();
      }
      got += "</>";
    }
    got += "</>";
    // The elements read whole above go back last, like the first chunks.
    for (unsigned h = 0; h < html_el.children.length; ++h) {
      auto* part = static_cast<GumboNode*>(html_el.children.data[h]);
      if (part->type != GUMBO_NODE_ELEMENT || part->v.element.tag != GUMBO_TAG_BODY) continue;
      give_back_element(arena, part);
    }
    give_back_element(arena, child);
  }
  EXPECT_EQ(got, expected);
  EXPECT_LT(held_halfway, start * 3 / 4);
  arena.give_back(top.data);
  arena.give_back(const_cast<char*>(document->v.document.name));
  arena.give_back(const_cast<char*>(document->v.document.public_identifier));
  arena.give_back(const_cast<char*>(document->v.document.system_identifier));
  arena.give_back(document);
  arena.give_back(out->errors.data);
  arena.give_back(out);
  EXPECT_EQ(arena.bytes_held(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, GumboArenaChunks,
                         ::testing::Values(LargeChunks::Auto, LargeChunks::Mapped, LargeChunks::Heap),
                         [](const ::testing::TestParamInfo<LargeChunks>& info) -> std::string {
                           switch (info.param) {
                             case LargeChunks::Auto: return "Auto";
                             case LargeChunks::Mapped: return "Mapped";
                             case LargeChunks::Heap: return "Heap";
                           }
                           return "Other";
                         });

TEST(GumboArena, EmptyInputParsesToTheRepairedSkeleton) {
  GumboArena arena;
  const GumboOutput* out = arena.parse(kGumboDefaultOptions, "", 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out->root, nullptr);
  EXPECT_EQ(out->root->v.element.tag, GUMBO_TAG_HTML);
}

}  // namespace
}  // namespace qv::html::detail
