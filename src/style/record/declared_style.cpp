/*
 * Edits a DeclaredStyle one property at a time, keeping the forms a property can take from
 * contradicting each other: a typed value, a raw text still to be resolved, and a revert-layer
 * flag. A typical setter writes one form, empties the other and lowers the flag, while the
 * revert-layer setters empty both forms and raise it, so the latest declaration wins. Tables of
 * pointers to members turn side numbers into fields, and their order must match the flag tables
 * and the index arithmetic. The border colour and width setters first run the matching clear
 * function, which leaves the flags to its caller.
 */
#include "style/record/declared_style.h"

#include <utility>

namespace qv::style {

namespace {

using OptText = DeclaredStyle::OptText;

// Inset side i (0 top, 1 right, 2 bottom, 3 left) of a declared record.
struct InsetSlot {
  Length DeclaredStyle::*value;
  OptText DeclaredStyle::*raw;
  std::size_t flag;
};
// The order is fixed by two users: for_inset_sides reads entry side - 1, and clear_logical_inset
// names entries by literal index. Reordering the rows would silently redirect both.
constexpr InsetSlot kInsetSlots[4] = {
    {&DeclaredStyle::inset_top, &DeclaredStyle::inset_top_raw, revert_flag::kTop},
    {&DeclaredStyle::inset_right, &DeclaredStyle::inset_right_raw, revert_flag::kRight},
    {&DeclaredStyle::inset_bottom, &DeclaredStyle::inset_bottom_raw, revert_flag::kBottom},
    {&DeclaredStyle::inset_left, &DeclaredStyle::inset_left_raw, revert_flag::kLeft},
};

// Pointers to members let a computed index reach colours that are separate fields of the record.
// The first four rows must stay the physical sides, because the expansion of a whole-border colour
// walks just those.
struct ColorSlot {
  StyleColor DeclaredStyle::*value;
  OptText DeclaredStyle::*raw;
};
// Physical sides top, right, bottom, left, then logical inline-start,
// inline-end, block-start, block-end (BoxSide 1..8).
constexpr ColorSlot kBorderColorSlots[8] = {
    {&DeclaredStyle::border_top_color, &DeclaredStyle::border_top_color_raw},
    {&DeclaredStyle::border_right_color, &DeclaredStyle::border_right_color_raw},
    {&DeclaredStyle::border_bottom_color, &DeclaredStyle::border_bottom_color_raw},
    {&DeclaredStyle::border_left_color, &DeclaredStyle::border_left_color_raw},
    {&DeclaredStyle::border_inline_start_color, &DeclaredStyle::border_inline_start_color_raw},
    {&DeclaredStyle::border_inline_end_color, &DeclaredStyle::border_inline_end_color_raw},
    {&DeclaredStyle::border_block_start_color, &DeclaredStyle::border_block_start_color_raw},
    {&DeclaredStyle::border_block_end_color, &DeclaredStyle::border_block_end_color_raw},
};

// Covers the logical sides alone, since the physical widths sit in the arrays of d.border_width. A
// BoxSide code therefore maps to row code - 5, and a zero-based slot index to row i - 4.
struct LogicalWidthSlot {
  Length DeclaredStyle::*value;
  DeclaredStyle::OptSide DeclaredStyle::*raw;
};
constexpr LogicalWidthSlot kLogicalWidthSlots[4] = {
    {&DeclaredStyle::border_inline_start_width, &DeclaredStyle::border_inline_start_width_raw},
    {&DeclaredStyle::border_inline_end_width, &DeclaredStyle::border_inline_end_width_raw},
    {&DeclaredStyle::border_block_start_width, &DeclaredStyle::border_block_start_width_raw},
    {&DeclaredStyle::border_block_end_width, &DeclaredStyle::border_block_end_width_raw},
};

// Side numbers 1..4 select one inset; 0 and anything above 4 all four.
template <class F>
void for_inset_sides(std::uint8_t side, F&& f) {
  if (side >= 1 && side <= 4) {
    f(kInsetSlots[side - 1]);
    return;
  }
  for (const InsetSlot& s : kInsetSlots) f(s);
}

}  // namespace

// One side is enough, and a pending text counts as much as a length, so a box whose sides all
// await resolution is still reported as set.
bool BoxSides::is_set() const {
  for (std::size_t i = 0; i < 4; ++i) {
    if (raw[i].has_value() || lengths[i].is_set()) return true;
  }
  return false;
}

// Compares the whole record with an empty one instead of testing fields one by one, so what counts
// as empty is decided by DeclaredStyle::empty() and its equality operator.
bool is_empty(const DeclaredStyle& d) {
  // Constant after its thread-safe first initialisation.
  static const DeclaredStyle kEmpty = DeclaredStyle::empty();
  return d == kEmpty;
}

// Stores a decided text colour. The pending text has to go as well, or an older unresolved
// declaration would remain beside the newer value; lowering the flag likewise cancels an earlier
// revert-layer.
void commit_color_a(DeclaredStyle& d, StyleColor c) {
  d.color = c;
  d.color_raw.reset();
  d.revert_flags[revert_flag::kColor] = 0;
}

void commit_color_b(DeclaredStyle& d, StyleColor c) {
  d.background = c;
  d.background_raw.reset();
  d.revert_flags[revert_flag::kBackgroundColor] = 0;
}

// The mirror of commit_color_a: the typed colour falls back to the default StyleColor, so an
// earlier value cannot be taken for the result while the text waits.
void set_color_pending(DeclaredStyle& d, std::string text) {
  d.color = StyleColor{};
  d.color_raw = std::move(text);
  d.revert_flags[revert_flag::kColor] = 0;
}

void set_background_color_pending(DeclaredStyle& d, std::string text) {
  d.background = StyleColor{};
  d.background_raw = std::move(text);
  d.revert_flags[revert_flag::kBackgroundColor] = 0;
}

void set_width_pending(DeclaredStyle& d, std::string text) {
  d.width = Length::not_set();
  d.width_raw = std::move(text);
  d.revert_flags[revert_flag::kWidth] = 0;
}

void set_height_pending(DeclaredStyle& d, std::string text) {
  d.height = Length::not_set();
  d.height_raw = std::move(text);
  d.revert_flags[revert_flag::kHeight] = 0;
}

// Keeps box_shadow_first equal to the front of the list, or empty for an empty list. The front is
// copied before the list is moved into the record, because the local vector can't be relied on
// afterwards. An empty list is still stored and still cancels a revert-layer.
void set_box_shadow(DeclaredStyle& d, std::vector<ShadowSpec> shadows) {
  if (shadows.empty()) {
    d.box_shadow_first.reset();
  } else {
    d.box_shadow_first = shadows.front();
  }
  d.box_shadow = std::move(shadows);
  d.revert_flags[revert_flag::kBoxShadow] = 0;
}

void set_side_value(DeclaredStyle& d, std::uint8_t side, const Length& value) {
  // An unset value is no declaration: returning here leaves the earlier value, the pending text
  // and the flag of the side as they were.
  if (!value.is_set()) return;
  for_inset_sides(side, [&](const InsetSlot& s) {
    d.*s.value = value;
    (d.*s.raw).reset();
    d.revert_flags[s.flag] = 0;
  });
}

void set_side_text(DeclaredStyle& d, std::uint8_t side, std::string text) {
  for_inset_sides(side, [&](const InsetSlot& s) {
    d.*s.value = Length::not_set();
    // Copied, not moved, because with side 0 this runs four times and a move would leave the later
    // sides without their text.
    d.*s.raw = text;
    d.revert_flags[s.flag] = 0;
  });
}

// Lowers the flags named by a margin or padding property. It relies on the four flags of a group
// being consecutive in the order top, right, bottom, left: "margin-left" matches index 3 and
// clears kMarginTop + 3. A name such as "margin-inline-start" passes the prefix test but matches
// no side, so nothing changes.
void clear_revert_flag(DeclaredStyle& d, bool is_margin, std::string_view property) {
  const std::string_view group = is_margin ? "margin" : "padding";
  const std::size_t first = is_margin ? revert_flag::kMarginTop : revert_flag::kPaddingTop;
  if (property == group) {
    for (std::size_t i = 0; i < 4; ++i) d.revert_flags[first + i] = 0;
    return;
  }
  // The length test comes first so that the index of the hyphen is in range when it is read. It
  // also rejects a bare "margin-", whose 7 characters do not exceed 6 + 1.
  if (property.size() <= group.size() + 1 || property.substr(0, group.size()) != group ||
      property[group.size()] != '-') {
    return;
  }
  constexpr std::string_view kSides[4] = {"top", "right", "bottom", "left"};
  const std::string_view side = property.substr(group.size() + 1);
  for (std::size_t i = 0; i < 4; ++i) {
    if (side == kSides[i]) d.revert_flags[first + i] = 0;
  }
}

// Reverts the decoration colour: value and text are both emptied, leaving the raised flag as the
// sole trace of the declaration.
void set_revert_layer_a(DeclaredStyle& d) {
  d.text_decoration_color = StyleColor{};
  d.text_decoration_color_raw.reset();
  d.revert_flags[revert_flag::kTextDecorationColor] = 1;
}

void set_revert_layer_b(DeclaredStyle& d) {
  d.text_decoration_thickness = DecorationThickness{};
  d.text_decoration_thickness_raw.reset();
  d.revert_flags[revert_flag::kTextDecorationThickness] = 1;
}

// Empties one border colour, or the four physical ones for code 0. With border_color red and no
// side colours, clearing the top first gives all four sides red, empties border_color, then resets
// the top; right, bottom and left stay red. A side that already has its own colour keeps it. The
// expansion happens even for a code that addresses no side.
void clear_border_color_side(DeclaredStyle& d, BoxSide side) {
  // Expand the whole-border colour first so that the other sides keep it.
  if (d.border_color.is_set()) {
    for (std::size_t i = 0; i < 4; ++i) {
      StyleColor& c = d.*kBorderColorSlots[i].value;
      if (!c.is_set()) c = d.border_color;
    }
    d.border_color = StyleColor{};
  }
  if (d.border_color_raw.has_value()) {
    // Taken out into a local, then reset explicitly, so the field ends up empty whatever state a
    // move leaves it in.
    OptText whole = std::move(d.border_color_raw);
    d.border_color_raw.reset();
    // Three sides take copies and the left one, handled last, takes the string itself, which saves
    // one copy.
    for (std::size_t i = 0; i < 3; ++i) {
      OptText& raw = d.*kBorderColorSlots[i].raw;
      if (!raw.has_value()) raw = *whole;
    }
    OptText& left = d.*kBorderColorSlots[3].raw;
    if (!left.has_value()) left = std::move(whole);
  }
  const auto code = static_cast<std::uint8_t>(side);
  auto reset = [&](const ColorSlot& s) {
    d.*s.value = StyleColor{};
    (d.*s.raw).reset();
  };
  if (code == 0) {
    for (std::size_t i = 0; i < 4; ++i) reset(kBorderColorSlots[i]);
  } else if (code <= 8) {
    reset(kBorderColorSlots[code - 1]);
  }
}

// There is no separate whole-border width to expand, so sides can be emptied directly. Codes 1 to
// 4 become indices 0 to 3 of the physical arrays; code 6 becomes row 1 of the logical table,
// inline-end. Codes above 8 change nothing.
void clear_border_width_side(DeclaredStyle& d, BoxSide side) {
  const auto code = static_cast<std::uint8_t>(side);
  auto reset_physical = [&](std::size_t i) {
    d.border_width.lengths[i] = Length::not_set();
    d.border_width.raw[i].reset();
  };
  if (code == 0) {
    for (std::size_t i = 0; i < 4; ++i) reset_physical(i);
  } else if (code <= 4) {
    reset_physical(code - 1);
  } else if (code <= 8) {
    const LogicalWidthSlot& s = kLogicalWidthSlots[code - 5];
    d.*s.value = Length::not_set();
    (d.*s.raw).reset();
  }
}


namespace {

// Revert-layer flags of border side n (BoxSide 1..8) for each group.
constexpr std::size_t kBorderColorFlags[8] = {
    revert_flag::kBorderTopColor,         revert_flag::kBorderRightColor,
    revert_flag::kBorderBottomColor,      revert_flag::kBorderLeftColor,
    revert_flag::kBorderInlineStartColor, revert_flag::kBorderInlineEndColor,
    revert_flag::kBorderBlockStartColor,  revert_flag::kBorderBlockEndColor,
};
// Indexed like border_width_slot and border_width_raw_slot, so entry i must name the same side as
// slot i there: physical sides first, then logical.
constexpr std::size_t kBorderWidthFlags[8] = {
    revert_flag::kBorderTopWidth,         revert_flag::kBorderRightWidth,
    revert_flag::kBorderBottomWidth,      revert_flag::kBorderLeftWidth,
    revert_flag::kBorderInlineStartWidth, revert_flag::kBorderInlineEndWidth,
    revert_flag::kBorderBlockStartWidth,  revert_flag::kBorderBlockEndWidth,
};
constexpr std::size_t kBorderStyleFlags[8] = {
    revert_flag::kBorderTopStyle,         revert_flag::kBorderRightStyle,
    revert_flag::kBorderBottomStyle,      revert_flag::kBorderLeftStyle,
    revert_flag::kBorderInlineStartStyle, revert_flag::kBorderInlineEndStyle,
    revert_flag::kBorderBlockStartStyle,  revert_flag::kBorderBlockEndStyle,
};

// The sides a side code addresses: 1..8 itself, 0 the four physical ones;
// f gets the zero-based slot index. Codes above 8 address nothing.
template <class F>
void for_border_sides(BoxSide side, F&& f) {
  const auto code = static_cast<std::uint8_t>(side);
  if (code == 0) {
    for (std::size_t i = 0; i < 4; ++i) f(i);
  } else if (code <= 8) {
    f(static_cast<std::size_t>(code - 1));
  }
}

// Gives one numbering to two storage layouts: 0 to 3 are array entries, 4 to 7 separate members,
// so 6 reaches row 2, block-start. The index is not checked; for_border_sides passes at most 7.
Length& border_width_slot(DeclaredStyle& d, std::size_t i) {
  if (i < 4) return d.border_width.lengths[i];
  return d.*kLogicalWidthSlots[i - 4].value;
}

DeclaredStyle::OptSide& border_width_raw_slot(DeclaredStyle& d, std::size_t i) {
  if (i < 4) return d.border_width.raw[i];
  return d.*kLogicalWidthSlots[i - 4].raw;
}

// Only the typed style codes are split between an array and separate members. The callers index
// border_style_raw directly with the same 0 to 7.
std::uint8_t& border_style_slot(DeclaredStyle& d, std::size_t i) {
  switch (i) {
    case 4: return d.border_inline_start_style;
    case 5: return d.border_inline_end_style;
    case 6: return d.border_block_start_style;
    case 7: return d.border_block_end_style;
    default: return d.border_style[i];
  }
}

// Logical margin or padding slots, in the order inline-start, inline-end,
// block-start, block-end, with their flags.
struct LogicalBoxSlot {
  Length DeclaredStyle::*value;
  DeclaredStyle::OptSide DeclaredStyle::*raw;
  std::size_t flag;
};
// Row order matters: set_revert_layer_logical_box_side addresses rows 0 and 1 as the inline pair
// and 2 and 3 as the block pair, here and in the padding table.
constexpr LogicalBoxSlot kLogicalMargins[4] = {
    {&DeclaredStyle::margin_inline_start, &DeclaredStyle::margin_inline_start_raw,
     revert_flag::kMarginInlineStart},
    {&DeclaredStyle::margin_inline_end, &DeclaredStyle::margin_inline_end_raw,
     revert_flag::kMarginInlineEnd},
    {&DeclaredStyle::margin_block_start, &DeclaredStyle::margin_block_start_raw,
     revert_flag::kMarginBlockStart},
    {&DeclaredStyle::margin_block_end, &DeclaredStyle::margin_block_end_raw,
     revert_flag::kMarginBlockEnd},
};
constexpr LogicalBoxSlot kLogicalPaddings[4] = {
    {&DeclaredStyle::padding_inline_start, &DeclaredStyle::padding_inline_start_raw,
     revert_flag::kPaddingInlineStart},
    {&DeclaredStyle::padding_inline_end, &DeclaredStyle::padding_inline_end_raw,
     revert_flag::kPaddingInlineEnd},
    {&DeclaredStyle::padding_block_start, &DeclaredStyle::padding_block_start_raw,
     revert_flag::kPaddingBlockStart},
    {&DeclaredStyle::padding_block_end, &DeclaredStyle::padding_block_end_raw,
     revert_flag::kPaddingBlockEnd},
};

// The suffix of `property` after "<group>-", or none when it has another
// prefix.
std::optional<std::string_view> group_suffix(std::string_view property, std::string_view group) {
  if (property.size() <= group.size() + 1 || property.substr(0, group.size()) != group ||
      property[group.size()] != '-') {
    return std::nullopt;
  }
  return property.substr(group.size() + 1);
}

}  // namespace

void set_border_color_side(DeclaredStyle& d, BoxSide side, StyleColor c) {
  // Must precede the clear, which would otherwise spread the whole-border colour over the sides
  // for a code that names none.
  if (static_cast<std::uint8_t>(side) > 8) return;
  clear_border_color_side(d, side);
  // BoxSide::All records the colour both here and on the four physical sides. If a later call sets
  // the top, the clear drops this field while the other three sides keep their colour.
  if (side == BoxSide::All) d.border_color = c;
  for_border_sides(side, [&](std::size_t i) {
    d.*kBorderColorSlots[i].value = c;
    d.revert_flags[kBorderColorFlags[i]] = 0;
  });
}

void set_border_color_side_pending(DeclaredStyle& d, BoxSide side, std::string text) {
  if (static_cast<std::uint8_t>(side) > 8) return;
  clear_border_color_side(d, side);
  for_border_sides(side, [&](std::size_t i) {
    d.*kBorderColorSlots[i].raw = text;
    d.revert_flags[kBorderColorFlags[i]] = 0;
  });
  // Comes after the loop because it moves the string that the loop copies into each side.
  if (side == BoxSide::All) d.border_color_raw = std::move(text);
}

// Here i is a zero-based physical side, not a BoxSide code. Unlike the setters above, it neither
// expands the whole-border colour nor touches the revert flag.
void set_border_color_side_carrier(DeclaredStyle& d, std::size_t i, std::string text) {
  if (i >= 4) return;
  d.*kBorderColorSlots[i].value = StyleColor{};
  d.*kBorderColorSlots[i].raw = std::move(text);
}

// The clear removes any pending text of the side before the value goes in. An unset length is not
// filtered out, unlike in set_side_value: it leaves the side empty and still lowers the flag.
void set_border_width_side(DeclaredStyle& d, BoxSide side, const Length& value) {
  clear_border_width_side(d, side);
  for_border_sides(side, [&](std::size_t i) {
    border_width_slot(d, i) = value;
    d.revert_flags[kBorderWidthFlags[i]] = 0;
  });
}

void set_border_width_side_pending(DeclaredStyle& d, BoxSide side, RawSideText pending) {
  clear_border_width_side(d, side);
  for_border_sides(side, [&](std::size_t i) {
    border_width_raw_slot(d, i) = pending;
    d.revert_flags[kBorderWidthFlags[i]] = 0;
  });
}

// Needs no clear beforehand, since value, text and flag of a side are all overwritten under the
// same index.
void set_border_style_side(DeclaredStyle& d, BoxSide side, std::uint8_t code) {
  for_border_sides(side, [&](std::size_t i) {
    border_style_slot(d, i) = code;
    d.border_style_raw[i].reset();
    d.revert_flags[kBorderStyleFlags[i]] = 0;
  });
}

void set_border_style_side_pending(DeclaredStyle& d, BoxSide side, const std::string& text) {
  for_border_sides(side, [&](std::size_t i) {
    border_style_slot(d, i) = border_style_code::kNotSet;
    d.border_style_raw[i] = text;
    d.revert_flags[kBorderStyleFlags[i]] = 0;
  });
}

// Affects the physical sides alone; the logical widths and the revert flags stay as they are.
void clear_border_widths(DeclaredStyle& d) {
  for (std::size_t i = 0; i < 4; ++i) {
    d.border_width.lengths[i] = Length::not_set();
    d.border_width.raw[i].reset();
  }
}

void set_outline_offset(DeclaredStyle& d, const Length& value) {
  d.outline_offset = value;
  d.outline_offset_raw.reset();
  d.revert_flags[revert_flag::kOutlineOffset] = 0;
}

void set_outline_offset_pending(DeclaredStyle& d, std::string text) {
  d.outline_offset = Length::not_set();
  d.outline_offset_raw = std::move(text);
  d.revert_flags[revert_flag::kOutlineOffset] = 0;
}

// Reverts line, colour, thickness and style together, each with its own flag, so a later
// declaration of one of them can cancel its part alone.
void set_revert_layer_text_decoration(DeclaredStyle& d) {
  d.text_decoration = TextDecorationLine{};
  d.revert_flags[revert_flag::kTextDecorationLine] = 1;
  set_revert_layer_a(d);
  set_revert_layer_b(d);
  d.text_decoration_style = text_decoration_style::kNotSet;
  d.revert_flags[revert_flag::kTextDecorationStyle] = 1;
}

// Wrapping is reverted along with white space, because the CSS white-space shorthand also covers
// text-wrap-mode. text_wrap_style is left alone.
void set_revert_layer_white_space(DeclaredStyle& d) {
  d.white_space = {};
  d.white_space_raw.reset();
  d.revert_flags[revert_flag::kWhiteSpace] = 1;
  d.text_wrap_mode = {};
  d.text_wrap_mode_raw.reset();
  d.revert_flags[revert_flag::kTextWrapMode] = 1;
}

void set_revert_layer_text_justify(DeclaredStyle& d) {
  d.text_justify = {};
  d.text_justify_raw.reset();
  d.revert_flags[revert_flag::kTextJustify] = 1;
}

// Keyword and length are two forms of the same property, so both must go; a length left behind
// would outlive the declaration it came from.
void set_revert_layer_vertical_align(DeclaredStyle& d) {
  d.vertical_align = {};
  d.vertical_align_length = Length::not_set();
  d.vertical_align_raw.reset();
  d.revert_flags[revert_flag::kVerticalAlign] = 1;
}

void set_revert_layer_line_break(DeclaredStyle& d) {
  d.line_break = {};
  d.line_break_raw.reset();
  d.revert_flags[revert_flag::kLineBreak] = 1;
}

void set_revert_layer_hyphens(DeclaredStyle& d) {
  d.hyphens = {};
  d.hyphens_raw.reset();
  d.revert_flags[revert_flag::kHyphens] = 1;
}

void set_revert_layer_list_style_type(DeclaredStyle& d) {
  d.list_style_type = ListStyleTypeValue{};
  d.list_style_symbols.reset();
  d.revert_flags[revert_flag::kListStyleType] = 1;
}

void set_revert_layer_filter(DeclaredStyle& d) {
  d.paint_filter.reset();
  d.paint_filter_raw.reset();
  d.revert_flags[revert_flag::kFilter] = 1;
}

void set_revert_layer_backdrop_filter(DeclaredStyle& d) {
  d.backdrop_filter.reset();
  d.backdrop_filter_raw.reset();
  d.revert_flags[revert_flag::kBackdropFilter] = 1;
}

// The separate copy of the first shadow has to be dropped with the list, keeping the pairing that
// set_box_shadow sets up.
void set_revert_layer_box_shadow(DeclaredStyle& d) {
  d.box_shadow.reset();
  d.box_shadow_first.reset();
  d.revert_flags[revert_flag::kBoxShadow] = 1;
}

void set_revert_layer_text_shadow(DeclaredStyle& d) {
  d.text_shadow = TextShadowValue{};
  d.text_shadow_raw.reset();
  d.revert_flags[revert_flag::kTextShadow] = 1;
}

void set_revert_layer_outline_offset(DeclaredStyle& d) {
  d.outline_offset = Length::not_set();
  d.outline_offset_raw.reset();
  d.revert_flags[revert_flag::kOutlineOffset] = 1;
}

// Returns whether the name was recognised; on false the record is unchanged. "padding-bottom"
// marks index 2 and flag kPaddingTop + 2, while "padding-inline-start" gives false and belongs to
// set_revert_layer_logical_box_side.
bool set_revert_layer_box_side(DeclaredStyle& d, bool is_margin, std::string_view property) {
  const std::string_view group = is_margin ? "margin" : "padding";
  BoxSides& sides = is_margin ? d.margin : d.padding;
  const std::size_t first = is_margin ? revert_flag::kMarginTop : revert_flag::kPaddingTop;
  auto mark = [&](std::size_t i) {
    sides.lengths[i] = Length::not_set();
    sides.raw[i].reset();
    d.revert_flags[first + i] = 1;
  };
  if (property == group) {
    for (std::size_t i = 0; i < 4; ++i) mark(i);
    return true;
  }
  const auto suffix = group_suffix(property, group);
  if (!suffix) return false;
  constexpr std::string_view kSides[4] = {"top", "right", "bottom", "left"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (*suffix == kSides[i]) {
      mark(i);
      return true;
    }
  }
  return false;
}

// A bare "margin" or "padding" has no suffix and gives false, as do the physical sides.
// "margin-inline" marks rows 0 and 1, "margin-block" rows 2 and 3, each row raising its own flag.
bool set_revert_layer_logical_box_side(DeclaredStyle& d, bool is_margin, std::string_view property) {
  const auto suffix = group_suffix(property, is_margin ? "margin" : "padding");
  if (!suffix) return false;
  const LogicalBoxSlot* slots = is_margin ? kLogicalMargins : kLogicalPaddings;
  auto mark = [&](std::size_t i) {
    d.*slots[i].value = Length::not_set();
    (d.*slots[i].raw).reset();
    d.revert_flags[slots[i].flag] = 1;
  };
  if (*suffix == "inline-start") {
    mark(0);
  } else if (*suffix == "inline-end") {
    mark(1);
  } else if (*suffix == "block-start") {
    mark(2);
  } else if (*suffix == "block-end") {
    mark(3);
  } else if (*suffix == "inline") {
    mark(0);
    mark(1);
  } else if (*suffix == "block") {
    mark(2);
    mark(3);
  } else {
    return false;
  }
  return true;
}

// Empties logical insets together with the physical sides they are paired with: inline-start with
// left, inline-end with right, block-start with top, block-end with bottom. Kind 0 takes both
// inline sides, 1 the start, 2 the end, 3 both block sides; other kinds do nothing. Revert flags
// are not changed.
void clear_logical_inset(DeclaredStyle& d, std::uint8_t kind) {
  auto reset = [&](Length& logical, std::size_t physical) {
    logical = Length::not_set();
    d.*kInsetSlots[physical].value = Length::not_set();
    (d.*kInsetSlots[physical].raw).reset();
  };
  // kInsetSlots: 0 top, 1 right, 2 bottom, 3 left.
  switch (kind) {
    case 0:
      reset(d.inset_inline_start, 3);
      reset(d.inset_inline_end, 1);
      break;
    case 1: reset(d.inset_inline_start, 3); break;
    case 2: reset(d.inset_inline_end, 1); break;
    case 3:
      reset(d.inset_block_start, 0);
      reset(d.inset_block_end, 2);
      break;
    default: break;
  }
}

}  // namespace qv::style
