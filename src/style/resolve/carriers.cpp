/*
 * Reads shorthand values again whose var() references had to wait for the custom properties. A box
 * carrier starts with a short header that picks the side and the longhand; its references are
 * substituted in one go and the fitting part is returned. The font, text-wrap and white-space
 * resolvers recurse instead: they try the plain parser first, then follow references under a depth
 * limit. All of them draw on a VarContext, and once that is exhausted a result no longer counts.
 * The overloads taking a ComputedStyle open a fresh context and make that last check themselves;
 * callers of the context forms have to make it.
 */
#include "style/resolve/carriers.h"

#include <vector>

#include "style/resolve/color_resolve.h"
#include "style/values/border.h"
#include "style/values/length.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

bool starts_with_bytes(std::string_view text, std::string_view marker) {
  return text.size() >= marker.size() && text.substr(0, marker.size()) == marker;
}

// Text without the marker comes back unchanged, so a resolver that calls this can be entered with
// a whole carrier or with a bare value.
std::string_view drop_marker(std::string_view text, std::string_view marker) {
  return starts_with_bytes(text, marker) ? text.substr(marker.size()) : text;
}

// A width part of a border shorthand: a keyword, or a length that is no
// percentage and not below zero (a calc() sum is taken whatever its sign).
bool border_width_piece(std::string_view piece) {
  for (const std::string_view word : {"thin", "medium", "thick"}) {
    if (ascii_equals_ignoring_case(piece, word)) return true;
  }
  const Length l = parse_length(piece);
  // A text that parse_length cannot read still counts as a width when needs_element_bases accepts
  // it.
  if (!l.is_set()) return needs_element_bases(piece);
  switch (l.kind) {
    case Length::Kind::Pt: return l.mix.pt.raw() >= 0;
    case Length::Kind::Em: return l.mix.em >= 0.0f;
    case Length::Kind::Rem: return l.mix.rem >= 0.0f;
    // The percentage part must be exactly zero. The sign stays open because a sum such as calc(1px
    // - 1em) has none until the font size is known.
    case Length::Kind::Calc: return l.mix.percent == 0.0f;
    default: return false;
  }
}

// One longhand's part of a written-out border shorthand: each piece a
// style, a width or a colour, each kind at most once; an omitted part is
// the longhand's initial value. None for any other text.
std::optional<std::string> border_shorthand_part(VarContext& ctx, std::string_view written, BoxSidesKind kind,
                                                 bool outline) {
  enum : std::size_t { kWidth, kStyle, kColour };
  std::optional<std::string> parts[3];
  const std::vector<std::string> pieces = split_top_level_ascii_whitespace(written);
  if (pieces.empty()) return std::nullopt;
  for (const std::string& piece : pieces) {
    std::size_t slot = kColour;
    // Style words and widths are tested before colours, so the colour resolver, which can use up
    // lookups of the context, runs just for pieces that are neither.
    if (parse_border_style_word(piece) != border_style_code::kNotSet ||
        (outline && ascii_equals_ignoring_case(piece, "auto"))) {
      slot = kStyle;
    } else if (border_width_piece(piece)) {
      slot = kWidth;
    } else if (!resolve_var_color(ctx, piece, 0)) {
      return std::nullopt;
    }
    // A slot filled twice rejects the whole text: in "1px 2px red" the second width finds kWidth
    // taken.
    if (parts[slot] || ctx.exhausted()) return std::nullopt;
    parts[slot] = piece;
  }
  // From "2px solid" the width longhand gets "2px", the style longhand "solid" and the colour
  // longhand "currentcolor", because no piece filled the colour slot.
  switch (kind) {
    case BoxSidesKind::BorderWidth: return parts[kWidth].value_or("medium");
    case BoxSidesKind::BorderStyle: return parts[kStyle].value_or("none");
    case BoxSidesKind::Color: return parts[kColour].value_or("currentcolor");
    default: return std::nullopt;
  }
}

}  // namespace

bool has_font_carrier_marker(std::string_view text) { return starts_with_bytes(text, kFontShorthandMarker); }
bool has_text_wrap_carrier_marker(std::string_view text) {
  return starts_with_bytes(text, kTextWrapShorthandMarker);
}
bool has_white_space_carrier_marker(std::string_view text) {
  return starts_with_bytes(text, kWhiteSpaceShorthandMarker);
}

bool has_box_sides_carrier_marker(std::string_view text) { return starts_with_bytes(text, kBoxSidesMarker); }

