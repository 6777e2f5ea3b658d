#pragma once
// The bounded cache of measured text widths that a FontRegistry keeps: first
// in, first out, so that long documents do not grow it without limit. The
// WidthCache itself takes no lock; SharedWidthCache is the form the registry
// shares between threads.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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

struct WidthCacheHash {
  using is_transparent = void;
  std::size_t operator()(const WidthCacheKeyView& k) const;
  std::size_t operator()(const WidthCacheKey& k) const {
    return (*this)(WidthCacheKeyView{k.text, k.font_index, k.size_milli});
  }
};

struct WidthCacheEqual {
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
  std::size_t capacity_;
  // Keys in insertion order; each points at the key stored in entries_
  // (node-based, so the pointer stays valid until that entry is erased).
  std::deque<const WidthCacheKey*> order_;
  std::unordered_map<WidthCacheKey, canvas::Pt, WidthCacheHash, WidthCacheEqual> entries_;
};

// The registry's width cache, for many threads at once: the same bound and
// first-in-first-out eviction as WidthCache, but the entries are spread over
// kShards maps with a mutex each, so that lookups from different threads
// seldom wait for one another. The insertion order is kept apart under its
// own mutex, which only insertions take. Values are pure functions of their
// keys, so which thread inserts first never changes a measured width.
class SharedWidthCache {
 public:
  static constexpr std::size_t kShards = 16;

  explicit SharedWidthCache(std::size_t capacity = WidthCache::kDefaultCapacity) : capacity_(capacity) {}
  SharedWidthCache(const SharedWidthCache&) = delete;
  SharedWidthCache& operator=(const SharedWidthCache&) = delete;

  // Nothing once the cache has been given up.
  std::optional<canvas::Pt> find(const WidthCacheKeyView& key) const;

  // As WidthCache::cache_width. Never throws: should an insertion fail part
  // way (out of memory), the cache is given up for good and every later
  // lookup misses.
  void cache_width(WidthCacheKey key, canvas::Pt width) noexcept;

  // Every later lookup misses and nothing more is stored.
  void give_up() noexcept { poisoned_.store(true, std::memory_order_release); }

  std::size_t size() const;
  std::size_t capacity() const { return capacity_; }

 private:
  struct alignas(64) Shard {
    mutable std::mutex mutex;
    std::unordered_map<WidthCacheKey, canvas::Pt, WidthCacheHash, WidthCacheEqual> entries;
  };
  struct Inserted {
    std::size_t shard = 0;
    const WidthCacheKey* key = nullptr;  // the key stored in that shard
  };
  static std::size_t shard_of(std::size_t hash) { return (hash * 0x9E3779B97F4A7C15ull) >> 60; }
  static_assert(kShards == 16, "shard_of keeps the top four bits");

  std::size_t capacity_;
  std::array<Shard, kShards> shards_;
  mutable std::mutex order_mutex_;
  // Keys in insertion order; a key leaves its shard only through this queue,
  // so each pointer stays valid while it is queued.
  std::deque<Inserted> order_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace qv::font
