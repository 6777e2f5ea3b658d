#pragma once
// The per-property appliers behind `apply_declarations`, grouped by file.
// Each group fills its own slots of the dense table that the walk
// dispatches through; a slot left empty means the typed value is ignored.

#include <array>
#include <string_view>

#include "css/token_list.h"
#include "css/values/property.h"
#include "css/values/value.h"
#include "style/record/declared_style.h"

namespace qv::style::declare_detail {

using TypedApplier = void (*)(css::values::PropertyId id, const css::values::PropertyValue& value,
                              DeclaredStyle& out);
using ApplierTable = std::array<TypedApplier, css::values::kPropertyCount>;

// Backgrounds, colour, opacity, display and visibility.
void register_background_appliers(ApplierTable& table);
// Sizes, positioning, borders and outline.
void register_box_appliers(ApplierTable& table);
// Flex, grid, margins, paddings and fonts.
void register_flex_font_appliers(ApplierTable& table);
// Transforms and text properties.
void register_text_appliers(ApplierTable& table);
// Lists, clipping, masks, filters, stacking and containers.
void register_effect_appliers(ApplierTable& table);

// A known property whose value could not be typed (CSS-wide keywords,
// revert-layer, var(), env(), values outside the grammar).
void apply_unparsed(css::values::PropertyId id, const css::TokenList& tokens, DeclaredStyle& out);
// A custom or unrecognised property, its name as written.
void apply_custom(std::string_view name, const css::TokenList& tokens, DeclaredStyle& out);

}  // namespace qv::style::declare_detail
