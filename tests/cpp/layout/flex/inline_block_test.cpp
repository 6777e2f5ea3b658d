// Inline-block rows: packing, alignment in rows, the cache, preferred width
// and splitting between rows.

#include "layout/flex/inline_block.h"

#include <gtest/gtest.h>

#include "../paragraph/paragraph_support.h"
#include "flex_support.h"

namespace qv::layout {
namespace {

using namespace testing;

// Lays out, cuts and draws runs of inline boxes and texts, and checks where the pieces land. Fake
// boxes count their wraps and log their draws, so a test can tell a reused layout from a new one
// and see what reached the canvas; small helpers flatten a layout into x positions, words or drawn
// strings. The first tests use boxes of fixed size, the later ones add text items set word by word
// among them. The test of repeated cuts relies on a part sharing the items of the run it came
// from, which it checks by address.
std::vector<InlineBlockItem> row_items(const Fakes& f, std::vector<double> widths, double height = 10,
                                       InlineItemAlign align = InlineItemAlign::Top) {
  std::vector<InlineBlockItem> out;
  for (std::size_t i = 0; i < widths.size(); ++i)
    out.push_back(InlineBlockItem{f.box("i" + std::to_string(i), widths[i], height), align});
  return out;
}

// Gives the x positions row by row, measured within the run and not on the page. A row gets its
// entry before its placements are read, so the outer size equals the number of rows.
std::vector<std::vector<double>> row_xs(const InlineBlockLayout& l) {
  std::vector<std::vector<double>> out;
  for (const auto& r : l.rows) {
    out.emplace_back();
    for (const auto& p : r.placements) out.back().push_back(as_pt(p.x));
  }
  return out;
}

TEST(InlineBlock, Packing) {
  struct Case {
    std::vector<double> widths;
    double avail;
    std::vector<std::vector<double>> rows;
    double width, height;
  };
  // Two boxes take 200 of 250 and a third would need 300, so it opens a second row; the reported
  // width is the 200 of the widest row, not the 250 offered. At 300 the three fit exactly, so a
  // row may be filled to its edge. A box of 400 still gets a row, with the width held to 300. No
  // items give no rows and a zero size.
  const std::vector<Case> cases = {
      {{100, 100, 100}, 250, {{0, 100}, {0}}, 200, 20},
      {{100, 100, 100}, 300, {{0, 100, 200}}, 300, 10},
      {{400}, 300, {{0}}, 300, 10},
      {{}, 300, {}, 0, 0},
  };
  for (const Case& c : cases) {
    Fakes f;
    const InlineBlockLayoutFlowable row(row_items(f, c.widths));
    const InlineBlockLayout l = row.layout_lines(LayoutContext{}, pt(c.avail));
    EXPECT_EQ(row_xs(l), c.rows) << c.widths.size() << " in " << c.avail;
    const Size s = row.wrap(LayoutContext{}, pt(c.avail), pt(5));  // the offered height is not used
    EXPECT_EQ(as_pt(s.width), c.width) << c.widths.size() << " in " << c.avail;
    EXPECT_EQ(as_pt(s.height), c.height) << c.widths.size() << " in " << c.avail;
  }
}

TEST(InlineBlock, GapBetweenBoxes) {
  Fakes f;
  InlineBlockLayoutFlowable row(row_items(f, {100, 100, 100}));
  row.gap = pt(5);
  // The boxes alone add up to 300, but the two gaps bring the row to 310, so at 300 the third box
  // wraps. At 310 it just fits, with its left edge at 2 × (100 + 5) = 210. No gap is counted after
  // the last box.
  EXPECT_EQ(row_xs(row.layout_lines(LayoutContext{}, pt(300))), (std::vector<std::vector<double>>{{0, 105}, {0}}));
  EXPECT_EQ(row_xs(row.layout_lines(LayoutContext{}, pt(310))), (std::vector<std::vector<double>>{{0, 105, 210}}));
}

TEST(InlineBlock, AlignmentInRows) {
  struct Case {
    InlineItemAlign align;
    double height;
    double expected_dy;
  };
  // The rows are 20 high, so a box of 12 has 8 to spare: 0 above it at the top, 4 in the middle, 8
  // at the bottom. With 15 the middle leaves 2.5, so halves are kept. The value 7 names no
  // alignment and is placed as Bottom.
  const std::vector<Case> cases = {
      {InlineItemAlign::Top, 12, 0},
      {InlineItemAlign::Middle, 12, 4},
      {InlineItemAlign::Bottom, 12, 8},
      {static_cast<InlineItemAlign>(7), 12, 8},
      {InlineItemAlign::Middle, 15, 2.5},
  };
  for (const Case& c : cases) {
    Fakes f;
    // The second argument makes the rows 20 high although the boxes are lower; without that spare
    // height the alignments could not be told apart.
    InlineBlockLayoutFlowable row(row_items(f, {100, 100, 100}, c.height, c.align), pt(20));
    canvas::Canvas canvas(pt(600), pt(800));
    row.draw(LayoutContext{}, canvas, pt(10), pt(30), pt(250), pt(500));
    ASSERT_EQ(f.log->entries.size(), 3u);
    EXPECT_EQ(as_pt(f.log->entries[0].y), 30 + c.expected_dy) << int(c.align);
    EXPECT_EQ(as_pt(f.log->entries[2].y), 50 + c.expected_dy) << int(c.align);  // second row, 20 pt down
    // The origin of 10 plus the 100 of the first box; the log holds page positions, where row_xs
    // gives positions within the run.
    EXPECT_EQ(as_pt(f.log->entries[1].x), 110);
  }
}

TEST(InlineBlock, DrawBoxNeverLargerThanTheSlot) {
  Fakes f;
  const InlineBlockLayoutFlowable row(row_items(f, {400}, 50));
  canvas::Canvas canvas(pt(600), pt(800));
  row.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(300), pt(40));
  ASSERT_EQ(f.log->entries.size(), 1u);
  // The box asks for 400 by 50 and is handed 300 by 40, so both sides are held to the space given
  // to draw.
  EXPECT_EQ(as_pt(f.log->entries[0].width), 300);
  EXPECT_EQ(as_pt(f.log->entries[0].height), 40);
}

TEST(InlineBlock, CacheKeyedByThousandths) {
  Fakes f;
  const InlineBlockLayoutFlowable row(row_items(f, {100, 100}));
  row.wrap(LayoutContext{}, pt(300), kUnboundedHeight);
  EXPECT_EQ(*f.wraps, 2);
  canvas::Canvas canvas(pt(600), pt(800));
  // Drawing at the same width uses the layout made by wrap, even though wrap was given an
  // unbounded height and draw 100: the height does not decide which layout is found.
  row.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(300), pt(100));
  // 299.9996 rounds to 300000 thousandths, the same key as 300. The 299.998 further down is
  // 299998, a different key, so both boxes are wrapped again and the counter goes from 2 to 4.
  row.wrap(LayoutContext{}, Pt::from_f32(299.9996f), kUnboundedHeight);
  EXPECT_EQ(*f.wraps, 2);
  // A clone uses the layout already made, so it adds no wraps.
  const FlowablePtr copy = row.clone_box();
  copy->wrap(LayoutContext{}, pt(300), kUnboundedHeight);
  EXPECT_EQ(*f.wraps, 2);
  row.wrap(LayoutContext{}, pt(299.998), kUnboundedHeight);
  EXPECT_EQ(*f.wraps, 4);
}

