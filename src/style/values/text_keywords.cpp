/*
 * Turns CSS text and token lists into the text-related fields of a DeclaredStyle. A WriterSlot
 * ties a field to its raw text, where it keeps one, and to its revert-layer flag, so that setters,
 * text writers and token writers change these together. Keyword tables feed the parsers and the
 * writers alike. Plain keyword fields go through two shared templates, one for text and one for
 * tokens, and the shorthands go through a third that treats two slots alike. hyphenate-character
 * and vertical-align have their own writers because their values are more than one keyword.
 */
#include "style/values/text_keywords.h"

#include <string>
#include <vector>

#include "style/values/length.h"
#include "style/values/value_text.h"
#include "style/values/writers.h"
#include "style/values/writing_mode.h"

namespace qv::style {

namespace {

// The field type with room for inherit and initial beside the variants of E. vertical_align is the
// exception in this code: it uses NoWide, so its writer cannot store inherit as a code.
template <class E>
using Code = DeclaredStyle::KeepsWide<E>;

// One spelling and its value. The spelling must be in lower case, since lookup lowers the input
// but not the table. Several spellings may share a value, as start and match-parent do.
template <class E>
struct KeywordEntry {
  std::string_view text;
  E value;
};

// The value whose keyword equals the trimmed, lower-cased text.
template <class E, std::size_t N>
std::optional<E> lookup(std::string_view text, const KeywordEntry<E> (&table)[N]) {
  // Lowering yields a new string, so the caller's text stays as it was. " Auto " becomes "auto"
  // and matches; "auto x" matches nothing, because the comparison takes the whole text.
  const std::string t = ascii_lowercase(trim_value(text));
  for (const KeywordEntry<E>& e : table) {
    // The first match wins, so a spelling repeated later in a table would have no effect.
    if (e.text == t) return e.value;
  }
  return std::nullopt;
}

// Binds a keyword field of the record to its companions. `raw` is null for a field that keeps no
// raw text. The last member, a default Code<E>, is the not-set value. The slot writes into the
// record it was built from, so it must not outlive that record.
template <class E>
WriterSlot<Code<E>> slot_of(Code<E>& field, DeclaredStyle::OptText* raw, std::uint8_t& flag) {
  return WriterSlot<Code<E>>{field, raw, flag, Code<E>{}};
}

// What the CSS-wide keywords store in a keyword field; unset and revert
// inherit unless `unset_initial`.
template <class E>
WideKeywordValues<Code<E>> wide_codes(bool unset_initial = false) {
  // With the default argument the four values below are inherit, initial, inherit, inherit; with
  // `unset_initial` they are inherit, initial, initial, initial.
  const Code<E> unset = unset_initial ? Code<E>::initial() : Code<E>::inherit();
  // The order is positional: inherit, initial, unset, revert. revert-layer has no entry, which is
  // why callers must branch on it before they ask for a value with of().
  return WideKeywordValues<Code<E>>{Code<E>::inherit(), Code<E>::initial(), unset, unset};
}

// The common keyword text writer over one field; `parse` maps the text to
// an optional E.
template <class E, class Parser>
bool keyword_text_writer(const WriterSlot<Code<E>>& slot, std::string_view text, Parser&& parse) {
  // The lambda merely lifts the parser's E into a Code<E>. CSS-wide keywords, var() and the raw
  // text are handled by apply_text_writer, whose result says whether the text was used.
  return apply_text_writer(slot, text, wide_codes<E>(), [&](std::string_view t) -> std::optional<Code<E>> {
    if (const std::optional<E> v = parse(t)) return Code<E>::of(*v);
    return std::nullopt;
  });
}

// The common token writer: first identifier only.
template <class E, class Parser>
void keyword_token_writer(const css::TokenList& tokens, const WriterSlot<Code<E>>& slot, bool unset_initial,
                          Parser&& parse) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident || ident->empty()) return;
  // CSS-wide keywords are tried before `parse`, so a property's table can never claim one of them.
  if (const auto k = css_wide_keyword(*ident)) {
    if (*k == CssWideKeyword::RevertLayer) {
      slot.mark_revert_layer();
    } else {
      slot.write(wide_codes<E>(unset_initial).of(*k));
    }
    return;
  }
  // An identifier the property does not know leaves value, raw text and flag as an earlier
  // declaration set them, which is how CSS treats an invalid declaration.
  if (const std::optional<E> v = parse(*ident)) slot.write(Code<E>::of(*v));
}

