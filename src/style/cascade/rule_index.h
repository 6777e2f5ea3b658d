#pragma once
// The rule index: which rules of one list could match an element, judged by
// the rightmost compound of each selector alone (the compound the element
// itself must match). Rules are filed under the name-table atoms of that
// compound's id, classes and tag; rules naming none of these are universal.
// Built once per stylesheet and only read afterwards, on any thread.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "style/cascade/match_element.h"
#include "style/cascade/match_filter.h"
#include "style/cascade/name_table.h"
#include "style/cascade/selector.h"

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

  // What the index keeps of one rule for the tests that run before the
  // matcher, in one cache line: the atoms of the rightmost compound that
  // subject_may_match tests, and what prefilter reads besides.
  struct alignas(64) Candidate {
    NameId tag = kNoName;
    NameId id = kNoName;
    std::array<NameId, 2> classes{kNoName, kNoName};
    std::uint8_t class_count = 0;
    std::uint8_t attribute_count = 0;
    std::uint8_t ancestor_count = 0;
    std::uint8_t sibling_count = 0;
    std::array<std::uint8_t, 2> attribute_bits{};
    bool depends_on_context : 1 = false;
    // The tests here decide the match on their own.
    bool exact : 1 = false;
    // The position test as a n + b among all or same-tag siblings.
    bool nth_active : 1 = false;
    bool nth_of_type : 1 = false;
    std::int32_t nth_a = 0;
    std::int32_t nth_b = 0;
    std::uint32_t cascade_rank = 0;
    RuleRef ref = 0;
    std::array<AtomHash, 4> ancestor_hashes{};
    std::array<AtomHash, 2> sibling_hashes{};
  };

  // The rule's entry; null for a rule the index does not know.
  const Candidate* candidate(RuleRef ref) const { return ref < subjects_.size() ? &subjects_[ref] : nullptr; }

  // False when the rule's rightmost compound names a tag, an id or one of
  // its first two classes that the element lacks, so that its match fails
  // at once. Reads a small table kept beside the buckets instead of the
  // rule itself; a rule the index does not know may match.
  bool subject_may_match(RuleRef ref, const MatchElement& element) const {
    return ref >= subjects_.size() || subject_key_may_match(subjects_[ref], element);
  }

  // The answer of the filters the cascade runs before the matcher.
  enum class Prefilter : std::uint8_t {
    Matches,    // the tests below are all the rule has, and they hold
    MayMatch,   // the matcher decides
    Subject,    // the element itself fails the rule's rightmost compound
    Ancestors,  // no ancestor carries an atom the selector asks of one
    Siblings,   // no preceding sibling carries an atom the selector asks of one
  };
  // Beyond subject_may_match: the rightmost compound's first two attribute
  // tests (outside :not(): the name, or the pair for [name=value]) against
  // the element's attribute filter, and its first :nth-child() or
  // :nth-of-type() test (outside :not()) against the element's position;
  // then up to four atoms the selector asks of the ancestors (ids first,
  // then classes, then tags) and up to two it asks of the preceding
  // siblings against their filters. Matches stands for a rule of one
  // compound of a tag, an id, at most two classes and at most that position
  // test, with no @container or @scope condition: its match is decided
  // here.
  static Prefilter prefilter(const Candidate& key, const MatchElement& element, ElementFilters& filters) {
    if (!subject_key_may_match(key, element)) return Prefilter::Subject;
    for (std::size_t k = 0; k < key.attribute_count; ++k) {
      if (!filters.attributes().may_contain(key.attribute_bits[k])) return Prefilter::Subject;
    }
    if (key.nth_active &&
        !nth_position_holds(key.nth_a, key.nth_b, key.nth_of_type ? element.type_position : element.position)) {
      return Prefilter::Subject;
    }
    for (std::size_t k = 0; k < key.ancestor_count; ++k) {
      if (!filters.ancestors().may_contain(key.ancestor_hashes[k])) return Prefilter::Ancestors;
    }
    if (key.sibling_count != 0) {
      if (const AtomFilter* siblings = filters.siblings()) {
        for (std::size_t k = 0; k < key.sibling_count; ++k) {
          if (!siblings->may_contain(key.sibling_hashes[k])) return Prefilter::Siblings;
        }
      }
    }
    return key.exact ? Prefilter::Matches : Prefilter::MayMatch;
  }

  // Calls visit(std::span<const Candidate>) for each list that
  // match_candidates merges: the element's id, its classes (a class written
  // twice once), its tag, then the universal rules. The lists are disjoint,
  // each in increasing cascade_rank (list order where the ranks are equal,
  // as in a list made by hand); their entries are laid out one after
  // another, so a walk over them reads memory in order. They hold the rules
  // of match_candidates but for universal ones whose first attribute test
  // the element's `attributes` filter (made from its attributes) turns
  // away: those stand in lists of their own per attribute bit, and only the
  // lists of the element's bits are visited. Rules that depend on context
  // are never left out this way, so the answers gathered for them do not
  // depend on attributes that no selector tests.
  template <class Visit>
  void for_each_match_candidate_list(const MatchElement& element, const AttributeFilter& attributes,
                                     Visit&& visit) const {
    if (!keyed_by_id_.empty()) visit(keyed(keyed_by_id_, element.id_name()));
    if (!keyed_by_class_.empty()) {
      const std::span<const NameId> classes = element.class_names();
      if (classes.size() <= kFewClasses) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
          if (std::find(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(i), classes[i]) !=
              classes.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;
          }
          visit(keyed(keyed_by_class_, classes[i]));
        }
      } else {
        // Repeats found by sorting: a long class list stays n log n.
        for (const NameId cls : distinct_classes(classes)) visit(keyed(keyed_by_class_, cls));
      }
    }
    if (!keyed_by_tag_.empty()) visit(keyed(keyed_by_tag_, element.tag_name()));
    visit(std::span<const Candidate>(keyed_universal_));
    if (!keyed_by_attribute_.empty()) {
      for (std::size_t w = 0; w < attributes.words().size(); ++w) {
        for (std::uint64_t bits = attributes.words()[w]; bits != 0; bits &= bits - 1) {
          const std::size_t bit = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
          if (!keyed_by_attribute_[bit].empty()) visit(std::span<const Candidate>(keyed_by_attribute_[bit]));
        }
      }
    }
  }

  std::span<const RuleRef> universal() const { return universal_; }
  std::span<const RuleRef> by_tag(NameId tag) const { return bucket(by_tag_, tag); }
  std::span<const RuleRef> by_id(NameId id) const { return bucket(by_id_, id); }
  std::span<const RuleRef> by_class(NameId cls) const { return bucket(by_class_, cls); }

 private:
  using Buckets = std::vector<std::vector<RuleRef>>;
  using KeyedBuckets = std::vector<std::vector<Candidate>>;
  static std::span<const RuleRef> bucket(const Buckets& b, NameId id) {
    if (id == kNoName || id >= b.size()) return {};
    return b[id];
  }
  static std::span<const Candidate> keyed(const KeyedBuckets& b, NameId id) {
    if (id == kNoName || id >= b.size()) return {};
    return b[id];
  }
  using SubjectKey = Candidate;

  static bool subject_key_may_match(const SubjectKey& key, const MatchElement& element) {
    // The first tests of the compound match, in the same terms: a name that
    // is kNoName on the rule's side asks for nothing.
    if (key.tag != kNoName && key.tag != element.tag_name()) return false;
    if (key.id != kNoName && key.id != element.id_name()) return false;
    if (key.class_count == 0) return true;
    const std::span<const NameId> have = element.class_names();
    for (std::size_t k = 0; k < key.class_count; ++k) {
      bool found = false;
      for (const NameId n : have) found = found || n == key.classes[k];
      if (!found) return false;
    }
    return true;
  }
  static constexpr std::size_t kFewClasses = 16;
  // The classes sorted, each once.
  static std::vector<NameId> distinct_classes(std::span<const NameId> classes);

  std::vector<SubjectKey> subjects_;  // one per rule of the list
  // The one-atom filing again with each rule's entry in place of its
  // reference: what the cascade walks.
  KeyedBuckets keyed_by_id_;
  KeyedBuckets keyed_by_class_;
  KeyedBuckets keyed_by_tag_;
  std::vector<Candidate> keyed_universal_;
  // Universal rules with an attribute test and no context dependence, by
  // the bit of their first attribute test; empty when there are none.
  KeyedBuckets keyed_by_attribute_;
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
