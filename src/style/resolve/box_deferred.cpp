/*
 * Maps logical sides onto physical ones, and carries side values that refer to custom properties
 * until the style can resolve them. defer_box_refs and defer_border_style park such text in
 * style.box_refs, the drop functions remove entries that a later plain value overrides, and
 * resolve_pending_box_refs empties the store into the style's fields. Entries are kept by physical
 * side, so the style's direction and writing mode must be settled before logical slots are
 * deferred or dropped. Custom properties must be final before the pending references are resolved.
 * Insets and border side colours are written one side at a time through accessors that pick the
 * field for a side.
 */
#include "style/resolve/box_deferred.h"

#include <string>

#include "style/resolve/carriers.h"
#include "style/resolve/deferred.h"
#include "style/values/border.h"

namespace qv::style {

namespace {

// Indexed by mode_code. Entry i here and entry i of kBlockEnd are opposite sides, so a change to
// one table needs the matching change in the other.
constexpr PhysicalSide kBlockStart[5] = {PhysicalSide::Top, PhysicalSide::Right, PhysicalSide::Left,
                                         PhysicalSide::Right, PhysicalSide::Left};
constexpr PhysicalSide kBlockEnd[5] = {PhysicalSide::Bottom, PhysicalSide::Left, PhysicalSide::Right,
                                       PhysicalSide::Left, PhysicalSide::Right};

// Values past the last table entry fold to 0, the horizontal mode, which keeps the block table
// lookups in bounds and makes vertical_bit agree with them.
std::uint8_t mode_code(WritingMode wm) {
  const auto code = static_cast<std::uint8_t>(wm);
  return code < 5 ? code : 0;
}

std::uint8_t vertical_bit(WritingMode wm) { return mode_code(wm) != 0 ? 1 : 0; }
std::uint8_t rtl_bit(Direction d) { return d == Direction::Rtl ? 1 : 0; }

}  // namespace

// Relies on the numeric side codes: bit 0 selects the vertical axis, and adding 2 moves to the
// opposite side. Rtl in a vertical mode gives 2 * 1 + 1 = 3, Bottom; ltr in horizontal mode gives
// 0, Left. Renumbering PhysicalSide would break this.
PhysicalSide inline_start_side(Direction direction, WritingMode writing_mode) {
  return static_cast<PhysicalSide>(2 * rtl_bit(direction) + vertical_bit(writing_mode));
}

// The same sum with the direction bit flipped, so it is the side opposite inline_start_side: rtl
// in a vertical mode gives 2 * 0 + 1 = 1, Top.
PhysicalSide inline_end_side(Direction direction, WritingMode writing_mode) {
  return static_cast<PhysicalSide>(2 * (1 - rtl_bit(direction)) + vertical_bit(writing_mode));
}

PhysicalSide block_start_side(WritingMode writing_mode) { return kBlockStart[mode_code(writing_mode)]; }
PhysicalSide block_end_side(WritingMode writing_mode) { return kBlockEnd[mode_code(writing_mode)]; }

PhysicalSide logical_side(std::size_t slot, Direction direction, WritingMode writing_mode) {
  switch (slot) {
    case 0: return inline_start_side(direction, writing_mode);
    case 1: return inline_end_side(direction, writing_mode);
    case 2: return block_start_side(writing_mode);
    default: return block_end_side(writing_mode);
  }
}

// The four slots map to four different sides, since the inline pair and the block pair lie on
// different axes. No slot overwrites another, and their order does not affect the result.
void resolve_length_group_b(LengthQuad& group, const LengthQuad& parent, const std::array<Length, 4>& logical,
                            WritingMode writing_mode, Direction direction, const Length& initial) {
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (!logical[slot].is_set()) continue;
    apply_side_rule(group, logical_side(slot, direction, writing_mode), logical[slot], parent, initial);
  }
}

void resolve_side_ref(LengthQuad& group, PhysicalSide side, const RawSideText& ref, const LengthQuad& parent,
                      const ComputedStyle& vars, const Length& initial, const FinishingBases* bases) {
  const std::optional<Length> resolved = resolve_var_length(vars, ref.text, bases);
  // A text that resolves to an unset length counts as a failure too. Passed on to apply_side_rule,
  // it would leave the earlier value of the side in place.
  if (!resolved || !resolved->is_set()) {
    group[quad_index(side)] = initial;
    return;
  }
  // Scaling comes before the side rule, so a reference that resolves to 8 pt with a factor of 0.5
  // stores 4 pt.
  apply_side_rule(group, side, resolved->scale(ref.factor), parent, initial);
}

// Resolves at once against the current custom properties, without finishing bases. A side whose
// text does not resolve becomes zero, the default initial value of resolve_side_ref.
void resolve_box_shorthand_vars(LengthQuad& group, const std::array<DeclaredStyle::OptSide, 4>& refs,
                                const LengthQuad& parent, const ComputedStyle& vars) {
  constexpr PhysicalSide kOrder[4] = {PhysicalSide::Top, PhysicalSide::Right, PhysicalSide::Bottom,
                                      PhysicalSide::Left};
  for (std::size_t i = 0; i < 4; ++i) {
    if (refs[i]) resolve_side_ref(group, kOrder[i], *refs[i], parent, vars);
  }
}

