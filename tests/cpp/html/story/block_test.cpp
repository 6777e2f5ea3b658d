/*
 * Checks how a list of layout items and a computed style become the flowables of one block box.
 * Neighbouring inline items are gathered into rows, and the rows and blocks go into a container,
 * which is left out when there is neither content nor anything to draw, size or break. A tagged
 * group is that container appended as one more item of an outer list. The tests inspect the built
 * tree directly, and one also wraps and draws it on a canvas.
 */
#include "html/story/block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas/canvas.h"
#include "layout/flex/inline_block.h"
#include "layout/spacer.h"

namespace qv::html {
namespace {

using canvas::Pt;
using layout::ContainerFlowable;
using style::Length;

// Pt::from_milli takes thousandths, so pt(12) passes 12000.
Pt pt(int v) { return Pt::from_milli(v * 1000); }

// With no items this style gives no container, so a container around an empty list comes from a
// property the test itself set.
style::ComputedStyle plain_style() {
  style::ComputedStyle s = style::ComputedStyle::root(pt(12));
  s.display = style::Display::Block;
  return s;
}

// Overwrites the kind and alignment that block_item chose. In the first test alignment 0 comes out
// as top, 1 as middle and the out-of-range 7 as bottom.
LayoutItem item(int height, LayoutItemKind kind = LayoutItemKind::Block, std::uint8_t align = 0) {
  LayoutItem it = block_item(std::make_unique<layout::Spacer>(pt(height)));
  it.kind = kind;
  it.row_alignment = align;
  return it;
}

// Heights count up from 1pt in list order, so three kinds give spacers of 1, 2 and 3pt.
std::vector<LayoutItem> items_of(std::initializer_list<LayoutItemKind> kinds) {
  std::vector<LayoutItem> out;
  int h = 1;
  for (const LayoutItemKind k : kinds) out.push_back(item(h++, k));
  return out;
}

// Yields null for a flowable that is not an inline row, which tells a row from a block passed
// through. The pointer borrows from the flowable and must not outlive it.
const layout::InlineBlockLayoutFlowable* as_row(const layout::Flowable& f) {
  return dynamic_cast<const layout::InlineBlockLayoutFlowable*>(&f);
}

// A block ends a run of inline items, so Inline, Inline, Block, Inline gives three flowables: a
// row of 2, the block, a row of 1. The height argument becomes the minimum height of the row.
TEST(BlockChildren, PushChildFlowableGroupsInlineRuns) {
  using K = LayoutItemKind;
  std::vector<LayoutItem> items = items_of({K::Inline, K::Inline, K::Block, K::Inline});
  items[1].row_alignment = 1;
  items[3].row_alignment = 7;  // out of range: bottom
  // Taken before the move below, after which items no longer holds the block. Comparing it with
  // out[1] later proves that the block is passed on as the same object, neither wrapped nor
  // rebuilt.
  const layout::Flowable* block = items[2].flowable.get();
  const auto out = push_child_flowable(std::move(items), pt(30));
  ASSERT_EQ(out.size(), 3u);
  const auto* first = as_row(*out[0]);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->items.size(), 2u);
  EXPECT_EQ(first->items[0].align, layout::InlineItemAlign::Top);
  EXPECT_EQ(first->items[1].align, layout::InlineItemAlign::Middle);
  EXPECT_EQ(first->min_row_height, pt(30));
  EXPECT_EQ(first->gap, Pt());
  EXPECT_EQ(first->break_props, layout::BreakProps{});
  EXPECT_EQ(out[1].get(), block);
  const auto* last = as_row(*out[2]);
  ASSERT_NE(last, nullptr);
  ASSERT_EQ(last->items.size(), 1u);
  EXPECT_EQ(last->items[0].align, layout::InlineItemAlign::Bottom);
  // Separate rows have separate caches.
  EXPECT_NE(first->cache, last->cache);

  EXPECT_TRUE(push_child_flowable({}, std::nullopt).empty());
  const auto blocks = push_child_flowable(items_of({K::Block, K::Block}), std::nullopt);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->type_name(), layout::Spacer::kTypeName);
  const auto one_row = push_child_flowable(items_of({K::Inline, K::Inline, K::Inline}), std::nullopt);
  ASSERT_EQ(one_row.size(), 1u);
  EXPECT_EQ(as_row(*one_row[0])->items.size(), 3u);
  EXPECT_FALSE(as_row(*one_row[0])->min_row_height.has_value());

