#include "layout/shared_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv::layout {
namespace {

using IntRun = SharedRun<int>;

std::vector<int> items(const IntRun& r) { return std::vector<int>(r.begin(), r.end()); }

// A run of 0..9 with 100 of its own in front and 200 behind.
IntRun framed() {
  const IntRun block(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  return IntRun(block.items(), block.items_count(), 2, 6, 100, 200);
}

TEST(SharedRun, ReadsAsTheListItStandsFor) {
  const IntRun r = framed();
  EXPECT_EQ(items(r), (std::vector<int>{100, 2, 3, 4, 5, 200}));
  EXPECT_EQ(r.size(), 6u);
  EXPECT_EQ(r.front(), 100);
  EXPECT_EQ(r.back(), 200);
  EXPECT_EQ(r.at(2), 3);
  EXPECT_THROW(static_cast<void>(r.at(6)), std::out_of_range);
  EXPECT_EQ(r.end() - r.begin(), 6);
  const IntRun whole(std::vector<int>{7, 8});
  EXPECT_TRUE(whole.whole());
  EXPECT_FALSE(r.whole());
  EXPECT_TRUE(IntRun().empty());
  EXPECT_EQ(r, IntRun(std::vector<int>{100, 2, 3, 4, 5, 200}));  // equal items, other lists
}

TEST(SharedRun, SubKeepsTheOrderAndSharesTheList) {
  struct Case {
    const char* name;
    std::size_t from, to;
    std::optional<int> lead, trail;
    std::vector<int> expected;
    bool shared;  // reads the same list
  };
  const std::vector<Case> cases = {
      {"everything", 0, 6, std::nullopt, std::nullopt, {100, 2, 3, 4, 5, 200}, true},
      {"the rest after a cut, a piece in front", 3, 6, -1, std::nullopt, {-1, 4, 5, 200}, true},
      {"the part before a cut, a piece behind", 0, 3, std::nullopt, -2, {100, 2, 3, -2}, true},
      {"own items only", 5, 6, -1, std::nullopt, {-1, 200}, true},
      {"nothing of the list", 6, 6, -1, -2, {-1, -2}, true},
      {"a second item in front", 0, 2, -1, std::nullopt, {-1, 100, 2}, false},
      {"a second item behind", 4, 6, std::nullopt, -2, {5, 200, -2}, false},
      {"bounds clamped", 4, 99, std::nullopt, std::nullopt, {5, 200}, true},
  };
  const IntRun r = framed();
  for (const Case& c : cases) {
    const IntRun s = r.sub(c.from, c.to, c.lead, c.trail);
    EXPECT_EQ(items(s), c.expected) << c.name;
    EXPECT_EQ(s.items() == r.items(), c.shared) << c.name;
    // A sub of a sub reads as the same items would.
    if (s.size() >= 2) {
      EXPECT_EQ(items(s.sub(1, s.size())), std::vector<int>(c.expected.begin() + 1, c.expected.end())) << c.name;
    }
  }
}

// Lists of a few items take another kind of block than longer ones: every
// length reads back the same, in order, and a cut of it shares it.
TEST(SharedRun, ShortAndLongListsReadBackAlike) {
  for (std::size_t n = 0; n <= 7; ++n) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < n; ++i) list.push_back("item " + std::to_string(i) + std::string(20, 'x'));
    const SharedRun<std::string> run(list);
    ASSERT_EQ(run.size(), n) << n;
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.end()), list) << n;
    EXPECT_EQ(run.items_count(), n) << n;
    EXPECT_EQ(run.items() != nullptr, n > 0) << n;
    if (n < 2) continue;
    const SharedRun<std::string> rest = run.sub(1, n);
    EXPECT_EQ(rest.items(), run.items()) << n;
    EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.end()), std::vector<std::string>(list.begin() + 1, list.end()))
        << n;
  }
}

// A copy of a run with items of its own reads the same and outlives the
// source; assigning one run over another leaves the source as it was.
TEST(SharedRun, CopiesOfACutRunStandAlone) {
  std::optional<IntRun> source = framed();
  const IntRun copy = *source;
  IntRun assigned(std::vector<int>{1});
  assigned = *source;
  EXPECT_EQ(items(*source), items(copy));
  source->sub(0, 1);  // reading a source leaves its copies alone
  source.reset();
  EXPECT_EQ(items(copy), (std::vector<int>{100, 2, 3, 4, 5, 200}));
  EXPECT_EQ(items(assigned), items(copy));
  assigned = copy;  // assignment of an equal run
  IntRun moved = std::move(assigned);
  EXPECT_EQ(items(moved), items(copy));
  EXPECT_EQ(moved.lead(), std::optional<int>(100));
  EXPECT_EQ(moved.trail(), std::optional<int>(200));
}

}  // namespace
}  // namespace qv::layout
