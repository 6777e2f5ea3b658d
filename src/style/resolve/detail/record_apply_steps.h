#pragma once
// The steps of cascade_from, shared by the files that hold them. Internal to
// style/resolve.

#include <optional>
#include <string>

#include "style/resolve/record_apply.h"

namespace qv::style::detail {

// One bit per skippable step of cascade_from (RecordSteps), in step order;
// the text, layout and box steps are split into their parts, so a record
// declaring one property of a group reads only that part of the record.
// Parts that are rarely declared share a bit: each is a no-op without its
// own fields, so running one beside another changes nothing.
enum RecordStep : RecordSteps {
  kStepFontSize = 1u << 0,
  kStepLineHeight = 1u << 1,
  kStepColor = 1u << 2,
  kStepBackgroundColor = 1u << 3,
  kStepBackgroundAndFont = 1u << 4,
  kStepFontWeight = 1u << 5,
  // The text step: font style and text transform; the transform parts and
  // their join; the decoration line; the decoration colour, thickness,
  // style and underline; text shadow, overflow and indent.
  kStepFontStyle = 1u << 6,
  kStepTransforms = 1u << 7,
  kStepDecorationLine = 1u << 8,
  kStepDecorationRest = 1u << 9,
  kStepShadowAndIndent = 1u << 10,
  kStepQuotesContent = 1u << 11,
  kStepLists = 1u << 12,
  kStepSpacing = kSpacingRecordStep,
  // The layout step: tab size, breaks, line counts, direction and writing
  // mode; margins; paddings; sizes; text alignment and justification;
  // hyphens, wrapping and vertical-align.
  kStepLayoutFlow = 1u << 14,
  kStepMargins = 1u << 15,
  kStepPaddings = 1u << 16,
  kStepLayoutSizes = 1u << 17,
  kStepTextAlign = 1u << 18,
  kStepWrapping = 1u << 19,
  // The box step, one bit per part (or pair of rare parts) in its order.
  kStepBorderWidths = 1u << 20,
  kStepBorderColors = 1u << 21,         // the whole-border and physical sides
  kStepBorderLogicalColors = 1u << 22,  // the logical sides
  kStepBorderStyles = 1u << 23,
  kStepOutlineAndTable = 1u << 24,
  kStepShadowEffectsClip = 1u << 25,  // box shadow, effects, containers and clip
  kStepDisplay = 1u << 26,            // white space .. box sizing
  kStepInsets = 1u << 27,
  kStepFlexGridOverflow = 1u << 28,  // flex and grid, overflow and object
  kStepCustom = 1u << 29,
  // The box shorthands' var() texts: margins, paddings and border widths.
  kStepBoxRefs = 1u << 30,
  // Any logical side of margin, padding or border width: without it the
  // margin, padding and border-width parts read the physical sides alone,
  // sparing the record's lines of logical sides.
  kStepLogicalSides = 1u << 31,
};
inline constexpr RecordSteps kTextSteps =
    kStepFontStyle | kStepTransforms | kStepDecorationLine | kStepDecorationRest | kStepShadowAndIndent;
inline constexpr RecordSteps kLayoutSteps =
    kStepLayoutFlow | kStepMargins | kStepPaddings | kStepLayoutSizes | kStepTextAlign | kStepWrapping;
inline constexpr RecordSteps kBoxSteps = kStepBorderWidths | kStepBorderColors | kStepBorderLogicalColors |
                                         kStepBorderStyles | kStepOutlineAndTable | kStepShadowEffectsClip |
                                         kStepDisplay | kStepInsets | kStepFlexGridOverflow;
// Every bit record_steps can give.
inline constexpr RecordSteps kAllStepBits = ~RecordSteps{0};

// The arguments of one cascade_from call.
struct ApplyContext {
  ComputedStyle& t;             // the style being built
  const DeclaredStyle& d;       // the record applied
  const PropertyRegistrations& registered;
  const ComputedStyle& p;       // the parent's style
  Pt parent_font_size;
  const LineHeight& parent_line_height;
  Pt root_font_size;
  const MatchElement& element;
  Pt viewport_width;
  Pt viewport_height;
  const FontUnitSource* font_units = nullptr;  // none: ex and ch are half an em
};

// The face sizes of `style` from the context's source; half an em each
// without one.
inline FontUnitSizes face_of(const ApplyContext& c, const ComputedStyle& style) {
  if (c.font_units == nullptr || !*c.font_units) return FontUnitSizes{};
  return (*c.font_units)(style);
}

// The copy of apply_raw, out of line (record_apply.cpp).
void copy_raw(ComputedStyle::OptText& target, const std::string& text);

// A property's pending text: cleared when the record declares a value,
// replaced by a copy when the record holds a text. Inline, copy apart: it
// runs for every pending slot of every record applied, and few hold a text.
[[gnu::always_inline]] inline void apply_raw(ComputedStyle::OptText& target, bool value_declared,
                                             const DeclaredStyle::OptText& declared) {
  if (value_declared) target.reset();
  if (declared) [[unlikely]] copy_raw(target, *declared);
}

// The decoration colour follows the text colour while it is currentcolor.
inline void follow_text_color(ComputedStyle& t) {
  if (t.text_decoration_color_current) t.text_decoration_color = t.color;
}

// record_apply.cpp: the computing steps.
void apply_font_size(const ApplyContext& c);
void apply_line_height(const ApplyContext& c);
void apply_color(const ApplyContext& c);
void apply_background_color(const ApplyContext& c);
void apply_font_weight(const ApplyContext& c);
void apply_spacing(const ApplyContext& c);
void apply_final_corrections(ComputedStyle& t, Pt root_font_size);

// declared_fields.cpp: the copying rules, in their groups of the step order.
void apply_background_and_font_fields(const ApplyContext& c);  // before font weight
// The text, layout and box steps run the parts that `steps` names.
void apply_text_fields(const ApplyContext& c, RecordSteps steps);    // font style .. text indent
void apply_list_fields(const ApplyContext& c);                 // word break .. list style position
void apply_layout_fields(const ApplyContext& c, RecordSteps steps);  // tab size .. vertical align
void apply_box_fields(const ApplyContext& c, RecordSteps steps);     // border widths .. object position

// generated_content.cpp
void apply_quotes_content_counters(const ApplyContext& c);
void apply_custom_properties(const ApplyContext& c);
void apply_box_shorthand_refs(const ApplyContext& c);

}  // namespace qv::style::detail
