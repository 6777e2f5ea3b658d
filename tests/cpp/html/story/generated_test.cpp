/*
 * Checks how CSS generated content becomes text and layout items, from single functions up to
 * whole documents. The lower tests hand counters and styles straight to generated_content_text and
 * last_line_alignment. The pseudo-element and marker tests use a StoryFixture: they enter an
 * element first, then pass the style they get back, together with the match state and the context,
 * to the function under test. Counters live in the fixture and carry over from call to call, so
 * the order of calls decides the numbers. The last tests parse complete HTML and compare the
 * paragraph texts collected from the resulting tree.
 */
#include "html/story/generated.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/story/story.h"
#include "layout/container/container.h"
#include "layout/flex/flex.h"
#include "layout/flex/inline_block.h"
#include "layout/meta_flowable.h"
#include "layout/paragraph/paragraph.h"
#include "layout/spacer.h"
#include "replaced_fixture.h"

namespace qv::html {
namespace {

using s5_testing::StoryFixture;
using style::ContentItem;
using style::PseudoElementKind;

ContentItem text_item(std::string t) { return ContentItem{ContentItem::Text{std::move(t)}}; }
// The counter prints as decimal unless a test asks for another list style.
ContentItem counter_item(std::string name, style::ListStyleType type = style::ListStyleType::Decimal) {
  return ContentItem{ContentItem::Counter{std::move(name), style::ListStyle{type, std::nullopt}}};
}
ContentItem counters_item(std::string name, std::string separator) {
  return ContentItem{ContentItem::Counters{std::move(name), std::move(separator),
                                           style::ListStyle{style::ListStyleType::Decimal, std::nullopt}}};
}

// An item of another type yields a text that no test expects, so the comparison fails with a
// readable message instead of following a null pointer.
std::string paragraph_text(const LayoutItem& item) {
  const auto* p = dynamic_cast<const layout::Paragraph*>(item.flowable.get());
  return p ? p->text() : std::string("<not a paragraph>");
}

// Each counter name maps to a stack of instances, outermost first. counter() reads the last one,
// so {4, 7} gives 7, while counters() joins the whole stack, so {1, 2, 3} gives 1.2.3. A name
// without instances reads as 0, and C does not find c.
TEST(GeneratedContentText, ItemsAgainstCounters) {
  struct Case {
    const char* name;
    std::vector<ContentItem> items;
    CounterStacks counters;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing counter counts as 0", {text_item("a"), counter_item("c"), text_item("b")}, {}, "a0b"},
      {"innermost instance", {counter_item("c")}, {{"c", {4, 7}}}, "7"},
      {"counter style", {counter_item("c", style::ListStyleType::UpperRoman)}, {{"c", {1994}}}, "MCMXCIV"},
      {"counters outermost first", {counters_item("c", ".")}, {{"c", {1, 2, 3}}}, "1.2.3"},
      {"counters without instances", {counters_item("c", ".")}, {}, "0"},
      {"names compared exactly", {counter_item("C")}, {{"c", {5}}}, "0"},
      {"empty item list", {}, {}, ""},
  };
  for (const Case& c : cases) {
    style::ComputedStyle s;
    // Setting even an empty list differs from leaving it unset: the last row expects an empty
    // text, whereas an untouched style gives no value at all.
    s.content_items = c.items;
    EXPECT_EQ(generated_content_text(s, c.counters), c.expected) << c.name;
  }
}

// Without an item list the function falls back to content_text, and with neither it returns
// nullopt.
TEST(GeneratedContentText, WithoutItemsTheTextOrNothing) {
  style::ComputedStyle s;
  EXPECT_EQ(generated_content_text(s, {}), std::nullopt);
  s.content_text = "plain";
  EXPECT_EQ(generated_content_text(s, {}), "plain");
}

// No item comes from empty content, from display none or contents, or from a rule for the other
// pseudo-element. Otherwise the pseudo style decides between an inline and a block item, and
// text-transform is already applied to the paragraph text.
TEST(PseudoElementItems, BoxKindsAndTexts) {
  struct Case {
    const char* css;
    PseudoElementKind kind;
    // When the count is 0 the fields after it are placeholders that the loop does not compare.
    std::size_t count;
    LayoutItemKind item_kind;
    // Inline rows expect 0 for top, 1 for middle and 2 for bottom. A block item stays at 0 even
    // with vertical-align:middle.
    std::uint8_t row_alignment;
    std::string text;
  };
  const Case cases[] = {
      // A pseudo-element is inline unless its display says otherwise.
      {"p::before{content:'x';vertical-align:top}", PseudoElementKind::Before, 1, LayoutItemKind::Inline, 0, "x"},
      {"p::before{content:''}", PseudoElementKind::Before, 0, {}, 0, ""},
      {"p::before{content:'x';display:none}", PseudoElementKind::Before, 0, {}, 0, ""},
      {"p::before{content:'x';display:contents}", PseudoElementKind::Before, 0, {}, 0, ""},
      {"p::before{content:'x';display:inline-block;vertical-align:middle}", PseudoElementKind::Before, 1,
       LayoutItemKind::Inline, 1, "x"},
      {"p::before{content:'x';display:inline;vertical-align:bottom}", PseudoElementKind::Before, 1,
       LayoutItemKind::Inline, 2, "x"},
      {"p::before{content:'x';display:block;vertical-align:middle}", PseudoElementKind::Before, 1,
       LayoutItemKind::Block, 0, "x"},
      {"p::after{content:'x';text-transform:uppercase;display:block}", PseudoElementKind::After, 1,
       LayoutItemKind::Block, 0, "X"},
      {"p::after{content:'x'}", PseudoElementKind::Before, 0, {}, 0, ""},
  };
  for (const Case& c : cases) {
    // A new fixture per row keeps the stylesheet and the counters of one case out of the next.
    StoryFixture fx("<p id=t>body</p>", c.css);
    const NodeId p = fx.by_id("t");
    const style::ComputedStyle& style = fx.enter(p, false);
    const std::vector<LayoutItem> items = pseudo_element_items(p, c.kind, fx.match(), style, fx.ctx);
    // ASSERT rather than EXPECT, because items[0] is read below and would be out of range on an
    // empty list.
    ASSERT_EQ(items.size(), c.count) << c.css;
    if (c.count == 0) continue;
    EXPECT_EQ(items[0].kind, c.item_kind) << c.css;
    EXPECT_EQ(items[0].row_alignment, c.row_alignment) << c.css;
    EXPECT_EQ(paragraph_text(items[0]), c.text) << c.css;
  }
}

TEST(PseudoElementItems, FlexValuesOfThePseudoStyle) {
  StoryFixture fx("<p id=t></p>", "p::before{content:'x';flex-grow:2;flex-shrink:0;flex-basis:40pt;order:5}");
  const NodeId p = fx.by_id("t");
  const style::ComputedStyle& style = fx.enter(p, false);
  const std::vector<LayoutItem> items = pseudo_element_items(p, PseudoElementKind::Before, fx.match(), style, fx.ctx);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].flex_grow, 2.0f);
  EXPECT_EQ(items[0].flex_shrink, 0.0f);
  // The grow, shrink and basis values are taken over from the pseudo style, but order is not: the
  // rule says 5 and the item keeps 0.
  EXPECT_EQ(items[0].order, 0);
  // 40pt is 40000 thousandths of a point. The name style still finds the namespace here despite
  // the local variable, since lookup before :: ignores variables.
  EXPECT_EQ(items[0].flex_basis, style::Length::points(canvas::Pt::from_milli(40000)));
}

