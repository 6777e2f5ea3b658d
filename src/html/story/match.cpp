/*
 * Turns DOM elements into records for selector matching: lower-cased names are gathered into owned
 * storage, views of them are attached to a record, and the element's place among its siblings is
 * written last. A single element gets its place from a scan of its parent, while a parent's
 * children share lists of positions computed once. Records hold views into name storage and, when
 * sibling selectors are in use, into neighbouring records, so storage must be filled before it is
 * attached and must not move afterwards. The document-wide store routes a request to the list of
 * the element's parent, creates that list on first use and drops it when the parent's children are
 * released. The path functions at the end turn finished records into text.
 */
#include "html/story/match.h"

#include <algorithm>

#include "html/story/text_content.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace qv::html {

namespace {

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = util::ascii_lower(c);
  return out;
}

// The element children of `parent`, in order.
std::vector<NodeId> element_children(const Dom& dom, NodeId parent) {
  std::vector<NodeId> out;
  for (NodeId c = dom.node(parent).first_child; c != kNoNode; c = dom.node(c).next_sibling) {
    if (dom.is_element(c)) out.push_back(c);
  }
  return out;
}

// 1-based positions among siblings of the same tag (ASCII case ignored).
// A parent holds at most as many children as the Dom has nodes, which a
// NodeId counts.
std::vector<std::uint32_t> type_positions(const Dom& dom, std::span<const NodeId> elements) {
  // A missing tag starts at zero, so the pre-increment gives its first element position 1. The
  // children li, LI, p, li get 1, 2, 1, 3.
  std::map<std::string, std::uint32_t, std::less<>> seen;
  std::vector<std::uint32_t> out;
  out.reserve(elements.size());
  for (const NodeId e : elements) out.push_back(++seen[ascii_lowered(dom.local_name(e))]);
  return out;
}

// The number of siblings of each one's tag, from its type position: the
// last position given to a tag is its count.
std::vector<std::uint32_t> type_counts(const Dom& dom, std::span<const NodeId> elements,
                                       std::span<const std::uint32_t> positions) {
  // `positions` must run parallel to `elements`. Positions 1, 2, 1, 3 for li, li, p, li leave li
  // at 3 and p at 1, so the result is 3, 3, 1, 3.
  std::map<std::string, std::uint32_t, std::less<>> total;
  for (std::size_t i = 0; i < elements.size(); ++i) total[ascii_lowered(dom.local_name(elements[i]))] = positions[i];
  std::vector<std::uint32_t> out;
  out.reserve(elements.size());
  for (const NodeId e : elements) out.push_back(total[ascii_lowered(dom.local_name(e))]);
  return out;
}

// Writes the place and the root flag only. Container state and preceding siblings are left alone,
// so callers set those separately.
void set_place(style::MatchElement& record, const SiblingPlace& place, bool is_root) {
  record.position = place.position;
  record.sibling_count = place.sibling_count;
  record.type_position = place.type_position;
  // Keeps the count from falling below the position when a caller fills in only part of a place:
  // type position 3 with the default count of 1 is stored as count 3.
  record.type_count = std::max(place.type_count, place.type_position);
  record.is_root = is_root;
}

}  // namespace

// Decodes whole characters because white space here may take several bytes, but copies the bytes
// of other characters one by one. "Foo  BAR" gives foo and bar: at the second space the current
// word is empty, so nothing is added.
std::vector<std::string> class_list(std::string_view value) {
  std::vector<std::string> out;
  std::string current;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const util::Utf8Char c = util::decode_utf8(value, pos);
    if (is_unicode_white_space(c.code)) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      current.clear();
    } else {
      for (std::size_t i = 0; i < c.length; ++i) current.push_back(util::ascii_lower(value[pos + i]));
    }
    pos += c.length;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Expects a fresh object: names and attributes are appended, and the local value list is matched
// to the name list by index from zero.
void SnapshotNames::fill(const Dom& dom, NodeId element) {
  const Node& n = dom.node(element);
  tag = ascii_lowered(dom.local_name(element));
  if (const auto v = dom.attribute(element, "id")) id = ascii_lowered(*v);
  if (const auto v = dom.attribute(element, "class")) classes = class_list(*v);
  // Names first (reserved, so the views taken below stay put), values view
  // the document.
  std::vector<std::string_view> values;
  attribute_names.reserve(n.attributes.size());
  for (const Attribute& a : n.attributes) {
    // Attributes with a namespace never reach the record, so they cannot overwrite a plain
    // attribute of the same name.
    if (!a.namespace_uri.empty()) continue;
    std::string key = ascii_lowered(a.name);
    const auto same = std::find(attribute_names.begin(), attribute_names.end(), key);
    if (same != attribute_names.end()) {
      // Two names that lower-case alike: the later one in the document's
      // order wins.
      values[static_cast<std::size_t>(same - attribute_names.begin())] = a.value;
      continue;
    }
    attribute_names.push_back(std::move(key));
    values.push_back(a.value);
  }
  attributes.reserve(attribute_names.size());
  for (std::size_t i = 0; i < attribute_names.size(); ++i) {
    attributes.push_back(style::AttributeView{attribute_names[i], values[i]});
  }
}

