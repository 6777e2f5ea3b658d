#include <gtest/gtest.h>

#include <algorithm>

#include "container_support.h"
#include "layout/paginate/paginator.h"
#include "layout/paragraph/paragraph.h"

namespace qv::layout::testing {
namespace {

using style::BreakValue;

const ContainerFlowable& as_container(const FlowablePtr& f) {
  const auto* c = dynamic_cast<const ContainerFlowable*>(f.get());
  EXPECT_NE(c, nullptr);
  return *c;
}

std::vector<std::string> child_labels(const FlowablePtr& part) {
  const auto commands = draw_commands(*part, 0, 0, 300, 1000);
  return labels(commands);
}

// Three paragraphs of 100 pt each in a room of 250 pt.
TEST(ContainerSplit, CutsAtTheRoomAndSplitsTheChildThatCrossesIt) {
  std::vector<FlowablePtr> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(std::make_unique<LinesBox>("p" + std::to_string(i), 0, 10, pt(10)));
  const ContainerFlowable c = container(std::move(kids));
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  EXPECT_EQ(child_labels(parts->first).size(), 25u);  // p0, p1 and five lines of p2
  EXPECT_EQ(child_labels(parts->first).back(), "p2:4");
  const auto rest = child_labels(parts->rest);
  ASSERT_EQ(rest.size(), 5u);
  EXPECT_EQ(rest.front(), "p2:5");
  EXPECT_EQ(c.children.size(), 3u);  // the container asked is unchanged
}

// The same with real paragraphs: seven lines of 14.4 pt each.
TEST(ContainerSplit, ParagraphsSplitBetweenLines) {
  std::vector<FlowablePtr> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(std::make_unique<Paragraph>("one\ntwo\nthree\nfour\nfive\nsix\nseven"));
  const ContainerFlowable c = container(std::move(kids));
  EXPECT_EQ(c.wrap(LayoutContext{}, pt(300), pt(250)).height, pt(302.4));
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first->wrap(LayoutContext{}, pt(300), pt(250)).height, pt(244.8));  // 7 + 7 + 3 lines
  EXPECT_EQ(parts->rest->wrap(LayoutContext{}, pt(300), pt(250)).height, pt(57.6));    // 4 lines
}

TEST(ContainerSplit, AWholeChildGoesToTheRestWhenItCannotSplit) {
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(100, "a"));
  kids.push_back(probe_box(100, "b"));
  kids.push_back(probe_box(100, "c"));
  const ContainerFlowable c = container(std::move(kids));
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  EXPECT_EQ(child_labels(parts->first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(child_labels(parts->rest), (std::vector<std::string>{"c"}));
}

// A box taller than the room by its given height (or minimum height) is cut
// like a box without one, and the parts share its height: the first fills
// the room, the rest keeps what is left, so nothing stands past the cut.
TEST(ContainerSplit, GivenHeightTallerThanTheRoomIsShared) {
  struct Case {
    const char* what;
    std::vector<double> children;
    bool min_only;
    bool border_box;
    std::vector<std::string> first, rest;
    double rest_height;  // the rest's margin-box height when wrapped
  };
  const Case cases[] = {
      {"children all fit", {100, 50}, false, false, {"c0", "c1"}, {}, 365},
      {"children cross the cut", {100, 100, 100}, false, false, {"c0", "c1"}, {"c2"}, 365},
      {"no children", {}, false, false, {}, {}, 365},
      {"minimum height", {100, 100, 100}, true, false, {"c0", "c1"}, {"c2"}, 365},
      {"border box", {100, 50}, false, true, {"c0", "c1"}, {}, 355},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<FlowablePtr> kids;
    for (std::size_t i = 0; i < t.children.size(); ++i) kids.push_back(probe_box(t.children[i], "c" + std::to_string(i)));
    ContainerFlowable c = container(std::move(kids));
    // 600 pt of content (or border box) with 5 pt borders above and below.
    (t.min_only ? c.edit_box().min_height : c.edit_box().height) = len(600);
    c.edit_box().border_width[0] = c.edit_box().border_width[2] = len(5);
    if (t.border_box) c.edit_box().box_sizing = style::BoxSizing::BorderBox;
    const double whole = t.border_box ? 600 : 610;
    ASSERT_EQ(c.wrap(LayoutContext{}, pt(300), pt(250)).height, pt(whole));
    auto parts = c.split(LayoutContext{}, pt(300), pt(250));
    ASSERT_TRUE(parts);
    EXPECT_EQ(child_labels(parts->first), t.first);
    EXPECT_EQ(child_labels(parts->rest), t.rest);
    // First: the top border and the room (240 pt: 250 less both borders);
    // rest: what is left of the content height and the bottom border.
    EXPECT_EQ(parts->first->wrap(LayoutContext{}, pt(300), pt(250)).height, pt(245));
    EXPECT_EQ(parts->rest->wrap(LayoutContext{}, pt(300), pt(1000)).height, pt(t.rest_height));
  }
}

// A nested box whose first child neither fits nor splits cuts itself after
// that child, so its first piece is taller than the room; its holder takes
// the whole box to the rest instead of a first part that would not fit
// (which the paginator would refuse, moving everything to the next page).
TEST(ContainerSplit, NestedFirstPieceTallerThanTheRoomGoesToTheRest) {
  std::vector<FlowablePtr> inner_kids;
  inner_kids.push_back(probe_box(40, "item1"));
  inner_kids.push_back(probe_box(40, "item2"));
  ContainerFlowable inner = container(std::move(inner_kids));
  inner.edit_box().margin[0] = len(12);
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(200, "before"));
  kids.push_back(std::make_unique<ContainerFlowable>(std::move(inner)));
  const ContainerFlowable outer = container(std::move(kids));
  auto parts = outer.split(LayoutContext{}, pt(300), pt(230));
  ASSERT_TRUE(parts);
  EXPECT_LE(parts->first->wrap(LayoutContext{}, pt(300), pt(230)).height, pt(230));
  EXPECT_EQ(child_labels(parts->first), std::vector<std::string>{"before"});
  EXPECT_EQ(child_labels(parts->rest), (std::vector<std::string>{"item1", "item2"}));
}

TEST(ContainerSplit, NoCut) {
  struct Case {
    const char* what;
    std::vector<double> heights;
    double room;
    double vertical_edges;  // margin, border and padding, top and bottom each
  };
  const Case cases[] = {
      {"everything fits", {100, 100}, 250, 0},
      {"edges fill the room", {10}, 60, 15},
      {"edges exceed the room", {10}, 50, 15},
      {"a single oversized child", {400}, 250, 0},
      {"no children", {}, 250, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<FlowablePtr> kids;
    for (double h : t.heights) kids.push_back(probe_box(h, "x"));
    ContainerFlowable c = container(std::move(kids));
    c.edit_box().margin[0] = c.edit_box().margin[2] = c.edit_box().border_width[0] = c.edit_box().border_width[2] =
        len(t.vertical_edges / 3);
    c.edit_box().padding[0] = c.edit_box().padding[2] = len(t.vertical_edges / 3);
    EXPECT_FALSE(c.split(LayoutContext{}, pt(300), pt(t.room)));
  }
}

// An oversized first child that cannot split is cut after, so that the
// children behind it are not forced along with it.
TEST(ContainerSplit, OversizedFirstChildIsCutAfter) {
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(400, "big"));
  kids.push_back(probe_box(10, "next"));
  const ContainerFlowable c = container(std::move(kids));
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  EXPECT_EQ(child_labels(parts->first), std::vector<std::string>{"big"});
  EXPECT_EQ(child_labels(parts->rest), std::vector<std::string>{"next"});
}

TEST(ContainerSplit, ForcedBreaksCutWhereTheChildrenSay) {
  const auto make = [](BreakProps p1, BreakProps p2) {
    std::vector<FlowablePtr> kids;
    kids.push_back(probe_box(10, "a"));
    ProbeSpec s1;
    s1.label = "b";
    s1.props = p1;
    kids.push_back(probe(s1));
    ProbeSpec s2;
    s2.label = "c";
    s2.props = p2;
    kids.push_back(probe(s2));
    return container(std::move(kids));
  };
  BreakProps after;
  after.break_after = BreakValue::Page;
  BreakProps before;
  before.break_before = BreakValue::Right;
  {
    auto parts = make(after, {}).split(LayoutContext{}, pt(300), pt(250));
    ASSERT_TRUE(parts);
    EXPECT_EQ(child_labels(parts->first), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(child_labels(parts->rest), std::vector<std::string>{"c"});
  }
  {
    auto parts = make(before, {}).split(LayoutContext{}, pt(300), pt(250));
    ASSERT_TRUE(parts);
    EXPECT_EQ(child_labels(parts->first), std::vector<std::string>{"a"});
    EXPECT_EQ(child_labels(parts->rest), (std::vector<std::string>{"b", "c"}));
  }
  {
    // A forced break before the very first child is not the split's to honour.
    std::vector<FlowablePtr> kids;
    ProbeSpec s;
    s.props = before;
    kids.push_back(probe(s));
    kids.push_back(probe_box(10, "b"));
    EXPECT_FALSE(container(std::move(kids)).split(LayoutContext{}, pt(300), pt(250)));
  }
}

TEST(ContainerSplit, PartsAreOpenAtTheCut) {
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(100, "a"));
  kids.push_back(probe_box(100, "b"));
  ContainerFlowable c = container(std::move(kids));
  c.edit_box().margin = {len(1), len(2), len(3), len(4)};
  c.edit_box().border_width = {len(5), len(6), len(7), len(8)};
  c.edit_box().padding = {len(9), len(10), len(11), len(12)};
  c.edit_box().height = len(150);
  c.break_props.break_before = BreakValue::Page;
  c.break_props.break_after = BreakValue::Left;
  c.break_props.break_inside = style::BreakInside::Avoid;
  c.break_props.orphans = 3;
  c.edit_box().opacity = 0.5f;
  c = std::move(c).with_tag_role("Div");
  auto parts = c.split(LayoutContext{}, pt(300), pt(150));
  ASSERT_TRUE(parts);
  const ContainerFlowable& head = as_container(parts->first);
  const ContainerFlowable& tail = as_container(parts->rest);
  EXPECT_EQ(head.box().margin, (std::array<Length, 4>{len(1), len(2), Length::zero(), len(4)}));
  EXPECT_EQ(head.box().border_width[2], Length::zero());
  EXPECT_EQ(head.box().padding[2], Length::zero());
  EXPECT_EQ(tail.box().margin, (std::array<Length, 4>{Length::zero(), len(2), len(3), len(4)}));
  EXPECT_EQ(tail.box().border_width[0], Length::zero());
  EXPECT_EQ(tail.box().padding[0], Length::zero());
  EXPECT_EQ(tail.box().padding[2], len(11));
  EXPECT_EQ(head.break_props.break_before, BreakValue::Auto);
  EXPECT_EQ(head.break_props.break_after, BreakValue::Auto);
  EXPECT_EQ(tail.break_props.break_before, BreakValue::Auto);
  EXPECT_EQ(tail.break_props.break_after, BreakValue::Left);
  for (const ContainerFlowable* part : {&head, &tail}) {
    EXPECT_EQ(part->break_props.break_inside, style::BreakInside::Avoid);
    EXPECT_EQ(part->break_props.orphans, 3u);
    EXPECT_EQ(part->box().opacity, 0.5f);
    EXPECT_EQ(part->role, c.role);
    EXPECT_NE(part->layout_cache, c.layout_cache);
  }
  EXPECT_NE(head.layout_cache, tail.layout_cache);
  // The given height is shared: the first part fills the room (150 less
  // the vertical margins, borders and paddings), the rest keeps what is
  // left of it.
  EXPECT_EQ(head.box().height, len(114));
  EXPECT_EQ(tail.box().height, len(36));
}

// Each absolutely positioned child is carried by exactly one part: the one
// holding the in-flow child before it, the first when none precedes it.
TEST(ContainerSplit, AbsoluteChildrenGoWithTheChildBeforeThem) {
  const auto absolute = [](std::string label) {
    ProbeSpec s;
    s.absolute = true;
    s.label = std::move(label);
    return probe(s);
  };
  std::vector<FlowablePtr> kids;
  kids.push_back(absolute("abs-lead"));
  kids.push_back(probe_box(100, "a"));
  kids.push_back(absolute("abs-a"));
  kids.push_back(probe_box(100, "b"));
  kids.push_back(absolute("abs-b"));
  kids.push_back(std::make_unique<LinesBox>("p", 0, 10, pt(10)));
  kids.push_back(absolute("abs-p"));
  kids.push_back(probe_box(100, "c"));
  kids.push_back(absolute("abs-c"));
  const ContainerFlowable c = container(std::move(kids));
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  // Drawn: in-flow children first, then the z-index 0 list.
  EXPECT_EQ(child_labels(parts->first), (std::vector<std::string>{"a", "b", "p:0", "p:1", "p:2", "p:3", "p:4",
                                                                   "abs-lead", "abs-a", "abs-b"}));
  EXPECT_EQ(child_labels(parts->rest), (std::vector<std::string>{"p:5", "p:6", "p:7", "p:8", "p:9", "c", "abs-p",
                                                                  "abs-c"}));
}

// Paginated, an absolutely positioned child is drawn on one page only.
TEST(ContainerSplit, AbsoluteChildIsPaintedOnce) {
  std::vector<FlowablePtr> kids;
  kids.push_back(probe_box(100, "a"));
  ProbeSpec abs;
  abs.absolute = true;
  abs.label = "abs";
  kids.push_back(probe(abs));
  kids.push_back(probe_box(100, "b"));
  kids.push_back(probe_box(100, "c"));
  DocTemplate tpl;
  PageTemplate page;
  page.name = "small";
  page.page_width = pt(300);
  page.page_height = pt(300);
  page.frames.push_back(Frame{pt(0), pt(0), pt(300), pt(250)});
  tpl.page_templates.push_back(page);
  tpl.flowables.push_back(std::make_unique<ContainerFlowable>(container(std::move(kids))));
  auto doc = DocTemplate::build(std::move(tpl));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->pages.size(), 2u);
  EXPECT_EQ(labels(doc->pages[0].commands), (std::vector<std::string>{"a", "b", "abs"}));
  EXPECT_EQ(labels(doc->pages[1].commands), std::vector<std::string>{"c"});
}