  // The overload that takes a vector adds behind what is already there: one spacer plus one block
  // makes 2.
  std::vector<layout::FlowablePtr> appended;
  appended.push_back(std::make_unique<layout::Spacer>(pt(9)));
  push_child_flowable(appended, items_of({K::Block}), std::nullopt);
  EXPECT_EQ(appended.size(), 2u);
}

// What build_block_children gives: nothing, a container carrying only the
// break rules and flags (no margins), or a container with the whole box.
enum class Result { Nothing, FlagsOnly, Box };

// change edits a fresh plain style, with_item chooses between one spacer and an empty list, and
// name is printed when an expectation fails.
struct PlainCase {
  std::string name;
  std::function<void(style::ComputedStyle&)> change;
  bool with_item;
  Result expected;
};

// Finds which single property earns an empty block a container. A break before or after keeps only
// the flags, while a size, decoration or compositing property brings the full box. Avoiding a
// break inside does not count, as there is no content to keep together.
TEST(BlockChildren, PlainBoxTest) {
  const auto set = [](auto f) { return std::function<void(style::ComputedStyle&)>(f); };
  const auto none = set([](style::ComputedStyle&) {});
  // Zero lengths differ by unit: a radius of 0pt counts as none, but 0% and 0em give a box, as
  // does a border width of 0em. Opacity has a tolerance: 0.9999995 passes as opaque and 0.999998
  // does not, so the cut-off lies between 0.0000005 and 0.000002 below 1.
  const PlainCase cases[] = {
      {"undecorated empty", none, false, Result::Nothing},
      {"one item", none, true, Result::Box},
      {"break before page", set([](style::ComputedStyle& s) { s.break_before = style::BreakValue::Page; }), false,
       Result::FlagsOnly},
      {"break after column", set([](style::ComputedStyle& s) { s.break_after = style::BreakValue::Column; }), false,
       Result::FlagsOnly},
      {"break inside avoid only", set([](style::ComputedStyle& s) { s.break_inside = style::BreakInside::Avoid; }),
       false, Result::Nothing},
      {"height 20pt", set([](style::ComputedStyle& s) { s.height = Length::points(pt(20)); }), false, Result::Box},
      {"width 0pt", set([](style::ComputedStyle& s) { s.width = Length::zero(); }), false, Result::Box},
      {"opacity 0.9999995", set([](style::ComputedStyle& s) { s.opacity = 0.9999995f; }), false, Result::Nothing},
      {"opacity 0.999998", set([](style::ComputedStyle& s) { s.opacity = 0.999998f; }), false, Result::Box},
      {"radius 0%", set([](style::ComputedStyle& s) { s.border_radius.horizontal[2] = Length::percent(0.0f); }),
       false, Result::Box},
      {"radius 0em", set([](style::ComputedStyle& s) { s.border_radius.vertical[0] = Length::em(0.0f); }), false,
       Result::Box},
      {"radius 0pt", set([](style::ComputedStyle& s) { s.border_radius.vertical[0] = Length::zero(); }), false,
       Result::Nothing},
      {"border width 0em", set([](style::ComputedStyle& s) { s.border_width[3] = Length::em(0.0f); }), false,
       Result::Box},
      {"background colour", set([](style::ComputedStyle& s) { s.background = canvas::Color{1, 0, 0}; }), false,
       Result::Box},
      {"clip path box only",
       set([](style::ComputedStyle& s) { s.clip_path = style::ClipPathShape{style::ClipPathShape::BoxOnly{}}; }),
       false, Result::Box},
      {"filter", set([](style::ComputedStyle& s) { s.paint_filter = canvas::PaintFilterSpec{}; }), false,
       Result::Box},
      {"backdrop filter", set([](style::ComputedStyle& s) { s.backdrop_filter = canvas::PaintFilterSpec{}; }), false,
       Result::Box},
      {"backdrop root", set([](style::ComputedStyle& s) { s.mask_backdrop_root = true; }), false, Result::Box},
      {"isolation", set([](style::ComputedStyle& s) { s.isolation = true; }), false, Result::Box},
      {"blend", set([](style::ComputedStyle& s) { s.mix_blend_mode = style::BlendMode::Multiply; }), false,
       Result::Box},
      {"outline", set([](style::ComputedStyle& s) { s.outline_visible = true; }), false, Result::Box},
  };
  for (const PlainCase& c : cases) {
    style::ComputedStyle s = plain_style();
    // Margins and padding take no part in the test; they mark a full box.
    s.margin[0] = Length::points(pt(10));
    s.padding[1] = Length::points(pt(4));
    // Runs after the margins are set, so a case that changed margin[0] would break the marker
    // tested below; none of them does.
    c.change(s);
    std::vector<LayoutItem> items;
    if (c.with_item) items.push_back(item(5));
    const auto got = build_block_children(std::move(items), s, std::nullopt);
    const Result result = !got                                             ? Result::Nothing
                          : got->box().margin[0] == Length::points(pt(10)) ? Result::Box
                                                                           : Result::FlagsOnly;
    EXPECT_EQ(result, c.expected) << c.name;
    if (got) {
      EXPECT_EQ(got->children.size(), c.with_item ? 1u : 0u) << c.name;
    }
  }
}

