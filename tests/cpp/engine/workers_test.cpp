#include "engine/workers.h"

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qv::engine {
namespace {

TEST(Workers, ThreadsThatCanStartAreCounted) {
  EXPECT_EQ(startable_threads(0, 0), 0u);
  EXPECT_EQ(startable_threads(3, std::size_t{1} << 20), 3u);
}

// Preparing again, also from several threads at once, is harmless, and the
// pool runs work afterwards. (That the threads start only once is not
// visible from outside: this checks that repeating the call is safe.)
TEST(Workers, PreparingAgainAndConcurrentlyIsSafe) {
  prepare_worker_pool();
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([] { prepare_worker_pool(); });
  for (auto& t : callers) t.join();
  prepare_worker_pool();
  std::atomic<int> sum{0};
  tbb::parallel_for(0, 1000, [&](int i) { sum.fetch_add(i, std::memory_order_relaxed); });
  EXPECT_EQ(sum.load(), 999 * 1000 / 2);
}

}  // namespace
}  // namespace qv::engine
