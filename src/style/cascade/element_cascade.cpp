#include "style/cascade/element_cascade.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "css/parser.h"
#include "css/values/declaration.h"
#include "style/cascade/container_query.h"
#include "style/cascade/custom_properties.h"
#include "style/cascade/known_loss.h"
#include "style/cascade/match_filter.h"
#include "style/cascade/presentational_hints.h"
#include "style/cascade/scope.h"
#include "style/cascade/style_walk.h"
#include "style/cascade/stylesheet.h"
#include "style/declare/apply.h"
#include "style/record/length_terms.h"
#include "style/resolve/box_deferred.h"
#include "style/resolve/deferred.h"
#include "style/resolve/record_apply.h"
#include "style/resolve/trace_text.h"
#include "style/resolve/unit_lengths.h"
#include "style/values/list_style.h"

namespace qv::style {

namespace {

constexpr std::uint64_t kUnlayered = std::numeric_limits<std::uint64_t>::max();

bool rule_applies(const CompiledRule& rule, const MatchElement& element, AncestorChain ancestors,
                  PseudoElementKind kind, SiblingMatchMemo* memo = nullptr) {
  return rule.selector.matches(element, ancestors, kind, memo) &&
         (rule.container_conditions.empty() || container_conditions_match(rule.container_conditions, ancestors)) &&
         (rule.scope_conditions.empty() || scope_conditions_match(rule.scope_conditions, element, ancestors));
}

// The walk helps only when it stands exactly at the element's parent.
StyleWalk* usable_walk(StyleWalk* walk, AncestorChain ancestors) {
  return walk != nullptr && walk->depth() == ancestors.size() ? walk : nullptr;
}

// A vector whose first N entries stand inline: the per-element key and
// match lists of the cascade fit there, so the hot path allocates nothing.
template <class T, std::size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  InlineVector() = default;
  InlineVector(const InlineVector&) = delete;
  InlineVector& operator=(const InlineVector&) = delete;

  void push_back(T v) {
    if (size_ == capacity_) grow();
    data_[size_++] = v;
  }
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    while (capacity_ < n) grow();
  }
  // New entries are left as they are: the caller writes them.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  operator std::span<const T>() const { return {data_, size_}; }

 private:
  void grow() {
    const std::size_t capacity = capacity_ * 2;
    std::vector<T> bigger(capacity);
    std::copy(data_, data_ + size_, bigger.begin());
    heap_.swap(bigger);
    data_ = heap_.data();
    capacity_ = capacity;
  }

  std::array<T, N> inline_;
  std::vector<T> heap_;
  T* data_ = inline_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

using MatchKeys = InlineVector<std::uint64_t, 128>;
using MatchedRules = InlineVector<const CompiledRule*, 64>;

// The attribute names either list's entries test.
AttributeFilter::TestedNames tested_attribute_names(const CompiledStylesheet& sheet) {
  AttributeFilter::TestedNames names = sheet.normal_index.tested_attribute_names();
  names |= sheet.important_index.tested_attribute_names();
  return names;
}

// Lists of at most this many rules put their matches in order through a
// bitmap of cascade ranks instead of merging runs.
constexpr std::size_t kRankBitmapBits = 16384;

// The cascade ranks of an element's matches in one list whose ranks number
// its rules one to one (of at most kRankBitmapBits rules), set as they are
// found and read back in increasing order: no sort and no key list. A word
// of `bits` is read only where `used` has its bit, and is set whole by its
// first rank, so no word needs clearing first and the read skips the words
// without a match.
class RankBitmap {
 public:
  explicit RankBitmap(std::size_t limit) : limit_(limit) {}

  [[gnu::always_inline]] void set(std::uint32_t rank) {
    // A rank outside the list would be no rule of it.
    if (rank >= limit_) [[unlikely]] return;
    const std::uint32_t w = rank / 64;
    const std::uint64_t bit = std::uint64_t{1} << (rank % 64);
    std::uint64_t& summary = used_[w / 64];
    const std::uint64_t word_bit = std::uint64_t{1} << (w % 64);
    bits_[w] = (summary & word_bit) != 0 ? bits_[w] | bit : bit;
    summary |= word_bit;
    ++count_;
  }

