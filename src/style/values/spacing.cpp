/*
 * Reads spacing, tab-size and text-indent values in two stages. The parsers turn a trimmed,
 * lowercased text into a value and report failure as a not-set one without touching any record.
 * The token writers take the first identifier of a token list and store a CSS-wide keyword
 * straight into the DeclaredStyle, leaving it alone when the identifier does not fit. A value
 * field and its revert flag are written together, so the flag is 1 just when revert-layer was the
 * last keyword written here.
 */
#include "style/values/spacing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "style/values/length.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"

namespace qv::style {

namespace {

bool non_negative(float x) { return x >= 0.0f; }  // NaN is refused

TextIndent invalid_indent() { return TextIndent{}; }

void spacing_token_writer(const css::TokenList& tokens, Length& field, std::uint8_t& flag) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return;
  if (*ident == "normal") {
    field = Length::zero();
    flag = 0;
    return;
  }
  const auto k = css_wide_keyword(*ident);
  if (!k) return;
  switch (*k) {
    case CssWideKeyword::RevertLayer:
      field = Length::not_set();
      flag = 1;
      return;
    case CssWideKeyword::Initial:
      field = Length::zero();
      break;
    // inherit, unset and revert meet here: letter-spacing and word-spacing are inherited
    // properties, so unset means inherit.
    default:
      field = Length::inherit();
  }
  flag = 0;
}

}  // namespace

Length parse_spacing(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return Length::not_set();
  if (t == "normal") return Length::zero();
  return parse_length(t);
}

bool tab_size_length_allowed(const Length& length) {
  using K = Length::Kind;
  const LengthMix& m = length.mix;
  switch (length.kind) {
    case K::Pt: return m.pt.raw() >= 0;
    case K::Em: return non_negative(m.em);
    case K::Rem: return non_negative(m.rem);
    // A calc() sum has no known sign until the font size is known, so its parts are tested one by
    // one: calc(2em - 1pt) is refused for its negative point part.
    case K::Calc: return m.percent == 0.0f && m.pt.raw() >= 0 && non_negative(m.em) && non_negative(m.rem);
    default: return false;
  }
}

TabSize parse_tab_size(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty()) return TabSize{};
  if (t == "inherit" || t == "unset" || t == "revert") return TabSize{TabSize::kInherit, {}, 0.0f};
  if (t == "initial") return TabSize{TabSize::kInitial, {}, 0.0f};
  // Numbers go before lengths, so "0" is zero space widths and not a zero length. A negative or
  // infinite number fails at once and is not retried as a length.
  if (const std::optional<float> n = parse_decimal_number(t, true)) {
    if (std::isfinite(*n) && *n >= 0.0f) return TabSize::of_spaces(*n + 0.0f);  // -0 as 0
    return TabSize{};
  }
  const Length l = parse_length(t);
  if (!l.is_set() || !tab_size_length_allowed(l)) return TabSize{};
  return TabSize::of_length(l);
}

TextIndent parse_text_indent(std::string_view text) {
  // The pieces are read in place (a run of spaces leaves an empty one), each
  // lowercased once.
  const std::vector<std::string> split = split_top_level_whitespace(trim_value(text));
  // Counted before the loop because a CSS-wide keyword may stand only alone: "inherit" has count 1
  // and is taken, "inherit hanging" has count 2 and fails.
  const std::size_t count = static_cast<std::size_t>(
      std::count_if(split.begin(), split.end(), [](const std::string& p) { return !trim_value(p).empty(); }));
  if (count == 0) return invalid_indent();
  TextIndent r;
  for (const std::string& piece : split) {
    const std::string_view trimmed = trim_value(piece);
    if (trimmed.empty()) continue;
    const std::string t = ascii_lowercase(trimmed);
    if (t == "hanging") {
      if (r.hanging) return invalid_indent();
      r.hanging = true;
    } else if (t == "each-line") {
      if (r.each_line) return invalid_indent();
      r.each_line = true;
    } else if (count == 1 && (t == "inherit" || t == "unset" || t == "revert")) {
      return TextIndent{Length::inherit(), false, false};
    } else if (count == 1 && t == "initial") {
      return TextIndent{Length::initial(), false, false};
    } else if (css_wide_keyword(t)) {
      // Catches wide keywords among other words, and a lone revert-layer, which thus fails here
      // and is left to the token writer.
      return invalid_indent();
    } else {
      if (r.length.is_set()) return invalid_indent();
      r.length = parse_length(t);
      if (!r.length.is_set()) return invalid_indent();
    }
  }
  // The keywords need a length beside them: "hanging" alone fails, "hanging 2em" passes.
  if (!r.length.is_set()) return invalid_indent();
  return r;
}

void apply_normal_keyword_token_a(const css::TokenList& tokens, DeclaredStyle& d) {
  spacing_token_writer(tokens, d.letter_spacing, d.revert_flags[revert_flag::kLetterSpacing]);
}

void apply_normal_keyword_token_b(const css::TokenList& tokens, DeclaredStyle& d) {
  spacing_token_writer(tokens, d.word_spacing, d.revert_flags[revert_flag::kWordSpacing]);
}

void apply_wide_keyword_token_e(const css::TokenList& tokens, DeclaredStyle& d) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return;
  const auto k = css_wide_keyword(*ident);
  if (!k) return;
  std::uint8_t& flag = d.revert_flags[revert_flag::kTabSize];
  if (*k == CssWideKeyword::RevertLayer) {
    // The value is emptied along with setting the flag, so no older tab size stays beside the
    // revert-layer mark.
    d.tab_size = TabSize{};
    flag = 1;
    return;
  }
  d.tab_size = TabSize{*k == CssWideKeyword::Initial ? TabSize::kInitial : TabSize::kInherit, {}, 0.0f};
  flag = 0;
}

void apply_wide_keyword_token_d(const css::TokenList& tokens, DeclaredStyle& d) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return;
  const auto k = css_wide_keyword(*ident);
  if (!k) return;
  std::uint8_t& flag = d.revert_flags[revert_flag::kTextIndent];
  if (*k == CssWideKeyword::RevertLayer) {
    d.text_indent = Length::not_set();
    flag = 1;
    return;
  }
  d.text_indent = *k == CssWideKeyword::Initial ? Length::initial() : Length::inherit();
  // A wide keyword replaces the whole value, so hanging or each-line from an earlier declaration
  // must not outlive it.
  d.text_indent_hanging = 0;
  d.text_indent_each_line = 0;
  flag = 0;
}

}  // namespace qv::style
