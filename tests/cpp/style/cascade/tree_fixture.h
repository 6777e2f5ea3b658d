/*
 * Builds the tree recursively from specs, then answers selector queries by element id. Each
 * element is filled from its parsed spec, recorded in a slot with its parent, and followed by its
 * children, so the slots are in document order. A query compiles the selector, binds the elements
 * to the same name table, collects the ancestors through the slots and runs the match. Elements
 * hold views and pointers into the tree's own storage, so that storage must not move.
 */
#pragma once
// A small document tree of MatchElements for the matcher tests. Nodes are
// written as compact selectors ("div#id.a.b[k=v]"); the tree keeps the
// borrowed names, lays every parent's children out in one array (so that
// preceding_siblings views work) and binds every element to the table the
// selectors are compiled against.

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/cascade/match_element.h"
#include "style/cascade/name_table.h"
#include "style/cascade/selector.h"

namespace qv::style::testing {

// A leaf needs the spec alone, since `kids` defaults to empty.
struct N {
  std::string spec;
  std::vector<N> kids = {};
};

class Tree {
 public:
  explicit Tree(const N& root) {
    roots_.reserve(1);
    roots_.emplace_back();
    build(root, roots_, 0, 1, nullptr);
  }
  // A copy's elements would still point into the source tree. Declaring this also suppresses the
  // implicit move.
  Tree(const Tree&) = delete;

  NameTable& names() { return names_; }

  // The element whose id is `id`.
  const MatchElement& element(std::string_view id) const {
    // With duplicate ids the first element in document order wins.
    for (const Slot& s : slots_) {
      if (s.element->id && *s.element->id == id) return *s.element;
    }
    throw std::runtime_error("no element " + std::string(id));
  }

  // Its ancestors, root first.
  std::vector<const MatchElement*> ancestors(const MatchElement& e) const {
    std::vector<const MatchElement*> chain;
    // The walk goes upwards, so each parent is put in front: for a p in html > body the chain is
    // [body], then [html, body].
    for (const MatchElement* p = parent_of(&e); p != nullptr; p = parent_of(p)) chain.insert(chain.begin(), p);
    return chain;
  }

  // Compiles the selector and tests it on the element with that id.
  std::optional<bool> matches(std::string_view selector, std::string_view id,
                              PseudoElementKind kind = PseudoElementKind::None) {
    const std::optional<CompiledSelector> s = compile_selector(selector, names_);
    // An empty result means the selector did not compile, which differs from false, a selector
    // that compiled and did not match.
    if (!s) return std::nullopt;
    // Binding comes after compiling, so the elements see the table as this compile leaves it.
    bind_all();
    const MatchElement& e = element(id);
    const std::vector<const MatchElement*> chain = ancestors(e);
    return s->matches(e, chain, kind);
  }

  void bind_all() {
    for (Slot& s : slots_) s.element->bind(names_);
  }

 private:
  struct Owned {
    std::string tag;
    std::string id;
    std::vector<std::string> classes;
    // A deque keeps its elements in place as it grows, so the attribute views into these strings
    // stay valid.
    std::deque<std::string> texts;
    std::vector<AttributeView> attributes;
  };
  struct Slot {
    MatchElement* element;
    const MatchElement* parent;
  };

  const MatchElement* parent_of(const MatchElement* e) const {
    for (const Slot& s : slots_) {
      if (s.element == e) return s.parent;
    }
    return nullptr;
  }

  // Fills the element at `index` of `row` (its parent's children).
  void build(const N& node, std::vector<MatchElement>& row, std::size_t index, std::size_t count,
             const MatchElement* parent) {
    MatchElement& e = row[index];
    Owned& o = storage_.emplace_back();
    parse_spec(node.spec, o);
    e.tag = o.tag;
    if (!o.id.empty()) e.id = o.id;
    e.classes = o.classes;
    e.attributes = o.attributes;
    e.position = index + 1;
    e.sibling_count = count;
    // Counts earlier siblings of the same tag, which are already filled: in p, div, p the last one
    // gets 2.
    e.type_position = 1;
    for (std::size_t j = 0; j < index; ++j) {
      if (row[j].tag == e.tag) ++e.type_position;
    }
    e.preceding_siblings = std::span<const MatchElement>(row.data(), index);
    e.is_root = parent == nullptr && o.tag == "html";
    slots_.push_back({&e, parent});
    std::vector<MatchElement>* kids = rows_.emplace_back(std::make_unique<std::vector<MatchElement>>()).get();
    kids->reserve(node.kids.size());
    // All children exist before the first is built, so the row has its final size when addresses
    // into it are taken.
    for (std::size_t k = 0; k < node.kids.size(); ++k) kids->emplace_back();
    for (std::size_t k = 0; k < node.kids.size(); ++k) build(node.kids[k], *kids, k, node.kids.size(), &e);
    // Needs the tags of later siblings too, so it waits until the whole row is built: p, div, p
    // gives 2, 1, 2.
    for (MatchElement& kid : *kids) {
      kid.type_count = static_cast<std::uint64_t>(
          std::count_if(kids->begin(), kids->end(), [&](const MatchElement& o) { return o.tag == kid.tag; }));
    }
  }

  static void parse_spec(std::string_view spec, Owned& o) {
    std::size_t i = 0;
    const auto word = [&] {
      const std::size_t start = i;
      while (i < spec.size() && spec[i] != '#' && spec[i] != '.' && spec[i] != '[') ++i;
      return std::string(spec.substr(start, i - start));
    };
    o.tag = word();
    while (i < spec.size()) {
      const char c = spec[i++];
      if (c == '#') {
        o.id = word();
      } else if (c == '.') {
        o.classes.push_back(word());
      } else {
        const std::size_t close = spec.find(']', i);
        const std::string_view attr = spec.substr(i, close - i);
        i = close + 1;
        const std::size_t eq = attr.find('=');
        const std::string& name = o.texts.emplace_back(attr.substr(0, eq));
        // "[k]" without '=' gets an empty value. The reference `name` survives this second
        // emplace_back because `texts` is a deque.
        const std::string& value =
            o.texts.emplace_back(eq == std::string_view::npos ? "" : attr.substr(eq + 1));
        o.attributes.push_back({name, value});
      }
    }
  }

  NameTable names_;
  std::vector<MatchElement> roots_;
  std::deque<Owned> storage_;
  std::vector<std::unique_ptr<std::vector<MatchElement>>> rows_;
  std::vector<Slot> slots_;
};

}  // namespace qv::style::testing