  // The rules of the ranks set, in increasing rank, appended to `out`.
  template <class Out>
  void append_rules(std::span<const RuleRef> by_rank, std::span<const CompiledRule> rules, Out& out) const {
    if (count_ == 0) return;
    const std::size_t base = out.size();
    // count_ bounds the ranks set (one set twice counts twice).
    out.resize(base + count_);
    const CompiledRule** const first = out.data() + base;
    const CompiledRule** to = first;
    for (std::size_t s = 0; s < used_.size(); ++s) {
      for (std::uint64_t words = used_[s]; words != 0; words &= words - 1) {
        const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(words));
        const std::uint64_t b = bits_[w];
        const RuleRef* const refs = by_rank.data() + w * 64;
        // Most words hold one match: it is written before the loop for the
        // rest, which then mostly runs zero times.
        *to++ = &rules[refs[std::countr_zero(b)]];
        for (std::uint64_t rest = b & (b - 1); rest != 0; rest &= rest - 1) {
          *to++ = &rules[refs[std::countr_zero(rest)]];
        }
      }
    }
    out.resize(base + static_cast<std::size_t>(to - first));
  }

 private:
  std::array<std::uint64_t, kRankBitmapBits / 64> bits_;
  std::array<std::uint64_t, kRankBitmapBits / 64 / 64> used_{};
  std::size_t limit_;
  std::size_t count_ = 0;
};

// Collects the matches of one element among candidates of one list: each
// match's cascade rank into `ranks` when given, else its cascade rank (high
// half) and reference (low half) into `keys`; and, when asked, the answer of
// each context-dependent candidate. The index's entry and the filters turn
// most candidates away before their rule is read.
struct CandidateCollector {
  const RuleIndex& index;
  std::span<const CompiledRule> rules;
  const MatchElement& element;
  AncestorChain ancestors;
  ElementFilters& filters;
  const RuleIndex::Subject& subject;
  StyleWalk* walk;
  MatchKeys& keys;
  std::vector<std::uint8_t>* context_answers;
  RankBitmap* ranks = nullptr;
  // The walk's memo of sibling loops, also where `walk` is not given.
  SiblingMatchMemo* memo = nullptr;

  [[gnu::always_inline]] void add(const RuleIndex::Candidate& key) {
    if (key.ref >= rules.size()) [[unlikely]] return;
    const RuleIndex::Prefilter answer = RuleIndex::prefilter(key, subject);
    bool applies = answer == RuleIndex::Prefilter::Matches;
    if (answer == RuleIndex::Prefilter::MayMatch) {
      applies = run_matcher(key);
    } else if (walk != nullptr && answer == RuleIndex::Prefilter::Ancestors) {
      walk->count_filtered(1);
    }
    if (key.depends_on_context && context_answers != nullptr) context_answers->push_back(applies ? 1 : 0);
    if (applies) {
      if (ranks != nullptr) {
        ranks->set(key.cascade_rank);
      } else {
        keys.push_back(std::uint64_t{key.cascade_rank} << 32 | key.ref);
      }
    }
  }

  // The walk's exact counts catch what the ancestor filter let through.
  // A selector of descendant steps over names alone needs no matcher.
  bool run_matcher(const RuleIndex::Candidate& key) const {
    const CompiledRule& rule = rules[key.ref];
    if (walk != nullptr && key.ancestor_count != 0 && !walk->may_match(rule)) return false;
    return key.descendants_exact ? index.descendants_match(key.ref, ancestors)
                                 : rule_applies(rule, element, ancestors, PseudoElementKind::None, memo);
  }
};

// Candidates by reference (the public collection functions): indices past
// the end of the list are skipped, and a rule the index does not know goes
// to the matcher.
void collect_matching(std::span<const RuleRef> candidates, std::span<const CompiledRule> rules,
                      const RuleIndex& index, const MatchElement& element, AncestorChain ancestors,
                      ElementFilters& filters, MatchKeys& keys) {
  const RuleIndex::Subject subject(index, element, filters);
  CandidateCollector collect{index, rules, element, ancestors, filters, subject, nullptr, keys, nullptr};
  for (const RuleRef ref : candidates) {
    if (ref >= rules.size()) continue;
    if (const RuleIndex::Candidate* key = index.candidate(ref)) {
      collect.add(*key);
    } else if (rule_applies(rules[ref], element, ancestors, PseudoElementKind::None)) {
      keys.push_back(ref);
    }
  }
}