void SnapshotNames::attach(style::MatchElement& record, const style::NameTable& names) const {
  record.tag = tag;
  // An absent id stays distinct from an empty one: no attribute gives nullopt, while id="" gives
  // an empty view.
  record.id = id ? std::optional<std::string_view>(*id) : std::nullopt;
  record.classes = classes;
  record.attributes = attributes;
  record.bind(names);
}

// Scans all the children even after the element is found, because the totals need the later
// siblings too. Among p, text, P, div, the element P gets position 2 of 3 and type position 2 of
// 2; the text node is not counted.
SiblingPlace sibling_place(const Dom& dom, NodeId element) {
  SiblingPlace place;
  const NodeId parent = dom.node(element).parent;
  if (parent == kNoNode) return place;
  const std::string_view tag = dom.local_name(element);
  std::uint64_t count = 0, same_tag = 0;
  std::uint64_t position = 0, type_position = 0;
  for (NodeId c = dom.node(parent).first_child; c != kNoNode; c = dom.node(c).next_sibling) {
    if (!dom.is_element(c)) continue;
    ++count;
    if (util::ascii_iequals(dom.local_name(c), tag)) ++same_tag;
    if (c == element) {
      position = count;
      type_position = same_tag;
    }
  }
  // The lower bounds keep every number 1-based even when the scan did not count the node itself,
  // as happens for a node that is not an element.
  place.sibling_count = std::max<std::uint64_t>(count, 1);
  place.position = std::max<std::uint64_t>(position, 1);
  place.type_position = std::max<std::uint64_t>(type_position, 1);
  place.type_count = std::max<std::uint64_t>(same_tag, place.type_position);
  return place;
}

bool is_root_element(const Dom& dom, NodeId element) {
  if (!util::ascii_iequals(dom.local_name(element), "html")) return false;
  // Parents that are not elements are passed over, so a document node above html does not stop it
  // from being the root.
  for (NodeId p = dom.node(element).parent; p != kNoNode; p = dom.node(p).parent) {
    if (dom.is_element(p)) return false;
  }
  return true;
}

ElementSnapshot::ElementSnapshot(const Dom& dom, NodeId element, const SiblingPlace& place, bool is_root,
                                 const style::NameTable& names) {
  // The names are filled first, since attach takes views of them. The record views a member of the
  // same object, which is why the object is neither copied nor moved.
  names_.fill(dom, element);
  names_.attach(match_, names);
  set_place(match_, place, is_root);
}

std::unique_ptr<ElementSnapshot> build_match_element(const Dom& dom, NodeId element, bool with_preceding_siblings,
                                                     const style::NameTable& names) {
  const SiblingPlace place = sibling_place(dom, element);
  // Held by pointer so that the address of the names stays fixed while ownership passes to the
  // caller.
  auto snapshot = std::make_unique<ElementSnapshot>(dom, element, place, is_root_element(dom, element), names);
  const NodeId parent = dom.node(element).parent;
  if (!with_preceding_siblings || parent == kNoNode || place.position <= 1) return snapshot;

  const std::vector<NodeId> children = element_children(dom, parent);
  const std::vector<std::uint32_t> of_type = type_positions(dom, children);
  const std::vector<std::uint32_t> type_total = type_counts(dom, children, of_type);
  // The scan that gave the position and the child list both count element children in order, so
  // position - 1 is the element's index. Position 4 takes the children at indexes 0 to 2.
  const auto before = std::span<const NodeId>(children).first(static_cast<std::size_t>(place.position - 1));
  snapshot->siblings_.reserve(before.size());
  for (std::size_t j = 0; j < before.size(); ++j) {
    // The deque does not move its entries when it grows at the end, so records attached earlier
    // keep valid views of their names.
    SnapshotNames& n = snapshot->sibling_names_.emplace_back();
    n.fill(dom, before[j]);
    style::MatchElement& record = snapshot->siblings_.emplace_back();
    n.attach(record, names);
    set_place(record, SiblingPlace{j + 1, place.sibling_count, of_type[j], type_total[j]}, false);
  }
  // The view is taken once the list is complete; the list must not change after this.
  snapshot->match_.preceding_siblings = snapshot->siblings_;
  return snapshot;
}

