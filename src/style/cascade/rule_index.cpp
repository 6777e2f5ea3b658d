#include "style/cascade/rule_index.h"

#include <algorithm>

#include "style/cascade/rule_collection.h"

namespace qv::style {

namespace {

void file(std::vector<std::vector<RuleRef>>& buckets, std::size_t atom_count, NameId atom, RuleRef ref) {
  if (buckets.empty()) buckets.resize(atom_count + 1);
  if (atom >= buckets.size()) buckets.resize(std::size_t{atom} + 1);
  buckets[atom].push_back(ref);
}

// Merges the sorted list `next` into the sorted, repeat-free `out`.
void merge_into(std::vector<RuleRef>& out, std::span<const RuleRef> next, std::vector<RuleRef>& scratch) {
  if (next.empty()) return;
  if (out.empty()) {
    out.assign(next.begin(), next.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return;
  }
  scratch.clear();
  scratch.reserve(out.size() + next.size());
  std::set_union(out.begin(), out.end(), next.begin(), next.end(), std::back_inserter(scratch));
  // set_union keeps repeats within `next` (a rule filed twice under one
  // class); they stand next to each other.
  scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
  out.swap(scratch);
}

}  // namespace

RuleIndex RuleIndex::build(std::span<const CompiledRule> rules, std::size_t atom_count) {
  RuleIndex index;
  index.subjects_.resize(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const CompiledSelector& selector = rules[i].selector;
    if (selector.compounds.empty()) continue;
    const RuleRef ref = static_cast<RuleRef>(i);
    const CompoundSelector& last = selector.compounds.back();
    SubjectKey& key = index.subjects_[i];
    key.tag = last.tag_name;
    key.id = last.id_name;
    key.class_count = static_cast<std::uint8_t>(std::min<std::size_t>(last.class_names.size(), 2));
    for (std::size_t k = 0; k < key.class_count; ++k) key.classes[k] = last.class_names[k];
    const bool has_id = last.id.has_value() && last.id_name != kNoName;
    if (has_id) file(index.by_id_, atom_count, last.id_name, ref);
    NameId first_class = kNoName;
    for (const NameId cls : last.class_names) {
      if (cls == kNoName) continue;
      file(index.by_class_, atom_count, cls, ref);
      if (first_class == kNoName) first_class = cls;
    }
    const bool has_tag = last.tag && *last.tag != "*" && last.tag_name != kNoName;
    if (has_tag) {
      file(index.by_tag_, atom_count, last.tag_name, ref);
    } else if (!has_id && last.class_names.empty()) {
      index.universal_.push_back(ref);
    }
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
  return index;
}

bool RuleIndex::subject_may_match(RuleRef ref, const MatchElement& element) const {
  if (ref >= subjects_.size()) return true;
  // The first tests of the compound match, in the same terms: a name that
  // is kNoName on the rule's side asks for nothing.
  const SubjectKey& key = subjects_[ref];
  if (key.tag != kNoName && key.tag != element.tag_name()) return false;
  if (key.id != kNoName && key.id != element.id_name()) return false;
  const std::span<const NameId> have = element.class_names();
  for (std::size_t k = 0; k < key.class_count; ++k) {
    if (std::find(have.begin(), have.end(), key.classes[k]) == have.end()) return false;
  }
  return true;
}

std::vector<RuleRef> RuleIndex::candidates(const MatchElement& element) const {
  std::vector<RuleRef> out;
  candidates(element, out);
  return out;
}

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
