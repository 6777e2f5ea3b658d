/*
 * Turns text-decoration values, as text or as tokens, into fields of a DeclaredStyle. Parsers only
 * read; the writers call them, add the CSS-wide keywords and store through a WriterSlot, which
 * ties a value to its revert flag and, where there is one, its raw text, so that the three change
 * together. Most writers report whether they used the value, and the shorthand relies on that
 * answer: it offers its text to the colour, thickness and style writers in turn and resets a field
 * whose writers all declined. The line field has no such reset and keeps its old value when no
 * line is named.
 */
#include "style/values/text_decoration.h"

#include <algorithm>
#include <string>

#include "style/values/color.h"
#include "style/values/length.h"
#include "style/values/token_length.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

// Returned by reference, since the slots built below must write into the record itself and not
// into a copy.
std::uint8_t& flag_of(DeclaredStyle& d, std::size_t index) { return d.revert_flags[index]; }

// A slot holds references into d, so it must not outlive the record. Its last member is the
// not-set value of the field.
WriterSlot<StyleColor> color_slot(DeclaredStyle& d) {
  return WriterSlot<StyleColor>{d.text_decoration_color, &d.text_decoration_color_raw,
                                flag_of(d, revert_flag::kTextDecorationColor), StyleColor{}};
}
WriterSlot<DecorationThickness> thickness_slot(DeclaredStyle& d) {
  return WriterSlot<DecorationThickness>{d.text_decoration_thickness, &d.text_decoration_thickness_raw,
                                         flag_of(d, revert_flag::kTextDecorationThickness), DecorationThickness{}};
}
WriterSlot<UnderlineOffset> offset_slot(DeclaredStyle& d) {
  return WriterSlot<UnderlineOffset>{d.text_underline_offset, &d.text_underline_offset_raw,
                                     flag_of(d, revert_flag::kTextUnderlineOffset), UnderlineOffset{}};
}
WriterSlot<TextUnderlinePosition> position_slot(DeclaredStyle& d) {
  return WriterSlot<TextUnderlinePosition>{d.text_underline_position, &d.text_underline_position_raw,
                                           flag_of(d, revert_flag::kTextUnderlinePosition),
                                           TextUnderlinePosition{}};
}
// The null pointer says this field has no raw text beside it, so a var() text cannot be kept for
// the style. The line slot below is built the same way.
WriterSlot<std::uint8_t> style_slot(DeclaredStyle& d) {
  return WriterSlot<std::uint8_t>{d.text_decoration_style, nullptr, flag_of(d, revert_flag::kTextDecorationStyle),
                                  text_decoration_style::kNotSet};
}
WriterSlot<TextDecorationLine> line_slot(DeclaredStyle& d) {
  return WriterSlot<TextDecorationLine>{d.text_decoration, nullptr, flag_of(d, revert_flag::kTextDecorationLine),
                                        TextDecorationLine{}};
}

bool non_negative(float x) { return x >= 0.0f; }  // NaN is refused

// Named thicknesses become ordinary point lengths here, so after parsing "thin" cannot be told
// from 0.75pt.
DecorationThickness thickness_points(float pt) {
  return DecorationThickness::of_length(Length::points(Pt::from_f32(pt)));
}

// Calls `writer` on each ASCII-white-space piece until one is used.
template <class Writer>
bool first_used_piece(DeclaredStyle& d, std::string_view text, Writer&& writer) {
  // A writer that returns true has already stored its value, so the search must stop there or a
  // later piece would overwrite it. For "underline red blue" the colour writer declines the first
  // piece, stores red and never sees blue.
  for (const std::string& piece : split_top_level_ascii_whitespace(text)) {
    if (writer(d, piece)) return true;
  }
  return false;
}

