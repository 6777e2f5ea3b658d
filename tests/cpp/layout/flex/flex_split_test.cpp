// Flex splitting: columns between items, wrapping rows between lines,
// single-line rows across their items.

#include <gtest/gtest.h>

#include <map>

#include "flex_support.h"
#include "layout/flex/flex.h"

namespace qv::layout {
namespace {

using namespace testing;
using style::FlexDirection;
using style::FlexWrap;

std::vector<std::string> labels(const Flowable& f) {
  std::vector<std::string> out;
  const auto& box = dynamic_cast<const FlexFlowable&>(f);
  for (const FlexItem& i : box.items) out.push_back(dynamic_cast<const FakeBox&>(*i.child).spec().label);
  return out;
}

FakeSpec lines_box(std::string label, double height, double line_height) {
  FakeSpec s;
  s.label = std::move(label);
  s.height = height;
  s.line_height = line_height;
  return s;
}

using Labels = std::vector<std::string>;

TEST(FlexSplit, Column) {
  struct Case {
    const char* name;
    std::vector<FakeSpec> items;
    double gap, avail;
    std::optional<std::pair<Labels, Labels>> expected;
  };
  const auto fixed = [](std::string l, double h) {
    FakeSpec s;
    s.label = std::move(l);
    s.height = h;
    return s;
  };
  const std::vector<Case> cases = {
      {"60/30/50 gap 10 at 100", {fixed("a", 60), fixed("b", 30), fixed("c", 50)}, 10, 100, {{{"a", "b"}, {"c"}}}},
      {"all fit", {fixed("a", 20), fixed("b", 20)}, 0, 100, std::nullopt},
      {"lone unsplittable", {fixed("a", 200)}, 0, 100, std::nullopt},
      // Cut after an oversized unsplittable first item when more follow.
      {"oversized first", {fixed("a", 200), fixed("b", 20)}, 0, 100, {{{"a"}, {"b"}}}},
      {"splittable second", {fixed("a", 40), lines_box("p", 100, 10), fixed("c", 10)}, 5, 100,
       {{{"a", "pa"}, {"pb", "c"}}}},
      {"zero height", {fixed("a", 20), fixed("b", 20)}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Fakes f;
    std::vector<FlexItem> items;
    for (const FakeSpec& s : c.items) items.push_back(item(f.box(s)));
    const FlexFlowable column = flex(std::move(items), {.direction = FlexDirection::Column, .gap = c.gap});
    const auto parts = column.split(LayoutContext{}, pt(300), pt(c.avail));
    ASSERT_EQ(parts.has_value(), c.expected.has_value()) << c.name;
    if (!parts) continue;
    EXPECT_EQ(labels(*parts->first), c.expected->first) << c.name;
    EXPECT_EQ(labels(*parts->rest), c.expected->second) << c.name;
  }
  // 40 + 5 taken: the paragraph keeps 5 lines of 10 pt.
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 0, 40)));
  items.push_back(item(f.box(lines_box("p", 100, 10))));
  const auto parts = flex(std::move(items), {.direction = FlexDirection::Column, .gap = 5}).split(LayoutContext{}, pt(300), pt(100));
  ASSERT_TRUE(parts);
  EXPECT_EQ(as_pt(parts->first->wrap(LayoutContext{}, pt(300), kUnboundedHeight).height), 40 + 5 + 50);
}