TEST(InlineBlock, PreferredWidth) {
  Fakes f;
  // Makes a box with the given preferred width or, when absolute is set, an absolutely placed one
  // for which the width argument is not used.
  const auto with_preferred = [&](std::optional<double> w, bool absolute = false) {
    FakeSpec s;
    s.preferred = w;
    if (!absolute) return f.box(s);
    BoxSpec b;
    b.absolute = true;
    return FlowablePtr(std::make_unique<FixedBox>(b));
  };
  std::vector<InlineBlockItem> items;
  items.push_back(InlineBlockItem{with_preferred(50)});
  items.push_back(InlineBlockItem{with_preferred(std::nullopt, true)});
  items.push_back(InlineBlockItem{with_preferred(70)});
  InlineBlockLayoutFlowable row(std::move(items));
  // 50 + 70: the absolute item between them adds nothing, and having no width to offer does not
  // make the sum unknown.
  EXPECT_EQ(row.preferred_width(), std::optional(pt(120)));
  row.gap = pt(4);
  // One gap of 4, not two: the absolute item is left out when gaps are counted as well.
  EXPECT_EQ(row.preferred_width(), std::optional(pt(124)));
  // One ordinary item without a preferred width is enough to leave the whole run without one,
  // since a partial sum would be too small.
  row.items.push_back(InlineBlockItem{with_preferred(std::nullopt)});
  EXPECT_FALSE(row.preferred_width().has_value());
}

