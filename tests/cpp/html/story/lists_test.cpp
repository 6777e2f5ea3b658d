#include "html/story/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "html/story/story.h"
#include "layout/container/container.h"
#include "layout/flex/inline_block.h"
#include "layout/image_flowable.h"
#include "layout/list_item.h"
#include "layout/meta_flowable.h"
#include "layout/paragraph/paragraph.h"
#include "layout/spacer.h"
#include "style/cascade/stylesheet.h"

namespace qv::html {
namespace {

using layout::Flowable;

std::string role_suffix(const std::shared_ptr<const std::string>& role) {
  return role ? "[" + *role + "]" : "";
}

// A compact picture of a flowable tree: C[role](...) containers, Item(marker
// | body) list items, "text"[role] paragraphs, Row(...) inline rows, M(...)
// owner wrappers, S spacers.
void describe(const Flowable& f, std::string& out) {
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    out += "C" + role_suffix(c->role) + "(";
    for (std::size_t i = 0; i < c->children.size(); ++i) {
      if (i > 0) out += ", ";
      describe(*c->children[i], out);
    }
    out += ")";
  } else if (const auto* li = dynamic_cast<const layout::ListItemFlowable*>(&f)) {
    // Roles the item carries itself read as the containers they stand for.
    if (li->role) out += "C[" + *li->role + "](";
    out += "Item(";
    if (const std::optional<layout::MarkerText> own = li->own_marker()) {
      describe(own->paragraph(), out);
    } else if (li->marker) {
      describe(*li->marker, out);
    }
    out += " | ";
    if (li->body_role) out += "C[" + *li->body_role + "](";
    if (li->body) describe(*li->body, out);
    if (li->body_role) out += ")";
    out += ")";
    if (li->role) out += ")";
  } else if (const auto* m = dynamic_cast<const layout::MarkerText*>(&f)) {
    describe(m->paragraph(), out);
  } else if (const auto* p = dynamic_cast<const layout::Paragraph*>(&f)) {
    out += "\"" + p->text() + "\"" + role_suffix(p->tag_role());
  } else if (const auto* row = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f)) {
    out += "Row(";
    for (std::size_t i = 0; i < row->items.size(); ++i) {
      if (i > 0) out += ", ";
      describe(*row->items[i].flowable, out);
    }
    out += ")";
  } else if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) {
    out += "M(";
    describe(m->child(), out);
    out += ")";
  } else if (const auto* s = dynamic_cast<const layout::Spacer*>(&f)) {
    out += s->height == canvas::Pt{} ? "S" : "S+";
  } else if (const auto* img = dynamic_cast<const layout::ImageFlowable*>(&f)) {
    out += "Img" + role_suffix(img->role);
  } else {
    out += std::string(f.type_name().substr(layout::kTypeNamePrefix.size()));
  }
}

Story story_of(std::string_view body, std::string_view css) {
  const style::CompiledStylesheet sheet = style::build_stylesheet(css);
  const std::string html = "<!doctype html><html><body>" + std::string(body) + "</body></html>";
  return parse_html_story(html, sheet, nullptr, nullptr, nullptr, false, false, diag::DiagLog{}, std::nullopt);
}

std::string describe_story(std::string_view body, std::string_view css = "") {
  const Story story = story_of(body, css);
  std::string out;
  for (std::size_t i = 0; i < story.flowables.size(); ++i) {
    if (i > 0) out += "; ";
    describe(*story.flowables[i], out);
  }
  return out;
}

// The marker texts of the list items, in document order: the "Lbl"
// paragraph of each item, or the text of an inside marker's "LBody"
// paragraph.
void collect_markers(const Flowable& f, std::vector<std::string>& out) {
  if (const auto* c = dynamic_cast<const layout::ContainerFlowable*>(&f)) {
    for (const auto& child : c->children) collect_markers(*child, out);
  } else if (const auto* li = dynamic_cast<const layout::ListItemFlowable*>(&f)) {
    if (const std::optional<layout::MarkerText> own = li->own_marker()) {
      out.emplace_back(own->text());
    } else if (const auto* p = dynamic_cast<const layout::Paragraph*>(li->marker.get())) {
      out.push_back(p->text());
    }
    if (li->body) collect_markers(*li->body, out);
  } else if (const auto* p = dynamic_cast<const layout::Paragraph*>(&f)) {
    if (p->tag_role() && *p->tag_role() == "LBody") out.push_back(p->text());
  } else if (const auto* row = dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f)) {
    for (const auto& item : row->items) collect_markers(*item.flowable, out);
  } else if (const auto* m = dynamic_cast<const layout::MetaFlowable*>(&f)) {
    collect_markers(m->child(), out);
  }
}

