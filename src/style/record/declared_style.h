#pragma once
// DeclaredStyle: what one declaration block declares, property by property,
// before anything is known about the element it will style.
//
// Every supported property has a field (or field group), present in every
// record; every field has a not-set state, which `DeclaredStyle::empty`
// stores and which leaves the computed field unchanged when the record is
// applied. Values are never resolved here: inherit, initial, currentcolor,
// relative lengths and var() texts are the cascade's business.
//
// Each property's value, its deferred raw text (the declaration's text while
// it holds var() or color-mix()) and its revert-layer flag describe the last
// declaration of the property: storing a value clears the raw text and the
// flag, storing a raw text leaves the value not set, and a revert-layer
// declaration leaves both cleared and sets the flag. The filter texts are
// the one exception: they are kept beside their parsed values.
//
// Field names equal the ComputedStyle field names of the same property.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "style/record/enums.h"
#include "style/record/revert_flags.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::style {

// A custom-property map: name (with its two leading hyphens, case kept) to
// value. Ordered by name, so nothing that walks a map depends on hashing;
// an empty map allocates nothing.
template <class T>
using CustomMap = std::map<std::string, T, std::less<>>;

// The deferred text of one side of a box property and the factor that the
// resolved length is multiplied by.
struct RawSideText {
  std::string text;
  float factor = 1.0f;
  friend bool operator==(const RawSideText&, const RawSideText&) = default;
};

// The declared form of margin, padding and border widths, each side in the
// order top, right, bottom, left. A side's raw text and its Length are never
// both in use.
struct BoxSides {
  std::array<util::HeapOptional<RawSideText>, 4> raw;
  LengthQuad lengths;  // tag 8 (not set) in an empty record

  bool is_set() const;
  BoxSides clone() const { return *this; }
  friend bool operator==(const BoxSides&, const BoxSides&) = default;
};

// Declared-record side numbers of the physical side operations.
enum class BoxSide : std::uint8_t {
  All = 0,
  Top = 1,
  Right = 2,
  Bottom = 3,
  Left = 4,
  InlineStart = 5,
  InlineEnd = 6,
  BlockStart = 7,
  BlockEnd = 8,
};

// Bits of DeclaredStyle::flex_inherit.
namespace flex_inherit {
inline constexpr std::uint8_t kGrow = 1;
inline constexpr std::uint8_t kShrink = 2;
inline constexpr std::uint8_t kOrder = 4;
}  // namespace flex_inherit

struct DeclaredStyle {
  // Keyword bytes: KeepsWide = the property keeps inherit and initial codes.
  template <class E>
  using KeepsWide = DeclaredKeyword<E, true>;
  template <class E>
  using NoWide = DeclaredKeyword<E, false>;
  // Pending texts are rare: each is a pointer, so that an empty record
  // stays small.
  using OptText = util::HeapOptional<std::string>;
  using OptSide = util::HeapOptional<RawSideText>;

  // Most properties' deferred raw texts sit in their own block below; the
  // often declared ones sit beside their values, so that applying a record
  // reads one place for each.

  // --- Fonts -------------------------------------------------------------
  // The raw texts also carry the marker of a font shorthand holding var().
  FontSizeValue font_size;
  OptText font_size_raw;
  LineHeight line_height;
  OptText line_height_raw;
  FontFamilyValue font_family;
  OptText font_family_raw;
  FontWeightValue font_weight;
  OptText font_weight_raw;
  FontStyleValue font_style;
  OptText font_style_raw;
  KeepsWide<TextTransform> text_transform;  // read with the font style

  // --- Colour, spacing and text layout -----------------------------------
  StyleColor color;
  OptText color_raw;
  StyleColor background;
  OptText background_raw;
  // normal stores 0 pt; so does a text holding var(), which waits in
  // letter_spacing_raw (word_spacing_raw) for the element's custom
  // properties.
  Length letter_spacing;
  Length word_spacing;
  // Shadow, overflow and indent are read together.
  Length text_indent;
  std::uint8_t text_indent_hanging = 0;  // meaningful while text_indent is set
  std::uint8_t text_indent_each_line = 0;
  KeepsWide<TextOverflow> text_overflow;
  TextShadowValue text_shadow;
  OptText text_shadow_raw;
  TabSize tab_size;
  NoWide<TextAlign> text_align;
  KeepsWide<TextAlignLast> text_align_last;
  KeepsWide<TextJustify> text_justify;
  OptText text_justify_raw;
  KeepsWide<TextWrapMode> text_wrap_mode;
  KeepsWide<TextWrapStyle> text_wrap_style;
  KeepsWide<WordBreak> word_break;
  KeepsWide<LineBreak> line_break;
  KeepsWide<Hyphens> hyphens;
  HyphenateCharacterValue hyphenate_character;
  KeepsWide<Direction> direction;
  KeepsWide<WritingMode> writing_mode;
  NoWide<VerticalAlign> vertical_align;
  Length vertical_align_length;  // with vertical_align Baseline; NotSet for a keyword

