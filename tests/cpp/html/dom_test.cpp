#include "html/dom/dom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "html/dom/detail/nesting_bound.h"

namespace qv::html {
namespace {

std::string element_names(const Dom& dom) {
  std::string out;
  for (NodeId id : dom.descendants(dom.document())) {
    if (!dom.is_element(id)) continue;
    if (!out.empty()) out += ' ';
    out += dom.local_name(id);
  }
  return out;
}

// The deepest node's count of ancestors (the document node's is 0). A
// parent's id is below its children's: one pass in id order finds them all.
std::uint32_t max_depth(const Dom& dom) {
  std::vector<std::uint32_t> depth(dom.size(), 0);
  std::uint32_t d = 0;
  for (NodeId id = 1; id < dom.size(); ++id) {
    depth[id] = depth[dom.node(id).parent] + 1;
    d = std::max(d, depth[id]);
  }
  return d;
}

TEST(Dom, EmptyTextIsRepairedIntoThreeElements) {
  const Dom dom = Dom::parse("");
  const auto all = dom.descendants(dom.document());
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(element_names(dom), "html head body");
  EXPECT_EQ(dom.dropped_elements(), 0u);
}

TEST(Dom, NodeKindsAndDocumentOrder) {
  const Dom dom = Dom::parse(
      "<!doctype html><p class=a>one <b>two</b><!-- c --></p><![CDATA[x]]><template><i>t</i></template>");
  EXPECT_EQ(element_names(dom), "html head body p b template i");
  const NodeId p = dom.select_first(dom.document(), SimpleSelector::parse("p"));
  ASSERT_NE(p, kNoNode);
  EXPECT_EQ(dom.text_content(p), "one two");
  const auto kids = dom.children(p);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(dom.is_text(kids[0]));
  EXPECT_TRUE(dom.is_element(kids[1]));
  EXPECT_EQ(dom.node(kids[2]).kind, NodeKind::Comment);
  EXPECT_EQ(dom.node(kids[2]).name_or_data, " c ");
  // Ancestors run from the parent up to the document node.
  const auto anc = dom.ancestors(kids[1]);
  ASSERT_EQ(anc.size(), 4u);
  EXPECT_EQ(anc.front(), p);
  EXPECT_EQ(anc.back(), dom.document());
}

// Element names, whether the parser knows the tag (its constant text) or
// not (a copy), in HTML, SVG and MathML, read back alike from a Dom whose
// source text is gone and which has moved.
TEST(Dom, ElementNamesOfKnownAndUnknownTags) {
  struct Case {
    const char* html;
    const char* names;
  };
  const Case cases[] = {
      {"<DIV><Span>a</Span><TABLE><TR><TD>b</TD></TR></TABLE></DIV>", "div span table tbody tr td"},
      {"<My-Widget><x-Y>c</x-Y></My-Widget>", "my-widget x-y"},
      {"<svg><clippath/><foreignobject><P>d</P></foreignobject><LinearGradient/><Circle/></svg>",
       "svg clipPath foreignObject p linearGradient circle"},
      {"<svg><unKnown/><feGaussianBlur/></svg>", "svg unknown feGaussianBlur"},
      {"<math><MI>x</MI><annotation-xml/></math>", "math mi annotation-xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Dom moved;
    {
      const std::string html = std::string("<body>") + c.html;
      moved = Dom::parse(html);
    }
    const Dom dom(std::move(moved));
    const NodeId body = dom.select_first(dom.document(), SimpleSelector::parse("body"));
    ASSERT_NE(body, kNoNode);
    std::string names;
    for (const NodeId id : dom.descendants(body)) {
      if (!dom.is_element(id)) continue;
      if (!names.empty()) names += ' ';
      names += dom.local_name(id);
    }
    EXPECT_EQ(names, c.names);
  }
}

// Ids follow document order: every node's parent and earlier sibling have
// smaller ids, and the last child closes the sibling chain (what the walks
// and the element records rely on).
TEST(Dom, IdsFollowDocumentOrder) {
  const Dom dom = Dom::parse(
      "<div><p>a<b>b</b>c</p><ul><li>1<li>2<ol><li>x</ol></ul><table><td>t</table></div><p>end<!-- z -->");
  std::vector<NodeId> order{dom.document()};
  const std::vector<NodeId> rest = dom.descendants(dom.document());
  order.insert(order.end(), rest.begin(), rest.end());
  ASSERT_EQ(order.size(), dom.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<NodeId>(i));
  for (NodeId id = 0; id < dom.size(); ++id) {
    const Node& n = dom.node(id);
    if (id != dom.document()) {
      EXPECT_LT(n.parent, id);
    }
    if (n.next_sibling != kNoNode) {
      EXPECT_GT(n.next_sibling, id);
    }
    if (n.first_child == kNoNode) {
      EXPECT_EQ(n.last_child, kNoNode);
      continue;
    }
    NodeId last = n.first_child;
    while (dom.node(last).next_sibling != kNoNode) last = dom.node(last).next_sibling;
    EXPECT_EQ(n.last_child, last);
  }
}

// The nodes' names, texts and attributes live in buffers of the Dom: texts
// that fill several of them, a text and an attribute value longer than one,
// and a Dom moved twice (its buffers go with it) read back as written.
TEST(Dom, TextsAndAttributesSurviveManyBuffersAndMoves) {
  std::string html;
  for (int i = 0; i < 3000; ++i) html += "<p id=p" + std::to_string(i) + " class='c'>text number " + std::to_string(i) + "</p>";
  const std::string long_text(100000, 'L');
  const std::string long_value(70000, 'V');
  html += "<pre title=last data-long=" + long_value + ">" + long_text + "</pre>";
  Dom parsed = Dom::parse(html);
  Dom moved(std::move(parsed));
  Dom dom;
  dom = std::move(moved);
  const std::vector<NodeId> ps = dom.select_all(dom.document(), SimpleSelector::parse("p"));
  ASSERT_EQ(ps.size(), 3000u);
  for (std::size_t i = 0; i < ps.size(); i += 97) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dom.local_name(ps[i]), "p");
    EXPECT_EQ(dom.attribute(ps[i], "id"), "p" + std::to_string(i));
    EXPECT_EQ(dom.attribute(ps[i], "class"), "c");
    EXPECT_EQ(dom.node(ps[i]).attributes.size(), 2u);
    EXPECT_EQ(dom.text_content(ps[i]), "text number " + std::to_string(i));
  }
  const NodeId pre = dom.select_first(dom.document(), SimpleSelector::parse("pre"));
  ASSERT_NE(pre, kNoNode);
  EXPECT_EQ(dom.attribute(pre, "title"), "last");
  EXPECT_EQ(dom.attribute(pre, "data-long"), long_value);
  EXPECT_EQ(dom.text_content(pre), long_text);
  EXPECT_TRUE(dom.node(dom.node(pre).first_child).name_or_data == long_text);
}

// The parser's blocks go back while the tree is copied: nodes it moves or
// clones after making them (misnested formatting elements, text moved out
// of a table) lie in blocks made out of document order, and must still read
// as parsed when the copy gets to them, across a tree of many chunks.
TEST(Dom, NodesTheParserMovesOrClonesReadWholeAfterEarlierOnesAreCopied) {
  constexpr int kUnits = 3000;
  std::string html;
  std::string expected_text;
  for (int i = 0; i < kUnits; ++i) {
    const std::string n = std::to_string(i);
    html += "<b id=b" + n + ">b" + n + "<p>p" + n + "</b>q" + n + "</p><table><tr><td>c" + n + "</td></tr>f" + n +
            "</table>";
    expected_text += "b" + n + "p" + n + "q" + n + "f" + n + "c" + n;
  }
  const Dom dom = Dom::parse(html);
  const NodeId body = dom.select_first(dom.document(), SimpleSelector::parse("body"));
  ASSERT_NE(body, kNoNode);
  EXPECT_EQ(dom.text_content(body), expected_text);
  // Each b and the clone that wraps the paragraph's text carry its id.
  const std::vector<NodeId> bs = dom.select_all(dom.document(), SimpleSelector::parse("b"));
  ASSERT_EQ(bs.size(), 2u * kUnits);
  for (std::size_t i = 0; i < bs.size(); ++i) {
    ASSERT_EQ(dom.attribute(bs[i], "id"), "b" + std::to_string(i / 2)) << i;
  }
}

// A text longer than the room left, but short of a block of its own, goes
// into a new block that must hold it whole, however small the blocks still
// are at that point of the document: as a text or as an attribute value,
// with small names and texts before and after it.
TEST(Dom, MidSizedTextsFitTheBlockTheyAreWrittenTo) {
  for (const std::size_t size : {4000u, 4097u, 8192u, 8193u, 10000u, 16384u, 16385u}) {
    SCOPED_TRACE(size);
    const std::string big(size, 'm');
    std::string html = "<p title='" + big + "'>" + big + "</p>";
    for (int i = 0; i < 200; ++i) html += "<i data-n=v" + std::to_string(i) + ">t" + std::to_string(i) + "</i>";
    const Dom dom = Dom::parse(html);
    const NodeId p = dom.select_first(dom.document(), SimpleSelector::parse("p"));
    ASSERT_NE(p, kNoNode);
    EXPECT_EQ(dom.attribute(p, "title"), big);
    EXPECT_EQ(dom.text_content(p), big);
    const std::vector<NodeId> is = dom.select_all(dom.document(), SimpleSelector::parse("i"));
    ASSERT_EQ(is.size(), 200u);
    for (std::size_t i = 0; i < is.size(); i += 37) {
      EXPECT_EQ(dom.attribute(is[i], "data-n"), "v" + std::to_string(i));
      EXPECT_EQ(dom.text_content(is[i]), "t" + std::to_string(i));
    }
  }
}

TEST(Dom, AttributesSortedByNamespaceThenName) {
  const Dom dom = Dom::parse(
      "<div zeta=1 alpha=2 Mid=3 alpha=dup></div>"
      "<svg viewbox='0 0 1 1'><clippath id=c></clippath><use xlink:href='#c' href='#d'/></svg>");
  const NodeId div = dom.select_first(dom.document(), SimpleSelector::parse("div"));
  const auto& attrs = dom.node(div).attributes;
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[0].name, "alpha");
  EXPECT_EQ(attrs[0].value, "2");  // the first of two equal names wins
  EXPECT_EQ(attrs[1].name, "mid");
  EXPECT_EQ(attrs[2].name, "zeta");

