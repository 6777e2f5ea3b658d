#pragma once
// The steps of cascade_from, shared by the files that hold them. Internal to
// style/resolve.

#include <optional>
#include <string>

#include "style/resolve/record_apply.h"

namespace qv::style::detail {

// One bit per skippable step of cascade_from (RecordSteps), in step order;
// the layout and box steps are split into their parts.
enum RecordStep : RecordSteps {
  kStepFontSize = 1u << 0,
  kStepLineHeight = 1u << 1,
  kStepColor = 1u << 2,
  kStepBackgroundColor = 1u << 3,
  kStepBackgroundAndFont = 1u << 4,
  kStepFontWeight = 1u << 5,
  kStepText = 1u << 6,
  kStepQuotesContent = 1u << 7,
  kStepLists = 1u << 8,
  kStepSpacing = 1u << 9,
  // The layout step: tab size, breaks, line counts, direction and writing
  // mode; margins and paddings; sizes; alignment to vertical-align.
  kStepLayoutFlow = 1u << 10,
  kStepLayoutSides = 1u << 11,
  kStepLayoutSizes = 1u << 12,
  kStepLayoutText = 1u << 13,
  // The box step, one bit per part in its order.
  kStepBorderWidths = 1u << 14,
  kStepBorderColors = 1u << 15,
  kStepBorderStyles = 1u << 16,
  kStepOutline = 1u << 17,
  kStepTable = 1u << 18,
  kStepBoxShadow = 1u << 19,
  kStepEffects = 1u << 20,
  kStepContainersAndClip = 1u << 21,
  kStepDisplayAndPosition = 1u << 22,
  kStepFlexAndGrid = 1u << 23,
  kStepOverflowAndObject = 1u << 24,
  kStepCustom = 1u << 25,
  kStepBoxRefs = 1u << 26,
};
inline constexpr RecordSteps kLayoutSteps = kStepLayoutFlow | kStepLayoutSides | kStepLayoutSizes | kStepLayoutText;
inline constexpr RecordSteps kBoxSteps = kStepBorderWidths | kStepBorderColors | kStepBorderStyles | kStepOutline |
                                         kStepTable | kStepBoxShadow | kStepEffects | kStepContainersAndClip |
                                         kStepDisplayAndPosition | kStepFlexAndGrid | kStepOverflowAndObject;
// Every bit record_steps can give.
inline constexpr RecordSteps kAllStepBits = (RecordSteps{1} << 27) - 1;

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
};

// A property's pending text: cleared when the record declares a value,
// replaced by a copy when the record holds a text.
inline void apply_raw(ComputedStyle::OptText& target, bool value_declared,
                      const std::optional<std::string>& declared) {
  if (value_declared) target.reset();
  if (declared) target = *declared;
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
void apply_text_fields(const ApplyContext& c);                 // font style .. text indent
void apply_list_fields(const ApplyContext& c);                 // word break .. list style position
// The layout and box steps run the parts that `steps` names.
void apply_layout_fields(const ApplyContext& c, RecordSteps steps);  // tab size .. vertical align
void apply_box_fields(const ApplyContext& c, RecordSteps steps);     // border widths .. object position

// generated_content.cpp
void apply_quotes_content_counters(const ApplyContext& c);
void apply_custom_properties(const ApplyContext& c);
void apply_box_shorthand_refs(const ApplyContext& c);

}  // namespace qv::style::detail
