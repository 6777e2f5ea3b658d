/*
 * Turns HTML text into a flat list of nodes and answers queries on it. Parsing first cuts the text
 * down to the depth and attribute limits, lets Gumbo build its tree in an arena, then copies that
 * tree node by node, giving each block back once it has been read. A node's id is its index in
 * `nodes_`, with the document at 0, and parent, child and sibling links are such ids. Names, text
 * and attribute lists in the nodes are views of storage the Dom keeps or of constants. Subtree
 * queries walk the links through `next_in_subtree`, with neither recursion nor a stack.
 */
#include "html/dom/dom.h"

#include <gumbo.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "html/dom/detail/gumbo_arena.h"
#include "html/dom/detail/nesting_bound.h"

namespace qv::html {
namespace {

constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

// Changes ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An attribute without a namespace gets an empty view, which is also what `Dom::attribute`
// searches with.
std::string_view attribute_namespace(GumboAttributeNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      return kXlinkNs;
    case GUMBO_ATTR_NAMESPACE_XML:
      return kXmlNs;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      return kXmlnsNs;
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
  }
  return {};
}

// An element's local name: the parser's own constant text where it has one
// (every tag it knows, and the SVG spellings), which the nodes view instead
// of a copy each; otherwise the name in `owned`.
struct ElementName {
  std::string_view constant;
  std::string owned;
};

ElementName element_name(const GumboElement& el) {
  ElementName name;
  if (el.tag != GUMBO_TAG_UNKNOWN) {
    name.constant = gumbo_normalized_tagname(el.tag);
  } else {
    // A copy, since the call below trims the piece in place from the whole tag down to its name:
    // `<My-Tag id=x>` becomes `My-Tag`, then `my-tag`. The piece points into the parsed text,
    // which must therefore still exist here.
    GumboStringPiece piece = el.original_tag;
    gumbo_tag_from_original_text(&piece);
    name.owned = ascii_lower(std::string_view(piece.data ? piece.data : "", piece.length));
  }
  // SVG has mixed-case names that HTML parsing lower-cases: `lineargradient` becomes
  // `linearGradient` here. The lookup returns null for a name with no special spelling, which then
  // stays as it is.
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
    const std::string_view written = name.constant.empty() ? std::string_view(name.owned) : name.constant;
    GumboStringPiece piece{written.data(), written.size()};
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) {
      name.constant = svg;
      name.owned.clear();
    }
  }
  return name;
}

}  // namespace

// `A[HREF][title]` gives the tag `a` and the required attributes `href` and `title`. Without a
// bracket the whole text is the tag; `*` and an empty tag both stand for any element. What lies
// between brackets is taken whole as a name, and an unclosed bracket ends the reading, keeping
// what came before it.
SimpleSelector SimpleSelector::parse(std::string_view text) {
  SimpleSelector sel;
  const std::size_t bracket = text.find('[');
  sel.tag = ascii_lower(text.substr(0, bracket));
  if (sel.tag == "*") sel.tag.clear();
  std::size_t pos = bracket;
  while (pos != std::string_view::npos && pos < text.size()) {
    const std::size_t close = text.find(']', pos);
    if (close == std::string_view::npos) break;
    sel.required_attributes.push_back(ascii_lower(text.substr(pos + 1, close - pos - 1)));
    pos = text.find('[', close);
  }
  return sel;
}

// Runs the cutting pass with a depth bound no real text reaches, so tags that `parse` would remove
// for their depth have their surplus attributes counted too. The result can thus exceed the count
// `parse` records.
std::size_t count_dropped_attributes(std::string_view html, const ParseOptions& options) {
  const auto bounded = detail::bound_nesting(html, 0xFFFFFFFFu, options.max_attributes);
  return bounded ? bounded->dropped_attributes : 0;
}

namespace {
// Counts calls, including those that end in an exception. It orders no other data between threads,
// so relaxed access is enough.
std::atomic<std::uint64_t> g_parses{0};
}  // namespace

std::uint64_t Dom::parse_count() { return g_parses.load(std::memory_order_relaxed); }

