// Typed appliers of flex, alignment, gaps, grid placement, margins,
// paddings, fonts and vertical-align.
//
// Flex and grid values are reduced to the few codes the record holds (two
// directions, two wrap modes, six content alignments, a track count, a
// start line).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "style/declare/detail/appliers.h"
#include "style/declare/detail/typed.h"
#include "style/values/flex_keywords.h"
#include "style/values/font_size.h"
#include "style/values/font_values.h"
#include "style/values/grid.h"
#include "style/values/length.h"

namespace qv::style::declare_detail {

namespace {

namespace cv = css::values;
using cv::PropertyId;
using cv::PropertyValue;

// Stores parsed CSS values into the layout and font fields of a DeclaredStyle, one property at a
// time. Control enters through the table that register_flex_font_appliers fills, which leads from
// a property id to its applier. An applier asks for the value form it understands and returns with
// the record untouched when it gets another. The store helpers are shared by longhands and
// shorthands, so both write a field in the same way. Many stores also clear a raw text, an inherit
// bit or a revert flag kept beside the field, so declarations must be applied in order, the
// winning one last.
bool is_finite(float v) { return std::isfinite(v); }

// --- Flex --------------------------------------------------------------

void apply_flex_direction(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  // Without a keyword there is nothing to map and the direction already in the record stays.
  // Reversal is not kept: row-reverse is stored exactly as row and column-reverse as column.
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  if (*k == "row" || *k == "row-reverse") {
    d.flex_direction = DeclaredFlexDirection::of(FlexDirection::Row);
  } else if (*k == "column" || *k == "column-reverse") {
    d.flex_direction = DeclaredFlexDirection::of(FlexDirection::Column);
  }
}

void apply_flex_wrap(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const std::string* k = keyword_of(value);
  if (k == nullptr) return;
  // wrap-reverse loses its reversal as well; what survives is whether lines may wrap. An unknown
  // keyword changes nothing.
  if (*k == "nowrap") {
    d.flex_wrap = DeclaredFlexWrap::of(FlexWrap::NoWrap);
  } else if (*k == "wrap" || *k == "wrap-reverse") {
    d.flex_wrap = DeclaredFlexWrap::of(FlexWrap::Wrap);
  }
}

void apply_flex_flow(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  const FlexFlowCodes codes = parse_flex_flow(*text);
  // The shorthand writes two fields, so both codes must be there before either is stored. A text
  // that yields only a direction leaves the old direction and the old wrap mode standing together.
  if (!codes.direction.is_set() || !codes.wrap.is_set()) return;
  d.flex_direction = codes.direction;
  d.flex_wrap = codes.wrap;
}

void apply_flex_factor(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  // Serves flex-grow and flex-shrink. The id picks the field and, further down, the inherit bit,
  // and the two choices must stay in step. NaN and infinity are turned away before anything is
  // written.
  const auto* n = as<cv::Number>(value);
  if (n == nullptr || !is_finite(n->value)) return;
  (id == PropertyId::FlexGrow ? d.flex_grow : d.flex_shrink) = n->value;
  // A plain number ends an earlier inherit of this factor only, so the other bits of the mask must
  // survive. The cast brings the widened result of ~ back to a byte.
  d.flex_inherit &= static_cast<std::uint8_t>(~(id == PropertyId::FlexGrow ? flex_inherit::kGrow : flex_inherit::kShrink));
}

// Used by flex-basis and flex. The length and the reset belong together: without the reset an
// older raw basis would stay beside the new length.
void store_flex_basis(DeclaredStyle& d, const Length& basis) {
  d.flex_basis = basis;
  d.flex_basis_raw.reset();
}

void apply_flex_basis(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* a = as<cv::Amount>(value)) store_flex_basis(d, amount_to_length(*a));
}

void apply_flex(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* f = as<cv::FlexValue>(value);
  if (f == nullptr) return;
  // The three parts are judged one by one. With grow 2, shrink NaN and a basis of 10px, the grow
  // and the basis are stored, while the old shrink and its inherit bit remain.
  if (is_finite(f->grow)) {
    d.flex_grow = f->grow;
    d.flex_inherit &= static_cast<std::uint8_t>(~flex_inherit::kGrow);
  }
  if (is_finite(f->shrink)) {
    d.flex_shrink = f->shrink;
    d.flex_inherit &= static_cast<std::uint8_t>(~flex_inherit::kShrink);
  }
  const Length basis = amount_to_length(f->basis);
  // A basis that converts to no length leaves both the earlier basis and its raw form in place.
  if (basis.is_set()) store_flex_basis(d, basis);
}

void apply_order(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* i = as<cv::Integer>(value)) {
    // order shares the inherit mask with the two flex factors, so only its own bit may be cleared.
    d.order = static_cast<std::int32_t>(i->value);
    d.flex_inherit &= static_cast<std::uint8_t>(~flex_inherit::kOrder);
  }
}