TEST(ContainerSplit, RestSharesTheChildrenItKeeps) {
  std::vector<FlowablePtr> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(probe_box(100, "k"));
  const ContainerFlowable c = container(std::move(kids));
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  const ContainerFlowable& tail = as_container(parts->rest);
  ASSERT_EQ(tail.children.size(), 3u);
  EXPECT_EQ(tail.children[0], c.children[2]);
  EXPECT_EQ(tail.children[2], c.children[4]);
}

// A box whose only child is cut page by page: each rest holds the piece of
// the child left and no list of the box it came from, so the child as it
// was, and all it holds, goes with the first part; boxes nested in it let go
// at every level.
TEST(ContainerSplit, RestOfACutChildAloneLetsTheWholeChildGo) {
  constexpr int kLines = 50;
  for (const int depth : {1, 2}) {
    SCOPED_TRACE(depth);
    std::vector<FlowablePtr> kids;
    kids.push_back(std::make_unique<LinesBox>("p", 0, kLines, pt(10)));
    ContainerFlowable box = container(std::move(kids));
    const std::weak_ptr<const Flowable> child = box.children[0];
    for (int level = 1; level < depth; ++level) {
      std::vector<FlowablePtr> outer;
      outer.push_back(std::make_unique<ContainerFlowable>(std::move(box)));
      box = container(std::move(outer));
    }
    FlowablePtr record = std::make_unique<ContainerFlowable>(std::move(box));
    std::vector<std::string> drawn;
    int pages = 0;
    for (; pages < kLines; ++pages) {
      // The first part of the page before is gone.
      if (pages > 0) {
        EXPECT_TRUE(child.expired()) << pages;
      }
      auto parts = record->split(LayoutContext{}, pt(300), pt(95));
      if (!parts) break;
      for (std::string& label : child_labels(parts->first)) drawn.push_back(std::move(label));
      const ContainerFlowable& rest = as_container(parts->rest);
      EXPECT_EQ(rest.children.size(), 1u);
      EXPECT_TRUE(rest.children.whole());
      EXPECT_EQ(rest.size_hint, nullptr);
      const int left = kLines - 9 * (pages + 1);
      EXPECT_EQ(rest.wrap(LayoutContext{}, pt(300), pt(95)).height, pt(10 * left));
      record = std::move(parts->rest);
    }
    for (std::string& label : child_labels(record)) drawn.push_back(std::move(label));
    EXPECT_EQ(pages, kLines / 9);
    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) expected.push_back("p:" + std::to_string(i));
    EXPECT_EQ(drawn, expected);
  }
}

