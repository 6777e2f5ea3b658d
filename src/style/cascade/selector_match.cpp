// Matching compiled selectors against elements.
//
// The walk goes right to left. Each step of it answers one of four results,
// which tell the enclosing combinator loop whether a farther candidate can
// still help:
//   Matched           the rest of the selector matched;
//   RestartSibling    this element failed; a farther sibling or ancestor may work;
//   RestartAncestor   no sibling of this element can work; try a farther ancestor;
//   FailedForGood     no farther candidate can work at all.
// A descendant loop that runs out of ancestors fails for good, since every
// farther start sees a subset of the same ancestors; a child step turns any
// failure into RestartAncestor, and a subsequent-sibling loop gives up when a
// step reports that no sibling can work. So each (compound, element) pair is
// tested at most once per match. The complex arguments of :not() run their
// own matches, whose answers are remembered per (entry, element) so that
// nested :not()s cannot multiply the work.

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "style/cascade/detail/text.h"
#include "style/cascade/selector.h"

namespace qv::style {

namespace {

// An element with the context that its position gives it.
struct Node {
  const MatchElement* element = nullptr;
  std::span<const MatchElement> siblings;  // its preceding siblings, nearest last
  std::size_t level = 0;                   // number of ancestors above it
};

enum class Step : std::uint8_t { Matched, RestartSibling, RestartAncestor, FailedForGood };

// Answers of :not() entries with complex arguments, per match.
class NotMemo {
 public:
  std::optional<bool> find(const PseudoSelector* p, const MatchElement* e) const {
    const auto it = answers_.find({p, e});
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void store(const PseudoSelector* p, const MatchElement* e, bool holds) { answers_[{p, e}] = holds; }

 private:
  std::map<std::pair<const PseudoSelector*, const MatchElement*>, bool> answers_;
};

class Matcher {
 public:
  Matcher(AncestorChain ancestors, PseudoElementKind kind, SiblingMatchMemo* memo = nullptr)
      : ancestors_(ancestors), kind_(kind), memo_sibling_(memo) {}

  bool run(const CompiledSelector& selector, const Node& subject);
  bool compound_matches(const CompoundSelector& c, const Node& node);

 private:
  bool pseudo_holds(const PseudoSelector& p, const Node& node);
  bool not_holds(const PseudoSelector& p, const Node& node);

  std::optional<Node> parent(const Node& n) const {
    if (n.level == 0) return std::nullopt;
    const MatchElement* e = ancestors_[n.level - 1];
    return Node{e, e->preceding_siblings, n.level - 1};
  }
  static std::optional<Node> previous_sibling(const Node& n) {
    if (n.siblings.empty()) return std::nullopt;
    return Node{&n.siblings.back(), n.siblings.first(n.siblings.size() - 1), n.level};
  }
  std::optional<Node> next_candidate(const Node& n, Combinator c) const {
    return c == Combinator::Child || c == Combinator::Descendant ? parent(n) : previous_sibling(n);
  }

  SiblingMatchMemo::Key loop_key(const CompiledSelector& selector, std::size_t compound, const Node& n) const {
    return SiblingMatchMemo::Key{&selector, n.siblings.size(), n.element->position,
                                 static_cast<std::uint32_t>(compound), static_cast<std::uint8_t>(kind_)};
  }

  AncestorChain ancestors_;
  PseudoElementKind kind_;
  std::unique_ptr<NotMemo> memo_;
  SiblingMatchMemo* memo_sibling_ = nullptr;
  // The siblings each subsequent-sibling loop in progress has tried, so that
  // its outcome can be remembered for every one of them.
  std::vector<Node> visited_;
};

// A stack that keeps its first entries inline: most selectors have few
// compounds, and the matcher runs for every candidate rule of every element.
template <class T>
class SmallStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  SmallStack() = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  bool empty() const { return size_ == 0; }
  T& back() { return size_ <= kInline ? *slot(size_ - 1) : spill_.back(); }
  void push_back(const T& v) {
    if (size_ < kInline) {
      std::construct_at(slot(size_), v);
    } else {
      spill_.push_back(v);
    }
    ++size_;
  }
  void pop_back() {
    if (size_ > kInline) spill_.pop_back();
    --size_;
  }