void resolve_logical_side_refs(LengthQuad& group, const LengthQuad& parent,
                               std::array<const DeclaredStyle::OptSide*, 4> refs, WritingMode writing_mode,
                               Direction direction, const ComputedStyle& vars) {
  for (std::size_t slot = 0; slot < 4; ++slot) {
    // A slot may be absent in two ways, a null pointer or an empty optional; both leave the side
    // as it is.
    if (refs[slot] == nullptr || !refs[slot]->has_value()) continue;
    resolve_side_ref(group, logical_side(slot, direction, writing_mode), **refs[slot], parent, vars);
  }
}

namespace {

using PendingSides = std::array<ComputedStyle::PendingBoxRefs::Side, 4>;

PendingSides& pending_sides(ComputedStyle::PendingBoxRefs& refs, BoxGroup group) {
  switch (group) {
    case BoxGroup::Margin: return refs.margin;
    case BoxGroup::Padding: return refs.padding;
    default: return refs.border_width;
  }
}

LengthQuad& group_of(ComputedStyle& style, BoxGroup group) {
  switch (group) {
    case BoxGroup::Margin: return style.margin;
    case BoxGroup::Padding: return style.padding;
    default: return style.border_width;
  }
}

const LengthQuad& group_of(const ComputedStyle& style, BoxGroup group) {
  return group_of(const_cast<ComputedStyle&>(style), group);
}

// Turns an index of a top, right, bottom, left group back into its side, the inverse of
// quad_index.
constexpr PhysicalSide kQuadSides[4] = {PhysicalSide::Top, PhysicalSide::Right, PhysicalSide::Bottom,
                                        PhysicalSide::Left};

}  // namespace

// Only set lengths clear an entry, and inherit or initial count as set. The store itself stays
// allocated even when its last entry goes.
void drop_box_refs(ComputedStyle& style, BoxGroup group, const LengthQuad& physical,
                   const std::array<Length, 4>* logical) {
  if (!style.box_refs) return;
  PendingSides& sides = pending_sides(*style.box_refs, group);
  for (std::size_t i = 0; i < 4; ++i) {
    if (physical[i].is_set()) sides[i].reset();
  }
  if (logical == nullptr) return;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    // Uses the same mapping as defer_box_refs, so with ltr and horizontal mode slot 0 clears index
    // 3, the left side. If direction or writing mode changed between the two calls, a different
    // side would be cleared.
    if ((*logical)[slot].is_set()) sides[quad_index(logical_side(slot, style.direction, style.writing_mode))].reset();
  }
}

void defer_box_refs(ComputedStyle& style, BoxGroup group, const std::array<DeclaredStyle::OptSide, 4>& physical,
                    std::array<const DeclaredStyle::OptSide*, 4> logical) {
  // The store is created on the first real reference, so a style without any keeps box_refs empty
  // and resolve_pending_box_refs returns at once.
  const auto pending = [&style, group]() -> PendingSides& {
    if (!style.box_refs) style.box_refs = ComputedStyle::PendingBoxRefs{};
    return pending_sides(*style.box_refs, group);
  };
  for (std::size_t i = 0; i < 4; ++i) {
    if (physical[i]) pending()[i] = *physical[i];
  }
  for (std::size_t slot = 0; slot < 4; ++slot) {
    if (logical[slot] == nullptr || !logical[slot]->has_value()) continue;
    // Written after the physical sides, so a logical reference wins when both name the same side.
    pending()[quad_index(logical_side(slot, style.direction, style.writing_mode))] = **logical[slot];
  }
}

void defer_border_style(ComputedStyle& style, std::size_t index, const std::string& text) {
  if (index >= 4) return;
  if (!style.box_refs) style.box_refs = ComputedStyle::PendingBoxRefs{};
  style.box_refs->border_style[index] = text;
}

void drop_border_style_ref(ComputedStyle& style, std::size_t index) {
  if (style.box_refs && index < 4) style.box_refs->border_style[index].reset();
}

