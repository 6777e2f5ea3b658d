/*
 * Checks how the text of elements becomes paragraphs, at two levels. The first tests parse whole
 * documents and compare either the text form of the story or the fields of its first Paragraph.
 * The later ones build a StoryWalkContext by hand and call make_text_paragraph and
 * text_paragraph_item directly, which lets them change the language or role between calls and
 * compare the tag records that result. break_props_of is also called alone, with counts too large
 * for its result.
 */
#include "html/story/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "walker_test_support.h"

namespace qv::html {
namespace {

using testing::build_story;
using testing::describe_html;
using testing::find_first;

// An empty expected string means that the story holds no flowable.
struct StoryCase {
  const char* name;
  const char* html;
  const char* css;
  const char* expected;
};

// An element with only inline content collapses into one paragraph in a box, Box[P<P>'x']. A div
// that also holds a block is walked instead: its box keeps the role and its text runs become
// separate paragraphs beside the block. A br inside a run is a line feed, but one that ends the
// paragraph adds no line, so "a<br><br>" gives 'a\n'. A br with no text before it in a walked div
// has no run to join and becomes a Spacer.
TEST(TextBranches, TextOfCollapsedAndWalkedElements) {
  // Backslashes are doubled for C++, so the sheet sees \AB followed by two spaces: the first space
  // ends the CSS escape and the second is content, which gives the two bytes C2 AB, a space and
  // "word". In the last case .after is an ordinary class. The span resets m to 0 and adds 5, hence
  // '5a'; that counter ends with its paragraph, so the next one reads 0 and gives '0x'.
  const std::vector<StoryCase> cases = {
      {"::before text joins the paragraph", "<p>word</p>", "p::before { content: '\\AB  ' }", "Box[P<P>'\xC2\xAB word']"},
      {"text-transform applies to the ::before text too", "<p>word</p>",
       "p { text-transform: uppercase } p::before { content: 'x: ' }", "Box[P<P>'X: WORD']"},
      {"::after of a collapsed div", "<div>x</div>", "div::after { content: '!' }", "Box[P<P>'x!']"},
      {"an empty collapsed paragraph gives what its box gives", "<p>  </p><p style='break-before:page'></p>", "",
       "Box<P>[]"},
      {"text nodes of a walked div are transformed by their parent", "<div>abc<p>x</p>d&#223;</div>",
       "div { text-transform: uppercase }", "Box<Div>[P<P>'ABC',Box[P<P>'X'],P<P>'DSS']"},
      {"pre-line keeps line feeds of a text node", "<div>a  \n  b<p>x</p></div>", "div { white-space: pre-line }",
       "Box<Div>[P<P>'a\n b',Box[P<P>'x']]"},
      {"a block li transforms before the dash", "<li style='display:block;text-transform:uppercase'>a b</li>", "",
       "P<LI>'- A B'"},
      {"pre takes its text as its white-space says", "<pre style='white-space:pre-line'>a \r\n b</pre>", "",
       "Box[P<Code>'a\n b']"},
      {"a br is a hard break inside the paragraph", "<p>a<br>b</p>", "", "Box[P<P>'a\nb']"},
      {"a br and an inline element keep one paragraph",
       "<p>Paragraph with a line break<br>and <b>bold</b> after it.</p>", "",
       "Box[P<P>'Paragraph with a line break\nand bold after it.']"},
      {"every br of a div of text", "<div>A<br>B<br>C</div>", "", "Box[P<P>'A\nB\nC']"},
      {"the spaces around a br go with it", "<p>a <br> b</p>", "", "Box[P<P>'a\nb']"},
      {"a leading br gives an empty first line", "<p><br>a</p>", "", "Box[P<P>'\na']"},
      {"a trailing br gives no empty line", "<p>a<br></p><p>b<br> </p>", "", "Box[P<P>'a'],Box[P<P>'b']"},
      {"two trailing brs give one", "<p>a<br><br></p>", "", "Box[P<P>'a\n']"},
      {"a br inside an inline element", "<p>a<span>b<br>c</span></p>", "", "Box[P<P>'ab\nc']"},
      {"a br in pre", "<pre>a<br>b</pre>", "", "Box[P<Code>'a\nb']"},
      {"a hidden child is neither shown nor a reason to split",
       "<p>before <span style='display:none'>X</span> after</p>", "", "Box[P<P>'before after']"},
      {"hidden at any depth", "<p>a <b><i style='display:none'>X</i>b</b></p>", "", "Box[P<P>'a b']"},
      {"a hidden br breaks nothing", "<p>a<br style='display:none'>b</p>", "", "Box[P<P>'ab']"},
      {"a hidden image does not split the paragraph", "<p>a<img src=x style='display:none'>b</p>", "",
       "Box[P<P>'ab']"},
      {"hidden by a class of the sheet", "<div>a<span class=h>X<br></span>b</div>", ".h { display: none }",
       "Box[P<P>'ab']"},
      {"escaped class selectors hide utility classes", "<p>a<span class='print:hidden'>X</span>b</p>",
       ".print\\:hidden { display: none }", "Box[P<P>'ab']"},
      {"an escaped id selector", "<p id='a.b'>x</p>", "#a\\.b { display: none }", ""},
      {"a quoted attribute value with a space", "<p data-x='foo bar'>x</p><p data-x='foo'>y</p>",
       "[data-x=\"foo bar\"] { display: none }", "Box[P<P>'y']"},
      {"a br after a text run is a hard break of the run", "<div>a<br>b<p>x</p></div>", "",
       "Box<Div>[P<P>'a\nb',Box[P<P>'x']]"},
      {"a second br there is an empty line", "<div>a<br> <br>b<p>x</p></div>", "",
       "Box<Div>[P<P>'a\n\nb',Box[P<P>'x']]"},
      {"a br between blocks is an empty line", "<div><p>x</p><br><p>y</p></div>", "",
       "Box<Div>[Box[P<P>'x'],Spacer(14400),Box[P<P>'y']]"},
      {"a br at the start of a block is an empty line", "<div>a<div><br>b<p>x</p></div></div>", "",
       "Box<Div>[P<P>'a',Box<Div>[Spacer(14400),P<P>'b',Box[P<P>'x']]]"},
      {"dd of text", "<dd>desc</dd>", "", "Box[P<LBody>'desc']"},
      {"generated text of inline children stays in place", "<p>Total: <span class=c>5</span> <i>net</i></p>",
       ".c::before { content: '$' } i::after { content: '!' }", "Box[P<P>'Total: $5 net!']"},
      {"inline children count their counters", "<p><span class=n>a</span> <span class=n>b</span></p>",
       "p { counter-reset: n } .n { counter-increment: n } .n::before { content: counter(n) '. ' }",
       "Box[P<P>'1. a 2. b']"},
      {"counters of a collapsed paragraph end with it",
       "<p><span class=n>a</span></p><p class=after>x</p>",
       ".n { counter-reset: m; counter-increment: m 5 } .n::before { content: counter(m) }"
       " .after::before { content: counter(m) }",
       "Box[P<P>'5a'],Meta(Box[P<P>'0x'])"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(describe_html(c.html, c.css), c.expected) << c.name;
}

TEST(TextBranches, ParagraphSettingsFromTheStyle) {
  // An empty last means that the paragraph carries no separate alignment for its last line.
  struct Case {
    const char* name;
    const char* html;
    layout::LineAlign align;
    std::optional<layout::LineAlign> last;
    bool preserve;
    bool no_wrap;
  };
  using A = layout::LineAlign;
  // Start and end are resolved against the direction, so start under rtl is Right. Plain justify
  // sets the last line to the start side, which is Right under rtl, while justify-all justifies
  // that line too. preserve and no_wrap are independent: pre-wrap sets only the first,
  // text-wrap-mode:nowrap only the second, and a bare pre both. A white-space property on the pre
  // replaces both defaults, so normal clears them.
  const std::vector<Case> cases = {
      {"defaults", "<p>a</p>", A::Left, std::nullopt, false, false},
      {"start in rtl is right", "<h3 style='text-align:start;direction:rtl'>a</h3>", A::Right, std::nullopt, false,
       false},
      {"end in ltr is right", "<p style='text-align:end'>a</p>", A::Right, std::nullopt, false, false},
      {"justify ends on the start side", "<p style='text-align:justify;direction:rtl'>a</p>", A::Justify, A::Right,
       false, false},
      {"justify-all", "<p style='text-align:justify-all'>a</p>", A::Justify, A::Justify, false, false},
      {"centred last line", "<p style='text-align-last:center'>a</p>", A::Left, A::Center, false, false},
      {"pre-wrap preserves", "<p style='white-space:pre-wrap'>a</p>", A::Left, std::nullopt, true, false},
      {"text-wrap nowrap", "<p style='text-wrap-mode:nowrap'>a</p>", A::Left, std::nullopt, false, true},
      {"pre neither wraps nor collapses", "<pre>a</pre>", A::Left, std::nullopt, true, true},
      {"pre wraps and collapses as its white-space says", "<pre style='white-space:normal'>a</pre>", A::Left,
       std::nullopt, false, false},
      {"pre-wrap on pre wraps", "<pre style='white-space:pre-wrap'>a</pre>", A::Left, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    const Story story = build_story(c.html);
    const auto* p = find_first<layout::Paragraph>(story);
    // Ends the whole test, not just this case, since the checks below dereference p.
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->text_align, c.align) << c.name;
    EXPECT_EQ(p->text_align_last, c.last) << c.name;
    EXPECT_EQ(p->preserve_spaces, c.preserve) << c.name;
    EXPECT_EQ(p->no_wrap, c.no_wrap) << c.name;
  }
}

TEST(TextBranches, EllipsisOnlyWhereOverflowClips) {
  // The two documents differ only in overflow: with the default, the paragraph's style falls back
  // to Clip even though the element asks for an ellipsis.
  const Story visible = build_story("<div style='text-overflow:ellipsis'>a</div>");
  EXPECT_EQ(find_first<layout::Paragraph>(visible)->style().text_overflow, style::TextOverflow::Clip);
  const Story hidden = build_story("<div style='text-overflow:ellipsis;overflow:hidden'>a</div>");
  EXPECT_EQ(find_first<layout::Paragraph>(hidden)->style().text_overflow, style::TextOverflow::Ellipsis);
}

TEST(TextBranches, ParagraphsCarryTheBreakRulesOfTheirElement) {
  const Story story = build_story("<p style='break-after:page;break-inside:avoid;widows:4'>a</p>");
  const auto* p = find_first<layout::Paragraph>(story);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->break_props.break_after, style::BreakValue::Page);
  EXPECT_EQ(p->break_props.break_inside, style::BreakInside::Avoid);
  EXPECT_EQ(p->break_props.widows, 4u);
  // Counts past 32 bits keep the largest count rather than wrapping round.
  style::ComputedStyle huge = style::build_stylesheet("").root_style();
  // The low 32 bits of this value are 0, so plain truncation would turn a huge count into none.
  // The cast comes first because shifting an int by 32 is undefined. UINT32_MAX - 1 further down
  // shows that a count just below the limit passes unchanged.
  huge.orphans = std::uint64_t{1} << 32;
  huge.widows = UINT64_MAX;
  EXPECT_EQ(break_props_of(huge).orphans, UINT32_MAX);
  EXPECT_EQ(break_props_of(huge).widows, UINT32_MAX);
  huge.widows = UINT32_MAX - 1;
  EXPECT_EQ(break_props_of(huge).widows, UINT32_MAX - 1);
}

// Paragraphs of one role and language hold one tag record; one with runs
// of other languages, or of another role or language, holds its own, and
// the shared one stays as it was.
TEST(TextBranches, ParagraphsOfOneRoleAndLanguageShareATagRecord) {
  const Dom dom = Dom::parse("");
  const style::CompiledStylesheet sheet = style::build_stylesheet("");
  std::vector<const style::MatchElement*> ancestors;
  CounterStacks counters;
  ParagraphShares shares;
  StoryWalkContext ctx{.dom = dom, .stylesheet = sheet, .ancestors = ancestors, .counters = counters};
  // Sharing works through this object: the calls below use the same ctx, so a later paragraph can
  // find the record made for an earlier one.
  ctx.paragraph_shares = &shares;
  ctx.content_lang = std::make_shared<const std::string>("de");
  const style::ComputedStyle style = sheet.root_style();
  const auto first = make_text_paragraph("a", style, "P", ctx);
  const auto second = make_text_paragraph("b", style, "P", ctx);
  // Needed before the comparison, as two null records would also be equal.
  ASSERT_NE(first->shared_tag_record(), nullptr);
  EXPECT_EQ(first->shared_tag_record(), second->shared_tag_record());
  EXPECT_EQ(*second->tag_role(), "P");
  EXPECT_EQ(*second->tag_lang(), "de");

  // The markers wrap a language code and the text it applies to; they are taken out of the
  // paragraph's text, leaving "x mot", and come back as language runs.
  const std::string marked = "x " + std::string(kLanguageOpen) + "fr" + std::string(kLanguageTag) + "mot" +
                             std::string(kLanguageClose);
  const auto with_runs = make_text_paragraph(marked, style, "P", ctx);
  EXPECT_EQ(with_runs->text(), "x mot");
  ASSERT_NE(with_runs->language_runs(), nullptr);
  EXPECT_NE(with_runs->shared_tag_record(), first->shared_tag_record());
  EXPECT_EQ(first->language_runs(), nullptr);
  // A plain paragraph made after the marked one still gets the first record, so the marked one did
  // not take its place.
  EXPECT_EQ(make_text_paragraph("c", style, "P", ctx)->shared_tag_record(), first->shared_tag_record());

  const auto heading = make_text_paragraph("d", style, "H1", ctx);
  EXPECT_EQ(*heading->tag_role(), "H1");
  EXPECT_EQ(*heading->tag_lang(), "de");
  // The role stays H1, so only the language can cause a new record. The heading made earlier must
  // keep "de".
  ctx.content_lang = std::make_shared<const std::string>("it");
  const auto other_lang = make_text_paragraph("e", style, "H1", ctx);
  EXPECT_NE(other_lang->shared_tag_record(), heading->shared_tag_record());
  EXPECT_EQ(*other_lang->tag_lang(), "it");
  EXPECT_EQ(*heading->tag_lang(), "de");
  // The context still has a language here, but without a role there is no tag record.
  EXPECT_EQ(make_text_paragraph("f", style, std::nullopt, ctx)->shared_tag_record(), nullptr);
}

TEST(TextBranches, TextParagraphItemIsABlockItem) {
  const Dom dom = Dom::parse("");
  const style::CompiledStylesheet sheet = style::build_stylesheet("");
  std::vector<const style::MatchElement*> ancestors;
  CounterStacks counters;
  StoryWalkContext ctx{.dom = dom, .stylesheet = sheet, .ancestors = ancestors, .counters = counters};
  style::ComputedStyle style = sheet.root_style();
  // A mode that keeps spaces, so the double space in the text and the preserve_spaces flag can
  // both be checked below.
  style.white_space = style::WhiteSpace::BreakSpaces;
  const LayoutItem item = text_paragraph_item("a  b", style, "Caption", ctx);
  EXPECT_EQ(item.kind, LayoutItemKind::Block);
  // Grow 0, shrink 1 and no basis are the initial values of a CSS flex item.
  EXPECT_EQ(item.flex_grow, 0.0f);
  EXPECT_EQ(item.flex_shrink, 1.0f);
  EXPECT_FALSE(item.flex_basis.has_value());
  // The item owns the flowable, so p is valid only as long as item lives.
  const auto* p = dynamic_cast<const layout::Paragraph*>(item.flowable.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text(), "a  b");
  ASSERT_TRUE(p->tag_role());
  EXPECT_EQ(*p->tag_role(), "Caption");
  EXPECT_TRUE(p->preserve_spaces);
}

}  // namespace
}  // namespace qv::html