TEST(FlexSplit, WrappingRow) {
  struct Case {
    const char* name;
    std::vector<FakeSpec> items;  // widths 300 wide: one per line unless narrower
    double gap, avail;
    std::optional<std::pair<Labels, Labels>> expected;
  };
  const auto wide = [](std::string l, double w, double h) {
    FakeSpec s;
    s.label = std::move(l);
    s.width = w;
    s.height = h;
    return s;
  };
  const std::vector<Case> cases = {
      // 40 + 20 + 40 = 100 > 90: the counted gap leaves the second line out.
      {"gap counted", {wide("a", 300, 40), wide("b", 300, 40), wide("c", 300, 40)}, 20, 90,
       {{{"a"}, {"b", "c"}}}},
      {"all fit", {wide("a", 300, 40), wide("b", 300, 40)}, 0, 90, std::nullopt},
      {"two lines of two", {wide("a", 150, 40), wide("b", 150, 30), wide("c", 150, 40), wide("d", 150, 40)}, 0,
       60, {{{"a", "b"}, {"c", "d"}}}},
      {"first line one splittable item",
       {[] {
          FakeSpec s = lines_box("p", 100, 10);
          s.width = 300;
          return s;
        }(),
        wide("b", 300, 10)},
       0, 45, {{{"pa"}, {"pb", "b"}}}},
      // A first line of two items that does not fit: the cut after it.
      {"oversized first line", {wide("a", 150, 100), wide("b", 150, 100), wide("c", 300, 10)}, 0, 50,
       {{{"a", "b"}, {"c"}}}},
      {"oversized only line", {wide("a", 150, 100), wide("b", 150, 100)}, 0, 50, std::nullopt},
      {"oversized unsplittable single then more", {wide("a", 300, 100), wide("b", 300, 10)}, 0, 50,
       {{{"a"}, {"b"}}}},
  };
  for (const Case& c : cases) {
    Fakes f;
    std::vector<FlexItem> items;
    for (const FakeSpec& s : c.items) items.push_back(item(f.box(s)));
    const FlexFlowable row = flex(std::move(items), {.wrap = FlexWrap::Wrap, .gap = c.gap});
    const auto parts = row.split(LayoutContext{}, pt(300), pt(c.avail));
    ASSERT_EQ(parts.has_value(), c.expected.has_value()) << c.name;
    if (!parts) continue;
    EXPECT_EQ(labels(*parts->first), c.expected->first) << c.name;
    EXPECT_EQ(labels(*parts->rest), c.expected->second) << c.name;
  }
}

TEST(FlexSplit, SingleLineRowThroughItsOneItem) {
  Fakes f;
  std::vector<FlexItem> one;
  one.push_back(item(f.box(lines_box("p", 100, 10)), 1.f, len(50)));
  const FlexFlowable row = flex(std::move(one));
  const auto parts = row.split(LayoutContext{}, pt(300), pt(35));
  ASSERT_TRUE(parts);
  EXPECT_EQ(labels(*parts->first), Labels{"pa"});
  EXPECT_EQ(labels(*parts->rest), Labels{"pb"});
  // The item keeps its settings in both halves.
  const auto& rest = dynamic_cast<const FlexFlowable&>(*parts->rest);
  EXPECT_EQ(rest.items[0].flex_grow, 1.f);
  EXPECT_EQ(rest.items[0].flex_basis, std::optional(len(50)));
}