// The shorthand resets the colour to currentcolor, while thickness and style go to their Initial
// codes. Going through the setter also drops a raw text and flag left by an earlier declaration.
void reset_shorthand_colour(DeclaredStyle& d) {
  set_text_decoration_color(d, StyleColor::of(StyleColor::Kind::CurrentColor));
}
void reset_shorthand_thickness(DeclaredStyle& d) {
  set_text_decoration_thickness(d, DecorationThickness::of(DecorationThickness::kInitial));
}
// Writes through the slot directly, as the style has no setter of its own; the flag is still
// cleared.
void reset_shorthand_style(DeclaredStyle& d) { style_slot(d).write(text_decoration_style::kInitial); }

void store_blended(DeclaredStyle& d, Rgba c) {
  // Alpha is limited to 0..1 before kept_color works with it, so an alpha of 1.5 goes in as 1.
  c.a = std::clamp(c.a, 0.0f, 1.0f);
  set_text_decoration_color(d, StyleColor::rgb(kept_color(c)));
}

}  // namespace

// --- Parsers -------------------------------------------------------------------

std::optional<TextDecorationLine> parse_text_decoration_line(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return std::nullopt;
  bool underline = false, overline = false, line_through = false;
  for (const std::string& word : collect_trimmed_strings(t)) {
    // none wins wherever it stands and discards lines already found: "underline none" gives no
    // lines. Repeated words do no harm, since they set the same flag again.
    if (word == "none") return TextDecorationLine::none();
    if (word == "underline") {
      underline = true;
    } else if (word == "overline") {
      overline = true;
    } else if (word == "line-through") {
      line_through = true;
    }
  }
  // Unknown words are passed over so that a whole shorthand text can be given here, but a text
  // such as "dotted red" names no line and must be told apart from none.
  if (!underline && !overline && !line_through) return std::nullopt;
  return TextDecorationLine::lines(underline, overline, line_through);
}

std::optional<std::uint8_t> parse_text_decoration_style(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t == "solid") return text_decoration_style::kSolid;
  if (t == "double") return text_decoration_style::kDouble;
  if (t == "dotted") return text_decoration_style::kDotted;
  if (t == "dashed") return text_decoration_style::kDashed;
  if (t == "wavy") return text_decoration_style::kWavy;
  // The whole text has to be one style word; "solid red" is absent here and is cut into pieces by
  // the shorthand before it arrives.
  return std::nullopt;
}

std::optional<DecorationThickness> parse_text_decoration_thickness(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t == "auto") return DecorationThickness::of(DecorationThickness::kAuto);
  if (t == "from-font") return DecorationThickness::of(DecorationThickness::kFromFont);
  if (t == "hairline") return thickness_points(0.5f);
  if (t == "thin") return thickness_points(0.75f);
  if (t == "medium") return thickness_points(2.25f);
  if (t == "thick") return thickness_points(3.75f);
  // Reached only when no keyword matched. Points, percentages, em and rem are checked for sign; a
  // calc() passes with either sign because its total depends on values not known yet. Kinds
  // outside the switch, such as NotSet, are refused.
  const Length l = parse_length(t);
  using K = Length::Kind;
  bool ok = false;
  switch (l.kind) {
    case K::Pt: ok = l.mix.pt.raw() >= 0; break;
    case K::Percent: ok = non_negative(l.mix.percent); break;
    case K::Em: ok = non_negative(l.mix.em); break;
    case K::Rem: ok = non_negative(l.mix.rem); break;
    case K::Calc: ok = true; break;
    default: break;
  }
  if (!ok) return std::nullopt;
  return DecorationThickness::of_length(l);
}

std::optional<UnderlineOffset> parse_text_underline_offset(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t == "auto") return UnderlineOffset::of(UnderlineOffset::kAuto);
  const Length l = parse_length(t);
  using K = Length::Kind;
  // The listed kinds are real lengths, which keeps NotSet and keyword kinds out. There is no sign
  // test, so "-2pt" is kept as a negative offset.
  if (l.kind == K::Pt || l.kind == K::Percent || l.kind == K::Em || l.kind == K::Rem || l.kind == K::Calc) {
    return UnderlineOffset::of_length(l);
  }
  return std::nullopt;
}

