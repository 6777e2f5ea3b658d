// Flex drawing: justify-content, align-items / align-self and align-content.

#include <gtest/gtest.h>

#include "flex_support.h"
#include "layout/flex/flex.h"

namespace qv::layout {
namespace {

using namespace testing;
using style::AlignItems;
using style::FlexDirection;
using style::FlexWrap;
using style::JustifyContent;

// An origin away from zero, so that a draw which ignores its x or y shows up. xs() and ys()
// subtract it again, which makes expected positions relative to the container.
const Pt kX = pt(50), kY = pt(70);

std::vector<double> xs(const DrawLog& log) {
  std::vector<double> out;
  for (const Drawn& d : log.entries) out.push_back(as_pt(d.x.sub(kX)));
  return out;
}

std::vector<double> ys(const DrawLog& log) {
  std::vector<double> out;
  for (const Drawn& d : log.entries) out.push_back(as_pt(d.y.sub(kY)));
  return out;
}

// Free space is 400 minus the items and gaps, and the justify share comes on top of the gap. For
// 100, 90, 90 with gap 10, 100 pt are free: SpaceBetween adds 50 between items, so the second
// starts at 100 + 10 + 50 = 160. SpaceEvenly cuts the same 100 into four parts of 25 and starts
// the items at 25, 160 and 285. SpaceAround puts half a share, 16.667, before the first. A lone
// item under SpaceBetween stays at the start.
TEST(FlexDraw, SingleLineDistribution) {
  struct Case {
    JustifyContent justify;
    std::vector<double> widths;
    double gap;
    std::vector<double> expected_x;
  };
  // 400 pt row; non-flexible items.
  const std::vector<Case> cases = {
      {JustifyContent::FlexStart, {100}, 0, {0}},
      {JustifyContent::FlexEnd, {100}, 0, {300}},
      {JustifyContent::Center, {100}, 0, {150}},
      {JustifyContent::SpaceBetween, {100}, 0, {0}},
      // 100 pt free after three items and two gaps of 10.
      {JustifyContent::SpaceBetween, {100, 90, 90}, 10, {0, 160, 310}},
      // 100 pt free, gap 0: p = 33.333.
      {JustifyContent::SpaceAround, {100, 100, 100}, 0, {16.667, 150, 283.333}},
      {JustifyContent::SpaceEvenly, {100, 100, 100}, 0, {25, 150, 275}},
      {JustifyContent::SpaceEvenly, {100, 90, 90}, 10, {25, 160, 285}},
  };
  for (const Case& c : cases) {
    // New fakes for each case, so the log holds the draws of this row alone.
    Fakes f;
    std::vector<FlexItem> items;
    for (double w : c.widths) items.push_back(item(f.box("b", w, 10)));
    const FlexFlowable row = flex(std::move(items), {.justify = c.justify, .gap = c.gap});
    canvas::Canvas canvas(pt(600), pt(800));
    row.draw(LayoutContext{}, canvas, kX, kY, pt(400), pt(100));
    // Compared exactly, which is why the thirds are written out to the thousandth of a point.
    EXPECT_EQ(xs(*f.log), c.expected_x) << static_cast<int>(c.justify) << " n=" << c.widths.size();
  }
}

TEST(FlexDraw, FlexibleItemSwitchesSpaceDistributionOff) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 100, 10)));
  items.push_back(item(f.box("b", 0, 10), 1.f));
  items.push_back(item(f.box("c", 100, 10)));
  const FlexFlowable row = flex(std::move(items), {.justify = JustifyContent::SpaceBetween, .gap = 10});
  canvas::Canvas canvas(pt(600), pt(800));
  row.draw(LayoutContext{}, canvas, kX, kY, pt(400), pt(100));
  // The flexible item takes all that is left, 400 - 200 - 20 = 180, so SpaceBetween has nothing to
  // hand out and only the gaps separate the items: 100 + 10 = 110, then 110 + 180 + 10 = 300.
  EXPECT_EQ(xs(*f.log), (std::vector<double>{0, 110, 300}));
  EXPECT_EQ(as_pt(f.log->entries[1].width), 180);
}

