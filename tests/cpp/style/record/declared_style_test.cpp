/*
 * Pins what a style with nothing declared looks like, and how the setters move properties into and
 * out of that state. A property can show up as a typed value, as a raw text still holding var(),
 * or as a byte in revert_flags, and the setters have to keep these from contradicting each other.
 * The first tests fix the not-set code of each group of fields, and is_empty is then checked
 * against values, texts, flags and custom properties. The clone test makes sure a copy survives
 * its source. The remaining ones run setters on prepared styles and look at both what changed and
 * what had to stay.
 */
#include "style/record/declared_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace qv::style {
namespace {

using LK = Length::Kind;

// Not-set is a different number from type to type, such as 5 for a font size, 7 for a line height
// and 4 for a colour. The numbers are written as literals so that an enumerator added in front of
// a not-set code makes the test fail.
TEST(DeclaredStyleEmpty, FontAndTextFieldsAreNotSet) {
  const DeclaredStyle d = DeclaredStyle::empty();
  EXPECT_EQ(d.font_size.kind, FontSizeValue::Kind::NotSet);
  EXPECT_EQ(static_cast<int>(d.font_size.kind), 5);
  EXPECT_EQ(static_cast<int>(d.line_height.kind), 7);
  EXPECT_EQ(d.font_family.state, FontFamilyValue::State::NotSet);
  EXPECT_EQ(static_cast<int>(d.font_weight.kind), 5);
  EXPECT_EQ(static_cast<int>(d.font_style.kind), 3);
  EXPECT_EQ(static_cast<int>(d.color.kind), 4);
  EXPECT_EQ(d.letter_spacing.code(), 8u);
  EXPECT_EQ(d.word_spacing.code(), 8u);
  EXPECT_EQ(d.text_indent.code(), 8u);
  EXPECT_EQ(d.tab_size.tag, 12u);
  EXPECT_EQ(d.text_transform.code, 6);
  EXPECT_EQ(d.text_align.code, 7);
  EXPECT_EQ(d.text_align_last.code, 9);
  EXPECT_EQ(d.text_justify.code, 6);
  EXPECT_EQ(d.white_space.code, 9);
  EXPECT_EQ(d.text_wrap_mode.code, 4);
  EXPECT_EQ(d.text_wrap_style.code, 7);
  EXPECT_EQ(d.word_break.code, 7);
  EXPECT_EQ(d.line_break.code, 7);
  EXPECT_EQ(d.hyphens.code, 5);
  EXPECT_EQ(d.hyphenate_character.kind, HyphenateCharacterValue::Kind::NotSet);
  EXPECT_EQ(d.text_overflow.code, 4);
  EXPECT_EQ(d.direction.code, 4);
  EXPECT_EQ(d.writing_mode.code, 7);
  EXPECT_EQ(d.vertical_align.code, 8);
  EXPECT_EQ(d.text_decoration.underline, 4);
  EXPECT_EQ(d.text_decoration_style, 7);
  EXPECT_EQ(static_cast<int>(d.text_decoration_color.kind), 4);
  // Thickness and underline offset both carry a tag, yet not-set is 12 for one and 11 for the
  // other, so the codes cannot be swapped between them.
  EXPECT_EQ(d.text_decoration_thickness.tag, 12u);
  EXPECT_EQ(d.text_underline_offset.tag, 11u);
  EXPECT_EQ(d.text_underline_position.placement, 5);
}

TEST(DeclaredStyleEmpty, BoxBorderAndOutlineFieldsAreNotSet) {
  const DeclaredStyle d = DeclaredStyle::empty();
  EXPECT_EQ(d.display.code, 23);
  EXPECT_EQ(d.visibility.code, 5);
  EXPECT_EQ(d.position.code, 4);
  // z_index has no not-set code; an empty optional plays that part.
  EXPECT_FALSE(d.z_index.has_value());
  EXPECT_EQ(d.box_sizing.code, 2);
  for (const std::uint8_t b : {d.overflow_x, d.overflow_y, d.overflow_inline, d.overflow_block}) {
    EXPECT_EQ(b, 2);
  }
  for (const std::uint8_t b : d.border_style) EXPECT_EQ(b, 10);
  for (const std::uint8_t b : {d.border_inline_start_style, d.border_inline_end_style,
                               d.border_block_start_style, d.border_block_end_style}) {
    EXPECT_EQ(b, 10);
  }
  for (const StyleColor* c :
       {&d.border_color, &d.border_top_color, &d.border_right_color, &d.border_bottom_color,
        &d.border_left_color, &d.border_inline_start_color, &d.border_inline_end_color,
        &d.border_block_start_color, &d.border_block_end_color, &d.outline_color}) {
    EXPECT_EQ(static_cast<int>(c->kind), 4);
  }
  // Physical and logical sides are separate fields, so both sets have to start as not set. The
  // loop uses addresses to read the fields in place; of the border radius it looks at the first
  // horizontal entry.
  for (const Length* l :
       {&d.width, &d.height, &d.min_width, &d.max_width, &d.min_height, &d.max_height,
        &d.inline_size, &d.block_size, &d.min_inline_size, &d.min_block_size, &d.max_inline_size,
        &d.max_block_size, &d.margin_inline_start, &d.margin_inline_end, &d.margin_block_start,
        &d.margin_block_end, &d.padding_inline_start, &d.padding_inline_end,
        &d.padding_block_start, &d.padding_block_end, &d.inset_left, &d.inset_top,
        &d.inset_right, &d.inset_bottom, &d.inset_inline_start, &d.inset_inline_end,
        &d.inset_block_start, &d.inset_block_end, &d.border_inline_start_width,
        &d.border_inline_end_width, &d.border_block_start_width, &d.border_block_end_width,
        &d.outline_width, &d.outline_offset, &d.border_radius.horizontal[0]}) {
    EXPECT_EQ(l->kind, LK::NotSet);
  }
  // A side can hold a pending text without having a length, so the raw texts are looked at in
  // addition to is_set().
  for (const BoxSides* s : {&d.margin, &d.padding, &d.border_width}) {
    EXPECT_FALSE(s->is_set());
    for (const auto& raw : s->raw) EXPECT_FALSE(raw.has_value());
  }
  EXPECT_EQ(d.outline_style, 8);
  EXPECT_EQ(d.outline_visible, 2);
}

TEST(DeclaredStyleEmpty, EffectFlexListContentAndBreakFieldsAreNotSet) {
  const DeclaredStyle d = DeclaredStyle::empty();
  EXPECT_EQ(static_cast<int>(d.opacity.kind), 3);
  EXPECT_EQ(d.mix_blend_mode.code, 18);
  EXPECT_EQ(static_cast<int>(d.isolation), 4);
  // Lies above the shape codes, which include 5 for a polygon and 8 for BoxOnly, so a not-set clip
  // path cannot be mistaken for one of those.
  EXPECT_EQ(d.clip_path.kind, 12u);
  EXPECT_EQ(static_cast<int>(d.transform_origin.state), 10);
  EXPECT_EQ(d.object_fit.code, 7);
  EXPECT_EQ(static_cast<int>(d.object_position.state), 5);
  EXPECT_EQ(d.will_change_backdrop_root, 2);
  EXPECT_EQ(d.mask_backdrop_root, 2);
  // This asks for presence, not content: a box_shadow that is present but holds an empty list
  // would make the expression true, because an empty list is a declaration.
  EXPECT_FALSE(d.background_layers || d.background_paint || d.background_sizes ||
               d.background_positions || d.background_repeats || d.background_blend_modes ||
               d.background_origins || d.background_clips || d.box_shadow || d.box_shadow_first ||
               d.paint_filter || d.backdrop_filter);
  EXPECT_FALSE(d.text_shadow.is_set());

  EXPECT_EQ(d.flex_direction.code, 4);
  EXPECT_EQ(d.flex_wrap.code, 4);
  // Computed styles use 0 and 1 for border_collapse, which leaves 2 free to mean not set.
  EXPECT_EQ(d.border_collapse, 2);
  EXPECT_EQ(d.caption_side.code, 2);
  EXPECT_EQ(d.table_layout, 2);
  EXPECT_EQ(d.empty_cells, 2);
  EXPECT_EQ(d.justify_content.code, 8);
  EXPECT_EQ(d.align_content.code, 8);
  EXPECT_EQ(d.container_type, 6);
  EXPECT_EQ(d.align_items.code, 6);
  EXPECT_EQ(d.list_style_position.code, 4);
  EXPECT_EQ(d.align_self.code, 5);
  EXPECT_EQ(d.break_inside.code, 5);
  EXPECT_FALSE(d.flex_grow || d.flex_shrink || d.order || d.grid_columns || d.grid_rows ||
               d.grid_column_start || d.grid_row_start);
  EXPECT_EQ(d.break_before.code, 14);
  EXPECT_EQ(d.break_after.code, 14);
  EXPECT_EQ(static_cast<int>(d.orphans.kind), 3);
  EXPECT_EQ(static_cast<int>(d.widows.kind), 3);
  EXPECT_EQ(static_cast<int>(d.content.kind), 6);
  EXPECT_FALSE(d.quotes.is_set());
  EXPECT_FALSE(d.counter_reset || d.counter_increment || d.counter_set);
  EXPECT_FALSE(d.list_style_type.is_set());
  EXPECT_EQ(d.list_style_image.kind, StyleImage::Kind::NotSet);
  EXPECT_FALSE(d.border_spacing.is_set());
  EXPECT_TRUE(revert_flags_empty(d.revert_flags));
}

TEST(DeclaredStyleEmpty, IsEmptyOnlyWhenNothingIsDeclared) {
  EXPECT_TRUE(is_empty(DeclaredStyle::empty()));

  DeclaredStyle flag_only = DeclaredStyle::empty();
  // A lone flag, a lone custom property and a lone raw text each have to count as a declaration,
  // so is_empty cannot stop at the typed values.
  flag_only.revert_flags[revert_flag::kMarginBlockEnd] = 1;
  EXPECT_FALSE(is_empty(flag_only));

  DeclaredStyle custom_only = DeclaredStyle::empty();
  custom_only.custom_raw.emplace("--x", "1");
  EXPECT_FALSE(is_empty(custom_only));

  DeclaredStyle raw_only = DeclaredStyle::empty();
  set_width_pending(raw_only, "calc(var(--w) * 2)");
  EXPECT_FALSE(is_empty(raw_only));

  // Declared values, not not-set: none of a content, an empty quotes list,
  // an empty counter list, auto of an inset.
  DeclaredStyle content_none = DeclaredStyle::empty();
  content_none.content.kind = ContentValue::Kind::None;
  EXPECT_FALSE(is_empty(content_none));
  DeclaredStyle quotes_none = DeclaredStyle::empty();
  quotes_none.quotes = QuotesValue::list({});
  EXPECT_FALSE(is_empty(quotes_none));
  DeclaredStyle reset_none = DeclaredStyle::empty();
  // emplace() without arguments makes the optional present with an empty list, which is not the
  // same as the absent optional of an empty style.
  reset_none.counter_reset.emplace();
  EXPECT_FALSE(is_empty(reset_none));
  DeclaredStyle inset_auto = DeclaredStyle::empty();
  // Side 4 is the left inset.
  set_side_value(inset_auto, 4, Length::auto_());
  EXPECT_FALSE(is_empty(inset_auto));

  // A payload left behind in a not-set field does not make it declared.
  DeclaredStyle stale = DeclaredStyle::empty();
  // The kinds are left at not set, so is_empty has to decide by them and not by the 5pt or the red
  // stored beside them. text_indent_hanging counts as such a payload too: while text_indent is not
  // set, it declares nothing.
  stale.width.mix.pt = Pt::from_milli(5000);
  stale.color.color = Color{1, 0, 0};
  stale.text_indent_hanging = 0;
  EXPECT_TRUE(is_empty(stale));
}

TEST(DeclaredStyleClone, CopyOutlivesAndIsIndependentOfItsSource) {
  auto src = std::make_unique<DeclaredStyle>(DeclaredStyle::empty());
  // The fields filled here are stored in different ways: a list of shared strings, optional texts,
  // a vector of shadows, maps, a shape inside the clip path and an array of side texts. Each has
  // to be copied properly for the checks at the end to hold.
  src->font_family = FontFamilyValue::list({make_shared_string("Times-Roman")});
  src->width_raw = "calc(var(--w) * 2)";
  ShadowSpec shadow;
  shadow.color_text = "var(--shadow)";
  // Fills box_shadow and box_shadow_first together, so the copy is checked for both below.
  set_box_shadow(*src, {shadow});
  src->custom_raw.emplace("--w", "10pt");
  src->custom_lengths.emplace("--w", Length::points(Pt::from_milli(10000)));
  ClipPathShape::Polygon poly;
  poly.points.push_back({Length::percent(0.5f), Length::zero()});
  src->clip_path = ClipPathValue::of_shape(ClipPathShape{poly}, GeometryBox::ContentBox);
  // The factor is -1 so that a copy which dropped it, or fell back to 1, would be noticed.
  src->margin.raw[0] = RawSideText{"var(--m)", -1.0f};

  DeclaredStyle copy = src->clone();
  EXPECT_EQ(copy, *src);
  // These edits come after the equality check and before the source is freed; storage shared with
  // the copy would show up as "changed" or as a trailing "!".
  src->box_shadow->front().color_text = "changed";
  src->width_raw->append("!");
  src.reset();

  EXPECT_EQ(*copy.font_family.items.at(0), "Times-Roman");
  EXPECT_EQ(copy.width_raw, "calc(var(--w) * 2)");
  EXPECT_EQ(copy.box_shadow->front().color_text, "var(--shadow)");
  EXPECT_EQ(copy.box_shadow_first->color_text, "var(--shadow)");
  EXPECT_EQ(copy.custom_raw.at("--w"), "10pt");
  EXPECT_EQ(copy.clip_path.kind, 5u);
  EXPECT_EQ(std::get<ClipPathShape::Polygon>(copy.clip_path.shape->v).points.size(), 1u);
  EXPECT_EQ(copy.margin.raw[0]->factor, -1.0f);
}

TEST(DeclaredStyleSetters, ValueRawTextAndFlagStayConsistent) {
  DeclaredStyle d = DeclaredStyle::empty();
  // The colour goes through three states: reverted with its flag at 1, then pending with a raw
  // text and the flag back at 0, then committed with a value and no raw text. A leftover from an
  // earlier state would leave two answers for one property.
  d.revert_flags[revert_flag::kColor] = 1;
  set_color_pending(d, "var(--c)");
  EXPECT_FALSE(d.color.is_set());
  EXPECT_EQ(d.color_raw, "var(--c)");
  EXPECT_EQ(d.revert_flags[revert_flag::kColor], 0);
  commit_color_a(d, StyleColor::rgb(Color{1, 0, 0}));
  EXPECT_EQ(d.color, StyleColor::rgb(Color{1, 0, 0}));
  EXPECT_FALSE(d.color_raw);

  // Flag and raw text are both planted so that one commit has to remove both. commit_color_b
  // writes the background, where commit_color_a writes the text colour.
  d.revert_flags[revert_flag::kBackgroundColor] = 1;
  d.background_raw = "var(--bg)";
  commit_color_b(d, StyleColor::of(StyleColor::Kind::CurrentColor));
  EXPECT_EQ(d.background.kind, StyleColor::Kind::CurrentColor);
  EXPECT_FALSE(d.background_raw);
  EXPECT_EQ(d.revert_flags[revert_flag::kBackgroundColor], 0);

  d.text_decoration_color = StyleColor::rgb(Color{0, 0, 1});
  d.text_decoration_thickness_raw = "var(--t)";
  // Between them the two calls drop the value and the pending text and set both flags to 1. The
  // checks come after both calls, so they do not tell which function handles which property.
  set_revert_layer_a(d);
  set_revert_layer_b(d);
  EXPECT_FALSE(d.text_decoration_color.is_set());
  EXPECT_FALSE(d.text_decoration_thickness.is_set());
  EXPECT_FALSE(d.text_decoration_thickness_raw);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationColor], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kTextDecorationThickness], 1);
}

