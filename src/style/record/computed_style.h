#pragma once
// ComputedStyle: the finished style of one element or pseudo-element. Every
// rendered property has exactly one field in its final form (no not-set
// states, no CSS-wide keywords), except the deferred raw texts and the
// custom-property maps, which carry what is decided only once the element's
// custom properties are known.
//
// Invariants: enumerated fields hold valid variant codes; `overflow` is
// Hidden exactly when overflow_x or overflow_y is hidden; while
// text_decoration_color_current is true, text_decoration_color equals color;
// font_name is never empty. The record owns its strings and lists; the font
// names, the family list and the quotes are shared immutable values and the
// custom-property maps are shared copy-on-write.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "style/record/declared_style.h"
#include "style/record/enums.h"
#include "style/record/shared_custom_map.h"
#include "style/record/values.h"
#include "util/heap_optional.h"

namespace qv::style {

struct TextStyle;

struct ComputedStyle {
  ComputedStyle() = default;

  // The members come in three blocks: the inherited values a child copies
  // from its parent, the other values held in place, and every member that
  // owns heap storage. Building a child reads one short run of the parent,
  // and copying or freeing a style visits the owners' few lines only.

  // --- Inherited values (copied by child_of) -----------------------------
  Visibility visibility = Visibility::Visible;
  TextTransform text_transform = TextTransform::None;
  bool text_indent_hanging = false;
  bool text_indent_each_line = false;
  std::uint16_t font_weight = 400;
  FontStyleValue font_style = FontStyleValue::normal();
  Pt font_size;
  Pt root_font_size;  // the base of rem: the root element's font size
  LineHeight line_height = LineHeight::normal();
  Pt letter_spacing;
  Pt word_spacing;
  Color color;
  TextAlign text_align = TextAlign::Start;
  TextAlignLast text_align_last = TextAlignLast::Auto;
  TextJustify text_justify = TextJustify::Auto;
  WhiteSpace white_space = WhiteSpace::Normal;
  Length text_indent = Length::zero();
  TabSize tab_size = TabSize::of_spaces(8.0f);  // a length kind or Spaces
  TextWrapMode text_wrap_mode = TextWrapMode::Wrap;
  TextWrapStyle text_wrap_style = TextWrapStyle::Auto;
  WordBreak word_break = WordBreak::Normal;
  LineBreak line_break = LineBreak::Auto;
  Hyphens hyphens = Hyphens::Manual;
  Direction direction = Direction::Ltr;
  WritingMode writing_mode = WritingMode::HorizontalTb;
  VerticalAlign vertical_align = VerticalAlign::Baseline;
  // A vertical-align given as a length or a percentage (of the line-height)
  // raises the box by it; vertical_align is then Baseline. NotSet for a
  // keyword.
  Length vertical_align_length = Length::not_set();
  TextDecorationLine text_decoration = TextDecorationLine::none();
  TextUnderlinePosition text_underline_position = TextUnderlinePosition::auto_();
  ListStyleType list_style_type = ListStyleType::Auto;
  ListStylePosition list_style_position = ListStylePosition::Outside;
  Color text_decoration_color;  // a child starts from the parent's `color`
  UnderlineOffset text_underline_offset = UnderlineOffset::of(UnderlineOffset::kAuto);
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  JustifyContent justify_content = JustifyContent::FlexStart;
  JustifyContent align_content = JustifyContent::FlexStart;
  AlignItems align_items = AlignItems::Stretch;
  CaptionSide caption_side = CaptionSide::Top;
  std::uint8_t empty_cells = 0;  // 0 show, non-zero hide
  std::int32_t order = 0;
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  Length flex_basis = Length::auto_();
  Length gap = Length::zero();
  BackgroundPosition object_position;  // centre, centre
  std::uint64_t orphans = 2;
  std::uint64_t widows = 2;