  const NodeId svg = dom.select_first(dom.document(), SimpleSelector::parse("svg"));
  EXPECT_EQ(dom.node(svg).ns, ElementNamespace::Svg);
  EXPECT_EQ(dom.attribute(svg, "viewBox").value_or(""), "0 0 1 1");
  EXPECT_EQ(element_names(dom), "html head body div svg clipPath use");
  const NodeId use = dom.select_first(dom.document(), SimpleSelector::parse("use"));
  EXPECT_EQ(dom.attribute(use, "href").value_or(""), "#d");
  EXPECT_EQ(dom.attribute_ns(use, "http://www.w3.org/1999/xlink", "href").value_or(""), "#c");
  // The plain attribute sorts before the namespaced one.
  EXPECT_EQ(dom.node(use).attributes[0].namespace_uri, "");
}

TEST(Dom, SimpleSelectors) {
  const Dom dom = Dom::parse(
      "<head><link rel=stylesheet href=a.css><link href=b.css><style>p{}</style>"
      "<script src=x.js></script><script>1</script></head><body></body>");
  EXPECT_EQ(dom.select_all(dom.document(), SimpleSelector::parse("link[rel][href]")).size(), 1u);
  EXPECT_EQ(dom.select_all(dom.document(), SimpleSelector::parse("link")).size(), 2u);
  EXPECT_EQ(dom.select_all(dom.document(), SimpleSelector::parse("script[src]")).size(), 1u);
  EXPECT_EQ(dom.select_all(dom.document(), SimpleSelector::parse("STYLE")).size(), 1u);
  EXPECT_EQ(dom.select_first(dom.document(), SimpleSelector::parse("table")), kNoNode);
  const SimpleSelector sel = SimpleSelector::parse("link[rel][href]");
  EXPECT_EQ(sel.tag, "link");
  EXPECT_EQ(sel.required_attributes, (std::vector<std::string>{"rel", "href"}));
}