// The pseudo-elements of successive elements count on the shared counters
// (a copy per pseudo-element would show 1 on every element), and what a
// pseudo-element's reset opens is closed when it is done.
TEST(PseudoElementItems, CountersAreSharedAndResetsClosed) {
  StoryFixture fx("<div id=a></div><div id=b></div><div id=c></div>",
                  "div::before{counter-increment:c;content:counter(c)}"
                  "div::after{counter-reset:d 5;counter-increment:c 10;content:counter(c) '/' counter(d)}");
  std::vector<std::string> texts;
  for (const char* id : {"a", "b", "c"}) {
    const NodeId div = fx.by_id(id);
    const style::ComputedStyle& style = fx.enter(div, false);
    // The ::before must be built ahead of the ::after, as both change the same counter. In the
    // other order the first text would be 10/5 instead of 1.
    for (PseudoElementKind kind : {PseudoElementKind::Before, PseudoElementKind::After}) {
      const std::vector<LayoutItem> items = pseudo_element_items(div, kind, fx.match(), style, fx.ctx);
      ASSERT_EQ(items.size(), 1u);
      texts.push_back(paragraph_text(items[0]));
    }
  }
  // Each ::before adds 1 and each ::after adds 10, so c runs 1, 11, 12, 22, 23, 33. The reset
  // gives d the value 5 anew for each ::after.
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "11/5", "12", "22/5", "23", "33/5"}));
  // Only c is left. Had the resets stayed open, d would still have a stack here.
  EXPECT_EQ(fx.counters, (CounterStacks{{"c", {33}}}));
}