std::optional<TextUnderlinePosition> parse_text_underline_position(std::string_view text) {
  using P = TextUnderlinePosition;
  const std::string t = ascii_lowercase(trim_value(text));
  if (t == "auto") return P::auto_();
  // Without this an empty text would bring no pieces to the loop and come out below as auto.
  if (t.empty()) return std::nullopt;
  const std::vector<std::string> pieces = split_top_level_ascii_whitespace(t);
  // The two groups are tracked apart, so order does not matter but a second word of the same group
  // fails: "left under" is accepted, "under from-font" is not.
  std::optional<std::uint8_t> placement;
  std::optional<std::uint8_t> side;
  for (const std::string& piece : pieces) {
    if (piece == "from-font" || piece == "under") {
      if (placement) return std::nullopt;
      placement = piece == "under" ? P::kUnder : P::kFromFont;
    } else if (piece == "left" || piece == "right") {
      if (side) return std::nullopt;
      side = piece == "left" ? P::kLeft : P::kRight;
    } else {
      return std::nullopt;  // auto among other words included
    }
  }
  // A missing group takes its default: "left" alone gives placement kAuto with side kLeft.
  return P{placement.value_or(P::kAuto), side.value_or(P::kNoSide)};
}

// --- Setters -------------------------------------------------------------------

void set_text_decoration_color(DeclaredStyle& d, StyleColor c) { color_slot(d).write(c); }
void set_text_decoration_color_text(DeclaredStyle& d, std::string text) {
  color_slot(d).keep_pending(std::move(text));
}
void set_text_decoration_thickness(DeclaredStyle& d, DecorationThickness v) { thickness_slot(d).write(v); }
void set_text_decoration_thickness_text(DeclaredStyle& d, std::string text) {
  thickness_slot(d).keep_pending(std::move(text));
}
void set_text_underline_offset(DeclaredStyle& d, UnderlineOffset v) { offset_slot(d).write(v); }
void set_text_underline_offset_text(DeclaredStyle& d, std::string text) {
  offset_slot(d).keep_pending(std::move(text));
}
void set_text_underline_position(DeclaredStyle& d, std::uint8_t placement, std::uint8_t side) {
  position_slot(d).write(TextUnderlinePosition{placement, side});
}
void set_text_underline_position_text(DeclaredStyle& d, std::string text) {
  position_slot(d).keep_pending(std::move(text));
}
void set_text_shadow(DeclaredStyle& d, std::vector<ShadowSpec> shadows) {
  d.text_shadow = TextShadowValue::list(std::move(shadows));
  // List and raw text are alternatives. Leaving the old text would give the record two text-shadow
  // values at once, and set_text_shadow_text empties the list for the same reason.
  d.text_shadow_raw.reset();
  d.revert_flags[revert_flag::kTextShadow] = 0;
}
void set_text_shadow_text(DeclaredStyle& d, std::string text) {
  d.text_shadow = TextShadowValue{};
  d.text_shadow_raw = std::move(text);
  d.revert_flags[revert_flag::kTextShadow] = 0;
}

// --- Text writers ----------------------------------------------------------------

