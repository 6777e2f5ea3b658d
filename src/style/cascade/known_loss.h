#pragma once
// Known-loss reporting: the declarations the engine accepts but does not
// render as written (display modes it simplifies, multi-column layout,
// effects it cannot draw, conic gradients in the background shorthand it
// cannot read, declarations without any effect). Each finding is one
// "jit.known_loss" record in the debug log and 1 added to the counter of its
// code. Reporting changes nothing else; callers without a log do not call.

#include <string_view>

#include "css/values/declaration.h"
#include "diag/diag_log.h"

namespace qv::style {

inline constexpr std::string_view kLayoutModeNormalizedCounter = "jit.known_loss.layout_mode_normalized";
inline constexpr std::string_view kMulticolFallbackCounter = "jit.known_loss.multicol_single_column_fallback";
inline constexpr std::string_view kFiltersEffectsFallbackCounter = "jit.known_loss.filters_effects_fallback";
inline constexpr std::string_view kConicGradientFallbackCounter = "jit.known_loss.conic_gradient_fallback";
inline constexpr std::string_view kDeclarationNoEffectCounter = "jit.known_loss.declaration_parsed_no_effect";

// Scans the normal declarations, then the important ones, each in order;
// every record carries the trimmed label as its "selector". At most one
// record per declaration; nothing is de-duplicated.
void report_known_losses(const css::values::TypedDeclarationBlock& block, std::string_view source_label,
                         const diag::DiagLog& log);

// The text names a conic gradient (contains_conic_gradient) and also
// mentions var(, currentcolor or color-mix( (any ASCII case).
bool contains_conic_with_var_or_color_ref(std::string_view text);

// One of the effect properties: filter, backdrop-filter, opacity, clip-path,
// isolation, mix-blend-mode, mask, mask-image, mask-border,
// mask-border-source, mask-composite. Compares exactly: pass lower case.
bool is_effect_property_name(std::string_view name);

}  // namespace qv::style