Dom Dom::parse(std::string_view html, const ParseOptions& options) {
  g_parses.fetch_add(1, std::memory_order_relaxed);
  Dom dom;
  std::optional<detail::BoundedText> bounded =
      detail::bound_nesting(html, options.max_depth, options.max_attributes);
  if (bounded) {
    dom.dropped_elements_ = bounded->dropped_elements;
    dom.dropped_attributes_ = bounded->dropped_attributes;
    // From here `html` views the string inside `bounded`, which is declared outside this block
    // because the tree's `original_tag` pieces point into that text until the copy is done.
    html = bounded->text;
  }

  GumboOptions gopts = kGumboDefaultOptions;
  // Error records copy the open-element stack; nothing reads them.
  gopts.max_errors = 0;
  // The parser's tree lives in the arena; its blocks are given back as they
  // are copied, so that the tree and the copy are not held whole at once.
  detail::GumboArena arena;
  GumboOutput* out = arena.parse(gopts, html.data(), html.size());
  if (out == nullptr) throw std::bad_alloc();

  // The node list is sized once: growing it by doubling would hold up to
  // twice the nodes at the end, and old and new lists at once while growing.
  {
    // Starts at one for the document node, which is in no child list.
    std::size_t count = 1;
    std::size_t attribute_count = 0;
    std::vector<const GumboVector*> lists{&out->document->v.document.children};
    while (!lists.empty()) {
      const GumboVector* list = lists.back();
      lists.pop_back();
      count += list->length;
      for (unsigned i = 0; i < list->length; ++i) {
        const auto* g = static_cast<const GumboNode*>(list->data[i]);
        if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE) continue;
        attribute_count += g->v.element.attributes.length;
        if (g->v.element.children.length > 0) lists.push_back(&g->v.element.children);
      }
    }
    dom.nodes_.reserve(count);
    // More than a saving: each node keeps a span into `attributes_`, and a reallocation would
    // leave the earlier spans dangling. The count is taken before duplicates are removed, so it is
    // an upper bound.
    dom.attributes_.reserve(attribute_count);
  }
  dom.nodes_.push_back(Node{});  // the document node
  // A copy of the children vector, since its node is given back first.
  struct Pending {
    GumboVector children;
    unsigned index;
    NodeId parent;
  };
  std::vector<Pending> stack;
  stack.push_back({out->document->v.document.children, 0, 0});
  // Depth first, so ids rise in document order. For `<p>a<b>c</b>d</p>`, after html, head and body
  // (1 to 3), p is 4, `a` 5, b 6, `c` 7 and `d` 8.
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.index >= top.children.length) {
      arena.give_back(top.children.data);
      stack.pop_back();
      continue;
    }
    // The index advances now, because pushing this node's own children below may move the entry
    // `top` refers to.
    auto* g = static_cast<GumboNode*>(top.children.data[top.index++]);
    const NodeId parent = top.parent;
    Node node;
    GumboVector kids{};
    switch (g->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = g->v.element;
        node.kind = NodeKind::Element;
        node.ns = el.tag_namespace == GUMBO_NAMESPACE_SVG      ? ElementNamespace::Svg
                  : el.tag_namespace == GUMBO_NAMESPACE_MATHML ? ElementNamespace::MathMl
                                                               : ElementNamespace::Html;
        const ElementName name = element_name(el);
        node.name_or_data = name.constant.empty() ? dom.keep_text(name.owned) : name.constant;
        std::vector<Attribute>& all = dom.attributes_;
        const std::size_t first = all.size();
        for (unsigned i = 0; i < el.attributes.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
          // The namespace URIs are constants of this file.
          all.push_back(Attribute{attribute_namespace(a->attr_namespace), dom.keep_text(a->name ? a->name : ""),
                                  dom.keep_text(a->value ? a->value : "")});
          // The strings were copied just above. They go back before the record that points to
          // them, and the array of records goes last, since giving a block back may free its
          // memory at once.
          arena.give_back(const_cast<char*>(a->name));
          arena.give_back(const_cast<char*>(a->value));
          arena.give_back(el.attributes.data[i]);
        }
        arena.give_back(el.attributes.data);
        const auto begin = all.begin() + static_cast<std::ptrdiff_t>(first);
        // Attributes end up ordered by namespace, then name, not as written. The sort must be
        // stable so that the first of equal names survives the `unique` below: b=1 a=2 b=3 sorts
        // to a=2 b=1 b=3 and leaves a=2 b=1.
        std::stable_sort(begin, all.end(), [](const Attribute& x, const Attribute& y) {
          return std::tie(x.namespace_uri, x.name) < std::tie(y.namespace_uri, y.name);
        });
        all.erase(std::unique(begin, all.end(),
                              [](const Attribute& x, const Attribute& y) {
                                return x.namespace_uri == y.namespace_uri && x.name == y.name;
                              }),
                  all.end());
        node.attributes = std::span<const Attribute>(all.data() + first, all.size() - first);
        kids = el.children;
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        node.kind = NodeKind::Text;
        node.name_or_data = dom.keep_text(g->v.text.text ? g->v.text.text : "");
        arena.give_back(const_cast<char*>(g->v.text.text));
        break;
      case GUMBO_NODE_COMMENT:
        node.kind = NodeKind::Comment;
        node.name_or_data = dom.keep_text(g->v.text.text ? g->v.text.text : "");
        arena.give_back(const_cast<char*>(g->v.text.text));
        break;
      case GUMBO_NODE_DOCUMENT:
        continue;
    }
    // `el` referred into this node, so only `node` and the copied `kids` may be used from here on.
    arena.give_back(g);
    const auto id = static_cast<NodeId>(dom.nodes_.size());
    Node& p = dom.nodes_[parent];
    node.parent = parent;
    // Keeping `last_child` makes appending constant time, with no walk along the siblings.
    if (p.last_child != kNoNode) {
      dom.nodes_[p.last_child].next_sibling = id;
    } else {
      p.first_child = id;
    }
    p.last_child = id;
    dom.nodes_.push_back(std::move(node));
    if (kids.length > 0) {
      stack.push_back({kids, 0, id});
    } else {
      // An empty list never reaches the stack, so its array goes back here. For text and comments
      // the pointer is null, which is ignored.
      arena.give_back(kids.data);
    }
  }
  // Whatever was not given back, such as Gumbo's document node, is freed with the arena on return.
  return dom;
}

