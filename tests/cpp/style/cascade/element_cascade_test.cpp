/*
 * Runs small pages through stylesheet building and styling and checks the computed styles of
 * elements found by id. Many tests are tables whose cases either name the expected value or pair
 * two spellings that must compute the same; several of these end by comparing styles that must
 * differ, since equal results alone would also come from a sheet that is ignored. style_of builds
 * the sheet and the document anew on each call, so its cases share nothing. Other tests keep the
 * sheet and document themselves to look at several elements, the log records or the sort keys.
 */
#include "style/cascade/element_cascade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/cascade/stylesheet.h"
#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::Document;
using testing::LogFile;
using testing::of_type;

constexpr canvas::Color kRed{1.0f, 0.0f, 0.0f};
constexpr canvas::Color kBlue{0.0f, 0.0f, 1.0f};
// The CSS keyword green is rgb(0, 128, 0), not full green. The colours are compared exactly, so
// the channel is written as the same division by 255 and not as a rounded decimal.
constexpr canvas::Color kGreen{0.0f, 128.0f / 255.0f, 0.0f};
constexpr canvas::Color kBlack{0.0f, 0.0f, 0.0f};

// Adding 0.5 before the cast rounds to the nearest thousandth, as the cast itself cuts off the
// fraction. This holds for zero and positive points, which is what the tests pass: pt(15) is
// 15000.5 cut to 15000.
Pt pt(double points) { return Pt::from_milli(static_cast<__int128>(points * 1000.0 + 0.5)); }

// The style of the element with id "t" in the body below.
ComputedStyle style_of(std::string_view css, std::string_view body, std::string_view id = "t") {
  // The sheet is a named local declared ahead of the document, so it is still alive for as long as
  // the document made from it.
  const CompiledStylesheet sheet = build_stylesheet(css);
  const Document doc("<html><body>" + std::string(body) + "</body></html>", sheet);
  const auto styled = doc.style_all(false);
  const std::size_t i = doc.index_of(id);
  // An ASSERT cannot be used in a function that returns a value. The failure is recorded here, and
  // the next line returns a default style instead of reading past the end.
  EXPECT_LT(i, styled.size()) << id;
  return i < styled.size() ? styled[i].style : ComputedStyle{};
}

TEST(ElementCascade, CascadeOrder) {
  struct Case {
    std::string_view name;
    std::string_view css;
    std::string_view body;
    canvas::Color color;
  };
  // Layers are compared before specificity: in "later layer wins normal" the @layer statement
  // fixes the order a, b, so the plain p in b beats .c in a although the block of a is written
  // later. For !important the order turns round, the earliest layer wins and unlayered rules come
  // last. The style attribute beats even #t.c, yet loses to an important rule unless it is
  // important itself.
  const Case cases[] = {
      {"unlayered normal beats layers", "@layer l { p { color: red } } p { color: blue }", "<p id=t>x</p>", kBlue},
      {"layers beat unlayered important", "@layer l { p { color: red !important } } p { color: blue !important }",
       "<p id=t>x</p>", kRed},
      {"earlier layer wins important", "@layer a, b; @layer b { p { color: blue !important } } @layer a { p { color: red !important } }",
       "<p id=t>x</p>", kRed},
      {"later layer wins normal", "@layer a, b; @layer b { p { color: blue } } @layer a { .c { color: red } }",
       "<p id=t class=c>x</p>", kBlue},
      {"class beats type", ".c { color: red } p { color: blue }", "<p id=t class=c>x</p>", kRed},
      {"later rule wins a tie", "p { color: red } p { color: blue }", "<p id=t>x</p>", kBlue},
      {"attribute beats normal rules", "#t.c { color: red }", "<p id=t class=c style='color: blue'>x</p>", kBlue},
      {"important rule beats the attribute", "p { color: red !important }", "<p id=t style='color: blue'>x</p>", kRed},
      {"important attribute beats all", "p { color: red !important }", "<p id=t style='color: blue !important'>x</p>",
       kBlue},
      {"a bad attribute declaration drops alone", "", "<p id=t style='color: blue; width: ; ;'>x</p>", kBlue},
      {"inherited when nothing matches", "body { color: green }", "<p id=t>x</p>", kGreen},
      {"revert-layer in the first layer gives the inherited value",
       "body { color: green } @layer a { p { color: red } p.x { color: revert-layer } }", "<p id=t class=x>x</p>",
       kGreen},
      {"revert-layer unlayered gives the layers' value",
       "body { color: green } @layer a { p { color: red } } p.x { color: revert-layer }", "<p id=t class=x>x</p>",
       kRed},
      {"revert-layer in an important layer",
       "@layer a { p { color: red !important } } @layer b { p { color: revert-layer !important } } p { color: blue }",
       "<p id=t>x</p>", kRed},
  };
  for (const Case& c : cases) EXPECT_EQ(style_of(c.css, c.body).color, c.color) << c.name;
}