TEST(InlineBlock, VerticalAlignMapping) {
  using style::VerticalAlign;
  // The eight values fall into three groups: Sub goes with the bottom ones, Super and Baseline
  // with the top ones. None gives InlineItemAlign::Baseline, which the text tests further down set
  // on their boxes directly.
  const std::vector<std::pair<VerticalAlign, InlineItemAlign>> cases = {
      {VerticalAlign::Middle, InlineItemAlign::Middle},   {VerticalAlign::Bottom, InlineItemAlign::Bottom},
      {VerticalAlign::TextBottom, InlineItemAlign::Bottom}, {VerticalAlign::Sub, InlineItemAlign::Bottom},
      {VerticalAlign::Baseline, InlineItemAlign::Top},    {VerticalAlign::Super, InlineItemAlign::Top},
      {VerticalAlign::TextTop, InlineItemAlign::Top},     {VerticalAlign::Top, InlineItemAlign::Top},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(inline_item_align(v), expected) << int(v);
}

TEST(InlineBlock, CountsAndSpans) {
  Fakes f;
  test::PerfCapture perf;
  const InlineBlockLayoutFlowable empty({});
  empty.wrap(LayoutContext{}, pt(100), kUnboundedHeight);
  const InlineBlockLayoutFlowable row(row_items(f, {10, 10, 10}));
  row.wrap(LayoutContext{}, pt(100), kUnboundedHeight);
  canvas::Canvas canvas(pt(600), pt(800));
  row.draw(LayoutContext{}, canvas, pt(0), pt(0), pt(100), pt(100));
  const auto records = perf.records();
  const auto counts = test::named(records, "perf.counts", "layout.inline.counts");
  // Unlike an empty flex container, an empty run writes its count record, with 0 items.
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0]["counts"]["items"], 0);
  EXPECT_EQ(counts[1]["counts"]["items"], 3);
  // Two wraps and one draw. The draw is at the width just wrapped, and it adds neither a wrap span
  // nor a count record.
  EXPECT_EQ(test::named(records, "perf.span", "layout.inline.wrap").size(), 2u);
  EXPECT_EQ(test::named(records, "perf.span", "layout.inline.draw").size(), 1u);
}

// The casts are to references, so a part or an item of another type throws std::bad_cast and fails
// the test instead of being skipped.
std::vector<std::string> labels(const Flowable& f) {
  std::vector<std::string> out;
  for (const auto& i : dynamic_cast<const InlineBlockLayoutFlowable&>(f).items)
    out.push_back(dynamic_cast<const FakeBox&>(*i.flowable).spec().label);
  return out;
}

TEST(InlineBlock, SplitsBetweenRows) {
  using Labels = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<FakeSpec> items;  // 100 pt wide unless said; 250 pt rows hold two
    double avail;
    // No value means that split is expected to return nothing.
    std::optional<std::pair<Labels, Labels>> expected;
  };
  const auto b = [](std::string l, double h, double line_height = 0) {
    FakeSpec s;
    s.label = std::move(l);
    s.width = 100;
    s.height = h;
    s.line_height = line_height;
    return s;
  };
  // In the first case the rows are 30 high: 70 holds two of them and e goes on. Three boxes make
  // two rows, 60 in all, and an offer of exactly 60 needs no cut. The single item p is cut by its
  // lines of 10, four of which fit in 45. A first row of two boxes is not cut: it goes whole into
  // the first part though it is 100 high and 50 was offered, provided something follows it. With
  // nothing after it, or no height at all, there is no cut.
  const std::vector<Case> cases = {
      {"rows that fit", {b("a", 30), b("b", 30), b("c", 30), b("d", 30), b("e", 30)}, 70, {{{"a", "b", "c", "d"}, {"e"}}}},
      {"all fit", {b("a", 30), b("b", 30), b("c", 30)}, 60, std::nullopt},
      {"first row of one item splits it", {b("p", 100, 10)}, 45, {{{"pa"}, {"pb"}}}},
      {"first row of several, more rows", {b("a", 100), b("b", 100), b("c", 10)}, 50, {{{"a", "b"}, {"c"}}}},
      {"first row of several, nothing after", {b("a", 100), b("b", 100)}, 50, std::nullopt},
      {"zero height", {b("a", 30), b("b", 30), b("c", 30)}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Fakes f;
    std::vector<InlineBlockItem> items;
    for (const FakeSpec& s : c.items) items.push_back(InlineBlockItem{f.box(s), InlineItemAlign::Middle});
    InlineBlockLayoutFlowable row(std::move(items));
    // A break after the run belongs behind its last piece. The checks below expect it on the rest
    // and Auto on the first part, or a page break would fall in the middle of the run.
    row.break_props.break_after = style::BreakValue::Page;
    const auto parts = row.split(LayoutContext{}, pt(250), pt(c.avail));
    // Ends the test on a mismatch, so that neither optional is read while empty below.
    ASSERT_EQ(parts.has_value(), c.expected.has_value()) << c.name;
    if (!parts) continue;
    EXPECT_EQ(labels(*parts->first), c.expected->first) << c.name;
    EXPECT_EQ(labels(*parts->rest), c.expected->second) << c.name;
    const auto& rest = dynamic_cast<const InlineBlockLayoutFlowable&>(*parts->rest);
    EXPECT_EQ(rest.items.front().align, InlineItemAlign::Middle);
    EXPECT_EQ(rest.break_props.break_after, style::BreakValue::Page);
    EXPECT_EQ(parts->first->pagination().break_after, style::BreakValue::Auto);
    // The rest covers fewer rows than the run at the same width, so finding the run's own cache
    // entry would give it the wrong size.
    EXPECT_NE(rest.cache, row.cache);
  }
}