// Stands in as the parser where a token writer should accept nothing beyond the CSS-wide keywords.
template <class E>
std::optional<E> no_keywords(std::string_view) {
  return std::nullopt;
}

// Only the ends are trimmed: spacing and letter case inside the text survive. The prefix is copied
// unchanged, so a reader can cut it off by its length and parse the rest.
std::string marker_text(std::string_view prefix, std::string_view text) {
  std::string out(prefix);
  out.append(trim_value(text));
  return out;
}

// A plain substring test. The text must already be lower-cased, or "VAR(--x)" would go unnoticed.
bool holds_var(std::string_view lowered) { return lowered.find("var(") != std::string_view::npos; }

// Slots of the fields of this file.
WriterSlot<Code<TextJustify>> justify_slot(DeclaredStyle& d) {
  // This and the following slot functions are the one place where a field meets its raw text and
  // flag. A mismatched trio here would make a write clear the state of another property.
  return slot_of(d.text_justify, &d.text_justify_raw, d.revert_flags[revert_flag::kTextJustify]);
}
WriterSlot<Code<LineBreak>> line_break_slot(DeclaredStyle& d) {
  return slot_of(d.line_break, &d.line_break_raw, d.revert_flags[revert_flag::kLineBreak]);
}
WriterSlot<Code<Hyphens>> hyphens_slot(DeclaredStyle& d) {
  return slot_of(d.hyphens, &d.hyphens_raw, d.revert_flags[revert_flag::kHyphens]);
}
WriterSlot<Code<TextWrapMode>> wrap_mode_slot(DeclaredStyle& d) {
  return slot_of(d.text_wrap_mode, &d.text_wrap_mode_raw, d.revert_flags[revert_flag::kTextWrapMode]);
}
WriterSlot<Code<TextWrapStyle>> wrap_style_slot(DeclaredStyle& d) {
  return slot_of(d.text_wrap_style, &d.text_wrap_style_raw, d.revert_flags[revert_flag::kTextWrapStyle]);
}
// Shared by white-space-collapse and the white-space shorthand, so either one replaces what the
// other stored, including a pending shorthand marker.
WriterSlot<Code<WhiteSpace>> white_space_slot(DeclaredStyle& d) {
  return slot_of(d.white_space, &d.white_space_raw, d.revert_flags[revert_flag::kWhiteSpace]);
}
WriterSlot<Code<WordBreak>> word_break_slot(DeclaredStyle& d) {
  // The null raw text means that a value holding var() cannot be kept for later in this field.
  return slot_of<WordBreak>(d.word_break, nullptr, d.revert_flags[revert_flag::kWordBreak]);
}
// Built by hand because slot_of accepts Code fields only, while this value carries a kind and a
// string.
WriterSlot<HyphenateCharacterValue> hyphenate_slot(DeclaredStyle& d) {
  return WriterSlot<HyphenateCharacterValue>{d.hyphenate_character, &d.hyphenate_character_raw,
                                             d.revert_flags[revert_flag::kHyphenateCharacter],
                                             HyphenateCharacterValue{}};
}

constexpr KeywordEntry<TextAlignLast> kTextAlignLast[] = {
    {"auto", TextAlignLast::Auto},     {"start", TextAlignLast::Start},   {"end", TextAlignLast::End},
    {"left", TextAlignLast::Left},     {"center", TextAlignLast::Center}, {"right", TextAlignLast::Right},
    {"justify", TextAlignLast::Justify}, {"match-parent", TextAlignLast::Start},
};
constexpr KeywordEntry<TextJustify> kTextJustify[] = {
    {"auto", TextJustify::Auto},
    {"none", TextJustify::None},
    {"inter-word", TextJustify::InterWord},
    {"inter-character", TextJustify::InterCharacter},
    {"distribute", TextJustify::InterCharacter},
};
constexpr KeywordEntry<Hyphens> kHyphens[] = {
    {"none", Hyphens::None}, {"manual", Hyphens::Manual}, {"auto", Hyphens::Auto}};