  // --- Text decoration ---------------------------------------------------
  TextDecorationLine text_decoration;
  std::uint8_t text_decoration_style = text_decoration_style::kNotSet;
  StyleColor text_decoration_color;
  DecorationThickness text_decoration_thickness;
  UnderlineOffset text_underline_offset;
  TextUnderlinePosition text_underline_position;

  // --- Display and positioning -------------------------------------------
  KeepsWide<Display> display;
  KeepsWide<Visibility> visibility;
  NoWide<Position> position;
  std::optional<std::int32_t> z_index;  // auto stores 0
  NoWide<BoxSizing> box_sizing;
  // The raw text also carries the marker of a white-space shorthand.
  KeepsWide<WhiteSpace> white_space;
  OptText white_space_raw;

  // --- Sizes (logical sizes mapped by the writing mode in the cascade) ---
  Length width, height;
  Length min_width, max_width, min_height, max_height;
  Length inline_size, block_size;
  Length min_inline_size, min_block_size, max_inline_size, max_block_size;

  // --- Margins, paddings, insets -----------------------------------------
  BoxSides margin;
  Length margin_inline_start, margin_inline_end, margin_block_start, margin_block_end;
  BoxSides padding;
  Length padding_inline_start, padding_inline_end, padding_block_start, padding_block_end;
  // Per logical margin or padding side (inline-start, inline-end,
  // block-start, block-end): the physical sides (bit 0 top, 1 right,
  // 2 bottom, 3 left) declared after it in this block, which win over it
  // when the side maps onto them.
  std::array<std::uint8_t, 4> margin_logical_yields{};
  std::array<std::uint8_t, 4> padding_logical_yields{};
  Length inset_left, inset_top, inset_right, inset_bottom;
  Length inset_inline_start, inset_inline_end, inset_block_start, inset_block_end;

  // --- Overflow: 0 visible, 1 hidden (hidden, clip, scroll, auto), 2 not set
  std::uint8_t overflow_x = kByteNotSet;
  std::uint8_t overflow_y = kByteNotSet;
  std::uint8_t overflow_inline = kByteNotSet;
  std::uint8_t overflow_block = kByteNotSet;

  // --- Borders and outline -----------------------------------------------
  BoxSides border_width;
  Length border_inline_start_width, border_inline_end_width, border_block_start_width,
      border_block_end_width;
  // top, right, bottom, left; codes of border_style_code.
  std::array<std::uint8_t, 4> border_style{border_style_code::kNotSet, border_style_code::kNotSet,
                                           border_style_code::kNotSet, border_style_code::kNotSet};
  std::uint8_t border_inline_start_style = border_style_code::kNotSet;
  std::uint8_t border_inline_end_style = border_style_code::kNotSet;
  std::uint8_t border_block_start_style = border_style_code::kNotSet;
  std::uint8_t border_block_end_style = border_style_code::kNotSet;
  // border-style or a border shorthand holding var(): each side's carrier
  // text (top, right, bottom, left, inline-start, inline-end, block-start,
  // block-end).
  std::array<OptText, 8> border_style_raw;
  StyleColor border_color;  // all four sides at once
  OptText border_color_raw;
  StyleColor border_top_color, border_right_color, border_bottom_color, border_left_color;
  OptText border_top_color_raw, border_right_color_raw, border_bottom_color_raw, border_left_color_raw;
  StyleColor border_inline_start_color, border_inline_end_color, border_block_start_color,
      border_block_end_color;
  // Written as a whole; not set while horizontal[0] is not set.
  CornerRadii border_radius;
  // A border-radius holding var(), read once the custom properties are known.
  OptText border_radius_raw;
  Length outline_width;
  Length outline_offset;
  std::uint8_t outline_style = kOutlineStyleNotSet;
  StyleColor outline_color;
  std::uint8_t outline_visible = kFlagNotSet;

