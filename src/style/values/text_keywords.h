#pragma once
// The keyword properties of text alignment, wrapping, breaking,
// hyphenation, transformation and overflow, and vertical-align: their
// parsers, text writers, token writers and field setters.
//
// Codes are the record's DeclaredKeyword bytes: a variant code, then
// inherit, initial and not set. Several properties share one field
// (word-break, overflow-wrap and word-wrap; white-space and
// white-space-collapse; text-wrap-mode, text-wrap and white-space;
// text-wrap-style and text-wrap): the last declaration applied wins.
//
// The text-wrap and white-space shorthands cannot be split while they hold
// var(): their writers store the same marker text (the shorthand's marker
// prefix followed by the trimmed value, letter case kept) as the raw text of
// both fields they set; the style resolution strips the prefix and reads the
// rest with parse_text_wrap or parse_white_space. A raw text without a
// prefix is the field's own property value.
//
// Every parser trims the text and compares ASCII-lower-cased keywords whole;
// none accepts a CSS-wide keyword (the writers take those first).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "css/token_list.h"
#include "style/record/declared_style.h"

namespace qv::style {

inline constexpr std::string_view kTextWrapShorthandMarker = "__quirevane_text_wrap_shorthand__:";
inline constexpr std::string_view kWhiteSpaceShorthandMarker = "__quirevane_white_space_shorthand__:";

// The marker prefix followed by the text trimmed of Unicode white space.
std::string text_wrap_shorthand_marker(std::string_view text);
std::string white_space_shorthand_marker(std::string_view text);

// --- Keyword parsers -------------------------------------------------------

// auto, start, end, left, center, right, justify; match-parent is Start.
std::optional<TextAlignLast> parse_text_align_last(std::string_view text);
// auto, none, inter-word, inter-character; distribute is InterCharacter.
std::optional<TextJustify> parse_text_justify(std::string_view text);
std::optional<Hyphens> parse_hyphens(std::string_view text);
std::optional<TextWrapMode> parse_text_wrap_mode(std::string_view text);
std::optional<TextWrapStyle> parse_text_wrap_style(std::string_view text);
// At most one mode and one style in either order (defaults Wrap, Auto);
// none for a text holding var().
std::optional<std::pair<TextWrapMode, TextWrapStyle>> parse_text_wrap(std::string_view text);
// collapse Normal, preserve PreWrap, break-spaces, preserve-breaks PreLine,
// preserve-spaces.
std::optional<WhiteSpace> parse_white_space_collapse(std::string_view text);
// normal, pre, pre-wrap and pre-line whole; otherwise at most one collapse
// keyword and one mode in either order, combined (preserve nowrap is Pre,
// collapse nowrap is NoWrap). None for a text holding var().
std::optional<std::pair<WhiteSpace, TextWrapMode>> parse_white_space(std::string_view text);
std::optional<LineBreak> parse_line_break(std::string_view text);
// auto, or one quoted string and nothing after it (its content, letter case
// kept, possibly empty).
std::optional<HyphenateCharacterValue> parse_hyphenate_character(std::string_view text);

// --- Field setters ----------------------------------------------------------
// A value setter stores the value, drops the field's raw text and clears its
// revert-layer flag; a text setter leaves the value not set, replaces the raw
// text and clears the flag.

void set_text_justify(DeclaredStyle& d, TextJustify v);
void set_text_justify_text(DeclaredStyle& d, std::string text);
void set_line_break(DeclaredStyle& d, LineBreak v);
void set_line_break_text(DeclaredStyle& d, std::string text);
void set_hyphens(DeclaredStyle& d, Hyphens v);
void set_hyphens_text(DeclaredStyle& d, std::string text);
void set_hyphenate_character(DeclaredStyle& d, HyphenateCharacterValue v);
void set_hyphenate_character_text(DeclaredStyle& d, std::string text);
void set_text_wrap_mode(DeclaredStyle& d, TextWrapMode v);
void set_text_wrap_mode_text(DeclaredStyle& d, std::string text);
void set_text_wrap_style(DeclaredStyle& d, TextWrapStyle v);
void set_text_wrap_style_text(DeclaredStyle& d, std::string text);
void set_white_space(DeclaredStyle& d, WhiteSpace v);
void set_white_space_text(DeclaredStyle& d, std::string text);

// --- Text writers -----------------------------------------------------------
// A CSS-wide keyword stores inherit or initial (unset and revert inherit;
// revert-layer: not set with the flag); then the property's parser; then a
// text holding var() becomes the raw text as written, where the field keeps
// one. The three returning writers tell whether the value was used, so that
// a token list the value came from can go to the token writer instead.

bool apply_text_justify_text(DeclaredStyle& d, std::string_view text);
bool apply_hyphens_text(DeclaredStyle& d, std::string_view text);
bool apply_line_break_text(DeclaredStyle& d, std::string_view text);
// word-break: normal, break-all, keep-all, break-word. No raw text.
void apply_word_break_text(DeclaredStyle& d, std::string_view text);
// overflow-wrap and word-wrap: normal, anywhere, break-word. No raw text.
void apply_overflow_wrap_text(DeclaredStyle& d, std::string_view text);
void apply_text_wrap_mode_text(DeclaredStyle& d, std::string_view text);
void apply_text_wrap_style_text(DeclaredStyle& d, std::string_view text);
void apply_white_space_collapse_text(DeclaredStyle& d, std::string_view text);
// The shorthands: CSS-wide keywords set both fields of their pair.
void apply_text_wrap_text(DeclaredStyle& d, std::string_view text);
void apply_white_space_text(DeclaredStyle& d, std::string_view text);
// hyphenate-character and -webkit-hyphenate-character.
void apply_hyphenate_character_text(DeclaredStyle& d, std::string_view text);
// The field has no inherit code: inherit is kept as the raw text "inherit"
// for the style resolution.
void apply_vertical_align_text(DeclaredStyle& d, std::string_view text);

// --- Token writers ----------------------------------------------------------
// Only the first identifier of the list is read (ASCII-lower-cased); later
// tokens are never looked at, even when that identifier is unusable. A
// CSS-wide keyword or a keyword of the property is stored (the raw text
// dropped, the flag cleared; revert-layer: not set with the flag); anything
// else changes nothing. unset and revert inherit, except for text-overflow
// and direction, where they give initial.

void apply_text_align_last_token(const css::TokenList& tokens, DeclaredStyle& d);
void apply_text_justify_token(const css::TokenList& tokens, DeclaredStyle& d);
void apply_hyphens_token(const css::TokenList& tokens, DeclaredStyle& d);
// CSS-wide keywords only.
void apply_line_break_token(const css::TokenList& tokens, DeclaredStyle& d);
void apply_text_transform_token(const css::TokenList& tokens, DeclaredStyle& d);
void apply_text_overflow_token(const css::TokenList& tokens, DeclaredStyle& d);
void apply_direction_token(const css::TokenList& tokens, DeclaredStyle& d);
// One transform list field (transform, translate, rotate or scale): none
// the empty list, inherit Inherit, every other CSS-wide keyword Initial. No
// flag and no raw text is touched.
void apply_wide_keyword_token_a(const css::TokenList& tokens, TransformListValue& field);
// transform-origin: inherit Inherit, every other CSS-wide keyword Initial.
void apply_wide_keyword_token_b(const css::TokenList& tokens, TransformOriginValue& field);

}  // namespace qv::style
