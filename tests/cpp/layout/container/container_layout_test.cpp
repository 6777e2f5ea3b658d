/*
 * Checks the widths, heights, child slots and draw positions a container works out from its box
 * style and its children. The table tests build a fresh container per row and compare its layout
 * with numbers in points; most rows change the box through edit_box first. Probe children of known
 * height serve as content, and a shared counter shows whether a child was measured. The last test
 * also reads the draw commands, so measured height and painted positions are held to the same
 * margins.
 */
#include <gtest/gtest.h>

#include <functional>

#include "container_support.h"

namespace qv::layout::testing {
namespace {

using style::BoxSizing;

// Edge arrays run top, right, bottom, left, so index 3 is the left margin and index 1 the right
// one.
TEST(ContainerMetrics, WidthsAndAutomaticMargins) {
  struct Case {
    const char* what;
    std::function<void(ContainerFlowable&)> setup;
    double available;
    double margin_left, margin_right, content_width, border_box_width;
  };
  const Case cases[] = {
      {"auto width fills", [](auto&) {}, 500, 0, 0, 500, 500},
      {"auto margins share the odd thousandth",
       [](auto& c) {
         c.edit_box().width = len(100);
         c.edit_box().margin[1] = c.edit_box().margin[3] = Length::auto_();
       },
       301, 100.5, 100.5, 100, 100},
      {"left margin takes the larger half",
       [](auto& c) {
         // Only 0.001 pt is free and it is not halved: the left margin takes all of it and the
         // right gets 0, so the widths still add up to 100.001.
         c.edit_box().width = len(100);
         c.edit_box().margin[1] = c.edit_box().margin[3] = Length::auto_();
       },
       100.001, 0.001, 0, 100, 100},
      {"right auto takes the free space",
       [](auto& c) {
         c.edit_box().width = len(100);
         c.edit_box().margin[3] = len(10);
         c.edit_box().margin[1] = Length::auto_();
       },
       300, 10, 190, 100, 100},
      {"left auto takes the free space",
       [](auto& c) {
         c.edit_box().width = len(100);
         c.edit_box().margin[1] = len(10);
         c.edit_box().margin[3] = Length::auto_();
       },
       300, 190, 10, 100, 100},
      {"given margins are never adjusted",
       [](auto& c) {
         // 10 + 100 + 10 leaves 180 pt of the 300 unused; with no auto margin to take it, the
         // margin box stays 120 pt wide.
         c.edit_box().width = len(100);
         c.edit_box().margin[1] = c.edit_box().margin[3] = len(10);
       },
       300, 10, 10, 100, 100},
      {"over-constrained keeps its margins",
       [](auto& c) {
         // Nothing is free, as 10 + 400 is past 300, so the auto margin becomes 0 instead of -110.
         c.edit_box().width = len(400);
         c.edit_box().margin[1] = Length::auto_();
         c.edit_box().margin[3] = len(10);
       },
       300, 10, 0, 400, 400},
      {"border box smaller than its edges",
       [](auto& c) {
         // The edges take 2 x (5 + 10) = 30 pt, more than the 20 pt border box. The content width
         // stops at 0 and the border box keeps its given 20 pt.
         c.edit_box().box_sizing = BoxSizing::BorderBox;
         c.edit_box().width = len(20);
         c.edit_box().border_width[1] = c.edit_box().border_width[3] = len(5);
         c.edit_box().padding[1] = c.edit_box().padding[3] = len(10);
       },
       300, 0, 0, 0, 20},
      {"content box adds its edges",
       [](auto& c) {
         c.edit_box().width = len(100);
         c.edit_box().border_width[1] = c.edit_box().border_width[3] = len(5);
         c.edit_box().padding[1] = c.edit_box().padding[3] = len(10);
       },
       300, 0, 0, 100, 130},
      {"max width caps", [](auto& c) { c.edit_box().width = len(100), c.edit_box().max_width = len(80); }, 300, 0, 0,
       80, 80},
      {"min width wins over max",
       [](auto& c) {
         // The maximum cuts 100 to 80 first and the minimum then raises it to 120; in the other
         // order the result would be 80.
         c.edit_box().width = len(100);
         c.edit_box().max_width = len(80);
         c.edit_box().min_width = len(120);
       },
       300, 0, 0, 120, 120},
      {"border-box max width",
       [](auto& c) {
         c.edit_box().box_sizing = BoxSizing::BorderBox;
         c.edit_box().width = len(100);
         c.edit_box().padding[3] = len(10);
         c.edit_box().max_width = len(50);
       },
       300, 0, 0, 40, 50},
      {"percentages of the available width",
       [](auto& c) {
         // Half of 400 is 200. The percentage padding is on the top edge, so it must leave both
         // widths alone.
         c.edit_box().width = Length::percent(0.5f);
         c.edit_box().padding[0] = Length::percent(0.1f);
       },
       400, 0, 0, 200, 200},
      {"inherit width is a given zero", [](auto& c) { c.edit_box().width = Length::inherit(); }, 300, 0, 0, 0, 0},
      {"inherit max width is none", [](auto& c) { c.edit_box().max_width = Length::inherit(); }, 300, 0, 0, 300, 300},
      {"auto width never negative", [](auto& c) { c.edit_box().padding[1] = c.edit_box().padding[3] = len(200); }, 300,
       0, 0, 0, 400},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ContainerFlowable c = container();
    t.setup(c);
    const BoxMetrics m = c.resolve_box_metrics(pt(t.available));
    EXPECT_EQ(m.margin_left, pt(t.margin_left));
    EXPECT_EQ(m.margin_right, pt(t.margin_right));
    EXPECT_EQ(m.content_width, pt(t.content_width));
    EXPECT_EQ(m.border_box_width, pt(t.border_box_width));
    // The full layout has to agree with the metrics: its margin-box width is both margins plus the
    // border box, even past the available width, as in the row with 10 + 400 + 0 = 410.
    const ContainerLayout l = *c.layout_children(LayoutContext{}, pt(t.available), pt(500));
    EXPECT_EQ(l.margin_box_width, pt(t.margin_left + t.border_box_width + t.margin_right));
  }
}

TEST(ContainerLayout, HeightsAndLimits) {
  struct Case {
    const char* what;
    std::function<void(ContainerFlowable&)> setup;
    double available_height;  // 0: unbounded
    // child_avail is the height offered to the children: the given content height when there is
    // one, unbounded otherwise.
    double content_height, border_box_height, child_avail;
    // The containing block's height is definite (the holder's height is given).
    bool definite = true;
  };
  // A marker for the table, turned into kUnboundedHeight when compared and never used as a length
  // itself.
  const double unbounded = 1e9;
  const Case cases[] = {
      {"children decide", [](auto&) {}, 500, 30, 30, unbounded},
      {"50% of an unbounded height is not given", [](auto& c) { c.edit_box().height = Length::percent(0.5f); }, 0, 30,
       30, unbounded},
      {"50% of 400 pt", [](auto& c) { c.edit_box().height = Length::percent(0.5f); }, 400, 200, 200, 200},
      // Room on a page is no containing block's height: the percentage is auto.
      {"50% of an auto height is auto", [](auto& c) { c.edit_box().height = Length::percent(0.5f); }, 400, 30, 30,
       unbounded, false},
      {"percentage limits of an auto height are none",
       [](auto& c) {
         // Of the 400 pt of room these would be a 200 pt minimum and a 4 pt maximum. Neither
         // applies, so the children's 30 pt stand.
         c.edit_box().min_height = Length::percent(0.5f);
         c.edit_box().max_height = Length::percent(0.01f);
       },
       400, 30, 30, unbounded, false},
      {"calc with a percentage and no bound",
       [](auto& c) {
         // The percentage has nothing to resolve against, so the whole calc counts as auto; its
         // fixed 10 pt part is not kept as a height.
         c.edit_box().height = Length::calc({pt(10), 0.5f, 0, 0});
       },
       0, 30, 30, unbounded},
      {"given height underfilled", [](auto& c) { c.edit_box().height = len(10); }, 500, 10, 10, 10},
      {"border-box height leaves the content box",
       [](auto& c) {
         c.edit_box().box_sizing = BoxSizing::BorderBox;
         c.edit_box().height = len(100);
         c.edit_box().border_width[0] = c.edit_box().border_width[2] = len(5);
         c.edit_box().padding[0] = c.edit_box().padding[2] = len(10);
       },
       500, 70, 100, 70},
      {"content-box height adds the edges",
       [](auto& c) {
         c.edit_box().height = len(100);
         c.edit_box().border_width[0] = len(5);
         c.edit_box().padding[2] = len(10);
       },
       500, 100, 115, 100},
      {"max height caps the children", [](auto& c) { c.edit_box().max_height = len(20); }, 500, 20, 20, unbounded},
      {"min height over max height",
       [](auto& c) {
         // The children's 30 pt are cut to 20, then raised to 80. The limits shape the box alone:
         // the children are still offered an unbounded height.
         c.edit_box().max_height = len(20);
         c.edit_box().min_height = len(80);
       },
       500, 80, 80, unbounded},
      {"percentage min height without a bound is none",
       [](auto& c) { c.edit_box().min_height = Length::percent(1.0f); }, 0, 30, 30, unbounded},
      {"border-box min height",
       [](auto& c) {
         // The 50 pt minimum covers the border box, so the content minimum is 50 - 10 = 40, which
         // lifts the children's 30.
         c.edit_box().box_sizing = BoxSizing::BorderBox;
         c.edit_box().min_height = len(50);
         c.edit_box().padding[0] = len(10);
       },
       500, 40, 50, unbounded},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<FlowablePtr> kids;
    kids.push_back(probe_box(10, "a"));
    kids.push_back(probe_box(20, "b"));
    ContainerFlowable c = container(std::move(kids));
    t.setup(c);
    const Pt v = t.available_height == 0 ? kUnboundedHeight : pt(t.available_height);
    // The bound and its definiteness are passed separately, and a percentage height needs both: it
    // is auto with no bound, and also with a bound that is not definite.
    const ContainerLayout l = *c.layout_children(LayoutContext{}.with_percent_heights(t.definite), pt(300), v);
    EXPECT_EQ(l.content_height, pt(t.content_height));
    EXPECT_EQ(l.border_box_height, pt(t.border_box_height));
    EXPECT_EQ(l.child_avail_height, t.child_avail == unbounded ? kUnboundedHeight : pt(t.child_avail));
    ASSERT_EQ(l.child_slots.size(), 2u);
    EXPECT_EQ(l.child_slots[1].height, pt(20));  // limits change no child
  }
}

TEST(ContainerLayout, ForcedBreaksAddAPageEach) {
  const auto with = [](style::BreakValue before, style::BreakValue after) {
    BreakProps p;
    p.break_before = before;
    p.break_after = after;
    return p;
  };
  using style::BreakValue;
  struct Case {
    const char* what;
    std::vector<BreakProps> props;  // per child, 10 pt each
    double available;               // 0: unbounded
    bool given_height;
    double content_height;
  };
  const BreakProps none;
  // Each forced value at an inner boundary adds one page of the available height to the 20 pt of
  // children: 20 + 700 = 720, and with one on either side of the boundary 20 + 2 x 700 = 1420.
  // Without a bound a page counts as 14400 pt.
  const Case cases[] = {
      {"break after the first, bounded", {with(BreakValue::Auto, BreakValue::Page), none}, 700, false, 720},
      {"unbounded counts the largest page side", {with(BreakValue::Auto, BreakValue::Page), none}, 0, false, 14420},
      {"both sides of one boundary", {with(BreakValue::Auto, BreakValue::Left), with(BreakValue::Right,
       BreakValue::Auto)}, 700, false, 1420},
      {"outer edges do not count", {with(BreakValue::Page, BreakValue::Auto), with(BreakValue::Auto,
       BreakValue::Page)}, 700, false, 20},
      {"avoid is no break", {with(BreakValue::Auto, BreakValue::Avoid), none}, 700, false, 20},
      {"a given height adds nothing", {with(BreakValue::Auto, BreakValue::Page), none}, 700, true, 50},
      {"tiny bound counts 1 pt", {with(BreakValue::Auto, BreakValue::Always), none}, 0.5, false, 21},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<FlowablePtr> kids;
    for (const auto& p : t.props) {
      ProbeSpec s;
      s.props = p;
      kids.push_back(probe(s));
    }
    ContainerFlowable c = container(std::move(kids));
    if (t.given_height) c.edit_box().height = len(50);
    const Pt v = t.available == 0 ? kUnboundedHeight : pt(t.available);
    EXPECT_EQ(c.layout_children(LayoutContext{}, pt(300), v)->content_height, pt(t.content_height));
  }
}

TEST(ContainerLayout, AbsoluteChildrenTakeNoRoomAndAreNotAsked) {
  auto wraps = std::make_shared<std::atomic<int>>(0);
  ProbeSpec abs;
  abs.absolute = true;
  // Tall enough to show in the 20 pt total if the child were counted; its break would likewise add
  // the 700 pt bound.
  abs.height = 500;
  abs.props.break_before = style::BreakValue::Page;  // out of flow: not a boundary
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(10, "a"));
  kids.push_back(probe(abs, wraps));
  kids.push_back(probe_box(10, "b"));
  const ContainerFlowable c = container(std::move(kids));
  const ContainerLayout l = *c.layout_children(LayoutContext{}, pt(300), pt(700));
  EXPECT_EQ(l.content_height, pt(20));
  EXPECT_EQ(*wraps, 0);
  // The absolute child keeps a slot, so slot indexes still match child indexes.
  ASSERT_EQ(l.child_slots.size(), 3u);
  EXPECT_FALSE(l.child_slots[1].in_flow);
  EXPECT_TRUE(l.child_slots[2].in_flow);
}

// Neighbouring margins do not collapse: 10 + 10 + 20 + 10 = 50, where keeping just the larger
// margin would give 40.
TEST(ContainerLayout, MarginsOfNeighbouringContainersAdd) {
  std::vector<FlowablePtr> a_kids;
  a_kids.push_back(probe_box(10, "a"));
  ContainerFlowable a = container(std::move(a_kids));
  a.edit_box().margin[2] = len(10);
  std::vector<FlowablePtr> b_kids;
  b_kids.push_back(probe_box(10, "b"));
  ContainerFlowable b = container(std::move(b_kids));
  b.edit_box().margin[0] = len(20);
  std::vector<FlowablePtr> kids;
  kids.push_back(std::make_unique<ContainerFlowable>(std::move(a)));
  kids.push_back(std::make_unique<ContainerFlowable>(std::move(b)));
  const ContainerFlowable outer = container(std::move(kids));
  EXPECT_EQ(outer.wrap(LayoutContext{}, pt(300), pt(500)).height, pt(50));
  const auto commands = draw_commands(outer, 0, 100, 300, 500);
  std::vector<Pt> ys;
  // The y of each drawn string tells where a child landed; other commands are skipped.
  for (const auto& c : commands)
    if (const auto* s = c.get_if<cmd::DrawString>()) ys.push_back(s->y);
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_EQ(ys[0], pt(100));
  EXPECT_EQ(ys[1], pt(140));  // 10 pt of box, then 10 + 20 pt of margins
}

}  // namespace
}  // namespace qv::layout::testing
