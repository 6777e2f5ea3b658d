#pragma once
// The per-walk helper of the element cascade: one StyleWalk per document walk
// and thread. The caller enters each element after computing its style and
// leaves it after its descendants, so that the walk always knows the chain
// of ancestors of the next element to style:
//
//   walk.enter(html); ... sheet.compute_element_style(body, html_style, ..., &walk);
//   walk.enter(body); ... walk.leave(body); walk.leave(html);
//
// It holds ancestor filters (a Bloom filter and a count per tag, id and
// class atom of the entered elements) that let the cascade skip rules naming
// an ancestor no ancestor is, and a style-sharing cache: a sibling with the
// same parent, tag, classes and values of the attributes selectors test, no
// id, no style attribute, not the root, and equal answers for the rules that
// depend on position, siblings or @scope, takes a copy of the cached style.
// Neither changes any result. A walk is not shared between threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "style/cascade/match_element.h"
#include "style/cascade/match_filter.h"
#include "style/cascade/rule_collection.h"
#include "style/cascade/selector.h"
#include "style/record/computed_style.h"

namespace qv::style {

struct CompiledStylesheet;

class StyleWalk {
 public:
  explicit StyleWalk(const CompiledStylesheet& sheet);
  StyleWalk(const StyleWalk&) = delete;
  StyleWalk& operator=(const StyleWalk&) = delete;

  // The element becomes the innermost ancestor of what is styled next.
  void enter(const MatchElement& element);
  // Undoes the matching enter; leaves must come in reverse order of enters.
  void leave(const MatchElement& element);
  std::size_t depth() const { return serials_.size(); }

  // False when the rule names, left of the element's own compound, a tag, id
  // or class that no entered element has: it cannot match.
  bool may_match(const CompiledRule& rule) const;

  // The Bloom filter of the entered elements' atoms.
  const AtomFilter& ancestor_filter() const { return filters_.back(); }
  // Counts rules the cascade turned away with ancestor_filter().
  void count_filtered(std::uint64_t rules) { filtered_ += rules; }

  // Counters of the sharing cache.
  std::uint64_t share_lookups() const { return lookups_; }
  std::uint64_t share_hits() const { return hits_; }
  // Rules skipped by the ancestor filters.
  std::uint64_t filtered_rules() const { return filtered_; }

  // The outcomes of subsequent-sibling loops of the elements styled so far
  // under the entered elements; null when the sheet has no sibling
  // selectors (records then carry no siblings to name).
  SiblingMatchMemo* sibling_memo();

  // Used by the cascade. find_shared: the cached style of a like sibling
  // (same parent, tag, classes, tested attribute values and answers of the
  // context-dependent candidate rules), or null; valid until the next
  // remember. remember: keeps a copy of the style just computed for a
  // sharable element (in storage the walk reuses); the answers' contents
  // move into the entry and `context_answers` gets the replaced entry's
  // storage, emptied. sharable: no id, not the root, no style attribute, and
  // no debug log on the sheet.
  const ComputedStyle* find_shared(const MatchElement& element, const ComputedStyle& parent,
                                   const std::vector<std::uint8_t>& context_answers);
  void remember(const MatchElement& element, const ComputedStyle& parent, std::vector<std::uint8_t>& context_answers,
                const ComputedStyle& style);
  // Empty storage for the answers of the element being styled, kept across
  // elements (and traded with the entries by remember) so that filling it
  // allocates nothing once the walk is warm.
  std::vector<std::uint8_t>& answer_scratch() {
    answer_scratch_.clear();
    return answer_scratch_;
  }
  bool sharable(const MatchElement& element, bool has_style_attribute) const;
  // Whether some cached sibling is like the element in all but the answers
  // (find_shared may then hit). The cascade asks it once per sharable
  // element: it counts the lookups, find_shared the hits.
  bool has_like_sibling(const MatchElement& element, const ComputedStyle& parent);

 private:
  struct TestedValue {
    bool present = false;
    std::string value;
  };
  struct Entry {
    std::uint64_t stamp = 0;  // when it was remembered; 0 for an unused entry
    std::uint64_t parent_serial = 0;
    const ComputedStyle* parent = nullptr;
    std::string tag;
    std::vector<std::string> classes;
    // The values of the tested attributes (names and values of all of them
    // when content reads attributes): the first attribute_count items count,
    // the rest keep their strings' storage for later overwrites.
    std::vector<TestedValue> attributes;
    std::size_t attribute_count = 0;
    std::vector<std::uint8_t> context_answers;
    ComputedStyle style;
  };
  // The most recent like entry; the answers are compared only when given.
  // Entries of any parent count (parent serial and style must be equal), so
  // a sibling after another's subtree can still share.
  const Entry* find_like(const MatchElement& element, const ComputedStyle& parent,
                         const std::vector<std::uint8_t>* context_answers) const;
  std::uint64_t current_parent_serial() const { return serials_.empty() ? 0 : serials_.back(); }
  void assign_tested_values(Entry& entry, const MatchElement& element) const;
  bool same_tested_values(const Entry& entry, const MatchElement& element) const;

  const CompiledStylesheet& sheet_;
  std::vector<std::uint32_t> tag_counts_, id_counts_, class_counts_;
  std::vector<std::uint64_t> serials_;
  SiblingMatchMemo sibling_memo_{serials_};
  // One filter per depth: the entered elements' atoms down to that depth
  // (the first one empty), so that leaving needs no removal.
  std::vector<AtomFilter> filters_;
  std::uint64_t next_serial_ = 1;
  // A few recent siblings' styles. Entries are overwritten in place, so
  // that their storage is reused rather than allocated per element.
  std::vector<Entry> cache_;
  std::vector<std::uint8_t> answer_scratch_;
  std::uint64_t next_stamp_ = 1;
  std::uint64_t lookups_ = 0, hits_ = 0;
  mutable std::uint64_t filtered_ = 0;
};

}  // namespace qv::style