TEST(ElementCascade, BoxShorthandsReadVarValuesAsWrittenOut) {
  struct Case {
    const char* with_var;
    const char* written;
  };
  // Each var() text has to be split into its parts after substitution. With --a: 3px, "var(--a)
  // 2px" must become the two values 3px 2px, and a four-part --m must reach all four sides. The
  // fallback counts only when the name is undefined: var(--m, 9px) still gives 1px 2px 3px 4px.
  const Case cases[] = {
      {"--m: 1px 2px; margin: var(--m)", "margin: 1px 2px"},
      {"--m: 5px; margin: var(--m)", "margin: 5px"},
      {"--a: 3px; margin: var(--a) 2px", "margin: 3px 2px"},
      {"--m: 1px 2px 3px; padding: var(--m)", "padding: 1px 2px 3px"},
      {"--m: 1px 2px 3px 4px; margin: var(--m, 9px)", "margin: 1px 2px 3px 4px"},
      {"margin: var(--undefined, 4px 6px)", "margin: 4px 6px"},
      {"--m: 1px auto; margin: var(--m)", "margin: 1px auto"},
      {"--b: 4px auto; margin-block: var(--b)", "margin-block: 4px auto"},
      {"--i: 7px 9px; padding-inline: var(--i)", "padding-inline: 7px 9px"},
      {"--i: 1px 2px 3px; inset: var(--i)", "inset: 1px 2px 3px"},
      {"--i: 1px auto; inset-block: var(--i)", "inset-block: 1px auto"},
      {"--w: 1px thick; border-width: var(--w); border-style: solid", "border-width: 1px thick; border-style: solid"},
      {"--s: solid dashed; border-style: var(--s); border-width: 2px", "border-style: solid dashed; border-width: 2px"},
      {"--c: red blue; border-color: var(--c); border-style: solid", "border-color: red blue; border-style: solid"},
      {"--r: 4px 8px; border-radius: var(--r)", "border-radius: 4px 8px"},
      {"--r: 4px / 2px 6px; border-radius: var(--r)", "border-radius: 4px / 2px 6px"},
      // A later declaration of one side still wins over the earlier var() one.
      {"--m: 1px 2px; margin: var(--m); margin-top: 9px", "margin: 1px 2px; margin-top: 9px"},
      {"--s: dashed; border-style: var(--s); border-top-style: dotted",
       "border-style: dashed; border-top-style: dotted"},
      // One reference with a factor keeps its factor.
      {"--g: 2px; margin: calc(var(--g) * 2)", "margin: 4px"},
  };
  for (const Case& c : cases) {
    // Both spellings get the same wrapper, so just the declarations can make a difference. The
    // returned string lives until the end of the full expression, which is long enough for the
    // string_view that style_of takes.
    const auto rule = [](const char* body) { return std::string("div { position: absolute; ") + body + " }"; };
    const ComputedStyle v = style_of(rule(c.with_var), "<div id='t'></div>");
    const ComputedStyle w = style_of(rule(c.written), "<div id='t'></div>");
    // All the box fields are compared in every case, including those the case does not mention, so
    // a shorthand that spills into another property fails as well.
    EXPECT_EQ(v.margin, w.margin) << c.with_var;
    EXPECT_EQ(v.padding, w.padding) << c.with_var;
    EXPECT_EQ(v.border_width, w.border_width) << c.with_var;
    EXPECT_EQ(v.border_style, w.border_style) << c.with_var;
    EXPECT_EQ(v.border_top_color, w.border_top_color) << c.with_var;
    EXPECT_EQ(v.border_right_color, w.border_right_color) << c.with_var;
    EXPECT_EQ(v.border_bottom_color, w.border_bottom_color) << c.with_var;
    EXPECT_EQ(v.border_left_color, w.border_left_color) << c.with_var;
    EXPECT_EQ(v.border_radius, w.border_radius) << c.with_var;
    EXPECT_EQ(v.inset_top, w.inset_top) << c.with_var;
    EXPECT_EQ(v.inset_right, w.inset_right) << c.with_var;
    EXPECT_EQ(v.inset_bottom, w.inset_bottom) << c.with_var;
    EXPECT_EQ(v.inset_left, w.inset_left) << c.with_var;
  }
  // The written-out forms do differ from the initial style (the table tests
  // something).
  const ComputedStyle plain = style_of("", "<div id='t'></div>");
  EXPECT_NE(style_of("div { margin: 1px 2px }", "<div id='t'></div>").margin, plain.margin);
  EXPECT_NE(style_of("div { border-radius: 4px 8px }", "<div id='t'></div>").border_radius, plain.border_radius);
}

