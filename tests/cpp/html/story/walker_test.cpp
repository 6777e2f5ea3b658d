/*
 * Builds stories from small HTML and CSS snippets and checks the flowable tree the walk returns.
 * Most tests turn the tree into compact text with describe and compare it with an expected string,
 * so a change of nesting, role or text shows as a string difference. Where that text leaves out a
 * property, such as padding, breaks or offsets, the test takes a typed pointer with find_first or
 * a cast and reads the field. Such pointers borrow from the Story, which has to stay alive while
 * they are used. The last test builds very deep documents on a thread with a small stack.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <string>
#include <vector>

#include "html/story/story.h"
#include "html/story/walk.h"
#include "walker_test_support.h"

namespace qv::html {
namespace {

using testing::build_story;
using testing::describe;
using testing::describe_html;
using testing::find_first;

// One row of a table test. Rows are written as plain brace lists, so the field order is the order
// of the strings in each row. The pointers refer to string literals and need no owner.
struct StoryCase {
  const char* name;
  const char* html;
  const char* css;
  const char* expected;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not stop the rows after it. The row's name
// is printed on failure, since many rows differ only in a detail of their markup.
void expect_stories(const std::vector<StoryCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(describe_html(c.html, c.css), c.expected) << c.name;
}

// A box gets a role in the text form when it groups several items or is a kind that carries one.
// `<div><p>b</p></div>` has one block child and gives a plain Box, while `<div>a<p>b</p>c</div>`
// has three items and gives Box<Div>.
TEST(Walker, DispatchByDisplayAndTag) {
  // Spacer heights are in thousandths of a point: a br with line-height 20pt reads Spacer(20000),
  // and the 0.01 pt spacer of an empty owner reads Spacer(10). That small spacer leaves the Meta
  // wrapper something to hold, where the same div without an id leaves nothing in the tree.
  expect_stories({
      {"inline children give their text to the paragraph", "<p>one <b>two</b></p>", "", "Box[P<P>'one two']"},
      {"white space between blocks gives nothing", "<p>a</p>\n  \n<p>b</p>", "", "Box[P<P>'a'],Box[P<P>'b']"},
      {"headings carry their level", "<h2>Title</h2>", "", "Box[P<H2>'Title']"},
      {"display none gives nothing", "<div style='display:none'>x</div><p style='display:none'>y</p>", "", ""},
      {"an inline element passes its children through", "<span>a</span>", "", "P<P>'a'"},
      {"an inline owner is not wrapped", "<span id=s>a</span>", "", "P<P>'a'"},
      {"display contents passes through", "<section style='display:contents'><p>a</p></section>", "",
       "Box[P<P>'a']"},
      {"a div of text is one paragraph", "<div>some <i>text</i></div>", "", "Box[P<P>'some text']"},
      {"a div with a block child walks its children", "<div>a<p>b</p>c</div>", "",
       "Box<Div>[P<P>'a',Box[P<P>'b'],P<P>'c']"},
      {"a div with one block child adds no grouping", "<div><p>b</p></div>", "", "Box[Box[P<P>'b']]"},
      {"a quotation of text", "<blockquote>q</blockquote>", "", "Box<BlockQuote>[P<P>'q']"},
      {"a quotation of blocks", "<blockquote><p>a</p></blockquote>", "", "Box<BlockQuote>[Box[P<P>'a']]"},
      {"an empty quotation gives nothing", "<blockquote> </blockquote>", "", ""},
      {"an empty plain div gives nothing", "<div></div><div style='margin:10pt'></div>", "", ""},
      {"an empty owner gives a 0.01 pt spacer", "<div id=x></div>", "", "Meta(Spacer(10))"},
      {"pre keeps its spaces and line breaks", "<pre>  a\n   b  </pre>", "", "Box[P<Code>'  a\n   b  ']"},
      {"pre with white-space normal collapses them", "<pre style='white-space:normal'>a  b</pre>", "",
       "Box[P<Code>'a b']"},
      {"a block li is a dash and its text", "<li style='display:block'>word</li>", "", "P<LI>'- word'"},
      {"an empty block li", "<li style='display:block'></li>", "", ""},
      {"br gives a spacer, hr its rule", "<br><hr>", "br, hr { font-size: 10pt; line-height: 20pt }",
       "Spacer(20000),Box[]"},
      {"an hr styled without a box keeps its place", "<hr>", "hr { border: 0; margin: 0; line-height: 20pt }",
       "Spacer(10000)"},
      {"a br with display inline still gives its spacer", "<br style='display:inline'>", "br { line-height: 5pt }",
       "Spacer(12000)"},
      {"dt of text", "<dt>term</dt>", "", "Box[P<Lbl>'term']"},
      {"dl of text", "<dl>text</dl>", "", "Meta(Box<L>[Box<LI>[P<LBody>'text']])"},
      {"a paragraph of text and a block is grouped with its role", "<p style='display:block'>a<span "
       "style='display:block'>b</span></p>", "", "Box<P>[P<P>'a',Box[P<P>'b']]"},
      {"an inline-block of a paragraph keeps its box in a row with the text",
       "<p>a<span style='display:inline-block'>b</span></p>", "", "Box<P>[Row[P<P>'a',Box[P<P>'b']]]"},
      {"a trailing br leaves a paragraph of inline content collapsed", "<p>a<span>b</span><br></p>", "",
       "Box[P<P>'ab']"},
      {"a replaced child sets the pieces of a paragraph in a row", "<h1>a<img src=''></h1>", "",
       "Box<H1>[Row[P<P>'a',quirevane::flowable::ImageFlowable]]"},
  });
}

// Text and inline elements that follow each other must join into one paragraph, and a block ends
// the run. In `a <b>b</b><p>c</p>d <i>e</i>` this gives 'a b', the box of c, then 'd e'; the space
// before the block is dropped, while those inside a run stay.
TEST(Walker, InlineRunsAmongBlocksAreOneParagraph) {
  // The numbered list starts at 9 so that its second marker, '10. ', also shows the change from
  // one digit to two. The bullet is written as its UTF-8 bytes, followed by the space that belongs
  // to the marker text.
  expect_stories({
      {"top-level text and inline elements", "alpha <b>beta</b> <i>gamma</i>", "", "P<P>'alpha beta gamma'"},
      {"runs on both sides of a block", "<div>a <b>b</b><p>c</p>d <i>e</i></div>", "",
       "Box<Div>[P<P>'a b',Box[P<P>'c'],P<P>'d e']"},
      {"br breaks the run, hidden text is left out",
       "x <b>y</b><br>z<span style='display:none'>H</span><p>w</p>", "", "P<P>'x y\nz',Box[P<P>'w']"},
      {"nested inline elements", "<a><b>one</b> <i>two</i></a> three<p>p</p>", "", "P<P>'one two three',Box[P<P>'p']"},
      {"a lone inline element is walked as it is", "<p>a</p><span>b</span><p>c</p>", "",
       "Box[P<P>'a'],P<P>'b',Box[P<P>'c']"},
      {"an inline element holding a block is no part of a run", "a <span><p>b</p></span>", "",
       "P<P>'a',Box[P<P>'b']"},
      {"list items", "<ul><li>alpha <b>beta</b> gamma</li></ul>", "",
       "Box<L>[Box<LI>[Item(P<Lbl>'\xE2\x80\xA2 '|Box<LBody>[P<P>'alpha beta gamma'])]]"},
      {"numbered items", "<ol start=9><li>a</li><li>b</li></ol>", "",
       "Box<L>[Box<LI>[Item(P<Lbl>'9. '|Box<LBody>[P<P>'a'])],Box<LI>[Item(P<Lbl>'10. '|Box<LBody>[P<P>'b'])]]"},
      {"definition", "<dl><dd>alpha <i>beta</i><p>x</p></dd></dl>", "",
       "Meta(Box<L>[Box<LI>[Box<LBody>[P<P>'alpha beta',Box[P<P>'x']]]])"},
  });
}

// Elements of equal styles share their records: the container box, the
// paragraphs' fonts and their role text; unequal ones keep their own.
TEST(Walker, EqualBoxesAndParagraphsOfAStoryShareTheirRecords) {
  const style::CompiledStylesheet sheet = style::build_stylesheet(".wide { padding: 3pt }");
  // The build_story helper passes no font registry. This test calls parse_html_story itself with a
  // real one, because it compares the resolved fonts of the paragraphs.
  const auto fonts = std::make_shared<const font::FontRegistry>();
  const Story story = parse_html_story(
      "<div style='margin: 2pt'>a</div><div style='margin: 2pt'>b</div><div class='wide'>c</div>"
      "<p>d</p><p>e</p><h1>f</h1>",
      sheet, fonts, nullptr, nullptr, false, false, {}, std::nullopt);
  // There is one flowable for each top-level element, so the indexes below follow the markup: 0
  // and 1 are the equal divs, 2 the padded one, 3 and 4 the paragraphs, 5 the heading. The test
  // stops here if the count differs, before any index is used.
  ASSERT_EQ(story.flowables.size(), 6u);
  std::vector<const layout::ContainerFlowable*> boxes;
  std::vector<const layout::Paragraph*> texts;
  for (const auto& f : story.flowables) {
    // The search looks at a flowable before its children, so this is the outermost container of
    // each element.
    boxes.push_back(find_first<layout::ContainerFlowable>(*f));
    texts.push_back(find_first<layout::Paragraph>(*f));
    ASSERT_TRUE(boxes.back() && texts.back());
  }
  EXPECT_EQ(boxes[0]->shared_box(), boxes[1]->shared_box());
  EXPECT_NE(boxes[0]->shared_box(), boxes[2]->shared_box());
  // 3pt is 3000 thousandths. Together with the zero on the next line this shows that the padding
  // of .wide reached its own box and did not leak into the record the first two divs share.
  EXPECT_EQ(boxes[2]->box().padding[0], style::Length::points(canvas::Pt::from_milli(3000)));
  EXPECT_EQ(boxes[0]->box().padding[0], style::Length::zero());
  // Checked first so that the comparison below cannot pass merely because both paragraphs have no
  // fonts at all.
  ASSERT_TRUE(texts[0]->run_fonts());
  EXPECT_EQ(texts[0]->shared_run_fonts(), texts[1]->shared_run_fonts());
  EXPECT_EQ(texts[3]->shared_run_fonts(), texts[4]->shared_run_fonts());
  EXPECT_EQ(texts[3]->tag_role(), texts[4]->tag_role());
  ASSERT_TRUE(texts[5]->tag_role());
  EXPECT_EQ(*texts[5]->tag_role(), "H1");
  EXPECT_NE(texts[5]->shared_run_fonts(), texts[4]->shared_run_fonts());
  // What is shared is what each would have resolved on its own.
  for (const layout::Paragraph* t : texts) {
    // Resolves the fonts again from the paragraph's own style and the same registry, then compares
    // values rather than pointers. Sharing between paragraphs whose styles differ in a way that
    // matters to fonts would show up here.
    const layout::ResolvedRunFonts own = layout::resolve_run_fonts(fonts.get(), t->style());
    EXPECT_EQ(*t->run_fonts()->fonts.primary, *own.fonts.primary);
    EXPECT_EQ(t->run_fonts()->fallback_names, own.fallback_names);
  }
}

TEST(Walker, BlocksOfAnyTagGetTheirBox) {
  // form, figure, fieldset and address are not in the tag table: their box
  // (border, background, padding) must still be drawn.
  const Story story = build_story("<form style='border:1pt solid black;padding:2pt'>hi<p>x</p></form>"
                                  "<address style='background:red'>addr</address>",
                                  "form, address { display: block }");
  ASSERT_EQ(story.flowables.size(), 2u) << describe(story);
  EXPECT_EQ(describe(*story.flowables[0]), "Meta(Box[P<P>'hi',Box[P<P>'x']])");
  // The search passes through the Meta wrapper and stops at the form's own box, before it reaches
  // the box of the inner paragraph.
  const auto* form = find_first<layout::ContainerFlowable>(*story.flowables[0]);
  ASSERT_NE(form, nullptr);
  // The shorthands in the markup set all four sides alike, so the index chosen here and on the
  // next line does not matter.
  EXPECT_EQ(form->box().border_width[0], style::Length::points(canvas::Pt::from_milli(1000)));
  EXPECT_EQ(form->box().padding[1], style::Length::points(canvas::Pt::from_milli(2000)));
  EXPECT_EQ(describe(*story.flowables[1]), "Box[P<P>'addr']");
  EXPECT_TRUE(find_first<layout::ContainerFlowable>(*story.flowables[1])->box().background.has_value());
  // Inline-block and flex boxes of such tags likewise.
  EXPECT_EQ(describe_html("<figure style='display:inline-block;border:1pt solid'><p>a</p></figure>"),
            "Row[Meta(Box[Box[P<P>'a']])]");
  EXPECT_EQ(describe_html("<figure style='display:flex;border:1pt solid'><p>a</p></figure>"),
            "Meta(Box[quirevane::flowable::FlexFlowable])");
}

// The expected side is built by the same code from markup without the script and style elements.
// The text form shows no colours, so what is compared is structure and text. In the second pair
// the text on both sides of the script has to read as one 'xy'.
TEST(Walker, ScriptAndStyleInTheBodyGiveNothing) {
  EXPECT_EQ(describe_html("<p>a</p><script>var x = 1;</script><style>p { color: red }</style><p>b</p>"),
            describe_html("<p>a</p><p>b</p>"));
  EXPECT_EQ(describe_html("<div>x<script>alert(1)</script>y</div>"), describe_html("<div>xy</div>"));
}

// The page breaks belong to the div's box alone. If its loose text runs took them over as well,
// the content would break again inside the box. The orphans value is an inherited property in CSS,
// so the runs do have to carry it.
TEST(Walker, ForcedBreakOfABoxIsNotRepeatedOnItsTextRuns) {
  const Story story = build_story("<div style='break-before:page;break-after:page;orphans:3'>a<p>b</p>c</div>");
  ASSERT_EQ(story.flowables.size(), 1u);
  const auto* box = dynamic_cast<const layout::ContainerFlowable*>(story.flowables[0].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->break_props.break_before, style::BreakValue::Page);
  EXPECT_EQ(box->break_props.break_after, style::BreakValue::Page);
  ASSERT_EQ(box->children.size(), 3u);
  // Children 0 and 2 are the paragraphs made for the loose text 'a' and 'c'. Child 1 is the box of
  // the p element, which has a style of its own.
  for (std::size_t i : {0u, 2u}) {
    const layout::BreakProps props = box->children[i]->pagination();
    EXPECT_EQ(props.break_before, style::BreakValue::Auto);
    EXPECT_EQ(props.break_after, style::BreakValue::Auto);
    EXPECT_EQ(props.orphans, 3u);
  }
}

// One element covers the parsing of data-qv: blanks around keys and values are trimmed, an empty
// value is kept, and 'nope' without an equals sign and '=x' without a key are dropped. The given
// qv.owner.tag=first loses to the real tag, p. The empty data-qv-page adds no entry.
TEST(Walker, OwnerPairs) {
  const Story story = build_story(
      "<div></div><div><p id=' Main ' class='A  b' data-qv-role='  hero ' data-qv-page='' "
      "data-qv='qv.owner.tag=first; a=1 ; component = ;nope;=x'>x</p></div>");
  const auto* meta = find_first<layout::MetaFlowable>(story);
  ASSERT_NE(meta, nullptr);
  // The leading empty div gives no flowable but still counts as a sibling, which is why the path
  // says div:nth-child(2). The body is the second child of html because the parser adds a head
  // before it.
  const layout::MetaEntries expected = {
      {"qv.owner.tag", "p"},
      {"a", "1"},
      {"component", ""},
      // The id in the steps is the attribute lower-cased, blanks kept.
      {"qv.owner.selector", "p# main .a.b:nth-child(1)"},
      {"qv.owner.dom_path", "html:nth-child(1) > body:nth-child(2) > div:nth-child(2) > p# main .a.b:nth-child(1)"},
      {"qv.owner.id", "main"},
      {"qv.owner.classes", "a b"},
      {"qv.owner.role", "hero"},
  };
  EXPECT_EQ(meta->entries(), expected);
}

TEST(Walker, OwnerComponentAndSelectorSteps) {
  struct Case {
    const char* html;
    const char* component;  // nullptr: no pair
    const char* selector;
  };
  // The component comes from qv.component first, then component, then the data-qv-component
  // attribute. A blank component entry still blocks the attribute, so that row expects no pair
  // instead of 'card'. A selector step takes at most three classes, while the qv.owner.classes
  // entry lists all five.
  const std::vector<Case> cases = {
      {"<section data-qv-component='card'>x</section>", "card", "section:nth-child(1)"},
      {"<section data-qv='qv.component=a;component=b' data-qv-component='card'>x</section>", "a",
       "section:nth-child(1)"},
      {"<section data-qv='component= ' data-qv-component='card'>x</section>", nullptr, "section:nth-child(1)"},
      {"<div class='One two Three four five'>x</div>", nullptr, "div.one.two.three:nth-child(1)"},
      {"<p>a</p><p>b</p><nav id=N>x</nav>", nullptr, "nav#n:nth-child(3)"},
  };
  for (const auto& c : cases) {
    const Story story = build_story(c.html);
    const auto* meta = find_first<layout::MetaFlowable>(story);
    ASSERT_NE(meta, nullptr) << c.html;
    // An optional keeps a missing entry apart from one with an empty value.
    std::optional<std::string> component;
    std::string selector;
    for (const auto& [key, value] : meta->entries()) {
      if (key == "qv.owner.component") component = value;
      if (key == "qv.owner.selector") selector = value;
      if (key == "qv.owner.classes" && std::string(c.html).find("five") != std::string::npos) {
        EXPECT_EQ(value, "one two three four five");
      }
    }
    // Presence is compared on its own first. The values are compared only when both sides have
    // one, so a null expected pointer is never read as a string.
    EXPECT_EQ(component.has_value(), c.component != nullptr) << c.html;
    if (component && c.component) {
      EXPECT_EQ(*component, c.component) << c.html;
    }
    EXPECT_EQ(selector, c.selector) << c.html;
  }
}

// The role attribute makes an owner by being there, even when it is empty; the page attribute does
// not, even with a value.
TEST(Walker, PageAttributeAloneMakesNoOwner) {
  EXPECT_EQ(describe_html("<div data-qv-page='2'>x</div>"), "Box[P<P>'x']");
  EXPECT_EQ(describe_html("<div data-qv-role=''>x</div>"), "Meta(Box[P<P>'x'])");
}

// A positioned flowable has a single child, so an element that yields several items needs a
// container around them. Two paragraphs in an absolute div therefore become one Box<Div> inside
// Abs.
TEST(Walker, Positioning) {
  expect_stories({
      {"absolute with two blocks: one box of the two", "<div style='position:absolute'><p>a</p><p>b</p></div>", "",
       "Meta(Abs(Box<Div>[Box[P<P>'a'],Box[P<P>'b']]))"},
      {"relative", "<div style='position:relative;left:3pt'><p>a</p></div>", "", "Rel(Box[Box[P<P>'a']])"},
      {"an absolute inline element is a box of its own", "<span style='position:absolute'>a</span>", "",
       "Meta(Abs(Box[P<P>'a']))"},
      {"a positioned element of several items gets a container of them",
       "<p style='position:fixed'>a<img src=''></p>", "", "Meta(Abs(Box<P>[Row[P<P>'a',"
       "quirevane::flowable::ImageFlowable]]))"},
  });
  const Story story = build_story("<div style='position:fixed;z-index:7;top:5pt;width:50pt'><p>a</p></div>");
  const auto* abs = find_first<layout::AbsolutePositionedFlowable>(story);
  ASSERT_NE(abs, nullptr);
  EXPECT_TRUE(abs->fixed);
  EXPECT_EQ(abs->z, 7);
  EXPECT_EQ(abs->top, style::Length::points(canvas::Pt::from_milli(5000)));
  EXPECT_EQ(abs->width, style::Length::points(canvas::Pt::from_milli(50000)));
  // No left offset is given, and it has to stay auto: in CSS an auto offset places a box
  // differently from an offset of zero.
  EXPECT_EQ(abs->left, style::Length::auto_());
}

// The sheet is empty, so the class alone brings the result. Its mixed case shows that the match
// ignores case.
TEST(Walker, KeepTogetherClassAvoidsBreaksInside) {
  const Story story = build_story("<div class='Keep-Together'><p>a</p></div>");
  ASSERT_EQ(story.flowables.size(), 1u);
  EXPECT_EQ(story.flowables[0]->pagination().break_inside, style::BreakInside::Avoid);
}

// Neighbouring inline-blocks collect into one row, and the block paragraph ends it. Three elements
// therefore give two flowables, the row with two entries and then the box of c.
TEST(Walker, InlineLevelBoxesBecomeRowEntries) {
  const Story story = build_story(
      "<div style='display:inline-block;vertical-align:middle'><p>a</p></div>"
      "<div style='display:inline-block;vertical-align:bottom'><p>b</p></div><p>c</p>");
  ASSERT_EQ(story.flowables.size(), 2u);
  const auto* row = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(story.flowables[0].get());
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->items.size(), 2u);
  EXPECT_EQ(row->items[0].align, layout::InlineItemAlign::Middle);
  EXPECT_EQ(row->items[1].align, layout::InlineItemAlign::Bottom);
}

TEST(Walker, VerticalAlignRaisesABoxOnTheBaseline) {
  // The box is the row's only item that is not text; its parent sets 12pt
  // text in 20pt lines.
  struct Case {
    const char* name;
    const char* box_style;
    const char* css;
    layout::InlineItemAlign align;
    // In thousandths of a point, positive upwards.
    std::int64_t raise_milli;
  };
  // Lengths and percentages use the box's own style: -0.5em of 10pt is -5000, and 50% of a 30pt
  // line is 15000. The super and sub keywords use the parent's 12pt instead: 12/3 gives 4000 even
  // though the box has 8pt text, and 12/5 downwards gives -2400.
  const Case cases[] = {
      {"a length", "vertical-align:6pt", "", layout::InlineItemAlign::Baseline, 6000},
      {"a negative length in the box's own em", "vertical-align:-0.5em;font-size:10pt", "",
       layout::InlineItemAlign::Baseline, -5000},
      {"a percentage of the box's own line-height", "vertical-align:50%;line-height:30pt", "",
       layout::InlineItemAlign::Baseline, 15000},
      {"super: a third of the parent's font size", "vertical-align:super;font-size:8pt", "",
       layout::InlineItemAlign::Baseline, 4000},
      {"sub: a fifth of it, down", "vertical-align:sub", "", layout::InlineItemAlign::Baseline, -2400},
      {"middle is no raise", "vertical-align:middle", "", layout::InlineItemAlign::Middle, 0},
      {"a later keyword drops the length", "vertical-align:6pt;vertical-align:top", "", layout::InlineItemAlign::Top,
       0},
      {"a keyword of the box's own over a sheet's length", "vertical-align:baseline", "span{vertical-align:6pt}",
       layout::InlineItemAlign::Baseline, 0},
      {"a sheet's length under no declaration of the box's own", "", "span{vertical-align:-3pt}",
       layout::InlineItemAlign::Baseline, -3000},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure below, which the assertions themselves do not print.
    SCOPED_TRACE(c.name);
    // The case's declarations go into the style attribute and its css into the sheet, so the last
    // two rows can set one against the other. The letters around the span give the row text
    // entries beside the box.
    const std::string html = std::string("<div style='font-size:12pt;line-height:20pt'>a <span style='") +
                             "display:inline-block;" + c.box_style + "'>b</span> c</div>";
    const Story story = build_story(html, c.css);
    const auto* row = find_first<layout::InlineBlockLayoutFlowable>(story);
    ASSERT_NE(row, nullptr);
    const layout::InlineBlockItem* box = nullptr;
    for (const layout::InlineBlockItem& item : row->items) {
      // Entries made from the surrounding text have the text flag set; the one left over is the
      // inline-block.
      if (!item.text) box = &item;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->align, c.align);
    EXPECT_EQ(box->raise.to_milli(), c.raise_milli);
  }
}

// In the first row the second div resets c, so its paragraph shows 1 again. The last paragraph is
// outside both divs, where its increment starts a new counter from 0 and also shows 1. In the
// second row the hidden div would be the second list item; the expected '1x' shows that it was not
// counted.
TEST(Walker, CountersAreEnteredAndLeft) {
  // Each section resets c and its paragraphs count it; a following sibling
  // does not see a closed scope. ::before reads the counter as it stands.
  expect_stories({
      {"resets are scoped to the element",
       "<div><p>a</p><p>b</p></div><div><p>c</p></div><p>d</p>",
       "div { counter-reset: c } p { counter-increment: c } p::before { content: counter(c) ' ' }",
       "Box<Div>[Box[P<P>'1 a'],Box[P<P>'2 b']],Box[Box[P<P>'1 c']],Box[P<P>'1 d']"},
      {"display none increments no list-item counter",
       "<div style='display:list-item;list-style:none'>a</div><div style='display:none;list-style:none'></div>"
       "<p>x</p>",
       "div { display: list-item } p::before { content: counter(list-item) }", "Box<LI>[Box<LBody>[P<P>'a']],Box[P<P>'1x']"},
  });
}

// Builds a story on a thread with a 4 MB stack, as the engine's workers have.
Story build_on_small_stack(const std::string& html, const std::string& css) {
  // Carries the inputs and the result through the single void pointer a thread function receives.
  // The strings are only borrowed, which works because the caller waits for the thread before it
  // returns.
  struct Job {
    const std::string* html;
    const std::string* css;
    Story story;
  } job{&html, &css, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The reason for using pthreads directly: std::thread has no way to set a stack size.
  pthread_attr_setstacksize(&attr, 4u << 20);
  pthread_t thread;
  // Captures nothing, so it converts to the plain function pointer pthread_create takes.
  const auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    j->story = build_story(*j->html, *j->css);
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  // The job lives on this stack and the thread writes the story into it, so the join has to come
  // before the story is read.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // A member of a local is not moved implicitly on return, so the move is spelled out.
  return std::move(job.story);
}

// Counts the containers along the deepest path. A Meta wrapper is looked through without being
// counted, and any other flowable ends the path with 0, so Box[Meta(Box[P])] gives 2.
std::size_t nesting(const layout::Flowable& f) {
  std::size_t deepest = 0;
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    for (const auto& child : c->children) deepest = std::max(deepest, nesting(*child));
    return deepest + 1;
  }
  if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) return nesting(m->child());
  return 0;
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(Walker, DeepNestingIsBoundedOnAWorkerStack) {
  // The document tree and the walk stop at their bounds, so each build
  // finishes on a 4 MB stack and the divs nest no deeper than the bound.
  const Story divs = build_on_small_stack(repeated("<div>", 100000) + "x", "div { padding: 1pt }");
  ASSERT_EQ(divs.flowables.size(), 1u);
  // The walk must stop at its bound, but must not give up long before it. The padding gives each
  // walked div a box to count, so the depth has to lie above half the bound and at most at it.
  EXPECT_LE(nesting(*divs.flowables[0]), kMaxWalkDepth);
  EXPECT_GT(nesting(*divs.flowables[0]), kMaxWalkDepth / 2);

  struct Case {
    const char* piece;
    const char* css;
  };
  // Each piece is opened again and again and never closed, so the elements nest. The rows take
  // different routes through the walk: tables, lists, flex and grid boxes, positioned boxes,
  // inline-blocks, contents and SVG. Recursion without a bound on any one of them would overflow
  // the stack.
  const std::vector<Case> cases = {
      {"<table><td>", "td { padding: 1pt }"},
      {"<table><tr><td><div id=a class=b>", ""},
      {"<ul><li>a", "li { display: list-item }"},
      {"<ol><li style='display:block'>a", ""},
      {"<dl><dd>a", ""},
      {"<div style='display:flex'>", ""},
      {"<div style='display:grid'>", ""},
      {"<div style='display:table'><div style='display:table-row'><div style='display:table-cell'>", ""},
      {"<div style='position:absolute'>", ""},
      {"<p>a<span style='display:inline-block'><img src=''>", ""},
      {"<span style='display:contents'><section>", ""},
      {"<svg><g>", ""},
  };
  for (const auto& c : cases) {
    const Story story = build_on_small_stack(repeated(c.piece, 20000) + "x", c.css);
    // Reaching this line is the main result. Depth is not measured here, because nesting does not
    // look inside tables, rows or flex boxes; it is enough that the cut-off document still yields
    // something.
    EXPECT_FALSE(story.flowables.empty()) << c.piece;
  }
}

}  // namespace
}  // namespace qv::html