std::unique_ptr<ElementSnapshot> build_match_element(const Dom& dom, NodeId element,
                                                     const style::CompiledStylesheet& sheet) {
  return build_match_element(dom, element, sheet.has_sibling_selectors, sheet.names);
}

// --- SiblingSnapshots -------------------------------------------------------

SiblingSnapshots::SiblingSnapshots(bool with_preceding_siblings, const style::NameTable& names,
                                   std::size_t expected_count)
    : with_siblings_(with_preceding_siblings), names_(names) {
  // There is always a last buffer with room for at least 8 records, which add and grow rely on.
  buffers_.emplace_back().reserve(std::max<std::size_t>(expected_count, 8));
}

// Adds a buffer of at least twice the capacity, so 8 is followed by 16. Without sibling views the
// new buffer starts empty and the earlier records stay where they are.
void SiblingSnapshots::grow() {
  const std::vector<style::MatchElement>& old = buffers_.back();
  std::vector<style::MatchElement> next;
  next.reserve(std::max<std::size_t>(old.capacity() * 2, 8));
  if (with_siblings_) {
    // Later records view every earlier one, so the run must stay in one
    // buffer: rebuild it in the larger one. The old records stay valid for
    // whoever still holds them.
    for (std::size_t i = 0; i < count_; ++i) {
      // With siblings kept, each buffer holds the whole run from the first record, so index i
      // means the same element in the old buffer and in the name storage.
      const style::MatchElement& from = old[i];
      style::MatchElement& to = next.emplace_back();
      storage_[i].attach(to, names_);
      set_place(to, SiblingPlace{from.position, from.sibling_count, from.type_position, from.type_count},
                from.is_root);
      // The caller writes these after add, so they cannot be rebuilt from the names or the place
      // and are copied across. A further field that callers write on a record needs a line here as
      // well.
      to.container_type = from.container_type;
      to.container_names = from.container_names;
      to.width = from.width;
      to.height = from.height;
      to.inline_size = from.inline_size;
      to.block_size = from.block_size;
      // Views the new buffer, not the old one, so that records added later and the copies before
      // them form one run.
      to.preceding_siblings = std::span<const style::MatchElement>(next.data(), i);
    }
  }
  // This may relocate the outer list and end the reference to the old buffer. The records
  // themselves stay put, because moving a vector hands over its heap block.
  buffers_.push_back(std::move(next));
}

style::MatchElement& SiblingSnapshots::add(const Dom& dom, NodeId element, const SiblingPlace& place, bool is_root) {
  // Growing before the record is added means a buffer never reallocates, which would break
  // references already handed out and the sibling views. The buffer reference is taken afterwards
  // because grow changes which one is last.
  if (buffers_.back().size() == buffers_.back().capacity()) grow();
  std::vector<style::MatchElement>& buffer = buffers_.back();
  SnapshotNames& n = storage_.emplace_back();
  n.fill(dom, element);
  style::MatchElement& record = buffer.emplace_back();
  n.attach(record, names_);
  set_place(record, place, is_root);
  // The new record is already in the buffer, so one is taken off: the third record views the first
  // two.
  if (with_siblings_) record.preceding_siblings = std::span<const style::MatchElement>(buffer.data(), buffer.size() - 1);
  ++count_;
  return record;
}

// --- ChildSnapshots ---------------------------------------------------------

ChildSnapshots::ChildSnapshots(const Dom& dom, NodeId parent, bool with_preceding_siblings,
                               const style::NameTable& names)
    : dom_(dom), with_siblings_(with_preceding_siblings), names_(names) {
  // Order matters: positions are computed from the child list, and counts from both.
  children_ = element_children(dom, parent);
  type_positions_ = type_positions(dom, children_);
  type_counts_ = type_counts(dom, children_, type_positions_);
  if (with_siblings_) {
    storage_.resize(children_.size());
    records_.resize(children_.size());
    built_.assign(children_.size(), false);
  } else {
    singles_.resize(children_.size());
  }
}