std::vector<std::string> markers_of(std::string_view body, std::string_view css = "") {
  const Story story = story_of(body, css);
  std::vector<std::string> out;
  for (const auto& f : story.flowables) collect_markers(*f, out);
  return out;
}

using Strings = std::vector<std::string>;

TEST(BuildList, OrderedStartAttribute) {
  struct Case {
    const char* start;
    Strings expected;
  };
  const Case cases[] = {
      {"5", {"5. ", "6. ", "7. "}},
      {"0", {"1. ", "2. ", "3. "}},
      {" 0 ", {"1. ", "2. ", "3. "}},
      {"+3", {"3. ", "4. ", "5. "}},
      {"-2", {"1. ", "2. ", "3. "}},
      {"abc", {"1. ", "2. ", "3. "}},
      {"", {"1. ", "2. ", "3. "}},
      {"+", {"1. ", "2. ", "3. "}},
      {"4x", {"1. ", "2. ", "3. "}},
      {"18446744073709551615", {"18446744073709551615. ", "18446744073709551615. ", "18446744073709551615. "}},
      {"18446744073709551616", {"1. ", "2. ", "3. "}},
  };
  for (const Case& c : cases) {
    const std::string html = std::string("<ol start=\"") + c.start + "\"><li>a</li><li>b</li><li>c</li></ol>";
    EXPECT_EQ(markers_of(html), c.expected) << "start=\"" << c.start << "\"";
  }
  // A ul has no start.
  EXPECT_EQ(markers_of("<ul start=5 style='list-style-type: decimal'><li>a</li><li>b</li></ul>"),
            (Strings{"1. ", "2. "}));
}

TEST(BuildList, NumberingSkipsHiddenAndContentsItemsButNotEmptyOnes) {
  EXPECT_EQ(markers_of("<ol><li>a</li><li style='display:none'>b</li><li>c</li></ol>"), (Strings{"1. ", "2. "}));
  EXPECT_EQ(markers_of("<ol><li>a</li><li style='display:contents'><p>b</p></li><li>c</li></ol>"),
            (Strings{"1. ", "2. "}));
  // An empty item yields nothing, yet takes its number.
  EXPECT_EQ(markers_of("<ol><li>a</li><li></li><li>c</li></ol>"), (Strings{"1. ", "3. "}));
  // An inline-block item has no marker and still takes its number.
  EXPECT_EQ(markers_of("<ol><li>a</li><li style='display:inline-block'>b</li><li>c</li></ol>"),
            (Strings{"1. ", "3. "}));
}

TEST(BuildList, StructureOfItems) {
  EXPECT_EQ(describe_story("<ul><li>one</li><li>two</li></ul>"),
            "C[L](C[LI](Item(\"• \"[Lbl] | C[LBody](\"one\"[P]))), C[LI](Item(\"• \"[Lbl] | C[LBody](\"two\"[P]))))");
  // Auto numbers the items of an ol only; a ul with decimal numbers too.
  EXPECT_EQ(markers_of("<ol><li>a</li></ol><ul style='list-style-type:decimal'><li>b</li><li>c</li></ul>"),
            (Strings{"1. ", "1. ", "2. "}));
  // No marker: the body alone inside the "LI" group.
  EXPECT_EQ(describe_story("<ul style='list-style-type:none'><li>one</li></ul>"),
            "C[L](C[LI](C[LBody](\"one\"[P])))");
  // Consecutive inline-block items share one row.
  EXPECT_EQ(describe_story("<ul><li style='display:inline-block'>a</li><li style='display:inline-block'>b</li></ul>"),
            "C[L](Row(C[LI](C[LBody](\"a\"[P])), C[LI](C[LBody](\"b\"[P]))))");
}