// --- Alignment ---------------------------------------------------------

std::optional<JustifyContent> distribution(std::string_view k) {
  // Maps the keywords that justify-content and align-content have in common. No result means the
  // keyword is unknown here, and both callers then leave their field alone.
  if (k == "space-between") return JustifyContent::SpaceBetween;
  if (k == "space-around") return JustifyContent::SpaceAround;
  if (k == "space-evenly") return JustifyContent::SpaceEvenly;
  if (k == "center") return JustifyContent::Center;
  if (k == "end" || k == "flex-end") return JustifyContent::FlexEnd;
  // normal and stretch get no separate result: they pack at the start like start and flex-start.
  if (k == "normal" || k == "start" || k == "flex-start" || k == "stretch") return JustifyContent::FlexStart;
  return std::nullopt;
}

void apply_justify_content(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Alignment>(value);
  if (a == nullptr) return;
  // left and right fold onto the start: the flex layout has no physical
  // justification.
  const auto code = a->keyword == "left" || a->keyword == "right" ? std::optional(JustifyContent::FlexStart)
                                                                  : distribution(a->keyword);
  // baseline gives no code here and keeps the earlier justification, whereas align-content accepts
  // it.
  if (code) d.justify_content = DeclaredJustifyContent::of(*code);
}

void apply_align_content(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Alignment>(value);
  if (a == nullptr) return;
  // baseline is settled before the shared lookup because only this property takes it. left and
  // right get no special case, so distribution finds no match and nothing is stored.
  const auto code = a->keyword == "baseline" ? std::optional(JustifyContent::FlexStart) : distribution(a->keyword);
  if (code) d.align_content = DeclaredJustifyContent::of(*code);
}

void apply_align_items(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Alignment>(value);
  if (a == nullptr) return;
  const std::string& k = a->keyword;
  // Declared without a value: each branch below either assigns it or returns, and a new branch
  // must do one of the two before the store.
  AlignItems code;
  if (k == "normal" || k == "baseline" || k == "start" || k == "self-start" || k == "flex-start") {
    code = AlignItems::FlexStart;
  } else if (k == "end" || k == "self-end" || k == "flex-end") {
    code = AlignItems::FlexEnd;
  } else if (k == "center") {
    code = AlignItems::Center;
  } else if (k == "stretch") {
    code = AlignItems::Stretch;
  } else {
    return;
  }
  d.align_items = DeclaredAlignItems::of(code);
}

void apply_align_self(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Alignment>(value);
  if (a == nullptr) return;
  const std::string& k = a->keyword;
  AlignSelf code;
  // normal goes with auto here, while align-items puts it with the start group. baseline folds
  // onto the start in both.
  if (k == "auto" || k == "normal") {
    code = AlignSelf::Auto;
  } else if (k == "baseline" || k == "start" || k == "self-start" || k == "flex-start") {
    code = AlignSelf::FlexStart;
  } else if (k == "end" || k == "self-end" || k == "flex-end") {
    code = AlignSelf::FlexEnd;
  } else if (k == "center") {
    code = AlignSelf::Center;
  } else if (k == "stretch") {
    code = AlignSelf::Stretch;
  } else {
    return;
  }
  d.align_self = DeclaredAlignSelf::of(code);
}

void apply_place_content(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  const PlaceContentCodes codes = parse_place_content(*text);
  // The align half decides. Without it nothing is stored, even if a justify half was read; with
  // it, a missing justify half keeps the earlier justify_content.
  if (!codes.align_content.is_set()) return;
  d.align_content = codes.align_content;
  if (codes.justify_content.is_set()) d.justify_content = codes.justify_content;
}

