#pragma once
// SharedCustomMap: a custom-property map (see CustomMap) held by a computed
// style and shared copy-on-write. Custom properties are inherited, so most
// elements hold exactly their parent's maps: copying a style or starting a
// child from it shares the map, and the first write through a holder that
// is not the only one copies it. Reads never copy.
//
// Safe to read from many threads at once; a holder is written by one thread
// only (like any other field of the style). Iteration is in name order, as
// with CustomMap.

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "style/record/declared_style.h"

namespace qv::style {

template <class T>
class SharedCustomMap {
 public:
  using Map = CustomMap<T>;
  using const_iterator = typename Map::const_iterator;
  using iterator = const_iterator;  // entries are changed through the writers only
  using value_type = typename Map::value_type;

  SharedCustomMap() = default;
  SharedCustomMap(std::initializer_list<value_type> entries) {
    if (entries.size() != 0) map_ = std::make_shared<Map>(entries);
  }

  // --- Reading -----------------------------------------------------------
  bool empty() const { return !map_ || map_->empty(); }
  std::size_t size() const { return map_ ? map_->size() : 0; }
  const_iterator begin() const { return view().begin(); }
  const_iterator end() const { return view().end(); }
  const_iterator find(std::string_view name) const { return map_ ? map_->find(name) : end(); }
  bool contains(std::string_view name) const { return map_ && map_->contains(name); }
  std::size_t count(std::string_view name) const { return contains(name) ? 1 : 0; }
  // Throws std::out_of_range when the name is absent, as std::map::at.
  const T& at(std::string_view name) const {
    const auto it = find(name);
    if (it == end()) return view().at(std::string(name));
    return it->second;
  }
  const Map& view() const { return map_ ? *map_ : empty_map(); }
  // True when both hold the very same storage (then they are also equal).
  bool shares_with(const SharedCustomMap& other) const { return map_ == other.map_; }

  // --- Writing (copies a shared map first) --------------------------------
  // Storing a value equal to the one held changes nothing and copies nothing.
  template <class V>
  void insert_or_assign(std::string_view name, V&& value) {
    if (map_) {
      if (const auto it = map_->find(name); it != map_->end() && it->second == value) return;
    }
    Map& m = writable();
    if (const auto it = m.find(name); it != m.end()) {
      it->second = std::forward<V>(value);
    } else {
      m.emplace(std::string(name), std::forward<V>(value));
    }
  }
  template <class... Args>
  bool emplace(std::string_view name, Args&&... args) {
    if (contains(name)) return false;
    return writable().emplace(std::string(name), std::forward<Args>(args)...).second;
  }
  T& operator[](std::string_view name) {
    Map& m = writable();
    if (const auto it = m.find(name); it != m.end()) return it->second;
    return m.emplace(std::string(name), T{}).first->second;
  }
  // Removes the name; an absent name copies nothing. Returns the number
  // removed (0 or 1).
  std::size_t erase(std::string_view name) {
    if (!contains(name)) return 0;
    Map& m = writable();
    m.erase(m.find(name));
    if (m.empty()) map_.reset();
    return 1;
  }
  void clear() { map_.reset(); }

  friend bool operator==(const SharedCustomMap& a, const SharedCustomMap& b) {
    if (a.map_ == b.map_) return true;
    return a.view() == b.view();
  }

 private:
  static const Map& empty_map() {
    static const Map kEmpty;
    return kEmpty;
  }

  // The map, owned by this holder alone. Shared storage is only read; the
  // one holder left may change it in place, since nobody else can reach it.
  Map& writable() {
    if (!map_) {
      map_ = std::make_shared<Map>();
    } else if (map_.use_count() != 1) {
      map_ = std::make_shared<Map>(std::as_const(*map_));
    } else {
      // Pairs with the release of the last other holder's reference, so
      // that its reads happen before the writes that follow.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *map_;
  }

  std::shared_ptr<Map> map_;  // null when empty
};

}  // namespace qv::style
