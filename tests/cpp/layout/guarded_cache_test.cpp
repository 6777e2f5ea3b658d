#include "layout/guarded_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace qv::layout {
namespace {

// The one-word lock still excludes: many threads updating one value through
// the cache lose no update, and a throwing update poisons it for all.
TEST(GuardedCache, ThreadsUpdatingOneValueLoseNothing) {
  GuardedCache<std::uint64_t> cache;
  constexpr int kThreads = 8;
  constexpr int kUpdates = 20000;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kUpdates; ++i) {
          // A read-modify-write in two steps: torn without the lock.
          (void)cache.with([](std::uint64_t& v) {
            const std::uint64_t seen = v;
            v = seen + 1;
          });
        }
      });
    }
  }
  EXPECT_EQ(cache.with([](std::uint64_t& v) { return v; }), std::uint64_t{kThreads} * kUpdates);

  EXPECT_THROW((void)cache.with([](std::uint64_t&) -> int { throw 1; }), int);
  EXPECT_TRUE(cache.poisoned());
  EXPECT_EQ(cache.with([](std::uint64_t& v) { return v; }), std::nullopt);
}

TEST(GuardedCache, LockIsOneWord) { EXPECT_EQ(sizeof(WordLock), sizeof(std::uint32_t)); }

}  // namespace
}  // namespace qv::layout
