#pragma once
// One element as the selector matcher and the container conditions read it.
//
// The HTML story builder fills a MatchElement per element it styles. It
// borrows the element's names and attributes from the builder's own storage
// (which must outlive it) and is never copied: the ancestor chain handed to
// the matcher is a list of pointers, root first, parent last, and
// `preceding_siblings` views the records the builder keeps for the parent's
// children, so entry j's own preceding siblings are the entries before it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/geometry.h"
#include "style/cascade/name_table.h"

namespace qv::style {

struct AttributeView {
  std::string_view name;   // ASCII-lower-cased
  std::string_view value;  // as written
};

// The computed container-type as the container conditions need it. The style
// records keep the full enumeration; this is the part a MatchElement carries.
enum class MatchContainerType : std::uint8_t {
  Normal = 0,      // not a size container
  InlineSize = 1,
  Size = 2,
  ScrollState = 3,
};

class MatchElement {
 public:
  MatchElement() = default;
  MatchElement(const MatchElement&) = delete;
  MatchElement& operator=(const MatchElement&) = delete;
  MatchElement(MatchElement&&) = default;
  MatchElement& operator=(MatchElement&&) = default;

  // Names, ASCII-lower-cased by the builder; all borrowed.
  std::string_view tag;
  std::optional<std::string_view> id;
  std::span<const std::string> classes;        // the class words, in order
  std::span<const AttributeView> attributes;   // attributes without a namespace
  // The element siblings before this one, nearest last. Empty unless the
  // stylesheet has sibling selectors.
  std::span<const MatchElement> preceding_siblings;

  std::uint64_t position = 1;       // 1-based among the parent's element children
  std::uint64_t sibling_count = 1;  // the parent's element children, this one included
  std::uint64_t type_position = 1;  // 1-based among those siblings with the same tag
  std::uint64_t type_count = 1;     // those siblings with the same tag, this one included
  bool is_root = false;             // an html element without element ancestors

  // Container facts, written from the element's own computed style before
  // its descendants are matched.
  MatchContainerType container_type = MatchContainerType::Normal;
  std::vector<std::string> container_names;
  std::optional<canvas::Pt> width;
  std::optional<canvas::Pt> height;
  std::optional<canvas::Pt> inline_size;
  std::optional<canvas::Pt> block_size;

  // Looks the tag, id and classes up in the stylesheet's name table; must be
  // called (again) whenever those change and before the element is matched.
  // Names no selector uses bind to nothing and so never match.
  void bind(const NameTable& names);

  NameId tag_name() const { return tag_name_; }
  NameId id_name() const { return id_name_; }
  // The bound classes that the table knows, in order.
  std::span<const NameId> class_names() const { return class_names_; }

 private:
  NameId tag_name_ = kNoName;
  NameId id_name_ = kNoName;
  std::vector<NameId> class_names_;
};

// The ancestor chain of an element: root first, parent last.
using AncestorChain = std::span<const MatchElement* const>;

}  // namespace qv::style
