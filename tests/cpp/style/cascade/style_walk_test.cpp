/*
 * Checks that styling with a StyleWalk yields the styles that plain matching yields. Most tests
 * let Document style a whole tree both ways and compare the dumps, sometimes adding expected
 * margins so that two equal but wrong results cannot pass. One test drives the walk by hand to
 * read its counters. A walk has to be entered for each ancestor in step with the chain passed to
 * compute_element_style, after that ancestor's own style is computed.
 */
#include "style/cascade/style_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "style/cascade/stylesheet.h"
#include "stylesheet_fixture.h"

namespace qv::style {
namespace {

using testing::Document;

// Rules of every kind the walk takes shortcuts around: descendant and child
// chains the ancestor filter prunes, positional and sibling rules, attribute
// tests, @scope, layers, var(), attr() content, inline styles.
constexpr std::string_view kMixedCss = R"css(
:root { --accent: #336699; --pad: 3pt; }
@layer base, theme;
@layer base { li { color: #444; padding: var(--pad) } .card p { margin: 2pt } }
@layer theme { li:nth-child(odd) { background: #eee } }
section > ul li { font-size: 11pt }
article .note { color: var(--accent) }
li + li { border-top: 1pt solid #ccc }
li ~ li.sel { font-weight: bold }
li:first-child { text-indent: 4pt }
li:not(.x, .y) { letter-spacing: 0.5pt }
[data-kind="a,b"] { text-decoration: underline }
li[data-n="2"] { color: red !important }
@scope (.card) to (.inner) { p { color: green } }
td:last-child { text-align: right }
table tr:nth-child(2n) td { background: #fafafa }
#main li { word-spacing: 1pt }
nav a::before { content: "> " }
.ref::after { content: attr(data-ref) }
span.ref { color: purple }
)css";

// The remainders place differing items among like ones: class sel falls on items 1, 5 and 9,
// data-n on 2 and 7, data-kind on 3. Runs of equal siblings are therefore interrupted in several
// ways, which is where sharing a style could go wrong.
std::string mixed_document() {
  std::string html = "<html><body><section id=main><ul>";
  for (int i = 0; i < 12; ++i) {
    html += "<li";
    if (i % 4 == 1) html += " class=sel";
    if (i % 5 == 2) html += " data-n=\"2\"";
    if (i == 3) html += " data-kind=\"a,b\"";
    // The spans agree in tag and class but cycle through r0, r1 and r2 in the attribute that the
    // attr() content rule reads.
    html += ">item <span class=ref data-ref=\"r" + std::to_string(i % 3) + "\">ref</span></li>";
  }
  // Paragraphs a and c lie inside the @scope of .card, while b sits below .inner, the lower limit
  // of that scope.
  html += "</ul></section><article><div class=card><p>a</p><div class=inner><p>b</p></div><p class=note>c</p></div>";
  // The inline color competes with the article .note rule, and the three equal paragraphs after it
  // are candidates for sharing.
  html += "<p class=note style=\"color: blue\">d</p><p>e</p><p>e</p><p>e</p></article>";
  html += "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr><tr><td>5</td><td>6</td></tr></table>";
  html += "<nav><a>x</a><a>y</a></nav></body></html>";
  return html;
}

// Joins path and style so that a mismatch names the element and a change in element order also
// shows up.
std::vector<std::string> dumps(const std::vector<Document::Styled>& styled) {
  std::vector<std::string> out;
  for (const auto& s : styled) out.push_back(s.path + " " + s.dump);
  return out;
}

TEST(StyleWalk, ResultsEqualWithAndWithoutIt) {
  const CompiledStylesheet sheet = build_stylesheet(kMixedCss);
  const Document doc(mixed_document(), sheet);
  const std::vector<std::string> plain = dumps(doc.style_all(false));
  const std::vector<std::string> walked = dumps(doc.style_all(true));
  // Compared first because the loop indexes both lists with the same counter.
  ASSERT_EQ(plain.size(), walked.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i], walked[i]) << i;
}

TEST(StyleWalk, EightThreadsGiveTheSameStyles) {
  const CompiledStylesheet sheet = build_stylesheet(kMixedCss);
  const Document doc(mixed_document(), sheet);
  const std::vector<std::string> expected = dumps(doc.style_all(false));
  // Sized before the threads start, so each thread writes to its own entry and the outer vector
  // never reallocates under them.
  std::vector<std::vector<std::string>> results(8);
  {
    // The enclosing block ends before the comparison: destroying the jthreads joins them, so the
    // results are complete when they are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      // The loop counter is captured by value because it changes while the threads run. Even
      // threads use a walk and odd ones do not; style_all creates the walk and the chain inside
      // the call, so threads share only the const document and sheet.
      threads.emplace_back([&, t] { results[t] = dumps(doc.style_all(t % 2 == 0)); });
    }
  }
  for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], expected) << t;
}

TEST(StyleWalk, SharesLikeSiblingsAndFiltersAncestors) {
  const CompiledStylesheet sheet = build_stylesheet("article p { color: red } nav p { color: blue } p.x { margin: 1pt }");
  const Document doc("<html><body><article><p>1</p><p>2</p><p>3</p><p class=x>4</p><p id=i>5</p></article></body></html>",
                     sheet);
  StyleWalk walk(sheet);
  const ComputedStyle root = sheet.root_style();
  std::vector<const MatchElement*> chain;
  std::vector<ComputedStyle> styles;
  // html > body > article, then the five paragraphs.
  styles.push_back(sheet.compute_element_style(doc.element(0), root, std::nullopt, chain, &walk));
  // Chain and walk move down together. An element is descended into only after its own style is
  // computed, since both describe the ancestors of the next element and not the element itself.
  const auto descend = [&](std::size_t index) {
    chain.push_back(&doc.element(index));
    walk.enter(doc.element(index));
  };
  descend(0);
  const std::size_t body = 2;  // after head
  // styles.back() is the style of html here. The call finishes before push_back can move the
  // vector, so the reference to the parent style holds for as long as it is needed.
  styles.push_back(sheet.compute_element_style(doc.element(body), styles.back(), std::nullopt, chain, &walk));
  descend(body);
  const ComputedStyle article = sheet.compute_element_style(doc.element(3), styles.back(), std::nullopt, chain, &walk);
  descend(3);
  std::vector<ComputedStyle> paragraphs;
  // Elements 4 to 8 are the paragraphs, after html, head, body and article. None of them is
  // entered, so all five are matched against the same three ancestors.
  for (std::size_t i = 4; i < 9; ++i) {
    paragraphs.push_back(sheet.compute_element_style(doc.element(i), article, std::nullopt, chain, &walk));
  }
  EXPECT_EQ(walk.share_hits(), 2u);     // paragraphs 2 and 3
  // The html element adds no lookup, which gives 1 + 1 + 4. The first paragraph looks but has no
  // earlier sibling to share with, and the one with class x finds no like sibling.
  EXPECT_EQ(walk.share_lookups(), 6u);  // body, article and the paragraphs without an id
  EXPECT_GT(walk.filtered_rules(), 0u);  // nav p
  for (const ComputedStyle& p : paragraphs) EXPECT_EQ(p.color, (canvas::Color{1.0f, 0.0f, 0.0f}));
  // Index 3 is the paragraph with class x. from_milli takes thousandths of a point, so 1000 is the
  // 1pt of the rule.
  EXPECT_EQ(paragraphs[3].margin[0], Length::points(Pt::from_milli(1000)));
  EXPECT_EQ(paragraphs[0].margin[0], paragraphs[1].margin[0]);
}

// Like siblings that differ only in their place among the siblings of their
// tag must not share a style.
TEST(StyleWalk, TypePositionsKeepLikeSiblingsApart) {
  const CompiledStylesheet sheet = build_stylesheet(
      "p:first-of-type { margin-top: 1pt } p:last-of-type { margin-bottom: 2pt }"
      " p:nth-of-type(2) { margin-left: 3pt } p:nth-last-of-type(2) { margin-right: 4pt }"
      " p:only-of-type { padding-top: 5pt } h2:last-of-type { padding-left: 6pt }");
  const Document doc(
      "<html><body><div><h2 id=a>a</h2><p id=b>b</p><p id=c>c</p><h2 id=e>e</h2><p id=f>f</p></div>"
      "<div><p id=g>g</p></div></body></html>",
      sheet);
  const Pt none;
  struct Row {
    const char* id;
    Pt top, bottom, left, right, padding_top, padding_left;
  };
  const auto pt = [](int n) { return Pt::from_milli(n * 1000); };
  // In the first div the paragraphs are b, c and f, so c is second from either end and gets both
  // the left and the right margin. Element g is the only paragraph of its parent and is therefore
  // first, last and only at once.
  const Row rows[] = {
      {"a", none, none, none, none, none, none},
      {"b", pt(1), none, none, none, none, none},
      {"c", none, none, pt(3), pt(4), none, none},
      {"e", none, none, none, none, none, pt(6)},
      {"f", none, pt(2), none, none, none, none},
      {"g", pt(1), pt(2), none, none, pt(5), none},
  };
  for (const bool use_walk : {false, true}) {
    const std::vector<Document::Styled> styled = doc.style_all(use_walk);
    for (const Row& r : rows) {
      const ComputedStyle& s = styled[doc.index_of(r.id)].style;
      // Sides are stored as top, right, bottom, left, which differs from the column order of the
      // rows above.
      EXPECT_EQ(s.margin[0], Length::points(r.top)) << r.id << " walk " << use_walk;
      EXPECT_EQ(s.margin[2], Length::points(r.bottom)) << r.id << " walk " << use_walk;
      EXPECT_EQ(s.margin[3], Length::points(r.left)) << r.id << " walk " << use_walk;
      EXPECT_EQ(s.margin[1], Length::points(r.right)) << r.id << " walk " << use_walk;
      EXPECT_EQ(s.padding[0], Length::points(r.padding_top)) << r.id << " walk " << use_walk;
      EXPECT_EQ(s.padding[3], Length::points(r.padding_left)) << r.id << " walk " << use_walk;
    }
  }
}

// Subsequent-sibling chains: the walk remembers each loop's outcome across
// the siblings, and the answers stay those of a match without it, at the
// subject's level and at an ancestor's.
TEST(StyleWalk, SiblingChainsMatchAsWithoutTheWalk) {
  // Each rule sets its own side or amount, so a wrong match can be traced to its rule. The .nope
  // rule has no possible start and would show up as a left margin of 2pt.
  const CompiledStylesheet sheet = build_stylesheet(
      ".a ~ p ~ p ~ p { margin-left: 1pt } .nope ~ p ~ p { margin-left: 2pt } .a ~ div p { margin-top: 3pt }"
      " p.b ~ p:not(.b) ~ p { margin-bottom: 4pt }");
  std::string html = "<html><body><section>";
  for (int i = 0; i < 12; ++i) {
    if (i == 4) {
      html += "<p class=a>a</p>";
    } else if (i == 7) {
      html += "<p class=b>b</p>";
    } else if (i == 9) {
      html += "<div><p id=inner>x</p></div>";
    } else {
      html += "<p id=p" + std::to_string(i) + ">x</p>";
    }
  }
  // The second section has enough paragraphs to complete the chain except for .a, so an outcome
  // carried over from the first section would give q3 a margin.
  html += "</section><section><p id=q0>x</p><p id=q1>x</p><p id=q2>x</p><p id=q3>x</p></section></body></html>";
  const Document doc(html, sheet);
  const std::vector<Document::Styled> plain = doc.style_all(false);
  const std::vector<Document::Styled> walked = doc.style_all(true);
  ASSERT_EQ(plain.size(), walked.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].dump, walked[i].dump) << plain[i].path;
  const auto left = [&](const char* id) { return walked[doc.index_of(id)].style.margin[3]; };
  const Length one = Length::points(Pt::from_milli(1000));
  EXPECT_EQ(left("p6"), Length::zero());  // two siblings after .a
  EXPECT_EQ(left("p8"), one);             // p5 ~ p6 ~ p8 after .a
  EXPECT_EQ(left("p11"), one);
  EXPECT_EQ(left("q3"), Length::zero());  // another section: no .a before
  // The sibling step is taken at the div, an ancestor of the paragraph being styled: .a precedes
  // the div and the paragraph lies inside it.
  EXPECT_EQ(walked[doc.index_of("inner")].style.margin[0], Length::points(Pt::from_milli(3000)));
  // p8 is the first paragraph after .b and can only fill the middle step of the chain. p10 and p11
  // come after it and complete the match.
  EXPECT_EQ(walked[doc.index_of("p8")].style.margin[2], Length::zero());
  EXPECT_EQ(walked[doc.index_of("p10")].style.margin[2], Length::points(Pt::from_milli(4000)));
  EXPECT_EQ(walked[doc.index_of("p11")].style.margin[2], Length::points(Pt::from_milli(4000)));
}

TEST(StyleWalk, MisplacedWalkIsIgnored) {
  const CompiledStylesheet sheet = build_stylesheet("article p { color: red }");
  const Document doc("<html><body><article><p id=p>1</p></article></body></html>", sheet);
  const auto expected = doc.style_all(false);
  const std::size_t p = doc.index_of("p");
  StyleWalk walk(sheet);  // never entered: depth 0, the chain has three ancestors
  // Element p - 1 is the article, the parent whose style is needed, because the paragraph is its
  // first child and is numbered right after it.
  const ComputedStyle s =
      sheet.compute_element_style(doc.element(p), expected[p - 1].style, std::nullopt, doc.ancestors(p), &walk);
  EXPECT_EQ(s.dump_json(), expected[p].dump);
}

}  // namespace
}  // namespace qv::style