// Sorted keys of collect_matching back to their rules.
template <class Out>
void rules_of_keys(std::span<const std::uint64_t> keys, std::span<const CompiledRule> rules, Out& out) {
  if (keys.empty()) return;
  const std::size_t base = out.size();
  out.resize(base + keys.size());
  const CompiledRule** to = out.data() + base;
  for (const std::uint64_t key : keys) *to++ = &rules[static_cast<RuleRef>(key)];
}

// The ends of the sorted runs of a key list: a few, kept inline. More runs
// than fit (an element with many classes) leave the list to a full sort.
class RunBounds {
 public:
  void add(std::size_t end) {
    if (count_ < ends_.size()) {
      ends_[count_] = end;
    } else {
      overflow_ = true;
    }
    ++count_;
  }
  std::size_t count() const { return count_; }
  // Sorts `keys`, made of the runs added.
  void sort(MatchKeys& keys) const {
    if (count_ < 2) return;
    if (overflow_) {
      std::sort(keys.begin(), keys.end());
      return;
    }
    // Each run merged into the sorted front, through a small buffer.
    std::array<std::uint64_t, 128> inline_buffer;
    std::vector<std::uint64_t> heap_buffer;
    std::uint64_t* buffer = inline_buffer.data();
    if (keys.size() > inline_buffer.size()) {
      heap_buffer.resize(keys.size());
      buffer = heap_buffer.data();
    }
    std::uint64_t* const first = keys.data();
    for (std::size_t i = 1; i < count_; ++i) {
      std::uint64_t* const middle = first + ends_[i - 1];
      std::uint64_t* const last = first + ends_[i];
      std::uint64_t* end = std::merge(first, middle, middle, last, buffer);
      std::copy(buffer, end, first);
    }
  }

 private:
  std::array<std::size_t, 16> ends_{};
  std::size_t count_ = 0;
  bool overflow_ = false;
};

// The answers collect_element_matches would give for the context-dependent
// rules, in the same order, without matching the others. The filters only
// turn away rules that cannot match, so the answers do not depend on the
// walk's (left out here so as not to count twice). `keys` is scratch.
void collect_context_answers(std::span<const CompiledRule> rules, const RuleIndex& index, const MatchElement& element,
                             AncestorChain ancestors, ElementFilters& filters, MatchKeys& keys,
                             std::vector<std::uint8_t>& answers, std::uint32_t attribute_mask,
                             SiblingMatchMemo* memo) {
  keys.clear();
  const RuleIndex::Subject subject(element, filters, attribute_mask);
  CandidateCollector collect{index, rules, element, ancestors, filters, subject, nullptr, keys, &answers};
  collect.memo = memo;
  // Entries given by rank or as checks never depend on context.
  const auto none = [](auto) {};
  index.for_each_match_list(
      element, filters.attributes(), filters.ancestors(),
      [&](std::span<const RuleIndex::Candidate> list) {
        for (const RuleIndex::Candidate& key : list) {
          if (key.depends_on_context) collect.add(key);
        }
      },
      none, none);
}

// The element's matches among the one-atom candidates of one list, in the
// list's cascade order: each candidate list is in that order, so their
// matches are merged.
template <class Out>
void collect_element_matches(std::span<const CompiledRule> rules, const RuleIndex& index,
                             const MatchElement& element, AncestorChain ancestors, ElementFilters& filters,
                             StyleWalk* walk, MatchKeys& keys, Out& out,
                             std::vector<std::uint8_t>* context_answers, std::uint32_t attribute_mask) {
  keys.clear();
  const RuleIndex::Subject subject(element, filters, attribute_mask);
  CandidateCollector collect{index, rules, element, ancestors, filters, subject, walk, keys, context_answers};
  if (walk != nullptr) collect.memo = walk->sibling_memo();
  // Answers wanted: every sibling group is visited, as for any element of
  // the tag (collect_context_answers does the same).
  ElementFilters* const sibling_filters = context_answers == nullptr ? &filters : nullptr;
  const std::span<const RuleRef> by_rank = index.refs_by_rank();
  if (!by_rank.empty() && by_rank.size() <= kRankBitmapBits && by_rank.size() == rules.size()) {
    RankBitmap ranks(by_rank.size());
    collect.ranks = &ranks;
    const auto visit = [&](std::span<const RuleIndex::Candidate> list) {
      for (const RuleIndex::Candidate& key : list) collect.add(key);
    };
    // The entries their list decides are set by rank without being read,
    // and those it nearly decides after a short check.
    const std::size_t left_out = index.for_each_match_list(
        element, filters.attributes(), filters.ancestors(), visit,
        [&](std::span<const std::uint32_t> decided) {
          for (const std::uint32_t rank : decided) ranks.set(rank);
        },
        [&](std::span<const RuleIndex::Check> checks) {
          for (const RuleIndex::Check& check : checks) {
            if (RuleIndex::check_holds(check, subject)) ranks.set(check.cascade_rank);
          }
        },
        sibling_filters);
    if (walk != nullptr) walk->count_filtered(left_out);
    ranks.append_rules(by_rank, rules, out);
    return;
  }
  RunBounds runs;
  std::size_t run_start = 0;
  const std::size_t left_out = index.for_each_match_candidate_list(
      element, filters.attributes(), filters.ancestors(),
      [&](std::span<const RuleIndex::Candidate> list) {
        for (const RuleIndex::Candidate& key : list) collect.add(key);
        if (keys.size() != run_start) {
          runs.add(keys.size());
          run_start = keys.size();
        }
      },
      sibling_filters);
  if (walk != nullptr) walk->count_filtered(left_out);
  runs.sort(keys);
  rules_of_keys(keys, rules, out);
}

