#pragma once
// Our own selector engine: compiling the text of a complex selector into a
// CompiledSelector, matching it right to left against a MatchElement and its
// ancestors, and the specificity of its compounds.
//
// The compiler is forgiving and reports no errors: a selector compiles or
// yields nothing, an unknown pseudo-class compiles into an entry that never
// matches, and a :not() or :nth-*() argument that does not parse is dropped
// (the rest of the compound still applies). Names are ASCII-lower-cased and
// interned into the stylesheet's NameTable while compiling.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css/token.h"
#include "style/cascade/match_element.h"
#include "style/cascade/name_table.h"

namespace qv::style {

// Combinator codes; entry i of CompiledSelector::combinators joins compound i
// and compound i + 1.
enum class Combinator : std::uint8_t {
  Descendant = 0,         // white space
  Child = 1,              // >
  NextSibling = 2,        // +
  SubsequentSibling = 3,  // ~
  None = 4,               // nothing pending; exists only inside the compiler
};

enum class AttributeOperator : std::uint8_t {
  Exists = 0,     // [name]
  Equals = 1,     // =
  Includes = 2,   // ~=
  DashMatch = 3,  // |=
  Prefix = 4,     // ^=
  Suffix = 5,     // $=
  Substring = 6,  // *=
};

struct AttributeTest {
  std::string name;                  // ASCII-lower-cased
  std::optional<std::string> value;  // letter case kept; absent when empty
  AttributeOperator op = AttributeOperator::Exists;
};

// The pseudo-element a match is asked for.
enum class PseudoElementKind : std::uint8_t { None = 0, Before = 1, After = 2, Marker = 3 };

enum class PseudoKind : std::uint8_t {
  Root, FirstChild, LastChild, NthEven, NthOdd, NthIndex, NthFormula,
  Hover, Before, After, Marker, Unsupported, Not,
  // :only-of-type: the one sibling of its tag.
  OnlyOfType,
};

struct CompiledSelector;

struct PseudoSelector {
  PseudoKind kind = PseudoKind::Unsupported;
  // FirstChild, LastChild and the four Nth kinds: count among same-tag
  // siblings (:first-of-type, :last-of-type, :nth-of-type()).
  bool of_type = false;
  // The four Nth kinds: count from the last sibling (:nth-last-of-type()).
  bool from_end = false;
  std::uint64_t index = 0;  // NthIndex, at least 1
  std::int32_t a = 0;       // NthFormula: a n + b
  std::int32_t b = 0;
  // Not: the argument list; the entry holds when none of them matches.
  std::vector<CompiledSelector> arguments;
};

struct CompoundSelector {
  std::optional<std::string> tag;  // ASCII-lower-cased; "*" is the universal selector
  std::optional<std::string> id;   // ASCII-lower-cased
  std::vector<std::string> classes;
  std::vector<AttributeTest> attributes;
  std::vector<PseudoSelector> pseudos;
  // The names above interned: tag_name is kNoName for no tag and for "*".
  NameId tag_name = kNoName;
  NameId id_name = kNoName;
  std::vector<NameId> class_names;
};

// Three counts compared in the order ids, classes, types.
struct Specificity {
  std::uint16_t ids = 0;
  std::uint16_t classes = 0;
  std::uint16_t types = 0;

  friend constexpr auto operator<=>(const Specificity&, const Specificity&) = default;
  // Packed as ids in bits 0-15, classes in 16-31, types in 32-47.
  constexpr std::uint64_t packed() const {
    return std::uint64_t{ids} | (std::uint64_t{classes} << 16) | (std::uint64_t{types} << 32);
  }
  static constexpr Specificity unpack(std::uint64_t p) {
    return {static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(p >> 16),
            static_cast<std::uint16_t>(p >> 32)};
  }
};

// What the matcher keeps across the matches of one document walk: the
// outcome of each subsequent-sibling loop, by selector, compound, requested
// pseudo-element and the sibling the loop starts at, so that a chain such as
// `.a ~ p ~ p ~ p` over a run of n siblings costs time in proportion to n
// rather than n squared. An element is named by its level (ancestor count),
// its index among its siblings and its position; the entries of one level
// hold while the parent of that level stays the one named by `parents`
// (the walk's serials of the entered elements, root first), and are dropped
// when it changes. Needs records that carry their preceding siblings.
class SiblingMatchMemo {
 public:
  explicit SiblingMatchMemo(const std::vector<std::uint64_t>& parents) : parents_(parents) {}
  SiblingMatchMemo(const SiblingMatchMemo&) = delete;
  SiblingMatchMemo& operator=(const SiblingMatchMemo&) = delete;

  struct Key {
    const void* selector = nullptr;
    std::uint64_t sibling_index = 0;
    std::uint64_t position = 0;
    std::uint32_t compound = 0;
    std::uint8_t kind = 0;
    bool operator==(const Key&) const = default;
  };
  // Nothing when the level's parent is not known.
  std::optional<std::uint8_t> find(std::size_t level, const Key& key);
  void store(std::size_t level, const Key& key, std::uint8_t answer);