TEST(FlexDraw, CrossAlignment) {
  struct Case {
    AlignItems align_items;
    // Either kAlignSelfAuto, which leaves the choice to the container's align_items, or an
    // AlignItems value cast to a byte, which overrides it.
    std::uint8_t align_self;
    double height;
    // Distance from the top of the line: FlexEnd gives 50 - 20 = 30 and Center gives (50 - 31) / 2
    // = 9.5.
    double expected_dy;
  };
  // Line 50 pt high: the tallest item.
  const std::vector<Case> cases = {
      {AlignItems::FlexEnd, kAlignSelfAuto, 20, 30},
      {AlignItems::FlexStart, static_cast<std::uint8_t>(AlignItems::FlexEnd), 20, 30},
      {AlignItems::FlexEnd, static_cast<std::uint8_t>(AlignItems::FlexStart), 20, 0},
      {AlignItems::Center, kAlignSelfAuto, 31, 9.5},
      {AlignItems::Stretch, kAlignSelfAuto, 20, 0},
      {AlignItems::Center, kAlignSelfAuto, 50, 0},
  };
  for (const Case& c : cases) {
    Fakes f;
    std::vector<FlexItem> items;
    items.push_back(item(f.box("tall", 100, 50)));
    items.push_back(item(f.box("probe", 100, c.height), 0.f, std::nullopt, c.align_self));
    std::vector<FlexItem> lines_items;
    const FlexFlowable row = flex(std::move(items), {.wrap = FlexWrap::Wrap, .align = c.align_items});
    canvas::Canvas canvas(pt(600), pt(800));
    // The slot is as high as the line, so no cross space is left over that could move the line
    // itself.
    row.draw(LayoutContext{}, canvas, kX, kY, pt(400), pt(50));
    const Drawn* d = f.log->find("probe");
    // Fatal, because the checks below dereference the entry.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(as_pt(d->y.sub(kY)), c.expected_dy) << static_cast<int>(c.align_items) << "/" << int(c.align_self);
    // Every item gets the whole cross extent.
    EXPECT_EQ(as_pt(d->height), 50);
  }
}

TEST(FlexDraw, CentredItemTallerThanItsLineStartsAtTheTop) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("big", 100, 80)));
  const FlexFlowable row = flex(std::move(items), {.align = AlignItems::Center});
  canvas::Canvas canvas(pt(600), pt(800));
  // The slot is smaller than the item: the content height becomes the extent.
  row.draw(LayoutContext{}, canvas, kX, kY, pt(400), pt(50));
  // Centring in the 50 pt slot would give (50 - 80) / 2 = -15, above the container. With the
  // extent raised to 80 the offset is 0.
  EXPECT_EQ(ys(*f.log), (std::vector<double>{0}));
  EXPECT_EQ(as_pt(f.log->entries[0].height), 80);
}

TEST(FlexDraw, ColumnJustifyAndCrossAlignment) {
  Fakes f;
  std::vector<FlexItem> items;
  items.push_back(item(f.box("a", 100, 60)));
  items.push_back(item(f.box("b", 100, 40), 0.f, std::nullopt, static_cast<std::uint8_t>(AlignItems::FlexEnd)));
  const FlexFlowable column =
      flex(std::move(items), {.direction = FlexDirection::Column, .justify = JustifyContent::FlexEnd});
  canvas::Canvas canvas(pt(600), pt(800));
  column.draw(LayoutContext{}, canvas, kX, kY, pt(300), pt(300));
  // The items use 60 + 40 of 300 pt, so FlexEnd pushes the first down by 200 and the second
  // follows at 260.
  EXPECT_EQ(ys(*f.log), (std::vector<double>{200, 260}));
  // Across the column, the second item's own FlexEnd places it at 300 - 100 = 200.
  EXPECT_EQ(xs(*f.log), (std::vector<double>{0, 200}));
  // The stretched item spans the column; the other is as wide as it wraps.
  ASSERT_EQ(f.log->entries.size(), 2u);
  EXPECT_EQ(as_pt(f.log->entries[0].width), 300);
  EXPECT_EQ(as_pt(f.log->entries[1].width), 100);
}

TEST(FlexDraw, AlignContentPlacesLines) {
  struct Case {
    JustifyContent content;
    std::vector<double> expected_y;
  };
  // Two lines of 40 and 60 pt leave 100 of the 200 pt free. Center puts half of it above the first
  // line, giving 50 and 50 + 40 = 90; SpaceBetween puts it all between the lines, giving 40 + 100
  // = 140.
  const std::vector<Case> cases = {
      {JustifyContent::FlexStart, {0, 40}},
      {JustifyContent::Center, {50, 90}},
      {JustifyContent::SpaceBetween, {0, 140}},
      {JustifyContent::FlexEnd, {100, 140}},
  };
  for (const Case& c : cases) {
    Fakes f;
    std::vector<FlexItem> items;
    // Two items of 300 pt cannot share a 400 pt row, so each one gets its own line.
    items.push_back(item(f.box("l1", 300, 40)));
    items.push_back(item(f.box("l2", 300, 60)));
    const FlexFlowable row = flex(std::move(items), {.wrap = FlexWrap::Wrap, .content = c.content});
    canvas::Canvas canvas(pt(600), pt(800));
    row.draw(LayoutContext{}, canvas, kX, kY, pt(400), pt(200));
    EXPECT_EQ(ys(*f.log), c.expected_y) << static_cast<int>(c.content);
  }
}

TEST(FlexDraw, EmptyContainerDrawsNothing) {
  canvas::Canvas canvas(pt(600), pt(800));
  flex({}).draw(LayoutContext{}, canvas, kX, kY, pt(400), pt(200));
  const canvas::Document doc = std::move(canvas).finish();
  // The page exists even when nothing was drawn on it. The count is checked fatally because the
  // next line indexes the first page.
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(doc.pages[0].commands.empty());
}

}  // namespace
}  // namespace qv::layout