// The words of a row's text placements, in order.
std::vector<std::string> row_words(const InlineBlockLayout& l) {
  std::vector<std::string> out;
  for (const auto& r : l.rows) {
    for (const auto& p : r.placements) {
      // words() is null for a box, so boxes are passed over. One entry is one placement, which may
      // hold several words set side by side.
      if (p.words()) out.push_back(p.words()->text());
    }
  }
  return out;
}

// Wraps a string in a Paragraph and marks it as text, which is what has the run set it word by
// word among the boxes. With space_before the text is kept apart from the item ahead of it.
InlineBlockItem text_item(std::string text, bool space_before = false) {
  InlineBlockItem item{std::make_unique<Paragraph>(std::move(text)), InlineItemAlign::Top};
  item.text = true;
  item.space_before = space_before;
  return item;
}

// Puts each text in brackets so that the border between two texts stays visible, as in "[six
// seven][eight nine]". A part that is no inline run gives an empty string.
std::string all_text(const Flowable& part) {
  const auto* row = dynamic_cast<const InlineBlockLayoutFlowable*>(&part);
  std::string out;
  if (row == nullptr) return out;
  // A part holds its share of the texts at its ends.
  for (std::size_t i = 0; i < row->items.size(); ++i) {
    // item_text gives the share of the text this part holds, which may start or end in the middle
    // of the item where a cut went through it.
    if (row->items[i].text) out += "[" + std::string(row->item_text(i)) + "]";
  }
  return out;
}

TEST(InlineBlock, TextIsSetWordByWordAroundBoxes) {
  Fakes f;
  std::vector<InlineBlockItem> items;
  items.push_back(text_item("one two three four five six seven"));
  items.push_back(InlineBlockItem{f.box("logo", 30, 8), InlineItemAlign::Baseline});
  items.push_back(text_item("eight nine", true));
  const InlineBlockLayoutFlowable row(std::move(items));
  // Wide: one line, the box on the text's baseline (12 pt below the top).
  const InlineBlockLayout wide = row.layout_lines(LayoutContext{}, pt(1000));
  ASSERT_EQ(wide.rows.size(), 1u);
  // Each text lies on the line in one piece, so the seven words are a single placement and the box
  // is the second of three.
  EXPECT_EQ(row_words(wide), (std::vector<std::string>{"one two three four five six seven", "eight nine"}));
  // The box is 8 high and stands on the baseline at 12, so its top is at 4. It stays inside the
  // text's line, and the row keeps the height of 14.4.
  EXPECT_EQ(as_pt(wide.rows[0].placements[1].y), 12 - 8);
  EXPECT_EQ(as_pt(wide.rows[0].height), 14.4);
  // Narrow: lines wrap between words, every word kept once and in order.
  const InlineBlockLayout narrow = row.layout_lines(LayoutContext{}, pt(80));
  EXPECT_GT(narrow.rows.size(), 2u);
  std::string joined;
  // Joined with single spaces, the pieces must give back the full wording whatever the line breaks
  // were, so the test does not depend on where they fall.
  for (const std::string& w : row_words(narrow)) joined += (joined.empty() ? "" : " ") + w;
  EXPECT_EQ(joined, "one two three four five six seven eight nine");
  // Cut between rows: a text running on over the cut is cut between its
  // words, nothing lost or doubled.
  const auto parts = row.split(LayoutContext{}, pt(80), pt(30));
  ASSERT_TRUE(parts);
  const std::string first = all_text(*parts->first);
  const std::string rest = all_text(*parts->rest);
  // rfind with position 0 finds a match at the very start or none, so it tests for a prefix. The
  // rest must not begin the text over again, and the last text, which lies behind the cut, must be
  // there whole.
  EXPECT_EQ(first.rfind("[one ", 0), 0u) << first;
  EXPECT_EQ(rest.find("[one"), std::string::npos) << rest;
  EXPECT_NE(rest.find("[eight nine]"), std::string::npos) << rest;
}

