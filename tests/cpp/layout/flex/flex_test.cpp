// Flex container record, layout cache and sizing.

#include "layout/flex/flex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../paragraph/paragraph_support.h"
#include "flex_support.h"
#include "layout/container/container.h"

namespace qv::layout {
namespace {

using namespace testing;
using style::FlexDirection;
using style::FlexWrap;

// Lays out flex containers filled with fake boxes and checks the sizes, lines and heights that
// come back. The sizing tests go through layout, build_lines and place_line and compare main
// sizes; the record tests go through wrap, split and draw, and some read the wrap counter in Fakes
// to tell a kept layout from a fresh one. Sizes are entered in points and compared to the
// thousandth, without a tolerance. The last test nests rows inside containers and bounds how often
// a leaf is wrapped as its depth grows.
const Pt kU = kUnboundedHeight;

// Turns sizes into plain doubles so that a failed comparison shows points. The comparison is
// exact, so an expected value has to be written to the thousandth, as 33.333 for a third of 100.
std::vector<double> mains(const std::vector<Pt>& v) {
  std::vector<double> out;
  for (Pt p : v) out.push_back(as_pt(p));
  return out;
}

TEST(FlexSizing, SingleLineGrowShares) {
  Fakes f;
  struct Case {
    const char* name;
    std::vector<std::pair<float, std::optional<double>>> items;  // grow, basis
    double width;
    std::vector<double> expected;
  };
  // On a single line a growing item starts from 0 whatever its basis. With grow 1 and 3 in 400 the
  // shares are 400 × 1/4 = 100 and 400 × 3/4 = 300, and the basis of 100 in the second case
  // changes nothing. Sizes are held to the thousandth, so three shares of 33.333 make 99.999 and
  // the last 0.001 stays free.
  const std::vector<Case> cases = {
      {"grow 1 and 3", {{1.f, {}}, {3.f, {}}}, 400, {100, 300}},
      {"flexible basis ignored", {{1.f, 100.0}, {1.f, {}}}, 400, {200, 200}},
      {"thirds not redistributed", {{1.f, {}}, {1.f, {}}, {1.f, {}}}, 100, {33.333, 33.333, 33.333}},
      // They overflow by 300 and shrink by a third each.
      {"fixed bases overflow", {{0.f, 200.0}, {0.f, 200.0}, {0.f, 200.0}}, 300, {100, 100, 100}},
  };
  for (const Case& c : cases) {
    std::vector<FlexItem> items;
    for (const auto& [grow, basis] : c.items)
      items.push_back(item(f.box("b", 0, 10), grow, basis ? std::optional(len(*basis)) : std::nullopt));
    // The layout is copied out, so it outlives the temporary container that made it.
    const FlexLayout l = *flex(std::move(items)).layout(LayoutContext{}, pt(c.width), kU);
    EXPECT_EQ(l.kind, FlexLayoutKind::SingleLine) << c.name;
    EXPECT_EQ(mains(l.main_sizes), c.expected) << c.name;
    EXPECT_EQ(l.line_count, std::optional<std::uint64_t>(1)) << c.name;
  }
}

TEST(FlexSizing, WrappedLineKeepsFlexibleBasis) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 0, 10), 1.f, len(100)));
  items.push_back(item(f.box("b", 0, 10), 1.f));
  const FlexLayout l = *flex(std::move(items), {.wrap = FlexWrap::Wrap}).layout(LayoutContext{}, pt(400), kU);
  ASSERT_EQ(l.lines.size(), 1u);
  // A wrapped line does count the basis, unlike the single line above: 400 − 100 = 300 is free,
  // each item gets 150 of it, and the first ends at 100 + 150 = 250.
  EXPECT_EQ(mains(l.lines[0].main_sizes), (std::vector<double>{250, 150}));
}

