/*
 * Exercises a wrapper that attaches key and value entries to one child flowable: how it measures,
 * draws, splits and clones. The drawing tests turn canvas commands into plain strings through
 * meta_trail, so the order of markers and child content can be compared directly. One test goes
 * through DocTemplate::build to see what happens to the entries when the child runs over a page.
 */
#include "layout/meta_flowable.h"

#include <gtest/gtest.h>

#include "fake_flowables.h"
#include "layout/paginate/paginator.h"

namespace qv::layout {
namespace {

using testing::box;
using testing::BoxSpec;
using testing::FixedBox;
using testing::LinesBox;
using testing::pt;

// Keeps command order and drops other kinds of command, so a trail shows just metadata and text,
// such as "k=in" followed by "draw x".
std::vector<std::string> meta_trail(const std::vector<canvas::Command>& cmds) {
  std::vector<std::string> out;
  for (const canvas::Command& c : cmds) {
    if (const auto* m = std::get_if<canvas::cmd::Meta>(&c.v)) out.push_back(m->key.str() + "=" + m->value);
    if (const auto* s = std::get_if<canvas::cmd::DrawString>(&c.v)) out.push_back("draw " + std::string(s->text));
  }
  return out;
}

TEST(MetaFlowable, ZeroHeightChildGetsTheSmallestPlacedHeightOnlyWithEntries) {
  const MetaFlowable with(box(0), MetaEntries{{"qv.owner.tag", "div"}});
  // The child measures 0 in both cases; having an entry is what raises the wrapper to a fixed
  // non-zero height.
  EXPECT_EQ(with.wrap(LayoutContext{}, pt(100), pt(100)).height, Pt::from_raw(42949673));
  const MetaFlowable without(box(0), MetaEntries{});
  EXPECT_EQ(without.wrap(LayoutContext{}, pt(100), pt(100)).height, Pt());
  EXPECT_EQ(with.type_name(), "quirevane::flowable::MetaFlowable");
}

TEST(MetaFlowable, MergedEntries) {
  // Inner entries first; outer values win in place; new keys come after;
  // a key given twice ends with the later value.
  auto inner = std::make_unique<MetaFlowable>(box(1), MetaEntries{{"a", "1"}, {"b", "2"}});
  const MetaFlowable outer(std::move(inner), MetaEntries{{"b", "outer"}, {"c", "3"}, {"c", "4"}});
  EXPECT_EQ(outer.meta_entries(), (MetaEntries{{"a", "1"}, {"b", "outer"}, {"c", "4"}}));
}

TEST(MetaFlowable, NestedDrawingBracketsTheChild) {
  auto inner = std::make_unique<MetaFlowable>(box(1, "x"), MetaEntries{{"k", "in"}});
  const MetaFlowable outer(std::move(inner), MetaEntries{{"k", "out"}});
  canvas::Canvas c(pt(100), pt(100));
  outer.draw(LayoutContext{}, c, pt(0), pt(0), pt(100), pt(100));
  // Drawing does not merge entries as meta_entries does: the outer wrapper writes k=out in its own
  // scope, the inner one writes k=in in a nested scope, and the scopes close in reverse order.
  EXPECT_EQ(meta_trail(c.commands()),
            (std::vector<std::string>{"__qv_diag_scope_begin=flowable", "k=out", "__qv_diag_scope_begin=flowable",
                                      "k=in", "draw x", "__qv_diag_scope_end=flowable",
                                      "__qv_diag_scope_end=flowable"}));
}

TEST(MetaFlowable, HalvesCarryTheirOwnCopiesAcrossPages) {
  DocTemplate tpl;
  // Two 10 pt lines fit the 25 pt frame and a third would need 30, so the four lines take two
  // pages.
  tpl.page_templates = {PageTemplate{"p", {Frame{pt(0), pt(0), pt(100), pt(25)}}, pt(100), pt(25), nullptr}};
  tpl.flowables.push_back(std::make_unique<MetaFlowable>(std::make_unique<LinesBox>("l", 0, 4, pt(10)),
                                                         MetaEntries{{"qv.owner.tag", "p"}}));
  auto doc = DocTemplate::build(std::move(tpl));
  ASSERT_TRUE(doc.has_value());
  ASSERT_EQ(doc->pages.size(), 2u);
  for (const auto& page : doc->pages) {
    const auto trail = meta_trail(page.commands);
    EXPECT_EQ(std::count(trail.begin(), trail.end(), "qv.owner.tag=p"), 1);
    const auto ev = std::find_if(trail.begin(), trail.end(),
                                 [](const std::string& s) { return s.rfind("__qv_pagination_event=event=layout", 0) == 0; });
    ASSERT_NE(ev, trail.end());
    EXPECT_NE(ev->find("flowable=quirevane::flowable::MetaFlowable"), std::string::npos);
    // cA is the base64 form of "p" without padding, so the second half's event still names its
    // owner.
    EXPECT_NE(ev->find("|owner_tag_b64=cA"), std::string::npos);
  }
}

TEST(MetaFlowable, PassesTheChildsFlagsOn) {
  BoxSpec s;
  s.height = pt(5);
  s.absolute = true;
  s.fixed = true;
  s.z = -3;
  const MetaFlowable m(std::make_unique<FixedBox>(s), MetaEntries{{"a", "b"}});
  EXPECT_TRUE(m.is_absolute());
  EXPECT_TRUE(m.is_fixed());
  EXPECT_EQ(m.z_index(), -3);
  EXPECT_FALSE(m.preferred_width().has_value());
  EXPECT_FALSE(m.split(LayoutContext{}, pt(100), pt(1e6)).has_value());
  const FlowablePtr copy = m.clone_box();
  EXPECT_EQ(copy->meta_entries(), m.meta_entries());
}

}  // namespace
}  // namespace qv::layout
