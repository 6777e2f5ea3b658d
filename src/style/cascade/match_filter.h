#pragma once
// Small Bloom filters that let the cascade turn a candidate rule away before
// running the matcher. A filter only ever rejects: a rule it lets through is
// still matched in full, so a false positive costs a match and never
// changes a result.
//
// AtomFilter: over the tag, id and class atoms of a set of elements. Over an
// element's ancestors, it rejects a rule whose selector names, left of a
// descendant or child combinator, an atom no ancestor carries; over its
// preceding siblings, a rule naming, left of the sibling combinators next to
// the subject, an atom no earlier sibling carries. Both are built from what
// the element is matched against (its ancestor chain, its
// preceding_siblings), so callers that style one element at a time get
// them as well as a document walk does.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "style/cascade/match_element.h"
#include "style/cascade/name_table.h"

namespace qv::style {

// The kinds of atom an element carries; part of the hash.
enum class AtomKind : std::uint8_t { Tag = 0, Id = 1, Class = 2 };

// One atom hashed once: two bit positions of the filter, packed.
using AtomHash = std::uint32_t;

class AtomFilter {
 public:
  static constexpr std::uint32_t kBits = 512;

  AtomFilter() = default;
  // Every atom of every element of the chain.
  explicit AtomFilter(AncestorChain ancestors) {
    for (const MatchElement* a : ancestors) add(*a);
  }
  // Every atom of every element of the row.
  explicit AtomFilter(std::span<const MatchElement> elements) {
    for (const MatchElement& e : elements) add(e);
  }

  void add(const MatchElement& element) {
    set(element.tag_name(), AtomKind::Tag);
    set(element.id_name(), AtomKind::Id);
    for (const NameId cls : element.class_names()) set(cls, AtomKind::Class);
  }

  static constexpr AtomHash hash(AtomKind kind, NameId name) {
    // Fibonacci hashing of the atom and its kind; the top bits are the best
    // mixed and give both positions.
    return (name * 4u + static_cast<std::uint32_t>(kind)) * 0x9E3779B1u;
  }

  // False when the atom was never added.
  bool may_contain(AtomHash h) const { return has_bit(first_bit(h)) && has_bit(second_bit(h)); }

  // One of the two bits an atom sets: an atom whose first bit is clear was
  // never added. The bits as words, bit i in word i / 64.
  static constexpr std::uint32_t first_bit(AtomHash h) { return h >> 23; }
  const std::array<std::uint64_t, kBits / 64>& words() const { return words_; }

 private:
  static constexpr std::uint32_t second_bit(AtomHash h) { return (h >> 14) & (kBits - 1); }
  bool has_bit(std::uint32_t bit) const { return (words_[bit >> 6] >> (bit & 63)) & 1u; }
  void set(NameId name, AtomKind kind) {
    // Names no selector uses never stand in a rule's atoms.
    if (name == kNoName) return;
    const AtomHash h = hash(kind, name);
    words_[first_bit(h) >> 6] |= std::uint64_t{1} << (first_bit(h) & 63);
    words_[second_bit(h) >> 6] |= std::uint64_t{1} << (second_bit(h) & 63);
  }

  std::array<std::uint64_t, kBits / 64> words_{};
};

// AttributeFilter: over the names of an element's attributes and their
// name-value pairs. A rule whose rightmost compound tests an attribute the
// element lacks, or asks [name=value] for a pair the element does not have,
// cannot match. Built from the element's attribute views on each call, so
// it can never be out of date with them.
class AttributeFilter {
 public:
  // What the rules test of attribute names: the name bits (name_bit) and
  // the name lengths (bit min(length, 63)). A name outside them needs no
  // hashing, as no rule's name or pair bit stands for it but by a collision,
  // which would only let a candidate through; the length alone spares even
  // reading the name.
  struct TestedNames {
    std::array<std::uint64_t, 2> bits{};
    std::uint64_t lengths = 0;

    static constexpr std::uint64_t length_bit(std::size_t n) { return std::uint64_t{1} << (n < 63 ? n : 63); }
    void add(std::string_view name) {
      const std::uint8_t bit = name_bit(name);
      bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
      lengths |= length_bit(name.size());
    }
    TestedNames& operator|=(const TestedNames& other) {
      bits[0] |= other.bits[0];
      bits[1] |= other.bits[1];
      lengths |= other.lengths;
      return *this;
    }
  };
  static constexpr TestedNames kEveryName{{~std::uint64_t{0}, ~std::uint64_t{0}}, ~std::uint64_t{0}};

  AttributeFilter() = default;
  explicit AttributeFilter(std::span<const AttributeView> attributes, const TestedNames& tested = kEveryName) {
    for (const AttributeView& a : attributes) {
      if ((tested.lengths & TestedNames::length_bit(a.name.size())) == 0) continue;
      const std::uint64_t name = hash_text(a.name);
      const std::uint8_t bit = bit_of(name);
      if (((tested.bits[bit >> 6] >> (bit & 63)) & 1u) == 0) continue;
      set(bit);
      set(bit_of(pair_hash(name, a.value)));
    }
  }

