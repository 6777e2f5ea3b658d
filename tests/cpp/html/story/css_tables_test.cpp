/*
 * Builds small HTML snippets whose elements become table parts through CSS display values, then
 * checks the layout tree that comes out. Most tests turn the whole story into one text with
 * describe and compare it with a literal, so a changed wrapper, order or basis shows up as a
 * string difference. Where that text is too coarse, collect or table_box finds the layout objects
 * and their fields are read directly. The objects belong to the built story, so each test keeps
 * the story in a local while it looks at them. The last test builds on a thread with a small stack
 * to bound recursion.
 */
#include "html/story/css_tables.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <string_view>
#include <vector>

#include "tables_test_support.h"

namespace qv::html {
namespace {

using table_testing::build;
using table_testing::collect;
using table_testing::describe;

// Gives plain divs and spans their table role by class, so the HTML parser applies none of its own
// rules for table tags. Tests append their rules after this text, and a later rule of equal
// specificity wins.
constexpr std::string_view kTableCss =
    ".t { display: table } .tr { display: table-row } .td { display: table-cell }"
    " .thead { display: table-header-group } .tbody { display: table-row-group }"
    " .tfoot { display: table-footer-group } .cap { display: table-caption }"
    " .col { display: table-column } .colgroup { display: table-column-group }";

// The extra rules go after the shared ones so that they can override them. Both views are copied
// into strings because they are joined with +. The story is a temporary, and only its description
// leaves the function.
std::string table_story(std::string_view body, std::string_view extra_css = "") {
  return describe(build(body, std::string(kTableCss) + std::string(extra_css)).story);
}

// The Table container of a story whose only flowable is the table, without
// its owner wrapper.
const layout::ContainerFlowable* table_box(const Story& story) {
  // A box may have no role, so the optional is tested before it is read. The first box with the
  // role Div wins, and the result is null when there is none, which callers must check. The
  // pointer is good only while the story lives.
  for (const auto* box : collect<layout::ContainerFlowable>(story)) {
    if (box->role && *box->role == "Div") return box;
  }
  return nullptr;
}

// The text form of a third, as describe prints a basis with three decimals. It hides the lower
// digits, so the exact float is compared separately in the test that uses it.
constexpr std::string_view kThird = "33.333%";

// The first case writes its parts as footer, body, bottom caption, header, top caption, and
// expects over, h, b, f, under. Source order therefore must not leak into the result.
TEST(CssTables, PartsInCaptionHeaderBodyFooterOrder) {
  struct Case {
    std::string_view name;
    std::string_view body;
    std::string expected;
  };
  // In the expected text a row is a Box around a Flex, and a row group adds one more Box around
  // its rows. A row directly in the table has one Box less, as the collapsed case shows with 'z'.
  // A table left with nothing to draw becomes a Spacer inside the Meta wrapper.
  const Case cases[] = {
      {"groups and captions move to their places",
       "<div class=t><div class=tfoot><div class=tr><div class=td>f</div></div></div>"
       "<div class=tbody><div class=tr><div class=td>b</div></div></div>"
       "<div class=cap style='caption-side: bottom'>under</div>"
       "<div class=thead><div class=tr><div class=td>h</div></div></div>"
       "<div class=cap>over</div></div>",
       "Meta(Box<Div>[Box[P<Caption>'over'],"
       "Box[Box[Flex[100.000%/1:Meta(Box[P<P>'h'])]]],"
       "Box[Box[Flex[100.000%/1:Meta(Box[P<P>'b'])]]],"
       "Box[Box[Flex[100.000%/1:Meta(Box[P<P>'f'])]]],"
       "Box[P<Caption>'under']])"},
      {"a group without rows gives nothing, an empty table nothing",
       "<div class=t><div class=tbody></div></div>", "Meta(Spacer)"},
      {"white-space caption", "<div class=t><div class=cap>  </div></div>", "Meta(Spacer)"},
      {"collapsed rows are left out",
       "<div class=t><div class=tr style='visibility: collapse'><div class=td>x</div></div>"
       "<div class=tbody style='visibility: collapse'><div class=tr><div class=td>y</div></div></div>"
       "<div class=tr><div class=td>z</div></div></div>",
       "Meta(Box<Div>[Box[Flex[100.000%/1:Meta(Box[P<P>'z'])]]])"},
  };
  // The checks are EXPECT, so a failing case is reported under its name and the later ones still
  // run.
  for (const Case& c : cases) EXPECT_EQ(table_story(c.body), c.expected) << c.name;
}

// Cells that stand directly in a table or between its rows are gathered into a row that has no
// element. White space and hidden cells leave a run whole, while a column, text or a real row ends
// it.
TEST(CssTables, AnonymousRowsFromRunsOfCells) {
  struct Case {
    std::string_view name;
    std::string_view body;
    std::string expected;
  };
  // The basis shows where a run ended. Cells a and b in one run get 50% each, but with a column
  // between them each is alone in its row and gets 100%.
  const Case cases[] = {
      {"one run, a hidden cell does not split it",
       "<div class=t><div class=td>a</div>\n  <div class=td style='display: none'>-</div>\n"
       "  <div class=td>b</div></div>",
       "Meta(Box<Div>[Box[Flex[50.000%/1:Meta(Box[P<P>'a']),50.000%/1:Meta(Box[P<P>'b'])]]])"},
      {"a column splits the run", "<div class=t><div class=td>a</div><div class=col></div><div class=td>b</div></div>",
       "Meta(Box<Div>[Box[Flex[100.000%/1:Meta(Box[P<P>'a'])]],Box[Flex[100.000%/1:Meta(Box[P<P>'b'])]]])"},
      {"text among the rows is drawn where it stands",
       "<div class=t><div class=td>a</div>loose text<div class=tr><div class=td>r</div></div></div>",
       "Meta(Box<Div>[Box[Flex[100.000%/1:Meta(Box[P<P>'a'])]],P<P>'loose text',"
       "Box[Flex[100.000%/1:Meta(Box[P<P>'r'])]]])"},
      {"other boxes in a row group are built in place",
       "<div class=t><div class=tbody><div class=tr><div class=td>a</div></div><p>note</p>"
       "<div class=tr><div class=td>b</div></div></div></div>",
       "Meta(Box<Div>[Box[Box[Flex[100.000%/1:Meta(Box[P<P>'a'])]],Box[P<P>'note'],"
       "Box[Flex[100.000%/1:Meta(Box[P<P>'b'])]]]])"},
      {"a block child of the table between rows",
       "<div class=t><div class=tr><div class=td>a</div></div><p>between</p>"
       "<div class=tr><div class=td>b</div></div></div>",
       "Meta(Box<Div>[Box[Flex[100.000%/1:Meta(Box[P<P>'a'])]],Box[P<P>'between'],"
       "Box[Flex[100.000%/1:Meta(Box[P<P>'b'])]]])"},
  };
  for (const Case& c : cases) EXPECT_EQ(table_story(c.body), c.expected) << c.name;
}

// In the expected text a flex item reads basis/grow:content. A cell without a width gets one
// divided by the number of cells in its row, and a cell with a width keeps that width and has a
// grow of 0.
TEST(CssTables, CellBasesShareTheRow) {
  struct Case {
    std::string_view name;
    std::string_view cells;
    std::string_view css;
    std::string expected;
  };
  // In the second case the table has three columns but the row two cells, and b gets 50%, so the
  // share follows the cells. In the third case the dropped cell still counts: a and c stay at a
  // third each with a grow of 0, which leaves its space empty instead of handing it out.
  const Case cases[] = {
      {"three equal cells", "<div class=td>a</div><div class=td>b</div><div class=td>c</div>", "",
       "Flex[" + std::string(kThird) + "/1:Meta(Box[P<P>'a'])," + std::string(kThird) + "/1:Meta(Box[P<P>'b'])," +
           std::string(kThird) + "/1:Meta(Box[P<P>'c'])]"},
      {"a cell with a width keeps it", "<div class=td style='width: 100pt'>a</div><div class=td>b</div>", "",
       "Flex[100.000pt/0:Meta(Box[P<P>'a']),50.000%/1:Meta(Box[P<P>'b'])]"},
      {"a collapsed column drops its cells and stops growth",
       "<div class=td>a</div><div class=td>b</div><div class=td>c</div>",
       ".t > .col:nth-of-type(2) { visibility: collapse }",
       "Flex[" + std::string(kThird) + "/0:Meta(Box[P<P>'a'])," + std::string(kThird) + "/0:Meta(Box[P<P>'c'])]"},
  };
  for (const Case& c : cases) {
    // The columns come first because nth-of-type counts all div children of the table. With this
    // order, number 2 is the second column and not the row.
    const std::string body = "<div class=t><div class=col></div><div class=col></div><div class=col></div>"
                             "<div class=tr>" + std::string(c.cells) + "</div></div>";
    const std::string story = table_story(body, c.css);
    EXPECT_EQ(story, "Meta(Box<Div>[Box[" + c.expected + "]])") << c.name;
  }
  // The share is 1/3 in single precision.
  const auto story = build("<div class=t><div class=td>a</div><div class=td>b</div><div class=td>c</div></div>",
                           kTableCss);
  // A single run of cells must give a single flex. The size and the optional are asserted before
  // the first item is read, since a failed EXPECT would let the test go on into a missing value.
  const auto flexes = collect<layout::FlexFlowable>(story.story);
  ASSERT_EQ(flexes.size(), 1u);
  ASSERT_TRUE(flexes[0]->items[0].flex_basis.has_value());
  // Compares the float itself, because a share that is slightly off would still print as 33.333%.
  EXPECT_EQ(flexes[0]->items[0].flex_basis->mix.percent, 1.0f / 3.0f);
}

// One table holds both kinds of row, the first made from a bare cell and the second a row element.
// The table and the row rule set different gaps, and both set a background, so it can be told
// which style each row box took its values from.
TEST(CssTables, RowBoxesAndGaps) {
  const auto story = build(
      "<div class=t><div class=td>anon</div><div class=tr><div class=td>own</div></div></div>",
      std::string(kTableCss) +
          ".t { border: 2pt solid #ff0000; background: #00ff00; padding: 3pt; gap: 5pt }"
          ".tr { border-top: 1pt solid #0000ff; background: #0000ff; gap: 7pt }");
  // The pointers taken from here on lead into the story above, which therefore has to stay a named
  // local.
  const layout::ContainerFlowable* table = table_box(story.story);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->box().background.has_value());
  ASSERT_EQ(table->children.size(), 2u);
  const auto* anonymous = dynamic_cast<const layout::ContainerFlowable*>(table->children[0].get());
  const auto* own = dynamic_cast<const layout::ContainerFlowable*>(table->children[1].get());
  ASSERT_NE(anonymous, nullptr);
  ASSERT_NE(own, nullptr);
  // The anonymous row does not repeat the table's box.
  EXPECT_FALSE(anonymous->box().background.has_value());
  // Font sizes are passed along because a length can depend on them. Index 0 is the top side: the
  // row rule sets only border-top, and the other row reads 1000 there.
  EXPECT_EQ(anonymous->box().border_width[0].resolve({}, anonymous->font_size, anonymous->root_font_size).to_milli(),
            0);
  EXPECT_EQ(anonymous->box().padding[0].resolve({}, anonymous->font_size, anonymous->root_font_size).to_milli(), 0);
  // A row element carries its own.
  EXPECT_TRUE(own->box().background.has_value());
  // Lengths compare in thousandths of a point, so the row's 1pt top border is 1000.
  EXPECT_EQ(own->box().border_width[0].resolve({}, own->font_size, own->root_font_size).to_milli(), 1000);
  // Using at(0) makes a row without children throw instead of reading past the end of the vector.
  const auto* anonymous_flex = dynamic_cast<const layout::FlexFlowable*>(anonymous->children.at(0).get());
  const auto* own_flex = dynamic_cast<const layout::FlexFlowable*>(own->children.at(0).get());
  ASSERT_NE(anonymous_flex, nullptr);
  ASSERT_NE(own_flex, nullptr);
  // The anonymous row has no style of its own for the gap, so it uses the table's 5pt, although it
  // takes neither border nor padding from it. The row element uses its own 7pt. Both gaps are
  // plain points and need no base to resolve against.
  EXPECT_EQ(anonymous_flex->gap.resolve({}, {}, {}).to_milli(), 5000);
  EXPECT_EQ(own_flex->gap.resolve({}, {}, {}).to_milli(), 7000);
}

TEST(CssTables, EmptyTableWithABoxAndInlineTables) {
  // Not owners (no class): the walker adds no spacer for them.
  EXPECT_EQ(describe(build("<div style='display: table'></div>").story), "");
  // A border alone is enough to keep a table without rows: it gives an empty box, where the plain
  // one above gives no flowable.
  EXPECT_EQ(describe(build("<div style='display: table; border: 1pt solid black'></div>").story), "Box<Div>[]");
  struct Case {
    std::string_view style;
    layout::InlineItemAlign align;
  };
  const Case cases[] = {
      {"display: inline-table; vertical-align: middle", layout::InlineItemAlign::Middle},
      {"display: inline-table; vertical-align: bottom", layout::InlineItemAlign::Bottom},
      {"display: inline-table", layout::InlineItemAlign::Baseline},
      {"display: inline-table; vertical-align: top", layout::InlineItemAlign::Top},
  };
  // The inline table sits in a div and holds a bare cell, so an anonymous row is needed here too.
  // It must come out as the one item of one inline row, and vertical-align has to reach that item.
  // Without the property the item aligns on the baseline.
  for (const Case& c : cases) {
    const std::string body =
        "<div><span style='" + std::string(c.style) + "'><span class=td>x</span></span></div>";
    const auto story = build(body, kTableCss);
    const auto rows = collect<layout::InlineBlockLayoutFlowable>(story.story);
    ASSERT_EQ(rows.size(), 1u) << c.style;
    ASSERT_EQ(rows[0]->items.size(), 1u) << c.style;
    EXPECT_EQ(rows[0]->items[0].align, c.align) << c.style;
  }
}

// Caption text follows the usual white-space rules. With pre the outer spaces stay, otherwise they
// are trimmed, and the transform also reaches text in nested inline elements, so a and b become 'A
// B' in one paragraph.
TEST(CssTables, CaptionTextAndGlyphRules) {
  struct Case {
    std::string_view caption;
    std::string expected;
  };
  const Case cases[] = {
      {"<div class=cap style='white-space: pre'>  keep  </div>", "Box[P<Caption>'  keep  ']"},
      {"<div class=cap style='text-transform: uppercase'> a <b>b</b> </div>", "Box[P<Caption>'A B']"},
  };
  for (const Case& c : cases) {
    const std::string body = "<div class=t>" + std::string(c.caption) + "</div>";
    EXPECT_EQ(table_story(body), "Meta(Box<Div>[" + c.expected + "])") << c.caption;
  }
  // Overflow visible: the caption's text never shows an ellipsis.
  const auto story = build("<div class=t><div class=cap style='text-overflow: ellipsis'>c</div></div>", kTableCss);
  const auto paragraphs = collect<layout::Paragraph>(story.story);
  ASSERT_EQ(paragraphs.size(), 1u);
  // The caption asks for an ellipsis, and the paragraph's style must still say Clip.
  EXPECT_EQ(paragraphs[0]->style().text_overflow, style::TextOverflow::Clip);
}

// The row counter r steps once per row and c once per cell, and c is not reset between rows. Three
// cells over two rows therefore read 1.1, 1.2 and 2.3. If a cell were counted twice, say once for
// measuring and once for building, the first would already read 1.2.
TEST(CssTables, CountersOfRowsAndCellsCountOnce) {
  const auto story = build(
      "<div class=t><div class=tr><div class=td><p>a</p></div><div class=td><p>b</p></div></div>"
      "<div class=tr><div class=td><p>c</p></div></div></div>",
      std::string(kTableCss) +
          ".t { counter-reset: r c } .tr { counter-increment: r } .td { counter-increment: c }"
          " p::before { content: counter(r) '.' counter(c) ' ' }");
  std::vector<std::string> texts;
  for (const auto* p : collect<layout::Paragraph>(story.story)) texts.push_back(p->text());
  // The extra parentheses keep the commas in the braces from being read as more macro arguments.
  EXPECT_EQ(texts, (std::vector<std::string>{"1.1 a", "1.2 b", "2.3 c"}));
}

// The rule uses child combinators, so it matches only if the group and the row are both known as
// ancestors when the cell's style is computed. The paragraph then inherits the red.
TEST(CssTables, SelectorsSeeGroupsAndRowsAsAncestors) {
  const auto story = build(
      "<div class=t><div class='tbody g'><div class='tr r'><div class='td c'>x</div></div></div></div>",
      std::string(kTableCss) + ".g > .r > .c { color: #ff0000 }");
  const auto paragraphs = collect<layout::Paragraph>(story.story);
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_EQ(paragraphs[0]->style().color, (canvas::Color{1, 0, 0}));
}

// Builds on a thread with a 4 MB stack, as the engine's workers have.
table_testing::BuiltStory build_on_worker_stack(const std::string& html, std::string_view css) {
  // A thread function takes one pointer, so input and result travel in one struct. The HTML is
  // only pointed to and the CSS is copied. Both outlive the thread because this function joins it
  // before it returns.
  struct Job {
    const std::string* html;
    std::string css;
    table_testing::BuiltStory built;
  } job{&html, std::string(css), {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The size is 4194304 bytes and has to be set before the thread is created, since a running
  // thread keeps its stack size.
  pthread_attr_setstacksize(&attr, 4u << 20);
  pthread_t thread;
  // The lambda captures nothing, which is what lets it convert to the plain function pointer that
  // pthread_create takes.
  const auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->built = build(*j->html, j->css);
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  // The join has to come before the result is read: it waits until the thread has written
  // job.built and makes that write visible here.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // A member of a local is not moved on return by itself, so the move is spelled out to avoid a
  // copy of the story.
  return std::move(job.built);
}

// The tags are never closed, so each repeat opens inside the one before. With 20000 repeats a 4 MB
// stack has about 209 bytes for each, too little for a build that spends several call frames per
// level.
TEST(CssTables, DeepNestingStaysOnAWorkerStack) {
  struct Case {
    std::string_view name;
    std::string_view level;
  };
  const Case cases[] = {
      {"cells in cells", "<div class=t><div class=td>"},
      {"rows in groups", "<div class=t><div class=tbody><div class=tr><div class=td>"},
      {"html tables in css cells", "<div class=t><div class=td><table><tr><td>"},
  };
  for (const Case& c : cases) {
    std::string html;
    for (int i = 0; i < 20000; ++i) html += c.level;
    html += "deep";
    // Only the build runs on the small stack. The result is read and destroyed on the test's own
    // thread. However deep the nesting, the outermost table is the story's one flowable.
    const auto built = build_on_worker_stack(html, kTableCss);
    EXPECT_EQ(built.story.flowables.size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace qv::html
