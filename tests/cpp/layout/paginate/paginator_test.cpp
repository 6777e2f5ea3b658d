/*
 * Runs small stories of fake boxes with chosen heights and labels through DocTemplate::build, then
 * reads back each page's commands. Drawn strings show where content landed, and marker values show
 * why the paginator put it there. The helpers above the tests build stories and templates and pull
 * those strings and fields out; a few tests call the marker functions directly. Unless a test
 * passes its own templates, the arithmetic rests on one 769.89 pt high frame per page. The layout
 * recorder slot outlives a single build, so the test that sets it also puts it back.
 */
#include "layout/paginate/paginator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../fake_flowables.h"
#include "diag/perf.h"
#include "layout/meta_flowable.h"
#include "layout/positioned.h"
#include "layout/recorder.h"

namespace qv::layout {
namespace {

using testing::box;
using testing::BoxSpec;
using testing::FixedBox;
using testing::LinesBox;
using testing::pt;

PageTemplate page_template(std::string name, std::vector<Frame> frames) {
  return PageTemplate{std::move(name), std::move(frames), pt(595.28), pt(841.89), nullptr};
}

// The frame leaves 36 pt on each side: 595.28 - 72 = 523.28 wide and 841.89 - 72 = 769.89 high,
// with its bottom at 805.89. Changing these numbers shifts the break points that many tests below
// work out by hand.
PageTemplate a4(std::string name = "main") {
  return page_template(std::move(name), {Frame{pt(36), pt(36), pt(523.28), pt(769.89)}});
}

// Per page: the drawn strings and the values of one marker key.
std::vector<std::vector<std::string>> strings_by_page(const canvas::Document& doc) {
  std::vector<std::vector<std::string>> out;
  for (const canvas::Page& p : doc.pages) {
    // Added before the commands are looked at, so a page that draws no text still counts, as an
    // empty list.
    out.emplace_back();
    for (const canvas::Command& c : p.commands) {
      if (const auto* s = std::get_if<canvas::cmd::DrawString>(&c.v)) out.back().push_back(s->text);
    }
  }
  return out;
}

// Values come back in command order, which lets tests pick one event by its index on the page.
std::vector<std::string> metas(const canvas::Page& page, std::string_view key) {
  std::vector<std::string> out;
  for (const canvas::Command& c : page.commands) {
    if (const auto* m = std::get_if<canvas::cmd::Meta>(&c.v); m && m->key == key) out.push_back(m->value);
  }
  return out;
}

std::string field_of(const std::string& event, std::string_view name) {
  // The leading bar stops a name from matching the tail of a longer one, and also means the very
  // first field, event, cannot be looked up. For the last field, find gives npos and substr runs
  // to the end of the string, so "|placed_h=28800" yields "28800".
  const std::string key = "|" + std::string(name) + "=";
  const auto at = event.find(key);
  if (at == std::string::npos) return "<none>";
  const auto start = at + key.size();
  return event.substr(start, event.find('|', start) - start);
}

canvas::Document build(std::vector<FlowablePtr> flowables, std::vector<PageTemplate> templates = {a4()},
                       diag::DiagLog log = {}, std::optional<std::uint64_t> doc_id = std::nullopt) {
  DocTemplate tpl;
  tpl.page_templates = std::move(templates);
  tpl.flowables = std::move(flowables);
  tpl.debug_log = std::move(log);
  tpl.doc_id = doc_id;
  auto result = DocTemplate::build(std::move(tpl));
  // A failed build is reported here with its error text but does not end the test; the caller then
  // gets an empty document.
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().display());
  return result ? std::move(result).value() : canvas::Document{};
}

// The fold pushes the arguments from left to right, so story order is argument order. An
// initializer list would not work, because its elements cannot be moved from and the flowables are
// held by unique pointers.
template <class... F>
std::vector<FlowablePtr> story(F... f) {
  std::vector<FlowablePtr> v;
  (v.push_back(std::move(f)), ...);
  return v;
}

// Line numbers start at 0 and are drawn as "label:number". A rest keeps counting where the first
// part stopped, so tests can spot a lost or repeated line.
FlowablePtr new_lines(std::string label, int lines, double line_height) {
  return std::make_unique<LinesBox>(std::move(label), 0, lines, pt(line_height));
}

BreakProps before_page() {
  BreakProps p;
  p.break_before = style::BreakValue::Page;
  return p;
}

TEST(Paginator, EmptyStoryGivesOnePageWithItsMarker) {
  const canvas::Document doc = build({});
  ASSERT_EQ(doc.pages.size(), 1u);
  ASSERT_EQ(doc.pages[0].commands.size(), 1u);
  EXPECT_EQ(metas(doc.pages[0], "qv.page_template"), std::vector<std::string>{"main"});
  EXPECT_EQ(doc.page_size, (Size{pt(595.28), pt(841.89)}));
}

TEST(Paginator, ForcedBreaksOnAFreshPageAddNoEmptyPage) {
  // A forced break on the first flowable, and two in a row, give one change.
  const canvas::Document doc = build(story(box(10, "a", before_page()), box(10, "b", before_page()),
                                           box(10, "c", before_page())));
  EXPECT_EQ(strings_by_page(doc), (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}}));
  BreakProps after;
  after.break_after = style::BreakValue::Always;
  // The break after a and the break before b meet at the same point and cause one page change, not
  // an empty page between them.
  const canvas::Document twice = build(story(box(10, "a", after), box(10, "b", before_page())));
  EXPECT_EQ(strings_by_page(twice), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
  // A forced break after the last flowable leaves a page with its marker only.
  const canvas::Document last = build(story(box(10, "a", after)));
  ASSERT_EQ(last.pages.size(), 2u);
  EXPECT_EQ(last.pages[1].commands.size(), 1u);
}