TEST(NestingBound, ShallowTextIsLeftAlone) {
  EXPECT_FALSE(detail::bound_nesting("<div><p>a<br><img src=x></div>", 2));
  // Optional-end and void elements are not counted.
  EXPECT_FALSE(detail::bound_nesting("<ul><li>a<li>b<li>c</ul><p>x<p>y", 1));
}

TEST(NestingBound, DropsOnlyTagsBeyondTheBound) {
  const auto out = detail::bound_nesting("<div>a<div>b<div>c</div>d</div>e</div>f", 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text, "<div>a<div>bcd</div>e</div>f");
  EXPECT_EQ(out->dropped_elements, 1u);
}

TEST(NestingBound, RawTextBeyondTheBoundGoesWhole) {
  // A dropped script must not have its text read as markup.
  const auto out = detail::bound_nesting("<b><i><script>if(a<b)x='</i>'</script>z</i></b>", 2);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text, "<b><i>z</i></b>");
  // Raw text is skipped when counting too: the tags inside are not elements.
  EXPECT_FALSE(detail::bound_nesting("<b><script><i><i><i></script></b>", 2));
}

TEST(NestingBound, ReopenedLinksDoNotCountAsNesting) {
  std::string html;
  for (int i = 0; i < 50; ++i) html += "<a href=#>x";
  EXPECT_FALSE(detail::bound_nesting(html, 4));
}