// Children the parts share with the container are not measured again: a
// long container cut page by page measures each child about once.
TEST(ContainerSplit, PartsKeepTheSizesAlreadyMeasured) {
  auto wraps = std::make_shared<std::atomic<int>>(0);
  std::vector<FlowablePtr> kids;
  for (int i = 0; i < 6; ++i) {
    ProbeSpec s;
    s.height = 100;
    s.label = "k" + std::to_string(i);
    kids.push_back(probe(s, wraps));
  }
  const ContainerFlowable c = container(std::move(kids));
  EXPECT_EQ(c.wrap(LayoutContext{}, pt(300), pt(250)).height, pt(600));
  EXPECT_EQ(*wraps, 6);
  auto parts = c.split(LayoutContext{}, pt(300), pt(250));
  ASSERT_TRUE(parts);
  const int after_split = *wraps;  // the split measures up to the cut
  EXPECT_EQ(parts->rest->wrap(LayoutContext{}, pt(300), pt(900)).height, pt(400));
  EXPECT_EQ(parts->first->wrap(LayoutContext{}, pt(300), pt(250)).height, pt(200));
  EXPECT_EQ(*wraps, after_split);
  // Another width measures anew.
  EXPECT_EQ(parts->rest->wrap(LayoutContext{}, pt(200), pt(900)).height, pt(400));
  EXPECT_EQ(*wraps, after_split + 4);
  EXPECT_EQ(child_labels(parts->rest), (std::vector<std::string>{"k2", "k3", "k4", "k5"}));
}