// How each item of the first list holds its marker: "P" a paragraph of its
// own, "=" the paragraph of the item before, "T<i>" its own text alone with
// the paragraph of item i as model.
std::string marker_sharing(std::string_view body, std::string_view css = "") {
  const Story story = story_of(body, css);
  const auto* list = dynamic_cast<const layout::ContainerFlowable*>(story.flowables.at(0).get());
  if (list == nullptr) return "no list";
  std::vector<const Flowable*> seen;
  std::string out;
  for (const auto& child : list->children) {
    const auto* item = dynamic_cast<const layout::ListItemFlowable*>(child.get());
    if (item == nullptr) return "no item";
    if (!out.empty()) out += ' ';
    const Flowable* marker = item->marker.get();
    if (const std::optional<layout::MarkerText> text = item->own_marker()) {
      std::size_t at = 0;
      while (at < seen.size() && seen[at] != &text->model()) ++at;
      out += "T" + std::to_string(at);
      seen.push_back(nullptr);  // no paragraph of its own
      continue;
    }
    if (!seen.empty() && seen.back() == marker) {
      out += "=";
    } else {
      out += "P";
    }
    seen.push_back(marker);
  }
  return out;
}

// A numbered list keeps one marker paragraph for a run of items in the same
// marker settings, and only the text of the others; a change of settings
// starts a new model, and a marker that shows the same text and settings is
// the same paragraph.
TEST(BuildList, MarkersShareTheirParagraph) {
  struct Case {
    const char* body;
    const char* css;
    const char* expected;
  };
  const Case cases[] = {
      {"<ol><li>a</li><li>b</li><li>c</li></ol>", "", "P T0 T0"},
      {"<ul><li>a</li><li>b</li><li>c</li></ul>", "", "P = ="},
      {"<ol><li>a</li><li>b</li><li class=r>c</li><li class=r>d</li><li>e</li></ol>", ".r{color:red}", "P T0 P T2 P"},
      {"<ol><li>a</li><li style='font-size:20pt'>b</li><li>c</li></ol>", "", "P P P"},
      {"<ol><li>a</li><li>b</li><li>c</li></ol>", "li::marker{content:'*'}", "P = ="},
      {"<ol><li>a</li><li lang=fr>b</li><li>c</li></ol>", "", "P P P"},
  };
  for (const Case& c : cases) EXPECT_EQ(marker_sharing(c.body, c.css), c.expected) << c.body << " " << c.css;
  // The items read their own texts all the same.
  EXPECT_EQ(markers_of("<ol><li>a</li><li>b</li><li class=r>c</li><li class=r>d</li><li>e</li></ol>", ".r{color:red}"),
            (Strings{"1. ", "2. ", "3. ", "4. ", "5. "}));
}

// The records of a long list's members are dropped as the members are
// built: selectors that read an item's place among its siblings still match
// every item.
TEST(BuildList, MembersReadTheirPlaceAmongSiblings) {
  std::string body = "<ol>";
  for (int i = 0; i < 12; ++i) body += "<li>x</li>";
  body += "</ol>";
  const std::string css = "li:nth-child(3n)::marker{content:'#'} li:last-child::marker{content:'L'}";
  EXPECT_EQ(markers_of(body, css),
            (Strings{"1. ", "2. ", "#", "4. ", "5. ", "#", "7. ", "8. ", "#", "10. ", "11. ", "L"}));
  EXPECT_EQ(markers_of("<ol><li>a</li><li>b</li><li>c</li></ol>", "li + li::marker{content:'+'}"),
            (Strings{"1. ", "+", "+"}));
}

TEST(BuildList, InsideMarkerJoinsInlineContent) {
  // The marker is transformed with the text.
  EXPECT_EQ(describe_story("<ol style='list-style:upper-alpha inside'><li style='text-transform:uppercase'>word</li></ol>"),
            "C[L](C[LI](\"A. WORD\"[LBody]))");
  EXPECT_EQ(describe_story("<ol style='list-style:lower-alpha inside; text-transform:uppercase'><li>x <b>y</b></li></ol>"),
            "C[L](C[LI](\"A. X Y\"[LBody]))");
  // A block inside the item falls back to marker and body side by side.
  EXPECT_EQ(markers_of("<ol style='list-style-position:inside'><li><p>para</p></li></ol>"), (Strings{"1. "}));
  EXPECT_EQ(describe_story("<ol style='list-style-position:inside'><li><p>para</p></li></ol>", "p{margin:0}"),
            "C[L](C[LI](Item(\"1. \"[Lbl] | C[LBody](C(\"para\"[P])))))");
}