void resolve_pending_box_refs(ComputedStyle& style, const ComputedStyle& parent, const FinishingBases* bases) {
  if (!style.box_refs) return;
  // Copied because the reset below destroys the stored entries. With the store already empty, a
  // second call does nothing until something new is deferred.
  const ComputedStyle::PendingBoxRefs refs = *style.box_refs;
  style.box_refs.reset();
  for (std::size_t i = 0; i < 4; ++i) {
    if (!refs.border_style[i]) continue;
    // Invalid once substituted: the initial style, never an earlier rule's.
    const std::optional<BoxSidesPart> part = resolve_box_sides_carrier(style, *refs.border_style[i]);
    // Both failures, a carrier that does not resolve and a word that is not a border style, meet
    // in kNotSet and end as kNone.
    const std::uint8_t code = part ? parse_border_style_word(part->text) : border_style_code::kNotSet;
    style.border_style[i] = code != border_style_code::kNotSet ? code : border_style_code::kNone;
  }
  // Margins and paddings resolve against the containing block's width, so
  // they may keep a comparison with a percentage; border widths may not.
  const std::optional<FinishingBases> comparing = comparing_percentages(bases);
  for (const BoxGroup group : {BoxGroup::Margin, BoxGroup::Padding, BoxGroup::BorderWidth}) {
    const PendingSides& sides = pending_sides(const_cast<ComputedStyle::PendingBoxRefs&>(refs), group);
    // Points into the local `comparing`, which therefore has to outlive the loop. When it is
    // empty, every group uses the caller's bases, which may be null.
    const FinishingBases* group_bases = group == BoxGroup::BorderWidth || !comparing ? bases : &*comparing;
    for (std::size_t i = 0; i < 4; ++i) {
      if (sides[i]) {
        // A border width that fails becomes Length::initial() rather than zero, leaving
        // zero_hidden_border_widths to pick 0 or the medium width from the side's style. That step
        // therefore has to run after this one.
        resolve_side_ref(group_of(style, group), kQuadSides[i], *sides[i], group_of(parent, group), style,
                         group == BoxGroup::BorderWidth ? Length::initial() : Length::zero(), group_bases);
      }
    }
  }
}

Length& inset_of(ComputedStyle& style, PhysicalSide side) {
  switch (side) {
    case PhysicalSide::Left: return style.inset_left;
    case PhysicalSide::Top: return style.inset_top;
    case PhysicalSide::Right: return style.inset_right;
    default: return style.inset_bottom;
  }
}

ComputedStyle::OptText& inset_raw_of(ComputedStyle& style, PhysicalSide side) {
  switch (side) {
    case PhysicalSide::Left: return style.inset_left_raw;
    case PhysicalSide::Top: return style.inset_top_raw;
    case PhysicalSide::Right: return style.inset_right_raw;
    default: return style.inset_bottom_raw;
  }
}

std::optional<Color>& border_side_color(ComputedStyle& style, PhysicalSide side) {
  switch (side) {
    case PhysicalSide::Left: return style.border_left_color;
    case PhysicalSide::Top: return style.border_top_color;
    case PhysicalSide::Right: return style.border_right_color;
    default: return style.border_bottom_color;
  }
}

const std::optional<Color>& border_side_color(const ComputedStyle& style, PhysicalSide side) {
  return border_side_color(const_cast<ComputedStyle&>(style), side);
}

ComputedStyle::OptText& border_side_color_raw(ComputedStyle& style, PhysicalSide side) {
  switch (side) {
    case PhysicalSide::Left: return style.border_left_color_raw;
    case PhysicalSide::Top: return style.border_top_color_raw;
    case PhysicalSide::Right: return style.border_right_color_raw;
    default: return style.border_bottom_color_raw;
  }
}

const ComputedStyle::OptText& border_side_color_raw(const ComputedStyle& style, PhysicalSide side) {
  return border_side_color_raw(const_cast<ComputedStyle&>(style), side);
}

void set_inset_side(ComputedStyle& style, PhysicalSide side, const Length& value, const ComputedStyle& parent) {
  Length& inset = inset_of(style, side);
  switch (value.kind) {
    // Returns before the reset at the end, so an unset value keeps the side's pending text as well
    // as its length.
    case Length::Kind::NotSet: return;
    case Length::Kind::Inherit: inset = inset_of(const_cast<ComputedStyle&>(parent), side); break;
    case Length::Kind::Initial: inset = Length::auto_(); break;
    default: inset = value; break;
  }
  inset_raw_of(style, side).reset();
}

void set_border_side_value(ComputedStyle& style, PhysicalSide side, const StyleColor& color,
                           const ComputedStyle& parent) {
  std::optional<Color>& slot = border_side_color(style, side);
  switch (color.kind) {
    case StyleColor::Kind::NotSet: return;
    case StyleColor::Kind::Rgb: slot = color.color; return;
    case StyleColor::Kind::Initial: slot = Color{}; return;
    // Takes the colour the style has at this moment; a later change of style.color does not reach
    // the side.
    case StyleColor::Kind::CurrentColor: slot = style.color; return;
    case StyleColor::Kind::Inherit: {
      const std::optional<Color>& own = border_side_color(parent, side);
      // Only the parent's resolved colour fields are read, not its pending colour text, so the
      // parent needs its colours settled first.
      if (own) {
        slot = *own;
      } else if (parent.border_color) {
        slot = *parent.border_color;
      } else {
        slot = parent.color;
      }
      return;
    }
  }
}

// Stores an owned string, so the caller's view need not outlive the call. The side's colour field
// is left untouched.
void set_border_side_text(ComputedStyle& style, PhysicalSide side, std::string_view text) {
  border_side_color_raw(style, side) = std::string(text);
}

}  // namespace qv::style