TEST(InlineBlock, RowsFollowTheirAlignment) {
  struct Case {
    LineAlign align;
    std::vector<std::vector<double>> xs;
  };
  // The first row leaves 250 − 200 = 50 free and the second 250 − 100 = 150. Center moves them by
  // half, 25 and 75, and Right by the full amount. Justify places the boxes like Left and does not
  // spread them.
  const std::vector<Case> cases = {
      {LineAlign::Left, {{0, 100}, {0}}},
      {LineAlign::Center, {{25, 125}, {75}}},
      {LineAlign::Right, {{50, 150}, {150}}},
      {LineAlign::Justify, {{0, 100}, {0}}},
  };
  for (const Case& c : cases) {
    Fakes f;
    InlineBlockLayoutFlowable row(row_items(f, {100, 100, 100}));
    row.text_align = c.align;
    EXPECT_EQ(row_xs(row.layout_lines(LayoutContext{}, pt(250))), c.xs) << int(c.align);
  }
}

// A long run cut page by page: each part holds a range of the run's items
// and rows; nothing is copied or laid out again, and every word and box is
// drawn once, in order.
TEST(InlineBlock, CutsContinueWithoutCopiesOrNewLayouts) {
  Fakes f;
  std::vector<InlineBlockItem> items;
  std::string words;
  for (int i = 0; i < 60; ++i) words += (i ? " w" : "w") + std::to_string(i);
  items.push_back(text_item(words));
  for (int i = 0; i < 40; ++i) items.push_back(InlineBlockItem{f.box("b" + std::to_string(i), 60, 10)});
  items.push_back(text_item("tail end", true));
  const InlineBlockLayoutFlowable row(std::move(items));
  const LayoutContext ctx;
  // Laid out once at the width of the cuts below. The counter is read after this, so any later
  // wrap of a box shows as a difference.
  const Size whole = row.wrap(ctx, pt(150), kUnboundedHeight);
  const int wraps_after_layout = *f.wraps;
  // The address identifies the shared sequence: a part that had copied its items would have them
  // somewhere else in memory.
  const InlineBlockItem* const first_item = &row.items[0];

  std::vector<FlowablePtr> parts;
  // The clone shares the layout just made, so the first cut has its rows at hand.
  FlowablePtr rest = row.clone_box();
  Pt total;
  for (int guard = 0; guard < 100; ++guard) {
    auto cut = rest->split(ctx, pt(150), pt(40));
    if (!cut) break;
    const auto& head = dynamic_cast<const InlineBlockLayoutFlowable&>(*cut->first);
    const auto& tail = dynamic_cast<const InlineBlockLayoutFlowable&>(*cut->rest);
    // Both share the run's items.
    if (!head.items.empty()) {
      EXPECT_EQ(&head.items.in_sequence(0), first_item);
    }
    EXPECT_EQ(&tail.items.in_sequence(0), first_item);
    total = total.add(cut->first->wrap(ctx, pt(150), kUnboundedHeight).height);
    parts.push_back(std::move(cut->first));
    // Frees the part that was just cut. Its two pieces are used afterwards, so they must keep the
    // shared items alive themselves.
    rest = std::move(cut->rest);
  }
  // The last remainder was not cut, so its height and the part itself are added after the loop.
  // The heights must then add up exactly to that of the uncut run.
  total = total.add(rest->wrap(ctx, pt(150), kUnboundedHeight).height);
  parts.push_back(std::move(rest));
  EXPECT_GT(parts.size(), 5u);
  EXPECT_EQ(total, whole.height);
  EXPECT_EQ(*f.wraps, wraps_after_layout);  // no part laid its boxes out again

  // Drawn part by part: every word once and in order, every box once.
  std::string drawn;
  for (const FlowablePtr& part : parts) {
    const auto& p = dynamic_cast<const InlineBlockLayoutFlowable&>(*part);
    for (const auto& r : p.layout_lines(ctx, pt(150)).rows) {
      for (const auto& placement : r.placements) {
        if (placement.words()) drawn += (drawn.empty() ? "" : " ") + placement.words()->text();
      }
    }
    // Every part gets a fresh canvas, while the log in Fakes runs on through all of them. Its 40
    // entries match the 40 boxes: a box drawn again in a second part would raise the count, a lost
    // one would lower it.
    canvas::Canvas canvas(pt(600), pt(800));
    part->draw(ctx, canvas, pt(0), pt(0), pt(150), pt(40));
  }
  EXPECT_EQ(drawn, words + " tail end");
  ASSERT_EQ(f.log->entries.size(), 40u);

  // A part laid out at another width than it was cut at holds the same
  // words, from where its cut put them.
  auto cut = row.split(ctx, pt(150), pt(40));
  ASSERT_TRUE(cut);
  const auto& tail = dynamic_cast<const InlineBlockLayoutFlowable&>(*cut->rest);
  EXPECT_EQ(all_text(tail).rfind("[w", 0), 0u);
  std::string again;
  for (const auto& r : tail.layout_lines(ctx, pt(400)).rows) {
    for (const auto& placement : r.placements) {
      if (placement.words()) again += (again.empty() ? "" : " ") + placement.words()->text();
    }
  }
  // The text between the first pair of brackets is the tail's share of the long text. In "[w5
  // w6][tail end]" the closing bracket is at 6, so 5 characters from position 1 give "w5 w6", and
  // the second text is added behind it.
  EXPECT_EQ(again, all_text(tail).substr(1, all_text(tail).find(']') - 1) + " tail end");
}