void ChildSnapshots::build(std::size_t index) {
  // With siblings kept, building starts at the first record not yet built, so that everything the
  // requested one views is filled. With a prefix of 2, asking for index 4 builds 2, 3 and 4 and
  // moves the prefix to 5.
  const std::size_t first = with_siblings_ ? built_prefix_ : index;
  for (std::size_t j = first; j <= index; ++j) {
    if (built_[j]) continue;
    storage_[j] = std::make_unique<SnapshotNames>();
    storage_[j]->fill(dom_, children_[j]);
    style::MatchElement& record = records_[j];
    storage_[j]->attach(record, names_);
    set_place(record, SiblingPlace{j + 1, children_.size(), type_positions_[j], type_counts_[j]},
              is_root_element(dom_, children_[j]));
    if (with_siblings_) record.preceding_siblings = std::span<const style::MatchElement>(records_.data(), j);
    built_[j] = true;
  }
  while (built_prefix_ < built_.size() && built_[built_prefix_]) ++built_prefix_;
}

std::size_t ChildSnapshots::index_of(NodeId element) const {
  // The binary search needs the children in ascending id order. An id that is not in the list
  // gives the largest size_t value, which callers test for.
  const auto it = std::lower_bound(children_.begin(), children_.end(), element);
  if (it == children_.end() || *it != element) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(it - children_.begin());
}

style::MatchElement& ChildSnapshots::get(NodeId element) {
  const std::size_t index = index_of(element);
  if (index == static_cast<std::size_t>(-1)) {
    // Not a child of this parent: a record of its own, kept here.
    strays_.push_back(build_match_element(dom_, element, with_siblings_, names_));
    return strays_.back()->match();
  }
  if (!with_siblings_) {
    std::unique_ptr<Single>& single = singles_[index];
    if (!single) {
      single = std::make_unique<Single>();
      single->names.fill(dom_, children_[index]);
      single->names.attach(single->record, names_);
      set_place(single->record, SiblingPlace{index + 1, children_.size(), type_positions_[index], type_counts_[index]},
                is_root_element(dom_, children_[index]));
    }
    return single->record;
  }
  if (!built_[index]) build(index);
  return records_[index];
}

void ChildSnapshots::release(NodeId element) {
  // Later siblings may view this record, so in this mode it stays until the whole list goes.
  if (with_siblings_) return;
  const std::size_t index = index_of(element);
  // Container state written on the record goes with it; a later get starts from a new one.
  if (index != static_cast<std::size_t>(-1)) singles_[index].reset();
}

// --- SnapshotStore ----------------------------------------------------------

SnapshotStore::SnapshotStore(const Dom& dom, const style::CompiledStylesheet& sheet) : dom_(dom), sheet_(sheet) {}

style::MatchElement& SnapshotStore::snapshot(NodeId element) {
  const NodeId parent = dom_.node(element).parent;
  if (parent == kNoNode) {
    strays_.push_back(build_match_element(dom_, element, sheet_));
    return strays_.back()->match();
  }
  // The lookup inserts an empty pointer for a new parent, which the next line fills.
  std::unique_ptr<ChildSnapshots>& level = levels_[parent];
  if (!level) level = std::make_unique<ChildSnapshots>(dom_, parent, sheet_.has_sibling_selectors, sheet_.names);
  return level->get(element);
}

// Ends every record handed out for this parent's children at once. A later request for one of them
// scans the parent again.
void SnapshotStore::release_children(NodeId parent) { levels_.erase(parent); }

void SnapshotStore::release(NodeId element) {
  const NodeId parent = dom_.node(element).parent;
  if (parent == kNoNode) return;
  // Uses find rather than indexing, so releasing an element whose parent has no list does not
  // create one.
  const auto level = levels_.find(parent);
  if (level != levels_.end()) level->second->release(element);
}

// --- Owner paths ------------------------------------------------------------

std::string build_dom_path(const style::MatchElement& element) {
  std::string out(element.tag);
  if (element.id) {
    out += '#';
    out += *element.id;
  }
  const std::size_t shown = std::min<std::size_t>(element.classes.size(), 3);
  for (std::size_t i = 0; i < shown; ++i) {
    out += '.';
    out += element.classes[i];
  }
  out += ":nth-child(";
  out += std::to_string(element.position);
  out += ')';
  return out;
}

std::vector<std::string> ancestor_path_steps(std::span<const style::MatchElement* const> elements) {
  std::vector<std::string> out;
  out.reserve(elements.size());
  for (const style::MatchElement* e : elements) {
    // Skipped entries leave no gap, so the result can be shorter than the input and its indexes
    // need not match.
    if (e != nullptr && !e->tag.empty()) out.push_back(build_dom_path(*e));
  }
  return out;
}

}  // namespace qv::html