TEST(NestingBound, ReopenedLinksLeaveWhatOpenedInsideThemOpen) {
  // The parser keeps the blocks opened inside an unclosed link open when the
  // next link starts, so they count towards the depth.
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<div><label><a href='x'><figure><dl>";
  const Dom dom = Dom::parse(html);
  EXPECT_GT(dom.dropped_elements(), 0u);
  EXPECT_LT(max_depth(dom), 4u * 512u);
}

TEST(NestingBound, CommentsAndQuotedAttributesHideTags) {
  EXPECT_FALSE(detail::bound_nesting("<!-- <div><div><div> --><p title='<div><div>'>x", 1));
}

TEST(AttributeBound, KeepsTheFirstAttributesOfATag) {
  struct Case {
    const char* html;
    const char* bounded;  // nullptr: left alone
    std::size_t dropped;
  };
  const Case cases[] = {
      {"<p a=1 b=2>x</p>", nullptr, 0},
      {"<p a=1 b=2 c=3>x</p>", "<p a=1 b=2 >x</p>", 1},
      // Quoted values may hold what looks like attributes or a '>'.
      {"<p a='x y=1' b=\"2>\" c d>x", "<p a='x y=1' b=\"2>\" >x", 2},
      // Values without white space before the next name, and names alone.
      {"<p a=\"1\"b c=3>", "<p a=\"1\"b >", 1},
      // A self-closing tag keeps its "/>"; an unquoted value keeps its '/'.
      {"<svg><circle a=1 b c/></svg>", "<svg><circle a=1 b /></svg>", 1},
      {"<img a=1 b=2 c=x/>", "<img a=1 b=2 >", 1},
      // Void elements, raw-text elements and end tags alike.
      {"<br a b c><script a b c>1<2</script>", "<br a b ><script a b >1<2</script>", 2},
      {"</p a b c>", "</p a b >", 1},
      // Duplicates count: the parser keeps the first of a name anyway.
      {"<p a a a>", "<p a a >", 1},
      // A tag the text ends in, even inside a quoted value, is cut to the end.
      {"x<p a b c d", "x<p a b ", 2},
      {"x<p a b c='d e>", "x<p a b ", 1},
  };
  for (const Case& c : cases) {
    const auto out = detail::bound_nesting(c.html, 512, 2);
    if (c.bounded == nullptr) {
      EXPECT_FALSE(out) << c.html;
      continue;
    }
    ASSERT_TRUE(out) << c.html;
    EXPECT_EQ(out->text, c.bounded) << c.html;
    EXPECT_EQ(out->dropped_attributes, c.dropped) << c.html;
    EXPECT_EQ(out->dropped_elements, 0u) << c.html;
  }
  // An element dropped by the nesting bound goes whole, attributes and all.
  const auto both = detail::bound_nesting("<div a b c><div a b c>x</div></div>", 1, 2);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->text, "<div a b >x</div>");
  EXPECT_EQ(both->dropped_elements, 1u);
  EXPECT_EQ(both->dropped_attributes, 1u);
}