// What each drawn string reads as: its text, and after "=" its replacement
// text when it has one.
std::vector<std::string> readings(const canvas::Canvas& canvas) {
  std::vector<std::string> out;
  for (const canvas::Command& c : canvas.commands()) {
    if (const auto* s = std::get_if<canvas::cmd::DrawString>(&c.v)) {
      // An empty replacement is not the same as none: "ordinary-=" is drawn but reads as nothing,
      // while "aa" without "=" reads as it is drawn.
      out.push_back(std::string(s->text) + (s->actual_text ? "=" + *s->actual_text : ""));
    }
  }
  return out;
}

// A word broken at soft hyphens over rows reads whole from its first piece
// and as nothing from the pieces it goes on in, as in a paragraph; a part
// of a cut row reads its share of the word.
TEST(InlineBlock, AWordBrokenAtSoftHyphensReadsWhole) {
  Fakes f;
  std::vector<InlineBlockItem> items;
  // The bytes C2 AD are a soft hyphen in UTF-8. A hex escape takes in as many hex digits as follow
  // it, so the letter after AD must not be one of a to f; o, l and w are fine.
  items.push_back(text_item("aa extra\xC2\xADordinary\xC2\xADlong\xC2\xADword"));
  items.push_back(InlineBlockItem{f.box("dot", 4, 4), InlineItemAlign::Baseline});
  items.push_back(text_item("bb", true));
  const InlineBlockLayoutFlowable row(std::move(items));
  const LayoutContext ctx;
  canvas::Canvas whole(pt(600), pt(800));
  row.draw(ctx, whole, Pt(), Pt(), pt(70), pt(800));
  // "longword" still has a soft hyphen inside it. No break falls there, so no hyphen is drawn.
  EXPECT_EQ(readings(whole), (std::vector<std::string>{"aa", "extra-=extraordinarylongword", "ordinary-=",
                                                       "longword=", "bb"}));

  // Cut after the row of "extra-": the head reads the piece it holds, the
  // rest the word from where it goes on.
  const auto cut = row.split(ctx, pt(70), pt(30));
  ASSERT_TRUE(cut);
  canvas::Canvas head(pt(600), pt(800));
  cut->first->draw(ctx, head, Pt(), Pt(), pt(70), pt(30));
  canvas::Canvas rest(pt(600), pt(800));
  cut->rest->draw(ctx, rest, Pt(), Pt(), pt(70), pt(800));
  // Read one after the other, the two parts give "extra" and "ordinarylongword": the whole word
  // once. The head must not read the full word, or its end would be read twice.
  EXPECT_EQ(readings(head), (std::vector<std::string>{"aa", "extra-=extra"}));
  EXPECT_EQ(readings(rest), (std::vector<std::string>{"ordinary-=ordinarylongword", "longword=", "bb"}));
}

}  // namespace
}  // namespace qv::layout