constexpr KeywordEntry<TextWrapMode> kWrapMode[] = {{"wrap", TextWrapMode::Wrap}, {"nowrap", TextWrapMode::NoWrap}};
constexpr KeywordEntry<TextWrapStyle> kWrapStyle[] = {
    {"auto", TextWrapStyle::Auto},     {"balance", TextWrapStyle::Balance},
    {"stable", TextWrapStyle::Stable}, {"pretty", TextWrapStyle::Pretty},
    {"avoid-orphans", TextWrapStyle::AvoidOrphans},
};
// The values are those of the keyword taken alone. Normal and PreWrap are still open to change in
// parse_white_space, which turns them into NoWrap and Pre when the mode is nowrap.
constexpr KeywordEntry<WhiteSpace> kWhiteSpaceCollapse[] = {
    {"collapse", WhiteSpace::Normal},         {"preserve", WhiteSpace::PreWrap},
    {"break-spaces", WhiteSpace::BreakSpaces}, {"preserve-breaks", WhiteSpace::PreLine},
    {"preserve-spaces", WhiteSpace::PreserveSpaces},
};
constexpr KeywordEntry<LineBreak> kLineBreak[] = {
    {"auto", LineBreak::Auto},     {"loose", LineBreak::Loose},       {"normal", LineBreak::Normal},
    {"strict", LineBreak::Strict}, {"anywhere", LineBreak::Anywhere},
};
constexpr KeywordEntry<WordBreak> kWordBreak[] = {
    {"normal", WordBreak::Normal},
    {"break-all", WordBreak::BreakAll},
    {"keep-all", WordBreak::KeepAll},
    {"break-word", WordBreak::BreakWord},
};
// Writes the same field as kWordBreak, so normal here also undoes a word-break: after word-break:
// break-all, overflow-wrap: normal leaves WordBreak::Normal.
constexpr KeywordEntry<WordBreak> kOverflowWrap[] = {
    {"normal", WordBreak::Normal},
    {"anywhere", WordBreak::Anywhere},
    {"break-word", WordBreak::BreakWord},
};
constexpr KeywordEntry<TextTransform> kTextTransform[] = {
    {"none", TextTransform::None},
    {"uppercase", TextTransform::Uppercase},
    {"lowercase", TextTransform::Lowercase},
    {"capitalize", TextTransform::Capitalize},
};
constexpr KeywordEntry<TextOverflow> kTextOverflow[] = {{"clip", TextOverflow::Clip},
                                                        {"ellipsis", TextOverflow::Ellipsis}};
constexpr KeywordEntry<Direction> kDirection[] = {{"ltr", Direction::Ltr}, {"rtl", Direction::Rtl}};

// Captures the table by reference. That holds for the tables above because they have static
// storage; a local array would have to outlive the returned lambda.
template <class E, std::size_t N>
auto table_parser(const KeywordEntry<E> (&table)[N]) {
  return [&table](std::string_view t) { return lookup(t, table); };
}

}  // namespace

std::string text_wrap_shorthand_marker(std::string_view text) {
  return marker_text(kTextWrapShorthandMarker, text);
}

std::string white_space_shorthand_marker(std::string_view text) {
  return marker_text(kWhiteSpaceShorthandMarker, text);
}

// --- Parsers ---------------------------------------------------------------

std::optional<TextAlignLast> parse_text_align_last(std::string_view text) { return lookup(text, kTextAlignLast); }
std::optional<TextJustify> parse_text_justify(std::string_view text) { return lookup(text, kTextJustify); }
std::optional<Hyphens> parse_hyphens(std::string_view text) { return lookup(text, kHyphens); }
std::optional<TextWrapMode> parse_text_wrap_mode(std::string_view text) { return lookup(text, kWrapMode); }
std::optional<TextWrapStyle> parse_text_wrap_style(std::string_view text) { return lookup(text, kWrapStyle); }
std::optional<WhiteSpace> parse_white_space_collapse(std::string_view text) {
  return lookup(text, kWhiteSpaceCollapse);
}
std::optional<LineBreak> parse_line_break(std::string_view text) { return lookup(text, kLineBreak); }

