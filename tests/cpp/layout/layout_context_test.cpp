// What a box gives depends on the context it is asked under, and on nothing
// kept from an earlier call under another: the same box (its caches shared)
// asked under two contexts, in either order, gives each context's answer;
// and a table measured on a pool of worker threads gives what it gives on
// one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "canvas/debug_text.h"
#include "container/container_support.h"
#include "layout/flex/flex.h"
#include "layout/paragraph/paragraph.h"
#include "layout/positioned.h"
#include "layout/table/table.h"

namespace qv::layout {
namespace {

using testing::pt;
using testing::len;

LayoutContext definite() { return LayoutContext{}.with_percent_heights(true); }

LayoutContext with_page_area(double x, double y, double w, double h) {
  LayoutContext c;
  c.page_area = canvas::Region{pt(x), pt(y), pt(w), pt(h)};
  return c;
}

FlexItem item(FlowablePtr child) {
  FlexItem i;
  i.child = std::move(child);
  return i;
}

FlexFlowable flex(std::vector<FlexItem> items, style::FlexWrap wrap,
                  style::FlexDirection direction = style::FlexDirection::Row) {
  return FlexFlowable(std::move(items), direction, style::JustifyContent::FlexStart, style::AlignItems::FlexStart,
                      style::JustifyContent::FlexStart, style::Length::zero(), wrap, pt(12), pt(12));
}

// A box of half its containing block's height around a 10 pt probe.
FlowablePtr half_height_box() {
  std::vector<FlowablePtr> kids;
  kids.push_back(testing::probe_box(10, "inner"));
  auto c = std::make_unique<ContainerFlowable>(testing::container(std::move(kids)));
  c->edit_box().height = style::Length::percent(0.5f);
  return c;
}

// Asks `make()` under `a` then `b` on one box, and each on a fresh box; the
// answers of the shared box must be the fresh ones, in both orders.
template <class Answer>
void expect_each_context_answer(const std::string& what, const std::function<FlowablePtr()>& make,
                                const std::function<Answer(const Flowable&, const LayoutContext&)>& ask,
                                const LayoutContext& a, const LayoutContext& b) {
  const Answer fresh_a = ask(*make(), a);
  const Answer fresh_b = ask(*make(), b);
  EXPECT_NE(fresh_a, fresh_b) << what << ": the two contexts should give different answers";
  for (const bool a_first : {true, false}) {
    const FlowablePtr shared = make();
    const FlowablePtr copy = shared->clone_box();  // shares the caches
    if (a_first) {
      EXPECT_EQ(ask(*shared, a), fresh_a) << what;
      EXPECT_EQ(ask(*copy, b), fresh_b) << what;
      EXPECT_EQ(ask(*shared, a), fresh_a) << what << " (again)";
    } else {
      EXPECT_EQ(ask(*shared, b), fresh_b) << what;
      EXPECT_EQ(ask(*copy, a), fresh_a) << what;
      EXPECT_EQ(ask(*shared, b), fresh_b) << what << " (again)";
    }
  }
}

TEST(LayoutContext, PercentageHeightsFollowTheContextInEitherOrder) {
  // The half-height box: 200 pt of a definite 400 pt, its content (10 pt)
  // where the base is not definite.
  expect_each_context_answer<Pt>(
      "container", half_height_box,
      [](const Flowable& f, const LayoutContext& c) { return f.wrap(c, pt(300), pt(400)).height; }, definite(),
      LayoutContext{});
  EXPECT_EQ(half_height_box()->wrap(definite(), pt(300), pt(400)).height, pt(200));
  EXPECT_EQ(half_height_box()->wrap(LayoutContext{}, pt(300), pt(400)).height, pt(10));

  // Flex rows, wrapping rows and columns hand their items the context;
  // their layout caches must tell the contexts apart.
  struct Kind {
    std::string name;
    style::FlexWrap wrap;
    style::FlexDirection direction;
  };
  for (const Kind& k : std::vector<Kind>{{"row", style::FlexWrap::NoWrap, style::FlexDirection::Row},
                                         {"wrapping row", style::FlexWrap::Wrap, style::FlexDirection::Row},
                                         {"column", style::FlexWrap::NoWrap, style::FlexDirection::Column}}) {
    const auto make = [k] {
      std::vector<FlexItem> items;
      items.push_back(item(half_height_box()));
      items.push_back(item(half_height_box()));
      return std::make_unique<FlexFlowable>(flex(std::move(items), k.wrap, k.direction));
    };
    expect_each_context_answer<std::vector<Size>>(
        k.name, make,
        [](const Flowable& f, const LayoutContext& c) {
          const FlexLayout l = *dynamic_cast<const FlexFlowable&>(f).layout(c, pt(300), pt(400));
          if (l.kind != FlexLayoutKind::Lines) return l.item_sizes;
          std::vector<Size> sizes;
          for (const FlexLine& line : l.lines) sizes.insert(sizes.end(), line.item_sizes.begin(), line.item_sizes.end());
          return sizes;
        },
        definite(), LayoutContext{});
  }
}

// A box's height, its parts' heights and the heights of the parts of its
// rest.
struct CutAnswer {
  Pt whole, first, rest, rest_again;
  friend bool operator==(const CutAnswer&, const CutAnswer&) = default;
};

// Long lists keep measures of their shared item list (column heights, the
// lines of a wrapping row, the child sizes a cut container hands its parts):
// those are made under one context and must not answer for another.
TEST(LayoutContext, SharedMeasuresOfLongListsFollowTheContextInEitherOrder) {
  constexpr int kItems = 80;  // past the length from which measures are shared
  const auto long_flex = [](style::FlexWrap wrap, style::FlexDirection direction) {
    std::vector<FlexItem> items;
    for (int i = 0; i < kItems; ++i) {
      FlexItem it = item(half_height_box());
      if (direction == style::FlexDirection::Row) it.flex_basis = len(100);
      items.push_back(std::move(it));
    }
    return std::make_unique<FlexFlowable>(flex(std::move(items), wrap, direction));
  };
  struct Case {
    std::string name;
    std::function<FlowablePtr()> make;
  };
  const std::vector<Case> cases = {
      {"long column", [&] { return long_flex(style::FlexWrap::NoWrap, style::FlexDirection::Column); }},
      {"long wrapping row", [&] { return long_flex(style::FlexWrap::Wrap, style::FlexDirection::Row); }},
      {"long container", [] {
         // As tall as what it is offered where that is a definite base: its
         // children's percentages then resolve too.
         std::vector<FlowablePtr> kids;
         for (int i = 0; i < kItems; ++i) kids.push_back(half_height_box());
         auto c = std::make_unique<ContainerFlowable>(testing::container(std::move(kids)));
         c->edit_box().height = style::Length::percent(1.0f);
         return c;
       }},
  };
  for (const Case& c : cases) {
    expect_each_context_answer<CutAnswer>(
        c.name, c.make,
        [](const Flowable& f, const LayoutContext& ctx) {
          CutAnswer a;
          a.whole = f.wrap(ctx, pt(300), pt(400)).height;
          // The parts read the measure their whole made.
          if (auto parts = f.split(ctx, pt(300), pt(400)); parts && parts->first && parts->rest) {
            a.first = parts->first->wrap(ctx, pt(300), pt(400)).height;
            a.rest = parts->rest->wrap(ctx, pt(300), pt(400)).height;
            if (auto more = parts->rest->split(ctx, pt(300), pt(400)); more && more->rest) {
              a.rest_again = more->rest->wrap(ctx, pt(300), pt(400)).height;
            }
          }
          return a;
        },
        definite(), LayoutContext{});
  }
}

// Sizes read only the percentage base of the context (the key of every
// layout cache): a box measured under contexts that differ in any other
// field, one after another, gives what a fresh box gives.
TEST(LayoutContext, SizesDoNotReadTheFieldsCachesLeaveOutOfTheirKey) {
  const auto make = [] {
    std::vector<FlowablePtr> kids;
    kids.push_back(half_height_box());
    std::vector<FlexItem> column;
    for (int i = 0; i < 70; ++i) column.push_back(item(half_height_box()));
    kids.push_back(std::make_unique<FlexFlowable>(
        flex(std::move(column), style::FlexWrap::NoWrap, style::FlexDirection::Column)));
    kids.push_back(std::make_unique<Paragraph>("some words of a paragraph that wraps over a few lines of the box"));
    return std::make_unique<ContainerFlowable>(testing::container(std::move(kids)));
  };
  AbsoluteOverflowSink sink;
  std::vector<std::pair<std::string, LayoutContext>> contexts = {
      {"default", LayoutContext{}},
      {"relaxed line rules", LayoutContext{}.with_relaxed_line_rules()},
      {"in a group", LayoutContext{}.in_group().in_group()},
      {"page area", with_page_area(36, 36, 300, 500)},
      {"another page area", with_page_area(0, 0, 100, 90)},
  };
  contexts.push_back({"overflow sink", LayoutContext{}});
  contexts.back().second.overflow = &sink;
  for (const bool definite_base : {false, true}) {
    const FlowablePtr shared = make();
    for (const auto& [name, base] : contexts) {
      const LayoutContext ctx = base.with_percent_heights(definite_base);
      const Size fresh = make()->wrap(ctx, pt(300), pt(400));
      EXPECT_EQ(shared->wrap(ctx, pt(300), pt(400)), fresh) << name << " definite=" << definite_base;
      EXPECT_EQ(shared->clone_box()->wrap(ctx, pt(300), pt(400)), fresh) << name << " definite=" << definite_base;
    }
  }
}

TEST(LayoutContext, PageAreasFollowTheContextInEitherOrder) {
  // A row of two cuttable items 300 pt tall: it moves on whole where the
  // page area is taller than it, and is cut across its items where not.
  const auto make_row = [] {
    std::vector<FlexItem> items;
    for (const char* label : {"p", "q"}) items.push_back(item(std::make_unique<testing::LinesBox>(label, 0, 30, pt(10))));
    return std::make_unique<FlexFlowable>(flex(std::move(items), style::FlexWrap::NoWrap));
  };
  expect_each_context_answer<bool>(
      "flex row cut", make_row,
      [](const Flowable& f, const LayoutContext& c) { return f.split(c, pt(400), pt(105)).has_value(); },
      with_page_area(0, 0, 400, 500), with_page_area(0, 0, 400, 200));

  // An absolute box without a positioned ancestor stands in the page area.
  const auto make_abs = [] {
    auto a = std::make_unique<AbsolutePositionedFlowable>(testing::box(20, "abs"));
    a->left = len(10);
    a->top = len(5);
    a->width = len(50);
    return a;
  };
  expect_each_context_answer<std::string>(
      "absolute box", make_abs,
      [](const Flowable& f, const LayoutContext& c) {
        canvas::Canvas canvas(pt(600), pt(800));
        f.draw(c, canvas, Pt(), Pt(), pt(600), pt(800));
        std::string out;
        for (const canvas::Command& cmd : canvas.commands()) out += canvas::debug_text(cmd) + "\n";
        return out;
      },
      with_page_area(40, 50, 500, 700), with_page_area(72, 90, 400, 600));
  canvas::Canvas canvas(pt(600), pt(800));
  const auto placed = dynamic_cast<const AbsolutePositionedFlowable&>(*make_abs())
                          .place(with_page_area(72, 90, 400, 600), canvas, Pt(), Pt());
  EXPECT_EQ(placed.x, pt(82));
  EXPECT_EQ(placed.y, pt(95));
}

// A long table (its widths and rows measured on the pool) whose cells hold
// boxes of percentage height and paragraphs of several lengths.
std::unique_ptr<TableFlowable> long_table() {
  std::vector<TableRow> rows;
  for (int i = 0; i < 300; ++i) {
    TableRow r;
    TableCell text = TableCell::plain("");
    text.content = std::make_shared<Paragraph>(std::string(static_cast<std::size_t>(1 + (i * 7) % 23), 'w') +
                                               " row " + std::to_string(i) + " and some words after it");
    r.push_back(std::move(text));
    TableCell boxed = TableCell::plain("");
    boxed.content = std::shared_ptr<const Flowable>(half_height_box());
    r.push_back(std::move(boxed));
    rows.push_back(std::move(r));
  }
  return std::make_unique<TableFlowable>(std::move(rows), 1);
}

struct TableAnswers {
  Size whole;
  Pt first, rest;
  std::string drawn;
  friend bool operator==(const TableAnswers&, const TableAnswers&) = default;
};

TableAnswers measure_table(const LayoutContext& c) {
  const auto table = long_table();
  TableAnswers out;
  out.whole = table->wrap(c, pt(300), kUnboundedHeight);
  if (const auto parts = table->split(c, pt(300), pt(500)); parts && parts->first && parts->rest) {
    out.first = parts->first->wrap(c, pt(300), pt(500)).height;
    out.rest = parts->rest->wrap(c, pt(300), kUnboundedHeight).height;
  }
  canvas::Canvas canvas(pt(600), pt(100000));
  table->draw(c, canvas, Pt(), Pt(), pt(300), out.whole.height);
  for (const canvas::Command& cmd : canvas.commands()) out.drawn += canvas::debug_text(cmd) + "\n";
  return out;
}

TEST(LayoutContext, ATableOnEightWorkerThreadsEqualsOne) {
  const LayoutContext caller = definite();
  TableAnswers one;
  tbb::task_arena(1).execute([&] { one = measure_table(caller); });
  ASSERT_GT(one.whole.height, Pt());
  ASSERT_GT(one.first, Pt());
  for (int run = 0; run < 3; ++run) {
    TableAnswers eight;
    tbb::task_arena(8).execute([&] { eight = measure_table(caller); });
    EXPECT_EQ(eight, one) << "run " << run;
  }
  // Cell content is laid out with percentage heights auto, as its row was
  // measured: the caller's percentage base does not reach into the cells.
  TableAnswers plain;
  tbb::task_arena(8).execute([&] { plain = measure_table(LayoutContext{}); });
  EXPECT_EQ(plain, one);
}

}  // namespace
}  // namespace qv::layout