// A row of several items that does not fit is cut across them: each item
// keeps what fits and goes on in the second row ("-": nothing of it there);
// both rows keep the whole row's widths.
TEST(FlexSplit, SingleLineRowOfSeveralItemsCutAcrossThem) {
  const auto fixed = [](std::string l, double w, double h) {
    FakeSpec s;
    s.label = std::move(l);
    s.width = w;
    s.preferred = w;
    s.height = h;
    return s;
  };
  const auto wide_lines = [](std::string l, double w, double h) {
    FakeSpec s;
    s.label = std::move(l);
    s.width = w;
    s.preferred = w;
    s.height = h;
    s.line_height = 10;
    return s;
  };
  const auto names = [](const Flowable& part) {
    Labels out;
    for (const FlexItem& i : dynamic_cast<const FlexFlowable&>(part).listed_items(pt(400))) {
      const auto* fake = dynamic_cast<const FakeBox*>(i.child.get());
      out.push_back(fake ? fake->spec().label : "-");
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<FakeSpec> items;
    double avail;
    std::optional<std::pair<Labels, Labels>> expected;
  };
  const std::vector<Case> cases = {
      {"both cut", {wide_lines("p", 100, 100), wide_lines("q", 100, 60)}, 35, {{{"pa", "qa"}, {"pb", "qb"}}}},
      {"short side", {wide_lines("p", 200, 100), fixed("side", 50, 20)}, 35, {{{"pa", "side"}, {"pb", "-"}}}},
      {"tall unsplittable", {fixed("img", 50, 200), wide_lines("p", 200, 100)}, 35, {{{"-", "pa"}, {"img", "pb"}}}},
      {"nothing splits", {fixed("a", 50, 200), fixed("b", 50, 200)}, 35, std::nullopt},
      {"nothing fits", {wide_lines("p", 100, 100), wide_lines("q", 100, 60)}, 5, std::nullopt},
      {"cut between short ones", {fixed("a", 40, 20), wide_lines("p", 100, 100), fixed("b", 60, 20)}, 35,
       {{{"a", "pa", "b"}, {"-", "pb", "-"}}}},
  };
  using style::JustifyContent;
  for (const Case& c : cases)
  for (const JustifyContent justify : {JustifyContent::FlexStart, JustifyContent::FlexEnd, JustifyContent::Center,
                                       JustifyContent::SpaceBetween, JustifyContent::SpaceAround,
                                       JustifyContent::SpaceEvenly}) {
    SCOPED_TRACE(static_cast<int>(justify));
    Fakes f;
    std::vector<FlexItem> items;
    for (const FakeSpec& s : c.items) items.push_back(item(f.box(s)));
    const FlexFlowable row = flex(std::move(items), {.justify = justify, .gap = 6});
    const auto parts = row.split(LayoutContext{}, pt(400), pt(c.avail));
    ASSERT_EQ(parts.has_value(), c.expected.has_value()) << c.name;
    if (!parts) continue;
    EXPECT_EQ(names(*parts->first), c.expected->first) << c.name;
    EXPECT_EQ(names(*parts->rest), c.expected->second) << c.name;
    // The first part fits the room; the items stand where they stood in
    // the whole row, in both parts.
    EXPECT_LE(parts->first->wrap(LayoutContext{}, pt(400), pt(c.avail)).height, pt(c.avail)) << c.name;
    canvas::Canvas canvas(pt(600), pt(800));
    row.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(400), pt(200));
    std::map<std::string, std::pair<Pt, Pt>> whole;  // label: x, width
    for (const Drawn& d : f.log->entries) whole[d.label] = {d.x, d.width};
    for (const Flowable* part : {parts->first.get(), parts->rest.get()}) {
      f.log->entries.clear();
      part->draw(LayoutContext{}, canvas, pt(0), pt(0), pt(400), pt(200));
      for (const Drawn& d : f.log->entries) {
        std::string item = d.label;
        if (item.size() == 2) item.pop_back();  // a piece: "pa" of "p"
        ASSERT_TRUE(whole.count(item)) << c.name << " " << d.label;
        EXPECT_EQ(d.x, whole[item].first) << c.name << " " << d.label;
        EXPECT_EQ(d.width, whole[item].second) << c.name << " " << d.label;
      }
    }
  }
}