// Copies `text` into a block the Dom owns and returns a view of the copy. Blocks are held by
// pointer and never resized, so earlier views stay valid as more are added.
std::string_view Dom::keep_text(std::string_view text) {
  if (text.empty()) return {};
  // Blocks from 4 KiB, each twice the last up to 64 KiB, so a small
  // document takes little; a longer text, or one the next block could not
  // hold, has a block of its own.
  constexpr std::size_t kMaxBlock = 64 * 1024;
  if (text.size() > text_left_) {
    // The size follows the number of blocks so far, own blocks included: 4096 for the first, 8192
    // for the second, 65536 from the fifth on.
    const std::size_t block = std::min(kMaxBlock, std::size_t{4096} << std::min<std::size_t>(text_blocks_.size(), 4));
    // Texts over 16 KiB take this path and leave the current block's free room for later ones.
    // With 500 bytes left, a text of 20000 gets its own block and the 500 remain usable. Starting
    // a shared block instead abandons the old remainder, which is then always under 16 KiB.
    if (text.size() > kMaxBlock / 4 || text.size() > block) {
      text_blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
      std::copy(text.begin(), text.end(), text_blocks_.back().get());
      return std::string_view(text_blocks_.back().get(), text.size());
    }
    text_blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
    text_free_ = text_blocks_.back().get();
    text_left_ = block;
  }
  char* at = text_free_;
  std::copy(text.begin(), text.end(), at);
  text_free_ += text.size();
  text_left_ -= text.size();
  return std::string_view(at, text.size());
}