TEST(AttributeBound, ManyAttributesParseInLinearTime) {
  // 1,000,000 attributes on one element used to take minutes in the parser.
  std::string html = "<div id=first";
  for (int i = 0; i < 1000000; ++i) html += " a" + std::to_string(i) + "=v";
  html += " title=last>text</div>";
  const Dom dom = Dom::parse(html);
  const NodeId div = dom.select_first(dom.document(), SimpleSelector::parse("div"));
  ASSERT_NE(div, kNoNode);
  EXPECT_EQ(dom.node(div).attributes.size(), 1024u);
  EXPECT_EQ(dom.dropped_attributes(), 1000001u - 1023u);
  EXPECT_EQ(dom.attribute(div, "id"), "first");
  EXPECT_EQ(dom.attribute(div, "a1022"), "v");
  EXPECT_FALSE(dom.attribute(div, "a1023"));
  EXPECT_FALSE(dom.attribute(div, "title"));
  EXPECT_EQ(dom.text_content(div), "text");
}

TEST(Dom, DeepDocumentsParseBoundedOnAWorkerStack) {
  // 100,000 nested divs and 100,000 nested table cells: bounded depth, no
  // stack overflow on a thread with a small stack, and the text survives.
  std::string divs;
  for (int i = 0; i < 100000; ++i) divs += "<div>";
  divs += "deep";
  for (int i = 0; i < 100000; ++i) divs += "</div>";
  divs += "<p>after</p>";
  std::string cells;
  for (int i = 0; i < 100000; ++i) cells += "<table><tr><td>";
  cells += "cell";

  std::size_t div_dropped = 0, div_nodes = 0, cell_depth = 0;
  std::string div_text;
  std::thread worker([&] {
    const Dom a = Dom::parse(divs);
    div_dropped = a.dropped_elements();
    div_nodes = a.size();
    div_text = a.text_content(a.document());
    const Dom b = Dom::parse(cells);
    cell_depth = max_depth(b);
  });
  worker.join();
  EXPECT_EQ(div_dropped, 100000u - 512u);
  EXPECT_LT(div_nodes, 600u);
  EXPECT_EQ(div_text, "deepafter");
  EXPECT_LT(cell_depth, 4u * 512u + 8u);
  EXPECT_GT(cell_depth, 512u);
}

TEST(Dom, ForeignSelfClosingTagsDoNotNest) {
  std::string html = "<svg>";
  for (int i = 0; i < 2000; ++i) html += "<rect/>";
  html += "</svg>";
  const Dom dom = Dom::parse(html, ParseOptions{4});
  EXPECT_EQ(dom.dropped_elements(), 0u);
  EXPECT_EQ(dom.select_all(dom.document(), SimpleSelector::parse("rect")).size(), 2000u);
}

}  // namespace
}  // namespace qv::html