  // --- Values a child starts afresh --------------------------------------
  // Box, position and display.
  Display display = Display::Inline;
  Position position = Position::Static;
  BoxSizing box_sizing = BoxSizing::ContentBox;
  std::uint8_t overflow_x = 0;  // 0 visible, 1 hidden
  std::uint8_t overflow_y = 0;
  Overflow overflow = Overflow::Visible;
  std::uint8_t container_type = container_type::kNormal;  // 0..3
  TextOverflow text_overflow = TextOverflow::Clip;
  std::int32_t z_index = 0;
  Length width = Length::auto_();
  Length height = Length::auto_();
  Length max_width = Length::auto_();
  Length min_width = Length::auto_();
  Length min_height = Length::auto_();
  Length max_height = Length::auto_();
  LengthQuad margin{Length::zero(), Length::zero(), Length::zero(), Length::zero()};   // t r b l
  LengthQuad padding{Length::zero(), Length::zero(), Length::zero(), Length::zero()};  // t r b l
  Length inset_left = Length::auto_();
  Length inset_top = Length::auto_();
  Length inset_right = Length::auto_();
  Length inset_bottom = Length::auto_();
  // Decoration.
  std::uint8_t text_decoration_style = text_decoration_style::kSolid;
  bool text_decoration_color_current = true;  // follows `color`
  DecorationThickness text_decoration_thickness = DecorationThickness::of(DecorationThickness::kAuto);
  // Colours, borders, outline and effects.
  std::optional<Color> background;
  // t r b l. Initial until a width is given: the border finishing makes it
  // medium on a side that has a line style and 0 pt on one that has none.
  LengthQuad border_width{Length::initial(), Length::initial(), Length::initial(), Length::initial()};
  // top, right, bottom, left; codes of border_style_code (LineStyle, none, hidden).
  std::array<std::uint8_t, 4> border_style{border_style_code::kNone, border_style_code::kNone,
                                           border_style_code::kNone, border_style_code::kNone};
  std::optional<Color> border_color;
  std::optional<Color> border_top_color, border_right_color, border_bottom_color, border_left_color;
  CornerRadii border_radius{{Length::zero(), Length::zero(), Length::zero(), Length::zero()},
                            {Length::zero(), Length::zero(), Length::zero(), Length::zero()}};
  std::uint8_t border_collapse = 1;  // 0 collapse, 1 separate
  std::uint8_t outline_style = static_cast<std::uint8_t>(LineStyle::Solid);
  bool outline_visible = false;
  BlendMode mix_blend_mode = BlendMode::Normal;
  bool isolation = false;
  bool will_change_backdrop_root = false;
  bool mask_backdrop_root = false;
  GeometryBox clip_path_box = GeometryBox::BorderBox;
  std::array<Length, 2> border_spacing{Length::zero(), Length::zero()};  // horizontal, vertical
  Length outline_width = Length::points(Pt::from_milli(1500));
  Length outline_offset = Length::zero();
  std::optional<Color> outline_color;
  float opacity = 1.0f;
  std::array<Length, 2> transform_origin{Length::percent(0.5f), Length::percent(0.5f)};
  // Flex, grid, tables and pagination.
  AlignSelf align_self = AlignSelf::Auto;
  ObjectFit object_fit = ObjectFit::Fill;
  std::uint8_t table_layout = 0;  // 0 auto, 1 fixed
  BreakValue break_before = BreakValue::Auto;
  BreakValue break_after = BreakValue::Auto;
  BreakInside break_inside = BreakInside::Auto;
  std::optional<std::uint64_t> grid_columns, grid_rows;
  std::optional<std::uint64_t> grid_column_start, grid_row_start;

  // --- Owners of heap storage, inherited ---------------------------------
  SharedFamilyList font_family;  // shared; replaced whole, never edited
  SharedString font_name;  // the primary family
  std::optional<std::string> hyphenate_character;  // none = auto
  std::vector<ShadowSpec> text_shadow;
  std::optional<std::string> list_style_marker;
  std::optional<AnonymousListStyleSymbols> list_style_symbols;
  std::optional<std::string> list_style_image;
  std::optional<BackgroundPaint> list_style_image_paint;
  SharedQuoteList quotes = default_quote_list();  // shared like font_family
  // Custom properties: a child starts sharing its parent's maps, copied on
  // its first change.
  SharedCustomMap<std::string> custom_raw;
  SharedCustomMap<Color> custom_colors;  // blended over white
  SharedCustomMap<float> custom_alphas;  // 0..1
  SharedCustomMap<Length> custom_lengths;
  SharedCustomMap<FontFamilyList> custom_font_lists;
  SharedCustomMap<std::string> custom_texts;

