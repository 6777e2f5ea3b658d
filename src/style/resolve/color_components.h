#pragma once
// Colour components and numbers through var(): a hue, a saturation-like
// fraction, an alpha or a channel written as a reference (or a custom
// property name) instead of a number. Depth limit 12, every nested call one
// level deeper. Numbers must be finite: "nan" and "inf" are no number.

#include <optional>
#include <string_view>

#include "style/record/computed_style.h"
#include "style/resolve/var_refs.h"

namespace qv::style {

inline constexpr int kColorDepthLimit = 12;

// A number: a reference (its fallback when the name gives none), a custom
// property (a point length as CSS pixels, a percentage, em or rem length as
// its number, else its text), "n%" (any run of trailing "%") as n / 100
// clamped to 0..1, or a plain number unclamped.
std::optional<float> resolve_var_number(VarContext& ctx, std::string_view text, int depth);
// Degrees.
std::optional<float> resolve_hue_component(VarContext& ctx, std::string_view text, int depth);
// 0..1: saturation, lightness, whiteness, blackness.
std::optional<float> resolve_fraction_component(VarContext& ctx, std::string_view text, int depth);
// 0..1.
std::optional<float> resolve_alpha_component(VarContext& ctx, std::string_view text, int depth);
// The 0..255 scale (a resolved number above 1 is passed on unclamped; the
// colour is clamped when it is built).
std::optional<float> resolve_channel_component(VarContext& ctx, std::string_view text, int depth);

// Fresh-context forms.
std::optional<float> resolve_var_number(const ComputedStyle& style, std::string_view text, int depth = 0);
std::optional<float> resolve_hue_component(const ComputedStyle& style, std::string_view text, int depth = 0);
std::optional<float> resolve_fraction_component(const ComputedStyle& style, std::string_view text,
                                                int depth = 0);
std::optional<float> resolve_alpha_component(const ComputedStyle& style, std::string_view text, int depth = 0);
std::optional<float> resolve_channel_component(const ComputedStyle& style, std::string_view text, int depth = 0);

}  // namespace qv::style