std::optional<BoxSidesPart> resolve_box_sides_carrier(const ComputedStyle& style, std::string_view text) {
  if (!has_box_sides_carrier_marker(text)) return std::nullopt;
  const std::string_view rest = text.substr(kBoxSidesMarker.size());
  // Four header bytes precede the value: form, side digit, longhand kind and a colon. The size
  // test has to come first, since the bytes are read by index.
  if (rest.size() < 4 || rest[3] != ':') return std::nullopt;
  const bool pair = rest[0] == '2';
  // The mask keeps the index within 0 to 3 whatever byte stands here, so the table lookup further
  // down stays in bounds.
  const std::size_t index = static_cast<std::size_t>(rest[1] - '0') & 3;
  const auto kind = static_cast<BoxSidesKind>(rest[2]);
  const std::string_view value = trim_value(rest.substr(4));

  // One context serves both the substitution and the colour test of the border forms, so their
  // lookups count together.
  VarContext ctx(style);
  std::optional<std::string> written = contains_var(value) ? substitute_var_references(ctx, value, 0)
                                                           : std::optional<std::string>(value);
  if (!written || ctx.exhausted()) return std::nullopt;
  if (rest[0] == 'b' || rest[0] == 'o') {
    auto part = border_shorthand_part(ctx, trim_value(*written), kind, rest[0] == 'o');
    if (!part) return std::nullopt;
    return BoxSidesPart{std::move(*part), kind};
  }
  const std::vector<std::string> parts = split_top_level_ascii_whitespace(trim_value(*written));
  const std::size_t n = parts.size();
  // The bounds on n also protect kFour[n - 1], which has rows for one to four parts.
  if (n == 0 || n > (pair ? 2u : 4u)) return std::nullopt;
  // Which written part each side takes, by the number of parts: a; a b;
  // a b c; a b c d (top, right, bottom, left).
  static constexpr std::size_t kFour[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  // For "1px 2px 3px" and side 3 (left), kFour[2][3] is 1, so the left side takes "2px". In a
  // pair, a single part serves both ends.
  const std::size_t part = pair ? (n == 1 ? 0 : index & 1) : kFour[n - 1][index];
  return BoxSidesPart{parts[part], kind};
}

// Expects the value text with its marker already removed. A text that parses as it stands wins at
// once; otherwise it is treated as a whole var(), a bare custom property name, or a shorthand with
// var() inside, in that order.
std::optional<FontShorthand> resolve_font_shorthand_carrier(VarContext& ctx, std::string_view text, int depth) {
  if (depth > kFontCarrierDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  if (FontShorthand v = parse_font_shorthand(t); v.is_valid()) return v;
  const int next = depth + 1;
  if (auto ref = parse_var_function(t)) {
    if (auto v = resolve_font_shorthand_carrier(ctx, ref->name, next)) return v;
    // The fallback is tried when the name gives no valid shorthand, not just when the property is
    // missing. An exhausted context ends the search instead of moving on to the fallback.
    if (ctx.exhausted() || !ref->fallback) return std::nullopt;
    return resolve_font_shorthand_carrier(ctx, *ref->fallback, next);
  }
  if (is_custom_property_name(t)) {
    // The name goes on the context's visited list, which stops properties that refer to each other
    // in a circle. The guard is created only after visit() has succeeded and lives through the
    // recursion below.
    if (!ctx.visit(t)) return std::nullopt;
    VisitGuard guard(ctx);
    const std::string* raw = ctx.raw_text(t);
    if (raw == nullptr) return std::nullopt;
    return resolve_font_shorthand_carrier(ctx, *raw, next);
  }
  // "bold var(--fs)/1.2 serif": substituted, then read as a shorthand.
  if (contains_var(t)) {
    // The substituted text is parsed once and not followed any further.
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
  // The callback brings the shared reference steps back to this function, where the depth they
  // pass is checked again.
  return resolve_reference_steps<std::pair<TextWrapMode, TextWrapStyle>>(
      ctx, t, depth, [](VarContext& c, std::string_view s, int d) { return resolve_text_wrap_carrier(c, s, d); });
}

std::optional<std::pair<WhiteSpace, TextWrapMode>> resolve_white_space_carrier(VarContext& ctx,
                                                                                std::string_view text,
                                                                                int depth) {
  if (depth > kKeywordDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(drop_marker(text, kWhiteSpaceShorthandMarker));
  if (t.empty()) return std::nullopt;
  // Keywords other than initial answer with what the style holds at the time of the call, so the
  // result depends on white_space and text_wrap_mode being filled in already.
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
  // The context is checked after the work as well: a value found while it ran out is dropped. The
  // two overloads below do the same.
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