std::optional<std::pair<TextWrapMode, TextWrapStyle>> parse_text_wrap(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  // Without the empty check, a blank text would reach the end with nothing set and come out as the
  // defaults.
  if (t.empty() || holds_var(t)) return std::nullopt;
  std::optional<TextWrapMode> mode;
  std::optional<TextWrapStyle> style;
  for (const std::string& word : collect_trimmed_strings(t)) {
    // Words are offered to the mode parser until one fits; a failed try leaves `mode` empty for
    // the next word. In "balance nowrap", balance is no mode and becomes the style, then nowrap
    // becomes the mode. In "wrap nowrap", the second word goes to the style parser and fails the
    // whole text.
    if (!mode) {
      if ((mode = parse_text_wrap_mode(word))) continue;
    }
    // A second style is an error, so "balance pretty" gives none instead of letting the later word
    // win.
    if (style) return std::nullopt;
    style = parse_text_wrap_style(word);
    if (!style) return std::nullopt;
  }
  return std::pair{mode.value_or(TextWrapMode::Wrap), style.value_or(TextWrapStyle::Auto)};
}

std::optional<std::pair<WhiteSpace, TextWrapMode>> parse_white_space(std::string_view text) {
  const std::string t = ascii_lowercase(trim_value(text));
  if (t.empty() || holds_var(t)) return std::nullopt;
  // These four stand alone and have no entry in the collapse or mode tables, so they must be
  // matched before the split. "pre nowrap" therefore fails in the loop below.
  if (t == "normal") return std::pair{WhiteSpace::Normal, TextWrapMode::Wrap};
  if (t == "pre") return std::pair{WhiteSpace::Pre, TextWrapMode::NoWrap};
  if (t == "pre-wrap") return std::pair{WhiteSpace::PreWrap, TextWrapMode::Wrap};
  if (t == "pre-line") return std::pair{WhiteSpace::PreLine, TextWrapMode::Wrap};
  std::optional<WhiteSpace> collapse;
  std::optional<TextWrapMode> mode;
  for (const std::string& word : collect_trimmed_strings(t)) {
    // Works as in parse_text_wrap, with the collapse keyword tried first and any word that is not
    // one taken as the mode.
    if (!collapse) {
      if ((collapse = parse_white_space_collapse(word))) continue;
    }
    if (mode) return std::nullopt;
    mode = parse_text_wrap_mode(word);
    if (!mode) return std::nullopt;
  }
  const TextWrapMode m = mode.value_or(TextWrapMode::Wrap);
  WhiteSpace ws = collapse.value_or(WhiteSpace::Normal);
  // Folds the mode into the white-space value for the two cases that have a separate nowrap
  // variant. "nowrap" alone starts as Normal and gives NoWrap with mode NoWrap; "break-spaces
  // nowrap" keeps BreakSpaces, and the mode shows in the second member alone.
  if (ws == WhiteSpace::PreWrap) {
    ws = m == TextWrapMode::NoWrap ? WhiteSpace::Pre : WhiteSpace::PreWrap;
  } else if (ws == WhiteSpace::Normal) {
    ws = m == TextWrapMode::NoWrap ? WhiteSpace::NoWrap : WhiteSpace::Normal;
  }
  return std::pair{ws, m};
}

std::optional<HyphenateCharacterValue> parse_hyphenate_character(std::string_view text) {
  const std::string_view t = trim_value(text);
  if (ascii_equals_ignoring_case(t, "auto")) return HyphenateCharacterValue{HyphenateCharacterValue::Kind::Auto, {}};
  auto literal = parse_css_string_literal(t);
  // `second` is what follows the closing quote. Blank space there is accepted, but a second string
  // or any other word makes the value invalid.
  if (!literal || !trim_value(literal->second).empty()) return std::nullopt;
  return HyphenateCharacterValue{HyphenateCharacterValue::Kind::Text, std::move(literal->first)};
}

