#pragma once
// The custom-property lookups that the style-aware value readings need
// (gradient stops and background layers whose text holds var(),
// currentcolor or color-mix()). The value readers only declare them; the
// style resolution implements them over the element's custom properties
// and hands an implementation in, so that these readers stay free of the
// substitution machinery and can be tested with a fake.
//
// Implementations must be pure functions of the style and the text, bound
// their own recursion, and never return a non-finite number.

#include <optional>
#include <string_view>

#include "style/record/computed_style.h"
#include "style/record/values.h"

namespace qv::style {

class VarLookup {
 public:
  virtual ~VarLookup() = default;

  // A colour text holding var() or color-mix(), substituted from the
  // element's custom properties starting at recursion `depth`; none when it
  // does not resolve to a colour.
  virtual std::optional<Rgba> resolve_var_color(const ComputedStyle& style, std::string_view text,
                                                int depth) const = 0;

  // A text holding var() references, or a bare "--name", substituted and
  // read as one length; Length::NotSet when a reference does not resolve or
  // the result is no length.
  virtual Length resolve_var_length(const ComputedStyle& style, std::string_view text) const = 0;

  // A var(--name[, fallback]) text or a bare "--name", substituted and read
  // as a plain number (a trailing "%" dropped, not divided by 100); none
  // when it gives no number.
  virtual std::optional<float> expand_var_references(const ComputedStyle& style, std::string_view text,
                                                     int depth) const = 0;
};

}  // namespace qv::style