TEST(FlexSizing, LineBuilding) {
  Fakes f;
  std::vector<FlexItem> items;
  for (int i = 0; i < 3; ++i) {
    FakeSpec s;
    s.preferred = 120;
    // Heights run 10, 20, 30, so the cross size of a line shows which items are on it: the first
    // two give 20, the third beside the 5 of the growing item gives 30.
    s.height = 10.0 + i * 10;
    items.push_back(item(f.box(s)));
  }
  // A flexible automatic item counts 0 and joins the line while the gap fits.
  items.push_back(item(f.box("grow", 0, 5), 1.f));
  const FlexFlowable row = flex(std::move(items), {.wrap = FlexWrap::Wrap, .gap = 10});
  // Two items with their gap take 120 + 10 + 120 = 250 of 300; a third would need 380 and opens a
  // new line. There 120 + 10 + 0 = 130 leaves room for the growing item. The result holds indices
  // into the items, line by line.
  EXPECT_EQ(row.build_lines(LayoutContext{}, pt(300), kU), (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}}));
  const FlexLayout l = *row.layout(LayoutContext{}, pt(300), kU);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(as_pt(l.lines[0].cross_size), 20);
  EXPECT_EQ(as_pt(l.lines[1].cross_size), 30);
  // 300 − 10 − 120 left for the grown item.
  EXPECT_EQ(as_pt(l.lines[1].main_sizes[1]), 170);
  // 20 + 30 with nothing between them: the gap of 10 separates items within a line and adds no
  // space between lines.
  EXPECT_EQ(as_pt(l.height), 50);
  EXPECT_EQ(l.line_count, std::optional<std::uint64_t>(2));

  // A first item wider than the row sits alone on its line.
  std::vector<FlexItem> wide;
  // The item of 500 has to be accepted on an empty line, and no empty line may come before it. The
  // next item would fit a row by itself but cannot join a line that is already too full.
  wide.push_back(item(f.box("w", 500, 10)));
  wide.push_back(item(f.box("n", 50, 10)));
  EXPECT_EQ(flex(std::move(wide), {.wrap = FlexWrap::Wrap}).build_lines(LayoutContext{}, pt(300), kU),
            (std::vector<std::vector<std::size_t>>{{0}, {1}}));
}

TEST(FlexSizing, GridTracksFillTheLineExactly) {
  // A 1/n percentage basis in single precision adds up to more than the
  // row; tracks are shared out in thousandths, remainder first.
  Fakes f;
  for (const std::size_t n : {3u, 7u, 11u}) {
    for (const double gap : {0.0, 10.0, 3.3}) {
      for (const double width : {523.28, 535.0, 100.001}) {
        std::vector<FlexItem> items;
        // Twice n items must give exactly two full lines. If rounding pushed the last track over
        // the edge, a line would hold n − 1 items and a third line would appear.
        for (std::size_t i = 0; i < 2 * n; ++i) {
          FlexItem it = item(f.box("c", 0, 10), 0.f, style::Length::percent(1.0f / static_cast<float>(n)));
          it.grid_track = true;
          items.push_back(std::move(it));
        }
        FlexFlowable grid = flex(std::move(items), {.wrap = FlexWrap::Wrap, .gap = gap});
        // The column count is set once the container is built; it goes with the 1/n basis and the
        // grid_track mark given to the items above.
        grid.grid_columns = n;
        const auto lines = grid.build_lines(LayoutContext{}, pt(width), kU);
        ASSERT_EQ(lines.size(), 2u) << n << " " << gap << " " << width;
        EXPECT_EQ(lines[0].size(), n);
        std::int64_t sum = 0;
        const FlexLine line = grid.place_line(LayoutContext{}, lines[0], pt(width), kU);
        for (const Pt w : line.main_sizes) sum += w.to_milli();
        // Compared as whole thousandths, so nothing may be lost. With n = 3, gap 10 and width 535
        // the tracks share 535000 − 20000 = 515000: each gets 171666, and the 2 left over go to
        // the first two, giving 171.667, 171.667 and 171.666.
        EXPECT_EQ(sum + pt(gap).to_milli() * static_cast<std::int64_t>(n - 1), pt(width).to_milli());
        // Widths differ by at most a thousandth; the wider ones come first.
        EXPECT_LE(line.main_sizes.front().to_milli() - line.main_sizes.back().to_milli(), 1);
      }
    }
  }
}

TEST(FlexSizing, GapsWiderThanTheRowLeaveNothingToGrow) {
  Fakes f;
  std::vector<FlexItem> items;
  for (int i = 0; i < 3; ++i) items.push_back(item(f.box("g", 0, 10), 1.f));
  // Two gaps of 80 take 160 of the 100 points. The −60 that remains has to count as 0, or the
  // growing items would come out with negative widths.
  const FlexLayout l = *flex(std::move(items), {.gap = 80}).layout(LayoutContext{}, pt(100), kU);
  EXPECT_EQ(mains(l.main_sizes), (std::vector<double>{0, 0, 0}));
}

