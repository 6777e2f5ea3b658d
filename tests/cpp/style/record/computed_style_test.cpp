/*
 * Follows a computed style through its life: the values a root starts with, what a child takes
 * from its parent, and what a copy shares with its source or holds apart from it. Styles come from
 * ComputedStyle::root, child_of and clone, are altered field by field, and are then read back. A
 * default-constructed style supplies the expected values where a child must fall back to initial
 * ones. Font families and quotes have tests of their own, because copies point at one stored list
 * until one copy is given another. The clip path test at the end needs no style and pins the
 * numeric kinds that declared values also use.
 */
#include "style/record/computed_style.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace qv::style {
namespace {

// Takes thousandths of a point, so pt(12000) is 12pt and pt(1500) is 1.5pt.
Pt pt(std::int64_t milli) { return Pt::from_milli(milli); }

TEST(ComputedStyleRoot, RootValues) {
  const ComputedStyle s = ComputedStyle::root(pt(12000));
  EXPECT_EQ(s.display, Display::Inline);
  EXPECT_EQ(s.position, Position::Static);
  EXPECT_EQ(s.opacity, 1.0f);
  // The outline starts with a width of 1.5pt and a solid style although it is not visible, so
  // neither width nor style tells whether an outline is shown.
  EXPECT_EQ(s.outline_width, Length::points(pt(1500)));
  EXPECT_EQ(s.outline_style, static_cast<std::uint8_t>(LineStyle::Solid));
  EXPECT_FALSE(s.outline_visible);
  EXPECT_EQ(s.transform_origin[0], Length::percent(0.5f));
  EXPECT_EQ(s.transform_origin[1], Length::percent(0.5f));
  EXPECT_EQ(s.align_items, AlignItems::Stretch);
  EXPECT_EQ(s.hyphens, Hyphens::Manual);
  EXPECT_EQ(s.tab_size, TabSize::of_spaces(8.0f));
  EXPECT_EQ(s.orphans, 2u);
  EXPECT_EQ(s.widows, 2u);
  // ASSERT ends the test on a null name, which the next line would otherwise dereference; the size
  // check below guards the index in the same way.
  ASSERT_TRUE(s.font_name);
  EXPECT_EQ(*s.font_name, "Helvetica");
  ASSERT_EQ(s.font_family.size(), 1u);
  // Shared strings compare by the string object and not by its text, so this demands that the
  // first family entry and font_name are one and the same string.
  EXPECT_EQ(s.font_family[0], s.font_name);
  EXPECT_EQ(s.font_size, pt(12000));
  EXPECT_EQ(s.root_font_size, pt(12000));
  EXPECT_EQ(s.line_height.kind, LineHeight::Kind::Normal);
  EXPECT_EQ(s.font_weight, 400);
  EXPECT_EQ(s.font_style.kind, FontStyleValue::Kind::Normal);
  EXPECT_EQ(s.color, Color{});
  EXPECT_EQ(s.text_decoration, TextDecorationLine::none());
  EXPECT_TRUE(s.text_decoration_color_current);
  EXPECT_EQ(s.text_decoration_thickness.tag, DecorationThickness::kAuto);
  EXPECT_EQ(s.text_underline_offset.tag, UnderlineOffset::kAuto);
  EXPECT_EQ(s.text_underline_position, TextUnderlinePosition::auto_());
  EXPECT_EQ(s.width, Length::auto_());
  EXPECT_EQ(s.inset_top, Length::auto_());
  EXPECT_EQ(s.margin[2], Length::zero());
  for (const std::uint8_t b : s.border_style) EXPECT_EQ(b, border_style_code::kNone);
  EXPECT_EQ(s.border_collapse, 1);
  EXPECT_EQ(s.clip_path_box, GeometryBox::BorderBox);
  EXPECT_FALSE(s.clip_path);
  // The outer parentheses keep the commas inside the braces from being read as separators of macro
  // arguments.
  EXPECT_EQ(s.object_position, (BackgroundPosition{PositionComponent::center(), PositionComponent::center()}));
  ASSERT_EQ(s.quotes.size(), 1u);
  EXPECT_EQ(s.quotes[0], (QuotePair{"\"", "\""}));
  EXPECT_EQ(s.flex_shrink, 1.0f);
  EXPECT_EQ(s.flex_basis, Length::auto_());
  EXPECT_EQ(s.list_style_type, ListStyleType::Auto);
  EXPECT_TRUE(s.custom_raw.empty());
  EXPECT_FALSE(s.font_size_raw);
}

TEST(ComputedStyleChild, StartsFromTheInheritedFieldsOfItsParent) {
  ComputedStyle p = ComputedStyle::root(pt(12000));
  // Set to 20pt while font_size stays 12pt, so that a child which took its root size from the
  // parent's font_size would be caught.
  p.root_font_size = pt(20000);
  // CSS itself does not inherit vertical-align or object-position, but child_of carries both over,
  // so code that builds on a child style cannot expect their initial values.
  p.vertical_align = VerticalAlign::Middle;
  p.object_position.x = PositionComponent{PositionComponent::Anchor::End, Length::points(pt(1000))};
  p.color = Color{1, 0, 0};
  p.text_decoration_color = Color{0, 1, 0};
  p.text_decoration_color_current = false;
  p.text_shadow.push_back(ShadowSpec{});
  p.quotes = {QuotePair{"<", ">"}};
  p.visibility = Visibility::Hidden;
  p.custom_raw.emplace("--a", "1");
  // Not inherited:
  p.flex_direction = FlexDirection::Column;
  p.flex_wrap = FlexWrap::Wrap;
  p.justify_content = JustifyContent::SpaceBetween;
  p.align_content = JustifyContent::Center;
  p.align_items = AlignItems::FlexEnd;
  p.flex_grow = 2.0f;
  // The values from here on are picked to differ from what the child must end up with, such as 0
  // here against the child's 1, so that a field copied by mistake shows.
  p.flex_shrink = 0.0f;
  p.flex_basis = Length::percent(0.25f);
  p.order = 3;
  p.gap = Length::points(pt(4000));
  p.align_self = AlignSelf::Center;
  p.display = Display::Flex;
  p.position = Position::Absolute;
  p.box_sizing = BoxSizing::BorderBox;
  p.overflow = Overflow::Hidden;
  p.overflow_x = 1;
  p.margin[0] = Length::points(pt(5000));
  p.padding[1] = Length::points(pt(5000));
  p.border_width[2] = Length::points(pt(5000));
  p.border_style[0] = static_cast<std::uint8_t>(LineStyle::Dashed);
  p.background = Color{0, 0, 1};
  p.border_collapse = 0;
  p.border_spacing = {Length::points(pt(2000)), Length::points(pt(2000))};
  p.box_shadow.push_back(ShadowSpec{});
  p.box_shadow_first = ShadowSpec{};
  p.counter_reset.push_back(CounterEntry{"c", 0, false, false});
  p.counter_increment.push_back(CounterEntry{"c", 1, false, false});
  p.text_decoration_style = text_decoration_style::kWavy;
  // Pending texts stay with the element that declared them: the child gets neither of these two,
  // while the custom property "--a" they could sit beside is passed on.
  p.width_raw = "var(--w)";
  p.font_size_raw = "var(--f)";

  const ComputedStyle c = ComputedStyle::child_of(p);
  EXPECT_EQ(c.vertical_align, VerticalAlign::Middle);
  EXPECT_EQ(c.object_position, p.object_position);
  EXPECT_EQ(c.visibility, Visibility::Hidden);
  EXPECT_EQ(c.root_font_size, pt(20000));
  EXPECT_EQ(c.font_name, p.font_name);
  EXPECT_EQ(c.color, (Color{1, 0, 0}));
  // The parent had an explicit green, but the child's decoration colour goes back to following the
  // text colour: it reads the inherited red and the current flag is true again.
  EXPECT_EQ(c.text_decoration_color, (Color{1, 0, 0}));
  EXPECT_TRUE(c.text_decoration_color_current);
  EXPECT_EQ(c.text_decoration_style, text_decoration_style::kSolid);
  EXPECT_EQ(c.text_shadow.size(), 1u);
  EXPECT_EQ(c.quotes, p.quotes);
  EXPECT_EQ(c.custom_raw.at("--a"), "1");

  // Serves as the reference for non-inherited fields whose initial value is not spelled out here.
  const ComputedStyle initial;
  EXPECT_EQ(c.flex_direction, FlexDirection::Row);
  EXPECT_EQ(c.flex_wrap, initial.flex_wrap);
  EXPECT_EQ(c.justify_content, initial.justify_content);
  EXPECT_EQ(c.align_content, initial.align_content);
  EXPECT_EQ(c.align_items, initial.align_items);
  EXPECT_EQ(c.flex_grow, 0.0f);
  EXPECT_EQ(c.flex_shrink, 1.0f);
  EXPECT_EQ(c.flex_basis, initial.flex_basis);
  EXPECT_EQ(c.order, 0);
  EXPECT_EQ(c.gap, initial.gap);
  EXPECT_EQ(c.align_self, AlignSelf::Auto);
  EXPECT_EQ(c.display, Display::Inline);
  EXPECT_EQ(c.position, Position::Static);
  EXPECT_EQ(c.box_sizing, BoxSizing::ContentBox);
  EXPECT_EQ(c.overflow, Overflow::Visible);
  EXPECT_EQ(c.overflow_x, 0);
  EXPECT_EQ(c.margin[0], Length::zero());
  EXPECT_EQ(c.padding[1], Length::zero());
  // Medium or 0 once the border finishing sees the side's style.
  EXPECT_EQ(c.border_width[2], Length::initial());
  EXPECT_EQ(c.border_style[0], border_style_code::kNone);
  EXPECT_FALSE(c.background);
  EXPECT_EQ(c.border_collapse, 1);
  EXPECT_EQ(c.border_spacing[0], Length::zero());
  EXPECT_EQ(c.border_spacing[1], Length::zero());
  EXPECT_TRUE(c.box_shadow.empty());
  EXPECT_FALSE(c.box_shadow_first);
  EXPECT_TRUE(c.counter_reset.empty());
  EXPECT_TRUE(c.counter_increment.empty());
  EXPECT_FALSE(c.width_raw);
  EXPECT_FALSE(c.font_size_raw);
}

TEST(ComputedStyleClone, CopyOutlivesItsSource) {
  // Held by pointer so that the source can be destroyed before the copy is read.
  auto src = std::make_unique<ComputedStyle>(ComputedStyle::root(pt(12000)));
  src->font_family = {make_shared_string("Georgia"), make_shared_string("Times-Roman")};
  src->font_name = src->font_family[0];
  ClipPathShape::Polygon poly;
  poly.points.push_back({Length::percent(0.0f), Length::percent(1.0f)});
  poly.evenodd = true;
  src->clip_path = ClipPathShape{poly};
  ShadowSpec shadow;
  shadow.color_text = "currentcolor";
  src->text_shadow.push_back(shadow);
  src->box_shadow.push_back(shadow);
  src->box_shadow_first = shadow;
  src->custom_texts.emplace("--t", "var(--u)");

  const ComputedStyle copy = src->clone();
  EXPECT_EQ(copy, *src);
  // The source is altered only after the equality check, and then freed. A copy that still used
  // the source's points or shadow entries would read an empty polygon or "var(--x)" below.
  std::get<ClipPathShape::Polygon>(src->clip_path->v).points.clear();
  src->text_shadow[0].color_text = "var(--x)";
  src.reset();

  EXPECT_EQ(*copy.font_name, "Georgia");
  EXPECT_EQ(*copy.font_family[1], "Times-Roman");
  const auto& p = std::get<ClipPathShape::Polygon>(copy.clip_path->v);
  ASSERT_EQ(p.points.size(), 1u);
  EXPECT_TRUE(p.evenodd);
  EXPECT_EQ(copy.text_shadow[0].color_text, "currentcolor");
  EXPECT_EQ(copy.box_shadow_first->color_text, "currentcolor");
  EXPECT_EQ(copy.custom_texts.at("--t"), "var(--u)");
}

// The family list and the quotes are shared by every copy of a style;
// giving one copy a new list must leave the others as they were.
TEST(ComputedStyleSharedLists, CopiesShareAndReplacingOneLeavesTheOthers) {
  ComputedStyle p = ComputedStyle::root(pt(12000));
  p.font_family = {make_shared_string("Georgia"), make_shared_string("Courier")};
  p.quotes = {QuotePair{"<", ">"}, QuotePair{"'", "'"}};
  const ComputedStyle child = ComputedStyle::child_of(p);
  ComputedStyle clone = p.clone();
  ComputedStyle assigned;
  assigned = p;
  // The loop goes over pointers because a list of styles would hold further copies and test those
  // instead. The element type is written out since &child points to const and &clone does not,
  // which a bare braced list cannot deduce.
  for (const ComputedStyle* c : std::initializer_list<const ComputedStyle*>{&child, &clone, &assigned}) {
    EXPECT_TRUE(c->font_family.shares_with(p.font_family));
    EXPECT_TRUE(c->quotes.shares_with(p.quotes));
  }

  // Assignment has to give the clone another list, not write into the stored one, which p, child
  // and assigned still use.
  clone.font_family = {make_shared_string("Times-Roman")};
  clone.quotes = {QuotePair{"[", "]"}};
  ASSERT_EQ(p.font_family.size(), 2u);
  EXPECT_EQ(*p.font_family[0], "Georgia");
  EXPECT_EQ(*p.font_family.back(), "Courier");
  EXPECT_EQ(p.quotes, (std::vector<QuotePair>{{"<", ">"}, {"'", "'"}}));
  EXPECT_EQ(child.quotes, p.quotes);
  EXPECT_EQ(assigned.font_family, p.font_family);
  ASSERT_EQ(clone.font_family.size(), 1u);
  EXPECT_EQ(*clone.font_family.front(), "Times-Roman");
  EXPECT_EQ(clone.quotes, (std::vector<QuotePair>{{"[", "]"}}));
  EXPECT_NE(clone, p);

  // Emptied lists read empty in that copy only.
  assigned.quotes = std::vector<QuotePair>{};
  // clear() works on a list that p also refers to, so it must let go of the shared items rather
  // than erase them; p still counts two families below.
  assigned.font_family.clear();
  EXPECT_TRUE(assigned.quotes.empty());
  // An emptied list must still give a valid, empty range, so that loops over it run zero times.
  EXPECT_EQ(assigned.quotes.begin(), assigned.quotes.end());
  EXPECT_TRUE(assigned.font_family.empty());
  EXPECT_EQ(p.quotes.size(), 2u);
  EXPECT_EQ(p.font_family.size(), 2u);
}

// Equality reads the items, not where they are stored: lists built apart
// with the same items leave two styles equal, as the sharing cache and the
// record tests expect.
TEST(ComputedStyleSharedLists, EqualByItemsWhereverStored) {
  const SharedString georgia = make_shared_string("Georgia");
  ComputedStyle a = ComputedStyle::root(pt(12000));
  // Starting as a clone makes the two styles equal in the other fields, so the lists alone decide
  // the comparisons below.
  ComputedStyle b = a.clone();
  a.font_family = {georgia};
  b.font_family = FontFamilyList{georgia};
  a.quotes = {QuotePair{"<", ">"}};
  b.quotes = std::vector<QuotePair>{QuotePair{"<", ">"}};
  // Shows first that the storage really is separate; without this the equality below could hold
  // just because both sides use one list.
  EXPECT_FALSE(a.quotes.shares_with(b.quotes));
  EXPECT_EQ(a, b);
  // One differing item in a list of the same length must break equality, and so must a longer list
  // with the same first item, as in the next case.
  b.quotes = {QuotePair{"<", "]"}};
  EXPECT_NE(a, b);
  b.quotes = {QuotePair{"<", ">"}, QuotePair{"<", ">"}};
  EXPECT_NE(a, b);
  // Same text, another string: the names are compared as shared names.
  b.quotes = a.quotes;
  // The quotes match again, so the family is the one difference left. Styles meant to be equal
  // have to reuse a SharedString, as georgia was reused above.
  b.font_family = {make_shared_string("Georgia")};
  EXPECT_NE(a, b);
}

// A default-constructed style and a root use the same stored quotes, but they differ in the
// family: the first has none, while the root shares the list from helvetica_family().
TEST(ComputedStyleSharedLists, DefaultStylesShareTheOneDefaultQuotes) {
  const ComputedStyle a;
  const ComputedStyle b = ComputedStyle::root(pt(10000));
  EXPECT_TRUE(a.quotes.shares_with(b.quotes));
  EXPECT_TRUE(a.quotes.shares_with(default_quote_list()));
  EXPECT_EQ(a.quotes, default_quotes());
  EXPECT_TRUE(a.font_family.empty());
  EXPECT_TRUE(b.font_family.shares_with(helvetica_family()));
}

TEST(ComputedStyleClone, NoClipPathStaysNone) {
  const ComputedStyle s = ComputedStyle::root(pt(12000));
  EXPECT_FALSE(s.clone().clip_path.has_value());
}

// The numbers are fixed codes that ClipPathValue::of_shape takes over from the shape: a Path
// yields 6, between Polygon's 5 and BoxOnly's 8. A value such as kNone has a kind but no shape, so
// has_shape() must be asked before the shape is used.
TEST(ClipPathShape, KindIsTheVariantCode) {
  EXPECT_EQ(ClipPathShape{ClipPathShape::Inset{}}.kind(), 0u);
  EXPECT_EQ(ClipPathShape{ClipPathShape::Polygon{}}.kind(), 5u);
  EXPECT_EQ(ClipPathShape{ClipPathShape::BoxOnly{}}.kind(), 8u);
  const ClipPathValue v = ClipPathValue::of_shape(ClipPathShape{ClipPathShape::Path{}}, GeometryBox::PaddingBox);
  EXPECT_EQ(v.kind, 6u);
  EXPECT_TRUE(v.has_shape());
  EXPECT_FALSE(ClipPathValue::of(ClipPathValue::kNone).has_shape());
}

}  // namespace
}  // namespace qv::style