void apply_place_items(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  // The reader gives back one code, for align_items, so this shorthand stores nothing for
  // justify-items. An unset code must not overwrite an earlier alignment.
  const DeclaredAlignItems code = parse_place_items(*text);
  if (code.is_set()) d.align_items = code;
}

void apply_place_self(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  const DeclaredAlignSelf code = parse_place_self(*text);
  if (code.is_set()) d.align_self = code;
}

// --- Gaps --------------------------------------------------------------

// The record keeps one gap for rows and columns; gap uses its row value.
void store_gap(DeclaredStyle& d, const cv::Amount& a) {
  // normal becomes a zero length before any conversion. An amount that converts to no length
  // leaves the earlier gap and its raw form.
  const Length l = a.is_keyword("normal") ? Length::zero() : amount_to_length(a);
  if (!l.is_set()) return;
  d.gap = l;
  d.gap_raw.reset();
}

void apply_row_column_gap(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  // row-gap and column-gap both end here and write the same field, so the one applied last
  // decides: row-gap 4px followed by column-gap 8px leaves 8px for both directions.
  if (const auto* a = as<cv::Amount>(value)) store_gap(d, *a);
}

void apply_gap(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* list = as<cv::Amounts>(value);
  // front() needs at least one value, hence the check for an empty list. Of gap: 10px 20px, 10px
  // is stored and 20px is dropped.
  if (list != nullptr && !list->values.empty()) store_gap(d, list->values.front());
}

// --- Grid --------------------------------------------------------------

std::optional<std::uint64_t> as_line(std::optional<std::int32_t> line) {
  if (!line) return std::nullopt;
  return static_cast<std::uint64_t>(*line);
}

void apply_grid_template(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  (id == PropertyId::GridTemplateColumns ? d.grid_columns : d.grid_rows) = parse_grid_template_tracks(*text);
}

void apply_grid_start(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  // The whole-axis properties share this code with the start longhands, and an id that is not one
  // of the two column ids counts as a row. The result is assigned even when no line was read,
  // which clears an earlier start line; grid-area below keeps it instead.
  const bool column = id == PropertyId::GridColumnStart || id == PropertyId::GridColumn;
  (column ? d.grid_column_start : d.grid_row_start) = as_line(parse_grid_line(*text));
}

void apply_grid_area(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto text = serialized(value);
  if (!text) return;
  // The pair comes row first, as grid-area is written: 2 / 3 gives row start 2 and column start 3.
  // Each half is stored on its own, so an absent one keeps its earlier line.
  const auto [row, column] = parse_grid_line_pair(*text);
  if (row) d.grid_row_start = as_line(row);
  if (column) d.grid_column_start = as_line(column);
}

// --- Margins and paddings ----------------------------------------------

// One side slot: its Length, its pending reference and its flag.
struct SideRef {
  // The pointers lead into the DeclaredStyle given to physical_side or logical_side, so a SideRef
  // must not outlive that record.
  Length* value;
  DeclaredStyle::OptSide* raw;
  std::uint8_t* flag;
};

SideRef physical_side(DeclaredStyle& d, bool is_margin, std::size_t i) {
  // i runs top, right, bottom, left and must be 0 to 3, as it indexes the arrays directly. The
  // four revert flags must lie in that same order: i = 2 for a margin reaches the flag at
  // kMarginTop + 2.
  BoxSides& sides = is_margin ? d.margin : d.padding;
  const std::size_t first = is_margin ? revert_flag::kMarginTop : revert_flag::kPaddingTop;
  return SideRef{&sides.lengths[i], &sides.raw[i], &d.revert_flags[first + i]};
}

