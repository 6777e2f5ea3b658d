#pragma once
// The rule index: which rules of one list could match an element, judged by
// the rightmost compound of each selector alone (the compound the element
// itself must match). Rules are filed under the name-table atoms of that
// compound's id, classes and tag; rules naming none of these are universal.
// Built once per stylesheet and only read afterwards, on any thread.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "style/cascade/match_element.h"
#include "style/cascade/name_table.h"

namespace qv::style {

struct CompiledRule;

// A rule named by its position in the indexed list.
using RuleRef = std::uint32_t;

class RuleIndex {
 public:
  RuleIndex() = default;

  // Files every rule of the list, in list order. Rules whose selector has no
  // compound are filed nowhere. Atoms are those of the table the selectors
  // were compiled against; `atom_count` bounds them (the table's size).
  static RuleIndex build(std::span<const CompiledRule> rules, std::size_t atom_count);

  // Every rule that could match the element, each once, in increasing
  // order. Reads the element's bound atoms (MatchElement::bind).
  std::vector<RuleRef> candidates(const MatchElement& element) const;
  // The same into `out` (cleared first), reusing its storage.
  void candidates(const MatchElement& element, std::vector<RuleRef>& out) const;

  // The candidates the cascade walks: the same search over a second filing
  // in which each rule stands under one atom only (its id, else its first
  // class, else its tag; else universal). A rule can match only an element
  // that carries all of its rightmost compound's atoms, so every rule that
  // can match is still among them (each once, in increasing order), while a
  // rule like p.note no longer turns up for every p. Cleared first.
  void match_candidates(const MatchElement& element, std::vector<RuleRef>& out) const;

  // False when the rule's rightmost compound names a tag, an id or one of
  // its first two classes that the element lacks, so that its match fails
  // at once. Reads a small table kept beside the buckets instead of the
  // rule itself; a rule the index does not know may match.
  bool subject_may_match(RuleRef ref, const MatchElement& element) const;

  std::span<const RuleRef> universal() const { return universal_; }
  std::span<const RuleRef> by_tag(NameId tag) const { return bucket(by_tag_, tag); }
  std::span<const RuleRef> by_id(NameId id) const { return bucket(by_id_, id); }
  std::span<const RuleRef> by_class(NameId cls) const { return bucket(by_class_, cls); }

 private:
  using Buckets = std::vector<std::vector<RuleRef>>;
  static std::span<const RuleRef> bucket(const Buckets& b, NameId id) {
    if (id == kNoName || id >= b.size()) return {};
    return b[id];
  }

  // The atoms of a rule's rightmost compound that subject_may_match tests.
  struct SubjectKey {
    NameId tag = kNoName;
    NameId id = kNoName;
    std::array<NameId, 2> classes{kNoName, kNoName};
    std::uint8_t class_count = 0;
  };

  std::vector<SubjectKey> subjects_;  // one per rule of the list
  // The one-atom filing of match_candidates; its universal list is universal_.
  Buckets single_by_tag_;
  Buckets single_by_id_;
  Buckets single_by_class_;
  std::vector<RuleRef> universal_;
  // Indexed by atom; empty when no rule is filed under any atom of a kind.
  Buckets by_tag_;
  Buckets by_id_;
  Buckets by_class_;
};

}  // namespace qv::style
