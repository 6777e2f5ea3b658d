#pragma once
// The font-family and transform pending texts: a font family through var()
// or the font shorthand carrier, and any parser-driven value (the transform
// lists) whose text holds references.
//
// Both follow the guarded scheme (depth limit 16, visited list): one var()
// reference, a bare custom property name, or a plain text, which is parsed
// after substitution when it still holds var().

#include <functional>
#include <optional>
#include <string_view>

#include "style/record/computed_style.h"
#include "style/resolve/finishing_bases.h"
#include "style/resolve/var_refs.h"
#include "style/values/spacing.h"

namespace qv::style {

inline constexpr int kParserDepthLimit = 16;

// A font family value: List (names), Inherit (keep: the family stays),
// Initial (the one family Helvetica), or NotSet for nothing.
FontFamilyValue resolve_var_font_family(VarContext& ctx, std::string_view text, int depth);

// The pending font-family text: the family part of a font carrier (the
// marker compared byte for byte before trimming), else
// resolve_var_font_family at depth 0.
FontFamilyValue resolve_deferred_font_family(const ComputedStyle& style, std::string_view text);

// References resolved (the author's text reaches `parser` as written), then
// `parser` on the trimmed text; none when it gives none.
using TransformParser = std::function<std::optional<TransformList>(std::string_view)>;
std::optional<TransformList> resolve_var_with_parser(VarContext& ctx, std::string_view text,
                                                     const TransformParser& parser, int depth);
std::optional<TransformList> resolve_var_with_parser(const ComputedStyle& style, std::string_view text,
                                                     const TransformParser& parser);

// A pending text-indent: references substituted, then read as written (a
// length and the hanging and each-line keywords); with `bases`, a length
// only the element can fold (calc(10vw + 2ex)) reads against its font and
// page. Inherit and Initial come back as such; none when it does not read.
std::optional<TextIndent> resolve_deferred_text_indent(const ComputedStyle& style, std::string_view text,
                                                       const FinishingBases* bases);

}  // namespace qv::style
