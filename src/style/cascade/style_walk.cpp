/*
 * Tracks the chain of open ancestors during a document walk and caches a few recent styles, so
 * that the cascade can skip rules and reuse a sibling's result. enter and leave move the atom
 * counts, the serials and the stack of filters in step. may_match answers from the counts, while
 * cache entries are tied to their parent by the innermost serial. For a sharable element,
 * has_like_sibling looks without the context answers, find_shared looks again with them, and
 * remember stores a newly computed style. The sheet is held by reference and must outlive the
 * walk.
 */
#include "style/cascade/style_walk.h"

#include <algorithm>

#include "style/cascade/stylesheet.h"

namespace qv::style {

namespace {

// Enough for runs of like siblings interleaved with a few other kinds.
constexpr std::size_t kCacheEntries = 8;

// kNoName changes nothing, and an atom past the end grows the table before it is indexed. A count
// at zero stays there, because going lower would wrap the unsigned value and make the atom look
// present.
void bump(std::vector<std::uint32_t>& counts, NameId name, bool up) {
  if (name == kNoName) return;
  if (name >= counts.size()) counts.resize(std::size_t{name} + 1, 0);
  std::uint32_t& c = counts[name];
  if (up) {
    ++c;
  } else if (c > 0) {
    --c;
  }
}

bool present(const std::vector<std::uint32_t>& counts, NameId name) {
  return name < counts.size() && counts[name] > 0;
}

// The four-iterator form compares lengths too. Order matters: classes "a b" and "b a" count as
// unlike, which costs a recomputation but never a wrong style.
bool same_classes(std::span<const std::string> a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

StyleWalk::StyleWalk(const CompiledStylesheet& sheet) : sheet_(sheet) {
  const std::size_t atoms = sheet.names.size() + 1;
  tag_counts_.assign(atoms, 0);
  id_counts_.assign(atoms, 0);
  class_counts_.assign(atoms, 0);
  // The empty bottom filter keeps filters_.back() valid before the first enter and gives that
  // enter something to copy.
  filters_.emplace_back();
}

void StyleWalk::enter(const MatchElement& element) {
  bump(tag_counts_, element.tag_name(), true);
  bump(id_counts_, element.id_name(), true);
  for (const NameId cls : element.class_names()) bump(class_counts_, cls, true);
  // Serials only grow, so the stack stays in ascending order, as the binary search in remember
  // requires.
  serials_.push_back(next_serial_++);
  AtomFilter next = filters_.back();
  next.add(element);
  filters_.push_back(next);
}

// The element must have the same atoms as when it was entered, or the counts drift. Counts rather
// than flags let equal ancestors nest: with two open divs, leaving the inner one takes the count
// from 2 to 1 and div stays present.
void StyleWalk::leave(const MatchElement& element) {
  bump(tag_counts_, element.tag_name(), false);
  bump(id_counts_, element.id_name(), false);
  for (const NameId cls : element.class_names()) bump(class_counts_, cls, false);
  if (!serials_.empty()) serials_.pop_back();
  if (filters_.size() > 1) filters_.pop_back();
}

// Tests only that each atom occurs somewhere among the ancestors, not their order or nesting, so
// true still leaves the full match to be done. A rule without ancestor atoms passes.
bool StyleWalk::may_match(const CompiledRule& rule) const {
  for (const CompiledRule::AncestorAtom& atom : rule.ancestor_atoms) {
    bool found = false;
    switch (atom.kind) {
      case CompiledRule::AncestorAtom::Kind::Tag: found = present(tag_counts_, atom.name); break;
      case CompiledRule::AncestorAtom::Kind::Id: found = present(id_counts_, atom.name); break;
      case CompiledRule::AncestorAtom::Kind::Class: found = present(class_counts_, atom.name); break;
    }
    if (!found) {
      ++filtered_;
      return false;
    }
  }
  return true;
}

SiblingMatchMemo* StyleWalk::sibling_memo() { return sheet_.has_sibling_selectors ? &sibling_memo_ : nullptr; }

bool StyleWalk::sharable(const MatchElement& element, bool has_style_attribute) const {
  // With a debug log every element writes its own trace records.
  return !element.id && !element.is_root && !has_style_attribute && !sheet_.debug_log;
}

void StyleWalk::assign_tested_values(Entry& entry, const MatchElement& element) const {
  // Items are overwritten in place and never dropped, so that their strings
  // keep their storage across overwrites.
  std::vector<TestedValue>& values = entry.attributes;
  std::size_t count = 0;
  const auto put = [&values, &count](const std::string_view* value) {
    if (count == values.size()) values.emplace_back();
    TestedValue& item = values[count++];
    item.present = value != nullptr;
    if (value != nullptr) {
      item.value.assign(*value);
    } else {
      item.value.clear();
    }
  };
  if (sheet_.content_reads_attributes) {
    // content: attr() may read any attribute: compare them all.
    for (const AttributeView& a : element.attributes) {
      put(&a.name);
      put(&a.value);
    }
  } else {
    // One item per tested name, in the sheet's order, absent ones included. With tested names href
    // and lang, an element that has only lang="de" stores an absent item, then "de".
    for (const std::string& name : sheet_.tested_attributes) {
      const std::string_view* value = nullptr;
      for (const AttributeView& a : element.attributes) {
        if (a.name == name) {
          value = &a.value;
          break;
        }
      }
      put(value);
    }
  }
  entry.attribute_count = count;
}

bool StyleWalk::same_tested_values(const Entry& entry, const MatchElement& element) const {
  // Compares in place what assign_tested_values would store, without copying.
  const std::span<const TestedValue> values(entry.attributes.data(), entry.attribute_count);
  if (sheet_.content_reads_attributes) {
    // Each attribute takes two items, name then value, so 3 attributes need 6. They are compared
    // by position, and the same attributes in another order are a miss.
    if (values.size() != element.attributes.size() * 2) return false;
    for (std::size_t i = 0; i < element.attributes.size(); ++i) {
      const AttributeView& a = element.attributes[i];
      if (!values[2 * i].present || values[2 * i].value != a.name || !values[2 * i + 1].present ||
          values[2 * i + 1].value != a.value) {
        return false;
      }
    }
    return true;
  }
  if (values.size() != sheet_.tested_attributes.size()) return false;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::string& name = sheet_.tested_attributes[k];
    const AttributeView* found = nullptr;
    for (const AttributeView& a : element.attributes) {
      if (a.name == name) {
        found = &a;
        break;
      }
    }
    // An absent attribute equals only an absent one; an attribute present with an empty value
    // differs from it.
    if (found == nullptr ? values[k].present : !values[k].present || values[k].value != found->value) return false;
  }
  return true;
}

const StyleWalk::Entry* StyleWalk::find_like(const MatchElement& element, const ComputedStyle& parent,
                                              const std::vector<std::uint8_t>* context_answers) const {
  const std::uint64_t serial = current_parent_serial();
  const Entry* best = nullptr;
  for (const Entry& e : cache_) {
    // Stamps grow with each remember, so an entry older than the best so far is passed over before
    // the costlier string comparisons.
    if (e.stamp == 0 || (best != nullptr && e.stamp < best->stamp)) continue;
    // The address alone could belong to a new parent style placed where an old one was; the serial
    // tells the two apart.
    if (e.parent_serial != serial || e.parent != &parent || e.tag != element.tag) continue;
    if (!same_classes(element.classes, e.classes)) continue;
    if (context_answers != nullptr && e.context_answers != *context_answers) continue;
    if (!same_tested_values(e, element)) continue;
    best = &e;
  }
  return best;
}

bool StyleWalk::has_like_sibling(const MatchElement& element, const ComputedStyle& parent) {
  ++lookups_;
  return find_like(element, parent, nullptr) != nullptr;
}

const ComputedStyle* StyleWalk::find_shared(const MatchElement& element, const ComputedStyle& parent,
                                            const std::vector<std::uint8_t>& context_answers) {
  const Entry* e = find_like(element, parent, &context_answers);
  if (e == nullptr) return nullptr;
  ++hits_;
  // Points into cache_, which a later remember may overwrite or, while it still grows, reallocate.
  return &e->style;
}

void StyleWalk::remember(const MatchElement& element, const ComputedStyle& parent,
                         std::vector<std::uint8_t>& context_answers, const ComputedStyle& style) {
  // The entry to overwrite: an unused one, else one whose parent has been
  // left (its serial is off the stack and never comes back), else the
  // oldest.
  const auto left = [this](const Entry& e) {
    // Entries made with nothing entered carry serial 0, which is never on the stack, so they count
    // as left at once.
    return !std::binary_search(serials_.begin(), serials_.end(), e.parent_serial);
  };
  Entry* slot = nullptr;
  if (cache_.size() < kCacheEntries) {
    slot = &cache_.emplace_back();
  } else {
    for (Entry& e : cache_) {
      if (left(e)) {
        slot = &e;
        break;
      }
      if (slot == nullptr || e.stamp < slot->stamp) slot = &e;
    }
  }
  // Stamps start at 1, which keeps 0 free to mark an unused entry.
  slot->stamp = next_stamp_++;
  slot->parent_serial = current_parent_serial();
  slot->parent = &parent;
  slot->tag.assign(element.tag);
  slot->classes.assign(element.classes.begin(), element.classes.end());
  assign_tested_values(*slot, element);
  // The replaced answers' storage goes back to the caller for the next
  // element.
  slot->context_answers.swap(context_answers);
  context_answers.clear();
  slot->style = style;
}

}  // namespace qv::style