TEST(FlexSizing, AutomaticBaseIsTheWholeWidthShrinkOrNot) {
  Fakes f;
  FakeSpec s;
  s.preferred = 900;
  // The bases are 900 + 40 = 940 in a row of 300. Of the 640 too many the narrow item gives its 40
  // and ends at 0, so the row still overflows by 600 in both rounds.
  for (const float shrink : {0.f, 1.f}) {
    std::vector<FlexItem> items;
    items.push_back(item(f.box(s)));
    items.back().flex_shrink = shrink;
    items.push_back(item(f.box("narrow", 40, 10)));  // no preferred width: its wrap decides
    const FlexLayout l = *flex(std::move(items)).layout(LayoutContext{}, pt(300), kU);
    // An item starts from its whole width; one that may not shrink keeps
    // it and overflows the row, one that may is no narrower than that at its
    // minimum and keeps it too. Either way the other gives way.
    EXPECT_EQ(mains(l.main_sizes), (std::vector<double>{900, 0}));
  }
}

// Items that overflow the row shrink in proportion to flex-shrink × base,
// never below their min-content width; what one cannot give, the others do.
TEST(FlexSizing, OverflowingItemsShrink) {
  Fakes f;
  // The floor for shrinking: an item that reaches it stops there and passes the remainder on to
  // the others.
  struct Spec {
    double preferred;
    double min_content;
    float shrink = 1.f;
  };
  struct Case {
    const char* name;
    std::vector<Spec> items;
    double width, gap;
    std::vector<double> expected;
  };
  // In the first case 400 points stand in 300, and the 100 too many split 300 : 100 into 75 and
  // 25. In the second the weights are 200 × 1 and 200 × 3, so 25 and 75 go. In the third the wide
  // item can give 20 instead of 75, and the other gives the remaining 80. With both held, 250 + 90
  // = 340 stays wider than the row. Gaps do not shrink: 400 + 20 − 300 = 120 comes off the items,
  // 60 each.
  const std::vector<Case> cases = {
      {"by their bases", {{300, 0}, {100, 0}}, 300, 0, {225, 75}},
      {"by their factors", {{200, 0, 1.f}, {200, 0, 3.f}}, 300, 0, {175, 125}},
      {"held at min-content", {{300, 280}, {100, 0}}, 300, 0, {280, 20}},
      {"all at min-content", {{300, 250}, {100, 90}}, 300, 0, {250, 90}},
      {"shrink 0 keeps its width", {{200, 0, 0.f}, {200, 0}}, 300, 0, {200, 100}},
      {"gaps take their room", {{200, 0}, {200, 0}}, 300, 20, {140, 140}},
      {"fits: nothing shrinks", {{100, 0}, {100, 0}}, 300, 0, {100, 100}},
  };
  for (const Case& c : cases) {
    std::vector<FlexItem> items;
    for (const Spec& spec : c.items) {
      FakeSpec s;
      s.preferred = spec.preferred;
      s.min_content = spec.min_content;
      items.push_back(item(f.box(s)));
      items.back().flex_shrink = spec.shrink;
    }
    const FlexFlowable row = flex(std::move(items), {.gap = c.gap});
    EXPECT_EQ(mains(row.layout(LayoutContext{}, pt(c.width), kU)->main_sizes), c.expected) << c.name;
  }
  // A line of a wrapping row holding one item wider than the row.
  FakeSpec wide;
  wide.preferred = 500;
  wide.min_content = 100;
  std::vector<FlexItem> one;
  one.push_back(item(f.box(wide)));
  const FlexFlowable lines = flex(std::move(one), {.wrap = FlexWrap::Wrap});
  // place_line is handed the indices of a line directly, without build_lines. The item gives up
  // 200 to reach the row's width, which is still above its minimum of 100; being alone on the line
  // does not let it overflow.
  EXPECT_EQ(mains(lines.place_line(LayoutContext{}, {0}, pt(300), kU).main_sizes), (std::vector<double>{300}));
}