// A border or outline shorthand given through var() reads, once
// substituted, exactly as its text written out: the parts in any order and
// unit, omitted parts at their initial values, and a text that is no
// shorthand (or a reference that does not resolve) leaving every longhand
// at its initial value, never at an earlier rule's.
TEST(ElementCascade, BorderAndOutlineShorthandsReadVarValuesAsWrittenOut) {
  struct Case {
    const char* with_var;
    const char* written;
  };
  // An empty second text means no rule at all. In those cases the var() declaration has already
  // won over the earlier 4px solid red when its value turns out to be invalid, so the earlier rule
  // must not come back. Two widths, an unknown word and a negative width are each invalid for the
  // whole shorthand. A failed border-style alone resets just the styles: 4px dotted red ends as
  // 4px red.
  const Case cases[] = {
      {".a { --b: 5px solid #d00; border-left: var(--b) }", ".a { border-left: 5px solid #d00 }"},
      {".a { --b: 5px solid #d00; border: var(--b) }", ".a { border: 5px solid #d00 }"},
      {".a { --b: 2px dashed blue; border-top: var(--b) }", ".a { border-top: 2px dashed blue }"},
      {".a { --b: #d00 double .25em; border-right: var(--b) }", ".a { border-right: #d00 double .25em }"},
      {".a { --b: thick dotted; border-bottom: var(--b) }", ".a { border-bottom: thick dotted }"},
      {".a { --b: solid; border: var(--b) }", ".a { border: solid }"},
      {".a { --b: 1rem solid red; border: var(--b) }", ".a { border: 1rem solid red }"},
      {".a { --b: 1ex solid red; border-left: var(--b) }", ".a { border-left: 1ex solid red }"},
      {".a { --b: 2vw solid red; border-left: var(--b) }", ".a { border-left: 2vw solid red }"},
      {".a { --b: calc(1em + 2px) solid red; border-left: var(--b) }",
       ".a { border-left: calc(1em + 2px) solid red }"},
      {".a { --b: 3px groove currentColor; color: blue; border: var(--b) }",
       ".a { color: blue; border: 3px groove currentColor }"},
      {".a { --w: 3px; --s: dotted; --c: blue; border: var(--w) var(--s) var(--c) }", ".a { border: 3px dotted blue }"},
      {".a { --a: 4px solid; --b: var(--a) green; border-bottom: var(--b) }", ".a { border-bottom: 4px solid green }"},
      {".a { border: var(--nope, 2px solid red) }", ".a { border: 2px solid red }"},
      {".a { --b: 3px double red; border-inline-start: var(--b) }", ".a { border-inline-start: 3px double red }"},
      // Defined by a later rule of the same element.
      {".a { border: var(--b) } .a { --b: 2px solid red }", ".a { border: 2px solid red }"},
      // Later declarations of one part still win.
      {".a { --b: 2px solid red; border: var(--b); border-top-color: blue; border-left-style: dotted }",
       ".a { border: 2px solid red; border-top-color: blue; border-left-style: dotted }"},
      {".a { border: 4px solid red } .a { --b: 1px dashed; border: var(--b) } .a { border-right-width: 7px }",
       ".a { border: 1px dashed; border-right-width: 7px }"},
      // Invalid once substituted: every longhand takes its initial value.
      {".a { border: 4px solid red } .a { border: var(--nope) }", ""},
      {".a { border-left: 4px solid red } .a { --b: 2px 3px solid; border-left: var(--b) }", ""},
      {".a { border: 4px solid red } .a { --b: 2px solid bogus; border: var(--b) }", ""},
      {".a { border: 4px solid red } .a { --b: -2px solid red; border: var(--b) }", ""},
      {".a { border: 4px dotted red } .a { border-style: var(--nope) }", ".a { border: 4px red }"},
      // The outline alike.
      {".a { --o: 2px dashed red; outline: var(--o) }", ".a { outline: 2px dashed red }"},
      {".a { --o: red auto; outline: var(--o) }", ".a { outline: red auto }"},
      {".a { --o: .5em solid; outline: var(--o) }", ".a { outline: .5em solid }"},
      {".a { --w: 3px; --c: blue; outline: var(--w) solid var(--c) }", ".a { outline: 3px solid blue }"},
      {".a { outline: 3px solid red } .a { outline: var(--nope) }", ""},
      {".a { --c: blue; outline: 2px solid; outline-color: var(--c) }", ".a { outline: 2px solid blue }"},
      {".a { --s: dotted; outline: 2px red; outline-style: var(--s) }", ".a { outline: 2px dotted red }"},
      {".a { --o: 2px dashed red; outline: var(--o); outline-color: blue }", ".a { outline: 2px dashed blue }"},
  };
  for (const Case& c : cases) {
    // The font size gives em parts a known base: .25em is 5px and calc(1em + 2px) is 22px. It
    // applies to both spellings, so a var() text resolved against some other size shows up as a
    // difference.
    const std::string page = "div { position: absolute; font-size: 20px } ";
    const ComputedStyle v = style_of(page + c.with_var, "<div id='t' class='a'></div>");
    const ComputedStyle w = style_of(page + c.written, "<div id='t' class='a'></div>");
    // The four sides are checked one by one beside border_color, because a case such as
    // border-left: var(--b) must colour one side and leave the other three alone. The outline
    // fields are compared for border cases too, and the other way round.
    EXPECT_EQ(v.border_width, w.border_width) << c.with_var;
    EXPECT_EQ(v.border_style, w.border_style) << c.with_var;
    EXPECT_EQ(v.border_color, w.border_color) << c.with_var;
    EXPECT_EQ(v.border_top_color, w.border_top_color) << c.with_var;
    EXPECT_EQ(v.border_right_color, w.border_right_color) << c.with_var;
    EXPECT_EQ(v.border_bottom_color, w.border_bottom_color) << c.with_var;
    EXPECT_EQ(v.border_left_color, w.border_left_color) << c.with_var;
    EXPECT_EQ(v.outline_width, w.outline_width) << c.with_var;
    EXPECT_EQ(v.outline_style, w.outline_style) << c.with_var;
    EXPECT_EQ(v.outline_visible, w.outline_visible) << c.with_var;
    EXPECT_EQ(v.outline_color, w.outline_color) << c.with_var;
  }
  // The written-out forms do differ from the initial style.
  const ComputedStyle plain = style_of("", "<div id='t' class='a'></div>");
  EXPECT_NE(style_of(".a { border-left: 5px solid #d00 }", "<div id='t' class='a'></div>").border_style,
            plain.border_style);
  EXPECT_NE(style_of(".a { outline: 2px dashed red }", "<div id='t' class='a'></div>").outline_visible,
            plain.outline_visible);
}

