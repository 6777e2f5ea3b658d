/*
 * Exercises a map whose copies share storage until one of them is written. The first tests write
 * through one holder and check both the contents and shares_with on the others. The later ones go
 * through ComputedStyle, where child_of starts from the parent's maps and set_custom_property
 * updates the raw text together with the typed maps. The last test repeats this from several
 * threads that share one parent.
 */
#include "style/record/shared_custom_map.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "style/cascade/custom_properties.h"
#include "style/record/computed_style.h"

namespace qv::style {
namespace {

Pt pt(std::int64_t milli) { return Pt::from_milli(milli); }

// Iteration runs in name order, not insertion order, which lets the tests compare whole maps as
// one string: adding --0 last still prints it first.
std::string keys(const SharedCustomMap<std::string>& m) {
  std::string out;
  for (const auto& [name, value] : m) out += name + "=" + value + ";";
  return out;
}

// Every kind of write leaves the other holders of the same storage as they
// were, and is seen by the holder written through.
TEST(SharedCustomMap, WritesNeverReachOtherHolders) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*write)(SharedCustomMap<std::string>&);
    const char* after;
  };
  const Case cases[] = {
      {"insert new", [](SharedCustomMap<std::string>& m) { m.insert_or_assign("--c", "3"); }, "--a=1;--b=2;--c=3;"},
      {"assign", [](SharedCustomMap<std::string>& m) { m.insert_or_assign("--a", "9"); }, "--a=9;--b=2;"},
      {"emplace", [](SharedCustomMap<std::string>& m) { m.emplace("--0", "0"); }, "--0=0;--a=1;--b=2;"},
      {"subscript", [](SharedCustomMap<std::string>& m) { m["--b"] += "x"; }, "--a=1;--b=2x;"},
      {"erase", [](SharedCustomMap<std::string>& m) { m.erase("--a"); }, "--b=2;"},
      {"clear", [](SharedCustomMap<std::string>& m) { m.clear(); }, ""},
  };
  for (const Case& c : cases) {
    SharedCustomMap<std::string> original;
    original.insert_or_assign("--a", "1");
    original.insert_or_assign("--b", "2");
    SharedCustomMap<std::string> copy = original;
    // A third holder shows that a write detaches only the map written through; the two left behind
    // must still share with each other.
    SharedCustomMap<std::string> third = copy;
    ASSERT_TRUE(copy.shares_with(original)) << c.what;
    c.write(copy);
    EXPECT_EQ(keys(copy), c.after) << c.what;
    EXPECT_EQ(keys(original), "--a=1;--b=2;") << c.what;
    EXPECT_EQ(keys(third), "--a=1;--b=2;") << c.what;
    EXPECT_TRUE(third.shares_with(original)) << c.what;
  }
}

TEST(SharedCustomMap, WritesThatChangeNothingKeepSharing) {
  SharedCustomMap<float> a;
  a.insert_or_assign("--x", 0.5f);
  SharedCustomMap<float> b = a;
  // Erasing a missing name, assigning an equal value and emplacing over an existing name must all
  // skip the detach, otherwise b would get its own storage for identical contents. The refused
  // emplace returns false and leaves 0.5 in place.
  b.erase("--absent");
  b.insert_or_assign("--x", 0.5f);
  EXPECT_FALSE(b.emplace("--x", 0.25f));
  EXPECT_TRUE(b.shares_with(a));
  EXPECT_EQ(b.at("--x"), 0.5f);
  // The last holder changes its storage in place.
  SharedCustomMap<float> only;
  only.insert_or_assign("--x", 1.0f);
  only.insert_or_assign("--x", 2.0f);
  EXPECT_EQ(only.at("--x"), 2.0f);
}

TEST(SharedCustomMap, ReadsOfEmptyAndMissingNames) {
  const SharedCustomMap<std::string> empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty.find("--x"), empty.end());
  EXPECT_FALSE(empty.contains("--x"));
  EXPECT_EQ(empty.count("--x"), 0u);
  // Only at throws for a missing name; find returns end and count returns zero.
  EXPECT_THROW((void)empty.at("--x"), std::out_of_range);

  SharedCustomMap<std::string> m;
  m.insert_or_assign("--Name", "v");
  EXPECT_FALSE(m.contains("--name"));  // names as written
  EXPECT_EQ(m.count("--Name"), 1u);
  m.erase("--Name");
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m, empty);  // an emptied map equals one never written
}