TEST(BuildList, NestedListsRestartAndLeaveTheOuterCounter) {
  EXPECT_EQ(markers_of("<ol start=3><li>a<ol><li>x</li><li>y</li></ol></li><li>b</li></ol>"),
            (Strings{"3. ", "1. ", "2. ", "4. "}));
}

TEST(BuildList, MarkerPseudoElement) {
  EXPECT_EQ(markers_of("<ol><li>a</li><li>b</li></ol>", "li::marker{content:'*'}"), (Strings{"*", "*"}));
  EXPECT_EQ(markers_of("<ol><li>a</li></ol>", "li::marker{content:'n' counter(list-item) ')'; text-transform:uppercase}"),
            (Strings{"N1)"}));
  // A rule that only colours the marker keeps the ordinary marker.
  EXPECT_EQ(markers_of("<ol><li>a</li><li>b</li></ol>", "li::marker{color:red}"), (Strings{"1. ", "2. "}));
  // An explicitly empty content removes it.
  EXPECT_EQ(describe_story("<ol><li>a</li></ol>", "li::marker{content:''}"), "C[L](C[LI](C[LBody](\"a\"[P])))");
}

TEST(BuildList, OtherChildrenAreLaidOutInOrder) {
  EXPECT_EQ(describe_story("<ul>lead<div>d</div><li>one</li><!-- c -->tail</ul>", "div{margin:0}"),
            "C[L](\"lead\"[P], C(\"d\"[P]), C[LI](Item(\"• \"[Lbl] | C[LBody](\"one\"[P]))), \"tail\"[P])");
  // Only li and list-item displays count as items.
  EXPECT_EQ(markers_of("<ol><div>x</div><li>a</li><p style='display:list-item'>b</p></ol>"), (Strings{"1. ", "2. "}));
}

TEST(BuildList, ListItemCounterForGeneratedContent) {
  // counter(list-item) counts the items whatever the start value.
  EXPECT_EQ(describe_story("<ol start=7><li><p>a</p></li><li><p>b</p></li></ol>",
                           "p{margin:0} p::before{content:counter(list-item) ':'}"),
            "C[L](C[LI](Item(\"7. \"[Lbl] | C[LBody](C(\"1:a\"[P])))), "
            "C[LI](Item(\"8. \"[Lbl] | C[LBody](C(\"2:b\"[P])))))");
  // A reset inside one item does not reach the next item.
  EXPECT_EQ(describe_story("<ul style='list-style:none'><li><p>a</p></li><li><p>b</p></li></ul>",
                           "p{margin:0} li{counter-reset:c 4} p::before{content:counters(c,'.')}"),
            "C[L](C[LI](C[LBody](C(\"4a\"[P]))), C[LI](C[LBody](C(\"4b\"[P]))))");
}

TEST(BuildListItemBranch, ListItemsOutsideLists) {
  // Auto gives the bullet, and the list-item counter counts even here.
  EXPECT_EQ(describe_story("<div style='display:list-item'>x</div>"),
            "C[LI](Item(\"• \"[Lbl] | C[LBody](\"x\"[P])))");
  EXPECT_EQ(markers_of("<div style='display:list-item;list-style-type:decimal'>a</div>"
                       "<div style='display:list-item;list-style-type:decimal'>b</div>"),
            (Strings{"1. ", "2. "}));
  EXPECT_EQ(describe_story("<div style='display:list-item;list-style:lower-alpha inside;text-transform:uppercase'>word</div>"),
            "C[LI](\"A. WORD\"[LBody])");
  // An empty item keeps its marker beside a zero-height body; inside, the
  // marker text alone.
  EXPECT_EQ(describe_story("<div style='display:list-item'></div>"), "C[LI](Item(\"• \"[Lbl] | S))");
  EXPECT_EQ(describe_story("<div style='display:list-item;list-style-position:inside'></div>"),
            "C[LI](\"• \"[LBody])");
  EXPECT_EQ(describe_story("<div style='display:list-item;list-style-type:none'>x</div>"),
            "C[LI](C[LBody](\"x\"[P]))");
  EXPECT_EQ(describe_story("<div style='display:list-item'>x</div>", "div::marker{content:''}"),
            "C[LI](C[LBody](\"x\"[P]))");
  EXPECT_EQ(describe_story("<div style='display:list-item'>x</div>", "div::marker{color:blue}"),
            "C[LI](Item(\"• \"[Lbl] | C[LBody](\"x\"[P])))");
}