TEST(DeclaredStyleSetters, InsetSides) {
  DeclaredStyle d = DeclaredStyle::empty();
  // Flag and text are both present so that the not-set call has something it could wrongly clear;
  // the later call with auto then has to clear both, since auto is a real value.
  d.revert_flags[revert_flag::kLeft] = 1;
  d.inset_left_raw = "var(--l)";
  set_side_value(d, 4, Length::not_set());  // changes nothing
  EXPECT_EQ(d.revert_flags[revert_flag::kLeft], 1);
  EXPECT_EQ(d.inset_left_raw, "var(--l)");

  set_side_value(d, 4, Length::auto_());
  EXPECT_EQ(d.inset_left.kind, LK::Auto);
  EXPECT_FALSE(d.inset_left_raw);
  EXPECT_EQ(d.revert_flags[revert_flag::kLeft], 0);
  EXPECT_FALSE(d.inset_top.is_set());

  // 0 and 9 both address the four sides at once, unlike 4, which is the left side alone.
  for (const std::uint8_t all : {std::uint8_t{0}, std::uint8_t{9}}) {
    DeclaredStyle e = DeclaredStyle::empty();
    // Relies on the inset flags being numbered without gaps from kTop to kLeft. The emptiness
    // check further down then proves that set_side_text cleared every flag raised here.
    for (std::size_t f = revert_flag::kTop; f <= revert_flag::kLeft; ++f) e.revert_flags[f] = 1;
    set_side_text(e, all, "var(--i)");
    for (const auto* raw : {&e.inset_top_raw, &e.inset_right_raw, &e.inset_bottom_raw, &e.inset_left_raw}) {
      EXPECT_EQ(*raw, "var(--i)");
    }
    EXPECT_TRUE(revert_flags_empty(e.revert_flags));
    // Runs on a style whose four sides hold pending texts, so it also shows that a value pushes
    // those texts out.
    set_side_value(e, all, Length::points(Pt::from_milli(3000)));
    EXPECT_FALSE(e.inset_top_raw || e.inset_right_raw || e.inset_bottom_raw || e.inset_left_raw);
    EXPECT_EQ(e.inset_bottom, Length::points(Pt::from_milli(3000)));
  }
}