  // --- Background, shadows, compositing, filters -------------------------
  std::optional<std::vector<BackgroundPaint>> background_layers;  // first on top
  util::HeapOptional<BackgroundPaint> background_paint;
  std::optional<std::vector<BackgroundSize>> background_sizes;
  std::optional<std::vector<BackgroundPosition>> background_positions;
  std::optional<std::vector<BackgroundRepeat>> background_repeats;
  std::optional<std::vector<BlendMode>> background_blend_modes;
  std::optional<std::vector<std::uint8_t>> background_origins;  // background_box codes
  std::optional<std::vector<std::uint8_t>> background_clips;
  std::optional<std::vector<ShadowSpec>> box_shadow;
  util::HeapOptional<ShadowSpec> box_shadow_first;  // absent when box_shadow is empty
  OpacityValue opacity;
  NoWide<BlendMode> mix_blend_mode;
  IsolationValue isolation = IsolationValue::NotSet;
  util::HeapOptional<PaintFilterSpec> paint_filter;     // parsed against 12 pt
  util::HeapOptional<PaintFilterSpec> backdrop_filter;  // parsed against 12 pt
  std::uint8_t will_change_backdrop_root = kFlagNotSet;
  std::uint8_t mask_backdrop_root = kFlagNotSet;
  ClipPathValue clip_path;

  // --- Transforms and replaced content -----------------------------------
  TransformListValue transform_list;
  TransformListValue translate;
  TransformListValue rotate;
  TransformListValue scale;
  TransformOriginValue transform_origin;
  KeepsWide<ObjectFit> object_fit;
  ObjectPositionValue object_position;

  // --- Flex and grid -----------------------------------------------------
  KeepsWide<FlexDirection> flex_direction;
  KeepsWide<FlexWrap> flex_wrap;
  KeepsWide<JustifyContent> justify_content;
  KeepsWide<JustifyContent> align_content;
  KeepsWide<AlignItems> align_items;
  NoWide<AlignSelf> align_self;
  std::optional<float> flex_grow;
  std::optional<float> flex_shrink;
  Length flex_basis;  // Inherit and Initial kept as such
  std::optional<std::int32_t> order;
  // flex_inherit bits: the property is declared inherit (its value above is
  // then not set).
  std::uint8_t flex_inherit = 0;
  Length gap;  // normal stores 0 pt
  std::optional<std::uint64_t> grid_columns, grid_rows;
  std::optional<std::uint64_t> grid_column_start, grid_row_start;

  // --- Tables ------------------------------------------------------------
  std::uint8_t border_collapse = kByteNotSet;  // 0 collapse, 1 separate
  BorderSpacingValue border_spacing;
  NoWide<CaptionSide> caption_side;
  std::uint8_t table_layout = kByteNotSet;  // 0 auto, 1 fixed
  std::uint8_t empty_cells = kByteNotSet;   // 0 show, 1 hide

  // --- Container queries -------------------------------------------------
  std::uint8_t container_type = container_type::kNotSet;
  ContainerNamesValue container_names;

  // --- List markers ------------------------------------------------------
  ListStyleTypeValue list_style_type;
  util::HeapOptional<AnonymousListStyleSymbols> list_style_symbols;  // counts while list_style_type is set
  KeepsWide<ListStylePosition> list_style_position;
  StyleImage list_style_image;

  // --- Generated content and counters ------------------------------------
  ContentValue content;
  QuotesValue quotes;
  std::optional<std::vector<CounterEntry>> counter_reset;
  std::optional<std::vector<CounterEntry>> counter_increment;
  std::optional<std::vector<CounterEntry>> counter_set;

  // --- Pagination --------------------------------------------------------
  NoWide<BreakValue> break_before;
  NoWide<BreakValue> break_after;
  NoWide<BreakInside> break_inside;
  LineCountValue orphans;
  LineCountValue widows;

