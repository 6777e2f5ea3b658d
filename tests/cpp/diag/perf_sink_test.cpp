// The thread's performance sink: each thread starts without one, a caller's
// sink is put back whatever it was, and another thread never sees it.

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "diag/perf_sink.h"

namespace qv::diag {
namespace {

TEST(PerfSink, BelongsToTheThreadThatSetIt) {
  ASSERT_EQ(thread_perf_sink(), nullptr);
  std::optional<PerfSink> before = exchange_thread_perf_sink(PerfSink{7, {}});
  EXPECT_FALSE(before);
  ASSERT_NE(thread_perf_sink(), nullptr);
  EXPECT_EQ(thread_perf_sink()->doc_id, std::optional<std::uint64_t>(7));

  bool other_had_one = true;
  std::thread([&] { other_had_one = thread_perf_sink() != nullptr; }).join();
  EXPECT_FALSE(other_had_one);

  // Nested: the inner sink replaces the outer one and gives it back.
  std::optional<PerfSink> outer = exchange_thread_perf_sink(PerfSink{9, {}});
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->doc_id, std::optional<std::uint64_t>(7));
  EXPECT_EQ(thread_perf_sink()->doc_id, std::optional<std::uint64_t>(9));
  std::optional<PerfSink> inner = exchange_thread_perf_sink(std::move(outer));
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->doc_id, std::optional<std::uint64_t>(9));
  EXPECT_EQ(thread_perf_sink()->doc_id, std::optional<std::uint64_t>(7));

  (void)exchange_thread_perf_sink(std::nullopt);
  EXPECT_EQ(thread_perf_sink(), nullptr);
}

}  // namespace
}  // namespace qv::diag
