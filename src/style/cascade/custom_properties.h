#pragma once
// Custom properties on a computed style, and the @property registrations
// that constrain them.
//
// A stored custom property is in `custom_raw` and in exactly one typed group
// of the style: `custom_colors` with `custom_alphas`, `custom_lengths`,
// `custom_font_lists` or `custom_texts`. Names are keys as written (two
// leading hyphens, letter case kept), and texts keep the author's spelling,
// so that a var() reference finds the name exactly as it was declared.

#include <string>
#include <string_view>

#include "style/cascade/registrations.h"
#include "style/record/computed_style.h"

namespace qv::style {

// Removes `name` from all six custom-property maps; a name the style does
// not hold is no error.
void remove_custom_property(ComputedStyle& style, std::string_view name);

// Stores one custom property: the trimmed text in custom_raw and one typed
// reading of it, the first that applies: a colour (blended over white, its
// alpha limited to 0..1 kept apart), an "r, g, b" triple on the 0..255
// scale (alpha 1), a text holding var( (any case) kept as text, a length, a
// font family list, else the text. An empty or all-blank value leaves the
// name absent. Never fails.
void set_custom_property(ComputedStyle& style, std::string_view name, std::string_view value);

// Puts the registered initial values onto a style at the start of its
// cascade: an inheriting registration keeps a value the style already holds
// (inherited from the parent); a non-inheriting one drops it. Then the
// initial value, when the registration has one and the name was not kept,
// is stored with set_custom_property.
void apply_registered_property_initials(ComputedStyle& style, const PropertyRegistrations& registered);

// The syntax as the validator compares it: trimmed, leading and trailing
// quote characters (' and ") stripped, trimmed again, ASCII lower case.
std::string normalize_property_syntax(std::string_view syntax);

// True when `value` is acceptable for the registration: an empty value, a
// CSS-wide keyword, a value holding var(, the syntax "*", a value one of the
// syntax's alternatives (<color>, <length>, <number>, <integer>,
// <percentage>, <length-percentage>) accepts, or any value when the syntax
// names none of those.
bool validate_registered_property_value(const PropertyRegistration& registration, std::string_view value);

}  // namespace qv::style