 private:
  static constexpr std::size_t kInline = 8;
  T* slot(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage_) + i); }
  // Left uninitialised: only the pushed entries are ever read.
  alignas(T) unsigned char storage_[sizeof(T) * kInline];
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

Combinator combinator_at(const CompiledSelector& s, std::size_t i) {
  return i < s.combinators.size() ? s.combinators[i] : Combinator::Descendant;
}

bool is_sibling(Combinator c) {
  return c == Combinator::NextSibling || c == Combinator::SubsequentSibling;
}

bool Matcher::run(const CompiledSelector& selector, const Node& subject) {
  if (selector.compounds.empty()) return false;
  // One frame per combinator loop in progress: compound `index` matched at an
  // element, and `candidate` is the element now tried for compound index - 1.
  // A subsequent-sibling loop's tried candidates are visited_[visited, end).
  struct Frame {
    std::size_t index;
    Combinator combinator;
    Node candidate;
    std::size_t visited;
  };
  SmallStack<Frame> frames;
  // The outcome of a subsequent-sibling loop depends only on the sibling it
  // starts at (the ancestors above are the same for all siblings), so with a
  // memo each loop's outcome is kept for every sibling it tried and a later
  // loop reaching one of them stops there.
  SiblingMatchMemo* const memo =
      memo_sibling_ != nullptr && std::any_of(selector.combinators.begin(), selector.combinators.end(),
                                              [](Combinator c) { return c == Combinator::SubsequentSibling; })
          ? memo_sibling_
          : nullptr;
  const auto known = [&](std::size_t compound, const Node& n) -> std::optional<Step> {
    if (memo == nullptr) return std::nullopt;
    const std::optional<std::uint8_t> a = memo->find(n.level, loop_key(selector, compound, n));
    if (!a) return std::nullopt;
    return static_cast<Step>(*a);
  };
  const std::size_t visited_base = visited_.size();
  // Pops the top frame, whose loop ended with `outcome`.
  const auto pop = [&](Step outcome) {
    const Frame& f = frames.back();
    if (memo != nullptr && f.combinator == Combinator::SubsequentSibling) {
      for (std::size_t k = f.visited; k < visited_.size(); ++k) {
        memo->store(visited_[k].level, loop_key(selector, f.index - 1, visited_[k]),
                    static_cast<std::uint8_t>(outcome));
      }
      visited_.resize(f.visited);
    }
    frames.pop_back();
  };

  std::size_t index = selector.compounds.size() - 1;
  Node node = subject;
  for (;;) {
    // Test compound `index` at `node`, and go left while that succeeds.
    Step result;
    if (!compound_matches(selector.compounds[index], node)) {
      result = Step::RestartSibling;
    } else if (index == 0) {
      result = Step::Matched;
    } else {
      const Combinator c = combinator_at(selector, index - 1);
      if (const std::optional<Node> next = next_candidate(node, c)) {
        const std::optional<Step> outcome =
            c == Combinator::SubsequentSibling ? known(index - 1, *next) : std::nullopt;
        if (outcome) {
          // The loop that would start here has run before: its outcome is
          // what this compound hands back.
          result = *outcome;
        } else {
          frames.push_back(Frame{index, c, *next, visited_.size()});
          if (memo != nullptr && c == Combinator::SubsequentSibling) visited_.push_back(*next);
          index -= 1;
          node = *next;
          continue;
        }
      } else {
        result = is_sibling(c) ? Step::RestartAncestor : Step::FailedForGood;
      }
    }
    // Hand the result back through the loops in progress until one of them
    // has a farther candidate to try.
    for (;;) {
      if (frames.empty()) {
        visited_.resize(visited_base);
        return result == Step::Matched;
      }
      Frame& f = frames.back();
      if (result == Step::Matched || result == Step::FailedForGood ||
          f.combinator == Combinator::NextSibling) {
        pop(result);
        continue;
      }
      if (f.combinator == Combinator::Child) {
        frames.pop_back();
        result = Step::RestartAncestor;
        continue;
      }
      if (f.combinator == Combinator::SubsequentSibling && result == Step::RestartAncestor) {
        pop(result);
        continue;
      }
      const std::optional<Node> next = next_candidate(f.candidate, f.combinator);
      if (!next) {
        result = is_sibling(f.combinator) ? Step::RestartAncestor : Step::FailedForGood;
        pop(result);
        continue;
      }
      if (f.combinator == Combinator::SubsequentSibling) {
        if (const std::optional<Step> outcome = known(f.index - 1, *next)) {
          // The rest of this loop has run before, from this sibling on.
          result = *outcome;
          pop(result);
          continue;
        }
        if (memo != nullptr) visited_.push_back(*next);
      }
      f.candidate = *next;
      index = f.index - 1;
      node = *next;
      break;
    }
  }
}

bool attribute_matches(const AttributeTest& test, std::span<const AttributeView> attributes) {
  const auto it = std::find_if(attributes.begin(), attributes.end(),
                               [&](const AttributeView& a) { return a.name == test.name; });
  if (it == attributes.end()) return false;
  if (test.op == AttributeOperator::Exists) return true;
  if (!test.value) return false;
  const std::string_view v = it->value;
  const std::string_view t = *test.value;
  switch (test.op) {
    case AttributeOperator::Equals:
      return v == t;
    case AttributeOperator::Includes:
      return detail::has_white_space_word(v, t);
    case AttributeOperator::DashMatch:
      return v == t || (v.size() > t.size() && v.substr(0, t.size()) == t && v[t.size()] == '-');
    case AttributeOperator::Prefix:
      return v.size() >= t.size() && v.substr(0, t.size()) == t;
    case AttributeOperator::Suffix:
      return v.size() >= t.size() && v.substr(v.size() - t.size()) == t;
    case AttributeOperator::Substring:
      return v.find(t) != std::string_view::npos;
    case AttributeOperator::Exists:
      break;
  }
  return true;
}

bool Matcher::pseudo_holds(const PseudoSelector& p, const Node& node) {
  const MatchElement& e = *node.element;
  const std::uint64_t count = p.of_type ? e.type_count : e.sibling_count;
  std::uint64_t position = p.of_type ? e.type_position : e.position;
  // Counted from the last: a record whose position lies past its count
  // never matches.
  if (p.from_end) position = position <= count ? count - position + 1 : 0;
  switch (p.kind) {
    case PseudoKind::Root: return e.is_root;
    case PseudoKind::FirstChild: return position == 1;
    case PseudoKind::LastChild: return position == count;
    case PseudoKind::OnlyOfType: return e.type_position == 1 && e.type_count <= 1;
    case PseudoKind::NthEven: return position % 2 == 0;
    case PseudoKind::NthOdd: return position % 2 == 1;
    case PseudoKind::NthIndex: return position == p.index;
    case PseudoKind::NthFormula: return nth_position_holds(p.a, p.b, position);
    case PseudoKind::Hover: return false;
    case PseudoKind::Unsupported: return false;
    case PseudoKind::Before: return kind_ == PseudoElementKind::Before;
    case PseudoKind::After: return kind_ == PseudoElementKind::After;
    case PseudoKind::Marker: return kind_ == PseudoElementKind::Marker;
    case PseudoKind::Not: return not_holds(p, node);
  }
  return false;
}

bool Matcher::not_holds(const PseudoSelector& p, const Node& node) {
  const bool complex = std::any_of(p.arguments.begin(), p.arguments.end(),
                                   [](const CompiledSelector& s) { return s.compounds.size() > 1; });
  if (complex && memo_) {
    if (const auto known = memo_->find(&p, node.element)) return *known;
  }
  bool holds = true;
  for (const CompiledSelector& arg : p.arguments) {
    const bool matched = arg.compounds.size() == 1 ? compound_matches(arg.compounds[0], node)
                                                   : run(arg, node);
    if (matched) {
      holds = false;
      break;
    }
  }
  if (complex) {
    if (!memo_) memo_ = std::make_unique<NotMemo>();
    memo_->store(&p, node.element, holds);
  }
  return holds;
}

bool Matcher::compound_matches(const CompoundSelector& c, const Node& node) {
  const MatchElement& e = *node.element;
  if (c.tag_name != kNoName && c.tag_name != e.tag_name()) return false;
  if (c.id_name != kNoName && c.id_name != e.id_name()) return false;
  if (!c.class_names.empty()) {
    const std::span<const NameId> have = e.class_names();
    for (const NameId n : c.class_names) {
      if (std::find(have.begin(), have.end(), n) == have.end()) return false;
    }
  }
  if (!c.attributes.empty()) {
    if (e.attributes.empty()) return false;
    for (const AttributeTest& t : c.attributes) {
      if (!attribute_matches(t, e.attributes)) return false;
    }
  }
  for (const PseudoSelector& p : c.pseudos) {
    if (!pseudo_holds(p, node)) return false;
  }
  return true;
}

}  // namespace

