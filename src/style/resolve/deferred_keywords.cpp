/*
 * Turns the pending text of one keyword-like or font property into a typed value. Each property is
 * described by a small constant table of function pointers, and one shared routine runs any of
 * them: the property's own rules first, then its plain parser, then a length if it takes one, and
 * last the reference steps, which call the routine again on the texts they produce. Lookup budget,
 * visited names and viewport sizes travel in the VarContext. Results are returned and the style
 * record is only read, so storing them is left to the caller.
 */
#include "style/resolve/deferred_keywords.h"

#include <utility>

#include "style/resolve/carriers.h"
#include "style/resolve/deferred_length.h"
#include "style/values/font_size.h"
#include "style/values/font_values.h"
#include "style/values/shadow.h"
#include "style/values/text_decoration.h"
#include "style/values/text_keywords.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"
#include "style/values/writing_mode.h"

namespace qv::style {

namespace {

// One member of the common procedure. `own` holds the member's carrier and
// keyword rules: an engaged outer optional decides the result.
template <class T>
struct Member {
  using Own = std::optional<std::optional<T>> (*)(VarContext&, std::string_view, int);
  using Parse = std::optional<T> (*)(VarContext&, std::string_view);
  using FromLength = T (*)(const Length&);
  // Runs before `parse`, so it can claim texts the parser must not see, such as carriers. Null
  // when the property has no such rules.
  Own own = nullptr;
  Parse parse = nullptr;
  // Null for properties that take no bare length, or whose parser already reads lengths itself;
  // the length step is then skipped.
  FromLength from_length = nullptr;
};

// Tries the steps from cheapest to most general, and the first one that gives a value ends the
// search. Every level of recursion comes back through here, so the depth and budget check below
// bounds the whole resolution.
template <class T>
std::optional<T> resolve_member(VarContext& ctx, std::string_view text, int depth, const Member<T>& m) {
  if (depth > kKeywordDepthLimit || ctx.exhausted()) return std::nullopt;
  const std::string_view t = trim_value(text);
  if (t.empty()) return std::nullopt;
  if (m.own != nullptr) {
    // An engaged outer optional ends the search even when it holds nothing: a carrier that failed
    // must not be tried as plain text.
    if (auto decided = m.own(ctx, t, depth)) return std::move(*decided);
  }
  if (auto v = m.parse(ctx, t)) return v;
  if (m.from_length != nullptr) {
    // A fresh length resolution (depth 0, its own visited list).
    VarContext::VisitedNames saved = ctx.take_visited();
    // The names visited so far are set aside for this call and put back after it, so the reference
    // steps below still see the chain that led here. The context is the same one, so look-ups made
    // here count against the same budget.
    const auto l = resolve_var_length(ctx, t, 0);
    ctx.restore_visited(std::move(saved));
    if (l) return m.from_length(*l);
    // The length may have failed only because the budget ran out; going on to the reference steps
    // would then be pointless.
    if (ctx.exhausted()) return std::nullopt;
  }
  // Passing the same member back means its own rules also apply to the texts these steps produce:
  // an `inherit` reached that way is still answered by the vertical-align rule.
  return resolve_reference_steps<T>(
      ctx, t, depth, [&m](VarContext& c, std::string_view s, int d) { return resolve_member(c, s, d, m); });
}

// The font carrier of a longhand: resolved at depth 0 with a fresh visited
// list, whatever the longhand's depth.
std::optional<FontShorthand> font_carrier(VarContext& ctx, std::string_view t) {
  // The text must start with the marker, since its length is cut off unchecked; callers test
  // has_font_carrier_marker first.
  VarContext::VisitedNames saved = ctx.take_visited();
  auto v = resolve_font_shorthand_carrier(ctx, t.substr(kFontShorthandMarker.size()), 0);
  ctx.restore_visited(std::move(saved));
  return v;
}

// Three outcomes: an empty outer optional means no rule applied and the common steps go on; an
// engaged outer with an empty inner means decided, without a value; both engaged is the result.
// For Decided<Pt>, std::nullopt is the first and `std::optional<Pt>{}` the second.
template <class T>
using Decided = std::optional<std::optional<T>>;

const Member<DecorationThickness> kThickness{
    nullptr, [](VarContext&, std::string_view t) { return parse_text_decoration_thickness(t); },
    [](const Length& l) { return DecorationThickness::of_length(l); }};

const Member<UnderlineOffset> kUnderlineOffset{
    nullptr, [](VarContext&, std::string_view t) { return parse_text_underline_offset(t); },
    [](const Length& l) { return UnderlineOffset::of_length(l); }};

const Member<TextUnderlinePosition> kUnderlinePosition{
    nullptr, [](VarContext&, std::string_view t) { return parse_text_underline_position(t); }, nullptr};

const Member<std::vector<ShadowSpec>> kTextShadow{
    nullptr, [](VarContext&, std::string_view t) { return parse_text_shadow_list(t); }, nullptr};

const Member<VerticalAlign> kVerticalAlign{
    [](VarContext& ctx, std::string_view t, int) -> Decided<VerticalAlign> {
      // Gives the value the record holds at this moment, so the field must not be overwritten
      // before its text is resolved.
      if (ascii_equals_ignoring_case(t, "inherit")) return std::optional{ctx.style().vertical_align};
      return std::nullopt;
    },
    [](VarContext&, std::string_view t) -> std::optional<VerticalAlign> {
      const std::uint8_t code = parse_vertical_align(t);
      // The parser answers with a number, and one outside the enumerators means no match; testing
      // it first keeps the cast in range.
      if (code >= variant_count<VerticalAlign>) return std::nullopt;
      return static_cast<VerticalAlign>(code);
    },
    nullptr};

// Has no length step because the parser's result already covers lengths, which font_size_to_points
// folds with the context's viewport sizes.
const Member<Pt> kFontSize{
    [](VarContext& ctx, std::string_view t, int) -> Decided<Pt> {
      if (!has_font_carrier_marker(t)) return std::nullopt;
      const auto font = font_carrier(ctx, t);
      if (!font) return std::optional<Pt>{};
      return font_size_to_points(ctx.style(), font->size, ctx.viewport_width(), ctx.viewport_height());
    },
    [](VarContext& ctx, std::string_view t) {
      return font_size_to_points(ctx.style(), parse_font_size(t), ctx.viewport_width(), ctx.viewport_height());
    },
    nullptr};

const Member<LineHeight> kLineHeight{
    [](VarContext& ctx, std::string_view t, int) -> Decided<LineHeight> {
      if (!has_font_carrier_marker(t)) return std::nullopt;
      const auto font = font_carrier(ctx, t);
      if (!font) return std::optional<LineHeight>{};
      return line_height_for_style(ctx.style(), font->line_height);
    },
    [](VarContext& ctx, std::string_view t) { return line_height_for_style(ctx.style(), parse_line_height(t)); },
    nullptr};

const Member<std::uint16_t> kFontWeight{
    [](VarContext& ctx, std::string_view t, int) -> Decided<std::uint16_t> {
      if (!has_font_carrier_marker(t)) return std::nullopt;
      const auto font = font_carrier(ctx, t);
      if (!font) return std::optional<std::uint16_t>{};
      return font_weight_for_style(ctx.style(), font->weight);
    },
    [](VarContext& ctx, std::string_view t) { return font_weight_for_style(ctx.style(), parse_font_weight(t)); },
    nullptr};

// Turns an unset style into an empty optional. Without this, resolve_member would take the unset
// value as a success and never reach the reference steps.
std::optional<FontStyleValue> set_font_style(const FontStyleValue& v) {
  if (!v.is_set()) return std::nullopt;
  return v;
}

const Member<FontStyleValue> kFontStyle{
    [](VarContext& ctx, std::string_view t, int) -> Decided<FontStyleValue> {
      if (!has_font_carrier_marker(t)) return std::nullopt;
      const auto font = font_carrier(ctx, t);
      if (!font) return std::optional<FontStyleValue>{};
      return set_font_style(font->style);
    },
    [](VarContext&, std::string_view t) { return set_font_style(parse_font_style(t)); }, nullptr};

// Two shorthands can carry this property: the mode is the first half of a text-wrap pair but the
// second half of a white-space pair. Unlike the font carrier, these continue at depth + 1 with the
// current visited names.
const Member<TextWrapMode> kTextWrapMode{
    [](VarContext& ctx, std::string_view t, int depth) -> Decided<TextWrapMode> {
      if (has_text_wrap_carrier_marker(t)) {
        const auto pair = resolve_text_wrap_carrier(ctx, t, depth + 1);
        return pair ? std::optional{pair->first} : std::optional<TextWrapMode>{};
      }
      if (has_white_space_carrier_marker(t)) {
        const auto pair = resolve_white_space_carrier(ctx, t, depth + 1);
        return pair ? std::optional{pair->second} : std::optional<TextWrapMode>{};
      }
      return std::nullopt;
    },
    [](VarContext&, std::string_view t) { return parse_text_wrap_mode(t); }, nullptr};

const Member<TextWrapStyle> kTextWrapStyle{
    [](VarContext& ctx, std::string_view t, int depth) -> Decided<TextWrapStyle> {
      if (!has_text_wrap_carrier_marker(t)) return std::nullopt;
      const auto pair = resolve_text_wrap_carrier(ctx, t, depth + 1);
      return pair ? std::optional{pair->second} : std::optional<TextWrapStyle>{};
    },
    [](VarContext&, std::string_view t) { return parse_text_wrap_style(t); }, nullptr};

const Member<WhiteSpace> kWhiteSpaceCollapse{
    [](VarContext& ctx, std::string_view t, int depth) -> Decided<WhiteSpace> {
      if (has_white_space_carrier_marker(t)) {
        const auto pair = resolve_white_space_carrier(ctx, t, depth + 1);
        return pair ? std::optional{pair->first} : std::optional<WhiteSpace>{};
      }
      // Of the CSS-wide keywords only `initial` resets to Normal; the others keep what the record
      // holds.
      if (const auto k = css_wide_keyword(ascii_lowercase(t))) {
        if (*k == CssWideKeyword::Initial) return std::optional{WhiteSpace::Normal};
        return std::optional{ctx.style().white_space};
      }
      return std::nullopt;
    },
    [](VarContext&, std::string_view t) { return parse_white_space_collapse(t); }, nullptr};

const Member<HyphenateCharacterValue> kHyphenateCharacter{
    nullptr, [](VarContext&, std::string_view t) { return parse_hyphenate_character(t); }, nullptr};

const Member<Hyphens> kHyphens{nullptr, [](VarContext&, std::string_view t) { return parse_hyphens(t); }, nullptr};

const Member<TextJustify> kTextJustify{
    nullptr, [](VarContext&, std::string_view t) { return parse_text_justify(t); }, nullptr};

const Member<LineBreak> kLineBreak{nullptr, [](VarContext&, std::string_view t) { return parse_line_break(t); },
                                   nullptr};

// A fresh resolution: nothing when its budget ran out.
template <class T>
std::optional<T> fresh(const ComputedStyle& style, std::string_view text, int depth, const Member<T>& m,
                       Pt viewport_width = Pt(), Pt viewport_height = Pt()) {
  // A new context means a new budget. The viewport sizes stay zero unless given, and only the
  // font-size entry point gives them.
  VarContext ctx(style, viewport_width, viewport_height);
  auto v = resolve_member(ctx, text, depth, m);
  // Drops even a value that was found, so a resolution that spent its budget always counts as
  // unresolved.
  if (ctx.exhausted()) return std::nullopt;
  return v;
}

}  // namespace

// style.font_size is the base for scales, em terms and `inherit`, so it must still hold the
// inherited size: a factor of 1.5 on 12pt gives 18pt. `initial` takes the root's size.
std::optional<Pt> font_size_to_points(const ComputedStyle& style, const FontSizeValue& value, Pt viewport_width,
                                      Pt viewport_height) {
  using K = FontSizeValue::Kind;
  Pt size;
  switch (value.kind) {
    case K::Absolute: size = value.size; break;
    case K::Scale: size = saturating_product(value.factor, style.font_size); break;
    case K::Sum:
      size = value.terms.to_pt(style.font_size, style.root_font_size, viewport_width, viewport_height);
      break;
    case K::Inherit: size = style.font_size; break;
    case K::Initial: size = style.root_font_size; break;
    case K::NotSet: return std::nullopt;
  }
  // Zero is accepted, a negative size is not: 1em - 20pt at a 12pt font size comes to -8pt and
  // gives none.
  if (size.raw() < 0) return std::nullopt;
  return size;
}

// Only the keyword kinds are replaced here; numbers and lengths pass through as they are, not
// folded to points.
std::optional<LineHeight> line_height_for_style(const ComputedStyle& style, const LineHeight& value) {
  switch (value.kind) {
    case LineHeight::Kind::NotSet: return std::nullopt;
    case LineHeight::Kind::Inherit: return style.line_height;
    case LineHeight::Kind::Initial: return LineHeight::normal();
    default: return value;
  }
}

// Relative weights step from the weight in the record: `bolder` takes 300 to 400, 400 to 700 and
// 700 to 900, while `lighter` takes 700 to 400 and 400 to 100. Storing the result and resolving
// again would step a second time.
std::optional<std::uint16_t> font_weight_for_style(const ComputedStyle& style, const FontWeightValue& value) {
  using K = FontWeightValue::Kind;
  const std::uint16_t current = style.font_weight;
  switch (value.kind) {
    case K::Absolute: return value.weight;
    case K::Inherit: return current;
    case K::Initial: return 400;
    case K::Bolder: return current < 350 ? 400 : (current < 550 ? 700 : 900);
    case K::Lighter: return current < 550 ? 100 : (current < 750 ? 400 : 700);
    case K::NotSet: return std::nullopt;
  }
  return std::nullopt;
}

// Defines two overloads per property. The one taking a style starts its own budget; the one taking
// a context joins a resolution in progress, sharing its budget and visited names, and leaves the
// final exhausted() test to that caller.
#define QV_KEYWORD_RESOLVER(Type, name, member)                                                   \
  std::optional<Type> name(const ComputedStyle& style, std::string_view text, int depth) {        \
    return fresh(style, text, depth, member);                                                     \
  }                                                                                               \
  std::optional<Type> name(VarContext& ctx, std::string_view text, int depth) {                   \
    return resolve_member(ctx, text, depth, member);                                              \
  }

QV_KEYWORD_RESOLVER(DecorationThickness, resolve_var_text_decoration_thickness, kThickness)
QV_KEYWORD_RESOLVER(UnderlineOffset, resolve_var_text_underline_offset, kUnderlineOffset)
QV_KEYWORD_RESOLVER(TextUnderlinePosition, resolve_var_text_underline_position, kUnderlinePosition)
QV_KEYWORD_RESOLVER(std::vector<ShadowSpec>, resolve_var_text_shadow, kTextShadow)
QV_KEYWORD_RESOLVER(VerticalAlign, resolve_var_vertical_align, kVerticalAlign)
QV_KEYWORD_RESOLVER(LineHeight, resolve_var_line_height, kLineHeight)
QV_KEYWORD_RESOLVER(std::uint16_t, resolve_var_font_weight, kFontWeight)
QV_KEYWORD_RESOLVER(FontStyleValue, resolve_var_font_style, kFontStyle)
QV_KEYWORD_RESOLVER(TextWrapMode, resolve_var_text_wrap_mode, kTextWrapMode)
QV_KEYWORD_RESOLVER(TextWrapStyle, resolve_var_text_wrap_style, kTextWrapStyle)
QV_KEYWORD_RESOLVER(WhiteSpace, resolve_var_white_space_collapse, kWhiteSpaceCollapse)
QV_KEYWORD_RESOLVER(HyphenateCharacterValue, resolve_var_hyphenate_character, kHyphenateCharacter)
QV_KEYWORD_RESOLVER(Hyphens, resolve_var_hyphens, kHyphens)
QV_KEYWORD_RESOLVER(TextJustify, resolve_var_text_justify, kTextJustify)
QV_KEYWORD_RESOLVER(LineBreak, resolve_var_line_break, kLineBreak)

#undef QV_KEYWORD_RESOLVER

std::optional<Pt> resolve_var_font_size(const ComputedStyle& style, std::string_view text, Pt viewport_width,
                                        Pt viewport_height, int depth) {
  // Written out by hand, not by the macro, because font sizes need the viewport for their viewport
  // units.
  return fresh(style, text, depth, kFontSize, viewport_width, viewport_height);
}

// Uses the viewport sizes the context was built with.
std::optional<Pt> resolve_var_font_size(VarContext& ctx, std::string_view text, int depth) {
  return resolve_member(ctx, text, depth, kFontSize);
}

}  // namespace qv::style
