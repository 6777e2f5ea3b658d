#pragma once
// The steps of cascade_from, shared by the files that hold them. Internal to
// style/resolve.

#include <optional>
#include <string>

#include "style/resolve/record_apply.h"

namespace qv::style::detail {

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
inline void apply_raw(std::optional<std::string>& target, bool value_declared,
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
void apply_layout_fields(const ApplyContext& c);               // tab size .. vertical align
void apply_box_fields(const ApplyContext& c);                  // border widths .. object position

// generated_content.cpp
void apply_quotes_content_counters(const ApplyContext& c);
void apply_custom_properties(const ApplyContext& c);
void apply_box_shorthand_refs(const ApplyContext& c);

}  // namespace qv::style::detail
