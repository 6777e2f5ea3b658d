#include "font/width_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qv::font {
namespace {

using canvas::Pt;

WidthCacheKey key(int i) { return WidthCacheKey{"w" + std::to_string(i), 0, 12000}; }
WidthCacheKeyView view(const WidthCacheKey& k) { return {k.text, k.font_index, k.size_milli}; }

// The registry's shared cache keeps the single-threaded cache's bound and
// eviction order: both run the same cases.
template <typename Cache>
class EveryWidthCache : public ::testing::Test {};
using WidthCaches = ::testing::Types<WidthCache, SharedWidthCache>;
TYPED_TEST_SUITE(EveryWidthCache, WidthCaches);

TYPED_TEST(EveryWidthCache, EvictsTheFirstKeyAtThe20001st) {
  TypeParam cache;
  ASSERT_EQ(cache.capacity(), 20000u);
  for (int i = 0; i < 20000; ++i) cache.cache_width(key(i), Pt::from_milli(i));
  EXPECT_EQ(cache.size(), 20000u);
  // Reading the first key does not save it: eviction is by insertion order.
  EXPECT_EQ(cache.find(view(key(0))), Pt::from_milli(0));
  cache.cache_width(key(20000), Pt::from_milli(20000));
  EXPECT_EQ(cache.size(), 20000u);
  EXPECT_EQ(cache.find(view(key(0))), std::nullopt);
  EXPECT_EQ(cache.find(view(key(1))), Pt::from_milli(1));
  EXPECT_EQ(cache.find(view(key(20000))), Pt::from_milli(20000));
}

TYPED_TEST(EveryWidthCache, FirstWidthOfAKeyStays) {
  TypeParam cache(2);
  cache.cache_width(key(1), Pt::from_milli(10));
  cache.cache_width(key(2), Pt::from_milli(20));
  // A repeated key neither replaces the width nor moves to the back.
  cache.cache_width(key(1), Pt::from_milli(99));
  EXPECT_EQ(cache.find(view(key(1))), Pt::from_milli(10));
  cache.cache_width(key(3), Pt::from_milli(30));
  EXPECT_EQ(cache.find(view(key(1))), std::nullopt);
  EXPECT_EQ(cache.find(view(key(2))), Pt::from_milli(20));
  EXPECT_EQ(cache.size(), 2u);
}

TYPED_TEST(EveryWidthCache, KeysDifferByTextFontAndSize) {
  TypeParam cache;
  cache.cache_width({"abc", 0, 12000}, Pt::from_milli(1));
  cache.cache_width({"abc", 1, 12000}, Pt::from_milli(2));
  cache.cache_width({"abc", 0, 12001}, Pt::from_milli(3));
  cache.cache_width({"abd", 0, 12000}, Pt::from_milli(4));
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_EQ(cache.find({"abc", 1, 12000}), Pt::from_milli(2));
  EXPECT_EQ(cache.find({"abc", 0, 12001}), Pt::from_milli(3));
  EXPECT_EQ(cache.find({"ab", 0, 12000}), std::nullopt);
}

// Eight threads inserting and reading overlapping keys: every width found is
// the one stored for its key, and the bound holds once they are done.
TEST(SharedWidthCache, ManyThreadsKeepWidthsAndBound) {
  SharedWidthCache cache(500);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&cache, &wrong, t] {
      for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 2000; ++i) {
          const int k = (i * 7 + t * 131) % 3000;
          const WidthCacheKey kk = key(k);
          if (auto found = cache.find(view(kk))) {
            if (*found != Pt::from_milli(k)) ++wrong[static_cast<std::size_t>(t)];
          } else {
            cache.cache_width(kk, Pt::from_milli(k));
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
  EXPECT_LE(cache.size(), 500u);
  EXPECT_GT(cache.size(), 0u);
}

TEST(SharedWidthCache, GivenUpMissesForGood) {
  SharedWidthCache cache;
  cache.cache_width(key(1), Pt::from_milli(1));
  cache.give_up();
  EXPECT_EQ(cache.find(view(key(1))), std::nullopt);
  cache.cache_width(key(2), Pt::from_milli(2));
  EXPECT_EQ(cache.find(view(key(2))), std::nullopt);
}

}  // namespace
}  // namespace qv::font
