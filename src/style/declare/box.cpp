// Typed appliers of sizes, overflow, positioning, insets, borders and
// outlines.
//
// Logical sizes, insets and border sides keep fields of their own here;
// the cascade maps them onto physical sides by writing mode and direction.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "style/declare/apply.h"
#include "style/declare/detail/appliers.h"
#include "style/declare/detail/typed.h"
#include "style/values/border.h"
#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/value_text.h"

namespace qv::style::declare_detail {

namespace {

namespace cv = css::values;
using cv::PropertyId;
using cv::PropertyValue;
using OptText = DeclaredStyle::OptText;

// --- Sizes -------------------------------------------------------------

struct SizeSlot {
  PropertyId id;
  // Pointers to members, applied to whichever record the applier is handed. The converted length
  // and the text still waiting on var() belong to one property, so code that stores the length has
  // to settle the text as well.
  Length DeclaredStyle::*value;
  OptText DeclaredStyle::*raw;
  bool none_is_auto;  // the max- sizes
};

// Width and height are absent because they keep an earlier value when a new one does not convert,
// while these rows overwrite it. The same table drives both the registration at the end and the
// lookup below, so a new row is picked up by both.
constexpr SizeSlot kClearingSizes[] = {
    {PropertyId::MinWidth, &DeclaredStyle::min_width, &DeclaredStyle::min_width_raw, false},
    {PropertyId::MinHeight, &DeclaredStyle::min_height, &DeclaredStyle::min_height_raw, false},
    {PropertyId::MaxWidth, &DeclaredStyle::max_width, &DeclaredStyle::max_width_raw, true},
    {PropertyId::MaxHeight, &DeclaredStyle::max_height, &DeclaredStyle::max_height_raw, true},
    {PropertyId::InlineSize, &DeclaredStyle::inline_size, &DeclaredStyle::inline_size_raw, false},
    {PropertyId::BlockSize, &DeclaredStyle::block_size, &DeclaredStyle::block_size_raw, false},
    {PropertyId::MinInlineSize, &DeclaredStyle::min_inline_size, &DeclaredStyle::min_inline_size_raw, false},
    {PropertyId::MinBlockSize, &DeclaredStyle::min_block_size, &DeclaredStyle::min_block_size_raw, false},
    {PropertyId::MaxInlineSize, &DeclaredStyle::max_inline_size, &DeclaredStyle::max_inline_size_raw, true},
    {PropertyId::MaxBlockSize, &DeclaredStyle::max_block_size, &DeclaredStyle::max_block_size_raw, true},
};

// Linear scan over the rows. The pointer refers to the constexpr table and stays valid for the
// whole run; null means the property has no row, and the caller must test for it.
const SizeSlot* clearing_size_slot(PropertyId id) {
  for (const SizeSlot& s : kClearingSizes) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// width and height: an unconvertible value (a viewport unit, min-content)
// leaves what an earlier declaration stored.
void apply_width_height(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  // Only a single Amount is read here. A value of another kind leaves the record untouched.
  const auto* a = as<cv::Amount>(value);
  if (a == nullptr) return;
  const Length l = amount_to_length(*a);
  // Tested before any write, so a refused value keeps the old length, its waiting text and its
  // revert flag together.
  if (!l.is_set()) return;
  if (id == PropertyId::Width) {
    d.width = l;
    // The stored length takes over from an earlier pending text and from an earlier revert. If
    // either were left behind, the record would describe two declarations of the same property at
    // once.
    d.width_raw.reset();
    d.revert_flags[revert_flag::kWidth] = 0;
  } else {
    // Reached by any id other than Width, so only Height may share this applier with it.
    d.height = l;
    d.height_raw.reset();
    d.revert_flags[revert_flag::kHeight] = 0;
  }
}

// The minimum, maximum and logical sizes store whatever they convert to.
void apply_clearing_size(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const SizeSlot* s = clearing_size_slot(id);
  const auto* a = as<cv::Amount>(value);
  if (s == nullptr || a == nullptr) return;
  // Stored without an is_set test: a max-width that does not convert replaces an earlier 100px
  // with an unset length, where width would have kept the 100px.
  d.*s->value = amount_to_length(*a, s->none_is_auto);
  (d.*s->raw).reset();
}

// --- Box, overflow and position keywords -------------------------------

void apply_box_sizing(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  if (*k == "content-box") {
    d.box_sizing = DeclaredStyle::NoWide<BoxSizing>::of(BoxSizing::ContentBox);
  } else if (*k == "border-box") {
    d.box_sizing = DeclaredStyle::NoWide<BoxSizing>::of(BoxSizing::BorderBox);
  } else {
    // An unknown keyword leaves here, before the flag is cleared, so a refused declaration changes
    // neither the value nor the revert state.
    return;
  }
  d.revert_flags[revert_flag::kBoxSizing] = 0;
}

// The record knows two states for an axis: 0 lets content show, and 1 covers hidden, clip, scroll
// and auto alike. An unlisted keyword gives nullopt, which callers must test as an optional,
// because the code 0 is a valid answer.
std::optional<std::uint8_t> overflow_code(std::string_view k) {
  if (k == "visible") return std::uint8_t{0};
  if (k == "hidden" || k == "clip" || k == "scroll" || k == "auto") return std::uint8_t{1};
  return std::nullopt;
}

// Sets one axis and leaves the other as it was. Any id but OverflowX falls to the y branch, so
// nothing except the two axis properties may be registered with it.
void apply_overflow_axis(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  const auto code = overflow_code(*k);
  if (!code) return;
  if (id == PropertyId::OverflowX) {
    d.overflow_x = *code;
    d.revert_flags[revert_flag::kOverflowX] = 0;
  } else {
    d.overflow_y = *code;
    d.revert_flags[revert_flag::kOverflowY] = 0;
  }
}

void apply_overflow(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* k = as<cv::Keywords>(value);
  // The empty list has to be refused before names[0] and back() are read below; three or more
  // keywords are no overflow value.
  if (k == nullptr || k->names.empty() || k->names.size() > 2) return;
  const auto x = overflow_code(k->names[0]);
  // With one keyword, back() is names[0] again: hidden gives x 1 and y 1, while hidden visible
  // gives x 1 and y 0.
  const auto y = overflow_code(k->names.back());
  // Both codes are checked before either is stored. One unknown keyword refuses the pair, so this
  // applier does not leave the axes with values from different declarations.
  if (!x || !y) return;
  d.overflow_x = *x;
  d.overflow_y = *y;
  d.revert_flags[revert_flag::kOverflowX] = 0;
  d.revert_flags[revert_flag::kOverflowY] = 0;
}

// Takes clip and ellipsis only. Another keyword returns before the flag is touched, so the earlier
// value or revert stays in force.
void apply_text_overflow(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  if (*k == "clip") {
    d.text_overflow = DeclaredStyle::KeepsWide<TextOverflow>::of(TextOverflow::Clip);
  } else if (*k == "ellipsis") {
    d.text_overflow = DeclaredStyle::KeepsWide<TextOverflow>::of(TextOverflow::Ellipsis);
  } else {
    return;
  }
  d.revert_flags[revert_flag::kTextOverflow] = 0;
}

void apply_position(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  // Each branch below either assigns p or returns, so p has a value by the time it is stored. A
  // new branch has to keep to that.
  Position p;
  if (*k == "static") {
    p = Position::Static;
  } else if (*k == "relative" || *k == "sticky") {
    p = Position::Relative;  // sticky is laid out as relative
  } else if (*k == "absolute") {
    p = Position::Absolute;
  } else if (*k == "fixed") {
    p = Position::Fixed;
  } else {
    return;
  }
  d.position = DeclaredStyle::NoWide<Position>::of(p);
  d.revert_flags[revert_flag::kPosition] = 0;
}

// --- Insets ------------------------------------------------------------

std::uint8_t physical_inset_side(PropertyId id) {
  // Sides count from 1 in the order top, right, bottom, left, the same numbers apply_inset reaches
  // with i + 1. Any other id lands on left, so callers must pass one of the four physical insets.
  switch (id) {
    case PropertyId::Top: return 1;
    case PropertyId::Right: return 2;
    case PropertyId::Bottom: return 3;
    default: return 4;  // left
  }
}

// top, right, bottom, left: set_side_value skips an unconvertible value.
void apply_physical_inset(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* a = as<cv::Amount>(value)) set_side_value(d, physical_inset_side(id), amount_to_length(*a));
}

void apply_inset(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::Amounts>(value);
  if (list == nullptr || list->values.empty()) return;
  // Spreads one to four values over the sides in CSS box order: 1px 2px gives top 1px, right 2px,
  // bottom 1px and left 2px.
  const auto sides = cv::box_sides(list->values);
  // Each side converts on its own, so an inset with one unconvertible value still sets the other
  // sides. The index starts at 0 and the side numbers at 1.
  for (std::uint8_t i = 0; i < 4; ++i) set_side_value(d, static_cast<std::uint8_t>(i + 1), amount_to_length(sides[i]));
}

// Couples the length field of a logical side with the index of its revert flag, so that an applier
// choosing a side cannot pair the value of one side with the flag of another.
struct LogicalInset {
  Length DeclaredStyle::*value;
  std::size_t flag;
};
constexpr LogicalInset kInlineStart{&DeclaredStyle::inset_inline_start, revert_flag::kInsetInlineStart};
constexpr LogicalInset kInlineEnd{&DeclaredStyle::inset_inline_end, revert_flag::kInsetInlineEnd};
constexpr LogicalInset kBlockStart{&DeclaredStyle::inset_block_start, revert_flag::kInsetBlockStart};
constexpr LogicalInset kBlockEnd{&DeclaredStyle::inset_block_end, revert_flag::kInsetBlockEnd};

// Handles one logical side. Unlike the physical insets, the result of the conversion is stored
// even when it is unset, which drops the value of an earlier declaration.
void apply_logical_inset(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Amount>(value);
  if (a == nullptr) return;
  // The last arm takes any id that is left, so it stands for InsetBlockEnd only as long as the
  // registration passes no other property.
  const LogicalInset& s = id == PropertyId::InsetInlineStart ? kInlineStart
                          : id == PropertyId::InsetInlineEnd ? kInlineEnd
                          : id == PropertyId::InsetBlockStart ? kBlockStart
                                                              : kBlockEnd;
  d.revert_flags[s.flag] = 0;
  d.*s.value = amount_to_length(*a);
}

void apply_logical_inset_pair(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::Amounts>(value);
  if (list == nullptr || list->values.empty()) return;
  // The two registered properties differ only in axis; everything below works on the start and end
  // entries chosen here.
  const bool is_inline = id == PropertyId::InsetInline;
  const LogicalInset& start = is_inline ? kInlineStart : kBlockStart;
  const LogicalInset& end = is_inline ? kInlineEnd : kBlockEnd;
  d.revert_flags[start.flag] = 0;
  d.revert_flags[end.flag] = 0;
  // One value serves both ends and two go to start and end in that order: 4px 8px gives start 4px
  // and end 8px. As with the single sides, an unconvertible value is stored as an unset length.
  const auto pair = cv::axis_pair(list->values);
  d.*start.value = amount_to_length(pair[0]);
  d.*end.value = amount_to_length(pair[1]);
}

// --- border-spacing and border-radius ----------------------------------

void apply_border_spacing(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  // The value is read through its serialised text, so the lengths and the count of written pieces
  // below come from the same string.
  const auto text = serialized(value);
  if (!text) return;
  const std::vector<Length> lengths = parse_length_list(*text);
  // This counts the pieces as written, while lengths holds the ones that could be read. Two pieces
  // of which one failed give 2 against 1 and are refused below; by its own size, the surviving
  // length would look like a single value meant for both axes.
  const std::size_t written = split_top_level_whitespace(*text).size();
  // Two values are kept only as a pair: one unconvertible axis must not
  // hand its size to the other.
  if (lengths.empty() || lengths.size() != written || written > 2) return;
  // A single length fills both axes: 3px gives 3px and 3px, while 3px 5px keeps its two values in
  // the written order.
  d.border_spacing = BorderSpacingValue{lengths[0], lengths.size() > 1 ? lengths[1] : lengths[0]};
}

void apply_border_radius(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  const CornerRadii radii = parse_border_radius(*text);
  // The first horizontal radius stands for the whole parse: unset means the text gave no radii. A
  // text that can neither be read nor wait for the element leaves the earlier radii and their
  // pending text alone.
  if (!radii.horizontal[0].is_set()) {
    // Radii only the element can fold wait as their text, as var() ones do.
    if (radius_needs_element_bases(*text)) d.border_radius_raw = std::string(trim_value(*text));
    return;
  }
  d.border_radius = radii;
  d.border_radius_raw.reset();  // a later value wins over an earlier var() one
}

// --- Border sides ------------------------------------------------------

BoxSide side_of(PropertyId id) {
  // Colour, style, width and the one-side shorthand of a side share a case, so the appliers for
  // all of them can recover the side from the id alone. The default stands for the block-end
  // properties and also catches any id without a case.
  switch (id) {
    case PropertyId::BorderTopColor:
    case PropertyId::BorderTopStyle:
    case PropertyId::BorderTopWidth:
    case PropertyId::BorderTop: return BoxSide::Top;
    case PropertyId::BorderRightColor:
    case PropertyId::BorderRightStyle:
    case PropertyId::BorderRightWidth:
    case PropertyId::BorderRight: return BoxSide::Right;
    case PropertyId::BorderBottomColor:
    case PropertyId::BorderBottomStyle:
    case PropertyId::BorderBottomWidth:
    case PropertyId::BorderBottom: return BoxSide::Bottom;
    case PropertyId::BorderLeftColor:
    case PropertyId::BorderLeftStyle:
    case PropertyId::BorderLeftWidth:
    case PropertyId::BorderLeft: return BoxSide::Left;
    case PropertyId::BorderInlineStartColor:
    case PropertyId::BorderInlineStartStyle:
    case PropertyId::BorderInlineStartWidth:
    case PropertyId::BorderInlineStart: return BoxSide::InlineStart;
    case PropertyId::BorderInlineEndColor:
    case PropertyId::BorderInlineEndStyle:
    case PropertyId::BorderInlineEndWidth:
    case PropertyId::BorderInlineEnd: return BoxSide::InlineEnd;
    case PropertyId::BorderBlockStartColor:
    case PropertyId::BorderBlockStartStyle:
    case PropertyId::BorderBlockStartWidth:
    case PropertyId::BorderBlockStart: return BoxSide::BlockStart;
    default: return BoxSide::BlockEnd;
  }
}

// Must keep the order of the array box_sides returns, because the loops below use one index for
// both. With another order, border-color: red blue would reach the wrong edges.
constexpr BoxSide kPhysicalSides[4] = {BoxSide::Top, BoxSide::Right, BoxSide::Bottom, BoxSide::Left};

// The record's border style byte of a line-style keyword.
std::optional<std::uint8_t> border_style_code_of(std::string_view k) {
  // The position in this list is the code that gets stored: solid is 0, dashed 2, none 8 and
  // hidden 9. Inserting or reordering names changes the bytes written to the record.
  static constexpr std::string_view kNames[] = {"solid", "dotted", "dashed", "double", "groove",
                                                "ridge", "inset",  "outset", "none",   "hidden"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (k == kNames[i]) return static_cast<std::uint8_t>(i);
  }
  // Absence needs a state of its own, since 0 already means solid.
  return std::nullopt;
}

void apply_border_side_color(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* c = as<cv::CssColor>(value)) apply_border_color_side(d, side_of(id), *c);
}

void apply_border_color(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::Colors>(value);
  if (list == nullptr || list->values.empty()) return;
  // Two colours alternate around the box: red blue gives top and bottom red, right and left blue.
  // The list is known to be non-empty at this point.
  const auto sides = cv::box_sides(list->values);
  for (std::size_t i = 0; i < 4; ++i) apply_border_color_side(d, kPhysicalSides[i], sides[i]);
}

void apply_border_side_style(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  if (const auto code = border_style_code_of(*k)) set_border_style_side(d, side_of(id), *code);
}

void apply_border_style(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::Keywords>(value);
  if (list == nullptr || list->names.empty()) return;
  const auto sides = cv::box_sides(list->names);
  // Each side is decided alone. A name without a code skips its own side, and the remaining sides
  // are still written.
  for (std::size_t i = 0; i < 4; ++i) {
    if (const auto code = border_style_code_of(sides[i])) set_border_style_side(d, kPhysicalSides[i], *code);
  }
}

void apply_border_side_width(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Amount>(value);
  if (a == nullptr) return;
  // An amount that gives no border width returns an empty optional, and the side keeps the width
  // of an earlier declaration.
  if (const auto w = border_width_from_amount(*a)) set_border_width_side(d, side_of(id), *w);
}

void apply_border_width(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::Amounts>(value);
  if (list == nullptr || list->values.empty()) return;
  const auto sides = cv::box_sides(list->values);
  // As with the styles, a width that does not convert leaves just its own side unchanged.
  for (std::size_t i = 0; i < 4; ++i) {
    if (const auto w = border_width_from_amount(sides[i])) set_border_width_side(d, kPhysicalSides[i], *w);
  }
}

// The colour of a border shorthand, converted without serialising it.
// currentcolor is stored as such, so that the side takes the element's
// colour; colours without a fixed value give nothing.
std::optional<StyleColor> shorthand_color(const cv::CssColor& c) {
  if (c.kind == cv::ColorKind::CurrentColor) return StyleColor::of(StyleColor::Kind::CurrentColor);
  if (const auto rgba = color_from_css_rgba(c)) return record_color(*rgba);
  return std::nullopt;
}

// border and the one-side shorthands: width, colour, style, each part on
// its own (a part that does not convert leaves its fields alone).
void apply_border_shorthand(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto* b = as<cv::BorderValue>(value);
  if (b == nullptr) return;
  // Border has to be caught before side_of is asked, because that switch has no case for it and
  // would answer BlockEnd.
  const BoxSide side = id == PropertyId::Border ? BoxSide::All : side_of(id);
  if (const auto w = border_width_from_amount(b->width)) set_border_width_side(d, side, *w);
  if (const auto c = shorthand_color(b->color)) set_border_color_side(d, side, *c);
  if (const auto code = border_style_code_of(b->style)) set_border_style_side(d, side, *code);
}

// --- Outline -----------------------------------------------------------

void store_outline_width(DeclaredStyle& d, const cv::Amount& amount) {
  // The width, its waiting text and its revert flag change together or not at all.
  if (const auto w = border_width_from_amount(amount)) {
    d.outline_width = *w;
    d.outline_width_raw.reset();
    d.revert_flags[revert_flag::kOutlineWidth] = 0;
  }
}

void store_outline_color(DeclaredStyle& d, const cv::CssColor& color) {
  const StyleColor c = color_from_css(color);
  // A colour that does not convert returns before any field changes, so an earlier outline colour,
  // pending or concrete, survives.
  if (!c.is_set()) return;
  d.outline_color = c;
  d.outline_color_raw.reset();
  d.revert_flags[revert_flag::kOutlineColor] = 0;
}

void store_outline_style(DeclaredStyle& d, std::string_view k) {
  // The order of these branches matters. auto is no border style name and is stored as a solid
  // line. none and hidden do have codes of their own, but the general lookup further down would
  // mark the outline as visible for them.
  if (k == "auto") {
    d.outline_visible = 1;
    d.outline_style = static_cast<std::uint8_t>(LineStyle::Solid);
  } else if (k == "none" || k == "hidden") {
    d.outline_visible = 0;
    // Both keywords end in the one code kNone, so the code 9 that hidden has for borders is not
    // written for an outline.
    d.outline_style = border_style_code::kNone;
  } else if (const auto code = border_style_code_of(k)) {
    d.outline_visible = 1;
    d.outline_style = *code;
  } else {
    return;
  }
  d.outline_style_raw.reset();
  d.revert_flags[revert_flag::kOutlineStyle] = 0;
}

void apply_outline_width(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* a = as<cv::Amount>(value)) store_outline_width(d, *a);
}

