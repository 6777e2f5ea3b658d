/*
 * Checks the records that selector matching reads for an element: lower-cased names, attributes,
 * its place among its siblings and a view of the siblings before it. Records come one by one from
 * build_match_element(), on demand from SnapshotStore, or from SiblingSnapshots with places given
 * by the caller. Whether earlier siblings are kept depends on a flag or on the stylesheet having
 * sibling selectors. Several checks compare addresses, because other records view the stored ones
 * and these must survive growth and release. The last test turns records into path text.
 */
#include "html/story/match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/dom.h"
#include "style/cascade/stylesheet.h"

namespace qv::html {
namespace {

// Looks nodes up with the DOM's own SimpleSelector, not with the stylesheet matching that reads
// the records under test.
NodeId first(const Dom& dom, std::string_view selector) {
  return dom.select_first(dom.document(), SimpleSelector::parse(selector));
}

std::vector<NodeId> all(const Dom& dom, std::string_view selector) {
  return dom.select_all(dom.document(), SimpleSelector::parse(selector));
}

// std::span has no operator==, so the items are copied into a vector that EXPECT_EQ can compare.
std::vector<std::string> strings(std::span<const std::string> s) { return {s.begin(), s.end()}; }

// nullopt means the attribute is absent, while an attribute with an empty value gives an empty
// view. Names are compared exactly, so callers ask in lower case.
std::optional<std::string_view> attr(const style::MatchElement& e, std::string_view name) {
  for (const style::AttributeView& a : e.attributes) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

// Serves the tests that have no stylesheet. Those tests do not look at tag_name(), which is
// compared only between records built from one sheet.
const style::NameTable kNoNames;

// The same attribute is seen in two ways: id and classes are lower-cased, while the attribute list
// keeps "Main" and the class text as written. An empty id attribute still counts as an id, so the
// div has one and the span has none.
TEST(ElementSnapshot, NamesAreLowerCasedValuesKept) {
  const Dom dom = Dom::parse(
      "<P ID=Main CLASS='A  b\u00A0C' data-X=Y title='Mixed Case'>x</P>"
      "<div class='' id=''></div><span></span>");
  const auto p = build_match_element(dom, first(dom, "p"), false, kNoNames);
  const style::MatchElement& e = p->match();
  EXPECT_EQ(e.tag, "p");
  ASSERT_TRUE(e.id);
  EXPECT_EQ(*e.id, "main");
  EXPECT_EQ(strings(e.classes), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(attr(e, "data-x"), "Y");
  EXPECT_EQ(attr(e, "id"), "Main");
  EXPECT_EQ(attr(e, "class"), "A  b\u00A0C");
  EXPECT_EQ(attr(e, "title"), "Mixed Case");

  const auto div = build_match_element(dom, first(dom, "div"), false, kNoNames);
  EXPECT_TRUE(div->match().classes.empty());
  ASSERT_TRUE(div->match().id);
  EXPECT_EQ(*div->match().id, "");
  const auto span = build_match_element(dom, first(dom, "span"), false, kNoNames);
  EXPECT_FALSE(span->match().id);
  EXPECT_TRUE(span->match().attributes.empty());
}

// HTML parsing gives SVG names such as viewBox and clipPath their capitals, so the record has to
// lower-case them. An attribute in a namespace is left out, which keeps xlink:href from turning up
// beside the plain href.
TEST(ElementSnapshot, SvgAttributesAndNamespaces) {
  const Dom dom = Dom::parse(
      "<svg viewBox='0 0 4 2'><clipPath id=C><rect/></clipPath>"
      "<a xlink:href='#x' href='#y'></a><html></html></svg>");
  const auto svg = build_match_element(dom, first(dom, "svg"), false, kNoNames);
  EXPECT_EQ(attr(svg->match(), "viewbox"), "0 0 4 2");
  const std::vector<NodeId> kids = dom.children(first(dom, "svg"));
  ASSERT_EQ(kids.size(), 3u);
  const auto clip = build_match_element(dom, kids[0], false, kNoNames);
  EXPECT_EQ(clip->match().tag, "clippath");
  const auto a = build_match_element(dom, kids[1], false, kNoNames);
  EXPECT_EQ(a->match().tag, "a");
  ASSERT_EQ(a->match().attributes.size(), 1u);  // the xlink one has a namespace
  EXPECT_EQ(attr(a->match(), "href"), "#y");
  // Only the document element is the root.
  const std::vector<NodeId> htmls = all(dom, "html");
  // An html tag inside svg becomes an ordinary child element, so the tag name alone cannot decide
  // is_root. The document element comes first in tree order.
  ASSERT_EQ(htmls.size(), 2u);
  EXPECT_TRUE(build_match_element(dom, htmls[0], false, kNoNames)->match().is_root);
  EXPECT_FALSE(build_match_element(dom, htmls[1], false, kNoNames)->match().is_root);
  EXPECT_FALSE(build_match_element(dom, first(dom, "body"), false, kNoNames)->match().is_root);
}

// Text and comments do not count: the div has four element children, p, p, span and p. The last p
// is therefore at position 4 but type position 3. With the flag false the positions are still
// filled in and only the sibling list stays empty.
TEST(ElementSnapshot, PositionsAndPrecedingSiblings) {
  const Dom dom = Dom::parse("<div><p>1</p> text <!--c--><P>2</P><span>3</span><p>4</p></div>");
  const std::vector<NodeId> ps = all(dom, "p");
  ASSERT_EQ(ps.size(), 3u);
  const auto second = build_match_element(dom, ps[1], false, kNoNames);
  EXPECT_EQ(second->match().position, 2u);
  EXPECT_EQ(second->match().sibling_count, 4u);
  EXPECT_EQ(second->match().type_position, 2u);
  EXPECT_TRUE(second->match().preceding_siblings.empty());

  const auto last = build_match_element(dom, ps[2], true, kNoNames);
  const style::MatchElement& e = last->match();
  EXPECT_EQ(e.position, 4u);
  EXPECT_EQ(e.type_position, 3u);
  ASSERT_EQ(e.preceding_siblings.size(), 3u);
  // Siblings run from the first child towards the element, so index j holds position j + 1.
  const char* tags[] = {"p", "p", "span"};
  for (std::size_t j = 0; j < 3; ++j) {
    const style::MatchElement& s = e.preceding_siblings[j];
    EXPECT_EQ(s.tag, tags[j]);
    EXPECT_EQ(s.position, j + 1);
    EXPECT_EQ(s.sibling_count, 4u);
    EXPECT_FALSE(s.is_root);
    // Siblings built for a single element have no sibling lists of their own. In a SnapshotStore
    // they do, because there they are the shared records.
    EXPECT_TRUE(s.preceding_siblings.empty());
  }
  EXPECT_EQ(e.preceding_siblings[2].type_position, 1u);

  const auto div = build_match_element(dom, first(dom, "div"), true, kNoNames);
  EXPECT_EQ(div->match().position, 1u);
  EXPECT_EQ(div->match().sibling_count, 1u);
  EXPECT_TRUE(div->match().preceding_siblings.empty());
}

TEST(ElementSnapshot, ClassList) {
  // Class text is split at Unicode spaces too, here U+00A0, U+2003, U+3000 and U+0085. Order and
  // duplicates are kept.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"A b", {"a", "b"}},
      {"x\u00A0Y\u2003z\u3000\u0085w", {"x", "y", "z", "w"}},
      {"dup dup", {"dup", "dup"}},
      {"\u00C9t\u00C9", {"\u00C9t\u00C9"}},  // only ASCII letters are lower-cased
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(class_list(text), expected) << "[" << text << "]";
}

// The per-parent records agree with the ones made one by one, view each
// other as siblings, and match sibling selectors through the cascade.
TEST(ElementSnapshot, StoreSharesSiblingRecords) {
  const style::CompiledStylesheet sheet =
      style::build_stylesheet(".a + .b { color: rgb(255, 0, 0) } p:nth-of-type(2) { color: rgb(0, 0, 255) }");
  // The store keeps earlier siblings only for such a sheet, so the checks below would mean nothing
  // if this failed.
  ASSERT_TRUE(sheet.has_sibling_selectors);
  const Dom dom = Dom::parse("<body><i class=a></i>t<b class=b></b><p></p><p></p><u class=b></u></body>");
  SnapshotStore store(dom, sheet);
  // The children are i, text, b, p, p and u. The text gets no record, so kids[2], the b, is
  // records[1].
  const std::vector<NodeId> kids = dom.children(first(dom, "body"));
  std::vector<const style::MatchElement*> records;
  for (const NodeId k : kids) {
    if (dom.is_element(k)) records.push_back(&store.snapshot(k));
  }
  ASSERT_EQ(records.size(), 5u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const style::MatchElement& r = *records[i];
    EXPECT_EQ(r.position, i + 1);
    EXPECT_EQ(r.sibling_count, 5u);
    ASSERT_EQ(r.preceding_siblings.size(), i);
    if (i > 0) {
      // The address must match, not just the content: the list is a view of the row of shared
      // records. For the third element it has two entries, and entry 1 is the b's own record.
      EXPECT_EQ(&r.preceding_siblings[i - 1], records[i - 1]);
    }
  }
  // Asking again gives the same record.
  EXPECT_EQ(&store.snapshot(kids[2]), records[1]);

  const style::ComputedStyle root = sheet.root_style();
  const std::vector<const style::MatchElement*> no_ancestors;
  // The ancestor list can stay empty because both rules look only at siblings and type position.
  const auto color_of = [&](std::size_t i) { return sheet.compute_element_style(*records[i], root, std::nullopt, no_ancestors).color; };
  // Color channels run from 0 to 1, so rgb(255, 0, 0) becomes {1, 0, 0}.
  const canvas::Color red{1, 0, 0}, blue{0, 0, 1};
  EXPECT_EQ(color_of(1), red);     // b right after an .a
  EXPECT_NE(color_of(4), red);     // u follows a p
  EXPECT_EQ(color_of(3), blue);    // the second p
  EXPECT_NE(color_of(2), blue);

  // The same records one by one.
  for (std::size_t i = 0, k = 0; k < kids.size(); ++k) {
    if (!dom.is_element(kids[k])) continue;
    const auto alone = build_match_element(dom, kids[k], sheet);
    EXPECT_EQ(alone->match().tag, records[i]->tag);
    EXPECT_EQ(alone->match().position, records[i]->position);
    EXPECT_EQ(alone->match().type_position, records[i]->type_position);
    EXPECT_EQ(alone->match().preceding_siblings.size(), records[i]->preceding_siblings.size());
    EXPECT_EQ(alone->match().tag_name(), records[i]->tag_name());
    ++i;
  }
  // Has to come after the last use of records, whose pointers refer to what is released here.
  store.release_children(first(dom, "body"));
  // Records are made again after a release.
  EXPECT_EQ(store.snapshot(kids[2]).position, 2u);
}

TEST(ElementSnapshot, StoreWithoutSiblingSelectorsKeepsNoSiblings) {
  const style::CompiledStylesheet sheet = style::build_stylesheet("p { color: red }");
  ASSERT_FALSE(sheet.has_sibling_selectors);
  const Dom dom = Dom::parse("<p></p><p></p><p></p>");
  SnapshotStore store(dom, sheet);
  const std::vector<NodeId> ps = all(dom, "p");
  // The third p is asked for before the first, so its position cannot depend on which records were
  // made earlier.
  const style::MatchElement& third = store.snapshot(ps[2]);
  EXPECT_EQ(third.position, 3u);
  EXPECT_TRUE(third.preceding_siblings.empty());
  EXPECT_EQ(store.snapshot(ps[0]).position, 1u);
  // html's record is the root.
  EXPECT_TRUE(store.snapshot(first(dom, "html")).is_root);
}

TEST(ElementSnapshot, ReleasedRecordsAreMadeAgainEqual) {
  const style::CompiledStylesheet plain = style::build_stylesheet("p { color: red }");
  const Dom dom = Dom::parse("<body><p id=a class='x y' title=t></p><i></i><p></p></body>");
  const std::vector<NodeId> ps = all(dom, "p");
  SnapshotStore store(dom, plain);
  const style::MatchElement& last = store.snapshot(ps[1]);
  EXPECT_EQ(last.position, 3u);
  store.release(ps[0]);  // never asked for: nothing to drop
  // Not read again after the release that follows; the test asks for a new reference and compares
  // values instead of addresses.
  const style::MatchElement& first_record = store.snapshot(ps[0]);
  EXPECT_EQ(first_record.tag, "p");
  store.release(ps[0]);
  // The other records stay as they were; the released one comes back equal.
  EXPECT_EQ(&store.snapshot(ps[1]), &last);
  const style::MatchElement& again = store.snapshot(ps[0]);
  EXPECT_EQ(again.tag, "p");
  ASSERT_TRUE(again.id);
  EXPECT_EQ(*again.id, "a");
  EXPECT_EQ(strings(again.classes), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(attr(again, "title"), "t");
  EXPECT_EQ(again.position, 1u);
  EXPECT_EQ(again.sibling_count, 3u);
  EXPECT_EQ(again.type_position, 1u);
  EXPECT_EQ(again.tag_name(), last.tag_name());

  // With sibling selectors a record stays: later siblings view it.
  const style::CompiledStylesheet siblings = style::build_stylesheet("p + i { color: red }");
  SnapshotStore kept(dom, siblings);
  const style::MatchElement& p = kept.snapshot(ps[0]);
  // Fetched before the release, so i already views p's record when release() is called. The call
  // then leaves that record in place, at the same address.
  const style::MatchElement& i = kept.snapshot(first(dom, "i"));
  kept.release(ps[0]);
  ASSERT_EQ(i.preceding_siblings.size(), 1u);
  EXPECT_EQ(&i.preceding_siblings[0], &p);
  EXPECT_EQ(&kept.snapshot(ps[0]), &p);
  EXPECT_EQ(p.tag, "p");
}

TEST(ElementSnapshot, SiblingSnapshotsStayValidWhileGrowing) {
  const Dom dom = Dom::parse("<table><tr><td class=x>1</td></tr></table><b id=q></b>");
  const NodeId td = first(dom, "td");
  const NodeId b = first(dom, "b");
  // The size argument of 2 is far below the 50 records added, so the row has to grow while
  // pointers to its records are held.
  SiblingSnapshots rows(true, kNoNames, 2);
  std::vector<const style::MatchElement*> kept;
  for (std::uint64_t i = 1; i <= 50; ++i) {
    // The caller supplies the place, so the same two nodes can be added again and again. Odd
    // numbers are td and even ones b, and (i + 1) / 2 counts within each tag: 3 gives 2 for td and
    // 4 gives 2 for b.
    kept.push_back(&rows.add(dom, i % 2 ? td : b, SiblingPlace{i, 50, (i + 1) / 2}));
  }
  EXPECT_EQ(rows.size(), 50u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The index starts at 0 but the places start at 1, so an odd index is a b here.
    EXPECT_EQ(kept[i]->tag, i % 2 ? "b" : "td");
    EXPECT_EQ(kept[i]->position, i + 1);
  }
  const style::MatchElement& last = *kept.back();
  // The view must cover records added both before and after the row grew, in order and without
  // gaps.
  ASSERT_EQ(last.preceding_siblings.size(), 49u);
  for (std::size_t j = 0; j < 49; ++j) {
    EXPECT_EQ(last.preceding_siblings[j].position, j + 1);
    EXPECT_EQ(last.preceding_siblings[j].tag, j % 2 ? "b" : "td");
  }
  SiblingSnapshots plain(false, kNoNames);
  // With the flag false no record gets a sibling list, however many were added before it.
  for (std::uint64_t i = 1; i <= 20; ++i) EXPECT_TRUE(plain.add(dom, td, SiblingPlace{i, 20, i}).preceding_siblings.empty());
}

TEST(ElementSnapshot, DomPathSteps) {
  const Dom dom = Dom::parse(
      "<div></div><div><p>x</p></div><ul><li></li><li></li><li></li>"
      "<li class='Item Hot New Extra' id=Main></li></ul>");
  const std::vector<NodeId> lis = all(dom, "li");
  const auto li = build_match_element(dom, lis[3], false, kNoNames);
  // A step is the tag, the id, at most three classes and the position, so "extra", the fourth
  // class, is dropped.
  EXPECT_EQ(build_dom_path(li->match()), "li#main.item.hot.new:nth-child(4)");

  const auto html = build_match_element(dom, first(dom, "html"), false, kNoNames);
  const auto body = build_match_element(dom, first(dom, "body"), false, kNoNames);
  // Reached through the p, because a lookup of "div" would give the empty first one.
  const auto div = build_match_element(dom, dom.node(first(dom, "p")).parent, false, kNoNames);
  style::MatchElement anonymous;  // no tag: left out
  // The chain holds plain pointers, so the built records stay in named locals while it is in use.
  const std::vector<const style::MatchElement*> chain{&html->match(), &body->match(), &anonymous, &div->match()};
  // The body is child 2 because HTML parsing puts a head before it even when the markup has none.
  // The record without a tag adds no step, so four records give three.
  EXPECT_EQ(ancestor_path_steps(chain),
            (std::vector<std::string>{"html:nth-child(1)", "body:nth-child(2)", "div:nth-child(2)"}));
  EXPECT_TRUE(dom_path_steps({}).empty());
}

}  // namespace
}  // namespace qv::html
