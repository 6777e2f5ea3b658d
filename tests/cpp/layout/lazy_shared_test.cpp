#include "layout/lazy_shared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "layout/container/container.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout {
namespace {

struct Counted {
  static inline std::atomic<int> made{0};
  Counted() { ++made; }
  int value = 0;
};

// Nothing is made until asked; a copy, taken before or after, shares the
// record it would have had; moves carry it; fresh() and a new record part
// with it.
TEST(LazyShared, MadeOnFirstUseAndSharedByCopies) {
  Counted::made = 0;
  LazyShared<Counted> a;
  EXPECT_EQ(a.peek(), nullptr);
  EXPECT_EQ(Counted::made, 0);

  const LazyShared<Counted> before = a;  // the copy makes it, once, for both
  EXPECT_EQ(Counted::made, 1);
  ASSERT_NE(a.peek(), nullptr);
  EXPECT_EQ(before.peek(), a.peek());
  a->value = 7;
  EXPECT_EQ(before->value, 7);

  LazyShared<Counted> after;
  after = a;
  EXPECT_EQ(after.peek(), a.peek());
  LazyShared<Counted> moved = std::move(after);
  EXPECT_EQ(moved.peek(), a.peek());
  EXPECT_EQ(Counted::made, 1);

  moved.fresh();
  EXPECT_EQ(moved.peek(), nullptr);
  EXPECT_NE(moved, a);  // made now, its own
  EXPECT_EQ(moved->value, 0);
  auto own = std::make_shared<Counted>();
  own->value = 3;
  moved = own;
  EXPECT_EQ(moved.peek(), own.get());
  EXPECT_EQ(a->value, 7);
}

// Threads asking a fresh holder at once are all handed one record.
TEST(LazyShared, ThreadsMakingItAtOnceGetOneRecord) {
  for (int round = 0; round < 50; ++round) {
    Counted::made = 0;
    LazyShared<Counted> slot;
    constexpr int kThreads = 8;
    std::vector<Counted*> seen(kThreads, nullptr);
    {
      std::atomic<bool> go{false};
      std::vector<std::jthread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          while (!go.load()) std::this_thread::yield();
          seen[static_cast<std::size_t>(t)] = slot.get();
        });
      }
      go = true;
    }
    for (Counted* p : seen) EXPECT_EQ(p, slot.peek());
    // A loser's record may be made and dropped; only one is kept.
    EXPECT_GE(Counted::made, 1);
  }
}

// The caches of a story's boxes cost nothing before they are laid out, and
// a box laid out keeps its cache for the copies made from it.
TEST(LazyShared, BoxesMakeTheirCachesWhenLaidOut) {
  const Paragraph p("aa bb cc");
  std::vector<FlowablePtr> kids;
  kids.push_back(p.clone_box());
  const ContainerFlowable c(std::move(kids), Pt::from_milli(12000), Pt::from_milli(12000));
  EXPECT_EQ(c.layout_cache.peek(), nullptr);
  (void)c.wrap(LayoutContext{}, Pt::from_milli(100000), Pt::from_milli(100000));
  ASSERT_NE(c.layout_cache.peek(), nullptr);
  const ContainerFlowable copy = c.clone();
  EXPECT_EQ(copy.layout_cache.peek(), c.layout_cache.peek());
}

}  // namespace
}  // namespace qv::layout
