#pragma once
// Helpers over the text of a declaration's value: trimming, ASCII case,
// top-level splitting, function arguments, var() references and quoted
// strings. Pure functions; none keeps state.
//
// "Top level" means parenthesis depth zero: "(" raises the depth, ")"
// lowers it but never below zero (a stray ")" is an ordinary character).
// Square and curly brackets are ordinary characters. Trimming always removes
// Unicode white space (the White_Space property); ASCII white space is tab,
// line feed, form feed, carriage return and space.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::style {

// The text without leading and trailing Unicode white space.
std::string_view trim_value(std::string_view text);
// A copy with A..Z lower-cased; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);
bool ascii_equals_ignoring_case(std::string_view a, std::string_view b);
bool ascii_starts_with_ignoring_case(std::string_view text, std::string_view prefix);
bool ascii_ends_with_ignoring_case(std::string_view text, std::string_view suffix);
// Whether the text holds "var(" in any letter case.
bool contains_var(std::string_view text);

// A decimal number: optional "+" or "-", digits with an optional point
// (digits on at least one side), optional exponent; no white space inside,
// no hexadecimal. With `allow_words`, "inf", "infinity" and "nan" in any
// case (with an optional sign) are numbers too. The value is the nearest
// single-precision number; a literal beyond its range gives an infinity
// (or a zero, for a tiny one).
std::optional<float> parse_decimal_number(std::string_view text, bool allow_words);
// The same, refusing every non-finite result.
std::optional<float> parse_finite_decimal(std::string_view text);

// Pieces between top-level commas, quotes respected ("..." and '...', a
// backslash escaping inside them); each trimmed, empty ones dropped.
std::vector<std::string> split_top_level_commas(std::string_view text);
// Pieces between runs of top-level Unicode white space; no quote handling.
std::vector<std::string> split_top_level_whitespace(std::string_view text);
// Pieces between runs of top-level ASCII white space; other white space
// stays in the piece until it is trimmed.
std::vector<std::string> split_top_level_ascii_whitespace(std::string_view text);
// Pieces between top-level `separator` characters; no quote handling. Each
// piece ended by a separator is kept trimmed even when empty; the last one
// only when it is not empty.
std::vector<std::string> split_top_level_on(std::string_view text, char separator);

// The trimmed argument text of the first call of `name` (lower case, with
// its "("), matched in any letter case, also as the tail of a longer word;
// none when absent or unclosed. Quotes are not considered.
std::optional<std::string> find_function_args(std::string_view text, std::string_view name);

// The custom property name of the first var() reference: the first
// comma piece of at least two characters starting with "--" between "var("
// and the next ")". Custom property names are case-sensitive, so the name
// comes back as written.
std::optional<std::string> var_reference_name(std::string_view text);

// Whether a colour text must wait for the style resolution: it holds
// "var(", "currentcolor" or "color-mix(" in any letter case.
bool needs_color_resolution(std::string_view text);

// A quoted string at the start of the text (after leading white space):
// its content (a backslash takes the next character literally) and the
// untrimmed rest after the closing quote; none when unclosed or unquoted.
std::optional<std::pair<std::string, std::string>> parse_css_string_literal(std::string_view text);

// Each piece trimmed, empty ones dropped, order kept.
std::vector<std::string> collect_split_pieces(const std::vector<std::string>& pieces);
// Pieces between runs of Unicode white space (no parenthesis rule).
std::vector<std::string> collect_trimmed_strings(std::string_view text);

}  // namespace qv::style