// Empty for other kinds of node, whose `name_or_data` holds text rather than a name.
std::string_view Dom::local_name(NodeId id) const {
  const Node& n = nodes_[id];
  return n.kind == NodeKind::Element ? std::string_view(n.name_or_data) : std::string_view();
}

// Finds attributes without a namespace only: an SVG `xlink:href` needs `attribute_ns` with the
// XLink URI and the name `href`.
std::optional<std::string_view> Dom::attribute(NodeId id, std::string_view name) const {
  return attribute_ns(id, {}, name);
}

// An attribute present with an empty value gives an empty view, a missing one gives nothing. Names
// are compared exactly, case included.
std::optional<std::string_view> Dom::attribute_ns(NodeId id, std::string_view namespace_uri,
                                                  std::string_view name) const {
  for (const Attribute& a : nodes_[id].attributes) {
    if (a.namespace_uri == namespace_uri && a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

std::vector<NodeId> Dom::children(NodeId id) const {
  std::vector<NodeId> out;
  for (NodeId c = nodes_[id].first_child; c != kNoNode; c = nodes_[c].next_sibling) out.push_back(c);
  return out;
}

// The next node in document order: first child, else the next sibling of the node or of its
// nearest ancestor that has one. The climb stops at `root` before looking at its siblings, so the
// walk stays inside. If root holds a and c, and a holds b, then b leads up through a to c, and c
// leads to `kNoNode`.
NodeId Dom::next_in_subtree(NodeId id, NodeId root) const {
  const Node& n = nodes_[id];
  if (n.first_child != kNoNode) return n.first_child;
  NodeId cur = id;
  while (cur != root && cur != kNoNode) {
    if (nodes_[cur].next_sibling != kNoNode) return nodes_[cur].next_sibling;
    cur = nodes_[cur].parent;
  }
  return kNoNode;
}

std::vector<NodeId> Dom::descendants(NodeId id) const {
  std::vector<NodeId> out;
  for (NodeId c = next_in_subtree(id, id); c != kNoNode; c = next_in_subtree(c, id)) out.push_back(c);
  return out;
}

// Nearest first, ending with the document node; `id` itself is left out.
std::vector<NodeId> Dom::ancestors(NodeId id) const {
  std::vector<NodeId> out;
  for (NodeId p = nodes_[id].parent; p != kNoNode; p = nodes_[p].parent) out.push_back(p);
  return out;
}

// A text node gives its own text; any other node gives the text nodes below it joined in document
// order, without comments.
std::string Dom::text_content(NodeId id) const {
  std::string out;
  if (nodes_[id].kind == NodeKind::Text) return std::string(nodes_[id].name_or_data);
  for (NodeId c = next_in_subtree(id, id); c != kNoNode; c = next_in_subtree(c, id)) {
    if (nodes_[c].kind == NodeKind::Text) out += nodes_[c].name_or_data;
  }
  return out;
}

// Required attributes need only be present, whatever their value, and count only when they have no
// namespace.
bool Dom::matches(NodeId id, const SimpleSelector& selector) const {
  const Node& n = nodes_[id];
  if (n.kind != NodeKind::Element) return false;
  if (!selector.tag.empty() && n.name_or_data != selector.tag) return false;
  for (const std::string& attr : selector.required_attributes) {
    if (!attribute(id, attr)) return false;
  }
  return true;
}

// `root` itself is not tested, only what lies below it.
NodeId Dom::select_first(NodeId root, const SimpleSelector& selector) const {
  for (NodeId c = next_in_subtree(root, root); c != kNoNode; c = next_in_subtree(c, root)) {
    if (matches(c, selector)) return c;
  }
  return kNoNode;
}

std::vector<NodeId> Dom::select_all(NodeId root, const SimpleSelector& selector) const {
  std::vector<NodeId> out;
  for (NodeId c = next_in_subtree(root, root); c != kNoNode; c = next_in_subtree(c, root)) {
    if (matches(c, selector)) out.push_back(c);
  }
  return out;
}

}  // namespace qv::html