TEST(DeclaredStyleSetters, ClearRevertFlagTouchesOnlyPhysicalSidesOfItsGroup) {
  // Raising every flag makes a cleared one stand out, and a fresh style for each case keeps
  // earlier clearing from hiding a mistake.
  auto all_set = [] {
    DeclaredStyle d = DeclaredStyle::empty();
    d.revert_flags.fill(1);
    return d;
  };
  DeclaredStyle d = all_set();
  // The boolean picks the group, true for margin and false for padding, and the name has to belong
  // to that group to have an effect.
  clear_revert_flag(d, true, "margin-top");
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginTop], 0);
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginRight], 1);
  EXPECT_EQ(d.revert_flags[revert_flag::kPaddingTop], 1);

  d = all_set();
  // A name without a side covers the four sides of its group. The loop depends on the padding
  // flags being numbered consecutively from kPaddingTop to kPaddingLeft.
  clear_revert_flag(d, false, "padding");
  for (std::size_t f = revert_flag::kPaddingTop; f <= revert_flag::kPaddingLeft; ++f) {
    EXPECT_EQ(d.revert_flags[f], 0);
  }
  EXPECT_EQ(d.revert_flags[revert_flag::kMarginTop], 1);

  // None of these names a physical margin side: two are logical, one belongs to the padding group,
  // one to neither group, and "margin-" has nothing after the dash. Such names must leave the
  // style as it was.
  for (const char* ignored : {"margin-block-start", "margin-inline", "padding-top", "color", "margin-"}) {
    d = all_set();
    clear_revert_flag(d, true, ignored);
    EXPECT_EQ(d, all_set()) << ignored;
  }
}