// --- Setters ---------------------------------------------------------------

void set_text_justify(DeclaredStyle& d, TextJustify v) { justify_slot(d).write(Code<TextJustify>::of(v)); }
// Text setters parse nothing: the text goes to the slot as given, and checking it is up to the
// caller.
void set_text_justify_text(DeclaredStyle& d, std::string text) { justify_slot(d).keep_pending(std::move(text)); }
void set_line_break(DeclaredStyle& d, LineBreak v) { line_break_slot(d).write(Code<LineBreak>::of(v)); }
void set_line_break_text(DeclaredStyle& d, std::string text) { line_break_slot(d).keep_pending(std::move(text)); }
void set_hyphens(DeclaredStyle& d, Hyphens v) { hyphens_slot(d).write(Code<Hyphens>::of(v)); }
void set_hyphens_text(DeclaredStyle& d, std::string text) { hyphens_slot(d).keep_pending(std::move(text)); }
void set_hyphenate_character(DeclaredStyle& d, HyphenateCharacterValue v) { hyphenate_slot(d).write(std::move(v)); }
void set_hyphenate_character_text(DeclaredStyle& d, std::string text) {
  hyphenate_slot(d).keep_pending(std::move(text));
}
void set_text_wrap_mode(DeclaredStyle& d, TextWrapMode v) { wrap_mode_slot(d).write(Code<TextWrapMode>::of(v)); }
void set_text_wrap_mode_text(DeclaredStyle& d, std::string text) {
  wrap_mode_slot(d).keep_pending(std::move(text));
}
void set_text_wrap_style(DeclaredStyle& d, TextWrapStyle v) {
  wrap_style_slot(d).write(Code<TextWrapStyle>::of(v));
}
void set_text_wrap_style_text(DeclaredStyle& d, std::string text) {
  wrap_style_slot(d).keep_pending(std::move(text));
}
// Touches the white-space field alone. A caller holding a pair from parse_white_space must store
// its second member through set_text_wrap_mode.
void set_white_space(DeclaredStyle& d, WhiteSpace v) { white_space_slot(d).write(Code<WhiteSpace>::of(v)); }
void set_white_space_text(DeclaredStyle& d, std::string text) {
  white_space_slot(d).keep_pending(std::move(text));
}

// --- Text writers ----------------------------------------------------------

bool apply_text_justify_text(DeclaredStyle& d, std::string_view text) {
  return keyword_text_writer<TextJustify>(justify_slot(d), text, table_parser(kTextJustify));
}

bool apply_hyphens_text(DeclaredStyle& d, std::string_view text) {
  return keyword_text_writer<Hyphens>(hyphens_slot(d), text, table_parser(kHyphens));
}

bool apply_line_break_text(DeclaredStyle& d, std::string_view text) {
  return keyword_text_writer<LineBreak>(line_break_slot(d), text, table_parser(kLineBreak));
}

void apply_word_break_text(DeclaredStyle& d, std::string_view text) {
  // The result is dropped here and in the four writers that follow, so their callers are not told
  // whether the text was used.
  keyword_text_writer<WordBreak>(word_break_slot(d), text, table_parser(kWordBreak));
}

void apply_overflow_wrap_text(DeclaredStyle& d, std::string_view text) {
  keyword_text_writer<WordBreak>(word_break_slot(d), text, table_parser(kOverflowWrap));
}

void apply_text_wrap_mode_text(DeclaredStyle& d, std::string_view text) {
  keyword_text_writer<TextWrapMode>(wrap_mode_slot(d), text, table_parser(kWrapMode));
}

void apply_text_wrap_style_text(DeclaredStyle& d, std::string_view text) {
  keyword_text_writer<TextWrapStyle>(wrap_style_slot(d), text, table_parser(kWrapStyle));
}

void apply_white_space_collapse_text(DeclaredStyle& d, std::string_view text) {
  keyword_text_writer<WhiteSpace>(white_space_slot(d), text, table_parser(kWhiteSpaceCollapse));
}