  // --- Deferred raw texts ------------------------------------------------
  // text_wrap_* also carry those of the white-space and text-wrap shorthands.
  OptText hyphens_raw, hyphenate_character_raw, line_break_raw;
  OptText text_wrap_mode_raw, text_wrap_style_raw;
  OptText vertical_align_raw;
  OptText text_decoration_color_raw, text_decoration_thickness_raw, text_underline_offset_raw,
      text_underline_position_raw;
  OptText width_raw, height_raw, min_width_raw, max_width_raw, min_height_raw, max_height_raw;
  OptText inline_size_raw, block_size_raw, min_inline_size_raw, min_block_size_raw,
      max_inline_size_raw, max_block_size_raw;
  OptText inset_left_raw, inset_top_raw, inset_right_raw, inset_bottom_raw;
  OptText border_inline_start_color_raw, border_inline_end_color_raw, border_block_start_color_raw,
      border_block_end_color_raw;
  OptText outline_offset_raw, outline_width_raw, outline_style_raw, outline_color_raw;
  OptText letter_spacing_raw, word_spacing_raw;
  // text-indent as written (its keywords too), read once the element's
  // font and page are known.
  OptText text_indent_raw;
  OptText transform_raw, translate_raw, rotate_raw, scale_raw;
  OptText flex_basis_raw, gap_raw;
  // Raw side texts of the logical sides (the physical ones sit in BoxSides).
  OptSide border_inline_start_width_raw, border_inline_end_width_raw, border_block_start_width_raw,
      border_block_end_width_raw;
  OptSide margin_inline_start_raw, margin_inline_end_raw, margin_block_start_raw,
      margin_block_end_raw;
  OptSide padding_inline_start_raw, padding_inline_end_raw, padding_block_start_raw,
      padding_block_end_raw;
  // Kept beside paint_filter and backdrop_filter, re-parsed by the cascade
  // against the element's own font sizes.
  OptText paint_filter_raw, backdrop_filter_raw;

  // --- Custom properties -------------------------------------------------
  // Every declared custom property is in custom_raw and in one further map
  // (two for a colour: custom_colors with custom_alphas).
  CustomMap<std::string> custom_raw;
  CustomMap<Color> custom_colors;
  CustomMap<float> custom_alphas;
  CustomMap<std::string> custom_texts;
  CustomMap<Length> custom_lengths;
  CustomMap<FontFamilyList> custom_font_lists;

  // --- Revert-layer flags, indexed by revert_flag::k* --------------------
  RevertFlags revert_flags{};

  // A record declaring nothing. Allocates nothing.
  static DeclaredStyle empty() { return DeclaredStyle{}; }
  // An independent deep copy (font names stay shared immutable strings).
  DeclaredStyle clone() const { return *this; }

  friend bool operator==(const DeclaredStyle&, const DeclaredStyle&) = default;
};

// True when the record declares nothing: every field not set, every raw
// text none, every map empty and no revert-layer flag set.
bool is_empty(const DeclaredStyle& d);

// --- Setters that keep value, raw text and revert-layer flag consistent ---

// color := c; its raw text dropped; its flag cleared.
void commit_color_a(DeclaredStyle& d, StyleColor c);
// background colour := c; its raw text dropped; its flag cleared.
void commit_color_b(DeclaredStyle& d, StyleColor c);
// value := not set; raw text := text; flag cleared.
void set_color_pending(DeclaredStyle& d, std::string text);
void set_background_color_pending(DeclaredStyle& d, std::string text);
void set_width_pending(DeclaredStyle& d, std::string text);
void set_height_pending(DeclaredStyle& d, std::string text);

// box_shadow := shadows and box_shadow_first := a copy of the first entry
// (absent for an empty list); the box-shadow flag cleared.
void set_box_shadow(DeclaredStyle& d, std::vector<ShadowSpec> shadows);

// Physical insets by side number: 1 top, 2 right, 3 bottom, 4 left; 0 or
// any number above 4 all four. A not-set value changes nothing; otherwise the
// side's value := value, its raw text dropped, its flag cleared.
void set_side_value(DeclaredStyle& d, std::uint8_t side, const Length& value);
// The side's value := not set, raw text := text (a copy per side for all
// four), flag cleared.
void set_side_text(DeclaredStyle& d, std::uint8_t side, std::string text);

// Clears the flag of the physical margin (is_margin) or padding side named by
// `property` ("margin-top" .. "margin-left", "margin"; likewise padding);
// any other property, logical ones included, changes nothing.
void clear_revert_flag(DeclaredStyle& d, bool is_margin, std::string_view property);

// Revert-layer markers of text-decoration-color (a) and
// text-decoration-thickness (b): value not set, raw text dropped, flag set.
void set_revert_layer_a(DeclaredStyle& d);
void set_revert_layer_b(DeclaredStyle& d);

// Resets one border colour side (value not set, raw text dropped, flags
// untouched), first expanding the whole-border colour: a set border_color
// is copied into each physical side that is not set and becomes not set,
// and its raw text is handed to the physical sides without one. Side 0
// resets all four physical sides, 5..8 the logical sides.
void clear_border_color_side(DeclaredStyle& d, BoxSide side);
// Resets one border width side (0 all four physical sides, 5..8 logical).
void clear_border_width_side(DeclaredStyle& d, BoxSide side);

