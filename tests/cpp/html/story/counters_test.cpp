/*
 * Checks the bookkeeping of counters, kept as a map from name to a stack of values with the
 * innermost last. Entering an element pushes an instance for each reset, then applies increments
 * and sets to the innermost values. The names it opened come back to the caller, who passes them
 * to counters_leave to pop those instances. The later tests parse real HTML and CSS, because a
 * reversed counter takes its start from the boxes in the element's subtree.
 */
#include "html/story/counters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "html/dom/dom.h"
#include "html/story/match.h"
#include "style/cascade/stylesheet.h"
#include "style/resolve/record_apply.h"

namespace qv::html {
namespace {

style::CounterEntry entry(std::string name, std::int32_t value, bool reversed = false) {
  style::CounterEntry e;
  e.name = std::move(name);
  e.value = value;
  e.reversed = reversed;
  return e;
}

// A missing counter starts from 0, so adding 5 gives {5}. Only the innermost value changes: the
// outer 1 stays while the largest int32 plus 1 wraps to the smallest.
TEST(Counters, IncrementCreatesAndWraps) {
  CounterStacks counters;
  counter_increment(counters, "c", 5);
  EXPECT_EQ(counters.at("c"), std::vector<std::int32_t>{5});
  counters["d"] = {1, std::numeric_limits<std::int32_t>::max()};
  counter_increment(counters, "d", 1);
  EXPECT_EQ(counters.at("d"), (std::vector<std::int32_t>{1, std::numeric_limits<std::int32_t>::min()}));
  // An empty stack (never left in the map by these operations) gets an
  // instance 0 first.
  counters["e"] = {};
  counter_increment(counters, "e", -3);
  EXPECT_EQ(counters.at("e"), std::vector<std::int32_t>{-3});
}

TEST(Counters, ResetsOpenInstancesThatLeavingRemoves) {
  CounterStacks counters{{"c", {7}}};
  style::ComputedStyle style;
  style.counter_increment = {entry("c", 2), entry("n", 3)};
  style.counter_set = {entry("s", 9), entry("c", 40)};
  const std::vector<style::CounterEntry> resets = {entry("c", 1), entry("c", 10)};
  // One name per push, duplicates kept, because counters_leave pops one instance per name. With a
  // single "c" it would leave {7, 1} and not {7}.
  const std::vector<std::string> opened = apply_counter_properties(resets, style, counters);
  EXPECT_EQ(opened, (std::vector<std::string>{"c", "c"}));
  // Two instances pushed, the inner one incremented by 2 then set to 40.
  EXPECT_EQ(counters.at("c"), (std::vector<std::int32_t>{7, 1, 40}));
  EXPECT_EQ(counters.at("n"), std::vector<std::int32_t>{3});
  EXPECT_EQ(counters.at("s"), std::vector<std::int32_t>{9});

  counters_leave(counters, opened);
  EXPECT_EQ(counters.at("c"), std::vector<std::int32_t>{7});
  // Instances made by increment and set are not the element's to remove.
  EXPECT_EQ(counters.count("n"), 1u);
  EXPECT_EQ(counters.count("s"), 1u);

  // The unknown x is skipped. c loses its last value, 7, and with it its map entry, so only n and
  // s remain.
  const std::vector<std::string> unknown = {"x", "c"};
  counters_leave(counters, unknown);
  EXPECT_EQ(counters.count("c"), 0u);
  counters_leave(counters, unknown);  // nothing left to remove
  EXPECT_EQ(counters.size(), 2u);
}

// Takes the innermost list-item value and raises it to at least 1: {3, 7} gives 7, while -5, 0 and
// a missing counter give 1.
TEST(Counters, ListItemOrdinal) {
  struct Case {
    CounterStacks counters;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {{}, 1},
      {{{"list-item", {0}}}, 1},
      {{{"list-item", {-5}}}, 1},
      {{{"list-item", {3, 7}}}, 7},
      {{{"other", {9}}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(list_item_ordinal(c.counters), c.expected);
}

// One element of a parsed document, styled, with the walk context the
// counter operations read.
struct Scope {
  explicit Scope(std::string_view html, std::string_view css)
      : dom(Dom::parse(html)), sheet(style::build_stylesheet(css)), root(sheet.root_style()) {}

  // Enters the first element with class "r" (its ancestors are not on the
  // stack: the test selectors do not need them) and returns the counters.
  CounterStacks enter(std::uint32_t depth = 0) {
    NodeId target = kNoNode;
    for (NodeId id : dom.descendants(dom.document())) {
      const auto cls = dom.attribute(id, "class");
      if (dom.is_element(id) && cls && *cls == "r") {
        target = id;
        break;
      }
    }
    // EXPECT, since ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_NE(target, kNoNode);
    std::vector<const style::MatchElement*> ancestors;
    CounterStacks counters;
    // ctx works on the local counters, so what entering the element changes there is what this
    // function returns.
    StoryWalkContext ctx{.dom = dom, .stylesheet = sheet, .ancestors = ancestors, .counters = counters};
    ctx.depth = depth;
    const auto snapshot = build_match_element(dom, target, sheet);
    const style::ComputedStyle style =
        sheet.compute_element_style(snapshot->match(), root, dom.attribute(target, "style"), ancestors);
    style::set_container_state(snapshot->match(), style);
    opened = enter_element_counters(target, style, snapshot->match(), ctx);
    EXPECT_TRUE(ancestors.empty());
    return counters;
  }

  Dom dom;
  // Must stay declared before root, which is computed from it: members are initialised in
  // declaration order.
  style::CompiledStylesheet sheet;
  style::ComputedStyle root;
  std::vector<std::string> opened;
};

struct ReversedCase {
  const char* name;
  const char* html;
  const char* css;
  std::int32_t start;
};

// The start is the sum of the subtree's increments with the sign turned, plus the last non-zero
// one again: three boxes at -1 give 3 + 1 = 4.
TEST(Counters, ReversedStartFromTheSubtree) {
  const char* const base = "div.r { counter-reset: reversed(c) } p { counter-increment: c -1 } ";
  // In the set case the first p gives 1, the set adds 10 in place of its own element's increment
  // and ends the count, and the last 1 is added again: 12. With pseudo-elements the sum is 2 + 1 +
  // 4, plus the last 4 again, so 11.
  const std::vector<ReversedCase> cases = {
      {"three children", "<div class=r><p></p><p></p><p></p></div>", "", 4},
      {"display none skipped with its subtree",
       "<div class=r><p></p><section style='display:none'><p></p><p></p></section><p></p></div>", "", 3},
      {"display contents counts its children, not itself",
       "<div class=r><section style='display:contents;counter-increment:c -5'><p></p><p></p></section></div>", "",
       3},
      {"a nested reset of the same counter starts its own scope",
       "<div class=r><p></p><div style='counter-reset:c'><p></p><p></p></div></div>", "", 2},
      {"a set ends the count with its value added",
       "<div class=r><p></p><p style='counter-set:c 10'></p><p></p><p></p></div>", "", 12},
      {"the last non-zero increment counts once more", "<div class=r><p></p><p style='counter-increment:c -3'></p></div>",
       "", 7},
      {"pseudo-element increments", "<div class=r><p></p></div>",
       "div.r::before { content: ''; counter-increment: c -2 } div.r::after { content: ''; counter-increment: c -4 }",
       11},
      {"a pseudo-element without a box counts nothing", "<div class=r><p></p></div>",
       "div.r::before { content: ''; display: none; counter-increment: c -2 }", 2},
      {"other counters do not count", "<div class=r><p style='counter-increment:d -1'></p><p></p></div>", "", 2},
      {"no boxes at all", "<div class=r></div>", "", 0},
  };
  for (const auto& c : cases) {
    // Inline styles override the base rules, so a p with its own counter-increment loses the -1.
    Scope scope(c.html, std::string(base) + c.css);
    const CounterStacks counters = scope.enter();
    ASSERT_EQ(counters.count("c"), 1u) << c.name;
    EXPECT_EQ(counters.at("c"), std::vector<std::int32_t>{c.start}) << c.name;
    EXPECT_EQ(scope.opened, std::vector<std::string>{"c"}) << c.name;
  }
}

// The sum would be four times 2147483647. It stops at the int32 maximum, unlike counter_increment,
// which wraps.
TEST(Counters, ReversedStartSaturates) {
  Scope scope("<div class=r><p></p><p></p><p></p></div>",
              "div.r { counter-reset: reversed(c) } p { counter-increment: c -2147483647 }");
  EXPECT_EQ(scope.enter().at("c"), std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::max()});
}

TEST(Counters, ReversedStartStopsAtTheWalkDepth) {
  // Ten nested boxes each counting -1; with the walk already deep, only the
  // levels the walk would still build count (four below an element at
  // depth kMaxWalkDepth - 4).
  std::string html = "<div class=r>";
  // The sections are never closed, so the parser nests them: 10 levels give 10 + 1 = 11, and 4
  // levels give 4 + 1 = 5.
  for (int i = 0; i < 10; ++i) html += "<section>";
  const char* css = "div.r { counter-reset: reversed(c) } section { counter-increment: c -1 }";
  Scope full(html, css);
  EXPECT_EQ(full.enter().at("c"), std::vector<std::int32_t>{11});
  Scope deep(html, css);
  EXPECT_EQ(deep.enter(kMaxWalkDepth - 4).at("c"), std::vector<std::int32_t>{5});
}

}  // namespace
}  // namespace qv::html