// A long container cut page by page, at changing widths and rooms, and its
// first parts cut again: every part lays out, cuts and draws as a container
// built afresh from the same children would, and the pages drawn together
// show every child exactly once. The longer list, cut at one width, also
// moves its rest to a list of its own once most children are drawn.
void expect_parts_behave_as_fresh_containers(int count) {
  const auto fresh = [](const ContainerFlowable& part) {
    return ContainerFlowable(ChildList(ChildList::List(part.children.begin(), part.children.end())), pt(12), pt(12));
  };
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  std::vector<FlowablePtr> kids;
  for (int i = 0; i < count; ++i) {
    const std::string label = "k" + std::to_string(i);
    ProbeSpec s;
    s.label = label;
    s.height = i % 11 == 3 ? -4 : 7 + (i * 13) % 50;
    if (i % 7 == 2) {
      kids.push_back(std::make_unique<LinesBox>(label, 0, 9, pt(10)));
      continue;
    }
    if (i % 9 == 4) s.absolute = true;
    if (i % 23 == 5) s.props.break_after = BreakValue::Page;
    if (i % 29 == 8) s.props.break_before = BreakValue::Page;
    kids.push_back(probe(s));
  }
  const ContainerFlowable whole = container(std::move(kids));
  const std::vector<std::string> all = sorted(child_labels(std::make_unique<ContainerFlowable>(whole.clone())));

  std::vector<std::string> drawn;
  FlowablePtr record = std::make_unique<ContainerFlowable>(whole.clone());
  for (int step = 0; step < 2 * count; ++step) {
    const Pt w = pt(count < 1000 && step % 3 == 2 ? 200 : 300);
    const Pt room = pt(120 + 37 * (step % 4));
    const ContainerFlowable& part = as_container(record);
    const ContainerFlowable same = fresh(part);
    EXPECT_EQ(part.wrap(LayoutContext{}, w, room), same.wrap(LayoutContext{}, w, room)) << step;
    EXPECT_EQ(*part.layout_children(LayoutContext{}, w, room), *same.layout_children(LayoutContext{}, w, room)) << step;
    auto parts = part.split(LayoutContext{}, w, room);
    auto expected = same.split(LayoutContext{}, w, room);
    ASSERT_EQ(parts.has_value(), expected.has_value()) << step;
    if (!parts) break;
    ASSERT_EQ(child_labels(parts->first), child_labels(expected->first)) << step;
    ASSERT_EQ(child_labels(parts->rest), child_labels(expected->rest)) << step;
    // The first part cut again.
    const ContainerFlowable& first = as_container(parts->first);
    const ContainerFlowable first_same = fresh(first);
    EXPECT_EQ(*first.layout_children(LayoutContext{}, w, kUnboundedHeight), *first_same.layout_children(LayoutContext{}, w, kUnboundedHeight)) << step;
    auto halves = first.split(LayoutContext{}, w, pt(60));
    auto expected_halves = first_same.split(LayoutContext{}, w, pt(60));
    ASSERT_EQ(halves.has_value(), expected_halves.has_value()) << step;
    if (halves) {
      EXPECT_EQ(child_labels(halves->first), child_labels(expected_halves->first)) << step;
      EXPECT_EQ(child_labels(halves->rest), child_labels(expected_halves->rest)) << step;
      EXPECT_EQ(halves->rest->wrap(LayoutContext{}, w, room), expected_halves->rest->wrap(LayoutContext{}, w, room)) << step;
    }
    for (std::string& label : child_labels(parts->first)) drawn.push_back(std::move(label));
    record = std::move(parts->rest);
  }
  for (std::string& label : child_labels(record)) drawn.push_back(std::move(label));
  EXPECT_EQ(sorted(drawn), all) << count;
}

