#pragma once
// The resolvers of the keyword and small-value properties whose pending
// text held var(): each follows references and custom property names to a
// text its property's parser accepts and returns the typed value, or
// nothing. Seven of them also take their part of a shorthand carrier.
//
// Common procedure (depth limit 12, each indirection two levels): trim; the
// member's carrier and keyword rules; the property's parser; for the
// thickness and underline offset a length fallback; then one var()
// reference (its fallback when the name does not resolve), a bare custom
// property name, or a text holding var() that is substituted first.
//
// The (style, text, depth) forms start a fresh resolution; the VarContext
// forms continue one.

#include <optional>
#include <string_view>
#include <vector>

#include "style/record/computed_style.h"
#include "style/values/font_shorthand.h"
#include "style/resolve/var_refs.h"

namespace qv::style {

std::optional<DecorationThickness> resolve_var_text_decoration_thickness(const ComputedStyle& style,
                                                                         std::string_view text, int depth = 0);
std::optional<UnderlineOffset> resolve_var_text_underline_offset(const ComputedStyle& style, std::string_view text,
                                                                 int depth = 0);
std::optional<TextUnderlinePosition> resolve_var_text_underline_position(const ComputedStyle& style,
                                                                         std::string_view text, int depth = 0);
std::optional<std::vector<ShadowSpec>> resolve_var_text_shadow(const ComputedStyle& style, std::string_view text,
                                                               int depth = 0);
std::optional<VerticalAlign> resolve_var_vertical_align(const ComputedStyle& style, std::string_view text,
                                                        int depth = 0);
// The size in points; never negative.
std::optional<Pt> resolve_var_font_size(const ComputedStyle& style, std::string_view text, Pt viewport_width,
                                        Pt viewport_height, int depth = 0);
// Kinds Normal, Number, Length, Multiple or Terms.
std::optional<LineHeight> resolve_var_line_height(const ComputedStyle& style, std::string_view text,
                                                  int depth = 0);
std::optional<std::uint16_t> resolve_var_font_weight(const ComputedStyle& style, std::string_view text,
                                                     int depth = 0);
// Kinds Normal, Italic or Oblique.
std::optional<FontStyleValue> resolve_var_font_style(const ComputedStyle& style, std::string_view text,
                                                     int depth = 0);
std::optional<TextWrapMode> resolve_var_text_wrap_mode(const ComputedStyle& style, std::string_view text,
                                                       int depth = 0);
std::optional<TextWrapStyle> resolve_var_text_wrap_style(const ComputedStyle& style, std::string_view text,
                                                         int depth = 0);
std::optional<WhiteSpace> resolve_var_white_space_collapse(const ComputedStyle& style, std::string_view text,
                                                           int depth = 0);
// Kind Auto or Text.
std::optional<HyphenateCharacterValue> resolve_var_hyphenate_character(const ComputedStyle& style,
                                                                       std::string_view text, int depth = 0);
std::optional<Hyphens> resolve_var_hyphens(const ComputedStyle& style, std::string_view text, int depth = 0);
std::optional<TextJustify> resolve_var_text_justify(const ComputedStyle& style, std::string_view text,
                                                    int depth = 0);
std::optional<LineBreak> resolve_var_line_break(const ComputedStyle& style, std::string_view text, int depth = 0);

// The VarContext forms (the context carries the viewport for font sizes).
std::optional<DecorationThickness> resolve_var_text_decoration_thickness(VarContext& ctx, std::string_view text,
                                                                         int depth);
std::optional<UnderlineOffset> resolve_var_text_underline_offset(VarContext& ctx, std::string_view text, int depth);
std::optional<TextUnderlinePosition> resolve_var_text_underline_position(VarContext& ctx, std::string_view text,
                                                                         int depth);
std::optional<std::vector<ShadowSpec>> resolve_var_text_shadow(VarContext& ctx, std::string_view text, int depth);
std::optional<VerticalAlign> resolve_var_vertical_align(VarContext& ctx, std::string_view text, int depth);
std::optional<Pt> resolve_var_font_size(VarContext& ctx, std::string_view text, int depth);
std::optional<LineHeight> resolve_var_line_height(VarContext& ctx, std::string_view text, int depth);
std::optional<std::uint16_t> resolve_var_font_weight(VarContext& ctx, std::string_view text, int depth);
std::optional<FontStyleValue> resolve_var_font_style(VarContext& ctx, std::string_view text, int depth);
std::optional<TextWrapMode> resolve_var_text_wrap_mode(VarContext& ctx, std::string_view text, int depth);
std::optional<TextWrapStyle> resolve_var_text_wrap_style(VarContext& ctx, std::string_view text, int depth);
std::optional<WhiteSpace> resolve_var_white_space_collapse(VarContext& ctx, std::string_view text, int depth);
std::optional<HyphenateCharacterValue> resolve_var_hyphenate_character(VarContext& ctx, std::string_view text,
                                                                       int depth);
std::optional<Hyphens> resolve_var_hyphens(VarContext& ctx, std::string_view text, int depth);
std::optional<TextJustify> resolve_var_text_justify(VarContext& ctx, std::string_view text, int depth);
std::optional<LineBreak> resolve_var_line_break(VarContext& ctx, std::string_view text, int depth);

// The member conversions, shared with the parts of a font carrier:
// a font-size value in points against the style (none when negative), a
// line height (keep: the current one, initial: normal), a weight (keep:
// the current one, bolder and lighter against it).
std::optional<Pt> font_size_to_points(const ComputedStyle& style, const FontSizeValue& value, Pt viewport_width,
                                      Pt viewport_height);
std::optional<LineHeight> line_height_for_style(const ComputedStyle& style, const LineHeight& value);
std::optional<std::uint16_t> font_weight_for_style(const ComputedStyle& style, const FontWeightValue& value);

}  // namespace qv::style