// On a page, a wrapping row's later line taller than the page is cut across
// its items below the lines that fit ("-": nothing of an item there); one no
// taller than the page goes on whole.
TEST(FlexSplit, LaterLineTallerThanThePageIsCutBelowTheLinesThatFit) {
  const auto spec = [](std::string l, double w, double h, double line) {
    FakeSpec s;
    s.label = std::move(l);
    s.width = w;
    s.preferred = w;
    s.height = h;
    s.line_height = line;
    return s;
  };
  const auto names = [](const Flowable& part) {
    Labels out;
    for (const FlexItem& i : dynamic_cast<const FlexFlowable&>(part).listed_items(pt(400))) {
      const auto* fake = dynamic_cast<const FakeBox*>(i.child.get());
      out.push_back(fake ? fake->spec().label : "-");
    }
    return out;
  };
  struct Case {
    const char* name;
    double tall;  // the height of the second line's text
    std::pair<Labels, Labels> expected;
  };
  const Case cases[] = {
      {"taller than the page", 300, {{"h", "side", "pa"}, {"-", "pb"}}},
      {"no taller than the page", 90, {{"h"}, {"side", "p"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    std::vector<FlexItem> items;
    items.push_back(item(f.box(spec("h", 300, 20, 0))));
    items.push_back(item(f.box(spec("side", 100, 10, 0))));
    items.push_back(item(f.box(spec("p", 200, c.tall, 10))));
    const FlexFlowable row = flex(std::move(items), {.wrap = FlexWrap::Wrap});
    LayoutContext ctx;
    ctx.page_area = canvas::Region{pt(0), pt(0), pt(300), pt(100)};
    const auto parts = row.split(ctx, pt(300), pt(100));
    ASSERT_TRUE(parts);
    EXPECT_EQ(names(*parts->first), c.expected.first);
    EXPECT_EQ(names(*parts->rest), c.expected.second);
    EXPECT_LE(parts->first->wrap(ctx, pt(300), pt(100)).height, pt(100));
  }
}

// A row cut page by page through one tall item beside many short ones
// shares what it laid out: every part of the cut line reads the one record
// of the line's slots and holds only the items that still have content
// there, and a wrapping row's later items stay a run of the row's own list;
// no part copies the items the row holds.
TEST(FlexSplit, RowCutPageByPageSharesItsLineAndItems) {
  constexpr int kShort = 50, kLater = 200;
  struct Case {
    const char* name;
    FlexSpec spec;
    int later;  // items after the cut line, one line each
  };
  const Case cases[] = {
      {"single line", {.justify = style::JustifyContent::SpaceAround}, 0},
      {"wrapping", {.wrap = FlexWrap::Wrap}, kLater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    std::vector<FlexItem> items;
    FakeSpec tall = lines_box("p", 2000, 10);
    tall.width = tall.preferred.emplace(100);
    items.push_back(item(f.box(tall)));
    for (int i = 0; i < kShort; ++i) {
      FakeSpec s;
      s.label = "s" + std::to_string(i);
      s.width = s.preferred.emplace(4);
      items.push_back(item(f.box(s)));
    }
    for (int i = 0; i < c.later; ++i) {
      FakeSpec s;
      s.label = "w" + std::to_string(i);
      s.width = s.preferred.emplace(300);
      items.push_back(item(f.box(s)));
    }
    const FlexFlowable row = flex(std::move(items), c.spec);
    LayoutContext ctx;
    ctx.page_area = canvas::Region{pt(0), pt(0), pt(300), pt(100)};
    FlowablePtr rest = std::make_unique<FlexFlowable>(row);
    const FlexBandSlots* slots = nullptr;
    int pages = 0, banded = 0;
    for (; pages < 1000; ++pages) {
      auto parts = rest->split(ctx, pt(300), pt(100));
      if (!parts) break;
      const auto& first = dynamic_cast<const FlexFlowable&>(*parts->first);
      const auto& next = dynamic_cast<const FlexFlowable&>(*parts->rest);
      EXPECT_LE(first.wrap(ctx, pt(300), pt(100)).height, pt(100)) << "page " << pages;
      if (next.band) {
        ++banded;
        if (slots == nullptr) slots = next.band->slots.get();
        EXPECT_EQ(next.band->slots.get(), slots) << "page " << pages;
        EXPECT_EQ(next.band->slots->main_sizes.size(), std::size_t{kShort + 1});
        EXPECT_EQ(next.band->live.size(), 1u) << "page " << pages;
        if (pages > 0) {
          ASSERT_TRUE(first.band) << "page " << pages;
          EXPECT_EQ(first.band->slots.get(), slots);
          EXPECT_EQ(first.band->live.size(), 1u) << "page " << pages;
        }
      }
      if (c.later > 0) {
        // The later items: the row's own list, not a copy of it.
        EXPECT_EQ(next.items.items(), row.items.items()) << "page " << pages;
      }
      rest = std::move(parts->rest);
    }
    EXPECT_GE(banded, 19);
    // 200 lines of the tall item and then the later items, ten a page.
    EXPECT_GE(pages, 19 + c.later / 10);
    EXPECT_LE(pages, 21 + c.later / 10);
  }
}

TEST(FlexSplit, HalvesTakeBreakRulesAndNewCaches) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 0, 60)));
  items.push_back(item(f.box("b", 0, 60)));
  FlexFlowable column = flex(std::move(items), {.direction = FlexDirection::Column});
  column.break_props.break_before = style::BreakValue::Page;
  column.break_props.break_after = style::BreakValue::Page;
  column.break_props.break_inside = style::BreakInside::Avoid;
  column.break_props.orphans = 3;
  const auto parts = column.split(LayoutContext{}, pt(300), pt(80));
  ASSERT_TRUE(parts);
  const auto& first = dynamic_cast<const FlexFlowable&>(*parts->first);
  const auto& rest = dynamic_cast<const FlexFlowable&>(*parts->rest);
  EXPECT_EQ(first.break_props.break_before, style::BreakValue::Auto);
  EXPECT_EQ(first.break_props.break_after, style::BreakValue::Auto);
  EXPECT_EQ(rest.break_props.break_before, style::BreakValue::Auto);
  EXPECT_EQ(rest.break_props.break_after, style::BreakValue::Page);
  EXPECT_EQ(first.break_props.break_inside, style::BreakInside::Avoid);
  EXPECT_EQ(rest.break_props.orphans, 3u);
  EXPECT_NE(first.layout_cache, column.layout_cache);
  EXPECT_NE(first.layout_cache, rest.layout_cache);
}