// The element's RuleIndex::attribute_mask for the normal and the important
// index: one search where the important index's bits extend the normal's.
std::array<std::uint32_t, 2> attribute_masks(const CompiledStylesheet& sheet, const MatchElement& element) {
  const std::uint32_t important = sheet.important_index.attribute_mask(element.attributes);
  if (sheet.important_index.shares_attribute_tests(sheet.normal_index)) return {important, important};
  return {sheet.normal_index.attribute_mask(element.attributes), important};
}

const DeclaredStyle& empty_record() {
  static const DeclaredStyle kEmpty = DeclaredStyle::empty();  // constant after its first initialisation
  return kEmpty;
}

std::string node_path(const MatchElement& element, AncestorChain ancestors) {
  std::string path;
  for (const MatchElement* a : ancestors) {
    path += element_path_step(*a);
    path += " > ";
  }
  path += element_path_step(element);
  return path;
}

void apply_record(ComputedStyle& style, const DeclaredStyle& record, const CompiledStylesheet& sheet,
                  const ComputedStyle& parent, const MatchElement& element, RecordSteps steps = kEveryRecordStep,
                  FontSpacings* spacings = nullptr) {
  cascade_from(style, record, sheet.registered_properties, parent, parent.font_size, parent.line_height,
               parent.root_font_size, element, sheet.viewport_width, sheet.viewport_height, steps, &sheet.font_units);
  // Most records declare no spacing: their steps say so without reading them.
  if (spacings != nullptr && (steps & kSpacingRecordStep) != 0) note_font_spacings(*spacings, record);
}

// apply_rule_pass for a pass where some rule carries revert-layer flags.
// Apart, so that the common pass does not make room for a style snapshot.
[[gnu::noinline]] void apply_rule_pass_with_snapshots(ComputedStyle& style,
                                                      std::span<const CompiledRule* const> rules, bool important,
                                                      const CompiledStylesheet& sheet, const ComputedStyle& parent,
                                                      const MatchElement& element, RuleApplied on_applied,
                                                      void* user, FontSpacings* spacings) {
  const auto key = [&](const CompiledRule& r) {
    return important ? important_layer_key(r, sheet.layer_count) : normal_layer_key(r);
  };
  std::optional<ComputedStyle> snapshot;
  FontSpacings spacings_snapshot;
  std::uint64_t previous_key = 0;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const CompiledRule& rule = *rules[i];
    const std::uint64_t k = key(rule);
    // The snapshot holds the style as it was before the current layer's
    // first rule: revert-layer gives that back.
    if (i == 0 || k != previous_key) {
      snapshot = style.clone();
      if (spacings != nullptr) spacings_snapshot = *spacings;
    }
    previous_key = k;
    apply_record(style, rule.record(), sheet, parent, element, rule.apply_steps, spacings);
    if (rule.has_revert_flags) {
      const RevertFlags& flags = rule.record().revert_flags;
      restore_reverted(style, flags, *snapshot);
      if (spacings != nullptr && flags[revert_flag::kLetterSpacing]) spacings->letter = spacings_snapshot.letter;
      if (spacings != nullptr && flags[revert_flag::kWordSpacing]) spacings->word = spacings_snapshot.word;
    }
    if (on_applied != nullptr) on_applied(rule, user);
  }
}

}  // namespace