namespace {

// The two-field shorthands: CSS-wide keywords on both fields, then the
// shorthand's parser, then the marker text in both raw texts.
template <class A, class B, class Parser>
void pair_shorthand_writer(const WriterSlot<Code<A>>& a, const WriterSlot<Code<B>>& b, std::string_view prefix,
                           std::string_view text, Parser&& parse) {
  // Two forms are needed: the lowered one for matching keywords and finding var(), the trimmed one
  // for the marker, because custom property names are case-sensitive and --Gap must not turn into
  // --gap.
  const std::string_view trimmed = trim_value(text);
  const std::string lowered = ascii_lowercase(trimmed);
  if (const auto k = css_wide_keyword(lowered)) {
    if (*k == CssWideKeyword::RevertLayer) {
      a.mark_revert_layer();
      b.mark_revert_layer();
    } else {
      a.write(wide_codes<A>().of(*k));
      b.write(wide_codes<B>().of(*k));
    }
    return;
  }
  if (const auto pair = parse(lowered)) {
    a.write(Code<A>::of(pair->first));
    b.write(Code<B>::of(pair->second));
    return;
  }
  // Reached when the text is neither a CSS-wide keyword nor a valid shorthand. Without var() it is
  // invalid, and both fields stay as they were.
  if (holds_var(lowered)) {
    const std::string marker = marker_text(prefix, trimmed);
    // Both fields get the whole shorthand because neither half is known yet. A later longhand
    // replaces its own copy alone: after text-wrap: var(--w), text-wrap-mode: nowrap settles the
    // mode while the style still holds the marker.
    a.keep_pending(marker);
    b.keep_pending(marker);
  }
}

}  // namespace

void apply_text_wrap_text(DeclaredStyle& d, std::string_view text) {
  // The template arguments and slots must follow the order of the parser's pair: mode first, then
  // style. For white-space below, the mode comes second.
  pair_shorthand_writer<TextWrapMode, TextWrapStyle>(wrap_mode_slot(d), wrap_style_slot(d), kTextWrapShorthandMarker,
                                                     text, [](std::string_view t) { return parse_text_wrap(t); });
}

void apply_white_space_text(DeclaredStyle& d, std::string_view text) {
  pair_shorthand_writer<WhiteSpace, TextWrapMode>(white_space_slot(d), wrap_mode_slot(d), kWhiteSpaceShorthandMarker,
                                                  text, [](std::string_view t) { return parse_white_space(t); });
}

void apply_hyphenate_character_text(DeclaredStyle& d, std::string_view text) {
  using K = HyphenateCharacterValue::Kind;
  const auto slot = hyphenate_slot(d);
  const std::string_view trimmed = trim_value(text);
  const std::string lowered = ascii_lowercase(trimmed);
  if (lowered == "auto") return slot.write(HyphenateCharacterValue{K::Auto, {}});
  if (const auto k = css_wide_keyword(lowered)) {
    if (*k == CssWideKeyword::RevertLayer) return slot.mark_revert_layer();
    // initial keeps its own kind; inherit, unset and revert all end as Inherit.
    return slot.write(HyphenateCharacterValue{*k == CssWideKeyword::Initial ? K::Initial : K::Inherit, {}});
  }
  // Parses the trimmed text, not the lowered one, so the letters of a quoted string keep their
  // case. Coming before the var() test, it also stores a string such as "var(" as literal text.
  if (auto v = parse_hyphenate_character(trimmed)) return set_hyphenate_character(d, std::move(*v));
  if (holds_var(lowered)) slot.keep_pending(std::string(trimmed));
}

