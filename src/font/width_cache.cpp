/*
 * Stores measured widths in hash maps and drops the oldest once a capacity is passed. An insertion
 * puts the entry in a map, then queues a pointer to the stored key; eviction pops that queue and
 * erases what the pointer names. Lookups leave the order alone, so a frequently used width ages
 * like any other. The shared form splits the entries over locked shards and stops serving after a
 * failed insertion.
 */
#include "font/width_cache.h"

namespace qv::font {

std::size_t WidthCacheHash::operator()(const WidthCacheKeyView& k) const {
  std::size_t h = std::hash<std::string_view>{}(k.text);
  const auto mix = [&h](std::uint64_t v) {
    h ^= static_cast<std::size_t>(v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  };
  mix(k.font_index);
  mix(static_cast<std::uint64_t>(k.size_milli));
  return h;
}

std::optional<canvas::Pt> WidthCache::find(const WidthCacheKeyView& key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void WidthCache::cache_width(WidthCacheKey key, canvas::Pt width) {
  const auto [it, inserted] = entries_.emplace(std::move(key), width);
  if (!inserted) return;
  try {
    order_.push_back(&it->first);
  } catch (...) {
    // An entry missing from the queue could not be evicted later, so it is taken out again.
    entries_.erase(it);
    throw;
  }
  while (entries_.size() > capacity_ && !order_.empty()) {
    const WidthCacheKey* oldest = order_.front();
    order_.pop_front();
    const auto victim = entries_.find(*oldest);
    if (victim != entries_.end()) entries_.erase(victim);
  }
}

std::optional<canvas::Pt> SharedWidthCache::find(const WidthCacheKeyView& key) const {
  if (poisoned_.load(std::memory_order_acquire)) return std::nullopt;
  const std::size_t h = WidthCacheHash{}(key);
  const Shard& shard = shards_[shard_of(h)];
  std::lock_guard lock(shard.mutex);
  const auto it = shard.entries.find(key);
  if (it == shard.entries.end()) return std::nullopt;
  return it->second;
}

void SharedWidthCache::cache_width(WidthCacheKey key, canvas::Pt width) noexcept {
  if (poisoned_.load(std::memory_order_acquire)) return;
  // The hash must be taken before the key is moved into the map.
  const std::size_t index = shard_of(WidthCacheHash{}(key));
  Shard& shard = shards_[index];
  const WidthCacheKey* stored = nullptr;
  try {
    std::lock_guard lock(shard.mutex);
    const auto [it, inserted] = shard.entries.emplace(std::move(key), width);
    if (!inserted) return;
    // Usable after the shard's lock is released: eviction reaches only queued keys, and this one
    // is not queued yet.
    stored = &it->first;
  } catch (...) {
    poisoned_.store(true, std::memory_order_release);
    return;
  }
  // The shard's lock is not held here: the order lock is always taken
  // first, so eviction may lock any shard.
  std::lock_guard order_lock(order_mutex_);
  try {
    order_.push_back({index, stored});
  } catch (...) {
    std::lock_guard lock(shard.mutex);
    shard.entries.erase(shard.entries.find(*stored));
    poisoned_.store(true, std::memory_order_release);
    return;
  }
  while (order_.size() > capacity_) {
    const Inserted oldest = order_.front();
    order_.pop_front();
    Shard& victim = shards_[oldest.shard];
    std::lock_guard lock(victim.mutex);
    const auto it = victim.entries.find(*oldest.key);
    if (it != victim.entries.end()) victim.entries.erase(it);
  }
}

std::size_t SharedWidthCache::size() const {
  std::lock_guard order_lock(order_mutex_);
  // Counts queued keys, so an entry another thread has stored but not yet queued is left out.
  return order_.size();
}

}  // namespace qv::font