TEST(Paginator, TemplatesRepeatTheLastAndKeepTheFirstSize) {
  std::vector<PageTemplate> templates{a4("first"), page_template("rest", {Frame{pt(0), pt(0), pt(100), pt(100)}})};
  templates[1].page_width = pt(10);
  // At 800 pt, a is taller than the first frame and is placed there anyway, filling it. The later
  // boxes are 80 pt in 100 pt frames, so each needs its own page and the last template is reused.
  // The 10 pt width set on that template does not reach the document's page size.
  const canvas::Document doc =
      build(story(box(800, "a"), box(80, "b"), box(80, "c"), box(80, "d")), std::move(templates));
  ASSERT_EQ(doc.pages.size(), 4u);
  std::vector<std::string> names;
  for (const auto& p : doc.pages) names.push_back(metas(p, "qv.page_template").at(0));
  EXPECT_EQ(names, (std::vector<std::string>{"first", "rest", "rest", "rest"}));
  EXPECT_EQ(doc.page_size.width, pt(595.28));
}

TEST(Paginator, OutOfFlowLayers) {
  auto spec = [](std::string label, bool fixed, bool absolute, std::int32_t z) {
    BoxSpec s;
    s.height = pt(5);
    s.label = std::move(label);
    s.fixed = fixed;
    s.absolute = absolute;
    s.z = z;
    return std::make_unique<FixedBox>(s);
  };
  // Empty entries of the story are passed over wherever they stand.
  const canvas::Document doc =
      build(story(FlowablePtr{}, spec("fixed-over", true, false, 1), spec("abs-under", false, true, -1),
                  box(700, "flow1"), FlowablePtr{}, spec("fixed-under", true, false, -5), box(700, "flow2"),
                  spec("abs-over", false, true, 0), FlowablePtr{}));
  // Negative z draws under the flow, zero and above over it. Fixed boxes show on both pages, even
  // fixed-under, which comes after flow1 in the story. Absolute boxes stay on the page reached at
  // their place in the story: abs-under before flow1, abs-over after flow2. Two 700 pt boxes
  // cannot share a frame, hence two pages.
  EXPECT_EQ(strings_by_page(doc),
            (std::vector<std::vector<std::string>>{{"fixed-under", "abs-under", "flow1", "fixed-over"},
                                                   {"fixed-under", "flow2", "abs-over", "fixed-over"}}));
}