// --- Border side setters ---------------------------------------------------
// Each clears the revert-layer flag of every side it writes (side 0: the
// four physical flags) and, before writing, resets its side with the side
// clearers above, so that a stored value never sits beside a pending text.

// Sides 1..8: that side's colour := c. Side 0: the whole-border slot and
// the four physical sides := c.
void set_border_color_side(DeclaredStyle& d, BoxSide side, StyleColor c);
// Sides 1..8: that side's pending text := text, its colour not set. Side 0:
// the whole-border slot and each physical side get their own copy.
void set_border_color_side_pending(DeclaredStyle& d, BoxSide side, std::string text);
// Sides 1..8: that side's width := value. Side 0: the four physical sides.
void set_border_width_side(DeclaredStyle& d, BoxSide side, const Length& value);
// The pending colour text of physical side i (0 top, 1 right, 2 bottom,
// 3 left) alone, replacing what the side held.
void set_border_color_side_carrier(DeclaredStyle& d, std::size_t i, std::string text);
// Sides 1..8: that side's pending width := pending, its width not set.
// Side 0: each physical side gets its own copy.
void set_border_width_side_pending(DeclaredStyle& d, BoxSide side, RawSideText pending);
// Sides 1..8: that side's style byte := code, its carrier dropped. Side 0:
// the four physical sides.
void set_border_style_side(DeclaredStyle& d, BoxSide side, std::uint8_t code);
// Sides 1..8: that side's style carrier := text, its style byte not set.
// Side 0: each physical side gets its own copy.
void set_border_style_side_pending(DeclaredStyle& d, BoxSide side, const std::string& text);
// The four physical widths not set and their pending widths dropped; flags
// untouched.
void clear_border_widths(DeclaredStyle& d);
// outline-offset := value (pending text dropped, flag cleared), or its
// pending text := text (offset not set, flag cleared).
void set_outline_offset(DeclaredStyle& d, const Length& value);
void set_outline_offset_pending(DeclaredStyle& d, std::string text);

// --- Revert-layer markers ----------------------------------------------------
// Each makes the named slots not set, drops their pending (or kept) texts
// and sets their flags.

// text-decoration: the line, colour, thickness and style; four flags.
void set_revert_layer_text_decoration(DeclaredStyle& d);
// white-space: white_space and text_wrap_mode; two flags.
void set_revert_layer_white_space(DeclaredStyle& d);
void set_revert_layer_text_justify(DeclaredStyle& d);
void set_revert_layer_vertical_align(DeclaredStyle& d);
void set_revert_layer_line_break(DeclaredStyle& d);
void set_revert_layer_hyphens(DeclaredStyle& d);
// list-style-type with its symbols.
void set_revert_layer_list_style_type(DeclaredStyle& d);
// filter and backdrop-filter, each with the text kept beside it.
void set_revert_layer_filter(DeclaredStyle& d);
void set_revert_layer_backdrop_filter(DeclaredStyle& d);
// box-shadow: the list and its first entry.
void set_revert_layer_box_shadow(DeclaredStyle& d);
void set_revert_layer_text_shadow(DeclaredStyle& d);
void set_revert_layer_outline_offset(DeclaredStyle& d);
// The physical margin (is_margin) or padding side named by `property`
// ("margin-top" .. "margin-left", or "margin" for all four; likewise
// padding). True when the property belongs to the group; any other
// property, logical ones included, changes nothing and gives false.
bool set_revert_layer_box_side(DeclaredStyle& d, bool is_margin, std::string_view property);
// The logical margin or padding sides: "-block-start", "-block-end",
// "-inline-start", "-inline-end", and "-block" / "-inline" for both sides
// of the axis. Physical fields are never touched. True when the property
// belongs to the group.
bool set_revert_layer_logical_box_side(DeclaredStyle& d, bool is_margin, std::string_view property);

// Resets logical insets together with the physical sides they stand for,
// with those sides' pending texts; flags untouched. Kind 0: both inline
// sides (with left and right); 1: inline-start (left); 2: inline-end
// (right); 3: both block sides (with top and bottom). Other kinds change
// nothing.
void clear_logical_inset(DeclaredStyle& d, std::uint8_t kind);

}  // namespace qv::style
