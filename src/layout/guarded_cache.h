#pragma once
// A value behind a lock, for the per-object layout caches (paragraph lines
// and widths, cells, containers, flex and inline rows). The lock is held only
// for one lookup or store, never while a layout is computed. When an
// exception leaves the locked region the cache is poisoned: from then on it
// is bypassed (callers compute without it) rather than trusted.
//
// `with` hands back f's result by value, so a cache of layouts keeps them as
// `std::shared_ptr<const ...>` and f returns the pointer: a hit shares the
// immutable layout instead of copying it out from under the lock.
//
// The lock is one word rather than a std::mutex (40 bytes): every paragraph
// and box of a story carries caches, and the lock is only ever held briefly.

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace qv::layout {

// A lock of one word: waiters sleep on the word (futex), an unlock with
// nobody waiting costs no call into the kernel.
class WordLock {
 public:
  void lock() noexcept {
    while (state_.exchange(1, std::memory_order_acquire) != 0) state_.wait(1, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    state_.store(0, std::memory_order_release);
    state_.notify_one();
  }

 private:
  std::atomic<std::uint32_t> state_{0};
};

template <class T>
class GuardedCache {
 public:
  GuardedCache() = default;
  explicit GuardedCache(T value) : value_(std::move(value)) {}
  GuardedCache(const GuardedCache&) = delete;
  GuardedCache& operator=(const GuardedCache&) = delete;

  // Runs f(T&) under the lock and returns its result, or nothing when the
  // cache is poisoned (f is then not run). An exception thrown by f poisons
  // the cache and propagates.
  template <class F>
  auto with(F&& f) -> std::optional<std::conditional_t<std::is_void_v<std::invoke_result_t<F, T&>>, bool,
                                                       std::invoke_result_t<F, T&>>> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
        f(value_);
        return true;
      } else {
        return f(value_);
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable WordLock mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace qv::layout