std::uint64_t normal_layer_key(const CompiledRule& rule) { return rule.layer ? *rule.layer : kUnlayered; }

std::uint64_t important_layer_key(const CompiledRule& rule, std::uint64_t layer_count) {
  if (!rule.layer) return 0;
  return *rule.layer >= layer_count ? 0 : layer_count - *rule.layer;
}

void sort_normal_rules(std::vector<const CompiledRule*>& rules) {
  if (rules.size() < 2) return;
  std::sort(rules.begin(), rules.end(), [](const CompiledRule* a, const CompiledRule* b) {
    const std::uint64_t la = normal_layer_key(*a);
    const std::uint64_t lb = normal_layer_key(*b);
    if (la != lb) return la < lb;
    if (a->specificity != b->specificity) return a->specificity < b->specificity;
    return a->source_order < b->source_order;
  });
}

void sort_important_rules(std::vector<const CompiledRule*>& rules, std::uint64_t layer_count) {
  if (rules.size() < 2) return;
  std::sort(rules.begin(), rules.end(), [layer_count](const CompiledRule* a, const CompiledRule* b) {
    const std::uint64_t la = important_layer_key(*a, layer_count);
    const std::uint64_t lb = important_layer_key(*b, layer_count);
    if (la != lb) return la < lb;
    if (a->specificity != b->specificity) return a->specificity < b->specificity;
    return a->source_order < b->source_order;
  });
}

void note_font_spacings(FontSpacings& spacings, const DeclaredStyle& record) {
  const auto note = [](std::optional<Length>& slot, const Length& declared) {
    if (!declared.is_set()) return;
    if (spacing_follows_font(declared)) {
      slot = declared;
    } else {
      slot.reset();
    }
  };
  note(spacings.letter, record.letter_spacing);
  note(spacings.word, record.word_spacing);
}

void finish_font_spacings(ComputedStyle& style, const FontSpacings& spacings, const FinishingBases& bases) {
  if (!spacings.letter && !spacings.word) return;
  const auto face_unit = [](const std::optional<Length>& l) {
    return l && (l->unit == LengthUnitTerm::Ex || l->unit == LengthUnitTerm::Ch);
  };
  FontUnitSizes face;
  if ((face_unit(spacings.letter) || face_unit(spacings.word)) && bases.fonts != nullptr && *bases.fonts) {
    face = (*bases.fonts)(style);
  }
  const auto settle = [&](Pt& field, const std::optional<Length>& declared) {
    if (!declared) return;
    const auto p = spacing_points(*declared, style.font_size, style.root_font_size, face, bases.page_width,
                                  bases.page_height);
    if (p) field = *p;
  };
  settle(style.letter_spacing, spacings.letter);
  settle(style.word_spacing, spacings.word);
}

void apply_rule_pass(ComputedStyle& style, std::span<const CompiledRule* const> rules, bool important,
                     const CompiledStylesheet& sheet, const ComputedStyle& parent, const MatchElement& element,
                     RuleApplied on_applied, void* user, FontSpacings* spacings) {
  if (rules.empty()) return;
  if (std::any_of(rules.begin(), rules.end(), [](const CompiledRule* r) { return r->has_revert_flags; })) {
    apply_rule_pass_with_snapshots(style, rules, important, sheet, parent, element, on_applied, user, spacings);
    return;
  }
  for (const CompiledRule* rule : rules) {
    apply_record(style, rule->record(), sheet, parent, element, rule->apply_steps, spacings);
    if (on_applied != nullptr) on_applied(*rule, user);
  }
}

void finish_line_height(ComputedStyle& style, canvas::Pt viewport_width, canvas::Pt viewport_height) {
  std::optional<canvas::Pt> absolute;
  switch (style.line_height.kind) {
    case LineHeight::Kind::Multiple:
      absolute = saturating_product(style.line_height.factor, style.font_size);
      break;
    case LineHeight::Kind::Terms:
      absolute = style.line_height.terms.to_pt(style.font_size, style.root_font_size, viewport_width, viewport_height);
      break;
    default:
      break;
  }
  if (absolute && absolute->raw() >= 0) style.line_height = LineHeight::of_length(*absolute);
}