 private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  struct Level {
    std::uint64_t parent = 0;
    bool known = false;
    std::unordered_map<Key, std::uint8_t, KeyHash> answers;
  };
  Level* level_at(std::size_t level);

  const std::vector<std::uint64_t>& parents_;
  std::vector<Level> levels_;
};

struct CompiledSelector {
  // Source order, leftmost first; never empty.
  std::vector<CompoundSelector> compounds;
  // Normally one fewer than compounds; a missing entry counts as Descendant.
  std::vector<Combinator> combinators;

  // Right to left with backtracking: a farther ancestor or sibling is tried
  // when a nearer one leads nowhere, and each (compound, element) pair is
  // tested at most once, so hostile selectors and deep trees stay linear.
  // The subject's siblings are its own `preceding_siblings`.
  // With `memo`, subsequent-sibling loops reuse the outcomes it holds.
  bool matches(const MatchElement& subject, AncestorChain ancestors,
               PseudoElementKind kind, SiblingMatchMemo* memo = nullptr) const;
};

// Whether a n + b = p for some n >= 0 (the test of :nth-child(a n + b)),
// in 64-bit arithmetic over the unsigned position.
inline bool nth_position_holds(std::int32_t a, std::int32_t b, std::uint64_t p) {
  if (a == 0) return b >= 0 && p == static_cast<std::uint64_t>(b);
  if (a > 0) {
    const auto step = static_cast<std::uint64_t>(a);
    if (b >= 0) {
      const auto ub = static_cast<std::uint64_t>(b);
      return p >= ub && (p - ub) % step == 0;
    }
    // p - b = p + |b|; summed modulo the step so nothing overflows.
    const std::uint64_t minus_b = static_cast<std::uint64_t>(-static_cast<std::int64_t>(b));
    return (p % step + minus_b % step) % step == 0;
  }
  if (b < 0) return false;
  const auto ub = static_cast<std::uint64_t>(b);
  const std::uint64_t step = static_cast<std::uint64_t>(-static_cast<std::int64_t>(a));
  return p <= ub && (ub - p) % step == 0;
}

// :not() nested deeper than this does not compile.
inline constexpr int kMaxNotDepth = 32;

// One complex selector (no top-level commas); nothing when it does not
// compile.
std::optional<CompiledSelector> compile_selector(std::string_view text, NameTable& names);
// The flush step of compile_selector: parses the trimmed buffer as one
// compound and appends it with the pending combinator. An empty buffer
// succeeds without change. False when the compound does not parse.
bool compile_compound_selector(std::string& buffer, std::vector<CompoundSelector>& compounds,
                               std::vector<Combinator>& combinators, Combinator& pending,
                               NameTable& names);
// One compound (no combinators); nothing when it does not parse.
std::optional<CompoundSelector> parse_selector_text(std::string_view text, NameTable& names);

struct NthFormula {
  std::int32_t a = 0;
  std::int32_t b = 0;
  bool operator==(const NthFormula&) const = default;
};
// The An+B argument of :nth-child() and :nth-of-type().
std::optional<NthFormula> parse_nth_formula(std::string_view text);

// A selector list of the CSS parser (the preludes of @scope): serialised,
// split at top-level commas, and every piece that compiles kept in order.
std::vector<CompiledSelector> compile_selector_list(css::ComponentSpan selectors,
                                                    NameTable& names);

// The compound alone against the element, with the element's own siblings
// and no ancestors for the complex arguments of :not().
bool compound_selector_matches(const CompoundSelector& compound, const MatchElement& element,
                               PseudoElementKind kind);

// Packed counts (Specificity::packed) of one compound. Pseudo-elements count
// as types; :not() adds the counts of its most specific argument.
std::uint64_t compound_specificity(const CompoundSelector& compound);
// The compounds' counts summed, each sum kept to 16 bits.
Specificity selector_specificity(const CompiledSelector& selector);

// What a selector needs of the element records, :not() arguments included at
// any depth: sibling records (a + or ~ combinator) and positions (the
// first-child, last-child and nth kinds).
bool uses_sibling_combinators(const CompiledSelector& selector);
bool uses_positional_pseudos(const CompiledSelector& selector);

// Keyword scanners over a list of words. Each moves the cursor past words
// until one equals the keyword ignoring ASCII case, returns that word's index
// counted from where the cursor stood, and leaves the cursor just after it;
// at the end of the list nothing, with the cursor at the end.
struct WordCursor {
  std::span<const std::string> words;
  std::size_t position = 0;
};
struct WordViewCursor {
  std::span<const std::string_view> words;
  std::size_t position = 0;
};
std::optional<std::size_t> find_keyword_with(WordCursor& cursor);
std::optional<std::size_t> find_keyword_of(WordCursor& cursor);
std::optional<std::size_t> find_keyword_with(WordViewCursor& cursor);
std::optional<std::size_t> find_keyword_of(WordViewCursor& cursor);

}  // namespace qv::style