TEST(BuildListItemBranch, BoxDecorationsAreDrawnOnceOnTheGroup) {
  const Story story = story_of("<div style='display:list-item;margin:10pt;border:2pt solid black;padding:3pt'>x</div>", "");
  ASSERT_EQ(story.flowables.size(), 1u);
  const auto* group = dynamic_cast<const layout::ContainerFlowable*>(story.flowables[0].get());
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(group->role);
  EXPECT_EQ(*group->role, "LI");
  EXPECT_EQ(group->box().margin[0], style::Length::points(canvas::Pt::from_milli(10000)));
  EXPECT_EQ(group->box().border_width[0], style::Length::points(canvas::Pt::from_milli(2000)));
  ASSERT_EQ(group->children.size(), 1u);
  const auto* item = dynamic_cast<const layout::ListItemFlowable*>(group->children[0].get());
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->role);  // the group carries it
  // The body has no box of its own: its one paragraph, tagged by the item.
  ASSERT_TRUE(item->body_role);
  EXPECT_EQ(*item->body_role, "LBody");
  EXPECT_NE(dynamic_cast<const layout::Paragraph*>(item->body.get()), nullptr);
}

constexpr std::string_view kPixelPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

TEST(BuildList, ImageMarkers) {
  const std::string css = "ul, div { list-style-image: url(" + std::string(kPixelPng) + ") }";
  EXPECT_EQ(describe_story("<ul><li>a</li></ul>", css), "C[L](C[LI](Item(Img[Lbl] | C[LBody](\"a\"[P]))))");
  EXPECT_EQ(describe_story("<div style='display:list-item'>a</div>", css),
            "C[LI](Item(Img[Lbl] | C[LBody](\"a\"[P])))");
  // A picture marker is never joined to inside text.
  EXPECT_EQ(describe_story("<ul style='list-style-position:inside'><li>a</li></ul>", css),
            "C[L](C[LI](Item(Img[Lbl] | C[LBody](\"a\"[P]))))");
  EXPECT_EQ(describe_story("<ul><li>a</li></ul>", css + " li::marker{color:red}"),
            "C[L](C[LI](Item(Img[Lbl] | C[LBody](\"a\"[P]))))");
  EXPECT_EQ(describe_story("<ul><li>a</li></ul>", css + " li::marker{content:''}"),
            "C[L](C[LI](C[LBody](\"a\"[P])))");
  EXPECT_EQ(describe_story("<ul><li>a</li></ul>", css + " li::marker{content:'>'}"),
            "C[L](C[LI](Item(\">\"[Lbl] | C[LBody](\"a\"[P]))))");
}

TEST(BuildListItemBranch, InlineListItemsShareARow) {
  EXPECT_EQ(describe_story("<div style='display:inline list-item'>a</div><div style='display:inline list-item'>b</div>"),
            "Row(C[LI](Item(\"• \"[Lbl] | C[LBody](\"a\"[P]))), C[LI](Item(\"• \"[Lbl] | C[LBody](\"b\"[P]))))");
}