// Logical sides by index: 0 inline-start, 1 inline-end, 2 block-start,
// 3 block-end.
SideRef logical_side(DeclaredStyle& d, bool is_margin, std::size_t i) {
  // Logical sides are separate fields rather than an array, so each index is spelled out. default
  // stands for index 3 and gives every path a result.
  auto& f = d.revert_flags;
  if (is_margin) {
    switch (i) {
      case 0: return {&d.margin_inline_start, &d.margin_inline_start_raw, &f[revert_flag::kMarginInlineStart]};
      case 1: return {&d.margin_inline_end, &d.margin_inline_end_raw, &f[revert_flag::kMarginInlineEnd]};
      case 2: return {&d.margin_block_start, &d.margin_block_start_raw, &f[revert_flag::kMarginBlockStart]};
      default: return {&d.margin_block_end, &d.margin_block_end_raw, &f[revert_flag::kMarginBlockEnd]};
    }
  }
  switch (i) {
    case 0: return {&d.padding_inline_start, &d.padding_inline_start_raw, &f[revert_flag::kPaddingInlineStart]};
    case 1: return {&d.padding_inline_end, &d.padding_inline_end_raw, &f[revert_flag::kPaddingInlineEnd]};
    case 2: return {&d.padding_block_start, &d.padding_block_start_raw, &f[revert_flag::kPaddingBlockStart]};
    default: return {&d.padding_block_end, &d.padding_block_end_raw, &f[revert_flag::kPaddingBlockEnd]};
  }
}

// A side's stored length replaces an earlier pending reference of the same
// side: a later declaration must win over an earlier var() one.
void store_side(const SideRef& s, const cv::Amount& a) {
  *s.value = amount_to_length(a);
  s.raw->reset();
}

// Relies on the margin ids being one unbroken run from MarginTop to Margin, both ends included.
// The callers take a false result to mean padding, so only ids of these two families may be passed
// in.
bool is_margin_id(PropertyId id) {
  return static_cast<std::size_t>(id) >= static_cast<std::size_t>(PropertyId::MarginTop) &&
         static_cast<std::size_t>(id) <= static_cast<std::size_t>(PropertyId::Margin);
}

// Which sides one margin or padding property writes, in order.
enum class SideGroup : std::uint8_t { Top, Bottom, Left, Right, BlockStart, BlockEnd, InlineStart, InlineEnd, Block, Inline, All };

SideGroup side_group(PropertyId id) {
  // The margin and padding ids run in the same order.
  const std::size_t base = static_cast<std::size_t>(is_margin_id(id) ? PropertyId::MarginTop : PropertyId::PaddingTop);
  // The distance from the first id of the family is the enumerator: MarginBlockStart lies 4 past
  // MarginTop, and SideGroup::BlockStart is 4.
  return static_cast<SideGroup>(static_cast<std::size_t>(id) - base);
}

// These pin the id layout that side_group counts on: each shorthand lies 10 past its top longhand,
// and the block-start margin 4 past MarginTop. Two ids swapped between the checked points would
// still build, so such a change must be made in SideGroup too.
static_assert(static_cast<std::size_t>(PropertyId::Margin) - static_cast<std::size_t>(PropertyId::MarginTop) ==
              static_cast<std::size_t>(SideGroup::All));
static_assert(static_cast<std::size_t>(PropertyId::Padding) - static_cast<std::size_t>(PropertyId::PaddingTop) ==
              static_cast<std::size_t>(SideGroup::All));
static_assert(static_cast<std::size_t>(PropertyId::MarginBlockStart) - static_cast<std::size_t>(PropertyId::MarginTop) ==
              static_cast<std::size_t>(SideGroup::BlockStart));