TEST(ContainerSplit, PartsOfPartsBehaveAsFreshContainers) {
  for (const int count : {90, 3000}) expect_parts_behave_as_fresh_containers(count);
}

TEST(ContainerPreferredWidth, WidestChildPlusEdges) {
  const auto with_children = [](std::vector<std::optional<double>> widths) {
    std::vector<FlowablePtr> kids;
    for (const auto& w : widths) {
      ProbeSpec s;
      s.preferred = w;
      kids.push_back(probe(s));
    }
    return container(std::move(kids));
  };
  ContainerFlowable c = with_children({80, 120});
  c.edit_box().padding[1] = c.edit_box().padding[3] = len(10);
  EXPECT_EQ(c.preferred_width(), pt(140));

  ContainerFlowable d = with_children({80, std::nullopt});
  EXPECT_FALSE(d.preferred_width());

  ContainerFlowable e = with_children({80});
  e.edit_box().width = len(200);
  EXPECT_FALSE(e.preferred_width());

  // Percentages of the edges are of the children's width; auto margins add 0.
  ContainerFlowable f = with_children({100});
  f.edit_box().padding[3] = Length::percent(0.1f);
  f.edit_box().margin[1] = Length::auto_();
  f.edit_box().margin[3] = len(5);
  f.edit_box().border_width[1] = len(2);
  EXPECT_EQ(f.preferred_width(), pt(117));

  std::vector<FlowablePtr> kids;
  ProbeSpec abs;
  abs.absolute = true;  // no preferred width, but out of flow
  kids.push_back(probe(abs));
  ProbeSpec in;
  in.preferred = 50;
  kids.push_back(probe(in));
  EXPECT_EQ(container(std::move(kids)).preferred_width(), pt(50));
  EXPECT_EQ(container().preferred_width(), pt(0));
}