// letter-spacing and word-spacing through var() act as the value written
// out: in any unit, by fallback, defined by a later rule, inherited by the
// children, and an unresolved reference inherits the parent's spacing.
TEST(ElementCascade, SpacingsReadVarValuesAsWrittenOut) {
  struct Case {
    const char* with_var;
    const char* written;
  };
  // References are looked up after all rules of the element are in, so a --ls defined by a later
  // rule still counts. A var() that lost to a later 1em must stay lost once its name is known. An
  // unresolved one takes the body's 3px, not the 1px of the earlier .a rule. In the last case the
  // child inherits --e as the text .5em and resolves it against its own 10px, giving 5px, not
  // against the div's 20px.
  const Case cases[] = {
      {".a { --ls: 2px; letter-spacing: var(--ls) }", ".a { letter-spacing: 2px }"},
      {".a { --ws: 5px; word-spacing: var(--ws) }", ".a { word-spacing: 5px }"},
      {".a { --ls: .1em; letter-spacing: var(--ls) }", ".a { letter-spacing: .1em }"},
      {".a { --ls: 1ex; letter-spacing: var(--ls) }", ".a { letter-spacing: 1ex }"},
      {".a { --ls: calc(1ex + 1px); word-spacing: var(--ls) }", ".a { word-spacing: calc(1ex + 1px) }"},
      {".a { --ls: .2rem; letter-spacing: var(--ls) }", ".a { letter-spacing: .2rem }"},
      {".a { letter-spacing: var(--nope, 3px) }", ".a { letter-spacing: 3px }"},
      {".a { --ls: 3px; --x: var(--ls); letter-spacing: var(--x) }", ".a { letter-spacing: 3px }"},
      {".a { letter-spacing: 4px } .a { --ls: normal; letter-spacing: var(--ls) }", ".a { letter-spacing: normal }"},
      {".a { letter-spacing: 1em } .a { letter-spacing: var(--ls) } .a { --ls: 2px }", ".a { letter-spacing: 2px }"},
      {".a { letter-spacing: var(--ls); --ls: 2px } .a { letter-spacing: 1em }", ".a { letter-spacing: 1em }"},
      {".a { --ls: 2px; letter-spacing: var(--ls); letter-spacing: normal }", ".a { letter-spacing: normal }"},
      {"body { letter-spacing: 3px } .a { letter-spacing: 1px } .a { letter-spacing: var(--nope) }",
       "body { letter-spacing: 3px }"},
      {"p { font-size: 10px; letter-spacing: var(--e) } .a { --e: .5em }", "p { font-size: 10px; letter-spacing: .5em }"},
  };
  for (const Case& c : cases) {
    const std::string page = "div { font-size: 20px } ";
    const std::string body = "<div class='a' id='d'><p id='t'>x</p></div>";
    // The rules for .a match the div alone, so #d checks the declared value and #t what the child
    // inherits from it. The last case is the exception: there the p has the declaration itself.
    for (const char* id : {"d", "t"}) {
      const ComputedStyle v = style_of(page + c.with_var, body, id);
      const ComputedStyle w = style_of(page + c.written, body, id);
      EXPECT_EQ(v.letter_spacing, w.letter_spacing) << c.with_var << " #" << id;
      EXPECT_EQ(v.word_spacing, w.word_spacing) << c.with_var << " #" << id;
    }
  }
  const std::string body = "<div class='a' id='d'><p id='t'>x</p></div>";
  // Read on the child, which is the default id, so this also shows that the spacing is passed down
  // at all.
  EXPECT_NE(style_of(".a { letter-spacing: 2px }", body).letter_spacing, style_of("", body).letter_spacing);
}