// With a list passed as the last argument, the names of the opened counters are written to it and
// the counters stay open after the call. Closing them is then up to the caller, which lets later
// content still see d as 5.
TEST(PseudoElementItems, OpenedResetsCanBeHandedToTheCaller) {
  StoryFixture fx("<p id=t></p>", "p::before{counter-reset:d 5;content:counter(d)}");
  const NodeId p = fx.by_id("t");
  const style::ComputedStyle& style = fx.enter(p, false);
  std::vector<std::string> opened;
  const auto text = pseudo_element_text(p, PseudoElementKind::Before, fx.match(), style, fx.ctx, &opened);
  EXPECT_EQ(text, "5");
  EXPECT_EQ(opened, std::vector<std::string>{"d"});
  EXPECT_EQ(fx.counters, (CounterStacks{{"d", {5}}}));
}

// An empty item list alone would not show whether the increment had run, so the counters are
// checked as well: c must not have been created.
TEST(PseudoElementItems, DisplayNoneAppliesNoCounters) {
  StoryFixture fx("<p id=t></p>", "p::before{counter-increment:c;content:'x';display:none}");
  const NodeId p = fx.by_id("t");
  const style::ComputedStyle& style = fx.enter(p, false);
  EXPECT_TRUE(pseudo_element_items(p, PseudoElementKind::Before, fx.match(), style, fx.ctx).empty());
  EXPECT_TRUE(fx.counters.empty());
}

// The selector needs the div as parent of the p. If the record of the p itself were taken for its
// parent, div > p would not match and the list would be empty.
TEST(PseudoElementItems, AnOwnRecordOnTopOfTheAncestorsIsIgnored) {
  StoryFixture fx("<div><p id=t></p></div>", "div > p::before{content:'child'}");
  const NodeId p = fx.by_id("t");
  const style::ComputedStyle& style = fx.enter(p, true);
  const std::vector<LayoutItem> items = pseudo_element_items(p, PseudoElementKind::Before, fx.match(), style, fx.ctx);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(paragraph_text(items[0]), "child");
}

// Unlike pseudo_element_items, which makes no item for empty content, the text function keeps the
// two cases apart: content:'' gives an empty string, while a missing rule or display:none gives
// nullopt.
TEST(PseudoElementText, EmptyIsTextMissingIsNone) {
  struct Case {
    const char* css;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"p::before{content:''}", ""},
      {"p::before{content:'ab';text-transform:uppercase}", "AB"},
      {"p::after{content:'ab'}", std::nullopt},
      {"p::before{content:'ab';display:none}", std::nullopt},
  };
  for (const Case& c : cases) {
    StoryFixture fx("<p id=t></p>", c.css);
    const NodeId p = fx.by_id("t");
    const style::ComputedStyle& style = fx.enter(p, false);
    EXPECT_EQ(pseudo_element_text(p, PseudoElementKind::Before, fx.match(), style, fx.ctx), c.expected) << c.css;
  }
}

// No rule and an empty text are separate outcomes, because an empty content removes the marker
// while a missing rule leaves the ordinary one. The last row also declares an increment of 5,
// which must not change the counter.
TEST(MarkerContentText, Outcomes) {
  using Kind = MarkerContent::Kind;
  struct Case {
    const char* css;
    MarkerContent expected;
  };
  const Case cases[] = {
      {"", {Kind::NoRule, ""}},
      {"li::marker{content:''}", {Kind::Text, ""}},
      {"li::marker{content:counter(list-item) ') '}", {Kind::Text, "3) "}},
      {"li::marker{content:'ab';text-transform:uppercase;counter-increment:list-item 5}", {Kind::Text, "AB"}},
  };
  for (const Case& c : cases) {
    StoryFixture fx("<ul><li id=t>x</li></ul>", c.css);
    // No list is built in this test, so the item number is set by hand before the marker text is
    // read; it is the 3 in "3) ".
    fx.counters["list-item"] = {3};
    const NodeId li = fx.by_id("t");
    const style::ComputedStyle& style = fx.enter(li, false);
    EXPECT_EQ(marker_content_text(li, fx.match(), style, fx.ctx), c.expected) << c.css;
    // ::marker applies no counter properties.
    EXPECT_EQ(fx.counters, (CounterStacks{{"list-item", {3}}})) << c.css;
  }
}

