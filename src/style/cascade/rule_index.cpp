/*
 * Builds and reads a lookup from an element's id, classes, tag and attributes to the rules whose
 * last compound could match it. build() condenses that compound into a key per rule and files
 * references twice, under every name and under one chosen name; the second filing becomes lists of
 * keys in cascade order. Those lists are then taken apart by tag, ancestor or sibling bit,
 * position test and attribute bit, and each step removes entries from the list the next one reads,
 * so their order matters. candidates() and match_candidates() merge the reference filings, while
 * attribute_mask() computes an element's bits from a table that two indexes can share.
 */
#include "style/cascade/rule_index.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

#include "style/cascade/rule_collection.h"

namespace qv::style {

namespace {

// Files the reference under its atom. A table stays empty until its first rule arrives, which lets
// readers skip it whole. build() files rules by rising index, so each bucket comes out sorted, as
// merge_into requires.
void file(std::vector<std::vector<RuleRef>>& buckets, std::size_t atom_count, NameId atom, RuleRef ref) {
  if (buckets.empty()) buckets.resize(atom_count + 1);
  // An atom number beyond the expected count grows the table instead of writing past its end.
  if (atom >= buckets.size()) buckets.resize(std::size_t{atom} + 1);
  buckets[atom].push_back(ref);
}

// Merges the sorted list `next` into the sorted, repeat-free `out`.
void merge_into(std::vector<RuleRef>& out, std::span<const RuleRef> next, std::vector<RuleRef>& scratch) {
  if (next.empty()) return;
  // The first list is copied without a merge, but it may hold repeats of its own, which must go to
  // keep `out` repeat-free.
  if (out.empty()) {
    out.assign(next.begin(), next.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return;
  }
  scratch.clear();
  scratch.reserve(out.size() + next.size());
  // For example, out {1, 4} and next {4, 4, 7} give {1, 4, 4, 7}, which the unique step below
  // reduces to {1, 4, 7}.
  std::set_union(out.begin(), out.end(), next.begin(), next.end(), std::back_inserter(scratch));
  // set_union keeps repeats within `next` (a rule filed twice under one
  // class); they stand next to each other.
  scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
  // The old buffer of `out` stays in `scratch`, so the next merge can reuse its capacity.
  out.swap(scratch);
}

AtomKind kind_of(CompiledRule::AncestorAtom::Kind kind) {
  switch (kind) {
    case CompiledRule::AncestorAtom::Kind::Tag: return AtomKind::Tag;
    case CompiledRule::AncestorAtom::Kind::Id: return AtomKind::Id;
    case CompiledRule::AncestorAtom::Kind::Class: return AtomKind::Class;
  }
  return AtomKind::Tag;
}

// Adds the compound's atoms to `out`, ids first, then classes, then the tag,
// while room is left.
template <std::size_t N>
void add_atoms(const CompoundSelector& compound, std::array<AtomHash, N>& out, std::uint8_t& count) {
  const auto add = [&](AtomKind kind, NameId name) {
    // Names without a number are skipped, and a full array drops the rest. Fewer hashes only make
    // the filter weaker, never wrong, because each one is a separate necessary condition.
    if (name == kNoName || count == N) return;
    out[count++] = AtomFilter::hash(kind, name);
  };
  add(AtomKind::Id, compound.id_name);
  for (const NameId cls : compound.class_names) add(AtomKind::Class, cls);
  add(AtomKind::Tag, compound.tag_name);
}

// The compound's first position test as a n + b, when it has one that
// reads only the position among all or same-tag siblings.
struct NthTest {
  // The test holds at position a * n + b for some n >= 0, counted from 1: a = 2, b = 1 takes 1, 3,
  // 5, and a = 0 takes b alone.
  std::int32_t a = 0;
  std::int32_t b = 0;
  // Positions count only siblings of the same tag.
  bool of_type = false;
};
std::optional<NthTest> first_nth_test(const CompoundSelector& compound) {
  for (const PseudoSelector& p : compound.pseudos) {
    // Counted from the last sibling: left to the matcher.
    if (p.from_end) continue;
    switch (p.kind) {
      case PseudoKind::FirstChild: return NthTest{0, 1, p.of_type};
      case PseudoKind::NthEven: return NthTest{2, 0, p.of_type};
      case PseudoKind::NthOdd: return NthTest{2, 1, p.of_type};
      case PseudoKind::NthFormula: return NthTest{p.a, p.b, p.of_type};
      case PseudoKind::NthIndex:
        // An index too large for 32 bits yields no test here. The loop goes on, so a later
        // pseudo-class may still supply one.
        if (p.index <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          return NthTest{0, static_cast<std::int32_t>(p.index), p.of_type};
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

// The compound's first :not() whose one argument is a lone tag or a lone
// class: the element must not carry that name.
struct Exclusion {
  NameId name = kNoName;
  bool is_tag = false;
};
std::optional<Exclusion> first_exclusion(const CompoundSelector& compound) {
  for (const PseudoSelector& p : compound.pseudos) {
    // A list such as :not(.a, .b) or an argument with a combinator is passed over, since one name
    // cannot express it.
    if (p.kind != PseudoKind::Not || p.arguments.size() != 1 || p.arguments[0].compounds.size() != 1) continue;
    const CompoundSelector& arg = p.arguments[0].compounds[0];
    if (arg.id || !arg.attributes.empty() || !arg.pseudos.empty()) continue;
    const bool any_tag = !arg.tag || *arg.tag == "*";
    // For :not(div) the tag is the exclusion. :not(div.a) fits neither this case nor the next,
    // because an element that is a div without class a must still pass.
    if (arg.tag_name != kNoName && arg.classes.empty()) return Exclusion{arg.tag_name, true};
    if (any_tag && arg.classes.size() == 1 && arg.class_names.size() == 1 && arg.class_names[0] != kNoName) {
      return Exclusion{arg.class_names[0], false};
    }
  }
  return std::nullopt;
}

// The bits of an AttributeFilter.
constexpr std::size_t kAttributeBits = 128;

// Whether the entry may stand in an ancestor group: it asks an ancestor
// atom, and its answer is not one the sharing cache compares.
bool groupable_by_ancestor(const RuleIndex::Candidate& c) { return c.ancestor_count > 0 && !c.depends_on_context; }
// Whether a context-dependent entry may stand in a sibling group: it asks a
// preceding sibling's atom (and no ancestor group takes it).
bool groupable_by_sibling(const RuleIndex::Candidate& c) { return c.sibling_count > 0 && c.depends_on_context; }

}  // namespace

// Packs the entries into one array with a run per distinct filter bit, plus a bitmap of the bits
// that occur. The bit comes from the first hash alone, so the order in which build() stores hashes
// decides the group. An empty list returns before the closing offset is added, leaving `starts`
// empty.
RuleIndex::AncestorGroups RuleIndex::AncestorGroups::of(std::span<const Candidate> list, bool by_sibling) {
  AncestorGroups groups;
  if (list.empty()) return groups;
  // By bit, then in the list's order (rank, then reference), so that each
  // group keeps it. An in-place sort: a stable one's buffer would not keep
  // the entries' alignment.
  std::vector<Candidate> sorted(list.begin(), list.end());
  const auto bit = [by_sibling](const Candidate& c) {
    return AtomFilter::first_bit(by_sibling ? c.sibling_hashes[0] : c.ancestor_hashes[0]);
  };
  std::sort(sorted.begin(), sorted.end(), [&](const Candidate& a, const Candidate& b) {
    if (bit(a) != bit(b)) return bit(a) < bit(b);
    return a.cascade_rank != b.cascade_rank ? a.cascade_rank < b.cascade_rank : a.ref < b.ref;
  });
  // kBits lies just past the valid bit numbers, so the first entry differs from it and opens a
  // group.
  std::uint32_t previous = AtomFilter::kBits;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::uint32_t b = bit(sorted[i]);
    if (b != previous) {
      // Entries with bits 3, 3 and 9 open groups at 0 and 2; the closing offset added after the
      // loop is 3.
      groups.starts.push_back(static_cast<std::uint32_t>(i));
      groups.present[b >> 6] |= std::uint64_t{1} << (b & 63);
      previous = b;
    }
  }
  // With this closing offset, group g spans starts[g] to starts[g + 1] for the last group too.
  groups.starts.push_back(static_cast<std::uint32_t>(sorted.size()));
  std::uint32_t count = 0;
  for (std::size_t w = 0; w < kWords; ++w) {
    // `before` holds the number of groups in earlier words. The group number of a present bit is
    // then before[word] plus the count of present bits below it in its own word, which indexes
    // `starts` without a slot for each absent bit.
    groups.before[w] = count;
    count += static_cast<std::uint32_t>(std::popcount(groups.present[w]));
    if (groups.present[w] != 0) groups.present_words |= std::uint32_t{1} << w;
  }
  groups.entries = std::move(sorted);
  return groups;
}

// Moves the entries with a position test out of `list` into runs that share one test, so the test
// can be answered once per run. With entries testing 2n+1, nothing, 0n+1 and 2n+1, the groups are
// 2n+1 at 0 with two entries and 0n+1 at 2 with one, and `list` keeps the second entry.
RuleIndex::PositionGroups RuleIndex::PositionGroups::split_from(std::vector<Candidate>& list) {
  PositionGroups out;
  std::vector<Candidate> rest;
  // Tests in the order of their first entry; each group keeps the list's
  // order.
  std::vector<std::vector<Candidate>> members;
  for (const Candidate& c : list) {
    if (!c.nth_active) {
      rest.push_back(c);
      continue;
    }
    std::size_t g = 0;
    while (g < out.groups.size() && !(out.groups[g].a == c.nth_a && out.groups[g].b == c.nth_b &&
                                      out.groups[g].of_type == c.nth_of_type)) {
      ++g;
    }
    if (g == out.groups.size()) {
      // The start is a placeholder until the sizes of all the groups are known.
      out.groups.push_back(Group{c.nth_a, c.nth_b, c.nth_of_type, 0});
      members.emplace_back();
    }
    members[g].push_back(c);
  }
  // Without any position test `list` is left as it was and the copy in `rest` is dropped.
  if (out.groups.empty()) return out;
  list.swap(rest);
  for (std::size_t g = 0; g < out.groups.size(); ++g) {
    out.groups[g].start = static_cast<std::uint32_t>(out.entries.size());
    out.entries.insert(out.entries.end(), members[g].begin(), members[g].end());
  }
  return out;
}

// Tells how much of an entry is still open once the element was found through a list keyed by
// these names. Decided needs no further test, Check needs only the few that a Check record can
// hold, and Read goes through the whole entry. kNoName means that the list implies no such name.
RuleIndex::Split RuleIndex::split_kind(const Candidate& c, NameId tag, NameId id, NameId cls, bool position) {
  // An inexact key leaves out part of the selector, so its rule cannot be settled here. Dependence
  // on context is accepted in a position group, where the group's test accounts for it.
  if (!c.exact || (c.depends_on_context && !position)) return Split::Read;
  if (c.id != kNoName && c.id != id) return Split::Read;
  // Each class must be the one the list is keyed by: .a.b in the list of a still has b open. A
  // class without a number also forces Read.
  for (std::size_t k = 0; k < c.class_count; ++k) {
    if (c.classes[k] == kNoName || c.classes[k] != cls) return Split::Read;
  }
  // A position group's test is its entries' own (they are grouped by it).
  if (c.nth_active != position) return Split::Read;
  // A Check record has no field for these tests, so dropping to it would lose them.
  if (c.needs_root || c.needs_last_child || c.parent_tag != kNoName || c.ancestor_count != 0 ||
      c.sibling_count != 0) {
    return Split::Read;
  }
  // The attribute filter's bits need no test: an exact entry's attribute
  // tests are all in its mask, and an element passing the mask has them.
  const bool tag_known = c.tag == kNoName || c.tag == tag;
  // In an id list #x is Decided, while div#x is a Check because that list does not imply the tag.
  return tag_known && c.attribute_mask == 0 && c.excluded == kNoName ? Split::Decided : Split::Check;
}

RuleIndex::Check RuleIndex::check_of(const Candidate& c, NameId tag) {
  Check check;
  // The tag is stored only when the list does not already guarantee it.
  if (c.tag != tag) check.tag = c.tag;
  check.excluded = c.excluded;
  check.excluded_is_tag = c.excluded_is_tag;
  check.attribute_mask = c.attribute_mask;
  check.cascade_rank = c.cascade_rank;
  return check;
}

void RuleIndex::file_split(const Candidate& c, NameId tag, NameId id, NameId cls, bool position,
                           std::vector<std::uint32_t>& decided, std::vector<Check>& checks,
                           std::vector<Candidate>& rest) {
  switch (split_kind(c, tag, id, cls, position)) {
    // Only the rank is kept for a decided entry; refs_by_rank_ leads from it back to the rule when
    // the ranks are one to one.
    case Split::Decided: decided.push_back(c.cascade_rank); break;
    case Split::Check: checks.push_back(check_of(c, tag)); break;
    case Split::Read: rest.push_back(c); break;
  }
}

// Refills the three outcome lists from `entries`, which stays whole. They are not updated when
// `entries` changes, so this has to run after the last removal from it.
void RuleIndex::MatchList::split(NameId tag, NameId id, NameId cls) {
  decided.clear();
  checks.clear();
  rest.clear();
  for (const Candidate& c : entries) file_split(c, tag, id, cls, false, decided, checks, rest);
}

// Sorts each group's entries into three arrays shared by all groups. Since a group's share is
// written in one go, its end in each array is the next group's start, or the array's end for the
// last group. No id is passed, so an entry that names one goes to `rest`.
void RuleIndex::PositionGroups::split(NameId tag, NameId cls) {
  decided.clear();
  checks.clear();
  rest.clear();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    Group& group = groups[g];
    group.decided_start = static_cast<std::uint32_t>(decided.size());
    group.check_start = static_cast<std::uint32_t>(checks.size());
    group.rest_start = static_cast<std::uint32_t>(rest.size());
    const std::size_t end = g + 1 < groups.size() ? groups[g + 1].start : entries.size();
    for (std::size_t i = group.start; i < end; ++i) {
      file_split(entries[i], tag, kNoName, cls, true, decided, checks, rest);
    }
  }
}

// Gives a test its own bit, the same one each time the test recurs. Only presence and equality
// tests get one; 0 means the test has no exact bit and its rule cannot be exact. In a fresh table,
// [a], [a=x] and [a] again give 1, 2 and 1.
std::uint32_t RuleIndex::ExactAttributes::bit_of(const AttributeTest& test) {
  const bool alone = test.op == AttributeOperator::Exists;
  if (!alone && !(test.op == AttributeOperator::Equals && test.value)) return 0;
  auto it = std::find_if(names.begin(), names.end(),
                         [&](const ExactAttribute& a) { return a.name == test.name; });
  std::uint32_t* bit = nullptr;
  if (it != names.end()) {
    if (alone) {
      bit = &it->bit;
    } else {
      for (auto& [value, value_bit] : it->values) {
        if (value == *test.value) bit = &value_bit;
      }
    }
    // A name first seen in an equality test has a presence bit of 0, which counts as not yet
    // assigned.
    if (bit != nullptr && *bit != 0) return *bit;
  }
  // The masks are 32 bits wide. Once they are used up, new tests get 0 while known ones keep
  // resolving above.
  if (bits_used == 32) return 0;
  if (it == names.end()) {
    it = names.insert(names.end(), ExactAttribute{test.name, 0, {}});
    name_lengths |= AttributeFilter::TestedNames::length_bit(test.name.size());
  }
  const std::uint32_t fresh = std::uint32_t{1} << bits_used++;
  if (alone) {
    it->bit = fresh;
  } else {
    it->values.emplace_back(*test.value, fresh);
  }
  return fresh;
}

// The element's side of bit_of: sets the bit of every known presence or equality test that the
// attributes satisfy. If [type] has bit 1 and [type=text] bit 2, an element with type="text" gets
// 3 and one with type="radio" gets 1.
std::uint32_t RuleIndex::attribute_mask(std::span<const AttributeView> attributes) const {
  std::uint32_t mask = 0;
  if (exact_ == nullptr) return mask;
  const std::vector<ExactAttribute>& names = exact_->names;
  // The element's few attributes drive the search; most have a name of a
  // length no test has and cost one bit test.
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const AttributeView& a = attributes[i];
    if ((exact_->name_lengths & AttributeFilter::TestedNames::length_bit(a.name.size())) == 0) continue;
    const auto tested = std::find_if(names.begin(), names.end(),
                                     [&](const ExactAttribute& t) { return t.name == a.name; });
    if (tested == names.end()) continue;
    // Only the first attribute of a name counts.
    const auto before = attributes.begin() + static_cast<std::ptrdiff_t>(i);
    if (std::find_if(attributes.begin(), before, [&](const AttributeView& b) { return b.name == a.name; }) != before) {
      continue;
    }
    // This is 0 when only values of the name are tested, and then adds nothing.
    mask |= tested->bit;
    for (const auto& [value, bit] : tested->values) {
      // bit_of stores each value once per name, so at most one can equal the attribute's value and
      // the search may stop there.
      if (a.value == value) {
        mask |= bit;
        break;
      }
    }
  }
  return mask;
}

// Returns the names in numeric order rather than in the order they were given, each once.
std::vector<NameId> RuleIndex::distinct_classes(std::span<const NameId> classes) {
  std::vector<NameId> out(classes.begin(), classes.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Indexes the rules by their position in the span, which is what a RuleRef holds. With
// `attributes_of`, the attribute table of that index is continued, so one element mask serves
// both. `atom_count` is only the expected table size.
RuleIndex RuleIndex::build(std::span<const CompiledRule> rules, std::size_t atom_count,
                           RuleIndex* attributes_of) {
  RuleIndex index;
  // The other index's table is copied rather than extended in place, so it stays unchanged while
  // this build runs.
  auto exact = attributes_of != nullptr && attributes_of->exact_ != nullptr
                   ? std::make_shared<ExactAttributes>(*attributes_of->exact_)
                   : std::make_shared<ExactAttributes>();
  index.subjects_.resize(rules.size());
  index.descendant_starts_.assign(rules.size() + 1, 0);
  {
    constexpr RuleRef kUnset = std::numeric_limits<RuleRef>::max();
    // Inverts cascade_rank: ranks 2, 0, 1 give {1, 2, 0}. The table is kept only if every rank is
    // in range and unique, which for n rules also means that no slot is left unset. A longer list
    // made by hand has rank 0 throughout, fails at its second rule and leaves refs_by_rank_ empty.
    std::vector<RuleRef> by_rank(rules.size(), kUnset);
    bool one_to_one = true;
    for (std::size_t i = 0; i < rules.size() && one_to_one; ++i) {
      const std::uint32_t rank = rules[i].cascade_rank;
      one_to_one = rank < by_rank.size() && by_rank[rank] == kUnset;
      if (one_to_one) by_rank[rank] = static_cast<RuleRef>(i);
    }
    if (one_to_one) index.refs_by_rank_ = std::move(by_rank);
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const CompiledSelector& selector = rules[i].selector;
    // Written before the check for an empty selector, so a rule that is skipped still has a valid,
    // empty range of steps.
    index.descendant_starts_[i] = static_cast<std::uint32_t>(index.descendant_steps_.size());
    if (selector.compounds.empty()) continue;
    const RuleRef ref = static_cast<RuleRef>(i);
    const CompoundSelector& last = selector.compounds.back();
    SubjectKey& key = index.subjects_[i];
    key.ref = ref;
    key.tag = last.tag_name;
    key.id = last.id_name;
    // The key has room for two classes. A third is not recorded and costs the rule its exactness
    // further down.
    key.class_count = static_cast<std::uint8_t>(std::min<std::size_t>(last.class_names.size(), 2));
    for (std::size_t k = 0; k < key.class_count; ++k) key.classes[k] = last.class_names[k];
    key.depends_on_context = rules[i].depends_on_context;
    key.cascade_rank = rules[i].cascade_rank;
    bool attributes_exact = true;
    for (const AttributeTest& test : last.attributes) {
      const std::uint32_t bit = exact->bit_of(test);
      // Tests with a bit still narrow the mask when another test has none; only the claim of
      // exactness is lost.
      key.attribute_mask |= bit;
      attributes_exact = attributes_exact && bit != 0;
    }
    for (const AttributeTest& test : last.attributes) {
      // These coarser bits cover the first few tests only. Leaving some out lets more elements
      // through to the matcher but rejects none wrongly.
      if (key.attribute_count == key.attribute_bits.size()) break;
      key.attribute_bits[key.attribute_count++] = test.op == AttributeOperator::Equals && test.value
                                                      ? AttributeFilter::pair_bit(test.name, *test.value)
                                                      : AttributeFilter::name_bit(test.name);
      index.tested_attribute_names_.add(test.name);
    }
    std::optional<NthTest> nth = first_nth_test(last);
    // The key stores 16-bit values. :nth-child(40000) does not fit, so its test is dropped before
    // it is counted, which makes the rule inexact and leaves the test to the matcher.
    if (nth && (nth->a != static_cast<std::int16_t>(nth->a) || nth->b != static_cast<std::int16_t>(nth->b))) {
      nth.reset();
    }
    if (nth) {
      key.nth_active = true;
      key.nth_a = static_cast<std::int16_t>(nth->a);
      key.nth_b = static_cast<std::int16_t>(nth->b);
      key.nth_of_type = nth->of_type;
    }
    const std::optional<Exclusion> excluded = first_exclusion(last);
    if (excluded) {
      key.excluded = excluded->name;
      key.excluded_is_tag = excluded->is_tag;
    }
    // :last-of-type (of_type) is left to the matcher.
    const auto has_pseudo = [&](PseudoKind kind) {
      return std::any_of(last.pseudos.begin(), last.pseudos.end(),
                         [&](const PseudoSelector& p) { return p.kind == kind && !p.of_type; });
    };
    key.needs_root = has_pseudo(PseudoKind::Root);
    key.needs_last_child = has_pseudo(PseudoKind::LastChild);
    // Counts the pseudo-classes that the key fully expresses. If it falls short of the compound's
    // total, something is left for the matcher: :not(.a):not(.b) has two but only the first is
    // recorded.
    const std::size_t tested_pseudos = (nth ? 1u : 0u) + (excluded ? 1u : 0u) + (key.needs_root ? 1u : 0u) +
                                       (key.needs_last_child ? 1u : 0u);
    // The compound left of the subject, when a child combinator joins them.
    const std::size_t n = selector.compounds.size();
    // combinators[k] joins compounds k and k + 1, so n - 2 is the one before the subject. A
    // missing entry counts as a descendant combinator.
    const Combinator to_subject = n >= 2 && n - 2 < selector.combinators.size() ? selector.combinators[n - 2]
                                                                               : Combinator::Descendant;
    const CompoundSelector* parent = n >= 2 && to_subject == Combinator::Child ? &selector.compounds[n - 2] : nullptr;
    // Recorded for longer selectors too, where it only filters and does not settle the match.
    if (parent != nullptr) key.parent_tag = parent->tag_name;
    // A parent compound of a lone tag is decided by that test.
    const bool lone_parent_tag = parent != nullptr && n == 2 && parent->tag_name != kNoName && !parent->id &&
                                 parent->classes.empty() && parent->attributes.empty() && parent->pseudos.empty();
    const bool subject_exact = last.class_names.size() <= key.classes.size() && attributes_exact &&
                               last.pseudos.size() == tested_pseudos && rules[i].container_conditions.empty() &&
                               rules[i].scope_conditions.empty();
    // A subject alone or under a lone parent tag, as in ul > li, is covered by the key in full.
    key.exact = (n == 1 || lone_parent_tag) && subject_exact;
    // Descendant combinators alone, over compounds of names only.
    bool steps_exact = n >= 2 && subject_exact;
    for (std::size_t c = 0; c + 1 < n && steps_exact; ++c) {
      const CompoundSelector& step = selector.compounds[c];
      const Combinator comb = c < selector.combinators.size() ? selector.combinators[c] : Combinator::Descendant;
      // The limit of two classes matters beyond exactness: the copy into step.classes below has no
      // bound check of its own.
      steps_exact = comb == Combinator::Descendant && step.attributes.empty() && step.pseudos.empty() &&
                    step.class_names.size() <= 2;
    }
    key.descendants_exact = steps_exact;
    if (steps_exact) {
      // Steps are stored from the compound nearest the subject outwards: .nav li a stores li, then
      // .nav.
      for (std::size_t c = n - 1; c-- > 0;) {
        const CompoundSelector& compound = selector.compounds[c];
        DescendantStep step;
        step.tag = compound.tag_name;
        step.id = compound.id_name;
        step.class_count = static_cast<std::uint32_t>(compound.class_names.size());
        for (std::size_t k = 0; k < compound.class_names.size(); ++k) step.classes[k] = compound.class_names[k];
        index.descendant_steps_.push_back(step);
      }
    }
    // The rarest atoms make the best filter: ids, then classes, then tags.
    for (const CompiledRule::AncestorAtom::Kind kind :
         {CompiledRule::AncestorAtom::Kind::Id, CompiledRule::AncestorAtom::Kind::Class,
          CompiledRule::AncestorAtom::Kind::Tag}) {
      for (const CompiledRule::AncestorAtom& atom : rules[i].ancestor_atoms) {
        // The first hash stored also picks the rule's ancestor group, so an id decides it before a
        // class and a class before a tag. Atoms beyond the array's size are dropped.
        if (atom.kind != kind || atom.name == kNoName || key.ancestor_count == key.ancestor_hashes.size()) continue;
        key.ancestor_hashes[key.ancestor_count++] = AtomFilter::hash(kind_of(kind), atom.name);
      }
    }
    // The compounds joined to the subject by sibling combinators alone
    // stand for preceding siblings of the element.
    for (std::size_t c = selector.compounds.size() - 1; c-- > 0;) {
      const Combinator comb = c < selector.combinators.size() ? selector.combinators[c] : Combinator::Descendant;
      if (comb != Combinator::NextSibling && comb != Combinator::SubsequentSibling) break;
      add_atoms(selector.compounds[c], key.sibling_hashes, key.sibling_count);
    }
    // Sums up whether the key asks anything beyond tag, id and classes.
    key.more_tests = key.attribute_count != 0 || key.attribute_mask != 0 || key.nth_active || key.needs_root ||
                     key.needs_last_child || key.excluded != kNoName || key.parent_tag != kNoName ||
                     key.ancestor_count != 0 || key.sibling_count != 0;
    const bool has_id = last.id.has_value() && last.id_name != kNoName;
    if (has_id) file(index.by_id_, atom_count, last.id_name, ref);
    NameId first_class = kNoName;
    for (const NameId cls : last.class_names) {
      if (cls == kNoName) continue;
      // The full filing puts a rule under each of its names: div#x.a stands under x, a and div.
      // .a.a is filed twice under a, which merge_into cleans up.
      file(index.by_class_, atom_count, cls, ref);
      if (first_class == kNoName) first_class = cls;
    }
    const bool has_tag = last.tag && *last.tag != "*" && last.tag_name != kNoName;
    if (has_tag) {
      file(index.by_tag_, atom_count, last.tag_name, ref);
    } else if (!has_id && last.class_names.empty()) {
      index.universal_.push_back(ref);
    }
    // The single filing uses one name, the id before the first class before the tag. One is
    // enough, because an element that matches carries all the names of the compound. div#x.a
    // stands under x only.
    if (has_id) {
      file(index.single_by_id_, atom_count, last.id_name, ref);
    } else if (first_class != kNoName) {
      file(index.single_by_class_, atom_count, first_class, ref);
    } else if (has_tag) {
      file(index.single_by_tag_, atom_count, last.tag_name, ref);
    }
    // Anything else is universal (shared with the full filing) or, like
    // there, filed nowhere.
  }
  // Closes the last rule's range of steps.
  index.descendant_starts_[rules.size()] = static_cast<std::uint32_t>(index.descendant_steps_.size());
  // Each keyed list in cascade order, so that its matches come sorted.
  const auto keyed_list = [&index](std::span<const RuleRef> refs) {
    std::vector<Candidate> list;
    list.reserve(refs.size());
    for (const RuleRef r : refs) list.push_back(index.subjects_[r]);
    // The reference breaks ties, so rules of equal rank keep their list order.
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
      return a.cascade_rank != b.cascade_rank ? a.cascade_rank < b.cascade_rank : a.ref < b.ref;
    });
    return list;
  };
  const auto match_lists = [&](const Buckets& from, std::vector<MatchList>& to) {
    to.resize(from.size());
    for (std::size_t atom = 0; atom < from.size(); ++atom) to[atom].entries = keyed_list(from[atom]);
  };
  match_lists(index.single_by_id_, index.keyed_by_id_);
  match_lists(index.single_by_class_, index.keyed_by_class_);
  // Class rules that also name a tag stand apart per tag: an element looks
  // at those of its own tag only.
  for (std::size_t cls = 0; cls < index.keyed_by_class_.size(); ++cls) {
    std::vector<Candidate>& list = index.keyed_by_class_[cls].entries;
    std::vector<Candidate> untagged;
    std::vector<TaggedList> tagged;
    for (const Candidate& c : list) {
      if (c.tag == kNoName) {
        untagged.push_back(c);
        continue;
      }
      auto it = std::find_if(tagged.begin(), tagged.end(), [&](const TaggedList& t) { return t.tag == c.tag; });
      if (it == tagged.end()) it = tagged.insert(tagged.end(), TaggedList{c.tag, {}, {}});
      it->list.entries.push_back(c);
    }
    for (TaggedList& t : tagged) {
      // Position tests leave the list before it is split, since split() would put them all into
      // `rest`. Both splits can take the tag and the class as known here.
      t.positioned = PositionGroups::split_from(t.list.entries);
      t.list.split(t.tag, kNoName, static_cast<NameId>(cls));
      t.positioned.split(t.tag, static_cast<NameId>(cls));
    }
    // Without tagged rules the class list already holds exactly the untagged ones, and the copy is
    // dropped.
    if (tagged.empty()) continue;
    list.swap(untagged);
    if (index.class_tag_lists_.size() <= cls) {
      index.class_tag_lists_.resize(cls + 1);
      index.class_tags_.resize(cls + 1);
    }
    // class_tags_ repeats the tags in the order of class_tag_lists_, so a position found in one is
    // valid in the other.
    for (const TaggedList& t : tagged) index.class_tags_[cls].push_back(t.tag);
    index.class_tag_lists_[cls] = std::move(tagged);
  }
  // The classes' untagged rules that test a position, apart.
  for (std::size_t cls = 0; cls < index.keyed_by_class_.size(); ++cls) {
    PositionGroups groups = PositionGroups::split_from(index.keyed_by_class_[cls].entries);
    index.keyed_by_class_[cls].split(kNoName, kNoName, static_cast<NameId>(cls));
    if (groups.entries.empty()) continue;
    groups.split(kNoName, static_cast<NameId>(cls));
    if (index.class_position_groups_.size() <= cls) index.class_position_groups_.resize(cls + 1);
    index.class_position_groups_[cls] = std::move(groups);
  }
  // Tag rules with an attribute test join the universal ones filed by
  // attribute bit below, unless they depend on context.
  Buckets by_attribute(kAttributeBits);
  bool any_by_attribute = false;
  const auto by_attribute_bit = [&](const Candidate& key) {
    return key.attribute_count != 0 && !key.depends_on_context;
  };
  // A copy, because match_candidates() reads single_by_tag_ and must still find the rules that are
  // moved out here.
  Buckets single_tag = index.single_by_tag_;
  for (std::vector<RuleRef>& refs : single_tag) {
    std::erase_if(refs, [&](RuleRef r) {
      const Candidate& key = index.subjects_[r];
      if (!by_attribute_bit(key)) return false;
      // Filed under the bit of the first recorded attribute test. The order of arrival does not
      // matter, as keyed_list sorts every bucket later. The entry keeps its tag, which the split
      // of these lists turns into a check.
      by_attribute[key.attribute_bits[0]].push_back(r);
      any_by_attribute = true;
      return true;
    });
  }
  match_lists(single_tag, index.keyed_by_tag_);
  // Tag rules that ask an ancestor atom move to groups by that atom's bit.
  // Context-dependent tag rules asking a sibling atom, to groups by its bit.
  const auto split = [](std::vector<Candidate>& list, bool by_sibling) {
    std::vector<Candidate> grouped;
    std::vector<Candidate> rest;
    for (const Candidate& c : list) {
      ((by_sibling ? groupable_by_sibling(c) : groupable_by_ancestor(c)) ? grouped : rest).push_back(c);
    }
    list.swap(rest);
    return AncestorGroups::of(grouped, by_sibling);
  };
  for (std::size_t tag = 0; tag < index.keyed_by_tag_.size(); ++tag) {
    // The two conditions exclude each other, since ancestor groups refuse context-dependent
    // entries and sibling groups require them.
    for (const bool by_sibling : {false, true}) {
      AncestorGroups groups = split(index.keyed_by_tag_[tag].entries, by_sibling);
      if (groups.entries.empty()) continue;
      std::vector<AncestorGroups>& to = by_sibling ? index.tag_sibling_groups_ : index.tag_ancestor_groups_;
      if (to.size() <= tag) to.resize(tag + 1);
      to[tag] = std::move(groups);
    }
  }
  // What is left of the tag lists: position tests apart.
  for (std::size_t tag = 0; tag < index.keyed_by_tag_.size(); ++tag) {
    // An entry that tests both a sibling and a position has already left for a sibling group, so
    // it does not appear here.
    PositionGroups groups = PositionGroups::split_from(index.keyed_by_tag_[tag].entries);
    index.keyed_by_tag_[tag].split(static_cast<NameId>(tag), kNoName, kNoName);
    if (groups.entries.empty()) continue;
    groups.split(static_cast<NameId>(tag), kNoName);
    if (index.tag_position_groups_.size() <= tag) index.tag_position_groups_.resize(tag + 1);
    index.tag_position_groups_[tag] = std::move(groups);
  }
  std::vector<RuleRef> plain_universal;
  for (const RuleRef r : index.universal_) {
    const Candidate& key = index.subjects_[r];
    if (!by_attribute_bit(key)) {
      plain_universal.push_back(r);
    } else {
      by_attribute[key.attribute_bits[0]].push_back(r);
      any_by_attribute = true;
    }
  }
  // A reference to the index's own list: the calls below each take entries out of it, in the order
  // ancestor, sibling, position, root.
  std::vector<Candidate>& universal = index.keyed_universal_.entries;
  universal = keyed_list(plain_universal);
  index.universal_ancestor_groups_ = split(universal, false);
  index.universal_sibling_groups_ = split(universal, true);
  index.universal_position_groups_ = PositionGroups::split_from(universal);
  index.universal_position_groups_.split(kNoName, kNoName);
  // Rules on :root that do not depend on context get a list of their own, so they need not be read
  // for other elements. It keeps the cascade order of `universal`.
  std::erase_if(universal, [&index](const Candidate& c) {
    if (!c.needs_root || c.depends_on_context) return false;
    index.keyed_root_.push_back(c);
    return true;
  });
  // Runs after the last removal, so the outcome lists hold only what is still in the universal
  // list.
  index.keyed_universal_.split(kNoName, kNoName, kNoName);
  // Id lists are not taken apart by position, so an entry with a position test stays in `entries`
  // and is sorted into `rest`.
  for (std::size_t id = 0; id < index.keyed_by_id_.size(); ++id) {
    index.keyed_by_id_[id].split(kNoName, static_cast<NameId>(id), kNoName);
  }
  // With no such rule the table stays empty instead of holding 128 empty lists.
  if (any_by_attribute) {
    match_lists(by_attribute, index.keyed_by_attribute_);
    for (MatchList& list : index.keyed_by_attribute_) list.split(kNoName, kNoName, kNoName);
  }
  // Needs every list and group in its final state, as it records which of them are empty.
  index.note_parts();
  // The first index's bits stand unchanged in the longer table.
  index.exact_ = std::move(exact);
  // Both indexes now share the longer table, so the mask computed through either fits the keys of
  // both.
  if (attributes_of != nullptr) attributes_of->exact_ = index.exact_;
  return index;
}

// Condenses into one byte per class and per tag which kinds of list have entries, so a lookup can
// pass over absent parts without touching their tables.
void RuleIndex::note_parts() {
  class_parts_.assign(keyed_by_class_.size(), 0);
  for (std::size_t cls = 0; cls < keyed_by_class_.size(); ++cls) {
    std::uint8_t parts = keyed_by_class_[cls].entries.empty() ? 0 : kListPart;
    // The group tables reach only as far as the last atom that needed one, hence the bounds check.
    // A part bit that is set therefore also means that the atom is a valid index there.
    if (cls < class_position_groups_.size() && !class_position_groups_[cls].groups.empty()) parts |= kPositionPart;
    if (cls < class_tag_lists_.size() && !class_tag_lists_[cls].empty()) parts |= kTaggedPart;
    class_parts_[cls] = parts;
  }
  tag_parts_.assign(keyed_by_tag_.size(), 0);
  for (std::size_t tag = 0; tag < keyed_by_tag_.size(); ++tag) {
    std::uint8_t parts = keyed_by_tag_[tag].entries.empty() ? 0 : kListPart;
    if (tag < tag_position_groups_.size() && !tag_position_groups_[tag].groups.empty()) parts |= kPositionPart;
    if (tag < tag_ancestor_groups_.size() && !tag_ancestor_groups_[tag].entries.empty()) parts |= kAncestorPart;
    if (tag < tag_sibling_groups_.size() && !tag_sibling_groups_[tag].entries.empty()) parts |= kSiblingPart;
    tag_parts_[tag] = parts;
  }
  // The :root list and the lists by attribute bit are not covered by these bits.
  universal_parts_ = keyed_universal_.entries.empty() ? 0 : kListPart;
  if (!universal_position_groups_.groups.empty()) universal_parts_ |= kPositionPart;
  if (!universal_ancestor_groups_.entries.empty()) universal_parts_ |= kAncestorPart;
  if (!universal_sibling_groups_.entries.empty()) universal_parts_ |= kSiblingPart;
}

std::vector<RuleRef> RuleIndex::candidates(const MatchElement& element) const {
  std::vector<RuleRef> out;
  candidates(element, out);
  return out;
}

// Collects each rule that shares at least one name with the element, plus the universal ones,
// sorted by reference and without repeats. An element div without classes gets div.a too, because
// the full filing lists that rule under its tag as well.
void RuleIndex::candidates(const MatchElement& element, std::vector<RuleRef>& out) const {
  out.clear();
  std::vector<RuleRef> scratch;
  if (!by_id_.empty()) merge_into(out, by_id(element.id_name()), scratch);
  if (!by_class_.empty()) {
    for (const NameId cls : element.class_names()) merge_into(out, by_class(cls), scratch);
  }
  if (!by_tag_.empty()) merge_into(out, by_tag(element.tag_name()), scratch);
  merge_into(out, universal_, scratch);
}

// Like candidates(), but from the single filing, so a rule turns up only through its chosen name:
// div.a is returned for elements with class a and not for a plain div. The result is smaller and
// still contains every filed rule that can match.
void RuleIndex::match_candidates(const MatchElement& element, std::vector<RuleRef>& out) const {
  out.clear();
  std::vector<RuleRef> scratch;
  if (!single_by_id_.empty()) merge_into(out, bucket(single_by_id_, element.id_name()), scratch);
  if (!single_by_class_.empty()) {
    for (const NameId cls : element.class_names()) merge_into(out, bucket(single_by_class_, cls), scratch);
  }
  if (!single_by_tag_.empty()) merge_into(out, bucket(single_by_tag_, element.tag_name()), scratch);
  merge_into(out, universal_, scratch);
}

}  // namespace qv::style