TEST(FlexSizing, ColumnIgnoresGrowAndBasis) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 0, 30), 1.f, len(500)));
  items.push_back(item(f.box("b", 0, 20), 2.f));
  // Were the basis used, the first item would be 500 high. The heights are those of the boxes
  // instead, and the total is 30 + 5 + 20 = 55.
  const FlexLayout l = *flex(std::move(items), {.direction = FlexDirection::Column, .gap = 5}).layout(LayoutContext{}, pt(200), kU);
  EXPECT_EQ(l.kind, FlexLayoutKind::Column);
  ASSERT_EQ(l.item_sizes.size(), 2u);
  EXPECT_EQ(as_pt(l.item_sizes[0].height), 30);
  EXPECT_EQ(as_pt(l.item_sizes[1].height), 20);
  EXPECT_EQ(as_pt(l.height), 55);
  // A column has no lines, so the count stays empty instead of being 1.
  EXPECT_FALSE(l.line_count.has_value());
}

// A bounded height is reported whenever the content fits in it; taller
// content reports its own extent (so holders see it does not fit).
TEST(FlexRecord, ReportedHeight) {
  Fakes f;
  struct Case {
    FlexSpec spec;
    double avail;
    double expected;
  };
  const std::vector<Case> cases = {
      {{}, 500, 500},
      {{}, 1e9, 50},
      {{}, 0, 50},
      {{}, 30, 50},
      {{.direction = FlexDirection::Column}, 500, 500},
      {{.direction = FlexDirection::Column}, 80, 100},
      {{.wrap = FlexWrap::Wrap}, 500, 500},
      {{.wrap = FlexWrap::Wrap}, 20, 100},  // two lines of full-width boxes
  };
  for (const Case& c : cases) {
    std::vector<FlexItem> items;
    items.push_back(item(f.box("a", 0, 50)));
    items.push_back(item(f.box("b", 0, 50)));
    const FlexFlowable box = flex(std::move(items), c.spec);
    // 1e9 in the table stands for the unbounded height. That one is not reported back; the row
    // then gives its content height of 50.
    const Pt avail = c.avail >= 1e9 ? kU : pt(c.avail);
    EXPECT_EQ(as_pt(box.wrap(LayoutContext{}, pt(300), avail).height), c.expected)
        << static_cast<int>(c.spec.direction) << "/" << static_cast<int>(c.spec.wrap) << " at " << c.avail;
    // The width is the offered 300 whether or not the height fits.
    EXPECT_EQ(as_pt(box.wrap(LayoutContext{}, pt(300), avail).width), 300);
  }
}

TEST(FlexRecord, EmptyWrapsToZero) {
  const FlexFlowable box = flex({});
  // A container with items would report the offered 500 back; with none, both sides stay zero.
  EXPECT_EQ(box.wrap(LayoutContext{}, pt(300), pt(500)), Size{});
}

TEST(FlexRecord, ConstructionClampsGrowAndShrink) {
  Fakes f;
  std::vector<FlexItem> items;
  // NaN needs its own case because ordered comparisons with it are false: a clamp written as
  // std::max(v, 0.0f) would let it through.
  for (float v : {-1.0f, std::nanf(""), 2.5f}) {
    FlexItem i = item(f.box("x", 0, 10), v);
    i.flex_shrink = v;
    items.push_back(std::move(i));
  }
  items.push_back(FlexItem{});  // no child
  const FlexFlowable box = flex(std::move(items));
  // Four items went in and the one without a child was dropped. The assertion ends the test before
  // items are read by index.
  ASSERT_EQ(box.items.size(), 3u);
  EXPECT_EQ(box.items[0].flex_grow, 0.0f);
  EXPECT_EQ(box.items[1].flex_grow, 0.0f);
  EXPECT_EQ(box.items[1].flex_shrink, 0.0f);
  EXPECT_EQ(box.items[2].flex_grow, 2.5f);
  EXPECT_EQ(box.pagination(), BreakProps{});
  EXPECT_EQ(box.type_name(), "quirevane::flowable::FlexFlowable");
  EXPECT_FALSE(box.preferred_width().has_value());
}