// A rule that only colours the marker leaves the marker text to the list
// style: whatever the cascade reports for it, it is no text.
TEST(MarkerContentText, ColourOnlyRuleGivesNoText) {
  StoryFixture fx("<ul><li id=t>x</li></ul>", "li::marker{color:red}");
  const NodeId li = fx.by_id("t");
  const style::ComputedStyle& style = fx.enter(li, false);
  EXPECT_NE(marker_content_text(li, fx.match(), style, fx.ctx).kind, MarkerContent::Kind::Text);
}

// Auto depends on text-align: JustifyAll justifies the last line too, Justify falls back to the
// start side of the direction, and Center gives None. Start and End also follow the direction, so
// End in Rtl is Left. The remaining values are taken literally, whatever the alignment and
// direction.
TEST(LastLineAlignment, Table) {
  using style::Direction;
  using style::TextAlign;
  using style::TextAlignLast;
  struct Case {
    TextAlignLast last;
    TextAlign align;
    Direction direction;
    LastLineAlignment expected;
  };
  const Case cases[] = {
      {TextAlignLast::Auto, TextAlign::JustifyAll, Direction::Ltr, LastLineAlignment::Justify},
      {TextAlignLast::Auto, TextAlign::Justify, Direction::Ltr, LastLineAlignment::Left},
      {TextAlignLast::Auto, TextAlign::Justify, Direction::Rtl, LastLineAlignment::Right},
      {TextAlignLast::Auto, TextAlign::Center, Direction::Ltr, LastLineAlignment::None},
      {TextAlignLast::Start, TextAlign::Left, Direction::Rtl, LastLineAlignment::Right},
      {TextAlignLast::End, TextAlign::Left, Direction::Ltr, LastLineAlignment::Right},
      {TextAlignLast::End, TextAlign::Left, Direction::Rtl, LastLineAlignment::Left},
      {TextAlignLast::Left, TextAlign::Right, Direction::Rtl, LastLineAlignment::Left},
      {TextAlignLast::Center, TextAlign::Left, Direction::Ltr, LastLineAlignment::Center},
      {TextAlignLast::Right, TextAlign::Left, Direction::Ltr, LastLineAlignment::Right},
      {TextAlignLast::Justify, TextAlign::Left, Direction::Ltr, LastLineAlignment::Justify},
  };
  for (const Case& c : cases) {
    style::ComputedStyle s;
    s.text_align_last = c.last;
    s.text_align = c.align;
    s.direction = c.direction;
    // The casts turn the enum values into numbers that the failure message can print.
    EXPECT_EQ(last_line_alignment(s), c.expected)
        << static_cast<int>(c.last) << " " << static_cast<int>(c.align) << " " << static_cast<int>(c.direction);
  }
}

// The height serves as a label: distinct values let a test recognise an item after it has been
// joined or copied.
LayoutItem spacer_item(int milli, std::int32_t order = 0) {
  LayoutItem item = block_item(std::make_unique<layout::Spacer>(canvas::Pt::from_milli(milli)));
  item.order = order;
  return item;
}

// Returns -1 for an item that is not a spacer, a value no test uses as a height.
int spacer_height(const LayoutItem& item) {
  const auto* s = dynamic_cast<const layout::Spacer*>(item.flowable.get());
  return s ? static_cast<int>(s->height.to_milli()) : -1;
}

