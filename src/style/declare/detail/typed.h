#pragma once
// Helpers that the typed appliers of backgrounds, boxes, flex and fonts
// share: the serialised text of a typed value, the colour rule, and the
// length and border-width conversions.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "css/token_list.h"
#include "css/values/color.h"
#include "css/values/value.h"
#include "style/declare/detail/appliers.h"
#include "style/record/declared_style.h"

namespace qv::style::declare_detail {

// The applier table of all five groups, built once on first use and read
// only afterwards.
const ApplierTable& typed_applier_table();

// The default CSS text of a typed value; none when it has no CSS form.
std::optional<std::string> serialized(const css::values::PropertyValue& value);

// Which colour field the colour rule writes. They differ only in what
// currentcolor stores and in how a fully transparent colour is kept.
enum class ColorTarget : std::uint8_t { Color, Background, BorderSide };

// The colour rule for one typed colour: the colour read back from its CSS
// text (else converted from the typed value) is stored with its alpha; a text waiting for var() or color-mix() is kept as the pending
// text, as written. A background colour with alpha 0 declares "no
// background" (Initial) instead of white. `side` counts for BorderSide only.
void apply_color_rule(DeclaredStyle& d, ColorTarget target, BoxSide side,
                      const css::values::CssColor& color);

// A colour with its alpha as the record keeps it: channels and alpha
// clamped to 0..1 (NaN as 0).
StyleColor record_color(Rgba c);

// The background colour a fully transparent colour declares.
inline StyleColor no_background() { return StyleColor::of(StyleColor::Kind::Initial); }

// A typed length-percentage, auto, or (when `none_is_auto`) none as a
// Length; Length::NotSet for every other keyword, function or unit that
// does not convert.
Length amount_to_length(const css::values::Amount& amount, bool none_is_auto = false);

// Border and outline widths: thin, medium, thick, or an absolute length in
// points on the 1/1000 pt grid; none for relative units, percentages and
// calc().
std::optional<Length> border_width_from_amount(const css::values::Amount& amount);

// The typed value as one alternative, or null.
template <class T>
const T* as(const css::values::PropertyValue& value) {
  return std::get_if<T>(&value);
}

// The name of a keyword value, or null for any other value.
inline const std::string* keyword_of(const css::values::PropertyValue& value) {
  if (const auto* k = std::get_if<css::values::Keyword>(&value)) return &k->name;
  return nullptr;
}

// The text of the last top-level var() or color-mix() item, trimmed: the
// colour part of a border shorthand that also holds a width and a style.
std::optional<std::string> colour_part_text(const css::TokenList& tokens);

}  // namespace qv::style::declare_detail