  // The bit an attribute name stands for, and the one a name-value pair
  // stands for; the rule's side computes them once.
  static std::uint8_t name_bit(std::string_view name) { return bit_of(hash_text(name)); }
  static std::uint8_t pair_bit(std::string_view name, std::string_view value) {
    return bit_of(pair_hash(hash_text(name), value));
  }

  bool may_contain(std::uint8_t bit) const { return (words_[bit >> 6] >> (bit & 63)) & 1u; }
  // The bits as two words (bits 0-63, 64-127).
  const std::array<std::uint64_t, 2>& words() const { return words_; }

 private:
  static constexpr std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185u;
    h ^= h >> 27;
    return h;
  }
  template <class Word>
  static std::uint64_t load(const char* p) {
    // Unaligned; the byte order is the machine's, the same on both sides of
    // every test.
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // A hash in constant time from at most sixteen bytes: the length, the
  // first and last eight (or four) bytes, or for a text of one to three
  // bytes its first, middle and last. Texts alike there share a bit, which
  // only lets more candidates through.
  static std::uint64_t hash_text(std::string_view text) {
    const std::size_t n = text.size();
    const char* p = text.data();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
      head = load<std::uint64_t>(p);
      tail = load<std::uint64_t>(p + n - 8);
    } else if (n >= 4) {
      head = load<std::uint32_t>(p);
      tail = load<std::uint32_t>(p + n - 4);
    } else if (n > 0) {
      head = std::uint64_t{static_cast<unsigned char>(p[0])} |
             std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
             std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
    return mix((head ^ (std::uint64_t{n} * 0x9E3779B97F4A7C15u)) * 0xbf58476d1ce4e5b9u ^ tail);
  }
  static std::uint64_t pair_hash(std::uint64_t name, std::string_view value) {
    return mix(name * 0xff51afd7ed558ccdu ^ hash_text(value));
  }
  static constexpr std::uint8_t bit_of(std::uint64_t h) { return static_cast<std::uint8_t>(h >> 57); }
  void set(std::uint8_t bit) { words_[bit >> 6] |= std::uint64_t{1} << (bit & 63); }

  std::array<std::uint64_t, 2> words_{};
};

// The filters of one element, made once and read for every candidate rule
// of both lists. The ancestor filter is the walk's when given, else built
// from the chain; the sibling filter is built on first use, and
// only for a row of at most kMaxFilteredSiblings preceding siblings: beyond
// that it rejects nothing, so a long row costs no quadratic scan.
class ElementFilters {
 public:
  static constexpr std::size_t kMaxFilteredSiblings = 64;

  // `walk_ancestors` (may be null) must hold the atoms of `ancestors`.
  // `tested_names`: the attribute names the rules read (see AttributeFilter).
  ElementFilters(const MatchElement& element, AncestorChain ancestors, const AtomFilter* walk_ancestors,
                 const AttributeFilter::TestedNames& tested_names = AttributeFilter::kEveryName)
      : element_(element), chain_(ancestors), walk_ancestors_(walk_ancestors) {
    // The attribute views are likely far from the element: asked for first,
    // they arrive while the ancestor filter is made.
    if (!element.attributes.empty()) __builtin_prefetch(element.attributes.data());
    if (walk_ancestors_ == nullptr) own_ancestors_.emplace(chain_);
    attributes_ = AttributeFilter(element.attributes, tested_names);
  }
  ElementFilters(const ElementFilters&) = delete;
  ElementFilters& operator=(const ElementFilters&) = delete;

  const AtomFilter& ancestors() {
    if (walk_ancestors_ != nullptr) return *walk_ancestors_;
    if (!own_ancestors_) own_ancestors_.emplace(chain_);
    return *own_ancestors_;
  }
  const AttributeFilter& attributes() const { return attributes_; }
  AncestorChain chain() const { return chain_; }
  // Null when the row is too long to filter.
  const AtomFilter* siblings() {
    if (!siblings_) build_siblings();
    return siblings_usable_ ? &*siblings_ : nullptr;
  }

 private:
  // Out of line: siblings() is read for every candidate with sibling atoms.
  [[gnu::noinline]] void build_siblings() {
    siblings_.emplace();
    if (element_.preceding_siblings.size() <= kMaxFilteredSiblings) {
      *siblings_ = AtomFilter(element_.preceding_siblings);
      siblings_usable_ = true;
    }
  }

  const MatchElement& element_;
  AncestorChain chain_;
  const AtomFilter* walk_ancestors_;
  std::optional<AtomFilter> own_ancestors_;
  AttributeFilter attributes_;
  std::optional<AtomFilter> siblings_;
  bool siblings_usable_ = false;
};

}  // namespace qv::style