void apply_margin_padding(PropertyId id, const PropertyValue& value, DeclaredStyle& d) {
  const bool is_margin = is_margin_id(id);
  const SideGroup group = side_group(id);
  // Serves the eight single-side properties. If the value is not one Amount, the flag, the length
  // and the reference all stay.
  auto one = [&](const SideRef& s) {
    if (const auto* a = as<cv::Amount>(value)) {
      *s.flag = 0;
      store_side(s, *a);
    }
  };
  // The numbers are slot indexes, not enumerator values: SideGroup runs top, bottom, left, right,
  // but the slots run top, right, bottom, left.
  switch (group) {
    case SideGroup::Top: one(physical_side(d, is_margin, 0)); return;
    case SideGroup::Right: one(physical_side(d, is_margin, 1)); return;
    case SideGroup::Bottom: one(physical_side(d, is_margin, 2)); return;
    case SideGroup::Left: one(physical_side(d, is_margin, 3)); return;
    case SideGroup::InlineStart: one(logical_side(d, is_margin, 0)); return;
    case SideGroup::InlineEnd: one(logical_side(d, is_margin, 1)); return;
    case SideGroup::BlockStart: one(logical_side(d, is_margin, 2)); return;
    case SideGroup::BlockEnd: one(logical_side(d, is_margin, 3)); return;
    default: break;
  }
  const auto* list = as<cv::Amounts>(value);
  if (list == nullptr || list->values.empty()) return;
  if (group == SideGroup::All) {
    // The expansion must follow the slot order. CSS reads margin: 1px 2px as 1, 2, 1, 2 for top,
    // right, bottom, left.
    const auto sides = cv::box_sides(list->values);
    for (std::size_t i = 0; i < 4; ++i) *physical_side(d, is_margin, i).flag = 0;
    for (std::size_t i = 0; i < 4; ++i) store_side(physical_side(d, is_margin, i), sides[i]);
    return;
  }
  // Only Block and Inline get this far. logical_side has the inline pair at 0 and 1 and the block
  // pair at 2 and 3, so start + 1 is the end side of the same axis.
  const std::size_t start = group == SideGroup::Inline ? 0 : 2;
  const auto pair = cv::axis_pair(list->values);
  *logical_side(d, is_margin, start).flag = 0;
  *logical_side(d, is_margin, start + 1).flag = 0;
  store_side(logical_side(d, is_margin, start), pair[0]);
  store_side(logical_side(d, is_margin, start + 1), pair[1]);
}

// --- Fonts -------------------------------------------------------------

void store_font_weight(DeclaredStyle& d, const cv::Amount& weight) {
  // The weight is read back from its serialised form; if there is none, the earlier weight and its
  // raw form both stay.
  const auto text = cv::serialize_amount(weight);
  if (!text) return;
  // Stored as read, so a weight the reader refuses leaves the field not set.
  d.font_weight = parse_font_weight(*text);
  d.font_weight_raw.reset();
}

std::optional<FontSizeValue> font_size_of(const cv::Amount& size) {
  struct Named {
    std::string_view name;
    std::int64_t milli_points;
  };
  // Sizes are thousandths of a point: medium is 12000, that is 12 pt or 16 CSS pixels.
  static constexpr Named kSizes[] = {{"xx-small", 6750}, {"x-small", 7500}, {"small", 9750},
                                     {"medium", 12000},  {"large", 13500},  {"x-large", 18000},
                                     {"xx-large", 24000}, {"xxx-large", 30000}};
  FontSizeValue v;
  if (size.kind == cv::Amount::Kind::Keyword) {
    // In CSS these two are relative to the parent's size, which is not known here, so a factor is
    // kept instead of points.
    if (size.keyword == "smaller" || size.keyword == "larger") {
      v.kind = FontSizeValue::Kind::Scale;
      v.factor = size.keyword == "smaller" ? kFactorSmaller : kFactorLarger;
      return v;
    }
    for (const Named& n : kSizes) {
      if (size.keyword == n.name) {
        v.kind = FontSizeValue::Kind::Absolute;
        v.size = Pt::from_milli(n.milli_points);
        return v;
      }
    }
    return std::nullopt;
  }
  // A bare number is no font size, so only lengths go on from here.
  if (size.kind != cv::Amount::Kind::Length) return std::nullopt;
  v = font_size_from_css(size.length);
  if (!v.is_set()) return std::nullopt;
  return v;
}

// A font size or line height only the element can fold (2ex) waits as its
// text, as a var() text does.
bool keep_face_sized_text(DeclaredStyle::OptText& raw, const cv::Amount& a) {
  // raw is written only after both tests have passed, so a false result tells the caller that
  // nothing changed.
  if (a.kind != cv::Amount::Kind::Length || !font_length_waits_for_element(a.length)) return false;
  auto text = cv::serialize_amount(a);
  if (!text) return false;
  raw = std::move(*text);
  return true;
}

void store_font_size(DeclaredStyle& d, const cv::Amount& size) {
  // There are three outcomes. A size that converts replaces the field and drops the text; one that
  // must wait keeps its text and unsets the field; any other leaves both alone. Field and text
  // therefore do not contradict each other.
  if (const auto v = font_size_of(size)) {
    d.font_size = *v;
    d.font_size_raw.reset();
  } else if (keep_face_sized_text(d.font_size_raw, size)) {
    d.font_size = FontSizeValue{};
  }
}

