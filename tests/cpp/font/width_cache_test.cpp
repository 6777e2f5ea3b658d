#include "font/width_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::font {
namespace {

using canvas::Pt;

WidthCacheKey key(int i) { return WidthCacheKey{"w" + std::to_string(i), 0, 12000}; }
WidthCacheKeyView view(const WidthCacheKey& k) { return {k.text, k.font_index, k.size_milli}; }

TEST(WidthCache, EvictsTheFirstKeyAtThe20001st) {
  WidthCache cache;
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

TEST(WidthCache, FirstWidthOfAKeyStays) {
  WidthCache cache(2);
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

TEST(WidthCache, KeysDifferByTextFontAndSize) {
  WidthCache cache;
  cache.cache_width({"abc", 0, 12000}, Pt::from_milli(1));
  cache.cache_width({"abc", 1, 12000}, Pt::from_milli(2));
  cache.cache_width({"abc", 0, 12001}, Pt::from_milli(3));
  cache.cache_width({"abd", 0, 12000}, Pt::from_milli(4));
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_EQ(cache.find({"abc", 1, 12000}), Pt::from_milli(2));
  EXPECT_EQ(cache.find({"abc", 0, 12001}), Pt::from_milli(3));
  EXPECT_EQ(cache.find({"ab", 0, 12000}), std::nullopt);
}

}  // namespace
}  // namespace qv::font
