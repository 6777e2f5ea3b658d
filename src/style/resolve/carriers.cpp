#include "style/resolve/carriers.h"

#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

bool starts_with_bytes(std::string_view text, std::string_view marker) {
  return text.size() >= marker.size() && text.substr(0, marker.size()) == marker;
}

std::string_view drop_marker(std::string_view text, std::string_view marker) {
  return starts_with_bytes(text, marker) ? text.substr(marker.size()) : text;
}

}  // namespace

bool has_font_carrier_marker(std::string_view text) { return starts_with_bytes(text, kFontShorthandMarker); }
bool has_text_wrap_carrier_marker(std::string_view text) {
  return starts_with_bytes(text, kTextWrapShorthandMarker);
}
bool has_white_space_carrier_marker(std::string_view text) {
  return starts_with_bytes(text, kWhiteSpaceShorthandMarker);
}

std::optional<FontShorthand> resolve_font_shorthand_carrier(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kFontCarrierDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  if (FontShorthand v = parse_font_shorthand(t); v.is_valid()) return v;
  const int next = depth + 1;
  if (auto ref = parse_var_function(t)) {
    if (auto v = resolve_font_shorthand_carrier(ctx, ref->name, next)) return v;
    if (ctx.exhausted() || !ref->fallback) return std::nullopt;
    return resolve_font_shorthand_carrier(ctx, *ref->fallback, next);
  }
  if (is_custom_property_name(t)) {
    if (!ctx.visit(t)) return std::nullopt;
    VisitGuard guard(ctx);
    const std::string* raw = ctx.raw_text(t);
    if (raw == nullptr) return std::nullopt;
    return resolve_font_shorthand_carrier(ctx, *raw, next);
  }
  // "bold var(--fs)/1.2 serif": substituted, then read as a shorthand.
  if (contains_var(t)) {
    const auto s = substitute_var_references(ctx, t, next);
    if (!s) return std::nullopt;
    if (FontShorthand v = parse_font_shorthand(*s); v.is_valid()) return v;
  }
  return std::nullopt;
}

std::optional<std::pair<TextWrapMode, TextWrapStyle>> resolve_text_wrap_carrier(VarContext& ctx,
                                                                                  std::string_view text,
                                                                                  int depth) {
  if (depth > kKeywordDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(drop_marker(text, kTextWrapShorthandMarker));
  if (t.empty()) return std::nullopt;
  if (auto v = parse_text_wrap(t)) return v;
  return resolve_reference_steps<std::pair<TextWrapMode, TextWrapStyle>>(
      ctx, t, depth, [](VarContext& c, std::string_view s, int d) { return resolve_text_wrap_carrier(c, s, d); });
}

std::optional<std::pair<WhiteSpace, TextWrapMode>> resolve_white_space_carrier(VarContext& ctx,
                                                                                std::string_view text,
                                                                                int depth) {
  if (depth > kKeywordDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(drop_marker(text, kWhiteSpaceShorthandMarker));
  if (t.empty()) return std::nullopt;
  if (const auto k = css_wide_keyword(ascii_lowercase(t))) {
    if (*k == CssWideKeyword::Initial) return std::pair{WhiteSpace::Normal, TextWrapMode::Wrap};
    return std::pair{ctx.style().white_space, ctx.style().text_wrap_mode};
  }
  if (auto v = parse_white_space(t)) return v;
  return resolve_reference_steps<std::pair<WhiteSpace, TextWrapMode>>(
      ctx, t, depth, [](VarContext& c, std::string_view s, int d) { return resolve_white_space_carrier(c, s, d); });
}

std::optional<FontShorthand> resolve_font_shorthand_carrier(const ComputedStyle& style, std::string_view text) {
  VarContext ctx(style);
  auto v = resolve_font_shorthand_carrier(ctx, text, 0);
  if (ctx.exhausted()) return std::nullopt;
  return v;
}

std::optional<std::pair<TextWrapMode, TextWrapStyle>> resolve_text_wrap_carrier(const ComputedStyle& style,
                                                                                  std::string_view text,
                                                                                  int depth) {
  VarContext ctx(style);
  auto v = resolve_text_wrap_carrier(ctx, text, depth);
  if (ctx.exhausted()) return std::nullopt;
  return v;
}

std::optional<std::pair<WhiteSpace, TextWrapMode>> resolve_white_space_carrier(const ComputedStyle& style,
                                                                                std::string_view text,
                                                                                int depth) {
  VarContext ctx(style);
  auto v = resolve_white_space_carrier(ctx, text, depth);
  if (ctx.exhausted()) return std::nullopt;
  return v;
}

}  // namespace qv::style