void store_line_height(DeclaredStyle& d, const cv::Amount& a) {
  LineHeight v;
  switch (a.kind) {
    case cv::Amount::Kind::Keyword:
      if (a.keyword != "normal") return;
      v = LineHeight::normal();
      break;
    case cv::Amount::Kind::Number:
      // >= also refuses a NaN.
      if (!(a.number >= 0.0f) || !is_finite(a.number)) return;
      // Zero is accepted and gets here; infinity passes the >= test and is stopped by is_finite.
      v = LineHeight::of_number(a.number);
      break;
    case cv::Amount::Kind::Length:
      v = line_height_from_css(a.length);
      if (!v.is_set()) {
        // The return below skips the reset at the end, which would throw away the text just kept.
        // A length that is refused and does not wait either leaves the earlier line height
        // standing.
        if (keep_face_sized_text(d.line_height_raw, a)) d.line_height = LineHeight{};
        return;
      }
      break;
  }
  d.line_height = v;
  d.line_height_raw.reset();
}

// The oblique angle in hundredths of a degree, within -90..90 degrees.
std::optional<std::int16_t> oblique_angle(const cv::Angle& angle) {
  // Every unit is first brought to degrees: 0.25turn and 100grad both become 90.
  float degrees = angle.value;
  switch (angle.unit) {
    case css::AngleUnit::Deg: break;
    case css::AngleUnit::Rad: degrees = angle.value * 57.2957763671875f; break;
    case css::AngleUnit::Grad: degrees = angle.value * 180.0f / 200.0f; break;
    case css::AngleUnit::Turn: degrees = angle.value * 360.0f; break;
  }
  if (std::isnan(degrees)) return std::nullopt;
  // Clamping before the cast keeps the result within 16 bits, between -9000 and 9000. An infinite
  // angle lands on the nearer end, so NaN is the one input refused.
  degrees = degrees < -90.0f ? -90.0f : (degrees > 90.0f ? 90.0f : degrees);
  // A cast alone would cut toward zero: 1rad is about 57.2958 degrees and must give 5730, not
  // 5729.
  const float hundredths = std::round(degrees * 100.0f);
  return static_cast<std::int16_t>(hundredths);
}

void store_font_style(DeclaredStyle& d, const cv::FontStyleValue& s) {
  // Built aside and assigned only when complete, so an unknown keyword or a NaN angle leaves the
  // earlier style and its raw form.
  FontStyleValue v;
  if (s.keyword == "normal") {
    v.kind = FontStyleValue::Kind::Normal;
  } else if (s.keyword == "italic") {
    v.kind = FontStyleValue::Kind::Italic;
  } else if (s.keyword == "oblique") {
    const auto angle = oblique_angle(s.angle);
    if (!angle) return;
    v.kind = FontStyleValue::Kind::Oblique;
    v.angle = *angle;
  } else {
    return;
  }
  d.font_style = v;
  d.font_style_raw.reset();
}

void store_font_family(DeclaredStyle& d, const cv::FontFamilyList& list) {
  FontFamilyValue v = font_family_from_css(list);
  if (!v.is_set()) return;
  d.font_family = std::move(v);
  d.font_family_raw.reset();
}

void apply_font_weight(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* a = as<cv::Amount>(value)) store_font_weight(d, *a);
}

void apply_font_size(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* a = as<cv::Amount>(value)) store_font_size(d, *a);
}

void apply_line_height(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* a = as<cv::Amount>(value)) store_line_height(d, *a);
}

void apply_font_style(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* s = as<cv::FontStyleValue>(value)) store_font_style(d, *s);
}

void apply_font_family(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  if (const auto* f = as<cv::FontFamilyList>(value)) store_font_family(d, *f);
}

// Part by part; a part that does not convert is skipped alone. Stretch
// and variant-caps have no field.
void apply_font(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* f = as<cv::FontValue>(value);
  if (f == nullptr) return;
  // The five helpers write separate fields and read nothing back from the record, so none depends
  // on the one before it.
  store_font_size(d, f->size);
  store_line_height(d, f->line_height);
  store_font_style(d, f->style);
  store_font_weight(d, f->weight);
  store_font_family(d, f->family);
}

