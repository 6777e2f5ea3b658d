#pragma once
// Element records for selector matching. The cascade's MatchElement borrows
// its names, so the builder keeps the owned storage beside it:
//
// - ElementSnapshot: one element's record and the names it views (lower-cased
//   tag, id and classes, lower-cased attribute names; attribute values view
//   the DOM, which outlives the walk). Neither copied nor moved.
// - build_match_element: the record of one element with its position found
//   in the tree; with preceding siblings it owns their records too.
// - ChildSnapshots / SnapshotStore: the records of a parent's element
//   children built once for all of them, so siblings view each other instead
//   of being copied per element, and positions come from one scan of the
//   parent. The walker keeps a SnapshotStore for the whole document.
//
// Every record made here is bound to the stylesheet's name table, ready to
// be styled; the caller writes its container state afterwards.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/dom/dom.h"
#include "style/cascade/match_element.h"
#include "style/cascade/name_table.h"
#include "style/cascade/stylesheet.h"

namespace qv::html {

// The class words of a class attribute: split at Unicode white space, empty
// pieces dropped, ASCII letters lower-cased, order and duplicates kept.
std::vector<std::string> class_list(std::string_view value);

// The owned names of one element that its MatchElement borrows. Pinned in
// memory (never moved once the record views it).
struct SnapshotNames {
  SnapshotNames() = default;
  SnapshotNames(const SnapshotNames&) = delete;
  SnapshotNames& operator=(const SnapshotNames&) = delete;

  std::string tag;
  std::optional<std::string> id;
  std::vector<std::string> classes;
  std::vector<std::string> attribute_names;       // lower-cased, one per entry of `attributes`
  std::vector<style::AttributeView> attributes;   // no namespace; a later duplicate name wins

  // Fills the names from an element of `dom`.
  void fill(const Dom& dom, NodeId element);
  // Points the record's names at this storage and binds it to `names`.
  void attach(style::MatchElement& record, const style::NameTable& names) const;
};

// Where an element stands among its parent's element children.
struct SiblingPlace {
  std::uint64_t position = 1;       // 1-based
  std::uint64_t sibling_count = 1;  // the element included
  std::uint64_t type_position = 1;  // 1-based among siblings of the same tag
  std::uint64_t type_count = 1;     // siblings of the same tag, the element included
};

// The place of an element from one scan of its parent's children (1, 1, 1
// without a parent).
SiblingPlace sibling_place(const Dom& dom, NodeId element);

// True for an element named html (ASCII case ignored) without element
// ancestors.
bool is_root_element(const Dom& dom, NodeId element);

// One element's record with the storage it borrows.
class ElementSnapshot {
 public:
  // The record of `element` at the given place, with no preceding siblings.
  ElementSnapshot(const Dom& dom, NodeId element, const SiblingPlace& place, bool is_root,
                  const style::NameTable& names);
  ElementSnapshot(const ElementSnapshot&) = delete;
  ElementSnapshot& operator=(const ElementSnapshot&) = delete;

  style::MatchElement& match() { return match_; }
  const style::MatchElement& match() const { return match_; }

 private:
  friend std::unique_ptr<ElementSnapshot> build_match_element(const Dom&, NodeId, bool, const style::NameTable&);

  SnapshotNames names_;
  // Only for records made with their preceding siblings.
  std::deque<SnapshotNames> sibling_names_;
  std::vector<style::MatchElement> siblings_;
  style::MatchElement match_;
};

// The record of one element: place and root flag from the tree; with
// `with_preceding_siblings`, the records of the element siblings before it
// (each with its own place, no siblings of its own, never root).
std::unique_ptr<ElementSnapshot> build_match_element(const Dom& dom, NodeId element, bool with_preceding_siblings,
                                                     const style::NameTable& names);
// The same with the stylesheet's sibling-selector flag and names.
std::unique_ptr<ElementSnapshot> build_match_element(const Dom& dom, NodeId element,
                                                     const style::CompiledStylesheet& sheet);

// Records of siblings the caller numbers itself (table rows and cells), made
// in order: each new record views the ones before it as its preceding
// siblings when `with_preceding_siblings` is set. Records stay valid for
// the life of this object.
class SiblingSnapshots {
 public:
  SiblingSnapshots(bool with_preceding_siblings, const style::NameTable& names, std::size_t expected_count = 0);
  SiblingSnapshots(const SiblingSnapshots&) = delete;
  SiblingSnapshots& operator=(const SiblingSnapshots&) = delete;