// The page break must survive although the box is empty, so a container is still built. It takes
// the break rules, visibility, transform and role, but margins and padding stay zero, so the 10pt
// and 5pt set here add no space.
TEST(BlockChildren, EmptyBoxWithABreakCarriesOnlyItsFlags) {
  style::ComputedStyle s = plain_style();
  s.break_before = style::BreakValue::Page;
  s.orphans = 3;
  s.margin = {Length::points(pt(10)), Length::points(pt(10)), Length::points(pt(10)), Length::points(pt(10))};
  s.padding[0] = Length::points(pt(5));
  s.visibility = style::Visibility::Hidden;
  s.transform = {style::Transform{style::Transform::Rotate{0.5f}}};
  s.color = canvas::Color{1, 0, 0};
  const auto c = build_block_children({}, s, "LI");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->children.empty());
  EXPECT_EQ(c->break_props.break_before, style::BreakValue::Page);
  EXPECT_EQ(c->break_props.orphans, 3u);
  EXPECT_EQ(c->box().margin[0], Length::zero());
  EXPECT_EQ(c->box().padding[0], Length::zero());
  EXPECT_FALSE(c->visible);
  EXPECT_TRUE(c->containing_block);
  EXPECT_EQ(c->box().transforms.size(), 1u);
  ASSERT_TRUE(c->role);
  EXPECT_EQ(*c->role, "LI");
}