// Absolute content taller than the room below it goes on at the top of the
// following pages' areas, in its column; the story's own pages come first,
// and more are added while it runs on. A fixed box repeats and is not cut.
TEST(Paginator, AbsoluteContentRunsOnOverTheNextPages) {
  auto positioned = [](FlowablePtr child, double top, bool fixed = false) {
    auto a = std::make_unique<AbsolutePositionedFlowable>(std::move(child));
    a->top = style::Length::points(pt(top));
    a->left = style::Length::points(pt(50));
    a->fixed = fixed;
    return a;
  };
  // 100 lines of 20 pt from 700 pt below the page area's top (36): 3 lines
  // fit above the area's bottom at 805.89, then 38 per page (769.89 / 20).
  const canvas::Document doc =
      build(story(positioned(new_lines("a", 100, 20), 700), box(100, "flow"),
                  std::make_unique<MetaFlowable>(positioned(new_lines("m", 40, 20), 0), MetaEntries{{"k", "v"}})));
  const auto pages = strings_by_page(doc);
  ASSERT_EQ(pages.size(), 4u);
  std::vector<std::string> all;
  std::vector<std::size_t> per_page;
  for (const auto& p : pages) {
    std::size_t n = 0;
    for (const std::string& s : p) {
      if (s.rfind("a:", 0) == 0) {
        all.push_back(s);
        ++n;
      }
    }
    per_page.push_back(n);
  }
  // After 3 + 38 + 38 = 79 lines, 21 remain for the fourth page, although the flow itself needs
  // just one page.
  EXPECT_EQ(per_page, (std::vector<std::size_t>{3, 38, 38, 21}));
  ASSERT_EQ(all.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], "a:" + std::to_string(i));
  // Rests start at the area's top, in the box's column (left 50 pt of the
  // page area).
  const auto& second = doc.pages[1].commands;
  const auto first_rest = std::find_if(second.begin(), second.end(), [](const canvas::Command& c) {
    const auto* s = std::get_if<canvas::cmd::DrawString>(&c.v);
    return s && s->text == "a:3";
  });
  ASSERT_NE(first_rest, second.end());
  // 36 pt of frame offset plus the box's left of 50 pt gives 86.
  EXPECT_EQ(std::get<canvas::cmd::DrawString>(first_rest->v).x, pt(86));
  EXPECT_EQ(std::get<canvas::cmd::DrawString>(first_rest->v).y, pt(36));
  // The owner-wrapped box from y 0: 40 lines, cut above 805.89 too.
  std::size_t m_lines = 0;
  // Counted over the whole document, so a line dropped or drawn twice at the cut would change the
  // sum.
  for (const auto& p : pages) m_lines += std::count_if(p.begin(), p.end(), [](const std::string& s) { return s.rfind("m:", 0) == 0; });
  EXPECT_EQ(m_lines, 40u);

  // A fixed box is drawn whole on every page.
  const canvas::Document fixed = build(story(positioned(new_lines("f", 50, 20), 700, true), box(700, "flow1"), box(700, "flow2")));
  ASSERT_EQ(fixed.pages.size(), 2u);
  for (const auto& p : strings_by_page(fixed)) {
    // From 700 pt down, three 20 pt lines would fit, yet both pages must show the full 50: the
    // overflow is neither cut nor carried on.
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const std::string& s) { return s.rfind("f:", 0) == 0; }), 50);
  }
}