TEST(DeclaredStyleSetters, BoxShadowKeepsItsFirstEntry) {
  DeclaredStyle d = DeclaredStyle::empty();
  d.revert_flags[revert_flag::kBoxShadow] = 1;
  // The two shadows differ, one in its offset and the other in inset, so that box_shadow_first
  // cannot pass by holding the wrong entry.
  ShadowSpec a;
  a.offset_x = Length::points(Pt::from_milli(2000));
  ShadowSpec b;
  b.inset = true;
  set_box_shadow(d, {a, b});
  EXPECT_EQ(d.box_shadow->size(), 2u);
  EXPECT_EQ(d.box_shadow_first, a);
  EXPECT_EQ(d.revert_flags[revert_flag::kBoxShadow], 0);
  // An empty list is a declared value meaning no shadows: the optional stays present, while
  // box_shadow_first becomes empty because there is no first entry.
  set_box_shadow(d, {});
  EXPECT_TRUE(d.box_shadow.has_value());
  EXPECT_TRUE(d.box_shadow->empty());
  EXPECT_FALSE(d.box_shadow_first);
}

TEST(DeclaredStyleSetters, BorderColorSideExpandsTheWholeBorderColour) {
  const StyleColor red = StyleColor::rgb(Color{1, 0, 0});
  const StyleColor blue = StyleColor::rgb(Color{0, 0, 1});
  DeclaredStyle d = DeclaredStyle::empty();
  d.border_color = red;
  d.border_top_color = blue;
  // The whole-border colour also covers the left side, so it has to be broken up before that side
  // can be cleared. Red moves to right and bottom, top keeps its own blue, left ends up not set,
  // and border_color itself is gone.
  clear_border_color_side(d, BoxSide::Left);
  EXPECT_FALSE(d.border_color.is_set());
  EXPECT_EQ(d.border_top_color, blue);
  EXPECT_EQ(d.border_right_color, red);
  EXPECT_EQ(d.border_bottom_color, red);
  EXPECT_FALSE(d.border_left_color.is_set());

  DeclaredStyle p = DeclaredStyle::empty();
  p.border_color_raw = "var(--b)";
  p.border_right_color_raw = "var(--r)";
  // Pending texts are spread in the same way: bottom and left receive "var(--b)", right keeps
  // "var(--r)", and the cleared top gets nothing.
  clear_border_color_side(p, BoxSide::Top);
  EXPECT_FALSE(p.border_color_raw);
  EXPECT_FALSE(p.border_top_color_raw);
  EXPECT_EQ(p.border_right_color_raw, "var(--r)");
  EXPECT_EQ(p.border_bottom_color_raw, "var(--b)");
  EXPECT_EQ(p.border_left_color_raw, "var(--b)");

  DeclaredStyle l = DeclaredStyle::empty();
  l.border_color = red;
  l.border_inline_start_color = blue;
  // Clearing a logical side empties its own field but still breaks up the whole-border colour, and
  // the left side receives red like the other physical sides would; the logical side is not mapped
  // to a physical one here.
  clear_border_color_side(l, BoxSide::InlineStart);
  EXPECT_FALSE(l.border_inline_start_color.is_set());
  EXPECT_EQ(l.border_left_color, red);

  DeclaredStyle w = DeclaredStyle::empty();
  // Zero is a set length, so clearing has to return the entry to not set and not to zero. The
  // right side is entry 1 of the array, while a block-end width lives in fields of its own.
  w.border_width.lengths.fill(Length::zero());
  w.border_block_end_width_raw = RawSideText{"var(--w)", 1.0f};
  clear_border_width_side(w, BoxSide::Right);
  EXPECT_FALSE(w.border_width.lengths[1].is_set());
  EXPECT_TRUE(w.border_width.lengths[0].is_set());
  clear_border_width_side(w, BoxSide::BlockEnd);
  EXPECT_FALSE(w.border_block_end_width_raw);
  clear_border_width_side(w, BoxSide::All);
  EXPECT_FALSE(w.border_width.is_set());
}

TEST(RevertFlags, NumbersAndEmptiness) {
  // With 103 flags the last valid index is 102, which is the slot raised at the end of this test.
  EXPECT_EQ(kRevertFlagCount, 103u);
  static_assert(std::is_same_v<decltype(DeclaredStyle{}.revert_flags), RevertFlags>);
  EXPECT_EQ(revert_flag::kTextShadow, 18u);
  EXPECT_EQ(revert_flag::kOutlineOffset, 54u);
  EXPECT_EQ(revert_flag::kMarginBlockStart, 81u);
  // The last margin flag is followed directly by the first logical padding flag, 82 and then 83,
  // so a loop that runs one step too far would enter the other group.
  EXPECT_EQ(revert_flag::kMarginBlockEnd, 82u);
  EXPECT_EQ(revert_flag::kPaddingInlineStart, 83u);
  EXPECT_EQ(revert_flag::kLeft, 78u);
  RevertFlags f{};
  EXPECT_TRUE(revert_flags_empty(f));
  // Raising the last slot shows that the emptiness check reads the array to its end.
  f[102] = 1;
  EXPECT_FALSE(revert_flags_empty(f));
}

}  // namespace
}  // namespace qv::style