TEST(BlockChildren, FullContainerTakesTheBox) {
  style::ComputedStyle s = plain_style();
  s.margin = {Length::points(pt(1)), Length::auto_(), Length::points(pt(3)), Length::em(1.0f)};
  s.padding = {Length::points(pt(5)), Length::points(pt(6)), Length::points(pt(7)), Length::points(pt(8))};
  s.border_width = {Length::points(pt(2)), Length::zero(), Length::zero(), Length::zero()};
  s.border_style = {3, 8, 9, 1};  // double, none, hidden, dotted
  s.color = canvas::Color{0.5f, 0.5f, 0.5f};
  // Sides without a colour of their own fall back to color, which the checks on sides 1 and 3 rely
  // on.
  s.border_top_color = canvas::Color{1, 0, 0};
  s.border_radius.horizontal[1] = Length::points(pt(4));
  s.border_radius.vertical[3] = Length::points(pt(6));
  s.outline_visible = true;
  s.outline_style = 2;
  s.width = Length::percent(0.5f);
  s.max_height = Length::points(pt(100));
  s.box_sizing = style::BoxSizing::BorderBox;
  // Out of range: the box must hold 1, and the -0.5 of the second build must become 0.
  s.opacity = 1.5f;
  s.position = style::Position::Relative;
  s.overflow = style::Overflow::Hidden;
  s.visibility = style::Visibility::Collapse;
  s.clip_path = style::ClipPathShape{style::ClipPathShape::BoxOnly{}};
  s.clip_path_box = style::GeometryBox::ContentBox;
  s.box_shadow.push_back(style::ShadowSpec{});
  s.break_after = style::BreakValue::Avoid;
  s.widows = 4;
  std::vector<LayoutItem> items;
  items.push_back(item(5));
  const auto c = build_block_children(std::move(items), s, "Caption");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->children.size(), 1u);
  EXPECT_EQ(c->box().margin, s.margin);
  EXPECT_EQ(c->box().padding, s.padding);
  EXPECT_EQ(c->box().border_width, s.border_width);
  // Codes 8 and 9 come out as Solid, so the line style alone does not tell that a side is undrawn.
  // Here those sides have zero width.
  EXPECT_EQ(c->box().border_style,
            (std::array<style::LineStyle, 4>{style::LineStyle::Double, style::LineStyle::Solid, style::LineStyle::Solid,
                                             style::LineStyle::Dotted}));
  EXPECT_EQ(c->box().border_color[0], (canvas::Color{1, 0, 0}));
  EXPECT_EQ(c->box().border_color[1], s.color);
  EXPECT_EQ(c->box().border_color[3], s.color);
  // The box keeps both radius arrays in one array of eight, horizontal first. So horizontal[1]
  // lands at 1 and vertical[3] at 4 + 3 = 7.
  EXPECT_EQ(c->box().border_radius[1], Length::points(pt(4)));
  EXPECT_EQ(c->box().border_radius[7], Length::points(pt(6)));
  EXPECT_TRUE(c->box().outline_visible);
  EXPECT_EQ(c->box().outline_style, style::LineStyle::Dashed);
  EXPECT_EQ(c->box().outline_color, s.color);
  EXPECT_EQ(c->box().width, Length::percent(0.5f));
  EXPECT_EQ(c->box().max_height, Length::points(pt(100)));
  EXPECT_EQ(c->box().box_sizing, style::BoxSizing::BorderBox);
  EXPECT_EQ(c->box().opacity, 1.0f);
  EXPECT_TRUE(c->containing_block);
  EXPECT_EQ(c->box().overflow, style::Overflow::Hidden);
  EXPECT_FALSE(c->visible);
  ASSERT_TRUE(c->box().clip_path);
  EXPECT_EQ(c->box().clip_path_box, style::GeometryBox::ContentBox);
  EXPECT_EQ(c->box().box_shadows.size(), 1u);
  EXPECT_EQ(c->break_props.break_after, style::BreakValue::Avoid);
  EXPECT_EQ(c->break_props.widows, 4u);
  ASSERT_TRUE(c->role);
  EXPECT_EQ(*c->role, "Caption");

  // The outline and other decorations stay set in s, so even an empty list gives a full container.
  s.opacity = -0.5f;
  s.position = style::Position::Static;
  s.transform.clear();
  s.clip_path.reset();
  const auto d = build_block_children({}, s, std::nullopt);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->box().opacity, 0.0f);
  EXPECT_FALSE(d->containing_block);
  EXPECT_FALSE(d->box().clip_path);
  // s still says ContentBox here. Without a clip path that value is not carried over, and the box
  // reports BorderBox.
  EXPECT_EQ(d->box().clip_path_box, style::GeometryBox::BorderBox);
  EXPECT_FALSE(d->role);
}

// Comparing shared_box tests identity, comparing box tests values. Equal styles built through one
// table must share a record, while a single differing padding must lead to a separate one, with
// the first left unchanged.
TEST(BlockChildren, EqualBoxesOfAStoryShareOneRecord) {
  layout::ContainerBoxTable table;
  style::ComputedStyle p = plain_style();
  p.margin = {Length::points(pt(12)), Length::zero(), Length::points(pt(12)), Length::zero()};
  style::ComputedStyle q = p;
  q.padding[0] = Length::points(pt(1));
  const auto build = [&](const style::ComputedStyle& s, layout::ContainerBoxTable* boxes) {
    std::vector<LayoutItem> items;
    items.push_back(item(5));
    return build_block_children(std::move(items), s, std::nullopt, boxes);
  };
  const auto a = build(p, &table);
  const auto b = build(p, &table);
  const auto c = build(q, &table);
  const auto plain = build(plain_style(), &table);
  ASSERT_TRUE(a && b && c && plain);
  EXPECT_EQ(a->shared_box(), b->shared_box());
  EXPECT_NE(a->shared_box(), c->shared_box());
  EXPECT_EQ(c->box().padding[0], Length::points(pt(1)));
  EXPECT_EQ(a->box().padding[0], Length::zero());
  EXPECT_EQ(plain->shared_box(), build(plain_style(), &table)->shared_box());
  // Without a table equal boxes are equal records of their own.
  const auto alone = build(p, nullptr);
  EXPECT_NE(alone->shared_box(), a->shared_box());
  EXPECT_EQ(alone->box(), a->box());
}