TEST(SharedCustomMap, EqualityByContent) {
  SharedCustomMap<std::string> a{{"--a", "1"}, {"--b", "2"}};
  SharedCustomMap<std::string> b;
  // Inserted in the reverse order and into separate storage, so equality here cannot come from
  // sharing or from insertion order.
  b.insert_or_assign("--b", "2");
  b.insert_or_assign("--a", "1");
  EXPECT_FALSE(a.shares_with(b));
  EXPECT_EQ(a, b);
  b.insert_or_assign("--a", "3");
  EXPECT_NE(a, b);
}

// A child starts sharing its parent's custom properties; its own
// declarations and the registered initials never show in the parent.
TEST(SharedCustomMap, ChildStyleSharesUntilItChanges) {
  ComputedStyle parent = ComputedStyle::root(pt(12000));
  set_custom_property(parent, "--gap", "8pt");
  set_custom_property(parent, "--accent", "red");
  ComputedStyle child = ComputedStyle::child_of(parent);
  EXPECT_TRUE(child.custom_raw.shares_with(parent.custom_raw));
  EXPECT_TRUE(child.custom_lengths.shares_with(parent.custom_lengths));

  // The new value has another type, so the old entry must leave custom_lengths as custom_colors
  // gains one. Without that removal the name would hold a stale 8 pt length beside its colour.
  set_custom_property(child, "--gap", "blue");  // a length becomes a colour
  EXPECT_EQ(child.custom_raw.at("--gap"), "blue");
  EXPECT_FALSE(child.custom_lengths.contains("--gap"));
  EXPECT_TRUE(child.custom_colors.contains("--gap"));
  EXPECT_EQ(parent.custom_raw.at("--gap"), "8pt");
  EXPECT_EQ(parent.custom_lengths.at("--gap"), Length::points(pt(8000)));
  EXPECT_FALSE(parent.custom_colors.contains("--gap"));

  remove_custom_property(child, "--accent");
  EXPECT_TRUE(parent.custom_colors.contains("--accent"));
  // The child removed --accent from its own map, so the parent still counts both names.
  EXPECT_EQ(parent.custom_raw.size(), 2u);
}

// Many threads start children from one parent and change them at once; the
// parent stays as it was and every child holds exactly its own change.
TEST(SharedCustomMap, ChildrenOnManyThreads) {
  ComputedStyle parent = ComputedStyle::root(pt(12000));
  for (int i = 0; i < 50; ++i) set_custom_property(parent, "--p" + std::to_string(i), std::to_string(i) + "pt");
  const ComputedStyle before = parent.clone();
  // Sized before the threads start and never resized while they run; each thread writes only its
  // own element, so the strings need no lock.
  std::vector<std::string> seen(8);
  {
    // The inner scope ends the jthreads' lifetime, and their destructors join. The checks below
    // therefore run after the last write to seen.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      // The index is captured by value because the loop variable changes while the thread runs.
      threads.emplace_back([&, t] {
        for (int round = 0; round < 200; ++round) {
          ComputedStyle child = ComputedStyle::child_of(parent);
          // This replaces an inherited name instead of adding one, so the grandchild still sees 50
          // entries; thread 3 ends with 3pt/50.
          set_custom_property(child, "--p0", std::to_string(t) + "pt");
          const ComputedStyle grandchild = ComputedStyle::child_of(child);
          seen[t] = grandchild.custom_raw.at("--p0") + "/" + std::to_string(grandchild.custom_raw.size());
        }
      });
    }
  }
  EXPECT_EQ(parent, before);
  for (std::size_t t = 0; t < seen.size(); ++t) EXPECT_EQ(seen[t], std::to_string(t) + "pt/50");
}

}  // namespace
}  // namespace qv::style
