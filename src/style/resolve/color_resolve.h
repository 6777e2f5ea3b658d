#pragma once
// Colours through var(), currentcolor and color-mix(). The entry point
// tries, in order: currentcolor, a bare custom property name, one var()
// reference with fallback, rgb()/rgba()/hsl()/hsla()/hwb() whose components
// hold var(), color-mix() in sRGB, the general colour reader, substitution
// of every var() and a second reading, and a bare "r, g, b" triple.
//
// Depth limit 12 (a call at depth 13 gives nothing); every answer has its
// channels and alpha clamped to 0..1. Colours come back un-composited: the
// caller that stores into an opaque field composites once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/record/computed_style.h"
#include "style/resolve/var_refs.h"

namespace qv::style {

std::optional<Rgba> resolve_var_color(VarContext& ctx, std::string_view text, int depth);

// The colour of a custom property by name (as written): a stored colour is
// read again from its author's text so that its alpha is kept apart (the
// stored, composited entry when the text is no colour); otherwise the chain
// of its texts is followed for at most nine look-ups.
std::optional<Rgba> resolve_custom_color(VarContext& ctx, std::string_view name, int depth);
std::optional<Rgba> resolve_custom_color(const ComputedStyle& style, std::string_view name, int depth = 0);

// Every var() of the text replaced (a property's author's text, else its
// colour as rgb_css_text, else the fallback); none when there is no
// reference or one cannot be replaced.
std::optional<std::string> substitute_color_vars(VarContext& ctx, std::string_view text, int depth);
std::optional<std::string> substitute_color_vars(const ComputedStyle& style, std::string_view text, int depth = 0);

// One color-mix() argument: its colour text and its weight (a fraction,
// clamped), the weight written after the colour; none for an empty text.
std::optional<std::pair<std::string, std::optional<float>>> parse_color_mix_arg(std::string_view text);

// One color-mix() argument's colour (currentcolor is the style's colour).
std::optional<Rgba> resolve_mix_color(VarContext& ctx, std::string_view text, int depth);

// For each shadow with a pending colour text, in list order: its position
// and the resolved colour, or none.
std::vector<std::pair<std::size_t, std::optional<Rgba>>> collect_resolved_colors(
    const std::vector<ShadowSpec>& shadows, const ComputedStyle& style);

}  // namespace qv::style