void apply_vertical_align_text(DeclaredStyle& d, std::string_view text) {
  using VaCode = DeclaredStyle::NoWide<VerticalAlign>;
  const WriterSlot<VaCode> slot{d.vertical_align, &d.vertical_align_raw, d.revert_flags[revert_flag::kVerticalAlign],
                                VaCode{}};
  const std::string_view trimmed = trim_value(text);
  const std::string lowered = ascii_lowercase(trimmed);
  if (lowered == "inherit") return slot.keep_pending("inherit");
  if (lowered == "revert-layer") return slot.mark_revert_layer();
  // parse_vertical_align returns a bare code, with kNotSet meaning that the text is no keyword it
  // knows.
  if (const std::uint8_t code = parse_vertical_align(lowered); code != VaCode::kNotSet) {
    // The slot does not cover the length, so it is cleared here; otherwise 10px followed by top
    // would leave the old 10px beside the new keyword.
    d.vertical_align_length = Length::not_set();
    return slot.write(VaCode{code});
  }
  // Tested before the length, so that calc(1px + var(--x)) waits for its variable instead of going
  // to parse_length.
  if (holds_var(lowered)) return slot.keep_pending(std::string(trimmed));
  // A length or a percentage raises the box from the baseline.
  if (const Length length = parse_length(trimmed); length.is_set()) {
    // The value is split over two fields: 5px is stored as the length 5px together with the
    // Baseline keyword. A text that is no length either changes nothing.
    d.vertical_align_length = length;
    slot.write(VaCode{static_cast<std::uint8_t>(VerticalAlign::Baseline)});
  }
}

// --- Token writers ---------------------------------------------------------

void apply_text_align_last_token(const css::TokenList& tokens, DeclaredStyle& d) {
  keyword_token_writer<TextAlignLast>(
      tokens, slot_of(d.text_align_last, nullptr, d.revert_flags[revert_flag::kTextAlignLast]), false,
      table_parser(kTextAlignLast));
}

void apply_text_justify_token(const css::TokenList& tokens, DeclaredStyle& d) {
  keyword_token_writer<TextJustify>(tokens, justify_slot(d), false, table_parser(kTextJustify));
}

void apply_hyphens_token(const css::TokenList& tokens, DeclaredStyle& d) {
  keyword_token_writer<Hyphens>(tokens, hyphens_slot(d), false, table_parser(kHyphens));
}

void apply_line_break_token(const css::TokenList& tokens, DeclaredStyle& d) {
  // An identifier such as strict has no effect here; kLineBreak is consulted by the text writer
  // and the parser.
  keyword_token_writer<LineBreak>(tokens, line_break_slot(d), false, no_keywords<LineBreak>);
}

void apply_text_transform_token(const css::TokenList& tokens, DeclaredStyle& d) {
  keyword_token_writer<TextTransform>(
      tokens, slot_of(d.text_transform, nullptr, d.revert_flags[revert_flag::kTextTransform]), false,
      table_parser(kTextTransform));
}

void apply_text_overflow_token(const css::TokenList& tokens, DeclaredStyle& d) {
  // text-overflow is not an inherited property in CSS, so unset amounts to initial; hence the
  // true.
  keyword_token_writer<TextOverflow>(
      tokens, slot_of(d.text_overflow, nullptr, d.revert_flags[revert_flag::kTextOverflow]), true,
      table_parser(kTextOverflow));
}

void apply_direction_token(const css::TokenList& tokens, DeclaredStyle& d) {
  keyword_token_writer<Direction>(tokens, slot_of(d.direction, nullptr, d.revert_flags[revert_flag::kDirection]),
                                  true, table_parser(kDirection));
}

void apply_wide_keyword_token_a(const css::TokenList& tokens, TransformListValue& field) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return;
  if (*ident == "none") {
    // Stores an explicit empty list, so that none replaces transforms from an earlier declaration.
    field = TransformListValue::list({});
  } else if (const auto k = css_wide_keyword(*ident)) {
    // The field is written without a slot, so revert-layer has no flag to mark and is stored like
    // unset.
    field = *k == CssWideKeyword::Inherit ? TransformListValue::inherit() : TransformListValue::initial();
  }
}

void apply_wide_keyword_token_b(const css::TokenList& tokens, TransformOriginValue& field) {
  const std::optional<std::string> ident = first_ident_lowercase(tokens);
  if (!ident) return;
  if (const auto k = css_wide_keyword(*ident)) {
    // Resets the whole value first, so no coordinates of an earlier origin stay beside the new
    // state. Other identifiers, none included, leave the field alone.
    field = TransformOriginValue{};
    field.state = *k == CssWideKeyword::Inherit ? TransformOriginValue::State::Inherit
                                                : TransformOriginValue::State::Initial;
  }
}

}  // namespace qv::style