  style::MatchElement& add(const Dom& dom, NodeId element, const SiblingPlace& place, bool is_root = false);
  std::size_t size() const { return count_; }

 private:
  void grow();

  bool with_siblings_;
  const style::NameTable& names_;
  std::deque<SnapshotNames> storage_;
  // Records live in the last buffer; earlier buffers are kept while the
  // records in them may still be referenced.
  std::vector<std::vector<style::MatchElement>> buffers_;
  std::size_t count_ = 0;
};

// The records of every element child of one parent, each built when first
// asked for (with the ones before it when siblings are kept).
class ChildSnapshots {
 public:
  ChildSnapshots(const Dom& dom, NodeId parent, bool with_preceding_siblings, const style::NameTable& names);
  ChildSnapshots(const ChildSnapshots&) = delete;
  ChildSnapshots& operator=(const ChildSnapshots&) = delete;

  // The record of `element`, which must be an element child of the parent.
  style::MatchElement& get(NodeId element);
  std::size_t element_count() const { return children_.size(); }
  // Drops the record of `element` (an element child) when no later sibling
  // views it, so that a parent of many children holds only the records in
  // use; a later get builds it again. References to it become invalid.
  void release(NodeId element);

 private:
  // A record with the names it borrows, for children whose records do not
  // view their preceding siblings.
  struct Single {
    SnapshotNames names;
    style::MatchElement record;
  };
  void build(std::size_t index);
  std::size_t index_of(NodeId element) const;  // npos for no element child

  const Dom& dom_;
  bool with_siblings_;
  const style::NameTable& names_;
  // Element children in order, which is node order too (the Dom numbers
  // its nodes in document order): a child's index is found by search.
  // These lists live while the parent's children are walked, one entry per
  // child each, so they hold no more than a child needs.
  std::vector<NodeId> children_;
  std::vector<std::uint32_t> type_positions_;
  std::vector<std::uint32_t> type_counts_;
  // With preceding siblings: every record in one list, sized once and never
  // reallocated, so that each may view the ones before it.
  std::vector<std::unique_ptr<SnapshotNames>> storage_;
  std::vector<style::MatchElement> records_;
  std::vector<bool> built_;
  // Without: one record on the heap per child asked for.
  std::vector<std::unique_ptr<Single>> singles_;
  std::size_t built_prefix_ = 0;
  std::vector<std::unique_ptr<ElementSnapshot>> strays_;
};

// The records of one document walk: one ChildSnapshots per parent whose
// children are being walked. A record stays valid until its parent's
// children are released.
class SnapshotStore {
 public:
  SnapshotStore(const Dom& dom, const style::CompiledStylesheet& sheet);
  SnapshotStore(const SnapshotStore&) = delete;
  SnapshotStore& operator=(const SnapshotStore&) = delete;

  // The record of an element (built on first request).
  style::MatchElement& snapshot(NodeId element);
  // Drops the records of the parent's children; call after the walk of
  // those children is done.
  void release_children(NodeId parent);
  // Drops the record of one element (ChildSnapshots::release) once its walk
  // is done and nothing refers to it any more.
  void release(NodeId element);

 private:
  const Dom& dom_;
  const style::CompiledStylesheet& sheet_;
  std::map<NodeId, std::unique_ptr<ChildSnapshots>> levels_;
  std::vector<std::unique_ptr<ElementSnapshot>> strays_;  // elements without a parent
};

// One owner-path step: the tag, "#" and the id when there is one, "." and
// each of the first three classes, then ":nth-child(" and the position.
std::string build_dom_path(const style::MatchElement& element);

// The step of every entry whose tag is not empty, in order.
std::vector<std::string> ancestor_path_steps(std::span<const style::MatchElement* const> elements);
inline std::vector<std::string> dom_path_steps(std::span<const style::MatchElement* const> elements) {
  return ancestor_path_steps(elements);
}

}  // namespace qv::html