void apply_vertical_align(PropertyId, const PropertyValue& value, DeclaredStyle& d) {
  const auto* a = as<cv::Amount>(value);
  if (a == nullptr) return;
  VerticalAlign code = VerticalAlign::Baseline;  // lengths and percentages
  // Stays not set for a keyword, so that storing middle after an earlier vertical-align: 4px also
  // removes the old offset.
  Length length = Length::not_set();
  if (a->kind != cv::Amount::Kind::Keyword) {
    length = amount_to_length(*a);
    if (!length.is_set()) return;
  } else {
    static constexpr std::pair<std::string_view, VerticalAlign> kNames[] = {
        {"baseline", VerticalAlign::Baseline}, {"sub", VerticalAlign::Sub},
        {"super", VerticalAlign::Super},       {"text-top", VerticalAlign::TextTop},
        {"top", VerticalAlign::Top},           {"middle", VerticalAlign::Middle},
        {"text-bottom", VerticalAlign::TextBottom}, {"bottom", VerticalAlign::Bottom},
    };
    // Baseline is both the starting code and a real match, so code alone cannot tell that the
    // lookup failed. Without this flag an unknown keyword would be stored as baseline.
    bool found = false;
    for (const auto& [name, c] : kNames) {
      if (a->keyword == name) {
        code = c;
        found = true;
        break;
      }
    }
    if (!found) return;
  }
  // Nothing is written before this point, so a refused value leaves the four fields consistent
  // with each other.
  d.vertical_align = DeclaredStyle::NoWide<VerticalAlign>::of(code);
  d.vertical_align_length = length;
  d.vertical_align_raw.reset();
  d.revert_flags[revert_flag::kVerticalAlign] = 0;
}

}  // namespace

void register_flex_font_appliers(ApplierTable& table) {
  auto set = [&table](PropertyId id, TypedApplier f) { table[static_cast<std::size_t>(id)] = f; };
  set(PropertyId::FlexDirection, apply_flex_direction);
  set(PropertyId::FlexWrap, apply_flex_wrap);
  set(PropertyId::FlexFlow, apply_flex_flow);
  set(PropertyId::FlexGrow, apply_flex_factor);
  set(PropertyId::FlexShrink, apply_flex_factor);
  set(PropertyId::FlexBasis, apply_flex_basis);
  set(PropertyId::Flex, apply_flex);
  set(PropertyId::Order, apply_order);
  set(PropertyId::FlexOrder, apply_order);
  set(PropertyId::AlignContent, apply_align_content);
  set(PropertyId::JustifyContent, apply_justify_content);
  set(PropertyId::PlaceContent, apply_place_content);
  set(PropertyId::AlignSelf, apply_align_self);
  set(PropertyId::PlaceSelf, apply_place_self);
  set(PropertyId::AlignItems, apply_align_items);
  set(PropertyId::PlaceItems, apply_place_items);
  set(PropertyId::RowGap, apply_row_column_gap);
  set(PropertyId::ColumnGap, apply_row_column_gap);
  set(PropertyId::Gap, apply_gap);
  set(PropertyId::GridTemplateColumns, apply_grid_template);
  set(PropertyId::GridTemplateRows, apply_grid_template);
  set(PropertyId::GridRowStart, apply_grid_start);
  set(PropertyId::GridColumnStart, apply_grid_start);
  set(PropertyId::GridRow, apply_grid_start);
  set(PropertyId::GridColumn, apply_grid_start);
  set(PropertyId::GridArea, apply_grid_area);
  // One applier serves both families. The loop needs the ids from MarginTop to Padding to be an
  // unbroken run: any other property placed among them would get this applier too.
  for (std::size_t i = static_cast<std::size_t>(PropertyId::MarginTop);
       i <= static_cast<std::size_t>(PropertyId::Padding); ++i) {
    table[i] = apply_margin_padding;
  }
  set(PropertyId::FontWeight, apply_font_weight);
  set(PropertyId::FontSize, apply_font_size);
  set(PropertyId::FontFamily, apply_font_family);
  set(PropertyId::FontStyle, apply_font_style);
  set(PropertyId::LineHeight, apply_line_height);
  set(PropertyId::Font, apply_font);
  set(PropertyId::VerticalAlign, apply_vertical_align);
}

}  // namespace qv::style::declare_detail
