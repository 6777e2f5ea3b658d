/*
 * Resolves font families, transform lists and text indents whose text may hold var(). Families and
 * transforms go through resolve_guarded, with substitution and a parser for the remaining text; a
 * text indent is substituted as a whole and then parsed. The forms taking a ComputedStyle create a
 * new VarContext and start at depth 0, the others continue the caller's. Exhaustion is tested
 * after resolving, and a value obtained from an exhausted context is dropped.
 */
#include "style/resolve/deferred_parsers.h"

#include <string>
#include <vector>

#include "style/resolve/carriers.h"
#include "style/values/font_family_tokens.h"
#include "style/values/value_text.h"

namespace qv::style {

namespace {

std::optional<FontFamilyValue> as_family(FontFamilyValue v) {
  if (!v.is_set()) return std::nullopt;
  return v;
}

std::optional<FontFamilyValue> family_guarded(VarContext& ctx, std::string_view text, int depth) {
  return resolve_guarded<FontFamilyValue>(
      ctx, text, depth, kParserDepthLimit,
      [](VarContext& c, std::string_view t, int d) { return family_guarded(c, t, d); },
      [](const ComputedStyle& style, std::string_view name) -> std::optional<FontFamilyValue> {
        // A stored font list is used as it is; an empty one counts as unresolved, just like a
        // missing name.
        const auto it = style.custom_font_lists.find(name);
        if (it == style.custom_font_lists.end() || it->second.empty()) return std::nullopt;
        return FontFamilyValue::list(it->second);
      },
      [&ctx](std::string_view t, int d) -> std::optional<FontFamilyValue> {
        if (contains_var(t)) {
          const auto s = substitute_var_references(ctx, t, d);
          if (!s) return std::nullopt;
          return as_family(parse_font_family_value(*s));
        }
        return as_family(parse_font_family_value(t));
      });
}

// The lookup by name yields nothing, as no typed store of transforms is consulted, so each list
// comes from parser. It is captured by reference through every recursion and must outlive the
// call.
std::optional<TransformList> parsed_guarded(VarContext& ctx, std::string_view text, const TransformParser& parser,
                                            int depth) {
  return resolve_guarded<TransformList>(
      ctx, text, depth, kParserDepthLimit,
      [&parser](VarContext& c, std::string_view t, int d) { return parsed_guarded(c, t, parser, d); },
      [](const ComputedStyle&, std::string_view) -> std::optional<TransformList> { return std::nullopt; },
      [&ctx, &parser](std::string_view t, int d) -> std::optional<TransformList> {
        if (contains_var(t)) {
          const auto s = substitute_var_references(ctx, t, d);
          if (!s) return std::nullopt;
          return parser(trim_value(*s));
        }
        return parser(t);
      });
}

}  // namespace

FontFamilyValue resolve_var_font_family(VarContext& ctx, std::string_view text, int depth) {
  auto v = family_guarded(ctx, text, depth);
  // An unset FontFamilyValue is the failure signal, since the return type is not optional.
  if (!v || ctx.exhausted()) return FontFamilyValue{};
  return std::move(*v);
}

FontFamilyValue resolve_deferred_font_family(const ComputedStyle& style, std::string_view text) {
  VarContext ctx(style);
  if (has_font_carrier_marker(text)) {
    // The family comes from resolving the entire shorthand behind the marker, so a failure there
    // leaves the family unset too.
    const auto font = resolve_font_shorthand_carrier(ctx, text.substr(kFontShorthandMarker.size()), 0);
    if (!font || ctx.exhausted()) return FontFamilyValue{};
    return font->family;
  }
  return resolve_var_font_family(ctx, text, 0);
}

std::optional<TransformList> resolve_var_with_parser(VarContext& ctx, std::string_view text,
                                                     const TransformParser& parser, int depth) {
  auto v = parsed_guarded(ctx, text, parser, depth);
  if (ctx.exhausted()) return std::nullopt;
  return v;
}

std::optional<TransformList> resolve_var_with_parser(const ComputedStyle& style, std::string_view text,
                                                     const TransformParser& parser) {
  VarContext ctx(style);
  return resolve_var_with_parser(ctx, text, parser, 0);
}

std::optional<TextIndent> resolve_deferred_text_indent(const ComputedStyle& style, std::string_view text,
                                                       const FinishingBases* bases) {
  VarContext ctx(style);
  ctx.set_finishing(bases);
  const std::string_view trimmed = trim_value(text);
  const std::optional<std::string> written =
      contains_var(trimmed) ? substitute_var_references(ctx, trimmed, 0) : std::optional<std::string>(trimmed);
  if (!written || ctx.exhausted()) return std::nullopt;
  // The plain parser settles the texts it can read alone; what is left needs bases, and without
  // them the result is none.
  if (TextIndent plain = parse_text_indent(*written); plain.length.is_set()) return plain;
  if (bases == nullptr) return std::nullopt;
  // The same pieces as parse_text_indent reads, the length against the
  // element.
  TextIndent out;
  for (const std::string& piece : split_top_level_whitespace(trim_value(*written))) {
    const std::string word = ascii_lowercase(piece);
    // For every word but "hanging" this binds to each_line, but it is used only when the word is a
    // keyword, so a length piece never changes it.
    bool& keyword = word == "hanging" ? out.hanging : out.each_line;
    if (word == "hanging" || word == "each-line") {
      if (keyword) return std::nullopt;
      keyword = true;
      continue;
    }
    // One length is allowed, anywhere among the keywords: "hanging 2em each-line" has a valid
    // form, "2em 3em" does not.
    if (out.length.is_set()) return std::nullopt;
    out.length = read_length_against(*bases, style, piece);
    if (!out.length.is_set()) return std::nullopt;
  }
  if (!out.length.is_set()) return std::nullopt;
  return out;
}

}  // namespace qv::style