void apply_outline_color(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* c = as<cv::CssColor>(value)) store_outline_color(d, *c);
}

void apply_outline_style(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const std::string* k = keyword_of(value)) store_outline_style(d, *k);
}

void apply_outline(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* b = as<cv::BorderValue>(value);
  if (b == nullptr) return;
  // The three stores act independently: a width that does not convert leaves the old width, while
  // the colour and style are still taken. The style store is the one that decides outline_visible.
  store_outline_width(d, b->width);
  store_outline_color(d, b->color);
  store_outline_style(d, b->style);
}

}  // namespace

// Fills the dispatch table slot by slot. The numeric property id is the index, so the table must
// be large enough for the highest id used here. Setting a slot replaces what it held, and the
// slots of properties not named here stay as the caller passed them.
void register_box_appliers(ApplierTable& table) {
  auto set = [&table](PropertyId id, TypedApplier f) { table[static_cast<std::size_t>(id)] = f; };
  set(PropertyId::Width, apply_width_height);
  set(PropertyId::Height, apply_width_height);
  // Registering from the table itself guarantees that apply_clearing_size finds a row for each id
  // it receives through these slots.
  for (const SizeSlot& s : kClearingSizes) set(s.id, apply_clearing_size);
  set(PropertyId::BoxSizing, apply_box_sizing);
  set(PropertyId::Overflow, apply_overflow);
  set(PropertyId::OverflowX, apply_overflow_axis);
  set(PropertyId::OverflowY, apply_overflow_axis);
  set(PropertyId::TextOverflow, apply_text_overflow);
  set(PropertyId::Position, apply_position);
  // Exactly the ids physical_inset_side can tell apart; a further id added here would be treated
  // as left.
  for (PropertyId id : {PropertyId::Top, PropertyId::Right, PropertyId::Bottom, PropertyId::Left}) {
    set(id, apply_physical_inset);
  }
  // The fallback arm in apply_logical_inset relies on this list holding the four logical sides and
  // nothing else.
  for (PropertyId id : {PropertyId::InsetInlineStart, PropertyId::InsetInlineEnd, PropertyId::InsetBlockStart,
                        PropertyId::InsetBlockEnd}) {
    set(id, apply_logical_inset);
  }
  set(PropertyId::InsetInline, apply_logical_inset_pair);
  set(PropertyId::InsetBlock, apply_logical_inset_pair);
  set(PropertyId::Inset, apply_inset);
  set(PropertyId::BorderSpacing, apply_border_spacing);
  // One applier serves the physical and logical sides, because side_of recovers the side from the
  // id. A property added to this list or to the two below needs a case there, or it writes to the
  // block end.
  for (PropertyId id : {PropertyId::BorderTopColor, PropertyId::BorderRightColor, PropertyId::BorderBottomColor,
                        PropertyId::BorderLeftColor, PropertyId::BorderInlineStartColor,
                        PropertyId::BorderInlineEndColor, PropertyId::BorderBlockStartColor,
                        PropertyId::BorderBlockEndColor}) {
    set(id, apply_border_side_color);
  }
  for (PropertyId id : {PropertyId::BorderTopStyle, PropertyId::BorderRightStyle, PropertyId::BorderBottomStyle,
                        PropertyId::BorderLeftStyle, PropertyId::BorderInlineStartStyle,
                        PropertyId::BorderInlineEndStyle, PropertyId::BorderBlockStartStyle,
                        PropertyId::BorderBlockEndStyle}) {
    set(id, apply_border_side_style);
  }
  for (PropertyId id : {PropertyId::BorderTopWidth, PropertyId::BorderRightWidth, PropertyId::BorderBottomWidth,
                        PropertyId::BorderLeftWidth, PropertyId::BorderInlineStartWidth,
                        PropertyId::BorderInlineEndWidth, PropertyId::BorderBlockStartWidth,
                        PropertyId::BorderBlockEndWidth}) {
    set(id, apply_border_side_width);
  }
  set(PropertyId::BorderRadius, apply_border_radius);
  set(PropertyId::BorderColor, apply_border_color);
  set(PropertyId::BorderStyle, apply_border_style);
  set(PropertyId::BorderWidth, apply_border_width);
  // border joins the one-side shorthands because their applier turns it into BoxSide::All and
  // treats the three parts alike.
  for (PropertyId id : {PropertyId::Border, PropertyId::BorderTop, PropertyId::BorderRight, PropertyId::BorderBottom,
                        PropertyId::BorderLeft, PropertyId::BorderInlineStart, PropertyId::BorderInlineEnd,
                        PropertyId::BorderBlockStart, PropertyId::BorderBlockEnd}) {
    set(id, apply_border_shorthand);
  }
  set(PropertyId::Outline, apply_outline);
  set(PropertyId::OutlineColor, apply_outline_color);
  set(PropertyId::OutlineStyle, apply_outline_style);
  set(PropertyId::OutlineWidth, apply_outline_width);
}

}  // namespace qv::style::declare_detail