void finish_face_sized_texts(ComputedStyle& style, const ComputedStyle& parent, const FinishingBases& bases) {
  if (!style.font_size_raw) return;
  // ex and ch of a font size take the parent's face; its em and percentages
  // the parent's size, which the pending size starts from.
  FontUnitSource parent_face;
  FinishingBases against_parent = bases;
  if (bases.fonts != nullptr && *bases.fonts) {
    parent_face = [&bases, &parent](const ComputedStyle&) { return (*bases.fonts)(parent); };
    against_parent.fonts = &parent_face;
  }
  if (const auto size = resolve_face_sized_text(style, *style.font_size_raw, against_parent)) {
    style.font_size = *size;
    style.font_size_raw.reset();
  }
}

std::vector<const CompiledRule*> collect_matching_rules(std::span<const RuleRef> candidates,
                                                        const CompiledStylesheet& sheet,
                                                        const MatchElement& element, AncestorChain ancestors) {
  ElementFilters filters(element, ancestors, nullptr, tested_attribute_names(sheet));
  MatchKeys keys;
  collect_matching(candidates, sheet.normal_rules, sheet.normal_index, element, ancestors, filters, keys);
  std::vector<const CompiledRule*> out;
  rules_of_keys(keys, sheet.normal_rules, out);
  return out;
}

std::vector<const CompiledRule*> collect_matching_important_rules(std::span<const RuleRef> candidates,
                                                                  const CompiledStylesheet& sheet,
                                                                  const MatchElement& element,
                                                                  AncestorChain ancestors) {
  ElementFilters filters(element, ancestors, nullptr, tested_attribute_names(sheet));
  MatchKeys keys;
  collect_matching(candidates, sheet.important_rules, sheet.important_index, element, ancestors, filters, keys);
  std::vector<const CompiledRule*> out;
  rules_of_keys(keys, sheet.important_rules, out);
  return out;
}

void collect_element_rules(const CompiledStylesheet& sheet, const MatchElement& element, AncestorChain ancestors,
                           std::vector<const CompiledRule*>& normal, std::vector<const CompiledRule*>& important) {
  normal.clear();
  important.clear();
  ElementFilters filters(element, ancestors, nullptr, tested_attribute_names(sheet));
  MatchKeys keys;
  const std::array<std::uint32_t, 2> masks = attribute_masks(sheet, element);
  collect_element_matches(sheet.normal_rules, sheet.normal_index, element, ancestors, filters, nullptr, keys, normal,
                          nullptr, masks[0]);
  collect_element_matches(sheet.important_rules, sheet.important_index, element, ancestors, filters, nullptr, keys,
                          important, nullptr, masks[1]);
}

std::vector<std::string> collect_matched_selector_texts(std::span<const CompiledRule* const> rules) {
  std::vector<std::string> texts;
  texts.reserve(rules.size());
  for (const CompiledRule* r : rules) texts.push_back(r->selector_text);
  return texts;
}