TEST(Paginator, ForcedAvoidAndZeroHeightSplitCases) {
  // Taller than an empty frame and unsplittable: drawn at the top, frame full.
  const canvas::Document forced = build(story(box(1000, "big"), box(10, "next")));
  EXPECT_EQ(strings_by_page(forced), (std::vector<std::vector<std::string>>{{"big"}, {"next"}}));
  const auto ev = metas(forced.pages[0], "__qv_pagination_event");
  EXPECT_EQ(field_of(ev[0], "reason"), "forced_unsplittable_full_frame");
  // Marker lengths are in thousandths of a point. The recorded height is the frame's 769.89 pt,
  // not the box's 1000 pt, which leaves no room and sends the next box to a new page.
  EXPECT_EQ(field_of(ev[0], "placed_h"), "769890");

  // break-inside avoid moves a box that fits an empty frame.
  BreakProps avoid;
  avoid.break_inside = style::BreakInside::Avoid;
  const canvas::Document moved = build(story(box(700, "a"), box(100, "b", avoid)));
  EXPECT_EQ(strings_by_page(moved), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
  const auto mev = metas(moved.pages[0], "__qv_pagination_event");
  // 700 + 100 exceeds 769.89, so b moves. The first event places a; the other three are recorded
  // on the page b leaves, and their order is fixed: the reason for the move, then the overflow,
  // then the used-up frame.
  ASSERT_EQ(mev.size(), 4u);
  EXPECT_EQ(field_of(mev[1], "reason"), "avoid_page_move");
  EXPECT_EQ(field_of(mev[1], "overflow_severity"), "page_advance");
  EXPECT_EQ(field_of(mev[2], "reason"), "frame_overflow");
  EXPECT_EQ(field_of(mev[3], "reason"), "frame_exhausted");

  // Splits: lines that fit go on this page, the rest on the next.
  const canvas::Document split = build(story(box(760, "a"), new_lines("p", 3, 6)));
  EXPECT_EQ(strings_by_page(split), (std::vector<std::vector<std::string>>{{"a", "p:0"}, {"p:1", "p:2"}}));
}

TEST(Paginator, BreakAvoidKeepsABoxWithTheNextOne) {
  BreakProps after;
  after.break_after = style::BreakValue::Avoid;
  BreakProps before;
  before.break_before = style::BreakValue::AvoidPage;
  struct Case {
    const char* name;
    BreakProps heading;
    BreakProps next;
    // Height of the box before the heading. With 740, 29.89 pt remain: the 20 pt heading fits but
    // leaves 9.89, too little for a line, so the avoid rule matters. With 720, 29.89 pt remain
    // after the heading, one line fits beside it and nothing has to move.
    double above;
    std::vector<std::vector<std::string>> pages;
  };
  // 769.89 pt frames; lines of 20 pt.
  const std::vector<Case> cases = {
      {"after: the pair moves on", after, {}, 740, {{"a"}, {"h", "p:0", "p:1"}}},
      {"before: the pair moves on", {}, before, 740, {{"a"}, {"h", "p:0", "p:1"}}},
      {"no rule: the box stays", {}, {}, 740, {{"a", "h"}, {"p:0", "p:1"}}},
      {"a line fits beside it: nothing moves", after, {}, 720, {{"a", "h", "p:0"}, {"p:1"}}},
  };
  for (const Case& c : cases) {
    BoxSpec heading{pt(20), Pt(), c.heading, false, false, 0, "h"};
    auto next = std::make_unique<LinesBox>("p", 0, 2, pt(20));
    std::vector<FlowablePtr> flow;
    flow.push_back(box(c.above, "a"));
    flow.push_back(std::make_unique<FixedBox>(heading));
    // A before rule has to sit on the next flowable itself, so a 40 pt box carrying it takes the
    // place of the two 20 pt lines.
    if (c.next.break_before != style::BreakValue::Auto) {
      BoxSpec spec{pt(40), Pt(), c.next, false, false, 0, "p:0"};
      flow.push_back(std::make_unique<FixedBox>(spec));
    } else {
      flow.push_back(std::move(next));
    }
    const canvas::Document doc = build(std::move(flow));
    std::vector<std::vector<std::string>> expected = c.pages;
    if (c.next.break_before != style::BreakValue::Auto) {
      // The next box is one unsplittable box of two lines' height.
      for (auto& page : expected) {
        page.erase(std::remove(page.begin(), page.end(), "p:1"), page.end());
      }
    }
    EXPECT_EQ(strings_by_page(doc), expected) << c.name;
  }
  // A pair taller than a frame is not moved: the box stays.
  BoxSpec heading{pt(20), Pt(), after, false, false, 0, "h"};
  std::vector<FlowablePtr> flow;
  flow.push_back(box(740, "a"));
  flow.push_back(std::make_unique<FixedBox>(heading));
  // 20 + 760 = 780 pt is more than a whole frame, so moving the heading would not keep the pair
  // together. The tall box alone still fits on the next page.
  flow.push_back(box(760, "tall"));
  EXPECT_EQ(strings_by_page(build(std::move(flow))), (std::vector<std::vector<std::string>>{{"a", "h"}, {"tall"}}));
  // A fixed box and an empty entry between the two are not in the flow:
  // the pair still moves on together.
  BoxSpec fixed{pt(5), Pt(), {}, true, false, 1, "fixed"};
  std::vector<FlowablePtr> apart;
  apart.push_back(box(740, "a"));
  apart.push_back(std::make_unique<FixedBox>(heading));
  apart.push_back(std::make_unique<FixedBox>(fixed));
  apart.push_back(FlowablePtr{});
  apart.push_back(std::make_unique<LinesBox>("p", 0, 2, pt(20)));
  // The fixed box has z 1, so it is drawn last on both pages and does not come between the heading
  // and its lines.
  EXPECT_EQ(strings_by_page(build(std::move(apart))),
            (std::vector<std::vector<std::string>>{{"a", "fixed"}, {"h", "p:0", "p:1", "fixed"}}));
}

TEST(Paginator, FirstPartOfHeightZeroIsRefused) {
  // With content above it the piece moves on; in an empty frame it is forced.
  const canvas::Document doc =
      build(story(box(700, "a"), std::make_unique<testing::ZeroFirstSplit>(pt(100)), box(10, "b")));
  EXPECT_EQ(strings_by_page(doc), (std::vector<std::vector<std::string>>{{"a"}, {"zero-split", "b"}}));
  const auto ev = metas(doc.pages[0], "__qv_pagination_event");
  // The 100 pt piece meets 69.89 pt of room. It does offer a split, but a first part without
  // height makes no progress, so the piece is handled as one that cannot split.
  EXPECT_EQ(field_of(ev[1], "reason"), "unsplittable_overflow");
  const canvas::Document forced = build(story(std::make_unique<testing::ZeroFirstSplit>(pt(1000))));
  EXPECT_EQ(field_of(metas(forced.pages[0], "__qv_pagination_event")[0], "reason"),
            "forced_unsplittable_full_frame");
}

TEST(Paginator, ZeroHeightFrameIsUnplaceable) {
  DocTemplate tpl;
  tpl.page_templates = {page_template("z", {Frame{pt(0), pt(0), pt(595.28), pt(0)}})};
  tpl.flowables = story(box(12, "a"));
  auto result = DocTemplate::build(std::move(tpl));
  ASSERT_FALSE(result.has_value());
  // A frame of height zero is an error, unlike a merely short frame, where an oversized box is
  // forced in. The test box reports the type name Spacer and, having no width of its own, takes
  // the frame's 595.28 pt.
  EXPECT_EQ(result.error().display(),
            "flowable cannot fit on any page: quirevane::flowable::Spacer size=595.28x12pt frame=595.28x0pt "
            "break_inside=Auto break_before=Auto break_after=Auto; the page area of z is empty: its margins "
            "leave no room on the 595.28x841.89pt page");
  DocTemplate none;
  EXPECT_EQ(DocTemplate::build(std::move(none)).error().kind(), engine::EngineError::Kind::NoPageTemplate);
}

TEST(Paginator, ForcedBreakIntoAFirstFrameWithoutRoomEnds) {
  // The first frame has no room: the piece overflows it on every new page
  // and must not be sent on by its own break again.
  std::vector<PageTemplate> templates{page_template(
      "two", {Frame{pt(0), pt(0), pt(100), pt(0)}, Frame{pt(0), pt(0), pt(100), pt(100)}})};
  // On page one, a passes over the empty first frame into the second. The forced break takes b to
  // a new page, where it overflows the first frame again; if its break applied once more there,
  // pages would be added without end.
  const canvas::Document doc = build(story(box(10, "a"), box(10, "b", before_page())), std::move(templates));
  EXPECT_EQ(strings_by_page(doc), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
}

TEST(Paginator, ContentAfterAnOversizedFirstPieceIsKept) {
  // Every line is taller than the frame: each first part is forced at full
  // frame and the rest follows, so every line and the box after appear.
  const canvas::Document doc = build(story(std::make_unique<LinesBox>("p", 0, 3, pt(1000), true), box(10, "after")));
  const auto pages = strings_by_page(doc);
  // Pages are joined into one list because the point is that nothing is lost and order holds, not
  // how many pages it takes.
  std::vector<std::string> all;
  for (const auto& p : pages) all.insert(all.end(), p.begin(), p.end());
  EXPECT_EQ(all, (std::vector<std::string>{"p:0", "p:1", "p:2", "after"}));
  const auto ev = metas(doc.pages[0], "__qv_pagination_event");
  // A forced piece that can split is reported as split, not placed: its first part is drawn at
  // full frame height and the rest goes back into the flow.
  EXPECT_EQ(field_of(ev[0], "result"), "split");
  EXPECT_EQ(field_of(ev[0], "reason"), "forced_unsplittable_full_frame");
}

TEST(PaginationMarkers, LayoutEventMatchesTheWorkedExample) {
  const canvas::Document doc = build(story(box(40), box(40), box(40), box(28.8)));
  const auto ev = metas(doc.pages[0], "__qv_pagination_event");
  ASSERT_EQ(ev.size(), 4u);
  // Three 40 pt boxes come first, so the cursor stands at 120 pt, 769.89 - 120 = 649.89 pt remain
  // and the box lands at y 36 + 120 = 156. The source order counts from 0, which makes the fourth
  // box number 3. The string is compared whole, so field order and names are fixed too.
  EXPECT_EQ(ev[3],
            "event=layout|source_order=3|segment_index=0|flowable=quirevane::flowable::Spacer|frame_index=0|"
            "is_last_frame=1|placed_on_page_before=1|result=placed|reason=fits_in_remaining_height|"
            "overflow_severity=none|cursor_y_before=120000|avail_w=523280|avail_h=649890|frame_x=36000|"
            "frame_y=36000|frame_w=523280|frame_h=769890|wrapped_w=523280|wrapped_h=28800|placed_x=36000|"
            "placed_y=156000|placed_w=523280|placed_h=28800");
  EXPECT_EQ(metas(doc.pages[0], "__qv_bbox")[3], "36000,156000,523280,28800");
}

TEST(PaginationMarkers, OwnerSuffix) {
  EXPECT_EQ(owner_fields_suffix({}), "");
  EXPECT_EQ(owner_fields_suffix({{"qv.owner.tag", "p"}}), "|owner_tag_b64=cA");
  EXPECT_EQ(owner_fields_suffix({{"qv.owner.id", ""}}), "|owner_id_b64=");
  // Three rules at once: the first of two equal keys wins (YQ is "a"), the page key is left out,
  // and the selector comes before the id whatever the order of the entries.
  EXPECT_EQ(owner_fields_suffix({{"qv.owner.id", "a"}, {"qv.owner.id", "b"}, {"qv.owner.page", "x"},
                                 {"qv.owner.selector", "div"}}),
            "|owner_selector_b64=ZGl2|owner_id_b64=YQ");
}

TEST(PaginationMarkers, NoRemainingHeightAndNegativeLengths) {
  // The cursor is already at 50 pt in a 50 pt high frame, so nothing is left before the box is
  // even tried.
  FrameState state{Frame{pt(10), pt(-20), pt(100), pt(50)}, pt(50)};
  canvas::Canvas canvas(pt(100), pt(100));
  PlacementOutcome out = place_in_frame(LayoutContext{}, state, box(10), canvas);
  EXPECT_EQ(out.result, PlacementResult::Overflow);
  EXPECT_EQ(out.trace.reason, "no_remaining_height");
  // An overflow hands the flowable back, so the caller can try it in the next frame.
  ASSERT_TRUE(out.next);
  push_layout_event(canvas, 0, 0, "t", {}, 0, true, true, out.trace, "page_advance");
  const std::string v = std::get<canvas::cmd::Meta>(canvas.commands().back().v).value;
  for (const char* name : {"avail_h", "wrapped_w", "wrapped_h", "placed_x", "placed_y", "placed_w", "placed_h"}) {
    EXPECT_EQ(field_of(v, name), "0") << name;
  }
  EXPECT_EQ(field_of(v, "result"), "overflow");
  // Measurements that were not taken are written as 0, but the frame's own position keeps its
  // sign.
  EXPECT_EQ(field_of(v, "frame_y"), "-20000");
}

TEST(PaginationMarkers, PageBreakRecordsGoToTheDebugLog) {
  // The process id in the name keeps test processes running at the same time from writing to one
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("qv_pagebreak_" + std::to_string(::getpid()) + ".log");
  {
    auto log = diag::open_debug_log(path);
    ASSERT_TRUE(log.has_value());
    build(story(box(10, "a"), box(10, "b", before_page())), {a4()}, *log);
    // Has to follow the build, since it reports the count of the one break recorded there. The
    // block then ends, releasing the local log before the file is read.
    diag::write_debug_summary(*log, diag::DiagLog(), "test");
  }
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(path);
  EXPECT_EQ(ss.str(),
            "{\"type\":\"jit.page_break\",\"doc_id\":null,\"code\":\"PAGE_BREAK_TRIGGER\",\"reason\":"
            "\"break_before_page\",\"from_page\":1,\"to_page\":2,\"frame_index\":0,\"flowable\":"
            "\"quirevane::flowable::Spacer\"}\n"
            "{\"type\":\"debug.summary\",\"context\":\"test\",\"counts\":{\"jit.page_break.trigger\":1}}\n");
  // The markers are written with or without a log.
  const canvas::Document doc = build(story(box(10, "a"), box(10, "b", before_page())));
  // Two events on a page that draws just a: b's forced break is recorded on the page it leaves.
  EXPECT_EQ(metas(doc.pages[0], "__qv_pagination_event").size(), 2u);
}

TEST(LayoutRecorder, SlotIsRestoredAfterAFailedPass) {
  // Setting a recorder returns what the slot held before; it is kept here so that the end of the
  // test can restore it.
  auto outer = set_layout_recorder(LayoutRecorder{7, {}});
  {
    ScopedLayoutRecorder scoped(LayoutRecorder{9, {}});
    ASSERT_EQ(current_layout_recorder()->doc_id, 9u);
    DocTemplate tpl;  // no templates: fails
    // The build fails while recorder 9 is in place. Leaving the block must bring back recorder 7
    // all the same.
    EXPECT_FALSE(DocTemplate::build(std::move(tpl)).has_value());
  }
  ASSERT_TRUE(current_layout_recorder());
  EXPECT_EQ(current_layout_recorder()->doc_id, 7u);
  restore_layout_recorder(std::move(outer));
  EXPECT_FALSE(current_layout_recorder());
  // With the slot empty again, a new span has nothing to record into and stays inactive.
  EXPECT_FALSE(LayoutSpan().active());
}

}  // namespace
}  // namespace qv::layout

namespace qv::layout {
namespace {

TEST(Paginator, DocumentStopsAtThePageLimit) {
  // One line per page: exactly the limit is kept, one page more is refused.
  const auto lines = [](std::uint64_t n) {
    DocTemplate tpl;
    tpl.page_templates = {a4()};
    // Two 700 pt lines would need 1400 pt, so a 769.89 pt frame takes one and the line count
    // equals the page count.
    tpl.flowables = story(new_lines("l", static_cast<int>(n), 700));
    return DocTemplate::build(std::move(tpl));
  };
  auto at_limit = lines(kMaxDocumentPages);
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().display();
  EXPECT_EQ(at_limit->pages.size(), kMaxDocumentPages);
  auto past = lines(kMaxDocumentPages + 1);
  // Going over the limit fails the whole build; no document cut off at the limit is returned.
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().kind(), engine::EngineError::Kind::TooManyPages);
  EXPECT_EQ(past.error().display(), "document exceeds the page limit of 100000 pages");
}

}  // namespace
}  // namespace qv::layout