bool apply_text_decoration_color_text(DeclaredStyle& d, std::string_view text) {
  using K = StyleColor::Kind;
  const std::string_view trimmed = trim_value(text);
  // Matching uses the lowercased copy, while a kept raw text comes from the trimmed original:
  // custom property names are case-sensitive, so var(--Accent) must not become var(--accent).
  const std::string lowered = ascii_lowercase(trimmed);
  if (lowered.empty()) return false;
  if (const auto k = css_wide_keyword(lowered)) {
    if (*k == CssWideKeyword::RevertLayer) {
      set_revert_layer_a(d);
    } else {
      // unset and revert fall together with initial, as text-decoration-color is not an inherited
      // property.
      set_text_decoration_color(d, StyleColor::of(*k == CssWideKeyword::Inherit ? K::Inherit : K::Initial));
    }
    return true;
  }
  if (lowered == "currentcolor") {
    set_text_decoration_color(d, StyleColor::of(K::CurrentColor));
    return true;
  }
  // Tried before the var() and color-mix() test, so a text that already reads as a colour is
  // stored as one and raw text is kept only for what cannot be read yet.
  const std::optional<Rgba> c = parse_color(lowered);
  if (c) {
    store_blended(d, *c);
    return true;
  }
  if (contains_var_or_color_mix(lowered)) {
    set_text_decoration_color_text(d, std::string(trimmed));
    return true;
  }
  return false;
}

bool apply_text_decoration_thickness_text(DeclaredStyle& d, std::string_view text) {
  using T = DecorationThickness;
  // The values stand in the order inherit, initial, then unset and revert. The last two are
  // Initial because the thickness is not inherited.
  const WideKeywordValues<T> wide{T::of(T::kInherit), T::of(T::kInitial), T::of(T::kInitial), T::of(T::kInitial)};
  return apply_text_writer(thickness_slot(d), text, wide,
                           [](std::string_view t) { return parse_text_decoration_thickness(t); });
}

bool apply_text_decoration_style_text(DeclaredStyle& d, std::string_view text) {
  namespace s = text_decoration_style;
  const WideKeywordValues<std::uint8_t> wide{s::kInherit, s::kInitial, s::kInitial, s::kInitial};
  return apply_text_writer(style_slot(d), text, wide,
                           [](std::string_view t) { return parse_text_decoration_style(t); });
}

bool apply_text_underline_offset_text(DeclaredStyle& d, std::string_view text) {
  using O = UnderlineOffset;
  // Unlike thickness and style, the offset is an inherited property, so unset and revert give
  // Inherit here.
  const WideKeywordValues<O> wide{O::of(O::kInherit), O::of(O::kInitial), O::of(O::kInherit), O::of(O::kInherit)};
  return apply_text_writer(offset_slot(d), text, wide,
                           [](std::string_view t) { return parse_text_underline_offset(t); });
}

bool apply_text_underline_position_text(DeclaredStyle& d, std::string_view text) {
  using P = TextUnderlinePosition;
  // The inherit and initial states live in the placement; the side is kNoSide with them so that no
  // left or right remains from before.
  const P inherit{P::kInherit, P::kNoSide};
  const WideKeywordValues<P> wide{inherit, P{P::kInitial, P::kNoSide}, inherit, inherit};
  return apply_text_writer(position_slot(d), text, wide,
                           [](std::string_view t) { return parse_text_underline_position(t); });
}

// --- Part writers ----------------------------------------------------------------

bool apply_text_decoration_color_part(DeclaredStyle& d, std::string_view text) {
  return first_used_piece(d, text, apply_text_decoration_color_text);
}
bool apply_text_decoration_thickness_part(DeclaredStyle& d, std::string_view text) {
  return first_used_piece(d, text, apply_text_decoration_thickness_text);
}
bool apply_text_decoration_style_part(DeclaredStyle& d, std::string_view text) {
  return first_used_piece(d, text, apply_text_decoration_style_text);
}

// --- Token writers ---------------------------------------------------------------

void apply_text_decoration_line_token(const css::TokenList& tokens, DeclaredStyle& d) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return;
  const auto slot = line_slot(d);
  TextDecorationLine state;
  if (*ident == "none") return slot.write(TextDecorationLine::none());
  if (const auto k = css_wide_keyword(*ident)) {
    if (*k == CssWideKeyword::RevertLayer) return slot.mark_revert_layer();
    // The state of the whole line value is carried in its underline byte; the other members stay
    // as default-built. unset and revert are stored as initial.
    state.underline = *k == CssWideKeyword::Inherit ? TextDecorationLine::kInherit : TextDecorationLine::kInitial;
    return slot.write(state);
  }
  // An identifier that names no line leaves the field as it was, and nothing is returned, so the
  // shorthand cannot tell and does not reset it.
  if (const auto lines = parse_text_decoration_line(*ident)) slot.write(*lines);
}