namespace {

// The source orders the user-agent sheet's rules take: every sheet starts
// with the same fixed sheet, so its rules are those below this in any
// sheet made by build_stylesheet. Worked out once per process.
std::uint64_t user_agent_order_end() {
  static const std::uint64_t end = [] {
    const CompiledStylesheet ua = build_stylesheet("");
    std::uint64_t past = 0;
    for (const CompiledRule& r : ua.normal_rules) past = std::max(past, r.source_order + 1);
    return past;
  }();
  return end;
}

// Steps 1 to 23 over the element's matched rules, each list in cascade
// order.
ComputedStyle cascade_matched(const CompiledStylesheet& sheet, const MatchElement& element,
                              const ComputedStyle& parent, std::optional<std::string_view> style_attribute,
                              AncestorChain ancestors, std::span<const CompiledRule* const> normal_matched,
                              std::span<const CompiledRule* const> important_matched) {
  const bool tracing = static_cast<bool>(sheet.debug_log);

  // 1. The node path, for the traces only.
  std::string path;
  if (tracing) path = node_path(element, ancestors);

  // 2, 3. Inherited start, registered initial values.
  ComputedStyle style = ComputedStyle::child_of(parent);
  apply_registered_property_initials(style, sheet.registered_properties);

  // Spacings that follow the font, settled once it is final.
  FontSpacings spacings;

  // 4. :root records come before every matched rule.
  if (element.is_root) {
    for (const auto& record : sheet.root_normal) {
      apply_record(style, *record, sheet, parent, element, kEveryRecordStep, &spacings);
    }
  }

  // 5-8. Normal rules, already in cascade order.
  if (tracing && !normal_matched.empty()) {
    std::string line = R"({"type":"css.match","node":)";
    append_json_string(line, path);
    line += R"(,"selectors":)";
    line += json_string_list(collect_matched_selector_texts(normal_matched));
    line += '}';
    sheet.debug_log.write_line(line);
  }
  // The user-agent rules come first, then HTML's presentational attributes,
  // then the author's rules: a hint loses to every author rule.
  const std::uint64_t first_author_order = sheet.normal_rules.empty() ? 0 : user_agent_order_end();
  const auto is_user_agent = [first_author_order](const CompiledRule* r) {
    return r->source_order < first_author_order;
  };
  std::vector<const CompiledRule*> reordered;
  std::span<const CompiledRule* const> normal_order = normal_matched;
  if (!std::is_partitioned(normal_matched.begin(), normal_matched.end(), is_user_agent)) {
    reordered.assign(normal_matched.begin(), normal_matched.end());
    std::stable_partition(reordered.begin(), reordered.end(), is_user_agent);
    normal_order = reordered;
  }
  const std::size_t user_agent_count = static_cast<std::size_t>(
      std::partition_point(normal_order.begin(), normal_order.end(), is_user_agent) - normal_order.begin());
  apply_rule_pass(style, normal_order.first(user_agent_count), false, sheet, parent, element, nullptr, nullptr,
                  &spacings);
  if (const std::string hints = presentational_hints(element, ancestors); !hints.empty()) {
    const css::ParsedDeclarations parsed = css::parse_declaration_list(hints);
    if (!parsed.refused) {
      DeclaredStyle hinted;
      apply_parsed_declarations(parsed.declarations.normal, hinted);
      apply_record(style, hinted, sheet, parent, element, kEveryRecordStep, &spacings);
    }
  }
  apply_rule_pass(style, normal_order.subspan(user_agent_count), false, sheet, parent, element, nullptr, nullptr,
                  &spacings);

  // 9, 10. The style attribute's normal declarations.
  // Built only for an element with the attribute: a record is large, and
  // without one both are the shared empty record, which needs no step. On
  // the heap, since an empty optional of them would still be zeroed whole
  // on every element.
  struct AttributeRecords {
    DeclaredStyle normal;
    DeclaredStyle important;
  };
  std::unique_ptr<AttributeRecords> attribute;
  if (style_attribute) {
    attribute = std::make_unique<AttributeRecords>();
    const css::ParsedDeclarations parsed = css::parse_declaration_list(*style_attribute);
    if (!parsed.refused && tracing) {
      // The report reads the typed forms of the whole block.
      const css::values::TypedDeclarationBlock typed = type_declaration_block_for_style(parsed.declarations);
      report_known_losses(typed, path.empty() ? std::string("@inline") : "@inline " + path, sheet.debug_log);
      apply_declarations(typed.normal, attribute->normal);
      apply_declarations(typed.important, attribute->important);
    } else if (!parsed.refused) {
      // Each declaration typed while it is applied: a long attribute never
      // holds all its typed forms at once.
      apply_parsed_declarations(parsed.declarations.normal, attribute->normal);
      apply_parsed_declarations(parsed.declarations.important, attribute->important);
    }
  }
  const RecordSteps attribute_steps = attribute ? kEveryRecordStep : RecordSteps{0};
  const DeclaredStyle& attribute_normal = attribute ? attribute->normal : empty_record();
  const DeclaredStyle& attribute_important = attribute ? attribute->important : empty_record();
  apply_record(style, attribute_normal, sheet, parent, element, attribute_steps, &spacings);

  // 11. :root important records.
  if (element.is_root) {
    for (const auto& record : sheet.root_important) {
      apply_record(style, *record, sheet, parent, element, kEveryRecordStep, &spacings);
    }
  }

  // 12-14. Important rules, already in cascade order.
  apply_rule_pass(style, important_matched, true, sheet, parent, element, nullptr, nullptr, &spacings);

  // 15. The style attribute's important declarations.
  apply_record(style, attribute_important, sheet, parent, element, attribute_steps, &spacings);

  // 16, 17. Font size and line height first: everything after reads them.
  // What finishing the element knows besides its style.
  const FinishingBases finishing{sheet.viewport_width, sheet.viewport_height, &sheet.font_units};
  resolve_deferred_font_size(style, sheet.viewport_width, sheet.viewport_height);
  resolve_deferred_line_height(style);
  finish_face_sized_texts(style, parent, finishing);
  finish_line_height(style, sheet.viewport_width, sheet.viewport_height);

  // 18. The texts that will not resolve; only the trace shows them.
  std::vector<std::string> unresolved;
  if (tracing) unresolved = list_unresolved_deferred_texts(style, &finishing);

  // 19. rem in the descendants refers to the root element's font size.
  if (element.is_root) style.root_font_size = style.font_size;

  // 20-22. The box sides' references first, against the final custom
  // properties.
  resolve_pending_box_refs(style, parent, &finishing);
  resolve_deferred_properties(style, &parent, &finishing);
  // The font is final now: line heights in ex and ch and the spacings that
  // follow the font read it.
  finish_face_sized_line_height(style, finishing);
  finish_font_spacings(style, spacings, finishing);
  finish_unit_lengths(style, sheet.viewport_width, sheet.viewport_height, sheet.font_units);
  zero_hidden_border_widths(style);
  resolve_counter_style(style, sheet.counter_styles);

  // 23.
  if (tracing) {
    std::string line = R"({"type":"css.computed","node":)";
    append_json_string(line, path);
    line += R"(,"style":)";
    line += style.dump_json();
    line += R"(,"vars_unresolved":)";
    line += json_string_list(unresolved);
    line += '}';
    sheet.debug_log.write_line(line);
  }

  return style;
}

// cascade_matched, keeping a copy of the result in the walk's sharing cache.
ComputedStyle cascade_and_remember(const CompiledStylesheet& sheet, const MatchElement& element,
                                   const ComputedStyle& parent, AncestorChain ancestors,
                                   std::span<const CompiledRule* const> normal_matched,
                                   std::span<const CompiledRule* const> important_matched, StyleWalk& walk,
                                   std::vector<std::uint8_t>& answers) {
  ComputedStyle style =
      cascade_matched(sheet, element, parent, std::nullopt, ancestors, normal_matched, important_matched);
  walk.remember(element, parent, answers, style);
  return style;
}

}  // namespace