TEST(FlexRecord, CacheSharedByClonesNotByHalves) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 0, 60)));
  FakeSpec lines;
  lines.label = "p";
  lines.height = 60;
  lines.line_height = 10;
  items.push_back(item(f.box(lines)));
  const FlexFlowable box = flex(std::move(items), {.direction = FlexDirection::Column});

  const Size first = box.wrap(LayoutContext{}, pt(300), kU);
  const int after_first = *f.wraps;
  // One wrap for each of the two items. From here on, an unchanged counter means the kept layout
  // gave the answer.
  EXPECT_EQ(after_first, 2);
  EXPECT_EQ(box.wrap(LayoutContext{}, pt(300), kU), first);
  EXPECT_EQ(*f.wraps, after_first);
  // Same thousandth, same entry.
  box.wrap(LayoutContext{}, pt(300.0004), kU);
  EXPECT_EQ(*f.wraps, after_first);

  const FlowablePtr copy = box.clone_box();
  EXPECT_EQ(copy->wrap(LayoutContext{}, pt(300), kU), first);
  EXPECT_EQ(*f.wraps, after_first);

  // The cut goes through the second item: the first takes 60 of the 80 points, and the 20 left
  // hold two lines of 10. The half thus has different content from the whole, and a shared entry
  // would give it the size of the whole container.
  auto parts = box.split(LayoutContext{}, pt(300), pt(80));
  ASSERT_TRUE(parts);
  const int before_half = *f.wraps;
  parts->first->wrap(LayoutContext{}, pt(300), kU);
  EXPECT_GT(*f.wraps, before_half);
  // Alternating sizes measure every time: one entry only.
  const int before_alt = *f.wraps;
  box.wrap(LayoutContext{}, pt(200), kU);
  box.wrap(LayoutContext{}, pt(300), kU);
  // Width 200 pushes out the entry for 300, so going back to 300 measures again: two items at two
  // widths make 4 wraps. Keeping more than one entry would change this count.
  EXPECT_EQ(*f.wraps, before_alt + 4);
}

// The container measures, cuts and draws its items' boxes through copies:
// every item lives as long as the container's last part, so a layout kept
// by each box would stay for the whole container. Long lists take the
// shared measures, short ones the plain path; both leave the boxes bare.
TEST(FlexRecord, ItemBoxesKeepNoLayout) {
  struct Case {
    const char* name;
    FlexSpec spec;
    int count;
  };
  const Case cases[] = {
      {"wrapping row, shared lines", {.wrap = FlexWrap::Wrap}, 200},
      {"wrapping row", {.wrap = FlexWrap::Wrap}, 6},
      {"single-line row", {}, 6},
      {"column, shared heights", {.direction = FlexDirection::Column}, 200},
      {"stretched row", {.align = style::AlignItems::Stretch}, 3},
  };
  for (const Case& c : cases) {
    Fakes f;
    // Pointers to the very boxes the container holds, kept so that their caches can be read after
    // it has been cut and drawn.
    std::vector<std::shared_ptr<const ContainerFlowable>> boxes;
    std::vector<FlexItem> items;
    for (int i = 0; i < c.count; ++i) {
      std::vector<FlowablePtr> inner;
      inner.push_back(f.box("b" + std::to_string(i), 30, 10 + i % 3));
      auto box = std::make_shared<const ContainerFlowable>(std::move(inner), pt(12), pt(12));
      boxes.push_back(box);
      FlexItem it;
      it.child = box;
      items.push_back(std::move(it));
    }
    const FlexFlowable whole = flex(std::move(items), c.spec);
    const LayoutContext ctx;
    const Size size = whole.wrap(ctx, pt(200), pt(120));
    canvas::Canvas canvas(pt(600), pt(800));
    std::unique_ptr<const Flowable> rest;
    const Flowable* part = &whole;
    // The loop normally ends at the break, when split has nothing more to cut. The cap stops it
    // should a cut make no progress.
    for (int page = 0; page < 200; ++page) {
      auto parts = part->split(ctx, pt(200), pt(120));
      if (!parts) break;
      parts->first->wrap(ctx, pt(200), pt(120));
      parts->first->draw(ctx, canvas, Pt(), Pt(), pt(200), pt(120));
      // From the second round on, rest owns what part points to. Moving the new remainder in
      // destroys the part just cut, so part has to be set again straight after, before it is used.
      rest = std::move(parts->rest);
      part = rest.get();
    }
    // The loop draws first parts, so the last remainder is still to be drawn, or the whole
    // container if nothing was cut.
    part->draw(ctx, canvas, Pt(), Pt(), pt(200), size.height);
    // Boxes that were not reached would have bare caches too; the log shows that drawing did get
    // to them.
    EXPECT_FALSE(f.log->entries.empty()) << c.name;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      ContainerLayoutCache* cache = boxes[i]->layout_cache.peek();
      // A box whose cache was not created holds no layout and passes. For the others the slot
      // itself must be empty.
      if (cache == nullptr) continue;
      EXPECT_TRUE(cache->with([](ContainerLayoutSlot& slot) { return slot == nullptr; }).value_or(true))
          << c.name << " item " << i;
    }
  }
}

