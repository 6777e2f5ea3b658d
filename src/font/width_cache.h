#pragma once
// The bounded cache of measured text widths that a FontRegistry keeps: first
// in, first out, so that long documents do not grow it without limit. The
// cache itself takes no lock; the registry guards it with its own mutex.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "canvas/geometry.h"

namespace qv::font {

// A measured text, the index of its font in the registry, and the size in
// thousandths of a point. Equal when all three are equal.
struct WidthCacheKey {
  std::string text;
  std::size_t font_index = 0;
  std::int64_t size_milli = 0;
  friend bool operator==(const WidthCacheKey&, const WidthCacheKey&) = default;
};

// The same key without a copy of the text, for lookups.
struct WidthCacheKeyView {
  std::string_view text;
  std::size_t font_index = 0;
  std::int64_t size_milli = 0;
};

class WidthCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 20000;

  explicit WidthCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  WidthCache(const WidthCache&) = delete;
  WidthCache& operator=(const WidthCache&) = delete;

  std::optional<canvas::Pt> find(const WidthCacheKeyView& key) const;

  // Inserts a width unless the key is already held (the first width stored
  // for a key stays), then evicts the oldest keys while more than
  // `capacity` entries are held.
  void cache_width(WidthCacheKey key, canvas::Pt width);

  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(const WidthCacheKeyView& k) const;
    std::size_t operator()(const WidthCacheKey& k) const {
      return (*this)(WidthCacheKeyView{k.text, k.font_index, k.size_milli});
    }
  };
  struct Equal {
    using is_transparent = void;
    static WidthCacheKeyView view(const WidthCacheKey& k) { return {k.text, k.font_index, k.size_milli}; }
    static WidthCacheKeyView view(const WidthCacheKeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const WidthCacheKeyView x = view(a);
      const WidthCacheKeyView y = view(b);
      return x.font_index == y.font_index && x.size_milli == y.size_milli && x.text == y.text;
    }
  };

  std::size_t capacity_;
  // Keys in insertion order; each points at the key stored in entries_
  // (node-based, so the pointer stays valid until that entry is erased).
  std::deque<const WidthCacheKey*> order_;
  std::unordered_map<WidthCacheKey, canvas::Pt, Hash, Equal> entries_;
};

}  // namespace qv::font