// Only a height in points can serve as the row's minimum. Even 2em is left unset and not turned
// into points.
TEST(BlockChildren, MinimumRowHeightOnlyFromAbsoluteHeight) {
  using K = LayoutItemKind;
  const std::pair<Length, std::optional<Pt>> cases[] = {
      {Length::points(pt(30)), pt(30)},
      {Length::percent(0.5f), std::nullopt},
      {Length::em(2.0f), std::nullopt},
      {Length::auto_(), std::nullopt},
  };
  for (const auto& [height, expected] : cases) {
    style::ComputedStyle s = plain_style();
    s.height = height;
    s.background = canvas::Color{0, 0, 1};
    const auto c = build_block_children(items_of({K::Inline, K::Inline}), s, std::nullopt);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->children.size(), 1u);
    const auto* row = as_row(*c->children[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->items.size(), 2u);
    EXPECT_EQ(row->min_row_height, expected) << height.fmt_css();
  }
}

// The transform is enough to make a containing block; the style is given no position here.
TEST(BlockChildren, StaticRotationIsTransformed) {
  style::ComputedStyle s = plain_style();
  s.transform = {style::Transform{style::Transform::Rotate{1.0f}}};
  std::vector<LayoutItem> items;
  items.push_back(item(1));
  EXPECT_TRUE(build_block_children(std::move(items), s, std::nullopt)->containing_block);
}

// A bordered container around content draws its border when laid out.
TEST(BlockChildren, BorderedContainerDrawsItsBorder) {
  style::ComputedStyle s = plain_style();
  const Length one = Length::points(pt(1));
  s.border_width = {one, one, one, one};
  s.border_style = {0, 0, 0, 0};
  s.border_color = canvas::Color{1, 0, 0};
  std::vector<LayoutItem> items;
  items.push_back(item(20));
  const auto c = build_block_children(std::move(items), s, std::nullopt);
  ASSERT_TRUE(c);
  // wrap comes first because draw is handed the size it returns. The 20pt spacer with 1pt of
  // border above and below makes 20 + 1 + 1 = 22pt.
  const canvas::Size size = c->wrap(layout::LayoutContext{}, pt(200), pt(500));
  EXPECT_EQ(size.height, pt(22));
  // The variable hides the namespace of the same name, yet canvas::Document below still works: a
  // name before :: is looked up only among namespaces, types and templates.
  canvas::Canvas canvas(pt(300), pt(600));
  c->draw(layout::LayoutContext{}, canvas, pt(10), pt(10), size.width, size.height);
  const canvas::Document doc = std::move(canvas).finish();
  ASSERT_EQ(doc.pages.size(), 1u);
  bool red = false;
  // A border may be painted as fills or as strokes, so red in either colour command counts.
  for (const canvas::Command& cmd : doc.pages[0].commands) {
    if (const auto* f = std::get_if<canvas::cmd::SetFillColor>(&cmd.v)) red |= f->color == canvas::Color{1, 0, 0};
    if (const auto* f = std::get_if<canvas::cmd::SetStrokeColor>(&cmd.v)) red |= f->color == canvas::Color{1, 0, 0};
  }
  EXPECT_TRUE(red);
}

// Inline content still yields a single Block item. The flex factors and basis move from the style
// to that item, not to the container inside it.
TEST(BlockChildren, TaggedGroup) {
  style::ComputedStyle s = plain_style();
  s.flex_grow = 2.0f;
  s.flex_shrink = 0.0f;
  s.order = 5;  // a group's order stays 0
  s.flex_basis = Length::points(pt(40));
  std::vector<LayoutItem> out;
  std::vector<LayoutItem> items;
  items.push_back(item(3, LayoutItemKind::Inline));
  build_tagged_group(out, std::move(items), s, "L");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, LayoutItemKind::Block);
  EXPECT_EQ(out[0].flex_grow, 2.0f);
  EXPECT_EQ(out[0].flex_shrink, 0.0f);
  EXPECT_EQ(out[0].order, 0);
  EXPECT_EQ(out[0].flex_basis, Length::points(pt(40)));
  const auto* c = dynamic_cast<const ContainerFlowable*>(out[0].flowable.get());
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->role);
  EXPECT_EQ(*c->role, "L");

  // Auto is stored as no basis at all. out is reused, so the second group must land at index 1,
  // behind the first.
  s.flex_basis = Length::auto_();
  std::vector<LayoutItem> more;
  more.push_back(item(1));
  build_tagged_group(out, std::move(more), s, std::nullopt);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(out[1].flex_basis.has_value());
  // Nothing to box: nothing appended.
  build_tagged_group(out, {}, plain_style(), "L");
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace qv::html