// Declarations are typed one at a time while they are applied (and, with a
// debug log, typed as a whole block first): in a style attribute and in a
// rule, with and without the log, a block with overridden declarations
// computes what its surviving declarations written alone compute.
TEST(ElementCascade, LaterDeclarationsOfOneBlockWinOnEveryPath) {
  struct Case {
    const char* block;
    const char* written;
  };
  // The second text holds what must survive. Among important declarations the last one wins, so
  // red, green and a later normal black give green. A var() sees the final value of its name: --a
  // set to red and then blue gives blue even when the use stands between them. currentColor
  // likewise follows the final colour. A shorthand resets the parts it omits, so border: 2px solid
  // drops an earlier border-color.
  const Case cases[] = {
      {"color: red; color: blue", "color: blue"},
      {"color: red !important; color: blue", "color: red"},
      {"color: blue; color: red !important; color: green !important; color: black", "color: green"},
      {"width: 10px !important; width: 20px; width: 30px !important", "width: 30px"},
      {"color: red; color: inherit", "color: green"},
      {"--a: red; color: var(--a); --a: blue", "color: blue"},
      {"--a: red !important; color: var(--a); --a: blue", "color: red"},
      {"color: red; color: var(--nope, blue)", "color: blue"},
      {"color: var(--nope, blue); color: red", "color: red"},
      {"margin: 1px; margin-left: 5px", "margin: 1px 1px 1px 5px"},
      {"margin-left: 5px; margin: 1px", "margin: 1px"},
      {"margin: 1px; margin-left: 5px; margin: 2px 3px", "margin: 2px 3px"},
      {"margin-left: var(--nope, 7px); margin: 1px", "margin: 1px"},
      {"padding: 1px; padding: var(--nope, 2px 3px)", "padding: 2px 3px"},
      {"color: red; border: 2px solid currentColor; color: blue", "color: blue; border: 2px solid blue"},
      {"border: 2px solid; border-top-color: red; border-color: blue", "border: 2px solid blue"},
      {"border-color: blue; border: 2px solid; border-top-color: red",
       "border: 2px solid; border-top-color: red"},
      {"font: 10px serif; font-size: 20px", "font: 20px serif"},
      {"font-size: 20px; font: 10px serif", "font: 10px serif"},
      {"line-height: 2; font-size: 10px", "font-size: 10px; line-height: 2"},
  };
  const std::string page = "body { color: green } ";
  // Compares the whole dump text instead of chosen fields, so a side effect on any property the
  // dump prints is caught too.
  const auto styled_dump = [&](const std::string& css, const std::string& body, bool with_log) {
    // Made on both paths but used on the logged one alone. It is declared before the sheet and so
    // outlives the sheet and the document that may still write to it.
    LogFile log;
    const CompiledStylesheet sheet = with_log ? build_stylesheet(css, log.log()) : build_stylesheet(css);
    const Document doc("<html><body>" + body + "</body></html>", sheet);
    const auto styled = doc.style_all(false);
    // The index is not checked here, so every body passed in must contain an element with id t.
    return styled[doc.index_of("t")].dump;
  };
  for (const Case& c : cases) {
    // The expected dump comes from a plain rule without a log. The four runs of the block, as rule
    // and as attribute, each with and without the log, are all held against this one text.
    const std::string expected = styled_dump(page + "p { " + c.written + " }", "<p id=t>x</p>", false);
    for (const bool with_log : {false, true}) {
      EXPECT_EQ(styled_dump(page + "p { " + c.block + " }", "<p id=t>x</p>", with_log), expected)
          << "rule: " << c.block << (with_log ? " (log)" : "");
      // The block is placed between double quotes in the markup, so no case may contain a double
      // quote itself.
      EXPECT_EQ(styled_dump(page, std::string("<p id=t style=\"") + c.block + "\">x</p>", with_log), expected)
          << "attribute: " << c.block << (with_log ? " (log)" : "");
    }
  }
  // The overrides are seen (the table tests something).
  EXPECT_NE(styled_dump(page + "p { margin: 1px }", "<p id=t>x</p>", false),
            styled_dump(page + "p { margin: 1px 1px 1px 5px }", "<p id=t>x</p>", false));
}