// Forced breaks of a container nested in another whose height is not given
// are counted as pages taller than any real page, so a tall page still
// cuts at them.
TEST(ContainerSplit, BreaksInsideNestedContainersHoldOnATallPage) {
  BreakProps after;
  after.break_after = BreakValue::Page;
  std::vector<FlowablePtr> inner_kids;
  ProbeSpec a;
  a.label = "a";
  a.props = after;
  inner_kids.push_back(probe(a));
  inner_kids.push_back(probe_box(10, "b"));
  std::vector<FlowablePtr> outer_kids;
  outer_kids.push_back(std::make_unique<ContainerFlowable>(container(std::move(inner_kids))));
  DocTemplate tpl;
  PageTemplate page;
  page.name = "legal";
  page.page_width = pt(612);
  page.page_height = pt(1008);
  page.frames.push_back(Frame{pt(36), pt(36), pt(540), pt(936)});
  tpl.page_templates.push_back(page);
  tpl.flowables.push_back(std::make_unique<ContainerFlowable>(container(std::move(outer_kids))));
  auto doc = DocTemplate::build(std::move(tpl));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->pages.size(), 2u);
  EXPECT_EQ(labels(doc->pages[0].commands), std::vector<std::string>{"a"});
  EXPECT_EQ(labels(doc->pages[1].commands), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace qv::layout::testing
