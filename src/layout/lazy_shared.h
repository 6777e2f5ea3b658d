#pragma once
// A record made on first use and shared from then on by every copy of its
// holder: the caches of a box. Most boxes of a long story are built long
// before they are laid out and are dropped once placed, so a cache made up
// front is memory held for nothing through the whole build.
//
// A holder copied before first use makes the record then, so that the copy
// and the source still share one. Reads and the first making are safe from
// several threads at once: the first to ask makes it, the others are handed
// the same record.

#include <atomic>
#include <memory>
#include <utility>

namespace qv::layout {

template <class T>
class LazyShared {
 public:
  LazyShared() = default;
  // Holds `made` (none: made on first use).
  LazyShared(std::shared_ptr<T> made) : slot_(std::move(made)) {}  // NOLINT(google-explicit-constructor)
  LazyShared(const LazyShared& other) : slot_(other.share()) {}
  LazyShared(LazyShared&& other) noexcept : slot_(other.slot_.exchange(nullptr)) {}
  ~LazyShared() = default;
  LazyShared& operator=(const LazyShared& other) {
    if (this != &other) slot_.store(other.share());
    return *this;
  }
  LazyShared& operator=(LazyShared&& other) noexcept {
    if (this != &other) slot_.store(other.slot_.exchange(nullptr));
    return *this;
  }
  LazyShared& operator=(std::shared_ptr<T> made) {
    slot_.store(std::move(made));
    return *this;
  }

  // The record, made now when there is none yet.
  std::shared_ptr<T> share() const {
    std::shared_ptr<T> held = slot_.load(std::memory_order_acquire);
    if (held) return held;
    std::shared_ptr<T> made = std::make_shared<T>();
    if (slot_.compare_exchange_strong(held, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
    return held;  // another thread made it first
  }
  // The record, made now when there is none yet; it lives while this holder
  // holds it.
  T* get() const { return share().get(); }
  T* operator->() const { return get(); }
  // The record when it was made, else null; never makes one.
  T* peek() const { return slot_.load(std::memory_order_acquire).get(); }
  // Drops the record: this holder makes a new one of its own on first use.
  void fresh() { slot_.store(nullptr); }

  // The same record (both made now when not yet).
  friend bool operator==(const LazyShared& a, const LazyShared& b) { return a.get() == b.get(); }

 private:
  mutable std::atomic<std::shared_ptr<T>> slot_;
};

}  // namespace qv::layout