TEST(ElementCascade, RootRecordsComeFirstAndOnlyOnTheRoot) {
  // The record and the html rules set the same two properties, one normal and one !important, to
  // see that the record loses in both ranks.
  const std::string_view css = ":root . { color: red; width: 10pt !important } html { color: blue } html { width: 20pt !important }";
  const CompiledStylesheet sheet = build_stylesheet(css);
  // Stops the test if the ":root ." form is not taken as a root record, since the results below
  // would then say nothing about records.
  ASSERT_EQ(sheet.root_normal.size(), 1u);
  const Document doc("<html id=h><body id=b></body></html>", sheet);
  const auto styled = doc.style_all(false);
  EXPECT_EQ(styled[doc.index_of("h")].style.color, kBlue);  // any matched rule beats the root record
  // Both widths are important, and the 20pt of the matched rule still beats the 10pt of the
  // record.
  EXPECT_EQ(styled[doc.index_of("h")].style.width, Length::points(pt(20)));
  // The user-agent sheet sets the root's text defaults, so the record is
  // read here through a property it leaves alone.
  const CompiledStylesheet alone = build_stylesheet(":root . { max-width: 30pt; min-width: 10pt }");
  const Document doc2("<html id=h><body id=b></body></html>", alone);
  const auto styled2 = doc2.style_all(false);
  EXPECT_EQ(styled2[doc2.index_of("h")].style.max_width, Length::points(pt(30)));
  EXPECT_EQ(styled2[doc2.index_of("h")].style.min_width, Length::points(pt(10)));
  // min-width is not inherited, so the body would show 10pt only if the record were applied to it
  // as well; it stays at auto.
  EXPECT_EQ(styled2[doc2.index_of("b")].style.min_width, Length::auto_());
}

TEST(ElementCascade, RemOnTheRootAndInItsDescendants) {
  // A rem on the root cannot refer to the root's own new size. 2rem is taken as 2 * 12 = 24 pt,
  // and that result then becomes the base for the descendants, so the 1rem of p is 24 pt and not
  // 12.
  const CompiledStylesheet sheet = build_stylesheet("html { font-size: 2rem } p { font-size: 1rem; width: 2rem }");
  const Document doc("<html id=h><body><p id=p>x</p></body></html>", sheet);
  const auto styled = doc.style_all(false);
  const ComputedStyle& html = styled[doc.index_of("h")].style;
  EXPECT_EQ(html.font_size, pt(24));  // against the starting style's 12 pt
  EXPECT_EQ(html.root_font_size, pt(24));
  EXPECT_EQ(styled[doc.index_of("p")].style.font_size, pt(24));
  EXPECT_EQ(styled[doc.index_of("p")].style.root_font_size, pt(24));
}

TEST(ElementCascade, PercentLineHeightBecomesAbsoluteAndIsInherited) {
  // The percentage is resolved once, on the div: 150% of 10pt is 15pt. The span inherits that
  // length although its own font is 20pt, where a fresh calculation would give 30pt. The plain 1.5
  // on q must stay a number, so that it can scale with the font size of whoever inherits it.
  const CompiledStylesheet sheet =
      build_stylesheet("div { font-size: 10pt; line-height: 150% } span { font-size: 20pt } q { line-height: 1.5 }");
  const Document doc("<html><body><div id=d><span id=s>x</span></div><q id=q>y</q></body></html>", sheet);
  const auto styled = doc.style_all(false);
  EXPECT_EQ(styled[doc.index_of("d")].style.line_height, LineHeight::of_length(pt(15)));
  EXPECT_EQ(styled[doc.index_of("s")].style.line_height, LineHeight::of_length(pt(15)));
  EXPECT_EQ(styled[doc.index_of("q")].style.line_height.kind, LineHeight::Kind::Number);
}

// The flex properties, gap and order start from their initial values in
// every child (a row inside a column container stays a row); inherit still
// takes the parent's gap and basis.
TEST(ElementCascade, InheritedAndResetFields) {
  // Every flex value on the div is set away from its initial one, so a child that wrongly picked
  // it up can be told from one that started afresh.
  const char* css =
      "div { gap: 4pt; order: 3; border-spacing: 2pt; vertical-align: top; flex-basis: 5pt; display: flex;"
      " flex-direction: column; flex-wrap: wrap; justify-content: center; align-items: center;"
      " align-content: center; flex-grow: 2; flex-shrink: 0 }"
      " #i { gap: inherit; flex-basis: inherit }";
  // A default-constructed style supplies the initial values, so most checks need no copy of them
  // here.
  const ComputedStyle initial;
  const ComputedStyle s = style_of(css, "<div><p id=t>x</p></div>");
  EXPECT_EQ(s.gap, initial.gap);
  EXPECT_EQ(s.order, 0);
  EXPECT_EQ(s.flex_basis, initial.flex_basis);
  EXPECT_EQ(s.flex_direction, FlexDirection::Row);
  EXPECT_EQ(s.flex_wrap, initial.flex_wrap);
  EXPECT_EQ(s.justify_content, initial.justify_content);
  EXPECT_EQ(s.align_items, initial.align_items);
  EXPECT_EQ(s.align_content, initial.align_content);
  EXPECT_EQ(s.flex_grow, 0.0f);
  EXPECT_EQ(s.flex_shrink, 1.0f);
  EXPECT_EQ(s.vertical_align, VerticalAlign::Top);
  EXPECT_EQ(s.border_spacing[0], Length::zero());
  // The same sheet with another id: #i now matches, and inherit must fetch the div's 4pt and 5pt
  // although these properties are not passed down by themselves.
  const ComputedStyle i = style_of(css, "<div><p id=i>x</p></div>", "i");
  EXPECT_EQ(i.gap, Length::points(pt(4)));
  EXPECT_EQ(i.flex_basis, Length::points(pt(5)));
}