TEST(BuildDefinitionList, GroupsTermsWithTheirDescriptions) {
  const char* css = "dl,dt,dd{margin:0;padding:0}";
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"<dl><dt>A</dt><dd>B</dd><dt>C</dt><dd>D</dd></dl>",
       "C[L](C[LI](C(\"A\"[Lbl]), C(\"B\"[LBody])), C[LI](C(\"C\"[Lbl]), C(\"D\"[LBody])))"},
      // Written one element per line: the white space keeps the groups.
      {"<dl>\n  <dt>A</dt>\n  <dd>B</dd>\n  <!-- note -->\n  <dt>C</dt>\n  <dd>D</dd>\n</dl>",
       "C[L](C[LI](C(\"A\"[Lbl]), C(\"B\"[LBody])), C[LI](C(\"C\"[Lbl]), C(\"D\"[LBody])))"},
      {"<dl><dt>A</dt><dt>B</dt><dd>C</dd></dl>", "C[L](C[LI](C(\"A\"[Lbl]), C(\"B\"[Lbl]), C(\"C\"[LBody])))"},
      {"<dl><dt>A</dt><dd>B</dd><dd>C</dd></dl>", "C[L](C[LI](C(\"A\"[Lbl]), C(\"B\"[LBody]), C(\"C\"[LBody])))"},
      {"<dl><dd>A</dd><dt>B</dt><dd>C</dd></dl>",
       "C[L](C[LI](C(\"A\"[LBody])), C[LI](C(\"B\"[Lbl]), C(\"C\"[LBody])))"},
      // Content between a term and its description ends the group.
      {"<dl><dt>A</dt><div>x</div><dd>B</dd></dl>",
       "C[L](C[LI](C(\"A\"[Lbl])), C(\"x\"[P]), C[LI](C(\"B\"[LBody])))"},
      {"<dl><dt>A</dt>text<dd>B</dd></dl>", "C[L](C[LI](C(\"A\"[Lbl])), \"text\"[P], C[LI](C(\"B\"[LBody])))"},
      // A hidden element is no content.
      {"<dl><dt>A</dt><div style='display:none'>x</div><dd>B</dd></dl>",
       "C[L](C[LI](C(\"A\"[Lbl]), C(\"B\"[LBody])))"},
  };
  // The dl is an owner, so its "L" group arrives wrapped with its pairs.
  for (const Case& c : cases) EXPECT_EQ(describe_story(c.body, css), "M(" + std::string(c.expected) + ")") << c.body;
}

TEST(BuildDefinitionList, GroupContainerAndRoles) {
  const style::ComputedStyle dl_style = [] {
    style::ComputedStyle s;
    s.visibility = style::Visibility::Hidden;
    return s;
  }();
  std::vector<LayoutItem> out;
  build_list_item_group(out, {}, dl_style);
  EXPECT_TRUE(out.empty());

  std::vector<LayoutItem> items;
  items.push_back(block_item(std::make_unique<layout::Spacer>(canvas::Pt{})));
  LayoutItem inline_item = block_item(std::make_unique<layout::Spacer>(canvas::Pt{}));
  inline_item.kind = LayoutItemKind::Inline;
  items.push_back(std::move(inline_item));
  build_list_item_group(out, std::move(items), dl_style);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, LayoutItemKind::Block);
  EXPECT_EQ(out[0].flex_grow, 0.0f);
  EXPECT_EQ(out[0].flex_shrink, 1.0f);
  EXPECT_FALSE(out[0].flex_basis.has_value());
  const auto* group = dynamic_cast<const layout::ContainerFlowable*>(out[0].flowable.get());
  ASSERT_NE(group, nullptr);
  EXPECT_FALSE(group->visible);
  std::string text;
  describe(*group, text);
  EXPECT_EQ(text, "C[LI](S, Row(S))");

  struct RoleCase {
    const char* tag;
    std::optional<std::string_view> list_role;
    std::optional<std::string_view> item_role;
  };
  const RoleCase roles[] = {{"dl", "L", std::nullopt},
                            {"dt", "Lbl", "Lbl"},
                            {"dd", "LBody", "LBody"},
                            {"DT", std::nullopt, std::nullopt},
                            {"li", std::nullopt, std::nullopt}};
  for (const RoleCase& r : roles) {
    EXPECT_EQ(definition_list_role(r.tag), r.list_role) << r.tag;
    EXPECT_EQ(definition_item_role(r.tag), r.item_role) << r.tag;
  }
}

TEST(BuildList, HugeValuesStaySmall) {
  EXPECT_EQ(markers_of("<ol start=99999999999 style=\"list-style-type: symbols(symbolic '*')\"><li>a</li></ol>"),
            (Strings{"99999999999 "}));
  // Deep nesting of lists ends quietly.
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<ul><li>x";
  const Story story = story_of(deep, "");
  EXPECT_EQ(story.flowables.size(), 1u);
}

}  // namespace
}  // namespace qv::html