TEST(FlexRecord, CountsRecords) {
  Fakes f;
  // Has to exist before the first wrap, since the records of all four wraps are read from it.
  test::PerfCapture perf;
  flex({}).wrap(LayoutContext{}, pt(100), kU);
  std::vector<FlexItem> row;
  row.push_back(item(f.box("a", 0, 10)));
  row.push_back(item(f.box("b", 0, 10)));
  flex(std::move(row)).wrap(LayoutContext{}, pt(100), kU);
  std::vector<FlexItem> col;
  col.push_back(item(f.box("c", 0, 10)));
  flex(std::move(col), {.direction = FlexDirection::Column}).wrap(LayoutContext{}, pt(100), kU);
  std::vector<FlexItem> wrapping;
  wrapping.push_back(item(f.box("w1", 80, 10)));
  wrapping.push_back(item(f.box("w2", 80, 10)));
  flex(std::move(wrapping), {.wrap = FlexWrap::Wrap}).wrap(LayoutContext{}, pt(100), kU);

  const auto records = perf.records();
  const auto counts = test::named(records, "perf.counts", "layout.flex.counts");
  // Four wraps but three count records: the empty container writes none, although it still has its
  // span among the four checked at the end.
  ASSERT_EQ(counts.size(), 3u);
  // The line count is 1 for a single-line row, 2 where 80 + 80 does not fit in 100, and left out
  // of the record for a column.
  EXPECT_EQ(counts[0]["counts"], (nlohmann::json{{"items", 2}, {"lines", 1}}));
  EXPECT_EQ(counts[1]["counts"], (nlohmann::json{{"items", 1}}));
  EXPECT_EQ(counts[2]["counts"], (nlohmann::json{{"items", 2}, {"lines", 2}}));
  EXPECT_EQ(counts[0]["doc_id"], 7);
  EXPECT_EQ(test::named(records, "perf.span", "layout.flex.wrap").size(), 4u);
}

}  // namespace
}  // namespace qv::layout

namespace qv::layout {
namespace {

using namespace testing;

// Rows nested in containers, as the story builder makes them; the leaf of
// every level counts its wraps.
FlowablePtr nested(int depth, const std::vector<std::shared_ptr<std::atomic<int>>>& counters, int level = 0) {
  // A level holds its own leaf and, except at the deepest, the next level as a growing item beside
  // it. Counters are picked by level, so there must be at least depth of them.
  std::vector<FlexItem> items;
  FakeSpec leaf;
  leaf.width = 40;
  leaf.height = 10;
  items.push_back(item(std::make_unique<FakeBox>(leaf, nullptr, counters[static_cast<std::size_t>(level)])));
  if (level + 1 < depth) items.push_back(item(nested(depth, counters, level + 1), 1.f));
  std::vector<FlowablePtr> children;
  children.push_back(std::make_unique<FlexFlowable>(flex(std::move(items), {.wrap = style::FlexWrap::Wrap})));
  return std::make_unique<ContainerFlowable>(std::move(children), pt(12), pt(12));
}

TEST(FlexNesting, ChildLayoutsGrowLinearlyWithDepth) {
  constexpr int kDepth = 8;
  std::vector<std::shared_ptr<std::atomic<int>>> counters;
  for (int i = 0; i < kDepth; ++i) counters.push_back(std::make_shared<std::atomic<int>>(0));
  const FlowablePtr root = nested(kDepth, counters);
  const Size s = root->wrap(LayoutContext{}, pt(500), pt(700));
  canvas::Canvas canvas(pt(600), pt(800));
  // Drawn as well as wrapped, so that wraps made while placing the rows count against the limit
  // below too.
  root->draw(LayoutContext{}, canvas, Pt(), Pt(), pt(500), s.height);
  std::string per_level;
  for (int i = 0; i < kDepth; ++i) per_level += std::to_string(counters[static_cast<std::size_t>(i)]->load()) + " ";
  RecordProperty("leaf_wraps_per_level", per_level);
  // Level i may be wrapped up to 4 × i times more than the outermost leaf, so 28 more at level 7.
  // If the work doubled with every level, that leaf would be wrapped 2^7 = 128 times as often, far
  // over the limit.
  for (int i = 1; i < kDepth; ++i) {
    EXPECT_LE(counters[static_cast<std::size_t>(i)]->load(), counters[0]->load() + 4 * i) << per_level;
  }
}

}  // namespace
}  // namespace qv::layout