// inherit on each of the nine flex properties takes the parent's value;
// initial and unset give the initial one, and the later declaration wins.
TEST(ElementCascade, FlexPropertiesInherit) {
  // None of these is the CSS initial value of its property, which keeps "inherited" and "reset"
  // apart in all nine.
  const std::string parent =
      "div { display: flex; flex-direction: column; flex-wrap: wrap; justify-content: center;"
      " align-items: flex-end; align-content: space-between; order: 3; flex-grow: 2; flex-shrink: 0;"
      " flex-basis: 5pt } ";
  const ComputedStyle initial;
  struct Case {
    const char* what;
    const char* rule;
    bool inherited;
  };
  // In the shorthand case flex-flow stands for direction and wrap, and flex for grow, shrink and
  // basis, so all nine are still covered. In the third case the value has to cancel an inherit
  // already seen, also across a shorthand: flex: 0 1 auto after flex-shrink: inherit must give 1,
  // not the parent's 0.
  const Case cases[] = {
      {"longhands",
       "flex-direction: inherit; flex-wrap: inherit; justify-content: inherit; align-items: inherit;"
       " align-content: inherit; order: inherit; flex-grow: inherit; flex-shrink: inherit; flex-basis: inherit",
       true},
      {"shorthands", "flex-flow: inherit; flex: inherit; justify-content: inherit; align-items: inherit;"
                     " align-content: inherit; order: inherit",
       true},
      {"a value after inherit",
       "flex-direction: inherit; flex-direction: row; flex-grow: inherit; flex-grow: 0; order: inherit; order: 0;"
       " flex-shrink: inherit; flex: 0 1 auto; align-items: inherit; align-items: stretch",
       false},
      {"initial and unset",
       "flex-direction: initial; flex-wrap: unset; justify-content: initial; align-items: initial;"
       " align-content: unset; order: initial; flex-grow: unset; flex-shrink: initial; flex-basis: initial",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string css = parent + "#t { " + c.rule + " }";
    const ComputedStyle s = style_of(css.c_str(), "<div><p id=t>x</p></div>");
    if (c.inherited) {
      EXPECT_EQ(s.flex_direction, FlexDirection::Column);
      EXPECT_EQ(s.flex_wrap, FlexWrap::Wrap);
      EXPECT_EQ(s.justify_content, JustifyContent::Center);
      EXPECT_EQ(s.align_items, AlignItems::FlexEnd);
      // align-content uses the same enum as justify-content. The parent gives them different
      // values, center and space-between, so mixing up the two fields would be noticed.
      EXPECT_EQ(s.align_content, JustifyContent::SpaceBetween);
      EXPECT_EQ(s.order, 3);
      EXPECT_EQ(s.flex_grow, 2.0f);
      EXPECT_EQ(s.flex_shrink, 0.0f);
      EXPECT_EQ(s.flex_basis, Length::points(pt(5)));
    } else {
      EXPECT_EQ(s.flex_direction, initial.flex_direction);
      EXPECT_EQ(s.justify_content, initial.justify_content);
      EXPECT_EQ(s.align_items, initial.align_items);
      EXPECT_EQ(s.order, initial.order);
      EXPECT_EQ(s.flex_grow, initial.flex_grow);
      EXPECT_EQ(s.flex_shrink, initial.flex_shrink);
      EXPECT_EQ(s.flex_basis, initial.flex_basis);
    }
  }
}

TEST(ElementCascade, MatchAndComputedTraces) {
  LogFile log;
  // The log is attached while building the sheet, and styling then writes to it as well. The take
  // right after drops whatever the build logged, leaving the second take with the records of
  // style_all alone.
  const CompiledStylesheet sheet = build_stylesheet(".c { color: red } p { color: blue; width: var(--nope) }", log.log());
  (void)log.take();
  const Document doc("<html><body><p class=c>x</p></body></html>", sheet);
  (void)doc.style_all(false);
  const std::vector<std::string> lines = log.take();
  const std::vector<std::string> match = of_type(lines, "css.match");
  // body matches nothing: no css.match for it, but a css.computed record.
  ASSERT_EQ(match.size(), 2u);
  // The css above has no html rule; this match comes from the user-agent sheet.
  EXPECT_EQ(match[0], R"j({"type":"css.match","node":"html:nth-child(1)","selectors":["html"]})j");
  // The selectors stand in cascade order, not source order: .c is written first but listed last
  // because it is more specific. One p is from the user-agent sheet, the other from the css above.
  // The body is child 2 because a head element is created even though the page has none.
  EXPECT_EQ(match[1],
            R"j({"type":"css.match","node":"html:nth-child(1) > body:nth-child(2) > p.c:nth-child(1)","selectors":["p","p",".c"]})j");
  const std::vector<std::string> computed = of_type(lines, "css.computed");
  // An ASSERT, because the lines below index up to 3.
  ASSERT_EQ(computed.size(), 4u);  // html, head, body, p
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  EXPECT_EQ(computed[0].rfind(R"j({"type":"css.computed","node":"html:nth-child(1)","style":{)j", 0), 0u) << computed[0];
  EXPECT_NE(computed[3].find(R"j(,"vars_unresolved":["var(--nope)"]})j"), std::string::npos) << computed[3];
  // The list is written even when it is empty, here for the body, so readers of the log can count
  // on the key being there.
  EXPECT_NE(computed[2].find(R"(,"vars_unresolved":[]})"), std::string::npos);
}

TEST(ElementCascade, RegisteredPropertiesStartEveryElement) {
  // The two properties differ in inherits, and the page has an element for each way a value can
  // arise: set on the element, inherited, untouched by any ancestor, and refused by the syntax.
  const CompiledStylesheet sheet = build_stylesheet(
      "@property --r { syntax: '<length>'; inherits: false; initial-value: 1px }"
      " @property --i { syntax: '<length>'; inherits: true; initial-value: 2px }"
      " div { --r: 5px; --i: 6px } q { --r: red }");
  const Document doc("<html><body><div id=d><p id=p>x</p></div><span id=s>y</span><q id=q>z</q></body></html>", sheet);
  const auto styled = doc.style_all(false);
  // Looks the name up without assuming it is there; a missing property reads as "-", which no case
  // expects, so it fails with a clear message instead of throwing.
  const auto raw = [&](std::string_view id, std::string_view name) {
    const auto& m = styled[doc.index_of(id)].style.custom_raw;
    const auto it = m.find(name);
    return it == m.end() ? std::string("-") : it->second;
  };
  // 5px * 0.75 is 3.75pt, printed with three decimals. An initial value keeps its written text
  // instead, which is why the next line expects 1px and not a length in points; the raw text thus
  // also tells where a value came from.
  EXPECT_EQ(raw("d", "--r"), "3.750pt");  // declared values arrive in points
  EXPECT_EQ(raw("p", "--r"), "1px");  // not inherited: back at its initial value
  EXPECT_EQ(raw("p", "--i"), "4.500pt");  // inherited from the parent
  EXPECT_EQ(raw("s", "--i"), "2px");  // no ancestor set it
  // The refused red leaves the property at its initial value, as if q had not declared it.
  EXPECT_EQ(raw("q", "--r"), "1px");  // a colour breaks the <length> syntax
}

TEST(ElementCascade, ContainerAndScopeConditions) {
  // The scope runs from .card down to .inner, with .inner and its contents left out. Blue could
  // come only from the container rule, so the two black results show that neither condition lets
  // its rule through.
  const CompiledStylesheet sheet =
      build_stylesheet("@scope (.card) to (.inner) { p { color: red } } @container (min-width: 1pt) { p { color: blue } }");
  const Document doc(
      "<html><body><div class=card><p id=a>1</p><div class=inner><p id=b>2</p></div></div><p id=c>3</p></body></html>",
      sheet);
  const auto styled = doc.style_all(false);
  EXPECT_EQ(styled[doc.index_of("a")].style.color, kRed);
  EXPECT_EQ(styled[doc.index_of("b")].style.color, kBlack);  // below the scope limit
  EXPECT_EQ(styled[doc.index_of("c")].style.color, kBlack);  // outside the scope; no size container
}

TEST(ElementCascade, SortKeys) {
  // Rules are ranked by these keys, the larger one winning. A rule without a layer gets the
  // largest normal key, above every layer, and the smallest important key, below them, which is
  // the turned-round order that the CascadeOrder cases show on whole pages.
  CompiledRule layered;
  layered.layer = 2;
  CompiledRule unlayered;
  EXPECT_EQ(normal_layer_key(unlayered), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(normal_layer_key(layered), 2u);
  EXPECT_EQ(important_layer_key(unlayered, 5), 0u);
  // With 5 layers, layer 2 gets 5 - 2 = 3, so an earlier layer ranks higher among important rules.
  EXPECT_EQ(important_layer_key(layered, 5), 3u);
  // A layer number above the count gives 0. In unsigned arithmetic 1 - 2 would wrap round to a
  // huge key and put the rule above all others.
  EXPECT_EQ(important_layer_key(layered, 1), 0u);
}

}  // namespace
}  // namespace qv::style
