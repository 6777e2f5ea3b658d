#pragma once
// CSS lengths: text and typed <length-percentage> values into Length, the
// calc() folding into LengthMix, pairs and lists of lengths, and the
// CSS-wide keywords of Length fields.
//
// Absolute units become points at once (1px = 0.75pt); percentages, em and
// rem stay unresolved. Every failure is Length::NotSet (or none); nothing
// here logs or throws.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "css/token_list.h"
#include "css/values/length.h"
#include "css/values/value.h"
#include "style/record/values.h"

namespace qv::style {

// One length from text. The CSS parser reads it first (units in any case, a
// unitless 0); what it accepts is final. Only a text it rejects takes the
// lenient text route: "<number>%", "<number>px|pt|in|cm|mm|em" (lower-case
// units, white space before the unit allowed), "<number>rem", and a bare
// number read as pixels. Never Auto, Inherit or Initial.
Length parse_length(std::string_view text);

// What an element's finished style knows of the units' bases: its face's
// x-height and "0" advance as fractions of its font size, its font size,
// the root's, and the page box. `used_font_units` is set by a reading that
// took ex or ch (so that a caller may read first with stand-in metrics and
// ask the face only when they matter). `compare_percentages` lets min(),
// max() and clamp() compare a percentage with the other arguments (a
// Length::compared), for the lengths whose readers resolve that form.
struct ElementLengthBases {
  float ex = 0.5f;
  float ch = 0.5f;
  Pt font_size;
  Pt root_font_size;
  Pt page_width;
  Pt page_height;
  bool compare_percentages = false;
  mutable bool used_font_units = false;
};

// `text` as a <length-percentage> against `bases`: every dimension (em,
// rem, ex, ch and the page units alike) becomes points, so that a sum may
// mix any of them and min(), max() and clamp() compare them; only a
// percentage stays relative. For the texts parse_length rejects because
// they need the element: never Auto, Inherit or Initial, and NotSet where
// the text is no length.
Length parse_length_against(std::string_view text, const ElementLengthBases& bases);

// True when parse_length rejects the text but parse_length_against would
// read it: a length that only the element's finished style can fold. With
// `compare_percentages`, also one that compares a percentage with a length
// (min(100%, 300px)), for the properties that read it so.
bool needs_element_bases(std::string_view text, bool compare_percentages = false);
bool needs_element_bases(const css::values::LengthPercentage& value, bool compare_percentages = false);

// A comparison (see LengthCombine) multiplied by `factor`: every part and
// bound in single precision, min and max swapped and a clamp's bounds
// exchanged under a negative factor; 0 pt for a zero factor and NotSet for
// a non-finite one or product.
Length scale_compared(const Length& l, float factor);

// A typed <length-percentage>: a percentage, a dimension (absolute units,
// em, rem, and the units element_relative_length takes; every other unit
// is NotSet) or a calc() tree.
Length length_from_css(const css::values::LengthPercentage& value);

// `value` in ex, ch or a viewport unit (vw, vh, vmin, vmax, with their
// small, large, dynamic, inline and block spellings) as a Length with that
// unit term (Length::of_unit; the viewport ones as fractions, 10vw is 0.1);
// NotSet for any other unit. A calc() tree may carry one such unit: two
// different ones in one tree give NotSet.
Length element_relative_length(float value, css::LengthUnit unit);

// The linear form of a calc() tree; none when the tree holds a bare number,
// an unsupported unit, round()/mod()/rem()/sign()/hypot(), or a min(),
// max(), clamp() or abs() whose arguments cannot be compared.
std::optional<LengthMix> calc_to_length_mix(const css::values::CalcNode& tree);

// min() (is_max false) or max() over folded arguments; none when they cannot
// be compared.
std::optional<LengthMix> calc_mix_min_max(std::span<const LengthMix> arguments, bool is_max);
std::optional<LengthMix> calc_mix_clamp(const LengthMix& min, const LengthMix& value,
                                        const LengthMix& max);

// Equality of four lengths position by position (Length's operator==).
bool length_pair_eq(const LengthQuad& a, const LengthQuad& b);

// One or two lengths separated by white space (gap, border-spacing): one
// length is used twice, none gives two NotSet, extra ones are ignored.
std::pair<Length, Length> parse_length_pair(std::string_view text);

// parse_length over each piece; none as soon as one piece is not a length.
std::optional<std::vector<Length>> collect_lengths(std::span<const std::string> pieces);

// The text split at runs of Unicode white space, each piece read with
// parse_length; pieces that are no length are left out.
std::vector<Length> parse_length_list(std::string_view text);

// The container names of a container-name value, each as the CSS text the
// serialiser writes; names that serialise to nothing are left out.
std::vector<std::string> container_name_texts(const css::values::CustomIdents& names);

// A CSS-wide keyword from the first identifier token of an unparsed
// declaration onto one Length field: inherit gives Inherit; initial, unset,
// revert and revert-layer give Initial; anything else leaves the field.
void apply_wide_keyword_length(const css::TokenList& tokens, Length& field);

}  // namespace qv::style