// A long column or wrapping row cut page by page: every part reports the
// height its own layout gives, every item is placed once and in order, and
// the items are measured a bounded number of times each rather than once
// per page.
TEST(FlexSplit, LongBoxesCutPageByPage) {
  constexpr int kItems = 400;
  struct Case {
    const char* name;
    FlexSpec spec;
  };
  const Case cases[] = {
      {"column", {.direction = FlexDirection::Column, .gap = 3}},
      {"wrapping row", {.wrap = FlexWrap::Wrap, .gap = 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    std::vector<FlexItem> items;
    Labels expected;
    for (int i = 0; i < kItems; ++i) {
      const std::string label = "i" + std::to_string(i);
      expected.push_back(label);
      if (i % 7 == 3) {
        FakeSpec s = lines_box(label, 40, 10);
        s.width = 60;
        items.push_back(item(f.box(s)));
      } else {
        items.push_back(item(f.box(label, 40 + i % 5 * 20, 5 + i % 4 * 5)));
      }
    }
    FlowablePtr rest = std::make_unique<FlexFlowable>(flex(std::move(items), c.spec));
    int wraps = 0;  // those of the cutting, not of the checks
    Labels placed;
    int page = 0;
    for (; page < kItems; ++page) {
      const auto& box = dynamic_cast<const FlexFlowable&>(*rest);
      for (const Pt h : {pt(100), kUnboundedHeight}) {
        *f.wraps = 0;
        const Pt reported = box.wrap(LayoutContext{}, pt(300), h).height;
        wraps += f.wraps->load();
        EXPECT_EQ(reported, box.layout(LayoutContext{}, pt(300), h)->height) << "page " << page;
      }
      *f.wraps = 0;
      auto parts = rest->split(LayoutContext{}, pt(300), pt(100));
      wraps += f.wraps->load();
      if (!parts) break;
      for (const std::string& l : labels(*parts->first)) placed.push_back(l);
      rest = std::move(parts->rest);
    }
    for (const std::string& l : labels(*rest)) placed.push_back(l);
    Labels items_placed;  // the pieces of a cut item read as the item
    for (std::string l : placed) {
      while (l.back() == 'a' || l.back() == 'b') l.pop_back();
      if (items_placed.empty() || items_placed.back() != l) items_placed.push_back(l);
    }
    EXPECT_EQ(items_placed, expected);
    EXPECT_GT(page, 10);
    EXPECT_LT(wraps, 12 * kItems) << page << " pages";
  }
}

// A long column or wrapping row cut page by page lets go of the items placed
// on earlier pages: a rest moves to a list of its own once it reads at most
// three quarters of its list, and takes the measures of its items along, so
// that nothing is measured again and each item is copied a few times at
// most.
TEST(FlexSplit, LongBoxesCutPageByPageLetPlacedItemsGo) {
  constexpr std::size_t kItems = 3000;
  struct Case {
    const char* name;
    FlexSpec spec;
    // Above what the cuts cost with the list never moved, below what
    // measuring a moved list again would add.
    int wraps_per_item;
  };
  const Case cases[] = {
      {"column", {.direction = FlexDirection::Column, .gap = 3}, 4},
      {"wrapping row", {.wrap = FlexWrap::Wrap, .gap = 3}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    std::vector<FlexItem> items;
    Labels expected;
    for (std::size_t i = 0; i < kItems; ++i) {
      expected.push_back("i" + std::to_string(i));
      items.push_back(item(f.box(expected.back(), 60, 10 + static_cast<double>(i % 3) * 5)));
    }
    const std::weak_ptr<const Flowable> first_item = items.front().child;
    FlowablePtr rest = std::make_unique<FlexFlowable>(flex(std::move(items), c.spec));
    const FlexItem* list = dynamic_cast<const FlexFlowable&>(*rest).items.items().get();
    std::size_t copied = 0, moves = 0;
    int wraps = 0;  // those of the cutting, not of the checks
    Labels placed;
    int page = 0;
    for (; page < static_cast<int>(kItems); ++page) {
      const auto& box = dynamic_cast<const FlexFlowable&>(*rest);
      for (const Pt h : {pt(100), kUnboundedHeight}) {
        *f.wraps = 0;
        const Pt reported = box.wrap(LayoutContext{}, pt(300), h).height;
        wraps += f.wraps->load();
        EXPECT_EQ(reported, box.layout(LayoutContext{}, pt(300), h)->height) << "page " << page;
      }
      *f.wraps = 0;
      auto parts = rest->split(LayoutContext{}, pt(300), pt(100));
      wraps += f.wraps->load();
      if (!parts) break;
      for (const std::string& l : labels(*parts->first)) placed.push_back(l);
      const SharedRun<FlexItem>& next = dynamic_cast<const FlexFlowable&>(*parts->rest).items;
      if (next.items().get() != list) {
        // A list of its own holds the rest's items and no other.
        EXPECT_EQ(next.list_begin(), 0u) << "page " << page;
        EXPECT_EQ(next.list_end(), next.items_count()) << "page " << page;
        list = next.items().get();
        copied += next.items_count();
        ++moves;
      }
      if (next.items_count() >= 1024) {
        EXPECT_GT(4 * next.size(), 3 * next.items_count()) << "page " << page;
      }
      rest = std::move(parts->rest);
    }
    for (const std::string& l : labels(*rest)) placed.push_back(l);
    EXPECT_EQ(placed, expected);
    EXPECT_GT(page, 100);
    EXPECT_GE(moves, 3u);
    EXPECT_LE(copied, 3 * kItems);
    EXPECT_TRUE(first_item.expired());
    EXPECT_LT(wraps, c.wraps_per_item * static_cast<int>(kItems)) << page << " pages";
  }
}

}  // namespace
}  // namespace qv::layout