std::size_t SiblingMatchMemo::KeyHash::operator()(const Key& k) const noexcept {
  // Only looked up, never iterated: the order of the table reaches no output.
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.selector);
  const auto mix = [&h](std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  mix(k.sibling_index);
  mix(k.position);
  mix(std::uint64_t{k.compound} << 8 | k.kind);
  return static_cast<std::size_t>(h);
}

SiblingMatchMemo::Level* SiblingMatchMemo::level_at(std::size_t level) {
  if (level > parents_.size()) return nullptr;
  const std::uint64_t parent = level == 0 ? 0 : parents_[level - 1];
  if (level >= levels_.size()) levels_.resize(level + 1);
  Level& l = levels_[level];
  if (!l.known || l.parent != parent) {
    l.answers.clear();
    l.parent = parent;
    l.known = true;
  }
  return &l;
}

std::optional<std::uint8_t> SiblingMatchMemo::find(std::size_t level, const Key& key) {
  Level* l = level_at(level);
  if (l == nullptr) return std::nullopt;
  const auto it = l->answers.find(key);
  if (it == l->answers.end()) return std::nullopt;
  return it->second;
}

void SiblingMatchMemo::store(std::size_t level, const Key& key, std::uint8_t answer) {
  Level* l = level_at(level);
  if (l == nullptr) return;
  // Bounded: past this many outcomes a level starts again (answers are only
  // a shortcut, so dropping them changes no result).
  constexpr std::size_t kMaxAnswers = std::size_t{1} << 22;
  if (l->answers.size() >= kMaxAnswers) l->answers.clear();
  l->answers.insert_or_assign(key, answer);
}

bool CompiledSelector::matches(const MatchElement& subject, AncestorChain ancestors,
                               PseudoElementKind kind, SiblingMatchMemo* memo) const {
  Matcher m(ancestors, kind, memo);
  const Node node{&subject, subject.preceding_siblings, ancestors.size()};
  // Most selectors are one compound: no combinator loop to set up.
  if (compounds.size() == 1) return m.compound_matches(compounds.front(), node);
  return m.run(*this, node);
}

bool compound_selector_matches(const CompoundSelector& compound, const MatchElement& element,
                               PseudoElementKind kind) {
  Matcher m({}, kind);
  return m.compound_matches(compound, Node{&element, element.preceding_siblings, 0});
}

}  // namespace qv::style
