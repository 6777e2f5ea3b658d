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
#include <memory>
#include <span>
#include <string>
#include <utility>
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
  // With `attributes_of` given, the bits of exact attribute tests go on
  // from that index's, and both then read the one table: its entries' bits
  // mean the same here, and either index's attribute_mask serves both
  // (shares_attribute_tests).
  static RuleIndex build(std::span<const CompiledRule> rules, std::size_t atom_count,
                         RuleIndex* attributes_of = nullptr);
  // Whether the two indexes read one table of exact attribute tests, so that
  // an element's attribute_mask is the same for both.
  bool shares_attribute_tests(const RuleIndex& other) const { return exact_ != nullptr && exact_ == other.exact_; }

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
    // `excluded` names a tag (else a class) the element must not carry: the
    // compound's first :not() of a lone tag or class.
    bool excluded_is_tag : 1 = false;
    // The compound holds :root, or :last-child.
    bool needs_root : 1 = false;
    bool needs_last_child : 1 = false;
    // Some test below the classes applies (attributes, position, :root,
    // :last-child, :not(), parent, ancestors, siblings); most rules have
    // none, and skip them all on this bit.
    bool more_tests : 1 = false;
    // The tests here decide the rightmost compound, and the others are
    // joined by descendant combinators and test at most a tag, an id and
    // two classes each: descendants_match decides the rest.
    bool descendants_exact : 1 = false;
    // Of a n + b; a test whose a or b does not fit is left to the matcher.
    std::int16_t nth_a = 0;
    std::int16_t nth_b = 0;
    // The bits (RuleIndex::attribute_mask) of the compound's [name] and
    // [name=value] tests that the index decides exactly: the element must
    // have them all.
    std::uint32_t attribute_mask = 0;
    std::uint32_t cascade_rank = 0;
    RuleRef ref = 0;
    NameId excluded = kNoName;
    // The tag the parent must have: the selector joins the subject to a
    // compound naming it by a child combinator.
    NameId parent_tag = kNoName;
    std::array<AtomHash, 3> ancestor_hashes{};
    std::array<AtomHash, 1> sibling_hashes{};
  };
  static_assert(sizeof(Candidate) == 64);

  // What prefilter reads of one element, gathered once for all of its
  // candidates. Refers to `filters`, which must outlive it.
  struct Subject {
    Subject(const RuleIndex& index, const MatchElement& element, ElementFilters& element_filters)
        : Subject(element, element_filters, index.attribute_mask(element.attributes)) {}
    // With the element's attribute_mask already known.
    Subject(const MatchElement& element, ElementFilters& element_filters, std::uint32_t element_attribute_mask)
        : tag(element.tag_name()),
          id(element.id_name()),
          classes(element.class_names()),
          position(element.position),
          type_position(element.type_position),
          sibling_count(element.sibling_count),
          is_root(element.is_root),
          has_parent(!element_filters.chain().empty()),
          parent_tag(has_parent ? element_filters.chain().back()->tag_name() : kNoName),
          attribute_mask(element_attribute_mask),
          attributes(element_filters.attributes()),
          ancestors(element_filters.ancestors()),
          filters(element_filters) {}
    bool has_class(NameId name) const {
      bool found = false;
      for (const NameId n : classes) found |= n == name;
      return found;
    }

    NameId tag;
    NameId id;
    std::span<const NameId> classes;
    std::uint64_t position;
    std::uint64_t type_position;
    std::uint64_t sibling_count;
    bool is_root;
    bool has_parent;
    NameId parent_tag;
    std::uint32_t attribute_mask;
    const AttributeFilter& attributes;
    const AtomFilter& ancestors;
    ElementFilters& filters;
  };

  // For a rule whose entry is descendants_exact: whether the ancestors hold
  // its compounds left of the subject, each above the one to its right.
  // Each compound taken at the nearest ancestor that has it leaves the most
  // ancestors for those further left, so no other choice needs trying.
  bool descendants_match(RuleRef ref, AncestorChain ancestors) const {
    std::size_t above = ancestors.size();
    for (std::uint32_t k = descendant_starts_[ref]; k < descendant_starts_[ref + 1]; ++k) {
      const DescendantStep& step = descendant_steps_[k];
      for (;;) {
        if (above == 0) return false;
        if (step.holds(*ancestors[--above])) break;
      }
    }
    return true;
  }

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
  // the element's attribute filter, its first :nth-child() or
  // :nth-of-type() test (outside :not()) against the element's position,
  // :root and :last-child, and its first :not() of a lone tag or class;
  // then the parent's tag where a child combinator joins the subject to a
  // compound naming one, up to three atoms the selector asks of the
  // ancestors (ids first, then classes, then tags) and one it asks of the
  // preceding siblings against their filters. Matches stands for a rule of
  // one compound (or of a lone tag, a child combinator and one compound) of
  // a tag, an id, at most two classes and no pseudo-classes but those
  // tested here (one of each), and attribute tests all decided by
  // attribute_mask, with no @container or @scope condition: its match is
  // decided here.
  [[gnu::always_inline]] static Prefilter prefilter(const Candidate& key, const Subject& subject) {
    if (key.tag != kNoName && key.tag != subject.tag) return Prefilter::Subject;
    if (key.id != kNoName && key.id != subject.id) return Prefilter::Subject;
    for (std::size_t k = 0; k < key.class_count; ++k) {
      if (!subject.has_class(key.classes[k])) return Prefilter::Subject;
    }
    if (!key.more_tests) return key.exact ? Prefilter::Matches : Prefilter::MayMatch;
    if ((subject.attribute_mask & key.attribute_mask) != key.attribute_mask) return Prefilter::Subject;
    for (std::size_t k = 0; k < key.attribute_count; ++k) {
      if (!subject.attributes.may_contain(key.attribute_bits[k])) return Prefilter::Subject;
    }
    if (key.nth_active) {
      const std::uint64_t position = key.nth_of_type ? subject.type_position : subject.position;
      // a = 0 is the common :nth-child(k): a comparison, no division.
      if (key.nth_a == 0 ? key.nth_b < 0 || position != static_cast<std::uint64_t>(key.nth_b)
                         : !nth_position_holds(key.nth_a, key.nth_b, position)) {
        return Prefilter::Subject;
      }
    }
    if ((key.needs_root && !subject.is_root) || (key.needs_last_child && subject.position != subject.sibling_count)) {
      return Prefilter::Subject;
    }
    if (key.excluded != kNoName &&
        (key.excluded_is_tag ? key.excluded == subject.tag : subject.has_class(key.excluded))) {
      return Prefilter::Subject;
    }
    if (key.parent_tag != kNoName && (!subject.has_parent || subject.parent_tag != key.parent_tag)) {
      return Prefilter::Ancestors;
    }
    for (std::size_t k = 0; k < key.ancestor_count; ++k) {
      if (!subject.ancestors.may_contain(key.ancestor_hashes[k])) return Prefilter::Ancestors;
    }
    if (key.sibling_count != 0) {
      if (const AtomFilter* siblings = subject.filters.siblings()) {
        for (std::size_t k = 0; k < key.sibling_count; ++k) {
          if (!siblings->may_contain(key.sibling_hashes[k])) return Prefilter::Siblings;
        }
      }
    }
    return key.exact ? Prefilter::Matches : Prefilter::MayMatch;
  }
  static Prefilter prefilter(const RuleIndex& index, const Candidate& key, const MatchElement& element,
                             ElementFilters& filters) {
    return prefilter(key, Subject(index, element, filters));
  }

  // The bits of the [name] and [name=value] tests that the entries decide
  // exactly (Candidate::attribute_mask) which the attributes pass. As the
  // matcher does, only the first attribute of a name is read.
  std::uint32_t attribute_mask(std::span<const AttributeView> attributes) const;

  // Calls visit(std::span<const Candidate>) for each list that
  // match_candidates merges: the element's id, its classes (a class written
  // twice once), its tag, then the universal rules. The lists are disjoint,
  // each in increasing cascade_rank (list order where the ranks are equal,
  // as in a list made by hand); their entries are laid out one after
  // another, so a walk over them reads memory in order. They hold the rules
  // of match_candidates but for kinds left out by the element's filters
  // before their entries are read:
  // - tag and universal rules whose first attribute test the element's
  //   `attributes` filter (made from its attributes) turns away: those
  //   stand in lists of their own per attribute bit, and only the lists of
  //   the element's bits are visited;
  // - class rules naming another tag: each class list is split by the tag
  //   its rules name, and only the untagged part and the element's tag's
  //   are visited;
  // - tag and universal rules that ask an atom of an ancestor, filed in
  //   groups by the first filter bit of their first such atom (see
  //   Candidate::ancestor_hashes): only the groups whose bit the
  //   `ancestors` filter holds are visited, each as a list of its own;
  // - with `siblings` given, tag and universal rules that depend on context
  //   and ask an atom of a preceding sibling, grouped likewise and left out
  //   by the element's sibling filter (ElementFilters::siblings);
  // - with `siblings` given, the rules of the tag, class and universal lists
  //   that test a position (Candidate::nth_active), grouped by that test
  //   and left out when the element's position fails it;
  // - universal rules of :root (not depending on context) for an element
  //   that is not the root.
  // Without `siblings`, rules that depend on context are left out only for
  // the element's tag, so the answers gathered for them do not depend on
  // attributes that no selector tests and come from the same lists for
  // like siblings: callers that gather answers pass none. Returns how many
  // rules the ancestor filter left out.
  template <class Visit>
  std::size_t for_each_match_candidate_list(const MatchElement& element, const AttributeFilter& attributes,
                                            const AtomFilter& ancestors, Visit&& visit,
                                            ElementFilters* siblings = nullptr) const {
    const auto no_ranks = [](std::span<const std::uint32_t>) {};
    const auto no_checks = [](std::span<const Check>) {};
    Sinks<Visit, decltype(no_ranks), decltype(no_checks)> sinks{visit, no_ranks, no_checks};
    return walk_lists<false>(element, attributes, ancestors, sinks, siblings);
  }

  // What is left to test of an entry whose match its list all but decides:
  // the prefilter's answer is Matches when check_holds, else Subject.
  struct Check {
    NameId tag = kNoName;       // the tag the element must have, if any
    NameId excluded = kNoName;  // Candidate::excluded
    std::uint32_t attribute_mask = 0;
    std::uint32_t cascade_rank = 0;
    bool excluded_is_tag = false;
  };
  static bool check_holds(const Check& check, const Subject& subject) {
    return (check.tag == kNoName || check.tag == subject.tag) &&
           (subject.attribute_mask & check.attribute_mask) == check.attribute_mask &&
           (check.excluded == kNoName ||
            (check.excluded_is_tag ? check.excluded != subject.tag : !subject.has_class(check.excluded)));
  }

  // The walk of for_each_match_candidate_list for a caller that puts
  // matches in order by rank. An entry is not given to `visit` when the
  // list it stands in decides its match: it tests nothing but the atoms the
  // element's choice of the list tells (a tag-list entry testing its tag
  // alone, a class-list entry that class and maybe its list's tag, a
  // universal entry nothing; with `siblings` given, in a position group the
  // element's position chose, that position besides). Those entries'
  // cascade ranks go to decided(std::span<const std::uint32_t>). Entries
  // whose other tests are at most a tag, exact attribute tests
  // (Candidate::attribute_mask) and a :not() of a tag or class go to
  // checked(std::span<const Check>) instead. Every other entry goes to
  // visit as there, in lists in increasing cascade_rank. Without
  // `siblings`, entries that depend on context all go to visit, in the
  // order of for_each_match_candidate_list without, so the answers
  // gathered for them are the same. Returns how many rules the ancestor
  // filter left out.
  template <class Visit, class Decided, class Checked>
  std::size_t for_each_match_list(const MatchElement& element, const AttributeFilter& attributes,
                                  const AtomFilter& ancestors, Visit&& visit, Decided&& decided, Checked&& checked,
                                  ElementFilters* siblings = nullptr) const {
    Sinks<Visit, Decided, Checked> sinks{visit, decided, checked};
    return walk_lists<true>(element, attributes, ancestors, sinks, siblings);
  }

  // The rule of each cascade rank, when the ranks number the list's rules
  // one to one (as a built stylesheet's do); else empty.
  std::span<const RuleRef> refs_by_rank() const { return refs_by_rank_; }

  // The names of the attributes whose bits the entries hold: an element's
  // AttributeFilter needs no others.
  const AttributeFilter::TestedNames& tested_attribute_names() const { return tested_attribute_names_; }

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
  using SubjectKey = Candidate;

  // How for_each_match_list takes an entry of a list whose elements carry
  // `tag`, `id` and `cls` (kNoName: not known). `position`: the entry stands
  // in a position group, whose test is its own.
  enum class Split : std::uint8_t { Read, Check, Decided };
  static Split split_kind(const Candidate& c, NameId tag, NameId id, NameId cls, bool position);
  static Check check_of(const Candidate& c, NameId tag);
  // Files `c` into the part split_kind names.
  static void file_split(const Candidate& c, NameId tag, NameId id, NameId cls, bool position,
                         std::vector<std::uint32_t>& decided, std::vector<Check>& checks,
                         std::vector<Candidate>& rest);

  // One list of the walk: every entry in order, and the same entries split
  // for for_each_match_list by split_kind (each part in order).
  struct MatchList {
    std::vector<Candidate> entries;
    std::vector<std::uint32_t> decided;
    std::vector<Check> checks;
    std::vector<Candidate> rest;

    void split(NameId tag, NameId id, NameId cls);
  };
  // The callbacks of a walk.
  template <class Visit, class Decided, class Checked>
  struct Sinks {
    Visit& visit;
    Decided& decided;
    Checked& checked;
    void operator()(std::span<const Candidate> list) { visit(list); }
  };
  template <bool kSplit, class S>
  static void visit_match_list(const MatchList& list, S& sinks) {
    if constexpr (kSplit) {
      if (!list.decided.empty()) sinks.decided(std::span<const std::uint32_t>(list.decided));
      if (!list.checks.empty()) sinks.checked(std::span<const Check>(list.checks));
      if (!list.rest.empty()) sinks.visit(std::span<const Candidate>(list.rest));
    } else {
      sinks.visit(std::span<const Candidate>(list.entries));
    }
  }
  template <bool kSplit, class S>
  static void visit_keyed(const std::vector<MatchList>& lists, NameId atom, S& sinks) {
    if (atom == kNoName || atom >= lists.size()) {
      if constexpr (!kSplit) sinks.visit(std::span<const Candidate>());
      return;
    }
    visit_match_list<kSplit>(lists[atom], sinks);
  }

  template <bool kSplit, class S>
  std::size_t walk_lists(const MatchElement& element, const AttributeFilter& attributes,
                         const AtomFilter& ancestors, S& sinks, ElementFilters* siblings) const {
    // Position groups are all visited when the answers of context-dependent
    // rules are gathered, so that like siblings get them for the same rules.
    const MatchElement* positioned = siblings != nullptr ? &element : nullptr;
    if (!keyed_by_id_.empty()) visit_keyed<kSplit>(keyed_by_id_, element.id_name(), sinks);
    if (!keyed_by_class_.empty()) {
      const std::span<const NameId> classes = element.class_names();
      if (classes.size() <= kFewClasses) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
          if (std::find(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(i), classes[i]) !=
              classes.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;
          }
          visit_class<kSplit>(classes[i], element.tag_name(), positioned, sinks);
        }
      } else {
        // Repeats found by sorting: a long class list stays n log n.
        for (const NameId cls : distinct_classes(classes)) {
          visit_class<kSplit>(cls, element.tag_name(), positioned, sinks);
        }
      }
    }
    std::size_t left_out = 0;
    if (!keyed_by_tag_.empty()) {
      const NameId tag = element.tag_name();
      // Split, a tag filed under nothing costs one read.
      const std::uint8_t parts = kSplit ? parts_of(tag_parts_, tag) : kEveryPart;
      if (parts != 0) {
        visit_keyed<kSplit>(keyed_by_tag_, tag, sinks);
        if ((parts & kAncestorPart) != 0 && tag != kNoName && tag < tag_ancestor_groups_.size()) {
          left_out += tag_ancestor_groups_[tag].visit(&ancestors, sinks);
        }
        if ((parts & kSiblingPart) != 0 && tag != kNoName && tag < tag_sibling_groups_.size()) {
          visit_sibling_groups(tag_sibling_groups_[tag], siblings, sinks);
        }
        if ((parts & kPositionPart) != 0 && tag != kNoName && tag < tag_position_groups_.size()) {
          tag_position_groups_[tag].visit<kSplit>(positioned, sinks);
        }
      }
    }
    const std::uint8_t parts = kSplit ? universal_parts_ : kEveryPart;
    if ((parts & kListPart) != 0) visit_match_list<kSplit>(keyed_universal_, sinks);
    if ((parts & kPositionPart) != 0) universal_position_groups_.visit<kSplit>(positioned, sinks);
    if (element.is_root && !keyed_root_.empty()) sinks.visit(std::span<const Candidate>(keyed_root_));
    if ((parts & kAncestorPart) != 0) left_out += universal_ancestor_groups_.visit(&ancestors, sinks);
    if ((parts & kSiblingPart) != 0) visit_sibling_groups(universal_sibling_groups_, siblings, sinks);
    if (!keyed_by_attribute_.empty()) {
      for (std::size_t w = 0; w < attributes.words().size(); ++w) {
        for (std::uint64_t bits = attributes.words()[w]; bits != 0; bits &= bits - 1) {
          const std::size_t bit = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
          if (!keyed_by_attribute_[bit].entries.empty()) visit_match_list<kSplit>(keyed_by_attribute_[bit], sinks);
        }
      }
    }
    return left_out;
  }

  // Entries of one list that test a position, grouped by that test (a n + b
  // among all or same-tag siblings), each group in the list's order: an
  // element visits only the groups whose test its position passes.
  struct PositionGroups {
    struct Group {
      std::int32_t a = 0;
      std::int32_t b = 0;
      bool of_type = false;
      std::uint32_t start = 0;          // entries [start, next group's start)
      std::uint32_t decided_start = 0;  // likewise in `decided`
      std::uint32_t check_start = 0;    // likewise in `checks`
      std::uint32_t rest_start = 0;     // likewise in `rest`
    };
    std::vector<Group> groups;
    std::vector<Candidate> entries;
    // Per group, for a walk the element's position chose it for: its
    // entries split as a MatchList's.
    std::vector<std::uint32_t> decided;
    std::vector<Check> checks;
    std::vector<Candidate> rest;

    // Moves the entries of `list` that test a position into groups.
    static PositionGroups split_from(std::vector<Candidate>& list);
    // Fills `decided`, `checks` and `rest` for groups of a list whose
    // elements carry `tag` and `cls` (kNoName: not known).
    void split(NameId tag, NameId cls);
    // Visits the groups whose test `element`'s position passes, or every
    // group without an element. Split, a group chosen by the element's
    // position gives its entries as split there.
    template <bool kSplit, class S>
    void visit(const MatchElement* element, S& sinks) const {
      for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        if (element != nullptr) {
          const std::uint64_t position = group.of_type ? element->type_position : element->position;
          // a = 0 is the common :nth-child(k): a comparison, no call.
          if (group.a == 0 ? group.b < 0 || position != static_cast<std::uint64_t>(group.b)
                           : !nth_position_holds(group.a, group.b, position)) {
            continue;
          }
        }
        const bool last = g + 1 == groups.size();
        if constexpr (kSplit) {
          if (element != nullptr) {
            const std::size_t decided_end = last ? decided.size() : groups[g + 1].decided_start;
            const std::size_t check_end = last ? checks.size() : groups[g + 1].check_start;
            const std::size_t rest_end = last ? rest.size() : groups[g + 1].rest_start;
            if (decided_end != group.decided_start) {
              sinks.decided(
                  std::span<const std::uint32_t>(decided.data() + group.decided_start, decided.data() + decided_end));
            }
            if (check_end != group.check_start) {
              sinks.checked(std::span<const Check>(checks.data() + group.check_start, checks.data() + check_end));
            }
            if (rest_end != group.rest_start) {
              sinks.visit(std::span<const Candidate>(rest.data() + group.rest_start, rest.data() + rest_end));
            }
            continue;
          }
        }
        const std::size_t end = last ? entries.size() : groups[g + 1].start;
        sinks.visit(std::span<const Candidate>(entries.data() + group.start, entries.data() + end));
      }
    }
  };

  // The rules of one class list that also name one tag.
  struct TaggedList {
    NameId tag = kNoName;
    MatchList list;
    PositionGroups positioned;
  };
  // The class's rules without a tag, then those naming the element's tag.
  template <bool kSplit, class S>
  void visit_class(NameId cls, NameId tag, const MatchElement* positioned, S& sinks) const {
    const std::uint8_t parts = kSplit ? parts_of(class_parts_, cls) : kEveryPart;
    if (parts == 0) return;
    visit_keyed<kSplit>(keyed_by_class_, cls, sinks);
    if ((parts & kPositionPart) != 0 && cls < class_position_groups_.size()) {
      class_position_groups_[cls].visit<kSplit>(positioned, sinks);
    }
    if ((parts & kTaggedPart) == 0 || cls >= class_tag_lists_.size()) return;
    // The tags apart, so that the search reads one short array.
    const std::vector<NameId>& tags = class_tags_[cls];
    for (std::size_t k = 0; k < tags.size(); ++k) {
      if (tags[k] == tag) {
        const TaggedList& t = class_tag_lists_[cls][k];
        visit_match_list<kSplit>(t.list, sinks);
        if (!t.positioned.groups.empty()) t.positioned.visit<kSplit>(positioned, sinks);
        return;
      }
    }
  }

  // Entries of one list grouped by the first filter bit of their first
  // ancestor atom (or preceding sibling atom), each group in the list's
  // order.
  struct AncestorGroups {
    static constexpr std::size_t kWords = AtomFilter::kBits / 64;
    std::array<std::uint64_t, kWords> present{};   // the bits that have a group
    std::array<std::uint32_t, kWords> before{};    // groups in earlier words
    std::uint32_t present_words = 0;               // bit w: present[w] is not zero
    std::vector<std::uint32_t> starts;             // group g: entries [starts[g], starts[g + 1])
    std::vector<Candidate> entries;

    // Files `list` (in order), whose entries all ask an ancestor atom (a
    // sibling atom when `by_sibling`).
    static AncestorGroups of(std::span<const Candidate> list, bool by_sibling);
    // Visits the groups whose bit the filter holds, or every group without
    // a filter; returns how many entries stood in the others.
    template <class Visit>
    std::size_t visit(const AtomFilter* filter, Visit& visit_list) const {
      if (entries.empty()) return 0;
      std::size_t visited = 0;
      for (std::uint32_t words = present_words; words != 0; words &= words - 1) {
        const std::size_t w = static_cast<std::size_t>(std::countr_zero(words));
        const std::uint64_t have = present[w];
        for (std::uint64_t bits = have & (filter != nullptr ? filter->words()[w] : ~std::uint64_t{0}); bits != 0;
             bits &= bits - 1) {
          const std::uint64_t below = (bits & (0 - bits)) - 1;
          const std::size_t g = before[w] + static_cast<std::size_t>(std::popcount(have & below));
          const std::span<const Candidate> group(entries.data() + starts[g], entries.data() + starts[g + 1]);
          visited += group.size();
          visit_list(group);
        }
      }
      return entries.size() - visited;
    }
  };
  template <class Visit>
  static void visit_sibling_groups(const AncestorGroups& groups, ElementFilters* filters, Visit& visit) {
    if (groups.entries.empty()) return;
    groups.visit(filters != nullptr ? filters->siblings() : nullptr, visit);
  }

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

  // The names and name-value pairs attribute_mask reads, with their bits.
  struct ExactAttribute {
    std::string name;
    std::uint32_t bit = 0;  // [name]; 0 when no entry tests the name alone
    std::vector<std::pair<std::string, std::uint32_t>> values;  // [name=value], values distinct
  };
  struct ExactAttributes {
    std::vector<ExactAttribute> names;
    // The lengths of the names (AttributeFilter::TestedNames::length_bit).
    std::uint64_t name_lengths = 0;
    std::uint32_t bits_used = 0;
    // The bit of a [name] or [name=value] test, given at its first sight;
    // 0 for other tests and once all 32 bits are given.
    std::uint32_t bit_of(const AttributeTest& test);
  };
  // Never changed once built; null for an index never built.
  std::shared_ptr<const ExactAttributes> exact_;

  // A compound left of the subject in a descendants_exact selector.
  struct DescendantStep {
    NameId tag = kNoName;
    NameId id = kNoName;
    std::array<NameId, 2> classes{kNoName, kNoName};
    std::uint32_t class_count = 0;
    bool holds(const MatchElement& e) const {
      if (tag != kNoName && tag != e.tag_name()) return false;
      if (id != kNoName && id != e.id_name()) return false;
      const std::span<const NameId> have = e.class_names();
      for (std::size_t k = 0; k < class_count; ++k) {
        if (std::find(have.begin(), have.end(), classes[k]) == have.end()) return false;
      }
      return true;
    }
  };
  // Rule r's steps, nearest the subject first: [starts[r], starts[r + 1]).
  std::vector<std::uint32_t> descendant_starts_;
  std::vector<DescendantStep> descendant_steps_;

  std::vector<SubjectKey> subjects_;  // one per rule of the list
  AttributeFilter::TestedNames tested_attribute_names_;
  std::vector<RuleRef> refs_by_rank_;
  // The one-atom filing again with each rule's entry in place of its
  // reference: what the cascade walks.
  std::vector<MatchList> keyed_by_id_;
  std::vector<MatchList> keyed_by_class_;
  std::vector<MatchList> keyed_by_tag_;
  MatchList keyed_universal_;
  // Universal rules with an attribute test and no context dependence, by
  // the bit of their first attribute test; empty when there are none.
  std::vector<MatchList> keyed_by_attribute_;
  // Which parts of the walk hold entries under an atom (or the universal
  // rules): a split walk skips an atom of none at one read, and every part
  // it knows to be empty.
  static constexpr std::uint8_t kListPart = 1;      // the atom's own list
  static constexpr std::uint8_t kPositionPart = 2;  // its position groups
  static constexpr std::uint8_t kTaggedPart = 4;    // a class's lists by tag
  static constexpr std::uint8_t kAncestorPart = 8;  // its ancestor groups
  static constexpr std::uint8_t kSiblingPart = 16;  // its sibling groups
  static constexpr std::uint8_t kEveryPart = 0xff;
  static std::uint8_t parts_of(const std::vector<std::uint8_t>& parts, NameId atom) {
    return atom < parts.size() ? parts[atom] : 0;
  }
  std::vector<std::uint8_t> class_parts_;
  std::vector<std::uint8_t> tag_parts_;
  std::uint8_t universal_parts_ = 0;
  // Fills the three above once every part is built.
  void note_parts();
  // Per class, its rules that name a tag, by tag (out of keyed_by_class_).
  std::vector<std::vector<TaggedList>> class_tag_lists_;
  std::vector<std::vector<NameId>> class_tags_;  // the tags of class_tag_lists_, in order
  // The rules of the class (untagged part), tag and universal lists that
  // test a position, out of those lists.
  std::vector<PositionGroups> class_position_groups_;
  std::vector<PositionGroups> tag_position_groups_;
  PositionGroups universal_position_groups_;
  // Universal rules of :root that do not depend on context, out of
  // keyed_universal_.
  std::vector<Candidate> keyed_root_;
  // The tag rules (by tag) and universal rules that ask an ancestor atom
  // and do not depend on context, out of the lists above.
  std::vector<AncestorGroups> tag_ancestor_groups_;
  AncestorGroups universal_ancestor_groups_;
  // The tag rules (by tag) and universal rules that depend on context and
  // ask an atom of a preceding sibling, out of the lists above.
  std::vector<AncestorGroups> tag_sibling_groups_;
  AncestorGroups universal_sibling_groups_;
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
