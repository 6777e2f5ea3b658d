#pragma once
// The document tree the story builder, the rule engine and the artifact
// checks read: an HTML5 parse (standard repair of missing html, head and
// body) copied into flat, owned nodes. Parsing is bounded: elements that would
// open deeper than `ParseOptions::max_depth` are dropped before the parser
// sees them, and so are the attributes of an element past
// `ParseOptions::max_attributes`, so no input makes the parse quadratic or the
// tree deep enough to exhaust a worker's stack. Every traversal here is iterative.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::html {

enum class NodeKind : std::uint8_t {
  Document,
  Element,  // template elements included
  Text,     // character data, white-space runs and CDATA sections alike
  Comment,
};

enum class ElementNamespace : std::uint8_t { Html, Svg, MathMl };

// Views of texts the Dom holds (as node names are), valid while it lives.
struct Attribute {
  std::string_view namespace_uri;  // empty for plain HTML attributes
  std::string_view name;           // as the parser gives it (lower case in HTML)
  std::string_view value;
};

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

// A document holds about two per element, all at once while its story is
// built: only the links the walks follow are kept.
struct Node {
  NodeKind kind = NodeKind::Document;
  ElementNamespace ns = ElementNamespace::Html;
  NodeId parent = kNoNode;
  NodeId first_child = kNoNode;
  NodeId last_child = kNoNode;
  NodeId next_sibling = kNoNode;
  // Elements: the local name, lower case for HTML, the SVG spelling
  // (`clipPath`, `foreignObject`) for SVG. Text and comments: their data.
  // Held by the Dom (one buffer for all nodes; the parser's constant texts
  // for the tag names it knows), valid while it lives.
  std::string_view name_or_data;
  // Sorted by (namespace URI, name) in byte order; one entry per name.
  // Held by the Dom like the names.
  std::span<const Attribute> attributes;
};

struct ParseOptions {
  // Counted nesting of elements that keep content open (void elements and
  // elements whose end tag may be left out are not counted).
  std::uint32_t max_depth = 512;
  // Attributes kept per element, the first ones written; the rest are
  // dropped before the parser sees them. Duplicates count.
  std::uint32_t max_attributes = 1024;
};

// A simple selector of a tag name and required attributes, as in
// "link[rel][href]"; "*" or an empty tag matches any element.
struct SimpleSelector {
  std::string tag;
  std::vector<std::string> required_attributes;

  static SimpleSelector parse(std::string_view text);
  bool operator==(const SimpleSelector&) const = default;
};

// The number of attributes Dom::parse drops from the text (those past
// `options.max_attributes` of each tag), found without parsing it.
std::size_t count_dropped_attributes(std::string_view html, const ParseOptions& options = {});

class Dom {
 public:
  Dom() = default;
  // Moves keep every node's names and attributes where they are; a copy
  // would leave them pointing into the source.
  Dom(Dom&&) noexcept = default;
  Dom& operator=(Dom&&) noexcept = default;
  Dom(const Dom&) = delete;
  Dom& operator=(const Dom&) = delete;

  // Throws std::bad_alloc when memory runs out, also inside the parser.
  static Dom parse(std::string_view html, const ParseOptions& options = {});
  // How many texts parse() has handed to the HTML parser in this process,
  // from any thread: what a render costs in parses shows here.
  static std::uint64_t parse_count();

  NodeId document() const { return 0; }
  std::size_t size() const { return nodes_.size(); }
  const Node& node(NodeId id) const { return nodes_[id]; }

  bool is_element(NodeId id) const { return nodes_[id].kind == NodeKind::Element; }
  bool is_text(NodeId id) const { return nodes_[id].kind == NodeKind::Text; }
  // Local name of an element, empty for other nodes.
  std::string_view local_name(NodeId id) const;
  // The value of the attribute of that name (no namespace), if present.
  std::optional<std::string_view> attribute(NodeId id, std::string_view name) const;
  // The value of an attribute in a namespace (e.g. the XLink namespace).
  std::optional<std::string_view> attribute_ns(NodeId id, std::string_view namespace_uri,
                                               std::string_view name) const;

  // Children in order.
  std::vector<NodeId> children(NodeId id) const;
  // Descendants of `id` (not `id` itself) in document order.
  std::vector<NodeId> descendants(NodeId id) const;
  // The node after `id` in document order within the subtree of `root`, or
  // kNoNode at its end: the building block of every iterative walk.
  NodeId next_in_subtree(NodeId id, NodeId root) const;
  // Parent, grandparent, ... up to (and including) the document node.
  std::vector<NodeId> ancestors(NodeId id) const;

  // The concatenated text of every text descendant, in document order.
  std::string text_content(NodeId id) const;

  bool matches(NodeId id, const SimpleSelector& selector) const;
  // First descendant of `root` in document order matching the selector.
  NodeId select_first(NodeId root, const SimpleSelector& selector) const;
  std::vector<NodeId> select_all(NodeId root, const SimpleSelector& selector) const;

  // Elements dropped by the nesting bound.
  std::size_t dropped_elements() const { return dropped_elements_; }
  // Attributes dropped past ParseOptions::max_attributes, all elements together.
  std::size_t dropped_attributes() const { return dropped_attributes_; }

 private:
  // A copy of `text` in the node texts' buffer, which never moves.
  std::string_view keep_text(std::string_view text);

  std::vector<Node> nodes_;
  // Every node's attributes, each node's a run of them; sized before the
  // nodes are made, so the runs never move.
  std::vector<Attribute> attributes_;
  // The names and texts of the nodes, in blocks allocated as they fill.
  std::vector<std::unique_ptr<char[]>> text_blocks_;
  char* text_free_ = nullptr;
  std::size_t text_left_ = 0;
  std::size_t dropped_elements_ = 0;
  std::size_t dropped_attributes_ = 0;
};

}  // namespace qv::html