bool apply_text_decoration_color_token(const css::TokenList& tokens, DeclaredStyle& d) {
  using K = StyleColor::Kind;
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return false;
  if (const auto k = css_wide_keyword(*ident)) {
    // revert-layer is written as initial here, unlike the text writer.
    set_text_decoration_color(d, StyleColor::of(*k == CssWideKeyword::Inherit ? K::Inherit : K::Initial));
    return true;
  }
  if (*ident == "currentcolor") {
    set_text_decoration_color(d, StyleColor::of(K::CurrentColor));
    return true;
  }
  // Named colours are not read here. The shorthand gets them from the part writer, which runs
  // first.
  return false;
}

bool apply_wide_keyword_token_c(const css::TokenList& tokens, DeclaredStyle& d) {
  using T = DecorationThickness;
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return false;
  const auto k = css_wide_keyword(*ident);
  if (!k) return false;
  if (*k == CssWideKeyword::RevertLayer) {
    set_revert_layer_b(d);
  } else {
    set_text_decoration_thickness(d, T::of(*k == CssWideKeyword::Inherit ? T::kInherit : T::kInitial));
  }
  // revert-layer counts as used too; a false here would make the shorthand reset the thickness
  // over the mark just made.
  return true;
}

bool apply_text_decoration_style_token(const css::TokenList& tokens, DeclaredStyle& d) {
  namespace s = text_decoration_style;
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return false;
  const auto slot = style_slot(d);
  if (const auto k = css_wide_keyword(*ident)) {
    if (*k == CssWideKeyword::RevertLayer) {
      slot.mark_revert_layer();
    } else {
      slot.write(*k == CssWideKeyword::Inherit ? s::kInherit : s::kInitial);
    }
    return true;
  }
  // Besides the wide keywords this takes the style names, sharing the text parser so that both
  // routes give the same codes.
  if (const auto code = parse_text_decoration_style(*ident)) {
    slot.write(*code);
    return true;
  }
  return false;
}

// --- The shorthand ---------------------------------------------------------------

void apply_text_decoration_text(DeclaredStyle& d, std::string_view text) {
  // The line is read from the whole text, the other fields piece by piece. "underline 2pt" stores
  // the underline, resets the colour to currentcolor, takes 2pt as thickness and resets the style
  // to kInitial. The searches are independent, so a lone "inherit" is used by colour, thickness
  // and style alike, while the line field stays.
  if (const auto lines = parse_text_decoration_line(text)) line_slot(d).write(*lines);
  if (!apply_text_decoration_color_part(d, text)) reset_shorthand_colour(d);
  if (!apply_text_decoration_thickness_part(d, text)) reset_shorthand_thickness(d);
  if (!apply_text_decoration_style_part(d, text)) reset_shorthand_style(d);
}

void apply_text_decoration_tokens(DeclaredStyle& d, const css::TokenList& tokens, std::string_view text) {
  apply_text_decoration_line_token(tokens, d);
  // The order within the condition matters: the token writer runs only if no piece of the text was
  // used, so it cannot overwrite a stored colour, and the reset comes only when both declined.
  // Thickness and style follow the same pattern.
  if (!apply_text_decoration_color_part(d, text) && !apply_text_decoration_color_token(tokens, d)) {
    reset_shorthand_colour(d);
  }
  if (!apply_text_decoration_thickness_part(d, text) && !apply_wide_keyword_token_c(tokens, d)) {
    reset_shorthand_thickness(d);
  }
  if (!apply_text_decoration_style_part(d, text) && !apply_text_decoration_style_token(tokens, d)) {
    reset_shorthand_style(d);
  }
}

}  // namespace qv::style