TEST(JoinPseudoItems, OrderCopiesAndMoves) {
  {
    std::vector<LayoutItem> own;
    own.push_back(spacer_item(2000));
    // The address is read before the move and compared afterwards. Getting the same object back
    // shows that the item was handed over, not cloned.
    const layout::Flowable* own_flowable = own[0].flowable.get();
    const std::vector<LayoutItem> joined = join_pseudo_items({}, std::move(own), {});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].flowable.get(), own_flowable);
  }
  {
    std::vector<LayoutItem> before;
    before.push_back(spacer_item(1000));
    const std::vector<LayoutItem> joined = join_pseudo_items(std::move(before), {}, {});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(spacer_height(joined[0]), 1000);
  }
  {
    std::vector<LayoutItem> before, own, after;
    before.push_back(spacer_item(1000));
    own.push_back(spacer_item(2000));
    own.push_back(spacer_item(2500));
    after.push_back(spacer_item(3000, 7));
    // The first two lists are given away with std::move, while after is passed as it is and is
    // inspected again below.
    const std::vector<LayoutItem> joined = join_pseudo_items(std::move(before), std::move(own), after);
    ASSERT_EQ(joined.size(), 4u);
    std::vector<int> heights;
    for (const LayoutItem& item : joined) heights.push_back(spacer_height(item));
    EXPECT_EQ(heights, (std::vector<int>{1000, 2000, 2500, 3000}));
    // The ::after items are copied: the caller's list keeps its own.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].flowable.get(), joined[3].flowable.get());
    // The copy carries the item's own fields along, not just its flowable.
    EXPECT_EQ(joined[3].order, 7);
  }
  {
    // With no ::before items, the copied ::after item must still come behind the element's own
    // item.
    std::vector<LayoutItem> own, after;
    own.push_back(spacer_item(2000));
    after.push_back(spacer_item(3000));
    const std::vector<LayoutItem> joined = join_pseudo_items({}, std::move(own), after);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(spacer_height(joined[1]), 3000);
    EXPECT_NE(joined[1].flowable.get(), after[0].flowable.get());
  }
}

// Every paragraph text of a story, in drawing order.
void collect_texts(const layout::Flowable& f, std::vector<std::string>& out) {
  // Wrappers, containers, inline rows and flex boxes are walked down to their paragraphs. Any
  // other flowable adds nothing, so a test whose content lands in another type sees its text
  // missing from the result.
  if (const auto* p = dynamic_cast<const layout::Paragraph*>(&f)) {
    out.push_back(p->text());
  } else if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) {
    collect_texts(m->child(), out);
  } else if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    for (const auto& child : c->children) collect_texts(*child, out);
  } else if (const auto* row = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f)) {
    for (const auto& item : row->items) collect_texts(*item.flowable, out);
  } else if (const auto* flex = dynamic_cast<const layout::FlexFlowable*>(&f)) {
    for (const auto& item : flex->items) collect_texts(*item.child, out);
  }
}

// Runs the whole path from CSS and HTML to a story. The texts are copied into strings, so they
// outlive the story, which is destroyed on return.
std::vector<std::string> story_texts(std::string_view html, std::string_view css) {
  const style::CompiledStylesheet sheet = style::build_stylesheet(css);
  const Story story = parse_html_story(html, sheet, nullptr, nullptr, nullptr, false, false, {}, std::nullopt);
  std::vector<std::string> texts;
  for (const auto& f : story.flowables) collect_texts(*f, texts);
  return texts;
}

// Generated content counts through the document: each element's ::before
// sees the increments of the ones before it, and its ::after those of its
// children.
TEST(GeneratedContentDocument, PseudoElementCountersFollowTheDocument) {
  // Inline-only content: the ::before text joins the paragraph.
  EXPECT_EQ(story_texts("<div>a</div><div>b</div><div>c</div>", "div::before{counter-increment:c;content:counter(c)}"),
            (std::vector<std::string>{"1a", "2b", "3c"}));
  // Block content: the ::before is a box of its own.
  EXPECT_EQ(story_texts("<div><p>a</p></div><div><p>b</p></div><div><p>c</p></div>",
                        "div::before{counter-increment:c;content:counter(c);display:block}"),
            (std::vector<std::string>{"1", "a", "2", "b", "3", "c"}));
  // The two headings raise h to 1 and 2, and the section's ::after comes behind its children, so
  // it reads 2. A heading holds only inline text, so its ::before joins the paragraph as "1. x"
  // even with display:block.
  EXPECT_EQ(story_texts("<section><h2>x</h2><h2>y</h2><p>z</p></section>",
                        "h2::before{counter-increment:h;content:counter(h) '. ';display:block}"
                        "section::after{content:'total ' counter(h);display:block}"),
            (std::vector<std::string>{"1. x", "2. y", "z", "total 2"}));
}

}  // namespace
}  // namespace qv::html