ComputedStyle CompiledStylesheet::compute_element_style(const MatchElement& element, const ComputedStyle& parent,
                                                        std::optional<std::string_view> style_attribute,
                                                        AncestorChain ancestors, StyleWalk* walk_in) const {
  StyleWalk* walk = usable_walk(walk_in, ancestors);
  // Matches are collected first: a like sibling's cached style needs the
  // answers of the position- and sibling-dependent rules among them.
  // An element with hints of its own differs from a like sibling without them.
  const bool share = walk != nullptr && walk->sharable(element, style_attribute.has_value() ||
                                                                     has_own_presentational_hints(element));
  ElementFilters filters(element, ancestors, walk != nullptr ? &walk->ancestor_filter() : nullptr,
                         tested_attribute_names(*this));
  MatchKeys keys;
  // The walk's storage, so that the answers allocate nothing per element;
  // they are wanted only with a walk.
  std::vector<std::uint8_t> no_answers;
  std::vector<std::uint8_t>& answers = share ? walk->answer_scratch() : no_answers;
  bool answered = false;
  const std::array<std::uint32_t, 2> masks = attribute_masks(*this, element);
  if (share && walk->has_like_sibling(element, parent)) {
    // Only the context-dependent rules can tell a like sibling's style
    // apart: their answers alone decide a hit, before anything is matched.
    collect_context_answers(normal_rules, normal_index, element, ancestors, filters, keys, answers, masks[0],
                            walk->sibling_memo());
    collect_context_answers(important_rules, important_index, element, ancestors, filters, keys, answers, masks[1],
                            walk->sibling_memo());
    if (const ComputedStyle* cached = walk->find_shared(element, parent, answers)) return cached->clone();
    answered = true;
  }
  // A last child has no later sibling to share its style with.
  const bool remember = share && element.position < element.sibling_count;
  std::vector<std::uint8_t>* answers_wanted = remember && !answered ? &answers : nullptr;
  MatchedRules normal_matched;
  MatchedRules important_matched;
  collect_element_matches(normal_rules, normal_index, element, ancestors, filters, walk, keys, normal_matched,
                          answers_wanted, masks[0]);
  collect_element_matches(important_rules, important_index, element, ancestors, filters, walk, keys,
                          important_matched, answers_wanted, masks[1]);
  if (remember) {
    return cascade_and_remember(*this, element, parent, ancestors, normal_matched, important_matched, *walk,
                                answers);
  }
  return cascade_matched(*this, element, parent, style_attribute, ancestors, normal_matched, important_matched);
}

}  // namespace qv::style
