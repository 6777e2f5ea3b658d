/*
 * Puts back the properties a rule declared revert-layer for, copying them from the layer snapshot
 * into the style. The entry point restore_reverted reads the flags and writes only to the style.
 * Direction and writing mode go back first, because overflow and the logical sides are mapped to
 * physical ones with the style's own values. Plain fields and overflow follow, then the sides of
 * margin, padding, border and insets, each with its pending reference or text. Hidden borders are
 * zeroed last, once widths and styles have both settled.
 */
#include "style/resolve/record_apply.h"

namespace qv::style {

namespace {

namespace rf = revert_flag;

// The style's field := a copy of the snapshot's, for each member named.
template <class... M>
void take(ComputedStyle& s, const ComputedStyle& snap, M ComputedStyle::*... members) {
  ((s.*members = snap.*members), ...);
}

// While text_decoration_color_current is set, the decoration colour is a stored copy of the text
// colour, so it has to be refreshed whenever either of the two is written.
void follow_color(ComputedStyle& s) {
  if (s.text_decoration_color_current) s.text_decoration_color = s.color;
}

// A value travels with its raw text and the fields that belong to it, so that the two halves of
// one property never come from different layers. The colour is handled before the decoration
// colour, which may depend on it.
void restore_plain_flags(ComputedStyle& s, const RevertFlags& f, const ComputedStyle& snap) {
  if (f[rf::kColor]) {
    take(s, snap, &ComputedStyle::color, &ComputedStyle::color_raw);
    // The decoration colour needs no flag of its own to change here: if it follows the text
    // colour, the restored colour has to reach it too.
    follow_color(s);
  }
  if (f[rf::kBackgroundColor]) take(s, snap, &ComputedStyle::background, &ComputedStyle::background_raw);
  if (f[rf::kWidth]) take(s, snap, &ComputedStyle::width, &ComputedStyle::width_raw);
  if (f[rf::kHeight]) take(s, snap, &ComputedStyle::height, &ComputedStyle::height_raw);
  if (f[rf::kBoxSizing]) take(s, snap, &ComputedStyle::box_sizing);
  if (f[rf::kDisplay]) take(s, snap, &ComputedStyle::display);
  if (f[rf::kVisibility]) take(s, snap, &ComputedStyle::visibility);
  if (f[rf::kPosition]) take(s, snap, &ComputedStyle::position);
  if (f[rf::kZIndex]) take(s, snap, &ComputedStyle::z_index);
  if (f[rf::kOpacity]) take(s, snap, &ComputedStyle::opacity);
  if (f[rf::kFilter]) take(s, snap, &ComputedStyle::paint_filter);
  if (f[rf::kBackdropFilter]) take(s, snap, &ComputedStyle::backdrop_filter);
  if (f[rf::kWillChange]) take(s, snap, &ComputedStyle::will_change_backdrop_root);
  if (f[rf::kMask]) take(s, snap, &ComputedStyle::mask_backdrop_root);
  if (f[rf::kClipPath]) {
    take(s, snap, &ComputedStyle::clip_path, &ComputedStyle::clip_path_box, &ComputedStyle::clip_path_inset);
  }
  if (f[rf::kBoxShadow]) take(s, snap, &ComputedStyle::box_shadow, &ComputedStyle::box_shadow_first);
  if (f[rf::kTextShadow]) take(s, snap, &ComputedStyle::text_shadow, &ComputedStyle::text_shadow_raw);
  if (f[rf::kTextDecorationLine]) take(s, snap, &ComputedStyle::text_decoration);
  if (f[rf::kTextDecorationColor]) {
    take(s, snap, &ComputedStyle::text_decoration_color, &ComputedStyle::text_decoration_color_current,
         &ComputedStyle::text_decoration_color_raw);
    // The copied decoration colour was worked out against the snapshot's text colour. If the
    // snapshot had red text with a following decoration and this style keeps its own blue text,
    // the copy brings red and this call turns it blue.
    follow_color(s);
  }
  if (f[rf::kTextDecorationThickness]) {
    take(s, snap, &ComputedStyle::text_decoration_thickness, &ComputedStyle::text_decoration_thickness_raw);
  }
  if (f[rf::kTextDecorationStyle]) take(s, snap, &ComputedStyle::text_decoration_style);
  if (f[rf::kTextUnderlineOffset]) {
    take(s, snap, &ComputedStyle::text_underline_offset, &ComputedStyle::text_underline_offset_raw);
  }
  if (f[rf::kTextUnderlinePosition]) {
    take(s, snap, &ComputedStyle::text_underline_position, &ComputedStyle::text_underline_position_raw);
  }
  if (f[rf::kTextOverflow]) take(s, snap, &ComputedStyle::text_overflow);
  if (f[rf::kTextIndent]) {
    take(s, snap, &ComputedStyle::text_indent, &ComputedStyle::text_indent_hanging,
         &ComputedStyle::text_indent_each_line, &ComputedStyle::text_indent_raw);
  }
  if (f[rf::kLetterSpacing]) take(s, snap, &ComputedStyle::letter_spacing, &ComputedStyle::letter_spacing_raw);
  if (f[rf::kWordSpacing]) take(s, snap, &ComputedStyle::word_spacing, &ComputedStyle::word_spacing_raw);
  if (f[rf::kTabSize]) take(s, snap, &ComputedStyle::tab_size);
  if (f[rf::kTextAlign]) take(s, snap, &ComputedStyle::text_align);
  if (f[rf::kTextAlignLast]) take(s, snap, &ComputedStyle::text_align_last);
  if (f[rf::kTextJustify]) take(s, snap, &ComputedStyle::text_justify, &ComputedStyle::text_justify_raw);
  if (f[rf::kTextTransform]) take(s, snap, &ComputedStyle::text_transform);
  if (f[rf::kWhiteSpace]) take(s, snap, &ComputedStyle::white_space, &ComputedStyle::white_space_raw);
  if (f[rf::kTextWrapMode]) take(s, snap, &ComputedStyle::text_wrap_mode, &ComputedStyle::text_wrap_mode_raw);
  if (f[rf::kTextWrapStyle]) {
    take(s, snap, &ComputedStyle::text_wrap_style, &ComputedStyle::text_wrap_style_raw);
  }
  if (f[rf::kVerticalAlign]) {
    take(s, snap, &ComputedStyle::vertical_align, &ComputedStyle::vertical_align_length,
         &ComputedStyle::vertical_align_raw);
  }
  if (f[rf::kListStyleType]) {
    take(s, snap, &ComputedStyle::list_style_type, &ComputedStyle::list_style_marker,
         &ComputedStyle::list_style_symbols);
  }
  if (f[rf::kListStyleImage]) {
    take(s, snap, &ComputedStyle::list_style_image, &ComputedStyle::list_style_image_paint);
  }
  if (f[rf::kListStylePosition]) take(s, snap, &ComputedStyle::list_style_position);
  if (f[rf::kWordBreak]) take(s, snap, &ComputedStyle::word_break);
  if (f[rf::kLineBreak]) take(s, snap, &ComputedStyle::line_break, &ComputedStyle::line_break_raw);
  if (f[rf::kHyphens]) take(s, snap, &ComputedStyle::hyphens, &ComputedStyle::hyphens_raw);
  if (f[rf::kHyphenateCharacter]) {
    take(s, snap, &ComputedStyle::hyphenate_character, &ComputedStyle::hyphenate_character_raw);
  }
  if (f[rf::kMixBlendMode]) take(s, snap, &ComputedStyle::mix_blend_mode);
  if (f[rf::kIsolation]) take(s, snap, &ComputedStyle::isolation);
  if (f[rf::kOutlineWidth]) take(s, snap, &ComputedStyle::outline_width, &ComputedStyle::outline_width_raw);
  if (f[rf::kOutlineStyle]) {
    take(s, snap, &ComputedStyle::outline_style, &ComputedStyle::outline_visible, &ComputedStyle::outline_style_raw);
  }
  if (f[rf::kOutlineColor]) take(s, snap, &ComputedStyle::outline_color, &ComputedStyle::outline_color_raw);
  if (f[rf::kOutlineOffset]) take(s, snap, &ComputedStyle::outline_offset, &ComputedStyle::outline_offset_raw);
}

// Restores the two physical axes from physical or logical flags, then derives the combined
// overflow field from them. It must run after the writing mode has been restored, since that
// decides which axis inline and block mean.
void restore_overflow(ComputedStyle& s, const RevertFlags& f, const ComputedStyle& snap) {
  const bool horizontal = s.writing_mode == WritingMode::HorizontalTb;
  bool any = false;
  // A physical and a logical flag may name the same field. The second copy then writes the same
  // snapshot value again, so the order of the four calls below does not matter.
  auto axis = [&](std::size_t flag, std::uint8_t ComputedStyle::*field) {
    if (!f[flag]) return;
    s.*field = snap.*field;
    any = true;
  };
  axis(rf::kOverflowX, &ComputedStyle::overflow_x);
  axis(rf::kOverflowY, &ComputedStyle::overflow_y);
  // In horizontal-tb the inline axis is x; in the other writing modes it is y, and the block axis
  // takes the one left over.
  axis(rf::kOverflowInline, horizontal ? &ComputedStyle::overflow_x : &ComputedStyle::overflow_y);
  axis(rf::kOverflowBlock, horizontal ? &ComputedStyle::overflow_y : &ComputedStyle::overflow_x);
  // The combined value is derived from both axes, even if just one was reverted. A nonzero x gives
  // Hidden; with x at 0, a y of 2 gives the enumerator of value 1, and a y of 0 the one of value
  // 0. Without a reverted axis the old value stays.
  if (any) s.overflow = s.overflow_x != 0 ? Overflow::Hidden : static_cast<Overflow>(s.overflow_y != 0);
}

// Flags first, first + 1, ... name the physical sides top, right, bottom,
// left; first_logical.. the logical ones inline-start .. block-end.
template <class F>
void for_sides(const RevertFlags& f, std::size_t first, std::size_t first_logical, const ComputedStyle& s, F&& f_side) {
  constexpr PhysicalSide kPhysical[4] = {PhysicalSide::Top, PhysicalSide::Right, PhysicalSide::Bottom,
                                         PhysicalSide::Left};
  for (std::size_t i = 0; i < 4; ++i) {
    if (f[first + i]) f_side(kPhysical[i]);
  }
  // Logical sides are mapped with the style's direction and writing mode as they are now. A side
  // whose physical and logical flags are both set is passed twice, so f_side must bear being
  // repeated.
  for (std::size_t i = 0; i < 4; ++i) {
    if (f[first_logical + i]) f_side(logical_side(i, s.direction, s.writing_mode));
  }
}

void restore_quad_side(LengthQuad& group, const LengthQuad& snap, PhysicalSide side) {
  group[quad_index(side)] = snap[quad_index(side)];
}

}  // namespace

void restore_inset_side(ComputedStyle& style, PhysicalSide side, const ComputedStyle& snapshot) {
  // The cast lets the same accessors serve both styles; nothing is written through snap.
  auto& snap = const_cast<ComputedStyle&>(snapshot);
  inset_of(style, side) = inset_of(snap, side);
  inset_raw_of(style, side) = inset_raw_of(snap, side);
}

void restore_border_side_color(ComputedStyle& style, PhysicalSide side, const ComputedStyle& snapshot) {
  const std::optional<Color>& own = border_side_color(snapshot, side);
  // The result is stored as the side's own colour even if the snapshot had it from border_color.
  // The style's border_color may differ by now, and an unset side would pick up that one instead.
  border_side_color(style, side) = own ? *own : (snapshot.border_color ? *snapshot.border_color : snapshot.color);
  const ComputedStyle::OptText& raw = border_side_color_raw(snapshot, side);
  border_side_color_raw(style, side) = raw ? raw : snapshot.border_color_raw;
}

void restore_reverted(ComputedStyle& style, const RevertFlags& flags, const ComputedStyle& snapshot) {
  if (revert_flags_empty(flags)) return;
  const RevertFlags& f = flags;

  // Direction and writing mode first: the logical sides below map by them.
  if (f[rf::kDirection]) style.direction = snapshot.direction;
  if (f[rf::kWritingMode]) style.writing_mode = snapshot.writing_mode;

  restore_plain_flags(style, f, snapshot);
  restore_overflow(style, f, snapshot);

  // A side's pending reference goes back with its value.
  const auto restore_ref = [&](BoxGroup group, PhysicalSide side) {
    // With no references on either side there is nothing to copy or clear, and the style is spared
    // an empty set.
    if (!style.box_refs && !snapshot.box_refs) return;
    if (!style.box_refs) style.box_refs = ComputedStyle::PendingBoxRefs{};
    const auto pick = [group](auto& refs) -> auto& {
      return group == BoxGroup::Margin ? refs.margin : group == BoxGroup::Padding ? refs.padding : refs.border_width;
    };
    auto& to = pick(*style.box_refs)[quad_index(side)];
    if (snapshot.box_refs) {
      to = pick(*snapshot.box_refs)[quad_index(side)];
    } else {
      // The snapshot had no reference for this side, so one left by the reverted declaration must
      // go, or it would stay beside a value it does not belong to.
      to.reset();
    }
  };
  for_sides(f, rf::kMarginTop, rf::kMarginInlineStart, style, [&](PhysicalSide side) {
    restore_quad_side(style.margin, snapshot.margin, side);
    restore_ref(BoxGroup::Margin, side);
  });
  for_sides(f, rf::kPaddingTop, rf::kPaddingInlineStart, style, [&](PhysicalSide side) {
    restore_quad_side(style.padding, snapshot.padding, side);
    restore_ref(BoxGroup::Padding, side);
  });

  // The shared border_color goes back only when all four physical colours are reverted. If just
  // the top is, the other three sides may still rely on the style's border_color, so it stays and
  // the top gets a colour of its own below.
  if (f[rf::kBorderTopColor] && f[rf::kBorderRightColor] && f[rf::kBorderBottomColor] && f[rf::kBorderLeftColor]) {
    style.border_color = snapshot.border_color;
    style.border_color_raw = snapshot.border_color_raw;
  }
  for_sides(f, rf::kBorderTopColor, rf::kBorderInlineStartColor, style,
            [&](PhysicalSide side) { restore_border_side_color(style, side, snapshot); });
  for_sides(f, rf::kBorderTopWidth, rf::kBorderInlineStartWidth, style, [&](PhysicalSide side) {
    restore_quad_side(style.border_width, snapshot.border_width, side);
    restore_ref(BoxGroup::BorderWidth, side);
  });
  for_sides(f, rf::kBorderTopStyle, rf::kBorderInlineStartStyle, style, [&](PhysicalSide side) {
    const std::size_t i = quad_index(side);
    style.border_style[i] = snapshot.border_style[i];
    // Pending border styles go through their own two helpers instead of restore_ref, which covers
    // only margin, padding and border width.
    if (snapshot.box_refs && snapshot.box_refs->border_style[i]) {
      defer_border_style(style, i, *snapshot.box_refs->border_style[i]);
    } else {
      drop_border_style_ref(style, i);
    }
  });
  // The insets: top, right, bottom, left flags 75..78, logical 99..102.
  for_sides(f, rf::kTop, rf::kInsetInlineStart, style,
            [&](PhysicalSide side) { restore_inset_side(style, side, snapshot); });

  bool border_reverted = false;
  // Both loops walk a range of flags, so they depend on the width and style flags being numbered
  // without unrelated ones in between.
  for (std::size_t i = rf::kBorderTopWidth; i <= rf::kBorderLeftStyle; ++i) border_reverted |= f[i] != 0;
  for (std::size_t i = rf::kBorderInlineStartWidth; i <= rf::kBorderBlockEndStyle; ++i) {
    border_reverted |= f[i] != 0;
  }
  // Width and style can be reverted separately. A side whose width returns to 3 pt while its style
  // is still none must end at 0 pt, so this runs after both groups.
  if (border_reverted) zero_hidden_border_widths(style);
}

}  // namespace qv::style