  // --- Owners of heap storage, started afresh -----------------------------
  std::vector<std::string> container_names;
  std::optional<BackgroundPaint> background_paint;
  std::vector<BackgroundPaint> background_layers;
  std::vector<BackgroundSize> background_sizes;
  std::vector<BackgroundPosition> background_positions;
  std::vector<BackgroundRepeat> background_repeats;
  std::vector<BlendMode> background_blend_modes;
  std::vector<std::uint8_t> background_origins;  // background_box codes
  std::vector<std::uint8_t> background_clips;
  std::vector<ShadowSpec> box_shadow;
  util::HeapOptional<ShadowSpec> box_shadow_first;
  std::optional<PaintFilterSpec> paint_filter;
  std::optional<PaintFilterSpec> backdrop_filter;
  util::HeapOptional<ClipPathShape> clip_path;  // none; BoxOnly = a reference box alone
  util::HeapOptional<InsetRect> clip_path_inset;
  TransformList transform;  // translate, rotate, scale, transform_list joined
  TransformList translate;
  TransformList rotate;
  TransformList scale;
  TransformList transform_list;
  std::optional<std::string> content_text;
  std::optional<std::vector<ContentItem>> content_items;
  std::vector<CounterEntry> counter_reset;
  std::vector<CounterEntry> counter_increment;
  std::vector<CounterEntry> counter_set;

  // Deferred raw texts (none when nothing is pending): font_size_raw and
  // line_height_raw stay pending until they resolve; every other text is
  // taken before it is resolved, whether or not it resolves.
  using OptText = util::HeapOptional<std::string>;
  OptText font_size_raw, line_height_raw;
  OptText color_raw;
  OptText background_raw;
  OptText border_color_raw, border_top_color_raw, border_right_color_raw, border_bottom_color_raw,
      border_left_color_raw;
  OptText text_decoration_color_raw, text_decoration_thickness_raw, text_underline_offset_raw,
      text_underline_position_raw;
  OptText text_shadow_raw;
  OptText line_break_raw;
  OptText font_family_raw, font_weight_raw, font_style_raw;
  OptText width_raw, height_raw, min_width_raw, min_height_raw, max_width_raw, max_height_raw;
  OptText text_justify_raw, hyphens_raw, hyphenate_character_raw;
  OptText text_wrap_mode_raw, text_wrap_style_raw, white_space_raw;
  OptText vertical_align_raw;
  OptText translate_raw, rotate_raw, scale_raw, transform_raw;
  OptText outline_offset_raw, outline_width_raw, outline_style_raw, outline_color_raw;
  OptText letter_spacing_raw, word_spacing_raw;
  OptText text_indent_raw;
  // Radii holding lengths only the element can fold, as written out.
  OptText border_radius_raw;
  OptText inset_left_raw, inset_top_raw, inset_right_raw, inset_bottom_raw;
  OptText flex_basis_raw, gap_raw;

  // References of margin, padding and border-width sides (top, right,
  // bottom, left) and the carriers of border-style sides, waiting for the
  // element's final custom properties, so that a later rule's --name
  // reaches them; a later declaration of the side drops its reference.
  // Resolved once the cascade of the element is done.
  struct PendingBoxRefs {
    using Side = util::HeapOptional<RawSideText>;
    std::array<Side, 4> margin, padding, border_width;
    std::array<util::HeapOptional<std::string>, 4> border_style;
    friend bool operator==(const PendingBoxRefs&, const PendingBoxRefs&) = default;
  };
  util::HeapOptional<PendingBoxRefs> box_refs;

  // The document root's starting style: one shared "Helvetica" as family
  // and font name, font_size and root_font_size both `base_font_size`, every
  // other field at its root value. Registered custom-property initials are
  // the cascade's to add.
  static ComputedStyle root(Pt base_font_size);
  // A child's starting style: the inherited fields copied from `parent`
  // (shared font names shared), the others at their child-start values,
  // text_decoration_color = parent.color, no pending raw texts, the six maps
  // shared with the parent.
  static ComputedStyle child_of(const ComputedStyle& parent);

  // An independent copy (the per-layer snapshot of the cascade): changing
  // either leaves the other as it was. The shared font names and the
  // copy-on-write custom-property maps, the family list and the quotes gain
  // a reference.
  ComputedStyle clone() const { return *this; }

  // The run style of text in this element.
  TextStyle text_style() const;

  // The style as one compact JSON object (the "style" of a css.computed
  // record). Defined with the dump (style/resolve/style_dump.cpp).
  std::string dump_json() const;

  friend bool operator==(const ComputedStyle&, const ComputedStyle&) = default;

 private:
  // child_of's form: the inherited fields built straight from the parent's
  // rather than defaulted first and assigned after.
  struct ChildStart {};
  ComputedStyle(ChildStart, const ComputedStyle& parent);
};

}  // namespace qv::style
