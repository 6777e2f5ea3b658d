#pragma once
// The four-sided values of the box model as a declared record is applied:
// inherit and initial taken against the parent, logical sides mapped onto
// physical ones by writing mode and direction, and references to custom
// properties resolved and scaled by the factor written beside them.
//
// Side codes: 0 left, 1 top, 2 right, 3 bottom. A box group (margin,
// padding, border widths) holds its four Lengths top, right, bottom, left.
// Logical slots come in the order inline-start, inline-end, block-start,
// block-end.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "style/record/computed_style.h"
#include "style/record/declared_style.h"
#include "style/resolve/finishing_bases.h"

namespace qv::style {

enum class PhysicalSide : std::uint8_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };

// The index of a side in a top, right, bottom, left group.
constexpr std::size_t quad_index(PhysicalSide side) {
  return (static_cast<std::size_t>(side) + 3) % 4;
}

// The physical side of a logical one for the element's direction and
// writing mode (horizontal-tb: inline along x, block top to bottom;
// vertical-rl and sideways-rl: blocks right to left; vertical-lr and
// sideways-lr: left to right).
PhysicalSide inline_start_side(Direction direction, WritingMode writing_mode);
PhysicalSide inline_end_side(Direction direction, WritingMode writing_mode);
PhysicalSide block_start_side(WritingMode writing_mode);
PhysicalSide block_end_side(WritingMode writing_mode);
// Logical slot i (0 inline-start, 1 inline-end, 2 block-start, 3 block-end).
PhysicalSide logical_side(std::size_t slot, Direction direction, WritingMode writing_mode);

// Rule R onto one side: not set leaves it, inherit copies the parent's same
// side, initial stores the group's initial value (0 pt for margins and
// paddings; Length::initial() for border widths, which the border finishing
// turns into medium or 0), anything else is stored. Inline: it runs for
// every side of every record that declares a box group.
inline void apply_side_rule(LengthQuad& group, PhysicalSide side, const Length& value, const LengthQuad& parent,
                            const Length& initial = Length::zero()) {
  const std::size_t i = quad_index(side);
  switch (value.kind) {
    case Length::Kind::NotSet: return;
    case Length::Kind::Inherit: group[i] = parent[i]; return;
    case Length::Kind::Initial: group[i] = initial; return;
    default: group[i] = value; return;
  }
}

// The physical sides of a declared group (top, right, bottom, left), each by
// rule R.
inline void resolve_length_group(LengthQuad& group, const LengthQuad& declared, const LengthQuad& parent,
                                 const Length& initial = Length::zero()) {
  constexpr PhysicalSide kOrder[4] = {PhysicalSide::Top, PhysicalSide::Right, PhysicalSide::Bottom,
                                      PhysicalSide::Left};
  for (std::size_t i = 0; i < 4; ++i) apply_side_rule(group, kOrder[i], declared[i], parent, initial);
}

// The four declared logical Lengths, each set one by rule R onto its
// physical side.
void resolve_length_group_b(LengthQuad& group, const LengthQuad& parent, const std::array<Length, 4>& logical,
                            WritingMode writing_mode, Direction direction, const Length& initial = Length::zero());

// One pending reference: its text resolved through the custom properties of
// `vars`, scaled by its factor (Length::scale: a non-finite factor or
// product gives a 0 part), then written by rule R. A text that does not
// resolve makes the side take `initial`: the declaration is invalid at
// computed-value time, so no earlier rule's value survives it. `group` may
// belong to `vars`.
// With `bases`, a length only the finished element can fold resolves too.
void resolve_side_ref(LengthQuad& group, PhysicalSide side, const RawSideText& ref, const LengthQuad& parent,
                      const ComputedStyle& vars, const Length& initial = Length::zero(),
                      const FinishingBases* bases = nullptr);

// The references of the physical slots (top, right, bottom, left).
void resolve_box_shorthand_vars(LengthQuad& group, const std::array<DeclaredStyle::OptSide, 4>& refs,
                                const LengthQuad& parent, const ComputedStyle& vars);

// The references of the four logical slots, each onto its mapped side.
void resolve_logical_side_refs(LengthQuad& group, const LengthQuad& parent,
                               std::array<const DeclaredStyle::OptSide*, 4> refs, WritingMode writing_mode,
                               Direction direction, const ComputedStyle& vars);

// Which four-sided group a pending reference belongs to.
enum class BoxGroup : std::uint8_t { Margin, Padding, BorderWidth };

// A record's lengths for the group's sides (physical, and the logical ones
// when given, mapped by the style's direction and writing mode) drop the
// style's pending references of those sides: the later declaration wins.
void drop_box_refs(ComputedStyle& style, BoxGroup group, const LengthQuad& physical,
                   const std::array<Length, 4>* logical);

// A record's references become the style's pending references of their
// sides (the logical ones mapped onto physical sides, after the physical
// ones), to be resolved by resolve_pending_box_refs.
void defer_box_refs(ComputedStyle& style, BoxGroup group, const std::array<DeclaredStyle::OptSide, 4>& physical,
                    std::array<const DeclaredStyle::OptSide*, 4> logical);

// A border-style carrier becomes the pending style of its side (index 0
// top .. 3 left), replacing the one there; a record's style for the side
// drops it again (drop_border_style_ref).
void defer_border_style(ComputedStyle& style, std::size_t index, const std::string& text);
void drop_border_style_ref(ComputedStyle& style, std::size_t index);

// Resolves every pending reference through the style's own (final) custom
// properties, each onto its side by resolve_side_ref, and drops them all.
// A pending border style that does not resolve makes the side none.
void resolve_pending_box_refs(ComputedStyle& style, const ComputedStyle& parent,
                              const FinishingBases* bases = nullptr);

// One inset by side code: inherit copies the parent's, initial stores auto,
// anything else is stored; the side's pending text is dropped. Callers pass
// set values only.
void set_inset_side(ComputedStyle& style, PhysicalSide side, const Length& value, const ComputedStyle& parent);

// One border side colour, present afterwards: inherit takes the parent's
// side colour, else its border_color, else its colour; initial black;
// currentcolor the style's own colour; a colour itself. Callers skip not set.
void set_border_side_value(ComputedStyle& style, PhysicalSide side, const StyleColor& color,
                           const ComputedStyle& parent);

// A copy of `text` becomes the side colour's pending text.
void set_border_side_text(ComputedStyle& style, PhysicalSide side, std::string_view text);

// The side's border colour field and its pending text.
std::optional<Color>& border_side_color(ComputedStyle& style, PhysicalSide side);
const std::optional<Color>& border_side_color(const ComputedStyle& style, PhysicalSide side);
ComputedStyle::OptText& border_side_color_raw(ComputedStyle& style, PhysicalSide side);
const ComputedStyle::OptText& border_side_color_raw(const ComputedStyle& style, PhysicalSide side);
// The side's inset and its pending text.
Length& inset_of(ComputedStyle& style, PhysicalSide side);
ComputedStyle::OptText& inset_raw_of(ComputedStyle& style, PhysicalSide side);

}  // namespace qv::style
