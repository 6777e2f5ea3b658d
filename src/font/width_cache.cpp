#include "font/width_cache.h"

namespace qv::font {

std::size_t WidthCache::Hash::operator()(const WidthCacheKeyView& k) const {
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

}  // namespace qv::font
